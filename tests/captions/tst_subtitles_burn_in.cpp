// The written ASS document burnt into a generated clip by FFmpeg's subtitles filter (libass): while
// the caption line is up, the pixels of the caption's band change and the rest of the picture does
// not; before and after the line the frame is untouched; a text clip lands where it is placed; the
// preview painter puts the same caption or text clip in the same place at the same size.

#include "app/captions/ass_subtitle_writer.h"
#include "app/captions/caption_overlay_painter.h"
#include "tests/captions/caption_fixtures.h"
#include "tests/support/clip_generator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

using namespace cutloom;
using namespace cutloom::test;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The frames with those numbers (25 per second, given in increasing order), decoded to RGB, with
// the ASS file burnt in when given: one FFmpeg run for all of them.
QList<QImage> framesOf(const QString& clip, const QList<int>& numbers, const QString& ass, const QString& folder,
                       QString* error) {
    QStringList picks;
    for (int n : numbers) picks.append(QStringLiteral("eq(n\\,%1)").arg(n));
    QString filter = QStringLiteral("format=rgb24");
    if (!ass.isEmpty()) filter += QStringLiteral(",subtitles=filename=") + ass;
    filter += QStringLiteral(",select='") + picks.join(QLatin1Char('+')) + QLatin1Char('\'');
    const QString pattern = QDir(folder).filePath(QStringLiteral("frame-%d.png"));
    QProcess ffmpeg;
    ffmpeg.start(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-y", "-i", clip, "-vf", filter, "-fps_mode",
                                "passthrough", pattern});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        *error = QString::fromUtf8(ffmpeg.readAllStandardError());
        return {};
    }
    QList<QImage> frames;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        frames.append(QImage(QDir(folder).filePath(QStringLiteral("frame-%1.png").arg(i + 1)))
                          .convertToFormat(QImage::Format_RGB32));
        if (frames.last().isNull()) *error = QStringLiteral("frame %1 missing").arg(numbers[i]);
    }
    return frames;
}

bool differs(QRgb a, QRgb b) {
    return qAbs(qRed(a) - qRed(b)) > 8 || qAbs(qGreen(a) - qGreen(b)) > 8 || qAbs(qBlue(a) - qBlue(b)) > 8;
}

// The box of the pixels that differ; null when none do.
QRect changedBox(const QImage& plain, const QImage& burnt) {
    QRect box;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (differs(plain.pixel(x, y), burnt.pixel(x, y))) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The box of the painted pixels of an overlay image.
QRect paintedBox(const QImage& overlay) {
    QRect box;
    for (int y = 0; y < overlay.height(); ++y) {
        for (int x = 0; x < overlay.width(); ++x) {
            if (qAlpha(overlay.pixel(x, y)) > 40) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Changed pixels inside and outside the rows from `top` to `bottom`.
std::pair<int, int> changedPixels(const QImage& plain, const QImage& burnt, int top, int bottom) {
    int inside = 0, outside = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (!differs(plain.pixel(x, y), burnt.pixel(x, y))) continue;
            (y >= top && y <= bottom ? inside : outside)++;
        }
    }
    return {inside, outside};
}

}  // namespace

class TestSubtitlesBurnIn : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void captionBandChangesAndNothingElse();
    void previewPaintsWhereTheRenderBurns_data();
    void previewPaintsWhereTheRenderBurns();

private:
    TempDir dir_;
    QString clip_;
    QList<QImage> plain_;  // frames 8, 10, 20 and 35 without subtitles
    QString portraitClip_;  // 270 x 480
    QImage plainPortrait_;  // its frame 10 without subtitles
};

void TestSubtitlesBurnIn::initTestCase() {
    ClipSpec wanted;
    wanted.content = ClipContent::Video;
    wanted.width = kWidth;
    wanted.height = kHeight;
    wanted.durationMs = 1600;
    QString error;
    clip_ = makeClip(dir_.path(), QStringLiteral("clip"), wanted, &error);
    QVERIFY2(!clip_.isEmpty(), qPrintable(error));
    plain_ = framesOf(clip_, {8, 10, 20, 35}, QString(), dir_.mkdir(QStringLiteral("plain")), &error);
    QVERIFY2(error.isEmpty() && plain_.size() == 4, qPrintable(error));

    wanted.width = 270;
    wanted.height = 480;
    wanted.durationMs = 600;
    portraitClip_ = makeClip(dir_.path(), QStringLiteral("portrait"), wanted, &error);
    QVERIFY2(!portraitClip_.isEmpty(), qPrintable(error));
    const QList<QImage> frames = framesOf(portraitClip_, {10}, QString(), dir_.mkdir(QStringLiteral("plain-portrait")), &error);
    QVERIFY2(error.isEmpty() && frames.size() == 1, qPrintable(error));
    plainPortrait_ = frames[0];
}

void TestSubtitlesBurnIn::captionBandChangesAndNothingElse() {
    TempDir dir;
    QString error;
    ReelDocument document;
    document.captions.enabled = true;
    document.captions.highlight = CaptionHighlight::karaoke;
    document.captions.style.fontFamily = QStringLiteral("DejaVu Sans");
    document.captions.style.size = 28;
    document.captions.style.outlineWidth = 2;
    document.captions.y = 0.75;  // centre at row 180
    TextClip text;
    text.id = QStringLiteral("t1");
    text.trackId = QStringLiteral("text-1");
    text.text = QStringLiteral("TOP");
    text.startMs = 0;
    text.endMs = 600;
    text.style = document.captions.style;
    text.x = 0.5;
    text.y = 0.2;  // centre at row 48
    text.animation = TextAnimation::none;
    document.texts = {text};
    CaptionLineSet lines;
    lines.lines = {line({cw(100, 500, "Burn"), cw(500, 1000, "it"), cw(1000, 1100, "in")})};
    const QString ass = dir.writeFile(QStringLiteral("captions.ass"),
                                      AssSubtitleWriter(kWidth, kHeight).buildForDocument(document, lines).toUtf8());

    // 0.32 s: the caption and the text clip; 0.8 s: the caption only; 1.4 s: nothing.
    const QList<QImage> burntFrames = framesOf(clip_, {8, 20, 35}, ass, dir.path(), &error);
    QVERIFY2(error.isEmpty() && burntFrames.size() == 3, qPrintable(error));
    const QImage& plainWithText = plain_[0];
    const QImage& burntWithText = burntFrames[0];
    const QImage& plain = plain_[2];
    const QImage& burnt = burntFrames[1];
    const QImage& plainAfter = plain_[3];
    const QImage& burntAfter = burntFrames[2];
    QCOMPARE(burnt.size(), QSize(kWidth, kHeight));

    // Caption only: its band (row 180 +- 30) changes a lot, nothing outside it.
    const auto [inside, outside] = changedPixels(plain, burnt, 150, 210);
    QVERIFY2(inside > 300, qPrintable(QString::number(inside)));
    QVERIFY2(outside == 0, qPrintable(QString::number(outside)));

    // With the text clip: the band of the text (row 48 +- 30) changes too, the middle stays.
    const int textBand = changedPixels(plainWithText, burntWithText, 18, 78).first;
    QVERIFY2(textBand > 150, qPrintable(QString::number(textBand)));
    const int middle = changedPixels(plainWithText, burntWithText, 90, 140).first;
    QVERIFY2(middle == 0, qPrintable(QString::number(middle)));

    // After the line and the clip: the frame is untouched.
    const auto [afterInside, afterOutside] = changedPixels(plainAfter, burntAfter, 0, kHeight);
    QCOMPARE(afterInside + afterOutside, 0);
}

void TestSubtitlesBurnIn::previewPaintsWhereTheRenderBurns_data() {
    QTest::addColumn<bool>("textClip");  // else a caption line
    QTest::addColumn<bool>("portrait");  // the 9:16 clip with a 1080 x 1920 script, else 320 x 240
    QTest::addColumn<QString>("family");
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("outline");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("upperCase");
    QTest::newRow("caption, low, mixed case") << false << false << "DejaVu Sans" << 30.0 << 2.0 << "Same place" << 0.72
                                              << false;
    QTest::newRow("caption, high, upper case") << false << false << "DejaVu Sans" << 30.0 << 2.0 << "up here" << 0.3
                                               << true;
    QTest::newRow("caption, 9:16, Arial Black") << false << true << "Arial Black" << 70.0 << 8.0 << "Wait for it"
                                                << 0.7 << true;
    QTest::newRow("text clip, DejaVu Sans") << true << false << "DejaVu Sans" << 28.0 << 2.0 << "Text clip" << 0.25
                                            << false;
    // The hook of a suggested reel: white Arial Black 70, upper case, outline 8, across most of the
    // width of a 9:16 frame.
    QTest::newRow("text clip, 9:16, Arial Black 70") << true << true << "Arial Black" << 70.0 << 8.0
                                                     << "Nobody expected what happened" << 0.18 << true;
}

void TestSubtitlesBurnIn::previewPaintsWhereTheRenderBurns() {
    QFETCH(bool, textClip);
    QFETCH(bool, portrait);
    QFETCH(QString, family);
    QFETCH(double, size);
    QFETCH(double, outline);
    QFETCH(QString, text);
    QFETCH(double, y);
    QFETCH(bool, upperCase);
    TempDir dir;
    QString error;
    // The script is written for the output size; FFmpeg scales it onto the (smaller) clip, as the
    // preview scales the styles onto its canvas.
    const QSize output = portrait ? QSize(1080, 1920) : QSize(kWidth, kHeight);
    const QString& clip = portrait ? portraitClip_ : clip_;
    const QImage& plain = portrait ? plainPortrait_ : plain_[1];

    CaptionStyle style;
    style.fontFamily = family;
    style.size = size;
    style.bold = true;
    style.outlineWidth = outline;
    style.shadowDistance = 0;
    style.upperCase = upperCase;
    ReelDocument document;
    CaptionLineSet lines;
    if (textClip) {
        TextClip clipText;
        clipText.id = QStringLiteral("t1");
        clipText.trackId = QStringLiteral("text-1");
        clipText.text = text;
        clipText.startMs = 0;
        clipText.endMs = 1000;
        clipText.style = style;
        clipText.x = 0.5;
        clipText.y = y;
        clipText.animation = TextAnimation::none;
        document.texts = {clipText};
    } else {
        document.captions.enabled = true;
        document.captions.highlight = CaptionHighlight::none;
        document.captions.style = style;
        document.captions.y = y;
        std::vector<CaptionWord> words;
        const QStringList parts = text.split(QLatin1Char(' '));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            words.push_back(CaptionWord{100 + 200 * i, 300 + 200 * i, parts[i], 0});
        }
        lines.lines = {CaptionLine{words}};
    }
    const QString ass = dir.writeFile(
        QStringLiteral("c.ass"),
        AssSubtitleWriter(output.width(), output.height()).buildForDocument(document, lines).toUtf8());
    const QList<QImage> burnt = framesOf(clip, {10}, ass, dir.path(), &error);
    QVERIFY2(error.isEmpty() && burnt.size() == 1, qPrintable(error));
    const QRect render = changedBox(plain, burnt[0]);

    const QImage overlay =
        CaptionOverlayPainter(document, lines.lines, {}, 400, output.width()).toImage(plain.size());
    const QRect preview = paintedBox(overlay);
    QVERIFY(!render.isNull());
    QVERIFY(!preview.isNull());
    const QString both = QStringLiteral("render %1,%2 %3x%4, preview %5,%6 %7x%8")
                             .arg(render.x()).arg(render.y()).arg(render.width()).arg(render.height())
                             .arg(preview.x()).arg(preview.y()).arg(preview.width()).arg(preview.height());
    QVERIFY2(qAbs(render.center().x() - preview.center().x()) <= 4, qPrintable(both));
    QVERIFY2(qAbs(render.center().y() - preview.center().y()) <= 6, qPrintable(both));
    // The same size: libass makes a font's cell (ascent plus descent) the style's size, and so does
    // the preview.
    QVERIFY2(qAbs(double(preview.width()) / render.width() - 1) < 0.06, qPrintable(both));
    QVERIFY2(qAbs(double(preview.height()) / render.height() - 1) < 0.15, qPrintable(both));
    // Nothing drawn off the frame in either.
    QVERIFY2(render.left() > 0 && render.right() < plain.width() - 1, qPrintable(both));
    QVERIFY2(preview.left() > 0 && preview.right() < plain.width() - 1, qPrintable(both));
}

CUTLOOM_TEST_MAIN(TestSubtitlesBurnIn)
#include "tst_subtitles_burn_in.moc"
