#pragma once
// The titled, collapsible block of the inspectors and side panels: a thin divider, a header (a
// chevron pointing down while open and turned a quarter towards the reading direction while closed,
// the title, the optional trailing control and the optional reset button) and, while open, the
// children in a column.
//
// Whether a section is open is remembered by its title for the rest of the run (never stored): the
// first section of a title opens as its initially-expanded flag says; once the user toggles one, the
// stored choice holds for every section of that title, those on screen now (they follow at once)
// and those built later for another clip or panel. The header toggles on a click and on Enter or
// Space while it has the focus; the reset button runs only the reset. UI thread only.

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QVariantAnimation;

namespace cutloom {

class InspectorSectionHeader;

class InspectorSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 36;
    static constexpr int kChevronSize = 18;
    static constexpr int kTurnMs = 160;

    // `viewKey`, when given, names the section's widget (its object name) so a host can find it again.
    InspectorSection(const QString& title, QList<QWidget*> children, std::function<void()> reset = {},
                     QWidget* trailing = nullptr, bool initiallyExpanded = true, const QString& viewKey = QString(),
                     QWidget* parent = nullptr);
    ~InspectorSection() override;

    const QString& title() const { return title_; }
    bool isExpanded() const { return expanded_; }
    // Stores the negation of the current state under the title; every section of the title follows.
    void toggle();

    // The remembered state of a title; none while no section of it has been toggled in this run.
    static std::optional<bool> rememberedExpanded(const QString& title);

    QWidget* header() const;
    QWidget* body() const { return body_; }
    QLabel* titleLabel() const { return titleLabel_; }
    // Null when there is no reset action.
    QToolButton* resetButton() const { return reset_; }
    QWidget* trailing() const { return trailing_; }
    // The chevron's turn in degrees: 0 pointing down, ±90 pointing sideways (animated towards it).
    double chevronTurn() const { return turn_; }
    double chevronTargetTurn() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class InspectorSectionHeader;
    void follow();
    void retranslate();

    QString title_;
    bool expanded_;
    std::function<void()> resetAction_;
    InspectorSectionHeader* header_;
    QLabel* titleLabel_;
    QWidget* trailing_;
    QToolButton* reset_ = nullptr;
    QWidget* body_;
    QVariantAnimation* turnAnimation_;
    double turn_ = 0;
};

}  // namespace cutloom
