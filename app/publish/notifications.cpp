/*
 * Shows desktop notifications through a plug-in and routes what it reports back to the caller's
 * handlers. show() sets the plug-in up when that is still needed and passes on to deliver(), which
 * files the handlers under a fresh tag and turns the outcome into true or false. The listeners set
 * by the constructor find the handlers again by that tag. Callbacks hold the shared state weakly,
 * so one that arrives after the object is gone does nothing.
 */
#include "app/publish/notifications.h"

#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/core/new_uuid.h"
#include "app/platform/platform_plugins.h"

#include <QCoreApplication>

namespace cutloom {

namespace {

const QString kAppName = QStringLiteral("Clipvane");

const Logger& logger() {
    static const Logger log(QStringLiteral("Notifications"));
    return log;
}

// Context for the continuations: they run in the application object's thread, whichever thread
// finishes the future.
QObject* ui() { return QCoreApplication::instance(); }

// The error a finished future holds, as text; none when it succeeded.
std::optional<QString> errorOf(QFuture<void>& done) {
    try {
        done.waitForFinished();  // rethrows a failure
    } catch (...) {
        return describeCurrentError();
    }
    // Waiting on a future cancelled without an exception does not throw, so cancellation is tested
    // separately.
    if (done.isCanceled()) return QStringLiteral("cancelled");
    return std::nullopt;
}

}  // namespace

Notifications::Notifications(NotificationsPlugin* plugin) : plugin_(plugin) {
    if (!plugin_) return;
    // The plug-in reports by tag; the handlers of that one notification answer.
    const std::weak_ptr<State> weak = state_;
    plugin_->setClickListener([weak](const QString& tag) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state) return;
        // Taken out of the table before the call, so one notification's handlers answer once and
        // may themselves show another notification. An unknown tag yields empty handlers.
        const Handlers handlers = state->handlers.take(tag);
        if (handlers.onClick) handlers.onClick();
    });
    plugin_->setActionListener([weak](const QString& tag, int index) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state) return;
        const Handlers handlers = state->handlers.take(tag);
        if (handlers.onAction) handlers.onAction(index);
    });
    plugin_->setClosedListener([weak](const QString& tag) {
        const std::shared_ptr<State> state = weak.lock();
        if (!state) return;
        // The key is looked up by tag. If deliver() has already moved it to a newer notification,
        // a late close of the old one finds no key and the newer entry stays.
        state->handlers.remove(tag);
        // Gone from the desktop: the next notification with its key is a new one.
        state->tagsByKey.remove(state->tagsByKey.key(tag));
    });
}

Notifications::~Notifications() {
    // The plug-in is held by a raw pointer and called here, so it must outlive this object.
    if (!plugin_) return;
    plugin_->setClickListener({});
    plugin_->setActionListener({});
    plugin_->setClosedListener({});
}

bool Notifications::isInitialized() const { return state_->initialized; }

int Notifications::pendingHandlers() const { return int(state_->handlers.size()); }

QFuture<bool> Notifications::show(const QString& body, const QString& title, const QStringList& actions,
                                  Handlers handlers, const QString& replaces) {
    if (!plugin_) return QtFuture::makeReadyFuture(false);
    if (state_->initialized) return deliver(plugin_, state_, body, title, actions, std::move(handlers), replaces);
    // Set up on the first notification, and again on every one after a failed set-up. Two shows
    // before the first set-up answered both set up; the second only sets the flag again.
    QFuture<void> setUp;
    // A set-up that throws at once becomes a failed future, so both kinds of failure end in the
    // continuation below.
    try {
        setUp = plugin_->setUp(kAppName);
    } catch (...) {
        setUp = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    const std::weak_ptr<State> weak = state_;
    NotificationsPlugin* plugin = plugin_;
    // The continuation takes the future itself, so it also runs after a failure; unwrap() flattens
    // the nested future that deliver() returns.
    return setUp
        .then(ui(),
              [weak, plugin, body, title, actions, handlers = std::move(handlers), replaces](QFuture<void> done) mutable {
                  const std::shared_ptr<State> state = weak.lock();
                  if (!state) return QtFuture::makeReadyFuture(false);
                  if (const std::optional<QString> error = errorOf(done)) {
                      logger().warning(QStringLiteral("notifications unavailable"), error);
                      return QtFuture::makeReadyFuture(false);
                  }
                  state->initialized = true;
                  return deliver(plugin, weak, body, title, actions, std::move(handlers), replaces);
              })
        .unwrap();
}

QFuture<bool> Notifications::deliver(NotificationsPlugin* plugin, const std::weak_ptr<State>& weak,
                                     const QString& body, const QString& title, const QStringList& actions,
                                     Handlers handlers, const QString& replaces) {
    const QString tag = newUuid();
    QString replacedTag;
    if (const std::shared_ptr<State> state = weak.lock()) {
        if (!replaces.isEmpty()) {
            // The earlier notification of this key goes, and its handlers with it.
            replacedTag = state->tagsByKey.value(replaces);
            state->handlers.remove(replacedTag);
            // With key "job" shown as tag A and then as B, A's handlers go, "job" points to B and
            // B replaces A. A key not seen before leaves the replaced tag empty, which means a
            // plain show.
            state->tagsByKey.insert(replaces, tag);
        }
        // Filed before the plug-in is called, so a click reported at once already finds them.
        if (handlers.onClick || handlers.onAction) state->handlers.insert(tag, std::move(handlers));
    }
    QFuture<void> shown;
    try {
        shown = replacedTag.isEmpty() ? plugin->show(tag, title, body, actions)
                                      : plugin->showReplacing(tag, replacedTag, title, body, actions);
    } catch (...) {
        shown = QtFuture::makeExceptionalFuture(std::current_exception());
    }
    return shown.then(ui(), [weak, tag](QFuture<void> finished) {
        if (const std::optional<QString> error = errorOf(finished)) {
            logger().warning(QStringLiteral("notification not shown"), error);
            // Undoes the filing above. The key is dropped only if it still points to this tag.
            if (const std::shared_ptr<State> state = weak.lock()) {
                state->handlers.remove(tag);
                state->tagsByKey.remove(state->tagsByKey.key(tag));
            }
            return false;
        }
        return true;
    });
}

const Provider<Notifications> notificationsProvider(QStringLiteral("notificationsProvider"), [](ProviderRef&) {
    return std::make_shared<Notifications>(notificationsPlugin());
});

}  // namespace cutloom
