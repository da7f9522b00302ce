#pragma once
// The real application on a real X desktop, as the desktop suites drive it: the X tools, screenshots,
// the desktop with its window manager and tray, and the reels and editor they open.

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
#include <QTemporaryFile>
#include <limits>

using namespace cutloom::test;

namespace {
inline QString hostExe() { return QStringLiteral(CUTLOOM_HOST_EXE); }

// Runs an X tool and returns its standard output.
inline QString tool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(5000 * testSlowdown())) {
        p.kill();
        p.waitForFinished(1000);
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline bool spinUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    const qint64 limit = qint64(timeoutMs) * testSlowdown();
    while (timer.elapsed() < limit) {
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

inline XWindow windowInfo(const QString& id) {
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
inline QImage screenshot(const TempDir& dir, const QString& name) {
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

// How many pixels of two equal-sized pictures differ by more than 24 on some channel.
inline int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return std::numeric_limits<int>::max();
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (std::abs(qRed(p[x]) - qRed(q[x])) > 24 || std::abs(qGreen(p[x]) - qGreen(q[x])) > 24 ||
                std::abs(qBlue(p[x]) - qBlue(q[x])) > 24) {
                ++count;
            }
        }
    }
    return count;
}

// A picture of `area` of the screen (all of it when `area` is not valid), kept nowhere; null when
// the grab failed.
inline QImage grabScreen(const QRect& area = QRect()) {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/grab-XXXXXX.png"));
    if (!file.open()) return QImage();
    file.close();
    QStringList args{QStringLiteral("-window"), QStringLiteral("root")};
    if (area.isValid()) {
        args << QStringLiteral("-crop")
             << QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.left()).arg(area.top());
    }
    tool(QStringLiteral("import"), args << file.fileName());
    return QImage(file.fileName()).convertToFormat(QImage::Format_RGB32);
}

// Waits until the screen (or `area` of it) has stopped changing: two pictures a moment apart that
// differ in fewer pixels than a blinking text caret. This stands for "the screen has followed the
// last key or click" where no single state tells it. False when it is still moving at the deadline
// (a playing preview): callers that only keep a picture may go on, checks must not.
inline bool screenStill(const QRect& area = QRect(), int timeoutMs = 10000) {
    const auto grab = [&] { return grabScreen(area); };
    QImage last = grab();
    return spinUntil([&] {
        QTest::qWait(120);
        const QImage next = grab();
        const bool still = differingPixels(last, next) < 60;
        last = next;
        return still;
    }, timeoutMs);
}

// The box of the pixels within `tolerance` of `colour` on every channel, and how many there are.
inline std::pair<QRect, int> colourBox(const QImage& image, const QColor& colour, int tolerance) {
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
inline void mouseDrag(const QPoint& from, const QPoint& to) {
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
        // The manager of a case before leaves its marks on the root window (the X server runs on
        // while this process is its client), and they would say the new one is ready before it is.
        for (const char* mark : {"_NET_SUPPORTING_WM_CHECK", "_NET_WORKAREA"}) {
            tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-remove"), QString::fromLatin1(mark)});
        }
        wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // Ready once it has given windows their room: a panel mapped before that is taken on
        // without its strut, and on a busy machine the manager's first sign comes well before.
        spinUntil([] {
            const QString root = tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK"),
                                                                QStringLiteral("_NET_WORKAREA")});
            return root.contains(QLatin1String("window id")) && root.contains(QLatin1String("_NET_WORKAREA(CARDINAL)"));
        });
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
    // A busy desktop can leave an X tool without an answer: ask again, for a few seconds.
    XWindow mainWindow() const {
        XWindow best;
        spinUntil([&] {
            best = XWindow();
            for (const XWindow& w : appWindows()) {
                if (w.geometry.width() * w.geometry.height() > best.geometry.width() * best.geometry.height()) {
                    best = w;
                }
            }
            return best.geometry.width() > 0 && best.geometry.left() >= 0 && best.geometry.top() >= 0;
        }, 5000);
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
        const auto rightClick = [&c] {
            tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(c.x()), QString::number(c.y()),
                                             QStringLiteral("click"), QStringLiteral("3")});
        };
        rightClick();
        // A click that reaches the icon before the program takes it (just after a start or a close,
        // under load) opens nothing: as a user would, click again while no menu shows.
        QElapsedTimer sinceClick;
        sinceClick.start();
        std::optional<XWindow> menu;
        spinUntil([&] {
            if (sinceClick.elapsed() > 4000) {
                rightClick();
                sinceClick.restart();
            }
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

// The two page languages a desktop walk runs in: English, and Arabic (mirrored).
inline void addLocaleRows() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << QStringLiteral("en");
    QTest::newRow("Arabic") << QStringLiteral("ar");
}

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

// A home past the first run: introduction, language and set-up done (a transcription model in
// place), the page language `locale`, and further settings.
inline bool seedFinishedSetUp(Desktop& desktop, const QString& locale, const QHash<QString, QString>& settings = {}) {
    const QString support = desktop.support();
    if (!QDir().mkpath(support + QStringLiteral("/models")) ||
        !writeSyntheticWhisperModel(support + QStringLiteral("/models/ggml-base.bin"))) {
        return false;
    }
    cutloom::AppDatabase db(support + QStringLiteral("/cutloom.sqlite"));
    cutloom::SettingsRepository repository(&db);
    for (const char* key : {"onboarding_done", "language_chosen", "setup_done"}) {
        await(repository.put(QString::fromLatin1(key), QStringLiteral("true")));
    }
    await(repository.put(QStringLiteral("locale"), locale));
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) await(repository.put(it.key(), it.value()));
    return true;
}

// The teal clip of the canvas reels, made once for the whole suite (each case takes a copy).
inline QString canvasTealClip() {
    static TempDir folder;
    static const QString made = [] {
        const QString clip = folder.filePath(QStringLiteral("teal.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                      QStringLiteral("-i"), QStringLiteral("color=c=0x20A090:s=320x240:r=25:d=3"), QStringLiteral("-f"),
                      QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=3"),
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                      QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), clip});
        if (!ffmpeg.waitForFinished(30000 * testSlowdown()) || ffmpeg.exitCode() != 0) return QString();
        return clip;
    }();
    return made;
}

inline std::optional<CanvasReel> seedCanvasReel(Desktop& desktop, bool openEmpty = false,
                                         const QString& locale = QStringLiteral("en"), bool centreCrop = false) {
    const QString support = desktop.support();
    if (!seedFinishedSetUp(desktop, locale)) return std::nullopt;
    const QString clip = desktop.home.filePath(QStringLiteral("teal.mp4"));
    const QString teal = canvasTealClip();
    if (teal.isEmpty() || !QFile::copy(teal, clip)) return std::nullopt;
    QImage square(200, 200, QImage::Format_RGB32);
    square.fill(CanvasReel::magenta);
    const QString imagePath = desktop.home.filePath(QStringLiteral("magenta.png"));
    if (!square.save(imagePath)) return std::nullopt;

    CanvasReel reel;
    cutloom::AppDatabase db(support + QStringLiteral("/cutloom.sqlite"));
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
inline cutloom::ReelDocument storedDocument(const Desktop& desktop, const QString& reelId) {
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    return await(cutloom::ReelRepository(&db).loadReelDocument(reelId));
}

inline std::optional<cutloom::ReelDraft> storedDraft(const Desktop& desktop, const QString& reelId) {
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    return await(cutloom::ReelRepository(&db).loadDraft(reelId));
}

// Starts the host on the seeded desktop, takes the offer to reopen the editor and waits until the
// reel is loaded.
inline bool openEditor(Desktop& desktop, const QString& reelId) {
    desktop.extra.insert(QStringLiteral("CUTLOOM_WHISPER"), depsDir() + QStringLiteral("/bin/whisper-cli"));
    // No sound from the players, unless the case chose an output (a sound server of its own).
    if (!desktop.extra.contains(QStringLiteral("CUTLOOM_MPV_AO"))) desktop.extra.insert(QStringLiteral("CUTLOOM_MPV_AO"), QStringLiteral("null"));
    desktop.start({});
    if (!desktop.started() || !spinUntil([&] { return desktop.mainWindow().viewable; })) return false;
    if (!spinUntil([&] { return desktop.log().contains(QLatin1String("previous run did not end cleanly")); })) return false;
    // The offer is a dialog over the main window: Enter once it holds the keyboard.
    const auto offerActive = [&] {
        const QString active = tool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed();
        if (active.isEmpty() || active == desktop.mainWindow().id) return false;
        const QList<XWindow> windows = desktop.appWindows();
        return std::any_of(windows.begin(), windows.end(), [&](const XWindow& w) { return w.viewable && w.id == active; });
    };
    if (!spinUntil(offerActive)) return false;
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    return spinUntil([&] { return desktop.log().contains(QStringLiteral("editor opened reel ") + reelId); });
}

// Writes the host's log beside the kept screenshots.
inline void keepLog(const Desktop& desktop, const QString& name) {
    const QString keep = qEnvironmentVariable("CUTLOOM_KEEP_SCREENSHOTS");
    if (keep.isEmpty()) return;
    QFile log(QDir(keep).filePath(name + QStringLiteral(".log")));
    if (log.open(QIODevice::WriteOnly)) log.write(desktop.log().toUtf8());
}
}  // namespace
