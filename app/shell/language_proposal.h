#pragma once
// The first-run proposal of a UI language: Indonesian for users in Indonesia, else the system's
// language when the application has it, else English. Pure functions plus the system locale and the
// country lookup of the vendor web API (2 s time-out, none on any failure).

#include "app/l10n/ui_languages.h"

#include <QFuture>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;

namespace cutloom {

struct LocaleParts {
    QString language;  // lower case
    QString country;   // upper case, or empty
    bool operator==(const LocaleParts&) const = default;
};
LocaleParts splitLocaleName(const QString& localeName);
bool isIndonesianLocaleOrZone(const QString& localeName, const QString& timeZoneName);
QString resolveUiLanguage(const std::optional<QString>& country, const QString& localeName, const QString& timeZoneName);

struct SystemLocale {
    QString localeName;    // en_US, en-US, en_US.UTF-8 …
    QString timeZoneName;  // TZ without its first ":", else the system zone's id
};
SystemLocale readSystemLocale(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// GET <base>/v1/geo within 2 s in all; the two-letter country in upper case, or none (also without
// a base: then nothing is asked).
QFuture<std::optional<QString>> lookupGeoCountry(QNetworkAccessManager* client, const QUrl& apiBase);

}  // namespace cutloom
