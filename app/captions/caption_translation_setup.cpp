/*
 * Fills the translation panel's opening values from a stored translation, or from defaults when
 * there is none, by looking the language name up in a fixed list.
 */
#include "app/captions/caption_translation_setup.h"

namespace cutloom {

const QStringList& knownCaptionTranslationLanguages() {
    static const QStringList languages{
        QStringLiteral("Indonesian"), QStringLiteral("English"), QStringLiteral("Malay"),
        QStringLiteral("Arabic"),     QStringLiteral("Hindi"),   QStringLiteral("Simplified Chinese"),
        QStringLiteral("Dutch"),      QStringLiteral("Spanish"), QStringLiteral("French"),
        QStringLiteral("Portuguese")};
    return languages;
}

CaptionTranslationSetup captionTranslationSetup(const std::optional<CaptionTranslation>& translation) {
    CaptionTranslationSetup setup;
    const QString language = translation ? translation->language : QStringLiteral("English");
    // The comparison is exact and case-sensitive: "French" becomes the choice itself, while
    // "french" goes to otherLanguage under kOtherChoice. The default "English" opens as a named
    // choice only while it stays in the list.
    if (knownCaptionTranslationLanguages().contains(language)) {
        setup.choice = language;
    } else {
        setup.choice = CaptionTranslationSetup::kOtherChoice;
        setup.otherLanguage = language;
    }
    setup.mode = translation ? translation->mode : CaptionTranslationMode::bilingual;
    if (translation) setup.glossary = translation->glossary.join(QStringLiteral(", "));
    return setup;
}

}  // namespace cutloom
