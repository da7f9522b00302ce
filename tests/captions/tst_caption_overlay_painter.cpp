// The caption preview painter: animation states at chosen instants, the line shown at a time, and
// pixel probes of painted images (highlight colours per word, popWord growth, the opacity layer,
// per-word reveal, the second-language line, hidden and disabled texts left out, scaling).

#include "app/captions/caption_overlay_painter.h"
#include "tests/captions/caption_fixtures.h"
#include "tests/support/test_environment.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

using namespace cutloom;
using namespace cutloom::test;

// Checks the caption preview on two levels: the numbers computed for an animation, a line or a
// text style, and the pixels of painted images. Most painting tests build a document, have paint()
// render it at one instant onto a transparent image, and probe the ink by bounding box, word
// clusters or colour. Sizes in a style count in output pixels, so a canvas narrower than the
// output scales them down. The declarations here let the enums serve as columns of the data
// tables.
Q_DECLARE_METATYPE(TextAnimation)
Q_DECLARE_METATYPE(TextLoop)
Q_DECLARE_METATYPE(CaptionHighlight)

namespace {

// Colours are written as alpha, red, green, blue, one byte each, the layout of QRgb.
constexpr quint32 kWhite = 0xFFFFFFFF;
constexpr quint32 kRed = 0xFFFF0000;
constexpr int kOutputWidth = 1080;
// Half the output width, so everything from a style is drawn at half its number unless a test
// passes another canvas.
const QSize kCanvas(540, 960);

// Outline and shadow are off, so the only colours in a painted word are the text and the highlight
// colour, which colourOf() relies on. Tests that need either one switch it on themselves.
CaptionStyle plainStyle(double size = 96) {
    CaptionStyle style;
    style.fontFamily = QStringLiteral("DejaVu Sans");
    style.size = size;
    style.color = kWhite;
    style.highlightColor = kRed;
    style.outlineWidth = 0;
    style.shadowDistance = 0;
    return style;
}

// Three words: 0-400, 400-800, 800-1200 ms.
std::vector<CaptionLine> threeWordLine() { return {line({cw(0, 400, "HAM"), cw(400, 800, "Go!"), cw(800, 1200, "WOW")})}; }

ReelDocument captionDocument(CaptionHighlight highlight, QStringList keywords = {}) {
    ReelDocument document;
    document.captions.enabled = true;
    document.captions.style = plainStyle();
    document.captions.highlight = highlight;
    document.captions.keywords = std::move(keywords);
    document.captions.y = 0.5;
    return document;
}

// The output width stays fixed while the canvas may change, and the ratio of the two is the
// drawing scale.
QImage paint(const ReelDocument& document, const std::vector<CaptionLine>& lines, qint64 time,
             const std::vector<CaptionLine>& second = {}, QSize canvas = kCanvas) {
    return CaptionOverlayPainter(document, lines, second, time, kOutputWidth).toImage(canvas);
}

// The threshold drops faint smoothed edges but still accepts text at 40 % opacity, which has alpha
// 102.
bool inked(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)) > 60; }

// The bounding box of every visible pixel; null when nothing was painted.
QRect inkBox(const QImage& image, QRect within = {}) {
    // A null rectangle means the whole image. Any other is cut to the image, so pixels outside are
    // not read.
    const QRect area = within.isNull() ? image.rect() : within & image.rect();
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (inked(image, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // The two-point constructor takes both corners as included, so a single inked pixel gives a
    // box of 1 x 1. An untouched right edge means no ink was found.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Column ranges of ink separated by at least `gap` empty columns: the words of a painted line.
QList<QPair<int, int>> inkClusters(const QImage& image, int gap = 13) {
    QList<QPair<int, int>> clusters;
    // Counts the empty columns since the last ink. With a gap of 13, a pause of 12 columns between
    // letters stays in the cluster and 13 open a new one. Starting at the full gap lets the first
    // ink open a cluster as well.
    int empty = gap;
    for (int x = 0; x < image.width(); ++x) {
        bool any = false;
        for (int y = 0; y < image.height() && !any; ++y) any = inked(image, x, y);
        if (!any) {
            ++empty;
            continue;
        }
        if (empty >= gap || clusters.isEmpty()) {
            clusters.append({x, x});
        } else {
            clusters.last().second = x;
        }
        empty = 0;
    }
    return clusters;
}

// 'H' when the cluster's opaque pixels are mostly red, 'T' when mostly white, '?' otherwise.
QChar colourOf(const QImage& image, QPair<int, int> cluster) {
    int red = 0, white = 0;
    for (int x = cluster.first; x <= cluster.second; ++x) {
        for (int y = 0; y < image.height(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // Half-transparent edge pixels are skipped, since they would blur the count of either
            // colour.
            if (c.alpha() < 200) continue;
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200) ++white;
        }
    }
    // One colour must outnumber the other more than tenfold. A mixed word, or one without opaque
    // pixels, gives '?' and so fails the comparison instead of passing as either colour.
    if (red > 10 * white && red > 0) return QLatin1Char('H');
    if (white > 10 * red && white > 0) return QLatin1Char('T');
    return QLatin1Char('?');
}

// One letter for each word from left to right, so "HTT" means that only the first word is
// highlighted. It relies on word gaps of at least 13 columns.
QString wordColours(const QImage& image) {
    QString out;
    for (const auto& cluster : inkClusters(image)) out += colourOf(image, cluster);
    return out;
}

// The id is the text itself, so clips in one document need different texts to have different ids.
// The clip sits on track "text-1" in the centre of the picture.
TextClip textClip(const char* text, qint64 start, qint64 end, TextAnimation animation = TextAnimation::none) {
    TextClip clip;
    clip.id = QString::fromUtf8(text);
    clip.text = QString::fromUtf8(text);
    clip.trackId = QStringLiteral("text-1");
    clip.startMs = start;
    clip.endMs = end;
    clip.style = plainStyle();
    clip.x = 0.5;
    clip.y = 0.5;
    clip.animation = animation;
    return clip;
}

}  // namespace

// Each slot with a _data partner runs once per row of its table. The first slots check computed
// values only, the later ones mostly painted pixels.
class TestCaptionOverlayPainter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void animationState_data();
    void animationState();
    void perWordReveal_data();
    void perWordReveal();
    void lineAtTime_data();
    void lineAtTime();
    void textStylesScale();
    void highlightColours_data();
    void highlightColours();
    void popWordGrowsThenSettles();
    void lineShownOnlyWithinItsTime();
    void secondLanguageLineAndCaptionsOff();
    void hiddenAndDisabledTextsAreLeftOut();
    void opacityGoesThroughOneLayer();
    void typewriterRevealsWordsWithoutShadows();
    void keyframedClipFollowsItsKeyframes();
    void halfWidthCanvasHalvesEverything();
};

// Each row gives one instant of a clip that starts at 0 and the four values expected there.
// Rotation is in degrees, and the vertical offset is a fraction, not pixels.
void TestCaptionOverlayPainter::animationState_data() {
    QTest::addColumn<TextAnimation>("animation");
    QTest::addColumn<TextLoop>("loop");
    QTest::addColumn<qint64>("end");  // start 0
    QTest::addColumn<qint64>("time");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("yOffset");
    QTest::addColumn<double>("rotation");
    using A = TextAnimation;
    using L = TextLoop;
    QTest::newRow("none") << A::none << L::none << qint64(1000) << qint64(0) << 1.0 << 1.0 << 0.0 << 0.0;
    // The fade takes 250 ms at either end: 100 / 250 = 0.4 going in, and with 100 ms left at 900
    // the same value going out.
    QTest::newRow("fade in") << A::fade << L::none << qint64(1000) << qint64(100) << 0.4 << 1.0 << 0.0 << 0.0;
    QTest::newRow("fade out") << A::fade << L::none << qint64(1000) << qint64(900) << 0.4 << 1.0 << 0.0 << 0.0;
    QTest::newRow("fade middle") << A::fade << L::none << qint64(1000) << qint64(500) << 1.0 << 1.0 << 0.0 << 0.0;
    QTest::newRow("pop start") << A::pop << L::none << qint64(1000) << qint64(0) << 0.0 << 0.6 << 0.0 << 0.0;
    // The scale grows evenly from 0.6 to 1 over 180 ms, while the opacity is already at one half
    // after 40 ms. The two run on separate clocks.
    QTest::newRow("pop 40 ms") << A::pop << L::none << qint64(1000) << qint64(40) << 0.5 << 0.6 + 0.4 * 40 / 180.0
                               << 0.0 << 0.0;
    QTest::newRow("pop grown") << A::pop << L::none << qint64(1000) << qint64(180) << 1.0 << 1.0 << 0.0 << 0.0;
    // On the way out only the opacity changes, over the last 150 ms: 75 ms are left, so 75 / 150 =
    // 0.5. The scale stays at 1.
    QTest::newRow("pop exit") << A::pop << L::none << qint64(1000) << qint64(925) << 0.5 << 1.0 << 0.0 << 0.0;
    QTest::newRow("slideUp start") << A::slideUp << L::none << qint64(1000) << qint64(0) << 0.0 << 1.0 << 0.05 << 0.0;
    // The offset falls from 0.05 to 0 over 300 ms and is half of that, 0.025, at 150 ms. The
    // opacity is ahead of it at 0.75.
    QTest::newRow("slideUp 150 ms") << A::slideUp << L::none << qint64(1000) << qint64(150) << 0.75 << 1.0 << 0.025
                                    << 0.0;
    QTest::newRow("slideUp settled") << A::slideUp << L::none << qint64(1000) << qint64(300) << 1.0 << 1.0 << 0.0
                                     << 0.0;
    QTest::newRow("typewriter exit") << A::typewriter << L::none << qint64(1000) << qint64(925) << 0.5 << 1.0 << 0.0
                                     << 0.0;
    // A loop waits until the entrance is over. The fade's entrance ends at 250, so the pulse
    // starts there at scale 1, peaks 400 ms later at 650 and is back at 1050.
    QTest::newRow("pulse during fade-in") << A::fade << L::pulse << qint64(3000) << qint64(250) << 1.0 << 1.0 << 0.0
                                          << 0.0;
    QTest::newRow("pulse peak") << A::fade << L::pulse << qint64(3000) << qint64(650) << 1.0 << 1.08 << 0.0 << 0.0;
    QTest::newRow("pulse back") << A::fade << L::pulse << qint64(3000) << qint64(1050) << 1.0 << 1.0 << 0.0 << 0.0;
    QTest::newRow("pulse half") << A::none << L::pulse << qint64(3000) << qint64(200) << 1.0 << 1.04 << 0.0 << 0.0;
    // The pop's entrance lasts 180 ms, so the same peak comes at 180 + 400 = 580.
    QTest::newRow("pulse and pop") << A::pop << L::pulse << qint64(3000) << qint64(580) << 1.0 << 1.08 << 0.0 << 0.0;
    QTest::newRow("pulse ignored for typewriter")
        << A::typewriter << L::pulse << qint64(3000) << qint64(2000) << 1.0 << 1.0 << 0.0 << 0.0;
    QTest::newRow("wiggle before entrance") << A::fade << L::wiggle << qint64(3000) << qint64(200) << 0.8 << 1.0 << 0.0
                                            << 0.0;
    // A full swing takes 1600 ms, counted from the end of the entrance: 250 + 400 = 650 is a
    // quarter of it, at the full 4 degrees.
    QTest::newRow("wiggle quarter") << A::fade << L::wiggle << qint64(3000) << qint64(650) << 1.0 << 1.0 << 0.0 << 4.0;
    QTest::newRow("wiggle back") << A::none << L::wiggle << qint64(3000) << qint64(800) << 1.0 << 1.0 << 0.0 << 0.0;
    QTest::newRow("wiggle low") << A::none << L::wiggle << qint64(3000) << qint64(1200) << 1.0 << 1.0 << 0.0 << -4.0;
    // The swing is made of straight lines, not a sine: halfway from -4 at 1200 to 0 at 1600 it is
    // exactly -2, where a sine would give about -2.8.
    QTest::newRow("wiggle rising") << A::none << L::wiggle << qint64(3000) << qint64(1400) << 1.0 << 1.0 << 0.0 << -2.0;
    // With one word the typewriter entrance is 150 ms, so the quarter of the swing falls on 150 +
    // 400 = 550. Unlike the pulse, the wiggle does apply to this animation.
    QTest::newRow("wiggle typewriter after reveal")
        << A::typewriter << L::wiggle << qint64(3000) << qint64(550) << 1.0 << 1.0 << 0.0 << 4.0;
}

void TestCaptionOverlayPainter::animationState() {
    QFETCH(TextAnimation, animation);
    QFETCH(TextLoop, loop);
    QFETCH(qint64, end);
    QFETCH(qint64, time);
    QFETCH(double, opacity);
    QFETCH(double, scale);
    QFETCH(double, yOffset);
    QFETCH(double, rotation);
    // One word: the typewriter entrance is 150 ms.
    const TextAnimationState state = animationStateAt(animation, loop, 0, end, time, 1);
    // The expected fractions aren't exact in binary, so the values are compared with a small
    // tolerance and the actual one is printed on failure.
    QVERIFY2(qAbs(state.opacity - opacity) < 1e-9, qPrintable(QString::number(state.opacity)));
    QVERIFY2(qAbs(state.scale - scale) < 1e-9, qPrintable(QString::number(state.scale)));
    QVERIFY2(qAbs(state.yOffset - yOffset) < 1e-9, qPrintable(QString::number(state.yOffset)));
    QVERIFY2(qAbs(state.rotationOffset - rotation) < 1e-9, qPrintable(QString::number(state.rotationOffset)));
}

void TestCaptionOverlayPainter::perWordReveal_data() {
    QTest::addColumn<TextAnimation>("animation");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<int>("words");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QList<double>>("opacities");
    QTest::addColumn<QList<double>>("scales");  // empty: none
    using A = TextAnimation;
    QTest::newRow("typewriter at 0") << A::typewriter << qint64(2000) << 5 << qint64(0)
                                     << QList<double>{1, 0, 0, 0, 0} << QList<double>{};
    // 219 and 220 stand on both sides of the second word's start. With steps of 220 ms the fifth
    // word follows at 4 * 220 = 880.
    QTest::newRow("typewriter at 219") << A::typewriter << qint64(2000) << 5 << qint64(219)
                                       << QList<double>{1, 0, 0, 0, 0} << QList<double>{};
    QTest::newRow("typewriter at 220") << A::typewriter << qint64(2000) << 5 << qint64(220)
                                       << QList<double>{1, 1, 0, 0, 0} << QList<double>{};
    QTest::newRow("typewriter at 880") << A::typewriter << qint64(2000) << 5 << qint64(880)
                                       << QList<double>{1, 1, 1, 1, 1} << QList<double>{};
    // 1000 ms, 4 words: step floor(600 / 4) = 150.
    QTest::newRow("short clip step") << A::typewriter << qint64(1000) << 4 << qint64(449)
                                     << QList<double>{1, 1, 1, 0} << QList<double>{};
    // A single word is visible from the first instant.
    QTest::newRow("one word: no step") << A::typewriter << qint64(1000) << 1 << qint64(0) << QList<double>{1}
                                       << QList<double>{};
    // The second word starts at 220 and is 75 ms old at 295. Its scale goes from 0.5 to 1 in 150
    // ms, so it stands at 0.75, while its opacity is 1 from its start. The third word waits at
    // scale 0.5 with opacity 0.
    QTest::newRow("wordPop growth") << A::wordPop << qint64(2000) << 3 << qint64(295)
                                    << QList<double>{1, 1, 0} << QList<double>{1.0, 0.75, 0.5};
    QTest::newRow("fade has no words") << A::fade << qint64(2000) << 3 << qint64(500) << QList<double>{}
                                       << QList<double>{};
}

void TestCaptionOverlayPainter::perWordReveal() {
    QFETCH(TextAnimation, animation);
    QFETCH(qint64, end);
    QFETCH(int, words);
    QFETCH(qint64, time);
    QFETCH(QList<double>, opacities);
    QFETCH(QList<double>, scales);
    const TextAnimationState state = animationStateAt(animation, TextLoop::none, 0, end, time, words);
    // Animations that don't work per word give no list at all, which an empty column stands for
    // here. The lists must be there or absent exactly as the row says before their values are
    // compared.
    QCOMPARE(state.wordOpacities.has_value(), !opacities.isEmpty());
    if (state.wordOpacities) {
        QCOMPARE(QList<double>(state.wordOpacities->begin(), state.wordOpacities->end()), opacities);
    }
    QCOMPARE(state.wordScales.has_value(), !scales.isEmpty());
    if (state.wordScales) {
        QCOMPARE(int(state.wordScales->size()), int(scales.size()));
        for (qsizetype i = 0; i < scales.size(); ++i) QVERIFY(qAbs((*state.wordScales)[std::size_t(i)] - scales[i]) < 1e-9);
    }
}

void TestCaptionOverlayPainter::lineAtTime_data() {
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("index");  // -1: none
    // Line 0 ends at 1000, line 1 starts 200 ms later (it keeps line 0 up), line 2 starts 500 ms
    // after line 1 ends.
    QTest::newRow("before the first") << qint64(99) << -1;
    QTest::newRow("at the start") << qint64(100) << 0;
    QTest::newRow("after the last word, bridged") << qint64(1100) << 0;
    QTest::newRow("at the next start") << qint64(1200) << 1;
    QTest::newRow("at the end (exclusive)") << qint64(2000) << -1;
    QTest::newRow("gap") << qint64(2300) << -1;
    QTest::newRow("last line") << qint64(2600) << 2;
    QTest::newRow("after everything") << qint64(3000) << -1;
}

void TestCaptionOverlayPainter::lineAtTime() {
    QFETCH(qint64, time);
    QFETCH(int, index);
    const std::vector<CaptionLine> lines{line({cw(100, 500, "a"), cw(500, 1000, "b")}), line({cw(1200, 2000, "c")}),
                                         line({cw(2500, 3000, "d")})};
    const auto found = captionLineAt(lines, time);
    // The result is optional, and -1 stands for no line so that a table row can hold it.
    QCOMPARE(found ? int(*found) : -1, index);
}

// Checks the same style twice, first at half scale with outline and shadow, then at full scale
// with a box behind the text.
void TestCaptionOverlayPainter::textStylesScale() {
    CaptionStyle style = plainStyle(72);
    style.outlineWidth = 6;
    style.shadowDistance = 4;
    const CaptionTextStyles half = captionTextStyles(style, 0.5);
    // Drawn at 36: the font's cell (ascent plus descent, what the burnt-in text makes the size) is
    // 36 pixels high, so its em is smaller.
    const QFontMetricsF metrics(half.fill.font);
    QVERIFY2(qAbs(metrics.ascent() + metrics.descent() - 36) <= 1,
             qPrintable(QString::number(metrics.ascent() + metrics.descent())));
    QVERIFY(half.fill.font.pixelSize() < 36);
    QCOMPARE(half.fill.font.weight(), QFont::ExtraBold);
    // The distance 4 is halved by the scale and applies to both axes, so the shadow falls to the
    // lower right.
    QCOMPARE(half.fill.shadowOffset, QPointF(2, 2));
    QVERIFY(half.outline);
    // The outline of 6 scales to 3. A stroke centred on the edge of a glyph needs twice that to
    // show 3 outside it, as the fill covers the inner half.
    QCOMPARE(half.outline->strokeWidth, 6.0);
    // The shadow belongs to the fill style alone, so it isn't cast a second time by the outline.
    QVERIFY(!half.outline->shadowColor);

    // A box colour takes the place of outline and shadow, although both are still set in the
    // style. The colour passed as an argument wins over the style's own text colour, which is how
    // single words can be highlighted.
    style.boxColor = 0xFF202020;
    const CaptionTextStyles boxed = captionTextStyles(style, 1, QColor(Qt::red));
    QVERIFY(!boxed.outline);
    QVERIFY(!boxed.fill.shadowColor);
    QCOMPARE(boxed.fill.background, std::optional<QColor>(QColor::fromRgba(0xFF202020)));
    QCOMPARE(boxed.fill.color, QColor(Qt::red));
}

// The line has its words at 0-400, 400-800 and 800-1200 ms. Karaoke keeps the spoken words
// coloured, while activeWord and popWord colour only the current one.
void TestCaptionOverlayPainter::highlightColours_data() {
    QTest::addColumn<CaptionHighlight>("highlight");
    QTest::addColumn<QStringList>("keywords");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QString>("colours");  // H: highlight colour, T: text colour, per word
    using H = CaptionHighlight;
    QTest::newRow("karaoke, first word") << H::karaoke << QStringList{} << qint64(100) << "HTT";
    // A word counts as spoken from its very first millisecond, so at 400 the second one is
    // coloured already.
    QTest::newRow("karaoke, second word starts") << H::karaoke << QStringList{} << qint64(400) << "HHT";
    QTest::newRow("karaoke, end of line") << H::karaoke << QStringList{} << qint64(1199) << "HHH";
    QTest::newRow("karaoke colours a keyword before it is spoken") << H::karaoke << QStringList{"wow"} << qint64(100)
                                                                   << "HTH";
    QTest::newRow("activeWord, second word") << H::activeWord << QStringList{} << qint64(500) << "THT";
    QTest::newRow("activeWord, last word") << H::activeWord << QStringList{} << qint64(1100) << "TTH";
    QTest::newRow("popWord, second word") << H::popWord << QStringList{} << qint64(475) << "THT";
    QTest::newRow("none") << H::none << QStringList{} << qint64(500) << "TTT";
    // The keyword "GO" matches the word "Go!": case and punctuation are left out of the
    // comparison. Keywords are coloured even when there is no highlight mode.
    QTest::newRow("none, keyword without punctuation and case") << H::none << QStringList{"GO"} << qint64(100)
                                                                << "THT";
}

void TestCaptionOverlayPainter::highlightColours() {
    QFETCH(CaptionHighlight, highlight);
    QFETCH(QStringList, keywords);
    QFETCH(qint64, time);
    QFETCH(QString, colours);
    const QImage image = paint(captionDocument(highlight, keywords), threeWordLine(), time);
    QCOMPARE(wordColours(image), colours);
}

void TestCaptionOverlayPainter::popWordGrowsThenSettles() {
    const ReelDocument document = captionDocument(CaptionHighlight::popWord);
    // 75 ms after its start the word is at 112.5 %; at 150 ms and later at 100 %.
    const QImage grown = paint(document, threeWordLine(), 475);
    const QImage settled = paint(document, threeWordLine(), 600);
    const auto grownWords = inkClusters(grown);
    const auto settledWords = inkClusters(settled);
    QCOMPARE(grownWords.size(), 3);
    QCOMPARE(settledWords.size(), 3);
    // Cluster columns include both ends, hence the + 1. The ratio of the two widths is then
    // compared with 1.125, with room for whole-pixel rounding.
    const double grownWidth = grownWords[1].second - grownWords[1].first + 1;
    const double settledWidth = settledWords[1].second - settledWords[1].first + 1;
    QVERIFY2(qAbs(grownWidth / settledWidth - 1.125) < 0.05, qPrintable(QString::number(grownWidth / settledWidth)));
    // The other words keep their size.
    QCOMPARE(grownWords[0].second - grownWords[0].first, settledWords[0].second - settledWords[0].first);
    // At 600 the word has settled in size but is still the current one, since it runs until 800,
    // so it keeps the highlight colour.
    QCOMPARE(colourOf(grown, grownWords[1]), QLatin1Char('H'));
    QCOMPARE(colourOf(settled, settledWords[1]), QLatin1Char('H'));
}

void TestCaptionOverlayPainter::lineShownOnlyWithinItsTime() {
    const ReelDocument document = captionDocument(CaptionHighlight::karaoke);
    const std::vector<CaptionLine> lines{line({cw(500, 900, "ONE")}), line({cw(2000, 2400, "TWO")})};
    // The start is included and the end is not: nothing at 499, the line at 500, nothing again at
    // 900. The next line starts 1100 ms later, too far away to keep this one up.
    QVERIFY(inkBox(paint(document, lines, 499)).isNull());
    QVERIFY(!inkBox(paint(document, lines, 500)).isNull());
    QVERIFY(inkBox(paint(document, lines, 900)).isNull());
    // Centred at half the width and at y x height.
    const QRect box = inkBox(paint(document, lines, 600));
    QVERIFY2(qAbs(box.center().x() - kCanvas.width() / 2) <= 2, qPrintable(QString::number(box.center().x())));
    // The vertical tolerance is wider than the horizontal one because the ink of capitals doesn't
    // fill the line from top to bottom, so its centre needn't be the centre of the line.
    QVERIFY2(qAbs(box.center().y() - kCanvas.height() / 2) <= 12, qPrintable(QString::number(box.center().y())));
}

void TestCaptionOverlayPainter::secondLanguageLineAndCaptionsOff() {
    ReelDocument document = captionDocument(CaptionHighlight::none);
    CaptionTranslation translation;
    translation.language = QStringLiteral("id");
    translation.mode = CaptionTranslationMode::bilingual;
    translation.style = plainStyle(60);
    translation.y = 0.85;
    document.captions.translation = translation;
    document.captions.y = 0.3;
    const std::vector<CaptionLine> lines{line({cw(0, 1000, "HELLO")})};
    const std::vector<CaptionLine> second{line({cw(0, 1000, "HALO")})};
    // The first line sits at 0.3 of the height and the second at 0.85, so each half of the picture
    // holds the ink of one line and can be measured alone.
    const QRect top(0, 0, kCanvas.width(), kCanvas.height() / 2);
    const QRect bottom(0, kCanvas.height() / 2, kCanvas.width(), kCanvas.height() / 2);

    const QImage both = paint(document, lines, 500, second);
    const QRect first = inkBox(both, top);
    const QRect translated = inkBox(both, bottom);
    QVERIFY(!first.isNull());
    QVERIFY(!translated.isNull());
    // 0.85 * 960 = 816 is the row where the second line must be centred.
    QVERIFY2(qAbs(translated.center().y() - int(0.85 * kCanvas.height())) <= 12,
             qPrintable(QString::number(translated.center().y())));
    QVERIFY(translated.height() < first.height());  // its own, smaller style

    // Captions off: neither line, even with the translation there, but text clips still are.
    document.captions.enabled = false;
    // The lines are still handed to the painter, so it is the painter that honours the switch.
    QVERIFY(inkBox(paint(document, lines, 500, second)).isNull());
    document.texts.push_back(textClip("TEXT", 0, 1000));
    const QRect text = inkBox(paint(document, lines, 500, second));
    QVERIFY(!text.isNull());
    QVERIFY(qAbs(text.center().y() - kCanvas.height() / 2) <= 12);
}

void TestCaptionOverlayPainter::hiddenAndDisabledTextsAreLeftOut() {
    ReelDocument document;
    TimelineTrack visible;
    visible.id = QStringLiteral("text-1");
    visible.kind = TrackKind::text;
    TimelineTrack hidden = visible;
    hidden.id = QStringLiteral("text-hidden");
    hidden.hidden = true;
    document.tracks = {visible, hidden};

    // The three clips are placed far apart. If the one on the hidden track or the disabled one
    // were painted too, the box around all ink would grow and its centre would move away from a
    // quarter of the width.
    TextClip shown = textClip("LEFT", 0, 1000);
    shown.x = 0.25;
    TextClip onHiddenTrack = textClip("RIGHT", 0, 1000);
    onHiddenTrack.trackId = hidden.id;
    onHiddenTrack.x = 0.75;
    onHiddenTrack.y = 0.2;
    TextClip disabled = textClip("LOW", 0, 1000);
    disabled.disabled = true;
    disabled.y = 0.8;
    document.texts = {shown, onHiddenTrack, disabled};

    const QImage image = paint(document, {}, 500);
    const QRect box = inkBox(image);
    QVERIFY(!box.isNull());
    QVERIFY2(qAbs(box.center().x() - kCanvas.width() / 4) <= 3, qPrintable(QString::number(box.center().x())));
    QVERIFY2(qAbs(box.center().y() - kCanvas.height() / 2) <= 12, qPrintable(QString::number(box.center().y())));
    // Outside its clip's time nothing is painted.
    QVERIFY(inkBox(paint(document, {}, 1000)).isNull());
}

// Compares the clip's most opaque pixel in the middle of its time and during the fade. Fill and
// outline overlap, so fading them one by one would show as extra opacity.
void TestCaptionOverlayPainter::opacityGoesThroughOneLayer() {
    ReelDocument document;
    TextClip clip = textClip("IIII", 0, 1000, TextAnimation::fade);
    clip.style.outlineWidth = 6;
    clip.style.outlineColor = 0xFF000000;
    document.texts = {clip};

    // Opaque in the middle of the clip: white fill over the black outline.
    const QImage full = paint(document, {}, 500);
    int fullAlpha = 0;
    for (int y = 0; y < full.height(); ++y) {
        for (int x = 0; x < full.width(); ++x) fullAlpha = std::max(fullAlpha, qAlpha(full.pixel(x, y)));
    }
    QCOMPARE(fullAlpha, 255);

    // 100 ms into a 250 ms fade: 40 %. Fill and outline share one layer, so no pixel is more
    // opaque than 40 % (drawn one over the other they would reach 64 %), and the fill stays white.
    const QImage faded = paint(document, {}, 100);
    // Two passes are needed: the first finds the highest alpha in the image, the second counts the
    // white pixels that have exactly that alpha.
    int maxAlpha = 0;
    int whiteAtMax = 0;
    for (int y = 0; y < faded.height(); ++y) {
        for (int x = 0; x < faded.width(); ++x) {
            const QColor c = faded.pixelColor(x, y);
            maxAlpha = std::max(maxAlpha, c.alpha());
        }
    }
    for (int y = 0; y < faded.height(); ++y) {
        for (int x = 0; x < faded.width(); ++x) {
            const QColor c = faded.pixelColor(x, y);
            // pixelColor() gives colours without the alpha multiplied in, so faded white still
            // reads as white. The limit of 240 leaves room for rounding at low alpha.
            if (c.alpha() == maxAlpha && c.red() > 240 && c.green() > 240 && c.blue() > 240) ++whiteAtMax;
        }
    }
    // 40 % of 255 is 102. Two layers of 40 % would give 0.4 + 0.6 * 0.4 = 0.64, about 163, far
    // outside the tolerance.
    QVERIFY2(qAbs(maxAlpha - 102) <= 3, qPrintable(QString::number(maxAlpha)));
    QVERIFY(whiteAtMax > 20);
}

void TestCaptionOverlayPainter::typewriterRevealsWordsWithoutShadows() {
    ReelDocument document;
    TextClip clip = textClip("AA BB CC DD EE", 0, 2000, TextAnimation::typewriter);
    clip.style.shadowDistance = 6;
    // A solid green shadow would count as ink, so an unrevealed word that cast one would turn up
    // as a further cluster.
    clip.style.shadowColor = 0xFF00FF00;
    clip.style.outlineWidth = 3;
    document.texts = {clip};
    // Words appear every 220 ms; the unrevealed ones keep their places but show nothing, not even
    // their shadow or outline.
    const QImage early = paint(document, {}, 300);
    const QImage late = paint(document, {}, 900);
    const auto earlyWords = inkClusters(early);
    const auto lateWords = inkClusters(late);
    // The words start at 0, 220, 440, 660 and 880 ms, so all five are there at 900 and only two at
    // 300.
    QCOMPARE(lateWords.size(), 5);
    QCOMPARE(earlyWords.size(), 2);
    // Equal columns in both images show that the line is laid out with all its words from the
    // start and doesn't shift as they appear.
    QCOMPARE(earlyWords[0], lateWords[0]);
    QCOMPARE(earlyWords[1], lateWords[1]);
}

void TestCaptionOverlayPainter::keyframedClipFollowsItsKeyframes() {
    ReelDocument document;
    TextClip clip = textClip("KEY", 1000, 3000, TextAnimation::pop);
    Keyframe from;
    from.timeMs = 0;
    from.x = 0.2;
    from.y = 0.3;
    from.width = 1;
    // Copied from the first keyframe, so the width is the same in both and only time and position
    // differ.
    Keyframe to = from;
    to.timeMs = 1000;
    to.x = 0.8;
    to.y = 0.7;
    clip.keyframes = {from, to};
    document.texts = {clip};

    // Keyframe times count from the start of the clip. At 1500 the clip has run for 500 of the
    // 1000 ms between its keyframes, so x is halfway between 0.2 and 0.8 and y halfway between 0.3
    // and 0.7, both 0.5.
    const ClipTransform middle = textClipTransformAt(clip, 1500);
    QVERIFY(qAbs(middle.x - 0.5) < 1e-9);
    QVERIFY(qAbs(middle.y - 0.5) < 1e-9);
    // Without keyframes: the clip's own placement.
    TextClip still = clip;
    still.keyframes.clear();
    still.rotation = 12;
    QCOMPARE(textClipTransformAt(still, 1500), (ClipTransform{1, 12, 1, 0.5, 0.5}));

    // 1500 ms: halfway, and the pop's scale does not apply to keyframed clips.
    const QRect halfway = inkBox(paint(document, {}, 1500));
    QVERIFY2(qAbs(halfway.center().x() - kCanvas.width() / 2) <= 3, qPrintable(QString::number(halfway.center().x())));
    QVERIFY2(qAbs(halfway.center().y() - kCanvas.height() / 2) <= 12,
             qPrintable(QString::number(halfway.center().y())));
    // 2500 is 1500 ms into the clip and past its last keyframe at 1000, so the last position
    // holds: 0.8 * 540 = 432.
    const QRect end = inkBox(paint(document, {}, 2500));
    QVERIFY2(qAbs(end.center().x() - int(0.8 * kCanvas.width())) <= 3, qPrintable(QString::number(end.center().x())));
    // The size must be the same at both instants, as only the position has keyframes that differ.
    QVERIFY(qAbs(end.width() - halfway.width()) <= 1 && qAbs(end.height() - halfway.height()) <= 1);
}

// Paints the same document at full and at half the output width. Text, outline and shadow must all
// shrink together, or the ratio of the ink boxes would drift from one half.
void TestCaptionOverlayPainter::halfWidthCanvasHalvesEverything() {
    ReelDocument document = captionDocument(CaptionHighlight::none);
    document.captions.style.size = 72;
    document.captions.style.outlineWidth = 8;
    document.captions.style.shadowDistance = 10;
    const std::vector<CaptionLine> lines{line({cw(0, 1000, "MID")})};
    const QRect full = inkBox(paint(document, lines, 500, {}, QSize(1080, 1920)));
    const QRect half = inkBox(paint(document, lines, 500, {}, QSize(540, 960)));
    QVERIFY(!full.isNull());
    QVERIFY2(qAbs(double(half.width()) / full.width() - 0.5) < 0.03,
             qPrintable(QStringLiteral("%1 / %2").arg(half.width()).arg(full.width())));
    QVERIFY2(qAbs(double(half.height()) / full.height() - 0.5) < 0.03,
             qPrintable(QStringLiteral("%1 / %2").arg(half.height()).arg(full.height())));
    // The outline and the shadow are part of the ink: without them the text is smaller.
    document.captions.style.outlineWidth = 0;
    document.captions.style.shadowDistance = 0;
    const QRect bare = inkBox(paint(document, lines, 500, {}, QSize(1080, 1920)));
    // Without its outline of 8 and shadow of 10 the text must be at least 12 pixels narrower,
    // which shows that both were part of the boxes compared above.
    QVERIFY(bare.width() + 12 <= full.width());
}

CUTLOOM_TEST_MAIN(TestCaptionOverlayPainter)
#include "tst_caption_overlay_painter.moc"
