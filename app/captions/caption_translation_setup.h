#pragma once
// What the caption translation panel shows when it opens, worked out from the reel's caption
// translation: the language choice (one of the known target languages, or the free-text choice
// with the language written out), the mode and the glossary as one line of text.
//
// Pure; no widget, no service.

#include "app/model/caption_track.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace cutloom {

struct CaptionTranslationSetup {
    // The choice's value for a language outside the known ones.
    static inline const QString kOtherChoice = QStringLiteral("__other__");

    QString choice;         // a known language, or kOtherChoice
    QString otherLanguage;  // the language when the choice is kOtherChoice, else empty
    CaptionTranslationMode mode = CaptionTranslationMode::bilingual;
    QString glossary;  // the terms joined by ", "

    bool operator==(const CaptionTranslationSetup&) const = default;
};

// The target languages the panel offers by name, in its order (its list without "auto").
const QStringList& knownCaptionTranslationLanguages();

// English, bilingual and an empty glossary without a translation.
CaptionTranslationSetup captionTranslationSetup(const std::optional<CaptionTranslation>& translation);

}  // namespace cutloom
