// The clip-list text: writer, reader and the step from read lines to segments.

#include "app/projects/clip_list.h"

#include "app/core/app_failure.h"
#include "app/core/new_uuid.h"
#include "app/core/timecode.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"
#include "app/ui/timecode_field.h"

#include <QRegularExpression>
#include <QSet>
#include <variant>

namespace cutloom {

namespace {

// One line: an optional kind word with an optional clip number or separator after it, an optional
// source reference "@n", the start, a range word, the end and the label. Digits are ASCII only (what
// the number readers take); white space and word boundaries are Unicode's, as for trimming. The dot
// takes every character, so that a lone carriage return stays part of the label.
//
// Where the next character can never be white space (or a digit, ":", "." or "," after the start),
// the runs before it are possessive or atomic: they match exactly what backtracking could make match,
// but a long line of blanks or digits that is no clip line is refused in linear time instead of
// quadratic. The source number alone keeps backtracking, so that "@12-3" still reads as source 1 from
// 2 to 3.
const QRegularExpression& linePattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*+(?:(hook|clip|klip|potong)\b\s*+(?:#?[0-9]++(?:\s*+[:.)]\s++|\s++)|[:.)-]\s*+)?)?)"
                       R"((?:@([0-9]+)\s*+[:.]?+\s*+)?)"
                       R"(((?>[0-9]+(?::[0-9]{1,2}){0,2}(?:[.,][0-9]{1,3})?)))"
                       R"(\s*+(?:-|\x{2013}|\x{2014}|to|sampai|s/d|ke)\s*+)"
                       R"(([0-9]+(?::[0-9]{1,2}){0,2}(?:[.,][0-9]{1,3})?))"
                       R"(\s*(.*)$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption |
            QRegularExpression::DotMatchesEverythingOption);
    Q_ASSERT(pattern.isValid());
    return pattern;
}

// The entry of one non-blank, non-comment line, or the message of its error.
std::variant<ClipListEntry, QString> readLine(const QString& line, int number, const AppLocalizations& l10n) {
    const QRegularExpressionMatch match = linePattern().match(line);
    if (!match.hasMatch()) {
        return l10n.formatNotRecognizedExample();
    }
    ClipListEntry entry;
    entry.line = number;
    if (match.hasCaptured(2)) {
        bool ok = false;
        const qint64 source = match.captured(2).toLongLong(&ok);
        if (!ok) {
            // More digits than 64 bits hold: no source can have that number.
            return l10n.formatNotRecognizedExample();
        }
        if (source == 0) {
            return l10n.sourceNumbersStart1();
        }
        entry.sourceNumber = source;
    }
    try {
        entry.startMs = parseClipTime(match.captured(3));
        entry.endMs = parseClipTime(match.captured(4));
    } catch (const ValidationFailure& failure) {
        return failure.message();
    }
    if (entry.startMs >= entry.endMs) {
        return l10n.endMustAfterStart();
    }
    entry.type = match.captured(1).toLower() == u"hook" ? SegmentType::hook : SegmentType::clip;
    entry.label = match.captured(5).trimmed();
    return entry;
}

}  // namespace

qint64 parseClipTime(const QString& text) { return parseTimecode(text); }

ClipListParse parseClipList(const QString& text) {
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    const AppLocalizationsPtr l10n = defaultLocalizations();
    ClipListParse parse;
    int number = 0;
    for (const QString& line : text.split(lineEnd)) {
        ++number;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) {
            continue;  // blank or a comment
        }
        auto read = readLine(line, number, *l10n);
        if (auto* entry = std::get_if<ClipListEntry>(&read)) {
            parse.entries.push_back(std::move(*entry));
        } else {
            parse.errors.push_back({number, std::get<QString>(std::move(read))});
        }
    }
    return parse;
}

QString formatClipList(const std::vector<ReelSegment>& segments) {
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    QStringList lines;
    int clips = 0;
    for (const ReelSegment& segment : segments) {
        QString line = segment.type == SegmentType::hook ? QStringLiteral("Hook")
                                                         : QStringLiteral("Clip ") + QString::number(++clips);
        line += QLatin1Char(' ') + formatTimeLabel(segment.startMs) + QStringLiteral(" - ") +
                formatTimeLabel(segment.endMs);
        if (!segment.label.isEmpty()) {
            line += QLatin1Char(' ') + QString(segment.label).replace(lineBreak, QStringLiteral(" "));
        }
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

std::vector<ReelSegment> buildSegmentsFromClipList(const ClipListParse& parse, const std::vector<ReelSegment>& existing,
                                                   bool replaceSources, const QString& defaultSourceId,
                                                   const QStringList& sources) {
    std::vector<ReelSegment> added;
    added.reserve(parse.entries.size());
    for (const ClipListEntry& entry : parse.entries) {
        QString assetId = defaultSourceId;
        if (entry.sourceNumber) {
            const qint64 n = *entry.sourceNumber;
            if (n < 1 || n > sources.size()) {
                throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::clipListUnknownSource, entry.line, n, sources.size()));
            }
            assetId = sources.at(qsizetype(n - 1));
        }
        ReelSegment segment;
        segment.id = newUuid();
        segment.assetId = assetId;
        segment.type = entry.type;
        segment.startMs = entry.startMs;
        segment.endMs = entry.endMs;
        segment.label = entry.label;
        segment.cropX = 0.5;
        segment.cropY = 0.5;
        segment.multicam = false;
        added.push_back(std::move(segment));
    }

    std::vector<ReelSegment> result;
    if (!replaceSources) {
        result = existing;
        result.insert(result.end(), added.begin(), added.end());
        return result;
    }
    QSet<QString> affected{defaultSourceId};
    for (const ReelSegment& segment : added) {
        affected.insert(segment.assetId);
    }
    std::optional<std::size_t> insertAt;
    for (const ReelSegment& segment : existing) {
        if (affected.contains(segment.assetId)) {
            // Nothing before the first removed segment was removed, so its place among the kept ones
            // is the number of segments kept so far.
            if (!insertAt) {
                insertAt = result.size();
            }
            continue;
        }
        result.push_back(segment);
    }
    const auto at = result.begin() + std::ptrdiff_t(insertAt.value_or(result.size()));
    result.insert(at, added.begin(), added.end());
    return result;
}

QString numberedSourceTitle(int number, const QString& displayTitle, int sourceCount) {
    if (sourceCount < 2) {
        return displayTitle;
    }
    return QLatin1Char('[') + QString::number(number) + QStringLiteral("] ") + displayTitle;
}

}  // namespace cutloom
