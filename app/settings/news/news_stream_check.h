#pragma once
// Where a news video's stream address really leads, before the player is handed it. The player's
// engine follows redirects and the addresses an HLS playlist names on its own, with no rule of
// ours; so the address is asked here first, each redirect checked with the feed's rule, and the
// player is given the address that answers. When that answer is a playlist (HLS), every address it
// names is held to the same rule, and the playlists it names (variants, renditions) are asked and
// checked in turn; a deeper nesting, which HLS does not have, is refused. UI thread; the requests
// go with the client.

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;

namespace cutloom {

// Resolves to the address that answered (after the redirects); fails with AppFailure (an English
// detail: the refused address's host, the network's error) when a redirect or a playlist entry
// leads where `allowed` refuses, or when no answer comes.
QFuture<QUrl> checkStreamAddress(QNetworkAccessManager* http, const QUrl& url, std::function<bool(const QUrl&)> allowed);

// An address an HLS playlist names (a URI line or a URI="..." attribute), resolved against the
// playlist's address, and whether it names a playlist itself (the line after #EXT-X-STREAM-INF,
// the URI of #EXT-X-MEDIA and #EXT-X-I-FRAME-STREAM-INF).
struct PlaylistEntry {
    QUrl url;
    bool playlist = false;
};
QList<PlaylistEntry> playlistEntries(const QByteArray& playlist, const QUrl& base);

inline constexpr qint64 kMaxPlaylistBytes = 1024 * 1024;
inline constexpr int kMaxNestedPlaylists = 16;
inline constexpr int kStreamCheckDeadlineMs = 15000;

}  // namespace cutloom
