#pragma once
// The reel's colour grade and LUT file on the preview's main-track picture. The grade and the .cube
// file are combined into one 3D table on a worker thread (the same table the render bakes for
// FFmpeg), packed into an RGBA texture and applied by the "shaders/lut.frag" program through a
// shader layer. Overlays, captions and texts lie outside this layer and are never graded here.
//
// GradePreviewFrameState lives on the UI thread; its loads run on the global thread pool and
// report back on the UI thread. Only the newest view's result is ever used.

#include "app/editor/preview/preview_layer.h"
#include "app/model/color_grade.h"
#include "app/render/cube_lut.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace cutloom {

class ReelLutWatch;

// The JSON text of the grade, "|", then the LUT path ("null" when there is none).
QString gradePreviewKey(const ColorGrade& grade, const std::optional<QString>& lutPath);

// An RGBA8888 image N² wide and N high: the triple for (r, g, b) at x = b·N + r, y = g, each channel
// clamp(value, 0, 1) × 255 rounded, alpha 255. A table with a wrong value count gives a null image.
QImage packLutTexture(const CubeLut& lut);

// The table sampled trilinearly on a lattice of `size` points a side (at least 2).
CubeLut resampleCubeLut(const CubeLut& lut, int size);

// The table itself when its texture (N² pixels wide) fits `maxTextureSize`; otherwise the table
// resampled to the largest N with N² ≤ maxTextureSize (at least 2).
CubeLut fitLutToTextureLimit(const CubeLut& lut, int maxTextureSize);

// The grade layer of the preview: holds the texture of the current grade and LUT path and wraps the
// main-track picture in the LUT program while it has one.
class GradePreviewFrameState : public QObject {
    Q_OBJECT
public:
    // Reads the LUT file's text; none when it does not exist or cannot be read. Runs on the worker.
    using LutReader = std::function<std::optional<QString>(const QString& path)>;
    // The grade over the file's table (resolveGradeLut by default). Runs on the worker.
    using LutResolver = std::function<std::optional<CubeLut>(const ColorGrade& grade, const std::optional<QString>& text)>;

    explicit GradePreviewFrameState(QObject* parent = nullptr);
    ~GradePreviewFrameState() override;

    // For tests and special readers; set before the first view.
    void setReader(LutReader reader);
    void setResolver(LutResolver resolver);

    // The grade and LUT path the preview shows. A load starts when gradePreviewKey changes and when
    // the LUT file or its folder changes on disk (the file moved, deleted or rewritten: the preview
    // shows what a render would read now); the texture in use stays until the new one is ready.
    void setView(const ColorGrade& grade, const std::optional<QString>& lutPath);
    // The renderer's largest texture side (GL_MAX_TEXTURE_SIZE); 4096 until told. A smaller limit
    // that the current texture exceeds reloads the current view.
    void setMaxTextureSize(int pixels);
    int maxTextureSize() const { return maxTextureSize_; }

    // The child inside the LUT program while there is a texture, else the child itself.
    Layer layerFor(Layer child) const;

    QString currentKey() const { return key_; }
    QImage texture() const { return texture_; }
    int lutSize() const { return lutSize_; }
    // Some load has not reported back yet.
    bool isLoading() const { return pending_ > 0; }

Q_SIGNALS:
    // The texture changed (a new one, or none).
    void changed();

private:
    void load();

    LutReader reader_;
    LutResolver resolver_;
    ColorGrade grade_;
    std::optional<QString> lutPath_;
    ReelLutWatch* lutWatch_ = nullptr;
    bool hasView_ = false;
    QString key_;
    quint64 generation_ = 0;
    int pending_ = 0;
    int maxTextureSize_ = 4096;
    int sourceLutSize_ = 0;  // the edge of the table before any fit to the texture limit
    QImage texture_;
    int lutSize_ = 0;
};

}  // namespace cutloom
