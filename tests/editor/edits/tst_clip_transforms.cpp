// Clip transforms and keyframe writing: the keyframe upsert (the 40 ms window, easings taken over
// or not, order), the transform of overlays at a time and an overlay video's box, and the write
// paths on a controller over a real temporary database: setItemTransform on static and keyframed
// video, image and text clips, ids it ignores and its coalescing key; a piece's adjustments; image
// and text clips put back whole.

#include "app/captions/caption_overlay_painter.h"
#include "app/editor/edits/clip_transforms.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The easing is always written out, linear unless given, so the expected strings don't depend on
// the default of Keyframe.
Keyframe key(qint64 timeMs, double x, Easing easing = Easing::forPreset(EasePreset::linear)) {
    Keyframe k;
    k.timeMs = timeMs;
    k.x = x;
    k.easing = easing;
    return k;
}

// "time:x:preset" per keyframe.
QStringList describe(const std::vector<Keyframe>& keyframes) {
    QStringList out;
    for (const Keyframe& k : keyframes) {
        // Qt's arg prints a double in its short form, so x 5.0 reads "5" and 0.25 reads "0.25";
        // the expected lists rely on that.
        out << QStringLiteral("%1:%2:%3").arg(k.timeMs).arg(k.x).arg(enumName(k.easing.preset));
    }
    return out;
}

ClipTransform transform(double x, double y, double width, double opacity, double rotation) {
    ClipTransform t;
    t.x = x;
    t.y = y;
    t.width = width;
    t.opacity = opacity;
    t.rotation = rotation;
    return t;
}

// The edited clips lie at vid 1000 to 5000, img 2000 to 6000 and txt 500 to 3500. "img2" follows
// the edited image and "txt0" precedes the edited text, so a write that moves a clip to the other
// end of its list shows up. The audio and effect clips are there for the ids that setItemTransform
// must ignore.
ReelDocument overlayDocument(bool keyframed) {
    ReelDocument doc;
    doc.tracks = everyTrack();
    VideoClip v = videoClip(QStringLiteral("vid"), 1000, 4000);
    ImageClip m = imageClip(QStringLiteral("img"), 2000, 6000);
    TextClip t = textClip(QStringLiteral("txt"), 500, 3500);
    if (keyframed) {
        // Keyframe times count from the clip's start, so the same two keyframes fall at 1000 and
        // 3000 on the reel for the video, 2000 and 4000 for the image, and 500 and 2500 for the
        // text.
        v.keyframes = {key(0, 0.1), key(2000, 0.9)};
        m.keyframes = {key(0, 0.1), key(2000, 0.9)};
        t.keyframes = {key(0, 0.1), key(2000, 0.9)};
    }
    doc.videos = {v};
    doc.images = {m, imageClip(QStringLiteral("img2"), 0, 1000)};
    doc.texts = {textClip(QStringLiteral("txt0"), 0, 400), t};
    doc.audio = {audioClip(QStringLiteral("snd"), 0, 3000)};
    doc.effects = {effectClip(QStringLiteral("fx"), 0, 1000)};
    return doc;
}

// Equal up to rounding (a value on a keyframe is blended with a factor of 1).
bool same(const ClipTransform& a, const ClipTransform& b) {
    const auto near = [](double x, double y) { return std::abs(x - y) < 1e-9; };
    return near(a.x, b.x) && near(a.y, b.y) && near(a.width, b.width) && near(a.opacity, b.opacity) &&
           near(a.rotation, b.rotation);
}

// Returns a reference into the given list, so take it again after each edit. A missing id ends the
// whole run through qFatal, which does not return; that is why no return follows the loop.
template <class Clip>
const Clip& only(const std::vector<Clip>& clips, const QString& id) {
    for (const Clip& c : clips) {
        if (c.id == id) return c;
    }
    qFatal("no clip %s", qPrintable(id));
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests that write through a controller make their own EditorFixture, so
// undo counts start at zero and no state passes from one test or row to the next.
class TestClipTransforms : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void upsertKeyframe_data();
    void upsertKeyframe();
    void keyframeFromTransformIsLinear();
    void transformAt();
    void canvasRect_data();
    void canvasRect();
    void setItemTransformStatic();
    void setItemTransformKeyframed_data();
    void setItemTransformKeyframed();
    void setItemTransformIgnores_data();
    void setItemTransformIgnores();
    void setItemTransformPassesTheKey();
    void setSourceAdjustments();
    void updateImageAndTextClips();
};

void TestClipTransforms::upsertKeyframe_data() {
    QTest::addColumn<QStringList>("before");  // "time:preset" (custom: the control values below)
    QTest::addColumn<qint64>("at");
    QTest::addColumn<QString>("newEasing");
    QTest::addColumn<QStringList>("expected");  // "time:x:preset"; the new keyframe has x 5

    const auto row = [](const char* name, QStringList before, qint64 at, const char* easing, QStringList expected) {
        QTest::newRow(name) << before << at << QString::fromLatin1(easing) << expected;
    };
    // The old keyframes are 10 and 20 ms from 1010, so one write can remove more than one
    // neighbour.
    row("both within 40 ms are replaced", {"1000:linear", "1030:linear"}, 1010, "linear", {"1010:5:linear"});
    row("a new one in between", {"0:linear", "2000:linear"}, 960, "linear", {"0:0:linear", "960:5:linear", "2000:1:linear"});
    // The window includes its edge: a distance of 40 replaces, and the next row shows that 41 does
    // not.
    row("exactly 40 ms away is replaced", {"1000:linear"}, 1040, "linear", {"1040:5:linear"});
    row("41 ms away stays", {"1000:easeIn"}, 1041, "linear", {"1000:0:easeIn", "1041:5:linear"});
    // A linear write keeps the curve of the keyframe it replaces, so moving a clip does not
    // flatten an easing chosen earlier.
    row("linear takes over easeIn 20 ms away", {"1000:easeIn"}, 1020, "linear", {"1020:5:easeIn"});
    row("also before it", {"1000:easeOut"}, 980, "linear", {"980:5:easeOut"});
    // Both old keyframes are 20 ms from 1010, so distance can't decide; the later list entry
    // supplies the easing.
    row("the last curved one in list order", {"990:easeIn", "1030:easeOut"}, 1010, "linear", {"1010:5:easeOut"});
    // The control points (0.3, 0.3) and (0.7, 0.7) lie on the diagonal, which makes the custom
    // curve a straight line. Nothing is taken over, and the result carries the linear preset, not
    // custom.
    row("a diagonal custom curve counts as linear", {"1000:diagonal"}, 1010, "linear", {"1010:5:linear"});
    row("a curved write keeps its own easing", {"1000:easeIn"}, 1010, "easeInOut", {"1010:5:easeInOut"});
    // Negative times are valid keyframe times and are not clamped to 0. Here -100 is 100 ms from
    // the first keyframe, so both old ones stay.
    row("sorted: before the first", {"0:linear", "500:linear"}, -100, "linear", {"-100:5:linear", "0:0:linear", "500:1:linear"});
    row("sorted: after the last", {"0:linear", "500:linear"}, 900, "linear", {"0:0:linear", "500:1:linear", "900:5:linear"});
    row("an empty list", {}, 300, "linear", {"300:5:linear"});
}

void TestClipTransforms::upsertKeyframe() {
    QFETCH(QStringList, before);
    QFETCH(qint64, at);
    QFETCH(QString, newEasing);
    QFETCH(QStringList, expected);

    const auto easingOf = [](const QString& name) {
        // "diagonal" is a name of this test and not a preset, so it must be caught before the
        // preset lookup below.
        if (name == QLatin1String("diagonal")) return Easing::custom(0.3, 0.3, 0.7, 0.7);
        return Easing::forPreset(enumFromName<EasePreset>(name).value());
    };
    std::vector<Keyframe> list;
    for (const QString& entry : before) {
        // The x of an old keyframe is its index, as the list size is read before the push: in
        // {"0:linear", "2000:linear"} the second gets x 1. Expected strings can then tell which
        // old keyframes survived.
        list.push_back(key(entry.section(':', 0, 0).toLongLong(), double(list.size()), easingOf(entry.section(':', 1))));
    }
    const std::vector<Keyframe> original = list;
    // The cutloom:: prefix is needed: inside this class the bare name finds the test slot, which
    // takes no arguments.
    const std::vector<Keyframe> result = cutloom::upsertKeyframe(list, key(at, 5, easingOf(newEasing)));
    QCOMPARE(describe(result), expected);
    // The function returns a new list; the one passed in must be left as it was.
    QVERIFY(list == original);
}

// The time goes in unchanged even when negative, which is how a keyframe before the clip's start
// is stored.
void TestClipTransforms::keyframeFromTransformIsLinear() {
    const Keyframe k = keyframeFromTransform(-250, transform(0.2, 0.3, 0.4, 0.5, 45));
    QCOMPARE(k.timeMs, qint64(-250));
    QCOMPARE(k.x, 0.2);
    QCOMPARE(k.y, 0.3);
    QCOMPARE(k.width, 0.4);
    QCOMPARE(k.opacity, 0.5);
    QCOMPARE(k.rotation, 45.0);
    // The extra parentheses keep the commas of the braces from splitting the macro's argument.
    QVERIFY(k.easing == (Easing{EasePreset::linear, 0, 0, 1, 1}));
}

void TestClipTransforms::transformAt() {
    VideoClip v = videoClip(QStringLiteral("v"), 1000, 4000);
    v.x = 0.3;
    v.width = 0.6;
    v.rotation = 10;
    v.opacity = 0.8;
    // No keyframes: the static values at any time.
    QCOMPARE(videoClipTransformAt(v, 0), transform(0.3, 0.5, 0.6, 0.8, 10));
    QCOMPARE(videoClipTransformAt(v, 4000), transform(0.3, 0.5, 0.6, 0.8, 10));
    // Keyframes count from the clip's start: halfway between 0.1 at 0 and 0.9 at 2000 is 2000 on the reel.
    v.keyframes = {key(0, 0.1), key(2000, 0.9)};
    QCOMPARE(videoClipTransformAt(v, 2000).x, 0.5);
    // Reel time 500 is 500 ms before the clip starts, so the first keyframe's value is held rather
    // than extended backwards.
    QCOMPARE(videoClipTransformAt(v, 500).x, 0.1);
    // Reel time 9000 is 8000 in clip time, past the last keyframe and the clip's end, and the last
    // value is held.
    QCOMPARE(videoClipTransformAt(v, 9000).x, 0.9);

    ImageClip m = imageClip(QStringLiteral("m"), 2000, 6000);
    m.y = 0.7;
    // Only y was set, so the other expected numbers are the defaults of an image clip: x 0.5,
    // width 0.3, full opacity, no turn.
    QCOMPARE(imageClipTransformAt(m, 3000), transform(0.5, 0.7, 0.3, 1, 0));
    m.keyframes = {key(0, 0.2), key(1000, 0.6)};
    // 2500 on the reel is 500 in the clip, halfway between the keyframes: 0.2 + 0.5 × 0.4 = 0.4.
    QCOMPARE(imageClipTransformAt(m, 2500).x, 0.4);
}

void TestClipTransforms::canvasRect_data() {
    QTest::addColumn<qint64>("assetWidth");  // -1: no asset
    QTest::addColumn<qint64>("assetHeight");
    QTest::addColumn<double>("scaleY");
    QTest::addColumn<QRectF>("expected");

    // Frame 1080 x 1920, clip centred at (0.5, 0.25), half the frame wide: 540 px.
    QTest::newRow("16:9 asset") << qint64(1920) << qint64(1080) << 1.0 << QRectF(270, 480 - 151.875, 540, 303.75);
    // The centre is at 0.5 × 1080 = 540 and 0.25 × 1920 = 480. A square asset is as tall as it is
    // wide, so the box is 540 by 540 with its top at 210.
    QTest::newRow("square asset") << qint64(500) << qint64(500) << 1.0 << QRectF(270, 480 - 270, 540, 540);
    // Without an asset the box takes 16:9: 540 × 9 / 16 = 303.75 high, half of it (151.875) above
    // the centre.
    QTest::newRow("no asset: 16:9") << qint64(-1) << qint64(0) << 1.0 << QRectF(270, 480 - 151.875, 540, 303.75);
    // A zero width gives no usable ratio, so it is treated like a missing asset.
    QTest::newRow("width 0: 16:9") << qint64(0) << qint64(1080) << 1.0 << QRectF(270, 480 - 151.875, 540, 303.75);
    QTest::newRow("no height: 16:9") << qint64(1080) << qint64(-1) << 1.0 << QRectF(270, 480 - 151.875, 540, 303.75);
    // The vertical scale stretches the height alone, 540 to 1080, around the same centre. The top
    // lands at -60, above the frame, and the box is not cut to fit.
    QTest::newRow("vertical scale 2") << qint64(500) << qint64(500) << 2.0 << QRectF(270, 480 - 540, 540, 1080);
}

void TestClipTransforms::canvasRect() {
    QFETCH(qint64, assetWidth);
    QFETCH(qint64, assetHeight);
    QFETCH(double, scaleY);
    QFETCH(QRectF, expected);

    VideoClip v = videoClip(QStringLiteral("v"), 0, 4000);
    v.y = 0.9;  // the keyframe below wins
    v.scaleY = scaleY;
    Keyframe k = key(0, 0.5);
    k.y = 0.25;
    k.width = 0.5;
    v.keyframes = {k};
    MediaAsset asset;
    asset.id = QStringLiteral("a2");
    // A negative number leaves the field unset on the asset, which is a different case from a
    // stored 0.
    if (assetWidth >= 0) asset.width = assetWidth;
    if (assetHeight >= 0) asset.height = assetHeight;
    // The time 1000 is after the only keyframe, at 0, so that keyframe's place and width are held
    // and used for the box.
    const QRectF rect = videoClipCanvasRect(v, assetWidth == -1 ? nullptr : &asset, 1000, QSizeF(1080, 1920));
    QCOMPARE(rect, expected);
}

// A clip without keyframes takes the transform in its own fields, and the write must not start an
// animation by adding a keyframe.
void TestClipTransforms::setItemTransformStatic() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece(QStringLiteral("s1"), 0, 5000)}), overlayDocument(false));
    const ClipTransform t = transform(0.25, 0.75, 0.4, 0.6, 30);

    c.setItemTransform(QStringLiteral("vid"), t, 2000, std::nullopt);
    QCOMPARE(videoClipTransformAt(only(c.document().videos, QStringLiteral("vid")), 2000), t);
    QVERIFY(only(c.document().videos, QStringLiteral("vid")).keyframes.empty());

    c.setItemTransform(QStringLiteral("img"), t, 2000, std::nullopt);
    QCOMPARE(imageClipTransformAt(only(c.document().images, QStringLiteral("img")), 2000), t);
    // "img" was first in the list, so "img2" still being last shows that the edited clip was
    // replaced in its slot.
    QCOMPARE(c.document().images.back().id, QStringLiteral("img2"));  // order kept

    // A text clip stores place and turn only: scale and opacity stay 1.
    c.setItemTransform(QStringLiteral("txt"), t, 2000, std::nullopt);
    const TextClip& text = only(c.document().texts, QStringLiteral("txt"));
    QCOMPARE(textClipTransformAt(text, 2000), transform(0.25, 0.75, 1, 1, 30));
    QVERIFY(text.keyframes.empty());
    QCOMPARE(c.document().texts.front().id, QStringLiteral("txt0"));

    // The test clock never moves between these writes, yet with no key each one is a separate undo
    // step.
    QCOMPARE(c.undoList().size(), std::size_t(3));
    c.undo();
    // Undo takes back the last step alone, the text write; 0.5 is the x a text clip starts with.
    QCOMPARE(only(c.document().texts, QStringLiteral("txt")).x, 0.5);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestClipTransforms::setItemTransformKeyframed_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("playhead");
    QTest::addColumn<QStringList>("expected");  // "time:x:preset"

    // Clip starts: vid 1000, img 2000, txt 500; keyframes at 0 (x 0.1) and 2000 (x 0.9).
    QTest::newRow("video between its keyframes") << "vid" << qint64(2000) << QStringList{"0:0.1:linear", "1000:0.25:linear", "2000:0.9:linear"};
    // 3030 - 1000 = 2030 in clip time, 30 ms from the keyframe at 2000. The old one is replaced,
    // so the list stays at two and the time moves to 2030.
    QTest::newRow("video within 40 ms of one") << "vid" << qint64(3030) << QStringList{"0:0.1:linear", "2030:0.25:linear"};
    // 1000 - 2000 = -1000: a playhead before the clip gives a negative keyframe time, sorted to
    // the front.
    QTest::newRow("image before its start") << "img" << qint64(1000) << QStringList{"-1000:0.25:linear", "0:0.1:linear", "2000:0.9:linear"};
    // 5000 - 500 = 4500, although the clip is only 3000 ms long; the time is not limited to the
    // clip's length.
    QTest::newRow("text after its end") << "txt" << qint64(5000) << QStringList{"0:0.1:linear", "2000:0.9:linear", "4500:0.25:linear"};
}

void TestClipTransforms::setItemTransformKeyframed() {
    QFETCH(QString, id);
    QFETCH(qint64, playhead);
    QFETCH(QStringList, expected);

    EditorFixture f;
    EditorController& c = f.open(draftOf({piece(QStringLiteral("s1"), 0, 5000)}), overlayDocument(true));
    // This has to be a copy, as it is compared with the document after the edit and its undo.
    const ReelDocument before = c.document();
    const ClipTransform t = transform(0.25, 0.75, 0.4, 0.6, 30);
    c.setItemTransform(id, t, playhead, std::nullopt);

    const ReelDocument& doc = c.document();
    std::vector<Keyframe> keyframes;
    if (id == QLatin1String("vid")) {
        const VideoClip& v = only(doc.videos, id);
        keyframes = v.keyframes;
        // The static values stay; the animation carries the change.
        QCOMPARE(v.x, 0.5);
        QCOMPARE(v.width, 0.5);
        QVERIFY(same(videoClipTransformAt(v, playhead), t));
    } else if (id == QLatin1String("img")) {
        const ImageClip& m = only(doc.images, id);
        keyframes = m.keyframes;
        QCOMPARE(m.x, 0.5);
        QVERIFY(same(imageClipTransformAt(m, playhead), t));
    } else {
        const TextClip& text = only(doc.texts, id);
        keyframes = text.keyframes;
        QCOMPARE(text.x, 0.5);
        // A keyframed text takes the scale and opacity of the transform too.
        QVERIFY(same(textClipTransformAt(text, playhead), t));
    }
    QCOMPARE(describe(keyframes), expected);
    for (const Keyframe& k : keyframes) {
        // No starting keyframe has x 0.25, so this picks out the written one and checks that it
        // carries more than x.
        if (k.x == 0.25) QCOMPARE(k.opacity, 0.6);
    }
    QCOMPARE(c.undoList().size(), std::size_t(1));
    c.undo();
    QVERIFY(c.document() == before);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestClipTransforms::setItemTransformIgnores_data() {
    QTest::addColumn<QString>("id");
    QTest::newRow("an audio clip") << "snd";
    QTest::newRow("an effect clip") << "fx";
    // "s1" is the id of the main track piece and also of the sticker track, so neither of them may
    // be matched as an overlay.
    QTest::newRow("a piece") << "s1";
    QTest::newRow("an unknown id") << "gone";
}

void TestClipTransforms::setItemTransformIgnores() {
    QFETCH(QString, id);
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece(QStringLiteral("s1"), 0, 5000)}), overlayDocument(false));
    const EditorSnapshot before = c.current();
    // The spy is attached after open, so it counts only notices caused by the call under test.
    QSignalSpy changed(&c, &EditorController::changed);
    c.setItemTransform(id, transform(0.1, 0.1, 0.1, 0.1, 1), 1000, QStringLiteral("canvas"));
    QVERIFY(c.current().isSameAs(before));
    QVERIFY(c.undoList().empty());
    QCOMPARE(changed.count(), 0);
}

void TestClipTransforms::setItemTransformPassesTheKey() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece(QStringLiteral("s1"), 0, 5000)}), overlayDocument(true));
    // A drag: the key is the active gesture key, so slow writes still make one step.
    c.setActiveGestureKey(QStringLiteral("canvas-img"));
    // Each write is at 3000 on the reel, which is 1000 in the image's clip time. The first adds a
    // keyframe between those at 0 and 2000 and the next three replace it, so three keyframes
    // remain.
    for (int i = 0; i < 4; ++i) {
        c.setItemTransform(QStringLiteral("img"), transform(0.1 * i, 0.5, 0.3, 1, 0), 3000,
                           QStringLiteral("canvas-img"));
        f.advanceMs(2000);
    }
    c.setActiveGestureKey(std::nullopt);
    QCOMPARE(c.undoList().size(), std::size_t(1));
    QCOMPARE(only(c.document().images, QStringLiteral("img")).keyframes.size(), std::size_t(3));
    // Without a key every write is a step of its own.
    c.setItemTransform(QStringLiteral("txt"), transform(0.2, 0.5, 1, 1, 0), 1000, std::nullopt);
    c.setItemTransform(QStringLiteral("txt"), transform(0.3, 0.5, 1, 1, 0), 1000, std::nullopt);
    QCOMPARE(c.undoList().size(), std::size_t(3));
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestClipTransforms::setSourceAdjustments() {
    EditorFixture f;
    ReelDocument doc;
    // Starting with an entry for s1 but none for s2 lets one test cover both replacing and
    // appending.
    doc.sourceAdjustments = {{QStringLiteral("s1"), linked(QStringLiteral("L"))}};
    EditorController& c = f.open(draftOf({piece(QStringLiteral("s1"), 0, 5000), piece(QStringLiteral("s2"), 0, 3000)}),
                                 doc);
    // There is no entry for s2 yet, but adjustmentsFor still returns a value to start from. Each
    // write in the loop is built from this same base, not from the write before it.
    SourceAdjustments a = c.document().adjustmentsFor(QStringLiteral("s2"));
    for (double b : {0.1, 0.2, 0.3}) {
        // Unlike in the drag test, no gesture key is active here, so merging depends on the shared
        // key and the short pauses.
        QVERIFY(c.setSourceAdjustments(QStringLiteral("s2"), a.copyWith({.brightness = b}), QStringLiteral("adjust")));
        f.advanceMs(300);
    }
    // Three writes 300 ms apart under one key: one step; the entry is appended after s1's.
    QCOMPARE(c.undoList().size(), std::size_t(1));
    QCOMPARE(c.document().sourceAdjustments.size(), std::size_t(2));
    QCOMPARE(c.document().sourceAdjustments.back().first, QStringLiteral("s2"));
    QCOMPARE(c.document().adjustmentsFor(QStringLiteral("s2")).brightness, 0.3);

    // An existing entry is replaced in place.
    QVERIFY(c.setSourceAdjustments(QStringLiteral("s1"), linked(QStringLiteral("M"))));
    QCOMPARE(c.document().sourceAdjustments.front().first, QStringLiteral("s1"));
    QCOMPARE(c.document().adjustmentsFor(QStringLiteral("s1")).linkId, std::optional<QString>(QStringLiteral("M")));
    QCOMPARE(c.undoList().size(), std::size_t(2));

    // No piece with that id: nothing is stored, nothing notified.
    const EditorSnapshot before = c.current();
    QSignalSpy changed(&c, &EditorController::changed);
    QVERIFY(!c.setSourceAdjustments(QStringLiteral("gone"), a));
    QVERIFY(c.current().isSameAs(before));
    QCOMPARE(changed.count(), 0);
    // The first undo restores the link "L" of s1, the second removes the s2 entry with all three
    // merged writes. The list must then equal the one the controller was opened with.
    c.undo();
    c.undo();
    QVERIFY(c.document().sourceAdjustments == doc.sourceAdjustments);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

void TestClipTransforms::updateImageAndTextClips() {
    EditorFixture f;
    EditorController& c = f.open(draftOf({piece(QStringLiteral("s1"), 0, 5000)}), overlayDocument(false));
    ImageClip m = only(c.document().images, QStringLiteral("img")).copyWith({.startMs = 2500, .opacity = 0.5});
    // The whole clip is handed over and finds its place by id, so every field of m is written and
    // not just the two changed ones.
    c.updateImageClip(m, QStringLiteral("trim-img"));
    f.advanceMs(100);
    // This copy starts from m, so it keeps opacity 0.5 and changes only the start. Being 100 ms
    // later under the same key, it joins the first write's step.
    c.updateImageClip(m.copyWith({.startMs = 2600}), QStringLiteral("trim-img"));
    QCOMPARE(c.undoList().size(), std::size_t(1));
    QCOMPARE(c.document().images.size(), std::size_t(2));
    QCOMPARE(c.document().images.front().startMs, qint64(2600));
    QCOMPARE(c.document().images.front().opacity, 0.5);

    TextClip t = only(c.document().texts, QStringLiteral("txt")).copyWith({.text = QStringLiteral("Changed")});
    // With no key this is a step of its own, which brings the count from one to two.
    c.updateTextClip(t);
    QCOMPARE(c.document().texts.size(), std::size_t(2));
    QCOMPARE(c.document().texts.back().text, QStringLiteral("Changed"));
    QCOMPARE(c.document().texts.front().id, QStringLiteral("txt0"));
    QCOMPARE(c.undoList().size(), std::size_t(2));

    // A clip that is no longer there leaves the lists as they are.
    ImageClip gone = imageClip(QStringLiteral("gone"), 0, 100);
    // A copy is needed here: a reference into the controller's document could end up comparing the
    // list with itself.
    const std::vector<ImageClip> images = c.document().images;
    c.updateImageClip(gone);
    QVERIFY(c.document().images == images);
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

// The moc include that follows is required because the Q_OBJECT class is declared in a .cpp file;
// without it the class has no meta-object and the test does not link.
CUTLOOM_TEST_MAIN(TestClipTransforms)
#include "tst_clip_transforms.moc"
