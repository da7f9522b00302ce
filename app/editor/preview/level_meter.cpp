/*
 * Turns incoming audio levels into a meter with peak hold and a latching clip light. setLevel runs
 * each level through LevelMeterState with the current clock time, copies the held peaks into the
 * LevelMeterPainter and then repaints only the part that changed, bars or light. The light is a
 * child button that reads the meter's state by reference; its click goes back to clearClip, which
 * resets the latch.
 */
#include "app/editor/preview/level_meter.h"

#include "app/l10n/localizations.h"
#include "app/ui/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>

namespace cutloom {

namespace {

const QColor kClipRed{0xF4, 0x43, 0x36};
const QColor kOutline{0x93, 0x8F, 0x99};

qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The clip light: red while the meter's latch is set; a tap (or Enter / Space) clears it.
class ClipLight : public QAbstractButton {
public:
    // Holds a reference, so a paint shows the latch as it is at that moment; the meter still has
    // to call update() on the light when the latch changes.
    ClipLight(const LevelMeterState& state, QWidget* parent) : QAbstractButton(parent), state_(state) {
        setObjectName(QStringLiteral("meter-clip"));
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor off = kOutline;
        off.setAlphaF(0.6f);
        painter.setBrush(state_.clipped ? kClipRed : off);
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
        if (hasFocus()) theme::paintFocusRing(painter, QRectF(rect()), 2);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Space is left to QAbstractButton. click() emits clicked just as the mouse does, so the
        // keys also end in clearClip.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    const LevelMeterState& state_;
};

}  // namespace

void LevelMeterState::update(const StereoLevel& level, qint64 nowMs, qint64 holdMs) {
    // Runs before the rise test so that a quieter peak can start a new hold. The comparison is
    // strict: with a hold of 1500 ms and a last rise at 1000, a level at 2500 keeps the peaks and
    // one at 2501 drops them. Both channels share one timestamp, so they expire together.
    if (!lastRiseMs || nowMs - *lastRiseMs > holdMs) {
        heldLeft = 0;
        heldRight = 0;
    }
    // A channel restarts the hold when it reaches its held peak with sound: a silent channel "reaching"
    // its held 0 would otherwise keep the other channel's peak up for as long as it stays silent.
    const bool leftRises = level.peakLeft > 0 && level.peakLeft >= heldLeft;
    const bool rightRises = level.peakRight > 0 && level.peakRight >= heldRight;
    if (leftRises || rightRises) lastRiseMs = nowMs;
    heldLeft = std::max(heldLeft, level.peakLeft);
    heldRight = std::max(heldRight, level.peakRight);
    // The latch is only set here; quieter levels leave it on until clearClip.
    if (level.peakLeft >= 1.0 || level.peakRight >= 1.0) clipped = true;
}

LevelMeter::LevelMeter(bool showScale, qint64 holdMs, QWidget* parent)
    : QWidget(parent), holdMs_(holdMs), clock_(&steadyMs), clipLight_(new ClipLight(state_, this)) {
    setObjectName(QStringLiteral("levelMeter"));
    painter_.showScale = showScale;
    // The member is a plain QWidget pointer, so the cast is needed to reach the clicked signal; it
    // holds because the object was created as a ClipLight.
    connect(static_cast<QAbstractButton*>(clipLight_), &QAbstractButton::clicked, this, [this] { clearClip(); });
    retranslate();
}

void LevelMeter::setLevel(const StereoLevel& level) {
    // Taken before the state is updated, as the comparison below needs the values that were last
    // handed to the painter.
    const LevelMeterPainter before = painter_;
    const bool wasClipped = state_.clipped;
    state_.update(level, clock_(), holdMs_);
    painter_.level = level;
    painter_.heldLeft = state_.heldLeft;
    painter_.heldRight = state_.heldRight;
    if (painter_.shouldRepaint(before)) update(barsRect());
    if (state_.clipped != wasClipped) clipLight_->update();
}

void LevelMeter::clearClip() {
    if (!state_.clipped) return;
    state_.clipped = false;
    clipLight_->update();
}

QRect LevelMeter::clipLightRect() const { return QRect(0, 0, width(), kClipLightHeight); }

QRect LevelMeter::barsRect() const {
    const int top = kClipLightHeight + kClipLightGap;
    // In a meter less than 11 px high the height stops at 0, and the painter then draws nothing.
    return QRect(0, top, width(), std::max(0, height() - top));
}

QSize LevelMeter::sizeHint() const {
    return QSize(painter_.showScale ? 32 : 14, 120);
}

QSize LevelMeter::minimumSizeHint() const {
    // Two bars of 3 px with a 2 px gap make 8 px of width; the light, its gap and 8 px of bars
    // make 19 px of height.
    return QSize(int(2 * LevelMeterPainter::kMinimumBarWidth + LevelMeterPainter::kChannelGap),
                 kClipLightHeight + kClipLightGap + 8);
}

void LevelMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect bars = barsRect();
    // The painter draws from (0, 0), so the origin moves below the clip light first.
    painter.translate(bars.topLeft());
    painter_.paint(painter, QSizeF(bars.size()));
}

void LevelMeter::resizeEvent(QResizeEvent* event) {
    // No layout manages the light, so it has to be placed on each resize.
    clipLight_->setGeometry(clipLightRect());
    QWidget::resizeEvent(event);
}

void LevelMeter::showEvent(QShowEvent* event) {
    retranslate();
    QWidget::showEvent(event);
}

void LevelMeter::changeEvent(QEvent* event) {
    // The strings are looked up through this widget, so a new parent calls for a fresh lookup as
    // well as a new language.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) retranslate();
    QWidget::changeEvent(event);
}

void LevelMeter::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    setToolTip(l10n->audioMeterPeakRMS());
    clipLight_->setToolTip(l10n->clippingOver0Db());
}

}  // namespace cutloom
