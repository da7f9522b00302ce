// Raw frame extraction with the real FFmpeg on generated clips: one scaled RGB frame (video and still
// image), a time past the end, a missing file and a missing FFmpeg; grey frames at 30 per second;
// the cutting of the grey output. After every grab, on success and on failure, no temporary folder
// of the grab is left.

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/l10n/localizations.h"
#include "app/render/frame_grab.h"
#include "app/tools/ffmpeg_service.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QScopeGuard>
#include <QDir>
#include <QStandardPaths>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// The empty map names no tool path of its own, unlike grabsWorkInTheGivenFolder(), which maps
// ffmpeg to a script.
std::shared_ptr<FfmpegService> systemFfmpeg() {
    return std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString())));
}
}  // namespace

// initTestCase() generates the clips once and the tests only read them. Around each data row,
// init() points TMPDIR at a fresh folder and cleanup() puts the old value back. The tests run a
// grab through an FfmpegService, compare the frames or the typed failure, and then ask leftOver()
// whether the grab cleared its temporary folder.
class TestFrameGrab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void rawFrameIsScaledToTheWidth_data();
    void rawFrameIsScaledToTheWidth();
    void rawFrameFailures_data();
    void rawFrameFailures();
    void fourSecondsGiveOneHundredTwentyGreyFrames();
    void greyFramesOfAMissingFileFail();
    void greyOutputIsCutIntoWholeFrames_data();
    void greyOutputIsCutIntoWholeFrames();
    void grabsWorkInTheGivenFolder_data();
    void grabsWorkInTheGivenFolder();

private:
    // The grabs' temporary folders that are still there.
    QStringList leftOver() const;

    // Lives as long as the test object, so the generated clips outlast the per-test folders.
    TempDir media_;
    // Replaced in init() and null after cleanup(), so leftOver() may only be called between the
    // two.
    std::unique_ptr<TempDir> temp_;
    QByteArray savedTmp_;
    QString hd_;
    QString small_;
    QString still_;
    // Holds 4.5 s in spite of its name; the extra half second lets a 4 s grab end before the clip
    // does.
    QString fourSeconds_;
};

// A failed check here makes Qt Test skip the test functions, so they can rely on non-empty clip
// paths.
void TestFrameGrab::initTestCase() {
    QString error;
    ClipSpec hd;
    hd.content = ClipContent::Video;
    hd.width = 1920;
    hd.height = 1080;
    // Must stay longer than the 200 ms at which rawFrameIsScaledToTheWidth() grabs.
    hd.durationMs = 400;
    hd_ = makeClip(media_.path(), QStringLiteral("hd"), hd, &error);
    QVERIFY2(!hd_.isEmpty(), qPrintable(error));
    // Width and height keep the defaults of ClipSpec; the expected 240x180 frame relies on their
    // 4:3 shape.
    ClipSpec small;
    small.content = ClipContent::Video;
    // The 200 ms grabs fall inside this length, and the 5000 ms of the "past end" rows falls well
    // outside it.
    small.durationMs = 500;
    small_ = makeClip(media_.path(), QStringLiteral("small"), small, &error);
    QVERIFY2(!small_.isEmpty(), qPrintable(error));
    ClipSpec still;
    still.content = ClipContent::Video;
    still.width = 320;
    still.height = 240;
    still.container = QStringLiteral("png");
    still_ = makeClip(media_.path(), QStringLiteral("still"), still, &error);
    QVERIFY2(!still_.isEmpty(), qPrintable(error));
    ClipSpec four;
    four.content = ClipContent::Video;
    four.width = 192;
    four.height = 108;
    four.durationMs = 4500;
    // 4.5 s at 30 per second make 135 frames, more than the 120 that the 4 s grab expects.
    four.fps = 30;
    fourSeconds_ = makeClip(media_.path(), QStringLiteral("four"), four, &error);
    QVERIFY2(!fourSeconds_.isEmpty(), qPrintable(error));
}

void TestFrameGrab::init() {
    // The grabs' system temporary folder is a fresh one of this test, so that what is left shows.
    temp_ = std::make_unique<TempDir>();
    // Read before the next line overwrites it, for cleanup() to restore.
    savedTmp_ = qgetenv("TMPDIR");
    // A subfolder, not temp_ itself: the tests also put scripts, notes and blocking files into
    // temp_, and those must not count as left over.
    qputenv("TMPDIR", temp_->mkdir(QStringLiteral("tmp")).toUtf8());
    // Proves that Qt follows the variable. If it did not, leftOver() would watch a folder no grab
    // uses and its checks would pass without meaning.
    QCOMPARE(QDir::tempPath(), temp_->filePath(QStringLiteral("tmp")));
}

void TestFrameGrab::cleanup() {
    // Restored before the folder is deleted, so TMPDIR does not name a folder that is gone.
    qputenv("TMPDIR", savedTmp_);
    temp_.reset();
}

QStringList TestFrameGrab::leftOver() const {
    // The dot entries exist in any folder; without the filter the list could not be empty.
    return QDir(temp_->filePath(QStringLiteral("tmp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

void TestFrameGrab::rawFrameIsScaledToTheWidth_data() {
    QTest::addColumn<QString>("clip");
    QTest::addColumn<bool>("timed");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // The height follows the clip's shape: 160 * 1080 / 1920 = 90.
    QTest::newRow("1920x1080 at 160") << QStringLiteral("hd") << true << 160 << 90;
    QTest::newRow("320x240 video, default width") << QStringLiteral("small") << true << 240 << 180;
    // 240 * 240 / 320 = 180.
    QTest::newRow("png without a time") << QStringLiteral("still") << false << 240 << 180;
}

void TestFrameGrab::rawFrameIsScaledToTheWidth() {
    QFETCH(QString, clip);
    QFETCH(bool, timed);
    QFETCH(int, width);
    QFETCH(int, height);
    const QString path = clip == QLatin1String("hd") ? hd_ : clip == QLatin1String("small") ? small_ : still_;
    const auto ffmpeg = systemFfmpeg();
    // 200 ms lies inside both videos (400 and 500 ms); the still image gets no time at all.
    const std::optional<qint64> time = timed ? std::optional<qint64>(200) : std::nullopt;
    // A row with width 240 leaves the argument out, so it checks the default of grabRawFrame() and
    // not a width passed in.
    const RawFrame frame =
        await(width == 240 ? grabRawFrame(*ffmpeg, path, time) : grabRawFrame(*ffmpeg, path, time, width));
    QCOMPARE(frame.width, width);
    QCOMPARE(frame.height, height);
    // Three bytes a pixel with no padding between rows: 160 * 90 * 3 = 43200.
    QCOMPARE(frame.bytes.size(), qsizetype(width) * height * 3);
    // testsrc2 is colourful: the frame is not one flat colour.
    QVERIFY(frame.bytes.count(frame.bytes.at(0)) < frame.bytes.size() / 2);
    QVERIFY2(leftOver().isEmpty(), qPrintable(leftOver().join(", ")));
}

void TestFrameGrab::rawFrameFailures_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("locale");  // the interface language
    QTest::newRow("time past the end") << QStringLiteral("past end") << QStringLiteral("id");
    QTest::newRow("time past the end, English") << QStringLiteral("past end") << QStringLiteral("en");
    QTest::newRow("missing file") << QStringLiteral("missing") << QStringLiteral("id");
    QTest::newRow("no ffmpeg") << QStringLiteral("no ffmpeg") << QStringLiteral("id");
    QTest::newRow("work folder in the way, Arabic") << QStringLiteral("folder in the way") << QStringLiteral("ar");
    QTest::newRow("work folder in the way, French") << QStringLiteral("folder in the way") << QStringLiteral("fr");
}

// The kind changes one condition of an otherwise good grab (time, path, tool or work folder) and
// then selects the failure type expected from it.
void TestFrameGrab::rawFrameFailures() {
    QFETCH(QString, kind);
    QFETCH(QString, locale);
    setDefaultLocalizations(lookupAppLocalizations(locale));
    // The localizations are shared by the whole process. The guard also runs when a failed check
    // returns early, so later tests find "id" again.
    const auto restore = qScopeGuard([] { setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id"))); });
    std::shared_ptr<FfmpegService> ffmpeg = systemFfmpeg();
    QString path = small_;
    qint64 time = 200;
    if (kind == QLatin1String("past end")) time = 5000;
    if (kind == QLatin1String("missing")) path = media_.filePath(QStringLiteral("gone.mp4"));
    if (kind == QLatin1String("no ffmpeg")) {
        ToolLocator::Config c;
        // No path exists for this locator, so the row behaves the same on a machine that has
        // FFmpeg installed.
        c.exists = [](const QString&) { return false; };
        ffmpeg = std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(c));
    }
    // A file where the project's cache folder belongs.
    const QString work = temp_->filePath(QStringLiteral("taken/cache"));
    // With a regular file at "taken", the folder "taken/cache" cannot be created.
    if (kind == QLatin1String("folder in the way")) temp_->writeFile(QStringLiteral("taken"), "a file");
    const QFuture<RawFrame> grab =
        grabRawFrame(*ffmpeg, path, time, 160, kind == QLatin1String("folder in the way") ? work : QString());
    // The future is kept instead of awaited for its value, because its error is read twice below:
    // once untyped and once as the expected failure type.
    QVERIFY(waitForFuture(grab));
    const std::exception_ptr error = futureError(grab);
    QVERIFY(error);
    if (kind == QLatin1String("past end")) {
        const auto failure = futureFailure<ProcessFailure>(grab);
        QVERIFY(failure);
        // FFmpeg ends normally without a frame: the message says so in the interface language.
        QCOMPARE(failure->message(), locale == QLatin1String("en")
                                         ? QStringLiteral("No frame could be read from the video")
                                         : QStringLiteral("Tidak ada frame yang bisa dibaca dari video"));
        QCOMPARE(failure->detail().value_or(QString()), QStringLiteral("no frame decoded from ") + path);
    } else if (kind == QLatin1String("missing")) {
        const auto failure = futureFailure<ProcessFailure>(grab);
        QVERIFY(failure);
        // A missing exit code counts as 0 here, so the check demands a code that is both present
        // and non-zero.
        QVERIFY(failure->exitCode().value_or(0) != 0);
    } else if (kind == QLatin1String("folder in the way")) {
        // The folder is named, with the system's reason in the interface language.
        const auto failure = futureFailure<FileFailure>(grab);
        QVERIFY2(failure, qPrintable(describeError(error)));
        const auto l10n = defaultLocalizations();
        // The expected text is built from the localizations set for this row. It shows the folder
        // as displayPath() gives it, while the detail below starts with the plain native path.
        QCOMPARE(failure->message(), l10n->fileWriteFailedFolder(displayPath(work), l10n->fileReasonNotFound()));
        QVERIFY2(failure->detail() && failure->detail()->startsWith(QDir::toNativeSeparators(work) + QStringLiteral(": ")),
                 qPrintable(failure->detail().value_or(QString())));
    } else {
        // Only the "no ffmpeg" row gets here.
        QVERIFY(futureFailure<BinaryNotFoundFailure>(grab));
    }
    QVERIFY2(leftOver().isEmpty(), qPrintable(leftOver().join(", ")));
}

void TestFrameGrab::fourSecondsGiveOneHundredTwentyGreyFrames() {
    const auto ffmpeg = systemFfmpeg();
    // The length comes before the start: 4000 ms from 0, at 30 per second, give 120 frames.
    const QList<QByteArray> frames = await(grabGrayFrames(*ffmpeg, fourSeconds_, 4000, 0));
    QCOMPARE(frames.size(), 120);
    for (const QByteArray& f : frames) QCOMPARE(f.size(), qsizetype(kGrayFrameBytes));
    // The picture moves: the first and the last frame differ.
    QVERIFY(frames.first() != frames.last());
    QVERIFY2(leftOver().isEmpty(), qPrintable(leftOver().join(", ")));

    // From a later start the run is shorter where the clip ends (4.5 s): 1 s gives 30 frames.
    const QList<QByteArray> tail = await(grabGrayFrames(*ffmpeg, fourSeconds_, 2000, 3500));
    // 2000 ms are asked for, but only 4500 - 3500 = 1000 ms are left, so 30 frames come back and
    // not 60.
    QCOMPARE(tail.size(), 30);
    QVERIFY(leftOver().isEmpty());
}

void TestFrameGrab::greyFramesOfAMissingFileFail() {
    const auto ffmpeg = systemFfmpeg();
    const auto failure = failureOf<ProcessFailure>(grabGrayFrames(*ffmpeg, media_.filePath(QStringLiteral("gone.mp4")), 1000, 0));
    QVERIFY(failure);
    QVERIFY2(leftOver().isEmpty(), qPrintable(leftOver().join(", ")));
}

void TestFrameGrab::greyOutputIsCutIntoWholeFrames_data() {
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("frames");
    QTest::newRow("empty") << 0 << 0;
    QTest::newRow("one byte short of a frame") << kGrayFrameBytes - 1 << 0;
    // The last 100 bytes do not fill a frame and must be dropped, not returned as a short 121st
    // frame.
    QTest::newRow("120 frames and 100 bytes") << kGrayFrameBytes * 120 + 100 << 120;
}

void TestFrameGrab::greyOutputIsCutIntoWholeFrames() {
    QFETCH(int, bytes);
    QFETCH(int, frames);
    QByteArray data(bytes, '\0');
    // Each byte holds the number of its frame. The highest value is 120, in the incomplete rest,
    // which still fits a signed char.
    for (int i = 0; i < bytes; ++i) data[i] = char(i / kGrayFrameBytes);
    const QList<QByteArray> cut = splitGrayFrames(data);
    QCOMPARE(cut.size(), frames);
    for (int i = 0; i < cut.size(); ++i) {
        QCOMPARE(cut[i].size(), qsizetype(kGrayFrameBytes));
        // Frames in order, each from its own stretch of the output.
        QCOMPARE(cut[i].front(), char(i));
        // Together with the first byte this catches a shifted cut: one byte too far, and the last
        // byte would already carry the next frame's number.
        QCOMPARE(cut[i].back(), char(i));
    }
}

// Given a work folder (a project's cache, made when missing), a grab's temporary folder lies there
// and not in the system's temporary folder, and is gone afterwards. FFmpeg is the real one behind a
// script that notes the folder of its output (the last argument).
void TestFrameGrab::grabsWorkInTheGivenFolder_data() {
    QTest::addColumn<bool>("grey");
    QTest::newRow("raw frame") << false;
    QTest::newRow("grey frames") << true;
}

void TestFrameGrab::grabsWorkInTheGivenFolder() {
    QFETCH(bool, grey);
    // The full path goes into the script, so its exec starts the real program and not the script
    // again.
    const QString real = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QVERIFY(!real.isEmpty());
    const QString noted = temp_->filePath(QStringLiteral("noted.txt"));
    // The loop leaves the last argument in "last", and its folder is appended to the note file.
    // exec then replaces the shell with FFmpeg and passes the arguments unchanged, so the service
    // sees FFmpeg's own output and exit code. Both paths are filled in by one arg() call, so a
    // "%2" inside the first path would not be replaced.
    const QString script = temp_->writeFile(
        QStringLiteral("bin/ffmpeg"),
        QStringLiteral("#!/bin/sh\nfor a; do last=\"$a\"; done\ndirname \"$last\" >> '%1'\nexec '%2' \"$@\"\n")
            .arg(noted, real)
            .toUtf8());
    // The owner needs the execute right to start the script, and the read right because the shell
    // has to read it.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const FfmpegService ffmpeg(std::make_shared<ToolLocator>(ToolLocator::forApplication({{Tool::ffmpeg, script}}, QString())));
    const QString cache = temp_->filePath(QStringLiteral("project/cache"));
    // Neither the folder nor its parent "project" has been made, so a successful grab shows that
    // it creates the path itself.
    QVERIFY(!QFileInfo::exists(cache));
    if (grey) {
        // 200 ms at 30 per second are 6 frames.
        QCOMPARE(await(grabGrayFrames(ffmpeg, fourSeconds_, 200, 0, cache)).size(), 6);
    } else {
        QCOMPARE(await(grabRawFrame(ffmpeg, small_, 100, 160, cache)).width, 160);
    }
    QFile file(noted);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // dirname ends its line with a newline, which would otherwise become part of the folder name.
    const QString folder = QString::fromUtf8(file.readAll()).trimmed();
    // The parent of the noted folder has to be the cache itself, so a folder nested deeper would
    // fail too.
    QCOMPARE(QFileInfo(folder).absolutePath(), QFileInfo(cache).absoluteFilePath());
    // The prefix tells which of the two grabs made the folder.
    QVERIFY2(QFileInfo(folder).fileName().startsWith(grey ? QLatin1String("cutloom_gray-") : QLatin1String("cutloom_frame-")),
             qPrintable(folder));
    // leftOver() looks only into the system's temporary folder, so the cache needs a check of its
    // own.
    QCOMPARE(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QVERIFY2(leftOver().isEmpty(), qPrintable(leftOver().join(", ")));
}

CUTLOOM_TEST_MAIN(TestFrameGrab)
#include "tst_frame_grab.moc"
