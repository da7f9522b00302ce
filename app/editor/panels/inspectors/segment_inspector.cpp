/*
 * Builds the panel that edits one main-track piece and keeps its widgets in step with the
 * document. The constructor reads the piece and its adjustments once and lays out the sections;
 * the sliders and choice rows write back through commit(), which re-reads the adjustments, applies
 * one change and hands the result to the controller. Later, updateShown() pushes fresh values into
 * the same widgets, or returns false when the set of rows no longer fits. That decision rests on
 * layoutKey(), so a condition that adds or drops a row in the constructor has to appear there too.
 * Free functions beside the class work out the enlargement warning and carry out the freeze at the
 * playhead.
 */
#include "app/editor/panels/inspectors/segment_inspector.h"

#include "app/editor/panels/multicam/multicam_panel.h"

#include "app/core/shared_functions.h"
#include "app/core/timecode.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/inspectors/beauty_controls.h"
#include "app/editor/panels/inspectors/reverse_clip_section.h"
#include "app/editor/panels/inspectors/voice_effect_controls.h"
#include "app/editor/panels/looks/effects_list_editor.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/panels/reel/canvas_fill_editor.h"
#include "app/editor/panels/transform_section.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/model/main_track.h"
#include "app/tools/image_file_check.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace cutloom {

namespace {

// Added to the hold the piece already has, not put in its place: a piece with 3000 ms of hold has
// 6000 ms after another freeze.
constexpr qint64 kFreezeHoldMs = 3000;
// With this much of the piece or less left after the playhead no split is made, which avoids a
// very short right part.
constexpr qint64 kFreezeSplitMarginMs = 300;
// Compared with the unrounded factor, while kStrongFactor is compared with the rounded one.
constexpr double kHintFactor = 1.2;
constexpr double kStrongFactor = 2.0;

// Pairs the values of an enum with their display text for a choice row; a value without an
// enumLabel() falls back to label().
template <class E>
QList<std::pair<E, QString>> enumEntries() {
    QList<std::pair<E, QString>> entries;
    for (E value : enumValues<E>()) entries.append({value, enumLabel(value).value_or(label(value))});
    return entries;
}

// Turns a factor into a whole percentage: 1.25 gives "125%" and 0 gives "0%".
QString percentText(double v) { return QString::number(roundHalfAway(v * 100)) + QStringLiteral("%"); }

}  // namespace

// For example, a 1920 × 1080 source in a 1080 × 1920 output has the ratios 0.5625 and about 1.78.
// A fitting mode starts from 0.5625, a filling one from 1.78; with scale 1 and a zoom from 1 to
// 1.25 the filling result is about 2.22.
double upscaleFactor(qint64 outputWidth, qint64 outputHeight, qint64 sourceWidth, qint64 sourceHeight, ReframeMode mode,
                     const SourceAdjustments& a) {
    // Also guards the divisions below: updateShown() passes 0 for a width or height the asset row
    // does not have.
    if (sourceWidth <= 0 || sourceHeight <= 0) return 1;
    const double rw = double(outputWidth) / double(sourceWidth);
    const double rh = double(outputHeight) / double(sourceHeight);
    // Modes other than these two count as filling, where the larger ratio applies because the
    // picture has to cover both sides of the output.
    const bool fits = mode == ReframeMode::fitBlur || mode == ReframeMode::fitBlack;
    const double base = fits ? std::min(rw, rh) : std::max(rw, rh);
    // A vertical stretch enlarges the picture as much as the scale does.
    return base * a.scale * std::max(a.scaleY, 1.0) * std::max(a.zoomStart, a.zoomEnd);
}

// Returns the whole text to show, or none when the hint should be hidden. The resolution named in
// it is that of the source, not of the output.
std::optional<QString> upscaleHintText(const AppLocalizations& l10n, const std::optional<MediaAsset>& asset, double factor) {
    if (!asset || !asset->width || !asset->height || *asset->width <= 0 || *asset->height <= 0) return std::nullopt;
    // Tested before rounding, so 1.19 gives no hint although it would read as 1.2.
    if (factor < kHintFactor) return std::nullopt;
    // Rounded to one decimal, the precision shown: 1.96 becomes 19.6, then 20, then 2.0, and so
    // gets the stronger sentence, while 1.94 becomes 1.9 and does not.
    const double shown = double(roundHalfAway(factor * 10)) / 10;
    const QString resolution = QString::number(*asset->width) + QStringLiteral("×") + QString::number(*asset->height);
    QString text = l10n.segmentUpscaleHint(resolution, QString::number(shown, 'f', 1));
    // Decided on the factor as shown, so that a "2.0×" always carries the stronger warning.
    if (shown >= kStrongFactor) text += QLatin1Char(' ') + l10n.segmentUpscaleStrong();
    return text;
}

// While the asset row is unknown the audio and voice sections are offered. If the row later
// reports no sound, the layout key changes and updateShown() asks for a new inspector without
// them.
bool pieceShowsAudio(const std::optional<MediaAsset>& asset) { return !asset || asset->hasAudio; }

// Works on the piece under the playhead, which need not be the one shown in the inspector. The
// hold goes on the part that ends at the playhead, so after a split the picture stands still there
// before the right part begins.
bool freezeAtPlayhead(EditorController& controller, qint64 p) {
    const std::vector<MainTrackPlacement>& placements = controller.mainTrack().placements;
    if (placements.empty()) return false;
    // The first piece is the fallback: it is used when no later piece has taken over by p, and
    // also when p lies before the track's content.
    const MainTrackPlacement* chosen = &placements.front();
    // Walks from the last piece down to the second. With a single piece i starts at 0 and the loop
    // does not run, so the unsigned index does not wrap.
    for (size_t i = placements.size() - 1; i >= 1; --i) {
        // A piece counts as being under the playhead only once its overlap with the previous piece
        // is over. With a start of 4000 and an overlap of 500, the playhead at 4300 still picks
        // the previous piece, and at 4500 this one.
        if (placements[i].startMs + placements[i].overlapMs <= p) {
            chosen = &placements[i];
            break;
        }
    }
    // Copied out before the split, since chosen points into the controller's placements and should
    // not be relied on once an edit has changed the track.
    const QString id = chosen->segment.id;
    // The split and the hold are one undo step: a key of this freeze alone, held as the gesture's
    // so that the two commits join however far apart they come; the next freeze is a step of its own.
    static quint64 freezes = 0;
    // The counter runs over all freezes of the process, giving "freeze-1", "freeze-2" and so on,
    // so two freezes do not share a key. It has no lock and relies on being called on the UI
    // thread only.
    const QString key = QStringLiteral("freeze-") + QString::number(++freezes);
    // Remembered so that a gesture already running gets its key back after the freeze.
    const std::optional<QString> gesture = controller.activeGestureKey();
    controller.setActiveGestureKey(key);
    // For a piece ending at 5000, a playhead at 4600 splits it (5000 > 4900). At 4700 the
    // comparison is 5000 > 5000, so the piece stays whole and the hold is added at its own end, up
    // to 300 ms after the playhead.
    if (chosen->endMs() > p + kFreezeSplitMarginMs) {
        // The left part keeps the id; a refused split still freezes the chosen piece. A split
        // selects its right part; here the selection stays where the user had it.
        const std::optional<SelectionRef> selected = controller.primarySelection();
        if (controller.splitAt(p, key) && controller.primarySelection() != selected) controller.select(selected);
    }
    // Read after the split, not before, so that whatever the split changed in the left part's
    // adjustments is carried into the next commit.
    const SourceAdjustments now = controller.document().adjustmentsFor(id);
    controller.setSourceAdjustments(id, now.copyWith({.holdMs = now.holdMs + kFreezeHoldMs}), key);
    controller.setActiveGestureKey(gesture);
    return true;
}

// The rows are chosen here once, from the state of the piece at this moment, and are not added or
// removed afterwards. Optional widgets that do not apply keep their null pointers, which the
// accessors pass on and updateShown() checks.
SegmentInspector::SegmentInspector(const InspectorInputs& inputs, AssetRowLookup assets, ProviderContainer* container,
                                   QWidget* parent, const SoundPanelServices& sound)
    : RoutedInspector(parent), inputs_(inputs), assets_(std::move(assets)) {
    setObjectName(QStringLiteral("segmentInspector"));
    const auto l10n = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const std::optional<ReelSegment> piece = segment();
    const bool hook = piece && piece->type == SegmentType::hook;
    header_ = new InspectorHeader(shellIcon(hook ? QStringLiteral("bolt") : QStringLiteral("movie"), theme::accent),
                                  hook ? l10n->hookMainVideo() : l10n->clipMainVideo(), subtitle(), nullptr, this);
    column->addWidget(header_);
    // Without a controller only the header exists and the other widget pointers stay null;
    // updateShown() returns before touching them in that case.
    if (!inputs_.controller) return;
    // Taken from the same state that decides the rows below, so that updateShown() can later tell
    // whether they still fit.
    layout_ = layoutKey();
    const SourceAdjustments a = adjustments();
    // The callbacks below hold this guarded pointer instead of a plain this: it turns null when
    // the inspector is destroyed, for instance when a change of rows leads to a new one, and a
    // late callback then does nothing.
    QPointer<SegmentInspector> self(this);
    // Makes a slider callback from a function that sets one field and a key suffix. The inner
    // lambda may capture by reference because commit() runs the change before it returns; change
    // and suffix themselves are copied, since the callback outlives this constructor.
    const auto field = [self](auto change, const QString& suffix) {
        return [self, change, suffix](double v) {
            if (self) self->commit([&](const SourceAdjustments& now) { return change(now, v); }, suffix);
        };
    };

    // Starts empty; the updateShown() call at the end of the constructor gives it its text or
    // hides it.
    upscale_ = new PanelHint(QString(), this);
    upscale_->setObjectName(QStringLiteral("upscaleHint"));
    column->addWidget(upscale_);

    // A piece without a transform model gets no transform section, and transformSection() then
    // returns null.
    if (std::optional<TransformSectionModel> model = pieceTransformModel(*inputs_.controller, inputs_.id)) {
        transform_ = new TransformSection(std::move(*model), {}, inputs_.playheadMs, inputs_.canvas, inputs_.seek, this);
        column->addWidget(transform_);
    }

    // Beauty: the amounts and the face analysis they need; they commit by themselves.
    beauty_ = new BeautyControls(inputs_.controller, inputs_.id, container, this);
    // The reset shows while an amount is above 0 (set in place, so that a drag from 0 goes on).
    beautySection_ = new InspectorSection(
        l10n->beauty(), {beauty_},
        [self] {
            if (self) self->commit([](const SourceAdjustments& n) { return n.copyWith({.beauty = BeautySettings{}}); }, QStringLiteral("bty-reset"));
        },
        nullptr, a.beauty.isActive(), QStringLiteral("seg-beauty"), this);
    column->addWidget(beautySection_);

    // Speed: the rate, the curve with its hint, reverse, the hold and the freeze action.
    speed_ = new LabeledSlider(l10n->speedLabel(), a.speed, 0.5, 2.0,
                               field([](const SourceAdjustments& n, double v) { return n.copyWith({.speed = v}); }, QStringLiteral("speed")),
                               [](double v) { return QString::number(v, 'f', 1) + QStringLiteral("×"); }, 15, this);
    speed_->setObjectName(QStringLiteral("segmentSpeed"));
    // Choosing a curve while none was set, or going back to none, changes the layout key, because
    // the muted-sound hint below comes or goes. Switching between two curves does not.
    curve_ = makeChoiceRow<SpeedCurve>(l10n->curve(), a.speedCurve, enumEntries<SpeedCurve>(), [self](SpeedCurve value) {
        if (self) self->commit([value](const SourceAdjustments& n) { return n.copyWith({.speedCurve = value}); }, QStringLiteral("curve"));
    }, this);
    curve_->setObjectName(QStringLiteral("segmentCurve"));
    QList<QWidget*> speedRows{speed_, curve_};
    if (a.speedCurve != SpeedCurve::none) {
        auto* hint = new PanelHint(l10n->clipAudioMutedDuring(), this);
        hint->setObjectName(QStringLiteral("curveHint"));
        speedRows.append(hint);
    }
    reverse_ = new ReverseClipSection(inputs_.controller, inputs_.id, {container, inputs_.runWithErrorNotice}, this);
    speedRows.append(reverse_);
    // The slider works in seconds and the document in milliseconds: 2.5 is stored as 2500, and
    // 2500 is shown as "2.5 s".
    hold_ = new LabeledSlider(l10n->segmentHoldLabel(), double(a.holdMs) / 1000, 0, 10,
                              field([](const SourceAdjustments& n, double v) { return n.copyWith({.holdMs = roundHalfAway(v * 1000)}); },
                                    QStringLiteral("hold")),
                              [](double v) { return QString::number(v, 'f', 1) + QStringLiteral(" s"); }, std::nullopt, this);
    hold_->setObjectName(QStringLiteral("segmentHold"));
    speedRows.append(hold_);
    auto* freezeRow = new ActionButtonRow({{l10n->freezeFramePlayhead3(), [self] {
                                               // Reads the playhead when the button is pressed.
                                               // updateShown() keeps inputs_.playheadMs current, so
                                               // the freeze does not use the position from when the
                                               // panel was built.
                                               if (self && self->inputs_.controller) {
                                                   freezeAtPlayhead(*self->inputs_.controller, self->inputs_.playheadMs);
                                               }
                                           }}},
                                          this);
    // value(0) yields null for an empty list where an index would be out of range, hence the check
    // on the next line.
    freeze_ = freezeRow->buttons().value(0);
    if (freeze_) freeze_->setObjectName(QStringLiteral("freezeFrame"));
    speedRows.append(freezeRow);
    speedSection_ = new InspectorSection(
        l10n->speedLabel(), speedRows,
        [self] {
            if (self) self->commit([](const SourceAdjustments& n) {
                // One commit for all three fields, so they are reset together; a reversed clip
                // stays reversed. Designated initializers have to follow the order in which the
                // fields are declared, which applies when adding another one here.
                return n.copyWith({.speedCurve = SpeedCurve::none, .holdMs = qint64(0), .speed = 1.0});
            }, QStringLiteral("speed-reset"));
        },
        nullptr, true, QStringLiteral("seg-speed"), this);
    column->addWidget(speedSection_);

    // Both the audio and the voice section depend on this test, so their widgets are either all
    // built or all null, apart from the linked hint, which has a condition of its own.
    if (pieceShowsAudio(asset())) {
        volume_ = new LabeledSlider(l10n->volumeLabel(), a.volume, 0, 2,
                                    field([](const SourceAdjustments& n, double v) { return n.copyWith({.volume = v}); }, QStringLiteral("vol")),
                                    percentText, std::nullopt, this);
        volume_->setObjectName(QStringLiteral("segmentVolume"));
        QList<QWidget*> audioRows{volume_};
        // Both conditions are needed: a piece with a link id whose volume has been raised above 0
        // no longer shows the hint.
        if (a.linkId && a.volume == 0) {
            linked_ = new PanelHint(l10n->clipSoundDetached(), this);
            linked_->setObjectName(QStringLiteral("linkedAudioHint"));
            audioRows.append(linked_);
        }
        std::function<void()> resetVolume;
        // An empty function means there is nothing to reset. A piece with a link id gets no reset
        // even at volume 0, since going back to 1 would make its own sound audible again.
        if (a.volume != 1 && !a.linkId) {
            resetVolume = [self] {
                if (self) self->commit([](const SourceAdjustments& n) { return n.copyWith({.volume = 1.0}); }, QStringLiteral("vol-reset"));
            };
        }
        audioSection_ = new InspectorSection(enumLabel(TrackKind::audio).value_or(l10n->volumeLabel()), audioRows,
                                             std::move(resetVolume), nullptr, true, QStringLiteral("seg-audio"), this);
        column->addWidget(audioSection_);

        // The control names the part that changed in f, which becomes part of the key, so edits of
        // different parts carry different keys.
        voice_ = new VoiceEffectControls(a.voiceEffect, [self](const VoiceEffect& effect, const QString& f) {
            if (self) self->commit([effect](const SourceAdjustments& n) { return n.copyWith({.voiceEffect = effect}); },
                                   QStringLiteral("vfx-") + f);
        }, this);
        voiceSection_ = new InspectorSection(
            l10n->voiceEffectLabel(), {voice_},
            [self] {
                if (self) self->commit([](const SourceAdjustments& n) {
                    // Puts the amount back to 0.5 along with the preset, so an amount chosen
                    // earlier does not return with the next preset.
                    return n.copyWith({.voiceEffect = VoiceEffect{VoicePreset::normal, 0.5}});
                }, QStringLiteral("vfx-reset"));
            },
            nullptr, a.voiceEffect.preset != VoicePreset::normal, QStringLiteral("seg-voice"), this);
        column->addWidget(voiceSection_);
    }

    // Zoom over the piece.
    zoomStart_ = new LabeledSlider(l10n->segmentZoomStart(), a.zoomStart, 1, 2,
                                   field([](const SourceAdjustments& n, double v) { return n.copyWith({.zoomStart = v}); }, QStringLiteral("z0")),
                                   percentText, std::nullopt, this);
    zoomStart_->setObjectName(QStringLiteral("segmentZoomStart"));
    zoomEnd_ = new LabeledSlider(l10n->segmentZoomEnd(), a.zoomEnd, 1, 2,
                                 field([](const SourceAdjustments& n, double v) { return n.copyWith({.zoomEnd = v}); }, QStringLiteral("z1")),
                                 percentText, std::nullopt, this);
    zoomEnd_->setObjectName(QStringLiteral("segmentZoomEnd"));
    // Sets both ends in one commit, so the document does not pass through a state with only one of
    // them changed. Both buttons share the suffix "preset".
    const auto zoomPreset = [self](double z0, double z1) {
        return [self, z0, z1] {
            if (self) self->commit([=](const SourceAdjustments& n) { return n.copyWith({.zoomStart = z0, .zoomEnd = z1}); }, QStringLiteral("preset"));
        };
    };
    // Zooming in runs from 100% to 125% over the piece, zooming out from 125% to 100%.
    auto* zoomButtons = new ActionButtonRow({{l10n->zoomIn(), zoomPreset(1.0, 1.25)}, {l10n->zoomOut(), zoomPreset(1.25, 1.0)}}, this);
    column->addWidget(new InspectorSection(
        l10n->zoom2(), {zoomStart_, zoomEnd_, zoomButtons},
        [self] {
            if (self) self->commit([](const SourceAdjustments& n) { return n.copyWith({.zoomStart = 1.0, .zoomEnd = 1.0}); }, QStringLiteral("zoom-reset"));
        },
        nullptr, true, QStringLiteral("seg-zoom"), this));

    // The transition into the piece: the first piece of the reel has none.
    const std::vector<ReelSegment> ordered = inputs_.controller->draft().orderedSegments();
    const bool first = !ordered.empty() && ordered.front().id == inputs_.id;
    if (!first) {
        transition_ = makeChoiceRow<TransitionType>(l10n->transitionIn(), a.transition, enumEntries<TransitionType>(), [self](TransitionType t) {
            if (self) self->commit([t](const SourceAdjustments& n) { return n.copyWith({.transition = t}); }, QStringLiteral("tr"));
        }, this);
        transition_->setObjectName(QStringLiteral("segmentTransition"));
        QList<QWidget*> rows{transition_};
        // A cut has no length to set. Leaving or choosing the cut therefore changes the rows,
        // while switching between two other transitions keeps the slider.
        if (a.transition != TransitionType::cut) {
            transitionMs_ = new LabeledSlider(
                l10n->segmentTransitionLength(), double(a.transitionMs), 100, 1500,
                field([](const SourceAdjustments& n, double v) { return n.copyWith({.transitionMs = roundHalfAway(v)}); }, QStringLiteral("trMs")),
                [](double v) { return QString::number(roundHalfAway(v)) + QStringLiteral(" ms"); }, std::nullopt, this);
            transitionMs_->setObjectName(QStringLiteral("segmentTransitionLength"));
            rows.append(transitionMs_);
        }
        transitionSection_ = new InspectorSection(
            l10n->transitionIn(), rows,
            [self] {
                // The stored length stays for the next transition.
                if (self) self->commit([](const SourceAdjustments& n) { return n.copyWith({.transition = TransitionType::cut}); }, QStringLiteral("tr-reset"));
            },
            nullptr, true, QStringLiteral("seg-transition"), this);
        column->addWidget(transitionSection_);
    }

    // The three colour sliders are neutral at 0, 1 and 1, the values the section's reset writes
    // back; brightness is the one centred on 0.
    brightness_ = new LabeledSlider(l10n->brightnessLabel(), a.brightness, -0.3, 0.3,
                                    field([](const SourceAdjustments& n, double v) { return n.copyWith({.brightness = v}); }, QStringLiteral("br")),
                                    {}, std::nullopt, this);
    brightness_->setObjectName(QStringLiteral("segmentBrightness"));
    contrast_ = new LabeledSlider(l10n->contrastLabel(), a.contrast, 0.5, 1.5,
                                  field([](const SourceAdjustments& n, double v) { return n.copyWith({.contrast = v}); }, QStringLiteral("ct")),
                                  {}, std::nullopt, this);
    contrast_->setObjectName(QStringLiteral("segmentContrast"));
    saturation_ = new LabeledSlider(l10n->saturationLabel(), a.saturation, 0, 2,
                                    field([](const SourceAdjustments& n, double v) { return n.copyWith({.saturation = v}); }, QStringLiteral("sat")),
                                    {}, std::nullopt, this);
    saturation_->setObjectName(QStringLiteral("segmentSaturation"));
    column->addWidget(new InspectorSection(
        l10n->colorLabel(), {brightness_, contrast_, saturation_, new PanelHint(l10n->segmentColorHint(), this)},
        [self] {
            if (self) self->commit([](const SourceAdjustments& n) {
                return n.copyWith({.brightness = 0.0, .contrast = 1.0, .saturation = 1.0});
            }, QStringLiteral("color-reset"));
        },
        nullptr, true, QStringLiteral("seg-color"), this));

    // The editor hands over the complete list, which replaces the stored one; the other
    // adjustments come from the document at the time of the commit.
    effects_ = new EffectsListEditor(a.effects, [self](const std::vector<EffectEntry>& entries, const QString& key) {
        if (self) self->commit([&](const SourceAdjustments& now) { return now.copyWith({.effects = entries}); },
                               QStringLiteral("efx-") + key);
    }, this);
    column->addWidget(effects_);

    // The piece's own canvas fill, over the reel's; the reset gives the piece the reel's again.
    std::function<void()> canvasReset;
    // The reset exists only while the piece has a fill of its own, and the layout key records the
    // same condition.
    if (a.canvasBackground) {
        canvasReset = [self] {
            if (self) {
                self->commit([](const SourceAdjustments& n) {
                    // The outer optional is filled and the inner one empty, which says "set the
                    // fill to none". An empty outer optional would look the same as a field that
                    // was not named, and the fill would stay.
                    return n.copyWith({.canvasBackground = std::optional<std::optional<CanvasBackground>>(std::in_place)});
                }, QStringLiteral("canvas-reset"));
            }
        };
    }
    column->addWidget(new InspectorSection(
        l10n->canvasBackgroundLabel(), {new CanvasFillEditor(*inputs_.controller, inputs_.id, inputs_.pickFile,
                                                       canvasImageCheck(imageCheckFfmpeg(container), inputs_.runWithErrorNotice),
                                                       this)},
        std::move(canvasReset), nullptr, true, QStringLiteral("seg-canvas"), this));

    MulticamPanelState::Services multicam;
    multicam.sound = sound;
    multicam.runWithErrorNotice = inputs_.runWithErrorNotice;
    // The panel asks for the playhead through this function when it needs it, and so gets the
    // latest position stored by updateShown(), or 0 once the inspector is gone.
    multicam_ = new MulticamPanel(*inputs_.controller, inputs_.id, [self] { return self ? self->inputs_.playheadMs : 0; },
                                  std::move(multicam), this);
    multicamSection_ = new InspectorSection(l10n->multicam(), {multicam_}, {}, nullptr, false,
                                            QStringLiteral("seg-multicam"), this);
    column->addWidget(multicamSection_);

    // Fills in what the widgets were not given when built, above all the enlargement hint. The
    // result can be ignored, since the rows have just been built from the same state. Called from
    // the constructor, this runs this class's own version even if a subclass overrides it.
    updateShown(inputs_.playheadMs, inputs_.canvas);
}

// Looks the piece up in the draft on each call and returns a copy, so a piece deleted meanwhile
// gives none instead of a stale pointer.
std::optional<ReelSegment> SegmentInspector::segment() const {
    if (!inputs_.controller) return std::nullopt;
    for (const ReelSegment& s : inputs_.controller->draft().segments) {
        if (s.id == inputs_.id) return s;
    }
    return std::nullopt;
}

// None covers three cases alike: the piece is gone, no lookup was given, or the lookup does not
// know the asset.
std::optional<MediaAsset> SegmentInspector::asset() const {
    const std::optional<ReelSegment> s = segment();
    if (!s || !assets_) return std::nullopt;
    return assets_(s->assetId);
}

SourceAdjustments SegmentInspector::adjustments() const {
    return inputs_.controller ? inputs_.controller->document().adjustmentsFor(inputs_.id) : SourceAdjustments();
}

// The change must set only the fields it is about and take the rest from its argument. For a piece
// "s1" and the suffix "speed" the key is "s1-speed", so the same control on the same piece always
// commits under the same key.
void SegmentInspector::commit(const std::function<SourceAdjustments(const SourceAdjustments&)>& change, const QString& suffix) {
    if (!inputs_.controller) return;
    // The current adjustments, so that an edit made meanwhile elsewhere is kept.
    inputs_.controller->setSourceAdjustments(inputs_.id, change(adjustments()), inputs_.id + QLatin1Char('-') + suffix);
}

// Holds yes-or-no facts, not values: moving the volume from 0.5 to 0.6 leaves the key alone, while
// moving it from 1 to 0.9 on a piece without a link id adds "volReset". Facts that do not apply
// leave an empty entry between the commas, so each keeps its place.
QString SegmentInspector::layoutKey() const {
    const std::optional<ReelSegment> s = segment();
    const SourceAdjustments a = adjustments();
    const bool first = inputs_.controller && !inputs_.controller->draft().orderedSegments().empty() &&
                       inputs_.controller->draft().orderedSegments().front().id == inputs_.id;
    // The preset counts twice: whether it has an amount, and whether it differs from normal, which
    // decides a flag of the voice section.
    const VoicePreset p = a.voiceEffect.preset;
    return QStringList{s && s->type == SegmentType::hook ? QStringLiteral("hook") : QStringLiteral("clip"),
                       first ? QStringLiteral("first") : QString(),
                       pieceShowsAudio(asset()) ? QStringLiteral("audio") : QString(),
                       a.speedCurve != SpeedCurve::none ? QStringLiteral("curve") : QString(),
                       a.transition != TransitionType::cut ? QStringLiteral("tr") : QString(),
                       a.linkId && a.volume == 0 ? QStringLiteral("linked") : QString(),
                       a.volume != 1 && !a.linkId ? QStringLiteral("volReset") : QString(),
                       voicePresetHasAmount(p) ? QStringLiteral("amount") : QString(),
                       p != VoicePreset::normal ? QStringLiteral("voice") : QString(),
                       a.canvasBackground ? QStringLiteral("canvas") : QString()}
        .join(QLatin1Char(','));
}

// Gives the source's title followed by the range of the piece, the range alone while the title is
// unknown or empty, and an empty text when the piece is gone.
QString SegmentInspector::subtitle() const {
    const std::optional<ReelSegment> s = segment();
    if (!s) return QString();
    const QString range = formatTimeLabel(s->startMs, false) + QStringLiteral("–") + formatTimeLabel(s->endMs, false);
    const std::optional<MediaAsset> row = asset();
    return row && !row->title.isEmpty() ? row->title + QStringLiteral(" • ") + range : range;
}

// Returns true when the widgets show the current state and false when the inspector has to be
// built anew. A false can also come after some widgets were already updated, so the caller should
// replace the panel and not go on using it.
bool SegmentInspector::updateShown(qint64 playheadMs, QSize canvas) {
    if (!inputs_.controller) return true;
    // Comes before any widget is touched: with the key unchanged, the optional widgets found below
    // are the ones the current state calls for.
    if (layoutKey() != layout_) return false;
    inputs_.playheadMs = playheadMs;
    inputs_.canvas = canvas;
    const auto l10n = AppLocalizations::of(this);
    const SourceAdjustments a = adjustments();
    header_->setSubtitle(subtitle());
    const std::optional<MediaAsset> row = asset();
    const ReelAspectInfo& out = info(inputs_.controller->draft().aspect);
    // Worked out anew on each call, since the output format, the reframe mode, the scale and the
    // zoom all affect it and can change without a change of rows.
    const std::optional<QString> hint =
        row ? upscaleHintText(*l10n, row, upscaleFactor(out.width, out.height, row->width.value_or(0), row->height.value_or(0),
                                                        inputs_.controller->draft().reframe, a))
            : std::nullopt;
    upscale_->label()->setText(hint.value_or(QString()));
    upscale_->setVisible(hint.has_value());
    speed_->setValue(a.speed);
    reverse_->refresh();
    beauty_->refresh();
    // Done in place and not through the layout key, so that dragging an amount up from 0 does not
    // replace the slider under the pointer.
    if (QToolButton* reset = beautySection_->resetButton()) reset->setVisible(a.beauty.isActive());
    curve_->setCurrent(QVariant::fromValue(a.speedCurve));
    hold_->setValue(double(a.holdMs) / 1000);
    if (volume_) volume_->setValue(a.volume);
    // The control can refuse an effect that its present rows cannot show; the refusal is passed on
    // as a request to rebuild. The effects list further down works the same way.
    if (voice_ && !voice_->setEffect(a.voiceEffect)) return false;
    zoomStart_->setValue(a.zoomStart);
    zoomEnd_->setValue(a.zoomEnd);
    if (transition_) transition_->setCurrent(QVariant::fromValue(a.transition));
    if (transitionMs_) transitionMs_->setValue(double(a.transitionMs));
    brightness_->setValue(a.brightness);
    contrast_->setValue(a.contrast);
    saturation_->setValue(a.saturation);
    if (!effects_->setEntries(a.effects)) return false;
    if (transform_) {
        std::optional<TransformSectionModel> model = pieceTransformModel(*inputs_.controller, inputs_.id);
        // A model that no longer exists, or one the section cannot take over in place, also asks
        // for a rebuild.
        if (!model || !transform_->update(std::move(*model), playheadMs, canvas)) return false;
    }
    return true;
}

}  // namespace cutloom
