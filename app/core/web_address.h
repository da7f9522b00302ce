#pragma once
// Which hosts an address from outside may reach. An address that a video's metadata, a stored
// setting or a server's answer names is fetched only when it leads where it claims to: these rules
// keep such addresses off this machine and the local network.

#include <QUrl>

namespace cutloom {

// "localhost", a name under ".localhost", or an IP address of the loopback network (127/8, ::1).
bool isLoopbackHost(const QUrl& url);

// An http or https address whose host is a name (other than the loopback names) or a public IP
// address: not loopback, private (10/8, 172.16/12, 192.168/16, fc00::/7), link-local (169.254/16,
// fe80::/10), carrier-grade NAT (100.64/10), unspecified, multicast or broadcast. A name is not
// resolved here.
bool isPublicWebAddress(const QUrl& url);

// An endpoint for a secret (a token, an API key, a client secret): https, or plain http only to a
// loopback host (a local stand-in of the service).
bool isSafeEndpoint(const QUrl& url);

}  // namespace cutloom
