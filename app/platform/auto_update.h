#pragma once
// Configures the auto-update plug-in at start: the feed, the daily check interval and one background
// check. The plug-in schedules the later checks itself. Any failure is logged once under "Updater" as
// "auto update unavailable"; the run goes on without updates.

#include "app/platform/auto_update_plugin.h"

#include <QFuture>
#include <QString>

namespace cutloom {

inline constexpr int kUpdateCheckIntervalSeconds = 86400;

// The environment variable that may name a stand-in update feed on this machine.
inline constexpr char kUpdateFeedVariable[] = "CUTLOOM_UPDATE_FEED";

// The feed of this run. A non-empty `override` (the variable above) is taken when the build allows it
// (build setting CUTLOOM_UPDATE_FEED_FROM_ENV) and it is an address on the loopback host; otherwise
// the build's host (`builtHost`) followed by "/appcast-linux.xml", empty when that is empty. A refused
// override sets `refused` to why it was not taken. The plug-in still checks the feed's address and the
// signature of whatever the feed offers.
QString chooseUpdateFeedUrl(const QString& builtHost, const QString& override, bool overrideAllowed,
                            QString* refused = nullptr);
// chooseUpdateFeedUrl over this build's settings and the variable, read once per run (a refusal is
// logged once under "Updater").
QString updateFeedUrl();

// Completes when the three calls were made or the failure was logged; never fails.
QFuture<void> startAutoUpdate(AutoUpdatePlugin* plugin, const QString& feedUrl);
QFuture<void> startAutoUpdate();
// Whether this run can update itself: the plug-in is registered and the build (or the stand-in
// variable) names a feed.
bool appUpdatesAvailable();
// Asks the plug-in to check the feed now (the settings screen's foreground check).
QFuture<void> checkForAppUpdates(bool inBackground = false);

}  // namespace cutloom
