// The readers of a translation answer over arbitrary bytes: parseTranslatedLines (bytes as JSON),
// restoreShieldedTokens and alignTranslatedWords (bytes as text). None may crash; the aligned words
// start in order and none ends before it starts.

#include "app/captions/caption_translation.h"
#include "app/core/app_failure.h"
#include "app/model/json_io.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace cutloom;

namespace {

// A segment from the first bytes: up to eight words with times drawn from the bytes (some zero
// long, some out of order, as outside transcripts may be).
TranscriptSegment segmentFrom(const uint8_t* data, size_t size, size_t& used) {
    TranscriptSegment segment;
    const size_t count = size > 0 ? data[0] % 9 : 0;
    used = 1;
    qint64 at = 0;
    for (size_t i = 0; i < count && used + 2 <= size; ++i, used += 2) {
        const qint64 start = at + qint64(data[used]) * 7 - 300;
        const qint64 end = start + qint64(data[used + 1]) * 5 - 200;
        segment.words.push_back(Word{start, end, QStringLiteral("w"), std::nullopt});
        at += qint64(data[used]) * 4;
    }
    segment.startMs = segment.words.empty() ? 0 : segment.words.front().startMs;
    segment.endMs = segment.words.empty() ? 1000 : segment.words.back().endMs;
    return segment;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    const json::Json answer = json::Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!answer.is_discarded()) {
        try {
            for (const auto& [id, text] : parseTranslatedLines(answer, 40)) {
                if (id < 0 || id >= 40 || text.trimmed().isEmpty()) std::abort();
            }
        } catch (const GeminiFailure&) {
        }
    }

    const QString text = QString::fromUtf8(bytes);
    (void)restoreShieldedTokens(text, {QStringLiteral("@a"), QStringLiteral("#b"), QStringLiteral("https://c.d")});
    TranslationGlossary glossary;
    glossary.setTerms(splitGlossaryText(text.left(64)));
    const ShieldedText shielded = glossary.shieldTerms(text);
    (void)restoreShieldedTokens(shielded.text, shielded.tokens);

    size_t used = 0;
    const TranscriptSegment segment = segmentFrom(data, size, used);
    const QString translated = QString::fromUtf8(bytes.mid(qsizetype(std::min(used, size))));
    const std::vector<Word> words = alignTranslatedWords(segment, translated);
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].endMs < words[i].startMs) std::abort();
        if (i > 0 && words[i].startMs < words[i - 1].startMs) std::abort();
    }
    return 0;
}
