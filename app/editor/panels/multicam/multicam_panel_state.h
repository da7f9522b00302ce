#pragma once
// The multicam panel's state and its two long actions: adding angles (the angle picker, then the
// sound sync of every chosen source against the master, written as the reel's multicam group) and
// the auto-switch (the angles' levels per 500 ms, the loudest-angle plan, applied through the
// controller as one undo step). It holds the project's sources and a cache of their sound at
// 8000 Hz, filled on first use and dropped with the state.
//
// UI thread; decoding runs as FFmpeg child processes, each sync offset on a worker whose result
// comes back through a QFutureWatcher this state owns. Work still running when the state goes is
// dropped: the group and the switches change only while the state lives.

#include "app/analysis/multicam_sync.h"
#include "app/editor/panels/sound_panel_services.h"
#include "app/model/source_adjustments.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace cutloom {

class EditorController;

// "B +1.50 s, C -0.70 s": each angle's title (its id when unknown), its offset in seconds with two
// decimals and a sign ("+" for zero too).
QString syncedAnglesText(const std::vector<std::pair<QString, qint64>>& offsets,
                         const std::function<QString(const QString&)>& titleOf);

class MulticamPanelState : public QObject {
    Q_OBJECT
public:
    struct Services {
        SoundPanelServices sound;
        // Runs the work and shows its failure as an error notice; true when it succeeded.
        std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice;
        // Shows the angle picker with the candidates: the ticked ids in tick order, none when cancelled.
        std::function<QFuture<std::optional<QStringList>>(const std::vector<MediaAsset>& candidates)> pickAngles;
    };

    MulticamPanelState(EditorController& controller, QString segmentId, Services services, QObject* parent = nullptr);

    bool busy() const { return busy_; }
    const std::optional<QString>& status() const { return status_; }
    // The project's sources, oldest first; empty until loaded.
    const std::vector<MediaAsset>& assets() const { return assets_; }
    const MediaAsset* asset(const QString& id) const;
    // The asset's title, or the id when the asset is unknown or has no title.
    QString displayTitle(const QString& id) const;
    // The reel segment the panel is for; none when the draft has no segment with its id.
    std::optional<ReelSegment> segment() const;

    // Loads the project's media assets of the controller's reel; replaces the source map when they
    // arrive.
    void loadAssets();
    // The picker with the other sources that have a picture and a length; the chosen ones are
    // synced. Fails before the picker when the segment is gone (not shown as a notice).
    QFuture<void> addAngles();
    // Cuts the reel's grouped pieces to the loudest angle. Fails at once without a group.
    QFuture<void> runAutoSwitch();

    // The source's sound at 8000 Hz, decoded once per state. Fails for an id not among the sources,
    // and with the source's title in the message when decoding fails.
    QFuture<PcmBuffer> anglePcm(const QString& sourceId);
    // Syncs the chosen sources against the segment's source and replaces the group with them, in
    // the given order. Any failure leaves the group as it was.
    QFuture<void> syncAngles(const QStringList& sourceIds);

Q_SIGNALS:
    void changed();

private:
    QFuture<void> syncFrom(PcmBuffer master, QString masterId, QStringList ids, int index,
                           std::shared_ptr<std::vector<std::pair<QString, qint64>>> offsets);
    QFuture<void> levelsFrom(MulticamSync group, QStringList ids, int index, std::shared_ptr<std::vector<AngleLevels>> table);
    QFuture<bool> guarded(std::function<QFuture<void>()> work);
    void setBusy(bool busy, std::optional<QString> status);

    QPointer<EditorController> controller_;
    QString segmentId_;
    Services services_;
    bool busy_ = false;
    std::optional<QString> status_;
    std::vector<MediaAsset> assets_;
    QHash<QString, PcmBuffer> pcm_;
};

}  // namespace cutloom
