#pragma once
// The clip-list text: a reel written as one line per segment ("Hook 0:05 - 0:12 Opening",
// "Clip 2 @2 03:02 - 03:30.250"), its writer, its forgiving reader with per-line errors, and the step
// that turns read lines into segments of a draft. The clipping workspace and the bulk reels dialog
// use it.
//
// Plain functions over values; they read the process-wide catalogue for their messages and so run on
// the UI thread. The reader never throws for a bad line: every problem becomes an error of its line.

#include "app/model/enums.h"
#include "app/model/source_adjustments.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace cutloom {

// One accepted line.
struct ClipListEntry {
    int line = 0;  // 1-based, blank and comment lines counted
    SegmentType type = SegmentType::clip;
    qint64 startMs = 0, endMs = 0;  // endMs > startMs
    QString label;                  // trimmed, possibly empty
    std::optional<qint64> sourceNumber;  // n of "@n" (1 = the first numbered source), never 0
    bool operator==(const ClipListEntry&) const = default;
};

// One rejected line and why, in the current language.
struct ClipListError {
    int line = 0;
    QString message;
    bool operator==(const ClipListError&) const = default;
};

// Everything one text gave, each list in line order. A line gives one entry, one error or nothing.
struct ClipListParse {
    std::vector<ClipListEntry> entries;
    std::vector<ClipListError> errors;
    bool operator==(const ClipListParse&) const = default;
};

// A time of a clip list: seconds, minutes:seconds or hours:minutes:seconds with an optional fraction
// of up to three digits after "." or ","; the typed-time grammar of parseTimecode. Throws
// ValidationFailure with the localised reason (invalid time, seconds or minutes not under 60).
qint64 parseClipTime(const QString& text);

// Reads the text line by line (lines end at a line feed; a carriage return right before it is part of
// the line end). Never throws on bad lines.
ClipListParse parseClipList(const QString& text);

// One line per segment in the given order ("Hook" or "Clip n", start " - " end, a space and the label
// when there is one), joined by line feeds, none after the last; the reader reads it back to the same
// types, times and labels. A line break inside a label is written as a space, so that the text keeps
// one line per segment.
QString formatClipList(const std::vector<ReelSegment>& segments);

// The new segment list of a draft: every entry becomes a new segment (new id, crop centre 0.5/0.5,
// manual crop off) of source n of `sources` for "@n", else of `defaultSourceId`. Without
// `replaceSources` the new segments follow `existing`; with it, every segment of the default source and
// of a source that an entry uses is removed and the new segments take the place of the first removed
// one (at the end when none was removed). Throws ValidationFailure (the line, n and the number of
// sources) for the first entry whose n lies beyond `sources`; nothing is built then.
std::vector<ReelSegment> buildSegmentsFromClipList(const ClipListParse& parse, const std::vector<ReelSegment>& existing,
                                                   bool replaceSources, const QString& defaultSourceId,
                                                   const QStringList& sources);

// The label of a source in the numbered source list: "[n] " and the title when there are two or more
// sources, the title alone otherwise.
QString numberedSourceTitle(int number, const QString& displayTitle, int sourceCount);

}  // namespace cutloom
