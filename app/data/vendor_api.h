#pragma once
// The base address of the vendor's web API (news, banners, the first-run country lookup): the
// setting vendor_api_base_url when it is set, else the build's CUTLOOM_VENDOR_API. Scheme and host
// without a trailing slash; endpoint paths are appended as they stand. Empty (or not http/https):
// the application asks the vendor nothing, as without a connection. UI thread only.

#include "app/core/provider_container.h"

#include <QString>
#include <QUrl>

namespace cutloom {

// The address from a stored setting (may be empty) and the build's default; invalid when neither
// names an http or https address with a host. A trailing slash is dropped.
QUrl resolveVendorApiBase(const QString& stored, const QString& buildDefault);
// The build's CUTLOOM_VENDOR_API (empty when the build names none).
QString builtVendorApiBase();
// `base` with `path` ("/v1/news") appended as it stands.
QUrl vendorEndpoint(const QUrl& base, const QString& path);

// The current base, made again when the setting changes.
extern const Provider<QUrl> vendorApiBaseUrlProvider;

}  // namespace cutloom
