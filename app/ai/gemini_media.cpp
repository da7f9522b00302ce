// The media requests of the Gemini client: images from a prompt, optionally drawn from a
// reference picture.

#include "app/ai/gemini.h"
#include "app/ai/media_generation.h"
#include "app/l10n/localizations.h"

namespace cutloom {

QString imageMimeTypeOf(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) return QStringLiteral("image/png");
    if (bytes.startsWith("\xFF\xD8\xFF")) return QStringLiteral("image/jpeg");
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") return QStringLiteral("image/webp");
    // Anything else is sent as the service's default picture type.
    return QStringLiteral("image/png");
}

GeneratedMedia Gemini::inlineMediaOf(const GeminiJson& answer) const {
    const auto failure = [&] {
        return GeminiFailure(lookupAppLocalizations(QStringLiteral("id"))->geminiReturnedNoMedia(),
                             maskKey(QString::fromStdString(answer.dump())));
    };
    if (!answer.is_object()) throw failure();
    const auto candidates = answer.find("candidates");
    if (candidates == answer.end() || !candidates->is_array() || candidates->empty()) throw failure();
    const GeminiJson& first = candidates->front();
    if (!first.is_object() || !first.contains("content") || !first["content"].is_object()) throw failure();
    const GeminiJson& content = first["content"];
    if (!content.contains("parts") || !content["parts"].is_array()) throw failure();
    for (const GeminiJson& part : content["parts"]) {
        if (!part.is_object() || !part.contains("inlineData") || !part["inlineData"].is_object()) continue;
        const GeminiJson& inlineData = part["inlineData"];
        GeneratedMedia media;
        if (inlineData.contains("data") && inlineData["data"].is_string()) {
            media.bytes = QByteArray::fromBase64(QByteArray::fromStdString(inlineData["data"].get<std::string>()));
        }
        media.mimeType = inlineData.contains("mimeType") && inlineData["mimeType"].is_string()
                             ? QString::fromStdString(inlineData["mimeType"].get<std::string>())
                             : QStringLiteral("application/octet-stream");
        const auto usage = answer.find("usageMetadata");
        media.usage = TokenUsage::fromUsageMetadata(usage != answer.end() ? *usage : GeminiJson());
        return media;
    }
    throw failure();
}

QFuture<GeneratedMedia> Gemini::generateImage(const QString& prompt, const QString& aspectRatio,
                                              const std::optional<QByteArray>& reference, CancelTokenPtr cancel) const {
    GeminiJson parts = GeminiJson::array();
    if (reference) {
        parts.push_back({{"inlineData",
                          {{"mimeType", imageMimeTypeOf(*reference).toStdString()},
                           {"data", reference->toBase64().toStdString()}}}});
    }
    parts.push_back({{"text", prompt.toStdString()}});
    const GeminiJson body = {
        {"contents", GeminiJson::array({{{"parts", parts}}})},
        {"generationConfig",
         {{"responseModalities", {"IMAGE", "TEXT"}}, {"imageConfig", {{"aspectRatio", aspectRatio.toStdString()}}}}}};
    const Gemini self = *this;
    return postJson(QStringLiteral("/models/") + models().image + QStringLiteral(":generateContent"), body,
                    std::move(cancel))
        .then([self](const GeminiJson& answer) { return self.inlineMediaOf(answer); });
}

}  // namespace cutloom
