#include "app/shell/providers.h"

#include "app/shell/platform_plugins.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace cutloom {

const Provider<AppPaths> appPathsProvider = mustBeOverridden<AppPaths>(QStringLiteral("appPathsProvider"));

const Provider<SettingsMap> initialSettingsProvider(QStringLiteral("initialSettingsProvider"),
                                                    [](ProviderRef&) { return std::make_shared<SettingsMap>(); });

const Provider<ShowWindowAction> showWindowProvider(QStringLiteral("showWindowProvider"), [](ProviderRef&) {
    return std::make_shared<ShowWindowAction>([] { return QtFuture::makeReadyFuture(); });
});

const Provider<SessionGuard> sessionGuardProvider(QStringLiteral("sessionGuardProvider"), [](ProviderRef& ref) {
    return std::make_shared<SessionGuard>(ref.watch(appPathsProvider)->supportDir);
});

const Provider<RestoredRoute> restoredRouteProvider(QStringLiteral("restoredRouteProvider"),
                                                    [](ProviderRef&) { return std::make_shared<RestoredRoute>(); });

const Provider<QNetworkAccessManager> httpClientProvider(QStringLiteral("httpClientProvider"), [](ProviderRef& ref) {
    auto client = std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager(), [](QNetworkAccessManager* c) {
        c->deleteLater();
    });
    // Closing: pending requests are aborted when the container lets go of the client.
    ref.onDispose([raw = client.get()] {
        for (QObject* child : raw->children()) {
            if (auto* reply = qobject_cast<QNetworkReply*>(child)) {
                reply->abort();
            }
        }
    });
    return client;
});

const Provider<SecureStore> secureStoreProvider(QStringLiteral("secureStoreProvider"), [](ProviderRef&) {
    return std::make_shared<SecureStore>(secureStoragePlugin());
});

const Provider<NavigationRequest> navigationRequestProvider(QStringLiteral("navigationRequestProvider"), [](ProviderRef&) {
    return std::shared_ptr<NavigationRequest>(new NavigationRequest(), [](NavigationRequest* n) { n->deleteLater(); });
});

const Provider<ReminderTimer> reminderTimerProvider(QStringLiteral("reminderTimerProvider"), [](ProviderRef&) {
    return std::shared_ptr<ReminderTimer>(new ReminderTimer(), [](ReminderTimer* r) { delete r; });
});

}  // namespace cutloom
