// The readers of stored JSON (reel document, transcript) on arbitrary bytes: they either return a
// whole value or throw FormatError / ArgumentError; a value they return must write, and its text
// must read back to a value that writes the same text. A document read back must also equal the
// one first read: what is read is what a save writes. The parser for large texts gives the tree
// nlohmann's own parser gives, or fails where it fails.

#include "app/model/transcript.h"
#include "app/model/format_error.h"
#include "app/model/json_tree.h"
#include "app/model/reel_document.h"

#include <cstdint>
#include <optional>
#include <cstdlib>

using namespace cutloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        std::optional<json::Json> own, large;
        try {
            own = json::parse(text);
        } catch (const FormatError&) {
        }
        try {
            large = json::parseLarge(text);
        } catch (const FormatError&) {
        }
        if (own.has_value() != large.has_value()) std::abort();
        if (own && json::dump(*own) != json::dump(*large)) std::abort();
    }
    try {
        const ReelDocument document = ReelDocument::decodeUtf8(bytes);
        const QByteArray written = ReelDocument::encodeUtf8(document);
        const ReelDocument reread = ReelDocument::decodeUtf8(written);
        if (ReelDocument::encodeUtf8(reread) != written) std::abort();
        if (reread != document) std::abort();
    } catch (const FormatError&) {
    } catch (const ArgumentError&) {
    }
    try {
        const Transcript transcript = Transcript::fromJson(bytes);
        const QByteArray written = transcript.toJsonUtf8();
        if (Transcript::fromJson(written).toJsonUtf8() != written) std::abort();
    } catch (const FormatError&) {
    } catch (const ArgumentError&) {
    }
    return 0;
}
