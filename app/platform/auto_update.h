#pragma once
// Configures the auto-update plug-in at start: the feed, the daily check interval and one background
// check. The plug-in schedules the later checks itself. Any failure is logged once under "Updater" as
// "auto update unavailable"; the run goes on without updates.

#include "app/platform/auto_update_plugin.h"

#include <QFuture>
#include <QString>

namespace cutloom {

inline constexpr int kUpdateCheckIntervalSeconds = 86400;

// The feed of this build: the download host of the build setting CUTLOOM_UPDATE_HOST followed by
// "/appcast-linux.xml"; empty when the build names no host.
QString updateFeedUrl();

// Completes when the three calls were made or the failure was logged; never fails.
QFuture<void> startAutoUpdate(AutoUpdatePlugin* plugin, const QString& feedUrl);
QFuture<void> startAutoUpdate();
// Asks the plug-in to check the feed now (the settings screen's foreground check).
QFuture<void> checkForAppUpdates(bool inBackground = false);

}  // namespace cutloom
