#pragma once
// The media import in the provider container, over the tools' services, the encoder order and the
// hand-over to transcription.
//
// UI thread only.

#include "app/core/provider_container.h"
#include "app/sources/media_import.h"

namespace cutloom {

// Made again when the encoder order or the `auto_proxy` setting changes; jobs already queued keep
// the instance they were made with.
extern const Provider<MediaImport> mediaImportProvider;

}  // namespace cutloom
