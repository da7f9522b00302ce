/*
 * Keeps the registry pointer without owning it; null until one is set.
 */
#include "app/platform/platform_plugins.h"

namespace cutloom {

namespace {
PluginRegistry* g_registry = nullptr;
}

void setPlatformPlugins(PluginRegistry* registry) { g_registry = registry; }
PluginRegistry* platformPlugins() { return g_registry; }

}  // namespace cutloom
