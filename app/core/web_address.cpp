#include "app/core/web_address.h"

namespace cutloom {

namespace {

// Names that are this machine or that no public host carries.
bool isLocalName(const QString& host) {
    QString name = host.toLower();
    if (name.endsWith(QLatin1Char('.'))) name.chop(1);  // the same name, written as absolute
    return name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"));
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

bool isPublicWebAddress(const QUrl& url) {
    if (!isWebAddress(url) || isLocalName(url.host())) return false;
    const QHostAddress address(url.host());
    return address.isNull() || !isNonPublicAddress(address);  // a name, or a public address
}

}  // namespace cutloom
