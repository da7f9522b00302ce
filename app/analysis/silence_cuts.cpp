/*
 * Shortens a reel by cutting segments into the stretches that lie between unwanted spans.
 * Detection works on copies of the draft and assets, one segment at a time, and collects two
 * parallel lists: each segment as it was read, and its pieces. Those pieces either become the new
 * segment list directly, or are matched by segment id against a draft that may have been edited
 * since, where only segments equal to the ones read are replaced. Filler words come out as the
 * same span type as silences, so the same splitting code takes both.
 */
#include "app/analysis/silence_cuts.h"

#include "app/analysis/silence_detection.h"
#include "app/core/app_failure.h"
#include "app/core/new_uuid.h"
#include "app/model/segment_pieces.h"
#include "app/tools/audio_library_service.h"
#include "app/tools/ffmpeg_service.h"
#include "app/l10n/catalogue_texts.h"
#include "app/tools/tool_texts.h"

#include <QFileInfo>
#include <QPromise>
#include <QSet>
#include <algorithm>
#include <memory>

namespace cutloom {

namespace {

// Entries must be lower case and hold letters only, because they are compared with the output of
// lettersOnly; one with a hyphen or a capital would never match.
const QSet<QString>& fillerWords() {
    static const QSet<QString> words{
        QStringLiteral("eee"), QStringLiteral("ee"),  QStringLiteral("eh"),  QStringLiteral("ehm"),
        QStringLiteral("em"),  QStringLiteral("emm"), QStringLiteral("hmm"), QStringLiteral("hm"),
        QStringLiteral("anu"), QStringLiteral("aaa"), QStringLiteral("uh"),  QStringLiteral("um"),
        QStringLiteral("uhm"), QStringLiteral("umm"), QStringLiteral("erm")};
    return words;
}

// Drops punctuation, digits and spaces, so "Um," becomes "um" and "E-e-e" becomes "eee". Text
// without a letter gives an empty string, which is no filler word.
QString lettersOnly(const QString& text) {
    QString out;
    const QString lower = text.toLower();
    out.reserve(lower.size());
    // Walk code points so that letters outside the basic plane are kept whole.
    for (auto it = lower.cbegin(); it != lower.cend(); ++it) {
        char32_t cp = it->unicode();
        // The end check must come before the look at the next unit. A surrogate without its
        // partner falls through to the plain test below, which drops it since it is no letter.
        if (it->isHighSurrogate() && it + 1 != lower.cend() && (it + 1)->isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(*it, *(it + 1));
            if (QChar::isLetter(cp)) out.append(QString::fromUcs4(&cp, 1));
            ++it;
            continue;
        }
        if (QChar::isLetter(cp)) out.append(*it);
    }
    return out;
}

// State of one detection, kept alive by the continuations that hold its shared pointer. The size
// of result.read doubles as the index of the next segment.
struct SilenceRun {
    SilenceRun(const AudioLibraryService& s, ReelDraft d, QHash<QString, MediaAsset> a)
        : ffmpeg(s.ffmpeg()), draft(std::move(d)), assets(std::move(a)) {}
    std::shared_ptr<const FfmpegService> ffmpeg;
    ReelDraft draft;
    QHash<QString, MediaAsset> assets;
    SegmentPieces result;
    QPromise<SegmentPieces> promise;
};

// FFmpeg's failure on one source as the user reads it: a file it cannot read is named, any other
// failure gets FFmpeg's last line of complaint. The kind, exit code and whole detail stay.
ProcessFailure sourceFailure(const ProcessFailure& failure, const QString& path) {
    const QString detail = failure.detail().value_or(QString());
    // Both rewordings need an exit code; a failure without one passes through as it came.
    if (failure.exitCode() && isUnreadableMediaError(detail)) {
        return failureIn<ProcessFailure>(
            catalogueText(&AppLocalizations::notReadableMedia, QFileInfo(path).fileName()),
            failure.exitCode(), failure.detail());
    }
    // SkipEmptyParts removes only lines of no length, so trailing lines of mere white space are
    // taken off next. A detail of "a", "b" and a blank line ends the message with ": b".
    QStringList lines = detail.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
    if (!failure.exitCode() || lines.isEmpty()) return failure;
    return ProcessFailure(failure.message() + QStringLiteral(": ") + lines.last().trimmed(), failure.exitCode(),
                          failure.detail());
}

// Segments that need no FFmpeg are settled in the loop; the first that does starts a detection,
// whose continuation calls this again. Both result lists must grow by one entry per segment, or
// the walk would repeat or misalign. An empty draft finishes at once.
void runNextSegment(const std::shared_ptr<SilenceRun>& run) {
    while (run->result.read.size() < run->draft.segments.size()) {
        const ReelSegment& segment = run->draft.segments[run->result.read.size()];
        const auto asset = run->assets.constFind(segment.assetId);
        // A segment without sound, or whose file has moved away, stays as it is; the others are cut.
        if (asset == run->assets.cend() || !asset->hasAudio || !QFileInfo(asset->localPath).isFile()) {
            run->result.read.push_back(segment);
            run->result.pieces.push_back({segment});
            continue;
        }
        const QString path = asset->localPath;
        detectSilences(*run->ffmpeg, path, segment.startMs, segment.endMs)
            .then([run, segment](const std::vector<Silence>& silences) {
                run->result.read.push_back(segment);
                run->result.pieces.push_back(splitSegmentAtSilences(segment, silences));
                runNextSegment(run);
            })
            .onFailed([run, path](const ProcessFailure& failure) {
                run->promise.setException(std::make_exception_ptr(sourceFailure(failure, path)));
                run->promise.finish();
            })
            .onFailed([run] {
                // Takes whatever the typed handler above did not match, with its exception type
                // kept.
                run->promise.setException(std::current_exception());
                run->promise.finish();
            });
        // Going on here would start the same segment again, since the lists grow only when the
        // detection ends.
        return;
    }
    run->promise.addResult(run->result);
    run->promise.finish();
}

}  // namespace

// Walks a cursor over the sorted silences and emits the stretch before each. With the defaults, a
// segment 0..10000 with silences 2000..3000 and 9000..9900 gives 0..2120 and 2880..9120; the tail
// 9780..10000 is only 220 ms and is dropped.
std::vector<ReelSegment> splitSegmentAtSilences(const ReelSegment& segment, const std::vector<Silence>& silences,
                                                qint64 minPieceMs, qint64 marginMs, const PieceIdGenerator& ids) {
    std::vector<Silence> kept;
    for (const Silence& s : silences) {
        if (!(s.startMs < segment.endMs && segment.startMs < s.endMs)) continue;
        const Silence shrunk{s.startMs + marginMs, s.endMs - marginMs};
        // A silence no longer than twice the margin vanishes: at 120 ms, 1000..1240 shrinks to
        // 1120..1120.
        if (shrunk.endMs > shrunk.startMs) kept.push_back(shrunk);
    }
    // The cursor only moves forward, so a later silence taken first would swallow the speech
    // before an earlier one.
    std::stable_sort(kept.begin(), kept.end(), [](const Silence& a, const Silence& b) { return a.startMs < b.startMs; });

    std::vector<std::pair<qint64, qint64>> ranges;
    qint64 cursor = segment.startMs;
    for (const Silence& s : kept) {
        const qint64 start = std::clamp(s.startMs, segment.startMs, segment.endMs);
        // The cursor moves on even when the stretch is too short, so that stretch is cut along
        // with the silence.
        if (start - cursor >= minPieceMs) ranges.emplace_back(cursor, start);
        // Overlapping silences never move the cursor back into speech already cut away.
        cursor = std::max(cursor, std::clamp(s.endMs, segment.startMs, segment.endMs));
    }
    if (segment.endMs - cursor >= minPieceMs) ranges.emplace_back(cursor, segment.endMs);
    // Also reached when silence covers the whole segment, which therefore stays rather than
    // disappears.
    if (ranges.empty()) return {segment};

    std::vector<ReelSegment> pieces;
    pieces.reserve(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        ReelSegment piece = segment;
        if (i > 0) piece.id = ids ? ids() : newUuid();
        piece.startMs = ranges[i].first;
        piece.endMs = ranges[i].second;
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

// Matches whole words only. Spans are as short as the words: one of 200 ms would vanish under the
// default margin of splitSegmentAtSilences, so splitting at them takes a smaller one.
std::vector<Silence> findFillerWords(const Transcript& transcript) {
    std::vector<Silence> out;
    for (const TranscriptSegment& segment : transcript.segments) {
        for (const Word& word : segment.words) {
            if (fillerWords().contains(lettersOnly(word.text))) out.push_back(Silence{word.startMs, word.endMs});
        }
    }
    return out;
}

// Touching the edges counts as inside. A span across an edge is not counted, though
// splitSegmentAtSilences may still cut at it.
int countSpansInside(const std::vector<Silence>& spans, const ReelSegment& segment) {
    return int(std::count_if(spans.begin(), spans.end(), [&segment](const Silence& s) {
        return segment.startMs <= s.startMs && s.endMs <= segment.endMs;
    }));
}

std::vector<ReelSegment> SegmentPieces::flattened() const {
    std::vector<ReelSegment> out;
    for (const auto& list : pieces) out.insert(out.end(), list.begin(), list.end());
    return out;
}

// The service is used only during this call, to get its FFmpeg. The future may already be finished
// on return, when no segment needed a detection.
QFuture<SegmentPieces> silencePiecesOfDraft(const AudioLibraryService& service, const ReelDraft& draft,
                                            const QHash<QString, MediaAsset>& assets) {
    auto run = std::make_shared<SilenceRun>(service, draft, assets);
    run->promise.start();
    QFuture<SegmentPieces> future = run->promise.future();
    runNextSegment(run);
    return future;
}

// Builds on the draft as passed in, so edits made during the detection are not in the result;
// placeSegmentPieces is the way to keep them.
QFuture<ReelDraft> cutSilencesFromDraft(const AudioLibraryService& service, const ReelDraft& draft,
                                        const QHash<QString, MediaAsset>& assets) {
    return silencePiecesOfDraft(service, draft, assets).then([draft](const SegmentPieces& pieces) {
        return draft.copyWith({.segments = pieces.flattened()});
    });
}

std::optional<PlacedPieces> placeSegmentPieces(const ReelDraft& current, const ReelDocument& document,
                                               const SegmentPieces& pieces) {
    QHash<QString, std::size_t> readIndex;
    for (std::size_t i = 0; i < pieces.read.size() && i < pieces.pieces.size(); ++i) readIndex.insert(pieces.read[i].id, i);

    PlacedPieces out{current, document, 0};
    std::vector<ReelSegment> segments;
    segments.reserve(current.segments.size());
    for (const ReelSegment& segment : current.segments) {
        const auto found = readIndex.constFind(segment.id);
        // Equal ids are not enough: pieces of the old range would overwrite a trim made during the
        // detection.
        const bool unchanged = found != readIndex.cend() && pieces.read[*found] == segment;
        const std::vector<ReelSegment>* list = unchanged ? &pieces.pieces[*found] : nullptr;
        // A single piece can still be a change: silence at 0..1000 of a segment 0..5000 leaves
        // just 880..5000 under the same id.
        if (!list || list->empty() || (list->size() == 1 && list->front() == segment)) {
            segments.push_back(segment);
            continue;
        }
        ++out.replacedSegments;
        // Looked up in the document passed in, which stays put while out.document is replaced in
        // the loop below.
        const SourceAdjustments* adjustments = findAdjustments(document.sourceAdjustments, segment.id);
        // The piece rule every split shares; a segment without an entry gives none to its pieces.
        std::vector<ReelSegment> placed;
        for (const PlacedPiece& piece : placePieces(segment, adjustments, *list)) {
            if (adjustments && piece.adjustments) {
                out.document = out.document.withSourceAdjustments(piece.segment.id, *piece.adjustments);
            }
            placed.push_back(piece.segment);
        }
        segments.insert(segments.end(), placed.begin(), placed.end());
    }
    if (out.replacedSegments == 0) return std::nullopt;
    out.draft = current.copyWith({.segments = std::move(segments)});
    return out;
}

}  // namespace cutloom
