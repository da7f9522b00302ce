/*
 * Builds the widgets around a PlayerController: a black area holding the video and an overlay, a
 * row of transport buttons with a time label, and a wrapper that turns key presses into actions.
 * The controller's signals refresh the row and refit the video, while buttons and keys call back
 * into it. Key presses are caught by an event filter on the whole application, narrowed to the
 * handler's own subtree, and left to text fields and other focused controls that need them before
 * the bindings are tried.
 */
#include "app/player/player_view.h"

#include "app/player/key_claim.h"
#include "app/core/timecode.h"
#include "app/l10n/localizations.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace cutloom {

namespace {

// KeypadModifier is left out, so a press matches with or without it; arrow keys carry it on macOS.
constexpr Qt::KeyboardModifiers kExactModifiers =
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;

// Read-only fields do not count: nothing can be typed there, so the shortcuts stay usable.
bool isEditableText(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
    return false;
}

QToolButton* transportButton(const QString& icon, const QString& tooltip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(shellIcon(icon));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    return button;
}

}  // namespace

bool KeyCombination::accepts(int eventKey, Qt::KeyboardModifiers eventModifiers) const {
    // Modifiers must match exactly: Shift+Left is not accepted by a binding for plain Left.
    return eventKey == key && (eventModifiers & kExactModifiers) == (modifiers & kExactModifiers);
}

KeyBindings mergeKeyBindings(KeyBindings bindings, const KeyBindings& extra) {
    for (const auto& binding : extra) {
        // A combination already bound has its action replaced in place, a new one goes to the end.
        // With defaults for Space and Left, an extra Left still gives two bindings, and of two
        // extras for one combination the later wins.
        const auto same = std::find_if(bindings.begin(), bindings.end(),
                                       [&](const auto& existing) { return existing.first == binding.first; });
        if (same != bindings.end()) {
            same->second = binding.second;
        } else {
            bindings.append(binding);
        }
    }
    return bindings;
}

// ---------------------------------------------------------------- key handler

PlayerKeyHandler::PlayerKeyHandler(KeyBindings bindings, QWidget* child, QWidget* parent)
    : QWidget(parent), bindings_(std::move(bindings)) {
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child != nullptr) layout->addWidget(child);
    // Installed on the application, the filter sees a press before the focused widget does, so a
    // focused button cannot swallow a shortcut first.
    qApp->installEventFilter(this);
}

bool PlayerKeyHandler::textHasFocus() {
    // The walk up from the focus also catches a focused child inside an editable field.
    for (const QWidget* widget = QApplication::focusWidget(); widget != nullptr; widget = widget->parentWidget()) {
        if (isEditableText(widget)) return true;
    }
    return false;
}

namespace {

// Whether Space goes to the focused control rather than to a binding.
bool takesSpace(const QWidget* focus) {
    if (focus->property(kTakesSpaceKey).toBool()) return true;
    // In a form, Space presses a button and opens a drop-down.
    if (qobject_cast<const QAbstractButton*>(focus) == nullptr && qobject_cast<const QComboBox*>(focus) == nullptr) {
        return false;
    }
    // The mark sits on an enclosing widget; without one, Space stays with the bindings even while
    // a button has the focus.
    for (const QWidget* w = focus->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (w->property(kButtonsTakeSpaceKey).toBool()) return true;
    }
    return false;
}

// Whether the focused control is a slider of a form, which its arrow keys move (elsewhere they
// step the playhead).
bool formSliderTakes(const QWidget* focus, const QKeyEvent* event) {
    if (qobject_cast<const QAbstractSlider*>(focus) == nullptr) return false;
    // Only unmodified keys move the slider, so Shift+Left is left for the bindings. The keypad
    // flag is ignored, as in kExactModifiers.
    if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        break;
    default:
        return false;
    }
    for (const QWidget* w = focus->parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (w->property(kButtonsTakeSpaceKey).toBool()) return true;
    }
    return false;
}

// Whether the focused control (or a control around it) takes the key itself.
bool claimedByFocus(const QWidget* focus, const QKeyEvent& event) {
    for (const QWidget* w = focus; w != nullptr; w = w->parentWidget()) {
        // The nearest claim decides alone: when it declines, those further out are not asked.
        if (const auto* claim = dynamic_cast<const KeyClaim*>(w)) return claim->claimsKey(event);
    }
    return false;
}

}  // namespace

bool PlayerKeyHandler::onKey(QKeyEvent* event) {
    // False leaves the press to the widget. The focused control's rights are checked first,
    // because a match below consumes the press.
    if (event->type() != QEvent::KeyPress || textHasFocus()) return false;
    const QWidget* focus = QApplication::focusWidget();
    if (event->key() == Qt::Key_Space && focus != nullptr && takesSpace(focus)) return false;
    if (focus != nullptr && formSliderTakes(focus, event)) return false;
    if (focus != nullptr && claimedByFocus(focus, *event)) return false;
    for (const auto& [combination, action] : bindings_) {
        if (combination.accepts(event->key(), event->modifiers())) {
            // A binding with an empty action still consumes the key, so an extra one can switch a
            // default off.
            if (action) action();
            return true;
        }
    }
    return false;
}

bool PlayerKeyHandler::eventFilter(QObject* watched, QEvent* event) {
    // The application filter also sees the press on its way through the window object, which is no
    // widget; skipping that keeps one press from acting twice.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* target = static_cast<QWidget*>(watched);
    // isAncestorOf leaves out the widget itself and anything in another window, so a dialog opened
    // over the player keeps its keys.
    if (target != this && !isAncestorOf(target)) return false;
    // Unhandled keys go on to the widget and the enclosing handlers.
    return onKey(static_cast<QKeyEvent*>(event));
}

void PlayerKeyHandler::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Keys go to the focused widget, so with the focus elsewhere the filter would turn them away.
    // A focus already inside, such as a text field, is kept.
    if (QApplication::focusWidget() == nullptr || !isAncestorOf(QApplication::focusWidget())) setFocus();
}

// ---------------------------------------------------------------- transport row

PlayerTransportRow::PlayerTransportRow(PlayerController* controller, const QList<QWidget*>& extraControls,
                                       QWidget* parent)
    : QWidget(parent), controller_(controller) {
    const auto texts = defaultLocalizations();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);
    auto* back = transportButton(QStringLiteral("skip_previous"), texts->backOneFrame(), this);
    play_ = transportButton(QStringLiteral("play_arrow"), texts->playPause(), this);
    auto* forward = transportButton(QStringLiteral("skip_next"), texts->forwardOneFrame(), this);
    time_ = plainLabel(this);
    QFont figures = QFontDatabase::systemFont(QFontDatabase::FixedFont);  // digits of equal width
    figures.setPointSizeF(font().pointSizeF());
    time_->setFont(figures);
    theme::setTextColour(time_, theme::secondaryText);
    row->addWidget(back);
    row->addWidget(play_);
    row->addWidget(forward);
    row->addWidget(time_);
    row->addStretch(1);
    // The layout makes the row the parent of these controls, so it then owns them.
    for (QWidget* extra : extraControls) row->addWidget(extra);

    connect(back, &QToolButton::clicked, this, [this] {
        if (controller_) controller_->stepFrames(-1);
    });
    connect(forward, &QToolButton::clicked, this, [this] {
        if (controller_) controller_->stepFrames(1);
    });
    connect(play_, &QToolButton::clicked, this, [this] { togglePlay(controller_); });
    if (controller_) {
        connect(controller_, &PlayerController::playingChanged, this, &PlayerTransportRow::showPlaying);
        connect(controller_, &PlayerController::positionChanged, this, &PlayerTransportRow::showTime);
        connect(controller_, &PlayerController::durationChanged, this, &PlayerTransportRow::showTime);
        // Signals report only changes, so the current state is fetched once here.
        showPlaying(controller_->playing());
    }
    showTime();
}

void PlayerTransportRow::togglePlay(PlayerController* controller) {
    if (controller == nullptr || controller->isDisposed()) return;
    if (controller->playing()) {
        // Stop and not pause: the playlist, out point and gap clock are dropped and the speed
        // returns to 1.0. The next press therefore lets the engine play on from where the file
        // stands, with no item end to halt it.
        controller->stop();
    } else if (MediaPlayer* engine = controller->player()) {
        engine->setPaused(false);
    }
}

QString PlayerTransportRow::timeText(qint64 positionMs, qint64 durationMs) {
    return formatTimeLabel(positionMs, true) + QStringLiteral(" / ") + formatTimeLabel(durationMs, false);
}

void PlayerTransportRow::showPlaying(bool playing) {
    // The icon shows what a press will do, not the current state.
    play_->setIcon(shellIcon(playing ? QStringLiteral("pause") : QStringLiteral("play_arrow")));
}

void PlayerTransportRow::showTime() {
    // Both values are read afresh, since either signal can lead here; without a controller both
    // show as 0.
    time_->setText(controller_ ? timeText(controller_->position(), controller_->duration()) : timeText(0, 0));
}

// ---------------------------------------------------------------- view

PlayerView::PlayerView(PlayerController* controller, QWidget* overlay, const QList<QWidget*>& extraControls,
                       QWidget* parent)
    : QWidget(parent), controller_(controller), overlay_(overlay) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    videoArea_ = new QWidget(this);
    videoArea_->setAutoFillBackground(true);
    QPalette black = videoArea_->palette();
    black.setColor(QPalette::Window, Qt::black);
    videoArea_->setPalette(black);
    videoArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The video and the overlay stay out of any layout because they share one rectangle;
    // placeVideo sets their geometry.
    if (QWidget* video = controller_ ? controller_->videoOutput() : nullptr) video->setParent(videoArea_);
    if (overlay_) overlay_->setParent(videoArea_);
    column->addWidget(videoArea_, 1);
    transport_ = new PlayerTransportRow(controller, extraControls, this);
    column->addWidget(transport_);
    if (controller_) {
        // A new file may have another shape.
        connect(controller_, &PlayerController::durationChanged, this, &PlayerView::placeVideo);
    }
}

void PlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeVideo();
}

void PlayerView::placeVideo() {
    const QRect area = videoArea_->rect();
    if (overlay_) {
        overlay_->setGeometry(area);
        overlay_->raise();
    }
    QWidget* video = controller_ ? controller_->videoOutput() : nullptr;
    if (video == nullptr) return;
    // The engine letterboxes inside its surface; the surface fills the black box.
    video->setGeometry(area);
    // setParent hides a widget, so the picture has to be shown explicitly.
    video->show();
    if (overlay_) overlay_->raise();
}

// ---------------------------------------------------------------- shortcuts

PlayerShortcuts::PlayerShortcuts(PlayerController* controller, QWidget* child, const KeyBindings& extra,
                                 QWidget* parent)
    : PlayerKeyHandler(mergeKeyBindings(defaultBindings(controller), extra), child, parent) {}

KeyBindings PlayerShortcuts::defaultBindings(PlayerController* controller) {
    // The actions live as long as the handler and may outlast the controller; the guarded pointer
    // then reads as null and a key does nothing.
    QPointer<PlayerController> player(controller);
    return {
        {{Qt::Key_Space, Qt::NoModifier}, [player] { PlayerTransportRow::togglePlay(player); }},
        {{Qt::Key_Left, Qt::NoModifier}, [player] { if (player) player->stepFrames(-1); }},
        {{Qt::Key_Right, Qt::NoModifier}, [player] { if (player) player->stepFrames(1); }},
        {{Qt::Key_Left, Qt::ShiftModifier}, [player] { seekBy(player, -1000); }},
        {{Qt::Key_Right, Qt::ShiftModifier}, [player] { seekBy(player, 1000); }},
    };
}

void PlayerShortcuts::seekBy(PlayerController* controller, qint64 deltaMs) {
    // seekMs publishes its target at once, so quick presses add up: from 5000, two forward presses
    // give 6000 and then 7000 even before the first has landed. Back from 400 gives -600, which
    // seekMs raises to 0.
    if (controller != nullptr) controller->seekMs(controller->position() + deltaMs);
}

}  // namespace cutloom
