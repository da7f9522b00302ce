#pragma once
// Time labels and typed timecodes, shared by the time fields of the editor and the clipping workspace.

#include <QString>
#include <optional>

namespace cutloom {

// "-" for a negative value, hours and ":" only from one whole hour on, two-digit minutes and seconds,
// then "." and three digits of milliseconds unless withMillis is false: 01:05.250, 1:02:03.000.
QString formatTimeLabel(qint64 ms, bool withMillis = true);

// Seconds, minutes:seconds or hours:minutes:seconds, each with an optional fraction of one to three
// digits after "." or ","; surrounding blanks are ignored. Seconds of 60 or more are refused when
// minutes are given, minutes of 60 or more when hours of at least one are given; a refused text
// gives none. (parseTimecode in app/ui/timecode_field.h raises the user-facing message instead.)
std::optional<qint64> tryParseTimecode(const QString& text);

}  // namespace cutloom
