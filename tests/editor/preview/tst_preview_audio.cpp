// The preview's audio without a player engine: the "af" texts of voice effects and pans, sending a
// filter to an engine only when it changes and never again once refused, and an audio clip's gain
// (volume points, fades, ducking, clamp) and source position (offset, remix ranges with their
// crossfades) at a timeline time.

#include "app/editor/preview/preview_audio.h"
#include "tests/support/fake_media_player.h"

#include <QException>
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"

// Lets gainAtTime carry a whole clip as a data column. It stands before the using directives, at
// global scope, hence the qualified name.
Q_DECLARE_METATYPE(cutloom::AudioClip)

using namespace cutloom;
using namespace cutloom::test;

namespace {

// An engine that drops every filter text containing `refused` (as libmpv drops one it cannot build).
class RefusingPlayer : public FakeMediaPlayer {
public:
    explicit RefusingPlayer(QString refused) : refused_(std::move(refused)) {}
    // The base call comes first so that the text is logged as sent; clearing `filter` afterwards
    // leaves the engine holding nothing. The future still finishes without an error, so the
    // refusal shows in the engine's state and not in its reply.
    QFuture<void> setAudioFilter(const QString& value) override {
        FakeMediaPlayer::setAudioFilter(value);
        if (value.contains(refused_)) filter.clear();
        return QtFuture::makeReadyFuture();
    }

private:
    QString refused_;
};

// An engine that answers the setting of `refused` with an error.
class ErrorReplyPlayer : public FakeMediaPlayer {
public:
    explicit ErrorReplyPlayer(QString refused) : refused_(std::move(refused)) {}
    QFuture<void> setAudioFilter(const QString& value) override {
        FakeMediaPlayer::setAudioFilter(value);
        // An exact match, so the empty text sent afterwards to clear the filter succeeds. The base
        // call has already logged and stored the refused text, which is why there is something to
        // clear.
        if (value != refused_) return QtFuture::makeReadyFuture();
        return QtFuture::makeExceptionalFuture<void>(std::make_exception_ptr(QException()));
    }

private:
    QString refused_;
};

// Sends a raw filter text, for graphs that no voice preset would produce. A missing answer aborts
// the run through qFatal, since returning false would look like a refused filter.
bool appliedText(MediaPlayer* player, const QString& text) {
    QFuture<bool> done = applyAudioFilterText(player, text);
    if (!waitForFuture(done, 5000)) qFatal("applyAudioFilterText did not answer");
    return done.result();
}

// Takes the route through preset and pan, with the amount fixed at 0.5. Tests that need the
// resulting text build it with previewAudioFilter and the same amount.
bool applied(MediaPlayer* player, VoicePreset preset, double pan) {
    QFuture<bool> done = applyPreviewAudioFilter(player, VoiceEffect{preset, 0.5}, pan);
    if (!waitForFuture(done, 5000)) qFatal("applyPreviewAudioFilter did not answer");
    return done.result();
}

// The role is sfx, which ducking leaves alone, so a test of ducking has to set the role to music
// itself.
AudioClip clipAt(qint64 startMs, qint64 lengthMs) {
    AudioClip clip;
    clip.id = QStringLiteral("c1");
    clip.path = QStringLiteral("/m/song.m4a");
    clip.role = AudioRole::sfx;
    clip.startMs = startMs;
    clip.durationMs = lengthMs;
    return clip;
}

// Written out by hand, so a change in the effect's filters shows up as a failure. The lavfi
// wrapper is left off because a pan is appended inside the same brackets.
const QString kTelephone = QStringLiteral(
    "aresample=48000,highpass=f=300,highpass=f=300,lowpass=f=3400,lowpass=f=3400,"
    "acrusher=bits=10:mode=log:aa=1:mix=0.25,volume=1.4");

}  // namespace

class TestPreviewAudio : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filterTexts_data();
    void filterTexts();
    void filterIsSentOnlyWhenItChanges();
    void refusedFilterIsNeverSentAgain();
    void withoutAnEngineOnlyNoFilterIsRight();
    void unbuildableGraphIsNeverSent_data();
    void unbuildableGraphIsNeverSent();
    void errorLineOfTheEngineClearsTheFilter();
    void errorReplyOfTheEngineClearsTheFilter();
    void volumeEnvelope_data();
    void volumeEnvelope();
    void gainAtTime_data();
    void gainAtTime();
    void sourcePosition_data();
    void sourcePosition();
};

void TestPreviewAudio::filterTexts_data() {
    QTest::addColumn<int>("preset");
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("pan");
    QTest::addColumn<QString>("expected");
    // Presets travel as int, which needs no meta-type of its own, and are cast back in
    // filterTexts.
    const int normal = int(VoicePreset::normal);
    QTest::newRow("normal, centre") << normal << 0.5 << 0.0 << QString();
    QTest::newRow("normal, pan below a thousandth") << normal << 0.5 << 0.0005 << QString();
    // A pan lowers the opposite channel and leaves the near one at full level: 0.25 to the right
    // gives c0 = 1 − 0.25 = 0.750, and 0.5 to the left gives c1 = 0.500.
    QTest::newRow("normal, pan right") << normal << 0.5 << 0.25 << "lavfi=[pan=stereo|c0=0.750*c0|c1=1.000*c1]";
    QTest::newRow("normal, pan left") << normal << 0.5 << -0.5 << "lavfi=[pan=stereo|c0=1.000*c0|c1=0.500*c1]";
    QTest::newRow("telephone, centre") << int(VoicePreset::telephone) << 0.5 << 0.0 << "lavfi=[" + kTelephone + "]";
    // Effect and pan share one lavfi graph, joined by a comma with the effect first. Panning first
    // would let the effect work on channels already made unequal.
    QTest::newRow("telephone, pan after the effect")
        << int(VoicePreset::telephone) << 0.5 << 0.25
        << "lavfi=[" + kTelephone + ",pan=stereo|c0=0.750*c0|c1=1.000*c1]";
    QTest::newRow("cave follows its amount")
        << int(VoicePreset::cave) << 1.0 << 0.0 << "lavfi=[aresample=48000,aecho=0.8:0.7:300|600:0.6|0.45]";
}

void TestPreviewAudio::filterTexts() {
    QFETCH(int, preset);
    QFETCH(double, amount);
    QFETCH(double, pan);
    QFETCH(QString, expected);
    QCOMPARE(previewAudioFilter(VoiceEffect{VoicePreset(preset), amount}, pan), expected);
}

void TestPreviewAudio::filterIsSentOnlyWhenItChanges() {
    FakeMediaPlayer engine;
    // takeLog also empties the log, so each comparison below sees just the calls made since the
    // previous one.
    QVERIFY(applied(&engine, VoicePreset::telephone, 0));
    QCOMPARE(engine.takeLog(), QStringList{"af lavfi=[" + kTelephone + "]"});
    QVERIFY(applied(&engine, VoicePreset::telephone, 0));
    QCOMPARE(engine.takeLog(), QStringList());
    // Back to no filter: the empty text is sent once to clear it.
    QVERIFY(applied(&engine, VoicePreset::normal, 0));
    QCOMPARE(engine.takeLog(), QStringList{"af "});
    QCOMPARE(engine.audioFilter(), QString());
    // A pan of 0.0004 is small enough to count as centre. The text comes out empty, which the
    // engine already holds, so nothing is sent.
    QVERIFY(applied(&engine, VoicePreset::normal, 0.0004));
    QCOMPARE(engine.takeLog(), QStringList());
    // Each engine keeps its own last text.
    FakeMediaPlayer other;
    QVERIFY(applied(&other, VoicePreset::normal, 0.25));
    QCOMPARE(other.takeLog(), QStringList{"af lavfi=[pan=stereo|c0=0.750*c0|c1=1.000*c1]"});
}

void TestPreviewAudio::refusedFilterIsNeverSentAgain() {
    RefusingPlayer engine(QStringLiteral("afftfilt"));
    const QString robot = previewAudioFilter(VoiceEffect{VoicePreset::robot, 0.5}, -0.75);
    // Checks that no earlier test has had this text refused, since the first send below would then
    // not happen. The unusual pan of −0.75 keeps the text distinct.
    QVERIFY(!isRejectedAudioFilter(robot));
    QVERIFY(!applied(&engine, VoicePreset::robot, -0.75));
    // There is no clearing "af " after the refused text, because this engine has already dropped
    // it and holds nothing.
    QCOMPARE(engine.takeLog(), QStringList{"af " + robot});
    QVERIFY(isRejectedAudioFilter(robot));
    // Asked again, on this engine or another one: nothing is sent and the answer stays false.
    QVERIFY(!applied(&engine, VoicePreset::robot, -0.75));
    QCOMPARE(engine.takeLog(), QStringList());
    FakeMediaPlayer other;
    // This engine would accept the text, so the false answer can come from nothing but the shared
    // memory of refusals.
    QVERIFY(!applied(&other, VoicePreset::robot, -0.75));
    QCOMPARE(other.takeLog(), QStringList());
    // Other texts still go through, and the refused engine can return to no filter.
    QVERIFY(applied(&engine, VoicePreset::radio, 0));
    QCOMPARE(engine.takeLog().size(), 1);
    // The radio filter is held at this point, so going back to normal does need the empty text.
    QVERIFY(applied(&engine, VoicePreset::normal, 0));
    QCOMPARE(engine.takeLog(), QStringList{"af "});
}

// A null engine is a valid argument. It plays nothing filtered, so the answer is true exactly when
// the wanted text is empty; a pan alone makes it non-empty.
void TestPreviewAudio::withoutAnEngineOnlyNoFilterIsRight() {
    QVERIFY(applied(nullptr, VoicePreset::normal, 0));
    QVERIFY(!applied(nullptr, VoicePreset::deep, 0));
    QVERIFY(!applied(nullptr, VoicePreset::normal, 0.5));
}

void TestPreviewAudio::unbuildableGraphIsNeverSent_data() {
    QTest::addColumn<QString>("text");
    // atempo takes no factor below 0.5, so 0.1 is refused when the graph is built. afir in the
    // next row wants a second input, which a filter on a single audio stream cannot supply.
    QTest::newRow("tempo out of range") << "lavfi=[atempo=0.1]";
    QTest::newRow("two inputs") << "lavfi=[afir]";
}

void TestPreviewAudio::unbuildableGraphIsNeverSent() {
    QFETCH(QString, text);
    FakeMediaPlayer engine;
    QVERIFY(!appliedText(&engine, text));
    // The empty log shows that the graph was tried before anything reached the engine. No clearing
    // text follows either, as the engine held no filter.
    QCOMPARE(engine.takeLog(), QStringList());
    QVERIFY(isRejectedAudioFilter(text));
    QVERIFY(!appliedText(&engine, text));
    QCOMPARE(engine.takeLog(), QStringList());
    // An engine holding another filter is cleared, so it plays what it holds.
    QVERIFY(appliedText(&engine, "lavfi=[volume=0.8]"));
    // Drops the line of the accepted filter, so the next comparison sees the clearing text alone.
    engine.takeLog();
    QVERIFY(!appliedText(&engine, text));
    QCOMPARE(engine.takeLog(), QStringList{"af "});
}

void TestPreviewAudio::errorLineOfTheEngineClearsTheFilter() {
    // A graph libavfilter builds, which the engine then fails to build (it tells by its log).
    FakeMediaPlayer engine;
    const QString text = QStringLiteral("lavfi=[volume=0.7]");
    QVERIFY(appliedText(&engine, text));
    QCOMPARE(engine.takeLog(), QStringList{"af " + text});
    // The signal brings the engine's message and not the filter text, so the blame goes to
    // whatever text is held at that moment. The log is read straight after the emit, so the
    // handler has to run within it and not through a queued connection.
    Q_EMIT engine.audioFilterFailed(QStringLiteral("exactly 2 pads required"));
    QCOMPARE(engine.takeLog(), QStringList{"af "});
    QCOMPARE(engine.audioFilter(), QString());
    QVERIFY(isRejectedAudioFilter(text));
    QVERIFY(!appliedText(&engine, text));
    QCOMPARE(engine.takeLog(), QStringList());
    // A line while no filter is held changes nothing.
    Q_EMIT engine.audioFilterFailed(QStringLiteral("late line"));
    QCOMPARE(engine.takeLog(), QStringList());
}

void TestPreviewAudio::errorReplyOfTheEngineClearsTheFilter() {
    const QString text = QStringLiteral("lavfi=[volume=0.6]");
    ErrorReplyPlayer engine(text);
    QVERIFY(!appliedText(&engine, text));
    // Both sends are expected in this order: the text that draws the error, then the empty one,
    // since an error reply does not say that the engine let go of the filter. The brackets keep
    // the commas of the list from splitting the macro's arguments.
    QCOMPARE(engine.takeLog(), (QStringList{"af " + text, "af "}));
    QVERIFY(isRejectedAudioFilter(text));
    QVERIFY(!appliedText(&engine, text));
    QCOMPARE(engine.takeLog(), QStringList());
}

void TestPreviewAudio::volumeEnvelope_data() {
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<double>("expected");
    QTest::newRow("before the first point") << qint64(-200) << 1.0;
    QTest::newRow("on the first point") << qint64(0) << 1.0;
    QTest::newRow("half-way down") << qint64(500) << 0.5;
    QTest::newRow("on the second point") << qint64(1000) << 0.0;
    // Values run in a straight line between neighbouring points: 2000 is half-way from 1000 to
    // 3000, so the result is half-way from 0.0 to 0.8. Outside the points the nearest value holds.
    QTest::newRow("half-way up again") << qint64(2000) << 0.4;
    QTest::newRow("after the last point") << qint64(9000) << 0.8;
}

void TestPreviewAudio::volumeEnvelope() {
    QFETCH(qint64, offset);
    QFETCH(double, expected);
    AudioClip clip = clipAt(0, 10000);
    QCOMPARE(volumeEnvelopeAt(clip, offset), 1.0);  // no points: unity
    clip.volumeKeyframes = {{0, 1.0}, {1000, 0.0}, {3000, 0.8}};
    // QCOMPARE compares doubles relative to their size, so a tiny rounding error next to an
    // expected 0.0 would fail. Adding 1 to both sides makes the comparison effectively absolute.
    QCOMPARE(volumeEnvelopeAt(clip, offset) + 1, expected + 1);
}

void TestPreviewAudio::gainAtTime_data() {
    QTest::addColumn<AudioClip>("clip");
    QTest::addColumn<bool>("ducking");
    QTest::addColumn<qint64>("t");
    QTest::addColumn<double>("expected");
    // A clip from 1000 to 5000.
    const AudioClip plain = clipAt(1000, 4000);
    // On the timeline the fade-in runs from 1000 to 2000 and the fade-out from 3000 to 5000, with
    // the full 0.8 between them.
    AudioClip fading = plain.copyWith({.volume = 0.8, .fadeInMs = 1000, .fadeOutMs = 2000});
    QTest::newRow("before the start") << plain << false << qint64(999) << 0.0;
    // The clip's range is half open: 1000 belongs to it, 5000 is already silent and 4999 still
    // plays at full gain.
    QTest::newRow("at the end") << plain << false << qint64(5000) << 0.0;
    QTest::newRow("just before the end") << plain << false << qint64(4999) << 1.0;
    QTest::newRow("fade-in at its start") << fading << false << qint64(1000) << 0.0;
    QTest::newRow("half-way through the fade-in") << fading << false << qint64(1500) << 0.4;
    QTest::newRow("between the fades") << fading << false << qint64(2500) << 0.8;
    // 500 of the 2000 ms of fade-out remain, so the gain is 0.8 × 0.25 = 0.2.
    QTest::newRow("a quarter of the fade-out left") << fading << false << qint64(4500) << 0.2;
    AudioClip overlapping = plain.copyWith({.fadeInMs = 4000, .fadeOutMs = 4000});
    // Overlapping fades multiply: at 3000 each stands at 2000 / 4000 = 0.5, which makes 0.25.
    QTest::newRow("both fades at once") << overlapping << false << qint64(3000) << 0.25;
    // Volume, fade and points multiply as well: 0.8 × 0.5 × 0.5 = 0.2 at 1500. The points count
    // from the clip's start, so that time is offset 500 to them.
    AudioClip enveloped = fading.copyWith({.volumeKeyframes = std::vector<VolumePoint>{{0, 0.5}, {2000, 0.5}}});
    QTest::newRow("fade times the volume points") << enveloped << false << qint64(1500) << 0.2;
    QTest::newRow("sound effect under ducking") << plain << true << qint64(2000) << 1.0;
    AudioClip music = plain;
    music.role = AudioRole::music;
    QTest::newRow("music under ducking") << music << true << qint64(2000) << 0.35;
    QTest::newRow("music without ducking") << music << false << qint64(2000) << 1.0;
    // The clamp runs from 0 to 2: a volume of 3.0 gives 2.0, and in the next row a point of −1.0
    // gives silence instead of an inverted signal.
    QTest::newRow("loud clip clamped") << plain.copyWith({.volume = 3.0}) << false << qint64(2000) << 2.0;
    QTest::newRow("negative point clamped")
        << plain.copyWith({.volumeKeyframes = std::vector<VolumePoint>{{0, -1.0}}}) << false << qint64(2000) << 0.0;
}

void TestPreviewAudio::gainAtTime() {
    QFETCH(AudioClip, clip);
    QFETCH(bool, ducking);
    QFETCH(qint64, t);
    QFETCH(double, expected);
    AudioMix mix;
    mix.ducking = ducking;
    QCOMPARE(gainAt(clip, t, mix) + 1, expected + 1);
}

void TestPreviewAudio::sourcePosition_data() {
    QTest::addColumn<qint64>("offset");  // into the clip
    QTest::addColumn<bool>("remixed");
    QTest::addColumn<qint64>("expected");
    // The source offset is added: 2500 + 1200 = 3700. Offsets outside the clip are first held to
    // its 0 to 30000 ms, as the next two rows show.
    QTest::newRow("plain: offset added") << qint64(1200) << false << qint64(3700);
    QTest::newRow("plain: before the clip") << qint64(-500) << false << qint64(2500);
    QTest::newRow("plain: past the clip") << qint64(40000) << false << qint64(2500 + 30000);
    // With remix ranges the source offset of 2500 plays no part: 9000 into the range that starts
    // at 10000 is 19000.
    QTest::newRow("first range") << qint64(9000) << true << qint64(19000);
    // A range followed by another gives up 120 ms to the crossfade, so the first one counts 10000
    // − 120 = 9880 and offset 9880 is already the second range's start.
    QTest::newRow("first range counts its length less the crossfade") << qint64(9880) << true << qint64(50000);
    QTest::newRow("just before the switch") << qint64(9879) << true << qint64(19879);
    // 20000 − 9880 = 10120 into the second range gives 60120, which is 120 ms beyond its end at
    // 60000.
    QTest::newRow("past the last range's end") << qint64(20000) << true << qint64(60120);
    QTest::newRow("before the clip: first range's start") << qint64(-100) << true << qint64(10000);
}

void TestPreviewAudio::sourcePosition() {
    QFETCH(qint64, offset);
    QFETCH(bool, remixed);
    QFETCH(qint64, expected);
    AudioClip clip = clipAt(4000, 30000);
    clip.sourceOffsetMs = 2500;
    if (remixed) clip.remixRanges = {{10000, 20000}, {50000, 60000}};
    // The function takes a timeline time, so the clip's start of 4000 is added to the offset from
    // the table.
    QCOMPARE(sourcePositionAt(clip, 4000 + offset), expected);
}

CUTLOOM_TEST_MAIN(TestPreviewAudio)
#include "tst_preview_audio.moc"
