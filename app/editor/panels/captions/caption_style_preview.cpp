/*
 * Lays out a short sample text with a caption style and paints it, on a given painter or as a
 * widget. Both rest on layOut, which wraps the words into lines and places them relative to a
 * block; captionPreviewSize returns that block's size, and paintCaptionPreview centres the block
 * in an area and draws it. No layout is kept, so each call measures afresh. The widget adds size
 * hints and falls back to the localised sample when it was given none.
 */
#include "app/editor/panels/captions/caption_style_preview.h"

#include "app/captions/font_substitutes.h"
#include "app/l10n/localizations.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <algorithm>

namespace cutloom {

namespace {

// Stands in for the space between words, which splitting the sample throws away.
constexpr double kWordGap = 4.5;
constexpr double kLineHeight = 1.1;
constexpr double kBoxPadX = 5.4;
constexpr double kBoxPadY = 1.8;
constexpr double kBoxRadius = 3;
constexpr double kStrokeFactor = 0.25;

QColor colorOf(quint32 argb) { return QColor::fromRgba(argb); }

struct PlacedWord {
    CaptionPreviewWord word;
    QPointF origin;  // baseline start, relative to the laid-out block
    double width = 0;
};

struct Layout {
    std::vector<PlacedWord> words;
    std::vector<QRectF> lines;  // the extent of each line's words, relative to the block
    QSizeF size;
};

// Lines of words, each line centred in the block's width; the block is as wide as its widest line
// (at most `width`, unless one word alone is wider).
Layout layOut(const CaptionStyle& style, const QString& sample, double width) {
    Layout layout;
    const QFont font = captionPreviewFont(style);
    const QFontMetricsF metrics(font);
    const double lineHeight = kCaptionPreviewPx * kLineHeight;
    const double pad = style.boxColor ? kBoxPadX : 0;
    const double room = std::max(1.0, width - 2 * pad);
    // Starting with one empty line keeps back() and max_element valid for a sample without words,
    // whose block is then one line high.
    std::vector<std::vector<PlacedWord>> lines(1);
    std::vector<double> lineWidths(1, 0);
    for (const CaptionPreviewWord& word : captionPreviewWords(style, sample)) {
        const double w = metrics.horizontalAdvance(word.text);
        double& used = lineWidths.back();
        // An empty line takes any word, so a word wider than the room leaves no blank line before
        // it. With a box and a width of 150 the room is 139.2: words of 60 and 70 need 134.5 and
        // share a line, while a further one of 50 would make 189 and wraps.
        if (!lines.back().empty() && used + kWordGap + w > room) {
            lines.emplace_back();
            lineWidths.push_back(0);
        }
        // Fetched again because push_back may have moved the vector's storage and left the earlier
        // reference dangling.
        double& now = lineWidths.back();
        if (!lines.back().empty()) now += kWordGap;
        // For now x counts from the line's own start; the second pass below turns it into a
        // position in the block.
        lines.back().push_back({word, QPointF(now, 0), w});
        now += w;
    }
    const double widest = *std::max_element(lineWidths.begin(), lineWidths.end());
    const double blockWidth = widest + 2 * pad;
    const double padY = style.boxColor ? kBoxPadY : 0;
    // Splits the difference between line height and font height evenly above and below. With a
    // font 22 high and an ascent of 17, the baseline lies at 17 + (19.8 - 22) / 2 = 15.9.
    const double ascent = metrics.ascent() + (lineHeight - metrics.height()) / 2;
    // A right-to-left sample reads its words from the right.
    const bool rightToLeft = sample.isRightToLeft();
    for (size_t i = 0; i < lines.size(); ++i) {
        const double left = pad + (widest - lineWidths[i]) / 2;
        const double top = padY + double(i) * lineHeight;
        for (PlacedWord placed : lines[i]) {
            const double x = rightToLeft ? lineWidths[i] - placed.origin.x() - placed.width : placed.origin.x();
            placed.origin = QPointF(left + x, top + ascent);
            layout.words.push_back(placed);
        }
        layout.lines.push_back(QRectF(left, top, lineWidths[i], lineHeight));
    }
    layout.size = QSizeF(blockWidth, double(lines.size()) * lineHeight + 2 * padY);
    return layout;
}

}  // namespace

std::vector<CaptionPreviewWord> captionPreviewWords(const CaptionStyle& style, const QString& sample) {
    const QString text = style.upperCase ? sample.toUpper() : sample;
    std::vector<CaptionPreviewWord> words;
    int index = 0;
    // Skipping empty parts keeps a doubled space from shifting which word is second. A one-word
    // sample gets no highlight.
    for (const QString& part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        words.push_back({part, index == 1 ? style.highlightColor : style.color});
        ++index;
    }
    return words;
}

double captionPreviewStrokeWidth(const CaptionStyle& style) {
    if (style.outlineWidth <= 0) return 0;
    // The factor 2 is needed because the stroke is centred on the glyph edge and the fill later
    // covers its inner half. An outline of 6 gives 3 px, 1 gives 0.5 and is raised to 1, and 20
    // gives 10 and is cut to 6.
    return std::clamp(style.outlineWidth * kStrokeFactor * 2, 1.0, 6.0);
}

bool captionPreviewDrawsShadow(const CaptionStyle& style) { return style.outlineWidth > 0 && style.shadowDistance > 0; }

double captionPreviewShadowOffset(const CaptionStyle& style) {
    return captionPreviewDrawsShadow(style) ? style.shadowDistance * kStrokeFactor : 0;
}

QFont captionPreviewFont(const CaptionStyle& style) {
    QFont font(drawnFontFamily(style.fontFamily));
    font.setPixelSize(int(kCaptionPreviewPx));
    font.setWeight(style.bold ? QFont::ExtraBold : QFont::Medium);
    font.setItalic(style.italic);
    return font;
}

QSizeF captionPreviewSize(const CaptionStyle& style, const QString& sample, double width) {
    return layOut(style, sample, width).size;
}

void paintCaptionPreview(QPainter& painter, const QRectF& area, const CaptionStyle& style, const QString& sample) {
    const Layout layout = layOut(style, sample, area.width());
    // A block larger than the area gets a negative offset and runs over evenly on both sides.
    const QPointF at(area.left() + (area.width() - layout.size.width()) / 2,
                     area.top() + (area.height() - layout.size.height()) / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (style.boxColor) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorOf(*style.boxColor));
        painter.drawRoundedRect(QRectF(at, layout.size), kBoxRadius, kBoxRadius);
    }
    const QFont font = captionPreviewFont(style);
    const double stroke = captionPreviewStrokeWidth(style);
    const double shadow = captionPreviewShadowOffset(style);
    for (const PlacedWord& placed : layout.words) {
        QPainterPath path;
        // Text becomes a path so that it can be stroked; addText takes the baseline start, which
        // is what layOut computed.
        path.addText(at + placed.origin, font, placed.word.text);
        if (stroke > 0) {
            QPainterPathStroker stroker;
            stroker.setWidth(stroke);
            stroker.setJoinStyle(Qt::RoundJoin);
            stroker.setCapStyle(Qt::RoundCap);
            const QPainterPath outline = stroker.createStroke(path);
            painter.setPen(Qt::NoPen);
            // Shadow, outline and fill are painted in this order so that each lies over the one
            // before; the shadow is the outline moved right and down.
            if (shadow > 0) {
                painter.setBrush(colorOf(style.shadowColor));
                painter.drawPath(outline.translated(shadow, shadow));
            }
            painter.setBrush(colorOf(style.outlineColor));
            painter.drawPath(outline);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(colorOf(placed.word.color));
        painter.drawPath(path);
    }
    painter.restore();
}

CaptionStylePreview::CaptionStylePreview(const CaptionStyle& style, const QString& sample, QWidget* parent)
    : QWidget(parent), style_(style), sample_(sample) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CaptionStylePreview::setStyle(const CaptionStyle& style) {
    if (style == style_) return;
    style_ = style;
    // A style can change the wrapping and the padding, so the parent layout must ask for the size
    // again.
    updateGeometry();
    update();
}

QString CaptionStylePreview::sampleText() const {
    return sample_.isEmpty() ? AppLocalizations::of(this)->captionSampleText() : sample_;
}

QSize CaptionStylePreview::sizeHint() const {
    // A width this large keeps an ordinary sample on one line.
    const QSizeF s = captionPreviewSize(style_, sampleText(), 1e6);
    return QSize(int(std::ceil(s.width())) + 8, int(std::ceil(s.height())) + 8);
}

int CaptionStylePreview::heightForWidth(int width) const {
    // Measured at the full width, which paintEvent also lays out with, so the wraps agree;
    // centring leaves half of the extra 8 px above and half below.
    return int(std::ceil(captionPreviewSize(style_, sampleText(), width).height())) + 8;
}

void CaptionStylePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCaptionPreview(painter, QRectF(rect()), style_, sampleText());
}

void CaptionStylePreview::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange && sample_.isEmpty()) {
        updateGeometry();
        update();
    }
}

}  // namespace cutloom
