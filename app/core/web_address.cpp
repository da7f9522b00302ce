#include "app/core/web_address.h"

#include <QHostAddress>

namespace cutloom {

namespace {

bool isHttp(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isLoopbackName(const QString& host) {
    const QString name = host.toLower();
    return name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")) ||
           name == QLatin1String("localhost.");
}

bool isNonPublicAddress(const QHostAddress& address) {
    if (address.isLoopback() || address.isNull() || address.isMulticast() || address.isBroadcast() ||
        address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6 || address.isLinkLocal() ||
        address.isSiteLocal() || address.isUniqueLocalUnicast()) {
        return true;
    }
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);  // also an IPv4 address mapped into IPv6
    if (isV4) {
        const auto in = [v4](quint32 network, int bits) { return (v4 >> (32 - bits)) == (network >> (32 - bits)); };
        return in(0x00000000, 8) || in(0x0A000000, 8) || in(0x7F000000, 8) || in(0xA9FE0000, 16) ||
               in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0x64400000, 10) || in(0xE0000000, 4) ||
               in(0xF0000000, 4);
    }
    return false;
}

}  // namespace

bool isLoopbackHost(const QUrl& url) {
    const QString host = url.host();
    if (isLoopbackName(host)) return true;
    const QHostAddress address(host);
    if (address.isNull()) return false;
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return address.isLoopback() || (isV4 && (v4 >> 24) == 127);
}

bool isPublicWebAddress(const QUrl& url) {
    if (!isHttp(url) || isLoopbackName(url.host())) return false;
    const QHostAddress address(url.host());
    return address.isNull() || !isNonPublicAddress(address);  // a name, or a public address
}

bool isSafeEndpoint(const QUrl& url) {
    if (!isHttp(url)) return false;
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 || isLoopbackHost(url);
}

}  // namespace cutloom
