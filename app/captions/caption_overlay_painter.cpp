/*
 * Draws the captions and text clips of a reel at one moment, in the look that the burnt-in
 * subtitles have. paintCaptionOverlay finds the caption lines and clips visible at the stored time
 * and gives each to a paint method, which asks animationStateAt for the motion and
 * captionTextStyles for the fonts and colours. These become two parallel lists of runs, outline
 * and fill, that paintCenteredText lays out and draws around one point. Both lists must carry the
 * same texts and fonts, or the outline would not lie under its fill. The painter's own data is
 * only read while painting; the font ratios are a shared cache behind a mutex.
 */
#include "app/captions/caption_overlay_painter.h"

#include "app/captions/font_substitutes.h"

#include "app/captions/ass_subtitle_writer.h"

#include <QGlyphRun>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <memory>

namespace cutloom {

namespace {

double c01(double value) { return std::clamp(value, 0.0, 1.0); }

QColor colorOf(quint32 argb) { return QColor::fromRgba(argb); }

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(c01(alpha)));
    return color;
}

// Scales the alpha a colour already has, where withAlpha replaces it: a shadow of alpha 0.8 with a
// factor of 0.5 ends at 0.4, not 0.5.
QColor timesAlpha(QColor color, double factor) {
    color.setAlphaF(float(c01(color.alphaF() * factor)));
    return color;
}

// One paragraph of runs laid out without wrapping, each line centred on the widest.
struct Paragraph {
    std::unique_ptr<QTextLayout> layout;
    std::vector<std::pair<int, int>> ranges;  // (start, length) of each run in the layout's text
    QSizeF size;
};

// Joins the runs into one text, so that words of different sizes share a baseline and spacing, and
// remembers where each run lies for the later look-up of its glyphs. No runs give an empty
// paragraph without ranges.
Paragraph layOut(const std::vector<TextRun>& runs) {
    Paragraph paragraph;
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const TextRun& run : runs) {
        QString part = run.text;
        // QTextLayout breaks lines at the line separator, not at a plain line feed. One character
        // replaces one, so the run lengths stay right.
        part.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout::FormatRange range;
        range.start = int(text.size());
        range.length = int(part.size());
        range.format.setFont(run.style.font);
        range.format.setForeground(run.style.color);
        if (run.style.background) range.format.setBackground(*run.style.background);
        formats.append(range);
        paragraph.ranges.emplace_back(range.start, range.length);
        text += part;
    }
    paragraph.layout = std::make_unique<QTextLayout>(text, runs.empty() ? QFont() : runs.front().style.font);
    QTextLayout& layout = *paragraph.layout;
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setFormats(formats);

    // The height of a line: the line height factor times its largest font.
    auto lineBoxHeight = [&runs, &paragraph](const QTextLine& line) {
        double largest = 0;
        const int from = line.textStart();
        const int to = from + line.textLength();
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const auto [start, length] = paragraph.ranges[i];
            // A run counts when it shares at least one character with the line, so a run spanning
            // a line break adds its height to both lines.
            if (start < to && start + length > from) {
                largest = std::max(largest, runs[i].style.lineHeight * runs[i].style.font.pixelSize());
            }
        }
        return largest > 0 ? largest : line.height();
    };

    layout.beginLayout();
    double widest = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width is far beyond any text, so the natural width measured next is that of the
        // unbroken line.
        line.setLineWidth(1e7);
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();

    double y = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        const double box = lineBoxHeight(line);
        line.setPosition(QPointF((widest - line.naturalTextWidth()) / 2, y + (box - line.height()) / 2));
        y += box;
    }
    paragraph.size = QSizeF(widest, y);
    return paragraph;
}

// The outlines of a run's glyphs, relative to the layout's origin.
QPainterPath glyphPath(const QTextLayout& layout, int start, int length) {
    QPainterPath path;
    if (length <= 0) return path;
    // The glyph runs come with the fonts really used, which may be fallback fonts for some
    // characters, and with positions that include the place of their line. The layout must
    // therefore be finished before this is called.
    for (const QGlyphRun& run : layout.glyphRuns(start, length)) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            path.addPath(font.pathForGlyph(glyphs[i]).translated(positions[i]));
        }
    }
    return path;
}

// Draws in three passes over the whole paragraph: outlines, shadows, then the text with its
// backgrounds. Going run by run instead would let a word's outline cover the fill of the word
// before it.
void drawRuns(QPainter& painter, const Paragraph& outline, const std::vector<TextRun>& outlineRuns,
              const Paragraph& fill, const std::vector<TextRun>& fillRuns, QPointF origin) {
    for (std::size_t i = 0; i < outlineRuns.size(); ++i) {
        const TextRunStyle& style = outlineRuns[i].style;
        if (style.strokeWidth <= 0 || style.color.alpha() == 0) continue;
        const auto [start, length] = outline.ranges[i];
        QPen pen(style.color, style.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.strokePath(glyphPath(*outline.layout, start, length).translated(origin), pen);
    }
    for (std::size_t i = 0; i < fillRuns.size(); ++i) {
        const TextRunStyle& style = fillRuns[i].style;
        if (!style.shadowColor || style.shadowColor->alpha() == 0) continue;
        const auto [start, length] = fill.ranges[i];
        painter.fillPath(glyphPath(*fill.layout, start, length).translated(origin + style.shadowOffset),
                         *style.shadowColor);
    }
    fill.layout->draw(&painter, origin);
}

}  // namespace

double fontCellPerEm(const QFont& font) {
    static QMutex mutex;
    static QHash<QString, double> known;
    // The size is no part of the key, as the ratio does not depend on it.
    const QString key = font.families().join(QLatin1Char(',')) + QLatin1Char('|') +
                        QString::number(int(font.weight())) + QLatin1Char('|') + QString::number(int(font.italic()));
    {
        QMutexLocker lock(&mutex);
        const auto found = known.constFind(key);
        if (found != known.constEnd()) return *found;
    }
    // The font is measured outside the lock. Two threads may both work out a new font, but they
    // store the same value. The probe's 100 pixels are what the ascent and descent are divided by
    // further down.
    QFont probe = font;
    probe.setPixelSize(100);
    const QRawFont raw = QRawFont::fromFont(probe);
    double ratio = 0;
    if (raw.isValid() && raw.unitsPerEm() > 0) {
        // As libass (and GDI before it) does: the OS/2 table's Windows ascent plus descent, read as
        // signed numbers; else the typographic ones; else the face's own ascent and descent.
        const QByteArray os2 = raw.fontTable("OS/2");
        const auto at = [&os2](int offset) { return double(qFromBigEndian<qint16>(os2.constData() + offset)); };
        // The size test comes first, because the offsets are read without a check of their own.
        // With values of 950 and 250 in a face of 1000 units the ratio is 1.2.
        if (os2.size() >= 78 && at(74) + at(76) > 0) {
            ratio = (at(74) + at(76)) / raw.unitsPerEm();
        } else if (os2.size() >= 72 && at(68) - at(70) > 0) {
            ratio = (at(68) - at(70)) / raw.unitsPerEm();
        } else if (raw.ascent() + raw.descent() > 0) {
            ratio = (raw.ascent() + raw.descent()) / 100.0;
        }
    }
    // The test also catches the 0 left by a font that could not be read, so callers can divide by
    // the result.
    if (!(ratio > 0.2 && ratio < 5)) ratio = 1;  // a broken table sizes by the em
    QMutexLocker lock(&mutex);
    known.insert(key, ratio);
    return ratio;
}

// Works out everything from the given time alone, without memory of earlier frames, so seeking
// gives the same picture as playing. The entrance and exit come first; a loop is then added on top
// once the entrance is over.
TextAnimationState animationStateAt(TextAnimation animation, TextLoop loop, qint64 startMs, qint64 endMs, qint64 timeMs,
                                    int wordCount) {
    TextAnimationState state;
    const double elapsed = double(timeMs - startMs);
    const double remaining = double(endMs - timeMs);
    switch (animation) {
    case TextAnimation::none: break;
    // The two ramps are multiplied, so a short text may never become opaque: halfway through 300
    // ms it is 0.6 times 0.6, or 0.36.
    case TextAnimation::fade: state.opacity = c01(elapsed / 250) * c01(remaining / 250); break;
    case TextAnimation::pop:
        state.opacity = c01(elapsed / 80) * c01(remaining / 150);
        state.scale = 0.6 + 0.4 * c01(elapsed / 180);
        break;
    case TextAnimation::slideUp:
        state.opacity = c01(elapsed / 200) * c01(remaining / 200);
        // The offset is a share of the frame's height: the text starts 5 percent lower and at 150
        // ms is still 2.5 percent below its place.
        state.yOffset = (1 - c01(elapsed / 300)) * 0.05;
        break;
    case TextAnimation::typewriter:
    case TextAnimation::wordPop: {
        state.opacity = c01(remaining / 150);
        const int count = std::max(0, wordCount);
        // Word j appears after j steps, so the first is there at once. With a step of 200, the
        // third word shows from 400 ms on and, with wordPop, has grown from half to full size by
        // 550 ms.
        const double step = double(perWordRevealStep(endMs - startMs, count));
        std::vector<double> opacities(std::size_t(count), 0.0);
        std::vector<double> scales(std::size_t(count), 1.0);
        for (int j = 0; j < count; ++j) {
            opacities[std::size_t(j)] = elapsed < step * j ? 0.0 : 1.0;
            scales[std::size_t(j)] = 0.5 + 0.5 * c01((elapsed - step * j) / 150);
        }
        state.wordOpacities = std::move(opacities);
        // Only wordPop hands over the sizes; for typewriter their absence tells the caller to draw
        // the words at full size.
        if (animation == TextAnimation::wordPop) state.wordScales = std::move(scales);
        break;
    }
    }

    if (loop == TextLoop::none || (loop == TextLoop::pulse && isPerWordAnimation(animation))) return state;
    // Loop time counts from the end of the entrance. Both waves below start at zero there, so the
    // text does not jump when the loop sets in.
    const double entrance = double(textEntranceMs(animation, endMs - startMs, wordCount));
    if (elapsed < entrance) return state;
    const double u = elapsed - entrance;
    if (loop == TextLoop::pulse) {
        // A triangle wave of 800 ms: up for 400 and down for 400. At u = 600 it goes from 1.5 to
        // 0.5, which makes the scale 1.04 times as large.
        double w = std::fmod(u, 800.0) / 400.0;
        if (w > 1) w = 2 - w;
        state.scale *= 1 + 0.08 * w;
    } else {
        // A triangle wave of 1600 ms between -1 and 1, giving up to 4 degrees either way. At u =
        // 1000, v is 2.5 and becomes -0.5, a turn of -2 degrees; the branch above 3 brings the
        // last quarter back to zero.
        double v = std::fmod(u, 1600.0) / 400.0;
        if (v > 3) {
            v -= 4;
        } else if (v > 1) {
            v = 2 - v;
        }
        state.rotationOffset = 4 * v;
    }
    return state;
}

// The end is exclusive, so at the moment one line hands over to the next just the later one
// matches. Where lines overlap, the first match wins.
std::optional<std::size_t> captionLineAt(const std::vector<CaptionLine>& lines, qint64 timeMs) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].startMs() <= timeMs && timeMs < captionLineEnd(lines, i)) return i;
    }
    return std::nullopt;
}

// The clip's own place is the base given to the interpolation, and keyframe times count from the
// clip's start. The width of 1 stands for the text's normal size, since paintTextClip uses the
// width as a scale factor.
ClipTransform textClipTransformAt(const TextClip& clip, qint64 timeMs) {
    ClipTransform placement;
    placement.opacity = 1;
    placement.rotation = clip.rotation;
    placement.width = 1;
    placement.x = clip.x;
    placement.y = clip.y;
    return interpolateKeyframes(clip.keyframes, double(timeMs - clip.startMs), placement);
}

CaptionTextStyles captionTextStyles(const CaptionStyle& style, double scale, std::optional<QColor> fillColor) {
    TextRunStyle fill;
    fill.font.setFamily(drawnFontFamily(style.fontFamily));
    fill.font.setWeight(style.bold ? QFont::ExtraBold : QFont::Normal);
    fill.font.setItalic(style.italic);
    // The burnt-in text's size is its font's cell height (libass), so the preview takes the em that
    // gives the same cell: both then draw the text equally wide.
    fill.font.setPixelSize(std::max(1, int(std::lround(style.size * scale / fontCellPerEm(fill.font)))));
    fill.color = fillColor ? *fillColor : colorOf(style.color);
    if (style.boxColor) fill.background = colorOf(*style.boxColor);
    // A box takes the place of both shadow and outline, so neither is set when the style has one.
    if (style.shadowDistance > 0 && !style.boxColor) {
        fill.shadowColor = colorOf(style.shadowColor);
        fill.shadowOffset = QPointF(style.shadowDistance * scale, style.shadowDistance * scale);
    }
    CaptionTextStyles styles{fill, std::nullopt};
    if (!style.boxColor && style.outlineWidth > 0) {
        TextRunStyle outline = fill;
        outline.color = colorOf(style.outlineColor);
        outline.shadowColor.reset();
        outline.shadowOffset = QPointF();
        // The pen is centred on the glyph's edge and its inner half disappears under the fill, so
        // twice the width leaves the wanted width visible. The copied fill supplies the same font,
        // which keeps both layouts equal.
        outline.strokeWidth = 2 * style.outlineWidth * scale;
        styles.outline = outline;
    }
    return styles;
}

void paintCenteredText(QPainter& painter, QPointF centre, const std::vector<TextRun>& outlineRuns,
                       const std::vector<TextRun>& fillRuns, double rotation, double opacity, double scale) {
    if (fillRuns.empty()) return;
    const Paragraph fill = layOut(fillRuns);
    const Paragraph outline = layOut(outlineRuns);
    // The origin is half the text's size up and left of zero, so turning and scaling happen around
    // the text's middle.
    const QPointF origin(-fill.size.width() / 2, -fill.size.height() / 2);
    const double alpha = c01(opacity);

    auto draw = [&](QPainter& target) {
        target.setRenderHint(QPainter::Antialiasing);
        target.setRenderHint(QPainter::TextAntialiasing);
        // The order matters: the translation has to come before the rotation and scale, or the
        // centre itself would be turned and scaled away from its place.
        target.translate(centre);
        if (rotation != 0) target.rotate(rotation);
        if (scale != 1) target.scale(scale, scale);
        drawRuns(target, outline, outlineRuns, fill, fillRuns, origin);
    };

    if (alpha >= 1) {
        painter.save();
        draw(painter);
        painter.restore();
        return;
    }
    if (alpha <= 0) return;
    // A layer, so that the outline does not show through the fill.
    QPaintDevice* device = painter.device();
    if (!device) return;
    const qreal ratio = device->devicePixelRatioF();
    QImage layer(QSize(int(std::ceil(device->width() * ratio)), int(std::ceil(device->height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        // The text gets the painter's transform inside the layer. The finished layer is then drawn
        // with the transform reset, as it would otherwise be applied twice.
        layerPainter.setTransform(painter.worldTransform());
        draw(layerPainter);
    }
    painter.save();
    painter.resetTransform();
    // The painter's own opacity is multiplied in, so a fade set by the caller still holds.
    painter.setOpacity(painter.opacity() * alpha);
    painter.drawImage(QPointF(0, 0), layer);
    painter.restore();
}

// Measures with the same layout as the drawing, before any rotation or animation scale.
QSizeF centeredTextSize(const std::vector<TextRun>& fillRuns) {
    if (fillRuns.empty()) return QSizeF();
    return layOut(fillRuns).size;
}

CaptionOverlayPainter::CaptionOverlayPainter(ReelDocument document, std::vector<CaptionLine> lines,
                                             std::vector<CaptionLine> secondLines, qint64 timeMs, int outputWidth)
    : document_(std::move(document)),
      lines_(std::move(lines)),
      secondLines_(std::move(secondLines)),
      timeMs_(timeMs),
      outputWidth_(outputWidth) {}

void CaptionOverlayPainter::paintCaptionOverlay(QPainter& painter, QSizeF size) const {
    if (outputWidth_ <= 0 || size.width() <= 0 || size.height() <= 0) return;
    // Style sizes are in output pixels: a preview 540 wide of an output 1080 wide draws them at
    // 0.5.
    const double scale = size.width() / outputWidth_;
    const CaptionTrack& captions = document_.captions;
    if (captions.enabled) {
        if (const auto index = captionLineAt(lines_, timeMs_)) {
            paintCaptionLine(painter, size, captions, lines_[*index], lines_, *index, scale);
        }
        // The second language is searched in its own list, because its lines break at other words
        // and times and share no index with the first.
        if (const std::optional<CaptionTrack> second = bilingualTrack(captions)) {
            if (const auto index = captionLineAt(secondLines_, timeMs_)) {
                paintCaptionLine(painter, size, *second, secondLines_[*index], secondLines_, *index, scale);
            }
        }
    }
    // Clips come after the captions and so lie on top of them. A clip ending at 5000 is no longer
    // drawn at 5000.
    for (const TextClip& clip : visibleTextClips(document_)) {
        if (clip.startMs <= timeMs_ && timeMs_ < clip.endMs) paintTextClip(painter, size, clip, scale);
    }
}

QImage CaptionOverlayPainter::toImage(QSize size) const {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintCaptionOverlay(painter, QSizeF(size));
    // Painting must be over before the image is handed out, as a painter may not stay active on
    // it.
    painter.end();
    return image;
}

void CaptionOverlayPainter::paintCaptionLine(QPainter& painter, QSizeF size, const CaptionTrack& track,
                                             const CaptionLine& line, const std::vector<CaptionLine>& lines,
                                             std::size_t index, double scale) const {
    // A per-word animation counts as none for a caption line, so the state carries no word lists
    // and the line appears as a whole.
    const TextAnimation animation =
        isPerWordAnimation(track.lineAnimation) ? TextAnimation::none : track.lineAnimation;
    const qint64 lineEnd = captionLineEnd(lines, index);
    const TextAnimationState state =
        animationStateAt(animation, TextLoop::none, line.startMs(), lineEnd, timeMs_);
    const QSet<QString> keywords = keywordSet(track.keywords);
    const CaptionStyle& style = track.style;

    std::vector<TextRun> outlineRuns;
    std::vector<TextRun> fillRuns;
    for (std::size_t i = 0; i < line.words.size(); ++i) {
        const CaptionWord& word = line.words[i];
        const bool last = i + 1 == line.words.size();
        // A word stays active through the pause after it, up to the next word's start, so the
        // highlight does not flicker between words. The last word holds until the line disappears.
        const qint64 nextStart = last ? lineEnd : line.words[i + 1].startMs;
        const bool active = timeMs_ >= word.startMs && timeMs_ < nextStart;
        bool highlighted = isKeyword(keywords, word.text);
        switch (track.highlight) {
        // With karaoke, words already spoken stay highlighted; with the next two modes the
        // highlight moves on. Keywords keep it in every mode.
        case CaptionHighlight::karaoke: highlighted = highlighted || timeMs_ >= word.startMs; break;
        case CaptionHighlight::activeWord:
        case CaptionHighlight::popWord: highlighted = highlighted || active; break;
        case CaptionHighlight::none: break;
        }
        // The active word starts at 1.25 times its size and settles within 150 ms: 75 ms in, it is
        // 1.125. This changes the font size, so the words beside it shift a little meanwhile.
        const double wordScale = track.highlight == CaptionHighlight::popWord && active
                                     ? 1.25 - 0.25 * c01(double(timeMs_ - word.startMs) / 150)
                                     : 1.0;
        const CaptionTextStyles styles = captionTextStyles(
            style, wordScale * scale, colorOf(highlighted ? style.highlightColor : style.color));
        QString text = style.upperCase ? word.text.toUpper() : word.text;
        // The space belongs to the word before it, and the last word has none, since a trailing
        // space could upset the centring.
        if (!last) text += QLatin1Char(' ');
        fillRuns.push_back({text, styles.fill});
        if (styles.outline) outlineRuns.push_back({text, *styles.outline});
    }
    paintCenteredText(painter, QPointF(size.width() / 2, size.height() * (track.y + state.yOffset)), outlineRuns,
                      fillRuns, 0, state.opacity, state.scale);
}

void CaptionOverlayPainter::paintTextClip(QPainter& painter, QSizeF size, const TextClip& clip, double scale) const {
    const QString text = clip.style.upperCase ? clip.text.toUpper() : clip.text;
    const ClipTransform transform = textClipTransformAt(clip, timeMs_);
    const CaptionTextStyles styles = captionTextStyles(clip.style, scale);
    std::vector<TextRun> outlineRuns;
    std::vector<TextRun> fillRuns;

    // Keyframes decide place, turn and size here. Of the animation only the opacity is used,
    // multiplied with that of the keyframes, and the text stays one run without a loop.
    if (!clip.keyframes.empty()) {
        fillRuns.push_back({text, styles.fill});
        if (styles.outline) outlineRuns.push_back({text, *styles.outline});
        const TextAnimationState state =
            animationStateAt(clip.animation, TextLoop::none, clip.startMs, clip.endMs, timeMs_);
        paintCenteredText(painter, QPointF(size.width() * transform.x, size.height() * transform.y), outlineRuns,
                          fillRuns, transform.rotation, transform.opacity * state.opacity, transform.width);
        return;
    }

    const QStringList words = splitWords(text);
    // The count is at least 1 even for text without words. A per-word animation then yields no
    // runs, and paintCenteredText returns at once.
    const TextAnimationState state = animationStateAt(clip.animation, clip.loop, clip.startMs, clip.endMs, timeMs_,
                                                      std::max<int>(1, int(words.size())));
    // One run for the whole text keeps its own spaces and line breaks, while the per-word branch
    // joins the words with single spaces.
    if (!state.wordOpacities) {
        fillRuns.push_back({text, styles.fill});
        if (styles.outline) outlineRuns.push_back({text, *styles.outline});
    } else {
        const std::vector<double>& opacities = *state.wordOpacities;
        for (qsizetype j = 0; j < words.size(); ++j) {
            const std::size_t k = std::size_t(j);
            const double opacity = k < opacities.size() ? opacities[k] : 1.0;
            const double wordScale = state.wordScales && k < state.wordScales->size() ? (*state.wordScales)[k] : 1.0;
            // A hidden word is still laid out, with an alpha of 0, so it holds its room in the
            // line. With typewriter the words therefore do not move as others appear.
            CaptionTextStyles word =
                captionTextStyles(clip.style, scale * wordScale, withAlpha(colorOf(clip.style.color), opacity));
            // A word not yet revealed casts no shadow and shows no box either.
            if (word.fill.shadowColor) word.fill.shadowColor = timesAlpha(*word.fill.shadowColor, opacity);
            if (word.fill.background) word.fill.background = timesAlpha(*word.fill.background, opacity);
            // The outline needs the word's opacity as well, or the outlines of words still to come
            // would show.
            if (word.outline) word.outline->color = withAlpha(colorOf(clip.style.outlineColor), opacity);
            QString piece = words[j];
            if (j + 1 < words.size()) piece += QLatin1Char(' ');
            fillRuns.push_back({piece, word.fill});
            if (word.outline) outlineRuns.push_back({piece, *word.outline});
        }
    }
    // The loop's turn is added to the clip's own rotation, so a clip turned by 10 degrees swings
    // between 6 and 14.
    paintCenteredText(painter, QPointF(size.width() * clip.x, size.height() * (clip.y + state.yOffset)), outlineRuns,
                      fillRuns, clip.rotation + state.rotationOffset, state.opacity, state.scale);
}

}  // namespace cutloom
