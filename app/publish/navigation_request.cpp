/*
 * Defines two providers: a shared navigation request that starts out empty, and a default
 * show-window action that returns an already finished future.
 */
#include "app/publish/navigation_request.h"

#include "app/core/shared_qobject.h"

namespace cutloom {

const Provider<NavigationRequest> navigationRequestProvider(QStringLiteral("navigationRequestProvider"), [](ProviderRef&) {
    return sharedQObject(new NavigationRequest());
});

const Provider<ShowWindowAction> showWindowProvider(QStringLiteral("showWindowProvider"), [](ProviderRef&) {
    return std::make_shared<ShowWindowAction>([] { return QtFuture::makeReadyFuture(); });
});

}  // namespace cutloom
