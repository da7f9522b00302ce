#include "app/captions/whisper_json.h"

#include "app/captions/caption_messages.h"
#include "app/model/format_error.h"
#include "app/core/app_failure.h"
#include "app/core/checked_number.h"

#include <cmath>

namespace cutloom {

namespace {

using Json = nlohmann::ordered_json;

// Length of the well-formed UTF-8 sequence at `at`, or 0 when the byte there starts none.
int utf8SequenceLength(const QByteArray& bytes, qsizetype at) {
    // A position past the end reads as -1, which lies outside each continuation range, so a
    // sequence cut off by the end gives 0. `at` itself must be inside the bytes: -1 as the first
    // byte would pass for ASCII.
    const auto byte = [&](qsizetype i) -> int { return i < bytes.size() ? quint8(bytes[i]) : -1; };
    const int b0 = byte(at);
    const auto cont = [](int b, int low = 0x80, int high = 0xBF) { return b >= low && b <= high; };
    if (b0 < 0x80) return 1;
    // C0 and C1 are left out because they could only start overlong forms of ASCII. The raised
    // lower bounds after E0 and F0 below rule out overlong forms in the same way.
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(byte(at + 1)) ? 2 : 0;
    if (b0 == 0xE0) return cont(byte(at + 1), 0xA0) && cont(byte(at + 2)) ? 3 : 0;
    if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF)
        return cont(byte(at + 1)) && cont(byte(at + 2)) ? 3 : 0;
    // A second byte above 9F would encode a surrogate, U+D800 to U+DFFF, which UTF-8 does not
    // allow.
    if (b0 == 0xED) return cont(byte(at + 1), 0x80, 0x9F) && cont(byte(at + 2)) ? 3 : 0;
    if (b0 == 0xF0) return cont(byte(at + 1), 0x90) && cont(byte(at + 2)) && cont(byte(at + 3)) ? 4 : 0;
    if (b0 >= 0xF1 && b0 <= 0xF3)
        return cont(byte(at + 1)) && cont(byte(at + 2)) && cont(byte(at + 3)) ? 4 : 0;
    // The limit of 8F stops at U+10FFFF, the last code point.
    if (b0 == 0xF4)
        return cont(byte(at + 1), 0x80, 0x8F) && cont(byte(at + 2)) && cont(byte(at + 3)) ? 4 : 0;
    return 0;
}

// A stray byte b (0x80..0xFF) stands as U+10FF00 + b, written in UTF-8: F4 8F BE|BF xx.
void appendStandIn(QByteArray& out, quint8 b) {
    // For example, byte E4 becomes U+10FFE4, written F4 8F BF A4; restoreWhisperBytes undoes
    // exactly this.
    const char32_t cp = 0x10FF00 + b;
    out.append(char(0xF0 | (cp >> 18)));
    out.append(char(0x80 | ((cp >> 12) & 0x3F)));
    out.append(char(0x80 | ((cp >> 6) & 0x3F)));
    out.append(char(0x80 | (cp & 0x3F)));
}

// Treats null like an absent key, and a value that is no object like an empty one. The pointer
// leads into the parsed tree and is valid only while that tree lives unchanged.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

// A time of whisper's output made whole toward zero; `fallback` when absent. Times beyond the range
// that transcripts keep (kLargestExactInteger ms, or a DTW time that would exceed it once turned
// into ms) make the output invalid.
qint64 integerOr(const Json* value, qint64 fallback, const char* key, qint64 limit = kLargestExactInteger) {
    if (!value) {
        return fallback;
    }
    std::optional<qint64> whole;
    // Unsigned values must be asked about first, as is_number_integer() is true for them as well.
    // Comparing as unsigned keeps a value beyond the signed 64-bit range from turning negative
    // before the check.
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u <= std::uint64_t(limit)) {
            whole = qint64(u);
        }
    } else if (value->is_number_integer()) {
        whole = checkedInteger(value->get<qint64>(), limit);
    } else if (value->is_number_float()) {
        // A fraction is cut off, so 12.9 becomes 12 and -0.5 becomes 0.
        whole = checkedInteger(value->get<double>(), Rounding::towardZero, limit);
    } else {
        throw FormatError(QStringLiteral("whisper output: \"%1\" is not a number").arg(QLatin1String(key)));
    }
    if (!whole) {
        throw ProcessFailure(captionMessages::invalidWhisperOutput(), std::nullopt,
                             QStringLiteral("\"%1\" is out of range").arg(QLatin1String(key)));
    }
    return *whole;
}

// Absence is fine and gives nullptr; only a value that is present with another type throws.
// arrayMember works the same way.
const Json* objectMember(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value && !value->is_object()) {
        throw FormatError(QStringLiteral("whisper output: \"%1\" is not an object").arg(QLatin1String(key)));
    }
    return value;
}

const Json* arrayMember(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value && !value->is_array()) {
        throw FormatError(QStringLiteral("whisper output: \"%1\" is not an array").arg(QLatin1String(key)));
    }
    return value;
}

// A missing text and an empty one both come back empty; a caller that has to tell them apart asks
// member() as well.
QByteArray textBytes(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (!value) {
        return {};
    }
    if (!value->is_string()) {
        throw FormatError(QStringLiteral("whisper output: \"%1\" is not a text").arg(QLatin1String(key)));
    }
    return restoreWhisperBytes(value->get_ref<const std::string&>());
}

// Code point of the well-formed character at `at` (its length in `length`), or none.
std::optional<char32_t> codePointAt(const QByteArray& bytes, qsizetype at, int* length) {
    // The length is set to 0 when there is no character, so callers have to stop in that case;
    // advancing by it would loop forever.
    const int n = utf8SequenceLength(bytes, at);
    *length = n;
    if (n == 0) {
        return std::nullopt;
    }
    const auto b = [&](int i) { return char32_t(quint8(bytes[at + i])); };
    switch (n) {
    case 1: return b(0);
    // The masks strip the UTF-8 marker bits: C3 A9 gives 3 << 6 | 0x29, which is U+00E9.
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

// U+FEFF, the byte order mark, is named separately because QChar::isSpace does not count it.
bool isWhiteSpace(char32_t cp) { return cp == 0xFEFF || QChar::isSpace(cp); }

// The bytes without surrounding white space; bytes that form no character are kept.
QByteArray trimBytes(const QByteArray& bytes) {
    // Works on bytes because a token can hold part of a character, which a conversion to QString
    // would replace and lose.
    qsizetype from = 0;
    while (from < bytes.size()) {
        int length = 0;
        const auto cp = codePointAt(bytes, from, &length);
        if (!cp || !isWhiteSpace(*cp)) break;
        from += length;
    }
    qsizetype to = bytes.size();
    while (to > from) {
        // Find the start of the last character: step back over continuation bytes (at most 3).
        qsizetype start = to - 1;
        while (start > from && to - start < 4 && (quint8(bytes[start]) & 0xC0) == 0x80) --start;
        int length = 0;
        const auto cp = codePointAt(bytes, start, &length);
        // The character found must end exactly at `to`. In 41 20 A9 the step back from A9 lands on
        // the space, which ends one byte early; without this test A9 would be cut off along with
        // it.
        if (!cp || start + length != to || !isWhiteSpace(*cp)) break;
        to = start;
    }
    return bytes.mid(from, to - from);
}

bool isOnlyPunctuation(const QByteArray& trimmed) {
    static const QString marks = QStringLiteral(".,!?;:%)]}'\"\u2026-");
    // Empty text is not punctuation, although the loop below would let it through.
    if (trimmed.isEmpty()) {
        return false;
    }
    qsizetype at = 0;
    while (at < trimmed.size()) {
        int length = 0;
        const auto cp = codePointAt(trimmed, at, &length);
        // Code points above 0xFFFF are turned away before the cast, which would cut them to 16
        // bits and could make them look like one of the marks.
        if (!cp || *cp > 0xFFFF || !marks.contains(QChar(char16_t(*cp)))) {
            return false;
        }
        at += length;
    }
    return true;
}

// A word still being put together. Its text stays in bytes until the last token has been added,
// and the probabilities are kept as sum and count for the average.
struct PendingWord {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QByteArray text;
    double probabilitySum = 0;
    int probabilityCount = 0;
};

}  // namespace

QByteArray makeWhisperJsonParseable(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size() + text.size() / 8);
    // These two flags follow the JSON strings, so that a quote after a backslash does not end one
    // and control characters are escaped only inside.
    bool inString = false;
    bool escaped = false;
    qsizetype at = 0;
    while (at < text.size()) {
        const quint8 b = quint8(text[at]);
        if (b >= 0x80) {
            const int n = utf8SequenceLength(text, at);
            if (n == 0) {
                appendStandIn(out, b);
                ++at;
            } else {
                // A well-formed sequence is copied whole; none of its bytes can be a quote or a
                // backslash, so the string state need not look at them.
                out.append(text.constData() + at, n);
                at += n;
            }
            escaped = false;
            continue;
        }
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (b == '\\') {
                escaped = true;
            } else if (b == '"') {
                inString = false;
            } else if (b < 0x20) {
                out.append(QByteArray("\\u00") + QByteArray::number(b, 16).rightJustified(2, '0'));
                ++at;
                continue;
            }
        } else if (b == '"') {
            inString = true;
        }
        out.append(char(b));
        ++at;
    }
    return out;
}

QByteArray restoreWhisperBytes(const std::string& text) {
    QByteArray out;
    out.reserve(qsizetype(text.size()));
    std::size_t at = 0;
    while (at < text.size()) {
        const auto b = [&](std::size_t i) { return quint8(text[at + i]); };
        // The length test comes first so that the four reads stay inside the text. F4 8F BF A4
        // gives 3 << 6 | 0x24, which is E4 again; with BE as the third byte the results are 80 to
        // BF.
        if (at + 3 < text.size() && b(0) == 0xF4 && b(1) == 0x8F && (b(2) == 0xBE || b(2) == 0xBF) &&
            (b(3) & 0xC0) == 0x80) {
            out.append(char(((b(2) & 0x03) << 6) | (b(3) & 0x3F)));
            at += 4;
            continue;
        }
        out.append(text[at]);
        ++at;
    }
    return out;
}

std::vector<Word> whisperTokensToWords(const Json& tokens, qint64 segmentEndMs) {
    std::vector<PendingWord> pending;
    if (tokens.is_array()) {
        for (const Json& token : tokens) {
            if (!token.is_object()) {
                continue;
            }
            const QByteArray text = textBytes(token, "text");
            // Whisper's special tokens, such as "[_BEG_]", carry no speech and would otherwise
            // show up as words.
            if (text.isEmpty() || (text.startsWith("[_") && text.endsWith("]"))) {
                continue;
            }
            // Without offsets both times are 0; with only "from", the token ends where it starts.
            const Json* offsets = objectMember(token, "offsets");
            const qint64 from = offsets ? integerOr(member(*offsets, "from"), 0, "from") : 0;
            const qint64 to = offsets ? integerOr(member(*offsets, "to"), from, "to") : from;
            // DTW times are in hundredths of a second.
            const qint64 dtw = integerOr(member(token, "t_dtw"), -1, "t_dtw", kLargestExactInteger / 10);
            std::optional<double> p;
            if (const Json* value = member(token, "p")) {
                if (!value->is_number()) {
                    throw FormatError(QStringLiteral("whisper output: \"p\" is not a number"));
                }
                // A probability outside 0..1 says nothing; the token then counts as one without.
                const double probability = value->get<double>();
                // Out-of-range values leave `p` empty, so they do not distort the word's average.
                if (probability >= 0.0 && probability <= 1.0) {
                    p = probability;
                }
            }
            const QByteArray trimmed = trimBytes(text);
            if (trimmed.isEmpty()) {
                continue;
            }
            // The space is looked for in the untrimmed text. " Hel", "lo", " ," and " you" become
            // "Hello," and "you": the comma joins the word before it despite its space.
            const bool startsWord = text.startsWith(' ') && !isOnlyPunctuation(trimmed);
            if (pending.empty() || startsWord) {
                PendingWord word;
                // A DTW time wins over the offset when there is one: 123 hundredths become 1230
                // ms. The smaller limit used when reading it keeps this product within the range
                // for milliseconds. Any negative value, the fallback -1 included, means none.
                word.startMs = dtw >= 0 ? dtw * 10 : from;
                word.endMs = to;
                word.text = trimmed;
                if (p) {
                    word.probabilitySum = *p;
                    word.probabilityCount = 1;
                }
                pending.push_back(std::move(word));
            } else {
                PendingWord& word = pending.back();
                // Joining bytes mends split characters: a token ending in E4 BD followed by one
                // starting with A0 gives U+4F60 once the word is decoded.
                word.text += trimmed;
                // The end never moves back, even if a later token reports an earlier one.
                word.endMs = std::max(word.endMs, to);
                if (p) {
                    word.probabilitySum += *p;
                    ++word.probabilityCount;
                }
            }
        }
    }

    std::vector<Word> words;
    words.reserve(pending.size());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const PendingWord& word = pending[i];
        // A word may last until the next one starts, the last word until the segment ends.
        const qint64 limit = i + 1 < pending.size() ? pending[i + 1].startMs : segmentEndMs;
        Word out;
        out.startMs = word.startMs;
        // A word from 1000 to 1500 is cut to 1400 when the next starts at 1400. If the next starts
        // at 900, the outer max gives 1000, a word of no length rather than a negative one.
        out.endMs = std::max(std::min(word.endMs, limit), word.startMs);
        out.text = QString::fromUtf8(word.text);
        // Without a usable probability the confidence keeps its default; 0.9 and 0.7 average to
        // 0.8.
        if (word.probabilityCount > 0) {
            out.confidence = word.probabilitySum / word.probabilityCount;
        }
        words.push_back(std::move(out));
    }
    return words;
}

Transcript parseWhisperJson(const QByteArray& text) {
    Json root;
    try {
        root = Json::parse(makeWhisperJsonParseable(text).toStdString());
    } catch (const Json::exception& error) {  // syntax errors and numbers out of range
        throw ProcessFailure(captionMessages::invalidWhisperOutput(), std::nullopt,
                             QString::fromUtf8(error.what()));
    }
    // An array or a bare value is valid JSON but not whisper's output.
    if (!root.is_object()) {
        throw ProcessFailure(captionMessages::invalidWhisperOutput());
    }
    const Json* result = objectMember(root, "result");
    const Json* transcription = arrayMember(root, "transcription");

    Transcript transcript;
    transcript.source = TranscriptSource::whisper;
    if (result) {
        const QByteArray language = textBytes(*result, "language");
        // The language is set only when the key is present and not null; an empty text still
        // counts as present.
        if (member(*result, "language")) {
            transcript.language = QString::fromUtf8(language);
        }
    }
    // Output without a transcription is not an error; it gives a transcript without segments.
    if (!transcription) {
        return transcript;
    }
    for (const Json& segment : *transcription) {
        if (!segment.is_object()) {
            continue;
        }
        const Json* offsets = objectMember(segment, "offsets");
        const qint64 from = offsets ? integerOr(member(*offsets, "from"), 0, "from") : 0;
        const qint64 to = offsets ? integerOr(member(*offsets, "to"), from, "to") : from;
        static const Json noTokens = Json::array();
        const Json* tokens = arrayMember(segment, "tokens");
        std::vector<Word> words = whisperTokensToWords(tokens ? *tokens : noTokens, to);
        if (!words.empty()) {
            // A DTW time can put the first word before the segment's own offset: with 2000 and a
            // word at 1950 the segment starts at 1950. A later first word leaves the offset as it
            // is.
            const qint64 start = std::min(from, words.front().startMs);
            transcript.segments.push_back({start, to, std::move(words)});
            continue;
        }
        // The segment's own text is used only when its tokens gave no word, for instance when
        // there are none or all were special.
        const QString segmentText = QString::fromUtf8(textBytes(segment, "text")).trimmed();
        if (segmentText.isEmpty()) {
            continue;
        }
        // There are no times for single words here, so the words are spread over the segment's
        // span.
        transcript.segments.push_back({from, to, spreadWordsOverSpan(segmentText, from, to)});
    }
    return transcript;
}

}  // namespace cutloom
