/*
 * Defines the shared providers and the assets folder setting. The HTTP client's provider also
 * registers the abort of its pending replies for disposal. The assets folder is a plain global:
 * until setAssetsDir gives one, assetsDir answers with data/assets beside the executable.
 */
#include "app/core/core_providers.h"

#include "app/core/web_address.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace cutloom {

const Provider<AppPaths> appPathsProvider = mustBeOverridden<AppPaths>(QStringLiteral("appPathsProvider"));

const Provider<QNetworkAccessManager> httpClientProvider(QStringLiteral("httpClientProvider"), [](ProviderRef& ref) {
    // Deletion through the event loop lets handlers of the client that are still on the stack
    // finish first.
    auto client = std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager(), [](QNetworkAccessManager* c) {
        c->deleteLater();
    });
    // Closing: pending requests are aborted when the container lets go of the client.
    ref.onDispose([raw = client.get()] {
        // Replies are children of the manager that made them, so its child list finds them.
        for (QObject* child : raw->children()) {
            if (auto* reply = qobject_cast<QNetworkReply*>(child)) {
                reply->abort();
            }
        }
    });
    return client;
});

const Provider<RemoteAddressCheck> remoteAddressCheckProvider(QStringLiteral("remoteAddressCheckProvider"), [](ProviderRef&) {
    return std::make_shared<RemoteAddressCheck>(&isPublicWebAddress);
});

namespace {
QString g_assetsDir;
}

void setAssetsDir(const QString& folder) { g_assetsDir = folder; }
QString assetsDir() {
    return g_assetsDir.isEmpty() ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/assets"))
                                 : g_assetsDir;
}

}  // namespace cutloom
