#pragma once
// The common shape of the settings groups: a SectionHeader over one raised card whose rows are list
// rows (leading icon, title, optional subtitle, trailing controls) or switch rows (title, an
// explanation below it, the switch). UI thread only.

#include <QFrame>
#include <QIcon>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace cutloom {

class SectionHeader;
class ToggleSwitch;

// A raised card; its rows go into column().
class SettingsCard : public QFrame {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget* parent = nullptr, int padding = 4);
    QVBoxLayout* column() const { return column_; }
    // A thin line between two rows.
    void addDivider();

private:
    QVBoxLayout* column_;
};

// A group: the header and its cards, one below the other.
class SettingsGroupView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsGroupView(const QString& objectName, QWidget* trailing = nullptr, QWidget* parent = nullptr);
    SectionHeader* header() const { return header_; }
    void setTitle(const QString& title);
    SettingsCard* addCard(int padding = 4);

private:
    SectionHeader* header_;
    QVBoxLayout* column_;
};

class SettingsListRow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsListRow(QWidget* parent = nullptr);
    void setIcon(const QIcon& icon);
    void setTitle(const QString& title);
    // Hidden while empty.
    void setSubtitle(const QString& subtitle);
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    QLabel* iconLabel() const { return icon_; }
    // The trailing controls, at the reading end of the row.
    QHBoxLayout* trailing() const { return trailing_; }

private:
    QLabel* icon_;
    QLabel* title_;
    QLabel* subtitle_;
    QHBoxLayout* trailing_;
};

class SettingsSwitchRow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSwitchRow(QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& explanation);
    ToggleSwitch* toggle() const { return switch_; }
    QLabel* titleLabel() const { return title_; }

private:
    QLabel* title_;
    QLabel* explanation_;
    ToggleSwitch* switch_;
};

// A button of the rows: "outlined", "tonal" or "text".
QPushButton* settingsButton(const QString& kind, const QString& objectName, QWidget* parent);

}  // namespace cutloom
