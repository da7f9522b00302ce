#include "app/shell/providers.h"

#include "app/shell/platform_plugins.h"

#include "app/data/data_providers.h"
#include "app/shell/app_failure.h"

#include "app/tools/job_queue.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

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

namespace {
QString g_assetsDir;
}

void setAssetsDir(const QString& folder) { g_assetsDir = folder; }
QString assetsDir() {
    return g_assetsDir.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets"))
                                 : g_assetsDir;
}

const Provider<FontLibrary> fontLibraryProvider(QStringLiteral("fontLibraryProvider"), [](ProviderRef& ref) {
    return std::make_shared<FontLibrary>(ref.watch(appPathsProvider)->fontsDir(), assetsDir());
});

const Provider<ShellSettings> shellSettingsProvider(QStringLiteral("shellSettingsProvider"), [](ProviderRef& ref) {
    // The shell's view of the settings store: writes go through the controller (row first, then its
    // map), and every change the controller publishes, from the shell or elsewhere, reaches the shell.
    std::shared_ptr<SettingsController> controller = ref.watch(settingsControllerProvider);
    QPointer<SettingsController> store(controller.get());
    auto* settings = new ShellSettings(controller->map(), [store](const QString& key, const std::optional<QString>& value) {
        if (!store) {
            return QtFuture::makeExceptionalFuture(AppFailure(QStringLiteral("The settings store is closed.")));
        }
        return store->set(key, value);
    });
    QObject::connect(controller.get(), &SettingsController::changed, settings,
                     [settings, store] {
                         if (store) {
                             settings->replaceAll(store->map());
                         }
                     });
    return std::shared_ptr<ShellSettings>(settings, [](ShellSettings* s) { s->deleteLater(); });
});

const Provider<SystemLocale> systemLocaleProvider(QStringLiteral("systemLocaleProvider"),
                                                  [](ProviderRef&) { return std::make_shared<SystemLocale>(readSystemLocale()); });

const Provider<QFuture<std::optional<QString>>> geoCountryProvider(QStringLiteral("geoCountryProvider"), [](ProviderRef& ref) {
    return std::make_shared<QFuture<std::optional<QString>>>(lookupGeoCountry(ref.read(httpClientProvider).get(), vendorApiBase()));
});

const Provider<JobQueue> jobQueueProvider(QStringLiteral("jobQueueProvider"), [](ProviderRef&) {
    return std::shared_ptr<JobQueue>(new JobQueue(), [](JobQueue* queue) {
        queue->dispose();
        delete queue;
    });
});

}  // namespace cutloom
