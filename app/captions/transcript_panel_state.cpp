/*
 * Keeps everything derived from the transcript in step with it. A new transcript rebuilds the flat
 * word list, the segment offsets and the hit flags, then the highlight, edit and selection are
 * checked against the new counts before transcriptChanged goes out. Player positions come in
 * through onPlayerPosition and leave as highlight and scroll signals; clicks and search jumps go
 * the other way, through setSelection and then a seek of the player. Words are named by one flat
 * index across all segments, so offsets_ and covered_ are valid only for the words_ they were
 * built from.
 */
#include "app/captions/transcript_panel_state.h"

#include <algorithm>

namespace cutloom {

TranscriptPanelState::TranscriptPanelState(Transcript transcript, PlayerController* player, QObject* parent)
    : QObject(parent), transcript_(std::move(transcript)), player_(player) {
    indexWords();
    if (player_) {
        connect(player_, &PlayerController::positionChanged, this, &TranscriptPanelState::onPlayerPosition);
    }
}

void TranscriptPanelState::setTranscript(const Transcript& transcript) {
    if (transcript == transcript_) return;
    transcript_ = transcript;
    // Has to come first: the checks below compare the kept indexes with the new counts.
    indexWords();
    // The player's position may lie on another word (or none) of the new list.
    if (player_) activeWord_ = words_.indexAt(player_->position());
    // An edit of segment 4 ends when the new transcript has only segments 0 to 3; an index still
    // in range keeps its edit open.
    if (editedSegment_ && *editedSegment_ >= int(transcript_.segments.size())) {
        const auto previous = std::exchange(editedSegment_, std::nullopt);
        Q_EMIT editChanged(previous, editedSegment_);
    }
    // A selection past the new word list would address words that are gone.
    if (selection_ && selection_->last >= wordCount()) {
        anchor_.reset();
        setSelection(std::nullopt);
    }
    Q_EMIT transcriptChanged();
}

void TranscriptPanelState::indexWords() {
    words_ = WordIndex(transcript_);
    offsets_.clear();
    offsets_.reserve(transcript_.segments.size());
    int running = 0;
    for (const TranscriptSegment& segment : transcript_.segments) {
        // Segments of 3, 0 and 2 words give the offsets 0, 3, 3: an empty segment shares its
        // offset with the next one.
        offsets_.push_back(running);
        running += int(segment.words.size());
    }
    if (activeWord_ >= wordCount()) activeWord_ = -1;
    // Old hits with a blank query go through the search as well, which finds nothing and so clears
    // them. Otherwise only the flags need the new size.
    if (!query_.trimmed().isEmpty() || !hits_.empty()) {
        setHits(searchTranscriptWords(words_, query_));
    } else {
        covered_.assign(std::size_t(wordCount()), false);
    }
}

int TranscriptPanelState::segmentOfWord(int a) const {
    if (offsets_.empty()) return 0;
    int lo = 0;
    int hi = int(offsets_.size()) - 1;
    while (lo < hi) {
        // Rounded up, so that lo = mid moves on when two candidates are left; rounded down it
        // would loop forever. With offsets 0, 3, 3, word 3 gives mid 1, then mid 2, and so segment
        // 2, past the empty one.
        const int mid = (lo + hi + 1) / 2;
        if (a < offsets_[std::size_t(mid)]) {
            hi = mid - 1;
        } else {
            lo = mid;
        }
    }
    return lo;
}

void TranscriptPanelState::onPlayerPosition(qint64 ms) {
    const int a = words_.indexAt(ms);
    if (a == activeWord_) return;
    const int previous = std::exchange(activeWord_, a);
    Q_EMIT activeWordChanged(previous, a);
    if (!follow_) return;
    // A seek while paused moves the highlight but leaves the list where the user put it.
    if (player_ && player_->playing() && a >= 0) Q_EMIT scrollRequested(a);
}

void TranscriptPanelState::setHits(std::vector<WordRange> hits) {
    hits_ = std::move(hits);
    covered_.assign(std::size_t(wordCount()), false);
    for (const WordRange& hit : hits_) {
        // Hits may overlap, so the flags hold their union.
        for (int i = std::max(0, hit.first); i <= hit.last && i < wordCount(); ++i) covered_[std::size_t(i)] = true;
    }
    // The current hit must name one of the hits: after a re-index there may be fewer of them.
    if (hitIndex_ >= int(hits_.size())) hitIndex_ = hits_.empty() ? 0 : int(hits_.size()) - 1;
    Q_EMIT hitsChanged();
}

void TranscriptPanelState::setHitIndex(int index) {
    hitIndex_ = index;
    Q_EMIT hitIndexChanged(index);
}

void TranscriptPanelState::runSearch() {
    setHits(searchTranscriptWords(words_, query_));
    // setHits only pulls the index into range; a new query starts at its first hit.
    setHitIndex(0);
    // The earlier hit stays selected otherwise, and reads as a hit of this query.
    if (hits_.empty() && jumpedHit_ && selection_ == jumpedHit_) clearSelection();
    jumpToHit();
}

void TranscriptPanelState::nextHit() {
    if (hits_.empty()) return;
    setHitIndex((hitIndex_ + 1) % int(hits_.size()));
    jumpToHit();
}

void TranscriptPanelState::previousHit() {
    if (hits_.empty()) return;
    const int count = int(hits_.size());
    // Adding count first keeps the remainder from going negative: from hit 0 of 7 it gives 6, the
    // last.
    setHitIndex((hitIndex_ + count - 1) % count);
    jumpToHit();
}

void TranscriptPanelState::jumpToHit() {
    if (hits_.empty()) return;
    const WordRange hit = hits_[std::size_t(std::clamp(hitIndex_, 0, int(hits_.size()) - 1))];
    anchor_ = hit.first;
    setSelection(hit);
    // After setSelection, which forgets the jumped hit.
    jumpedHit_ = hit;
    Q_EMIT scrollRequested(hit.first);
    seek(words_.words()[std::size_t(hit.first)].startMs);
}

void TranscriptPanelState::selectWord(int index, bool shift) {
    if (index < 0 || index >= wordCount()) return;
    if (shift && anchor_) {
        // The anchor stays put: with anchor 5, a shift-click on 2 selects 2 to 5, and one on 8
        // then selects 5 to 8.
        setSelection(WordRange{std::min(*anchor_, index), std::max(*anchor_, index)});
    } else {
        anchor_ = index;
        setSelection(WordRange{index, index});
    }
    seek(words_.words()[std::size_t(index)].startMs);
}

void TranscriptPanelState::clearSelection() {
    anchor_.reset();
    setSelection(std::nullopt);
}

void TranscriptPanelState::setSelection(std::optional<WordRange> selection) {
    // Before the comparison, so that clicking the one word a jump had selected makes the selection
    // the user's own.
    jumpedHit_.reset();
    if (selection == selection_) return;
    const auto previous = std::exchange(selection_, selection);
    Q_EMIT selectionChanged(previous, selection_);
}

std::optional<std::pair<qint64, qint64>> TranscriptPanelState::selectionSpan() const {
    if (!selection_) return std::nullopt;
    const auto& list = words_.words();
    return std::pair{list[std::size_t(selection_->first)].startMs, list[std::size_t(selection_->last)].endMs};
}

QString TranscriptPanelState::selectionLabel() const {
    return selection_ ? shortenLabel(joinWordRange(words_, *selection_)) : QString();
}

void TranscriptPanelState::startEdit(int segment) {
    if (segment < 0 || segment >= int(transcript_.segments.size())) return;
    // Set before the signal, because the word list fills its editor from editText() while handling
    // it.
    editText_ = transcript_.segments[std::size_t(segment)].text();
    const auto previous = std::exchange(editedSegment_, segment);
    Q_EMIT editChanged(previous, editedSegment_);
}

void TranscriptPanelState::cancelEdit() {
    if (!editedSegment_) return;
    const auto previous = std::exchange(editedSegment_, std::nullopt);
    Q_EMIT editChanged(previous, editedSegment_);
}

std::optional<Transcript> TranscriptPanelState::saveEditedSegment(int segment, const QString& text) {
    if (editedSegment_ != segment) return std::nullopt;
    // Ends the edit before the text is compared, so unchanged text closes the editor too and a
    // repeated submit is stopped by the check above.
    cancelEdit();
    if (segment < 0 || segment >= int(transcript_.segments.size())) return std::nullopt;
    if (text.trimmed() == transcript_.segments[std::size_t(segment)].text()) return std::nullopt;
    return transcript_.withSegmentText(std::size_t(segment), text);
}

void TranscriptPanelState::toggleFollow() {
    follow_ = !follow_;
    Q_EMIT followChanged(follow_);
}

void TranscriptPanelState::seek(qint64 ms) {
    if (player_) player_->seekMs(ms);
}

}  // namespace cutloom
