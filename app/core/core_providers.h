#pragma once
// Providers of the objects every subsystem shares: the folders, the HTTP client and the rule for
// pictures named from outside.

#include "app/core/app_paths.h"
#include "app/core/provider_container.h"

#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;

namespace cutloom {

// The folders of this run; only the start-up knows them, so it overrides this.
extern const Provider<AppPaths> appPathsProvider;
// One HTTP client for the whole application; pending requests are aborted when the container closes.
extern const Provider<QNetworkAccessManager> httpClientProvider;

// Whether a picture named from outside (a link's thumbnail, a news cover, a banner or article
// picture) may be fetched from an address: isPublicWebAddress, checked again at every redirect.
// Tests whose stand-in server runs on 127.0.0.1 override it.
using RemoteAddressCheck = std::function<bool(const QUrl&)>;
extern const Provider<RemoteAddressCheck> remoteAddressCheckProvider;

// The application's read-only assets (<data>/assets); set once by the start-up.
void setAssetsDir(const QString& folder);
QString assetsDir();

}  // namespace cutloom
