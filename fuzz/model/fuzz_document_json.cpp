// The readers of stored JSON (reel document, transcript) on arbitrary bytes: they either return a
// whole value or throw FormatError / ArgumentError; a value they return must write, and its text
// must read back to a value that writes the same text. A document read back must also equal the
// one first read: what is read is what a save writes. The parser for large texts gives the tree
// nlohmann's own parser gives, or fails where it fails. A document read is also laid out over a
// small reel and turned into its render command: its times, however large the stored ones, give a
// main track and a command without an overflow on the way (undefined behaviour ends the run).

#include "app/model/transcript.h"
#include "app/model/format_error.h"
#include "app/model/json_tree.h"
#include "app/model/main_track.h"
#include "app/model/reel_document.h"
#include "app/render/reel_command.h"

#include <cstdint>
#include <optional>
#include <cstdlib>

using namespace cutloom;

namespace {

// Two pieces of one source, "a" and "b": the keys a document's fx and gaps entries can name.
void renderOnASmallReel(const ReelDocument& document) {
    ReelCommandInputs in;
    in.draft.segments = {ReelSegment{QStringLiteral("a"), QStringLiteral("A"), SegmentType::clip, 0, 1000},
                         ReelSegment{QStringLiteral("b"), QStringLiteral("A"), SegmentType::clip, 500, 2500}};
    in.document = document;
    in.sources = {{QStringLiteral("A"), SourceMedia{QStringLiteral("/media/a.mp4"), true}},
                  {QStringLiteral("M"), SourceMedia{QStringLiteral("/media/m.mp4"), true}}};
    in.videoEncoderArgs = {QStringLiteral("-c:v"), QStringLiteral("libx264")};
    in.outputPath = QStringLiteral("/out/reel.mp4");
    const MainTrack track = MainTrack::build(in.draft, document);
    if (track.durationMs() < track.placedEndMs() || track.placedEndMs() < 0) std::abort();
    try {
        const ReelCommand command = buildReelCommand(in);
        if (command.durationMs < 1) std::abort();
    } catch (const ArgumentError&) {
    }
}

}  // namespace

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
        renderOnASmallReel(document);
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
