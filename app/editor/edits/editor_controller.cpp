#include "app/editor/edits/editor_controller.h"

#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/core/new_uuid.h"
#include "app/editor/edits/snapshot_consistency.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace cutloom {

namespace {

const Logger& log() {
    static const Logger logger(QStringLiteral("EditorController"));
    return logger;
}

EditorController::ConsistencyHandler& consistencyHandler() {
    static EditorController::ConsistencyHandler handler;
    return handler;
}

qint64 steadyMicroseconds() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

QFuture<void> finishedFuture() {
    QPromise<void> promise;
    promise.start();
    promise.finish();
    return promise.future();
}

bool sameRange(const ReelSegment& a, const ReelSegment& b) {
    return a.assetId == b.assetId && a.startMs == b.startMs && a.endMs == b.endMs;
}

// A piece's reversed file is named after its asset and range: once either changes, the file
// shows other frames. A piece that keeps its range keeps whatever file the edit gives it; a piece
// with a new range loses it; a new piece (a copy, a split part) keeps it only when an earlier piece
// of the same asset and range had that very file.
EditorSnapshot withoutStaleReversedFiles(const EditorSnapshot& previous, const EditorSnapshot& next) {
    const ReelDocument& doc = next.document();
    bool stale = false;
    AdjustmentsMap adjustments = doc.sourceAdjustments;
    for (auto& [segmentId, a] : adjustments) {
        if (!a.reversedPath) continue;
        const ReelSegment* piece = nullptr;
        for (const ReelSegment& s : next.draft().segments) {
            if (s.id == segmentId) piece = &s;
        }
        if (!piece) continue;
        const ReelSegment* was = nullptr;
        for (const ReelSegment& s : previous.draft().segments) {
            if (s.id == segmentId) was = &s;
        }
        bool valid = false;
        if (was) {
            valid = sameRange(*was, *piece);
        } else {
            for (const ReelSegment& before : previous.draft().segments) {
                const SourceAdjustments* old = findAdjustments(previous.document().sourceAdjustments, before.id);
                if (sameRange(before, *piece) && old && old->reversedPath == a.reversedPath) {
                    valid = true;
                    break;
                }
            }
            // A member coming back out of a compound piece keeps the file it had inside it.
            for (const auto& [compoundId, compound] : previous.document().compounds) {
                for (const ReelSegment& member : compound.segments) {
                    const SourceAdjustments* old = findAdjustments(compound.adjustments, member.id);
                    if (member.id == piece->id && sameRange(member, *piece) && old &&
                        old->reversedPath == a.reversedPath) {
                        valid = true;
                    }
                }
            }
        }
        if (!valid) {
            a = withoutReversedFile(a);
            stale = true;
        }
    }
    if (!stale) return next;
    return next.withDocument(doc.copyWith({.sourceAdjustments = std::move(adjustments)}));
}

// Whether every clip already sits on a track of a kind it fits: ensureTracks would give the
// document back unchanged, so the commit need not copy and compare it. The kinds are read as the
// track resolver reads them (a later track of an id gives that id its kind).
bool tracksFit(const ReelDocument& document) {
    QHash<QString, TrackKind> kinds;
    kinds.reserve(qsizetype(document.tracks.size()));
    for (const TimelineTrack& t : document.tracks) kinds.insert(t.id, t.kind);
    const auto fits = [&kinds](const QString& trackId, TrackKind a, TrackKind b) {
        const auto it = kinds.constFind(trackId);
        return it != kinds.cend() && (*it == a || *it == b);
    };
    for (const VideoClip& v : document.videos) {
        if (!fits(v.trackId, TrackKind::video, TrackKind::video)) return false;
    }
    for (const ImageClip& m : document.images) {
        if (!fits(m.trackId, TrackKind::video, TrackKind::sticker)) return false;
    }
    for (const TextClip& t : document.texts) {
        if (!fits(t.trackId, TrackKind::text, TrackKind::text)) return false;
    }
    for (const AudioClip& a : document.audio) {
        if (!fits(a.trackId, TrackKind::audio, TrackKind::audio)) return false;
    }
    for (const EffectClip& e : document.effects) {
        if (!fits(e.trackId, TrackKind::effect, TrackKind::effect)) return false;
    }
    return true;
}

// Whether the main track's placements of `before` hold for `after`: the same draft object and
// the same gaps and piece adjustments (the other parts of the document only move its minimum length).
bool samePlacements(const EditorSnapshot& before, const EditorSnapshot& after) {
    if (before.sharedDraft() != after.sharedDraft()) return false;
    if (before.sharedDocument() == after.sharedDocument()) return true;
    return before.document().gaps == after.document().gaps &&
           before.document().sourceAdjustments == after.document().sourceAdjustments;
}

}  // namespace

void EditorController::setConsistencyHandler(ConsistencyHandler handler) { consistencyHandler() = std::move(handler); }

EditorController::EditorController(EditorSnapshot initial, ReelRepository repository, QObject* parent)
    : EditorController(std::move(initial), std::move(repository), Options{}, parent) {}

EditorController::EditorController(EditorSnapshot initial, ReelRepository repository, Options options, QObject* parent)
    : QObject(parent),
      repository_(std::move(repository)),
      clock_(options.clock ? std::move(options.clock) : Clock(steadyMicroseconds)),
      ids_(options.ids ? std::move(options.ids) : IdGenerator(newUuid)),
      current_(initial),
      stored_(initial) {
    ReelDocument ensured = current_.document().ensureTracks();
    if (!(ensured == current_.document())) current_ = current_.withDocument(std::move(ensured));
    // A document that only needed its default tracks is no change worth writing.
    stored_ = current_;
    autosave_ = new QTimer(this);
    autosave_->setSingleShot(true);
    autosave_->setInterval(kAutosaveDelayMs);
    connect(autosave_, &QTimer::timeout, this, [this] { (void)saveNow(); });
}

EditorController::~EditorController() {
    dispose();
    // Whoever waits for a save must not wait forever once the controller is gone; the write itself
    // still runs on the database worker.
    for (const auto& promise : {savePromise_, followUpPromise_}) {
        if (promise) promise->finish();
    }
}

QString EditorController::newId() const { return ids_(); }

// ---- history ----

void EditorController::commit(const EditorSnapshot& snapshot, const std::optional<QString>& key) {
    if (disposed_) return;
    const qint64 now = clock_();
    const bool sameKey = key && lastKey_ && *key == *lastKey_;
    const bool coalesces =
        sameKey && ((activeGestureKey_ && *activeGestureKey_ == *key) ||
                    (lastCommitUs_ && now - *lastCommitUs_ < kCoalesceWindowUs));
    if (!coalesces) {
        undo_.push_back(current_);
        if (int(undo_.size()) > kUndoLimit) undo_.erase(undo_.begin());
        stepTail_ = TailCut{};
    }
    redo_.clear();
    lastKey_ = key;
    lastCommitUs_ = now;
    const EditorSnapshot followed = withoutStaleReversedFiles(current_, followLinkedAudio(current_, snapshot));
    // Measured from the snapshot before the undo step, so the steps of a drag or of a snap give
    // what one edit from there would.
    const EditorSnapshot& base = undo_.back();
    if (stepTail_.empty() && samePlacements(base, followed)) {
        replaceState(followed);
        return;
    }
    TailResult tail = endWithMainTrack(base, followed, stepTail_);
    const bool touched = !stepTail_.empty() || !tail.cut.empty();
    stepTail_ = std::move(tail.cut);
    if (!touched) {
        replaceState(followed);
        return;
    }
    // A clip the rule took out leaves the selection.
    const QStringList removed = stepTail_.removedIds();
    const auto gone = [&removed](const SelectionRef& ref) { return ref.id && removed.contains(*ref.id); };
    if (primary_ && gone(*primary_)) primary_.reset();
    additional_.erase(std::remove_if(additional_.begin(), additional_.end(), gone), additional_.end());
    replaceState(followed.withDocument(std::move(tail.document)));
}

void EditorController::commitFromDocument(ReelDocument document, const std::optional<QString>& key) {
    commit(current_.withDocument(std::move(document)), key);
}

void EditorController::commitReel(ReelDraft draft, const std::optional<QString>& key) {
    commit(current_.withDraft(std::move(draft)), key);
}

void EditorController::applyDocumentChange(const DocumentItem& item, const std::optional<QString>& key) {
    commitFromDocument(replaceDocumentItem(document(), item), key);
}

void EditorController::undo() {
    if (disposed_ || undo_.empty()) return;
    redo_.push_back(current_);
    lastKey_.reset();
    stepTail_ = TailCut{};
    const EditorSnapshot previous = undo_.back();
    undo_.pop_back();
    replaceState(previous);
}

void EditorController::redo() {
    if (disposed_ || redo_.empty()) return;
    undo_.push_back(current_);
    lastKey_.reset();
    stepTail_ = TailCut{};
    const EditorSnapshot next = redo_.back();
    redo_.pop_back();
    replaceState(next);
}

void EditorController::replaceState(const EditorSnapshot& snapshot) {
    const EditorSnapshot before = current_;
    if (tracksFit(snapshot.document())) {
        current_ = snapshot;
    } else {
        ReelDocument ensured = snapshot.document().ensureTracks();
        current_ = ensured == snapshot.document() ? snapshot : snapshot.withDocument(std::move(ensured));
    }
    // A move of an overlay clip keeps every piece where it was: only the length may change.
    if (mainTrackCache_ && samePlacements(before, current_)) {
        mainTrackCache_->minLengthMs = current_.document().contentEndMs();
    } else {
        mainTrackCache_.reset();
        ++mainTrackSerial_;
    }
    insertPreview_.reset();
    restartAutosave();
    runConsistencyCheck();
    notify();
}

const MainTrack& EditorController::mainTrack() const {
    if (!mainTrackCache_) mainTrackCache_ = MainTrack::build(draft(), document());
    return *mainTrackCache_;
}

void EditorController::notify() { Q_EMIT changed(); }

void EditorController::runConsistencyCheck() const {
    const ConsistencyHandler& handler = consistencyHandler();
#ifdef NDEBUG
    if (!handler) return;
#endif
    const QStringList problems = checkSnapshotConsistency(current_, mainTrackCache_);
    if (problems.isEmpty()) return;
    if (handler) {
        handler(problems);
    } else {
        log().warning(QStringLiteral("inconsistent edit: ") + problems.join(QStringLiteral("; ")));
    }
}

// ---- marks ----

void EditorController::setInMark(qint64 ms) {
    inMark_ = ms;
    if (outMark_ && *outMark_ <= ms) outMark_.reset();
    notify();
}

void EditorController::setOutMark(qint64 ms) {
    outMark_ = ms;
    if (inMark_ && *inMark_ >= ms) inMark_.reset();
    notify();
}

void EditorController::clearMarks() {
    if (!inMark_ && !outMark_) return;
    inMark_.reset();
    outMark_.reset();
    notify();
}

std::optional<std::pair<qint64, qint64>> EditorController::markedRange() const {
    if (!inMark_ && !outMark_) return std::nullopt;
    const qint64 length = mainTrack().durationMs();
    const qint64 from = std::clamp<qint64>(inMark_.value_or(0), 0, length);
    const qint64 to = std::clamp<qint64>(outMark_.value_or(length), 0, length);
    if (to <= from) return std::nullopt;
    return std::make_pair(from, to);
}

// ---- preferences and the insert preview ----

void EditorController::adoptPreferences(bool mainMagnet, bool linkage) {
    mainMagnet_ = mainMagnet;
    linkage_ = linkage;
}

void EditorController::setMainMagnet(bool on) {
    mainMagnet_ = on;
    if (on && !document().gaps.empty() && !disposed_) {
        commitFromDocument(document().copyWith({.gaps = std::vector<std::pair<QString, qint64>>{}}));
        return;
    }
    notify();
}

void EditorController::setInsertPreview(const std::optional<InsertPreview>& preview) {
    if (preview == insertPreview_) return;
    insertPreview_ = preview;
    notify();
}

// ---- saving ----

void EditorController::restartAutosave() {
    if (disposed_) return;
    autosave_->start();
    if (!inFlight_) setSaveState(current_.isSameAs(stored_) ? SaveState::saved : SaveState::pending);
}

void EditorController::setSaveState(SaveState state, const QString& error) {
    if (state == saveState_ && error == saveError_) return;
    saveState_ = state;
    saveError_ = error;
    Q_EMIT saveStateChanged();
}

QFuture<void> EditorController::saveNow() {
    autosave_->stop();
    if (disposed_) return finishedFuture();
    if (inFlight_) {
        // One write at a time: the edits made meanwhile go out in one more save when it ends.
        followUpWanted_ = true;
        if (!followUpPromise_) {
            followUpPromise_ = std::make_shared<QPromise<void>>();
            followUpPromise_->start();
        }
        return followUpPromise_->future();
    }
    if (current_.isSameAs(stored_)) {
        setSaveState(SaveState::saved);
        return finishedFuture();
    }
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const QFuture<void> done = promise->future();
    const EditorSnapshot snapshot = current_;
    inFlight_ = snapshot;
    savePromise_ = promise;
    setSaveState(SaveState::saving);
    QFuture<void> write;
    try {
        write = repository_.saveEdit(snapshot.draft(), snapshot.document());
    } catch (...) {
        write = QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    write.then(this, [this, snapshot, promise](QFuture<void> finished) {
        std::exception_ptr error;
        try {
            finished.waitForFinished();
        } catch (...) {
            error = std::current_exception();
        }
        inFlight_.reset();
        savePromise_.reset();
        if (!error) {
            stored_ = snapshot;
        } else {
            log().warning(QStringLiteral("saving reel ") + snapshot.draft().id + QStringLiteral(" failed"),
                          describeError(error));
        }
        const bool followUp = followUpWanted_;
        auto followUpPromise = std::move(followUpPromise_);
        followUpWanted_ = false;
        followUpPromise_.reset();
        if (error) {
            setSaveState(SaveState::failed, describeError(error));
            promise->setException(error);
        } else {
            setSaveState(current_.isSameAs(stored_) ? SaveState::saved : SaveState::pending);
        }
        promise->finish();
        if (followUp) {
            QFuture<void> next = saveNow();
            if (followUpPromise) {
                next.then([followUpPromise](QFuture<void> f) {
                        try {
                            f.waitForFinished();
                        } catch (...) {
                            followUpPromise->setException(std::current_exception());
                        }
                        followUpPromise->finish();
                    });
            }
        } else if (followUpPromise) {
            followUpPromise->finish();
        }
    });
    return done;
}

void EditorController::dispose() {
    if (disposed_) return;
    autosave_->stop();
    const bool unsaved = !current_.isSameAs(stored_) && !(inFlight_ && inFlight_->isSameAs(current_));
    disposed_ = true;
    if (unsaved) {
        // One job on the database worker with plain values: it needs neither this controller nor
        // an event loop, and the database runs it before it closes.
        const QString reelId = current_.draft().id;
        QFuture<void> write;
        try {
            write = repository_.saveEdit(current_.draft(), current_.document());
        } catch (...) {
            write = QtFuture::makeExceptionalFuture<void>(std::current_exception());
        }
        if (QCoreApplication* app = QCoreApplication::instance()) {
            write.then(app, [reelId](QFuture<void> finished) {
                try {
                    finished.waitForFinished();
                } catch (...) {
                    log().warning(QStringLiteral("saving reel ") + reelId + QStringLiteral(" on close failed"),
                                  describeError(std::current_exception()));
                }
            });
        }
    }
    disconnect(this, &EditorController::changed, nullptr, nullptr);
    disconnect(this, &EditorController::saveStateChanged, nullptr, nullptr);
}

}  // namespace cutloom
