#pragma once
// LayerView: the one QOpenGLWidget that shows a Layer tree, drawn by its GlLayerRenderer at the
// widget's device pixel ratio. Video layers take their pictures from the VideoFrames given to it
// (the players' textures live in this widget's context). When the context goes away (the widget is
// destroyed or moves to another window) aboutToReleaseGl is emitted first, with the context
// current, so that libmpv render contexts drawing into it can be freed; then the renderer releases
// its GL objects. UI thread only.

#include "app/editor/preview/gl_layer_renderer.h"
#include "app/editor/preview/preview_layer.h"

#include <QOpenGLWidget>

namespace cutloom {

class LayerView : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit LayerView(QWidget* parent = nullptr);
    ~LayerView() override;

    // Shows `layer` (scaled to fill the widget) from the next paint on.
    void setLayer(Layer layer);
    const Layer& layer() const { return layer_; }
    // Not owned; may be null (video layers then draw nothing).
    void setVideoFrames(VideoFrames* frames);
    GlLayerRenderer& renderer() { return renderer_; }

Q_SIGNALS:
    // The GL context is about to be destroyed; it is current while this is emitted.
    void aboutToReleaseGl();
    // A paint has drawn the current layer.
    void frameDrawn();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void releaseGl();

    Layer layer_;
    VideoFrames* frames_ = nullptr;
    GlLayerRenderer renderer_;
    bool glAlive_ = false;
    QMetaObject::Connection contextGone_;
};

}  // namespace cutloom
