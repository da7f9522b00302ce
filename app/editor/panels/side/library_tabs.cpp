/*
 * Builds the horizontal rail of library tabs: a row of buttons in a scroll area, between two
 * chevrons that appear when the row does not fit. retranslate sets labels and icons and ends in
 * relayout, which measures the labels, has layOutLibraryTabs choose stretched or scrolling widths
 * and applies them. The hidden horizontal scroll bar holds the offset that paging, the wheel and
 * keyboard focus move, and its signals keep the chevrons up to date. A click or an arrow key only
 * reports the tab through onChoose_; the marked tab changes when setCurrent is called.
 */
#include "app/editor/panels/side/library_tabs.h"

#include "app/l10n/localizations.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace cutloom {

// The order here is the order of the buttons on the rail and of the arrow keys' steps.
const QList<LibraryTab>& allLibraryTabs() {
    static const QList<LibraryTab> tabs{LibraryTab::media,  LibraryTab::audio,      LibraryTab::text,
                                        LibraryTab::sticker, LibraryTab::effect,    LibraryTab::transition,
                                        LibraryTab::filter, LibraryTab::adjust,     LibraryTab::grade};
    return tabs;
}

// There is no default case, so a compiler that checks enum switches can point out a tab without a
// label; the empty string at the end covers values outside the enum.
QString libraryTabLabel(const AppLocalizations& l10n, LibraryTab tab) {
    switch (tab) {
        case LibraryTab::media: return l10n.mediaTab();
        case LibraryTab::audio: return l10n.audio();
        case LibraryTab::text: return l10n.text();
        case LibraryTab::sticker: return l10n.sticker();
        case LibraryTab::effect: return l10n.effectsLabel();
        case LibraryTab::transition: return l10n.transitionsLabel();
        case LibraryTab::filter: return l10n.filterLabel();
        case LibraryTab::adjust: return l10n.adjust();
        case LibraryTab::grade: return l10n.grading();
    }
    return QString();
}

// The name serves twice: it selects the drawn icon and ends the button's object name, so a change
// here also changes what a lookup by object name has to use.
QString libraryTabIcon(LibraryTab tab) {
    switch (tab) {
        case LibraryTab::media: return QStringLiteral("video_library");
        case LibraryTab::audio: return QStringLiteral("music_note");
        case LibraryTab::text: return QStringLiteral("title");
        case LibraryTab::sticker: return QStringLiteral("mood");
        case LibraryTab::effect: return QStringLiteral("auto_awesome");
        case LibraryTab::transition: return QStringLiteral("compare");
        case LibraryTab::filter: return QStringLiteral("photo_filter");
        case LibraryTab::adjust: return QStringLiteral("tune");
        case LibraryTab::grade: return QStringLiteral("palette");
    }
    return QString();
}

QFont libraryTabFont(const QFont& base) {
    QFont font(base);
    // Comes to 7.875 points, whatever the size of the base font.
    font.setPointSizeF(10.5 * 72.0 / 96.0);  // 10.5 logical pixels at 96 dpi
    font.setWeight(QFont::Medium);
    return font;
}

// The 56 keeps short labels from making narrow tabs while there is room; layOutLibraryTabs falls
// back to the tight widths when there is not.
int naturalLibraryTabWidth(const QString& label, const QFont& font) {
    return std::max(56, tightLibraryTabWidth(label, font));
}

// The width the content needs: the label rounded up plus 8, or the icon plus 16 if that is more. A
// label 60.3 wide asks for 61 + 8 = 69; paintEvent takes 4 off for its text box, so 65 remain and
// the label fits uncut.
int tightLibraryTabWidth(const QString& label, const QFont& font) {
    const double text = QFontMetricsF(font).horizontalAdvance(label);
    return std::max(LibraryTabButton::kIconSize + 16, int(std::ceil(text)) + 8);
}

namespace {
// `widths`, each widened by an equal share of what they leave of `available`; what the division
// leaves goes one pixel each from the start.
QList<int> sharedOut(QList<int> widths, int available) {
    // Needs a non-empty list and room for at least its sum; layOutLibraryTabs checks both before
    // calling. Widths of 56, 60 and 70 in 194 leave 8 to spare: a share of 2 each and a rest of 2,
    // giving 59, 63 and 72, which is 194 again.
    int sum = 0;
    for (int w : widths) sum += w;
    const int spare = available - sum;
    const int share = spare / int(widths.size());
    int rest = spare - share * int(widths.size());
    for (int& w : widths) {
        w += share + (rest > 0 ? 1 : 0);
        if (rest > 0) --rest;
    }
    return widths;
}

int sumOf(const QList<int>& widths) {
    int sum = 0;
    for (int w : widths) sum += w;
    return sum;
}
}  // namespace

// Tries three layouts in turn: natural widths stretched to fill the room, tight widths stretched,
// and natural widths unchanged in a scrolling row. With natural 56, 56, 80 and tight 40, 44, 80, a
// room of 200 gives 59, 59, 82; a room of 180 is short of 192 but holds the tight 164 and gives
// 46, 49, 85; a room of 150 holds neither and scrolls. A tight list of another length than the
// natural one is ignored.
LibraryTabLayout layOutLibraryTabs(const QList<int>& natural, int available, const QList<int>& tight) {
    LibraryTabLayout out;
    out.widths = natural;
    // Leaving early also keeps sharedOut from dividing by zero.
    if (natural.isEmpty()) {
        out.scrolls = true;
        return out;
    }
    if (available >= sumOf(natural)) {
        out.widths = sharedOut(natural, available);
        return out;
    }
    // Short labels on their 56 would push the rail into scrolling, which leaves the tab at its end
    // cut by the edge: when the labels themselves fit, the row fits on them.
    if (tight.size() == natural.size() && available >= sumOf(tight)) {
        out.widths = sharedOut(tight, available);
        return out;
    }
    out.scrolls = true;
    return out;
}

// ---------------------------------------------------------------- LibraryTabButton

LibraryTabButton::LibraryTabButton(LibraryTab tab, QWidget* parent) : QAbstractButton(parent), tab_(tab) {
    setObjectName(QStringLiteral("libraryTab-") + libraryTabIcon(tab));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
}

namespace {
// +1 or -1 for a plain Left or Right in the reading direction, else 0.
int arrowStep(const QKeyEvent& event, Qt::LayoutDirection direction) {
    // The keypad flag is masked out because some platforms set it on ordinary arrow keys. With
    // another modifier held, the key is no step and goes to the default handling.
    if ((event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return 0;
    const int onScreen = event.key() == Qt::Key_Right ? 1 : event.key() == Qt::Key_Left ? -1 : 0;
    // In a right-to-left page the next tab lies to the left, so Left gives +1 there.
    return direction == Qt::RightToLeft ? -onScreen : onScreen;
}
}  // namespace

// Shares its test with keyPressEvent, so a key claimed here is one that is turned into a step
// there; Enter is not claimed.
bool LibraryTabButton::claimsKey(const QKeyEvent& event) const { return arrowStep(event, layoutDirection()) != 0; }

void LibraryTabButton::keyPressEvent(QKeyEvent* event) {
    // Taken before the base class sees the key, as QAbstractButton has arrow handling of its own.
    // The button only emits the step, since it does not know its neighbours.
    if (const int step = arrowStep(*event, layoutDirection()); step != 0) {
        Q_EMIT stepped(step);
        event->accept();
        return;
    }
    // Enter chooses the focused tab as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            click();
            event->accept();
            return;
        }
    }
    QAbstractButton::keyPressEvent(event);
}

void LibraryTabButton::setSelectedTab(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    // Colour and underline show the selection to the eye; the description carries it to screen
    // readers.
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

QSize LibraryTabButton::sizeHint() const { return {naturalLibraryTabWidth(text(), libraryTabFont(font())), kHeight}; }

void LibraryTabButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Selection wins over hover, so the chosen tab keeps its accent colour under the mouse.
    const QColor colour = selected_ ? theme::accent : (underMouse() ? QColor(Qt::white) : theme::secondaryText);
    const int iconSize = kIconSize;
    shellIcon(libraryTabIcon(tab_), colour).paint(&p, QRect((width() - iconSize) / 2, 7, iconSize, iconSize));
    p.setFont(libraryTabFont(font()));
    p.setPen(colour);
    // Leaves two pixels free on each side; a label wider than this box ends in an ellipsis.
    const QRect textRect(2, 30, width() - 4, 16);
    p.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(text(), Qt::ElideRight, textRect.width()));
    if (selected_) p.fillRect(QRect(8, height() - 3, width() - 16, 2), theme::accent);
    if (hasFocus()) {
        p.setPen(QPen(theme::focusRing, 1.5));
        p.setBrush(Qt::NoBrush);
        // Pulled in by 1.5 so that the pen, half of which lies outside the path, is not clipped at
        // the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 6, 6);
    }
}

// ---------------------------------------------------------------- LibraryTabs

LibraryTabs::LibraryTabs(LibraryTab current, std::function<void(LibraryTab)> onChoose, QWidget* parent)
    : QWidget(parent), current_(current), onChoose_(std::move(onChoose)) {
    setObjectName(QStringLiteral("libraryTabs"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto chevron = [this](const QString& name) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setAutoRaise(true);
        button->setFixedWidth(kChevronWidth);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setIconSize(QSize(18, 18));
        return button;
    };
    back_ = chevron(QStringLiteral("libraryTabsBack"));
    forward_ = chevron(QStringLiteral("libraryTabsForward"));
    connect(back_, &QToolButton::clicked, this, [this] { page(-1); });
    connect(forward_, &QToolButton::clicked, this, [this] { page(1); });

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("libraryTabsRow"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The bar is hidden but stays in use: its value is the rail's offset and its maximum the
    // furthest one.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The row keeps the size relayout gives it; with resizing on, the scroll area would adjust it
    // by itself.
    scroll_->setWidgetResizable(false);
    scroll_->setFixedHeight(LibraryTabButton::kHeight);
    scroll_->viewport()->installEventFilter(this);
    row_ = new QWidget;
    row_->setObjectName(QStringLiteral("libraryTabsButtons"));
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(0);
    for (LibraryTab tab : allLibraryTabs()) {
        auto* button = new LibraryTabButton(tab, row_);
        button->setSelectedTab(tab == current_);
        button->installEventFilter(this);
        connect(button, &QAbstractButton::clicked, this, [this, tab] {
            if (onChoose_) onChoose_(tab);
        });
        connect(button, &LibraryTabButton::stepped, this, [this, button](int step) {
            const int next = int(buttons_.indexOf(button)) + step;
            // There is no wrapping: a step past the first or last tab does nothing.
            if (next < 0 || next >= buttons_.size()) return;
            // As Tab would: a scrolling row brings the tab into view.
            buttons_[next]->setFocus(Qt::TabFocusReason);
            // Moving by arrow key also chooses the tab, through the same clicked signal that a
            // mouse click raises.
            buttons_[next]->click();
        });
        rowLayout_->addWidget(button);
        buttons_ << button;
    }
    scroll_->setWidget(row_);
    connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { updateChevrons(); });
    // The range can change while the value stays put, as when the viewport grows at offset 0, so
    // both signals are needed.
    connect(scroll_->horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateChevrons(); });

    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kScrollMs);
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    // The curve starts fast and slows towards the end.
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    animation_->setEasingCurve(easeOut);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        scroll_->horizontalScrollBar()->setValue(v.toInt());
    });

    line->addWidget(back_);
    line->addWidget(scroll_, 1);
    line->addWidget(forward_);
    setFixedHeight(LibraryTabButton::kHeight);
    // Has to come last: it ends in relayout, which uses the buttons, the scroll area and, through
    // setOffset, the animation.
    retranslate();
}

// Does not call onChoose_, so it can be called from that callback without a loop. Passing the
// current tab again still scrolls it into sight.
void LibraryTabs::setCurrent(LibraryTab tab) {
    current_ = tab;
    for (LibraryTabButton* button : std::as_const(buttons_)) button->setSelectedTab(button->tab() == tab);
    // The chosen tab comes into sight.
    for (LibraryTabButton* button : std::as_const(buttons_)) {
        if (button->tab() == tab && layout_.scrolls) scroll_->ensureWidgetVisible(button, 0, 0);
    }
}

int LibraryTabs::offset() const { return scroll_->horizontalScrollBar()->value(); }

int LibraryTabs::maxOffset() const { return scroll_->horizontalScrollBar()->maximum(); }

void LibraryTabs::setOffset(int value) {
    // A running animation would overwrite the new value with its next frame.
    animation_->stop();
    scroll_->horizontalScrollBar()->setValue(std::clamp(value, 0, maxOffset()));
}

void LibraryTabs::page(int direction) {
    // While a page turn is running the next one counts from its target, so quick clicks add up.
    // With a viewport of 300 a step is 240: a second forward click at offset 100, on the way to
    // 240, aims for 480, or for maxOffset if that is less, and moves on from 100.
    const int from = animation_->state() == QAbstractAnimation::Running ? animation_->endValue().toInt() : offset();
    const int step = int(std::lround(0.8 * scroll_->viewport()->width()));
    const int to = std::clamp(from + (direction < 0 ? -step : step), 0, maxOffset());
    animation_->stop();
    animation_->setStartValue(offset());
    animation_->setEndValue(to);
    animation_->start();
}

void LibraryTabs::wheelBy(QPoint angleDelta) {
    if (!layout_.scrolls) return;
    // The vertical part is preferred, and x is used when there is none. The delta counts directly
    // as pixels: 120 at offset 200 leads to 80.
    const int delta = angleDelta.y() != 0 ? angleDelta.y() : angleDelta.x();
    // The wheel turned away from the user (positive) moves back towards the start.
    setOffset(offset() - delta);
}

// Has to run again when the width, the labels or the font change; resizeEvent and retranslate see
// to that.
void LibraryTabs::relayout() {
    QList<int> natural;
    QList<int> tight;
    for (LibraryTabButton* button : std::as_const(buttons_)) {
        // Measured in the font the tab draws its label with.
        const QFont font = libraryTabFont(button->font());
        natural << naturalLibraryTabWidth(button->text(), font);
        tight << tightLibraryTabWidth(button->text(), font);
    }
    // Decides by the rail's whole width and not the viewport's, so showing or hiding the chevrons
    // cannot change the outcome.
    layout_ = layOutLibraryTabs(natural, width(), tight);
    back_->setVisible(layout_.scrolls);
    forward_->setVisible(layout_.scrolls);
    for (qsizetype i = 0; i < buttons_.size(); ++i) buttons_[i]->setFixedWidth(layout_.widths.value(i));
    int total = 0;
    for (int w : layout_.widths) total += w;
    // The scroll area takes its range from the row's size, so the row must be exactly as wide as
    // its buttons together.
    row_->setFixedSize(total, LibraryTabButton::kHeight);
    // A row that fits must not keep an offset from an earlier, narrower layout.
    if (!layout_.scrolls) setOffset(0);
    // Called directly, since the scroll bar's signals come only when its value or range changes.
    updateChevrons();
}

void LibraryTabs::updateChevrons() {
    const bool back = offset() > 0;
    const bool forward = offset() < maxOffset();
    // A chevron that runs out keeps the keyboard on the rail's chevrons rather than handing the
    // focus to a tab (which would scroll that tab into sight).
    if (!back && back_->hasFocus() && forward) forward_->setFocus(Qt::OtherFocusReason);
    if (!forward && forward_->hasFocus() && back) back_->setFocus(Qt::OtherFocusReason);
    // Disabling waits until the focus has moved, because Qt takes the focus away from a widget
    // that is disabled.
    back_->setEnabled(back);
    forward_->setEnabled(forward);
}

void LibraryTabs::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    for (LibraryTabButton* button : std::as_const(buttons_)) {
        const QString label = libraryTabLabel(*l10n, button->tab());
        button->setText(label);
        button->setAccessibleName(label);
        button->setToolTip(plainToolTip(label));
    }
    back_->setToolTip(plainToolTip(l10n->previousTab()));
    forward_->setToolTip(plainToolTip(l10n->nextTab()));
    back_->setAccessibleName(l10n->previousTab());
    forward_->setAccessibleName(l10n->nextTab());
    // The chevron towards the start points to where the row starts: left, or right in a
    // right-to-left page.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    back_->setIcon(shellIcon(rtl ? QStringLiteral("chevron_right") : QStringLiteral("chevron_left")));
    forward_->setIcon(shellIcon(rtl ? QStringLiteral("chevron_left") : QStringLiteral("chevron_right")));
    // New texts need new widths, so the layout is renewed here and not left to the callers.
    relayout();
}

void LibraryTabs::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}

void LibraryTabs::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Labels depend on the language, chevron icons on the direction and widths on the font; one
    // pass renews all three.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange ||
        event->type() == QEvent::FontChange) {
        retranslate();
    }
}

bool LibraryTabs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel && (watched == scroll_->viewport() || buttons_.contains(watched))) {
        wheelBy(static_cast<QWheelEvent*>(event)->angleDelta());
        // Ends the event here, also when the row fits and wheelBy does nothing, so the scroll area
        // does not add a movement of its own.
        return true;
    }
    // Scrolls for keyboard focus only: on a mouse press the row would move under the pointer. The
    // event itself still goes on to the button.
    if (event->type() == QEvent::FocusIn && layout_.scrolls &&
        (static_cast<QFocusEvent*>(event)->reason() == Qt::TabFocusReason ||
         static_cast<QFocusEvent*>(event)->reason() == Qt::BacktabFocusReason)) {
        if (auto* button = qobject_cast<LibraryTabButton*>(watched)) scroll_->ensureWidgetVisible(button, 0, 0);
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace cutloom
