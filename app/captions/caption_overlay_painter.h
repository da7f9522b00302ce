#pragma once
// The caption overlay of the editor preview: the caption line (and the second-language line) and
// the text clips of one instant of the reel, painted with QPainter onto the preview's canvas (a
// widget or a QImage) over the video picture. Line timing, animation timing, highlighting and the
// per-word reveal are the ones the ASS writer burns in, so the preview shows what the render gives.
//
// UI thread (or any thread that owns the paint device); pure painting, nothing is kept between
// paints and nothing blocks.

#include "app/captions/caption_lines.h"
#include "app/model/keyframe_motion.h"
#include "app/model/reel_document.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QSizeF>

#include <optional>
#include <vector>

class QPainter;

namespace cutloom {

// An animated item's state at one instant.
struct TextAnimationState {
    double yOffset = 0;         // a fraction of the canvas height added to the item's position
    double opacity = 1;         // 0..1
    double rotationOffset = 0;  // degrees
    double scale = 1;
    std::optional<std::vector<double>> wordOpacities;  // 0 or 1 per word
    std::optional<std::vector<double>> wordScales;

    bool operator==(const TextAnimationState&) const = default;
};

TextAnimationState animationStateAt(TextAnimation animation, TextLoop loop, qint64 startMs, qint64 endMs, qint64 timeMs,
                                    int wordCount = 1);

// The index of the first line with start <= time < its end (captionLineEnd), or none.
std::optional<std::size_t> captionLineAt(const std::vector<CaptionLine>& lines, qint64 timeMs);

// A text clip's transform at a reel time: its keyframes at time - start, else its static placement
// (opacity 1, its rotation, width 1, its x and y).
ClipTransform textClipTransformAt(const TextClip& clip, qint64 timeMs);

// How one run of text is drawn.
struct TextRunStyle {
    QFont font;  // family, pixel size, weight, italic
    QColor color;
    std::optional<QColor> background;  // the box colour
    std::optional<QColor> shadowColor;
    QPointF shadowOffset;
    double strokeWidth = 0;  // above 0: the run is an outline stroked with that width (round joins)
    double lineHeight = 1.1;
};

struct CaptionTextStyles {
    TextRunStyle fill;
    std::optional<TextRunStyle> outline;  // only without a box and with an outline width above 0
};

// The height of a font's cell (ascent plus descent as libass measures them: the OS/2 Windows
// metrics) per pixel of its em; 1 when the font tells nothing usable. A caption style's size is the
// cell height, as the burnt-in text has it.
double fontCellPerEm(const QFont& font);

// The fill and outline styles of a caption style at a scale (the font's cell is size x scale high), with an optional fill colour in place
// of the text colour.
CaptionTextStyles captionTextStyles(const CaptionStyle& style, double scale,
                                    std::optional<QColor> fillColor = std::nullopt);

struct TextRun {
    QString text;
    TextRunStyle style;
};

// Lays out the fill runs as one centred paragraph without wrapping and draws the outline runs, then
// the fill runs, centred on `centre`, rotated (degrees, clockwise), scaled and, below opacity 1,
// through a layer of that opacity.
void paintCenteredText(QPainter& painter, QPointF centre, const std::vector<TextRun>& outlineRuns,
                       const std::vector<TextRun>& fillRuns, double rotation, double opacity, double scale);
// The size of the paragraph that paintCenteredText lays out for these fill runs (before its scale):
// the widest line by the sum of the line boxes. Empty runs measure 0 x 0.
QSizeF centeredTextSize(const std::vector<TextRun>& fillRuns);

class CaptionOverlayPainter {
public:
    // `outputWidth` is the reel's render width: style sizes are in output pixels and are scaled by
    // canvas width / output width.
    CaptionOverlayPainter(ReelDocument document, std::vector<CaptionLine> lines, std::vector<CaptionLine> secondLines,
                          qint64 timeMs, int outputWidth);

    // Captions (when on), the second-language line, then the visible text clips that cover the time.
    void paintCaptionOverlay(QPainter& painter, QSizeF size) const;
    // The overlay on a transparent image of that size.
    QImage toImage(QSize size) const;

    void paintCaptionLine(QPainter& painter, QSizeF size, const CaptionTrack& track, const CaptionLine& line,
                          const std::vector<CaptionLine>& lines, std::size_t index, double scale) const;
    void paintTextClip(QPainter& painter, QSizeF size, const TextClip& clip, double scale) const;

private:
    ReelDocument document_;
    std::vector<CaptionLine> lines_;
    std::vector<CaptionLine> secondLines_;
    qint64 timeMs_;
    int outputWidth_;
};

}  // namespace cutloom
