// Renders and the next start of the host program on a real X desktop (Xvfb with openbox), from the
// editor's Render button and from the clipping workspace's: a render that finished or failed before
// a normal quit leaves no record, and the next start's Queue shows no render stopped by the close;
// a render the end of the program cut short (SIGKILL or a quit while it runs) is shown at the next
// start as stopped, alone, beside nothing of the renders that ended before it. In English and Arabic
// (mirrored); screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_render.h"

#include "app/core/app_paths.h"
#include "app/render/render_providers.h"

#include <csignal>

namespace {

const QString kClip = QStringLiteral("clip.mp4");
constexpr qint64 kClipMs = 2000;

// The side rail's Queue, from the main window's top left corner (its top right corner when mirrored).
const QPoint kQueue{43, 345};
// The colour of a failed job's status line.
const QColor kJobError{0xEF, 0x53, 0x50};

// An ffmpeg that renders as the real one does, ends the render that finds "fail" in the home folder
// as the system's memory killer would (SIGKILL), and has the render that finds "hold" there wait
// instead of writing, until it is stopped: a render still running for as long as the case needs.
void useSteeredFfmpeg(Desktop& desktop) {
    const QString real = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString home = desktop.home.path();
    desktop.home.writeFile(QStringLiteral("tools/ffmpeg"),
                           QStringLiteral("#!/bin/sh\ncase \"$*\" in *+faststart*)\n"
                                          "  [ -e '%2/fail' ] && kill -KILL $$\n"
                                          "  [ -e '%2/hold' ] && exec sleep 600;;\nesac\n"
                                          "exec '%1' \"$@\"\n")
                               .arg(real, home)
                               .toUtf8());
    const QString wrapper = desktop.home.filePath(QStringLiteral("tools/ffmpeg"));
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    desktop.extra.insert(QStringLiteral("CUTLOOM_FFMPEG"), wrapper);
}

QString recordsDir(const Desktop& desktop) { return cutloom::renderJobRecordsDir(desktop.support()); }
QStringList records(const Desktop& desktop) { return QDir(recordsDir(desktop)).entryList(QDir::Files); }

// How many pixels of `colour` (within 12 on every channel) `area` of the screen shows.
int pixelsOf(const QColor& colour, const QRect& area) { return colourBox(grabScreen(area), colour, 12).second; }

// The Queue's rows: the main window below its title, without the side rail.
QRect jobList(const Desktop& desktop, bool mirrored) {
    return desktop.mainWindow().geometry.adjusted(mirrored ? 0 : 100, 80, mirrored ? -100 : 0, 0);
}

// Starts the program on the seeded desktop; when the earlier run did not end cleanly, takes the
// offer to reopen where it was. Waits until the main window has settled.
bool startProgram(Desktop& desktop, bool offer) {
    desktop.extra.insert(QStringLiteral("CUTLOOM_WHISPER"), depsDir() + QStringLiteral("/bin/whisper-cli"));
    desktop.extra.insert(QStringLiteral("CUTLOOM_MPV_AO"), QStringLiteral("null"));
    const qsizetype starts = desktop.log().count(QLatin1String("Clipvane starting"));
    desktop.start({});
    if (!spinUntil([&] { return desktop.log().count(QLatin1String("Clipvane starting")) > starts && !desktop.appWindows().isEmpty(); }))
        return false;
    if (!spinUntil([&] { return desktop.mainWindow().viewable; })) return false;
    if (offer) {
        if (!spinUntil([&] { return desktop.log().contains(QLatin1String("previous run did not end cleanly")); })) return false;
        // The offer is a dialog over the main window: Enter once it holds the keyboard.
        QString offerId;
        const auto offerActive = [&] {
            const QString active = activeWindowId();
            if (active.isEmpty() || active == desktop.mainWindow().id) return false;
            const QList<XWindow> windows = desktop.appWindows();
            offerId = active;
            return std::any_of(windows.begin(), windows.end(), [&](const XWindow& w) { return w.viewable && w.id == active; });
        };
        if (!spinUntil(offerActive)) return false;
        const QImage before = pictureBefore(desktop.mainWindow().geometry);
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        if (!windowGone(desktop, offerId) || !screenChanged(before, desktop.mainWindow().geometry, 20000)) return false;
    }
    return screenStill(desktop.mainWindow().geometry, 20000);
}

// The normal end of the program (SIGTERM, as the session's end sends): true when it ended cleanly.
bool quitProgram(Desktop& desktop) {
    desktop.host.terminate();
    return desktop.host.waitForFinished(30000) && desktop.host.exitStatus() == QProcess::NormalExit &&
           desktop.host.exitCode() == 0;
}

// Opens the Queue from the rail and keeps it as `name`. Empty when it opened, else what did not.
QString openQueue(Desktop& desktop, bool mirrored, const QString& name) {
    const QRect window = desktop.mainWindow().geometry;
    const QImage before = pictureBefore(window);
    desktop.clickAt(windowPoint(window, mirrored, kQueue));
    if (!screenFollowed(before, window)) return QStringLiteral("the Queue did not open");
    screenshot(desktop.home, name);
    return {};
}

}  // namespace

class TestHostRenderRestart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!makeClip(media_.path(), QStringLiteral("clip"), ClipSpec{.durationMs = kClipMs, .fps = 25}).isEmpty(),
                 "ffmpeg did not make the clip");
    }

    // A render that finishes (the file whole, the reel Rendered) and one that fails (FFmpeg killed
    // by the system), then a normal quit: no record is left, and the next start's Queue shows no
    // render stopped when the program closed.
    void endedRendersStayEnded_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("workspace");
        QTest::newRow("editor, English") << QStringLiteral("en") << false;
        QTest::newRow("editor, Arabic") << QStringLiteral("ar") << false;
        QTest::newRow("clipping workspace, English") << QStringLiteral("en") << true;
        QTest::newRow("clipping workspace, Arabic") << QStringLiteral("ar") << true;
    }
    void endedRendersStayEnded() {
        QFETCH(QString, locale);
        QFETCH(bool, workspace);
        const bool mirrored = locale == QLatin1String("ar");
        const QString name = QStringLiteral("ended-") + (workspace ? QStringLiteral("workspace-") : QStringLiteral("editor-")) + locale;
        Desktop desktop(false);
        useSteeredFfmpeg(desktop);
        const std::optional<RenderReel> reel =
            seedRenderReel(desktop, locale, media_, desktop.home.filePath(QStringLiteral("work")), kClip, kClipMs, workspace);
        QVERIFY(reel.has_value());
        QVERIFY2(startProgram(desktop, true), qPrintable(desktop.log().right(3000)));
        screenshot(desktop.home, name + QStringLiteral("-opened"));
        keepLog(desktop, name);

        QString fail = startRender(desktop, mirrored, desktop.home, name);
        QVERIFY2(fail.isEmpty(), qPrintable(fail));
        QVERIFY2(spinUntil([&] {
                     const std::optional<cutloom::ReelRow> row = storedReel(desktop, reel->reelId);
                     return row && row->status == QLatin1String("rendered");
                 }, 120000),
                 qPrintable(QStringLiteral("the render did not finish\n") + desktop.log().right(3000)));
        QCOMPARE(finishedIn(reel->renders()).size(), qsizetype(1));
        QVERIFY2(spinUntil([&] { return records(desktop).isEmpty(); }, 10000),
                 qPrintable(QStringLiteral("the finished render kept its record: ") + records(desktop).join(", ")));

        desktop.home.writeFile(QStringLiteral("fail"), "");
        fail = startRender(desktop, mirrored, desktop.home, name + QStringLiteral("-failing"));
        QVERIFY2(fail.isEmpty(), qPrintable(fail));
        const auto texts = cutloom::lookupAppLocalizations(locale);
        const QString signal = texts->toolStoppedBySignal(QStringLiteral("ffmpeg"), 9);
        QVERIFY2(spinUntil([&] { return desktop.log().contains(signal); }, 120000),
                 qPrintable(QStringLiteral("the render did not fail\n") + desktop.log().right(3000)));
        QVERIFY2(spinUntil([&] { return records(desktop).isEmpty(); }, 10000),
                 qPrintable(QStringLiteral("the failed render kept its record: ") + records(desktop).join(", ")));
        fail = openQueue(desktop, mirrored, name + QStringLiteral("-queue"));
        QVERIFY2(fail.isEmpty(), qPrintable(fail));
        const QRect list = jobList(desktop, mirrored);
        QVERIFY2(spinUntil([&] { return pixelsOf(kJobError, list) > 150; }, 10000), "the queue shows no failed render");
        keepLog(desktop, name);
        QVERIFY2(quitProgram(desktop), qPrintable(desktop.log().right(3000)));
        QCOMPARE(records(desktop), QStringList());

        // The next start: nothing to show as stopped, and the Queue shows no failure.
        QFile::remove(desktop.home.filePath(QStringLiteral("fail")));
        QVERIFY2(startProgram(desktop, false), qPrintable(desktop.log().right(3000)));
        fail = openQueue(desktop, mirrored, name + QStringLiteral("-restarted-queue"));
        QVERIFY2(fail.isEmpty(), qPrintable(fail));
        QVERIFY2(!desktop.log().contains(QLatin1String("renders stopped when the application closed")),
                 qPrintable(desktop.log().right(3000)));
        QCOMPARE(pixelsOf(kJobError, list), 0);
        keepLog(desktop, name);
    }

    // A render finishes, a second one runs when the program is killed (SIGKILL) or quits: the next
    // start shows that render, and only it, as stopped when the program closed, with Render again.
    void cutShortRenderShowsStopped_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("killed");
        QTest::newRow("killed, English") << QStringLiteral("en") << true;
        QTest::newRow("killed, Arabic") << QStringLiteral("ar") << true;
        QTest::newRow("quit, English") << QStringLiteral("en") << false;
    }
    void cutShortRenderShowsStopped() {
        QFETCH(QString, locale);
        QFETCH(bool, killed);
        const bool mirrored = locale == QLatin1String("ar");
        const QString name = (killed ? QStringLiteral("killed-") : QStringLiteral("quit-")) + locale;
        Desktop desktop(false);
        useSteeredFfmpeg(desktop);
        const std::optional<RenderReel> reel =
            seedRenderReel(desktop, locale, media_, desktop.home.filePath(QStringLiteral("work")), kClip, kClipMs);
        QVERIFY(reel.has_value());
        QVERIFY2(startProgram(desktop, true), qPrintable(desktop.log().right(3000)));
        keepLog(desktop, name);

        QString fail = startRender(desktop, mirrored, desktop.home, name);
        QVERIFY2(fail.isEmpty(), qPrintable(fail));
        QVERIFY2(spinUntil([&] {
                     const std::optional<cutloom::ReelRow> row = storedReel(desktop, reel->reelId);
                     return row && row->status == QLatin1String("rendered");
                 }, 120000),
                 qPrintable(QStringLiteral("the render did not finish\n") + desktop.log().right(3000)));
        desktop.home.writeFile(QStringLiteral("hold"), "");
        fail = startRender(desktop, mirrored, desktop.home, name + QStringLiteral("-held"));
        QVERIFY2(fail.isEmpty(), qPrintable(fail));
        QVERIFY2(spinUntil([&] { return !partsIn(reel->renders()).isEmpty(); }, 30000),
                 qPrintable(QStringLiteral("the second render reserved no part file\n") + desktop.log().right(3000)));
        QVERIFY2(spinUntil([&] { return records(desktop).size() == 1; }, 10000), qPrintable(records(desktop).join(", ")));
        fail = openQueue(desktop, mirrored, name + QStringLiteral("-queue-running"));
        QVERIFY2(fail.isEmpty(), qPrintable(fail));

        if (killed) {
            ::kill(pid_t(desktop.host.processId()), SIGKILL);
            // A killed process is gone once the kernel has freed its memory: with the sanitizers'
            // shadow on a loaded machine that takes seconds.
            QVERIFY(desktop.host.waitForFinished(30000 * testSlowdown()));
        } else {
            QVERIFY2(quitProgram(desktop), qPrintable(desktop.log().right(3000)));
        }
        QCOMPARE(records(desktop).size(), qsizetype(1));

        // The next start: exactly that render stopped, its row in the failure colour.
        QFile::remove(desktop.home.filePath(QStringLiteral("hold")));
        QVERIFY2(startProgram(desktop, killed), qPrintable(desktop.log().right(3000)));
        QVERIFY2(spinUntil([&] { return desktop.log().contains(QLatin1String("renders stopped when the application closed")); }, 30000),
                 qPrintable(desktop.log().right(3000)));
        QCOMPARE(desktop.log().count(QLatin1String("INFO    RenderService: 1 renders stopped when the application closed")), 1);
        QCOMPARE(records(desktop), QStringList());
        if (killed) {
            // The offer reopened the Queue, where the killed run was.
            QVERIFY2(desktop.log().contains(QLatin1String("route to offer: /jobs\n")), qPrintable(desktop.log().right(3000)));
        } else {
            fail = openQueue(desktop, mirrored, name + QStringLiteral("-restarted-queue"));
            QVERIFY2(fail.isEmpty(), qPrintable(fail));
        }
        const QRect list = jobList(desktop, mirrored);
        // Its short status line in the failure colour (about 140 pixels in English).
        QVERIFY2(spinUntil([&] { return pixelsOf(kJobError, list) > 60; }, 10000),
                 qPrintable(QStringLiteral("the queue shows no stopped render: %1 pixels of its colour").arg(pixelsOf(kJobError, list))));
        screenStill(desktop.mainWindow().geometry);
        screenshot(desktop.home, name + QStringLiteral("-restarted-queue"));
        keepLog(desktop, name);
    }

private:
    TempDir media_;
};

CUTLOOM_TEST_MAIN(TestHostRenderRestart)
#include "tst_host_render_restart.moc"
