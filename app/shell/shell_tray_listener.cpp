/*
 * Turns tray clicks, menu choices and window close requests into showing, hiding or ending the
 * application, as chains of futures. Setup installs the tray first and the window listener second,
 * even when the tray fails. Two flags steer the rest: trayReady_ decides whether closing may hide
 * the window, and quitting_ makes later show and quit calls return finished futures that do
 * nothing. Quitting runs its steps in a fixed order, logs failures and ends with quitFinished.
 */
#include "app/shell/shell_tray_listener.h"

#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/platform/plugin_error.h"
#include "app/core/app_failure.h"
#include "app/core/logging.h"

#include <QPointer>

namespace cutloom {

namespace {
const Logger& log() {
    static const Logger logger(QStringLiteral("Desktop"));
    return logger;
}

// Runs `step` and, whether it succeeds or fails, continues with `next` on the UI thread. A failure
// is logged with `what` and does not stop the chain.
QFuture<void> stepThen(QObject* context, const QString& what, const std::function<QFuture<void>()>& step) {
    QFuture<void> future;
    // A step can fail by throwing before it has a future or through the future itself. Both are
    // logged and come out as success, so a then() on the result still runs.
    try {
        future = step();
    } catch (...) {
        log().warning(what, describeCurrentError());
        return QtFuture::makeReadyFuture();
    }
    return future.onFailed(context, [what] { log().warning(what, describeCurrentError()); });
}

QFuture<void> noPlugin(const char* which) {
    return plugin_future::failed(QStringLiteral("the %1 plug-in is not registered").arg(QLatin1String(which)));
}
}  // namespace

ShellTrayListener::ShellTrayListener(TrayPlugin* tray, WindowManagerPlugin* window, Hooks hooks, QObject* parent)
    : QObject(parent), tray_(tray), window_(window), hooks_(std::move(hooks)) {}

// The tray reports the ids back and onMenuItem compares the keys, so labels can change without
// affecting which action a click starts. Item 3 is the separator and has no key.
void ShellTrayListener::buildItems(const TrayLabels& labels) {
    labels_ = labels;
    items_ = {
        TrayMenuItem{1, QStringLiteral("open"), labels.open, false},
        TrayMenuItem{2, QStringLiteral("schedule"), labels.schedule, false},
        TrayMenuItem{3, QString(), QString(), true},
        TrayMenuItem{4, QStringLiteral("quit"), labels.quit, false},
    };
}

QFuture<void> ShellTrayListener::setLabels(const TrayLabels& labels) {
    if (labels == labels_) return QtFuture::makeReadyFuture();
    buildItems(labels);
    // During a quit the icon may already be gone, so no menu is sent to it.
    if (!trayReady_ || tray_ == nullptr || quitting_) return QtFuture::makeReadyFuture();
    // The ids stay as they were, so a click on the old menu still finds its item.
    return tray_->setContextMenu(items_).onFailed(this, [] {
        log().warning(QStringLiteral("cannot change the tray menu"), describeCurrentError());
    });
}

TrayLabels ShellTrayListener::labelsFor(const QString& language) {
    const AppLocalizationsPtr l10n = lookupAppLocalizations(language);
    return TrayLabels{l10n->openClipvane(), l10n->uploadSchedule(), l10n->quit()};
}

void ShellTrayListener::followLanguage(ShellSettings* settings) {
    if (settings == nullptr) return;
    setLabels(labelsFor(settings->locale()));
    // The signal comes from settings itself, so the captured pointer is valid whenever this runs,
    // and the connection ends with either object.
    connect(settings, &ShellSettings::changed, this, [this, settings](const QString& key) {
        if (key == QLatin1String("locale")) setLabels(labelsFor(settings->locale()));
    });
}

QFuture<void> ShellTrayListener::setupTray(const QString& iconPath, const TrayLabels& labels) {
    buildItems(labels);
    QPointer<ShellTrayListener> self(this);
    QFuture<void> trayBlock;
    if (tray_ == nullptr) {
        trayBlock = noPlugin("tray");
    } else {
        // Each call waits for the one before, because unwrap() follows the inner future. A failure
        // skips the remaining steps and leaves trayReady_ false.
        trayBlock = tray_->setIcon(iconPath)
                        .then(this, [this] { return tray_->setToolTip(QStringLiteral("Clipvane")); })
                        .unwrap()
                        .then(this, [this] { return tray_->setContextMenu(items_); })
                        .unwrap()
                        .then(this, [this] {
                            tray_->setMouseListener([this](TrayMouseEvent event) {
                                if (event == TrayMouseEvent::leftDown) {
                                    showWindow();
                                }
                            });
                            tray_->setMenuListener([this](int id) {
                                for (const auto& item : items_) {
                                    if (item.id == id && !item.separator) {
                                        onMenuItem(item.key);
                                    }
                                }
                            });
                            trayReady_ = true;
                        });
    }
    // Handling the failure here turns it into success, so the window part below runs with or
    // without a tray. A failure in the window part is not caught here and reaches the caller's
    // future.
    return trayBlock
        .onFailed(this, [] { log().warning(QStringLiteral("tray unavailable"), describeCurrentError()); })
        .then(this, [this]() -> QFuture<void> {
            // A quit asked for while the tray was being set up has already allowed the window to
            // close; preventing it again now would make the window refuse the end of the loop.
            if (quitting_) {
                return QtFuture::makeReadyFuture();
            }
            if (window_ == nullptr) {
                return noPlugin("window management");
            }
            // The listener goes in before closing is prevented; the other way round, a close
            // request in between would be neither carried out nor heard.
            window_->setEventListener([this](WindowEvent event) {
                if (event == WindowEvent::close) {
                    onWindowClose();
                }
            });
            return window_->setPreventClose(true);
        })
        .unwrap();
}

QFuture<void> ShellTrayListener::showWindow() {
    if (window_ == nullptr) {
        return noPlugin("window management");
    }
    if (quitting_) {
        return QtFuture::makeReadyFuture();  // a start-up step late after a quit shows nothing
    }
    return window_->isMinimized()
        .then(this, [this](bool minimized) { return minimized ? window_->restore() : QtFuture::makeReadyFuture(); })
        .unwrap()
        .then(this, [this] { return window_->show(false); })
        .unwrap()
        .then(this, [this] { return window_->focus(); })
        .unwrap();
}

void ShellTrayListener::onMenuItem(const QString& key) {
    if (key == QLatin1String("open")) {
        showWindow();
    } else if (key == QLatin1String("schedule")) {
        // The hook waits until the window has been shown; if showing fails, then() is skipped and
        // no schedule is requested.
        showWindow().then(this, [this] {
            if (hooks_.requestSchedule) {
                hooks_.requestSchedule();
            }
        });
    } else if (key == QLatin1String("quit")) {
        quit();
    }
}

void ShellTrayListener::onWindowClose() {
    const bool toTray = hooks_.closeToTray ? hooks_.closeToTray() : true;
    // Hiding needs a tray icon, or the user would have none to bring the window back with: with
    // the setting on but trayReady_ false, closing quits instead.
    if (toTray && trayReady_ && window_ != nullptr) {
        window_->hide();
        return;
    }
    quit();
}

QFuture<void> ShellTrayListener::quit() {
    if (quitting_) {
        return QtFuture::makeReadyFuture();
    }
    // Set before any step, so a second quit or a showWindow called from a hook sees it at once.
    // The second caller gets a finished future while the first quit may still be running;
    // quitFinished marks the end.
    quitting_ = true;
    try {
        if (hooks_.endSession) {
            hooks_.endSession();
        }
    } catch (...) {
        log().warning(QStringLiteral("cannot end the session cleanly"), describeCurrentError());
    }
    return stepThen(this, QStringLiteral("cannot allow the window to close"),
                    [this] { return window_ ? window_->setPreventClose(false) : noPlugin("window management"); })
        .then(this, [this] {
            return stepThen(this, QStringLiteral("cannot remove the tray icon"), [this]() -> QFuture<void> {
                if (!trayReady_ || tray_ == nullptr) {
                    return QtFuture::makeReadyFuture();
                }
                trayReady_ = false;
                return tray_->destroy();
            });
        })
        .unwrap()
        .then(this, [this] {
            QFuture<void> destroyed = window_ ? window_->destroy() : noPlugin("window management");
            return destroyed.onFailed(this, [this] {
                log().warning(QStringLiteral("cannot destroy the window"), describeCurrentError());
                // With the window not destroyed the event loop might go on, so the hook ends it. A
                // missing window plug-in takes this path too. The failure then counts as handled
                // and quitFinished is still emitted.
                if (hooks_.forceExit) {
                    hooks_.forceExit();
                }
            });
        })
        .unwrap()
        .then(this, [this] { Q_EMIT quitFinished(); });
}

}  // namespace cutloom
