/*
 * Keeps one state per source in a hash and announces changes by source id. The setters go through
 * put, which drops repeats, so listeners hear only of real changes and then ask stateOf for the
 * details. A source without an entry is unknown, not idle or failed.
 */
#include "app/sources/asset_activity.h"

#include "app/core/shared_qobject.h"

namespace cutloom {

AssetActivity::AssetActivity(QObject* parent) : QObject(parent) {}

std::optional<AssetActivity::State> AssetActivity::stateOf(const QString& assetId) const {
    const auto it = states_.constFind(assetId);
    if (it == states_.constEnd()) return std::nullopt;
    return *it;
}

// Copying and analysing are busy; failed and unknown are not.
bool AssetActivity::isBusy(const QString& assetId) const {
    const auto state = stateOf(assetId);
    return state && state->phase != Phase::failed;
}

void AssetActivity::put(const QString& assetId, const State& state) {
    const auto it = states_.constFind(assetId);
    if (it != states_.constEnd() && *it == state) return;
    // Stored before the signal, so that a listener asking stateOf gets the new state.
    states_.insert(assetId, state);
    Q_EMIT changed(assetId);
}

void AssetActivity::setCopying(const QString& assetId) { put(assetId, State{Phase::copying, QString(), false}); }

void AssetActivity::setAnalysing(const QString& assetId) { put(assetId, State{Phase::analysing, QString(), false}); }

void AssetActivity::setFailed(const QString& assetId, const QString& error, bool copyFailed) {
    put(assetId, State{Phase::failed, error, copyFailed});
}

void AssetActivity::markUnfinished(const QString& assetId, const QString& error, bool copyFailed) {
    // Any entry blocks the mark, an earlier failure as much as a running job.
    if (states_.contains(assetId)) return;
    setFailed(assetId, error, copyFailed);
}

void AssetActivity::clear(const QString& assetId) {
    // Clearing an unknown source stays silent.
    if (states_.remove(assetId) > 0) Q_EMIT changed(assetId);
}

const Provider<AssetActivity> assetActivityProvider(QStringLiteral("assetActivityProvider"), [](ProviderRef&) {
    return sharedQObject(new AssetActivity());
});

}  // namespace cutloom
