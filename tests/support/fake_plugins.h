/*
 * Answers the application's plug-in calls from plain public fields, so a test sets those fields to
 * steer the answers and reads them back to see the effect. The window, tray and updater fakes
 * write into one shared CallLog, which lets a test check the order of calls across them; secure
 * storage and notifications keep their own records instead. Listeners handed in by the application
 * are stored, and the test fires them to play the user's part. FakePlugins builds the set around
 * one log and registers each fake under its plug-in name.
 */
#pragma once
// In-process stand-ins for the host's plug-ins, for app tests that run without the host. Each records
// the calls it receives, in order, as short texts ("setSize 1360x860"), and can be told to fail.

#include "app/platform/auto_update_plugin.h"
#include "app/platform/desktop_plugins.h"
#include "app/platform/host_bridge.h"
#include "app/platform/plugin_error.h"
#include "app/platform/tray_plugin.h"
#include "app/platform/window_manager.h"

#include <QHash>
#include <QPromise>
#include <QSet>
#include <QStringList>
#include <memory>

namespace cutloom::test {

// A shared, ordered log of plug-in calls across all fakes.
struct CallLog {
    QStringList calls;
    void add(const QString& call) { calls.append(call); }
    // Gives the position of the first entry that starts with the prefix, or -1 when there is none.
    // Comparing two results shows which call came first. A short prefix can match more than one
    // kind of call: "destroy" finds "destroy window" or "destroy tray", whichever was logged
    // earlier.
    int indexOf(const QString& prefix) const {
        for (int i = 0; i < calls.size(); ++i) {
            if (calls[i].startsWith(prefix)) {
                return i;
            }
        }
        return -1;
    }
};

// Setters change the fields before call() decides between success and failure, so a call listed in
// `failing` still leaves its new state behind; show() is the exception.
class FakeWindowManager : public WindowManagerPlugin {
public:
    explicit FakeWindowManager(CallLog* log) : log_(log) {}
    // Holds the bare first word of a log entry, so "setSize" and not "setSize 1360x860". The
    // queries and size() do not look here and succeed regardless.
    QSet<QString> failing;  // call names that fail
    bool visible = false, minimized = false, maximized = false, fullScreen = false, preventClose = false;
    QSize windowSize{1280, 720};
    QSize minimumSize;
    QString title;
    std::function<void(WindowEvent)> listener;

    QFuture<void> ensureInitialized() override { return call(QStringLiteral("ensureInitialized")); }
    QFuture<void> waitUntilReadyToShow() override { return call(QStringLiteral("waitUntilReadyToShow")); }
    QFuture<void> setTitleBarNormal(bool normal) override {
        // The bool is formatted as a number, so the entry reads "setTitleBarNormal 1" or
        // "setTitleBarNormal 0".
        return call(QStringLiteral("setTitleBarNormal %1").arg(normal));
    }
    QFuture<bool> isFullScreen() override { return query(QStringLiteral("isFullScreen"), fullScreen); }
    QFuture<void> setFullScreen(bool f) override { fullScreen = f; return call(QStringLiteral("setFullScreen %1").arg(f)); }
    QFuture<bool> isMaximized() override { return query(QStringLiteral("isMaximized"), maximized); }
    QFuture<void> unmaximize() override { maximized = false; return call(QStringLiteral("unmaximize")); }
    QFuture<bool> isMinimized() override { return query(QStringLiteral("isMinimized"), minimized); }
    QFuture<void> restore() override { minimized = false; return call(QStringLiteral("restore")); }
    QFuture<bool> isVisible() override { return query(QStringLiteral("isVisible"), visible); }
    QFuture<void> setSize(QSize s) override {
        windowSize = s;
        return call(QStringLiteral("setSize %1x%2").arg(s.width()).arg(s.height()));
    }
    // Leaves no log entry, unlike the bool queries.
    QFuture<QSize> size() override { return plugin_future::value(windowSize); }
    QFuture<void> center() override { return call(QStringLiteral("center")); }
    QFuture<void> setMinimumSize(QSize s) override {
        minimumSize = s;
        return call(QStringLiteral("setMinimumSize %1x%2").arg(s.width()).arg(s.height()));
    }
    QFuture<void> setTitle(const QString& t) override { title = t; return call(QStringLiteral("setTitle ") + t); }
    QFuture<void> show(bool inactive) override {
        // A show that is told to fail must leave the window hidden, so the failure is checked here
        // before call() checks it again for the future.
        if (!failing.contains(QStringLiteral("show"))) {
            visible = true;
        }
        return call(QStringLiteral("show %1").arg(inactive ? QStringLiteral("inactive") : QStringLiteral("active")));
    }
    QFuture<void> hide() override { visible = false; return call(QStringLiteral("hide")); }
    QFuture<void> focus() override { return call(QStringLiteral("focus")); }
    QFuture<void> setPreventClose(bool p) override {
        preventClose = p;
        return call(QStringLiteral("setPreventClose %1").arg(p));
    }
    // The second word keeps this entry apart from the tray's "destroy tray" in the shared log; the
    // name to put in `failing` is still "destroy".
    QFuture<void> destroy() override { visible = false; return call(QStringLiteral("destroy window")); }
    void setEventListener(std::function<void(WindowEvent)> l) override { listener = std::move(l); }

    // The close button, as the host reports it.
    void pressClose() {
        // With preventClose set and a listener present, the window stays visible and the listener
        // decides what happens next. In the other cases it simply disappears. Neither path writes
        // to the log.
        if (preventClose && listener) {
            listener(WindowEvent::close);
        } else {
            visible = false;
        }
    }

private:
    // Logs first and fails afterwards, so a refused call can be found in the log too.
    QFuture<void> call(const QString& text) {
        log_->add(text);
        // The name is the text up to the first space: "setSize 1360x860" gives "setSize", and
        // "center" gives itself.
        const QString name = text.section(QLatin1Char(' '), 0, 0);
        if (failing.contains(name)) {
            return plugin_future::failed(name + QStringLiteral(" failed"));
        }
        return plugin_future::done();
    }
    QFuture<bool> query(const QString& name, bool value) {
        log_->add(name);
        return plugin_future::value(value);
    }
    // Not owned; the log has to outlive the fake.
    CallLog* log_;
};

class FakeTray : public TrayPlugin {
public:
    explicit FakeTray(CallLog* log) : log_(log) {}
    // When false, setIcon fails before iconPath and installed change, though the attempt is
    // logged. The other tray calls still succeed.
    bool available = true;
    bool installed = false;
    QString iconPath, toolTip;
    QList<TrayMenuItem> menu;
    std::function<void(TrayMouseEvent)> mouse;
    std::function<void(int)> menuListener;

    // When set, setIcon's future stays open until releaseIcon(): a tray that is slow to appear.
    bool holdIcon = false;
    QFuture<void> setIcon(const QString& path) override {
        log_->add(QStringLiteral("tray setIcon"));
        if (!available) {
            return plugin_future::failed(QStringLiteral("no system tray"));
        }
        iconPath = path;
        installed = true;
        // By now the icon already counts as installed, so isInstalled() returns true while the
        // caller's future is still open.
        if (holdIcon) {
            // The promise is kept as a member because destroying an unfinished QPromise cancels
            // its future. A second held setIcon replaces the first promise and so cancels the
            // first future.
            heldIcon_ = std::make_shared<QPromise<void>>();
            heldIcon_->start();
            return heldIcon_->future();
        }
        return plugin_future::done();
    }
    // Completes the held future. Dropping the promise afterwards makes a repeated call, or one
    // with nothing held, do nothing.
    void releaseIcon() {
        if (heldIcon_) {
            heldIcon_->finish();
            heldIcon_.reset();
        }
    }
    QFuture<void> setToolTip(const QString& text) override {
        log_->add(QStringLiteral("tray setToolTip"));
        toolTip = text;
        return plugin_future::done();
    }
    QFuture<void> setContextMenu(const QList<TrayMenuItem>& items) override {
        log_->add(QStringLiteral("tray setContextMenu"));
        menu = items;
        return plugin_future::done();
    }
    QFuture<void> popUpContextMenu() override { return plugin_future::done(); }
    QFuture<void> destroy() override {
        log_->add(QStringLiteral("destroy tray"));
        installed = false;
        return plugin_future::done();
    }
    bool isInstalled() const override { return installed; }
    void setMouseListener(std::function<void(TrayMouseEvent)> l) override { mouse = std::move(l); }
    void setMenuListener(std::function<void(int)> l) override { menuListener = std::move(l); }

    // A click on the item with this key.
    void click(const QString& key) {
        // Translates the key into the numeric id that the listener expects. An unknown key does
        // nothing, and if several items share the key, each one is reported.
        for (const auto& item : menu) {
            if (item.key == key && menuListener) {
                menuListener(item.id);
            }
        }
    }

private:
    std::shared_ptr<QPromise<void>> heldIcon_;
    CallLog* log_;
};

class FakeAutoUpdate : public AutoUpdatePlugin {
public:
    explicit FakeAutoUpdate(CallLog* log) : log_(log) {}
    bool failFeed = false;
    QFuture<void> setFeedUrl(const QString& url) override {
        log_->add(QStringLiteral("setFeedUrl ") + url);
        // The address is already in the log at this point, even when the feed is refused.
        return failFeed ? plugin_future::failed(QStringLiteral("feed refused")) : plugin_future::done();
    }
    QFuture<void> setScheduledCheckInterval(int seconds) override {
        log_->add(QStringLiteral("setScheduledCheckInterval %1").arg(seconds));
        return plugin_future::done();
    }
    QFuture<void> checkForUpdates(bool inBackground) override {
        log_->add(QStringLiteral("checkForUpdates %1").arg(inBackground));
        return plugin_future::done();
    }

private:
    CallLog* log_;
};

class FakeSecureStorage : public SecureStoragePlugin {
public:
    QHash<QString, QString> values;
    // Counts lookups of missing keys as well.
    int reads = 0;
    QFuture<std::optional<QString>> read(const QString& key) override {
        ++reads;
        // A missing key gives nullopt, while a stored empty string gives an optional that holds an
        // empty string, so callers can tell the two apart.
        return plugin_future::value(values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt);
    }
    QFuture<void> write(const QString& key, const QString& value) override {
        values.insert(key, value);
        return plugin_future::done();
    }
    QFuture<void> remove(const QString& key) override {
        values.remove(key);
        return plugin_future::done();
    }
};

// Notifications: a set-up that succeeds unless told otherwise, every shown notification recorded
// with its tag, and click / button / close events the test raises by tag.
class FakeNotifications : public NotificationsPlugin {
public:
    struct Shown {
        QString tag;
        QString title;
        QString body;
        QStringList actions;
        // Empty for a notification raised through plain show().
        QString replaced;  // the tag of the notification it took the place of
    };
    bool refuseSetUp = false;  // setUp fails ("no notification service")
    bool refuseShow = false;   // show fails
    // Filled in before the refusal check, so refused attempts are listed as well.
    QStringList setUps;        // the application names asked for
    QList<Shown> shown;

    QFuture<void> setUp(const QString& appName) override {
        setUps << appName;
        if (refuseSetUp) return plugin_future::failed(QStringLiteral("notifications: no notification service"));
        return plugin_future::done();
    }
    QFuture<void> show(const QString& tag, const QString& title, const QString& body,
                       const QStringList& actions = {}) override {
        if (refuseShow) return plugin_future::failed(QStringLiteral("notifications: refused"));
        shown.append({tag, title, body, actions});
        return plugin_future::done();
    }
    QFuture<void> showReplacing(const QString& tag, const QString& replacedTag, const QString& title,
                                const QString& body, const QStringList& actions = {}) override {
        // The size shows whether show() recorded anything. If it grew, say from 2 to 3, the last
        // entry is the new one and gets the replaced tag; if show() refused, marking the last
        // entry would alter an earlier notification or touch an empty list. The replaced
        // notification itself stays in `shown`.
        const qsizetype before = shown.size();
        QFuture<void> done = show(tag, title, body, actions);
        if (shown.size() > before) shown.last().replaced = replacedTag;
        return done;
    }
    void setClickListener(std::function<void(const QString&)> l) override { click = std::move(l); }
    void setActionListener(std::function<void(const QString&, int)> l) override { action = std::move(l); }
    void setClosedListener(std::function<void(const QString&)> l) override { closed = std::move(l); }

    // A test raises an event by calling these directly. Until the application has set the matching
    // listener the function is empty, and calling it throws std::bad_function_call.
    std::function<void(const QString&)> click;
    std::function<void(const QString&, int)> action;
    std::function<void(const QString&)> closed;
};

// The eleven names with fakes where the app uses them; the others stay unregistered.
struct FakePlugins {
    // Declared ahead of the fakes that keep its address: members are built in this order and
    // destroyed in reverse, so the log outlives them.
    CallLog log;
    FakeWindowManager window{&log};
    FakeTray tray{&log};
    FakeAutoUpdate updater{&log};
    FakeSecureStorage secure;
    FakeNotifications notifications;
    PluginRegistry registry;
    FakePlugins() {
        // Each cast passes the pointer as the interface type and not as the fake's own class. The
        // registered objects are members of this struct, so the pointers are good only as long as
        // it lives.
        registry.registerPlugin(plugin::autoUpdate, static_cast<AutoUpdatePlugin*>(&updater));
        registry.registerPlugin(plugin::notifications, static_cast<NotificationsPlugin*>(&notifications));
        registry.registerPlugin(plugin::secureStorage, static_cast<SecureStoragePlugin*>(&secure));
        registry.registerPlugin(plugin::tray, static_cast<TrayPlugin*>(&tray));
        registry.registerPlugin(plugin::windowManager, static_cast<WindowManagerPlugin*>(&window));
    }
};

}  // namespace cutloom::test
