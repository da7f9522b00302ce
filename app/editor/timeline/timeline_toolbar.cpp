/*
 * Builds the command strip and the zoom area once, in the constructor, and from then on only
 * rewrites their state. A click runs the matching callback; the owner answers with new inputs
 * through setInputs, which drops equal ones and otherwise calls refresh. refresh derives the
 * tooltips, the enabled and checked states, the link icon, the menu texts and the slider position
 * from inputs_. It finds the buttons by object name, so the key given at creation has to be the
 * key used there. The slider is moved with its signals blocked, which keeps a zoom handed in by
 * the owner from being reported back to it.
 */
#include "app/editor/timeline/timeline_toolbar.h"

#include "app/editor/timeline/timeline_glyphs.h"
#include "app/editor/timeline/timeline_lanes.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/ui/plain_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace cutloom {

namespace {

// The order here is the order of the buttons. The constructor and refresh both walk this list, so
// a tool added to it gets its button and its state together.
constexpr std::array kTools{TrimTool::select, TrimTool::ripple, TrimTool::roll, TrimTool::slip, TrimTool::slide};
constexpr std::array kTrackKinds{TrackKind::video, TrackKind::sticker, TrackKind::text, TrackKind::audio,
                                 TrackKind::effect};

// The name comes as a view, which need not end in a null character, so its length is passed along.
// TrimTool::select gives "tool-select".
QString toolKey(TrimTool tool) { return QStringLiteral("tool-") + QString::fromLatin1(enumNameView(tool).data(), qsizetype(enumNameView(tool).size())); }

QString toolIcon(TrimTool tool) {
    switch (tool) {
    case TrimTool::select: return QStringLiteral("near_me");
    case TrimTool::ripple: return QStringLiteral("first_page");
    case TrimTool::roll: return QStringLiteral("compare_arrows");
    case TrimTool::slip: return QStringLiteral("swap_horiz");
    case TrimTool::slide: return QStringLiteral("multiple_stop");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so that a
    // compiler can warn when a new tool lacks an icon.
    return {};
}

// A vertical divider 12 px wide, inset 8 px at the top and at the bottom.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedWidth(12); }

protected:
    // Starting at 5.5, the 1 px line has 5.5 px on either side of it within the 12 px width. At a
    // height of 40 it is 24 px tall.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRectF(5.5, 8, 1, height() - 16), QColor(0x49, 0x45, 0x4F));
    }
};


// Renders the icon at 48 px, more than the 20 px the buttons ask for, and flips it left to right.
// The result holds this one rendering, from which the style derives the disabled look.
QIcon mirrored(const QIcon& icon) {
    const QImage image = icon.pixmap(48, 48).toImage().mirrored(true, false);
    return QIcon(QPixmap::fromImage(image));
}

qint64 systemMicros() {
    using namespace std::chrono;
    // The cast fixes the unit, because the tick length of system_clock differs between platforms.
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

QString platformModifierSymbol() {
#ifdef Q_OS_MACOS
    return QStringLiteral("⌘");
#else
    return QStringLiteral("Ctrl");
#endif
}

// The order of the steps counts at the end: refresh touches the buttons, addMenu_ and zoom_, so it
// may run only once they exist. micros_ starts as the system clock and is read at each menu
// choice, so a clock set later takes effect.
TimelineToolbar::TimelineToolbar(TimelineToolbarCallbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), micros_(&systemMicros) {
    setObjectName(QStringLiteral("timelineToolbar"));
    // The timeline runs left to right in every language.
    setLayoutDirection(Qt::LeftToRight);
    setFixedHeight(kHeight);
    setStyleSheet(QStringLiteral("QToolButton:checked { background: rgba(255,77,109,56); }"
                                 "QToolButton:disabled { background: transparent; }"
                                 "QToolButton::menu-indicator { image: none; }"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The commands: all remaining width, scrolling sideways when they do not fit.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("toolbarCommands"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the strip grow to the full width of the scroll area. When the area is narrower than the
    // strip's minimum width, the strip keeps that minimum and the horizontal bar appears.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* strip = commands_ = new QWidget(scroll);
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(0);
    // Appends to the strip in call order, so the sequence of calls below is the layout from left
    // to right.
    const auto add = [&](const QString& key, const QString& icon) {
        QToolButton* button = makeButton(key, icon, strip);
        row->addWidget(button);
        return button;
    };
    const auto divider = [&] { row->addWidget(new Divider(strip)); };

    // The callbacks are tested at the click and not here: any of them may be empty, and calling an
    // empty std::function throws.
    connect(add(QStringLiteral("undo"), QStringLiteral("undo")), &QToolButton::clicked, this,
            [this] { if (callbacks_.undo) callbacks_.undo(); });
    connect(add(QStringLiteral("redo"), QStringLiteral("redo")), &QToolButton::clicked, this,
            [this] { if (callbacks_.redo) callbacks_.redo(); });
    divider();
    connect(add(QStringLiteral("split"), QStringLiteral("content_cut")), &QToolButton::clicked, this,
            [this] { if (callbacks_.split) callbacks_.split(std::nullopt); });
    connect(add(QStringLiteral("split-delete-before"), QStringLiteral("keyboard_tab")), &QToolButton::clicked, this,
            [this] { if (callbacks_.split) callbacks_.split(false); });
    QToolButton* after = add(QStringLiteral("split-delete-after"), QStringLiteral("keyboard_tab"));
    // Replaces the icon makeButton has set with its mirror image, so the two delete commands point
    // in opposite directions.
    after->setIcon(mirrored(timelineGlyph(QStringLiteral("keyboard_tab"))));
    connect(after, &QToolButton::clicked, this, [this] { if (callbacks_.split) callbacks_.split(true); });
    connect(add(QStringLiteral("delete"), QStringLiteral("delete_outline")), &QToolButton::clicked, this,
            [this] { if (callbacks_.deleteSelection) callbacks_.deleteSelection(); });
    divider();
    for (const TrimTool tool : kTools) {
        QToolButton* button = add(toolKey(tool), toolIcon(tool));
        button->setCheckable(true);
        // Qt has already flipped the button's checked state when clicked arrives. Clicking the
        // current tool again would leave it unchecked, and refresh checks it once more.
        connect(button, &QToolButton::clicked, this, [this, tool] {
            if (callbacks_.trimToolChanged) callbacks_.trimToolChanged(tool);
            refresh();  // the owner decides which tool is current
        });
    }
    divider();
    connect(add(QStringLiteral("voice-over"), QStringLiteral("mic_none")), &QToolButton::clicked, this,
            [this] { if (callbacks_.recordVoiceOver) callbacks_.recordVoiceOver(); });
    divider();
    // The two member pointers let one lambda serve all the toggles: `flag` names the input that is
    // shown, `callback` the function that is told the new value.
    const auto toggle = [&](const QString& key, const QString& icon, bool TimelineToolbarInputs::* flag,
                            std::function<void(bool)> TimelineToolbarCallbacks::* callback) {
        QToolButton* button = add(key, icon);
        button->setCheckable(true);
        connect(button, &QToolButton::clicked, this, [this, flag, callback] {
            // Taken from the inputs, not from the button, and before the callback, which may
            // replace inputs_ while it runs. With mainMagnet true the callback gets false; if the
            // owner does not take that over, refresh shows the button as checked again.
            const bool inverted = !(inputs_.*flag);
            if (callbacks_.*callback) (callbacks_.*callback)(inverted);
            refresh();
        });
    };
    toggle(QStringLiteral("tl-magnet"), QStringLiteral("view_stream"), &TimelineToolbarInputs::mainMagnet,
           &TimelineToolbarCallbacks::mainMagnetChanged);
    toggle(QStringLiteral("tl-snap"), QStringLiteral("align_horizontal_left"), &TimelineToolbarInputs::snapping,
           &TimelineToolbarCallbacks::snappingChanged);
    toggle(QStringLiteral("tl-link"), QStringLiteral("insert_link"), &TimelineToolbarInputs::linkage,
           &TimelineToolbarCallbacks::linkageChanged);
    toggle(QStringLiteral("tl-skim"), QStringLiteral("preview"), &TimelineToolbarInputs::skimming,
           &TimelineToolbarCallbacks::skimmingChanged);
    toggle(QStringLiteral("tl-loop"), QStringLiteral("repeat"), &TimelineToolbarInputs::loop,
           &TimelineToolbarCallbacks::loopChanged);
    divider();
    QToolButton* addTrack = add(QStringLiteral("add-track"), QStringLiteral("playlist_add"));
    // The menu opens on the press itself, so this button needs no clicked handler.
    addTrack->setPopupMode(QToolButton::InstantPopup);
    addTrack->setStyleSheet(QStringLiteral("QToolButton { padding: 8px; }"));
    // The 20 px icon plus the 8 px padding on both sides: 36 px.
    addTrack->setFixedSize(20 + 16, 20 + 16);
    addMenu_ = new QMenu(addTrack);
    addMenu_->setObjectName(QStringLiteral("addTrackMenu"));
    for (const TrackKind kind : kTrackKinds) {
        // The text stays empty until refresh fills it in the current language, using the kind
        // stored as the action's data.
        QAction* action = addMenu_->addAction(laneIcon(trackKindIcon(kind)), QString());
        action->setData(int(kind));
        connect(action, &QAction::triggered, this, [this, kind] {
            if (callbacks_.addTrack) callbacks_.addTrack(kind, QStringLiteral("track-") + QString::number(micros_()));
        });
    }
    connect(addMenu_, &QMenu::aboutToShow, addMenu_, [this] {
        // The menu reads as the window does, while the strip stays left to right.
        addMenu_->setLayoutDirection(window()->layoutDirection());
    });
    addTrack->setMenu(addMenu_);
    // Takes up the spare width, so that the buttons stay packed at the left when the strip is
    // wider than they need.
    row->addStretch(1);
    scroll->setWidget(strip);
    outer->addWidget(scroll, 1);

    // The zoom, always visible at the right end.
    zoomPart_ = new QWidget(this);
    auto* zoomRow = new QHBoxLayout(zoomPart_);
    zoomRow->setContentsMargins(0, 0, 8, 0);
    zoomRow->setSpacing(0);
    QToolButton* fitButton = makeButton(QStringLiteral("tl-fit"), QStringLiteral("fit_screen"), zoomPart_);
    connect(fitButton, &QToolButton::clicked, this, [this] { fit(); });
    zoomRow->addWidget(fitButton);
    // The glyph name doubles as the label's object name, by which refresh finds the label to set
    // its tooltip.
    const auto glyph = [&](const QString& name) {
        auto* label = plainLabel(zoomPart_);
        label->setObjectName(name);
        label->setPixmap(timelineGlyph(name, QColor(255, 255, 255, 153)).pixmap(16, 16));
        label->setFixedSize(16, 16);
        zoomRow->addWidget(label);
    };
    glyph(QStringLiteral("zoom_out"));
    zoom_ = new QSlider(Qt::Horizontal, zoomPart_);
    zoom_->setObjectName(QStringLiteral("tl-zoom"));
    // The slider knows whole pixels per second only; a fractional zoom is shown rounded.
    zoom_->setRange(int(kMinPixelsPerSecond), int(kMaxPixelsPerSecond));
    zoom_->setFixedWidth(140);
    zoom_->setFocusPolicy(Qt::TabFocus);
    // refresh blocks this signal while it moves the slider, so what arrives here is a change made
    // on the slider itself.
    connect(zoom_, &QSlider::valueChanged, this, [this](int value) {
        if (callbacks_.zoomChanged) callbacks_.zoomChanged(double(value));
    });
    zoomRow->addWidget(zoom_);
    glyph(QStringLiteral("zoom_in"));
    outer->addWidget(zoomPart_);
    refresh();
}

QToolButton* TimelineToolbar::makeButton(const QString& key, const QString& icon, QWidget* parent) {
    auto* button = new TimelineIconButton(parent);
    button->setObjectName(key);
    button->setIcon(timelineGlyph(icon));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(32, 32);
    button->setAutoRaise(true);
    // Focus comes by Tab and not by click, so pressing a button leaves the keyboard focus where it
    // was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// findChild takes a null name as a match for any object, so an empty key is answered before the
// search. The search is recursive and reaches both the strip and the zoom area.
QAbstractButton* TimelineToolbar::button(const QString& key) const {
    return key.isEmpty() ? nullptr : findChild<QAbstractButton*>(key);
}

void TimelineToolbar::setInputs(const TimelineToolbarInputs& inputs) {
    // Lets the owner call this at every change of its own without rewriting texts and states that
    // are already right.
    if (inputs == inputs_) return;
    inputs_ = inputs;
    refresh();
}

// With 10,000 ms and a width of 800 the result is (800 - 48) / 10 = 75.2. An empty reel counts as
// 1 s, which would give 752 and is cut to 300. The lower bounds also keep the division away from
// zero and negative widths.
double TimelineToolbar::fitPixelsPerSecond(qint64 reelLengthMs, double viewportWidth) {
    const double length = double(std::max<qint64>(1000, reelLengthMs));
    const double width = std::max(1.0, viewportWidth - 48);
    return std::clamp(width / (length / 1000.0), kMinPixelsPerSecond, kMaxPixelsPerSecond);
}

void TimelineToolbar::fit() {
    const double fitted = fitPixelsPerSecond(inputs_.reelLengthMs, inputs_.viewportWidth);
    // Passed on unrounded. The scroll below follows even when the zoom was already the fitted one.
    if (callbacks_.zoomChanged) callbacks_.zoomChanged(fitted);
    if (callbacks_.scrollToStart) callbacks_.scrollToStart();
}

QString TimelineToolbar::trimToolTip(TrimTool tool) {
    // The qualified name is needed: inside its own initializer the local `label` already hides the
    // function of that name.
    const QString label = enumLabel(tool).value_or(cutloom::label(tool));
    return label + QStringLiteral(" (") + QString::fromUtf8(info(tool).shortcut) + QLatin1Char(')');
}

QString TimelineToolbar::addTrackLabel(TrackKind kind) const {
    const QString label = enumLabel(kind).value_or(cutloom::label(kind));
    return AppLocalizations::of(this)->track(label.toLower());
}

// Can be run at any time after construction and as often as needed, since it sets states and adds
// nothing.
void TimelineToolbar::refresh() {
    const auto l10n = AppLocalizations::of(this);
    const QString& mod = inputs_.modifierSymbol;
    // A key without a button is passed over. Without a `checked` value the checked state is left
    // alone, as the plain command buttons need.
    const auto set = [&](const QString& key, const QString& tip, bool enabled, std::optional<bool> checked = {}) {
        QAbstractButton* b = button(key);
        if (!b) return;
        b->setToolTip(tip);
        b->setEnabled(enabled);
        // Emits toggled but not clicked, and the callbacks hang on clicked, so setting the state
        // here runs no command.
        if (checked) b->setChecked(*checked);
    };
    set(QStringLiteral("undo"), l10n->undoZ(mod), inputs_.canUndo);
    set(QStringLiteral("redo"), l10n->redoShiftZ(mod), inputs_.canRedo);
    set(QStringLiteral("split"), l10n->splitPlayheadSB(mod), true);
    set(QStringLiteral("split-delete-before"), l10n->deleteLeftPlayheadQ(), true);
    set(QStringLiteral("split-delete-after"), l10n->deleteRightPlayheadW(), true);
    set(QStringLiteral("delete"), l10n->deleteDelete(), inputs_.hasSelection);
    for (const TrimTool tool : kTools) set(toolKey(tool), trimToolTip(tool), true, inputs_.trimTool == tool);
    set(QStringLiteral("voice-over"), l10n->recordVoiceOverHint(), bool(callbacks_.recordVoiceOver) && inputs_.voiceOver);
    const QString newline = QStringLiteral("\n");
    set(QStringLiteral("tl-magnet"),
        (inputs_.mainMagnet ? l10n->mainTrackMagnetOn() : l10n->mainTrackMagnetOff()) + newline +
            l10n->magnetRippleEditMain(),
        true, inputs_.mainMagnet);
    set(QStringLiteral("tl-snap"),
        (inputs_.snapping ? l10n->snapOn() : l10n->snapOff()) + newline + l10n->holdWhileDraggingInvert(mod), true,
        inputs_.snapping);
    set(QStringLiteral("tl-link"), inputs_.linkage ? l10n->videoAudioLinkageOn() : l10n->videoAudioLinkageOff(), true,
        inputs_.linkage);
    if (QAbstractButton* link = button(QStringLiteral("tl-link"))) {
        link->setIcon(timelineGlyph(inputs_.linkage ? QStringLiteral("insert_link") : QStringLiteral("link_off")));
    }
    set(QStringLiteral("tl-skim"), inputs_.skimming ? l10n->previewSkimmingOn() : l10n->previewSkimmingOff(), true,
        inputs_.skimming);
    set(QStringLiteral("tl-loop"), l10n->loopInOutRangeShortcut(mod + QStringLiteral("L")), true, inputs_.loop);
    set(QStringLiteral("add-track"), l10n->addTrack(), true);
    set(QStringLiteral("tl-fit"), l10n->zoomToFit(), true);
    for (QAction* action : addMenu_->actions()) action->setText(addTrackLabel(TrackKind(action->data().toInt())));
    if (auto* out = findChild<QLabel*>(QStringLiteral("zoom_out"))) out->setToolTip(l10n->zoomOut());
    if (auto* in = findChild<QLabel*>(QStringLiteral("zoom_in"))) in->setToolTip(l10n->zoomIn());
    // Without this a zoom of 75.2 would set the slider to 75, and valueChanged would send 75 back
    // as a new zoom, losing the fitted value.
    const QSignalBlocker quiet(zoom_);
    zoom_->setValue(int(std::lround(std::clamp(inputs_.pixelsPerSecond, kMinPixelsPerSecond, kMaxPixelsPerSecond))));
}

QSize TimelineToolbar::sizeHint() const {
    return QSize(commands_->sizeHint().width() + zoomPart_->sizeHint().width(), kHeight);
}

// The commands can scroll, so they ask for no width of their own; the zoom area has to fit whole.
QSize TimelineToolbar::minimumSizeHint() const { return QSize(zoomPart_->sizeHint().width(), kHeight); }

void TimelineToolbar::changeEvent(QEvent* event) {
    // The texts are looked up through this widget, so they are fetched again when it gets a new
    // parent as well as on a change of language.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) refresh();
    QWidget::changeEvent(event);
}

void TimelineToolbar::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

}  // namespace cutloom
