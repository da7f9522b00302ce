// The preview's voice-effect pre-render cache with the real FFmpeg on generated tones: the widened
// span and its key, FFmpeg's arguments, a finished file found at once (also by a new cache), a render
// that becomes "<key>.flac" only once complete, failures that are not retried, and a child that
// neither a time limit nor disposing the cache leaves running.

#include "app/editor/preview/preview_audio_cache.h"
#include "app/render/audio_filters.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Registers VoiceEffect for the effect column of keyFollowsSourceEffectAndSpan, whose values QTest
// stores and fetches by meta-type.
Q_DECLARE_METATYPE(cutloom::VoiceEffect)

using namespace cutloom;
using namespace cutloom::test;

namespace {

using Producer = PreviewAudioCache::PathProducer;

// The path is captured by value because the cache keeps calling the producer after the argument is
// gone.
Producer given(const QString& path) {
    return [path]() -> std::optional<QString> { return path; };
}
// Stands for a tool or folder that is not available. A cache built with it can still be asked, but
// never queues a render.
Producer none() {
    return []() -> std::optional<QString> { return std::nullopt; };
}

const VoiceEffect kRobot{VoicePreset::robot, 0.5};
const VoiceEffect kTelephone{VoicePreset::telephone, 0.5};

// The ids of the live processes whose command line mentions `needle`.
QList<qint64> processesMentioning(const QString& needle) {
    QList<qint64> found;
    const QByteArray wanted = QFile::encodeName(needle);
    // Each process has a directory in /proc named by its number, which ties this helper to Linux.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // Entries that are not numbers are no processes, and the test's own process is left out so
        // that it cannot match itself.
        if (!numeric || pid == ::getpid()) continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // A process may end between the listing and this open, so a failure here means it is gone
        // and is no error.
        if (!cmdline.open(QIODevice::ReadOnly)) continue;
        // The arguments in cmdline are separated by NUL bytes, so a needle that lies within one
        // argument, such as a path, is found. The second check drops a process that ended after
        // its command line was read.
        if (cmdline.readAll().contains(wanted) && processAlive(pid)) found << pid;
    }
    return found;
}

// Sorted by name, so lists can be compared directly. A folder that was never made gives an empty
// list, just like an empty one.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

}  // namespace

// A lookup either answers from the folder or queues a render and returns nothing. The render
// starts later by itself, or at once through pump(). Success is told by the changed signal,
// failure by hasFailed(). Apart from the tone, which the tests just read, each test has its own
// temporary folder, so no finished file passes from one to another.
class TestPreviewAudioCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void renderSpan_data();
    void renderSpan();
    void keyFollowsSourceEffectAndSpan_data();
    void keyFollowsSourceEffectAndSpan();
    void robotKeyIgnoresItsAmount();
    void preRenderArguments_data();
    void preRenderArguments();
    void lookupQueuesOnlyWhatCanBeRendered();
    void finishedFileIsFoundAtOnce();
    void rendersTheWidenedSpanIntoItsFile();
    void failedRenderIsNotRetried();
    void timedOutRenderEndsItsChildAndFails();
    void disposingMidRenderEndsTheChild_data();
    void disposingMidRenderEndsTheChild();

private:
    // Holds the tone's file and lives as long as the test object, so the path in tone_ stays valid
    // for all tests.
    TempDir media_;
    QString tone_;  // six seconds of 440 Hz, mono 44.1 kHz
};

// QTest calls this slot once before the others and skips them if it fails, so no test has to check
// the tone again.
void TestPreviewAudioCache::initTestCase() {
    ClipSpec wanted;
    wanted.content = ClipContent::Audio;
    wanted.durationMs = 6000;
    // Neither the rate nor the mono channel matches the cache's output of 48 kHz stereo, so the
    // probe of a rendered file proves that both were converted.
    wanted.sampleRate = 44100;
    wanted.channels = 1;
    wanted.container = QStringLiteral("wav");
    QString error;
    tone_ = makeClip(media_.path(), QStringLiteral("tone"), wanted, &error);
    QVERIFY2(!tone_.isEmpty(), qPrintable(error));
}

void TestPreviewAudioCache::renderSpan_data() {
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("fileLength");
    // The start goes back a second and down to a whole one: 2500 − 1000 = 1500, so 1000. The end
    // goes on a second and up: 2500 + 4000 + 1000 = 7500, so 8000. The length is the difference,
    // 7000.
    QTest::newRow("a second of margin, whole seconds") << qint64(2500) << qint64(4000) << qint64(1000) << qint64(7000);
    QTest::newRow("never before the source's start") << qint64(300) << qint64(1000) << qint64(0) << qint64(3000);
    QTest::newRow("just under two seconds") << qint64(1999) << qint64(1) << qint64(0) << qint64(3000);
    // One millisecond later than the row above, the start moves from 0 to 1000, and the end of
    // 3001 rounds up to 4000.
    QTest::newRow("two seconds") << qint64(2000) << qint64(1) << qint64(1000) << qint64(3000);
    // Rounding up leaves exact seconds alone: 3000 + 1000 + 1000 = 5000 stays 5000, giving a
    // length of 3000.
    QTest::newRow("an end on a whole second stays") << qint64(3000) << qint64(1000) << qint64(2000) << qint64(3000);
    // An empty request still gets the margin after its end, so the span is never empty. The time
    // limit test relies on this one-second span.
    QTest::newRow("nothing asked") << qint64(0) << qint64(0) << qint64(0) << qint64(1000);
}

void TestPreviewAudioCache::renderSpan() {
    QFETCH(qint64, offset);
    QFETCH(qint64, length);
    QFETCH(qint64, start);
    QFETCH(qint64, fileLength);
    QCOMPARE(PreviewAudioCache::renderSpan(offset, length), (PreviewAudioCache::Span{start, fileLength}));
}

void TestPreviewAudioCache::keyFollowsSourceEffectAndSpan_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<VoiceEffect>("effect");
    QTest::addColumn<bool>("sameKey");
    const VoiceEffect cave{VoicePreset::cave, 0.5};
    QTest::newRow("nothing") << "none" << cave << true;
    QTest::newRow("another amount") << "none" << VoiceEffect{VoicePreset::cave, 0.6} << false;
    QTest::newRow("another preset") << "none" << kTelephone << false;
    QTest::newRow("another start") << "start" << cave << false;
    QTest::newRow("another length") << "length" << cave << false;
    QTest::newRow("the source rewritten") << "rewrite" << cave << false;
    QTest::newRow("another path") << "path" << cave << false;
}

void TestPreviewAudioCache::keyFollowsSourceEffectAndSpan() {
    QFETCH(QString, change);
    QFETCH(VoiceEffect, effect);
    QFETCH(bool, sameKey);
    TempDir dir;
    const QString source = dir.writeFile(QStringLiteral("voice.wav"), QByteArray(100, 'x'));
    const PreviewAudioCache::Span span{1000, 7000};
    // The key has to be taken before the changes below, since the "rewrite" row replaces the very
    // file it is made from.
    const QString before = PreviewAudioCache::cacheKey(source, VoiceEffect{VoicePreset::cave, 0.5}, span);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{40}$")).match(before).hasMatch());

    QString path = source;
    PreviewAudioCache::Span other = span;
    if (change == "start") other.startMs = 2000;
    if (change == "length") other.lengthMs = 8000;
    // One byte longer, so the file's size differs even when both writes fall within one tick of
    // its time stamp.
    if (change == "rewrite") dir.writeFile(QStringLiteral("voice.wav"), QByteArray(101, 'x'));
    // The same 100 bytes under another name must still give another key.
    if (change == "path") path = dir.writeFile(QStringLiteral("other.wav"), QByteArray(100, 'x'));
    QCOMPARE(PreviewAudioCache::cacheKey(path, effect, other) == before, sameKey);
}

void TestPreviewAudioCache::robotKeyIgnoresItsAmount() {
    // The robot's filters do not use the amount: every amount plays the same file.
    const PreviewAudioCache::Span span{0, 3000};
    QCOMPARE(PreviewAudioCache::cacheKey(tone_, VoiceEffect{VoicePreset::robot, 0.1}, span),
             PreviewAudioCache::cacheKey(tone_, VoiceEffect{VoicePreset::robot, 0.9}, span));
    // A missing source still gives a key of its own.
    const QString missing = PreviewAudioCache::cacheKey(media_.filePath("gone.wav"), kRobot, span);
    // Asking twice shows that the key of a missing source is stable, and the next line that it is
    // not one shared with an existing source.
    QCOMPARE(missing, PreviewAudioCache::cacheKey(media_.filePath("gone.wav"), kRobot, span));
    QVERIFY(missing != PreviewAudioCache::cacheKey(tone_, kRobot, span));
}

void TestPreviewAudioCache::preRenderArguments_data() {
    QTest::addColumn<qint64>("start");
    QTest::addColumn<std::optional<qint64>>("length");
    QTest::addColumn<QStringList>("expected");
    // The source is brought to 48 kHz stereo float before the effect, so the effect's filters
    // receive the same format whatever the source was.
    const QString filters = QStringLiteral("aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo,") +
                            voiceEffectFilters(kTelephone).join(',');
    QTest::newRow("input seek and length")
        << qint64(1000) << std::optional<qint64>(7000)
        << QStringList{"-y", "-loglevel", "error", "-ss", "1.000", "-i", "/m/in.wav", "-t", "7.000",
                       "-vn", "-af", filters, "-c:a", "flac", "/c/k.part.flac"};
    // A start of 0 leaves out -ss and an absent length leaves out -t, rather than passing them
    // with zero values.
    QTest::newRow("from the start, to the end")
        << qint64(0) << std::optional<qint64>()
        << QStringList{"-y", "-loglevel", "error", "-i", "/m/in.wav", "-vn", "-af", filters, "-c:a", "flac",
                       "/c/k.part.flac"};
    // Times are written in seconds with three decimals, padded with zeros: 60 ms becomes 0.060.
    QTest::newRow("milliseconds kept")
        << qint64(2345) << std::optional<qint64>(60)
        << QStringList{"-y", "-loglevel", "error", "-ss", "2.345", "-i", "/m/in.wav", "-t", "0.060",
                       "-vn", "-af", filters, "-c:a", "flac", "/c/k.part.flac"};
}

void TestPreviewAudioCache::preRenderArguments() {
    QFETCH(qint64, start);
    QFETCH(std::optional<qint64>, length);
    QFETCH(QStringList, expected);
    QCOMPARE(buildVoicePreRenderArgs("/m/in.wav", kTelephone, "/c/k.part.flac", length, start), expected);
}

void TestPreviewAudioCache::lookupQueuesOnlyWhatCanBeRendered() {
    TempDir dir;
    PreviewAudioCache cache(given(ffmpegPath()), given(dir.filePath("voice")));
    // A default effect changes nothing, so there is nothing to render; an empty source path in the
    // next line is turned away in the same way.
    QCOMPARE(cache.lookup(tone_, VoiceEffect{}, 0, 1000), std::nullopt);
    QCOMPARE(cache.lookup(QString(), kRobot, 0, 1000), std::nullopt);
    QCOMPARE(cache.queuedCount(), 0);
    // The same span asked again (a small move inside the rounding) queues one job.
    QCOMPARE(cache.lookup(tone_, kRobot, 2500, 1000), std::nullopt);
    // Both requests widen to 1000..5000: the starts 1500 and 1600 round down to 1000, the ends
    // 4500 and 4600 round up to 5000. They share a key and therefore a job.
    QCOMPARE(cache.lookup(tone_, kRobot, 2600, 1000), std::nullopt);
    QCOMPARE(cache.queuedCount(), 1);
    QVERIFY(!cache.isBusy());  // the render waits for the editor to settle

    // Without a tool, or below without a folder, the request is dropped instead of kept for later.
    PreviewAudioCache withoutFfmpeg(none(), given(dir.filePath("voice")));
    QCOMPARE(withoutFfmpeg.lookup(tone_, kRobot, 0, 1000), std::nullopt);
    QCOMPARE(withoutFfmpeg.queuedCount(), 0);
    PreviewAudioCache withoutFolder(given(ffmpegPath()), none());
    QCOMPARE(withoutFolder.lookup(tone_, kRobot, 0, 1000), std::nullopt);
    QCOMPARE(withoutFolder.queuedCount(), 0);
    cache.dispose();
    QCOMPARE(cache.lookup(tone_, kTelephone, 0, 1000), std::nullopt);
    // Disposing has emptied the queue, which still held the robot job, and the later request was
    // not added to it.
    QCOMPARE(cache.queuedCount(), 0);
}

void TestPreviewAudioCache::finishedFileIsFoundAtOnce() {
    TempDir dir;
    const QString folder = dir.mkdir("voice");
    const QString key = PreviewAudioCache::cacheKey(tone_, kRobot, {1000, 7000});
    // Four bytes are no playable FLAC file. A file under the final name is taken as finished
    // without being opened, which is why a render must not write to that name directly.
    const QString file = dir.writeFile("voice/" + key + ".flac", "fLaC");
    // A partial file of another span is never taken for a finished one.
    dir.writeFile("voice/" + PreviewAudioCache::cacheKey(tone_, kRobot, {0, 3000}) + ".part.flac", "fLaC");
    // With no FFmpeg nothing can be rendered, so a hit has to come from the folder.
    PreviewAudioCache cache(none(), given(folder));
    // The second value is where the file begins in the source, not the offset asked for. A player
    // wanting 2500 has to seek to 2500 − 1000 = 1500 in the file.
    QCOMPARE(cache.lookup(tone_, kRobot, 2500, 4000), (PreviewAudioCache::CachedAudio{file, 1000}));
    // This request widens to 0..3000, the span that exists under its partial name alone.
    QCOMPARE(cache.lookup(tone_, kRobot, 300, 1000), std::nullopt);
    QCOMPARE(cache.queuedCount(), 0);
}

void TestPreviewAudioCache::rendersTheWidenedSpanIntoItsFile() {
    TempDir dir;
    const QString folder = dir.filePath("cache/voice");  // made by the first render
    PreviewAudioCache cache(given(ffmpegPath()), given(folder));
    // Created before the lookups so that no signal is missed. pump() is not called here, so the
    // cache has to start both renders by itself.
    QSignalSpy ready(&cache, &PreviewAudioCache::changed);
    QCOMPARE(cache.lookup(tone_, kRobot, 2500, 1000), std::nullopt);           // 1000..5000
    QCOMPARE(cache.lookup(tone_, kTelephone, 300, 700), std::nullopt);         // 0..2000
    const QString robotKey = PreviewAudioCache::cacheKey(tone_, kRobot, {1000, 4000});
    const QString robotFile = QDir(folder).filePath(robotKey + ".flac");
    const QString telephoneFile =
        QDir(folder).filePath(PreviewAudioCache::cacheKey(tone_, kTelephone, {0, 2000}) + ".flac");

    // A file exists under its final name only once the cache has reported it.
    bool earlyFinal = false;
    QVERIFY(waitUntil(
        [&] {
            // The files are counted before the signals at each poll. More final files than signals
            // would mean that a file got its final name before the cache reported it.
            const int finals = int(QFile::exists(robotFile)) + int(QFile::exists(telephoneFile));
            if (finals > ready.count()) earlyFinal = true;
            return ready.count() == 2;
        },
        30000));
    QVERIFY(!earlyFinal);
    QVERIFY(!cache.isBusy());
    QStringList expected{QFileInfo(robotFile).fileName(), QFileInfo(telephoneFile).fileName()};
    // The names are hashes with no order of their own, so the list is sorted the way filesIn
    // sorts.
    expected.sort();
    QCOMPARE(filesIn(folder), expected);  // no partial file is left

    QCOMPARE(cache.lookup(tone_, kRobot, 2500, 1000), (PreviewAudioCache::CachedAudio{robotFile, 1000}));
    QString error;
    const std::optional<ProbeInfo> probe = probeFile(robotFile, &error);
    QVERIFY2(probe, qPrintable(error));
    const ProbeStream* audio = probe->firstOf("audio");
    QVERIFY(audio != nullptr);
    QCOMPARE(audio->codecName, QStringLiteral("flac"));
    QCOMPARE(audio->sampleRate, 48000);
    QCOMPARE(audio->channels, 2);
    // The span 1000..5000 makes four seconds; the small tolerance allows for a length that is not
    // exact to the sample.
    QVERIFY2(std::abs(probe->durationSeconds - 4.0) < 0.05, qPrintable(QString::number(probe->durationSeconds)));
    const std::optional<ProbeInfo> telephone = probeFile(telephoneFile);
    QVERIFY(telephone);
    QVERIFY2(std::abs(telephone->durationSeconds - 2.0) < 0.05, qPrintable(QString::number(telephone->durationSeconds)));

    // A new cache over the same folder (the next run) finds the file without rendering.
    PreviewAudioCache next(none(), given(folder));
    // A slightly different request that still widens to 1000..5000, so it has the same key and
    // finds the same file.
    QCOMPARE(next.lookup(tone_, kRobot, 2400, 1200), (PreviewAudioCache::CachedAudio{robotFile, 1000}));
}

void TestPreviewAudioCache::failedRenderIsNotRetried() {
    TempDir dir;
    const QString notAudio = dir.writeFile("notes.wav", "this is no sound file");
    const QString folder = dir.filePath("voice");
    PreviewAudioCache cache(given(ffmpegPath()), given(folder));
    QSignalSpy ready(&cache, &PreviewAudioCache::changed);
    QCOMPARE(cache.lookup(notAudio, kRobot, 0, 1000), std::nullopt);
    // Starts the queued job now instead of waiting for the editor to settle, so isBusy() holds on
    // the next line.
    cache.pump();
    QVERIFY(cache.isBusy());
    QVERIFY(waitUntil([&] { return !cache.isBusy(); }, 20000));
    // Failures are kept by key, here for the widened span 0..2000 and not for the 1000 ms asked.
    QVERIFY(cache.hasFailed(PreviewAudioCache::cacheKey(notAudio, kRobot, {0, 2000})));
    QCOMPARE(filesIn(folder), QStringList());
    // The signal means that a new file can be played, so a failed render must not send it.
    QCOMPARE(ready.count(), 0);
    QCOMPARE(cache.lookup(notAudio, kRobot, 0, 1000), std::nullopt);
    QCOMPARE(cache.queuedCount(), 0);
}

void TestPreviewAudioCache::timedOutRenderEndsItsChildAndFails() {
    TempDir dir;
    const QString pidFile = dir.filePath("pid");
    // A stand-in FFmpeg that starts writing its output and then hangs.
    const QString stuck = writeFakeTool(dir.filePath("bin"), "ffmpeg",
                                        "echo $$ > '" + pidFile + "'\n"
                                        "for a in \"$@\"; do out=\"$a\"; done\n"
                                        "printf partial > \"$out\"\n"
                                        "exec sleep 30");
    const QString folder = dir.filePath("voice");
    PreviewAudioCache::Options options;
    options.renderTimeoutBaseMs = 0;  // the limit is then the rendered length: a second
    PreviewAudioCache cache(given(stuck), given(folder), options);
    QSignalSpy ready(&cache, &PreviewAudioCache::changed);
    // Asking for nothing gives the smallest span, 0..1000, and so the shortest time limit.
    QCOMPARE(cache.lookup(tone_, kRobot, 0, 0), std::nullopt);
    cache.pump();
    // The shell creates the file before it writes the number, so the file's existence alone is not
    // enough; a number above 0 is waited for.
    QVERIFY(waitUntil([&] { return QFile::exists(pidFile) && dir.readFile("pid").trimmed().toLongLong() > 0; }, 10000));
    const qint64 pid = dir.readFile("pid").trimmed().toLongLong();
    QVERIFY(waitUntil([&] { return !cache.isBusy(); }, 15000));
    // Waited for apart from isBusy(), as the process may take a moment longer to disappear. sleep
    // would run for 30 s, so an end this early comes from the cache.
    QVERIFY(waitUntil([&] { return !processAlive(pid); }, 5000));
    QVERIFY(cache.hasFailed(PreviewAudioCache::cacheKey(tone_, kRobot, {0, 1000})));
    QCOMPARE(filesIn(folder), QStringList());  // the partial output is gone
    QCOMPARE(ready.count(), 0);
    QCOMPARE(cache.lookup(tone_, kRobot, 0, 0), std::nullopt);
    QCOMPARE(cache.queuedCount(), 0);
}

void TestPreviewAudioCache::disposingMidRenderEndsTheChild_data() {
    // Destroying the cache without calling dispose() first must end the child just the same, so
    // both ways run through one test.
    QTest::addColumn<bool>("destroy");
    QTest::newRow("dispose") << false;
    QTest::newRow("destroy") << true;
}

void TestPreviewAudioCache::disposingMidRenderEndsTheChild() {
    QFETCH(bool, destroy);
    TempDir dir;
    // FFmpeg reads its source from a pipe that the test feeds with the start of a WAV file and then
    // keeps open: the render is under way and cannot finish.
    const QString pipe = dir.filePath("feed.wav");
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QFile wav(tone_);
    QVERIFY(wav.open(QIODevice::ReadOnly));
    // About 5 s of the tone: enough for FFmpeg to open its output, far from the asked 20 s.
    const QByteArray start = wav.read(450 * 1024);

    const QString folder = dir.filePath("voice");
    auto cache = std::make_unique<PreviewAudioCache>(given(ffmpegPath()), given(folder));
    QSignalSpy ready(cache.get(), &PreviewAudioCache::changed);
    QCOMPARE(cache->lookup(pipe, kRobot, 0, 20000), std::nullopt);
    cache->pump();
    // The end is 0 + 20000 + 1000 = 21000, already a whole second. The key makes the path unique,
    // so it serves below to recognise the child by its command line.
    const QString part = QDir(folder).filePath(PreviewAudioCache::cacheKey(pipe, kRobot, {0, 21000}) + ".part.flac");
    QList<qint64> children;
    // The assignment inside the condition keeps the ids, so the same processes can be checked
    // after the cache is gone.
    QVERIFY(waitUntil([&] { return !(children = processesMentioning(part)).isEmpty(); }, 10000));
    int writer = -1;
    // Opening a pipe for writing without blocking fails as long as nobody reads it, so success
    // shows that FFmpeg has opened its input. A blocking open would hang the test if FFmpeg never
    // came.
    QVERIFY(waitUntil([&] { return (writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK)) >= 0; },
                      10000));
    // FFmpeg has begun its output, under the temporary name only.
    qsizetype written = 0;
    QVERIFY(waitUntil(
        [&] {
            if (written < start.size()) {
                // The pipe holds less than the whole block and the write does not wait, so it may
                // take a part or fail while the pipe is full. `written` moves on by what was
                // taken, and the next poll sends the rest.
                const ssize_t n = ::write(writer, start.constData() + written, size_t(start.size() - written));
                if (n > 0) written += n;
            }
            return written == start.size() && QFile::exists(part);
        },
        10000));
    QVERIFY(cache->isBusy());

    if (destroy) {
        cache.reset();
    } else {
        cache->dispose();
    }
    // The writing end is still open here, so FFmpeg has not seen the end of its input and cannot
    // have finished on its own. Closing the pipe before this check would make it prove nothing.
    QVERIFY(waitUntil([&] { return std::none_of(children.begin(), children.end(), processAlive); }, 10000));
    QCOMPARE(processesMentioning(part), QList<qint64>());
    ::close(writer);
    // The partial file goes once the child has ended; no finished file appears.
    QVERIFY(waitUntil([&] { return filesIn(folder).isEmpty(); }, 5000));
    // Gives a late rename or signal time to appear before the final checks.
    QTest::qWait(100);
    QCOMPARE(filesIn(folder), QStringList());
    QCOMPARE(ready.count(), 0);
    // After a destroy the pointer is null, so the cache can be questioned in the other case alone.
    // There it must be idle and take no new work.
    if (!destroy) {
        QVERIFY(!cache->isBusy());
        QCOMPARE(cache->lookup(pipe, kRobot, 0, 20000), std::nullopt);
        QCOMPARE(cache->queuedCount(), 0);
    }
}

CUTLOOM_TEST_MAIN(TestPreviewAudioCache)
#include "tst_preview_audio_cache.moc"
