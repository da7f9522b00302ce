#include "app/render/render_options_prompt.h"
#include "app/publish/export_job_records.h"
#include "app/render/render_providers.h"
#include "app/sources/import_leftovers.h"
#include "app/shell/startup.h"
#include "app/tools/tool_providers.h"

#include "app/data/data_providers.h"
#include "app/data/settings_repository.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/core/app_failure.h"
#include "app/platform/auto_update.h"
#include "app/settings/component_notices.h"
#include "app/core/logging.h"
#include "app/platform/platform_plugins.h"
#include "app/shell/providers.h"
#include "app/shell/app_shell.h"
#include "app/shell/first_frame.h"
#include "app/shell/root_app.h"
#include "app/shell/screens.h"
#include "app/shell/tool_readiness.h"
#include "app/captions/font_library.h"
#include "app/tools/sticker_library.h"
#include "app/data/app_database.h"
#include "app/data/database_errors.h"
#include "app/data/database_files.h"
#include "app/shell/session_guard.h"
#include "app/shell/single_instance.h"
#include "app/shell/startup_failure.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QLayout>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <clocale>
#include <cstdio>

namespace cutloom {

namespace {
const Logger& mainLog() {
    static const Logger logger(QStringLiteral("main"));
    return logger;
}

// The C numeric locale once per process, for libmpv's number parsing. libmpv itself is opened by
// the first player (app/player/mpv_library.h): a start that shows no player does not load it, and
// a machine without it starts and says so where a player is made.
void initialiseMediaLibrary() { std::setlocale(LC_NUMERIC, "C"); }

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

AppRun::StartOutcome AppRun::start() {
    try {
        return runSynchronousSteps();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (loggingActive()) {
            mainLog().severe(QStringLiteral("start-up failed"), describeError(error), currentStackTrace());
        }
        failStart(error, true);
        throw;
    }
}

AppRun::StartOutcome AppRun::runSynchronousSteps() {
    // Steps 1-2: the toolkit is up (the host made it); the media library once.
    initialiseMediaLibrary();
    // Steps 3-4: folders. The support folder must take files: a read-only or full one ends the
    // start here, with its name, before anything else is written.
    paths_ = AppPaths::resolve();
    ensureWritableFolder(paths_.supportDir);
    // Step 5: logging; from here on failures reach the log.
    ensureWritableFolder(paths_.logsDir());
    try {
        setupLogging(paths_.logsDir());
    } catch (const AppFailure& failure) {
        throw StartupFailure(StartupFailure::Subject::file, QDir(paths_.logsDir()).filePath(logFileName(QDate::currentDate())),
                             StartupReason::other, failure.message());
    }

    // One copy per user: a later start hands its arguments over before it touches the session
    // guard, the database or the tray.
    instance_ = std::make_unique<SingleInstance>(paths_.supportDir);
    // The compositor's leave to raise a window (Wayland) goes with the hand-over: the running copy
    // raises its window, not this start.
    if (instance_->claim(startup_.arguments, 10000, qEnvironmentVariable("XDG_ACTIVATION_TOKEN")) ==
        SingleInstance::Role::handedOver) {
        mainLog().info(QStringLiteral("Clipvane is already running; this start was handed over to it"));
        instance_.reset();
        return StartOutcome::handedOver;
    }
    if (!instance_->listening()) {
        mainLog().warning(QStringLiteral("cannot listen for later starts at ") + instance_->serverName(), instance_->listenError());
    }
    connect(instance_.get(), &SingleInstance::argumentsReceived, this, &AppRun::onHandedOver);

    // Step 6: the licence notices of the about page (nothing is read until the list opens).
    registerNotices();
    // Step 7: the session guard.
    guard_ = std::make_shared<SessionGuard>(paths_.supportDir);
    auto guard = guard_;
    restoredRoute_ = guard->start();
    // Step 8.
    mainLog().info(QStringLiteral("Clipvane starting, data dir ") + paths_.supportDir);
    if (restoredRoute_) {
        mainLog().info(QStringLiteral("previous run did not end cleanly; route to offer: ") + *restoredRoute_);
    }

    // Step 9: the database, and the settings as its first statement (which opens, creates or
    // upgrades the file on the database's worker while the fonts and stickers are extracted).
    databaseExisted_ = QFileInfo::exists(paths_.databaseFile());
    database_ = std::make_shared<AppDatabase>(paths_.databaseFile());
    settingsLoaded_ = SettingsRepository(database_.get()).loadAll();

    // Steps 10-11: the built-in fonts and stickers. They are copied into the support folder and
    // registered once the first frame of the root view is on the screen (see the root view's step),
    // since nothing that frame shows uses them; whatever needs them sooner asks the library itself.
    setAssetsDir(assetsFolder());
    auto fonts = std::make_shared<FontLibrary>(paths_.fontsDir(), assetsFolder());
    auto stickers = std::make_shared<StickerLibrary>(paths_.stickersDir(), assetsFolder());

    // Step 13 (prepared here; the window work of step 12 runs alongside): the container.
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(appPathsProvider, std::make_shared<AppPaths>(paths_));
    container_->overrideWith(databaseProvider, database_);
    container_->overrideWith(fontLibraryProvider, fonts);
    container_->overrideWith(stickerLibraryProvider, stickers);
    container_->overrideWith(sessionGuardProvider, guard);
    container_->overrideWith(restoredRouteProvider, std::make_shared<RestoredRoute>(restoredRoute_));

    // Step 14's listener exists before the window step, so that showWindow can be the container's.
    ShellTrayListener::Hooks hooks;
    hooks.closeToTray = [this] { return container_->read(settingsControllerProvider)->state().closeToTray; };
    hooks.requestSchedule = [this] { container_->read(navigationRequestProvider)->setValue(QString()); };
    hooks.endSession = [guard] { guard->end(); };
    hooks.forceExit = [] { QCoreApplication::exit(0); };
    trayListener_ = std::make_unique<ShellTrayListener>(trayPlugin(), windowManagerPlugin(), hooks);
    container_->overrideWith(showWindowProvider, std::make_shared<ShowWindowAction>([this] {
        return trayListener_->showWindow();
    }));

    // Step 12: the window-management plug-in, awaited; then the rest.
    WindowManagerPlugin* windowManager = windowManagerPlugin();
    if (windowManager == nullptr) {
        throw AppFailure(QStringLiteral("The window-management plug-in is not registered."));
    }
    // The settings map of step 9 must be in the container before anything reads it.
    settingsLoaded_
        .then(this, [this, windowManager](const SettingsMap& settings) {
            if (failed_) {
                return;
            }
            settings_ = settings;
            container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(settings));
            windowManager->ensureInitialized()
                .then(this, [this] {
                    if (!failed_) {
                        continueAfterWindowManager();
                    }
                })
                .onFailed(this, [this] {
                    logUnawaitedFailure();
                    failStart(std::current_exception(), false);
                });
        })
        .onFailed(this, [this] {
            // The database cannot be opened or brought up to date: start-up ends here.
            logUnawaitedFailure();
            std::exception_ptr error = std::current_exception();
            try {
                std::rethrow_exception(error);
            } catch (const SqliteException& e) {
                error = std::make_exception_ptr(StartupFailure(StartupFailure::Subject::database, paths_.databaseFile(),
                                                               startupReasonFromSqlite(e.primaryCode()), e.message()));
            } catch (const DatabaseException& e) {
                error = std::make_exception_ptr(
                    StartupFailure(StartupFailure::Subject::database, paths_.databaseFile(), StartupReason::other, e.message()));
            } catch (...) {
            }
            failStart(error, false);
        });
    return StartOutcome::running;
}

void AppRun::failStart(const std::exception_ptr& error, bool synchronous) {
    if (failed_ || started_) {
        return;
    }
    failed_ = true;
    undoStart();
    const QString language = startupNoticeLanguage(settings_);
    const AppLocalizationsPtr l10n = lookupAppLocalizations(language);
    const StartupNotice notice = startupNotice(error, *l10n, language);
    std::fprintf(stderr, "%s\n", notice.consoleLine().toLocal8Bit().constData());
    std::fflush(stderr);
    if (!startupNoticeCanBeShown()) {
        if (!synchronous) {
            // Posted: when the failure came before start() returned, the event loop is not running yet.
            QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
        }
        return;
    }
    QMessageBox* box = makeStartupNoticeBox(notice, *l10n);
    if (synchronous) {
        box->exec();
        delete box;
        return;
    }
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QDialog::finished, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
    box->show();
    box->raise();
    box->activateWindow();
}

void AppRun::undoStart() {
    // The host may already have shown its (still empty) window, or may be about to: it stays off
    // the screen for the rest of this run.
    if (window_ != nullptr) {
        window_->hide();
        window_->setAttribute(Qt::WA_DontShowOnScreen, true);
    }
    // No longer the copy later starts should talk to.
    instance_.reset();
    if (container_) {
        container_->dispose();
        container_.reset();
    }
    trayListener_.reset();
    settingsLoaded_ = {};
    database_.reset();  // closes the file
    if (!databaseExisted_) {
        removeDatabaseFiles(paths_.databaseFile());
        databaseExisted_ = true;
    }
    if (guard_) {
        guard_->abandon();
    }
}

void AppRun::onHandedOver(const QStringList& arguments, const QString& activationToken) {
    mainLog().info(QStringLiteral("another start handed over its arguments") +
                   (arguments.isEmpty() ? QString() : QStringLiteral(": ") + arguments.join(QLatin1Char(' '))));
    // A start in the tray (launch at login) while the application already runs changes nothing.
    if (hasHiddenArgument(arguments) || failed_) {
        return;
    }
    // Qt's Wayland window takes the token from here when it asks to be activated, and clears it.
    if (!activationToken.isEmpty()) {
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toLatin1());
    }
    if (!started_ || !trayListener_) {
        showWhenStarted_ = true;
        return;
    }
    trayListener_->showWindow().onFailed(this, [] { logUnawaitedFailure(); });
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
    // The menu is in the language of the `locale` setting from the start (the root view applies
    // that setting only later) and follows it when it changes.
    const std::shared_ptr<ShellSettings> shellSettings = container_->read(shellSettingsProvider);
    QFuture<void> traySetUp =
        trayListener_->setupTray(trayIconPath(), ShellTrayListener::labelsFor(shellSettings->locale()));
    trayListener_->followLanguage(shellSettings.get());
    traySetUp
        .then(this, [this] {
            if (failed_) {
                return;
            }
            // Step 15.
            if (hasHiddenArgument(startup_.arguments) && !trayListener_->trayReady()) {
                trayListener_->showWindow().onFailed(this, [] { logUnawaitedFailure(); });
            }
            // Step 16: the reminders, every 30 s and once now.
            container_->read(reminderSchedulerProvider)->start();
            // What renders of an earlier run that was killed left behind goes before any render starts.
            container_->read(renderLeftoverSweepProvider);
            // Exports a killed run cut short show as failed, ready to run again.
            container_->read(exportLeftoverSweepProvider);
            // Copies and analyses a killed run left unfinished: their parts go, their sources say so.
            container_->read(importLeftoverSweepProvider);
            // Step 17, not awaited.
            startAutoUpdate();
            // Step 18: the root view inside the container, in the host's window.
            registerToolSetupScreen();
            registerJobsScreen();
            registerProjectsHome();
            registerProjectPage();
            registerClippingWorkspace();
            registerEditorScreen();
            registerAssetScreen();
            registerScheduleScreen();
            registerSettingsScreen();
            registerExportsScreen(*container_);
            registerNewsScreens();
            registerAboutScreen();
            rootApp_ = new RootApp(*container_, window_);
            connectToolReadiness(static_cast<RootApp*>(rootApp_.data()), *container_);
            if (window_->layout() != nullptr) {
                window_->layout()->addWidget(rootApp_);
            }
            started_ = true;
            if (showWhenStarted_) {
                showWhenStarted_ = false;
                trayListener_->showWindow().onFailed(this, [] { logUnawaitedFailure(); });
            }
            // Steps 10-11 done now: the first frame of the root view goes first.
            afterNextFrame(window_, this, [fonts = container_->read(fontLibraryProvider),
                                           stickers = container_->read(stickerLibraryProvider)] {
                fonts->ensureLoaded();
                stickers->ensureBuiltInsExtracted();
                mainLog().info(QStringLiteral("built-in fonts and stickers in place"));
            });
            Q_EMIT started();
        })
        .onFailed(this, [this] {
            logUnawaitedFailure();
            failStart(std::current_exception(), false);
        });
}

void AppRun::requestQuit() {
    if (failed_) {
        QCoreApplication::exit(1);
    } else if (trayListener_) {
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
    instance_.reset();
    trayListener_.reset();
    delete rootApp_.data();
    // No export dialog outlives the container it reads.
    setExportDialogFactory({});
    if (container_) {
        container_->dispose();
        container_.reset();
    }
    database_.reset();  // runs the statements already sent, then closes the file
    shutdownLogging();
}

}  // namespace cutloom
