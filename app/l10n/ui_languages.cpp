/*
 * Holds the table of interface languages and checks stored codes against it. The option list
 * decides both the display order and which codes are accepted, while the English names sit in a
 * separate hash, so a new language needs an entry in both.
 */
#include "app/l10n/ui_languages.h"

#include <QHash>

namespace cutloom {

const QList<QPair<QString, QString>>& uiLanguageOptions() {
    static const QList<QPair<QString, QString>> options{
        {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia")},
        {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ms"), QStringLiteral("Bahasa Melayu")},
        {QStringLiteral("ar"), QStringLiteral("العربية")},
        {QStringLiteral("hi"), QStringLiteral("हिन्दी")},
        {QStringLiteral("zh"), QStringLiteral("简体中文")},
        {QStringLiteral("nl"), QStringLiteral("Nederlands")},
        {QStringLiteral("es"), QStringLiteral("Español")},
        {QStringLiteral("fr"), QStringLiteral("Français")},
        {QStringLiteral("pt"), QStringLiteral("Português")},
    };
    return options;
}

QString uiLanguageEnglishName(const QString& code) {
    static const QHash<QString, QString> names{
        {QStringLiteral("id"), QStringLiteral("Indonesian")}, {QStringLiteral("en"), QStringLiteral("English")},
        {QStringLiteral("ms"), QStringLiteral("Malay")},      {QStringLiteral("ar"), QStringLiteral("Arabic")},
        {QStringLiteral("hi"), QStringLiteral("Hindi")},      {QStringLiteral("zh"), QStringLiteral("Chinese (Simplified)")},
        {QStringLiteral("nl"), QStringLiteral("Dutch")},      {QStringLiteral("es"), QStringLiteral("Spanish")},
        {QStringLiteral("fr"), QStringLiteral("French")},     {QStringLiteral("pt"), QStringLiteral("Portuguese")},
    };
    // An unknown code finds no entry and gives a default-constructed, empty string.
    return names.value(code);
}

namespace {
// Compares whole codes with case, so "pt" matches but "PT" and "pt_BR" do not.
bool isUiLanguage(const QString& code) {
    for (const auto& option : uiLanguageOptions()) {
        if (option.first == code) {
            return true;
        }
    }
    return false;
}
}  // namespace

// No part of a longer code is tried: "en" stays "en", while "en_US" and an empty setting both
// become "id".
QString normalizeUiLanguageCode(const QString& stored) { return isUiLanguage(stored) ? stored : QStringLiteral("id"); }

}  // namespace cutloom
