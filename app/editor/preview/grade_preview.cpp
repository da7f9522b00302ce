#include "app/editor/preview/grade_preview.h"

#include "app/editor/preview/shader_layers.h"
#include "app/model/json_io.h"
#include "app/render/grade_lut.h"
#include "app/render/reel_lut_watch.h"

#include <QFile>
#include <QFuture>
#include <QPointer>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

std::size_t lutValueCount(int size) { return std::size_t(3) * std::size_t(size) * std::size_t(size) * std::size_t(size); }

bool isWellFormed(const CubeLut& lut) { return lut.size >= 2 && lut.data.size() == lutValueCount(lut.size); }

int channelByte(float value) {
    const double v = std::isnan(value) ? 0.0 : std::clamp(double(value), 0.0, 1.0);
    return int(std::lround(v * 255.0));
}

// The largest edge whose texture (edge² pixels wide) fits the limit, never above `size`.
int fittedEdge(int size, int maxTextureSize) {
    int edge = int(std::floor(std::sqrt(double(std::max(maxTextureSize, 4)))));
    while (edge * edge > maxTextureSize && edge > 2) --edge;
    return std::clamp(edge, 2, std::max(size, 2));
}

std::optional<QString> readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.readAll());
}

struct LoadResult {
    std::optional<CubeLut> lut;  // after the fit to the texture limit
    int sourceSize = 0;
    QImage texture;
};

}  // namespace

QString gradePreviewKey(const ColorGrade& grade, const std::optional<QString>& lutPath) {
    return QString::fromStdString(json::dump(grade.toJson())) + QLatin1Char('|') +
           (lutPath ? *lutPath : QStringLiteral("null"));
}

QImage packLutTexture(const CubeLut& lut) {
    if (!isWellFormed(lut)) return {};
    const int n = lut.size;
    QImage image(n * n, n, QImage::Format_RGBA8888);
    for (int g = 0; g < n; ++g) {
        uchar* row = image.scanLine(g);
        for (int b = 0; b < n; ++b) {
            for (int r = 0; r < n; ++r) {
                const std::size_t index = 3 * (std::size_t(r) + std::size_t(n) * (std::size_t(g) + std::size_t(n) * std::size_t(b)));
                uchar* pixel = row + 4 * (b * n + r);
                pixel[0] = uchar(channelByte(lut.data[index]));
                pixel[1] = uchar(channelByte(lut.data[index + 1]));
                pixel[2] = uchar(channelByte(lut.data[index + 2]));
                pixel[3] = 255;
            }
        }
    }
    return image;
}

CubeLut resampleCubeLut(const CubeLut& lut, int size) {
    size = std::max(size, 2);
    if (!isWellFormed(lut) || size == lut.size) return lut;
    const int n = lut.size;
    const auto at = [&](int r, int g, int b, int c) {
        return double(lut.data[3 * (std::size_t(r) + std::size_t(n) * (std::size_t(g) + std::size_t(n) * std::size_t(b))) + std::size_t(c)]);
    };
    // Lattice position of an output index along one axis: the cell below it and the weight of the
    // cell above.
    std::vector<std::pair<int, double>> axis(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        const double x = double(i) * (n - 1) / (size - 1);
        const int cell = std::clamp(int(std::floor(x)), 0, n - 2);
        axis[std::size_t(i)] = {cell, x - cell};
    }
    CubeLut out;
    out.size = size;
    out.domainMin = lut.domainMin;
    out.domainMax = lut.domainMax;
    out.data.reserve(lutValueCount(size));
    for (int b = 0; b < size; ++b) {
        const auto [kb, fb] = axis[std::size_t(b)];
        for (int g = 0; g < size; ++g) {
            const auto [kg, fg] = axis[std::size_t(g)];
            for (int r = 0; r < size; ++r) {
                const auto [kr, fr] = axis[std::size_t(r)];
                for (int c = 0; c < 3; ++c) {
                    const double c00 = at(kr, kg, kb, c) * (1 - fr) + at(kr + 1, kg, kb, c) * fr;
                    const double c10 = at(kr, kg + 1, kb, c) * (1 - fr) + at(kr + 1, kg + 1, kb, c) * fr;
                    const double c01 = at(kr, kg, kb + 1, c) * (1 - fr) + at(kr + 1, kg, kb + 1, c) * fr;
                    const double c11 = at(kr, kg + 1, kb + 1, c) * (1 - fr) + at(kr + 1, kg + 1, kb + 1, c) * fr;
                    const double c0 = c00 * (1 - fg) + c10 * fg;
                    const double c1 = c01 * (1 - fg) + c11 * fg;
                    out.data.push_back(float(c0 * (1 - fb) + c1 * fb));
                }
            }
        }
    }
    return out;
}

CubeLut fitLutToTextureLimit(const CubeLut& lut, int maxTextureSize) {
    if (!isWellFormed(lut) || lut.size * lut.size <= maxTextureSize) return lut;
    return resampleCubeLut(lut, fittedEdge(lut.size, maxTextureSize));
}

GradePreviewFrameState::GradePreviewFrameState(QObject* parent)
    : QObject(parent), reader_(readWholeFile), resolver_(resolveGradeLut), lutWatch_(new ReelLutWatch(false, this)) {
    connect(lutWatch_, &ReelLutWatch::fileChanged, this, [this] {
        if (hasView_) load();
    });
}

GradePreviewFrameState::~GradePreviewFrameState() = default;

void GradePreviewFrameState::setReader(LutReader reader) { reader_ = reader ? std::move(reader) : LutReader(readWholeFile); }

void GradePreviewFrameState::setResolver(LutResolver resolver) {
    resolver_ = resolver ? std::move(resolver) : LutResolver(resolveGradeLut);
}

void GradePreviewFrameState::setView(const ColorGrade& grade, const std::optional<QString>& lutPath) {
    const QString key = gradePreviewKey(grade, lutPath);
    if (hasView_ && key == key_) return;
    grade_ = grade;
    lutPath_ = lutPath;
    hasView_ = true;
    lutWatch_->setPath(lutPath);
    load();
}

void GradePreviewFrameState::setMaxTextureSize(int pixels) {
    pixels = std::max(pixels, 4);
    if (pixels == maxTextureSize_) return;
    maxTextureSize_ = pixels;
    // Reload when a load started with the old limit is still running, when the texture in use no
    // longer fits, or when a table that was shrunk could now be shown closer to its own size.
    if (!hasView_) return;
    if (pending_ > 0 || (!texture_.isNull() && fittedEdge(sourceLutSize_, pixels) != lutSize_)) load();
}

void GradePreviewFrameState::load() {
    key_ = gradePreviewKey(grade_, lutPath_);
    const quint64 generation = ++generation_;
    ++pending_;
    // The file is read on the worker, not here: a .cube may hold 129³ triples (tens of MB of text),
    // which would stall the preview if read on the UI thread.
    QFuture<LoadResult> work =
        QtConcurrent::run([reader = reader_, resolver = resolver_, grade = grade_, path = lutPath_,
                           limit = maxTextureSize_]() {
            const std::optional<QString> text = path ? reader(*path) : std::nullopt;
            LoadResult result;
            std::optional<CubeLut> lut = resolver(grade, text);
            if (!lut || !isWellFormed(*lut)) return result;
            result.sourceSize = lut->size;
            // A table of edge N needs a texture N² pixels wide; the reader accepts N up to 129 (16641
            // pixels), beyond what GL drivers take, so larger tables are resampled down first.
            result.lut = fitLutToTextureLimit(*lut, limit);
            result.texture = packLutTexture(*result.lut);
            return result;
        });
    // A watcher that is our child, not then(this): the worker finishes on its own thread, and a
    // continuation posted to this object just as it goes would reach freed memory. The watcher's
    // destructor takes it off the future first.
    auto* watcher = new QFutureWatcher<LoadResult>(this);
    QPointer<GradePreviewFrameState> self(this);
    connect(watcher, &QFutureWatcher<LoadResult>::finished, this, [self, watcher, generation] {
        watcher->deleteLater();
        if (!self) return;
        LoadResult result = watcher->result();
        --self->pending_;
        // A newer view started its own load: this result is dropped and the texture in use stays.
        if (generation != self->generation_) return;
        const bool had = !self->texture_.isNull();
        if (!result.lut || result.texture.isNull()) {
            self->texture_ = QImage();
            self->lutSize_ = 0;
            self->sourceLutSize_ = 0;
            if (had) Q_EMIT self->changed();
            return;
        }
        self->texture_ = std::move(result.texture);
        self->lutSize_ = result.lut->size;
        self->sourceLutSize_ = result.sourceSize;
        Q_EMIT self->changed();
    });
    watcher->setFuture(work);
}

Layer GradePreviewFrameState::layerFor(Layer child) const {
    if (texture_.isNull() || lutSize_ < 2) return child;
    return lutLayer(lutSize_, texture_, std::move(child));
}

}  // namespace cutloom
