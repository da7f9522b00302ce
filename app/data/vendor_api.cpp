#include "app/data/vendor_api.h"

#include "app/data/app_settings.h"
#include "app/data/data_providers.h"

#ifndef CUTLOOM_VENDOR_API
#define CUTLOOM_VENDOR_API ""
#endif

namespace cutloom {

QUrl resolveVendorApiBase(const QString& stored, const QString& buildDefault) {
    QString text = stored.trimmed();
    if (text.isEmpty()) text = buildDefault.trimmed();
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        return {};
    }
    return url;
}

QString builtVendorApiBase() { return QStringLiteral(CUTLOOM_VENDOR_API); }

QUrl vendorEndpoint(const QUrl& base, const QString& path) {
    if (!base.isValid() || base.isEmpty()) return {};
    return QUrl(base.toString(QUrl::FullyEncoded) + path, QUrl::StrictMode);
}

const Provider<QUrl> vendorApiBaseUrlProvider(QStringLiteral("vendorApiBaseUrlProvider"), [](ProviderRef& ref) {
    const QString name = QStringLiteral("vendorApiBaseUrlProvider");
    const std::shared_ptr<ShellSettings> settings = ref.watch(shellSettingsProvider);
    invalidateOnSetting(ref, settings, setting_keys::vendorApiBaseUrl, name);
    return std::make_shared<QUrl>(
        resolveVendorApiBase(settings->value(QLatin1String(setting_keys::vendorApiBaseUrl)), builtVendorApiBase()));
});

}  // namespace cutloom
