/*
 * Turns feed data into what the news views show: colours, icon names, routes, dates and pictures.
 * For pictures, feedPictures() reads the client and the vendor's address and builds a rule from
 * them, and fetchFeedPicture() hands that rule to the loader. The rule keeps its own copy of the
 * vendor's address, so a later change of it takes a new feedPictures() call.
 */
#include "app/settings/news/news_visuals.h"

#include "app/core/core_providers.h"
#include "app/data/vendor_api.h"
#include "app/publish/schedule_times.h"
#include "app/settings/news/news_feed.h"
#include "app/ui/remote_picture.h"

#include <QUrl>

namespace cutloom {

QColor bannerToneColour(BannerTone tone) {
    switch (tone) {
    case BannerTone::promo: return QColor(0xFF, 0x4D, 0x6D);
    case BannerTone::warning: return QColor(0xFF, 0x9F, 0x0A);
    case BannerTone::info: break;
    }
    return QColor(0x3D, 0xA5, 0xF4);
}

QString bannerToneIcon(BannerTone tone) {
    switch (tone) {
    case BannerTone::promo: return QStringLiteral("campaign");
    case BannerTone::warning: return QStringLiteral("warning_amber");
    case BannerTone::info: break;
    }
    return QStringLiteral("info_outline");
}

QString newsItemPath(const QString& id) { return QStringLiteral("/news/") + QString::fromLatin1(QUrl::toPercentEncoding(id)); }

QString resolveFeedUrl(const QString& url, const QUrl& base) {
    // Plain joining, not URL resolution, so a path in the base is kept: base path /v1 and /a.png
    // give /v1/a.png.
    if (!url.startsWith(QLatin1Char('/')) || !base.isValid() || base.isEmpty()) return url;
    return base.toString(QUrl::FullyEncoded) + url;
}

namespace {

// An address without a port equals one that spells out its scheme's default, such as 443 for
// https.
int portOf(const QUrl& url) { return url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80); }

// The same scheme, host and port.
bool sameOrigin(const QUrl& a, const QUrl& b) {
    // The validity and host tests matter when the vendor's address could not be read: an empty URL
    // matches nothing, not even another empty one.
    return a.isValid() && b.isValid() && !a.host().isEmpty() &&
           a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

}  // namespace

FeedPictures feedPictures(ProviderContainer& container) {
    FeedPictures pictures;
    pictures.http = container.read(httpClientProvider).get();
    QUrl vendor;
    try {
        vendor = *container.read(vendorApiBaseUrlProvider);
    } catch (...) {
        // No settings in this run: pictures from the web only.
    }
    const std::shared_ptr<RemoteAddressCheck> onTheWeb = container.read(remoteAddressCheckProvider);
    pictures.allowed = [vendor, onTheWeb](const QUrl& url) {
        return sameOrigin(url, vendor) || (onTheWeb && *onTheWeb && (*onTheWeb)(url));
    };
    return pictures;
}

void fetchFeedPicture(const FeedPictures& pictures, const QUrl& url, QObject* context,
                      std::function<void(const QImage&)> done) {
    // No rule, no fetch: the loader refuses every address.
    RemotePicture::Allowed allowed = pictures.allowed;
    if (!allowed) allowed = [](const QUrl&) { return false; };
    auto* picture = new RemotePicture(pictures.http.data(), url, std::move(allowed), context);
    QObject::connect(picture, &RemotePicture::settled, context, [picture, done](const QImage& image) {
        picture->deleteLater();
        if (done) done(image);
    });
}

QString newsDate(const NewsItem& item, const QString& skeleton, const QString& locale) {
    // Converted to local time before the day is taken: 23:30 UTC on 4 May is shown as 5 May at
    // UTC+2.
    return formatScheduleDate(item.publishedAt.toLocalTime().date(), skeleton, locale);
}

}  // namespace cutloom
