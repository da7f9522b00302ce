// libmpv (and libavfilter) are opened on first use, not linked: libapp.so does not name them among
// the libraries it needs, the real libmpv resolves every function the players call, and a machine
// without it gets players that say which library is missing instead of a crash. This suite runs
// without libmpv: it points the process at a file that does not exist before any player is made.

#include "app/player/mpv_library.h"
#include "app/player/mpv_player.h"
#include "app/player/player_controller.h"
#include "tests/support/test_environment.h"

#include <QProcess>
#include <QSignalSpy>

using namespace cutloom;
using namespace cutloom::test;

namespace {
const QString kAbsent = QStringLiteral("libmpv-absent-for-tests.so.2");
}

class TestMpvLibrary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void appLibraryDoesNotLinkThePlayerLibraries();
    void realLibraryResolvesEveryFunction();
    void unusableLibraryIsNamed_data();
    void unusableLibraryIsNamed();
    void playerWithoutLibrarySaysWhichIsMissing();
    void libraryFileCannotChangeOnceOpened();
};

void TestMpvLibrary::initTestCase() { QVERIFY(useMpvLibraryFile(kAbsent)); }

void TestMpvLibrary::appLibraryDoesNotLinkThePlayerLibraries() {
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), binaryDir() + QStringLiteral("/data/libapp.so")});
    QVERIFY(readelf.waitForFinished(30000));
    QCOMPARE(readelf.exitCode(), 0);
    QStringList needed;
    for (const QByteArray& line : readelf.readAllStandardOutput().split('\n')) {
        if (line.contains("(NEEDED)")) needed << QString::fromUtf8(line.mid(line.indexOf('[') + 1)).chopped(1);
    }
    QVERIFY2(needed.contains(QStringLiteral("libQt6Core.so.6")), qPrintable(needed.join(' ')));
    for (const QString& name : std::as_const(needed)) {
        for (const char* lazy : {"libmpv", "libavfilter", "libavutil", "libavcodec", "libavformat"}) {
            QVERIFY2(!name.startsWith(QLatin1String(lazy)), qPrintable(name + QStringLiteral(" is linked")));
        }
    }
}

void TestMpvLibrary::realLibraryResolvesEveryFunction() {
    QString error;
    const std::unique_ptr<MpvLibrary> library = openMpvLibrary(defaultMpvLibraryFile(), &error);
    QVERIFY2(library, qPrintable(error));
    QCOMPARE(library->mpv_client_api_version() >> 16, MPV_CLIENT_API_VERSION >> 16);
    // A handle made and ended through the resolved functions.
    mpv_handle* handle = library->mpv_create();
    QVERIFY(handle != nullptr);
    QCOMPARE(library->mpv_set_option_string(handle, "vo", "null"), 0);
    QVERIFY(library->mpv_initialize(handle) >= 0);
    char* idle = library->mpv_get_property_string(handle, "idle-active");
    QCOMPARE(QByteArray(idle), QByteArray("yes"));
    library->mpv_free(idle);
    QCOMPARE(QByteArray(library->mpv_error_string(MPV_ERROR_SUCCESS)), QByteArray("success"));
    library->mpv_terminate_destroy(handle);
}

void TestMpvLibrary::unusableLibraryIsNamed_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("says");
    QTest::newRow("missing") << kAbsent << QStringLiteral("cannot be loaded");
    // A library that is there but is not libmpv.
    QTest::newRow("another library") << QStringLiteral("libz.so.1") << QStringLiteral("has no function mpv_");
}

void TestMpvLibrary::unusableLibraryIsNamed() {
    QFETCH(QString, file);
    QFETCH(QString, says);
    QString error;
    QVERIFY(!openMpvLibrary(file, &error));
    QVERIFY2(error.startsWith(QStringLiteral("libmpv (") + file + QStringLiteral(")")), qPrintable(error));
    QVERIFY2(error.contains(says), qPrintable(error));
}

void TestMpvLibrary::playerWithoutLibrarySaysWhichIsMissing() {
    MpvPlayer player;
    QVERIFY(!player.isReady());
    QVERIFY2(player.unavailableReason().contains(kAbsent), qPrintable(player.unavailableReason()));
    QCOMPARE(player.videoOutput(), nullptr);
    QCOMPARE(player.frameTexture(), nullptr);
    QSignalSpy failed(&player, &MediaPlayer::loadFailed);
    QFuture<void> opened = player.open(QStringLiteral("/tmp/clip.mp4"));
    QTRY_COMPARE(failed.size(), 1);
    QVERIFY(opened.isFinished());
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("/tmp/clip.mp4"));
    QCOMPARE(failed.at(0).at(1).toString(), player.unavailableReason());
    // Every other command does nothing and finishes.
    QVERIFY(player.setPaused(false).isFinished());
    QVERIFY(player.seekSeconds(1).isFinished());
    QCOMPARE(player.audioFilter(), QString());

    // What every screen holds: the controller hands the reason on.
    std::unique_ptr<PlayerController> controller = PlayerController::create();
    QSignalSpy controllerFailed(controller.get(), &PlayerController::loadFailed);
    controller->openSource(QStringLiteral("/tmp/other.mp4"));
    QTRY_COMPARE(controllerFailed.size(), 1);
    QVERIFY(controllerFailed.at(0).at(1).toString().contains(kAbsent));
}

void TestMpvLibrary::libraryFileCannotChangeOnceOpened() {
    // The players above have asked for the library: the process keeps the answer it got.
    QString error;
    QCOMPARE(mpvLibrary(&error), nullptr);
    QVERIFY(error.contains(kAbsent));
    QVERIFY(!useMpvLibraryFile(defaultMpvLibraryFile()));
    QCOMPARE(mpvLibrary(), nullptr);
}

CUTLOOM_TEST_MAIN(TestMpvLibrary)
#include "tst_mpv_library.moc"
