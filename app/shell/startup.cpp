#include "app/shell/startup.h"
#include "app/tools/tool_providers.h"

#include "app/data/data_providers.h"
#include "app/data/settings_repository.h"
#include "app/l10n/localizations.h"
#include "app/core/app_failure.h"
#include "app/shell/auto_update.h"
#include "app/settings/component_notices.h"
#include "app/core/logging.h"
#include "app/platform/platform_plugins.h"
#include "app/shell/providers.h"
#include "app/shell/app_shell.h"
#include "app/shell/root_app.h"
#include "app/shell/screens.h"
#include "app/shell/tool_readiness.h"
#include "app/captions/font_library.h"

#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <clocale>
#include <cstdio>
#include <mpv/client.h>

namespace cutloom {

namespace {
const Logger& mainLog() {
    static const Logger logger(QStringLiteral("main"));
    return logger;
}

// libmpv once per process: it needs the C numeric locale, and a handle proves the library works.
void initialiseMediaLibrary() {
    static bool initialised = false;
    if (initialised) {
        return;
    }
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* handle = mpv_create();
    if (handle == nullptr) {
        std::fprintf(stderr, "Clipvane: libmpv could not create a player (out of memory or a broken libmpv)\n");
        throw AppFailure(QStringLiteral("The media playback library cannot be started."));
    }
    mpv_terminate_destroy(handle);
    initialised = true;
}

// Read once, before the root view applies the `locale` setting: the menu stays in the default
// language for the whole run.
TrayLabels trayLabels() {
    const auto l10n = defaultLocalizations();
    return TrayLabels{l10n->openClipvane(), l10n->uploadSchedule(), l10n->quit()};
}

void logUnawaitedFailure() { logUncaughtError(std::current_exception(), currentStackTrace()); }
}  // namespace

bool hasHiddenArgument(const QStringList& arguments) { return arguments.contains(QLatin1String(kHiddenArgument)); }

AppRun::AppRun(StartupArguments startup, QWidget* window) : startup_(std::move(startup)), window_(window) {}

AppRun::~AppRun() { shutdown(); }

QString AppRun::assetsFolder() const {
    return startup_.assetsPath.isEmpty()
               ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets"))
               : startup_.assetsPath;
}

QString AppRun::trayIconPath() const {
    return QDir(assetsFolder()).absoluteFilePath(QStringLiteral("tray/tray_icon.ico"));
}

void AppRun::start() {
    // Steps 1-2: the toolkit is up (the host made it); the media library once.
    initialiseMediaLibrary();
    // Steps 3-4: folders.
    paths_ = AppPaths::resolve();
    if (!QDir().mkpath(paths_.supportDir)) {
        throw AppFailure(QStringLiteral("Cannot create the folder %1.").arg(paths_.supportDir));
    }
    // Step 5: logging; from here on failures reach the log.
    setupLogging(paths_.logsDir());
    try {
        // Step 6: the licence notices of the about page (nothing is read until the list opens).
        registerNotices();
        // Step 7: the session guard.
        auto guard = std::make_shared<SessionGuard>(paths_.supportDir);
        restoredRoute_ = guard->start();
        // Step 8.
        mainLog().info(QStringLiteral("Clipvane starting, data dir ") + paths_.supportDir);
        if (restoredRoute_) {
            mainLog().info(QStringLiteral("previous run did not end cleanly; route to offer: ") + *restoredRoute_);
        }

        // Step 9: the database, and the settings as its first statement (which opens, creates or
        // upgrades the file on the database's worker while the fonts and stickers are extracted).
        database_ = std::make_shared<AppDatabase>(paths_.databaseFile());
        settingsLoaded_ = SettingsRepository(database_.get()).loadAll();

        // Steps 10-11: the built-in fonts and stickers into the support folder.
        setAssetsDir(assetsFolder());
        auto fonts = std::make_shared<FontLibrary>(paths_.fontsDir(), assetsFolder());
        fonts->loadFonts();
        try {
            extractStickers(paths_.stickersDir(), assetsFolder());
        } catch (...) {
            mainLog().warning(QStringLiteral("cannot extract stickers"), describeCurrentError());
        }

        // Step 13 (prepared here; the window work of step 12 runs alongside): the container.
        container_ = std::make_unique<ProviderContainer>();
        container_->overrideWith(appPathsProvider, std::make_shared<AppPaths>(paths_));
        container_->overrideWith(databaseProvider, database_);
        container_->overrideWith(fontLibraryProvider, fonts);
        container_->overrideWith(sessionGuardProvider, guard);
        container_->overrideWith(restoredRouteProvider, std::make_shared<RestoredRoute>(restoredRoute_));

        // Step 14's listener exists before the window step, so that showWindow can be the container's.
        ShellTrayListener::Hooks hooks;
        hooks.closeToTray = [this] { return container_->read(settingsControllerProvider)->state().closeToTray; };
        hooks.requestSchedule = [this] { container_->read(navigationRequestProvider)->setValue(QString()); };
        hooks.endSession = [guard] { guard->end(); };
        hooks.forceExit = [] { QCoreApplication::quit(); };
        trayListener_ = std::make_unique<ShellTrayListener>(trayPlugin(), windowManagerPlugin(), hooks);
        container_->overrideWith(showWindowProvider, std::make_shared<ShowWindowAction>([this] {
            return trayListener_->showWindow();
        }));
    } catch (...) {
        mainLog().severe(QStringLiteral("start-up failed"), describeCurrentError(), currentStackTrace());
        throw;
    }

    // Step 12: the window-management plug-in, awaited; then the rest.
    WindowManagerPlugin* windowManager = windowManagerPlugin();
    if (windowManager == nullptr) {
        mainLog().severe(QStringLiteral("start-up failed"), QStringLiteral("the window-management plug-in is not registered"),
                         currentStackTrace());
        throw AppFailure(QStringLiteral("The window-management plug-in is not registered."));
    }
    // The settings map of step 9 must be in the container before anything reads it.
    settingsLoaded_
        .then(this, [this, windowManager](const SettingsMap& settings) {
            container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(settings));
            windowManager->ensureInitialized()
                .then(this, [this] { continueAfterWindowManager(); })
                .onFailed(this, [] { logUnawaitedFailure(); });
        })
        .onFailed(this, [] {
            // The database cannot be opened or brought up to date: start-up ends here.
            const QString reason = describeCurrentError();
            logUnawaitedFailure();
            std::fprintf(stderr, "Clipvane cannot start: %s\n", reason.toLocal8Bit().constData());
            // Posted: when the load failed before start() returned, the event loop is not running yet.
            QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
        });
}

void AppRun::configureWindow() {
    WindowManagerPlugin* wm = windowManagerPlugin();
    const bool hidden = hasHiddenArgument(startup_.arguments);
    wm->waitUntilReadyToShow()
        .then(this, [wm] { return wm->setTitleBarNormal(true); })
        .unwrap()
        .then(this, [wm] { return wm->isFullScreen(); })
        .unwrap()
        .then(this, [wm](bool full) { return full ? wm->setFullScreen(false) : QtFuture::makeReadyFuture(); })
        .unwrap()
        .then(this, [wm] { return wm->isMaximized(); })
        .unwrap()
        .then(this, [wm](bool maximised) { return maximised ? wm->unmaximize() : QtFuture::makeReadyFuture(); })
        .unwrap()
        .then(this, [wm] { return wm->isMinimized(); })
        .unwrap()
        .then(this, [wm](bool minimised) { return minimised ? wm->restore() : QtFuture::makeReadyFuture(); })
        .unwrap()
        .then(this, [wm] { return wm->setSize(QSize(1360, 860)); })
        .unwrap()
        .then(this, [wm] { return wm->center(); })
        .unwrap()
        .then(this, [wm] { return wm->setMinimumSize(QSize(1100, 700)); })
        .unwrap()
        .then(this, [wm] { return wm->setTitle(QStringLiteral("Clipvane")); })
        .unwrap()
        .then(this, [this, hidden] { return hidden ? QtFuture::makeReadyFuture() : trayListener_->showWindow(); })
        .unwrap()
        .onFailed(this, [] { logUnawaitedFailure(); });
}

void AppRun::continueAfterWindowManager() {
    // Step 12, not awaited.
    configureWindow();
    // Step 14: the tray, awaited.
    trayListener_->setupTray(trayIconPath(), trayLabels())
        .then(this, [this] {
            // Step 15.
            if (hasHiddenArgument(startup_.arguments) && !trayListener_->trayReady()) {
                trayListener_->showWindow().onFailed(this, [] { logUnawaitedFailure(); });
            }
            // Step 16.
            container_->read(reminderTimerProvider)->startReminders();
            // Step 17, not awaited.
            startAutoUpdate();
            // Step 18: the root view inside the container, in the host's window.
            registerToolSetupScreen();
            registerJobsScreen();
            rootApp_ = new RootApp(*container_, window_);
            connectToolReadiness(static_cast<RootApp*>(rootApp_.data()), *container_);
            if (window_->layout() != nullptr) {
                window_->layout()->addWidget(rootApp_);
            }
            Q_EMIT started();
        })
        .onFailed(this, [] { logUnawaitedFailure(); });
}

void AppRun::requestQuit() {
    if (trayListener_) {
        trayListener_->quit();
    } else {
        QCoreApplication::quit();
    }
}

void AppRun::shutdown() {
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    trayListener_.reset();
    delete rootApp_.data();
    if (container_) {
        container_->dispose();
        container_.reset();
    }
    database_.reset();  // runs the statements already sent, then closes the file
    shutdownLogging();
}

}  // namespace cutloom
