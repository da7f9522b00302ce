#include "app/model/enum_display.h"

#include <atomic>

namespace cutloom {

namespace {
std::atomic<EnumLabelFunction> g_lookup{nullptr};
}

void setEnumLabelFunction(EnumLabelFunction lookup) { g_lookup.store(lookup); }

EnumLabelFunction enumLabelFunction() { return g_lookup.load(); }

}  // namespace cutloom
