#pragma once
// Which addresses from outside may be opened, fetched or given a secret. An address that a video's
// metadata, a feed, a stored setting or a server's answer names is used only when it leads where it
// claims to: these rules keep such addresses to the web, and off this machine and the local network
// where that matters. The one place these rules live; every caller asks here.

#include <QHostAddress>
#include <QString>
#include <QUrl>

namespace cutloom {

// An http or https address (the scheme in any case) with a host. Anything else (a file, a desktop
// entry, smb:, javascript:, a custom scheme some program registered, a bare path) could open or run
// something local. A user name or password in the address does not change the host it names.
// Inline, as isLoopbackHost and isSafeEndpoint: the host program, which does not link the app
// library, checks with them too (the URL launcher, the update feed).
inline bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// The host is this machine by every resolver: "localhost" or an IP address of the loopback network
// (127/8, ::1, an IPv4 loopback address mapped into IPv6). A name under ".localhost" is not: without
// a resolver that knows the name, it is looked up in the DNS, and whoever answers there chooses.
inline bool isLoopbackHost(const QUrl& url) {
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    if (address.isNull()) return false;
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);  // also an IPv4 address mapped into IPv6
    return address.isLoopback() || (isV4 && (v4 >> 24) == 127);
}

// A web address whose host is a name of the web or a public IP address. Not a name of this machine
// or the local network ("localhost" and names under ".localhost", ".local", ".lan", ".internal", a
// name of one label), nor an address that is loopback, private (10/8, 172.16/12, 192.168/16,
// fc00::/7), link-local (169.254/16, fe80::/10), carrier-grade NAT (100.64/10), "this network"
// (0/8), protocol assignments (192.0.0/24), benchmarking (198.18/15), unspecified, multicast,
// reserved or broadcast, nor an IPv6 form that carries such an IPv4 address (mapped, compatible,
// translated, NAT64, 6to4). A name is not resolved here.
bool isPublicWebAddress(const QUrl& url);

// An endpoint that is sent a secret or whose answer is trusted (a token, an API key, a feed): https,
// or plain http only to a loopback host (a local stand-in of the service).
inline bool isSafeEndpoint(const QUrl& url) {
    if (!isWebAddress(url)) return false;
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 || isLoopbackHost(url);
}

}  // namespace cutloom
