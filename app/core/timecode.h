#pragma once
// Time labels and typed timecodes, shared by the time fields of the editor and the clipping workspace.

#include <QString>
#include <optional>
#include <variant>

namespace cutloom {

// "-" for a negative value, hours and ":" only from one whole hour on, two-digit minutes and seconds,
// then "." and three digits of milliseconds unless withMillis is false: 01:05.250, 1:02:03.000.
QString formatTimeLabel(qint64 ms, bool withMillis = true);

// Why a typed time was refused.
enum class TimecodeRefusal {
    notATime,         // not of the form below, or a digit run too long to count in 64 bits
    secondsTooLarge,  // seconds of 60 or more after minutes
    minutesTooLarge,  // minutes of 60 or more after hours of at least one
};

// Seconds, minutes:seconds or hours:minutes:seconds, each with an optional fraction of one to three
// digits after "." or ","; surrounding blanks are ignored. Seconds alone and minutes without hours may
// be of any size (90 is 90 s, 75:00 is 75 min). The milliseconds, or why the text is refused: seconds
// of 60 or more when minutes are given, minutes of 60 or more when hours of at least one are given
// (checked in that order), and a run of more than 12 digits, which would not fit the result.
std::variant<qint64, TimecodeRefusal> readTimecode(const QString& text);

// readTimecode without the reason: none for a refused text. (parseTimecode in
// app/ui/timecode_field.h raises the user-facing message of the reason instead.)
std::optional<qint64> tryParseTimecode(const QString& text);

}  // namespace cutloom
