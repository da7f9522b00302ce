#pragma once
// Providers of the objects every subsystem shares: the folders and the HTTP client.

#include "app/core/app_paths.h"
#include "app/core/provider_container.h"

#include <QString>

class QNetworkAccessManager;

namespace cutloom {

// The folders of this run; only the start-up knows them, so it overrides this.
extern const Provider<AppPaths> appPathsProvider;
// One HTTP client for the whole application; pending requests are aborted when the container closes.
extern const Provider<QNetworkAccessManager> httpClientProvider;

// The application's read-only assets (<data>/assets); set once by the start-up.
void setAssetsDir(const QString& folder);
QString assetsDir();

}  // namespace cutloom
