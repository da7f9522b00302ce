#pragma once
// The top-level providers of the start-up and shell. Those that only the start-up can supply fail
// with "<name> must be overridden" when read from a container without the override. The providers of
// shared objects are declared by their owners (core_providers.h, data_providers.h, job_queue.h, …).

#include "app/captions/font_library.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/platform/secure_store.h"
#include "app/publish/navigation_request.h"
#include "app/publish/reminder_scheduler.h"
#include "app/shell/language_proposal.h"
#include "app/shell/session_guard.h"
#include "app/tools/job_queue.h"

#include <QFuture>
#include <QString>
#include <functional>
#include <optional>

namespace cutloom {

using RestoredRoute = std::optional<QString>;

extern const Provider<SessionGuard> sessionGuardProvider;
extern const Provider<RestoredRoute> restoredRouteProvider;
extern const Provider<SystemLocale> systemLocaleProvider;
extern const Provider<QFuture<std::optional<QString>>> geoCountryProvider;

}  // namespace cutloom
