// The clip generator is what every media test stands on: its files must be what they were asked to be.

#include "tests/support/clip_generator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

using namespace cutloom::test;

class TestClipGenerator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void makesWhatWasAsked_data();
    void makesWhatWasAsked();
    void reportsFailure();
    void testsRunInPrivateHome();
};

// QtTest runs makesWhatWasAsked once per row. Its QFETCH calls find columns by name and type, so a
// renamed or retyped column must change in both places.
void TestClipGenerator::makesWhatWasAsked_data() {
    QTest::addColumn<int>("content");
    QTest::addColumn<QString>("container");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("audio");
    QTest::newRow("video+audio mp4") << int(ClipContent::VideoAndAudio) << "mp4" << 320 << 240 << 500 << 2 << true << true;
    QTest::newRow("video only, odd portrait") << int(ClipContent::Video) << "mp4" << 180 << 320 << 400 << 2 << true << false;
    // Rows without a picture give 0 × 0, meaning that no size is asked for.
    QTest::newRow("audio wav mono") << int(ClipContent::Audio) << "wav" << 0 << 0 << 300 << 1 << false << true;
    QTest::newRow("silence m4a") << int(ClipContent::Silence) << "m4a" << 0 << 0 << 250 << 2 << false << true;
    QTest::newRow("video+silence mkv") << int(ClipContent::VideoAndSilence) << "mkv" << 64 << 48 << 200 << 2 << true << true;
}

void TestClipGenerator::makesWhatWasAsked() {
    QFETCH(int, content);
    QFETCH(QString, container);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, durationMs);
    QFETCH(int, channels);
    QFETCH(bool, video);
    QFETCH(bool, audio);

    TempDir dir;
    ClipSpec wanted;
    wanted.content = static_cast<ClipContent>(content);
    wanted.container = container;
    // With width 0 the spec keeps its default size, which is not compared later because such rows
    // expect no video.
    if (width > 0) {
        wanted.width = width;
        wanted.height = height;
    }
    wanted.durationMs = durationMs;
    wanted.channels = channels;
    QString error;
    const QString path = makeClip(dir.path(), QStringLiteral("clip"), wanted, &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));
    QVERIFY(path.endsWith(QLatin1Char('.') + container));

    const auto info = probeFile(path, &error);
    QVERIFY2(info.has_value(), qPrintable(error));
    QCOMPARE(info->hasVideo(), video);
    QCOMPARE(info->hasAudio(), audio);
    // Seconds become milliseconds first; the 500 ms row passes strictly between 420 and 580 ms,
    // which leaves room for a container's rounding to whole frames.
    QVERIFY2(qAbs(info->durationSeconds * 1000 - durationMs) < 80,
             qPrintable(QString::number(info->durationSeconds)));
    // QCOMPARE returns from the test on a mismatch, so here the file is known to have a video
    // stream.
    if (video) {
        const auto* v = info->firstOf(QStringLiteral("video"));
        QCOMPARE(v->width, width);
        QCOMPARE(v->height, height);
        // No row sets fps, so this checks the spec's default; rounding lets a rate such as 29.97
        // match 30.
        QCOMPARE(qRound(v->frameRate), wanted.fps);
    }
    if (audio) {
        const auto* a = info->firstOf(QStringLiteral("audio"));
        QCOMPARE(a->channels, channels);
        QCOMPARE(a->sampleRate, wanted.sampleRate);
    }
}

// A failed makeClip must return an empty path and also fill in the error; probing an absent file
// must give no value.
void TestClipGenerator::reportsFailure() {
    TempDir dir;
    ClipSpec wanted;
    wanted.container = QStringLiteral("no-such-format");
    QString error;
    QVERIFY(makeClip(dir.path(), QStringLiteral("bad"), wanted, &error).isEmpty());
    QVERIFY(!error.isEmpty());
    QVERIFY(!probeFile(dir.filePath(QStringLiteral("missing.mp4"))).has_value());
}

// Relies on TestEnvironment, which CUTLOOM_TEST_MAIN constructs before QApplication and the test
// object. It points HOME at a temporary folder and unsets USERPROFILE.
void TestClipGenerator::testsRunInPrivateHome() {
    const QString home = qEnvironmentVariable("HOME");
    QVERIFY(home.startsWith(QDir::tempPath()));
    // On Linux this location follows XDG_DATA_HOME, set to .local/share below the private home, so
    // a leaked user setting would fail here.
    QVERIFY(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).startsWith(home));
    QVERIFY(qEnvironmentVariableIsEmpty("USERPROFILE"));
}

CUTLOOM_TEST_MAIN(TestClipGenerator)
#include "tst_clip_generator.moc"
