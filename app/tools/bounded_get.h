#pragma once
// A GET of a small answer from a web service, bounded in both directions: a total deadline (Qt's
// transfer time-out only counts time without bytes, so a server trickling a byte a second would keep
// it open for ever) and a cap on the body (a larger answer is abandoned unread). Redirects are
// followed only to http and https addresses. UI thread; the request lives with `client`.

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;

namespace cutloom {

struct BoundedAnswer {
    // Whether an HTTP answer arrived whole (false: no connection, time-out, over the cap, aborted).
    bool arrived = false;
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

inline constexpr qint64 kBoundedBodyCap = 2 * 1024 * 1024;

// Never fails: every failure on the way is an answer that did not arrive.
QFuture<BoundedAnswer> boundedGet(QNetworkAccessManager* client, const QUrl& url, int deadlineMs,
                                  qint64 maxBodyBytes = kBoundedBodyCap);

// The body decoded as text by the charset the content type names: UTF-8 for JSON without one,
// ISO-8859-1 for other types without one. None for a charset Qt does not know.
std::optional<QString> decodeAnswerText(const BoundedAnswer& answer);

}  // namespace cutloom
