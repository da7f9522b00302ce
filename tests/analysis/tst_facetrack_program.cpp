// The facetrack program as the application runs it: clips made here with the real ffmpeg from
// opencv-doc's photographs, the program's JSON, progress lines, failure lines, and that stopping it
// leaves no ffmpeg behind.

#include "app/core/app_failure.h"
#include "app/tools/process_runner.h"
#include "tests/analysis/face_clips.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <nlohmann/json.hpp>
#include <csignal>
#include <sys/stat.h>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Runs the facetrack program as a child process on generated clips and judges it by what a caller
// can see: exit code, standard output and error lines. Most checks go through runFacetrack, which
// blocks until the program ends and gathers all three in a Run, and parseTrack then turns the
// output into JSON. The clips are made so that the place of each face, or its absence, is known
// beforehand. The stopping tests use ProcessRunner instead, because they have to act while the
// program is still working. The test functions share one temporary folder.
struct Run {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out;
    QStringList errLines;
    QString lastErrLine() const { return errLines.isEmpty() ? QString() : errLines.last(); }
};

// Waits up to 90 seconds. If the program doesn't start or doesn't finish in time, the Run comes
// back with its defaults, exit code -1 and CrashExit, so that a test expecting success or an
// orderly failure fails.
Run runFacetrack(const QStringList& args, const QString& workingFolder = {},
                 const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(environment);
    // Without a folder the child inherits the one the tests run in.
    if (!workingFolder.isEmpty()) {
        p.setWorkingDirectory(workingFolder);
    }
    p.start(QStringLiteral(FACETRACK_PROGRAM), args);
    Run r;
    if (!p.waitForFinished(90000)) {
        p.kill();
        // kill only requests the end. Waiting again lets the process go before the QProcess is
        // destroyed.
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.status = p.exitStatus();
    r.out = p.readAllStandardOutput();
    for (const QString& line : QString::fromUtf8(p.readAllStandardError()).split('\n')) {
        // Blank lines are dropped and the rest trimmed, so lastErrLine gives the last line that
        // says something, even after a closing newline.
        if (!line.trimmed().isEmpty()) {
            r.errLines << line.trimmed();
        }
    }
    return r;
}

// The input comes last, after --progress, which takes no value. The rate is fixed at 3 per second,
// and the sample times and counts expected further down follow from it.
QStringList trackArgs(qint64 startMs, qint64 endMs, const QString& input, const QString& ffmpeg = ffmpegPath()) {
    return {"--ffmpeg", ffmpeg, "--start", QString::number(startMs), "--end", QString::number(endMs),
            "--fps", "3.0", "--progress", input};
}

std::optional<nlohmann::ordered_json> parseTrack(const QByteArray& out, QString* error) {
    try {
        // ordered_json keeps the keys in the order of the text. The default json type sorts them,
        // and the check of the key order would then prove nothing.
        return nlohmann::ordered_json::parse(out.toStdString());
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what()) + ": " + QString::fromUtf8(out.left(300));
        return std::nullopt;
    }
}

// x is the left edge and both numbers are fractions of the picture's width, so the result can be
// compared with pixels divided by 1920.
double centreX(const nlohmann::ordered_json& face) {
    return face["x"].get<double>() + face["w"].get<double>() / 2;
}

}  // namespace

class TestFacetrackProgram : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void versionLine();
    void panningFaceIsFollowed_data();
    void panningFaceIsFollowed();
    void twoFacesSideBySide();
    void haarCascadeWithoutModels();
    void pictureWithoutFaces_data();
    void pictureWithoutFaces();
    void inputNamesPassUntouched_data();
    void inputNamesPassUntouched();
    void failureLines_data();
    void failureLines();
    void badCommandLines_data();
    void badCommandLines();
    void stoppingLeavesNoFfmpeg_data();
    void stoppingLeavesNoFfmpeg();

private:
    // Lives as long as the test object, so clips outlast the function that made them and
    // failureLines can reuse its short and long ones.
    TempDir dir_;
};

// Qt Test runs this first and skips the other functions when it fails, so a missing program or
// picture is reported once instead of in every test.
void TestFacetrackProgram::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY2(QFileInfo::exists(FACETRACK_PROGRAM), FACETRACK_PROGRAM);
    for (const char* picture : {"messi5.jpg", "chessboard.png", "fruits.jpg", "aloeL.jpg"}) {
        QVERIFY2(QFileInfo::exists(kSampleData + picture), "opencv-doc's sample pictures are missing (scripts/setup)");
    }
}

void TestFacetrackProgram::versionLine() {
    const Run r = runFacetrack({"--version"});
    QCOMPARE(r.exitCode, 0);
    const QString line = QString::fromUtf8(r.out).trimmed();
    // The pattern is anchored at both ends, so extra words fail. The opencv minor and patch
    // numbers may change, its major number may not.
    QVERIFY2(QRegularExpression("^facetrack \\d+\\.\\d+\\.\\d+ \\(opencv 4\\.\\d+\\.\\d+, blazeface\\)$").match(line).hasMatch(),
             qPrintable(line));
}

void TestFacetrackProgram::panningFaceIsFollowed_data() {
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::newRow("whole clip") << qint64(0) << qint64(4000);
    // Sample times count from the file's start, and the picture at each is the one at that time.
    QTest::newRow("from 1 s") << qint64(1000) << qint64(3500);
}

void TestFacetrackProgram::panningFaceIsFollowed() {
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    // At 240 px per second the face moves 80 px between two samples, about 0.042 of the width.
    // That is more than the tolerance of 0.03 below, so a picture taken one sample too early or
    // too late is noticed.
    const int x0 = 100, speed = 240;
    QString error;
    const QString clip = makePanClip(dir_.path(), 4, x0, speed, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const Run r = runFacetrack(trackArgs(startMs, endMs, clip));
    QVERIFY2(r.exitCode == 0, qPrintable(r.errLines.join('\n')));
    const auto doc = parseTrack(r.out, &error);
    QVERIFY2(doc, qPrintable(error));

    // The document: keys in order, integers and reals where they belong, written compactly.
    std::vector<std::string> keys;
    for (const auto& item : doc->items()) keys.push_back(item.key());
    // Comparing vectors checks the names and their order together. The extra parentheses keep the
    // commas of the braced list from splitting the macro's arguments.
    QCOMPARE(keys, (std::vector<std::string>{"version", "detector", "width", "height", "startMs", "endMs", "fps", "samples"}));
    QCOMPARE((*doc)["version"].get<int>(), 1);
    QCOMPARE(QString::fromStdString((*doc)["detector"].get<std::string>()), QStringLiteral("blazeface-back-256"));
    QVERIFY((*doc)["width"].is_number_integer() && (*doc)["height"].is_number_integer());
    const int width = (*doc)["width"].get<int>(), height = (*doc)["height"].get<int>();
    // The reported picture may be smaller than the clip's 1920 px, but it has to keep the 16:9
    // shape, which the next line checks.
    QVERIFY2(width > 0 && width <= 1920, qPrintable(QString::number(width)));
    QCOMPARE(double(width) / height, 1920.0 / 1080.0);
    QCOMPARE((*doc)["startMs"].get<qint64>(), startMs);
    QCOMPARE((*doc)["endMs"].get<qint64>(), endMs);
    // Looks at the raw text because the spelling matters here, 3.0 and not 3.
    QVERIFY(r.out.contains("\"fps\":3.0,"));
    // Trimming first allows a closing newline, while a blank or line break inside the document
    // fails.
    QVERIFY(!r.out.trimmed().contains(' ') && !r.out.trimmed().contains('\n'));

    const auto& samples = (*doc)["samples"];
    // From 1000 to 3500 ms this gives 7500 / 1000 = 7 in whole numbers, though samples from 1000
    // to 3333 ms make eight. Hence the tolerance of one.
    const qint64 expectedCount = (endMs - startMs) * 3 / 1000;
    QVERIFY2(qAbs(qint64(samples.size()) - expectedCount) <= 1, qPrintable(QString::number(samples.size())));
    QList<qint64> sampleTimes;
    for (const auto& s : samples) {
        QVERIFY(s["tMs"].is_number_integer());
        const qint64 t = s["tMs"].get<qint64>();
        const qint64 index = sampleTimes.size();
        // Each time is worked out from the index and not from the time before it, so rounding
        // doesn't add up. From 1000 ms, sample 2 is at 1667, where adding 333 twice would give
        // 1666.
        QCOMPARE(t, startMs + qRound64(index * 1000.0 / 3.0));
        sampleTimes << t;
        const auto& faces = s["faces"];
        QVERIFY2(faces.size() == 1, qPrintable(QStringLiteral("%1 faces at %2 ms").arg(faces.size()).arg(t)));
        const auto& face = faces[0];
        for (const char* key : {"x", "y", "w", "h", "score"}) {
            // Holds only for a number written with a point or an exponent; a bare 1 would be read
            // as an integer.
            QVERIFY2(face[key].is_number_float(), key);
        }
        QVERIFY2(face["score"].get<double>() >= 0.6 && face["score"].get<double>() <= 1.0,
                 qPrintable(QString::number(face["score"].get<double>())));
        // The left edge of the pasted crop at time t, plus the place of the face's centre inside
        // it, as a fraction of the width. At 1000 ms the edge is at 100 + 240 = 340 px.
        const double expectedX = (x0 + speed * t / 1000.0 + kFaceCentreInCrop) / 1920.0;
        QVERIFY2(qAbs(centreX(face) - expectedX) < 0.03,
                 qPrintable(QStringLiteral("at %1 ms: centre %2, expected %3").arg(t).arg(centreX(face)).arg(expectedX)));
        const double centreY = face["y"].get<double>() + face["h"].get<double>() / 2;
        // The clip moves sideways only, so the height has no term for time. 100 is the top of the
        // crop in pixels, and the tolerance comes to 54 px.
        QVERIFY2(qAbs(centreY - (100 + kFaceCentreInCrop) / 1080.0) < 0.05, qPrintable(QString::number(centreY)));
        // About 300 px of 1080.
        QVERIFY2(face["h"].get<double>() > 0.2 && face["h"].get<double>() < 0.36, qPrintable(QString::number(face["h"].get<double>())));
    }
    // Every number written as a real has its decimal point.
    QVERIFY(!QRegularExpression("\"(x|y|w|h|score)\":-?\\d+[,}]").match(QString::fromUtf8(r.out)).hasMatch());

    // One progress line per sample, in order, at the samples' own times.
    QList<qint64> progressTimes;
    const QRegularExpression progress("^progress tMs=(\\d+)$");
    // Other lines on the error stream are passed over, so the program may say more there without
    // failing this check.
    for (const QString& line : r.errLines) {
        const auto m = progress.match(line);
        if (m.hasMatch()) progressTimes << m.captured(1).toLongLong();
    }
    // Equal lists mean equal number, order and values, so a skipped or repeated progress line
    // fails.
    QCOMPARE(progressTimes, sampleTimes);
    QVERIFY(progressTimes.first() == startMs && progressTimes.last() <= endMs);

    // Without --progress: the same document, no progress lines.
    QStringList quiet = trackArgs(startMs, endMs, clip);
    quiet.removeAll(QStringLiteral("--progress"));
    const Run q = runFacetrack(quiet);
    QCOMPARE(q.exitCode, 0);
    QVERIFY(!q.errLines.join('\n').contains("progress tMs="));
    // The bytes have to be equal, which also shows that two runs over the same clip give the same
    // result.
    QCOMPARE(q.out, r.out);
}

void TestFacetrackProgram::twoFacesSideBySide() {
    QString error;
    // The clip is a little longer than the second that is tracked, so there are still pictures up
    // to the end of the range.
    const QString clip = makeTwoFaceClip(dir_.path(), 1.2, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const Run r = runFacetrack(trackArgs(0, 1000, clip));
    QVERIFY2(r.exitCode == 0, qPrintable(r.errLines.join('\n')));
    QString parseError;
    const auto doc = parseTrack(r.out, &parseError);
    QVERIFY2(doc, qPrintable(parseError));
    // Samples at 0, 333 and 667 ms are the least to expect. Without this check an empty list would
    // pass the loop below.
    QVERIFY((*doc)["samples"].size() >= 3);
    for (const auto& s : (*doc)["samples"]) {
        const auto& faces = s["faces"];
        QVERIFY2(faces.size() == 2, qPrintable(QString::fromStdString(s.dump())));
        double left = centreX(faces[0]), right = centreX(faces[1]);
        // The order of the faces within a sample isn't taken for granted, so they are sorted by
        // position before comparing.
        if (left > right) std::swap(left, right);
        // 60 and 970 are the left edges of the two crops in pixels of a 1920 px picture.
        QVERIFY2(qAbs(left - (60 + kFaceCentreInCrop) / 1920.0) < 0.03, qPrintable(QString::number(left)));
        QVERIFY2(qAbs(right - (970 + kFaceCentreInCrop) / 1920.0) < 0.03, qPrintable(QString::number(right)));
        for (const auto& face : faces) QVERIFY(face["score"].get<double>() >= 0.6);
    }
}

void TestFacetrackProgram::haarCascadeWithoutModels() {
    QString error;
    // A speed of 0 keeps the face at one place, so a single expected position serves every sample.
    const QString clip = makePanClip(dir_.path(), 2, 300, 0, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The program is pointed at a newly made, empty folder for its models, which has to make it
    // fall back to the cascade instead of failing.
    environment.insert("FACETRACK_MODEL_DIR", dir_.mkdir("no-models"));
    const Run r = runFacetrack(trackArgs(0, 2000, clip), {}, environment);
    QVERIFY2(r.exitCode == 0, qPrintable(r.errLines.join('\n')));
    // The change of detector has to be mentioned on the error stream too, not only in the
    // document.
    QVERIFY(r.errLines.join('\n').contains("Haar"));
    QString parseError;
    const auto doc = parseTrack(r.out, &parseError);
    QVERIFY2(doc, qPrintable(parseError));
    QCOMPARE(QString::fromStdString((*doc)["detector"].get<std::string>()), QStringLiteral("haar-frontalface"));
    int found = 0;
    for (const auto& s : (*doc)["samples"]) {
        for (const auto& face : s["faces"]) {
            QVERIFY(face["score"].get<double>() >= 0 && face["score"].get<double>() <= 1);
            // Detections elsewhere in the picture are put up with; what counts is a face at the
            // known place.
            found += qAbs(centreX(face) - (300 + kFaceCentreInCrop) / 1920.0) < 0.03 ? 1 : 0;
        }
    }
    // One miss is allowed: with six samples in two seconds, five matches are enough.
    QVERIFY2(found >= int((*doc)["samples"].size()) - 1, qPrintable(QString::fromUtf8(r.out)));
}

void TestFacetrackProgram::pictureWithoutFaces_data() {
    QTest::addColumn<QStringList>("source");
    QTest::addColumn<double>("durationS");
    QTest::newRow("plain colour") << QStringList{"-f", "lavfi", "-i", "color=c=0x807060:s=640x360:r=10"} << 1.0;
    QTest::newRow("noise") << QStringList{"-f", "lavfi", "-i", "nullsrc=s=640x360:r=10,geq=lum='random(1)*255':cb=128:cr=128"} << 1.0;
    // Textures that a Haar cascade readily takes for faces; the picture drifts so that every sample
    // differs.
    for (const char* picture : {"chessboard.png", "fruits.jpg", "aloeL.jpg"}) {
        // Cropping 1280x720 out of 1600x900 leaves 320 px to move sideways and 180 px down. In 8
        // seconds the crop moves 280 and 160 px, so it stays inside the picture.
        QTest::newRow(picture) << QStringList{"-loop", "1", "-framerate", "10", "-t", "8", "-i", kSampleData + picture, "-vf",
                                              "scale=1600:900,crop=1280:720:x='35*t':y='20*t',setsar=1"}
                               << 8.0;
    }
}

void TestFacetrackProgram::pictureWithoutFaces() {
    QFETCH(QStringList, source);
    QFETCH(double, durationS);
    // The row's name goes into the file name, so no row overwrites the clip of another.
    const QString clip = dir_.filePath(QStringLiteral("noface_%1.mp4").arg(QTest::currentDataTag()));
    const QString error = ffmpeg(source + QStringList{"-t", QString::number(durationS)} + x264(clip));
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const Run r = runFacetrack(trackArgs(0, qint64(durationS * 1000), clip));
    QVERIFY2(r.exitCode == 0, qPrintable(r.errLines.join('\n')));
    QString parseError;
    const auto doc = parseTrack(r.out, &parseError);
    QVERIFY2(doc, qPrintable(parseError));
    const auto& samples = (*doc)["samples"];
    // Makes sure that there was something to judge: at least 2 samples for one second, 23 for
    // eight.
    QVERIFY2(qint64(samples.size()) >= qint64(durationS * 3) - 1, qPrintable(QString::number(samples.size())));
    int withFaces = 0;
    for (const auto& s : samples) {
        QVERIFY(s["faces"].is_array());
        withFaces += s["faces"].empty() ? 0 : 1;
    }
    // Whole-number division sets the limit: 3 samples allow no false face, 24 allow one.
    QVERIFY2(withFaces <= int(samples.size()) / 20,
             qPrintable(QStringLiteral("%1 of %2 samples hold a face").arg(withFaces).arg(samples.size())));
}

void TestFacetrackProgram::inputNamesPassUntouched_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("leading dash") << QStringLiteral("-clip.mp4");
    QTest::newRow("looks like an option") << QStringLiteral("--progress");
    QTest::newRow("percent signs and blanks") << QStringLiteral("a %d 100% 'b' \"c\".mp4");
    QTest::newRow("non-ASCII") << QStringLiteral("wajah é 顔.mp4");
}

void TestFacetrackProgram::inputNamesPassUntouched() {
    QFETCH(QString, name);
    // Each row gets a folder of its own, with the blanks of the row's name turned into underscores
    // so that the odd characters are limited to the file name.
    const QString folder = dir_.mkdir(QStringLiteral("names_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    const QString clip = folder + '/' + name;
    // The clip is written under its full path, which starts with a slash, so ffmpeg can't take the
    // name for an option. The format is given explicitly because a name such as --progress has no
    // extension to derive it from.
    const QString error = ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=s=320x180:r=10:d=1"} +
                                 QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-f", "mp4", clip});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Relative to the working folder, as given: the program must not read it as an option.
    const Run r = runFacetrack(trackArgs(0, 1000, name), folder);
    QVERIFY2(r.exitCode == 0, qPrintable(r.errLines.join('\n')));
    QString parseError;
    const auto doc = parseTrack(r.out, &parseError);
    QVERIFY2(doc, qPrintable(parseError));
    // A small picture is reported in its own size and not enlarged.
    QCOMPARE((*doc)["width"].get<int>(), 320);
    QCOMPARE((*doc)["height"].get<int>(), 180);
    // Samples fall at 0, 333 and 667 ms. The next would be at 1000, the end of the range, and
    // isn't taken.
    QCOMPARE((*doc)["samples"].size(), std::size_t(3));
}

// Texts in angle brackets are markers, which failureLines replaces with the path of a file it
// makes. An empty ffmpeg or phrase has the meaning given beside its column.
void TestFacetrackProgram::failureLines_data() {
    QTest::addColumn<QString>("input");     // file name in the test folder, or "" for none
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("ffmpeg");    // "" for the real one
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<QString>("phrase");    // "" for any phrase of the table
    QByteArray noise(64 * 1024, '\0');
    // A fixed seed gives the same bytes in every run, so a failure can be repeated.
    QRandomGenerator rng(7);
    rng.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    // The phrase stays open here: any one from the table will do.
    QTest::newRow("random bytes") << "random.mp4" << noise << QString() << qint64(0) << QString();
    QTest::newRow("random bytes, no extension") << "random" << noise << QString() << qint64(0) << QString();
    QTest::newRow("missing file") << "" << QByteArray() << QString() << qint64(0) << "cannot read video";
    QTest::newRow("sound only") << "tone.wav" << QByteArray() << QString() << qint64(0) << "cannot read video";
    // The clip lasts 2 seconds, so a start at 20 seconds is valid on the command line but yields
    // no picture.
    QTest::newRow("start after the end of the video") << "short.mp4" << QByteArray() << QString() << qint64(20000)
                                                      << "no video frames";
    QTest::newRow("ffmpeg missing") << "short.mp4" << QByteArray() << "/nonexistent/ffmpeg" << qint64(0) << "start ffmpeg";
    QTest::newRow("ffmpeg not executable") << "short.mp4" << QByteArray() << "<plain file>" << qint64(0) << "start ffmpeg";
    QTest::newRow("ffmpeg dies after frames") << "short.mp4" << QByteArray() << "<dies>" << qint64(0) << "ffmpeg failed";
}

void TestFacetrackProgram::failureLines() {
    QFETCH(QString, input);
    QFETCH(QByteArray, content);
    // This variable hides the helper function of the same name, which is why the calls below are
    // written ::ffmpeg.
    QFETCH(QString, ffmpeg);
    QFETCH(qint64, startMs);
    QFETCH(QString, phrase);
    qint64 endMs = startMs + 2000;
    // With no input given, the name is one that nothing in these tests creates.
    QString clip = dir_.filePath(input.isEmpty() ? QStringLiteral("does-not-exist.mp4") : input);
    if (!content.isEmpty()) {
        clip = dir_.writeFile(input, content);
    } else if (input == "tone.wav") {
        QVERIFY(::ffmpeg(QStringList{"-f", "lavfi", "-i", "sine=d=1", clip}).isEmpty());
    } else if (input == "short.mp4" && !QFileInfo::exists(clip)) {
        // Several rows use this clip. The first one to need it makes it and the later ones find it
        // in the shared folder.
        QVERIFY(::ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=s=320x180:r=10:d=2"} + x264(clip)).isEmpty());
    }
    if (ffmpeg == "<plain file>") {
        ffmpeg = dir_.writeFile("not-a-program", "just text\n");
    } else if (ffmpeg == "<dies>") {
        // A stand-in that runs the real ffmpeg over a long input, lets it deliver frames for a
        // second, then kills it and dies of a signal itself.
        ffmpeg = writeFakeTool(dir_.path(), "dying-ffmpeg",
                               QStringLiteral("\"%1\" \"$@\" &\nsleep 1\nkill -9 $!\nwait $!\nkill -9 $$").arg(ffmpegPath()));
        // The clip and the range are long, 120 seconds, so that the real ffmpeg still has work
        // left when it is killed after one.
        clip = dir_.filePath("long.mp4");
        endMs = 120000;
        if (!QFileInfo::exists(clip)) {
            QVERIFY(::ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=s=320x180:r=10:d=120"} + x264(clip)).isEmpty());
        }
    } else if (ffmpeg.isEmpty()) {
        ffmpeg = ffmpegPath();
    }
    const Run r = runFacetrack(trackArgs(startMs, endMs, clip, ffmpeg));
    // facetrack has to end by itself with an error code, even when its ffmpeg was killed by a
    // signal.
    QVERIFY2(r.status == QProcess::NormalExit && r.exitCode != 0, qPrintable(r.errLines.join('\n')));
    // No part of a document may appear, even where pictures had already been delivered before the
    // failure.
    QVERIFY(r.out.isEmpty());
    const QString last = r.lastErrLine();
    QVERIFY2(last.startsWith("facetrack:"), qPrintable(r.errLines.join('\n')));
    // The application takes the first phrase of its table that the line holds.
    const auto first = std::find_if(kFailurePhrases.begin(), kFailurePhrases.end(),
                                    [&](const QString& p) { return last.contains(p); });
    // A line without a known phrase fails even in the rows that leave the phrase open.
    QVERIFY2(first != kFailurePhrases.end(), qPrintable(last));
    if (!phrase.isEmpty()) {
        // When a line holds several phrases, the one earlier in the table wins, so the order of
        // kFailurePhrases matters as well as the wording.
        QVERIFY2(*first == phrase, qPrintable(last));
    }
}

// Most rows take a complete command line and spoil one thing in it, so the refusal can be traced
// to that argument.
void TestFacetrackProgram::badCommandLines_data() {
    QTest::addColumn<QStringList>("args");
    const QString f = ffmpegPath();
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("input only") << QStringList{"clip.mp4"};
    QTest::newRow("no ffmpeg") << QStringList{"--start", "0", "--end", "1000", "--fps", "3.0", "--progress", "clip.mp4"};
    QTest::newRow("unknown option") << QStringList{"--ffmpeg", f, "--start", "0", "--end", "1000", "--fps", "3.0", "--fast", "clip.mp4"};
    // --progress stands where the rate should be, so it mustn't be accepted as a value.
    QTest::newRow("value missing") << QStringList{"--ffmpeg", f, "--start", "0", "--end", "1000", "--fps", "--progress", "clip.mp4"};
    // The text begins with a digit; a reader that stops at the first other character would accept
    // it as 1.
    QTest::newRow("start not a number") << QStringList{"--ffmpeg", f, "--start", "1s", "--end", "1000", "--fps", "3.0", "--progress", "clip.mp4"};
    // The end has to lie after the start; an equal value is already an error and not an empty
    // result.
    QTest::newRow("empty range") << QStringList{"--ffmpeg", f, "--start", "5000", "--end", "5000", "--fps", "3.0", "--progress", "clip.mp4"};
    QTest::newRow("zero rate") << QStringList{"--ffmpeg", f, "--start", "0", "--end", "1000", "--fps", "0", "--progress", "clip.mp4"};
    // --version succeeds when it stands alone, as versionLine shows, but not together with another
    // argument.
    QTest::newRow("version with more") << QStringList{"--version", "clip.mp4"};
}

void TestFacetrackProgram::badCommandLines() {
    QFETCH(QStringList, args);
    const Run r = runFacetrack(args, dir_.path());
    QVERIFY(r.status == QProcess::NormalExit);
    QVERIFY(r.exitCode != 0);
    QVERIFY(r.out.isEmpty());
    // The exact wording is left open. What is fixed is the prefix on the last line, by which the
    // reason can be found.
    QVERIFY2(r.lastErrLine().startsWith("facetrack: "), qPrintable(r.errLines.join('\n')));
}

void TestFacetrackProgram::stoppingLeavesNoFfmpeg_data() {
    QTest::addColumn<int>("how");  // 0: the runner's cancel (its group), else this signal to facetrack alone
    // A FIFO that nobody writes keeps ffmpeg waiting in its input, never writing to its closed output:
    // only facetrack's own measures end it.
    QTest::addColumn<bool>("stalledInput");
    QTest::newRow("cancel token") << 0 << false;
    QTest::newRow("SIGTERM to facetrack") << int(SIGTERM) << false;
    QTest::newRow("SIGKILL to facetrack") << int(SIGKILL) << false;
    QTest::newRow("SIGTERM to facetrack, ffmpeg waiting for input") << int(SIGTERM) << true;
    QTest::newRow("SIGKILL to facetrack, ffmpeg waiting for input") << int(SIGKILL) << true;
}

void TestFacetrackProgram::stoppingLeavesNoFfmpeg() {
    QFETCH(int, how);
    QFETCH(bool, stalledInput);
    // An input with a name of its own, so that its processes can be told apart in /proc.
    const QString clip = dir_.filePath(QStringLiteral("stop-%1-%2.mp4").arg(how).arg(stalledInput));
    if (stalledInput) {
        // Opening a FIFO for reading blocks until someone opens it for writing, so ffmpeg hangs
        // right at its input.
        QVERIFY(::mkfifo(QFile::encodeName(clip).constData(), 0600) == 0);
    } else {
        // 300 seconds of video keep both processes busy long after the moment at which they are
        // stopped.
        QVERIFY(::ffmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=s=320x180:r=5:d=300"} + x264(clip)).isEmpty());
    }

    ProcessRunner runner;
    ProcessRunOptions options;
    options.cancel = makeCancelToken();
    // The counter is shared with the callback, which holds its own reference, so it stays valid
    // even if a line arrives after this function has returned early.
    auto progressLines = std::make_shared<int>(0);
    options.onStderrLine = [progressLines](const QString& line) {
        if (line.startsWith("progress tMs=")) ++*progressLines;
    };
    QFuture<ProcessResult> run = runner.run(QStringLiteral(FACETRACK_PROGRAM), trackArgs(0, 300000, clip), options);
    // Two progress lines prove that pictures are flowing before the stop. A stalled input never
    // produces any, so waiting for them there would run into the timeout.
    if (!stalledInput) {
        QVERIFY(waitUntil([&] { return *progressLines >= 2; }, 20000));
    }
    // Whatever fails below, the group goes with the test.
    const auto stopAll = qScopeGuard([&] { options.cancel->cancel(); });
    // One look at /proc that shows facetrack and its ffmpeg (a fork not yet turned into ffmpeg
    // still carries facetrack's command line).
    QStringList running;
    const auto isFfmpeg = [](const QString& p) { return p.endsWith("/ffmpeg"); };
    // Requires exactly two processes, one of them ffmpeg. Stopping earlier could hit facetrack
    // before its child exists, and the test would then pass without showing anything.
    QVERIFY(waitUntil([&] {
        running = processesMentioning(clip);
        return running.size() == 2 && std::any_of(running.begin(), running.end(), isFfmpeg);
    }, 20000));
    // The entry that isn't ffmpeg is facetrack, and its text up to the first blank is the process
    // id.
    const qint64 facetrackPid = std::find_if_not(running.begin(), running.end(), isFfmpeg)->section(' ', 0, 0).toLongLong();

    if (how == 0) {
        options.cancel->cancel();
    } else {
        // A positive id reaches that single process and not its group, so ffmpeg gets no signal
        // from the test.
        QVERIFY(::kill(pid_t(facetrackPid), how) == 0);
    }
    QVERIFY(waitForFuture(run, 10000));
    if (how == 0) {
        // The two ways to stop are reported differently: a cancel as CancelledFailure, a signal
        // from outside as ProcessFailure.
        QVERIFY(futureFailure<CancelledFailure>(run).has_value());
    } else {
        QVERIFY(futureFailure<ProcessFailure>(run).has_value());
    }
    // The run may be over shortly before the last process has gone, so up to 5 seconds are
    // allowed. If any remain, the message lists them.
    QVERIFY2(waitUntil([&] { return processesMentioning(clip).isEmpty(); }, 5000),
             qPrintable(processesMentioning(clip).join('\n')));
}

CUTLOOM_TEST_MAIN(TestFacetrackProgram)
#include "tst_facetrack_program.moc"
