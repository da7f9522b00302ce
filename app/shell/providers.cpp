/*
 * Builds values the shell shares through the provider container: the session guard and the country
 * lookup are made from other providers, the restored route and the system locale from none.
 */
#include "app/shell/providers.h"

#include "app/data/vendor_api.h"

namespace cutloom {

const Provider<SessionGuard> sessionGuardProvider(QStringLiteral("sessionGuardProvider"), [](ProviderRef& ref) {
    return std::make_shared<SessionGuard>(ref.watch(appPathsProvider)->supportDir);
});

const Provider<RestoredRoute> restoredRouteProvider(QStringLiteral("restoredRouteProvider"),
                                                    [](ProviderRef&) { return std::make_shared<RestoredRoute>(); });

const Provider<SystemLocale> systemLocaleProvider(QStringLiteral("systemLocaleProvider"),
                                                  [](ProviderRef&) { return std::make_shared<SystemLocale>(readSystemLocale()); });

// The shared value is the future itself, so a reader has to wait for its result before a country
// is known.
const Provider<QFuture<std::optional<QString>>> geoCountryProvider(QStringLiteral("geoCountryProvider"), [](ProviderRef& ref) {
    return std::make_shared<QFuture<std::optional<QString>>>(lookupGeoCountry(ref.read(httpClientProvider).get(), *ref.read(vendorApiBaseUrlProvider)));
});

}  // namespace cutloom
