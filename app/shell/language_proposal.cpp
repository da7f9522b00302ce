/*
 * Chooses the language to propose from three hints: a country, a locale name and a time zone name.
 * readSystemLocale supplies the last two from the system, and lookupGeoCountry asks the web API
 * for the first and may come back with none. resolveUiLanguage weighs them without any input or
 * output of its own, so a caller can run it with or without a country.
 */
#include "app/shell/language_proposal.h"

#include "app/data/vendor_api.h"
#include "app/model/json_io.h"
#include "app/tools/bounded_get.h"

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QRegularExpression>
#include <QTimeZone>
#include <memory>


namespace cutloom {

// Cuts the encoding or modifier first, then takes the first two-character piece after the language
// as the country. "en_US.UTF-8" gives "en" and "US"; "zh-Hant-TW" skips "Hant" and gives "zh" and
// "TW". An empty name gives two empty parts.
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
    // The bare language counts only when no country contradicts it: "id" passes here, while
    // "id_SG" is left to the time zone.
    if (parts.country.isEmpty() && parts.language == QLatin1String("id")) {
        return true;
    }
    // Entries must be lower case, because the zone name is lowered before the search.
    static const QStringList zones{QStringLiteral("asia/jakarta"), QStringLiteral("asia/pontianak"),
                                   QStringLiteral("asia/makassar"), QStringLiteral("asia/jayapura"),
                                   QStringLiteral("wib"), QStringLiteral("wita"), QStringLiteral("wit")};
    return zones.contains(timeZoneName.trimmed().toLower());
}

QString resolveUiLanguage(const std::optional<QString>& country, const QString& localeName, const QString& timeZoneName) {
    // A known country outranks the time zone: with "SG" the zone Asia/Jakarta is not consulted,
    // and the choice falls to the locale's language.
    if (country && !country->isEmpty()) {
        if (country->toUpper() == QLatin1String("ID")) {
            return QStringLiteral("id");
        }
    } else if (isIndonesianLocaleOrZone(localeName, timeZoneName)) {
        return QStringLiteral("id");
    }
    const QString language = splitLocaleName(localeName).language;
    // A language is kept only if normalising leaves it unchanged; any other becomes English.
    return normalizeUiLanguageCode(language) == language ? language : QStringLiteral("en");
}

SystemLocale readSystemLocale(const QProcessEnvironment& environment) {
    SystemLocale result;
    result.localeName = QLocale::system().name();
    QString tz = environment.value(QStringLiteral("TZ"));
    // A TZ value of ":Asia/Jakarta" becomes "Asia/Jakarta", the form the zone list can match.
    const int colon = tz.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        tz.remove(colon, 1);
    }
    result.timeZoneName = !tz.isEmpty() ? tz : QString::fromUtf8(QTimeZone::systemTimeZoneId());
    return result;
}

QFuture<std::optional<QString>> lookupGeoCountry(QNetworkAccessManager* client, const QUrl& apiBase) {
    // Two seconds in all, not only between bytes: the language screen waits for this answer.
    return boundedGet(client, vendorEndpoint(apiBase, QStringLiteral("/v1/geo")), 2000)
        .then([](const BoundedAnswer& answer) -> std::optional<QString> {
            if (!answer.arrived || answer.status != 200) return std::nullopt;
            const std::optional<QString> text = decodeAnswerText(answer);
            if (!text) return std::nullopt;
            const std::optional<json::Json> document = json::tryParse(*text);
            if (!document || !document->is_object()) return std::nullopt;
            const json::Json* data = json::find(*document, "data");
            // The country may sit inside a "data" object or at the top level, so
            // {"data":{"country":"id"}} and {"country":"id"} both yield "ID".
            const json::Json& object = data != nullptr && data->is_object() ? *data : *document;
            const json::Json* value = json::find(object, "country");
            if (value == nullptr || !value->is_string()) return std::nullopt;
            const QString country = json::asText(*value, "country");
            static const QRegularExpression twoLetters(QStringLiteral("^[A-Za-z]{2}$"));
            // The pattern turns away values such as "IDN" or an empty text, so these count as no
            // answer and the locale and time zone decide.
            if (twoLetters.match(country).hasMatch()) {
                return country.toUpper();
            }
            return std::nullopt;
        });
}


}  // namespace cutloom
