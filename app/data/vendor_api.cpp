/*
 * Chooses the vendor API's base address and builds endpoint addresses from it. A stored setting is
 * checked first, and the build's default goes through the same checks when the setting is blank or
 * refused. The provider watches the settings, so the choice is made again when its key changes.
 */
#include "app/data/vendor_api.h"

#include "app/core/logging.h"
#include "app/core/web_address.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"

#ifndef CUTLOOM_VENDOR_API
#define CUTLOOM_VENDOR_API ""
#endif

namespace cutloom {

namespace {

// The base in `text`, or an invalid address with the reason in `why`.
QUrl vendorBaseFrom(QString text, QString* why) {
    while (text.endsWith(QLatin1Char('/'))) text.chop(1);
    // Strict parsing makes malformed text invalid instead of repairing it, so a mistyped setting
    // is refused rather than silently altered.
    const QUrl url(text, QUrl::StrictMode);
    if (!isWebAddress(url) || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty()) {
        *why = QStringLiteral("not an http or https address with a host (and no user name, query or fragment)");
        return {};
    }
    if (!isSafeEndpoint(url)) {
        *why = QStringLiteral("plain http is taken only to this machine (the loopback address); use https");
        return {};
    }
    return url;
}

}  // namespace

// `refused` is written only when a non-blank setting is turned down, so the caller should pass it
// in empty. A default that fails the checks gives an invalid address without a reason.
QUrl resolveVendorApiBase(const QString& stored, const QString& buildDefault, QString* refused) {
    QString why;
    if (!stored.trimmed().isEmpty()) {
        const QUrl url = vendorBaseFrom(stored.trimmed(), &why);
        if (url.isValid()) return url;
        if (refused != nullptr) *refused = why;
    }
    if (buildDefault.trimmed().isEmpty()) return {};
    return vendorBaseFrom(buildDefault.trimmed(), &why);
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
    const QString stored = settings->value(QLatin1String(setting_keys::vendorApiBaseUrl));
    QString refused;
    auto base = std::make_shared<QUrl>(resolveVendorApiBase(stored, builtVendorApiBase(), &refused));
    // Once for each refused value, not each time a container reads it again.
    static QString lastRefused;
    // Only the last refused value is remembered: refusing A, A, B, A logs three times, and a valid
    // setting in between does not reset it.
    if (!refused.isEmpty() && stored != lastRefused) {
        lastRefused = stored;
        Logger(QStringLiteral("VendorApi"))
            .warning(QStringLiteral("%1 ignored (%2); using %3")
                         .arg(QLatin1String(setting_keys::vendorApiBaseUrl), refused,
                              base->isValid() ? base->toString() : QStringLiteral("no address")));
    }
    return base;
});

}  // namespace cutloom
