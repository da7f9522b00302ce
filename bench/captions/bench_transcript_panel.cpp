// The transcript panel's highlight on a two-hour transcript (20,000 words in 2,000 segments)
// against a short one (200 words), measured in the same run: microseconds per move of the
// highlight by one word, with the repaint that follows it. The goal is a ratio of at most 2: the
// cost of a move must not grow with the length of the transcript.

#include "app/captions/transcript_panel.h"
#include "app/captions/transcript_word_list.h"
#include "app/l10n/localizations.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>

#include <cstdio>

using namespace cutloom;

namespace {

constexpr int kWordsPerSegment = 10;
constexpr qint64 kStepMs = 360;

Transcript transcriptOf(int words) {
    static const char* const vocabulary[] = {"so", "we", "start", "right", "here,", "then", "cut", "the", "video.", "next"};
    Transcript transcript;
    for (int s = 0; s < words / kWordsPerSegment; ++s) {
        TranscriptSegment segment;
        for (int i = 0; i < kWordsPerSegment; ++i) {
            const int n = s * kWordsPerSegment + i;
            segment.words.push_back(Word{n * kStepMs, n * kStepMs + kStepMs - 40,
                                         QString::fromLatin1(vocabulary[n % 10]), 0.9});
        }
        segment.startMs = segment.words.front().startMs;
        segment.endMs = segment.words.back().endMs;
        transcript.segments.push_back(segment);
    }
    return transcript;
}

// Microseconds per one-word move of the highlight, repaint included, over the visible rows.
double microsPerMove(int words) {
    QWidget root;
    new LocalizationScope(&root);
    auto* layout = new QVBoxLayout(&root);
    MediaAsset asset;
    asset.id = QStringLiteral("asset");
    asset.title = QStringLiteral("Talk");
    auto* panel = new TranscriptPanel(asset, transcriptOf(words), nullptr, {}, {}, &root);
    layout->addWidget(panel);
    root.resize(560, 700);
    root.show();
    QCoreApplication::processEvents();
    panel->list()->takePaintedRows();
    TranscriptPanelState* state = panel->state();
    constexpr int kVisibleWords = 60;
    constexpr int kWarmUp = 200;
    constexpr int kRounds = 3000;
    for (int i = 0; i < kWarmUp; ++i) {
        state->onPlayerPosition((i % kVisibleWords) * kStepMs + 100);
        QCoreApplication::processEvents();
    }
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kRounds; ++i) {
        state->onPlayerPosition((i % kVisibleWords) * kStepMs + 100);
        QCoreApplication::processEvents();
    }
    const double micros = double(timer.nsecsElapsed()) / 1e3 / kRounds;
    std::printf("  %6d words: %.1f us per move, %.2f rows painted per move\n", words, micros,
                double(panel->list()->takePaintedRows()) / (kRounds + kWarmUp));
    return micros;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("bench_transcript_panel: highlight moved one word and repainted\n");
    const double shortTalk = microsPerMove(200);
    const double longTalk = microsPerMove(20000);
    std::printf("ratio 20,000 / 200 words: %.2f (goal <= 2)\n", longTalk / shortTalk);
    return 0;
}
