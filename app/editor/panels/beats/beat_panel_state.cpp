/*
 * Turns the beats found in a music clip's sound into edits of the reel. Marking and fitting share
 * one path: copy the clip, decode its sound, analyse the samples on a worker, then apply the
 * result on the object's own thread through the controller. Busy is set before the run and cleared
 * after it, and that last change signal also announces the status line the run wrote. Snapping and
 * restoring run at once, without decoding, and signal the change themselves. The clip is looked up
 * by its id each time, so an edit or a removal during a run is noticed where the code asks again.
 */
#include "app/editor/panels/beats/beat_panel_state.h"

#include "app/analysis/beat_grid.h"
#include "app/core/app_failure.h"
#include "app/core/timecode.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/edits/reel_tail.h"
#include "app/editor/panels/decimal_field.h"
#include "app/editor/panels/worker_watch.h"
#include "app/l10n/localizations.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace cutloom {

namespace {

// A cut this far from a marker (inclusive) snaps to it.
constexpr qint64 kSnapReachMs = 400;
constexpr qint64 kShortestFitMs = 3000;
// Given to music that a fit merely cuts short, when the clip has no fade-out of its own.
constexpr qint64 kCutFadeOutMs = 1500;

// Returns a copy, so the caller can keep it across edits of the document and through an
// asynchronous run.
std::optional<AudioClip> clipIn(const ReelDocument& document, const QString& id) {
    for (const AudioClip& clip : document.audio) {
        if (clip.id == id) return clip;
    }
    return std::nullopt;
}

// The clip's sound; a failure names the clip (its label, else its file's name).
QFuture<std::vector<float>> clipSound(const SoundPanelServices& sound, const AudioClip& clip) {
    // A label of nothing but spaces counts as none: the clip at "music/song.mp3" is then named
    // "song.mp3".
    const QString title = !clip.label.trimmed().isEmpty() ? clip.label : QFileInfo(clip.path).fileName();
    // The error is thrown again as an AppFailure, so the future still fails and later steps are
    // skipped, but with a text that names the clip.
    return sound.decodePcm(clip.path, kBeatSampleRate).onFailed([title](const std::exception& error) -> std::vector<float> {
        throw AppFailure(unreadableSoundText(title, error));
    });
}

}  // namespace

std::vector<qint64> beatsInPlacedRange(const AudioClip& clip, const std::vector<qint64>& beatTimesMs) {
    std::vector<qint64> out;
    if (clip.remixRanges.empty()) {
        for (qint64 t : beatTimesMs) {
            // The range is half open. With the clip at 10000, source offset 2000 and length 5000,
            // a beat at 2500 lands at 10500, while one at 7000 is 5000 in and falls just outside.
            const qint64 into = t - clip.sourceOffsetMs;
            if (into >= 0 && into < clip.durationMs) out.push_back(clip.startMs + into);
        }
    } else {
        // Reel time used up by the sections before the current one, counted from the clip's start.
        qint64 played = 0;
        for (std::size_t i = 0; i < clip.remixRanges.size(); ++i) {
            const RemixRange& section = clip.remixRanges[i];
            const bool lastSection = i + 1 == clip.remixRanges.size();
            // Neighbouring sections overlap by the join, so the next one starts that much earlier.
            // With a 120 ms join, sections 0–4000 and 8000–12000 let the first count for 3880: a
            // beat at 3900 is left out, and one at 8500 lands 3880 + 500 = 4380 after the clip's
            // start.
            const qint64 length = section.endMs - section.startMs - (lastSection ? 0 : kSectionJoinMs);
            for (qint64 t : beatTimesMs) {
                // The last condition drops beats past the clip's end, for a clip shorter than its
                // sections together.
                if (t >= section.startMs && t < section.startMs + length && t + played - section.startMs < clip.durationMs) {
                    out.push_back(clip.startMs + played + t - section.startMs);
                }
            }
            played += length;
        }
    }
    // The loops keep the order of beatTimesMs, so the sort makes the result ascending whatever
    // order came in.
    std::sort(out.begin(), out.end());
    return out;
}

int snapCutsToBeats(EditorController& controller, const std::function<std::optional<qint64>(const QString&)>& durations) {
    // A copy, because the trims below edit the document that holds the markers.
    const std::vector<qint64> markers = controller.document().beatMarkers;
    if (markers.empty()) return 0;
    int moved = 0;
    for (std::size_t i = 0;; ++i) {
        // Every trim rebuilds the main track: read it anew for each cut.
        const MainTrack& track = controller.mainTrack();
        // The last piece has no cut after it. Adding to i rather than subtracting from the size
        // also holds for an empty track, where an unsigned size less one would wrap round.
        if (i + 1 >= track.placements.size()) break;
        const MainTrackPlacement& placement = track.placements[i];
        // The cut is where the next piece begins to overlap this one: a piece from 0 with length
        // 5000 and a next overlap of 400 gives 4600.
        const qint64 cut = placement.startMs + placement.lengthMs - track.placements[i + 1].overlapMs;
        std::optional<qint64> nearest;
        for (qint64 marker : markers) {
            const qint64 distance = std::abs(marker - cut);
            // The strict comparison keeps the first of two equally near markers: for a cut at
            // 4600, markers at 4300 and 4900 are both 300 away and 4300 stays. One at 5000,
            // exactly 400 away, is still in reach.
            if (distance <= kSnapReachMs && (!nearest || distance < std::abs(*nearest - cut))) nearest = marker;
        }
        if (!nearest || *nearest == cut) continue;
        // Copied before the trim, since placement refers into the track that the trim rebuilds.
        const QString id = placement.segment.id;
        // The distance is signed: a marker at 4300 for a cut at 4600 passes -300. A trim that
        // reports false is not counted.
        if (controller.trimSegmentEdge(id, QStringLiteral("beat-snap"), *nearest - cut, false, durations)) ++moved;
    }
    return moved;
}

std::optional<qint64> fitLengthFromText(const QString& text) {
    const std::optional<double> seconds = parseDecimalText(text);
    // Exactly 3 is accepted; 2.99 is not.
    if (!seconds || *seconds < 3) return std::nullopt;
    // Kept as a double until its size is checked, because rounding a value too large for the
    // integer has no defined result. "12,5" becomes 12500.
    const double ms = *seconds * 1000;
    // Beyond this the milliseconds do not fit a 64-bit integer.
    if (!(ms < 9.2e18)) return std::nullopt;
    return qint64(std::llround(ms));
}

BeatPanelState::BeatPanelState(EditorController& controller, QString clipId, Services services, QObject* parent)
    : QObject(parent), controller_(&controller), clipId_(std::move(clipId)), services_(std::move(services)) {}

std::optional<AudioClip> BeatPanelState::clip() const {
    if (!controller_) return std::nullopt;
    return clipIn(controller_->document(), clipId_);
}

// Negative when the clip starts after the reel's end: a reel of 30000 and a start of 32000 give
// -2000. A missing clip gives 0.
qint64 BeatPanelState::remainingMs() const {
    const std::optional<AudioClip> c = clip();
    if (!controller_ || !c) return 0;
    return controller_->mainTrack().durationMs() - c->startMs;
}

// Signals even when the value is the same. The runs write status_ without a signal of their own
// and rely on the closing setBusy(false) to show it.
void BeatPanelState::setBusy(bool busy) {
    busy_ = busy;
    Q_EMIT changed();
}

QFuture<bool> BeatPanelState::guarded(std::function<QFuture<void>()> work) {
    if (services_.runWithErrorNotice) return services_.runWithErrorNotice(std::move(work));
    // Without a notice runner a failure becomes false instead of an exception. The callers' next
    // step would be skipped on an exception, and busy would stay set.
    return work().then([] { return true; }).onFailed([] { return false; });
}

QFuture<void> BeatPanelState::markBeats(int step) {
    const std::optional<AudioClip> selected = clip();
    if (!selected || !controller_ || !services_.sound.decodePcm) return QtFuture::makeReadyFuture();
    setBusy(true);
    QPointer<BeatPanelState> self(this);
    QPointer<EditorController> controller(controller_);
    // Beats are placed by the clip as it was at the start; moving the clip during the run doesn't
    // shift the markers.
    const AudioClip source = *selected;
    // Copied so that the decoding doesn't depend on the panel's own services.
    const SoundPanelServices sound = services_.sound;
    return guarded([self, controller, source, step, sound]() -> QFuture<void> {
               // The run belongs to the controller: its markers are added even when the panel is gone.
               return clipSound(sound, source)
                   .then(controller.data(),
                         [controller, step](std::vector<float> samples) {
                             // The worker's function shares the samples through the pointer, so
                             // copying that function doesn't copy the whole sound.
                             auto shared = std::make_shared<const std::vector<float>>(std::move(samples));
                             return runOnWorker<std::vector<qint64>>(
                                 controller.data(), [shared, step] { return beatsEveryStep(*shared, step); });
                         })
                   .unwrap()
                   .then(controller.data(), [self, controller, source](const std::vector<qint64>& beats) {
                       if (!controller) return;
                       const int added = controller->addBeatMarkers(beatsInPlacedRange(source, beats));
                       // The panel may be gone by now, which loses only the status line.
                       if (self) self->status_ = defaultLocalizations()->beatMarkersAdded(added);
                   });
           })
        .then(this, [this](bool) { setBusy(false); });
}

QFuture<void> BeatPanelState::fitMusicToLength(qint64 targetMs) {
    const std::optional<AudioClip> selected = clip();
    if (!selected || !controller_ || !services_.sound.decodePcm) return QtFuture::makeReadyFuture();
    setBusy(true);
    // Used for decoding only; the result is applied to the clip as it stands afterwards.
    const AudioClip source = *selected;
    return guarded([this, source, targetMs]() -> QFuture<void> {
               return clipSound(services_.sound, source)
                   .then(this,
                         [this, targetMs](std::vector<float> samples) {
                             auto shared = std::make_shared<const std::vector<float>>(std::move(samples));
                             using Fit = std::pair<double, std::optional<std::vector<RemixRange>>>;
                             return runOnWorker<Fit>(this, [shared, targetMs] { return tempoAndFitSections(*shared, targetMs); });
                         })
                   .unwrap()
                   .then(this, [this](const std::pair<double, std::optional<std::vector<RemixRange>>>& fit) {
                       const AppLocalizationsPtr l10n = defaultLocalizations();
                       const qint64 bpm = qint64(std::llround(fit.first));
                       // No plan, or an empty one, means nothing to change: the clip stays and
                       // only the status is written.
                       if (!fit.second || fit.second->empty()) {
                           status_ = l10n->musicAlreadyFitsBPM(bpm);
                           return;
                       }
                       // The clip as it is now: volume, fades or a move made during the analysis stay.
                       const std::optional<AudioClip> now = clip();
                       // The clip or the controller may have gone during the analysis; the plan is
                       // then dropped.
                       if (!now || !controller_) return;
                       const std::vector<RemixRange>& plan = *fit.second;
                       AudioClip::Changes changes;
                       // A single section is plain continuous play, which the offset and the
                       // length below describe without a remix list.
                       changes.remixRanges = plan.size() >= 2 ? plan : std::vector<RemixRange>{};
                       changes.sourceOffsetMs = plan.front().startMs;
                       changes.durationMs = totalWithOverlaps(plan);
                       // A single section simply ends where the length runs out, so it gets a
                       // fade-out of 1500 ms unless the clip has one. With several sections the
                       // clip's own value stays, even 0.
                       changes.fadeOutMs = plan.size() == 1 && now->fadeOutMs == 0 ? kCutFadeOutMs : now->fadeOutMs;
                       controller_->replaceAudioClip(now->copyWith(changes));
                       if (plan.size() == 1) {
                           status_ = l10n->noSmoothJoinFound(bpm);
                           return;
                       }
                       QStringList joins;
                       // Each join reads as the end of one section and the start of the next;
                       // three sections give two joins.
                       for (std::size_t i = 1; i < plan.size(); ++i) {
                           joins << formatTimeLabel(plan[i - 1].endMs, false) + QStringLiteral("→") +
                                        formatTimeLabel(plan[i].startMs, false);
                       }
                       status_ = l10n->bpmPartsJoined(bpm, qint64(plan.size()), joins.join(QStringLiteral(", ")));
                   });
           })
        .then(this, [this](bool) { setBusy(false); });
}

QFuture<void> BeatPanelState::askFitLength() {
    const std::optional<AudioClip> selected = clip();
    if (!selected || !services_.askLength) return QtFuture::makeReadyFuture();
    // One decimal is enough for a starting text: 12340 ms shows as "12.3".
    const QString initial = QString::number(double(selected->durationMs) / 1000.0, 'f', 1);
    return services_.askLength(initial)
        .then(this,
              [this](const std::optional<QString>& text) -> QFuture<void> {
                  // A cancelled prompt and an unusable text end alike: no fit is started and the
                  // status stays.
                  const std::optional<qint64> target = text ? fitLengthFromText(*text) : std::nullopt;
                  if (!target) return QtFuture::makeReadyFuture();
                  return fitMusicToLength(*target);
              })
        .unwrap();
}

int BeatPanelState::snapCuts() {
    if (!controller_) return 0;
    // The sounds that end with the reel now (music fitted to its end): a snap that makes the reel
    // longer leaves them short of its new end, which the status says.
    const qint64 endBefore = controller_->mainTrack().durationMs();
    // Ids rather than copies, because the clips are read again after the snap and may have changed
    // by then.
    QStringList endedWithTheReel;
    for (const AudioClip& a : controller_->document().audio) {
        if (a.startMs + a.durationMs == endBefore) endedWithTheReel << a.id;
    }
    const int moved = snapCutsToBeats(*controller_, services_.sound.assetDuration);
    const AppLocalizationsPtr l10n = defaultLocalizations();
    // Replaces the old status first; the notices below are appended to this line.
    status_ = l10n->clipCutsMovedOntoBeats(moved);
    // The moves are one undo step: what it cut past the reel's new end is the snap's doing.
    const QString tail = moved > 0 ? tailCutNotice(controller_->tailOfLastEdit(), *l10n) : QString();
    if (!tail.isEmpty()) *status_ += QLatin1Char(' ') + tail;
    const qint64 endAfter = controller_->mainTrack().durationMs();
    // Only a longer reel can leave music short. If the end goes from 30000 to 30300, a clip that
    // still ends at 30000 is reported as 300 ms short.
    if (moved > 0 && endAfter > endBefore) {
        for (const AudioClip& a : controller_->document().audio) {
            const qint64 end = a.startMs + a.durationMs;
            if (!endedWithTheReel.contains(a.id) || end >= endAfter) continue;
            *status_ += QLatin1Char(' ') + l10n->musicEndsBeforeReelEnd(tailItemName(a), formatTimeLabel(endAfter - end));
        }
    }
    // Sent once the status is complete, so listeners don't see it half written.
    Q_EMIT changed();
    return moved;
}

// Does nothing for a clip without sections. The length and the fades are not among the changes, so
// only the source offset and the section list are set.
void BeatPanelState::restore() {
    const std::optional<AudioClip> selected = clip();
    if (!selected || !controller_ || selected->remixRanges.empty()) return;
    AudioClip::Changes changes;
    changes.sourceOffsetMs = selected->remixRanges.front().startMs;
    changes.remixRanges = std::vector<RemixRange>{};
    controller_->replaceAudioClip(selected->copyWith(changes));
    status_.reset();
    Q_EMIT changed();
}

}  // namespace cutloom
