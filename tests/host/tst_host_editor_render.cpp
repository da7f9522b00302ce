// The editor's Render button of the host program on a real X desktop (Xvfb with openbox): the
// options dialog, the render job in the queue and the reel's state in its project's list. A render
// whose output folder sits on a disk that fills while FFmpeg writes fails, the queue shows the
// failure and the log keeps FFmpeg's "No space left on device", in English and Arabic (mirrored);
// a reel edited while its render runs stays a draft once the render is done, where a render of the
// unchanged reel marks it rendered. Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_render.h"

#include "app/core/app_paths.h"
#include "app/core/bidi_text.h"
#include "app/model/enums.h"
#include "tests/support/read_only_folder.h"

#include <QStorageInfo>

namespace {

// The clip of every reel, made once for the suite: 4 s, long enough for the render to still run
// while the walk edits the reel.
const QString kClip = QStringLiteral("clip.mp4");
constexpr qint64 kClipMs = 4000;

// Places in the main window, from its top left corner (its top right corner when mirrored): the
// editor's back button, the side rail's Queue.
const QPoint kBack{112, 27};
const QPoint kQueue{43, 345};
// The first reel card of a project's list, from the window's top left corner.
const QPoint kReelCard{400, 208};
// The colour of a failed job's status line.
const QColor kJobError{0xEF, 0x53, 0x50};

// How many pixels of `colour` (within 12 on every channel) `area` of the screen shows.
int pixelsOf(const QColor& colour, const QRect& area) { return colourBox(grabScreen(area), colour, 12).second; }

// How many pixels of `area` of the screen are green before all else: the Rendered chip (its green
// label on a green tint) and nothing else of a reel list (the Video chip is blue, the Draft chip grey).
int greenPixels(const QRect& area) {
    const QImage image = grabScreen(area);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qGreen(line[x]) > qRed(line[x]) + 15 && qGreen(line[x]) > qBlue(line[x]) + 8) ++count;
        }
    }
    return count;
}

// The small disk's bytes in use.
qint64 usedBytes(const QString& mount) {
    const QStorageInfo disk(mount);
    return disk.bytesTotal() - disk.bytesFree();
}

// Gives the small disk (a tmpfs of this mount namespace, ours to change) `bytes` of room in all;
// false when it holds more than that already.
bool resizeDisk(const QString& mount, qint64 bytes) {
    QProcess remount;
    remount.start(QStringLiteral("mount"),
                  {QStringLiteral("-o"), QStringLiteral("remount,size=%1k").arg((bytes + 1023) / 1024), mount});
    return remount.waitForFinished(10000) && remount.exitStatus() == QProcess::NormalExit && remount.exitCode() == 0;
}

// After a failed render: the Queue opened from the rail shows the failed job (its status line in
// the failure colour), kept as "<name>-queue", and nothing of the render is left in `renders`, no
// part and no video. Empty when so, else what was not.
QString failedRenderShown(Desktop& desktop, bool mirrored, const QString& name, const QString& renders) {
    const QRect window = desktop.mainWindow().geometry;
    const QRect list = window.adjusted(0, 80, 0, 0);
    const QImage before = pictureBefore(window);
    desktop.clickAt(windowPoint(window, mirrored, kQueue));
    if (!screenFollowed(before, window)) return QStringLiteral("the Queue did not open");
    if (!spinUntil([&] { return pixelsOf(kJobError, list) > 150; }, 10000)) return QStringLiteral("the queue shows no failed job");
    screenshot(desktop.home, name + QStringLiteral("-queue"));
    if (!spinUntil([&] { return partsIn(renders).isEmpty(); }, 10000)) return QStringLiteral("parts left: ") + partsIn(renders).join(", ");
    if (!finishedIn(renders).isEmpty()) return QStringLiteral("videos left: ") + finishedIn(renders).join(", ");
    return {};
}

}  // namespace

class TestHostEditorRender : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!makeClip(media_.path(), QStringLiteral("clip"), ClipSpec{.durationMs = kClipMs, .fps = 25}).isEmpty(),
                 "ffmpeg did not make the clip");
    }

    // The project's folder, and so the Render button's output folder (its renders folder: the
    // options dialog chooses no folder), sits on the small disk. The program will not start a render
    // with less than 1 GiB free there, so the disk has 2 GiB of room when the render looks; once the
    // render has reserved its part file, the disk is cut back to a little more than it holds, and
    // fills while FFmpeg writes.
    void renderOntoFullDisk_data() { addLocaleRows(); }
    void renderOntoFullDisk() {
        QFETCH(QString, locale);
        const QString small = qEnvironmentVariable("CUTLOOM_SMALL_DISK");
        if (small.isEmpty()) QSKIP("no small disk (run through with_small_tmpfs.sh)");
        QVERIFY2(resizeDisk(small, qint64(2) << 30), "the small disk could not be given room for the render's look");
        const QString work = QDir(small).filePath(locale);
        QVERIFY(QDir().mkpath(work));
        Desktop desktop(false);
        const std::optional<RenderReel> reel = seedRenderReel(desktop, locale, media_, work, kClip, kClipMs);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("full-disk-") + locale;
        const bool mirrored = locale == QLatin1String("ar");
        QVERIFY2(screenStill(desktop.mainWindow().geometry), "the editor did not settle once the reel was open");
        screenshot(desktop.home, name + QStringLiteral("-editor"));

        const QString fail = startRender(desktop, mirrored, desktop.home, name);
        QVERIFY2(fail.isEmpty(), qPrintable(fail));
        QVERIFY2(spinUntil([&] { return !partsIn(reel->renders()).isEmpty(); }, 30000),
                 qPrintable(QStringLiteral("the render reserved no part file in ") + reel->renders() + QLatin1Char('\n') +
                            desktop.log().right(3000)));
        QVERIFY2(spinUntil([&] { return resizeDisk(small, usedBytes(small) + 256 * 1024); }, 10000),
                 "the small disk could not be cut back to what it holds");

        // The job fails with the full disk named (the log holds the job's failure), in the page's language.
        const QString message =
            cutloom::lookupAppLocalizations(locale)->diskFull(cutloom::displayPath(reel->renders()));
        QVERIFY2(spinUntil([&] { return desktop.log().contains(message); }, 120000),
                 qPrintable(QStringLiteral("no failure \"") + message + QStringLiteral("\" in the log:\n") + desktop.log().right(3000)));
        // The job's failure as the log keeps it: the message, then FFmpeg's own words.
        const QString log = desktop.log();
        const qsizetype failed = log.indexOf(QStringLiteral("\" failed\n  ProcessFailure: ") + message);
        QVERIFY2(failed >= 0, qPrintable(log.right(3000)));
        QVERIFY2(log.indexOf(QLatin1String("No space left on device"), failed) > failed, qPrintable(log.mid(failed)));
        keepLog(desktop, name);
        const QString shown = failedRenderShown(desktop, mirrored, name, reel->renders());
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
        const std::optional<cutloom::ReelRow> row = storedReel(desktop, reel->reelId);
        QVERIFY(row.has_value());
        QCOMPARE(row->status, QStringLiteral("draft"));
        QVERIFY(!row->lastRenderPath.has_value());
    }

    // The project's folder is mounted read-only once the reel is open: the job fails naming the
    // project folder and the reason in the page's language (the inner cache folder only in the
    // failure's detail), and the Queue shows it as failed.
    void renderInReadOnlyProject_data() { addLocaleRows(); }
    void renderInReadOnlyProject() {
        QFETCH(QString, locale);
        if (qEnvironmentVariable("CUTLOOM_SMALL_DISK").isEmpty()) QSKIP("no mount namespace (run through with_small_tmpfs.sh)");
        Desktop desktop(false);
        const std::optional<RenderReel> reel = seedRenderReel(desktop, locale, media_, desktop.home.filePath(QStringLiteral("work")), kClip, kClipMs);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("read-only-") + locale;
        const bool mirrored = locale == QLatin1String("ar");
        QVERIFY2(screenStill(desktop.mainWindow().geometry), "the editor did not settle once the reel was open");
        QVERIFY(makeFolderReadOnly(reel->rootPath));
        struct Writable {
            QString folder;
            ~Writable() { undoReadOnly(folder); }
        } writable{reel->rootPath};
        const QString fail = startRender(desktop, mirrored, desktop.home, name);
        QVERIFY2(fail.isEmpty(), qPrintable(fail));
        const auto texts = cutloom::lookupAppLocalizations(locale);
        const QString message =
            texts->fileWriteFailedProject(cutloom::displayPath(reel->rootPath), texts->fileReasonReadOnly());
        QVERIFY2(spinUntil([&] { return desktop.log().contains(QStringLiteral("FileFailure: ") + message); }, 120000),
                 qPrintable(QStringLiteral("no failure \"") + message + QStringLiteral("\" in the log:\n") + desktop.log().right(3000)));
        keepLog(desktop, name);
        const QString shown = failedRenderShown(desktop, mirrored, name, reel->renders());
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }

    // The system stops FFmpeg mid-render (its memory killer sends SIGKILL): the job fails saying so
    // in the page's language, not with the stream map FFmpeg had printed last.
    void renderStoppedBySystem_data() { addLocaleRows(); }
    void renderStoppedBySystem() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const QString real = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        QVERIFY(!real.isEmpty());
        const QString wrapper = desktop.home.filePath(QStringLiteral("tools/ffmpeg"));
        QVERIFY(QDir().mkpath(QFileInfo(wrapper).absolutePath()));
        desktop.home.writeFile(QStringLiteral("tools/ffmpeg"),
                               QStringLiteral("#!/bin/sh\ncase \"$*\" in *+faststart*)\n"
                                              "  echo '  anull:default -> Stream #0:1 (aac)' >&2; kill -KILL $$;;\nesac\n"
                                              "exec '%1' \"$@\"\n")
                                   .arg(real)
                                   .toUtf8());
        QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        desktop.extra.insert(QStringLiteral("CUTLOOM_FFMPEG"), wrapper);
        const std::optional<RenderReel> reel = seedRenderReel(desktop, locale, media_, desktop.home.filePath(QStringLiteral("work")), kClip, kClipMs);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("stopped-") + locale;
        const bool mirrored = locale == QLatin1String("ar");
        QVERIFY2(screenStill(desktop.mainWindow().geometry), "the editor did not settle once the reel was open");
        const QString fail = startRender(desktop, mirrored, desktop.home, name);
        QVERIFY2(fail.isEmpty(), qPrintable(fail));
        const auto texts = cutloom::lookupAppLocalizations(locale);
        const QString message = texts->renderFailedWithEncodersReason(cutloom::isolated(cutloom::label(cutloom::VideoEncoder::x264)),
                                                                      texts->toolStoppedBySignal(QStringLiteral("ffmpeg"), 9));
        QVERIFY2(spinUntil([&] { return desktop.log().contains(message); }, 120000),
                 qPrintable(QStringLiteral("no failure \"") + message + QStringLiteral("\" in the log:\n") + desktop.log().right(3000)));
        keepLog(desktop, name);
        const QString shown = failedRenderShown(desktop, mirrored, name, reel->renders());
        QVERIFY2(shown.isEmpty(), qPrintable(shown));
    }

    // A split made while the render runs: the render's end leaves the reel a draft (the list shows
    // the Draft chip and no Rendered one), with the render's file kept as its last render. A second
    // render of the unchanged reel marks it rendered.
    void renderOfEditedReel() {
        Desktop desktop(false);
        const std::optional<RenderReel> reel = seedRenderReel(desktop, QStringLiteral("en"), media_,
                                                              desktop.home.filePath(QStringLiteral("work")), kClip, kClipMs);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("edited-render");
        keepLog(desktop, name);
        const QRect window = desktop.mainWindow().geometry;
        QVERIFY2(screenStill(window), "the editor did not settle once the reel was open");
        const QString reelId = reel->reelId;
        const auto pieces = [&] {
            const std::optional<cutloom::ReelDraft> d = storedDraft(desktop, reelId);
            return d ? int(d->segments.size()) : -1;
        };

        QString fail = startRender(desktop, false, desktop.home, name);
        QVERIFY2(fail.isEmpty(), qPrintable(fail));
        QVERIFY2(spinUntil([&] { return !partsIn(reel->renders()).isEmpty(); }, 30000),
                 qPrintable(QStringLiteral("the render reserved no part file\n") + desktop.log().right(3000)));
        // One second on, split there: stored while the render still runs.
        typeKeys(desktop, {QStringLiteral("shift+Right"), QStringLiteral("s")});
        QVERIFY2(spinUntil([&] { return pieces() == 2; }, 15000), qPrintable(QString::number(pieces())));
        QVERIFY2(finishedIn(reel->renders()).isEmpty(), "the render was done before the split was stored: the walk shows nothing");
        screenshot(desktop.home, name + QStringLiteral("-split-while-rendering"));
        QVERIFY2(spinUntil([&] {
                     const std::optional<cutloom::ReelRow> row = storedReel(desktop, reelId);
                     return row && row->lastRenderPath && QFileInfo(*row->lastRenderPath).isFile();
                 }, 120000),
                 qPrintable(QStringLiteral("the render did not finish\n") + desktop.log().right(3000)));
        std::optional<cutloom::ReelRow> row = storedReel(desktop, reelId);
        QCOMPARE(row->status, QStringLiteral("draft"));
        QCOMPARE(finishedIn(reel->renders()), QStringList{QFileInfo(*row->lastRenderPath).fileName()});

        // The project's reel list (the editor's back button): the Draft chip, no Rendered one.
        const QRect list = window.adjusted(100, 80, 0, 0);
        const auto openList = [&](const QString& shot) -> QString {
            const QImage editor = pictureBefore(window);
            desktop.clickAt(windowPoint(window, false, kBack));
            if (!screenFollowed(editor, window)) return QStringLiteral("the back button did not leave the editor");
            screenshot(desktop.home, name + QLatin1Char('-') + shot);
            return {};
        };
        fail = openList(QStringLiteral("list-draft"));
        QVERIFY2(fail.isEmpty(), qPrintable(fail));
        QVERIFY2(greenPixels(list) < 50, "the reel edited while it rendered shows as rendered");

        // The card opens the editor again; a render of the unchanged reel marks it rendered.
        desktop.clickAt(windowPoint(window, false, kReelCard));
        QVERIFY2(spinUntil([&] { return desktop.log().count(QStringLiteral("editor opened reel ") + reelId) == 2; }),
                 "the reel's card did not open the editor");
        QVERIFY2(screenStill(window), "the editor did not settle once the reel was open again");
        fail = startRender(desktop, false, desktop.home, name + QStringLiteral("-again"));
        QVERIFY2(fail.isEmpty(), qPrintable(fail));
        QVERIFY2(spinUntil([&] { return storedReel(desktop, reelId)->status == QLatin1String("rendered"); }, 120000),
                 qPrintable(QStringLiteral("the second render did not mark the reel rendered\n") + desktop.log().right(3000)));
        row = storedReel(desktop, reelId);
        QVERIFY(row->lastRenderPath && QFileInfo(*row->lastRenderPath).isFile());
        QCOMPARE(finishedIn(reel->renders()).size(), qsizetype(2));
        fail = openList(QStringLiteral("list-rendered"));
        QVERIFY2(fail.isEmpty(), qPrintable(fail));
        QVERIFY2(spinUntil([&] { return greenPixels(list) > 500; }, 10000), "the rendered reel shows no Rendered chip");
        keepLog(desktop, name);
    }

private:
    TempDir media_;
};

CUTLOOM_TEST_MAIN(TestHostEditorRender)
#include "tst_host_editor_render.moc"
