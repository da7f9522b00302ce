/*
 * Runs the multicam jobs as chains of futures: lining up chosen sources with the segment's own by
 * their sound, and cutting the reel to the loudest angle. Each job sets the busy flag, runs its
 * work through guarded and clears the flag when that finishes. The work takes one id at a time by
 * calling itself with the next index, collects results in a shared vector and gives them to the
 * controller after the last. Both jobs share the decoded sound cached in pcm_. Continuations that
 * touch members use this object as their context, so they run on its thread.
 */
#include "app/editor/panels/multicam/multicam_panel_state.h"

#include "app/core/app_failure.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/worker_watch.h"
#include "app/l10n/localizations.h"

#include <QLoggingCategory>
#include <stdexcept>

namespace cutloom {

namespace {

Q_LOGGING_CATEGORY(lcMulticam, "cutloom.multicam")

template <typename T>
QFuture<T> failed(const std::exception& error) {
    // Only the message is carried over. The error arrives as a base reference, and copying it as
    // std::exception would lose its real type and text.
    return QtFuture::makeExceptionalFuture<T>(std::make_exception_ptr(std::runtime_error(error.what())));
}

}  // namespace

QString syncedAnglesText(const std::vector<std::pair<QString, qint64>>& offsets,
                         const std::function<QString(const QString&)>& titleOf) {
    QStringList parts;
    for (const auto& [id, ms] : offsets) {
        const QString seconds = QString::number(double(ms) / 1000.0, 'f', 2);
        // The number brings its own minus but no plus, so one is added from zero up: 1500 ms reads
        // "+1.50 s", -250 ms "-0.25 s" and 0 "+0.00 s".
        parts << titleOf(id) + QLatin1Char(' ') + (ms >= 0 ? QStringLiteral("+") : QString()) + seconds +
                     QStringLiteral(" s");
    }
    return parts.join(QStringLiteral(", "));
}

MulticamPanelState::MulticamPanelState(EditorController& controller, QString segmentId, Services services,
                                       QObject* parent)
    : QObject(parent), controller_(&controller), segmentId_(std::move(segmentId)), services_(std::move(services)) {}

const MediaAsset* MulticamPanelState::asset(const QString& id) const {
    for (const MediaAsset& a : assets_) {
        // Points into assets_, so it holds only until loadAssets replaces the list; do not keep it
        // across an asynchronous step.
        if (a.id == id) return &a;
    }
    return nullptr;
}

QString MulticamPanelState::displayTitle(const QString& id) const {
    const MediaAsset* a = asset(id);
    // A source that is unknown, not loaded yet or untitled shows its id, so the label is not left
    // blank.
    return a != nullptr && !a->title.isEmpty() ? a->title : id;
}

// Returns a copy, so callers can go on using it while the draft changes.
std::optional<ReelSegment> MulticamPanelState::segment() const {
    if (!controller_) return std::nullopt;
    for (const ReelSegment& s : controller_->draft().segments) {
        if (s.id == segmentId_) return s;
    }
    return std::nullopt;
}

void MulticamPanelState::loadAssets() {
    if (!controller_ || !services_.sound.assetsOf) return;
    services_.sound.assetsOf(controller_->draft().projectId)
        .then(this,
              [this](const QList<MediaAsset>& assets) {
                  assets_.assign(assets.begin(), assets.end());
                  Q_EMIT changed();
              })
        .onFailed(this, [](const std::exception& error) {
            // A failure is only logged: the list stays as it was and no changed signal is sent.
            qCWarning(lcMulticam, "The project's sources could not be loaded: %s", error.what());
        });
}

void MulticamPanelState::setBusy(bool busy, std::optional<QString> status) {
    busy_ = busy;
    // No status means keep the current line, so the result text written by a finished job stays
    // when the busy flag is cleared.
    if (status) status_ = std::move(status);
    Q_EMIT changed();
}

// Without a notice service a failure becomes false, so the continuation that clears the busy flag
// still runs.
QFuture<bool> MulticamPanelState::guarded(std::function<QFuture<void>()> work) {
    if (services_.runWithErrorNotice) return services_.runWithErrorNotice(std::move(work));
    return work().then([] { return true; }).onFailed([] { return false; });
}

QFuture<PcmBuffer> MulticamPanelState::anglePcm(const QString& sourceId) {
    // Each source is decoded once, and later jobs get the same shared, unchangeable samples.
    const auto cached = pcm_.constFind(sourceId);
    if (cached != pcm_.constEnd()) return QtFuture::makeReadyFuture(*cached);
    const MediaAsset* source = asset(sourceId);
    if (source == nullptr) {
        return QtFuture::makeExceptionalFuture<PcmBuffer>(std::make_exception_ptr(
            AppFailure(QStringLiteral("The source %1 is not among the project's media").arg(sourceId))));
    }
    if (!services_.sound.decodePcm) {
        return QtFuture::makeExceptionalFuture<PcmBuffer>(
            std::make_exception_ptr(std::logic_error("No sound decoder was given to the multicam panel")));
    }
    // Taken now, because the asset list may have changed by the time decoding fails.
    const QString title = displayTitle(sourceId);
    // Every angle is decoded at the same rate, so their samples can be compared directly.
    return services_.sound.decodePcm(source->localPath, kMulticamSampleRate)
        .then(this,
              [this, sourceId](std::vector<float> samples) {
                  PcmBuffer buffer = std::make_shared<const std::vector<float>>(std::move(samples));
                  pcm_.insert(sourceId, buffer);
                  return buffer;
              })
        .onFailed(this, [title](const std::exception& error) -> PcmBuffer {
            // The angle's own title leads, so the notice says which camera could not be read.
            throw AppFailure(unreadableSoundText(title, error));
        });
}

QFuture<void> MulticamPanelState::syncAngles(const QStringList& sourceIds) {
    const std::optional<ReelSegment> master = segment();
    if (!master) {
        return failed<void>(std::logic_error("The multicam panel's segment is not in the reel"));
    }
    const QString masterId = master->assetId;
    auto offsets = std::make_shared<std::vector<std::pair<QString, qint64>>>();
    // The continuation returns a future itself; unwrap flattens the two, so the result finishes
    // only when the whole chain has, and carries its error.
    return anglePcm(masterId)
        .then(this,
              [this, masterId, sourceIds, offsets](PcmBuffer pcm) {
                  return syncFrom(std::move(pcm), masterId, sourceIds, 0, offsets);
              })
        .unwrap();
}

QFuture<void> MulticamPanelState::syncFrom(PcmBuffer master, QString masterId, QStringList ids, int index,
                                           std::shared_ptr<std::vector<std::pair<QString, qint64>>> offsets) {
    // The group is set only after every id has an offset, so a source that fails on the way leaves
    // the existing group alone.
    if (index >= ids.size()) {
        if (controller_) controller_->setMulticamGroup(MulticamSync{masterId, *offsets});
        status_ = defaultLocalizations()->synced(
            syncedAnglesText(*offsets, [this](const QString& id) { return displayTitle(id); }));
        Q_EMIT changed();
        return QtFuture::makeReadyFuture();
    }
    const QString id = ids.at(index);
    return anglePcm(id)
        .then(this,
              [this, master](PcmBuffer angle) {
                  // The worker holds its own references to both buffers and uses no members, so
                  // the comparison can run off this object's thread.
                  return runOnWorker<qint64>(this, [master, angle] { return multicamSyncOffset(*master, *angle); });
              })
        .unwrap()
        .then(this,
              [this, master, masterId, ids, index, offsets, id](qint64 offset) {
                  // The ids are handled strictly in turn, so the offsets keep the order in which
                  // the angles were chosen.
                  offsets->emplace_back(id, offset);
                  return syncFrom(master, masterId, ids, index + 1, offsets);
              })
        .unwrap();
}

QFuture<void> MulticamPanelState::addAngles() {
    const std::optional<ReelSegment> selected = segment();
    if (!selected) {
        qCWarning(lcMulticam, "Add angles: the segment %s is not in the reel", qPrintable(segmentId_));
        return failed<void>(std::logic_error("The multicam panel's segment is not in the reel"));
    }
    std::vector<MediaAsset> candidates;
    for (const MediaAsset& a : assets_) {
        // The segment's own source is the master that the others are measured against, so it is
        // not offered.
        if (a.id == selected->assetId) continue;
        // A source without a known width counts as 0 and is left out, as is one shorter than a
        // millisecond.
        if (a.width.value_or(0) >= 1 && a.durationMs >= 1) candidates.push_back(a);
    }
    if (!services_.pickAngles) return QtFuture::makeReadyFuture();
    return services_.pickAngles(candidates)
        .then(this,
              [this](const std::optional<QStringList>& chosen) -> QFuture<void> {
                  // A dismissed dialog and an empty choice both end here, before the busy flag is
                  // set, so there is nothing to clear.
                  if (!chosen || chosen->isEmpty()) return QtFuture::makeReadyFuture();
                  setBusy(true, defaultLocalizations()->syncingAudio());
                  const QStringList ids = *chosen;
                  return guarded([this, ids] { return syncAngles(ids); }).then(this, [this](bool) {
                      setBusy(false, std::nullopt);
                  });
              })
        .unwrap();
}

QFuture<void> MulticamPanelState::runAutoSwitch() {
    if (!controller_ || !controller_->document().multicamSync) {
        qCWarning(lcMulticam, "Auto-switch without a multicam group");
        return failed<void>(std::logic_error("The reel has no multicam group"));
    }
    // A copy, so the job keeps the same ids and offsets if the group is changed or removed while
    // the sound is decoded.
    const MulticamSync group = *controller_->document().multicamSync;
    setBusy(true, defaultLocalizations()->angleLevelsComparing());
    return guarded([this, group] {
               return levelsFrom(group, group.angleIds(), 0, std::make_shared<std::vector<AngleLevels>>());
           })
        .then(this, [this](bool) { setBusy(false, std::nullopt); });
}

QFuture<void> MulticamPanelState::levelsFrom(MulticamSync group, QStringList ids, int index,
                                             std::shared_ptr<std::vector<AngleLevels>> table) {
    if (index >= ids.size()) {
        // If the controller has gone in the meantime, nothing is cut and the status reports 0.
        const int count = controller_ ? controller_->autoSwitchAngles(multicamLoudestAngles(*table)) : 0;
        status_ = defaultLocalizations()->angleCutsMade(count);
        Q_EMIT changed();
        return QtFuture::makeReadyFuture();
    }
    const QString id = ids.at(index);
    return anglePcm(id)
        .then(this,
              [this, group, ids, index, table, id](PcmBuffer pcm) {
                  // The master is the time base, so its offset is 0; the others use the offset
                  // stored when they were synced.
                  const qint64 offset = id == group.masterId ? 0 : group.offsetOf(id);
                  // Each angle's levels are shifted by its offset before they are stored, so
                  // multicamLoudestAngles gets tables on the master's time.
                  table->push_back({id, alignedLevels(rmsWindows(*pcm), offset)});
                  return levelsFrom(group, ids, index + 1, table);
              })
        .unwrap();
}

}  // namespace cutloom
