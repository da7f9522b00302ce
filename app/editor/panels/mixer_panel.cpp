/*
 * Turns the editor's tracks into a row of channel strips and sends slider and button changes back
 * as edits. The panel builds one Config per channel, holding values and callbacks; a strip shows
 * the values and calls back when the user acts. An edit goes to the controller, whose changed
 * signal runs refresh, and that hands fresh configs to the strips, or replaces the strips when the
 * channel list differs. Levels take a separate path through setLevels and are kept by track id, so
 * that a later refresh can fill them in again. Showing a value must not commit it, so sliders are
 * set with their signals blocked.
 */
#include "app/editor/panels/mixer_panel.h"

#include "app/editor/edits/editor_controller.h"
#include "app/editor/preview/level_meter.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/render/overlay_filters.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

const QColor kMuteColour(0x81, 0xD4, 0xFA);  // light blue
const QColor kSoloColour = theme::amber;

// A small lettered toggle: filled with its colour and a black letter when on, an outline when off.
void styleToggle(QToolButton* button, bool on, const QColor& colour) {
    // setChecked emits toggled but not clicked, and the strips listen to clicked, so restyling a
    // button never starts an edit.
    button->setChecked(on);
    button->setStyleSheet(on ? QStringLiteral("QToolButton { background: %1; color: black; border: 1px solid %1;"
                                              " border-radius: 4px; font-weight: 700; }")
                                   .arg(colour.name())
                             : QStringLiteral("QToolButton { background: transparent; color: white;"
                                              " border: 1px solid rgba(255,255,255,110); border-radius: 4px;"
                                              " font-weight: 700; }"));
}

QToolButton* letterToggle(const QString& letter, const QString& objectName, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(letter);
    button->setCheckable(true);
    button->setFixedSize(24, 20);
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

// Clamps before scaling, so the result stays inside the fader's range: gain 0.5 gives 500, and
// gain 2.7 is cut to 2 and gives 2000.
int faderPosition(double gain) {
    return int(std::lround(std::clamp(gain, 0.0, 2.0) * MixerChannelStrip::kSteps));
}

// The same scale as the fader but signed: pan -0.25 gives -250, and anything beyond 1 stops at
// 1000.
int panPosition(double pan) { return int(std::lround(std::clamp(pan, -1.0, 1.0) * MixerChannelStrip::kSteps)); }

// A name given to the track wins. An unnamed track shows the label of its kind, from enumLabel
// when that has one and from label otherwise.
QString trackLabel(const TimelineTrack& track) {
    if (!track.name.isEmpty()) return track.name;
    return enumLabel(track.kind).value_or(label(track.kind));
}

}  // namespace

QString formatGainDb(double gain) {
    // The comparison is negated so that NaN lands here too, along with zero and negative gains,
    // which have no finite logarithm.
    if (!(gain > 0.001)) return QStringLiteral("-∞");
    // Gain 2 gives about 6.02 and reads "+6.0", gain 0.5 reads "-6.0" and gain 1 reads "+0.0". A
    // gain of 0.999 is about -0.009 dB and reads "-0.0".
    const double db = 20.0 * std::log10(gain);
    const QString digits = QString::number(db, 'f', 1);
    // A small negative value keeps its "-" even when it shows as 0.0.
    if (db < 0) return digits.startsWith(QLatin1Char('-')) ? digits : QStringLiteral("-") + digits;
    return QStringLiteral("+") + digits;
}

QString formatPanLabel(double pan) {
    // Rounding comes before the side is chosen, so a tiny offset counts as centre: 0.004 gives 0
    // and "C", while -0.256 gives -26 and "L26". The letter carries the sign, so the number is
    // shown without one.
    const long n = std::lround(pan * 100.0);
    if (n == 0) return QStringLiteral("C");
    if (n < 0) return QStringLiteral("L") + QString::number(-n);
    return QStringLiteral("R") + QString::number(n);
}

// ---------------------------------------------------------------- MixerChannelStrip

MixerChannelStrip::MixerChannelStrip(Config config, QWidget* parent) : QWidget(parent) {
    setObjectName(config.key);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);

    label_ = plainLabel(this);
    label_->setObjectName(QStringLiteral("channelLabel"));
    label_->setAlignment(Qt::AlignHCenter);
    // With an ignored width the length of a track's name has no say in the column's layout; show
    // cuts the text to fit instead.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    theme::setTextStyle(label_, 11, 600, Qt::white);
    column->addWidget(label_);

    auto* faderRow = new QHBoxLayout;
    faderRow->setContentsMargins(0, 0, 0, 0);
    faderRow->setSpacing(4);
    fader_ = new QSlider(Qt::Vertical, this);
    fader_->setObjectName(QStringLiteral("fader-") + config.track.id);
    // The range 0 to 2000 stands for gain 0 to 2, which puts unchanged volume at 1000, the middle
    // of the fader.
    fader_->setRange(0, 2 * kSteps);
    // A single step is 10 positions, or 0.01 of gain, and a page step is 100 positions, or 0.1.
    // The pan slider uses the same steps.
    fader_->setSingleStep(kSteps / 100);
    fader_->setPageStep(kSteps / 10);
    meter_ = new LevelMeter(false, LevelMeter::kDefaultHoldMs, this);
    meter_->setFixedWidth(14);
    faderRow->addStretch();
    faderRow->addWidget(fader_);
    faderRow->addWidget(meter_);
    faderRow->addStretch();
    // The fader row is the only one with a stretch factor, so it takes the spare height when the
    // panel grows.
    column->addLayout(faderRow, 1);

    gainText_ = plainLabel(this);
    gainText_->setObjectName(QStringLiteral("gainReadout"));
    gainText_->setAlignment(Qt::AlignHCenter);
    theme::setTextStyle(gainText_, 10, 400, theme::secondaryText);
    column->addWidget(gainText_);

    pan_ = new QSlider(Qt::Horizontal, this);
    pan_->setObjectName(QStringLiteral("pan-") + config.track.id);
    pan_->setRange(-kSteps, kSteps);
    pan_->setSingleStep(kSteps / 100);
    pan_->setPageStep(kSteps / 10);
    pan_->setFixedHeight(16);
    // The pan reset needs the slider's double click, which QSlider has no signal for, so the strip
    // watches the slider's events in eventFilter.
    pan_->installEventFilter(this);
    column->addWidget(pan_);

    panText_ = plainLabel(this);
    panText_->setObjectName(QStringLiteral("panReadout"));
    panText_->setAlignment(Qt::AlignHCenter);
    theme::setTextStyle(panText_, 10, 400, theme::secondaryText);
    column->addWidget(panText_);

    auto* toggles = new QHBoxLayout;
    toggles->setContentsMargins(0, 0, 0, 0);
    mute_ = letterToggle(QStringLiteral("M"), QStringLiteral("mute"), this);
    solo_ = letterToggle(QStringLiteral("S"), QStringLiteral("solo"), this);
    toggles->addStretch();
    toggles->addWidget(mute_);
    toggles->addStretch();
    toggles->addWidget(solo_);
    toggles->addStretch();
    column->addLayout(toggles);

    // valueChanged reports keyboard and wheel steps as well as drags, but also any setValue from
    // code, which is why show blocks the signals.
    connect(fader_, &QSlider::valueChanged, this, &MixerChannelStrip::onFaderMoved);
    connect(pan_, &QSlider::valueChanged, this, &MixerChannelStrip::onPanMoved);
    // While a slider is held its coalescing key is the gesture in progress.
    connect(fader_, &QSlider::sliderPressed, this, [this] {
        if (config_.onGesture) config_.onGesture(volumeKey());
    });
    connect(pan_, &QSlider::sliderPressed, this, [this] {
        if (config_.onGesture) config_.onGesture(QStringLiteral("mixer-pan-") + config_.track.id);
    });
    // An empty key marks the end of a gesture, so one handler serves both sliders.
    const auto gestureEnd = [this] {
        if (config_.onGesture) config_.onGesture(std::nullopt);
    };
    connect(fader_, &QSlider::sliderReleased, this, gestureEnd);
    connect(pan_, &QSlider::sliderReleased, this, gestureEnd);
    connect(mute_, &QToolButton::clicked, this, [this] {
        TimelineTrack::Changes c;
        // The new state is derived from the config and not from the button, whose own checked flag
        // Qt has already flipped by the time clicked arrives.
        c.muted = !config_.track.muted;
        if (config_.onTrackChanged) config_.onTrackChanged(config_.track.copyWith(c), std::nullopt);
        // Puts the button back in line with the config after Qt's own flip. If the edit came back
        // during the call above, config_ already holds the new value and that is what shows.
        styleToggle(mute_, config_.track.muted, kMuteColour);  // until the edit comes back
    });
    connect(solo_, &QToolButton::clicked, this, [this] {
        TimelineTrack::Changes c;
        c.solo = !config_.track.solo;
        if (config_.onTrackChanged) config_.onTrackChanged(config_.track.copyWith(c), std::nullopt);
        styleToggle(solo_, config_.track.solo, kSoloColour);
    });
    // This has to come after all the controls exist, because it writes to each of them. The
    // handlers above read config_ when they run, so they work with the latest config and not with
    // the constructor's argument.
    setConfig(std::move(config));
    retranslate();
}

void MixerChannelStrip::setConfig(Config config) {
    // Stored before it is shown, because retranslate, which show calls, picks the mute and solo
    // tooltips from config_.
    config_ = std::move(config);
    show(config_);
}

// This overload hides QWidget::show() for code that holds a MixerChannelStrip pointer;
// setVisible(true) still works there.
void MixerChannelStrip::show(const Config& config) {
    // The 12 is the column's left and right margins of 6, which leaves 72 of the 84 pixels. The
    // tooltip carries the uncut name.
    label_->setText(fontMetrics().elidedText(config.label, Qt::ElideRight, kWidth - 12));
    label_->setToolTip(plainToolTip(config.label));
    {
        // Without the blocker setValue would run onFaderMoved, and merely showing a gain would
        // commit it again, clamped and rounded to a slider step.
        const QSignalBlocker quiet(fader_);
        // A fader under the pointer keeps its place; the committed value comes back from it anyway.
        if (!fader_->isSliderDown()) fader_->setValue(faderPosition(config.gain));
    }
    // The readout follows the config even while the slider is held, so it shows the committed gain
    // and not the handle's position.
    gainText_->setText(formatGainDb(config.gain) + QStringLiteral(" dB"));
    {
        const QSignalBlocker quiet(pan_);
        if (!pan_->isSliderDown()) pan_->setValue(panPosition(config.track.pan));
    }
    panText_->setText(formatPanLabel(config.track.pan));
    styleToggle(mute_, config.track.muted, kMuteColour);
    styleToggle(solo_, config.track.solo, kSoloColour);
    meter_->setLevel(config.level);
    retranslate();
}

// Updates the meter alone, so frequent level changes do not touch the texts, sliders or buttons.
// The config is kept in step so that config() reports the same level.
void MixerChannelStrip::setLevel(const StereoLevel& level) {
    config_.level = level;
    meter_->setLevel(level);
}

// Must give the same key that the onVolume callbacks in channelConfigs commit with, or the held
// gesture and its edits would go under different keys. The "mixer-" prefix matters too: the
// release check in channelConfigs looks for it.
QString MixerChannelStrip::volumeKey() const {
    return config_.track.id == kMainTrackId ? QStringLiteral("mixer-vol-main") : QStringLiteral("mixer-vol-") + config_.track.id;
}

void MixerChannelStrip::onFaderMoved(int value) {
    // The cast avoids an integer division, which would turn 1500 into 1 instead of 1.5. Unlike the
    // pan, the gain keeps all three decimals.
    if (config_.onVolume) config_.onVolume(double(value) / kSteps);
}

void MixerChannelStrip::onPanMoved(int value) {
    // Position 333 becomes 0.33 and -125 becomes -0.13, as halves round away from zero. Once the
    // slider is released, the next config can move the handle to the rounded place, here 330.
    const double pan = std::round(double(value) / kSteps * 100.0) / 100.0;
    TimelineTrack::Changes c;
    c.pan = pan;
    if (config_.onTrackChanged) config_.onTrackChanged(config_.track.copyWith(c), QStringLiteral("mixer-pan-") + config_.track.id);
}

bool MixerChannelStrip::eventFilter(QObject* watched, QEvent* event) {
    // Returning true keeps the event from QSlider, which would otherwise handle the double click
    // as a press of its own.
    if (watched == pan_ && event->type() == QEvent::MouseButtonDblClick) {
        // A double click centres the pan as a step of its own.
        TimelineTrack::Changes c;
        c.pan = 0.0;
        if (config_.onTrackChanged) config_.onTrackChanged(config_.track.copyWith(c), std::nullopt);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// The mute and solo tooltips name the action a click would take, so they depend on the track's
// state as well as the language, and show calls this for every config.
void MixerChannelStrip::retranslate() {
    const AppLocalizationsPtr l10n = AppLocalizations::of(this);
    pan_->setToolTip(l10n->panAlwaysRenderPreview());
    mute_->setToolTip(config_.track.muted ? l10n->unmuteTrack() : l10n->muteTrack());
    solo_->setToolTip(config_.track.solo ? l10n->unsoloAction() : l10n->soloTrack());
}

void MixerChannelStrip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void MixerChannelStrip::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Made before it was placed in the window: the texts follow the window's language.
    retranslate();
}

void MixerChannelStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 36), 1));
    p.setBrush(theme::surface);
    // The half-pixel inset puts the centre of the one-pixel pen in the middle of a pixel, so the
    // border is sharp and not cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// ---------------------------------------------------------------- MixerPanel

MixerPanel::MixerPanel(EditorController* controller, QHash<QString, StereoLevel> levels, QWidget* parent)
    : QWidget(parent), controller_(controller), levels_(std::move(levels)) {
    setObjectName(QStringLiteral("mixerPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 6, 8, 6);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    title_ = plainLabel(this);
    title_->setObjectName(QStringLiteral("mixerTitle"));
    theme::setTextStyle(title_, 12, 600, Qt::white);
    info_ = plainLabel(this);
    info_->setObjectName(QStringLiteral("mixerInfo"));
    info_->setPixmap(shellIcon(QStringLiteral("info_outline"), theme::secondaryText).pixmap(14, 14));
    header->addWidget(title_);
    header->addWidget(info_);
    header->addStretch();
    column->addLayout(header);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    row_ = new QWidget;
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(6);
    // This stretch stays the last item and pushes the strips to the left; refresh inserts new
    // strips in front of it.
    rowLayout_->addStretch();
    scroll_->setWidget(row_);
    column->addWidget(scroll_, 1);

    // A null controller is allowed: channelConfigs then returns nothing and the row stays empty.
    if (controller_) connect(controller_, &EditorController::changed, this, &MixerPanel::refresh);
    retranslate();
    refresh();
}

void MixerPanel::setLevels(const StereoLevel& master, const QHash<QString, StereoLevel>& channels) {
    QHash<QString, StereoLevel> levels = channels;
    // insert replaces an existing entry, so the master level wins over one that the channels carry
    // under the main track's id.
    levels.insert(kMainTrackId, master);
    setLevels(std::move(levels));
}

void MixerPanel::setLevels(QHash<QString, StereoLevel> levels) {
    levels_ = std::move(levels);
    // value() gives a default StereoLevel for a track with no entry, so a channel left out of the
    // new table does not keep its old reading.
    for (MixerChannelStrip* strip : strips_) strip->setLevel(levels_.value(strip->config().track.id));
}

std::vector<MixerChannelStrip::Config> MixerPanel::channelConfigs() const {
    std::vector<MixerChannelStrip::Config> out;
    if (!controller_) return out;
    const ReelDocument& document = controller_->document();
    // The callbacks copy this guarded pointer and do not capture the panel, so after the
    // controller is destroyed they do nothing.
    QPointer<EditorController> c = controller_;
    const auto onTrackChanged = [c](const TimelineTrack& track, const std::optional<QString>& key) {
        if (c) c->updateTrack(track, key);
    };
    const auto onGesture = [c](const std::optional<QString>& key) {
        if (!c) return;
        // A release lets go only of the gesture this panel holds.
        if (key || (c->activeGestureKey() && (c->activeGestureKey()->startsWith(QStringLiteral("mixer-")))))
            c->setActiveGestureKey(key);
    };

    MixerChannelStrip::Config main;
    main.label = AppLocalizations::of(this)->mainVideoLabel();
    main.track = document.mainTrack;
    // The copy takes the fixed main id, so the keys, the level lookup and the pan, mute and solo
    // edits all name the main track the same way.
    main.track.id = kMainTrackId;
    // The main fader works on the mix's source volume, while its pan, mute and solo belong to the
    // main track. That is why it has its own onVolume.
    main.gain = document.mix.sourceVolume;
    main.level = levels_.value(kMainTrackId);
    main.onVolume = [c](double v) {
        if (!c) return;
        AudioMix::Changes mixChange;
        mixChange.sourceVolume = v;
        // Starts from the document as it is at the moment of the call, so edits made since the
        // strip got its config are kept.
        ReelDocument::Changes changes;
        changes.mix = c->document().mix.copyWith(mixChange);
        c->commitFromDocument(c->document().copyWith(changes), QStringLiteral("mixer-vol-main"));
    };
    main.onTrackChanged = onTrackChanged;
    main.onGesture = onGesture;
    main.key = QStringLiteral("mix-") + kMainTrackId;
    out.push_back(std::move(main));

    for (const TimelineTrack& track : document.tracks) {
        if (track.kind != TrackKind::audio && track.kind != TrackKind::video) continue;
        MixerChannelStrip::Config strip;
        strip.label = trackLabel(track);
        strip.track = track;
        strip.gain = track.gain;
        strip.level = levels_.value(track.id);
        // Copied because track refers into the controller's document, which may have changed by
        // the time the callback runs.
        const QString id = track.id;
        strip.onVolume = [c, id](double v) {
            if (!c) return;
            // The track is looked up again for each change. If it has been removed, the change is
            // dropped; otherwise only the gain of its present state is replaced.
            const TimelineTrack* now = layerById(c->document(), id);
            if (now == nullptr) return;
            TimelineTrack::Changes change;
            change.gain = v;
            c->updateTrack(now->copyWith(change), QStringLiteral("mixer-vol-") + id);
        };
        strip.onTrackChanged = onTrackChanged;
        strip.onGesture = onGesture;
        strip.key = QStringLiteral("mix-") + track.id;
        out.push_back(std::move(strip));
    }
    return out;
}

// Strips are reused only when the same keys come in the same order, which lets a slider survive
// the edits its own drag causes. Adding, removing or swapping tracks replaces every strip.
void MixerPanel::refresh() {
    std::vector<MixerChannelStrip::Config> configs = channelConfigs();
    bool sameChannels = configs.size() == strips_.size();
    // A size mismatch leaves sameChannels false from the start, so the loop never indexes past the
    // end of strips_.
    for (size_t i = 0; sameChannels && i < configs.size(); ++i) {
        sameChannels = strips_[i]->config().key == configs[i].key;
    }
    if (sameChannels) {
        for (size_t i = 0; i < configs.size(); ++i) strips_[i]->setConfig(std::move(configs[i]));
        return;
    }
    for (MixerChannelStrip* strip : strips_) {
        // A strip may be in the middle of calling back (a drag that changed the track list).
        strip->hide();
        strip->deleteLater();
    }
    strips_.clear();
    for (MixerChannelStrip::Config& config : configs) {
        auto* strip = new MixerChannelStrip(std::move(config), row_);
        // The index is that of the trailing stretch: with two strips and the stretch the count is
        // 3, and the new strip goes in at 2, after the others.
        rowLayout_->insertWidget(rowLayout_->count() - 1, strip);
        strips_.push_back(strip);
    }
}

void MixerPanel::retranslate() {
    const AppLocalizationsPtr l10n = AppLocalizations::of(this);
    title_->setText(l10n->mixer());
    info_->setToolTip(l10n->trackMixerVolumePan());
}

void MixerPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // The strip labels of the main track and of unnamed tracks are translated while the
        // configs are built, so a new language needs new configs too.
        refresh();
    }
    QWidget::changeEvent(event);
}

void MixerPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    retranslate();
    refresh();
}

}  // namespace cutloom
