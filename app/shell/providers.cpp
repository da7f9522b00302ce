#include "app/shell/providers.h"

namespace cutloom {

const Provider<ShowWindowAction> showWindowProvider(QStringLiteral("showWindowProvider"), [](ProviderRef&) {
    return std::make_shared<ShowWindowAction>([] { return QtFuture::makeReadyFuture(); });
});

const Provider<SessionGuard> sessionGuardProvider(QStringLiteral("sessionGuardProvider"), [](ProviderRef& ref) {
    return std::make_shared<SessionGuard>(ref.watch(appPathsProvider)->supportDir);
});

const Provider<RestoredRoute> restoredRouteProvider(QStringLiteral("restoredRouteProvider"),
                                                    [](ProviderRef&) { return std::make_shared<RestoredRoute>(); });

const Provider<NavigationRequest> navigationRequestProvider(QStringLiteral("navigationRequestProvider"), [](ProviderRef&) {
    return std::shared_ptr<NavigationRequest>(new NavigationRequest(), [](NavigationRequest* n) { n->deleteLater(); });
});

const Provider<SystemLocale> systemLocaleProvider(QStringLiteral("systemLocaleProvider"),
                                                  [](ProviderRef&) { return std::make_shared<SystemLocale>(readSystemLocale()); });

const Provider<QFuture<std::optional<QString>>> geoCountryProvider(QStringLiteral("geoCountryProvider"), [](ProviderRef& ref) {
    return std::make_shared<QFuture<std::optional<QString>>>(lookupGeoCountry(ref.read(httpClientProvider).get(), vendorApiBase()));
});

}  // namespace cutloom
