#pragma once
// Small builders for caption tests: caption words and lines, placements and text clips.

#include "app/captions/caption_lines.h"

#include <QStringList>

namespace cutloom::test {

inline CaptionWord cw(qint64 start, qint64 end, const char* text, int placement = 0) {
    return CaptionWord{start, end, QString::fromUtf8(text), placement};
}

inline CaptionLine line(std::vector<CaptionWord> words) { return CaptionLine{std::move(words)}; }

inline Word w(qint64 start, qint64 end, const char* text) { return Word{start, end, QString::fromUtf8(text), std::nullopt}; }

inline Transcript transcriptOf(std::vector<Word> words) {
    Transcript t;
    t.source = TranscriptSource::whisper;
    TranscriptSegment segment;
    segment.startMs = words.empty() ? 0 : words.front().startMs;
    segment.endMs = words.empty() ? 0 : words.back().endMs;
    segment.words = std::move(words);
    t.segments.push_back(segment);
    return t;
}

// A placement of asset `asset` from source `from` to `to` at reel time `start` (speed 1 unless set).
inline MainTrackPlacement placement(const char* asset, qint64 from, qint64 to, qint64 start, qint64 overlap = 0,
                                    double speed = 1) {
    MainTrackPlacement p;
    p.segment.id = QString::fromUtf8(asset) + QStringLiteral("-seg");
    p.segment.assetId = QString::fromUtf8(asset);
    p.segment.startMs = from;
    p.segment.endMs = to;
    p.adjustments.speed = speed;
    p.startMs = start;
    p.lengthMs = qint64((to - from) / speed + 0.5);
    p.overlapMs = overlap;
    return p;
}

// "text@start-end/placement" per word, lines separated by " | ".
inline QString describeLines(const std::vector<CaptionLine>& lines) {
    QStringList out;
    for (const CaptionLine& l : lines) {
        QStringList words;
        for (const CaptionWord& word : l.words) {
            words.append(QStringLiteral("%1@%2-%3/%4").arg(word.text).arg(word.startMs).arg(word.endMs).arg(word.placementIndex));
        }
        out.append(words.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(" | "));
}

}  // namespace cutloom::test
