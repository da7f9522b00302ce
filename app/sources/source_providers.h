#pragma once
// The media import in the provider container, over the tools' services, the encoder order and the
// hand-over to transcription.
//
// UI thread only.

#include "app/core/provider_container.h"
#include "app/sources/media_import.h"

#include <QUrl>
#include <functional>

namespace cutloom {

// Made again when the encoder order or the `auto_proxy` setting changes; jobs already queued keep
// the instance they were made with.
extern const Provider<MediaImport> mediaImportProvider;

// Whether an address named by a link's metadata (a thumbnail) may be fetched: isPublicWebAddress,
// checked again at every redirect. Tests whose stand-in server runs on 127.0.0.1 override it.
using RemoteAddressCheck = std::function<bool(const QUrl&)>;
extern const Provider<RemoteAddressCheck> remoteAddressCheckProvider;

}  // namespace cutloom
