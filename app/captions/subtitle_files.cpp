/*
 * Reads SRT and WebVTT text into a transcript of timed words, and writes a transcript out as SRT,
 * WebVTT or plain text. parseSubtitles picks the format and hands the text to parseSrt or
 * parseVtt, which both draw their cues from SubtitleCueReader. The reader walks the lines once and
 * leaves markup in them; cleanSubtitleText takes it out later, because inline timestamps look like
 * tags and must be read first. parseVtt collects every cue before it builds segments, since the
 * file as a whole decides whether repeated lines are dropped. The cache of named entities is
 * shared between calls and guarded by a mutex.
 */
#include "app/captions/subtitle_files.h"

#include "app/captions/caption_messages.h"
#include "app/core/app_failure.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QTextDocumentFragment>

#include <algorithm>

namespace cutloom {

namespace {

// Groups 1 to 4 hold the start (hours with their colon, minutes, seconds, fraction) and groups 5
// to 8 the end in the same order; parseCueTime depends on that numbering. Comma and point are both
// accepted, so one pattern serves SRT and WebVTT.
const QRegularExpression& timingPattern() {
    // Hours of up to nine digits (the writer goes past two from 100 hours on; nine keep every time
    // within what a time in ms holds), and no digit just before the first time, so that a longer
    // run of hour digits is not read from its middle.
    static const QRegularExpression pattern(QStringLiteral(
        R"((?<!\d)(\d{1,9}:)?(\d{1,2}):(\d{2})[.,](\d{1,3})\s*-->\s*(\d{1,9}:)?(\d{1,2}):(\d{2})[.,](\d{1,3}))"));
    return pattern;
}

// Group 1 is the time without its angle brackets, in the form parseVttTimestamp takes. Unlike the
// timing line, it needs a point and exactly three fraction digits.
const QRegularExpression& inlineTimestampPattern() {
    static const QRegularExpression pattern(QStringLiteral(R"(<((?:\d{1,9}:)?\d{1,2}:\d{2}\.\d{3})>)"));
    return pattern;
}

const QRegularExpression& allDigitsPattern() {
    static const QRegularExpression pattern(QStringLiteral(R"(^\d+$)"));
    return pattern;
}

bool holdsTiming(const QString& line) { return timingPattern().match(line).hasMatch(); }

bool isAllDigits(const QString& line) { return allDigitsPattern().match(line.trimmed()).hasMatch(); }

bool isBlank(const QString& line) { return line.trimmed().isEmpty(); }

// Digits of a time field; the patterns guarantee ASCII digits, so only a missing group fails.
qint64 fieldValue(const QString& digits) {
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok ? value : 0;
}

// Pads on the right because the digits are a decimal fraction: "5" becomes "500" and gives 500 ms,
// "05" becomes "050" and gives 50 ms.
qint64 fractionMs(QString digits) {
    while (digits.size() < 3) {
        digits.append(QLatin1Char('0'));
    }
    return fieldValue(digits.left(3));
}

}  // namespace

SubtitleCueReader::SubtitleCueReader(const QString& text) {
    QString normalised = text;
    // The pair goes first: replacing single carriage returns before it would turn each "\r\n" into
    // two line breaks, and the empty line between them would end every cue early.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines_ = normalised.split(QLatin1Char('\n'));
}

std::optional<SubtitleCue> SubtitleCueReader::next() {
    while (index_ < lines_.size()) {
        const QRegularExpressionMatch match = timingPattern().match(lines_[index_]);
        // Moves on before the match is tested, so a line without a timing is skipped and the loop
        // cannot stand still.
        ++index_;
        if (!match.hasMatch()) {
            continue;
        }
        SubtitleCue cue;
        cue.startMs = parseCueTime(match, 1);
        cue.endMs = parseCueTime(match, 5);
        // Stops at the boundary line without consuming it: when that line is the next cue's
        // timing, the following search must still find it.
        while (index_ < lines_.size() && !isCueBoundary(lines_, index_)) {
            cue.lines.append(lines_[index_]);
            ++index_;
        }
        // Two cues without a blank line between them: the last line read is the next cue's number.
        if (!cue.lines.isEmpty() && index_ < lines_.size() && holdsTiming(lines_[index_]) &&
            isAllDigits(cue.lines.last())) {
            cue.lines.removeLast();
        }
        // A cue that ends at or before its start is dropped along with its text, and the search
        // goes on to the next one.
        if (cue.startMs < cue.endMs) {
            return cue;
        }
    }
    return std::nullopt;
}

SubtitleCueReader readSubtitleCues(const QString& text) { return SubtitleCueReader(text); }

std::vector<SubtitleCue> readAllSubtitleCues(const QString& text) {
    std::vector<SubtitleCue> cues;
    SubtitleCueReader reader(text);
    while (auto cue = reader.next()) {
        cues.push_back(std::move(*cue));
    }
    return cues;
}

// An empty line or a timing line ends the cue at once. A line holding only spaces is ambiguous and
// ends it only if the text stops there or a blank line, a timing, or a number with a timing below
// it follows. So " " before "Hello" stays inside the cue, while " " before "7" and a timing line
// closes it. The index must lie within the list.
bool isCueBoundary(const QStringList& lines, qsizetype index) {
    const QString& line = lines[index];
    if (line.isEmpty() || holdsTiming(line)) {
        return true;
    }
    if (!isBlank(line)) {
        return false;
    }
    if (index + 1 >= lines.size()) {
        return true;
    }
    const QString& following = lines[index + 1];
    if (isBlank(following) || holdsTiming(following)) {
        return true;
    }
    // Digits alone may be spoken text, such as "1984", so the line after them has to be a timing
    // for them to count as a cue number.
    return isAllDigits(following) && index + 2 < lines.size() && holdsTiming(lines[index + 2]);
}

// firstGroup is the hours group of either time, 1 or 5. "01:02:03,5" gives 3,600,000 + 120,000 +
// 3,000 + 500 = 3,723,500 ms.
qint64 parseCueTime(const QRegularExpressionMatch& match, int firstGroup) {
    QString hoursText = match.captured(firstGroup);
    // The group includes its colon, and "01:" would fail to convert and count as 0 hours.
    hoursText.remove(QLatin1Char(':'));
    const qint64 hours = hoursText.isEmpty() ? 0 : fieldValue(hoursText);
    const qint64 minutes = fieldValue(match.captured(firstGroup + 1));
    const qint64 seconds = fieldValue(match.captured(firstGroup + 2));
    const qint64 millis = fractionMs(match.captured(firstGroup + 3));
    return hours * 3'600'000 + minutes * 60'000 + seconds * 1000 + millis;
}

// Counts fields from the right, since the hours are optional: "01:02.500" has two parts, so it is
// 1 minute and 2.5 seconds, 62,500 ms.
qint64 parseVttTimestamp(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    const qint64 hours = parts.size() == 3 ? fieldValue(parts[0]) : 0;
    const qint64 minutes = parts.size() >= 2 ? fieldValue(parts[parts.size() - 2]) : 0;
    const QStringList secondParts = parts.last().split(QLatin1Char('.'));
    const qint64 seconds = fieldValue(secondParts[0]);
    const qint64 millis = secondParts.size() > 1 ? fractionMs(secondParts[1]) : 0;
    return hours * 3'600'000 + minutes * 60'000 + seconds * 1000 + millis;
}

namespace {

// The text of one named entity ("eacute" gives "é"), from the HTML parser's own table of every
// HTML 4 entity; none for a name it does not know.
std::optional<QString> namedEntity(const QString& name) {
    static QMutex mutex;
    static QHash<QString, std::optional<QString>> known;
    const QMutexLocker lock(&mutex);  // files are read on worker threads
    const auto found = known.constFind(name);
    if (found != known.constEnd()) return *found;
    const QString probe = QLatin1Char('&') + name + QLatin1Char(';');
    const QString decoded = QTextDocumentFragment::fromHtml(probe).toPlainText();
    // The parser leaves an unknown entity as it was written, so output equal to the probe means
    // there is no such name. An empty result counts as unknown too, which keeps the source text
    // visible.
    const std::optional<QString> result = decoded == probe || decoded.isEmpty() ? std::nullopt : std::optional(decoded);
    // Unknown names are remembered as well. The limit keeps a file full of invented names from
    // growing the table without end; past it, names are still decoded but parsed again each time.
    if (known.size() < 4096) known.insert(name, result);
    return result;
}

// "&name;", "&#NNN;" and "&#xHH;" decoded in one pass (so "&amp;lt;" gives "&lt;"); a number that
// is no character (0, a surrogate, beyond U+10FFFF) gives U+FFFD; an unknown name stays as it is.
QString decodeHtmlEntities(const QString& text) {
    // The digit limits keep each number within 32 bits, as eight decimal digits reach 99,999,999
    // and seven hex digits 28 bits; the range check below then sees the real value.
    static const QRegularExpression entity(QStringLiteral("&(#[0-9]{1,8}|#[xX][0-9a-fA-F]{1,7}|[A-Za-z][A-Za-z0-9]{0,31});"));
    if (!text.contains(QLatin1Char('&'))) return text;
    QString out;
    qsizetype from = 0;
    auto it = entity.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(from, match.capturedStart(0) - from);
        from = match.capturedEnd(0);
        const QString body = match.captured(1);
        if (body.startsWith(QLatin1Char('#'))) {
            const bool hex = body.size() > 1 && (body[1] == QLatin1Char('x') || body[1] == QLatin1Char('X'));
            bool ok = false;
            const uint code = body.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            const bool character = ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
            const char32_t value = character ? char32_t(code) : char32_t(0xFFFD);
            out += QString::fromUcs4(&value, 1);
        } else if (const auto named = namedEntity(body)) {
            out += *named;
        } else {
            out += match.captured(0);
        }
    }
    out += QStringView(text).mid(from);
    return out;
}

}  // namespace

QString cleanSubtitleText(const QString& text) {
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString cleaned = text;
    cleaned.remove(tag);
    // Entities are decoded only after the tags are gone, so "&lt;b&gt;" survives as the visible
    // text "<b>" instead of being removed as markup. simplified() then trims the ends and turns
    // each run of whitespace into one space.
    return decodeHtmlEntities(cleaned).simplified();
}

// Each inline timestamp starts the text after it and ends the text before it. With a cue from 1000
// to 2000 ms, "Hi <00:00:01.500>there" gives "Hi" the span 1000 to 1500 and "there" 1500 to 2000.
std::vector<Word> wordsFromTimedLine(const QString& line, qint64 cueStartMs, qint64 cueEndMs) {
    struct Piece {
        QString text;
        qint64 startMs;
    };
    std::vector<Piece> pieces;
    qsizetype from = 0;
    qint64 pieceStart = cueStartMs;
    auto it = inlineTimestampPattern().globalMatch(line);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Stored with the start set by the previous timestamp; pieceStart changes only afterwards,
        // for the text that follows this one.
        pieces.push_back({line.mid(from, match.capturedStart(0) - from), pieceStart});
        pieceStart = parseVttTimestamp(match.captured(1));
        from = match.capturedEnd(0);
    }
    // The rest after the last timestamp, or the whole line when it holds none.
    pieces.push_back({line.mid(from), pieceStart});

    std::vector<Word> words;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        // The next piece sets the end even if it has no text of its own, so a timestamp at the end
        // of a line still closes the last word.
        const qint64 pieceEnd = k + 1 < pieces.size() ? pieces[k + 1].startMs : cueEndMs;
        const QString cleaned = cleanSubtitleText(pieces[k].text);
        if (cleaned.isEmpty()) {
            continue;
        }
        for (Word& word : spreadWordsOverSpan(cleaned, pieces[k].startMs, pieceEnd)) {
            words.push_back(std::move(word));
        }
    }
    return words;
}

std::vector<TranscriptSegment> parseSrt(const QString& text) {
    std::vector<TranscriptSegment> segments;
    SubtitleCueReader reader(text);
    while (auto cue = reader.next()) {
        // Lines are joined before cleaning, so a tag that opens on one line and closes on the next
        // is removed whole.
        const QString cleaned = cleanSubtitleText(cue->lines.join(QLatin1Char(' ')));
        if (cleaned.isEmpty()) {
            continue;
        }
        segments.push_back({cue->startMs, cue->endMs, spreadWordsOverSpan(cleaned, cue->startMs, cue->endMs)});
    }
    return segments;
}

namespace {

bool holdsInlineTimestamp(const QString& line) { return inlineTimestampPattern().match(line).hasMatch(); }

// The cue's lines cleaned, those that become empty left out.
QStringList cleanedLines(const SubtitleCue& cue) {
    QStringList kept;
    for (const QString& line : cue.lines) {
        const QString cleaned = cleanSubtitleText(line);
        if (!cleaned.isEmpty()) {
            kept.append(cleaned);
        }
    }
    return kept;
}

// Whether the file holds rolling captions, the form of live and automatic captions on video sites:
// words timed inline, or cues of several lines whose first line repeats the last line of the cue
// before. Only such files repeat a line on purpose; in any other file (our own export among them)
// a cue that repeats the one before is speech said twice.
bool holdsRollingCaptions(const std::vector<SubtitleCue>& cues) {
    std::optional<QString> lastLine;
    for (const SubtitleCue& cue : cues) {
        // Tested on the raw lines, because cleaning strips the timestamps with the other tags.
        if (std::any_of(cue.lines.begin(), cue.lines.end(), holdsInlineTimestamp)) {
            return true;
        }
        const QStringList lines = cleanedLines(cue);
        if (lines.isEmpty()) {
            continue;
        }
        // A single repeated line is no evidence, as it may be speech said twice. "hello" followed
        // by a cue of "hello" and "world" is.
        if (lines.size() > 1 && lastLine && lines.first() == *lastLine) {
            return true;
        }
        lastLine = lines.last();
    }
    return false;
}

}  // namespace

std::vector<TranscriptSegment> parseVtt(const QString& text) {
    const std::vector<SubtitleCue> cues = readAllSubtitleCues(text);
    // Settled for the whole file beforehand: the first repeat may come before the cue that proves
    // the captions are rolling.
    const bool rolling = holdsRollingCaptions(cues);
    std::vector<TranscriptSegment> segments;
    std::optional<QString> lastText;
    for (const SubtitleCue& cue : cues) {
        QStringList timedLines;
        for (const QString& line : cue.lines) {
            if (holdsInlineTimestamp(line)) {
                timedLines.append(line);
            }
        }
        // Once a cue has a timed line, only its timed lines are used and the plain ones are left
        // out. A cue without any goes through the repeat check and becomes a single segment.
        if (timedLines.isEmpty()) {
            QStringList kept = cleanedLines(cue);
            // Rolling captions repeat the previous cue's last line at their top.
            while (rolling && !kept.isEmpty() && lastText && kept.first() == *lastText) {
                kept.removeFirst();
            }
            // Cues shorter than 50 ms are passed over here, in rolling files and others alike.
            // lastText stays as it was, so the next cue is compared with the last text that was
            // kept.
            if (kept.isEmpty() || cue.endMs - cue.startMs < 50) {
                continue;
            }
            segments.push_back({cue.startMs, cue.endMs,
                                spreadWordsOverSpan(kept.join(QLatin1Char(' ')), cue.startMs, cue.endMs)});
            // Only the bottom line is remembered, since that is the one a rolling cue shows again
            // at its top.
            lastText = kept.last();
            continue;
        }
        for (const QString& line : timedLines) {
            std::vector<Word> words = wordsFromTimedLine(line, cue.startMs, cue.endMs);
            if (words.empty()) {
                continue;
            }
            QStringList texts;
            for (const Word& word : words) {
                texts.append(word.text);
            }
            // The segment begins with its first word, which can be later than the cue when the
            // line opens with a timestamp. Read before the words are moved away.
            const qint64 start = words.front().startMs;
            segments.push_back({start, cue.endMs, std::move(words)});
            // Joined with single spaces, as cleanedLines leaves its text, so that a later untimed
            // cue repeating this line compares equal.
            lastText = texts.join(QLatin1Char(' '));
        }
    }
    return segments;
}

Transcript parseSubtitles(const QString& text, const QString& fileName, TranscriptSource source,
                          std::optional<QString> language) {
    QString body = text;
    // A byte order mark is not whitespace, so one left at the front would stop the skip below and
    // hide the "WEBVTT" header.
    const qsizetype bom = body.indexOf(QChar(0xFEFF));
    if (bom >= 0) {
        body.remove(bom, 1);
    }
    qsizetype firstVisible = 0;
    while (firstVisible < body.size() && body[firstVisible].isSpace()) {
        ++firstVisible;
    }
    // Either sign is enough: a file named ".srt" that begins with "WEBVTT" is read as WebVTT.
    // Anything with neither is read as SRT.
    const bool isVtt = fileName.toLower().endsWith(QStringLiteral(".vtt")) ||
                       QStringView(body).mid(firstVisible).startsWith(QStringLiteral("WEBVTT"));
    std::vector<TranscriptSegment> segments = isVtt ? parseVtt(body) : parseSrt(body);
    // Text without a usable cue is an error, so a returned transcript has at least one segment.
    if (segments.empty()) {
        throw ValidationFailure(captionMessages::noSubtitlesInFile());
    }
    Transcript transcript;
    transcript.source = source;
    transcript.language = std::move(language);
    transcript.segments = std::move(segments);
    return transcript;
}

// 3,723,500 ms with a comma gives "01:02:03,500". Negative times are written as zero, and the
// hours take more than two digits from 100 on.
QString formatSubtitleTime(qint64 ms, QChar separator) {
    const qint64 t = qMax<qint64>(0, ms);
    const qint64 hours = t / 3'600'000;
    const qint64 minutes = (t / 60'000) % 60;
    const qint64 seconds = (t / 1000) % 60;
    const qint64 millis = t % 1000;
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(separator)
        .arg(millis, 3, 10, QLatin1Char('0'));
}

QString exportTranscript(const Transcript& transcript, TranscriptFormat format) {
    QString out;
    switch (format) {
    case TranscriptFormat::srt: {
        int number = 1;
        for (const TranscriptSegment& segment : transcript.segments) {
            out += QString::number(number++) + QLatin1Char('\n');
            out += formatSubtitleTime(segment.startMs, QLatin1Char(',')) + QStringLiteral(" --> ") +
                   formatSubtitleTime(segment.endMs, QLatin1Char(',')) + QLatin1Char('\n');
            // The empty line closes the cue for the reader, which would otherwise run on to the
            // next number and timing.
            out += segment.text() + QStringLiteral("\n\n");
        }
        break;
    }
    case TranscriptFormat::vtt:
        out = QStringLiteral("WEBVTT\n\n");
        for (const TranscriptSegment& segment : transcript.segments) {
            out += formatSubtitleTime(segment.startMs, QLatin1Char('.')) + QStringLiteral(" --> ") +
                   formatSubtitleTime(segment.endMs, QLatin1Char('.')) + QLatin1Char('\n');
            out += segment.text() + QStringLiteral("\n\n");
        }
        break;
    case TranscriptFormat::txt: {
        QStringList texts;
        for (const TranscriptSegment& segment : transcript.segments) {
            texts.append(segment.text());
        }
        // One line for each segment, without times, and a line break at the end even when there
        // are no segments.
        out = texts.join(QLatin1Char('\n')) + QLatin1Char('\n');
        break;
    }
    }
    return out;
}

}  // namespace cutloom
