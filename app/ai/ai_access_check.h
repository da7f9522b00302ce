#pragma once
// The screens' side of AI access: a media action asks first and shows the refusal.

#include "app/ai/ai_access.h"

#include <QFuture>
#include <optional>

class QWidget;

namespace cutloom {

// The access when allowed; when refused, the reason in an error notice on `screen` (if it is still
// shown) and none.
QFuture<std::optional<AiAccess>> checkMediaAiAccess(QWidget* screen, ProviderContainer& container);

}  // namespace cutloom
