#pragma once
// Localisation: the message catalogue AppLocalizations (generated from app/l10n/messages/*.json into
// app/l10n/app_localizations.h), the choice of a catalogue for a locale, the process-wide default
// catalogue for code outside the view tree, and the localisation scope through which screens find
// the catalogue of their widget tree.
//
// Everything here runs on the UI thread, except that lookups and defaultLocalizations may be read
// from any thread (services make failure texts on workers). Catalogues are immutable and
// stateless; a lookup builds a new one each time. Nothing here ever touches disk.

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_localizations_languages.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

class QWidget;

namespace cutloom {

using AppLocalizationsPtr = std::shared_ptr<const AppLocalizations>;

// A locale value: a language code with optional script and country codes ("zh", "Hant", "TW").
struct AppLocale {
    QString languageCode;
    QString scriptCode;
    QString countryCode;

    // "pt_BR", "zh-Hant-TW", "en_US.UTF-8": language, then a four-letter script and/or a country.
    static AppLocale fromString(QStringView text);
    // The codes joined by underscores ("zh_Hant_TW").
    QString toString() const;

    bool operator==(const AppLocale&) const = default;
};

// The ten language codes of the user interface, in their fixed order.
const QStringList& supportedLanguageCodes();

// A deprecated IANA language subtag replaced by its preferred value ("in" -> "id"); other codes
// are returned unchanged.
QString canonicalLanguageCode(const QString& code);

// The error for a locale the catalogue cannot load (a programming error in normal use).
class LocalizationLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    QString message() const { return QString::fromUtf8(what()); }
};

// Thrown by AppLocalizations::require when the widget tree holds no catalogue.
class NullValueError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A new catalogue for the locale's canonical language code; throws LocalizationLoadError for a
// language outside the ten.
AppLocalizationsPtr lookupAppLocalizations(const AppLocale& locale);
AppLocalizationsPtr lookupAppLocalizations(const QString& locale);

// The process-wide catalogue of code outside the view tree. The first read, with nothing stored,
// stores a new Indonesian catalogue. Only the root view writes it (on every build, from the
// `locale` setting). Services take their job titles and failure texts from it, so that they show in
// the user's language.
AppLocalizationsPtr defaultLocalizations();
void setDefaultLocalizations(AppLocalizationsPtr localizations);

// How the toolkit side loads the catalogue: the root view asks it for the locale of the `locale`
// setting. Loading never needs a reload.
class AppLocalizationsDelegate {
public:
    static const QStringList& supportedLocales() { return supportedLanguageCodes(); }
    bool isSupported(const AppLocale& locale) const;
    // The catalogue lookupAppLocalizations gives; throws LocalizationLoadError likewise.
    AppLocalizationsPtr load(const AppLocale& locale) const;
    bool shouldReload(const AppLocalizationsDelegate&) const { return false; }
};

// The catalogue of a widget tree. Created as a child of the tree's top widget (the root view);
// AppLocalizations::of(widget) finds the nearest scope among the widget's ancestors. Changing the
// locale sends QEvent::LanguageChange to the tree (widgets pass it to their children), so that screens re-read their
// texts in changeEvent, and emits localizationsChanged.
class LocalizationScope : public QObject {
    Q_OBJECT
public:
    explicit LocalizationScope(QWidget* owner);

    QWidget* owner() const;
    // Null until a locale has been set.
    AppLocalizationsPtr localizations() const { return localizations_; }
    AppLocale locale() const { return locale_; }
    // Loads the locale's catalogue through the delegate (throws LocalizationLoadError for an
    // unsupported one, leaving the scope as it was). Does nothing when the locale is unchanged.
    void setLocale(const AppLocale& locale);

    // The nearest scope on the way from context up through its parents, or null.
    static LocalizationScope* find(const QObject* context);

Q_SIGNALS:
    void localizationsChanged();

private:
    AppLocalizationsDelegate delegate_;
    AppLocalizationsPtr localizations_;
    AppLocale locale_;
};

// A parameterised message as a function value bound to the catalogue it was read from: the
// callable keeps that catalogue, so a later change of language does not change its texts.
//     auto label = bindMessage(l10n, &AppLocalizations::reelLabel);  label(3) == l10n->reelLabel(3)
template <typename... Args>
std::function<QString(Args...)> bindMessage(AppLocalizationsPtr localizations,
                                            QString (AppLocalizations::*member)(Args...) const) {
    return [localizations = std::move(localizations), member](Args... args) {
        return ((*localizations).*member)(args...);
    };
}

}  // namespace cutloom
