// The editor screen's session: set-up, loading the reel and creating its controller, following
// the controller and the player (hover preview, speed curves, loops), the screen's derived inputs
// (caption lines, waveforms), the four editor preferences and the disposal in a fixed order.

#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/logging.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/editor/preview/main_track_playlist.h"
#include "app/editor/timeline/editor_screen_layers.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/model/speed_curve.h"
#include "app/tools/tool_locator.h"
#include "app/tools/tool_providers.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace cutloom {

namespace {

// A paused hover preview restarts this close to its end (the player stops just short of it).
constexpr qint64 kPausedPreviewEndMs = 120;
// A speed curve's rate is handed to the player only when it moved this far (relative).
constexpr double kRateChangeThreshold = 0.05;
constexpr double kLowestPlayerRate = 0.1;
constexpr double kHighestPlayerRate = 8.0;

// Runs `next` with the future's value on the context's thread, always from its event loop: a future
// that is already done when this is called (a fast database worker) still answers after the caller
// returns, so the screen that asked has shown its loading view first. A failure (of the future or
// of `next`) goes to `failed`. Nothing runs when the context is gone.
template <typename T, typename Next, typename Failed>
void continueWith(QFuture<T> future, QObject* context, Next next, Failed failed) {
    auto steps = std::make_shared<std::pair<Next, Failed>>(std::move(next), std::move(failed));
    // The hop goes through the application object (it outlives every screen); whether the context
    // is still there is asked on its own thread.
    future.then(QtFuture::Launch::Sync, [target = QPointer<QObject>(context), steps](QFuture<T> done) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, steps, done]() mutable {
                if (!target) return;
                try {
                    // A failed future also counts as cancelled: its own error goes first.
                    done.waitForFinished();
                    if (done.isCanceled() && done.resultCount() == 0) {
                        throw CancelledFailure(QStringLiteral("Loading the reel was cancelled"));
                    }
                    if constexpr (std::is_void_v<T>) {
                        steps->first();
                    } else {
                        steps->first(done.result());
                    }
                } catch (...) {
                    steps->second(std::current_exception());
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace

// ---------------------------------------------------------------- set-up and loading

void EditorScreenState::attachSession(ProviderContainer* container, QString projectId, QString reelId,
                                      std::unique_ptr<PlayerController> player) {
    container_ = container;
    projectId_ = std::move(projectId);
    reelId_ = std::move(reelId);
    player_ = std::move(player);
    // Marker jumps (and every other playhead move of the screen) load the preview there.
    QPointer<EditorScreenState> self(this);
    seek_ = [self](qint64 ms) {
        if (self) self->seekTo(ms);
    };
}

EditorScreenState::~EditorScreenState() {
    if (!disposed_) dispose();
}

void EditorScreenState::setUp() {
    if (audioCache_) throw std::logic_error("the editor screen's session is set up once");
    QPointer<EditorScreenState> self(this);
    ProviderContainer* container = container_;
    PreviewAudioCache::PathProducer ffmpeg = [self, container]() -> std::optional<QString> {
        if (!self || !container) return std::nullopt;
        return self->readIfMounted<QString>([container]() -> std::optional<QString> {
            return container->read(toolLocatorProvider)->find(Tool::ffmpeg);
        });
    };
    PreviewAudioCache::PathProducer folder = [self, container]() -> std::optional<QString> {
        if (!self || !container) return std::nullopt;
        return self->readIfMounted<QString>([container]() -> std::optional<QString> {
            return QDir(container->read(appPathsProvider)->supportDir).filePath(QStringLiteral("cache/voice"));
        });
    };
    // The overlay and audio players of the preview (a test may have given stand-ins).
    if (!layerPools_) layerPools_ = createPreviewPlayerPools();
    audioCache_ = new PreviewAudioCache(std::move(ffmpeg), std::move(folder), this);
    // A finished rendering is heard at once.
    connect(audioCache_, &PreviewAudioCache::changed, this, &EditorScreenState::syncPreviewLayers);

    loadReel();

    if (PlayerController* player = player_.get()) {
        connect(player, &PlayerController::positionChanged, this, [this] { followPlayer(); });
        connect(player, &PlayerController::gapClockChanged, this, [this] { followPlayer(); });
        connect(player, &PlayerController::playingChanged, this, [this] {
            syncPreviewLayers();
            loopInsertPreview();
        });
    }
}

QFuture<void> EditorScreenState::loadReel() {
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> finished = done->future();
    reelMissing_ = false;
    loadError_.reset();

    QPointer<EditorScreenState> self(this);
    // Whether the flow may go on after a wait: the screen is still shown.
    const auto stillShown = [self] { return self && self->mounted_ && !self->disposed_; };
    // A failed load shows its text (the screen offers the way back) instead of waiting for ever.
    const auto failed = [self, done](std::exception_ptr error) {
        if (self && self->mounted_ && !self->disposed_) {
            self->loadError_ = describeError(error);
            Q_EMIT self->changed();
        }
        done->finish();
    };

    struct Loaded {
        ReelDraft draft;
        ReelDocument document;
        QList<MediaAsset> assets;
        QHash<QString, Transcript> transcripts;
    };
    auto loaded = std::make_shared<Loaded>();

    std::shared_ptr<ReelRepository> reels;
    std::shared_ptr<ProjectRepository> projects;
    std::shared_ptr<TranscriptRepository> transcripts;
    try {
        if (!container_) throw std::logic_error("the editor screen has no services");
        reels = container_->read(reelRepositoryProvider);
        projects = container_->read(projectRepositoryProvider);
        transcripts = container_->read(transcriptRepositoryProvider);
    } catch (...) {
        failed(std::current_exception());
        return finished;
    }

    // The last steps: create the controller, then show the preview at 0.
    const auto finish = [self, done, loaded, stillShown, failed] {
        if (!stillShown()) {
            done->finish();
            return;
        }
        self->onLoaded(loaded->draft, loaded->document, loaded->assets, loaded->transcripts);
        continueWith(
            self->seekTo(0, false), self.data(), [done] { done->finish(); },
            [done](std::exception_ptr) {
                // The reel is open; a preview that could not be loaded shows the player's own error.
                done->finish();
            });
    };

    // The transcripts one asset after the other, from `index` on.
    auto nextTranscript = std::make_shared<std::function<void(qsizetype)>>();
    *nextTranscript = [self, done, loaded, transcripts, stillShown, failed, finish,
                       weakNext = std::weak_ptr<std::function<void(qsizetype)>>(nextTranscript)](qsizetype index) {
        if (!stillShown()) {
            done->finish();
            return;
        }
        if (index >= loaded->assets.size()) {
            finish();
            return;
        }
        const QString assetId = loaded->assets.at(index).id;
        const auto next = weakNext.lock();
        continueWith(
            transcripts->load(assetId), self.data(),
            [loaded, assetId, index, next](const std::optional<Transcript>& transcript) {
                if (transcript) loaded->transcripts.insert(assetId, *transcript);
                if (next) (*next)(index + 1);
            },
            failed);
    };

    continueWith(
        reels->loadDraft(reelId_), this,
        [self, done, loaded, reels, projects, stillShown, failed, nextTranscript](const std::optional<ReelDraft>& draft) {
            if (!stillShown()) {
                done->finish();
                return;
            }
            if (!draft) {
                self->reelMissing_ = true;
                Q_EMIT self->changed();
                done->finish();
                return;
            }
            loaded->draft = *draft;
            continueWith(
                reels->loadReelDocument(self->reelId_), self.data(),
                [self, done, loaded, projects, stillShown, failed, nextTranscript](const ReelDocument& document) {
                    if (!stillShown()) {
                        done->finish();
                        return;
                    }
                    loaded->document = document;
                    continueWith(
                        projects->assetsOf(self->projectId_), self.data(),
                        [loaded, nextTranscript](const QList<MediaAsset>& assets) {
                            loaded->assets = assets;
                            (*nextTranscript)(0);
                        },
                        failed);
                },
                failed);
        },
        failed);
    return finished;
}

void EditorScreenState::onLoaded(const ReelDraft& draft, const ReelDocument& document,
                                 const QList<MediaAsset>& assets, const QHash<QString, Transcript>& transcripts) {
    ReelRepository repository = *container_->read(reelRepositoryProvider);
    auto* controller = new EditorController(EditorSnapshot::create(draft, document), std::move(repository), this);
    ownsController_ = true;
    controller->setAssetDurationLookup(assetDurationLookup());
    connect(controller, &EditorController::changed, this, &EditorScreenState::onControllerChanged);

    // One rebuild for the controller, the assets and the transcripts.
    controller_ = controller;
    for (const MediaAsset& asset : assets) assets_.insert(asset.id, asset);
    for (auto it = transcripts.cbegin(); it != transcripts.cend(); ++it) transcripts_.insert(it.key(), it.value());
    adoptStoredPreferences();
    static const Logger log(QStringLiteral("editor"));
    log.info(QStringLiteral("editor opened reel ") + draft.id);
    Q_EMIT changed();
}

// ---------------------------------------------------------------- following the controller

void EditorScreenState::onControllerChanged() {
    if (disposed_ || !controller_) return;
    Q_EMIT changed();
    if (!controller_) return;
    const std::optional<InsertPreview> preview = controller_->insertPreview();
    if (preview != activeInsertPreview_) playInsertPreview(preview);
    reloadChangedPlaylist();
    syncPreviewLayers();
}

void EditorScreenState::reloadChangedPlaylist() {
    if (disposed_ || !controller_ || !player_ || skimMs_) return;
    // Only a loaded playlist can be out of date; one that is none loads at the next play.
    const std::optional<QList<PlaylistItem>> loaded = player_->playlist();
    if (!loaded) return;
    if (playlistReloading_) {
        // The newest edit is looked at again once the reload under way is done.
        playlistReloadAgain_ = true;
        return;
    }
    const qint64 length = controller_->previewMainTrack().durationMs();
    if (length <= 0) {
        // Nothing is left to show: the old pieces must not go on playing.
        player_->stop();
        return;
    }
    if (*loaded == buildMainTrackPlaylist()) return;
    // The pieces changed under the player: load them again at the playhead (kept within the reel),
    // playing on when it played.
    const qint64 t = std::clamp<qint64>(playheadMs_, 0, length);
    playlistReloading_ = true;
    QPointer<EditorScreenState> self(this);
    loadPreviewAt(t, std::nullopt, t == playheadMs_).then(this, [self](QFuture<void> done) {
        if (!self) return;
        self->playlistReloading_ = false;
        try {
            done.waitForFinished();
        } catch (...) {
            // The player shows its own load error; the next edit tries again.
        }
        if (std::exchange(self->playlistReloadAgain_, false)) self->reloadChangedPlaylist();
    });
}

void EditorScreenState::playInsertPreview(const std::optional<InsertPreview>& preview) {
    const bool wasPlaying = activeInsertPreview_.has_value();
    // A preview that replaces another keeps the playhead noted before the first one.
    if (!wasPlaying && preview) playheadBeforePreview_ = playheadMs_;
    activeInsertPreview_ = preview;
    QPointer<EditorScreenState> self(this);
    if (preview) {
        seekTo(preview->startMs, true).then(this, [self] {
            if (self && !self->activeInsertPreview_ && self->player_) self->player_->stop();
        });
        return;
    }
    if (!wasPlaying) return;
    const qint64 saved = playheadBeforePreview_.value_or(playheadMs_);
    playheadBeforePreview_.reset();
    if (player_) player_->stop();
    const qint64 length = controller_ ? controller_->previewMainTrack().durationMs() : 0;
    seekTo(std::clamp<qint64>(saved, 0, std::max<qint64>(0, length)), false);
}

// ---------------------------------------------------------------- following the player

void EditorScreenState::followPlayer() {
    // While a load of the preview is under way the player's reports belong to the playlist and the
    // place it is leaving: nothing is mapped until it stands where it was sent.
    if (disposed_ || !controller_ || !player_ || skimMs_ || loadsInFlight_ > 0) return;
    const std::optional<qsizetype> index = player_->index();
    if (!index) return;
    // Paused where the last load sent it, the player stands on the frame the playhead shows.
    if (!player_->playing() && sentTo_ && sentTo_->first == *index && std::abs(player_->position() - sentTo_->second) <= 1) {
        return;
    }
    const MainTrack& track = controller_->previewMainTrack();
    const qsizetype k = *index - track.hasLeadingGap();
    if (k >= qsizetype(track.placements.size())) return;
    const std::optional<qint64> gapClock = player_->gapClock();
    qint64 t = 0;
    if (k < 0) {
        t = gapClock.value_or(0);
    } else {
        const MainTrackPlacement& p = track.placements[std::size_t(k)];
        if (gapClock) {
            t = p.startMs + p.lengthMs - p.adjustments.holdMs + *gapClock;
        } else {
            // A reversed file holds exactly the segment: its positions count from the file's start.
            const qint64 f =
                reversedFileFor(p) ? player_->position() : player_->position() - p.segment.startMs;
            t = p.startMs + placementTimeAt(p, double(f));
            const qint64 span = p.spanMs();
            if (p.adjustments.speedCurve != SpeedCurve::none && player_->playing() && span > 0) {
                const double wanted =
                    p.adjustments.speed * speedCurveValueAt(p.adjustments.speedCurve, double(f) / double(span));
                if (std::abs(wanted - currentItemRate_) > kRateChangeThreshold * currentItemRate_) {
                    currentItemRate_ = wanted;
                    if (MediaPlayer* engine = player_->player()) {
                        engine->setSpeed(std::clamp(wanted, kLowestPlayerRate, kHighestPlayerRate));
                    }
                }
            }
        }
    }
    t = std::clamp<qint64>(t, 0, std::max<qint64>(0, track.durationMs()));
    if (t != playheadMs_) {
        playheadMs_ = t;
        Q_EMIT changed();
        syncPreviewLayers();
    }
    if (!disposed_ && player_ && player_->playing()) {
        loopInsertPreview();
        loopMarkedRange();
    }
}

void EditorScreenState::loopInsertPreview() {
    if (disposed_ || !activeInsertPreview_ || insertPreviewRestarting_ || !player_) return;
    const qint64 end = activeInsertPreview_->endMs;
    const qint64 limit = player_->playing() ? end : end - kPausedPreviewEndMs;
    if (playheadMs_ < limit) return;
    insertPreviewRestarting_ = true;
    QPointer<EditorScreenState> self(this);
    seekTo(activeInsertPreview_->startMs, true).then(this, [self](QFuture<void>) {
        if (!self) return;
        self->insertPreviewRestarting_ = false;
        if (!self->activeInsertPreview_ && self->player_) self->player_->stop();
    });
}

void EditorScreenState::loopMarkedRange() {
    if (disposed_ || !loopPlayback_ || !controller_ || loopRestarting_ || activeInsertPreview_) return;
    const std::optional<std::pair<qint64, qint64>> range = controller_->markedRange();
    if (!range) return;
    const auto [in, out] = *range;
    if (playheadMs_ < out) return;
    loopRestarting_ = true;
    QPointer<EditorScreenState> self(this);
    seekTo(in, true).then(this, [self](QFuture<void>) {
        if (self) self->loopRestarting_ = false;
    });
}

// ---------------------------------------------------------------- assets, captions, waveforms

void EditorScreenState::mergeProjectAssets(const QList<MediaAsset>& assets) {
    if (disposed_ || !mounted_) return;
    bool changedAny = false;
    for (const MediaAsset& asset : assets) {
        const auto known = assets_.constFind(asset.id);
        if (known != assets_.cend() && *known == asset) continue;
        assets_.insert(asset.id, asset);
        changedAny = true;
    }
    if (changedAny) Q_EMIT changed();
}

const std::vector<CaptionLine>& EditorScreenState::captionLinesFor() {
    if (!controller_) return captionLines_;
    // The inputs are looked at again only when the edit is another one; a change of the
    // transcripts alone waits for the next edit.
    const EditorSnapshot& now = controller_->current();
    if (captionSnapshot_ && captionSnapshot_->isSameAs(now) && captionInputs_) return captionLines_;
    captionSnapshot_ = now;
    const MainTrack& track = controller_->mainTrack();
    const CaptionTrack& captions = controller_->document().captions;
    // A drag step builds a new main track, but the lines only change with what they are made of.
    if (captionInputs_ && captionInputs_->placements == track.placements && captionInputs_->captions == captions &&
        captionInputs_->transcripts == transcripts_) {
        return captionLines_;
    }
    TranscriptMap transcriptMap;
    transcriptMap.reserve(std::size_t(transcripts_.size()));
    for (auto it = transcripts_.cbegin(); it != transcripts_.cend(); ++it) {
        transcriptMap.emplace_back(it.key(), it.value());
    }
    CaptionLineSet lines = buildCaptionLines(track, captions, transcriptMap);
    captionLines_ = std::move(lines.lines);
    secondCaptionLines_ = std::move(lines.secondLines);
    captionInputs_ = CaptionInputs{track.placements, captions, transcripts_};
    return captionLines_;
}

QHash<QString, WaveformPeaks> EditorScreenState::collectWaveforms() {
    QHash<QString, WaveformPeaks> result;
    if (disposed_ || !controller_ || !container_) return result;

    QHash<QString, const MediaAsset*> assetByPath;
    for (auto it = assets_.cbegin(); it != assets_.cend(); ++it) assetByPath.insert(it->localPath, &*it);

    QStringList paths;
    QSet<QString> seen;
    const auto add = [&paths, &seen](const QString& path) {
        if (path.isEmpty() || seen.contains(path)) return;
        seen.insert(path);
        paths << path;
    };
    for (const ReelSegment& segment : controller_->draft().segments) {
        const auto asset = assets_.constFind(segment.assetId);
        if (asset != assets_.cend()) add(asset->localPath);
    }
    const ReelDocument& document = controller_->document();
    for (const VideoClip& clip : document.videos) {
        if (clip.useAudio) add(clip.path);
    }
    for (const AudioClip& clip : document.audio) add(clip.path);

    std::shared_ptr<WaveformFamily> family;
    try {
        family = container_->read(waveformProvider);
    } catch (...) {
        // Without the waveform service the clips show no waveform.
        return result;
    }

    QHash<WaveformKey, std::shared_ptr<WaveformFamily::Member>> watched;
    for (const QString& path : paths) {
        const MediaAsset* asset = assetByPath.value(path);
        const WaveformKey key{asset ? asset->waveformPath : std::nullopt, path};
        std::shared_ptr<WaveformFamily::Member> member = waveformWatches_.value(key);
        if (!member) {
            member = family->watch(key);
            // A waveform that arrives later shows at once.
            connect(member.get(), &MediaFileMemberBase::changed, this, [this] {
                if (!disposed_ && mounted_) Q_EMIT changed();
            });
        }
        watched.insert(key, member);
        if (const std::shared_ptr<const WaveformPeaks> peaks = member->value()) {
            result.insert(path, *peaks);
            // The level meters read the same peaks.
            const auto known = waveforms_.constFind(path);
            if (known == waveforms_.cend() || !(*known == *peaks)) waveforms_.insert(path, *peaks);
        }
    }
    for (auto it = waveformWatches_.cbegin(); it != waveformWatches_.cend(); ++it) {
        if (!watched.contains(it.key())) QObject::disconnect(it.value().get(), nullptr, this, nullptr);
    }
    waveformWatches_ = std::move(watched);
    return result;
}

// ---------------------------------------------------------------- preferences

void EditorScreenState::storePreference(const QString& key, bool value) {
    if (!container_) return;
    const int write = ++preferenceWrites_;
    pendingPreferences_.insert(key, {write, value});
    QFuture<void> stored;
    try {
        stored = container_->read(settingsControllerProvider)
                     ->set(key, value ? QStringLiteral("true") : QStringLiteral("false"));
    } catch (...) {
        stored = QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    QPointer<EditorScreenState> self(this);
    stored.then(this, [self, key, write](QFuture<void> done) {
        std::optional<QString> failure;
        try {
            done.waitForFinished();
        } catch (...) {
            failure = describeCurrentError();
        }
        if (!self) return;
        if (self->pendingPreferences_.value(key).first == write) self->pendingPreferences_.remove(key);
        if (!failure || !self->mounted_ || self->disposed_) return;
        // The toggle goes back to the stored value; the user learns why.
        const NoticeFunction& notice = self->errorNotice_ ? self->errorNotice_ : self->notice_;
        if (notice) notice(*failure);
        self->adoptStoredPreferences();
        Q_EMIT self->changed();
    });
}

EditorScreenState::EditorPreferences EditorScreenState::editorPreferences() const {
    EditorPreferences preferences;
    if (container_) {
        try {
            const AppSettings& settings = container_->read(settingsControllerProvider)->state();
            preferences.mainMagnet = settings.editorMainMagnet;
            preferences.snapping = settings.editorSnapping;
            preferences.linkage = settings.editorLinkage;
            preferences.skimming = settings.editorSkimming;
        } catch (...) {
            // Without the settings the defaults stand.
        }
    }
    const auto pending = [this](const char* key, bool& value) {
        const auto found = pendingPreferences_.constFind(QString::fromLatin1(key));
        if (found != pendingPreferences_.cend()) value = found->second;
    };
    pending(setting_keys::editorMainMagnet, preferences.mainMagnet);
    pending(setting_keys::editorSnapping, preferences.snapping);
    pending(setting_keys::editorLinkage, preferences.linkage);
    pending(setting_keys::editorSkimming, preferences.skimming);
    return preferences;
}

void EditorScreenState::adoptStoredPreferences() {
    if (!controller_ || disposed_) return;
    const EditorPreferences preferences = editorPreferences();
    controller_->adoptPreferences(preferences.mainMagnet, preferences.linkage);
}

void EditorScreenState::setSkimming(bool on) {
    storePreference(QString::fromLatin1(setting_keys::editorSkimming), on);
    Q_EMIT changed();
    if (!on) scrubTo(std::nullopt);
}

void EditorScreenState::setLinkage(bool on) {
    storePreference(QString::fromLatin1(setting_keys::editorLinkage), on);
    if (controller_) controller_->setLinkage(on);
    Q_EMIT changed();
}

void EditorScreenState::setMainMagnet(bool on) {
    storePreference(QString::fromLatin1(setting_keys::editorMainMagnet), on);
    // Notifies (the screen rebuilds); switching on removes the gaps in one undo step.
    if (controller_) controller_->setMainMagnet(on);
}

void EditorScreenState::setSnapping(bool on) {
    storePreference(QString::fromLatin1(setting_keys::editorSnapping), on);
    Q_EMIT changed();
}

void EditorScreenState::setPreviewMaximised(bool on) {
    if (previewMaximised_ == on) return;
    previewMaximised_ = on;
    Q_EMIT changed();
}

// ---------------------------------------------------------------- disposal

void EditorScreenState::dispose() {
    if (disposed_) return;
    disposed_ = true;
    mounted_ = false;
    if (shuttleTimer_) {
        shuttleTimer_->stop();
        shuttleTimer_->deleteLater();
        shuttleTimer_ = nullptr;
    }
    if (player_) player_->disconnect(this);
    for (auto it = waveformWatches_.cbegin(); it != waveformWatches_.cend(); ++it) {
        QObject::disconnect(it.value().get(), nullptr, this, nullptr);
    }
    waveformWatches_.clear();
    if (audioCache_) audioCache_->dispose();
    if (controller_) {
        controller_->disconnect(this);
        // Hands a pending save to the database worker before anything else closes.
        if (ownsController_) controller_->dispose();
    }
    // The pools' players end before the main player.
    if (layerPools_) layerPools_->dispose();
    if (player_) player_->dispose();
}

}  // namespace cutloom
