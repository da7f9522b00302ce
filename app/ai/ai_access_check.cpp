/*
 * Turns the shared access state into a go-ahead for one screen: the access itself when allowed,
 * otherwise nothing, with the reason shown to the user.
 */
#include "app/ai/ai_access_check.h"

#include "app/core/future_observer.h"
#include "app/ui/dialogs.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace cutloom {

QFuture<std::optional<AiAccess>> checkMediaAiAccess(QWidget* screen, ProviderContainer& container) {
    QPointer<QWidget> shown(screen);
    return observeFuture(*container.read(aiAccessProvider))
        .then(QCoreApplication::instance(), [shown](const AiAccess& access) -> std::optional<AiAccess> {
            if (access.allowed) return access;
            // The screen may be deleted or hidden before the answer comes; the notice is then
            // dropped and the result is still none.
            if (shown && shown->isVisible() && access.reason) showSnack(shown, *access.reason, true);
            return std::nullopt;
        });
}

}  // namespace cutloom
