// The program installed as a user installs it: `cmake --install` of this build into a temporary
// prefix puts the program, its library, assets, tools, launcher, icons and AppStream entry where
// the desktop looks; the installed program starts from there with a clean HOME (finding its library
// and assets by its own path) and ends cleanly on SIGTERM; its window carries the icon at the usual
// sizes and the class the launcher names; and the removal leaves nothing behind.
//
// With CUTLOOM_WRITE_APPSTREAM_SCREENSHOT=<file> the window case writes the AppStream screenshot
// (desktop/screenshots/cutloom-main.png) there.

#include "app/platform/install_layout.h"
#include "app/tools/tool_locator.h"
#include "tests/host/host_waits.h"
#include "tests/support/synthetic_whisper_model.h"

#include <csignal>

namespace {
QString installedExe(const TempDir& prefix) { return prefix.filePath(QStringLiteral("bin/cutloom")); }

// Runs a program to its end; its exit code, or -1 when it did not end normally within the time.
int run(const QString& program, const QStringList& arguments, QString* output = nullptr, int timeoutMs = 120000,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(environment);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    const bool ended = p.waitForFinished(timeoutMs);
    if (output != nullptr) *output = QString::fromUtf8(p.readAll());
    if (!ended) {
        p.kill();
        p.waitForFinished(1000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Every file under `folder`, relative to it.
QStringList filesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Every file under `folder` with its size and modification time, to tell whether any was touched.
QStringList filesWithTimesUnder(const QString& folder) {
    QStringList files;
    for (const QString& file : filesUnder(folder)) {
        const QFileInfo info(QDir(folder).filePath(file));
        files << QStringLiteral("%1 %2 %3").arg(file).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    }
    return files;
}

bool terminate(QProcess& host) {
    ::kill(static_cast<pid_t>(host.processId()), SIGTERM);
    return host.waitForFinished(15000 * testSlowdown()) && host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0;
}

// The launcher key `key` of the installed launcher.
QString launcherValue(const TempDir& prefix, const QString& key) {
    QFile file(prefix.filePath(QStringLiteral("share/applications/") + QLatin1String(cutloom::kLauncherFileName)));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
    }
    return QString();
}
}  // namespace

class TestHostInstall : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void installedLayout_data();
    void installedLayout();
    void installedProgramStartsHiddenAndStops();
    void windowCarriesTheIconAndTheLaunchersClass();
    void desktopValidatorsTakeTheInstalledFiles_data();
    void desktopValidatorsTakeTheInstalledFiles();
    void installedWhisperIsFoundAndRuns();
    void installedWhisperTranscribesAGeneratedClip();
    void installedProgramPassesTheSetUpStage();
    void stagedRemovalTouchesOnlyTheStage_data();
    void stagedRemovalTouchesOnlyTheStage();
    void removalLeavesNothing();

private:
    TempDir prefix_;
};

void TestHostInstall::initTestCase() {
    QString output;
    QCOMPARE(run(QStringLiteral(CUTLOOM_CMAKE), {QStringLiteral("--install"), binaryDir(), QStringLiteral("--prefix"),
                                                 prefix_.path()},
                 &output),
             0);
    QVERIFY2(QFileInfo(installedExe(prefix_)).isExecutable(), qPrintable(output));
}

void TestHostInstall::installedLayout_data() {
    QTest::addColumn<QString>("file");
    for (const char* file :
         {"bin/cutloom", "lib/cutloom/libapp.so", "lib/cutloom/facetrack", "share/cutloom/assets/tray/tray_icon.ico",
          "share/cutloom/assets/brand/logo_mark.png", "share/cutloom/assets/fonts/Inter-400.ttf",
          "share/cutloom/assets/fonts/licenses/inter-OFL.txt", "share/cutloom/assets/stickers/twemoji/1f525.png",
          "share/cutloom/assets/keys/yt-dlp-release.gpg",
          "share/applications/app.clipvane.clipvane.desktop", "share/icons/hicolor/scalable/apps/cutloom.svg",
          "share/icons/hicolor/16x16/apps/cutloom.png", "share/icons/hicolor/512x512/apps/cutloom.png",
          "share/metainfo/app.clipvane.clipvane.metainfo.xml", "lib/cutloom/whisper-cli"}) {
        QTest::newRow(file) << QString::fromLatin1(file);
    }
    // The face models go beside facetrack when the set-up step fetched them.
    for (const QString& model : QDir(binaryDir() + QStringLiteral("/bin/facetrack-models")).entryList(QDir::Files)) {
        QTest::newRow(qPrintable(model)) << QStringLiteral("lib/cutloom/facetrack-models/") + model;
    }
}

void TestHostInstall::installedLayout() {
    QFETCH(QString, file);
    QVERIFY2(QFileInfo(prefix_.filePath(file)).isFile(), qPrintable(file));
}

// A clean HOME: the installed program finds its library and assets by its own path (the fonts and
// stickers of share/cutloom/assets reach the support folder), starts in the tray and ends on SIGTERM.
void TestHostInstall::installedProgramStartsHiddenAndStops() {
    Desktop desktop(false);
    desktop.host.setProcessEnvironment(desktop.environment());
    desktop.host.setProcessChannelMode(QProcess::ForwardedChannels);
    desktop.host.start(installedExe(prefix_), {QStringLiteral("--hidden")});
    QVERIFY(spinUntil([&] { return desktop.log().contains(QLatin1String("Clipvane starting")); }));
    QVERIFY2(spinUntil([&] {
                 return QFileInfo::exists(desktop.support() + QStringLiteral("/fonts/bundled/Inter-400.ttf")) &&
                        QFileInfo::exists(desktop.support() + QStringLiteral("/stickers/twemoji/1f525.png"));
             }),
             qPrintable(desktop.log()));
    QVERIFY(desktop.host.state() == QProcess::Running);
    QVERIFY(terminate(desktop.host));
    QVERIFY(!QFileInfo::exists(desktop.support() + QStringLiteral("/session.lock")));
}

// _NET_WM_ICON holds the icon at the sizes of the icon theme, and WM_CLASS has the class that the
// launcher's StartupWMClass names, so that the desktop puts the window under its launcher.
void TestHostInstall::windowCarriesTheIconAndTheLaunchersClass() {
    Desktop desktop(false);
    desktop.localeName = QStringLiteral("C.UTF-8");
    desktop.extra.insert(QStringLiteral("CUTLOOM_WHISPER"), depsDir() + QStringLiteral("/bin/whisper-cli"));
    QVERIFY(seedFinishedSetUp(desktop, QStringLiteral("en")));
    desktop.host.setProcessEnvironment(desktop.environment());
    desktop.host.start(installedExe(prefix_), {});
    QVERIFY(desktop.started());
    const XWindow window = desktop.mainWindow();
    QVERIFY(window.geometry.width() > 0);

    // xprop reads about 500 KB of a property unless told more: the 256 × 256 icon lies past that.
    const QString icon = tool(QStringLiteral("xprop"), {QStringLiteral("-len"), QStringLiteral("4000000"), QStringLiteral("-id"),
                                                        window.id, QStringLiteral("_NET_WM_ICON")});
    QStringList sizes;
    for (const auto& match : QRegularExpression(QStringLiteral("Icon \\((\\d+) x (\\d+)\\)")).globalMatch(icon)) {
        sizes << match.captured(1) + QLatin1Char('x') + match.captured(2);
    }
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        QVERIFY2(sizes.contains(QStringLiteral("%1x%1").arg(size)), qPrintable(sizes.join(QLatin1Char(' '))));
    }
    const QString wmClass = tool(QStringLiteral("xprop"), {QStringLiteral("-id"), window.id, QStringLiteral("WM_CLASS")});
    const QString startupClass = launcherValue(prefix_, QStringLiteral("StartupWMClass"));
    QVERIFY(!startupClass.isEmpty());
    QVERIFY2(wmClass.contains(QLatin1Char('"') + startupClass + QLatin1Char('"')), qPrintable(wmClass));

    const QString screenshotFile = qEnvironmentVariable("CUTLOOM_WRITE_APPSTREAM_SCREENSHOT");
    if (!screenshotFile.isEmpty()) {
        // The home at 1280 × 800, kept at 960 × 600 (the size the AppStream entry states), once the
        // program has drawn it at that size.
        const QImage shown = pictureBefore();
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), window.id, QStringLiteral("1280"), QStringLiteral("800")});
        QVERIFY(spinUntil([&] { return windowInfo(window.id).geometry.size() == QSize(1280, 800); }, 10000));
        QVERIFY2(screenFollowed(shown), "the window was not drawn at its new size");
        const QString raw = desktop.home.filePath(QStringLiteral("window.png"));
        tool(QStringLiteral("import"), {QStringLiteral("-window"), window.id, raw});
        const QImage picture = QImage(raw).scaled(960, 600, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QVERIFY(!picture.isNull());
        QVERIFY(picture.convertToFormat(QImage::Format_RGB888).save(screenshotFile));
    }
    QVERIFY(terminate(desktop.host));
}

// The system's own validators say nothing about the installed launcher and AppStream entry.
void TestHostInstall::desktopValidatorsTakeTheInstalledFiles_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("file");
    QTest::newRow("launcher") << QStringLiteral("check_desktop_entry.py") << QStringLiteral("desktop-file-validate")
                              << QStringLiteral("share/applications/app.clipvane.clipvane.desktop");
    QTest::newRow("AppStream entry") << QStringLiteral("check_appstream.py") << QStringLiteral("appstreamcli")
                                     << QStringLiteral("share/metainfo/app.clipvane.clipvane.metainfo.xml");
}

void TestHostInstall::desktopValidatorsTakeTheInstalledFiles() {
    QFETCH(QString, script);
    QFETCH(QString, tool);
    QFETCH(QString, file);
    const QString program = QStandardPaths::findExecutable(tool);
    QVERIFY2(!program.isEmpty(), qPrintable(tool + QStringLiteral(" is not installed (the set-up step installs it)")));
    QString output;
    const int code = run(QStringLiteral("python3"),
                         {sourceDir() + QStringLiteral("/tests/scripts/") + script, program, prefix_.filePath(file)}, &output);
    QVERIFY2(code == 0, qPrintable(output));
    QCOMPARE(output.trimmed(), QString());
}

// With no CUTLOOM_* variable and nothing on PATH, the tool locator of the installed program finds the
// installed whisper-cli; it answers with its usage and loads nothing from the set-up folder of the
// build machine.
void TestHostInstall::installedWhisperIsFoundAndRuns() {
    cutloom::ToolLocator::Config config;
    config.environment.insert(QStringLiteral("PATH"), prefix_.filePath(QStringLiteral("nothing-here")));
    config.executablePath = installedExe(prefix_);
    const std::optional<QString> found = cutloom::ToolLocator(config).find(cutloom::Tool::whisper);
    QVERIFY(found.has_value());
    QCOMPARE(*found, prefix_.filePath(QStringLiteral("lib/cutloom/whisper-cli")));

    QProcess whisper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys()) {
        if (key.startsWith(QLatin1String("CUTLOOM_"))) env.remove(key);
    }
    whisper.setProcessEnvironment(env);
    whisper.start(*found, {QStringLiteral("--help")});
    QVERIFY(whisper.waitForFinished(30000));
    const QString help = QString::fromUtf8(whisper.readAllStandardOutput() + whisper.readAllStandardError());
    QCOMPARE(whisper.exitStatus(), QProcess::NormalExit);
    QVERIFY2(whisper.exitCode() == 0, qPrintable(help));
    QVERIFY2(help.contains(QLatin1String("usage")), qPrintable(help));

    QString libraries;
    QCOMPARE(run(QStringLiteral("ldd"), {*found}, &libraries), 0);
    QVERIFY2(!libraries.contains(QLatin1String("not found")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(depsDir()) && !libraries.contains(sourceDir()), qPrintable(libraries));
}

// The installed whisper-cli, with nothing of the build machine's set-up in the environment,
// transcribes a generated clip with a small synthetic model: the model "hears" its script.
void TestHostInstall::installedWhisperTranscribesAGeneratedClip() {
    const QString whisper = prefix_.filePath(QStringLiteral("lib/cutloom/whisper-cli"));
    QVERIFY(QFileInfo(whisper).isExecutable());
    TempDir work;
    QString error;
    const QString model = work.filePath(QStringLiteral("ggml-synthetic.bin"));
    QVERIFY2(writeSyntheticWhisperModel(model, {}, &error), qPrintable(error));
    const QString clip = work.filePath(QStringLiteral("clip.wav"));
    QString output;
    QCOMPARE(run(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                            QStringLiteral("sine=frequency=440:duration=1"), QStringLiteral("-ar"),
                                            QStringLiteral("16000"), QStringLiteral("-ac"), QStringLiteral("1"), clip},
                 &output),
             0);
    QProcess transcribe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys()) {
        if (key.startsWith(QLatin1String("CUTLOOM_"))) env.remove(key);
    }
    transcribe.setProcessEnvironment(env);
    transcribe.setProcessChannelMode(QProcess::MergedChannels);
    const QString base = work.filePath(QStringLiteral("out"));
    transcribe.start(whisper, {QStringLiteral("-m"), model, QStringLiteral("-f"), clip, QStringLiteral("-t"), QStringLiteral("1"),
                               QStringLiteral("-otxt"), QStringLiteral("-of"), base});
    QVERIFY(transcribe.waitForFinished(120000));
    const QString log = QString::fromUtf8(transcribe.readAll());
    QVERIFY2(transcribe.exitStatus() == QProcess::NormalExit && transcribe.exitCode() == 0, qPrintable(log.right(2000)));
    QCOMPARE(QString::fromUtf8(work.readFile(QStringLiteral("out.txt"))).trimmed(),
             QStringLiteral("Clipvane cuts long videos, fast."));
}

// A fresh home with the set-up's choices made and a model in place, no CUTLOOM_* variable: the
// installed program finds its own whisper-cli, so the set-up stage does not come back. The screen it
// settles on is the one a start with whisper-cli named by CUTLOOM_WHISPER settles on (the projects
// home); the set-up screen would look nothing like it.
void TestHostInstall::installedProgramPassesTheSetUpStage() {
    const auto settledScreen = [this](bool named, QImage* picture) {
        Desktop desktop(false);
        desktop.localeName = QStringLiteral("C.UTF-8");
        if (!seedFinishedSetUp(desktop, QStringLiteral("en"))) return false;
        QProcessEnvironment env = desktop.environment();
        for (const QString& key : env.keys()) {
            if (key.startsWith(QLatin1String("CUTLOOM_"))) env.remove(key);
        }
        if (named) env.insert(QStringLiteral("CUTLOOM_WHISPER"), depsDir() + QStringLiteral("/bin/whisper-cli"));
        desktop.host.setProcessEnvironment(env);
        desktop.host.start(installedExe(prefix_), {});
        if (!desktop.started()) return false;
        const XWindow window = desktop.mainWindow();
        if (!spinUntil([&] { return desktop.log().contains(QLatin1String("built-in fonts and stickers in place")); }) ||
            !screenStill(window.geometry)) {
            return false;
        }
        *picture = grabScreen(window.geometry);
        return terminate(desktop.host);
    };
    QImage named;
    QImage found;
    QVERIFY(settledScreen(true, &named));
    QVERIFY(settledScreen(false, &found));
    QVERIFY(!found.isNull());
    const int differing = differingPixels(named, found);
    QVERIFY2(differing < named.width() * named.height() / 100, qPrintable(QString::number(differing)));
}

void TestHostInstall::stagedRemovalTouchesOnlyTheStage_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("make uninstall DESTDIR=… PREFIX=…") << "make";
    QTest::newRow("the script, DESTDIR in the environment") << "environment";
    QTest::newRow("the script, -DDESTDIR=…") << "definition";
}

// A packager's staged install (DESTDIR) beside a live install under the same prefix: the staged
// removal empties the stage and leaves every live file as it was.
void TestHostInstall::stagedRemovalTouchesOnlyTheStage() {
    QFETCH(QString, how);
    TempDir live;
    TempDir stage;
    const QString cmake = QStringLiteral(CUTLOOM_CMAKE);
    QString output;
    QCOMPARE(run(cmake, {QStringLiteral("--install"), binaryDir(), QStringLiteral("--prefix"), live.path()}, &output), 0);
    QProcessEnvironment staged = QProcessEnvironment::systemEnvironment();
    staged.insert(QStringLiteral("DESTDIR"), stage.path());
    QCOMPARE(run(cmake, {QStringLiteral("--install"), binaryDir(), QStringLiteral("--prefix"), live.path()}, &output,
                 120000, staged),
             0);
    const QString stagedPrefix = stage.path() + live.path();
    QVERIFY2(QFileInfo(stagedPrefix + QStringLiteral("/bin/cutloom")).isExecutable(), qPrintable(output));
    const QStringList liveFiles = filesWithTimesUnder(live.path());
    QVERIFY(liveFiles.size() > 10);
    QCOMPARE(filesUnder(stagedPrefix), filesUnder(live.path()));

    const QString script = sourceDir() + QStringLiteral("/scripts/uninstall.cmake");
    QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
    plain.remove(QStringLiteral("DESTDIR"));
    int code = -1;
    if (how == QLatin1String("make")) {
        code = run(QStringLiteral("make"), {QStringLiteral("-s"), QStringLiteral("-C"), sourceDir(), QStringLiteral("uninstall"),
                                            QStringLiteral("PREFIX=") + live.path(), QStringLiteral("DESTDIR=") + stage.path()},
                   &output, 120000, plain);
    } else if (how == QLatin1String("environment")) {
        code = run(cmake, {QStringLiteral("-DPREFIX=") + live.path(), QStringLiteral("-P"), script}, &output, 120000, staged);
    } else {
        code = run(cmake, {QStringLiteral("-DPREFIX=") + live.path(), QStringLiteral("-DDESTDIR=") + stage.path(),
                           QStringLiteral("-P"), script},
                   &output, 120000, plain);
    }
    QVERIFY2(code == 0, qPrintable(output));
    QCOMPARE(filesUnder(stage.path()), QStringList());
    QCOMPARE(filesWithTimesUnder(live.path()), liveFiles);
}

// The removal the README gives takes away every file the install put there.
void TestHostInstall::removalLeavesNothing() {
    QString output;
    QCOMPARE(run(QStringLiteral(CUTLOOM_CMAKE), {QStringLiteral("-DPREFIX=") + prefix_.path(), QStringLiteral("-P"),
                                                 sourceDir() + QStringLiteral("/scripts/uninstall.cmake")},
                 &output),
             0);
    QCOMPARE(filesUnder(prefix_.path()), QStringList());
}

CUTLOOM_TEST_MAIN(TestHostInstall)
#include "tst_host_install.moc"
