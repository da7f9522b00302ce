// The preview's audio levels from waveform peaks: the rms window, one source with its pan and gain,
// sources adding per channel and in the master, the main track's piece (speed, reverse, hold, speed
// curve, mutes), overlay videos with sound, ducked music, silence, the levels as dB text, and the
// editor screen measuring what its preview plays.

#include "app/editor/preview/preview_levels.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

// Feeds hand-made waveform peaks and small reel documents to rmsAround and measurePreviewLevels
// and compares the left and right peak and rms they give with values worked out by hand. Most
// tests fill a Measure with tracks, clips, main track and peaks, ask it for the levels at one
// time, and check the master and the per-channel entries; the last one goes through
// EditorScreenState instead. Data-driven tests build their input from a row, for which the
// metatype below lets a column hold SourceAdjustments. No test reads an audio file, so expected
// numbers follow from the bytes alone.
Q_DECLARE_METATYPE(cutloom::SourceAdjustments)

#include <limits>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The square root of one half, the rms of a sine whose peak is 1.0. The expected rms values treat
// a peak as the top of a sine, so a steady amplitude of 1.0 gives 0.707 and not 1.0.
constexpr double kSineRms = 0.7071067811865476;

// At 50 peaks a second each byte covers 20 ms, so the default is 1500 bytes. Thirty seconds reach
// past the 10 s to 20 s of source that the main track piece uses, which keeps a silent result from
// being just a lack of data.
WaveformPeaks constantPeaks(char byte, int seconds = 30) {
    return WaveformPeaks{50, QByteArray(seconds * 50, byte)};
}

// Silence but for full scale around 12 s and a byte of 128 around 18 s of the source.
WaveformPeaks markedPeaks() {
    WaveformPeaks peaks{50, QByteArray(30 * 50, char(0))};
    // Index 590 is 590 * 20 ms = 11800 ms, so the loud stretch covers 11.8 s to 12.2 s. It is wide
    // enough that an rms window around 12 s stays within it.
    for (int i = 590; i < 610; ++i) peaks.peaks[i] = char(255);
    for (int i = 890; i < 910; ++i) peaks.peaks[i] = char(128);
    return peaks;
}

// The role is sfx because music is scaled down while ducking is on, which would turn the expected
// full-scale 1.0 into 0.35. The path matches the key that Measure loads peaks for by default.
AudioClip sound(const QString& id, const QString& trackId, qint64 startMs = 0, qint64 lengthMs = 10000) {
    AudioClip clip = audioClip(id, startMs, lengthMs);
    clip.trackId = trackId;
    clip.role = AudioRole::sfx;
    clip.path = QStringLiteral("/m/tone.wav");
    return clip;
}

TimelineTrack audioTrack(const QString& id, double pan = 0) {
    TimelineTrack t = track(id, TrackKind::audio);
    t.pan = pan;
    return t;
}

// A complete input for one measurement, ready with full-scale peaks for the sound clips and a path
// for asset a1. A test changes only what it is about, then calls at().
struct Measure {
    ReelDocument document;
    MainTrack mainTrack;
    QHash<QString, WaveformPeaks> peaks{{QStringLiteral("/m/tone.wav"), constantPeaks(char(255))}};
    QHash<QString, QString> assets{{QStringLiteral("a1"), QStringLiteral("/m/piece.mp4")}};

    PreviewLevels at(qint64 t) const {
        // An id missing from assets gives no path rather than an empty one; clearing the map is
        // how a test makes the asset unknown.
        const auto pathOf = [this](const QString& id) -> std::optional<QString> {
            if (!assets.contains(id)) return std::nullopt;
            return assets.value(id);
        };
        // Returns a pointer into the hash, so nothing is copied, and null when no peaks are loaded
        // for the path. The pointer holds only while peaks is not changed, which is so for the
        // length of the call in this const method.
        const auto peaksOf = [this](const QString& path) -> const WaveformPeaks* {
            const auto found = peaks.constFind(path);
            return found == peaks.cend() ? nullptr : &*found;
        };
        return measurePreviewLevels(document, pathOf, t, mainTrack, peaksOf);
    }
};

// One piece of a1 from 10 s to 20 s of its source, placed at 1000 on the reel.
MainTrack onePiece(const SourceAdjustments& adjustments, qint64 lengthMs = 10000) {
    MainTrackPlacement placement;
    placement.segment = piece(QStringLiteral("p1"), 10000, 20000);
    placement.adjustments = adjustments;
    placement.leadInGapMs = 1000;
    placement.startMs = 1000;
    placement.lengthMs = lengthMs;
    MainTrack track;
    track.placements = {placement};
    return track;
}

// Stricter than zero levels: no channel may be listed either. A source that is playing a quiet
// passage still has a channel and therefore does not count as silent here.
bool isSilent(const PreviewLevels& levels) {
    const StereoLevel& m = levels.master;
    return levels.channels.isEmpty() && m.peakLeft == 0 && m.peakRight == 0 && m.rmsLeft == 0 && m.rmsRight == 0;
}

// A macro and not a function because QVERIFY2 returns from the function it stands in, so a failure
// ends the test itself. The level is copied first so that an argument such as m.at(5000).master is
// measured once and not for each field. The tolerance is absolute, which lets expected zeros be
// compared as well.
#define COMPARE_LEVEL(level, pl, pr, rl, rr)                                   \
    do {                                                                        \
        const StereoLevel compared = (level);                                   \
        QVERIFY2(qAbs(compared.peakLeft - (pl)) < 1e-9 && qAbs(compared.peakRight - (pr)) < 1e-9 && \
                     qAbs(compared.rmsLeft - (rl)) < 1e-9 && qAbs(compared.rmsRight - (rr)) < 1e-9, \
                 qPrintable(QStringLiteral("%1 %2 %3 %4")                       \
                                .arg(compared.peakLeft).arg(compared.peakRight) \
                                .arg(compared.rmsLeft).arg(compared.rmsRight))); \
    } while (false)

}  // namespace

// Qt Test finds the private slots through the meta-object and runs each test once per row of the
// slot with the same name plus _data. As the class is defined in a .cpp file, the generated moc
// file has to be included at the end.
class TestPreviewLevels : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rmsWindow_data();
    void rmsWindow();
    void rmsAtExtremes_data();
    void rmsAtExtremes();
    void oneSourceWithPanAndGain_data();
    void oneSourceWithPanAndGain();
    void sourcesAddPerChannel();
    void nothingAudibleIsSilence_data();
    void nothingAudibleIsSilence();
    void mainTrackPiece_data();
    void mainTrackPiece();
    void overlayVideoWithSound_data();
    void overlayVideoWithSound();
    void duckedMusicCountsAFixedShare();
    void levelsAsDecibelText_data();
    void levelsAsDecibelText();
    void screenMeasuresWhatThePreviewPlays();
};

void TestPreviewLevels::rmsWindow_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<double>("expected");
    QTest::newRow("full scale") << QByteArray(100, char(255)) << qint64(1000) << kSineRms;
    QTest::newRow("no peaks") << QByteArray() << qint64(0) << 0.0;
    // The 100 peaks end at 2000 ms, so 200 ms later no peak is left in the window and the result
    // must be zero, not a division by an empty count.
    QTest::newRow("past the end") << QByteArray(100, char(255)) << qint64(2200) << 0.0;
    // Half the window at full scale: the mean of the squared amplitudes is a half.
    QByteArray halves(100, char(0));
    for (int i = 0; i < 100; i += 2) halves[i] = char(255);
    // The expected value is 0.707 * 0.707 = 0.5. Averaging the amplitudes instead of their squares
    // would give about 0.354.
    QTest::newRow("every other peak") << halves << qint64(1000) << std::sqrt(0.5) * kSineRms;
    // At 0 the window is clamped to its first 8 peaks (0 .. 150 ms), which are full scale.
    QByteArray head(100, char(0));
    for (int i = 0; i < 8; ++i) head[i] = char(255);
    QTest::newRow("clamped at the start") << head << qint64(0) << kSineRms;
    // A byte of 128 is an amplitude of (128/255)^2.
    QTest::newRow("square of the byte")
        << QByteArray(100, char(128)) << qint64(1000) << std::pow(128.0 / 255, 2) * kSineRms;
}

void TestPreviewLevels::rmsWindow() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, position);
    QFETCH(double, expected);
    // QCOMPARE compares doubles with a relative tolerance, which is useless when one side is zero.
    // Adding 1 to both sides turns it into a small absolute tolerance; the later comparisons do
    // the same.
    QCOMPARE(rmsAround(WaveformPeaks{50, bytes}, position) + 1, expected + 1);
}

void TestPreviewLevels::rmsAtExtremes_data() {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr int kLargestRate = std::numeric_limits<qint32>::max();  // what a cache header can hold
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<double>("expected");
    // At this rate 150 ms spans over 300 million peaks while only 100 exist. The full-scale result
    // shows that the mean is taken over the peaks present, not over the nominal width of the
    // window.
    QTest::newRow("largest rate at the start") << kLargestRate << qint64(0) << kSineRms;
    QTest::newRow("largest rate, far future") << kLargestRate << kMax << 0.0;
    QTest::newRow("largest rate, far past") << kLargestRate << kMin << 0.0;
    // The window's end passes the qint64 range while its start does not.
    QTest::newRow("largest rate, window across the range's end") << kLargestRate << qint64(4294967298000) << 0.0;
    // Even 50 peaks a second overflow here if the position is multiplied by the rate in 64 bits,
    // so the limits matter for ordinary files too.
    QTest::newRow("usual rate, far future") << 50 << kMax << 0.0;
    QTest::newRow("usual rate, far past") << 50 << kMin << 0.0;
}

void TestPreviewLevels::rmsAtExtremes() {
    QFETCH(int, rate);
    QFETCH(qint64, position);
    QFETCH(double, expected);
    QCOMPARE(rmsAround(WaveformPeaks{rate, QByteArray(100, char(255))}, position) + 1, expected + 1);
}

void TestPreviewLevels::oneSourceWithPanAndGain_data() {
    QTest::addColumn<double>("pan");
    QTest::addColumn<double>("volume");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("right");
    // Pan only lowers the side it moves away from and never raises the other: at -0.5 the right
    // side is 1 - 0.5 = 0.5 and the left stays at 1.0. In the centre both sides are at full level.
    QTest::newRow("centre") << 0.0 << 1.0 << 1.0 << 1.0;
    QTest::newRow("hard right") << 1.0 << 1.0 << 0.0 << 1.0;
    QTest::newRow("half left") << -0.5 << 1.0 << 1.0 << 0.5;
    QTest::newRow("half volume") << 0.0 << 0.5 << 0.5 << 0.5;
}

void TestPreviewLevels::oneSourceWithPanAndGain() {
    QFETCH(double, pan);
    QFETCH(double, volume);
    QFETCH(double, left);
    QFETCH(double, right);
    Measure m;
    m.document.tracks = {audioTrack("au1", pan)};
    AudioClip clip = sound("c1", "au1");
    clip.volume = volume;
    m.document.audio = {clip};
    const PreviewLevels levels = m.at(5000);
    COMPARE_LEVEL(levels.master, left, right, left * kSineRms, right * kSineRms);
    QCOMPARE(levels.channels.keys(), QList<QString>{"au1"});
    COMPARE_LEVEL(levels.channels.value("au1"), left, right, left * kSineRms, right * kSineRms);
}

void TestPreviewLevels::sourcesAddPerChannel() {
    Measure m;
    m.document.tracks = {audioTrack("au1"), audioTrack("au2", 1.0)};
    m.document.audio = {sound("c1", "au1"), sound("c2", "au1"), sound("c3", "au2")};
    // Both clips on au1 play at full scale, so its peak is 1 + 1 = 2 and its rms is sqrt(1 + 1) *
    // 0.707 = 1.0. The clip on au2 is panned hard right, so the master gets 2 on the left and 3 on
    // the right. Sums above 1.0 are kept, not clipped.
    const PreviewLevels levels = m.at(5000);
    // Peaks add; rms adds in power.
    COMPARE_LEVEL(levels.channels.value("au1"), 2.0, 2.0, std::sqrt(2.0) * kSineRms, std::sqrt(2.0) * kSineRms);
    COMPARE_LEVEL(levels.channels.value("au2"), 0.0, 1.0, 0.0, kSineRms);
    COMPARE_LEVEL(levels.master, 2.0, 3.0, std::sqrt(2.0) * kSineRms, std::sqrt(3.0) * kSineRms);
    QCOMPARE(levels.channels.size(), 2);
}

void TestPreviewLevels::nothingAudibleIsSilence_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("no peaks loaded") << "no peaks";
    QTest::newRow("muted track") << "muted";
    QTest::newRow("hidden track") << "hidden";
    QTest::newRow("disabled clip") << "disabled";
    QTest::newRow("before the clip") << "before";
    QTest::newRow("silent clip") << "volume 0";
    QTest::newRow("main track in a gap") << "main gap";
}

void TestPreviewLevels::nothingAudibleIsSilence() {
    QFETCH(QString, what);
    Measure m;
    m.document.tracks = {audioTrack("au1")};
    // Plays from 2000 to 12000, so it would be heard at 5000 and each case has to silence it by
    // its own change. The time 1999 is the last millisecond before it starts.
    AudioClip clip = sound("c1", "au1", 2000);
    qint64 t = 5000;
    if (what == "no peaks") m.peaks.clear();
    if (what == "muted") m.document.tracks[0].muted = true;
    if (what == "hidden") m.document.tracks[0].hidden = true;
    if (what == "disabled") clip.disabled = true;
    if (what == "before") t = 1999;
    if (what == "volume 0") clip.volume = 0;
    if (what == "main gap") {
        clip = sound("c1", "au1", 9000);  // not yet playing
        m.mainTrack = onePiece(SourceAdjustments());
        // Loads full-scale peaks for the piece, so that the silence at 500 can only come from the
        // gap before its start at 1000.
        m.peaks.insert("/m/piece.mp4", constantPeaks(char(255)));
        t = 500;  // in the lead-in gap
    }
    m.document.audio = {clip};
    QVERIFY(isSilent(m.at(t)));
}

void TestPreviewLevels::mainTrackPiece_data() {
    QTest::addColumn<SourceAdjustments>("adjustments");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<qint64>("t");
    QTest::addColumn<double>("peak");
    const SourceAdjustments plain = SourceAdjustments().copyWith({.volume = 0.5});
    const double byte128 = std::pow(128.0 / 255, 2);
    // The mix plays source sound at 0.8: a gain of 0.4. 2 s into the piece plays 12 s of the source.
    QTest::newRow("forwards") << plain << "" << qint64(3000) << 0.4;
    // Two seconds into the reversed piece is 20 s - 2 s = 18 s of the source, where the byte is
    // 128: 0.4 * (128/255)^2, about 0.101. Playing forwards would land on 12 s and give 0.4, so
    // the two marks tell the directions apart.
    QTest::newRow("reversed counts back from the end") << plain.copyWith({.reversed = true}) << "" << qint64(3000)
                                                        << 0.4 * byte128;
    // One second into the piece at double speed is 10 s + 2 * 1 s = 12 s of the source.
    QTest::newRow("double speed") << plain.copyWith({.speed = 2.0}) << "" << qint64(2000) << 0.4;
    QTest::newRow("speed curve is not estimated") << plain.copyWith({.speedCurve = SpeedCurve::montage}) << ""
                                                  << qint64(3000) << 0.0;
    // With 2 s of hold the piece plays its source until 8 s in (18 s of the source), then holds.
    QTest::newRow("last instant before the hold") << plain.copyWith({.holdMs = 2000}) << "" << qint64(8999)
                                                  << 0.4 * byte128;
    // One millisecond after the row above. The source has sound around 18 s, so the zero comes
    // from the hold and not from the peaks.
    QTest::newRow("held tail is silent") << plain.copyWith({.holdMs = 2000}) << "" << qint64(9000) << 0.0;
    QTest::newRow("source sound muted") << plain << "mute mix" << qint64(3000) << 0.0;
    QTest::newRow("main track muted") << plain << "mute main" << qint64(3000) << 0.0;
    QTest::newRow("main track hidden") << plain << "hide main" << qint64(3000) << 0.0;
    QTest::newRow("unknown asset") << plain << "no asset" << qint64(3000) << 0.0;
    // The piece covers 1000 up to but not including 11000.
    QTest::newRow("past the track's end") << plain << "" << qint64(11000) << 0.0;
}

void TestPreviewLevels::mainTrackPiece() {
    QFETCH(SourceAdjustments, adjustments);
    QFETCH(QString, setting);
    QFETCH(qint64, t);
    QFETCH(double, peak);
    Measure m;
    m.mainTrack = onePiece(adjustments);
    m.peaks.insert("/m/piece.mp4", markedPeaks());
    m.document.mix.sourceVolume = 0.8;
    if (setting == "mute mix") m.document.mix.muteSources = true;
    if (setting == "mute main") m.document.mainTrack.muted = true;
    if (setting == "hide main") m.document.mainTrack.hidden = true;
    if (setting == "no asset") m.assets.clear();
    m.document.mainTrack.pan = 0.5;
    const PreviewLevels levels = m.at(t);
    // Silent rows must also leave the main track out of the channels, so the checks below, which
    // expect its entry, do not apply to them.
    if (peak == 0) {
        QVERIFY(isSilent(levels));
        return;
    }
    // The main track's pan lowers the left side.
    QCOMPARE(levels.master.peakLeft + 1, 0.5 * peak + 1);
    QCOMPARE(levels.master.peakRight + 1, peak + 1);
    QCOMPARE(levels.channels.keys(), QList<QString>{kMainTrackId});
}

void TestPreviewLevels::overlayVideoWithSound_data() {
    QTest::addColumn<bool>("useAudio");
    QTest::addColumn<qint64>("t");
    QTest::addColumn<double>("peak");
    // From 5000, in point 9000 at double speed: 5000 + 1500 plays 12 s of the file.
    QTest::newRow("its sound at its position") << true << qint64(6500) << 0.6;
    // 200 ms at double speed is 400 ms, so this plays 9.4 s of the file, where the peaks are zero.
    QTest::newRow("elsewhere in its file") << true << qint64(5200) << 0.0;
    QTest::newRow("sound off") << false << qint64(6500) << 0.0;
    // The clip runs from 5000 for 5000 ms, and its end is exclusive.
    QTest::newRow("after its end") << true << qint64(10000) << 0.0;
}

void TestPreviewLevels::overlayVideoWithSound() {
    QFETCH(bool, useAudio);
    QFETCH(qint64, t);
    QFETCH(double, peak);
    Measure m;
    m.document.tracks = {track("v1", TrackKind::video)};
    VideoClip clip = videoClip("o1", 5000, 5000, 9000);
    clip.speed = 2.0;
    clip.volume = 0.6;
    clip.useAudio = useAudio;
    m.document.videos = {clip};
    m.peaks.insert(clip.path, markedPeaks());
    const PreviewLevels levels = m.at(t);
    QCOMPARE(levels.master.peakLeft + 1, peak + 1);
    // The channel follows whether the clip is playing with its sound on, not how loud it is: at
    // 5200 the peak is zero, yet v1 is listed.
    QCOMPARE(levels.channels.contains("v1"), useAudio && t < 10000);
}

void TestPreviewLevels::duckedMusicCountsAFixedShare() {
    Measure m;
    m.document.tracks = {audioTrack("au1")};
    AudioClip music = sound("m1", "au1");
    music.role = AudioRole::music;
    m.document.audio = {music};
    // No other sound plays here, and the music is still scaled to 0.35. The share does not depend
    // on something being there to duck under, and ducking is on unless the document turns it off.
    COMPARE_LEVEL(m.at(5000).master, 0.35, 0.35, 0.35 * kSineRms, 0.35 * kSineRms);
    m.document.mix.ducking = false;
    COMPARE_LEVEL(m.at(5000).master, 1.0, 1.0, kSineRms, kSineRms);
}

void TestPreviewLevels::levelsAsDecibelText_data() {
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("text");
    // 20 * log10(0.5) is -6.02 dB, and the sine's rms lies another 3.01 dB lower, at -9.03.
    QTest::newRow("half") << 0.5 << "StereoLevel(peak -6.0/-6.0 dB, rms -9.0/-9.0 dB)";
    // 20 * log10(0.0005) is about -66 dB, which the text shows as -60.0.
    QTest::newRow("floored at -60") << 0.0005 << "StereoLevel(peak -60.0/-60.0 dB, rms -60.0/-60.0 dB)";
    QTest::newRow("full scale") << 1.0 << "StereoLevel(peak 0.0/0.0 dB, rms -3.0/-3.0 dB)";
}

void TestPreviewLevels::levelsAsDecibelText() {
    QFETCH(double, volume);
    QFETCH(QString, text);
    Measure m;
    // The document has no track au1 here; the clip is still measured, equally on both sides.
    AudioClip clip = sound("c1", "au1");
    clip.volume = volume;
    m.document.audio = {clip};
    QCOMPARE(m.at(5000).master.toString(), text);
}

void TestPreviewLevels::screenMeasuresWhatThePreviewPlays() {
    EditorFixture f;
    ReelDocument d;
    d.tracks = {audioTrack("au1")};
    // Starts at 0 and gets full-scale peaks below, so if the disabled flag were ignored it would
    // raise the master to 2.0 at 2000 and to 3.0 at 5000.
    AudioClip off = sound("off", "au1");
    off.disabled = true;
    off.path = QStringLiteral("/m/off.wav");
    d.audio = {off, sound("on", "au1", 4000)};
    EditorController& c = f.open(draftOf({piece("p1", 0, 10000)}), d);
    EditorScreenState screen({}, [] { return nullptr; });
    QVERIFY(isSilent(screen.measureLevels()));  // no controller yet
    screen.setController(&c);
    // Peaks are stored by file path while the piece names an asset, so the screen needs this entry
    // to get from a1 to the waveform set for /m/a1.mp4.
    screen.setAssets({{"a1", MediaAsset{.id = "a1", .projectId = "p1", .localPath = "/m/a1.mp4"}}});
    screen.setPlayheadMs(2000);
    QVERIFY(isSilent(screen.measureLevels()));  // no waveform loaded yet

    screen.setWaveform("/m/a1.mp4", constantPeaks(char(255)));
    screen.setWaveform("/m/off.wav", constantPeaks(char(255)));
    screen.setWaveform("/m/tone.wav", constantPeaks(char(255)));
    // At 2000 the enabled clip, which starts at 4000, is not yet playing.
    PreviewLevels levels = screen.measureLevels();
    COMPARE_LEVEL(levels.master, 1.0, 1.0, kSineRms, kSineRms);  // the piece alone
    QCOMPARE(levels.channels.keys(), QList<QString>{kMainTrackId});

    screen.setPlayheadMs(5000);  // the piece and the enabled clip
    levels = screen.measureLevels();
    COMPARE_LEVEL(levels.master, 2.0, 2.0, std::sqrt(2.0) * kSineRms, std::sqrt(2.0) * kSineRms);
    QCOMPARE(levels.channels.size(), 2);
    COMPARE_LEVEL(levels.channels.value("au1"), 1.0, 1.0, kSineRms, kSineRms);
    // Checked last so that it covers whatever the fixture noted during the whole run; the joined
    // text shows the problems if there are any.
    QVERIFY2(f.problems().isEmpty(), qPrintable(f.problems().join("; ")));
}

CUTLOOM_TEST_MAIN(TestPreviewLevels)
#include "tst_preview_levels.moc"
