// Temporary: the AI-clipping flow is built on another branch; until it is merged the status and
// card suites link against this stand-in.
#include "app/projects/reel_start_actions.h"

namespace cutloom {

QFuture<void> startAiClipping(QWidget*, ProviderContainer&, const MediaAsset&) { return QtFuture::makeReadyFuture(); }

}  // namespace cutloom
