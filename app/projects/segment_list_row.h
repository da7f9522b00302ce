#pragma once
// One row of the clipping workspace's segment list: a drag handle, the kind button (hook or
// numbered clip), a one-line summary, play and a menu (duplicate, delete), then the start and end
// fields with their "from the player" buttons, then the segment's issues. The row is a rounded card
// that selects the segment when tapped; a selected row is tinted with the kind colour. The owner
// rebuilds it through setInput; every edit goes out through the actions.

#include "app/model/reel_draft.h"
#include "app/model/source_adjustments.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QAction;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace cutloom {

class ElidedLabel;
class TimecodeField;

struct SegmentListRowInput {
    int index = 0;  // the row's place in the list, for reordering
    ReelSegment segment;
    std::optional<int> clipNumber;          // none for a hook
    std::optional<QString> sourceLabel;     // "[n] title" with two or more sources
    bool selected = false;
    QList<ClipIssue> issues;                // the issues that name this segment
};

struct SegmentListRowActions {
    std::function<void()> select, play, setStartFromPlayer, setEndFromPlayer, duplicate, remove;
    std::function<void(const ReelSegment&)> change;
};

class SegmentListRow : public QWidget {
    Q_OBJECT
public:
    SegmentListRow(SegmentListRowInput input, SegmentListRowActions actions, QWidget* parent = nullptr);

    void setInput(SegmentListRowInput input);
    void setActions(SegmentListRowActions actions) { actions_ = std::move(actions); }
    const SegmentListRowInput& input() const { return input_; }
    const QString& segmentId() const { return input_.segment.id; }

    // "HOOK" or "CLIP n".
    QString kindText() const;
    // #FFB020 for a hook, #3DA5F4 for a clip.
    QColor kindColour() const;
    // The summary line before it is cut: length, source label and label joined by " • ".
    QString summaryText() const;

    QWidget* dragHandle() const { return handle_; }
    QToolButton* kindButton() const { return kind_; }
    ElidedLabel* summaryLabel() const { return summary_; }
    QToolButton* playButton() const { return play_; }
    QToolButton* menuButton() const { return more_; }
    QMenu* menu() const { return menu_; }
    TimecodeField* startField() const { return startField_; }
    TimecodeField* endField() const { return endField_; }
    QToolButton* setStartButton() const { return setStart_; }
    QToolButton* setEndButton() const { return setEnd_; }
    const QList<QLabel*>& issueLabels() const { return issueLabels_; }

    static constexpr int kAnimationMs = 200;

Q_SIGNALS:
    // The drag handle was pulled: the owner starts moving the row at this index.
    void dragStarted(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Texts follow the catalogue of the scope the row is shown in.
    void showEvent(QShowEvent* event) override;

private:
    void refreshTexts();
    void refreshKind();
    void rebuildIssues();
    void call(const std::function<void()>& action) const;

    SegmentListRowInput input_;
    SegmentListRowActions actions_;
    QWidget* handle_;
    QToolButton* kind_;
    ElidedLabel* summary_;
    QToolButton* play_;
    QToolButton* more_;
    QMenu* menu_;
    QAction* duplicateEntry_;
    QAction* deleteEntry_;
    TimecodeField* startField_;
    TimecodeField* endField_;
    QToolButton* setStart_;
    QToolButton* setEnd_;
    QVBoxLayout* issuesColumn_;
    QList<QLabel*> issueLabels_;
    QVariantAnimation* selection_;
    qreal selectedAmount_ = 0.0;  // 0 unselected … 1 selected, animated between
};

}  // namespace cutloom
