#pragma once
// The top-level providers of the start-up and shell. Those that only the start-up can supply fail
// with "<name> must be overridden" when read from a container without the override.

#include "app/shell/app_paths.h"
#include "app/shell/font_library.h"
#include "app/shell/language_proposal.h"
#include "app/shell/shell_settings.h"
#include "app/shell/navigation_request.h"
#include "app/shell/provider_container.h"
#include "app/shell/reminder_timer.h"
#include "app/shell/secure_store.h"
#include "app/shell/session_guard.h"

#include <QFuture>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace cutloom {

class JobQueue;

using SettingsMap = QHash<QString, QString>;
// Brings the main window up (restore, show active, focus); completes when done.
using ShowWindowAction = std::function<QFuture<void>()>;
using RestoredRoute = std::optional<QString>;

extern const Provider<AppPaths> appPathsProvider;
extern const Provider<SettingsMap> initialSettingsProvider;
extern const Provider<ShowWindowAction> showWindowProvider;
extern const Provider<SessionGuard> sessionGuardProvider;
extern const Provider<RestoredRoute> restoredRouteProvider;
extern const Provider<QNetworkAccessManager> httpClientProvider;
extern const Provider<SecureStore> secureStoreProvider;
extern const Provider<NavigationRequest> navigationRequestProvider;
extern const Provider<ReminderTimer> reminderTimerProvider;
extern const Provider<FontLibrary> fontLibraryProvider;
extern const Provider<ShellSettings> shellSettingsProvider;
extern const Provider<SystemLocale> systemLocaleProvider;
extern const Provider<QFuture<std::optional<QString>>> geoCountryProvider;
extern const Provider<JobQueue> jobQueueProvider;

// The application's read-only assets (<data>/assets); set once by the start-up.
void setAssetsDir(const QString& folder);
QString assetsDir();

}  // namespace cutloom
