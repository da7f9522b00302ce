// Enumerations: declared order, names, text forms, reading by name and the constant data that other
// code reads instead of repeating it.

#include "app/model/caption_track.h"
#include "app/model/enum_display.h"
#include "app/model/enums.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

// Checks the enum tables through the helpers other code calls: enumToString and enumName turn a
// value into text, enumFromName goes back, enumValues walks the declared list, and the info
// functions hand out the data kept for a value. Expected texts are written out here as literals,
// so renaming, inserting or moving a listed value has to be matched in this file too. The tests
// need no order among themselves: the one piece of shared state, the label function, is set and
// cleared within displayNameFallsBackToLabel.
class TestEnums : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textForms_data();
    void textForms();
    void readsByName();
    void orders();
    void transitionAndBlendNames();
    void constantData();
    void displayNameFallsBackToLabel();
};

// The text is computed while the rows are built; textForms() only compares. The type part is not
// always the C++ name: View, Way and ModelKind come out with a leading underscore.
void TestEnums::textForms_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("job kind") << enumToString(JobKind::render) << "JobKind.render";
    QTest::newRow("caption preset") << enumToString(CaptionPreset::korvel) << "CaptionPreset.korvel";
    QTest::newRow("screen-local view") << enumToString(View::month) << "_View.month";
    QTest::newRow("screen-local way") << enumToString(Way::whole) << "_Way.whole";
    // auto is a C++ keyword, so the enumerator carries a trailing underscore that must not reach
    // the text.
    QTest::newRow("keyword value") << enumToString(SegmentEngine::auto_) << "SegmentEngine.auto";
    QTest::newRow("model kind") << enumToString(ModelKind::tts) << "_ModelKind.tts";
}

void TestEnums::textForms() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

// Names match exactly: another letter case, the C++ spelling auto_ and the empty string all give
// no value instead of the nearest one.
void TestEnums::readsByName() {
    QCOMPARE(enumFromName<OverlayBlend>(u"overlay"), OverlayBlend::overlay);
    QCOMPARE(enumIndex(OverlayBlend::overlay), 3);
    QCOMPARE(EnumTraits<OverlayBlend>::count, std::size_t(12));
    QCOMPARE(enumFromName<SegmentEngine>(u"auto"), SegmentEngine::auto_);
    QVERIFY(!enumFromName<SegmentEngine>(u"auto_"));
    QVERIFY(!enumFromName<TrackKind>(u"Video"));
    QVERIFY(!enumFromName<TrackKind>(u""));
    // The overload with a second argument returns that argument for an unknown name, so its caller
    // gets a plain value and has no optional to check.
    QCOMPARE(enumFromName(u"nonsense", ReframeMode::fitBlur), ReframeMode::fitBlur);
}

// Joining the names into one string checks spelling, order and completeness at once; a value added
// in the middle fails as surely as a renamed one.
void TestEnums::orders() {
    QStringList effects;
    for (EffectType e : enumValues<EffectType>()) effects << enumName(e);
    QCOMPARE(effects.join(','), QStringLiteral("shake,zoomPulse,flash,blur,glitch,rgbSplit,vignette,filmGrain,"
                                               "blackWhite,mirror,sepia,invert,posterize,pixelate,vhs,strobe,zoomIn,"
                                               "fisheye,sketch,letterbox"));
    QStringList transitions;
    for (TransitionType t : enumValues<TransitionType>()) transitions << enumName(t);
    QCOMPARE(transitions.join(','), QStringLiteral("cut,fade,dissolve,fadeBlack,fadeWhite,slideLeft,slideRight,"
                                                   "slideUp,slideDown,smoothLeft,smoothUp,wipeLeft,wipeUp,"
                                                   "circleOpen,circleClose,radial,pixelize,hBlur,squeeze,zoomIn"));
    QStringList selection;
    for (SelectionKind s : enumValues<SelectionKind>()) selection << enumName(s);
    QCOMPARE(selection.join(','), QStringLiteral("segment,text,image,audio,captions,video,effect"));
    QCOMPARE(enumName(enumValues<VideoEncoder>().back()), QStringLiteral("x264"));
    QCOMPARE(enumIndex(VideoEncoder::x264), enumIndex(VideoEncoder::openh264) + 1);
}

void TestEnums::transitionAndBlendNames() {
    // A cut and the normal blend are the only values without an ffmpeg name, so callers have to
    // test the optional before using it.
    for (TransitionType t : enumValues<TransitionType>()) {
        QCOMPARE(ffmpegName(t).has_value(), t != TransitionType::cut);
    }
    for (OverlayBlend b : enumValues<OverlayBlend>()) {
        QCOMPARE(ffmpegMode(b).has_value(), b != OverlayBlend::normal);
    }
    // The loops above have already returned on a missing name, so dereferencing is fine here. Both
    // rows show names that differ from the enumerator's own.
    QCOMPARE(*ffmpegName(TransitionType::squeeze), QStringLiteral("squeezeh"));
    QCOMPARE(*ffmpegMode(OverlayBlend::add), QStringLiteral("addition"));
}

void TestEnums::constantData() {
    // Zero seconds stands for no limit, and the choice text then leaves out the bracketed seconds
    // that a real limit such as 600 gets.
    QCOMPARE(info(PlatformLimit::unlimited).maxSeconds, 0);
    QCOMPARE(platformLimitChoiceText(PlatformLimit::unlimited, label(PlatformLimit::unlimited)),
             QStringLiteral("Tanpa batas"));
    QCOMPARE(platformLimitChoiceText(PlatformLimit::tiktok, QStringLiteral("TikTok")), QStringLiteral("TikTok (600s)"));
    const FilterPresetInfo& none = info(FilterPreset::none);
    // The filter that changes nothing has factors whose product is 1, while brightness is neutral
    // at 0.
    QCOMPARE(none.contrast * none.saturation * none.redGain * none.greenGain * none.blueGain, 1.0);
    QCOMPARE(none.brightness, 0.0);
    QCOMPARE(info(FilterPreset::mono).saturation, 0.0);
    QCOMPARE(info(ReelAspect::portrait4x5).height, 1350);
    QCOMPARE(info(JobKind::render).pausable, true);
    QCOMPARE(info(JobKind::transcribe).maxRunning, 1);
    QCOMPARE(QString::fromLatin1(info(Tool::whisper).executable), QStringLiteral("whisper-cli"));
    QCOMPARE(whisperModelFileName(WhisperModel::small), QStringLiteral("ggml-small.bin"));
    // A SHA-256 digest written in hexadecimal has 64 digits. qstrlen gives 0 for a null pointer,
    // so a missing digest fails here too.
    QCOMPARE(qstrlen(info(WhisperModel::medium).sha256), 64u);
    QCOMPARE(videoEncoderFromFfmpegName(u"libx264"), VideoEncoder::x264);
    QCOMPARE(info(SpeedCurve::montage).points.size(), std::size_t(5));
    QCOMPARE(info(SpeedCurve::bullet).points[1].factor, 0.3);
    QCOMPARE(models(ModelKind::text).first(), QStringLiteral("gemini-2.5-flash"));
    QVERIFY(info(SchedulePlatform::other).uploadPage == nullptr);
    // The clean preset is the default caption style; others differ.
    QCOMPARE(captionPresetStyle(CaptionPreset::clean), CaptionStyle());
    const CaptionStyle boxed = captionPresetStyle(CaptionPreset::boxed);
    QCOMPARE(boxed.boxColor, std::optional<quint32>(0xCC000000u));
    QCOMPARE(boxed.outlineWidth, 12.0);
    QCOMPARE(captionPresetStyle(CaptionPreset::impact).bold, false);
}

namespace {
// Answers for a single type and value pair, both given as bare names without the dotted text form;
// nullopt for the rest is what sends displayName back to the label.
std::optional<QString> fakeLookup(const QString& type, const QString& value) {
    if (type == QLatin1String("OutputResolution") && value == QLatin1String("r1440")) return QStringLiteral("2K");
    return std::nullopt;
}
}  // namespace

void TestEnums::displayNameFallsBackToLabel() {
    QCOMPARE(displayName(OutputResolution::r1080), QStringLiteral("1080p"));
    // From here until the reset, displayName asks this function first. The label of r1440 is "2K
    // (1440p)" and the lookup gives "2K", so the result shows which source was used.
    setEnumLabelFunction(&fakeLookup);
    QCOMPARE(displayName(OutputResolution::r1440), QStringLiteral("2K"));
    QCOMPARE(displayName(OutputResolution::r1080), QStringLiteral("1080p"));
    setEnumLabelFunction(nullptr);
    QCOMPARE(displayName(OutputResolution::r1440), QStringLiteral("2K (1440p)"));
}

CUTLOOM_TEST_MAIN(TestEnums)
#include "tst_enums.moc"
