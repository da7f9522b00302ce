// The side panel's measurements of one main-track piece for the adjust tab: its auto levels (eight
// RGB frames on the UI thread's event loop) and its stabilisation (grey frames, then the analysis on
// a worker thread). Both store their result over the piece's adjustments as they are when the
// result arrives, and only while the piece still has the source and range that were measured: a
// piece trimmed, split or removed meanwhile keeps what the user made of it.

#include "app/analysis/stabilization.h"
#include "app/core/app_failure.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/side/editor_side_panel_state.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"
#include "app/render/frame_grab.h"
#include "app/render/grade_match.h"
#include "app/tools/tool_providers.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent>

namespace cutloom {

namespace {

// Sets both how many frames are gathered and how the piece is divided in grabLevelFrames, so the
// two cannot drift apart.
constexpr int kLevelFrames = 8;
constexpr int kLevelFrameWidth = 160;

QFuture<void> ready() { return QtFuture::makeReadyFuture(); }

// The pointer leads into the draft's own list, so callers copy the segment before starting
// anything asynchronous, during which the draft may change.
const ReelSegment* segmentById(const ReelDraft& draft, const QString& id) {
    for (const ReelSegment& segment : draft.segments) {
        if (segment.id == id) return &segment;
    }
    return nullptr;
}

// The folder the grabs of the edited reel's project work in: its cache (empty without an editor).
QFuture<QString> grabFolderOf(ProviderContainer& container, EditorController* controller) {
    if (controller == nullptr) return QtFuture::makeReadyFuture(QString());
    return projectCacheFolder(*container.read(projectRepositoryProvider), controller->draft().projectId);
}

}  // namespace

// A selected segment wins. Otherwise the last placement starting at or before the current time is
// taken: with starts at 0, 4000 and 9000, time 5000 gives the second and 9000 the third. This
// relies on placements being in start order. Past the end the last piece stays the target, and
// before the first start the first one does.
std::optional<QString> EditorSidePanelState::targetSegmentId() const {
    EditorController* controller = services_.controller ? services_.controller() : nullptr;
    if (controller == nullptr) return std::nullopt;
    const auto& selected = controller->primarySelection();
    if (selected && selected->kind == SelectionKind::segment && selected->id) return selected->id;
    const auto& placements = controller->mainTrack().placements;
    if (placements.empty()) return std::nullopt;
    const qint64 now = services_.currentTime ? services_.currentTime() : 0;
    const MainTrackPlacement* target = &placements.front();
    for (const MainTrackPlacement& placement : placements) {
        if (placement.startMs <= now) target = &placement;
    }
    return target->segment.id;
}

void EditorSidePanelState::setBusy(bool busy) {
    // Repeated values send no signal, so listeners refresh only on a real change.
    if (busy_ == busy) return;
    busy_ = busy;
    Q_EMIT busyChanged(busy);
}

QFuture<QString> EditorSidePanelState::localFileOf(const ReelSegment& segment) const {
    if (services_.container == nullptr) return QtFuture::makeReadyFuture(QString());
    QFuture<std::optional<MediaAsset>> asset;
    try {
        asset = services_.container->read(projectRepositoryProvider)->findAsset(segment.assetId);
    } catch (...) {
        // A throw during the lookup is turned into a failed future, so callers meet every failure
        // in one place. An asset that is not found is no failure and gives an empty path.
        return QtFuture::makeExceptionalFuture<QString>(std::current_exception());
    }
    return asset.then([](const std::optional<MediaAsset>& found) { return found ? found->localPath : QString(); });
}

// Runs when a measurement ends, perhaps long after it began, so it looks the piece up again by id.
// The throw becomes a failed future in the auto levels chain and is caught by the watcher in
// stabilizeTask.
void EditorSidePanelState::storeMeasured(const ReelSegment& measured, const SourceAdjustments::Changes& changes) {
    EditorController* controller = services_.controller ? services_.controller() : nullptr;
    if (controller == nullptr) return;
    const ReelSegment* now = segmentById(controller->draft(), measured.id);
    // The range is that of the source, so moving a piece along the track does not matter, but a
    // piece measured over 2000 to 6000 and since trimmed to 2000 to 5000 is refused.
    if (now == nullptr || now->assetId != measured.assetId || now->startMs != measured.startMs || now->endMs != measured.endMs) {
        throw failureIn<AppFailure>(catalogueText(&AppLocalizations::adjustClipChanged));
    }
    // Starts from the adjustments as they are now, so edits made during the measurement are kept.
    controller->setSourceAdjustments(measured.id, controller->document().adjustmentsFor(measured.id).copyWith(changes));
}

QFuture<void> EditorSidePanelState::applyAutoLevels(const QString& segmentId) {
    EditorController* controller = services_.controller ? services_.controller() : nullptr;
    if (controller == nullptr) return ready();
    const ReelSegment* found = segmentById(controller->draft(), segmentId);
    if (found == nullptr) return ready();
    // Copied by value: it is the record of what was measured, which storeMeasured later compares
    // with the draft.
    const ReelSegment segment = *found;
    QPointer<EditorSidePanelState> self(this);
    // Unlike the stabilisation, this neither checks nor sets the busy flag. The flag for being
    // shown is tested after the file lookup, so closing the panel stops the work before the first
    // grab.
    return guarded([self, segment]() -> QFuture<void> {
               if (!self) return ready();
               return self->localFileOf(segment)
                   .then(self.data(),
                         [self, segment](const QString& path) -> QFuture<void> {
                             // Without the asset there is nothing to measure.
                             if (!self || path.isEmpty() || !self->shown_) return ready();
                             return self->grabLevelFrames(segment, path, {});
                         })
                   .unwrap();
           })
        .then([](bool) {});
}

// Gathers one frame per call and then calls itself with the longer list, so the grabs run one
// after another. The call that finds the list full computes the levels and stores them.
QFuture<void> EditorSidePanelState::grabLevelFrames(const ReelSegment& segment, QString path, QList<QByteArray> frames) {
    if (frames.size() == kLevelFrames) {
        SourceAdjustments::Changes changes;
        changes.levels = autoLevels(frames);
        storeMeasured(segment, changes);
        return ready();
    }
    const qint64 j = frames.size();
    // Takes the middle of each of eight equal parts, which avoids the very first and last frames.
    // For a piece from 2000 to 10000 the half part is 500, so the times are 2500, 3500 and so on
    // up to 9500. Multiplying before dividing keeps the rounding loss under 1 ms.
    const qint64 at = segment.startMs + (2 * j + 1) * (segment.endMs - segment.startMs) / (2 * kLevelFrames);
    QFuture<RawFrame> grab;
    try {
        const auto ffmpeg = services_.container->read(ffmpegServiceProvider);
        grab = grabFolderOf(*services_.container, services_.controller ? services_.controller() : nullptr)
                   .then(this, [ffmpeg, path, at](const QString& folder) {
                       return grabRawFrame(*ffmpeg, path, at, kLevelFrameWidth, folder);
                   })
                   .unwrap();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    QPointer<EditorSidePanelState> self(this);
    // A failed grab skips this continuation and its exception passes on to the caller's chain, so
    // no levels are worked out from fewer frames.
    return grab
        .then(this,
              [self, segment, path, frames](const RawFrame& frame) mutable -> QFuture<void> {
                  if (!self) return ready();
                  frames << frame.bytes;
                  return self->grabLevelFrames(segment, path, frames);
              })
        .unwrap();
}

// The busy flag is tested here and again after the file lookup, because two calls can both pass
// the first test while neither has set the flag yet.
QFuture<void> EditorSidePanelState::analyzeStabilization(const QString& segmentId, double strength) {
    EditorController* controller = services_.controller ? services_.controller() : nullptr;
    if (controller == nullptr || busy_) return ready();
    const ReelSegment* found = segmentById(controller->draft(), segmentId);
    if (found == nullptr) return ready();
    const ReelSegment segment = *found;
    QPointer<EditorSidePanelState> self(this);
    // The continuation takes the future itself, not its value, so that it also runs when the
    // lookup failed.
    return localFileOf(segment)
        .then(this,
              [self, segment, strength](QFuture<QString> lookedUp) -> QFuture<void> {
                  if (!self || !self->shown_) return ready();
                  QString path;
                  try {
                      path = lookedUp.result();
                  } catch (...) {
                      // The lookup lies outside the guarded call below, so its error is reported
                      // here.
                      self->showNotice(describeCurrentError(), true);
                      return ready();
                  }
                  if (path.isEmpty() || self->busy_) return ready();
                  // Only this piece's old failure is cleared by a new attempt; one kept for
                  // another piece stays readable.
                  if (self->stabilizationFailure_ && self->stabilizationFailure_->first == segment.id) {
                      self->stabilizationFailure_.reset();
                  }
                  self->setBusy(true);
                  return self
                      ->guarded([self, segment, path, strength]() -> QFuture<void> {
                          return self ? self->stabilizeTask(segment, path, strength) : ready();
                      })
                      .then(self.data(), [self](bool) {
                          // After the panel is closed the flag is left alone, so no busyChanged
                          // goes out to widgets being torn down.
                          if (self && self->shown_) self->setBusy(false);
                      });
              })
        .unwrap();
}

// One failure is remembered at a time, so a later one on another piece replaces it and this piece
// then answers nullopt.
std::optional<QString> EditorSidePanelState::stabilizationFailure(const QString& segmentId) const {
    if (!stabilizationFailure_ || stabilizationFailure_->first != segmentId) return std::nullopt;
    return stabilizationFailure_->second;
}

// Joins two asynchronous steps, the grab and the analysis, behind one promise. Once the promise
// has started, each outcome must finish it, or the busy flag set by the caller would stay on.
QFuture<void> EditorSidePanelState::stabilizeTask(const ReelSegment& segment, const QString& localPath, double strength) {
    QFuture<QList<QByteArray>> grab;
    try {
        const auto ffmpeg = services_.container->read(ffmpegServiceProvider);
        const qint64 durationMs = std::max<qint64>(0, segment.endMs - segment.startMs);
        const qint64 startMs = segment.startMs;
        grab = grabFolderOf(*services_.container, services_.controller ? services_.controller() : nullptr)
                   .then(this, [ffmpeg, localPath, durationMs, startMs](const QString& folder) {
                       return grabGrayFrames(*ffmpeg, localPath, durationMs, startMs, folder);
                   })
                   .unwrap();
    } catch (...) {
        // Recorded directly, since a throw here comes before the promise and the fail helper
        // exist.
        stabilizationFailure_ = std::make_pair(segment.id, describeCurrentError());
        return QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    // Shared because QPromise cannot be copied while several lambdas need it. If the state is
    // destroyed first, its watchers go with their lambdas, and the last reference dropped cancels
    // the future instead of leaving it pending.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QPointer<EditorSidePanelState> self(this);
    // The failure stays readable beside the stabilise controls after its notice has gone.
    auto fail = [promise, self, id = segment.id](std::exception_ptr error) {
        if (self) self->stabilizationFailure_ = std::make_pair(id, describeError(error));
        promise->setException(error);
        promise->finish();
    };
    // The grab's outcome through a watcher of this state, then the analysis through another.
    auto* grabbed = new QFutureWatcher<QList<QByteArray>>(this);
    connect(grabbed, &QFutureWatcherBase::finished, this, [self, grabbed, segment, strength, promise, fail] {
        // Deferred, since the watcher is still sending the signal that led here.
        grabbed->deleteLater();
        QList<QByteArray> frames;
        try {
            // Rethrows whatever the grab failed with.
            frames = grabbed->future().result();
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        if (!self) {
            promise->finish();
            return;
        }
        // Belongs to the state, so the handler runs on the state's thread and ends with it; the
        // document is therefore changed there and not on the worker.
        auto* analysed = new QFutureWatcher<StabilizationTrack>(self.data());
        connect(analysed, &QFutureWatcherBase::finished, self.data(), [self, analysed, segment, promise, fail] {
            analysed->deleteLater();
            try {
                const StabilizationTrack track = analysed->future().result();
                if (self) {
                    SourceAdjustments::Changes changes;
                    changes.stabilization = std::optional<StabilizationTrack>(track);
                    self->storeMeasured(segment, changes);
                }
            } catch (...) {
                // Catches a failed analysis as well as the refusal thrown by storeMeasured, so a
                // piece changed meanwhile is also noted as a failure.
                fail(std::current_exception());
                return;
            }
            promise->finish();
        });
        // The frames are moved into the task and the strength is copied, so the worker shares no
        // data with the state. An exception thrown there comes back through result() above.
        analysed->setFuture(QtConcurrent::run(analyzeStabilizationFrames, std::move(frames), strength));
    });
    // Set after the handler is connected, so that a grab already finished is not missed.
    grabbed->setFuture(grab);
    return promise->future();
}

}  // namespace cutloom
