/*
 * Shows a row of playback controls (time text, buttons, optional extra controls) and sends clicks
 * to the owner through callbacks, while the owner pushes times and playing or maximised state back
 * in through setters. From 300 px up the row fills the bar as ordinary child widgets. Below that,
 * the row is laid out at 300 px just outside the bar's right edge, and the bar paints a shrunken
 * picture of it. Mouse and tooltip events are then converted from bar to row coordinates and
 * handed to the real widgets. The hidden row's own repaints don't show in this mode, so code that
 * changes its look also has to update the bar.
 */
#include "app/editor/preview/transport_bar.h"

#include "app/l10n/localizations.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QToolTip>
#include <cmath>

namespace cutloom {

namespace {

constexpr int kButtonSize = 32;
constexpr int kIconSize = 22;

// The full-screen glyphs: four corner brackets pointing out (enter) or in (exit).
QIcon fullScreenGlyph(bool exit) {
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double a = 10, b = 20, c = 28, d = 38;  // the outer and inner edges of the brackets
    const auto corner = [&](QPointF tip, QPointF horizontal, QPointF vertical) {
        QPainterPath path;
        path.moveTo(horizontal);
        path.lineTo(tip);
        path.lineTo(vertical);
        p.drawPath(path);
    };
    if (!exit) {
        corner({a, a}, {b, a}, {a, b});
        corner({d, a}, {c, a}, {d, b});
        corner({a, d}, {b, d}, {a, c});
        corner({d, d}, {c, d}, {d, c});
    } else {
        corner({b, b}, {a, b}, {b, a});
        corner({c, b}, {d, b}, {c, a});
        corner({b, c}, {a, c}, {b, d});
        corner({c, c}, {d, c}, {c, d});
    }
    return QIcon(pix);
}

// The button belongs to its parent. Strong focus lets it be reached by Tab as well as by click.
QToolButton* iconButton(QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// One line of time text with digits of equal width, ending in an ellipsis when it does not fit.
class TimeText : public QWidget {
public:
    explicit TimeText(QWidget* parent) : QWidget(parent) {
        figures_ = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        figures_.setPixelSize(12);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The size hint depends on the text, so a new text must announce a geometry change; otherwise
    // the layout would keep the old width and cut a longer time. Setting the same text again costs
    // neither a layout nor a repaint.
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    // What is painted at the current width.
    QString shownText() const { return QFontMetrics(figures_).elidedText(text_, Qt::ElideRight, width()); }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(figures_);
        // Rounded up, with a pixel to spare: at exactly the advance the eliding already cuts.
        return {int(std::ceil(metrics.horizontalAdvance(text_))) + 1, int(std::ceil(metrics.height()))};
    }
    // The whole text: the row gives the time the room it needs before the extra controls get any
    // (they shrink instead), so a time that the width allows is never cut.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(figures_);
        p.setPen(theme::secondaryText);
        p.setLayoutDirection(Qt::LeftToRight);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
    }

private:
    QFont figures_;
    QString text_;
};

}  // namespace

TransportBar::TransportBar(Actions actions, ExtraControlsBuilder extraControls, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), buildExtras_(std::move(extraControls)) {
    setObjectName(QStringLiteral("transportBar"));
    // Time reads left to right in every language, and so does the row that carries it.
    setLayoutDirection(Qt::LeftToRight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // The controls sit in a child of their own rather than directly in the bar, so that layOutRow
    // can give them a width different from the bar's.
    row_ = new QWidget(this);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(8, 4, 8, 4);
    rowLayout_->setSpacing(6);

    time_ = new TimeText(row_);
    time_->setObjectName(QStringLiteral("transportTime"));
    toStart_ = iconButton(row_);
    toStart_->setObjectName(QStringLiteral("transportToStart"));
    toStart_->setIcon(shellIcon(QStringLiteral("skip_previous")));
    playPause_ = iconButton(row_);
    playPause_->setObjectName(QStringLiteral("transportPlayPause"));
    playPause_->setAutoRaise(false);
    // The filled button of the row: a round accent disc under the icon.
    playPause_->setStyleSheet(QStringLiteral(
        "QToolButton { background: %1; border: none; border-radius: %2px; }"
        "QToolButton:hover { background: %3; }"
        "QToolButton:focus { border: 2px solid %4; }")
                                  .arg(theme::accent.name(), QString::number(kButtonSize / 2),
                                       theme::accentMid.name(), theme::focusRing.name(QColor::HexArgb)));
    extrasArea_ = new QWidget(row_);
    // With the Ignored policy the extra controls add nothing to the row's preferred or minimum
    // width; they get a share of what is left over and can shrink down to nothing.
    extrasArea_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    extrasLayout_ = new QHBoxLayout(extrasArea_);
    extrasLayout_->setContentsMargins(0, 0, 0, 0);
    extrasLayout_->setSpacing(6);
    // The stretch comes first, so whatever rebuildExtras appends after it is pushed right, next to
    // the full-screen button.
    extrasLayout_->addStretch(1);
    fullScreen_ = iconButton(row_);
    fullScreen_->setObjectName(QStringLiteral("transportFullScreen"));

    // The time and the extra controls share the free width, the time taking at least what it needs.
    rowLayout_->addWidget(time_, 1);
    rowLayout_->addWidget(toStart_);
    rowLayout_->addWidget(playPause_);
    rowLayout_->addWidget(extrasArea_, 1);
    rowLayout_->addWidget(fullScreen_);

    // Each callback may be empty, hence the test before each call. A click changes no state here:
    // the play and full-screen icons switch when setPlaying or setMaximised is called.
    connect(toStart_, &QToolButton::clicked, this, [this] {
        if (actions_.onToStart) actions_.onToStart();
    });
    connect(playPause_, &QToolButton::clicked, this, [this] {
        if (actions_.onPlayPause) actions_.onPlayPause();
    });
    connect(fullScreen_, &QToolButton::clicked, this, [this] {
        if (actions_.onToggleMaximised) actions_.onToggleMaximised();
    });
    // The scaled row is painted from its widgets: a focus change among them is a change of picture.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!scaled()) return;
        if ((old != nullptr && row_->isAncestorOf(old)) || (now != nullptr && row_->isAncestorOf(now))) update();
    });

    // The setters return early when the value is unchanged, so the initial icons and texts have to
    // be put in directly.
    showPlaying();
    showMaximised();
    retranslate();
    setTimes(QString(), QString());
    layOutRow();
}

// Destroying the child widgets can move the focus, and the base class does that after this body
// has run. Disconnecting first keeps the focus handler from using row_ and the size of a
// half-destroyed bar.
TransportBar::~TransportBar() { disconnect(focusWatch_); }

void TransportBar::setTimes(const QString& positionText, const QString& durationText) {
    position_ = positionText;
    duration_ = durationText;
    static_cast<TimeText*>(time_)->setText(timeText());
    if (scaled()) update();
}

void TransportBar::setPlaying(bool playing) {
    if (playing == playing_) return;
    playing_ = playing;
    showPlaying();
    if (scaled()) update();
}

void TransportBar::setMaximised(bool maximised) {
    if (maximised == maximised_) return;
    maximised_ = maximised;
    showMaximised();
    if (scaled()) update();
}

// A bar 150 px wide gives 150 / 300 = 0.5. The width counts as at least 1, so the scale is never 0
// and rowPointOfBar can divide by it.
double TransportBar::scale() const { return scaled() ? double(std::max(width(), 1)) / kScaledBelow : 1.0; }

// With "00:05" and "01:30" the text is "00:05 / 01:30", or just "00:05" when the bar is narrow. It
// depends on the width, so layOutRow sets it again after each resize.
QString TransportBar::timeText() const {
    return narrow() ? position_ : position_ + QStringLiteral(" / ") + duration_;
}

QString TransportBar::shownTimeText() const { return static_cast<TimeText*>(time_)->shownText(); }

// The shrunken row starts at the left edge and is centred vertically. In a bar of 150 × 40 the
// scale is 0.5 and top is (40 − 20) / 2 = 10, so row point (200, 0) lands at (100, 10). This must
// agree with the rectangle used in paintEvent.
QPointF TransportBar::barPointOfRow(const QPointF& rowPoint) const {
    if (!scaled()) return rowPoint;
    const double s = scale();
    const double top = (height() - height() * s) / 2;
    return {rowPoint.x() * s, top + rowPoint.y() * s};
}

// The inverse of barPointOfRow: in a 150 × 40 bar, (100, 10) goes back to (200, 0). A point in the
// empty strip above the picture, such as (100, 5), gets the negative y of −10 and so hits no
// widget.
QPointF TransportBar::rowPointOfBar(const QPointF& barPoint) const {
    if (!scaled()) return barPoint;
    const double s = scale();
    const double top = (height() - height() * s) / 2;
    return {barPoint.x() / s, (barPoint.y() - top) / s};
}

QSize TransportBar::sizeHint() const {
    const QSize row = row_->sizeHint();
    // The height is at least 40: a 32 px button plus the row's margins of 4 px above and below.
    return {std::max(row.width(), int(kCompactBelow)), std::max(row.height(), kButtonSize + 8)};
}

QSize TransportBar::minimumSizeHint() const {
    // Any width fits: below 300 px the row is drawn smaller.
    return {0, sizeHint().height()};
}

void TransportBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutRow();
}

void TransportBar::layOutRow() {
    // The extra controls are replaced only when compact() changes its answer, so resizing within
    // one mode keeps the existing widget and its state. If builtCompact_ holds no value yet, it
    // differs from both answers and the first build takes place.
    if (builtCompact_ != compact()) rebuildExtras();
    static_cast<TimeText*>(time_)->setText(timeText());
    if (scaled()) {
        // Laid out at 300 px beside the bar, where nothing of it shows; the bar paints it scaled.
        row_->setGeometry(width(), 0, kScaledBelow, height());
    } else {
        row_->setGeometry(rect());
    }
    // Places the children at once instead of at the next event loop pass, so that hit tests and
    // the grabbed picture use the new positions.
    row_->layout()->activate();
    update();
}

// Records the mode first, then deletes the old widget before asking the builder for a new one. The
// builder may be empty or return null, which leaves the area blank.
void TransportBar::rebuildExtras() {
    builtCompact_ = compact();
    if (extra_) {
        extrasLayout_->removeWidget(extra_);
        delete extra_.data();
    }
    extra_ = buildExtras_ ? buildExtras_(*builtCompact_) : nullptr;
    if (extra_) {
        extra_->setParent(extrasArea_);
        extrasLayout_->addWidget(extra_);
        // Changing a widget's parent hides it, so it has to be shown again.
        extra_->show();
    }
}

void TransportBar::paintEvent(QPaintEvent*) {
    if (!scaled()) return;
    // The grabbed picture is in device pixels, for example 600 wide for the 300 px row on a screen
    // with ratio 2, which is why the source is the picture's own rectangle and the target is in
    // bar units.
    const QPixmap picture = row_->grab();
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double s = scale();
    p.drawPixmap(QRectF(QPointF(0, (height() - height() * s) / 2), QSizeF(kScaledBelow * s, height() * s)), picture,
                 QRectF(picture.rect()));
}

// Unscaled, the row's widgets get their events directly from Qt. Scaled, they lie outside the bar,
// so the bar receives the events over their picture and must pass them on.
bool TransportBar::event(QEvent* event) {
    if (scaled()) {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
                // When no widget takes the pointer, the event goes on to the default handling, as
                // a click on the bare bar would.
                if (forwardPointer(event)) return true;
                break;
            case QEvent::ToolTip: {
                auto* help = static_cast<QHelpEvent*>(event);
                // Climbs from the innermost widget under the pointer towards the row and shows the
                // first tooltip text it meets, so a part without one inherits its container's.
                for (QWidget* w = row_->childAt(rowPointOfBar(help->pos()).toPoint()); w != nullptr && w != row_;
                     w = w->parentWidget()) {
                    if (!w->toolTip().isEmpty()) {
                        QToolTip::showText(help->globalPos(), w->toolTip(), this);
                        return true;
                    }
                }
                QToolTip::hideText();
                event->ignore();
                return true;
            }
            default:
                break;
        }
    }
    return QWidget::event(event);
}

// A press picks the target and holds it until the release, so a button still gets its release when
// the pointer has left it in between. Without a held target, moves look up the widget under the
// pointer afresh and do not store it. Returns whether a widget was sent the event.
bool TransportBar::forwardPointer(QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF rowPoint = rowPointOfBar(mouse->position());
    QWidget* target = pointerTarget_;
    const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (press || target == nullptr) {
        target = row_->childAt(rowPoint.toPoint());
        // The widget that takes the pointer: the innermost enabled one that is not see-through.
        while (target != nullptr && target != row_ &&
               (target->testAttribute(Qt::WA_TransparentForMouseEvents) || !target->isEnabled())) {
            target = target->parentWidget();
        }
        if (target == row_) target = nullptr;
    }
    if (target == nullptr) return false;
    if (press) pointerTarget_ = target;
    const QPointF local = target->mapFrom(row_, rowPoint);
    // A double click is a second press for the row's buttons.
    const QEvent::Type type = event->type() == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : event->type();
    QMouseEvent forwarded(type, local, mouse->globalPosition(), mouse->button(), mouse->buttons(), mouse->modifiers(),
                          mouse->pointingDevice());
    QApplication::sendEvent(target, &forwarded);
    if (event->type() == QEvent::MouseButtonRelease) pointerTarget_.clear();
    // The target may now look pressed, released or hovered, which becomes visible only when the
    // bar paints a new picture of the row.
    update();
    return true;
}

void TransportBar::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void TransportBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Made before it joined its window: the texts follow the window's language once shown.
    retranslate();
}

// The play and full-screen texts depend on the current state, so they are left to showPlaying and
// showMaximised, which look up the language themselves.
void TransportBar::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    toStart_->setToolTip(l10n->goStart());
    toStart_->setAccessibleName(l10n->goStart());
    showPlaying();
    showMaximised();
}

void TransportBar::showPlaying() {
    const auto l10n = AppLocalizations::of(this);
    playPause_->setIcon(shellIcon(playing_ ? QStringLiteral("pause") : QStringLiteral("play_arrow")));
    const QString tip = playing_ ? l10n->pauseSpace() : l10n->playSpace();
    playPause_->setToolTip(tip);
    playPause_->setAccessibleName(tip);
}

void TransportBar::showMaximised() {
    const auto l10n = AppLocalizations::of(this);
    fullScreen_->setIcon(fullScreenGlyph(maximised_));
    const QString tip = maximised_ ? l10n->exitFullScreen() : l10n->fullScreenAction();
    fullScreen_->setToolTip(tip);
    fullScreen_->setAccessibleName(tip);
}

}  // namespace cutloom
