// Caption lines of a two-hour transcript (20,000 words in 2,000 segments) placed by a reel of 60
// two-minute segments that covers the whole source: milliseconds per full build (main track,
// caption words, lines, and the bilingual second lines), against the floor of copying every word
// into a caption word once, measured in the same run.

#include "app/captions/caption_lines.h"

#include <QElapsedTimer>

#include <cstdio>

using namespace cutloom;

namespace {

constexpr qint64 kSourceMs = 2 * 60 * 60 * 1000;
constexpr int kWords = 20000;
constexpr int kWordsPerSegment = 10;

Transcript longTranscript(const QString& prefix) {
    static const char* const vocabulary[] = {"jadi", "kita", "mulai", "dari", "sini,", "lalu", "potong", "videonya.",
                                             "oke", "selanjutnya"};
    Transcript transcript;
    const qint64 step = kSourceMs / kWords;  // 360 ms a word
    for (int s = 0; s < kWords / kWordsPerSegment; ++s) {
        TranscriptSegment segment;
        for (int i = 0; i < kWordsPerSegment; ++i) {
            const int n = s * kWordsPerSegment + i;
            Word word;
            word.startMs = n * step;
            word.endMs = n * step + step - 40;
            word.text = prefix + QString::fromLatin1(vocabulary[n % 10]);
            segment.words.push_back(word);
        }
        segment.startMs = segment.words.front().startMs;
        segment.endMs = segment.words.back().endMs;
        transcript.segments.push_back(segment);
    }
    return transcript;
}

}  // namespace

int main() {
    const QString asset = QStringLiteral("asset-long");
    const Transcript transcript = longTranscript(QString());
    const TranscriptMap transcripts{{asset, transcript}};

    ReelDraft draft;
    draft.id = QStringLiteral("reel-1");
    for (int i = 0; i < 60; ++i) {
        ReelSegment segment;
        segment.id = QStringLiteral("seg-%1").arg(i);
        segment.assetId = asset;
        segment.startMs = qint64(i) * 120000;
        segment.endMs = qint64(i + 1) * 120000;
        draft.segments.push_back(segment);
    }
    ReelDocument document;
    document.captions.enabled = true;
    CaptionTranslation translation;
    translation.language = QStringLiteral("en");
    translation.segments = {{asset, longTranscript(QStringLiteral("t-")).segments}};
    document.captions.translation = translation;

    // The floor: one caption word made from every word.
    QElapsedTimer timer;
    constexpr int kFloorRounds = 20;
    std::size_t sink = 0;
    timer.start();
    for (int round = 0; round < kFloorRounds; ++round) {
        std::vector<CaptionWord> words;
        words.reserve(kWords);
        for (const TranscriptSegment& segment : transcript.segments) {
            for (const Word& word : segment.words) words.push_back(CaptionWord{word.startMs, word.endMs, word.text, 0});
        }
        sink += words.size();
    }
    const double floorMs = double(timer.nsecsElapsed()) / 1e6 / kFloorRounds;

    constexpr int kRounds = 10;
    std::size_t lines = 0, secondLines = 0;
    timer.restart();
    for (int round = 0; round < kRounds; ++round) {
        const MainTrack track = MainTrack::build(draft, document);
        const CaptionLineSet set = buildCaptionLines(track, document.captions, transcripts);
        lines = set.lines.size();
        secondLines = set.secondLines.size();
        sink += lines;
    }
    const double buildMs = double(timer.nsecsElapsed()) / 1e6 / kRounds;

    document.captions.translation.reset();
    timer.restart();
    for (int round = 0; round < kRounds; ++round) {
        sink += buildCaptionLines(MainTrack::build(draft, document), document.captions, transcripts).lines.size();
    }
    const double singleMs = double(timer.nsecsElapsed()) / 1e6 / kRounds;

    std::printf("caption lines, %d words over %lld min, 60 placements\n", kWords, kSourceMs / 60000);
    std::printf("  full build, captions only:        %8.2f ms  (%zu lines)\n", singleMs, lines);
    std::printf("  full build, bilingual:            %8.2f ms  (%zu + %zu lines)\n", buildMs, lines, secondLines);
    std::printf("  floor (copy every word once):     %8.2f ms\n", floorMs);
    std::printf("  (checksum %zu)\n", sink);
    std::printf("ratio captions only / floor: %.1f; captions only %.2f ms (goal under 3 ms)\n", singleMs / floorMs, singleMs);
    return 0;
}
