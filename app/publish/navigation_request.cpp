#include "app/publish/navigation_request.h"

namespace cutloom {

const Provider<NavigationRequest> navigationRequestProvider(QStringLiteral("navigationRequestProvider"), [](ProviderRef&) {
    return std::shared_ptr<NavigationRequest>(new NavigationRequest(), [](NavigationRequest* n) { n->deleteLater(); });
});

const Provider<ShowWindowAction> showWindowProvider(QStringLiteral("showWindowProvider"), [](ProviderRef&) {
    return std::make_shared<ShowWindowAction>([] { return QtFuture::makeReadyFuture(); });
});

}  // namespace cutloom
