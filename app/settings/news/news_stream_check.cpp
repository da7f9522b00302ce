/*
 * Requests a video address to learn where it really ends up, then settles a future with that
 * address or an AppFailure. Requests run one at a time: ask() sends one, its signal handlers judge
 * the answer, and next() takes the following queued playlist or finishes. A shared StreamCheck
 * carries the state between requests and lives on through the handlers that capture it. Redirect
 * targets and playlist entries face the same permitted rule as the first address, and one refusal
 * ends the whole check.
 */
#include "app/settings/news/news_stream_check.h"

#include "app/core/app_failure.h"
#include "app/core/capped_reply.h"
#include "app/core/web_address.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <memory>

namespace cutloom {

// Tag lines give the addresses in their URI attributes; other non-empty lines are addresses
// themselves. With a base path of /v/main.m3u8, the line low/a.m3u8 becomes /v/low/a.m3u8.
// Trimming also drops the carriage return of CRLF playlists.
QList<PlaylistEntry> playlistEntries(const QByteArray& playlist, const QUrl& base) {
    static const QRegularExpression uriAttribute(QStringLiteral("URI=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
    QList<PlaylistEntry> entries;
    bool variantNext = false;  // the line after #EXT-X-STREAM-INF names a variant's playlist
    for (const QByteArray& raw : playlist.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(QLatin1Char('#'))) {
            const QString tag = line.section(QLatin1Char(':'), 0, 0).toUpper();
            // Renditions and I-frame streams name playlists; keys, maps and the rest name files.
            const bool names = tag == QLatin1String("#EXT-X-MEDIA") || tag == QLatin1String("#EXT-X-I-FRAME-STREAM-INF");
            for (auto it = uriAttribute.globalMatch(line); it.hasNext();) {
                entries << PlaylistEntry{base.resolved(QUrl(it.next().captured(1))), names};
            }
            // The flag outlives blank lines and further tags and is cleared only by the next
            // address line, so a comment between the two does not hide the variant.
            if (tag == QLatin1String("#EXT-X-STREAM-INF")) variantNext = true;
            continue;
        }
        entries << PlaylistEntry{base.resolved(QUrl(line)), variantNext};
        variantNext = false;
    }
    return entries;
}

namespace {

// Either sign is enough: the content type, or the extension of the address reached after
// redirects. The header is empty until the answer's head has arrived, so call this only then.
bool isPlaylist(QNetworkReply* reply) {
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString().toLower();
    const QString path = reply->url().path().toLower();
    return type.contains(QLatin1String("mpegurl")) || path.endsWith(QLatin1String(".m3u8")) || path.endsWith(QLatin1String(".m3u"));
}

// One check under way: the address the player is to be given, and the playlists still to ask.
struct StreamCheck {
    QPointer<QNetworkAccessManager> http;
    std::function<bool(const QUrl&)> permitted;
    QPromise<QUrl> promise;
    // Set together with finishing the promise, so a late handler can neither finish it twice nor
    // start another request.
    bool settled = false;
    QUrl answered;             // what the first address led to
    QList<QUrl> playlists;     // nested playlists not yet asked
    int playlistsAsked = 0;

    void fail(const QString& detail) {
        if (settled) return;
        settled = true;
        promise.setException(AppFailure(QStringLiteral("the video cannot be played"), detail));
        promise.finish();
    }
};

void ask(const std::shared_ptr<StreamCheck>& check, const QUrl& url, bool first);

// The next nested playlist, or the end of the check.
void next(const std::shared_ptr<StreamCheck>& check) {
    if (check->settled) return;
    if (check->playlists.isEmpty()) {
        check->settled = true;
        check->promise.addResult(check->answered);
        check->promise.finish();
        return;
    }
    // Counted before the request: the sixteenth nested playlist is still asked, the seventeenth
    // fails the check. A playlist listed twice counts twice.
    if (++check->playlistsAsked > kMaxNestedPlaylists) {
        check->fail(QStringLiteral("the video's playlist names more than %1 playlists").arg(kMaxNestedPlaylists));
        return;
    }
    ask(check, check->playlists.takeFirst(), false);
}

// Asks for `url` with every redirect checked. A video file is known by its answer's head; a
// playlist is read (under its cap) and every address it names checked, the playlists among them
// asked in turn (one level below the first).
void ask(const std::shared_ptr<StreamCheck>& check, const QUrl& url, bool first) {
    if (!check->http) {
        check->fail(QStringLiteral("no HTTP client"));
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kStreamCheckDeadlineMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = check->http->get(request);
    QPointer<QNetworkReply> guard(reply);
    const auto stop = [guard] {
        if (!guard) return;
        // Disconnecting must come before abort(), which emits finished(): that handler would
        // otherwise take a deliberately cut video download for a network error and fail the check.
        guard->disconnect();
        guard->abort();
        guard->deleteLater();
    };
    // The transfer timeout above restarts with activity, so a trickling answer could hold the
    // check open. This timer limits the whole request, redirects included; each request has its
    // own, deleted with its reply.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [check, stop] {
        check->fail(QStringLiteral("the video's address did not answer in time"));
        stop();
    });
    deadline->start(kStreamCheckDeadlineMs);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [check, reply, stop](const QUrl& target) {
        const QUrl to = reply->url().resolved(target);
        // Under the user-verified policy Qt waits for redirectAllowed() before it follows, so the
        // target is judged before a request goes to it.
        if (check->permitted(to)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        check->fail(QStringLiteral("the video's address redirects off the feed's hosts: ") + to.host());
        stop();
    });
    // Asked before the playlist's cap, which a video's length would pass.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [check, reply, stop, first] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) return;  // a redirect, asked about above
        // Playlists and error statuses are left to the finished handler. For a video file the head
        // is enough: the body is cut off and the check moves on.
        if (status >= 200 && status < 300 && !isPlaylist(reply)) {
            if (first) check->answered = reply->url();
            stop();
            next(check);
        }
    });
    const std::shared_ptr<CappedReplyBody> body = CappedReplyBody::read(reply, kMaxPlaylistBytes, [check, stop] {
        check->fail(QStringLiteral("the video's playlist is larger than %1 bytes").arg(kMaxPlaylistBytes));
        stop();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [check, reply, body, first] {
        reply->deleteLater();
        if (check->settled) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
            check->fail(QStringLiteral("the video's address answers %1: %2").arg(status).arg(reply->errorString()));
            return;
        }
        body->drain();
        if (first) check->answered = reply->url();
        for (const PlaylistEntry& entry : playlistEntries(body->body(), reply->url())) {
            if (!check->permitted(entry.url)) {
                check->fail(QStringLiteral("the video's playlist names an address off the feed's hosts: ") + entry.url.host());
                return;
            }
            if (entry.playlist) {
                // Only the first answer may add to the queue, so it can only shrink while the
                // nested playlists are asked.
                if (!first) {
                    check->fail(QStringLiteral("the video's playlists are nested more than one level deep"));
                    return;
                }
                check->playlists << entry.url;
            }
        }
        next(check);
    });
}

}  // namespace

QFuture<QUrl> checkStreamAddress(QNetworkAccessManager* http, const QUrl& url, std::function<bool(const QUrl&)> allowed) {
    auto check = std::make_shared<StreamCheck>();
    check->http = http;
    // An empty rule refuses every address. The first address is tested before any request, so a
    // refusal there comes back as an already finished future.
    check->permitted = [allowed](const QUrl& target) { return isWebAddress(target) && allowed && allowed(target); };
    check->promise.start();
    QFuture<QUrl> future = check->promise.future();
    if (!check->permitted(url)) {
        check->fail(QStringLiteral("the video's address is not the vendor's nor a public one: ") + url.host());
        return future;
    }
    ask(check, url, true);
    return future;
}

}  // namespace cutloom
