/*
 * Holds the editing state of one reel draft: its segments, the selection, the source open in the
 * player, the clip list text and the delayed save. Edits build a new draft and hand it to
 * updateDraft, which stores it, restarts the save delay and signals listeners. saveDraftNow writes
 * the draft through the injected services and then lets the face check decide whether analysis is
 * due. rebuild and ensureCurrentSource open a file once both the draft and the sources have
 * arrived. Steps that finish later recheck a QPointer to the state, since it may be destroyed
 * while they wait.
 */
#include "app/projects/clipping_workspace_state.h"

#include "app/ai/ai_access.h"
#include "app/ai/reel_picking.h"
#include "app/core/app_failure.h"
#include "app/core/new_uuid.h"
#include "app/model/reel_length.h"
#include "app/render/lut_file_check.h"
#include "app/player/player_controller.h"
#include "app/l10n/localizations.h"
#include "app/ui/app_navigator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFutureWatcher>
#include <QFile>
#include <QPointer>
#include <QPromise>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace cutloom {

namespace {

QFuture<void> ready() { return QtFuture::makeReadyFuture(); }

// Keeps at most one waiting action. A new call to schedule replaces the action and restarts the
// countdown, so a burst of edits ends in one save after the last of them.
class TimerSaveScheduler : public SaveScheduler {
public:
    TimerSaveScheduler() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Taken out and cleared before the call, so the action may schedule a new one without
            // overwriting the function that is still running.
            auto fire = std::move(fire_);
            fire_ = {};
            if (fire) fire();
        });
    }
    void schedule(int ms, std::function<void()> fire) override {
        fire_ = std::move(fire);
        timer_.start(ms);
    }
    void cancel() override {
        timer_.stop();
        // Dropping the action also releases whatever it captured.
        fire_ = {};
    }
    // Already false while the action runs, because a single-shot timer stops before it sends
    // timeout.
    bool pending() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> fire_;
};

bool followsFaces(ReframeMode mode) { return mode == ReframeMode::autoFace || mode == ReframeMode::autoFaceMulti; }

// Playback prefers the proxy and falls back to the local file when the proxy path is unset or
// empty. AI subject location does not use this and reads the local file.
QString playableFile(const MediaAsset& asset) {
    return asset.proxyPath && !asset.proxyPath->isEmpty() ? *asset.proxyPath : asset.localPath;
}

}  // namespace

std::unique_ptr<SaveScheduler> makeTimerSaveScheduler() { return std::make_unique<TimerSaveScheduler>(); }

// The player may be null, and the methods that use it test for that. The scheduler is taken from
// services_ after that member has been filled, so services_ must stay declared before scheduler_
// in the class.
ClippingWorkspaceState::ClippingWorkspaceState(QString projectId, QString reelId, std::optional<QString> assetId,
                                               std::unique_ptr<PlayerController> player,
                                               ClippingWorkspaceServices services, QObject* parent)
    : QObject(parent),
      projectId_(std::move(projectId)),
      reelId_(std::move(reelId)),
      assetId_(std::move(assetId)),
      player_(std::move(player)),
      services_(std::move(services)),
      scheduler_(services_.scheduler ? services_.scheduler : std::shared_ptr<SaveScheduler>(makeTimerSaveScheduler())) {
    if (player_) {
        connect(player_.get(), &PlayerController::indexChanged, this, &ClippingWorkspaceState::onPlaylistIndex);
    }
}

// Flushes a save that is still waiting, so edits made within the delay are not lost. A draft with
// no waiting save is not written again.
ClippingWorkspaceState::~ClippingWorkspaceState() {
    disposing_ = true;
    if (scheduler_->pending()) {
        scheduler_->cancel();
        if (draft_ && services_.saveDraft) {
            // Started now, not waited for: the database runs it before anything asked after it.
            services_.saveDraft(*draft_).onFailed([] {});
        }
    }
    if (player_) {
        // Cut off before dispose, so an index change sent while the player shuts down cannot reach
        // a state that is being destroyed.
        disconnect(player_.get(), nullptr, this, nullptr);
        player_->dispose();
    }
}

// Messages are dropped while the page is not shown, so work that finishes in the background does
// not speak over another screen.
void ClippingWorkspaceState::notice(const QString& text, bool error) const {
    if (shown_ && services_.notice) services_.notice(text, error);
}

// --- derived values ----------------------------------------------------------------------------

std::optional<MediaAsset> ClippingWorkspaceState::sourceById(const QString& id) const {
    for (const MediaAsset& a : sources_) {
        if (a.id == id) return a;
    }
    return std::nullopt;
}

QStringList ClippingWorkspaceState::numberedSourceIds() const {
    QStringList ids;
    for (const MediaAsset& a : sources_) ids << a.id;
    return ids;
}

// Only sources that passed setSources are listed, so every duration here is above zero.
QHash<QString, qint64> ClippingWorkspaceState::sourceDurations() const {
    QHash<QString, qint64> durations;
    for (const MediaAsset& a : sources_) durations.insert(a.id, a.durationMs);
    return durations;
}

// Also empty when the stored id names a source that has since left the list. rebuild uses the same
// lookup to choose another one.
std::optional<MediaAsset> ClippingWorkspaceState::currentSource() const {
    return currentSourceId_ ? sourceById(*currentSourceId_) : std::nullopt;
}

// The stored id can outlive its segment. An empty result with an id set therefore means a stale
// selection, which updateDraft and reload both test for.
std::optional<ReelSegment> ClippingWorkspaceState::selectedSegment() const {
    if (!draft_ || !selectedSegmentId_) return std::nullopt;
    for (const ReelSegment& s : draft_->segments) {
        if (s.id == *selectedSegmentId_) return s;
    }
    return std::nullopt;
}

bool ClippingWorkspaceState::savePending() const { return scheduler_->pending(); }

// The segments come back in play order, not in stored order.
std::vector<ReelSegment> ClippingWorkspaceState::currentSourceSegments() const {
    std::vector<ReelSegment> out;
    if (!draft_ || !currentSourceId_) return out;
    for (const ReelSegment& s : draft_->orderedSegments()) {
        if (s.assetId == *currentSourceId_) out.push_back(s);
    }
    return out;
}

QList<ClipIssue> ClippingWorkspaceState::issues() const {
    return draft_ ? draft_->validate(sourceDurations(), 0, limit_) : QList<ClipIssue>{};
}

// --- simple setters ----------------------------------------------------------------------------

void ClippingWorkspaceState::setSnapToWordsOn(bool on) {
    snapToWordsOn_ = on;
    Q_EMIT changed();
}

void ClippingWorkspaceState::setTab(PaneTab tab) {
    tab_ = tab;
    Q_EMIT changed();
}

void ClippingWorkspaceState::setClipListShown(bool shown) {
    clipListShown_ = shown;
    Q_EMIT changed();
}

// Leaves lastClipListText_ alone. Once the two texts differ the list counts as edited by hand, and
// the other methods stop regenerating it, so typed text is not overwritten.
void ClippingWorkspaceState::setClipListText(const QString& text) {
    if (text == clipListText_) return;
    clipListText_ = text;
    // The errors shown belong to the text as it was applied; typing takes them away.
    if (lastParse_) {
        lastParse_.reset();
        Q_EMIT changed();
    }
}

void ClippingWorkspaceState::setClipListSourceId(const std::optional<QString>& id) {
    clipListSourceId_ = id;
    // Equal texts mean the user has not typed since the list was last generated, so it can be
    // rewritten for the new source.
    if (clipListText_ == lastClipListText_) refreshClipListText();
    Q_EMIT changed();
}

void ClippingWorkspaceState::setLimit(PlatformLimit limit) {
    limit_ = limit;
    Q_EMIT changed();
}

void ClippingWorkspaceState::setSources(const QList<MediaAsset>& assets) {
    QList<MediaAsset> playable;
    for (const MediaAsset& a : assets) {
        // Assets without a known length are left out, so the rest of this class does not meet them
        // as sources.
        if (a.durationMs > 0) playable << a;
    }
    sources_ = playable;
    // Set for an empty list too, which tells "no sources" apart from "not loaded yet".
    sourcesLoaded_ = true;
    rebuild();
    Q_EMIT changed();
}

void ClippingWorkspaceState::setTranscript(const std::optional<Transcript>& transcript) {
    // Skips the work when nothing changed. The second test still lets the call through if the word
    // index does not match the presence of the transcript.
    if (transcript == transcript_ && (transcript.has_value() == wordIndex_.has_value())) return;
    transcript_ = transcript;
    wordIndex_ = transcript ? std::optional<WordIndex>(WordIndex(*transcript)) : std::nullopt;
    Q_EMIT changed();
}

// --- the current source ------------------------------------------------------------------------

void ClippingWorkspaceState::rebuild() {
    // Nothing is opened while the draft loads: the first file opens at the selected segment.
    if (sources_.isEmpty() || !loaded_ || !draft_) return;
    // A current source that still exists is kept. Otherwise the asset given at construction is
    // tried, then the first in the list: with sources A and B, a given asset B and a current id
    // that is gone, B is chosen.
    if (!currentSourceId_ || !sourceById(*currentSourceId_)) {
        if (assetId_ && sourceById(*assetId_)) {
            currentSourceId_ = assetId_;
        } else {
            currentSourceId_ = sources_.first().id;
        }
    }
    ensureCurrentSource();
}

// Opens the current source in the player, or does nothing when there is no usable player, when the
// source is unknown or when a playlist is running. It can be called repeatedly.
void ClippingWorkspaceState::ensureCurrentSource() {
    if (!player_ || player_->isDisposed() || disposing_) return;
    const std::optional<MediaAsset> source = currentSource();
    if (!source || player_->index().has_value()) return;
    const QString file = playableFile(*source);
    // The same file is not opened twice, so a rebuild after new sources or a reload does not throw
    // away the playback position.
    if (openedPath_ == file) return;
    openedPath_ = file;
    // 30 frames per second is assumed when the asset carries no rate.
    player_->setFrameRate(source->fps.value_or(30.0));
    qint64 start = 0;
    // The selected segment sets the start only if it lies in this source. Otherwise the file opens
    // at 0.
    if (const auto selected = selectedSegment(); selected && selected->assetId == source->id) start = selected->startMs;
    player_->openSource(file, start);
}

// Follows the player through a preview. An index moves the selection to the segment being played,
// and no index means the playlist has ended and a single source is opened again.
void ClippingWorkspaceState::onPlaylistIndex(std::optional<qsizetype> index) {
    if (!index) {
        previewSegments_.reset();
        rebuild();
        Q_EMIT changed();
        return;
    }
    // The index is trusted only for a playlist that previewDraft started and only within its
    // bounds. A hidden page does not follow along.
    if (!previewSegments_ || *index < 0 || *index >= qsizetype(previewSegments_->size()) || !shown_) return;
    const ReelSegment& playing = (*previewSegments_)[std::size_t(*index)];
    selectedSegmentId_ = playing.id;
    currentSourceId_ = playing.assetId;
    // The playlist has replaced the single file. With the path cleared, the rebuild at its end
    // opens the current source again.
    openedPath_.reset();
    Q_EMIT changed();
}

// --- loading and saving ------------------------------------------------------------------------

qint64 ClippingWorkspaceState::playedLengthMs() const {
    // Until the document has been read an empty one takes its place, and without a draft the
    // length is 0.
    return draft_ ? reelPlayedLengthMs(*draft_, document_.value_or(ReelDocument())) : 0;
}

QFuture<void> ClippingWorkspaceState::reload() {
    // Numbers each reload so that late answers can be told apart. If a second call raises the
    // counter from 1 to 2, a result that carries 1 is dropped when it arrives.
    const int generation = ++loadGeneration_;
    QPointer<ClippingWorkspaceState> self(this);
    // The document only lengthens or shortens what the draft plays: the draft is shown without it
    // until it is read, and with the segments' own length if it cannot be.
    if (services_.loadDocument) {
        services_.loadDocument(reelId_)
            .then(this,
                  [self, generation](const ReelDocument& document) {
                      if (!self || generation != self->loadGeneration_) return;
                      self->document_ = document;
                      Q_EMIT self->changed();
                  })
            .onFailed([] {});
    }
    return services_.loadDraft(reelId_).then(this, [self, generation](const std::optional<ReelDraft>& found) {
        if (!self || !self->shown_ || generation != self->loadGeneration_) return;
        // A reel of this kind belongs to the other editor. The state stays as it was and only the
        // navigation happens.
        if (found && found->kind == ReelKind::video) {
            if (self->services_.go) self->services_.go(reelEditorPath(self->projectId_, self->reelId_));
            return;
        }
        const bool first = !self->loaded_;
        self->draft_ = found;
        self->notFound_ = !found;
        self->loaded_ = true;
        if (found && !found->segments.empty()) {
            const std::vector<ReelSegment> ordered = found->orderedSegments();
            // A reload keeps the user's selection while its segment still exists.
            if (first || !self->selectedSegment()) {
                self->selectedSegmentId_ = ordered.front().id;
                self->currentSourceId_ = ordered.front().assetId;
            }
        } else if (!found || found->segments.empty()) {
            self->selectedSegmentId_.reset();
        }
        // Text the user has typed but not applied survives the reload.
        if (self->clipListText_ == self->lastClipListText_) self->refreshClipListText();
        self->rebuild();
        Q_EMIT self->draftChanged();
        Q_EMIT self->changed();
        // A failure here is swallowed because the load itself succeeded. runFaceCheck has released
        // its flag by then, so the next save tries again.
        self->checkFaceAnalysis().onFailed([] {});
    });
}

void ClippingWorkspaceState::pageShownAgain() {
    shown_ = true;
    // A waiting save means the draft in memory is newer than the stored one, and reloading would
    // replace those edits. Before the first load there is nothing to refresh.
    if (!loaded_ || savePending()) return;
    reload().onFailed([] {});
}

void ClippingWorkspaceState::scheduleSave() {
    QPointer<ClippingWorkspaceState> self(this);
    // Every call restarts the delay, so the save runs kSaveDelayMs after the last change. The
    // draft is read when the delay ends, not when it is scheduled.
    scheduler_->schedule(kSaveDelayMs, [self] {
        // The failure was shown as a notice; the draft stays in memory for the next change.
        if (self) self->saveDraftNow().onFailed([] {});
    });
}

// The path every edit takes. Callers pass a complete new draft and refresh the clip list text
// afterwards, since that is generated from draft_.
void ClippingWorkspaceState::updateDraft(const ReelDraft& draft) {
    draft_ = draft;
    // Checked against the new draft. A removed segment loses its selection, while an id that the
    // caller selected just before the call is found and kept.
    if (selectedSegmentId_ && !selectedSegment()) selectedSegmentId_.reset();
    scheduleSave();
    Q_EMIT draftChanged();
    Q_EMIT changed();
}

QFuture<void> ClippingWorkspaceState::saveDraftNow() {
    // The waiting save would write the same draft a second time. Without a draft the method still
    // succeeds and writes nothing.
    scheduler_->cancel();
    QPointer<ClippingWorkspaceState> self(this);
    QFuture<void> saved = draft_ ? services_.saveDraft(*draft_) : ready();
    return saved
        .then(this,
              [self] {
                  if (self) self->checkFaceAnalysis().onFailed([] {});
              })
        .onFailed(this, [self] {
            // A failed save is shown; the draft stays in memory and is saved with the next change.
            const std::exception_ptr error = std::current_exception();
            if (self) self->notice(describeError(error), true);
            // Thrown again after the notice so that the future stays failed. Steps chained on it,
            // such as those in renderCurrentReel, then do not run on an unsaved draft.
            std::rethrow_exception(error);
        });
}

// Starts an analysis only for a shown page and a face-following draft, and only one at a time.
// After a run that left work undone it stays quiet until commitAndSave clears that mark, so
// ordinary saves do not repeat the same attempt.
QFuture<void> ClippingWorkspaceState::checkFaceAnalysis() {
    if (!shown_ || !draft_ || !followsFaces(draft_->reframe) || faceAnalysisRunning_ || faceAnalysisIncomplete_ ||
        !services_.countPendingAnalyses) {
        return ready();
    }
    return runFaceCheck();
}

// Counts the open analyses, queues them if there are any, then counts again to see what is left.
QFuture<void> ClippingWorkspaceState::runFaceCheck() {
    // Running from the first count on: a save while the count is out starts no second analysis.
    faceAnalysisRunning_ = true;
    // A copy, because the draft can be edited while the analysis runs. Both counts and the queued
    // job then speak of the same draft.
    const ReelDraft examined = *draft_;
    QPointer<ClippingWorkspaceState> self(this);
    // Ends a run. An empty value means nothing was pending and leaves the incomplete mark alone; a
    // count of 2 sets it and a count of 0 clears it.
    auto finish = [self, examined](std::optional<int> left) {
        if (!self) return;
        // Released before the comparison below, because checkFaceAnalysis returns at once while
        // the flag is set. A draft edited during the run is then examined in its turn.
        self->faceAnalysisRunning_ = false;
        if (left) self->faceAnalysisIncomplete_ = *left > 0;
        if (self->shown_ && self->draft_ && *self->draft_ != examined) self->checkFaceAnalysis().onFailed([] {});
    };
    return services_.countPendingAnalyses(examined)
        .then(this,
              [self, examined, finish](int pending) -> QFuture<void> {
                  if (!self) return ready();
                  if (pending == 0) {
                      finish(std::nullopt);
                      return ready();
                  }
                  return self->services_.enqueueFaceAnalysis(examined)
                      .then(self.data(), [self, examined] {
                          return self ? self->services_.countPendingAnalyses(examined) : QtFuture::makeReadyFuture(0);
                      })
                      .unwrap()
                      .then(self.data(), [finish](int left) { finish(left); });
              })
        .unwrap()
        .onFailed(this, [self] {
            const std::exception_ptr error = std::current_exception();
            // Without this a single failed count or job would block every later face check of this
            // state.
            if (self) self->faceAnalysisRunning_ = false;
            std::rethrow_exception(error);
        });
}

// Clears the mark of an incomplete analysis first, so the check that follows the save may start a
// new one.
QFuture<void> ClippingWorkspaceState::commitAndSave() {
    faceAnalysisIncomplete_ = false;
    return saveDraftNow();
}

// --- edits -------------------------------------------------------------------------------------

void ClippingWorkspaceState::addSegment(SegmentType type, qint64 startMs, qint64 endMs, const QString& label) {
    if (!draft_ || !currentSourceId_) return;
    ReelSegment segment;
    segment.id = newUuid();
    segment.assetId = *currentSourceId_;
    segment.type = type;
    segment.startMs = startMs;
    segment.endMs = endMs;
    segment.label = label;
    std::vector<ReelSegment> segments = draft_->segments;
    segments.push_back(segment);
    // Selected before updateDraft, so the signals sent from there already show the new segment as
    // the selection.
    selectedSegmentId_ = segment.id;
    updateDraft(draft_->copyWith({.segments = segments}));
    if (clipListText_ == lastClipListText_) refreshClipListText();
}

void ClippingWorkspaceState::replaceSegment(const ReelSegment& segment) {
    if (!draft_) return;
    std::vector<ReelSegment> segments = draft_->segments;
    bool found = false;
    for (ReelSegment& s : segments) {
        if (s.id == segment.id) {
            s = segment;
            found = true;
        }
    }
    // An unknown id changes nothing and schedules no save, for example when the segment was
    // removed in the meantime.
    if (!found) return;
    updateDraft(draft_->copyWith({.segments = segments}));
    if (clipListText_ == lastClipListText_) refreshClipListText();
}

void ClippingWorkspaceState::removeSegment(const QString& id) {
    if (!draft_) return;
    std::vector<ReelSegment> segments = draft_->segments;
    std::erase_if(segments, [&](const ReelSegment& s) { return s.id == id; });
    // An equal size means no segment had this id, so no save is scheduled. If the selected segment
    // was removed, updateDraft clears the selection.
    if (segments.size() == draft_->segments.size()) return;
    updateDraft(draft_->copyWith({.segments = segments}));
    if (clipListText_ == lastClipListText_) refreshClipListText();
}

void ClippingWorkspaceState::duplicateSegment(const QString& id) {
    if (!draft_) return;
    std::vector<ReelSegment> segments = draft_->segments;
    for (const ReelSegment& s : draft_->segments) {
        if (s.id == id) {
            // The copy goes to the end of the stored order: a copied hook still plays with the hooks.
            ReelSegment copy = s;
            copy.id = newUuid();
            segments.push_back(copy);
            selectedSegmentId_ = copy.id;
            updateDraft(draft_->copyWith({.segments = segments}));
            if (clipListText_ == lastClipListText_) refreshClipListText();
            // updateDraft has replaced the list this loop runs over, so the loop must not go on.
            return;
        }
    }
}

// Both positions count rows in play order, and `to` is where the row ends up: moving 0 to 2 in A,
// B, C first leaves B, C and then gives B, C, A. Positions out of range, or equal ones, change
// nothing.
void ClippingWorkspaceState::moveSegment(int from, int to) {
    if (!draft_) return;
    // Rows are shown in play order; the moved list becomes the stored order (hooks still play first).
    std::vector<ReelSegment> segments = draft_->orderedSegments();
    const int n = int(segments.size());
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
    ReelSegment moved = segments[std::size_t(from)];
    segments.erase(segments.begin() + from);
    segments.insert(segments.begin() + to, moved);
    updateDraft(draft_->copyWith({.segments = segments}));
    if (clipListText_ == lastClipListText_) refreshClipListText();
}

void ClippingWorkspaceState::rename(const QString& title) {
    // Surrounding spaces are not stored. A title that is empty after trimming, or the same as
    // before, is ignored.
    const QString trimmed = title.trimmed();
    if (!draft_ || trimmed.isEmpty() || trimmed == draft_->title) return;
    updateDraft(draft_->copyWith({.title = trimmed}));
}

void ClippingWorkspaceState::setAspect(ReelAspect aspect) {
    if (!draft_ || draft_->aspect == aspect) return;
    updateDraft(draft_->copyWith({.aspect = aspect}));
}

void ClippingWorkspaceState::setReframe(ReframeMode mode) {
    if (!draft_ || draft_->reframe == mode) return;
    updateDraft(draft_->copyWith({.reframe = mode}));
    // Saved at once instead of after the delay, because the face check runs after a save.
    // commitAndSave also lifts the mark of an earlier incomplete run, so choosing the mode again
    // allows a new attempt.
    if (followsFaces(mode)) commitAndSave().onFailed([] {});
}

// Writes the segments of one source as text, in play order. Setting both texts to the same value
// marks the list as not edited by hand, and the last parse goes because it belonged to the old
// text.
void ClippingWorkspaceState::refreshClipListText() {
    if (!draft_) return;
    const std::optional<QString> source = clipListSourceId_ ? clipListSourceId_ : currentSourceId_;
    std::vector<ReelSegment> segments;
    for (const ReelSegment& s : draft_->orderedSegments()) {
        if (source && s.assetId == *source) segments.push_back(s);
    }
    lastClipListText_ = formatClipList(segments);
    clipListText_ = lastClipListText_;
    lastParse_.reset();
    Q_EMIT changed();
}

// Parses the text and keeps the result for display even when it cannot be applied. The draft
// changes only if there are no errors, at least one entry and a known source.
void ClippingWorkspaceState::applyClipList(bool replace) {
    const ClipListParse parse = parseClipList(clipListText_);
    lastParse_ = parse;
    Q_EMIT changed();
    const std::optional<QString> source = clipListSourceId_ ? clipListSourceId_ : currentSourceId_;
    if (!parse.errors.empty() || parse.entries.empty() || !source || !draft_) return;
    std::vector<ReelSegment> segments;
    try {
        segments = buildSegmentsFromClipList(parse, draft_->segments, replace, *source, numberedSourceIds());
    } catch (const ValidationFailure& failure) {
        // The draft has not been touched at this point, so a rejected list leaves the segments as
        // they were.
        notice(failure.message(), true);
        return;
    }
    updateDraft(draft_->copyWith({.segments = segments}));
    // After a replacement the text is generated again from the new segments. When adding, it stays
    // as the user wrote it.
    if (replace) refreshClipListText();
    notice(l10n()->segmentsAdded(qint64(parse.entries.size())), false);
}

void ClippingWorkspaceState::addSuggestion(const QString& assetId, const ReelSuggestion& suggestion, bool replace) {
    if (!draft_) return;
    const std::vector<ReelSegment> added = suggestion.toSegments(assetId);
    std::vector<ReelSegment> segments = replace ? std::vector<ReelSegment>{} : draft_->segments;
    segments.insert(segments.end(), added.begin(), added.end());
    // Set before the text refresh and the rebuild, since both take the source from here. The
    // selection below then lets rebuild open the file at the first new segment.
    currentSourceId_ = assetId;
    if (!added.empty()) selectedSegmentId_ = added.front().id;
    updateDraft(draft_->copyWith({.segments = segments}));
    if (clipListText_ == lastClipListText_) refreshClipListText();
    rebuild();
    notice(l10n()->aiSegmentsUsed(qint64(added.size())), false);
}

// Returns the time unchanged when snapping is off, no transcript is set or it holds no words.
// Starts and ends use separate lookups.
qint64 ClippingWorkspaceState::snapToWords(qint64 timeMs, bool isStart) const {
    if (!snapToWordsOn_ || !wordIndex_ || wordIndex_->isEmpty()) return timeMs;
    return isStart ? wordIndex_->snapStart(timeMs) : wordIndex_->snapEnd(timeMs);
}

void ClippingWorkspaceState::selectSource(const QString& assetId) {
    currentSourceId_ = assetId;
    clipListSourceId_ = assetId;
    // The marks are positions in the file that was current until now and mean nothing in another
    // one.
    inMarkMs_.reset();
    outMarkMs_.reset();
    if (clipListText_ == lastClipListText_) refreshClipListText();
    rebuild();
    Q_EMIT changed();
}

void ClippingWorkspaceState::selectSegment(const QString& id) {
    if (!draft_) return;
    for (const ReelSegment& s : draft_->segments) {
        if (s.id != id) continue;
        selectedSegmentId_ = id;
        const bool sameSource = currentSourceId_ == s.assetId;
        currentSourceId_ = s.assetId;
        // A file that is already open only needs a seek. During a preview openedPath_ is empty, so
        // the other branch runs, and ensureCurrentSource leaves the running playlist alone.
        if (sameSource && openedPath_ && player_) {
            player_->seekMs(s.startMs);
        } else {
            rebuild();  // opens the segment's source at its start
        }
        if (!sameSource && clipListText_ == lastClipListText_) refreshClipListText();
        Q_EMIT changed();
        return;
    }
}

void ClippingWorkspaceState::setInMark() {
    if (!player_) return;
    inMarkMs_ = player_->position();
    Q_EMIT changed();
}

void ClippingWorkspaceState::setOutMark() {
    if (!player_) return;
    outMarkMs_ = player_->position();
    Q_EMIT changed();
}

// Turns the two marks into a segment. Both must be set with the in mark before the out mark;
// otherwise a notice is shown and the marks stay.
void ClippingWorkspaceState::addFromMarks(SegmentType type) {
    if (!inMarkMs_ || !outMarkMs_ || *inMarkMs_ >= *outMarkMs_) {
        notice(l10n()->markInOutFirst(), true);
        return;
    }
    qint64 start = snapToWords(*inMarkMs_, true);
    qint64 end = snapToWords(*outMarkMs_, false);
    // Marks at 5000 and 5200 that snap to 5300 and 5100 would cross, so the segment keeps 5000 to
    // 5200.
    if (start >= end) {
        // Snapping never turns a valid range into an empty one.
        start = *inMarkMs_;
        end = *outMarkMs_;
    }
    inMarkMs_.reset();
    outMarkMs_.reset();
    addSegment(type, start, end);
}

// Works on a copy of the selected segment and writes it back by id through replaceSegment, so the
// change is saved like any other edit.
void ClippingWorkspaceState::moveCrop(double x, double y) {
    std::optional<ReelSegment> segment = selectedSegment();
    if (!segment || !draft_) return;
    segment->cropX = x;
    segment->cropY = y;
    // In a face-following mode a hand-placed crop keeps its place and leaves face tracking.
    if (followsFaces(draft_->reframe)) segment->multicam = true;
    replaceSegment(*segment);
}

void ClippingWorkspaceState::setStartFromPlayer(const QString& id) {
    if (!draft_ || !player_) return;
    for (const ReelSegment& s : draft_->segments) {
        if (s.id == id) {
            replaceSegment(s.copyWith({.startMs = player_->position()}));
            // replaceSegment has exchanged the draft whose segments this loop reads, so it must
            // end here.
            return;
        }
    }
}

void ClippingWorkspaceState::setEndFromPlayer(const QString& id) {
    if (!draft_ || !player_) return;
    for (const ReelSegment& s : draft_->segments) {
        if (s.id == id) {
            replaceSegment(s.copyWith({.endMs = player_->position()}));
            return;
        }
    }
}

// Plays one segment of its source and stops at its end. A segment whose source is not in the list
// is ignored and the selection stays.
void ClippingWorkspaceState::playSegment(const QString& id) {
    if (!draft_ || !player_) return;
    for (const ReelSegment& s : draft_->segments) {
        if (s.id != id) continue;
        const std::optional<MediaAsset> source = sourceById(s.assetId);
        if (!source) return;
        selectedSegmentId_ = s.id;
        currentSourceId_ = s.assetId;
        const QString file = playableFile(*source);
        // Recorded before stop, because the end of a playlist leads to a rebuild. With the path
        // already set, ensureCurrentSource does not open the same file as well.
        openedPath_ = file;
        player_->setFrameRate(source->fps.value_or(30.0));
        QPointer<PlayerController> player(player_.get());
        // Copied because s refers into the draft, which may have been replaced by the time the
        // file is open.
        const qint64 start = s.startMs, end = s.endMs;
        player_->stop();
        // The range starts only after the file has opened. The player is checked again there, as
        // it may be gone by then.
        player_->openSource(file, start).then(this, [player, start, end] {
            if (player) player->playRange(start, end);
        });
        Q_EMIT changed();
        return;
    }
}

// --- handing the reel on -----------------------------------------------------------------------

QFuture<void> ClippingWorkspaceState::previewDraft() {
    if (!draft_ || !player_) return ready();
    // Runs parallel to the playlist items, so that the player's index finds the right segment. If
    // the second of three segments has no source, index 1 stands for the third.
    std::vector<ReelSegment> kept;
    QList<PlaylistItem> items;
    for (const ReelSegment& s : draft_->orderedSegments()) {
        const std::optional<MediaAsset> source = sourceById(s.assetId);
        if (!source) continue;
        kept.push_back(s);
        items << PlaylistItem{playableFile(*source), s.startMs, s.endMs, 1.0, 0};
    }
    if (items.isEmpty()) return ready();
    // Stored before playback starts, because onPlaylistIndex ignores any index that arrives
    // without this list.
    previewSegments_ = kept;
    openedPath_.reset();
    return player_->playSequence(items);
}

namespace {

// reelLutWarning of `path` on a worker; the answer comes back through a watcher that `owner` owns,
// so nothing waits on it once the owner is gone.
QFuture<std::optional<CatalogueText>> lutWarningOf(QObject* owner, const std::optional<QString>& path) {
    if (!path) return QtFuture::makeReadyFuture(std::optional<CatalogueText>());
    // A QPromise can be moved but not copied. The shared pointer lets the handler below finish it
    // after this function has returned.
    auto promise = std::make_shared<QPromise<std::optional<CatalogueText>>>();
    promise->start();
    auto* watcher = new QFutureWatcher<std::optional<CatalogueText>>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner, [watcher, promise] {
        promise->addResult(watcher->result());
        promise->finish();
        watcher->deleteLater();
    });
    // The future is set after the connection is made, so a check that finishes quickly is not
    // missed.
    watcher->setFuture(QtConcurrent::run([path] { return reelLutWarning(path); }));
    return promise->future();
}

}  // namespace

// Saves, validates, warns about the LUT, asks for options and queues the job, in that order. Each
// later step first checks that the state still exists and the page is shown, so leaving the page
// ends the chain quietly.
QFuture<void> ClippingWorkspaceState::renderCurrentReel() {
    QPointer<ClippingWorkspaceState> self(this);
    return saveDraftNow()
        .then(this,
              [self]() -> QFuture<void> {
                  if (!self || !self->draft_ || !self->shown_) return ready();
                  const QList<ClipIssue> issues = self->draft_->validate(self->sourceDurations(), 0, self->limit_);
                  for (const ClipIssue& issue : issues) {
                      // The first error is shown and stops the render. Issues of a lower level do
                      // not hold it back.
                      if (issue.level == IssueLevel::error) {
                          self->notice(issue.message, true);
                          return ready();
                      }
                  }
                  // The options dialog and the job both get this copy, so edits made while the
                  // dialog is open do not slip into the render.
                  const ReelDraft draft = *self->draft_;
                  // A stored LUT that the render will leave out (gone, or no longer a table) is named
                  // before the options are asked; the file is read off the UI thread.
                  const std::optional<QString> lutPath = self->document_ ? self->document_->lutPath : std::nullopt;
                  return lutWarningOf(self.data(), lutPath)
                      .then(self.data(),
                            [self, draft](const std::optional<CatalogueText>& lut) -> QFuture<void> {
                                if (!self || !self->shown_) return ready();
                                // Only a warning: the options are asked for all the same.
                                if (lut) self->notice(lut->in(*self->l10n()), false);
                                return self->services_.askRenderOptions(draft).then(
                                    self.data(), [self, draft](const std::optional<RenderOptions>& options) {
                                        // No options means the user did not confirm, and nothing
                                        // is queued.
                                        if (!self || !options || !self->shown_) return;
                                        // The job's own end is shown by the jobs screen and the strip.
                                        self->services_.enqueueRender(draft, *options).onFailed([] {});
                                        self->notice(self->l10n()->renderQueued(), false);
                                    });
                            })
                      .unwrap();
              })
        .unwrap();
}

void ClippingWorkspaceState::stopPlayerWhenCovered() {
    if (player_ && player_->playing()) player_->stop();
}

// Stops playback and returns the future of the save, so the caller can wait until the draft is
// written before it opens the editor.
QFuture<void> ClippingWorkspaceState::prepareForEditor() {
    if (player_) player_->stop();
    return saveDraftNow();
}

namespace {

// Data shared by the steps of one AI run. It keeps the client alive until the last step has
// finished and owns the folder with the extracted frames.
struct SubjectRun {
    std::shared_ptr<const Gemini> client;
    std::unique_ptr<QTemporaryDir> folder;
    std::vector<std::pair<ReelSegment, QString>> pieces;  // segment, its source's file
    std::vector<std::pair<QString, QPointF>> found;       // segment id, centre
};

}  // namespace

// Grabs one frame per segment, asks the AI for the subject's centre and moves the crops there. The
// results are collected first and applied together at the end.
QFuture<void> ClippingWorkspaceState::locateSubjectsWithAi() {
    if (!draft_ || !services_.aiAccess) return ready();
    QPointer<ClippingWorkspaceState> self(this);
    return services_.aiAccess().then(this, [self](const AiAccess& access) -> QFuture<void> {
        if (!self || !self->draft_) return ready();
        // Both are needed: permission and a client to send the frames with. If one is missing, the
        // reason is shown and the run does not start.
        if (!access.allowed || !access.client) {
            self->notice(access.reason.value_or(QString()), true);
            return ready();
        }
        self->notice(self->l10n()->aiAnalyzingFrames(), false);
        auto run = std::make_shared<SubjectRun>();
        run->client = access.client;
        for (const ReelSegment& s : self->draft_->segments) {
            // The frames come from the local file, not the proxy. Segments whose source is not in
            // the list are left out and keep their crop.
            if (const auto source = self->sourceById(s.assetId)) run->pieces.emplace_back(s, source->localPath);
        }
        // Copied so that the body below does not touch the state, which may be destroyed while the
        // frames are processed.
        ClippingWorkspaceServices services = self->services_;
        const QString projectId = self->projectId_;
        auto body = [run, services, projectId]() -> QFuture<void> {
            if (!services.projectRoot) {
                return QtFuture::makeExceptionalFuture(std::make_exception_ptr(
                    AppFailure(QStringLiteral("Cannot create a temporary folder: no project folder"))));
            }
            // The application object is the context, so this step runs on its thread and does not
            // depend on the state still existing.
            return services.projectRoot(projectId)
                .then(QCoreApplication::instance(), [run, services](const std::optional<QString>& root) -> QFuture<void> {
                    // The frames go under the project's cache, beside its other working files, not into the
                    // system's temporary folder (often a RAM disk).
                    const QString cache = root ? QDir(*root).filePath(QStringLiteral("cache")) : QString();
                    if (cache.isEmpty() || !QDir().mkpath(cache)) {
                        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(
                            AppFailure(QStringLiteral("Cannot create a temporary folder: no project folder"))));
                    }
                    // QTemporaryDir replaces the X letters with random ones, so two runs do not
                    // share a folder, and it deletes the folder when reset.
                    run->folder = std::make_unique<QTemporaryDir>(QDir(cache).filePath(QStringLiteral("crop-XXXXXX")));
                    if (!run->folder->isValid()) {
                        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(AppFailure(
                            QStringLiteral("Cannot create a temporary folder: %1").arg(run->folder->errorString()))));
                    }
                    // One segment after the other: a failure stops the run and nothing is applied.
                    auto step = std::make_shared<std::function<QFuture<void>(std::size_t)>>();
                    *step = [run, services, step](std::size_t i) -> QFuture<void> {
                        // Past the last piece the chain is complete. A draft without usable
                        // segments ends here at once.
                        if (i >= run->pieces.size()) return ready();
                        const ReelSegment& s = run->pieces[i].first;
                        const QString jpeg = run->folder->filePath(s.id + QStringLiteral(".jpg"));
                        // The frame is taken halfway through the segment: 2000 to 6000 ms gives
                        // 4000 ms.
                        const qint64 middle = (s.startMs + s.endMs) / 2;
                        const QString id = s.id;
                        return services.grabFrame(run->pieces[i].second, jpeg, middle, 480)
                            .then([run, services, jpeg] {
                                QFile file(jpeg);
                                if (!file.open(QIODevice::ReadOnly)) {
                                    // Thrown inside a continuation, this makes the future fail.
                                    // The steps after it are skipped and the cleanup below runs.
                                    throw AppFailure(QStringLiteral("Cannot read %1").arg(jpeg));
                                }
                                return services.locateSubject(*run->client, file.readAll());
                            })
                            .unwrap()
                            .then([run, step, id, i](QPointF centre) {
                                // Kept by id rather than by position, because the segments can be
                                // reordered before the results are applied.
                                run->found.emplace_back(id, centre);
                                return (*step)(i + 1);
                            })
                            .unwrap();
                    };
                    // The step function holds a shared pointer to itself so that it can call
                    // itself later. Both endings below clear it to break that cycle, and reset the
                    // folder to remove the frames.
                    QFuture<void> all = (*step)(0);
                    return all
                        .then([run, step] {
                            *step = {};
                            run->folder.reset();
                        })
                        .onFailed([run, step] {
                            const std::exception_ptr error = std::current_exception();
                            *step = {};
                            run->folder.reset();
                            // Passed on after the cleanup, so that runWithErrorNotice learns of
                            // the failure.
                            std::rethrow_exception(error);
                        });
                })
                .unwrap();
        };
        return services.runWithErrorNotice(body).then(self.data(), [self, run](bool ok) {
            if (!self || !ok || !self->draft_) return;
            // Applied to the draft as it is now, by segment id: edits made meanwhile stay.
            std::vector<ReelSegment> segments = self->draft_->segments;
            for (ReelSegment& s : segments) {
                for (const auto& [id, centre] : run->found) {
                    if (s.id == id) {
                        // Crop positions are kept within 0 to 1, so a centre at 1.04 is stored as
                        // 1.0.
                        s.cropX = std::clamp(centre.x(), 0.0, 1.0);
                        s.cropY = std::clamp(centre.y(), 0.0, 1.0);
                    }
                }
            }
            // All new positions go into the draft as one edit, with one change signal and one
            // scheduled save.
            self->updateDraft(self->draft_->copyWith({.segments = segments}));
            self->notice(self->l10n()->cropPositionUpdated(), false);
        });
    }).unwrap();
}

}  // namespace cutloom
