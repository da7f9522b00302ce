// Small value types: which fields count for equality and hashing, and their text forms.

#include "app/model/value_types.h"
#include "app/core/filter_number.h"
#include "tests/support/test_environment.h"

#include <QSet>
#include <cmath>

using namespace cutloom;

class TestValueTypes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textForms_data();
    void textForms();
    void equality();
    void dropsOfDifferentKindsDiffer();
    void analysisKeys();
    void filterNumbers_data();
    void filterNumbers();
};

// The left column is already the result of toString(), worked out while the table is filled, so
// the test itself only compares two strings.
void TestValueTypes::textForms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("silence") << Silence{100, 900}.toString() << "Silence(100-900)";
    QTest::newRow("crop keyframe") << CropKeyframe{1200, 0.5}.toString() << "CropKeyframe(1200, 0.500)";
    // Levels are shown as 20 * log10(value): 1.0 gives 0.0, 0.5 gives -6.02 shown as -6.0, and
    // 0.001 gives -60.0. A level of 0 would be minus infinity and is shown as -60.0 too.
    QTest::newRow("stereo level") << StereoLevel{1.0, 0.5, 0, 0.001}.toString()
                                  << "StereoLevel(peak 0.0/-6.0 dB, rms -60.0/-60.0 dB)";
    // The rate keeps a decimal even when it is whole, while the voice effect below prints 1.0 as
    // "1".
    QTest::newRow("sync no seek") << SyncAction{std::nullopt, 1}.toString() << "SyncAction(seek: null, rate: 1.0)";
    QTest::newRow("sync seek") << SyncAction{4200, 1.05}.toString() << "SyncAction(seek: 4200, rate: 1.05)";
    QTest::newRow("ellipse") << FaceEllipse{0.5, 0.4, 0.1, 0.15}.toString()
                             << "FaceEllipse(0.500, 0.400, 0.100, 0.150)";
    QTest::newRow("voice 0.5") << VoiceEffect{VoicePreset::robot, 0.5}.toString() << "VoiceEffect(robot, 0.5)";
    QTest::newRow("voice 0.25") << VoiceEffect{VoicePreset::deep, 0.25}.toString() << "VoiceEffect(deep, 0.25)";
    QTest::newRow("voice 1.0") << VoiceEffect{VoicePreset::cave, 1.0}.toString() << "VoiceEffect(cave, 1)";
    // The confidence of 0.3 does not show up in the text.
    QTest::newRow("word") << Word{120, 480, QStringLiteral("halo"), 0.3}.toString() << "Word(120-480 \"halo\")";
    QTest::newRow("issue") << ClipIssue{IssueLevel::warning, QStringLiteral("too long"), std::nullopt}.toString()
                           << "warning: too long";
}

void TestValueTypes::textForms() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestValueTypes::equality() {
    const double nan = std::nan("");
    // NaN is unequal to itself, so a keyframe holding one does not even equal an identical
    // keyframe. Code that looks for changes by comparing would see one each time.
    QVERIFY(!(CropKeyframe{5, nan} == CropKeyframe{5, nan}));
    QCOMPARE((CropKeyframe{5, 0.25}), (CropKeyframe{5, 0.25}));
    QCOMPARE(qHash(CropKeyframe{5, 0.25}), qHash(CropKeyframe{5, 0.25}));
    const CanvasBackground a{CanvasFill::blur, 45, std::nullopt};
    const CanvasBackground b{CanvasFill::blur, 45, std::nullopt};
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    // No value and an empty string that is present are two different states of the last field, and
    // equality must keep them apart.
    QVERIFY(!(a == CanvasBackground{CanvasFill::blur, 45, QString()}));
    QCOMPARE((VoiceEffect{VoicePreset::deep, 0.5}), (VoiceEffect{VoicePreset::deep, 0.5}));
    QVERIFY(!(VoiceEffect{VoicePreset::deep, 0.5} == VoiceEffect{VoicePreset::deep, 0.6}));
    QCOMPARE(Easing::forPreset(EasePreset::easeIn), Easing::forPreset(EasePreset::easeIn));
    QVERIFY(!(Easing::forPreset(EasePreset::custom) == Easing::custom(0.25, 0.1, 0.25, 0.9)));
    QCOMPARE((BeautySettings{1, 2, 3}), (BeautySettings{1, 2, 3}));
    QCOMPARE(qHash(BeautySettings{1, 2, 3}), qHash(BeautySettings{1, 2, 3}));
}

void TestValueTypes::dropsOfDifferentKindsDiffer() {
    using Drop = std::variant<EffectDrop, TransitionDrop, FilterPresetDrop>;
    // Same index inside each enumeration, different payload kinds.
    const Drop t = TransitionDrop{TransitionType::cut};
    const Drop f = FilterPresetDrop{FilterPreset::none};
    QVERIFY(!(t == f));
    // The right side is wrapped in Drop because QCOMPARE needs both sides to have the same type.
    QCOMPARE(t, Drop(TransitionDrop{TransitionType::cut}));
    // The payload kind has to feed the hash: the two enumerators share an index, so hashing the
    // index alone would give equal values. This asks for more than a hash must promise, since
    // unequal values may collide.
    QVERIFY(qHash(TransitionDrop{TransitionType::cut}) != qHash(FilterPresetDrop{FilterPreset::none}));
}

void TestValueTypes::analysisKeys() {
    ReelDraft draft;
    draft.id = QStringLiteral("r1");
    draft.projectId = QStringLiteral("p1");
    draft.reframe = ReframeMode::autoFace;
    draft.segments = {ReelSegment{QStringLiteral("s1"), QStringLiteral("a1"), SegmentType::hook, 0, 5000},
                      ReelSegment{QStringLiteral("s2"), QStringLiteral("a1"), SegmentType::clip, 9000, 12000}};
    const auto key = ReframeAnalysisKey::fromDraft(draft);
    // The signature joins the draft's parts with "|" and the fields of a segment with ":". The
    // `false` entries and `portrait9x16` come from values the test does not set, so changing those
    // defaults changes this text.
    QCOMPARE(key.signature, QStringLiteral("p1|r1|autoFace|false|portrait9x16|s1:a1:0:5000:false|s2:a1:9000:12000:false"));
    ReelDraft retitled = draft;
    retitled.title = QStringLiteral("new title");
    QCOMPARE(ReframeAnalysisKey::fromDraft(retitled), key);  // the title does not matter
    ReelDraft moved = draft;
    // Moving the end from 12000 to 12500 alters the range to analyse, so the key must change.
    moved.segments[1].endMs = 12500;
    QVERIFY(!(ReframeAnalysisKey::fromDraft(moved) == key));

    const ReelDocument plain;
    SourceAdjustments beauty;
    beauty.beauty.smoothSkin = 30;
    const ReelDocument withBeauty = plain.withSourceAdjustments(QStringLiteral("s2"), beauty);
    // Segments enter this key only when the document gives them a beauty adjustment. Without one
    // the project and draft ids remain; with smoothing on s2, that segment is added and s1 stays
    // out.
    QCOMPARE(BeautyFacesKey::fromDraft(draft, plain).signature, QStringLiteral("p1|r1"));
    QCOMPARE(BeautyFacesKey::fromDraft(draft, withBeauty).signature, QStringLiteral("p1|r1|s2:a1:9000:12000"));
    QCOMPARE(qHash(BeautyFacesKey::fromDraft(draft, withBeauty)), qHash(BeautyFacesKey::fromDraft(retitled, withBeauty)));
}

// Numbers have at most four decimals, without trailing zeros or a bare point: 0.123456 rounds up
// to 0.1235 and 1.0 becomes "1".
void TestValueTypes::filterNumbers_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("half") << 0.5 << "0.5";
    QTest::newRow("one") << 1.0 << "1";
    QTest::newRow("quarter") << 0.25 << "0.25";
    QTest::newRow("rounds to four") << 0.123456 << "0.1235";
    QTest::newRow("negative") << -2.5 << "-2.5";
    QTest::newRow("large whole") << 1920.0 << "1920";
}

void TestValueTypes::filterNumbers() {
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(formatFilterNumber(value), expected);
}

CUTLOOM_TEST_MAIN(TestValueTypes)
#include "tst_value_types.moc"
