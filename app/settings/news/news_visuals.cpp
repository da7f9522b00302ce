#include "app/settings/news/news_visuals.h"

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
    if (!url.startsWith(QLatin1Char('/')) || !base.isValid() || base.isEmpty()) return url;
    return base.toString(QUrl::FullyEncoded) + url;
}

void fetchFeedPicture(QNetworkAccessManager* client, const QUrl& url, QObject* context,
                      std::function<void(const QImage&)> done) {
    auto* picture = new RemotePicture(client, url, {}, context);
    QObject::connect(picture, &RemotePicture::settled, context, [picture, done](const QImage& image) {
        picture->deleteLater();
        if (done) done(image);
    });
}

QString newsDate(const NewsItem& item, const QString& skeleton, const QString& locale) {
    return formatScheduleDate(item.publishedAt.toLocalTime().date(), skeleton, locale);
}

}  // namespace cutloom
