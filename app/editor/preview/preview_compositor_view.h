#pragma once
// The editor preview's picture: a QOpenGLWidget that draws PreviewCompositor's layer tree with the
// GL layer renderer, taking the main player's picture ("main") from its MpvFrameTexture and the
// overlay pool's pictures from the pool, then paints the interactive canvas (PreviewCanvas) with
// QPainter over it in the same pass and hands it the pointer. The tree is rebuilt at most about 30
// times a second: every 33 ms while a player runs, otherwise once per change of the inputs. Where
// no GL context can be made (the offscreen platform) the same tree is drawn by the CPU renderer.
//
// UI thread only.

#include "app/editor/preview/grade_preview.h"
#include "app/editor/preview/gl_layer_renderer.h"
#include "app/editor/preview/preview_compositor.h"

#include <QImage>
#include <QMetaObject>
#include <QOpenGLWidget>
#include <QPointer>
#include <QRectF>
#include <QTimer>

#include <memory>

namespace cutloom {

class MpvFrameTexture;
class MpvPlayer;
class PreviewCanvas;

class PreviewCompositorView : public QOpenGLWidget {
    Q_OBJECT
public:
    static constexpr int kFrameIntervalMs = 33;

    explicit PreviewCompositorView(PreviewImageCache* images, QWidget* parent = nullptr);
    ~PreviewCompositorView() override;

    // Schedules a rebuild (coalesced to ≤ 30 per second).
    void setInputs(CompositorInputs inputs);
    const CompositorInputs& inputs() const { return inputs_; }
    // The "main" picture via the player's MpvFrameTexture; null: none.
    void setMainPlayer(MpvPlayer* player);
    // Receives the mouse events and paints over the picture; null: none. Not owned.
    void setCanvas(PreviewCanvas* canvas);
    // Whether the players run (the tree is then rebuilt every 33 ms).
    void setPlaying(bool playing);

    // The frame rectangle in widget coordinates.
    QRectF canvasRect() const;
    // For tests: the composed picture (the layer tree alone, without the canvas handles).
    QImage grabPicture();
    // The tree of the latest build (built now when a rebuild is due).
    const Layer& layer();
    GradePreviewFrameState& grade() { return grade_; }
    // Whether pictures are drawn on GL (false: the CPU renderer paints them).
    bool usesGl() const { return glReady_; }

Q_SIGNALS:
    void frameDrawn();

protected:
    void initializeGL() override;
    void paintGL() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    class Frames;
    void scheduleRebuild();
    void rebuild();
    void releaseGl();
    void releaseMainTexture();
    void paintCanvas(QPainter& painter);
    void updateCanvasInputs();

    PreviewImageCache* images_ = nullptr;
    GradePreviewFrameState grade_;
    PreviewCompositor compositor_;
    CompositorInputs inputs_;
    Layer layer_;
    bool dirty_ = true;
    bool playing_ = false;
    QTimer frameTimer_;   // while playing
    QTimer changeTimer_;  // single shot: coalesces changes
    GlLayerRenderer renderer_;
    bool glReady_ = false;
    bool glTried_ = false;
    QPointer<MpvPlayer> mainPlayer_;
    QPointer<MpvFrameTexture> mainTexture_;
    PreviewCanvas* canvas_ = nullptr;
    QPointer<QObject> canvasObject_;  // cleared when the canvas goes
    std::unique_ptr<Frames> frames_;
    QMetaObject::Connection contextGone_;
    QList<QMetaObject::Connection> playerConnections_;
};

}  // namespace cutloom
