#pragma once
// The editor preview's picture: draws PreviewCompositor's layer tree with the GL layer renderer in
// a QOpenGLWidget surface that fills this widget, taking the main player's picture ("main") from
// its MpvFrameTexture and the overlay pool's pictures from the pool, then paints the interactive
// canvas (PreviewCanvas) with QPainter over it in the same paintGL. The pointer goes to this widget
// (the surface lets it through) and on to the canvas. The tree is rebuilt at most about 30 times a
// second: every 33 ms while a player runs, otherwise once per change of the inputs.
//
// Where the platform has no GL (the offscreen platform) there is no surface: the widget paints the
// same tree with the CPU renderer (a QOpenGLWidget cannot even be shown there).
//
// The picture takes the keyboard focus (Tab, F6 or a click); from the keyboard it shows a ring.
//
// UI thread only.

#include "app/editor/preview/gl_layer_renderer.h"
#include "app/editor/preview/grade_preview.h"
#include "app/editor/preview/preview_compositor.h"
#include "app/editor/preview/preview_players.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <memory>

class QOpenGLWidget;

namespace cutloom {

class MpvFrameTexture;
class MpvPlayer;
class PreviewCanvas;

class PreviewCompositorView : public QWidget {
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
    // For tests: the composed picture of the canvas (the layer tree alone, without the handles).
    QImage grabPicture();
    // The tree of the latest build (built now when a rebuild is due).
    const Layer& layer();
    GradePreviewFrameState& grade() { return grade_; }
    // The GL surface (none where the platform has no GL).
    QOpenGLWidget* glSurface() const;
    // Whether pictures are drawn on GL (false: the CPU renderer paints them).
    bool usesGl() const { return glReady_; }
    // Whether this platform can show GL surfaces at all.
    static bool glAvailable();

Q_SIGNALS:
    void frameDrawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The context-menu key and Shift+F10 open the editor's menu at the focused item on the picture.
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    class Surface;
    void initializeGl();
    void paintGl();
    void requestFrame();
    QImage grabGl(const Layer& picture, const QSizeF& size);
    void scheduleRebuild();
    void rebuild();
    void releaseGl();
    void releaseMainTexture();
    void paintCanvas(QPainter& painter);
    void updateCanvasInputs();
    double aspect() const;
    // The tree a paint draws: the latest build (built now only when there is none yet, or the size
    // changed).
    const Layer& paintedLayer();
    // The tree placed at the canvas rectangle in a box of the widget's size.
    Layer widgetLayer();

    PreviewImageCache* images_ = nullptr;
    GradePreviewFrameState grade_;
    PreviewCompositor compositor_;
    CompositorInputs inputs_;
    Layer layer_;
    bool dirty_ = true;
    bool playing_ = false;
    QTimer frameTimer_;  // while playing
    QTimer changeTimer_; // single shot: coalesces changes
    QElapsedTimer sinceBuild_;
    GlLayerRenderer renderer_;
    Surface* surface_ = nullptr;
    bool glReady_ = false;
    bool bindPending_ = true; // the pool has entries whose pictures are not bound yet
    QPointer<MpvPlayer> mainPlayer_;
    QPointer<MpvFrameTexture> mainTexture_;
    PreviewCanvas* canvas_ = nullptr;
    // Focused from the keyboard: a ring round the picture says where the keys go.
    bool focusRing_ = false;
    QPointer<QObject> canvasObject_; // cleared when the canvas goes
    std::unique_ptr<PlayerVideoFrames> frames_;
    QMetaObject::Connection contextGone_;
    QList<QMetaObject::Connection> playerConnections_;
    QList<QMetaObject::Connection> overlayConnections_;
};

} // namespace cutloom
