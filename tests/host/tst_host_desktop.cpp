// The host program on a real X desktop (Xvfb with the openbox window manager, and trayer as the tray
// host when a case asks for one), looked at from outside with the X tools as a user's desktop sees
// it: the window's size, position, minimum size and title; --hidden staying hidden while a tray
// exists and showing the window when none does; the tray icon with its menu; closing to the tray and
// quitting from the tray; the message box of a start that fails; a second start bringing up the
// window of the running copy; an edit in the editor that a SIGTERM interrupts before its autosave;
// the editor's preview showing a reel, whose overlay image the mouse moves and scales on the
// picture, each drag one undo step.

#include "app/data/app_database.h"
#include "app/data/project_repository.h"
#include "app/data/reel_repository.h"
#include "app/data/settings_repository.h"
#include "app/l10n/localizations.h"
#include "app/ui/app_navigator.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/synthetic_whisper_model.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QClipboard>
#include <QImage>
#include <QRegularExpression>

using namespace cutloom::test;

namespace {
QString hostExe() { return QStringLiteral(CUTLOOM_HOST_EXE); }

// Runs an X tool and returns its standard output.
QString tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(1000);
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (done()) {
            return true;
        }
        QTest::qWait(50);
    }
    return done();
}

struct XWindow {
    QString id;
    QRect geometry;  // absolute
    bool viewable = false;
};

XWindow windowInfo(const QString& id) {
    XWindow w;
    w.id = id;
    const QString info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    const auto number = [&](const char* label) {
        const auto m = QRegularExpression(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    w.geometry = QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
    w.viewable = info.contains(QLatin1String("Map State: IsViewable"));
    return w;
}

// A picture of the whole screen, kept under CUTLOOM_KEEP_SCREENSHOTS when that is set.
QImage screenshot(const TempDir& dir, const QString& name) {
    const QString shot = dir.filePath(name + QStringLiteral(".png"));
    tool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
    const QString keep = qEnvironmentVariable("CUTLOOM_KEEP_SCREENSHOTS");
    if (!keep.isEmpty()) {
        const QString kept = QDir(keep).filePath(name + QStringLiteral(".png"));
        QFile::remove(kept);
        QFile::copy(shot, kept);
    }
    return QImage(shot).convertToFormat(QImage::Format_RGB32);
}

// The box of the pixels within `tolerance` of `colour` on every channel, and how many there are.
std::pair<QRect, int> colourBox(const QImage& image, const QColor& colour, int tolerance) {
    QRect box;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            if (std::abs(qRed(p) - colour.red()) <= tolerance && std::abs(qGreen(p) - colour.green()) <= tolerance &&
                std::abs(qBlue(p) - colour.blue()) <= tolerance) {
                box = box.united(QRect(x, y, 1, 1));
                ++count;
            }
        }
    }
    return {box, count};
}

// A press at `from`, the pointer moved to `to` in small steps, and the release there.
void mouseDrag(const QPoint& from, const QPoint& to) {
    QStringList args{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                     QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousedown"), QStringLiteral("1")};
    const int steps = 12;
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        args << QStringLiteral("sleep") << QStringLiteral("0.04") << QStringLiteral("mousemove") << QString::number(p.x())
             << QString::number(p.y());
    }
    args << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mouseup") << QStringLiteral("1");
    tool(QStringLiteral("xdotool"), args);
}

// The desktop: openbox always, trayer on request; the host with a private HOME.
struct Desktop {
    TempDir home;
    QProcess wm;
    QProcess trayer;
    QProcess host;

    explicit Desktop(bool withTray) {
        wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        spinUntil([] { return tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                              .contains(QLatin1String("window id")); });
        if (withTray) {
            trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("bottom")});
            spinUntil([] { return tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--classname"),
                                                                   QStringLiteral("panel")})
                                      .trimmed()
                                      .size() > 0; });
        }
    }
    ~Desktop() {
        for (QProcess* p : {&host, &trayer, &wm}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000)) {
                    p->kill();
                    p->waitForFinished(1000);
                }
            }
        }
    }
    QString support() const { return home.filePath(QStringLiteral(".local/share/Velmora Digital/Clipvane")); }
    QString log() const {
        QFile f(support() + QStringLiteral("/logs/cutloom-") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                QStringLiteral(".log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The system language of the runs, when a case chooses one.
    QString localeName;
    QString timeZone;
    // Further variables of the runs (tool paths, the player's audio output).
    QHash<QString, QString> extra;
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        if (!localeName.isEmpty()) {
            env.insert(QStringLiteral("LC_ALL"), localeName);
            env.insert(QStringLiteral("LANG"), localeName);
        }
        if (!timeZone.isEmpty()) {
            env.insert(QStringLiteral("TZ"), timeZone);
        }
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it) {
            env.insert(it.key(), it.value());
        }
        return env;
    }
    void start(const QStringList& args, QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel) {
        host.setProcessEnvironment(environment());
        host.setProcessChannelMode(channels);
        host.start(hostExe(), args);
    }
    bool started() {
        return spinUntil([this] { return log().contains(QLatin1String("Clipvane starting")) && !appWindows().isEmpty(); });
    }
    // The host's windows (class "cutloom"): the main window, the tray icon, open menus.
    QList<XWindow> appWindows() const {
        QList<XWindow> windows;
        const QStringList ids = tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--classname"),
                                                                 QStringLiteral("cutloom")})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            windows.append(windowInfo(id));
        }
        return windows;
    }
    // The main window: the largest of the host's windows.
    XWindow mainWindow() const {
        XWindow best;
        for (const XWindow& w : appWindows()) {
            if (w.geometry.width() * w.geometry.height() > best.geometry.width() * best.geometry.height()) {
                best = w;
            }
        }
        return best;
    }
    // The tray icon: the host's window inside trayer's panel at the bottom edge.
    std::optional<XWindow> trayIcon() const {
        for (const XWindow& w : appWindows()) {
            if (w.viewable && w.geometry.width() <= 64 && w.geometry.top() >= 1000) {
                return w;
            }
        }
        return std::nullopt;
    }
    // Right-clicks the tray icon and returns the menu that opens.
    std::optional<XWindow> openTrayMenu() {
        const auto icon = trayIcon();
        if (!icon) {
            return std::nullopt;
        }
        const QList<XWindow> before = appWindows();
        const QPoint c = icon->geometry.center();
        tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(c.x()), QString::number(c.y()),
                                         QStringLiteral("click"), QStringLiteral("3")});
        std::optional<XWindow> menu;
        spinUntil([&] {
            for (const XWindow& w : appWindows()) {
                const bool known = std::any_of(before.begin(), before.end(), [&](const XWindow& b) { return b.id == w.id && b.viewable; });
                if (w.viewable && !known && w.geometry.height() > 40 && w.geometry.width() < 600) {
                    menu = w;
                    return true;
                }
            }
            return false;
        });
        return menu;
    }
    void clickAt(const QPoint& p) {
        tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                                         QStringLiteral("click"), QStringLiteral("1")});
    }
    // Keys typed into the main window (activated first).
    void key(const QString& keys) const {
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), mainWindow().id});
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    }
};

// The reel of the preview cases: one teal clip (320 × 240, 3 s, with a tone) on the main track and
// a magenta square image (x 0.5, y 0.35, 40 % of the width) over it on an overlay track, in a 9:16
// video reel; beside it an empty video reel of the same project. The editor of `open` (the teal
// reel unless the empty one is asked for) is the route of a previous run that did not end cleanly,
// so the start offers to reopen it. Cropped to the centre, the teal picture fills the frame.
struct CanvasReel {
    static inline const QColor teal{0x20, 0xA0, 0x90};
    static inline const QColor magenta{0xFF, 0x00, 0xFF};
    QString projectId, reelId, emptyReelId, assetId;
};

std::optional<CanvasReel> seedCanvasReel(Desktop& desktop, bool openEmpty = false,
                                         const QString& locale = QStringLiteral("en"), bool centreCrop = false) {
    const QString support = desktop.support();
    if (!QDir().mkpath(support + QStringLiteral("/models")) ||
        !writeSyntheticWhisperModel(support + QStringLiteral("/models/ggml-base.bin"))) {
        return std::nullopt;
    }
    const QString clip = desktop.home.filePath(QStringLiteral("teal.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), QStringLiteral("color=c=0x20A090:s=320x240:r=25:d=3"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=3"),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), clip});
    if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) return std::nullopt;
    QImage square(200, 200, QImage::Format_RGB32);
    square.fill(CanvasReel::magenta);
    const QString imagePath = desktop.home.filePath(QStringLiteral("magenta.png"));
    if (!square.save(imagePath)) return std::nullopt;

    CanvasReel reel;
    cutloom::AppDatabase db(support + QStringLiteral("/cutloom.sqlite"));
    cutloom::SettingsRepository settings(&db);
    for (const char* key : {"onboarding_done", "language_chosen", "setup_done"}) {
        await(settings.put(QString::fromLatin1(key), QStringLiteral("true")));
    }
    await(settings.put(QStringLiteral("locale"), locale));
    cutloom::ProjectRepository projects(&db);
    const cutloom::Project project = await(projects.createProject(QStringLiteral("Canvas"), desktop.home.filePath(QStringLiteral("work"))));
    reel.projectId = project.id;
    const cutloom::MediaAsset asset = await(projects.addAsset({.localPath = clip, .projectId = project.id, .sourceRef = clip,
                                                               .sourceType = QStringLiteral("local"), .title = QStringLiteral("teal")}));
    reel.assetId = asset.id;
    await(projects.updateAsset(asset.id, cutloom::MediaAssetsCompanion{.durationMs = 3000, .width = 320, .height = 240,
                                                                       .hasAudio = true}));
    cutloom::ReelRepository reels(&db);
    cutloom::ReelDraft draft = await(reels.createReel(project.id, QStringLiteral("Canvas reel"), cutloom::ReelAspect::portrait9x16,
                                                      cutloom::ReelKind::video));
    draft.segments = {cutloom::ReelSegment{.id = QStringLiteral("s1"), .assetId = asset.id, .startMs = 0, .endMs = 3000}};
    if (centreCrop) draft.reframe = cutloom::ReframeMode::center;
    cutloom::ReelDocument document;
    cutloom::TimelineTrack overlays;
    overlays.id = QStringLiteral("v1");
    overlays.kind = cutloom::TrackKind::video;
    document.tracks = {overlays};
    cutloom::ImageClip image;
    image.id = QStringLiteral("img1");
    image.path = imagePath;
    image.trackId = QStringLiteral("v1");
    image.startMs = 0;
    image.endMs = 3000;
    image.x = 0.5;
    image.y = 0.35;
    image.width = 0.4;
    document.images = {image};
    await(reels.saveEdit(draft, document));
    reel.reelId = draft.id;
    const cutloom::ReelDraft empty = await(reels.createReel(project.id, QStringLiteral("Empty reel"), cutloom::ReelAspect::portrait9x16,
                                                            cutloom::ReelKind::video));
    reel.emptyReelId = empty.id;
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"),
                           cutloom::reelEditorPath(project.id, openEmpty ? reel.emptyReelId : reel.reelId).toUtf8());
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
    return reel;
}

// The reel's edit as the database holds it.
cutloom::ReelDocument storedDocument(const Desktop& desktop, const QString& reelId) {
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    return await(cutloom::ReelRepository(&db).loadReelDocument(reelId));
}

std::optional<cutloom::ReelDraft> storedDraft(const Desktop& desktop, const QString& reelId) {
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    return await(cutloom::ReelRepository(&db).loadDraft(reelId));
}

// Starts the host on the seeded desktop, takes the offer to reopen the editor and waits until the
// reel is loaded.
bool openEditor(Desktop& desktop, const QString& reelId) {
    desktop.extra.insert(QStringLiteral("CUTLOOM_WHISPER"), depsDir() + QStringLiteral("/bin/whisper-cli"));
    desktop.extra.insert(QStringLiteral("CUTLOOM_MPV_AO"), QStringLiteral("null"));
    desktop.start({});
    if (!desktop.started() || !spinUntil([&] { return desktop.mainWindow().viewable; })) return false;
    if (!spinUntil([&] { return desktop.log().contains(QLatin1String("previous run did not end cleanly")); })) return false;
    QTest::qWait(500);
    desktop.key(QStringLiteral("Return"));
    return spinUntil([&] { return desktop.log().contains(QStringLiteral("editor opened reel ") + reelId); });
}

// Writes the host's log beside the kept screenshots.
void keepLog(const Desktop& desktop, const QString& name) {
    const QString keep = qEnvironmentVariable("CUTLOOM_KEEP_SCREENSHOTS");
    if (keep.isEmpty()) return;
    QFile log(QDir(keep).filePath(name + QStringLiteral(".log")));
    if (log.open(QIODevice::WriteOnly)) log.write(desktop.log().toUtf8());
}
}  // namespace

class TestHostDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowUnderAWindowManager() {
        Desktop desktop(true);
        desktop.start({});
        QVERIFY2(desktop.started(), qPrintable(desktop.log()));
        QVERIFY(spinUntil([&] { return desktop.mainWindow().viewable && desktop.mainWindow().geometry.width() == 1360; }));
        const XWindow main = desktop.mainWindow();
        QCOMPARE(main.geometry.size(), QSize(1360, 860));
        // Centred on the 1920 × 1080 screen.
        QCOMPARE(main.geometry.topLeft(), QPoint((1920 - 1360) / 2, (1080 - 860) / 2));
        const QString hints = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), main.id, QStringLiteral("WM_NORMAL_HINTS"),
                                                             QStringLiteral("_NET_WM_NAME")});
        QVERIFY2(hints.contains(QLatin1String("program specified minimum size: 1100 by 700")), qPrintable(hints));
        QVERIFY2(hints.contains(QLatin1String("_NET_WM_NAME(UTF8_STRING) = \"Clipvane\"")), qPrintable(hints));
        // The window manager lists it under its title.
        QVERIFY(tool(QStringLiteral("wmctrl"), {QStringLiteral("-l")}).contains(QRegularExpression(QStringLiteral(" Clipvane\\n"))));
        QVERIFY(!desktop.log().contains(QLatin1String("tray unavailable")));
    }

    void hiddenStaysHiddenUntilTheTrayOpensIt() {
        Desktop desktop(true);
        desktop.start({QStringLiteral("--hidden")});
        QVERIFY2(desktop.started(), qPrintable(desktop.log()));
        QVERIFY(spinUntil([&] { return desktop.trayIcon().has_value(); }));
        QTest::qWait(1500);  // the first frames have long been drawn
        QVERIFY(!desktop.mainWindow().viewable);
        const auto menu = desktop.openTrayMenu();
        QVERIFY(menu.has_value());
        // Open, schedule, a separator, quit: the first item opens the window.
        desktop.clickAt(QPoint(menu->geometry.center().x(), menu->geometry.top() + 12));
        QVERIFY(spinUntil([&] { return desktop.mainWindow().viewable; }));
        QCOMPARE(desktop.mainWindow().geometry.size(), QSize(1360, 860));
    }

    void hiddenWithoutATrayShowsTheWindow() {
        Desktop desktop(false);
        desktop.start({QStringLiteral("--hidden")});
        QVERIFY2(desktop.started(), qPrintable(desktop.log()));
        QVERIFY(spinUntil([&] { return desktop.log().contains(QLatin1String("tray unavailable")); }));
        QVERIFY(spinUntil([&] { return desktop.mainWindow().viewable; }));
    }

    void closeHidesToTrayAndQuitEnds() {
        Desktop desktop(true);
        desktop.start({});
        QVERIFY2(desktop.started(), qPrintable(desktop.log()));
        QVERIFY(spinUntil([&] { return desktop.mainWindow().viewable && desktop.trayIcon().has_value(); }));
        const QString id = desktop.mainWindow().id;
        tool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), id});
        QVERIFY(spinUntil([&] { return !windowInfo(id).viewable; }));
        QTest::qWait(300);
        QCOMPARE(desktop.host.state(), QProcess::Running);
        QVERIFY(QFileInfo::exists(desktop.support() + QStringLiteral("/session.lock")));

        const auto menu = desktop.openTrayMenu();
        QVERIFY(menu.has_value());
        desktop.clickAt(QPoint(menu->geometry.center().x(), menu->geometry.bottom() - 12));
        QVERIFY(desktop.host.waitForFinished(30000));
        QCOMPARE(desktop.host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(desktop.host.exitCode(), 0);
        QVERIFY(!QFileInfo::exists(desktop.support() + QStringLiteral("/session.lock")));
    }

    void corruptDatabaseShowsAMessageBox() {
        Desktop desktop(false);
        desktop.localeName = QStringLiteral("en_GB.UTF-8");
        desktop.timeZone = QStringLiteral("Europe/London");
        QByteArray garbage;
        for (int i = 0; i < 128; ++i) {
            garbage += "this is not an SQLite database\n";
        }
        const QString file = desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/cutloom.sqlite"), garbage);
        desktop.start({}, QProcess::SeparateChannels);
        const auto en = cutloom::lookupAppLocalizations(QStringLiteral("en"));

        // The box: the program's one viewable window, titled with the catalogue's title.
        XWindow box;
        QVERIFY2(spinUntil([&] {
                     const QStringList ids = tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                                              QStringLiteral("--name"), en->startupFailedTitle()})
                                                 .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                     for (const QString& id : ids) {
                         box = windowInfo(id);
                         if (box.viewable && box.geometry.width() > 100) {
                             return true;
                         }
                     }
                     return false;
                 }),
                 qPrintable(desktop.log()));
        QCOMPARE(desktop.host.state(), QProcess::Running);
        // Nothing else of the program is on screen, and the start is already undone while the box
        // waits for the user.
        for (const XWindow& w : desktop.appWindows()) {
            QVERIFY2(!w.viewable || w.id == box.id || w.geometry.width() < 1000, qPrintable(w.id));
        }
        QVERIFY(!QFileInfo::exists(desktop.support() + QStringLiteral("/session.lock")));

        // What it says: Ctrl+C copies the whole message.
        QGuiApplication::clipboard()->clear();
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), box.id});
        QString copied;
        QVERIFY(spinUntil([&] {
            tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+c")});
            QTest::qWait(200);
            copied = QGuiApplication::clipboard()->text();
            return !copied.isEmpty();
        }, 10000));
        QVERIFY2(copied.contains(en->startupDatabaseUnusable(file)), qPrintable(copied));
        QVERIFY2(copied.contains(en->startupReasonDamaged()), qPrintable(copied));
        QVERIFY2(copied.startsWith(en->startupFailedTitle()), qPrintable(copied));
        QVERIFY2(copied.contains(QStringLiteral("file is not a database")), qPrintable(copied));

        // A picture of it, for the eye; it must at least hold more than one colour.
        const QString shot = desktop.home.filePath(QStringLiteral("startup-failure.png"));
        tool(QStringLiteral("import"), {QStringLiteral("-window"), box.id, shot});
        const QImage image(shot);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), box.geometry.size());
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) {
                colours.insert(image.pixel(x, y));
            }
        }
        QVERIFY(colours.size() > 10);
        const QString keep = qEnvironmentVariable("CUTLOOM_KEEP_SCREENSHOTS");
        if (!keep.isEmpty()) {
            QFile::remove(QDir(keep).filePath(QStringLiteral("startup-failure.png")));
            QFile::copy(shot, QDir(keep).filePath(QStringLiteral("startup-failure.png")));
        }

        // Its one button ends the run with exit code 1.
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), box.id});
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(desktop.host.waitForFinished(10000));
        QCOMPARE(desktop.host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(desktop.host.exitCode(), 1);
        QVERIFY(QString::fromUtf8(desktop.host.readAllStandardError()).contains(en->startupDatabaseUnusable(file)));
        QCOMPARE(desktop.home.readFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/cutloom.sqlite")), garbage);
    }

    void secondStartShowsTheRunningWindow() {
        Desktop desktop(true);
        desktop.start({QStringLiteral("--hidden")});
        QVERIFY2(desktop.started(), qPrintable(desktop.log()));
        QVERIFY(spinUntil([&] { return desktop.trayIcon().has_value(); }));
        QTest::qWait(1000);
        QVERIFY(!desktop.mainWindow().viewable);

        QProcess second;
        second.setProcessEnvironment(desktop.environment());
        second.start(hostExe(), {});
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        // The running copy's window comes up, in front and active, like the tray's "open".
        QVERIFY(spinUntil([&] { return desktop.mainWindow().viewable; }));
        const XWindow main = desktop.mainWindow();
        QCOMPARE(main.geometry.size(), QSize(1360, 860));
        QVERIFY(spinUntil([&] {
            return tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed().toLongLong() == main.id.toLongLong(nullptr, 0);
        }, 10000));
        // One window, one tray icon: nothing of the second start stayed.
        int windows = 0;
        int icons = 0;
        for (const XWindow& w : desktop.appWindows()) {
            if (w.viewable && w.geometry.width() >= 1000) {
                ++windows;
            }
            if (w.viewable && w.geometry.width() <= 64 && w.geometry.top() >= 1000) {
                ++icons;
            }
        }
        QCOMPARE(windows, 1);
        QCOMPARE(icons, 1);
        QCOMPARE(desktop.log().count(QStringLiteral("Clipvane starting")), 1);
        QCOMPARE(desktop.host.state(), QProcess::Running);
    }

    // A desktop logout (SIGTERM) 100 ms after an edit, well inside the editor's 600 ms autosave
    // delay: the page goes before the database closes, so the edit is written all the same.
    void editorEditSurvivesATerminate() {
        Desktop desktop(false);
        const QString support = desktop.support();
        QVERIFY(QDir().mkpath(support + QStringLiteral("/models")));
        QVERIFY(writeSyntheticWhisperModel(support + QStringLiteral("/models/ggml-base.bin")));
        const QString clip = makeClip(desktop.home.path(), QStringLiteral("clip"), ClipSpec{.durationMs = 3000});
        QVERIFY(!clip.isEmpty());
        QString reelId;
        {
            cutloom::AppDatabase db(support + QStringLiteral("/cutloom.sqlite"));
            cutloom::SettingsRepository settings(&db);
            for (const char* key : {"onboarding_done", "language_chosen", "setup_done"}) {
                await(settings.put(QString::fromLatin1(key), QStringLiteral("true")));
            }
            await(settings.put(QStringLiteral("locale"), QStringLiteral("en")));
            cutloom::ProjectRepository projects(&db);
            const cutloom::Project project = await(projects.createProject(QStringLiteral("Quit"), desktop.home.filePath(QStringLiteral("work"))));
            const cutloom::MediaAsset asset = await(projects.addAsset({.localPath = clip, .projectId = project.id, .sourceRef = clip,
                                                                       .sourceType = QStringLiteral("local"), .title = QStringLiteral("clip")}));
            await(projects.updateAsset(asset.id, cutloom::MediaAssetsCompanion{.durationMs = 3000, .width = 320, .height = 240,
                                                                               .hasAudio = true}));
            cutloom::ReelRepository reels(&db);
            cutloom::ReelDraft draft = await(reels.createReel(project.id, QStringLiteral("Quit reel"), cutloom::ReelAspect::portrait9x16,
                                                              cutloom::ReelKind::video));
            draft.segments = {cutloom::ReelSegment{.id = QStringLiteral("s1"), .assetId = asset.id, .startMs = 0, .endMs = 3000}};
            await(reels.saveDraft(draft));
            reelId = draft.id;
            // The previous run "crashed" in the editor: the start offers to reopen it.
            desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"),
                                   cutloom::reelEditorPath(project.id, reelId).toUtf8());
            desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
        }
        desktop.extra.insert(QStringLiteral("CUTLOOM_WHISPER"), depsDir() + QStringLiteral("/bin/whisper-cli"));
        desktop.extra.insert(QStringLiteral("CUTLOOM_MPV_AO"), QStringLiteral("null"));
        desktop.start({});
        QVERIFY2(desktop.started(), qPrintable(desktop.log()));
        QVERIFY(spinUntil([&] { return desktop.mainWindow().viewable; }));
        const QString id = desktop.mainWindow().id;
        const auto key = [&](const QString& keys) {
            tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
            tool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
        };
        // Reopen the editor (the dialog's default button), then wait until the reel is loaded.
        QVERIFY(spinUntil([&] { return desktop.log().contains(QLatin1String("previous run did not end cleanly")); }));
        QTest::qWait(500);
        key(QStringLiteral("Return"));
        QVERIFY2(spinUntil([&] { return desktop.log().contains(QStringLiteral("editor opened reel ") + reelId); }),
                 qPrintable(desktop.log()));
        QTest::qWait(800);
        // One second on (Shift+Right: 30 frames), split there, and end the session at once.
        key(QStringLiteral("shift+Right"));
        QTest::qWait(500);
        key(QStringLiteral("s"));
        // Well inside the 600 ms autosave, with room for a busy machine to take the key first.
        QTest::qWait(250);
        desktop.host.terminate();
        QVERIFY(desktop.host.waitForFinished(20000));
        QCOMPARE(desktop.host.exitCode(), 0);

        cutloom::AppDatabase db(support + QStringLiteral("/cutloom.sqlite"));
        const std::optional<cutloom::ReelDraft> stored = await(cutloom::ReelRepository(&db).loadDraft(reelId));
        QVERIFY(stored.has_value());
        QCOMPARE(int(stored->segments.size()), 2);
        // The cut is where the player stood after the step (the frame nearest one second).
        const qint64 cut = stored->segments[0].endMs;
        QVERIFY2(cut > 900 && cut <= 1000, qPrintable(QString::number(cut)));
        QCOMPARE(stored->segments[1].startMs, cut);
        QCOMPARE(stored->segments[1].endMs, 3000);
    }

    // A video reel of one teal clip with a magenta image over it: the preview shows both; dragging
    // the image with the mouse moves it, dragging its corner scales it, and each drag is one undo
    // step (Ctrl+Z), all written to the database by the autosave. Its rotation handle, turned a
    // quarter round the image's centre, shows the angle above the box while held and stores 90°.
    void editorPreviewMovesAndScalesAnOverlay() {
        Desktop desktop(false);
        const std::optional<CanvasReel> reel = seedCanvasReel(desktop);
        QVERIFY(reel.has_value());
        const QColor teal = CanvasReel::teal;
        const QColor magenta = CanvasReel::magenta;
        const QString reelId = reel->reelId;
        const auto storedImage = [&]() -> std::optional<cutloom::ImageClip> {
            const cutloom::ReelDocument d = storedDocument(desktop, reelId);
            if (d.images.empty()) return std::nullopt;
            return d.images.front();
        };
        QVERIFY2(openEditor(desktop, reelId), qPrintable(desktop.log()));
        const auto key = [&](const QString& keys) { desktop.key(keys); };

        // The preview shows the reel: the teal picture with the magenta image on it.
        QImage shot;
        std::pair<QRect, int> image, picture;
        const bool shown = spinUntil([&] {
                     shot = screenshot(desktop.home, QStringLiteral("editor-preview"));
                     image = colourBox(shot, magenta, 40);
                     picture = colourBox(shot, teal, 40);
                     return image.second > 2000 && picture.second > 20000;
                 }, 20000);
        keepLog(desktop, QStringLiteral("editor-preview"));
        QVERIFY2(shown, qPrintable(QStringLiteral("magenta %1 px, teal %2 px").arg(image.second).arg(picture.second)));
        // The image stands inside the picture, in its upper half.
        QVERIFY(picture.first.contains(image.first.center()));
        QVERIFY(image.first.center().y() < picture.first.center().y());
        // The source picture spans the frame's width (it is at least as wide as 9:16).
        const int frameWidth = picture.first.width();
        const double frameHeight = frameWidth * 16.0 / 9.0;
        const QRect before = image.first;
        // 40 % of the frame's width, square.
        QVERIFY2(std::abs(before.width() - 0.4 * frameWidth) < 4, qPrintable(QString::number(before.width())));

        // Drag the image by its middle: down and to the right.
        const QPoint shift(frameWidth / 6, int(std::lround(frameHeight / 8)));
        mouseDrag(before.center(), before.center() + shift);
        std::optional<cutloom::ImageClip> moved;
        QVERIFY(spinUntil([&] {
            moved = storedImage();
            return moved && moved->x > 0.55;
        }, 10000));
        QVERIFY2(std::abs(moved->x - (0.5 + shift.x() / double(frameWidth))) < 0.02, qPrintable(QString::number(moved->x)));
        QVERIFY2(std::abs(moved->y - (0.35 + shift.y() / frameHeight)) < 0.02, qPrintable(QString::number(moved->y)));
        QCOMPARE(moved->width, 0.4);

        // Its bottom right corner handle, dragged outwards, scales it.
        QRect afterMove;
        QVERIFY(spinUntil([&] {
            afterMove = colourBox(screenshot(desktop.home, QStringLiteral("editor-preview-moved")), magenta, 40).first;
            return std::abs(afterMove.center().x() - (before.center().x() + shift.x())) < 12;
        }, 5000));
        mouseDrag(afterMove.bottomRight(), afterMove.bottomRight() + QPoint(frameWidth / 8, frameWidth / 8));
        std::optional<cutloom::ImageClip> scaled;
        QVERIFY(spinUntil([&] {
            scaled = storedImage();
            return scaled && scaled->width > 0.45;
        }, 10000));
        screenshot(desktop.home, QStringLiteral("editor-preview-scaled"));

        // One Ctrl+Z takes back the whole corner drag, the next one the whole move.
        key(QStringLiteral("ctrl+z"));
        std::optional<cutloom::ImageClip> undone;
        QVERIFY(spinUntil([&] {
            undone = storedImage();
            return undone && undone->width == 0.4;
        }, 10000));
        QCOMPARE(undone->x, moved->x);
        QCOMPARE(undone->y, moved->y);
        key(QStringLiteral("ctrl+z"));
        QVERIFY(spinUntil([&] {
            undone = storedImage();
            return undone && undone->x == 0.5;
        }, 10000));
        QCOMPARE(undone->y, 0.35);
        QCOMPARE(undone->width, 0.4);
        QRect back;
        QVERIFY(spinUntil([&] {
            back = colourBox(screenshot(desktop.home, QStringLiteral("editor-preview-undone")), magenta, 40).first;
            return std::abs(back.center().x() - before.center().x()) < 6 && std::abs(back.width() - before.width()) < 6;
        }, 5000));

        // The rotation handle: a white circle 26 px below the selected image's lower edge.
        const QPointF centre((back.left() + back.right() + 1) / 2.0, (back.top() + back.bottom() + 1) / 2.0);
        const double radius = back.height() / 2.0 + 26;
        const QPoint handle = (centre + QPointF(0, radius)).toPoint();
        const QImage held = screenshot(desktop.home, QStringLiteral("editor-rotate-before"));
        QVERIFY2(colourBox(held.copy(QRect(handle - QPoint(6, 6), QSize(13, 13))), Qt::white, 40).second > 40,
                 "no rotation handle under the image");
        // Pressed there and carried a quarter turn round the image's centre, three degrees past it.
        tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(handle.x()), QString::number(handle.y()),
                                         QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousedown"),
                                         QStringLiteral("1")});
        QStringList arc;
        const int steps = 12;
        for (int i = 1; i <= steps; ++i) {
            const double angle = (90.0 + 93.0 * i / steps) * M_PI / 180.0;
            const QPoint p = (centre + radius * QPointF(std::cos(angle), std::sin(angle))).toPoint();
            arc << QStringLiteral("sleep") << QStringLiteral("0.04") << QStringLiteral("mousemove") << QString::number(p.x())
                << QString::number(p.y());
        }
        tool(QStringLiteral("xdotool"), arc);
        QTest::qWait(500);  // the picture follows the pointer at its frame rate
        // While held, the angle stands in a dark pill with white text above the box (over the black
        // band above the fitted picture, its white text is what shows).
        const QRect above(int(centre.x()) - 30, back.top() - 50, 61, 38);
        const QImage turning = screenshot(desktop.home, QStringLiteral("editor-rotating"));
        int changed = 0;
        for (int y = above.top(); y <= above.bottom(); ++y) {
            for (int x = above.left(); x <= above.right(); ++x) {
                const QRgb a = held.pixel(x, y);
                const QRgb b = turning.pixel(x, y);
                if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 90) ++changed;
            }
        }
        const int white = colourBox(turning.copy(above), Qt::white, 60).second;
        tool(QStringLiteral("xdotool"), {QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mouseup"), QStringLiteral("1")});
        QVERIFY2(changed > 40 && white > 15 && colourBox(held.copy(above), Qt::white, 60).second == 0, qPrintable(QStringLiteral("%1 px changed, %2 white").arg(changed).arg(white)));
        // Let go 93° round, it is stored snapped to a quarter turn.
        std::optional<cutloom::ImageClip> rotated;
        QVERIFY(spinUntil([&] {
            rotated = storedImage();
            return rotated && rotated->rotation != 0;
        }, 10000));
        QCOMPARE(rotated->rotation, 90.0);
        QCOMPARE(rotated->x, 0.5);
        QCOMPARE(rotated->width, 0.4);
        screenshot(desktop.home, QStringLiteral("editor-rotated"));
    }

    // The format button of the transport bar opens the reel's format menu: 16:9 chosen from it with
    // the keyboard makes the reel and its picture wide, and Ctrl+Z takes it back. The tune button
    // above the level meter opens the mixer under the preview, whose main fader dragged with the
    // mouse changes the source volume as one undo step.
    void editorFormatMenuAndMixer() {
        Desktop desktop(false);
        const std::optional<CanvasReel> reel = seedCanvasReel(desktop, false, QStringLiteral("en"), true);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        QImage shot;
        QRect picture;
        QVERIFY(spinUntil([&] {
            shot = screenshot(desktop.home, QStringLiteral("format-before"));
            picture = colourBox(shot, CanvasReel::teal, 40).first;
            return picture.width() > 150;
        }, 20000));
        keepLog(desktop, QStringLiteral("format"));
        // The window's client area sits where the window manager put it; the editor's controls are
        // laid out from there (the library, the preview column with its level strip, the properties).
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        const QPoint formatButton = origin + QPoint(952, 552);
        const QPoint mixerToggle = origin + QPoint(988, 76);
        // Both controls draw light glyphs on the dark column.
        const auto glyphAt = [](const QImage& image, const QPoint& at) {
            int light = 0;
            for (int y = -10; y <= 10; ++y)
                for (int x = -10; x <= 10; ++x)
                    if (qGray(image.pixel(at + QPoint(x, y))) > 150) ++light;
            return light;
        };
        QVERIFY2(glyphAt(shot, formatButton) > 15, "no format button");
        QVERIFY2(glyphAt(shot, mixerToggle) > 15, "no mixer button");
        QVERIFY2(picture.height() > picture.width() * 1.5, "the picture is not upright at 9:16");

        desktop.clickAt(formatButton);
        QTest::qWait(600);
        screenshot(desktop.home, QStringLiteral("format-menu"));
        // The menu's entries: the aspect header, then 9:16, 1:1, 4:5, 16:9.
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                                         QStringLiteral("Down"), QStringLiteral("Return")});
        QVERIFY(spinUntil([&] {
            const auto d = storedDraft(desktop, reel->reelId);
            return d && d->aspect == cutloom::ReelAspect::landscape16x9;
        }, 10000));
        QRect wide;
        QVERIFY(spinUntil([&] {
            wide = colourBox(screenshot(desktop.home, QStringLiteral("format-wide")), CanvasReel::teal, 40).first;
            return wide.width() > wide.height() * 1.5;
        }, 5000));
        QVERIFY(std::abs(wide.center().x() - picture.center().x()) < 8);
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY(spinUntil([&] {
            const auto d = storedDraft(desktop, reel->reelId);
            return d && d->aspect == cutloom::ReelAspect::portrait9x16;
        }, 10000));

        // The mixer (220 px high) opens under the picture, which gets shorter by as much.
        desktop.clickAt(mixerToggle);
        QRect above;
        QVERIFY(spinUntil([&] {
            above = colourBox(screenshot(desktop.home, QStringLiteral("mixer-open")), CanvasReel::teal, 40).first;
            return above.height() < picture.height() - 150;
        }, 5000));
        // The main strip's fader knob stands at 0 dB; pushed up it raises the source volume.
        const QPoint fader = origin + QPoint(656, 404);
        // (the knob, with the fader's pink fill under it)
        QVERIFY2(colourBox(screenshot(desktop.home, QStringLiteral("mixer-fader")).copy(QRect(fader + QPoint(-4, 8), QSize(9, 12))),
                           QColor(0xFF, 0x73, 0x8C), 40)
                         .second > 10,
                 "no fader knob");
        mouseDrag(fader, fader - QPoint(0, 20));
        double gain = 1;
        QVERIFY(spinUntil([&] {
            gain = storedDocument(desktop, reel->reelId).mix.sourceVolume;
            return gain > 1.2;
        }, 10000));
        screenshot(desktop.home, QStringLiteral("mixer-raised"));
        // The whole drag is one step.
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY2(spinUntil([&] { return storedDocument(desktop, reel->reelId).mix.sourceVolume == 1.0; }, 10000),
                 qPrintable(QString::number(storedDocument(desktop, reel->reelId).mix.sourceVolume)));
    }

    // A reel without a cut shows the empty placeholder in place of the picture; the library's tile
    // dragged onto it with the mouse puts the asset on the main track.
    void emptyReelTakesALibraryDrop() {
        Desktop desktop(false);
        const std::optional<CanvasReel> reel = seedCanvasReel(desktop, true);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->emptyReelId), qPrintable(desktop.log()));
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        const QPoint tile = origin + QPoint(158, 131);
        const QPoint placeholder = origin + QPoint(813, 293);
        // The black box with the title, framed by a faint border, where the picture would be.
        QVERIFY(spinUntil([&] {
            const QImage shot = screenshot(desktop.home, QStringLiteral("empty-placeholder"));
            const auto [box, black] = colourBox(shot.copy(QRect(placeholder - QPoint(80, 150), QSize(161, 301))), Qt::black, 4);
            const int title = colourBox(shot.copy(QRect(placeholder - QPoint(80, 0), QSize(161, 20))), Qt::white, 30).second;
            return black > 20000 && title > 40;
        }, 10000));
        QVERIFY(storedDraft(desktop, reel->emptyReelId)->segments.empty());
        // A drag between windows of the drag-and-drop protocol: it starts once the pointer has
        // left the press by the drag distance, and the target needs a motion over it before the drop.
        QStringList drag{QStringLiteral("mousemove"), QString::number(tile.x()), QString::number(tile.y()), QStringLiteral("sleep"),
                         QStringLiteral("0.2"), QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int i = 1; i <= 8; ++i) {
            drag << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove") << QString::number(tile.x() + 2 * i)
                 << QString::number(tile.y());
        }
        drag << QStringLiteral("sleep") << QStringLiteral("0.4");
        const int steps = 20;
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = tile + (placeholder - tile) * i / steps;
            drag << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove") << QString::number(p.x())
                 << QString::number(p.y());
        }
        drag << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mousemove") << QString::number(placeholder.x() + 4)
             << QString::number(placeholder.y() + 4);
        tool(QStringLiteral("xdotool"), drag);
        QTest::qWait(300);
        screenshot(desktop.home, QStringLiteral("empty-hover"));
        tool(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
        std::optional<cutloom::ReelDraft> filled;
        QVERIFY(spinUntil([&] {
            filled = storedDraft(desktop, reel->emptyReelId);
            return filled && !filled->segments.empty();
        }, 10000));
        QCOMPARE(int(filled->segments.size()), 1);
        QCOMPARE(filled->segments.front().assetId, reel->assetId);
        // The placeholder gives way to the asset's teal picture.
        QVERIFY(spinUntil([&] {
            return colourBox(screenshot(desktop.home, QStringLiteral("empty-filled")), CanvasReel::teal, 40).second > 20000;
        }, 10000));
    }
    // The inspector as a user works it: the selected image shows its header, time range and
    // transform rows; a size drag is one undo step; "12,5" typed as X moves it; align left; the
    // keyframe diamond adds keyframes at the playhead, the keyframe section appears with the
    // second, and removing the last one leaves the image where it showed; a keyframe dragged in
    // the graph, ease out and apply to all; with nothing selected, a .cube chosen in the file
    // dialog is the reel's LUT, and Ctrl+Z brings back the old one.
    void editorInspectorEditsAnOverlay() {
        Desktop desktop(false);
        const std::optional<CanvasReel> reel = seedCanvasReel(desktop);
        QVERIFY(reel.has_value());
        const QString cube = desktop.home.filePath(QStringLiteral("warm.cube"));
        desktop.home.writeFile(QStringLiteral("warm.cube"),
                               "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
        {
            // The reel starts with another LUT, so that undo has one to bring back.
            cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
            cutloom::ReelRepository reels(&db);
            const std::optional<cutloom::ReelDraft> draft = await(reels.loadDraft(reel->reelId));
            QVERIFY(draft.has_value());
            cutloom::ReelDocument document = await(reels.loadReelDocument(reel->reelId));
            document.lutPath = desktop.home.filePath(QStringLiteral("old.cube"));
            await(reels.saveEdit(*draft, document));
        }
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        keepLog(desktop, QStringLiteral("inspector"));
        const QString reelId = reel->reelId;
        const auto stored = [&]() -> std::optional<cutloom::ImageClip> {
            const cutloom::ReelDocument d = storedDocument(desktop, reelId);
            if (d.images.empty()) return std::nullopt;
            return d.images.front();
        };
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        const auto at = [&](int x, int y) { return origin + QPoint(x, y); };
        const auto typeText = [&](const QString& text) {
            tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
        };
        // The white knob of a slider in the row at `y` of the pane.
        const auto knobIn = [&](const QImage& shot, int y) -> std::optional<QPoint> {
            const QRect row(at(1110, y - 6), QSize(130, 13));
            const auto [box, count] = colourBox(shot.copy(row), Qt::white, 12);
            if (count < 20) return std::nullopt;
            return row.topLeft() + box.center();
        };

        // Select the image on the preview: the pane shows its inspector.
        QRect image;
        QVERIFY(spinUntil([&] {
            image = colourBox(screenshot(desktop.home, QStringLiteral("inspector-start")), CanvasReel::magenta, 40).first;
            return image.width() > 80;
        }, 20000));
        desktop.clickAt(image.center());
        QImage shot;
        std::optional<QPoint> knob;
        QVERIFY(spinUntil([&] {
            shot = screenshot(desktop.home, QStringLiteral("inspector-image"));
            knob = knobIn(shot, 216);
            return knob.has_value();
        }, 10000));

        // The size slider dragged to the right: wider, and one Ctrl+Z takes the whole drag back.
        mouseDrag(*knob, *knob + QPoint(40, 0));
        std::optional<cutloom::ImageClip> clip;
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->width > 0.5;
        }, 10000));
        screenshot(desktop.home, QStringLiteral("inspector-sized"));
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->width == 0.4;
        }, 10000));

        // "12,5" typed as X: 12.5 px right of the centre of the 1080-px frame.
        desktop.clickAt(at(1186, 300));
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
        typeText(QStringLiteral("12,5"));
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->x != 0.5;
        }, 10000));
        QCOMPARE(clip->x, 0.5 + 12.5 / 1080);

        // Align left: its centre half its width from the left edge.
        desktop.clickAt(at(1046, 380));
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && std::abs(clip->x - 0.2) < 1e-9;
        }, 10000));
        screenshot(desktop.home, QStringLiteral("inspector-aligned"));

        // A keyframe at the playhead (0 ms); X typed there writes the keyframe; removing the only
        // keyframe leaves the image where it showed.
        const QPoint diamond = at(1306, 216);
        desktop.clickAt(diamond);
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->keyframes.size() == 1;
        }, 10000));
        desktop.clickAt(at(1186, 300));
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
        typeText(QStringLiteral("100"));
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->keyframes.size() == 1 && clip->keyframes.front().x != 0.2;
        }, 10000));
        QCOMPARE(clip->x, 0.2);
        screenshot(desktop.home, QStringLiteral("inspector-keyframed"));
        desktop.clickAt(diamond);
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->keyframes.empty();
        }, 10000));
        QCOMPARE(clip->x, 0.5 + 100.0 / 1080);

        // Keyframes at 0, 1 and 2 s (Shift+Right: one second on); the keyframe section comes with
        // the second.
        desktop.clickAt(diamond);
        for (int second = 1; second <= 2; ++second) {
            desktop.key(QStringLiteral("shift+Right"));
            QTest::qWait(400);
            screenshot(desktop.home, QStringLiteral("inspector-step") + QString::number(second));
            desktop.clickAt(diamond);
            QTest::qWait(800);
            screenshot(desktop.home, QStringLiteral("inspector-stepped") + QString::number(second));
            const bool added = spinUntil([&] {
                clip = stored();
                return clip && int(clip->keyframes.size()) == second + 1;
            }, 10000);
            QStringList times;
            if (!added) QTest::qWait(5000);
            clip = stored();
            for (const cutloom::Keyframe& k : clip->keyframes) times << QString::number(k.timeMs) + QLatin1Char('/') + QString::number(k.x);
            if (!added) screenshot(desktop.home, QStringLiteral("inspector-late"));

            QVERIFY2(added, qPrintable(times.join(QLatin1Char(' '))));
        }
        screenshot(desktop.home, QStringLiteral("inspector-keyframes"));

        // The transform section folded away by its header: the keyframe section comes into view.
        desktop.clickAt(at(1086, 181));
        QTest::qWait(600);
        screenshot(desktop.home, QStringLiteral("inspector-graph"));
        desktop.clickAt(at(1086, 218));
        QTest::qWait(600);
        screenshot(desktop.home, QStringLiteral("inspector-graph"));

        // Ease out on the current span (the one under the playhead: from 1 s to 2 s), then to every
        // span: all keyframes but the last ease out.
        desktop.clickAt(at(1196, 421));
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->keyframes.size() == 3 && clip->keyframes[1].easing.preset == cutloom::EasePreset::easeOut;
        }, 10000));
        QCOMPARE(clip->keyframes[0].easing.preset, cutloom::EasePreset::linear);
        desktop.clickAt(at(1088, 482));
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->keyframes[0].easing.preset == cutloom::EasePreset::easeOut;
        }, 10000));
        QCOMPARE(clip->keyframes[1].easing, cutloom::Easing::forPreset(cutloom::EasePreset::easeOut));
        QCOMPARE(clip->keyframes[2].easing.preset, cutloom::EasePreset::linear);
        screenshot(desktop.home, QStringLiteral("inspector-eased"));

        // The middle keyframe dragged in the graph (about 105 px a second): later, and one Ctrl+Z
        // takes the whole drag back.
        mouseDrag(at(1138, 330), at(1180, 330));
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->keyframes.size() == 3 && clip->keyframes[1].timeMs > 1200;
        }, 10000));
        QVERIFY2(clip->keyframes[1].timeMs < 1999, qPrintable(QString::number(clip->keyframes[1].timeMs)));
        screenshot(desktop.home, QStringLiteral("inspector-dragged"));
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->keyframes[1].timeMs == 1000;
        }, 10000));

        // Nothing selected (a click beside the picture): the reel's inspector.
        desktop.clickAt(at(776, 127));
        QTest::qWait(800);
        screenshot(desktop.home, QStringLiteral("inspector-reel"));

        // Its LUT button opens the file dialog; the generated .cube typed into it becomes the reel's
        // LUT, and Ctrl+Z brings back the old one.
        desktop.clickAt(at(1183, 155));
        QTest::qWait(1500);
        screenshot(desktop.home, QStringLiteral("inspector-lut-dialog"));
        typeText(cube);
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(spinUntil([&] { return storedDocument(desktop, reelId).lutPath == std::optional<QString>(cube); }, 10000));
        QTest::qWait(500);
        screenshot(desktop.home, QStringLiteral("inspector-lut"));
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY(spinUntil([&] {
            return storedDocument(desktop, reelId).lutPath == std::optional<QString>(desktop.home.filePath(QStringLiteral("old.cube")));
        }, 10000));
    }

};

CUTLOOM_TEST_MAIN(TestHostDesktop)
#include "tst_host_desktop.moc"
