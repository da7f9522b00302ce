#pragma once
// The dark, slowly moving background of the first-run screens: the first-run background colour with
// GlowPainter over it on a 24-second loop, and the screen's content on top.
//
// The loop repaints every frame, so the backdrop lives in a layer of its own beneath the content:
// where OpenGL is available it is an OpenGL widget that the window composites under the content, so
// a frame of the backdrop never repaints the content. Without OpenGL (the offscreen platform) it is a
// plain widget underneath, and the content over it is repainted with each frame.
//
// The loop runs while the backdrop is shown and pauses while it is hidden; deleting the backdrop
// (the stage is left) releases it at any point of the loop.

#include <QColor>
#include <QElapsedTimer>
#include <QWidget>

class QVariantAnimation;

namespace cutloom {

class AnimatedBackdrop : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLoopMs = 24000;
    // The shortest time between two frames of the loop.
    static constexpr int kFrameIntervalMs = 33;
    static inline const QColor kBackground{0x0E, 0x0E, 0x11};

    enum class Layer {
        // OpenGL where available, else painted with the content. For a window that already shows
        // OpenGL views: adding the first one to a shown window makes Qt create the window anew.
        automatic,
        painted,  // always painted with the content (the first-run screens, measurements)
    };

    // Takes `child` (the stage's content) and lays it over the whole area.
    explicit AnimatedBackdrop(QWidget* child, QWidget* parent = nullptr, Layer layer = Layer::automatic);
    ~AnimatedBackdrop() override;

    QWidget* content() const { return child_; }
    // The loop's value, 0..1.
    double t() const { return t_; }
    // Stops the loop and shows the backdrop at `t` (screenshots, checks); resume() starts it again.
    void holdAt(double t);
    void resume();
    bool isRunning() const;
    // True when the backdrop is composited under the content (OpenGL), false when painted with it.
    bool layeredOnGpu() const { return gpu_; }
    // Frames the backdrop layer has painted so far.
    int framesPainted() const { return frames_; }
    QWidget* layer() const { return layer_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setT(double t);
    void paintBackdrop(QPainter& painter, const QSize& size);

    QWidget* layer_ = nullptr;
    QWidget* child_ = nullptr;
    QVariantAnimation* loop_ = nullptr;
    double t_ = 0;
    bool held_ = false;
    bool gpu_ = false;
    int frames_ = 0;
    QElapsedTimer frameClock_;
};

}  // namespace cutloom
