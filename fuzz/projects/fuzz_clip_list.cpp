// The clip-list reader on arbitrary text: it never throws; every line gives at most one entry or one
// error, in line order; every entry has a positive range, a source number of at least 1 and a trimmed
// label; the writer's text of the entries reads back to the same types, times and labels; and the
// segments built from the entries, in both merge modes, are the kept ones plus one per entry.

#include "app/core/app_failure.h"
#include "app/projects/clip_list.h"

#include <QSet>

#include <algorithm>

#include <cstdint>
#include <cstdlib>

using namespace cutloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const ClipListParse parse = parseClipList(text);
    const int lineCount = int(text.count(QLatin1Char('\n'))) + 1;

    QSet<int> lines;
    std::vector<ReelSegment> asSegments;
    for (const ClipListEntry& entry : parse.entries) {
        if (entry.line < 1 || entry.line > lineCount || lines.contains(entry.line)) std::abort();
        lines.insert(entry.line);
        if (entry.startMs < 0 || entry.endMs <= entry.startMs) std::abort();
        if (entry.sourceNumber && *entry.sourceNumber < 1) std::abort();
        if (entry.label != entry.label.trimmed() || entry.label.contains(QLatin1Char('\n'))) std::abort();
        ReelSegment segment;
        segment.assetId = QStringLiteral("A");
        segment.type = entry.type;
        segment.startMs = entry.startMs;
        segment.endMs = entry.endMs;
        segment.label = entry.label;
        asSegments.push_back(segment);
    }
    for (const ClipListError& error : parse.errors) {
        if (error.line < 1 || error.line > lineCount || lines.contains(error.line)) std::abort();
        if (error.message.isEmpty()) std::abort();
        lines.insert(error.line);
    }
    for (std::size_t i = 1; i < parse.entries.size(); ++i) {
        if (parse.entries[i].line <= parse.entries[i - 1].line) std::abort();
    }
    for (std::size_t i = 1; i < parse.errors.size(); ++i) {
        if (parse.errors[i].line <= parse.errors[i - 1].line) std::abort();
    }

    const ClipListParse reread = parseClipList(formatClipList(asSegments));
    if (!reread.errors.empty() || reread.entries.size() != parse.entries.size()) std::abort();
    for (std::size_t i = 0; i < parse.entries.size(); ++i) {
        const ClipListEntry& a = parse.entries[i];
        const ClipListEntry& b = reread.entries[i];
        if (a.type != b.type || a.startMs != b.startMs || a.endMs != b.endMs || a.label != b.label) std::abort();
    }

    ReelSegment kept;
    kept.id = QStringLiteral("B1");
    kept.assetId = QStringLiteral("B");
    const std::vector<ReelSegment> existing{kept, asSegments.empty() ? kept : asSegments.front()};
    const bool beyond = std::any_of(parse.entries.begin(), parse.entries.end(), [](const ClipListEntry& e) {
        return e.sourceNumber && *e.sourceNumber > 2;
    });
    const bool namesB = std::any_of(parse.entries.begin(), parse.entries.end(),
                                    [](const ClipListEntry& e) { return e.sourceNumber == 2; });
    for (const bool replace : {false, true}) {
        try {
            const std::vector<ReelSegment> built = buildSegmentsFromClipList(
                parse, existing, replace, QStringLiteral("A"), {QStringLiteral("A"), QStringLiteral("B")});
            if (beyond) std::abort();
            std::size_t removed = 0;
            for (const ReelSegment& s : existing) {
                if (replace && (s.assetId == u"A" || (namesB && s.assetId == u"B"))) ++removed;
            }
            if (built.size() != existing.size() - removed + parse.entries.size()) std::abort();
        } catch (const ValidationFailure&) {
            if (!beyond) std::abort();
        }
    }
    return 0;
}
