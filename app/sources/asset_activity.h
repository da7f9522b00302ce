#pragma once
// What is happening to each source of this run: its copy into the project or its analysis is
// queued or running, or the last one ended in a failure (with the text to show and whether it was
// the copy). Media import writes it as its jobs start and end; the source tiles read it, so a tile
// spins only while work is really under way and shows a failure with a retry otherwise. The start's
// clean-up marks what an earlier run left unfinished. Nothing is stored: a new run starts empty.
//
// UI thread only.

#include "app/core/provider_container.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <optional>

namespace cutloom {

class AssetActivity : public QObject {
    Q_OBJECT
public:
    enum class Phase { copying, analysing, failed };
    struct State {
        Phase phase = Phase::analysing;
        // The failure's display text (failed only).
        QString error;
        // The failure was the copy's: the source's file was never finished.
        bool copyFailed = false;
        bool operator==(const State&) const = default;
    };

    explicit AssetActivity(QObject* parent = nullptr);

    // None: nothing of this run is known about the source.
    std::optional<State> stateOf(const QString& assetId) const;
    bool isBusy(const QString& assetId) const;

    void setCopying(const QString& assetId);
    void setAnalysing(const QString& assetId);
    void setFailed(const QString& assetId, const QString& error, bool copyFailed);
    // Marks a failure only when nothing of this run is known yet (the start's clean-up, which must
    // not overwrite a job that began meanwhile).
    void markUnfinished(const QString& assetId, const QString& error, bool copyFailed);
    void clear(const QString& assetId);

Q_SIGNALS:
    void changed(const QString& assetId);

private:
    void put(const QString& assetId, const State& state);

    QHash<QString, State> states_;
};

extern const Provider<AssetActivity> assetActivityProvider;

}  // namespace cutloom
