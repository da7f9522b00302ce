#pragma once
// The base address of the vendor's web API (news, banners, the first-run country lookup, the
// feedback message): the setting vendor_api_base_url when it is set and safe, else the build's
// CUTLOOM_VENDOR_API. Its answers are trusted (articles, banner links, the uploaded videos the
// player opens), so it follows the rule of every endpoint setting (isSafeEndpoint): https, or plain
// http only to this machine (a stand-in). Scheme and host without a trailing slash; endpoint paths
// are appended as they stand. Empty: the application asks the vendor nothing, as without a
// connection. UI thread only.

#include "app/core/provider_container.h"

#include <QString>
#include <QUrl>

namespace cutloom {

// The address from a stored setting (may be empty) and the build's default; invalid when neither
// is an endpoint that isSafeEndpoint accepts, without user name, query or fragment. A setting that
// is refused falls back to the default; `refused` (when given) then says why. A trailing slash is
// dropped.
QUrl resolveVendorApiBase(const QString& stored, const QString& buildDefault, QString* refused = nullptr);
// The build's CUTLOOM_VENDOR_API (empty when the build names none).
QString builtVendorApiBase();
// `base` with `path` ("/v1/news") appended as it stands.
QUrl vendorEndpoint(const QUrl& base, const QString& path);

// The current base, made again when the setting changes; the one reader of the setting. A refused
// setting is logged once.
extern const Provider<QUrl> vendorApiBaseUrlProvider;

}  // namespace cutloom
