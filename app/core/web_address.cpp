#include "app/core/web_address.h"

#include <optional>

namespace cutloom {

namespace {

// Names that are this machine or that no public host carries: "localhost" and the names under it,
// the local network's own suffixes (".local" of multicast DNS, ".lan", ".internal") and names of
// a single label, which a resolver completes with the local network's search domain.
bool isLocalName(const QString& host) {
    QString name = host.toLower();
    if (name.endsWith(QLatin1Char('.'))) name.chop(1);  // the same name, written as absolute
    if (!name.contains(QLatin1Char('.'))) return true;
    for (const QLatin1String suffix : {QLatin1String(".localhost"), QLatin1String(".local"), QLatin1String(".lan"),
                                       QLatin1String(".internal")}) {
        if (name.endsWith(suffix)) return true;
    }
    return false;
}

bool isNonPublicIPv4(quint32 v4) {
    const auto in = [v4](quint32 network, int bits) { return (v4 >> (32 - bits)) == (network >> (32 - bits)); };
    return in(0x00000000, 8) || in(0x0A000000, 8) || in(0x7F000000, 8) || in(0xA9FE0000, 16) ||
           in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0x64400000, 10) || in(0xC0000000, 24) ||
           in(0xC6120000, 15) || in(0xE0000000, 4) || in(0xF0000000, 4);
}

// The IPv4 address that an IPv6 address carries by a rule every router or host may apply:
// IPv4-compatible (::a.b.c.d), IPv4-translated (::ffff:0:a.b.c.d), NAT64 (64:ff9b::a.b.c.d) and
// 6to4 (2002:aabb:ccdd::/48). Whatever that address reaches, the IPv6 form reaches too.
std::optional<quint32> embeddedIPv4(const Q_IPV6ADDR& a) {
    const auto zero = [&a](int from, int to) {
        for (int i = from; i < to; ++i) {
            if (a[i] != 0) return false;
        }
        return true;
    };
    const auto v4At = [&a](int at) {
        return quint32(a[at]) << 24 | quint32(a[at + 1]) << 16 | quint32(a[at + 2]) << 8 | quint32(a[at + 3]);
    };
    if (zero(0, 12)) return v4At(12);
    if (zero(0, 8) && a[8] == 0xff && a[9] == 0xff && a[10] == 0 && a[11] == 0) return v4At(12);
    if (a[0] == 0x00 && a[1] == 0x64 && a[2] == 0xff && a[3] == 0x9b && zero(4, 12)) return v4At(12);
    if (a[0] == 0x20 && a[1] == 0x02) return v4At(2);
    return std::nullopt;
}

bool isNonPublicAddress(const QHostAddress& address) {
    if (address.isLoopback() || address.isNull() || address.isMulticast() || address.isBroadcast() ||
        address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6 || address.isLinkLocal() ||
        address.isSiteLocal() || address.isUniqueLocalUnicast()) {
        return true;
    }
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);  // also an IPv4 address mapped into IPv6
    if (isV4) return isNonPublicIPv4(v4);
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        if (const auto carried = embeddedIPv4(address.toIPv6Address())) return isNonPublicIPv4(*carried);
    }
    return false;
}

}  // namespace

bool isPublicWebAddress(const QUrl& url) {
    if (!isWebAddress(url)) return false;
    const QHostAddress address(url.host());
    if (!address.isNull()) return !isNonPublicAddress(address);
    return !isLocalName(url.host());  // a name is not resolved here
}

}  // namespace cutloom
