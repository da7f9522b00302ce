#pragma once
// Subtitle files: SRT and WebVTT text read into transcripts (each cue's text spread over timed
// words), and transcripts written back out as SRT, WebVTT or plain text. Pure functions on
// values, any thread; outside input is read defensively (a bad cue is skipped, never a crash).

#include "app/model/transcript.h"

#include <QRegularExpressionMatch>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "app/model/enums.h"

namespace cutloom {

// One cue as read from a file: its times (end always after start) and its text lines, untrimmed.
struct SubtitleCue {
    qint64 startMs = 0;
    qint64 endMs = 0;
    QStringList lines;

    bool operator==(const SubtitleCue&) const = default;
};

// The export formats of a transcript.
// TranscriptFormat (txt, srt, vtt) is an application enumeration (app/model/enums.h).

// Reads cues one at a time (lazily) from a subtitle text. Lines without a timing pattern between
// cues are skipped (headers, NOTE blocks, cue numbers); cues whose end is not after their start
// are skipped silently.
class SubtitleCueReader {
public:
    explicit SubtitleCueReader(const QString& text);
    // The next cue, or none when the text is used up.
    std::optional<SubtitleCue> next();

private:
    QStringList lines_;
    qsizetype index_ = 0;
};

SubtitleCueReader readSubtitleCues(const QString& text);
// Every cue of the text, in file order.
std::vector<SubtitleCue> readAllSubtitleCues(const QString& text);

// Whether the line at `index` ends the current cue's text.
bool isCueBoundary(const QStringList& lines, qsizetype index);
// The time of a timing match in ms, from the four groups starting at `firstGroup` (hours,
// minutes, seconds, fraction; the fraction padded on the right to three digits).
qint64 parseCueTime(const QRegularExpressionMatch& match, int firstGroup);
// An inline WebVTT timestamp ("01:02.500" or "00:01:02.500") in ms.
qint64 parseVttTimestamp(const QString& text);
// The words of one WebVTT line timed by its inline timestamps.
std::vector<Word> wordsFromTimedLine(const QString& line, qint64 cueStartMs, qint64 cueEndMs);
// The text without tags, with &amp; &lt; &gt; &nbsp; resolved, white space folded and trimmed.
QString cleanSubtitleText(const QString& text);

std::vector<TranscriptSegment> parseSrt(const QString& text);
// In a file with rolling captions (inline word timestamps, or multi-line cues that begin with the
// previous cue's last line) a cue's leading lines that repeat the text before are dropped; in any
// other file every cue is kept as written, repeats included.
std::vector<TranscriptSegment> parseVtt(const QString& text);

// Reads an SRT or WebVTT text into a transcript. WebVTT when the file name ends with ".vtt" or the
// text starts with "WEBVTT" (after a byte-order mark and white space). Raises ValidationFailure
// when no segment results.
Transcript parseSubtitles(const QString& text, const QString& fileName,
                          TranscriptSource source = TranscriptSource::imported,
                          std::optional<QString> language = std::nullopt);

// The time as hh:mm:ss, the separator and three digits of milliseconds ("01:02:03,456"); hours
// grow beyond two digits from 100 hours on. Negative times are written as 0.
QString formatSubtitleTime(qint64 ms, QChar separator);

// The transcript as the text of one export format; lines end with "\n".
QString exportTranscript(const Transcript& transcript, TranscriptFormat format);

}  // namespace cutloom
