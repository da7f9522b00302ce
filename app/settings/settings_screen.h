#pragma once
// The settings page ("/settings"): the fixed list of sections on the left, the groups of the selected
// section on the right. Groups are self-contained views that each section's code registers; a section
// with no registered group shows the shared empty state. The selected section is remembered for the
// whole run by every instance of the screen (never on disk). UI thread only.

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace cutloom {

class AppLocalizations;
class EmptyStateView;
class ProviderContainer;

// The sections in the order of the list.
enum class SettingsSectionId { general, ai, audio, downloads, drive, render, tools };
inline constexpr int kSettingsSectionCount = 7;

// One entry of the section list, built afresh with the current catalogue.
struct SettingsSection {
    SettingsSectionId id;
    QString icon;
    QString label;
};
QList<SettingsSection> settingsSections(const AppLocalizations& l10n);

// Builds one group view of a section; the view reads what it needs from the container.
using SettingsGroupBuilder = std::function<QWidget*(ProviderContainer& container)>;
// Sets the groups of a section, shown one below the other in this order; an empty list takes them
// back. Screens built afterwards show them.
void setSettingsGroups(SettingsSectionId section, QList<SettingsGroupBuilder> groups);
bool settingsSectionHasGroups(SettingsSectionId section);

// The section the screen shows: the one chosen last in this run, else the first section with groups
// (the first section when none has any). Always a valid index.
int rememberedSettingsSection();
// Forgets the choice of this run (as a new run would start).
void forgetSettingsSection();

// One row of the section list: the icon and the label in a rounded box; selected, it is tinted with
// the accent and has an accent icon and a bold label; the pointer over an unselected tile lightens it.
// It takes the keyboard focus, runs its tap action on a click, Enter, Return or Space, and asks for
// the neighbouring tile with the Up and Down keys.
class SettingsSectionTile : public QWidget {
    Q_OBJECT
public:
    SettingsSectionTile(const QString& icon, const QString& label, bool selected, std::function<void()> onTap,
                        QWidget* parent = nullptr);
    void setLabel(const QString& label);
    const QString& label() const { return label_; }
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    bool isHovered() const { return hovered_; }
    // Where the icon is drawn (it follows the reading direction).
    QRect iconRect() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // Up (-1) or Down (+1) was pressed on the tile.
    void stepRequested(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void animateHover(double target);

    QString icon_;
    QString label_;
    bool selected_ = false;
    bool hovered_ = false;
    double hoverLevel_ = 0.0;
    QVariantAnimation animation_;
    std::function<void()> onTap_;
};

class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(ProviderContainer& container, QWidget* parent = nullptr);

    QList<SettingsSectionTile*> tiles() const { return tiles_; }
    int selectedSection() const { return selected_; }
    // Shows the section at `index` (clamped) and remembers it for the run.
    void selectSection(int index);
    // The body of the right side: the column of groups, or the empty state.
    QWidget* sectionBody() const { return body_; }
    QScrollArea* sectionScroll() const { return scroll_; }
    QWidget* rail() const { return rail_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void showSection();

    ProviderContainer& container_;
    QLabel* title_ = nullptr;
    QWidget* rail_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPointer<QWidget> body_;
    QPointer<EmptyStateView> empty_;
    QList<SettingsSectionTile*> tiles_;
    int selected_ = 0;
};

}  // namespace cutloom
