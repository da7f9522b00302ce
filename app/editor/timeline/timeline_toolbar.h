#pragma once
// The 40-px strip at the top of the timeline: undo and redo, the split commands and delete, the five
// trim tools, voice-over recording, the editing preferences (main magnet, snapping, linkage,
// skimming) and loop playback as toggles, adding a track, and the zoom (fit and a 2..300 px/s
// slider) always visible at the right end.
//
// The toolbar holds no state of its own: the owner hands in a TimelineToolbarInputs at every
// rebuild (what the controller can undo, redo and delete, the preferences, the zoom) and the
// callbacks that carry the commands out. Always laid out left to right like the rest of the
// timeline. UI thread only.

#include "app/model/enums.h"

#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QMenu;
class QSlider;
class QToolButton;

namespace cutloom {

// "⌘" on macOS, "Ctrl" elsewhere.
QString platformModifierSymbol();

struct TimelineToolbarInputs {
    bool canUndo = false;
    bool canRedo = false;
    bool hasSelection = false;
    TrimTool trimTool = TrimTool::select;
    bool mainMagnet = true;
    bool snapping = true;
    bool linkage = true;
    bool skimming = false;
    bool loop = false;
    // The screen records voice-overs (its recorder exists); off, the voice-over button is disabled.
    bool voiceOver = true;
    double pixelsPerSecond = 60;
    double viewportWidth = 800;
    qint64 reelLengthMs = 0;  // the larger of the main track's placed end and its minimum length
    QString modifierSymbol = platformModifierSymbol();

    bool operator==(const TimelineToolbarInputs&) const = default;
};

struct TimelineToolbarCallbacks {
    std::function<void()> undo;
    std::function<void()> redo;
    // No flag: split at the playhead; true also deletes the part after it, false the part before.
    std::function<void(std::optional<bool> deleteAfter)> split;
    std::function<void()> deleteSelection;
    std::function<void(TrimTool)> trimToolChanged;
    // Without it the voice-over button is disabled.
    std::function<void()> recordVoiceOver;
    std::function<void(bool)> mainMagnetChanged;
    std::function<void(bool)> snappingChanged;
    std::function<void(bool)> linkageChanged;
    std::function<void(bool)> skimmingChanged;
    std::function<void(bool)> loopChanged;
    // A new track of the kind with the id "track-" + microseconds since the epoch.
    std::function<void(TrackKind kind, const QString& id)> addTrack;
    // The new pixels per second (from the slider or the fit).
    std::function<void(double)> zoomChanged;
    // After a fit: the canvas scrolls back to its start.
    std::function<void()> scrollToStart;
};

class TimelineToolbar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;
    static constexpr double kMinPixelsPerSecond = 2;
    static constexpr double kMaxPixelsPerSecond = 300;

    explicit TimelineToolbar(TimelineToolbarCallbacks callbacks, QWidget* parent = nullptr);

    void setInputs(const TimelineToolbarInputs& inputs);
    const TimelineToolbarInputs& inputs() const { return inputs_; }
    // The new track ids' clock (microseconds since the epoch); tests fix it.
    void setMicrosClock(std::function<qint64()> clock) { micros_ = std::move(clock); }

    // Pixels per second that show a reel of `reelLengthMs` (at least 1 s) in the viewport less 48 px
    // (at least 1 px), within 2..300.
    static double fitPixelsPerSecond(qint64 reelLengthMs, double viewportWidth);
    // The tooltip of a trim tool: its label, " (", its shortcut, ")".
    static QString trimToolTip(TrimTool tool);
    // The add-track menu's entry text of a kind.
    QString addTrackLabel(TrackKind kind) const;
    // Applies the fit to the current inputs: zoomChanged with the fitted value, then scrollToStart.
    void fit();

    // The buttons by key: "undo", "redo", "split", "split-delete-before", "split-delete-after",
    // "delete", "tool-select" … "tool-slide", "voice-over", "tl-magnet", "tl-snap", "tl-link",
    // "tl-skim", "tl-loop", "add-track", "tl-fit"; null for an unknown key.
    QAbstractButton* button(const QString& key) const;
    QSlider* zoomSlider() const { return zoom_; }
    QMenu* addTrackMenu() const { return addMenu_; }

    // Wide enough for every control without scrolling.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QToolButton* makeButton(const QString& key, const QString& icon, QWidget* parent);
    void refresh();

    TimelineToolbarCallbacks callbacks_;
    TimelineToolbarInputs inputs_;
    std::function<qint64()> micros_;
    QWidget* commands_ = nullptr;  // the strip inside the scrolling part
    QWidget* zoomPart_ = nullptr;
    QSlider* zoom_ = nullptr;
    QMenu* addMenu_ = nullptr;
};

}  // namespace cutloom
