#pragma once
// The start-up gate's view of the outside tools, kept current from the tools' status.

#include "app/shell/startup_gate_rules.h"
#include "app/tools/tool_providers.h"
#include "app/settings/tools_status.h"

namespace cutloom {

class ProviderContainer;
class RootApp;

// What the start-up gate reads of the status.
ToolReadiness toToolReadiness(const ToolsStatus& status);
// Keeps the start-up gate's view of the tools current.
void connectToolReadiness(RootApp* root, ProviderContainer& container);

}  // namespace cutloom
