#pragma once
// The video scopes of the grading tab: histogram, luma waveform or vectorscope of the frame under
// the playhead as the render grades it (the clip's adjustments, the reel's grade and its LUT).
//
// ScopesPanelState waits 350 ms after the last change of the document or the playhead, grabs a
// 240-px frame (reused within the same 100 ms of the same file), and counts on a worker thread.
// Refreshes are numbered: only the newest one started may set what is shown, so a slow grab of a
// frame the playhead has left never overwrites newer scopes. The grade and LUT are baked into one
// table only when gradePreviewKey changes. Everything outside (the asset lookup, the grab, reading
// the LUT file) comes in through Services. UI thread only, except the counting.
//
// ScopesPainter paints the counts (black stays on the left in every page direction).

#include "app/data/rows.h"
#include "app/model/enums.h"
#include "app/model/main_track.h"
#include "app/render/cube_lut.h"
#include "app/render/frame_grab.h"
#include "app/render/video_scopes.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QPushButton;
class QTimer;
class QLabel;

namespace cutloom {

class EditorController;

struct ScopesPainter {
    std::shared_ptr<const ScopeData> data;
    int mode = 0;  // 0 histogram, 1 waveform, any other vectorscope
    bool shouldRepaint(const ScopesPainter& previous) const { return data != previous.data || mode != previous.mode; }
    void paint(QPainter& painter, const QSizeF& size) const;
};

// The placement measured at a reel time: from the last back to the second, the first whose start
// plus its transition overlap is at or before the time; else the first. None without placements.
std::optional<MainTrackPlacement> scopedPlacement(const std::vector<MainTrackPlacement>& placements, qint64 reelMs);
// "path@tenths": positions within the same 100 ms of a file share one grab.
QString scopeFrameKey(const QString& path, qint64 sourceMs);
// The clip's colour matrix, or none when its adjustments are neutral.
std::optional<ColorMatrix> scopeColorMatrix(const SourceAdjustments& adjustments);

class ScopesPanelState : public QObject {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 350;

    struct Services {
        std::function<QFuture<std::optional<MediaAsset>>(const QString& assetId)> findAsset;
        std::function<QFuture<RawFrame>(const QString& path, qint64 sourceMs)> grab;
        // The text of the LUT file, none when it cannot be read.
        std::function<std::optional<QString>(const QString& path)> readLut;
    };

    ScopesPanelState(EditorController* controller, Services services, QObject* parent = nullptr);

    void setPlayheadMs(qint64 ms);
    qint64 playheadMs() const { return playheadMs_; }
    // Cancels a pending refresh and starts the 350-ms wait again.
    void schedule();
    // Runs the refresh step now (what the timer's expiry does); its completion.
    QFuture<void> refresh();

    const std::shared_ptr<const ScopeData>& data() const { return data_; }
    const std::optional<QString>& status() const { return status_; }
    QTimer* timer() const { return timer_; }
    int grabs() const { return grabs_; }
    int bakes() const { return bakes_; }
    int computations() const { return computations_; }
    // The matrix handed to the last computation.
    const std::optional<ColorMatrix>& lastMatrix() const { return lastMatrix_; }

Q_SIGNALS:
    void changed();

private:
    void fail(int number, const QString& text);

    QPointer<EditorController> controller_;
    Services services_;
    qint64 playheadMs_ = 0;
    QTimer* timer_;
    std::shared_ptr<const ScopeData> data_;
    std::optional<QString> status_;
    QString frameKey_;
    RawFrame frame_;
    // The baked table and the key it was baked for.
    std::optional<QString> lutKey_;
    std::shared_ptr<const std::optional<CubeLut>> lut_;
    int started_ = 0;
    int grabs_ = 0;
    int bakes_ = 0;
    int computations_ = 0;
    std::optional<ColorMatrix> lastMatrix_;
};

class ScopesPanel : public QWidget {
    Q_OBJECT
public:
    ScopesPanel(EditorController* controller, ScopesPanelState::Services services, QWidget* parent = nullptr);

    ScopesPanelState* state() const { return state_; }
    ScopeMode mode() const { return mode_; }
    void setMode(ScopeMode mode);
    QList<QPushButton*> modeButtons() const { return modeButtons_; }
    QWidget* box() const;
    // The text shown in the box while there is no data.
    QString boxText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    class Box;
    ScopesPanelState* state_;
    ScopeMode mode_ = ScopeMode::histogram;
    QList<QPushButton*> modeButtons_;
    Box* box_;
};

}  // namespace cutloom
