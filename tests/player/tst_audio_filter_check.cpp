// The audio filter graph check with libavfilter itself: every voice preset, alone and with a pan,
// builds from the formats a player decodes to; "atempo=0.1" (out of its range), "afir" (two
// inputs), an unknown option and an unknown filter do not. The graph inside libmpv's "af" texts,
// and libmpv's sample-format names.

#include "app/editor/preview/preview_audio.h"
#include "app/model/enum_traits.h"
#include "app/model/enums.h"
#include "app/player/audio_filter_check.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

Q_DECLARE_METATYPE(cutloom::AudioFilterInput)

class TestAudioFilterCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void presetsBuild_data();
    void presetsBuild();
    void refusedGraphs_data();
    void refusedGraphs();
    void graphOfText_data();
    void graphOfText();
    void mpvSampleFormats();
};

void TestAudioFilterCheck::presetsBuild_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<AudioFilterInput>("input");
    const AudioFilterInput stereo;  // 48 kHz stereo float planar
    const AudioFilterInput wav{44100, QStringLiteral("stereo"), 2, QStringLiteral("s16")};
    for (VoicePreset preset : enumValues<VoicePreset>()) {
        const std::string_view name = EnumTraits<VoicePreset>::names[enumIndex(preset)];
        const QByteArray tag(name.data(), qsizetype(name.size()));
        if (preset != VoicePreset::normal) {
            QTest::newRow(tag + " 0.5") << previewAudioFilter(VoiceEffect{preset, 0.5}, 0) << stereo;
            QTest::newRow(tag + " 1, s16 at 44.1 kHz") << previewAudioFilter(VoiceEffect{preset, 1.0}, 0) << wav;
        }
        QTest::newRow(tag + " 0 panned left") << previewAudioFilter(VoiceEffect{preset, 0.0}, -0.4) << stereo;
        QTest::newRow(tag + " panned right, s16") << previewAudioFilter(VoiceEffect{preset, 0.5}, 1.0) << wav;
    }
}

void TestAudioFilterCheck::presetsBuild() {
    QFETCH(QString, text);
    QFETCH(AudioFilterInput, input);
    const std::optional<QString> graph = lavfiGraphOf(text);
    QVERIFY2(graph, qPrintable(text));
    const std::optional<QString> refusal = checkAudioFilterGraph(*graph, input);
    QVERIFY2(!refusal, qPrintable(text + ": " + refusal.value_or(QString())));
}

void TestAudioFilterCheck::refusedGraphs_data() {
    QTest::addColumn<QString>("graph");
    QTest::newRow("tempo out of range") << "atempo=0.1";
    QTest::newRow("two inputs") << "afir";
    QTest::newRow("unknown option") << "volume=nosuchoption=3";
    QTest::newRow("unknown filter") << "aresample=48000,nosuchfilter";
    QTest::newRow("a video filter") << "scale=64:64";
    QTest::newRow("broken syntax") << "volume=0.5,[x";
}

void TestAudioFilterCheck::refusedGraphs() {
    QFETCH(QString, graph);
    const std::optional<QString> refusal = checkAudioFilterGraph(graph);
    QVERIFY(refusal);
    QVERIFY(!refusal->isEmpty());
    // The same graph inside the fine chain of a preset still fails.
    QVERIFY(checkAudioFilterGraph("aresample=48000," + graph));
}

void TestAudioFilterCheck::graphOfText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("graph");
    QTest::addColumn<bool>("found");
    QTest::newRow("bracketed") << "lavfi=[volume=0.5,pan=stereo|c0=c0|c1=c1]" << "volume=0.5,pan=stereo|c0=c0|c1=c1" << true;
    QTest::newRow("named") << "lavfi=graph=atempo=2" << "atempo=2" << true;
    QTest::newRow("another filter of mpv") << "scaletempo" << "" << false;
    QTest::newRow("empty") << "" << "" << false;
}

void TestAudioFilterCheck::graphOfText() {
    QFETCH(QString, text);
    QFETCH(QString, graph);
    QFETCH(bool, found);
    const std::optional<QString> got = lavfiGraphOf(text);
    QCOMPARE(got.has_value(), found);
    if (found) QCOMPARE(*got, graph);
}

void TestAudioFilterCheck::mpvSampleFormats() {
    QCOMPARE(sampleFormatFromMpv("floatp"), QStringLiteral("fltp"));
    QCOMPARE(sampleFormatFromMpv("s16"), QStringLiteral("s16"));
    QCOMPARE(sampleFormatFromMpv("double"), QStringLiteral("dbl"));
    QCOMPARE(sampleFormatFromMpv("spdif-ac3"), QStringLiteral("fltp"));
    // A mono decode builds a graph as well.
    QVERIFY(!checkAudioFilterGraph("aresample=48000,volume=2", {22050, QStringLiteral("mono"), 1, QStringLiteral("s16")}));
    // An unknown layout name falls back to the channel count.
    QVERIFY(!checkAudioFilterGraph("volume=2", {48000, QStringLiteral("nonsense"), 6, QStringLiteral("fltp")}));
}

CUTLOOM_TEST_MAIN(TestAudioFilterCheck)
#include "tst_audio_filter_check.moc"
