/*
 * Shows one segment of a reel as a card and turns what the user does with it into calls to the
 * given actions. The row never alters the segment itself: the kind button and the time fields hand
 * a changed copy to actions_.change, and new data comes in only through setInput, which updates
 * the widgets in place. Painting mixes a resting and a selected look by selectedAmount_, which an
 * animation moves between 0 and 1. Handlers read input_ when they run, so they work on the data
 * set last.
 */
#include "app/projects/segment_list_row.h"

#include "app/core/timecode.h"
#include "app/l10n/localizations.h"
#include "app/ui/button_keys.h"
#include "app/ui/shared_cards.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "app/ui/timecode_field.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace cutloom {

namespace {
constexpr int kIndent = 30;  // the second line and the issues start under the kind button

// The handle that starts a reorder once the pointer has moved a drag distance with the button held.
class DragHandle : public QLabel {
public:
    DragHandle(std::function<void()> onStart, QWidget* parent) : QLabel(parent), onStart_(std::move(onStart)) {
        setPixmap(shellIcon(QStringLiteral("drag_indicator"), QColor(255, 255, 255, 120)).pixmap(20, 20));
        setFixedSize(22, 28);
        setAlignment(Qt::AlignCenter);
        setCursor(Qt::OpenHandCursor);
    }

protected:
    // Each button press is accepted so that it does not pass on to the row below, where the
    // release would select the segment.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            pressAt_ = event->position().toPoint();
            started_ = false;
        }
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Fires once per press. With a drag distance of 10, moving 6 across and 4 down is enough,
        // as the two are added.
        if (pressAt_ && !started_ && (event->buttons() & Qt::LeftButton) &&
            (event->position().toPoint() - *pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            // Set before the callback, so that a move event arriving while it runs cannot start a
            // second drag.
            started_ = true;
            onStart_();
        }
        event->accept();
    }
    // Ends the press. Should a release not arrive here, the next left press sets both fields
    // afresh anyway.
    void mouseReleaseEvent(QMouseEvent* event) override {
        pressAt_.reset();
        started_ = false;
        event->accept();
    }

private:
    std::function<void()> onStart_;
    std::optional<QPoint> pressAt_;
    bool started_ = false;
};

// Builds a button with an icon and no text; refreshTexts later supplies its tooltip and accessible
// name.
QToolButton* iconButton(const QString& glyph, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(shellIcon(glyph, QColor(255, 255, 255, 210)));
    button->setIconSize(QSize(18, 18));
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoRaise(true);
    return button;
}
}  // namespace

SegmentListRow::SegmentListRow(SegmentListRowInput input, SegmentListRowActions actions, QWidget* parent)
    : QWidget(parent), input_(std::move(input)), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("segmentListRow"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_StyledBackground, false);
    // Set directly, so a row created as selected appears that way at once instead of fading in.
    selectedAmount_ = input_.selected ? 1.0 : 0.0;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 8);
    column->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    // The index is read when the drag starts, so it is the one from the latest setInput.
    handle_ = new DragHandle([this] { Q_EMIT dragStarted(input_.index); }, this);
    handle_->setObjectName(QStringLiteral("dragHandle"));
    top->addWidget(handle_);

    kind_ = new QToolButton(this);
    kind_->setObjectName(QStringLiteral("kindButton"));
    kind_->setFocusPolicy(Qt::StrongFocus);
    kind_->setCursor(Qt::PointingHandCursor);
    connect(kind_, &QToolButton::clicked, this, [this] {
        if (actions_.change) {
            // A hook becomes a clip and anything else a hook. The label changes only when the new
            // segment comes back through setInput.
            const SegmentType flipped = input_.segment.type == SegmentType::hook ? SegmentType::clip : SegmentType::hook;
            actions_.change(input_.segment.copyWith({.type = flipped}));
        }
    });
    top->addWidget(kind_);

    summary_ = new ElidedLabel(this);
    summary_->setObjectName(QStringLiteral("segmentSummary"));
    top->addWidget(summary_, 1);

    play_ = iconButton(QStringLiteral("play_arrow"), QStringLiteral("playSegment"), this);
    connect(play_, &QToolButton::clicked, this, [this] { call(actions_.play); });
    top->addWidget(play_);

    more_ = iconButton(QStringLiteral("more_vert"), QStringLiteral("segmentMenu"), this);
    // The menu opens on the press itself, so this button needs no clicked handler.
    more_->setPopupMode(QToolButton::InstantPopup);
    more_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // Parented to the button because setMenu does not take ownership.
    menu_ = new QMenu(more_);
    duplicateEntry_ = menu_->addAction(QString());
    duplicateEntry_->setData(QStringLiteral("dup"));
    deleteEntry_ = menu_->addAction(QString());
    deleteEntry_->setData(QStringLiteral("del"));
    connect(menu_, &QMenu::triggered, this, [this](QAction* entry) {
        // Entries are told apart by their data, since their texts change with the language.
        const QString value = entry->data().toString();
        if (value == QLatin1String("dup")) {
            call(actions_.duplicate);
        } else if (value == QLatin1String("del")) {
            call(actions_.remove);
        }
    });
    more_->setMenu(menu_);
    top->addWidget(more_);
    column->addLayout(top);

    auto* times = new QHBoxLayout;
    times->setContentsMargins(kIndent, 0, 0, 0);
    times->setSpacing(4);
    startField_ = new TimecodeField(QString(), input_.segment.startMs, [this](qint64 ms) {
        // A field that reports the value already held, say 5000 for a start of 5000, causes no
        // change call.
        if (actions_.change && ms != input_.segment.startMs) {
            actions_.change(input_.segment.copyWith({.startMs = ms}));
        }
    }, this);
    startField_->setObjectName(QStringLiteral("startField"));
    times->addWidget(startField_, 1);
    setStart_ = iconButton(QStringLiteral("first_page"), QStringLiteral("setStartFromPlayer"), this);
    connect(setStart_, &QToolButton::clicked, this, [this] { call(actions_.setStartFromPlayer); });
    times->addWidget(setStart_, 0, Qt::AlignBottom);
    times->addSpacing(8);
    endField_ = new TimecodeField(QString(), input_.segment.endMs, [this](qint64 ms) {
        if (actions_.change && ms != input_.segment.endMs) {
            actions_.change(input_.segment.copyWith({.endMs = ms}));
        }
    }, this);
    endField_->setObjectName(QStringLiteral("endField"));
    times->addWidget(endField_, 1);
    setEnd_ = iconButton(QStringLiteral("last_page"), QStringLiteral("setEndFromPlayer"), this);
    connect(setEnd_, &QToolButton::clicked, this, [this] { call(actions_.setEndFromPlayer); });
    times->addWidget(setEnd_, 0, Qt::AlignBottom);
    column->addLayout(times);

    issuesColumn_ = new QVBoxLayout;
    issuesColumn_->setContentsMargins(kIndent, 0, 0, 0);
    issuesColumn_->setSpacing(2);
    column->addLayout(issuesColumn_);

    selection_ = new QVariantAnimation(this);
    selection_->setDuration(kAnimationMs);
    selection_->setEasingCurve(QEasingCurve::InOutQuad);
    // The amount is kept outside the animation so that painting and a later change of direction
    // can start from the value on screen.
    connect(selection_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        selectedAmount_ = value.toReal();
        update();
    });

    // These need the labels, menu entries and issue column created above, so they come last.
    refreshKind();
    refreshTexts();
    rebuildIssues();
}

void SegmentListRow::setInput(SegmentListRowInput input) {
    const bool wasSelected = input_.selected;
    // Both comparisons with the old data have to be made before the move below overwrites it.
    const bool issuesChanged = input.issues != input_.issues;
    input_ = std::move(input);
    // input_ is already the new one here, so if a field reports the value it was just given, its
    // callback finds no difference and stays quiet.
    startField_->setValue(input_.segment.startMs);
    endField_->setValue(input_.segment.endMs);
    refreshKind();
    refreshTexts();
    // Equal issues keep their labels, which avoids deleting and laying them out again on every
    // update.
    if (issuesChanged) {
        rebuildIssues();
    }
    if (wasSelected != input_.selected) {
        selection_->stop();
        // Starts from the amount currently shown: a row deselected when it has faded in to 0.4
        // goes from 0.4 back to 0, without jumping to 1 first.
        selection_->setStartValue(selectedAmount_);
        selection_->setEndValue(input_.selected ? 1.0 : 0.0);
        selection_->start();
    }
    // The kind may have changed while the selection did not, and the card's tint follows the kind.
    update();
}

// A hook ignores the clip number; a clip with number 3 reads "CLIP 3", one without a number just
// "CLIP".
QString SegmentListRow::kindText() const {
    if (input_.segment.type == SegmentType::hook) {
        return QStringLiteral("HOOK");
    }
    return input_.clipNumber ? QStringLiteral("CLIP %1").arg(*input_.clipNumber) : QStringLiteral("CLIP");
}

QColor SegmentListRow::kindColour() const {
    return input_.segment.type == SegmentType::hook ? theme::amber : theme::blue;
}

// Begins with the length, so a segment from 4500 to 12000 is shown as 7500 ms formatted by
// formatTimeLabel. The source and the label are added only when present, so no separator is left
// dangling.
QString SegmentListRow::summaryText() const {
    QStringList parts{formatTimeLabel(input_.segment.endMs - input_.segment.startMs)};
    if (input_.sourceLabel) {
        parts << *input_.sourceLabel;
    }
    if (!input_.segment.label.isEmpty()) {
        parts << input_.segment.label;
    }
    return parts.join(QStringLiteral(" • "));
}

void SegmentListRow::refreshKind() {
    kind_->setText(kindText());
    // The colour is part of the style sheet, so the sheet is written again whenever the kind may
    // have changed.
    kind_->setStyleSheet(QStringLiteral("QToolButton#kindButton { color: %1; font-weight: 700; padding: 3px 6px; }"
                                        "QToolButton#kindButton:focus { border: 2px solid rgba(255,255,255,230); }")
                             .arg(kindColour().name()));
    summary_->setText(summaryText());
}

void SegmentListRow::refreshTexts() {
    const auto l10n = AppLocalizations::of(this);
    kind_->setToolTip(l10n->clickSwitchHookClip());
    kind_->setAccessibleDescription(l10n->clickSwitchHookClip());
    play_->setToolTip(l10n->playSegment());
    play_->setAccessibleName(l10n->playSegment());
    more_->setToolTip(l10n->segmentMoreActions());
    more_->setAccessibleName(l10n->segmentMoreActions());
    handle_->setToolTip(l10n->dragToReorder());
    duplicateEntry_->setText(l10n->duplicateAction());
    deleteEntry_->setText(l10n->deleteAction());
    startField_->setLabel(l10n->segmentStart());
    endField_->setLabel(l10n->segmentEnd());
    setStart_->setToolTip(l10n->startPlayheadPosition());
    setStart_->setAccessibleName(l10n->startPlayheadPosition());
    setEnd_->setToolTip(l10n->endPlayheadPosition());
    setEnd_->setAccessibleName(l10n->endPlayheadPosition());
    // This name contains the kind and the summary, which is why setInput calls this method for new
    // data and not only for a new language.
    setAccessibleName(kindText() + QLatin1Char(' ') + summaryText());
}

void SegmentListRow::rebuildIssues() {
    // Deleting a label also takes it out of the layout; the list must be cleared next because it
    // still holds the old pointers.
    qDeleteAll(issueLabels_);
    issueLabels_.clear();
    for (const ClipIssue& issue : input_.issues) {
        auto* line = new DirectionLabel(this);
        line->setText(issue.message);
        line->setObjectName(issue.level == IssueLevel::error ? QStringLiteral("segmentError")
                                                             : QStringLiteral("segmentWarning"));
        line->setWordWrap(true);
        // Keeps a message containing markup characters from being read as rich text.
        line->setTextFormat(Qt::PlainText);
        const QColor colour = issue.level == IssueLevel::error ? theme::error : theme::orange;
        line->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colour.name()));
        issuesColumn_->addWidget(line);
        issueLabels_.append(line);
    }
}

// Actions are optional, and calling an empty std::function would throw.
void SegmentListRow::call(const std::function<void()>& action) const {
    if (action) {
        action();
    }
}

void SegmentListRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal t = selectedAmount_;
    p.setPen(Qt::NoPen);
    // The two looks are cross-faded: at t = 0.25 the resting fill has alpha 0.75, the tint 0.03
    // and the border 0.25. At either end one of them is skipped altogether.
    if (t < 1.0) {
        QColor rest = theme::surfaceHigh;
        rest.setAlphaF(1.0 - t);
        p.setBrush(rest);
        p.drawRoundedRect(card, 8, 8);
    }
    if (t > 0.0) {
        QColor tint = kindColour();
        tint.setAlphaF(0.12 * t);
        p.setBrush(tint);
        QColor border = kindColour();
        border.setAlphaF(t);
        p.setPen(QPen(border, 1));
        p.drawRoundedRect(card, 8, 8);
    }
    // Drawn last so that the ring lies over the card's fill and border.
    if (hasFocus()) {
        theme::paintFocusRing(p, QRectF(rect()), 8);
    }
}

void SegmentListRow::mouseReleaseEvent(QMouseEvent* event) {
    // Selecting waits for the release inside the row, so pressing and then sliding off cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        call(actions_.select);
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SegmentListRow::keyPressEvent(QKeyEvent* event) {
    // A key that is not taken goes to the base class, which lets it travel on to the parent.
    if (!pressedByKey(event, actions_.select)) {
        QWidget::keyPressEvent(event);
    }
}

void SegmentListRow::focusInEvent(QFocusEvent* event) {
    // The ring is painted from hasFocus(), so gaining focus needs a repaint, and so does losing
    // it.
    update();
    QWidget::focusInEvent(event);
}

void SegmentListRow::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void SegmentListRow::showEvent(QShowEvent* event) {
    // Texts are set again on each show, so a row built earlier appears in the language in force by
    // then.
    refreshTexts();
    QWidget::showEvent(event);
}

void SegmentListRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // Enough for a new language: the kind text is fixed wording and the issue messages arrive
        // ready-made with the input.
        refreshTexts();
    }
    QWidget::changeEvent(event);
}

}  // namespace cutloom
