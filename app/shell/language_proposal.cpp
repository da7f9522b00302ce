#include "app/shell/language_proposal.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QRegularExpression>
#include <QTimeZone>
#include <memory>

#ifndef CUTLOOM_VENDOR_API
#define CUTLOOM_VENDOR_API ""
#endif

namespace cutloom {

LocaleParts splitLocaleName(const QString& localeName) {
    QString base = localeName;
    const int cut = base.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    if (cut >= 0) {
        base = base.left(cut);
    }
    const QStringList pieces = base.split(QRegularExpression(QStringLiteral("[-_]")));
    LocaleParts parts;
    parts.language = pieces.value(0).toLower();
    for (int i = 1; i < pieces.size(); ++i) {
        if (pieces[i].size() == 2) {
            parts.country = pieces[i].toUpper();
            break;
        }
    }
    return parts;
}

bool isIndonesianLocaleOrZone(const QString& localeName, const QString& timeZoneName) {
    const LocaleParts parts = splitLocaleName(localeName);
    if (parts.country == QLatin1String("ID")) {
        return true;
    }
    if (parts.country.isEmpty() && parts.language == QLatin1String("id")) {
        return true;
    }
    static const QStringList zones{QStringLiteral("asia/jakarta"), QStringLiteral("asia/pontianak"),
                                   QStringLiteral("asia/makassar"), QStringLiteral("asia/jayapura"),
                                   QStringLiteral("wib"), QStringLiteral("wita"), QStringLiteral("wit")};
    return zones.contains(timeZoneName.trimmed().toLower());
}

QString resolveUiLanguage(const std::optional<QString>& country, const QString& localeName, const QString& timeZoneName) {
    if (country && !country->isEmpty()) {
        if (country->toUpper() == QLatin1String("ID")) {
            return QStringLiteral("id");
        }
    } else if (isIndonesianLocaleOrZone(localeName, timeZoneName)) {
        return QStringLiteral("id");
    }
    const QString language = splitLocaleName(localeName).language;
    return normalizeUiLanguageCode(language) == language ? language : QStringLiteral("en");
}

SystemLocale readSystemLocale(const QProcessEnvironment& environment) {
    SystemLocale result;
    result.localeName = QLocale::system().name();
    QString tz = environment.value(QStringLiteral("TZ"));
    const int colon = tz.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        tz.remove(colon, 1);
    }
    result.timeZoneName = !tz.isEmpty() ? tz : QString::fromUtf8(QTimeZone::systemTimeZoneId());
    return result;
}

QFuture<std::optional<QString>> lookupGeoCountry(QNetworkAccessManager* client, const QUrl& apiBase) {
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    auto future = promise->future();
    if (client == nullptr || !apiBase.isValid() || apiBase.isEmpty()) {
        promise->addResult(std::nullopt);
        promise->finish();
        return future;
    }
    QUrl url = apiBase;
    url.setPath(url.path().endsWith(QLatin1Char('/')) ? url.path() + QStringLiteral("v1/geo") : url.path() + QStringLiteral("/v1/geo"));
    QNetworkRequest request(url);
    request.setTransferTimeout(2000);
    QNetworkReply* reply = client->get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, promise] {
        reply->deleteLater();
        std::optional<QString> country;
        if (reply->error() == QNetworkReply::NoError &&
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
            const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
            QJsonObject object = doc.object();
            if (object.value(QStringLiteral("data")).isObject()) {
                object = object.value(QStringLiteral("data")).toObject();
            }
            const QJsonValue value = object.value(QStringLiteral("country"));
            static const QRegularExpression twoLetters(QStringLiteral("^[A-Za-z]{2}$"));
            if (value.isString() && twoLetters.match(value.toString()).hasMatch()) {
                country = value.toString().toUpper();
            }
        }
        promise->addResult(country);
        promise->finish();
    });
    return future;
}

QUrl vendorApiBase() { return QUrl(QStringLiteral(CUTLOOM_VENDOR_API)); }

}  // namespace cutloom
