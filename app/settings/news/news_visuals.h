#pragma once
// What the news screens and the banner strip share: the colours and icons that carry meaning, the
// picture fetch and the resolver of the feed's addresses, and the route of an item's page.

#include "app/model/enums.h"

#include <QColor>
#include <QImage>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QObject;

namespace cutloom {

struct NewsItem;
class ProviderContainer;

namespace news_colours {
inline const QColor video{0xFF, 0x4D, 0x6D};
inline const QColor announcement{0x3D, 0xA5, 0xF4};
inline const QColor pinned{0xFF, 0xB0, 0x20};
inline const QColor darkFill{0x1D, 0x1D, 0x22};
inline const QColor badge{0xFF, 0x00, 0x33};
}  // namespace news_colours

QColor bannerToneColour(BannerTone tone);
QString bannerToneIcon(BannerTone tone);

// "/news/" + the id, percent-encoded so that "/", "?", "#" and "%" stay inside the id.
QString newsItemPath(const QString& id);

// Puts the vendor's base in front of an address that begins with "/"; other addresses unchanged.
QString resolveFeedUrl(const QString& url, const QUrl& base);

// How the feed's pictures (covers, banner and article pictures) are fetched: the HTTP client, and
// the addresses they may come from, checked again at every redirect. The feed names them, so they
// come only from the vendor's own address (where the feed itself comes from: its "/" addresses)
// or from a public web host (remoteAddressCheckProvider), never from this machine or the local
// network on the feed's word. Without `allowed` nothing is fetched.
struct FeedPictures {
    QPointer<QNetworkAccessManager> http;
    std::function<bool(const QUrl&)> allowed;
};
// The application's client and rule, read now from the container.
FeedPictures feedPictures(ProviderContainer& container);

// Fetches a picture through the shared loader when `pictures` allows its address; `done` gets a
// null image on failure or refusal (from the event loop) and is dropped with `context`.
void fetchFeedPicture(const FeedPictures& pictures, const QUrl& url, QObject* context,
                      std::function<void(const QImage&)> done);

// The date of an item as the current language writes it ("yMMMd" or "yMMMMd").
QString newsDate(const NewsItem& item, const QString& skeleton, const QString& locale);

}  // namespace cutloom
