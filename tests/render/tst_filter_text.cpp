// Texts shared by the filter builders and the parts' exact examples: numbers, seconds, balanced
// sums, crop-path and keyframe expressions, speed-curve time maps, effect and audio filter texts.

#include "app/model/keyframe_motion.h"
#include "app/render/audio_filters.h"
#include "app/render/effect_filters.h"
#include "app/render/filter_text.h"
#include "app/render/overlay_filters.h"
#include "app/render/picture_filters.h"
#include "app/model/speed_curve.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

class TestFilterText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void texts_data();
    void texts();
    void speedCurves();
    void dualFaceBands();
    void easedKeyframesAreSampled();
};

void TestFilterText::texts_data() {
    QTest::addColumn<QString>("actual");
    QTest::addColumn<QString>("expected");
    // The builders run while the table is being filled, so texts() only has to compare two
    // finished strings.
    const auto row = [](const char* name, const QString& actual, const char* expected) {
        QTest::newRow(name) << actual << QString::fromUtf8(expected);
    };
    row("number 2.0", formatFilterNumber(2.0), "2");
    row("number 0.05", formatFilterNumber(0.05), "0.05");
    // Numbers are rounded to four decimals and lose trailing zeros. The next row shows a tiny
    // value becoming plain 0, not exponent notation.
    row("number 1.23456", formatFilterNumber(1.23456), "1.2346");
    row("number 0.00001", formatFilterNumber(0.00001), "0");
    row("number 10", formatFilterNumber(10.0), "10");
    row("seconds 1500", secondsText(1500), "1.500");
    row("seconds 40", secondsText(40), "0.040");
    row("seconds 0", secondsText(0), "0.000");
    // The alpha byte FF is dropped, leaving six lower-case digits.
    row("rgb hex", rgbHex(0xFF00A0B1), "00a0b1");
    row("sum of one", balancedSumExpr({"a"}), "a");
    // The list is halved again and again, with the odd term going to the right half, so nesting
    // deepens only by one level each time the number of terms doubles.
    row("sum of three", balancedSumExpr({"a", "b", "c"}), "(a)+((b)+(c))");
    row("sum of four", balancedSumExpr({"a", "b", "c", "d"}), "((a)+(b))+((c)+(d))");
    row("crop path none", cropPathXExpr({}), "0.5000");
    // The position 1.4 is held at 1, the far edge. With no points at all, the row above gives the
    // centre.
    row("crop path one", cropPathXExpr({{500, 1.4}}), "1.0000");
    // The first slope is (0.7 - 0.5) / 1 s = 0.2. The second stretch has equal ends and shrinks to
    // a constant.
    row("crop path three", cropPathXExpr({{0, 0.5}, {1000, 0.7}, {2000, 0.7}}),
        "if(lt(t,1.000),0.5000+(0.20000)*(t-0.000),if(lt(t,2.000),0.7000,0.7000))");
    // Before the first point its value is held. The two points at 500 ms make no stretch of their
    // own, which would divide by zero; the later value 0.9 starts the next one, with slope (0.4 -
    // 0.9) / 1 s = -0.5.
    row("crop path late start and duplicate", cropPathXExpr({{500, 0.2}, {500, 0.9}, {1500, 0.4}}),
        "if(lt(t,0.500),0.2000,if(lt(t,1.500),0.9000+(-0.50000)*(t-0.500),0.4000))");
    // Ends that differ by less than the text can show give one constant instead of a conditional.
    row("keyframe values constant", keyframeValueExpr({{0, 0.5}, {900, 0.5000001}}), "0.5");
    row("keyframe values", keyframeValueExpr({{1000, 0.2}, {2000, 0.6}}),
        "if(lt(t,1.000),0.2,if(lt(t,2.000),0.2+(0.400000)*(t-1.000),0.6))");
    // The isnan branch gives 0 while the frame time is unknown. Otherwise gte yields 0 or 1, so
    // the offset 0.01 sets in at 40 ms.
    row("stabilisation one point", stabilizationOffsetExpr(StabilizationTrack{0.5, 1.1, {{40, 0.01, -0.02}}}, true),
        "if(isnan(t),0,gte(t,0.040)*0.01000)");
    row("canvas sigma text", canvasBlurFilter(CanvasBackground{CanvasFill::blur, 45, {}}, 1920), ",format=gbrp,gblur=sigma=34.56:steps=2");
    row("canvas amount 0", canvasBlurFilter(CanvasBackground{CanvasFill::blur, 0, {}}, 1920), "");
    // Without blur a null filter still links the split output to cb0, so that later filters find
    // the label they expect.
    row("canvas blur null", canvasBackgroundFilter(CanvasBackground{CanvasFill::blur, 0, {}}, "vx0", 0, 30, 1920, {}, "cb0", "1.000", 1080).first,
        "[vx0]split=2[vx0a][vx0b];[vx0b]null[cb0]");
    // The colour is used even though an input label is passed: the empty path decides.
    row("image fill without path is color",
        canvasBackgroundFilter(CanvasBackground{CanvasFill::image, 45, QString()}, "vx0", 0xFF112233, 30, 1920, QString("5:v"), "cb0", "1.000", 1080).first,
        "color=c=0x112233:s=1080x1920:r=30:d=1.000[cb0]");
    row("fit black", fitLayoutFilter(CanvasBackground{}, 1920, {}, "0:v", "r0", 0xFF000000, 1080),
        "[0:v]scale=1080:1920:force_original_aspect_ratio=decrease:force_divisible_by=2:flags=lanczos,pad=1080:1920:(ow-iw)/2:(oh-ih)/2:color=0x000000[r0]");
    // Centre mode ignores the passed 0.2 and 0.9. The ratio 0.5625 is 1080 / 1920, and halving,
    // truncating and doubling keeps the crop size even.
    row("reframe center", reframeLayoutFilter(nullptr, 1920, "0:v", ReframeMode::center, "r0", 0, 0.2, 0.9, nullptr, 1080),
        "[0:v]crop=w='trunc(min(iw,ih*0.562500)/2)*2':h='trunc(min(ih,iw/0.562500)/2)*2':x='(iw-ow)*0.5000':y='(ih-oh)*0.5000',scale=1080:1920:flags=lanczos[r0]");
    // With no face path the manual position is used, and 1.5 is held at 1.
    row("auto face without path is manual", reframeLayoutFilter(nullptr, 1920, "0:v", ReframeMode::autoFace, "r0", 0, 0.25, 1.5, nullptr, 1080),
        "[0:v]crop=w='trunc(min(iw,ih*0.562500)/2)*2':h='trunc(min(ih,iw/0.562500)/2)*2':x='(iw-ow)*0.2500':y='(ih-oh)*1.0000',scale=1080:1920:flags=lanczos[r0]");
    row("blackWhite window", effectFilter(EffectClip{"", "", EffectType::blackWhite, 2000, 1500, 1}, "in", "out", 1920, 1080),
        "[in]hue=s=0:enable='between(t,2.000,3.500)'[out]");
    // A strength below 0 counts as 0, and hue=s=1 leaves the saturation as it is.
    row("strength below zero", *effectBodyFilter(EffectClip{"", "", EffectType::blackWhite, 0, 10, -0.2}, true, 1080), "hue=s=1");
    row("pixelate 720", QString::number(pixelateBlockSize(720, 0.5)), "15");
    row("pixelate floor", QString::number(pixelateBlockSize(200, 0)), "2");
    // This strength gives 6 levels: 128 becomes floor(128 * 6 / 256) = 3, then 3 * 255 / 5 = 153.
    row("posterize", *effectBodyFilter(EffectClip{"", "", EffectType::posterize, 0, 10, 0.5}, true, 1080),
        "lutrgb=r='floor(val*6/256)*255/5':g='floor(val*6/256)*255/5':b='floor(val*6/256)*255/5'");
    row("glitch", *effectBodyFilter(EffectClip{"", "", EffectType::glitch, 0, 10, 1}, true, 1080),
        "rgbashift=rh=-20:gv=10:bh=20,noise=alls=20:allf=t");
    // The added light starts at 178.5 and fades over 0.35 s whatever the clip's length, so this
    // 0.2 s window ends while about 76.5 is still being added. The geq filter names the time T,
    // the enable option t.
    row("flash window", *effectBodyFilter(EffectClip{"", "", EffectType::flash, 1000, 200, 1}, true, 1080),
        "geq=lum='clip(lum(X,Y)+178.5*max(0,1-(T-1.000)/0.35),0,255)':cb='cb(X,Y)':cr='cr(X,Y)':a='alpha(X,Y)':enable='between(t,1.000,1.200)'");
    row("mirror whole", *effectBodyFilter(EffectClip{"", "", EffectType::mirror, 0, 10, 1}, true, 1080), "hflip");
    // A zero duration is replaced by 0.001 s, which keeps the division valid.
    row("zoomIn zero duration", zoomInScaleExpr(0, 0, 1), "(1+0.3*clip((t-0.000)/0.001,0,1))");
    // Contrast turns about 128, and a chroma factor of 0 puts u and v at 128, which is grey. The
    // '|' shows where one list entry ends and the next begins.
    row("mono look", colorMatrixFilter(ColorAdjustment::fromPreset(FilterPreset::mono)).join('|'),
        "lutyuv=y='clip(1.1*(val-128)+128+0,0,255)':u='clip(0*(val-128)+128,0,255)':v='clip(0*(val-128)+128,0,255)'");
    row("warm look", colorMatrixFilter(ColorAdjustment::fromPreset(FilterPreset::warm)).join('|'),
        "lutyuv=y='clip(1.05*(val-128)+128+5.1,0,255)':u='clip(1.1*(val-128)+128,0,255)':v='clip(1.1*(val-128)+128,0,255)'|colorchannelmixer=rr=1.1:gg=1:bb=0.88");
    row("neutral colour", colorMatrixFilter(ColorAdjustment{}).join('|'), "");
    // A pan this close to the centre needs no filter; "none" is only this table's word for an
    // empty optional.
    row("pan small", stereoPanFilter(0.0005).value_or("none"), "none");
    row("pan left", stereoPanFilter(-1).value_or("none"), "pan=stereo|c0=1.000*c0|c1=0.000*c1");
    // Panning right lowers the left channel and leaves the right at full level. The leading comma
    // lets the text be appended to a chain.
    row("track gain pan", trackGainPanFilters(TimelineTrack{"t", TrackKind::audio, "", false, false, false, false, 0.5, 0.5}),
        ",volume=0.5,pan=stereo|c0=0.500*c0|c1=1.000*c1");
    row("atempo 1", atempoChain(1).join(','), "");
    // The speed is split into factors between 0.5 and 2: 4 is 2 * 2, 3 is 2 * 1.5 and 0.25 is 0.5
    // * 0.5.
    row("atempo 4", atempoChain(4).join(','), "atempo=2,atempo=2");
    row("atempo 3", atempoChain(3).join(','), "atempo=2,atempo=1.5");
    row("atempo 0.25", atempoChain(0.25).join(','), "atempo=0.5,atempo=0.5");
    // Playing at 48000 * sqrt(2) = 67882 Hz raises pitch and speed together; atempo 1 / sqrt(2)
    // then restores the length. The tempo must stay the inverse of the rate factor.
    row("chipmunk default", voiceEffectFilters({VoicePreset::chipmunk, 0.5}).join(','), "asetrate=67882,aresample=48000,atempo=0.707107");
    row("chipmunk 1", voiceEffectFilters({VoicePreset::chipmunk, 1}).last(), "atempo=0.594604");
    row("deep 1", voiceEffectFilters({VoicePreset::deep, 1}).at(2), "atempo=1.498307");
    row("cave 0", voiceEffectFilters({VoicePreset::cave, 0}).join(','), "aecho=0.8:0.7:120|260:0.25|0.15");
    row("normal overlay voice", overlayVoiceFilters({}, 1000), "");
    // Strength 0 makes the equalizers, de-esser and compressor neutral, but the high-pass and
    // noise reduction stay in the chain.
    row("speech 0", speechEnhanceFilters({}, 0).join(','),
        "highpass=f=80,afftdn=nr=10:nf=-30,equalizer=f=250:t=q:w=1:g=0,equalizer=f=3500:t=q:w=1.2:g=0,deesser=i=0,acompressor=threshold=-18dB:ratio=1:attack=5:release=120:makeup=1");
    row("chroma key green", chromaKeyFilter(ChromaKeySettings{}), "chromakey=color=0x00ff00:similarity=0.120:blend=0.080,despill=type=green");
    // The despill type follows the key colour, blue here and green in the row above.
    row("chroma key blue", chromaKeyFilter(ChromaKeySettings{0xFF0000FF, 0.1, 0.1, true}), "chromakey=color=0x0000ff:similarity=0.100:blend=0.100,despill=type=blue");
    // The scale grows from 0.4 to 1 in 0.3 s from the overlay's start, so at 1.15 s it is 0.7.
    row("pop animation", overlayAnimationExprs(OverlayAnimation::pop, OverlayAnimation::none, 3000, 1000).scale,
        "(0.4+0.6*clip((t-1.000)/0.3,0,1))");
    // A slide in fades as well. The 3000 is the overlay's end, not its length: the fade out starts
    // at 3.000 - 0.3 = 2.700.
    row("slide fades", overlayAnimationExprs(OverlayAnimation::slide, OverlayAnimation::fade, 3000, 1000).fades,
        ",fade=t=in:st=1.000:d=0.3:alpha=1,fade=t=out:st=2.700:d=0.3:alpha=1");
}

void TestFilterText::texts() {
    QFETCH(QString, actual);
    QFETCH(QString, expected);
    QCOMPARE(actual, expected);
}

void TestFilterText::speedCurves() {
    // A flat curve at speed 2: 48 equal steps of source / 96.
    const auto flat = speedCurveTimeMap(SpeedCurve::none, 9600, 2);
    QCOMPARE(flat[1], 100.0);
    // The map has 49 entries, the start and the end of each of the 48 steps, so the last one is
    // the whole output length.
    QCOMPARE(flat[48], 4800.0);
    // flashIn at speed 1: the first step samples position 1/96 (factor 3.9375).
    QCOMPARE(speedCurveValueAt(SpeedCurve::flashIn, 1.0 / 96), 3.9375);
    const auto ramp = speedCurveTimeMap(SpeedCurve::flashIn, 4800, 1);
    // Each step covers 4800 / 48 = 100 ms of source, which at factor 3.9375 plays in about 25.4
    // ms. The last step plays at factor 1 and takes the full 100 ms.
    QCOMPARE(ramp[1], 100 / 3.9375);
    QCOMPARE(ramp[48] - ramp[47], 100.0);
    QCOMPARE(speedCurveValueAt(SpeedCurve::bullet, 0.5), 0.3);
    QCOMPARE(speedCurveValueAt(SpeedCurve::hero, 2), 1.5);
    SourceAdjustments a;
    a.speedCurve = SpeedCurve::montage;
    const QString pts = speedCurvePtsExpr(a, 4800);
    // There is one time window for each step, told apart by its gte test.
    QCOMPARE(pts.count(QStringLiteral("gte(T,")), 48);
    // Five opening brackets come from halving 48 terms to 24, 12, 6, 3 and 1, the grouping of
    // balancedSumExpr. The first window ends at 4.8 s / 48 = 0.1 s.
    QVERIFY(pts.startsWith(QStringLiteral("(((((gte(T,0.00000)*lt(T,0.10000)*(0.00000+")));
    QCOMPARE(pts.count('('), pts.count(')'));
}

void TestFilterText::dualFaceBands() {
    DualFaceCropPaths dual;
    dual.shots = {{1000, 2000}, {3000, 3500}};
    dual.left = FaceCropPath{0.5, 0.4, {}};
    dual.right = FaceCropPath{0.6, 0.5, {}};
    const QString text = reframeLayoutFilter(nullptr, 1350, "0:v", ReframeMode::autoFaceMulti, "r0", 0, 0.5, 0.5, &dual, 1080);
    // Half of 1350 is 675, which is odd. The bands take 674 and 676 instead, both even and
    // together the full height.
    QVERIFY(text.contains(QStringLiteral("scale=1080:674:flags=lanczos[st")));
    QVERIFY(text.contains(QStringLiteral("scale=1080:676:flags=lanczos[sbo")));
    // The last filter is active only outside the two shots, from 1 to 2 s and from 3 to 3.5 s.
    QVERIFY(text.endsWith(QStringLiteral("enable='not(between(t,1.000,2.000)+between(t,3.000,3.500))'[r0]")));
    DualFaceCropPaths noShots = dual;
    noShots.shots.clear();
    // With no shots there is nothing to stack, so the three-way split must not appear.
    QVERIFY(!reframeLayoutFilter(nullptr, 1350, "0:v", ReframeMode::autoFaceMulti, "r0", 0, 0.5, 0.5, &noShots, 1080)
                 .contains(QStringLiteral("split=3")));
}

CUTLOOM_TEST_MAIN(TestFilterText)
// FFmpeg's expressions move linearly between keys, so an eased stretch must reach the graph as
// short linear pieces that follow the easing; a linear stretch stays one piece.
void TestFilterText::easedKeyframesAreSampled() {
    Keyframe a;
    a.timeMs = 0;
    a.x = 0;
    Keyframe b;
    b.timeMs = 1000;
    b.x = 1;

    // Both keys have the default easing here, so the whole second is one piece with slope 1.
    const KeyframedTransform linear = keyframedTransform({a, b}, 0, 1080, QStringLiteral("1"), 1);
    QCOMPARE(linear.x, QStringLiteral("if(lt(t,0.000),0,if(lt(t,1.000),0+(1.000000)*(t-0.000),1))"));

    // The easing on a key shapes the stretch from that key to the next, so setting it on the first
    // key is enough.
    a.easing = Easing::forPreset(EasePreset::easeIn);
    // The start of 2000 ms is added to the key times, so the stretch runs from 2 to 3 s in the
    // expression.
    const KeyframedTransform eased = keyframedTransform({a, b}, 2000, 1080, QStringLiteral("1"), 1);
    // 1000 ms in 16 pieces of about 66 ms: 17 keys, one conditional for the first and one per piece.
    QCOMPARE(eased.x.count(QStringLiteral("if(lt(t,")), 17);
    // The key at the half-way time carries the eased value there, not the linear 0.5.
    const double half = interpolateKeyframes({a, b}, 500, ClipTransform{}).x;
    // This makes sure the eased value is far enough from 0.5 for the next check to tell the two
    // apart.
    QVERIFY(std::abs(half - 0.5) > 0.05);
    // The pieces are 1000 / 16 = 62.5 ms long, so the eighth ends at 500 ms and the ninth at 562.5
    // ms. With the start added, that ninth piece is the one tested by t < 2.563, and it must begin
    // at the eased value.
    QVERIFY2(eased.x.contains(QStringLiteral("if(lt(t,2.563),") + formatFilterNumber(half) + QStringLiteral("+(")),
             qPrintable(eased.x));
}

#include "tst_filter_text.moc"
