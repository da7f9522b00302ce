#include "app/editor/preview/preview_compositor_view.h"

#include "app/editor/preview/mpv_player.h"
#include "app/editor/preview/preview_image_cache.h"

namespace cutloom {

class PreviewCompositorView::Frames : public VideoFrames {
public:
    QImage frameImage(const QString& key) const override {
        (void)key;
        return {};
    }
};

PreviewCompositorView::PreviewCompositorView(PreviewImageCache* images, QWidget* parent)
    : QOpenGLWidget(parent), images_(images), compositor_(images, &grade_), frames_(std::make_unique<Frames>()) {}

PreviewCompositorView::~PreviewCompositorView() = default;

void PreviewCompositorView::setInputs(CompositorInputs inputs) {
    inputs_ = std::move(inputs);
    dirty_ = true;
    update();
}

void PreviewCompositorView::setMainPlayer(MpvPlayer* player) { mainPlayer_ = player; }

void PreviewCompositorView::setCanvas(PreviewCanvas* canvas) { canvas_ = canvas; }

void PreviewCompositorView::setPlaying(bool playing) { playing_ = playing; }

QRectF PreviewCompositorView::canvasRect() const { return {}; }

QImage PreviewCompositorView::grabPicture() { return {}; }

const Layer& PreviewCompositorView::layer() { return layer_; }

void PreviewCompositorView::initializeGL() {}
void PreviewCompositorView::paintGL() {}
void PreviewCompositorView::paintEvent(QPaintEvent* event) { QOpenGLWidget::paintEvent(event); }
void PreviewCompositorView::resizeEvent(QResizeEvent* event) { QOpenGLWidget::resizeEvent(event); }
void PreviewCompositorView::mousePressEvent(QMouseEvent* event) { QOpenGLWidget::mousePressEvent(event); }
void PreviewCompositorView::mouseMoveEvent(QMouseEvent* event) { QOpenGLWidget::mouseMoveEvent(event); }
void PreviewCompositorView::mouseReleaseEvent(QMouseEvent* event) { QOpenGLWidget::mouseReleaseEvent(event); }
void PreviewCompositorView::contextMenuEvent(QContextMenuEvent* event) { QOpenGLWidget::contextMenuEvent(event); }
void PreviewCompositorView::scheduleRebuild() {}
void PreviewCompositorView::rebuild() {}
void PreviewCompositorView::releaseGl() {}
void PreviewCompositorView::releaseMainTexture() {}
void PreviewCompositorView::paintCanvas(QPainter& painter) { (void)painter; }
void PreviewCompositorView::updateCanvasInputs() {}

}  // namespace cutloom
