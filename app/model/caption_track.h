#pragma once
// The caption layer of a reel document: its text style (also the style of text clips), the
// optional translated line and the layer's own settings, with their JSON forms.

#include "app/model/transcript.h"
#include "app/model/enums.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace cutloom {

struct CaptionStyle {
    QString fontFamily = QStringLiteral("Arial");
    double size = 72;
    bool bold = true;
    bool italic = false;
    quint32 color = 0xFFFFFFFF;
    quint32 highlightColor = 0xFFFFD60A;
    quint32 outlineColor = 0xFF000000;
    double outlineWidth = 6;
    quint32 shadowColor = 0x80000000;
    double shadowDistance = 2;
    std::optional<quint32> boxColor;
    bool upperCase = false;

    bool operator==(const CaptionStyle&) const = default;

    // The style of a translated line when its "style" key is missing.
    static CaptionStyle translationDefault();

    struct Changes {
        std::optional<QString> fontFamily;
        std::optional<double> size;
        std::optional<bool> bold, italic;
        std::optional<quint32> color, highlightColor, outlineColor;
        std::optional<double> outlineWidth, shadowDistance;
        std::optional<std::optional<quint32>> boxColor;  // given {} clears the box
        std::optional<bool> upperCase;
    };
    // shadowColor is always kept.
    CaptionStyle copyWith(const Changes& changes) const;

    nlohmann::ordered_json toJson() const;
    static CaptionStyle fromJson(const nlohmann::ordered_json& object);
};

using TranslatedSegments = std::vector<std::pair<QString, std::vector<TranscriptSegment>>>;

struct CaptionTranslation {
    QString language;
    CaptionTranslationMode mode = CaptionTranslationMode::bilingual;
    TranslatedSegments segments;  // media asset id -> translated segments, in stored order
    QStringList glossary;
    CaptionStyle style = CaptionStyle::translationDefault();
    double y = 0.84;
    CaptionHighlight highlight = CaptionHighlight::none;

    bool operator==(const CaptionTranslation&) const = default;

    struct Changes {
        std::optional<QString> language;
        std::optional<CaptionTranslationMode> mode;
        std::optional<TranslatedSegments> segments;
        std::optional<QStringList> glossary;
        std::optional<CaptionStyle> style;
        std::optional<double> y;
        std::optional<CaptionHighlight> highlight;
    };
    // Omitted fields keep their values.
    CaptionTranslation copyWith(const Changes& changes) const;

    nlohmann::ordered_json toJson() const;
    static CaptionTranslation fromJson(const nlohmann::ordered_json& object);
};

struct CaptionTrack {
    TextAnimation lineAnimation = TextAnimation::none;
    std::optional<CaptionTranslation> translation;
    bool enabled = false;
    CaptionStyle style;
    CaptionHighlight highlight = CaptionHighlight::karaoke;
    qint64 wordsPerLine = 4;
    double y = 0.72;
    QStringList keywords;

    bool operator==(const CaptionTrack&) const = default;

    struct Changes {
        std::optional<bool> enabled;
        std::optional<CaptionStyle> style;
        std::optional<CaptionHighlight> highlight;
        std::optional<qint64> wordsPerLine;
        std::optional<double> y;
        std::optional<QStringList> keywords;
        std::optional<TextAnimation> lineAnimation;
        // Gives the new translation (none removes it); not given keeps the current one.
        std::function<std::optional<CaptionTranslation>()> translation;
    };
    // Omitted fields keep their values.
    CaptionTrack copyWith(const Changes& changes) const;

    nlohmann::ordered_json toJson() const;
    static CaptionTrack fromJson(const nlohmann::ordered_json& object);
};

}  // namespace cutloom
