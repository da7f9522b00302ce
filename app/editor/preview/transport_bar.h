#pragma once
// The row under the editor's preview: the playhead time, the to-start and play/pause buttons, room
// for the editor's extra controls, and the full-screen toggle. It only shows the values it is given
// and calls back; the editor screen owns the player, the times and the actions.
//
// The row always reads left to right, as the time strips do, also in right-to-left languages.
// By its width w: compact (w < 500) is handed to the extra controls' builder; narrow (w < 380)
// shows the position alone; below 300 px the row is laid out 300 px wide and painted scaled down to
// fit, aligned to the left and centred vertically. The scaled row still takes the pointer (a click
// lands on the button drawn under it), shows its tooltips, and its buttons stay in the Tab chain.
//
// UI thread only.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QToolButton;

namespace cutloom {

class TransportBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCompactBelow = 500;
    static constexpr int kNarrowBelow = 380;
    static constexpr int kScaledBelow = 300;

    struct Actions {
        std::function<void()> onToStart;
        std::function<void()> onPlayPause;
        std::function<void()> onToggleMaximised;
    };
    // Builds the extra controls for the compact flag (may answer nullptr); called again whenever the
    // flag changes, the previous controls then being deleted.
    using ExtraControlsBuilder = std::function<QWidget*(bool compact)>;

    explicit TransportBar(Actions actions, ExtraControlsBuilder extraControls = {}, QWidget* parent = nullptr);
    ~TransportBar() override;

    void setTimes(const QString& positionText, const QString& durationText);
    void setPlaying(bool playing);
    void setMaximised(bool maximised);
    bool playing() const { return playing_; }
    bool maximised() const { return maximised_; }

    // The state for the current width.
    bool compact() const { return width() < kCompactBelow; }
    bool narrow() const { return width() < kNarrowBelow; }
    bool scaled() const { return width() < kScaledBelow; }
    // The factor the row is drawn at (1 from 300 px up).
    double scale() const;
    // The time as the row shows it before eliding: the position, or "position / duration".
    QString timeText() const;
    // The time as painted at the label's width (elided with "…" when cut).
    QString shownTimeText() const;
    // The compact flag the current extra controls were built with; none before a build.
    std::optional<bool> extraControlsCompact() const { return builtCompact_; }

    // The laid-out row (300 px wide when scaled) and its parts, for tests and the screen.
    QWidget* row() const { return row_; }
    QWidget* timeLabel() const { return time_; }
    QToolButton* toStartButton() const { return toStart_; }
    QToolButton* playPauseButton() const { return playPause_; }
    QToolButton* fullScreenButton() const { return fullScreen_; }
    QWidget* extraControls() const { return extra_; }
    // Where a point of the row shows on the bar, and back.
    QPointF barPointOfRow(const QPointF& rowPoint) const;
    QPointF rowPointOfBar(const QPointF& barPoint) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The application-wide focus watch; dropped before the children go, whose destruction moves focus.
    QMetaObject::Connection focusWatch_;
    void layOutRow();
    void rebuildExtras();
    void retranslate();
    void showPlaying();
    void showMaximised();
    // Scaled mode: hands a pointer event of the bar to the row widget under it.
    bool forwardPointer(QEvent* event);

    Actions actions_;
    ExtraControlsBuilder buildExtras_;
    std::optional<bool> builtCompact_;
    QString position_;
    QString duration_;
    bool playing_ = false;
    bool maximised_ = false;

    QWidget* row_ = nullptr;
    QHBoxLayout* rowLayout_ = nullptr;
    QWidget* time_ = nullptr;
    QToolButton* toStart_ = nullptr;
    QToolButton* playPause_ = nullptr;
    QWidget* extrasArea_ = nullptr;
    QHBoxLayout* extrasLayout_ = nullptr;
    QPointer<QWidget> extra_;
    QToolButton* fullScreen_ = nullptr;
    // Scaled mode: the row widget that took the press, which also gets the moves and the release.
    QPointer<QWidget> pointerTarget_;
};

}  // namespace cutloom
