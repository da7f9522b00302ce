// Keying, masks and blends of overlay clips as layers: the key's chroma and spill mode, the key
// program's density by caller, the subject matte's 50 ms rule, and blend modes drawn by the CPU
// renderer over a backdrop.

#include "app/editor/preview/cpu_layer_renderer.h"
#include "app/editor/preview/overlay_keying.h"
#include "app/editor/preview/shader_layers.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

namespace {

// Rendered at scale 1.0 the box is 20 × 10 pixels, so the pixel read at (10, 5) in
// blendOverABackdrop lies in the middle, clear of the edges.
const QSizeF kBox(20, 10);

// A test that expects its input back keeps one result in a local and compares with that, so it
// does not rest on two calls giving equal layers. The colour is repeated as `drawn` in
// blendOverABackdrop_data; change both together.
Layer picture() { return fillLayer(kBox, QColor(200, 40, 90)); }

// The mask's start and duration are in source time, like the in point, while the clip's duration
// is timeline time and must be multiplied by the speed to give the source length. The path is just
// a text here; no file is made for it.
VideoClip clipWithMask(qint64 inPointMs, qint64 durationMs, double speed, qint64 maskStartMs, qint64 maskDurationMs) {
    VideoClip clip;
    clip.id = QStringLiteral("v1");
    clip.inPointMs = inPointMs;
    clip.durationMs = durationMs;
    clip.speed = speed;
    clip.subjectMask = SubjectMask{QStringLiteral("/cache/v1-matte.mp4"), maskStartMs, maskDurationMs};
    return clip;
}

}  // namespace

// Registers the enum with Qt's meta-type system, through which addColumn and QFETCH move the blend
// column's values. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(OverlayBlend)

class TestOverlayKeying : public QObject {
    Q_OBJECT
private slots:
    // QTest pairs a slot ending in _data with the slot of the same name and runs that one once per
    // row, so the two names must change together.
    void keyChromaAndSpill_data();
    void keyChromaAndSpill();
    void keyScaleByCaller_data();
    void keyScaleByCaller();
    void absentSettingsLeaveTheChild();
    void shapeMaskPassesTheStoredMask();
    void subjectMatteCoversTheSourceRange_data();
    void subjectMatteCoversTheSourceRange();
    void blendOverABackdrop_data();
    void blendOverABackdrop();
};

// The expected figures agree with full-range BT.601 on 0 to 255 channels. Pure blue gives cb = 128
// + 0.5 × 255 = 255.5, which is neither rounded nor clamped to 255. Pure green gives cb = 128 −
// 0.331264 × 255 = 43.529.
void TestOverlayKeying::keyChromaAndSpill_data() {
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<bool>("despill");
    QTest::addColumn<double>("cb");
    QTest::addColumn<double>("cr");
    QTest::addColumn<int>("spill");
    QTest::newRow("pure green") << qRgb(0, 255, 0) << true << 43.529 << 21.234 << 1;
    QTest::newRow("pure blue") << qRgb(0, 0, 255) << true << 255.5 << 107.266 << 2;
    QTest::newRow("blue equal to green counts as green") << qRgb(0, 200, 200) << true << 161.748 << 28.0 << 1;
    // Mode 2 needs blue above both other channels. Here blue 200 beats green 100 but not red 250,
    // so the mode falls back to 1 although green is the smallest channel.
    QTest::newRow("blue above green but not red") << qRgb(250, 100, 200) << true << 152.689 << 194.869 << 1;
    QTest::newRow("despill off on blue") << qRgb(0, 0, 255) << false << 255.5 << 107.266 << 0;
    QTest::newRow("despill off on green") << qRgb(0, 255, 0) << false << 43.529 << 21.234 << 0;
}

void TestOverlayKeying::keyChromaAndSpill() {
    QFETCH(QRgb, colour);
    QFETCH(bool, despill);
    QFETCH(double, cb);
    QFETCH(double, cr);
    QFETCH(int, spill);
    const KeyChroma chroma = chromaKeyChroma(colour);
    // The table is rounded to three decimals, hence a tolerance instead of an exact comparison.
    QVERIFY2(std::abs(chroma.cb - cb) < 0.01, qPrintable(QString::number(chroma.cb)));
    QVERIFY2(std::abs(chroma.cr - cr) < 0.01, qPrintable(QString::number(chroma.cr)));
    ChromaKeySettings settings;
    settings.keyColor = colour;
    settings.despill = despill;
    settings.similarity = 0.3;
    settings.blend = 0.05;
    QCOMPARE(chromaKeySpillMode(settings), spill);
    // The layer hands them on with the rest of the settings.
    const Layer layer = chromaKeyLayerFor(settings, picture(), true, 0.5, 2.0);
    QCOMPARE(layer->program, QString::fromLatin1(kChromaKeyProgram));
    // The positions are a contract with the key program: cb, cr, similarity, blend, two values
    // that come to 1.0 for the arguments true, 0.5 and 2.0, and the spill mode last. A float added
    // or moved must be matched in the program.
    QCOMPARE(layer->floats.size(), std::size_t(7));
    QVERIFY(std::abs(layer->floats[0] - cb) < 0.01 && std::abs(layer->floats[1] - cr) < 0.01);
    QCOMPARE(layer->floats[2], 0.3f);
    QCOMPARE(layer->floats[3], 0.05f);
    QCOMPARE(layer->floats[4], 1.0f);
    QCOMPARE(layer->floats[5], 1.0f);
    QCOMPARE(layer->floats[6], static_cast<float>(spill));
}

// For video the ratio is the box divided by half the source width: 540 / (1080 / 2) = 1.0 and 320
// / (1280 / 2) = 0.5. HD depends on the source's rows, from 720 up, so a portrait 1080 × 1920
// source counts too.
void TestOverlayKeying::keyScaleByCaller_data() {
    QTest::addColumn<bool>("video");
    QTest::addColumn<double>("box");
    QTest::addColumn<QSize>("source");
    QTest::addColumn<double>("pixelRatio");
    QTest::addColumn<bool>("hd");
    QTest::newRow("video, portrait 1080 source") << true << 540.0 << QSize(1080, 1920) << 1.0 << true;
    QTest::newRow("video, 720 rows is HD") << true << 320.0 << QSize(1280, 720) << 0.5 << true;
    QTest::newRow("video, 719 rows is not") << true << 320.0 << QSize(1280, 719) << 0.5 << false;
    QTest::newRow("video without a size: 1920 x 1080") << true << 480.0 << QSize() << 0.5 << true;
    // The width is limited before the division: 8192 / (16384 / 2) = 1.0, where 40000 would have
    // given about 0.41. The 400 rows keep it from being HD.
    QTest::newRow("video, width beyond 16384 clamped") << true << 8192.0 << QSize(40000, 400) << 1.0 << false;
    QTest::newRow("image: side / 500, never HD") << false << 250.0 << QSize(4000, 3000) << 0.5 << false;
}

void TestOverlayKeying::keyScaleByCaller() {
    QFETCH(bool, video);
    QFETCH(double, box);
    QFETCH(QSize, source);
    QFETCH(double, pixelRatio);
    QFETCH(bool, hd);
    // The image branch takes no source size, so the 4000 × 3000 of its row cannot affect the
    // result.
    const KeyScale scale = video ? videoKeyScale(box, source) : imageKeyScale(box);
    QCOMPARE(scale.pixelRatio, pixelRatio);
    QCOMPARE(scale.hd, hd);
}

// With nothing to apply, each of the three builders returns the child itself, not a pass-through
// layer around it. The normal blend counts as nothing to apply.
void TestOverlayKeying::absentSettingsLeaveTheChild() {
    const Layer child = picture();
    QCOMPARE(chromaKeyLayerFor(std::nullopt, child, true, 1.0, 1.0), child);
    QCOMPARE(shapeMaskLayerFor(std::nullopt, child), child);
    QCOMPARE(blendModeLayer(OverlayBlend::normal, child), child);
}

void TestOverlayKeying::shapeMaskPassesTheStoredMask() {
    ClipMask mask;  // a new mask: rect at the centre, 0.6 × 0.6, feather 0.05
    const Layer layer = shapeMaskLayerFor(mask, picture());
    QCOMPARE(layer->program, QString::fromLatin1(kShapeMaskProgram));
    // The program takes half sizes, so the mask's 0.6 becomes 0.3. The vectors are compared with
    // ==, without the tolerance QCOMPARE gives single floats, and a changed default in ClipMask
    // changes this list.
    const std::vector<float> expected{0, 0.5f, 0.5f, 0.3f, 0.3f, 0, 0.05f, 0};
    QCOMPARE(layer->floats, expected);
}

void TestOverlayKeying::subjectMatteCoversTheSourceRange_data() {
    QTest::addColumn<qint64>("inPointMs");
    QTest::addColumn<double>("speed");
    QTest::addColumn<qint64>("maskStartMs");
    QTest::addColumn<qint64>("maskDurationMs");
    QTest::addColumn<bool>("used");
    // The clip's source range: 1000 ms to 1000 + 2000 × speed.
    QTest::newRow("matte ends 60 ms early: not used") << qint64(1000) << 1.0 << qint64(0) << qint64(2940) << false;
    // The clip's source ends at 1000 + 2000 × 1.0 = 3000. A matte from 0 lasting 2950 falls
    // exactly 50 ms short and still passes; 2940 falls 60 ms short and does not.
    QTest::newRow("matte ends 40 ms early: used") << qint64(1000) << 1.0 << qint64(0) << qint64(2960) << true;
    QTest::newRow("matte ends 50 ms early: used") << qint64(1000) << 1.0 << qint64(0) << qint64(2950) << true;
    // The tolerance applies to the end alone: starting a single millisecond after the in point
    // rules the matte out, however long it lasts.
    QTest::newRow("matte starts after the in point") << qint64(1000) << 1.0 << qint64(1001) << qint64(5000) << false;
    // At speed 2 the source runs to 1000 + 2000 × 2 = 5000. This matte stops at 4500, while the
    // next row's reaches 5000 exactly.
    QTest::newRow("fast clip reads a longer source range") << qint64(1000) << 2.0 << qint64(1000) << qint64(3500) << false;
    QTest::newRow("fast clip covered") << qint64(1000) << 2.0 << qint64(1000) << qint64(4000) << true;
}

void TestOverlayKeying::subjectMatteCoversTheSourceRange() {
    QFETCH(qint64, inPointMs);
    QFETCH(double, speed);
    QFETCH(qint64, maskStartMs);
    QFETCH(qint64, maskDurationMs);
    QFETCH(bool, used);
    // The 2000 ms duration is the one the table's source ranges are worked out with.
    const VideoClip clip = clipWithMask(inPointMs, 2000, speed, maskStartMs, maskDurationMs);
    QCOMPARE(validSubjectMask(clip).has_value(), used);
    const Layer content = picture();
    const Layer matte = videoLayer(kBox, QStringLiteral("mask:v1"));
    const Layer layer = matteMaskLayerFor(clip, content, matte);
    // A matte that falls short is dropped altogether, and the clip is drawn unmasked instead of
    // masked for part of its length.
    if (!used) {
        QCOMPARE(layer, content);
        return;
    }
    QCOMPARE(layer->program, QString::fromLatin1(kMaskMergeProgram));
    QCOMPARE(layer->size, kBox);
    QCOMPARE(layer->children[1], content);
}

void TestOverlayKeying::blendOverABackdrop_data() {
    QTest::addColumn<OverlayBlend>("blend");
    QTest::addColumn<QColor>("backdrop");
    QTest::addColumn<QColor>("shown");
    const QColor drawn(200, 40, 90);
    QTest::newRow("add on white stays white") << OverlayBlend::add << QColor(Qt::white) << QColor(Qt::white);
    QTest::newRow("normal leaves the image as drawn") << OverlayBlend::normal << QColor(Qt::white) << drawn;
    QTest::newRow("multiply on white is the image") << OverlayBlend::multiply << QColor(Qt::white) << drawn;
    QTest::newRow("screen on black is the image") << OverlayBlend::screen << QColor(Qt::black) << drawn;
    // Each channel is summed on its own: 50 + 200 = 250, 50 + 40 = 90, 50 + 90 = 140. None passes
    // 255, so this row shows the sum, whereas the white row shows it stopping at 255.
    QTest::newRow("add sums the channels") << OverlayBlend::add << QColor(50, 50, 50) << QColor(250, 90, 140);
}

void TestOverlayKeying::blendOverABackdrop() {
    QFETCH(OverlayBlend, blend);
    QFETCH(QColor, backdrop);
    QFETCH(QColor, shown);
    // The stack draws its children in order, so the backdrop must come first for the blend to have
    // something beneath it.
    const Layer layer = stackLayer(kBox, {fillLayer(kBox, backdrop), blendModeLayer(blend, picture())});
    const QColor pixel = CpuLayerRenderer::renderLayer(layer, 1.0).pixelColor(10, 5);
    // One step per channel is allowed for rounding in the blend arithmetic.
    QVERIFY2(std::abs(pixel.red() - shown.red()) <= 1 && std::abs(pixel.green() - shown.green()) <= 1 &&
                 std::abs(pixel.blue() - shown.blue()) <= 1,
             qPrintable(QStringLiteral("%1 %2 %3").arg(pixel.red()).arg(pixel.green()).arg(pixel.blue())));
}

CUTLOOM_TEST_MAIN(TestOverlayKeying)
#include "tst_overlay_keying.moc"
