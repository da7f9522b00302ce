#pragma once
// TranscriptPanelState: what the transcript panel knows while it is shown. The flat word list of
// the transcript with the first word of every segment, the word under the player's position (the
// highlight), the search hits with the current one, the selection with its anchor, the segment
// being edited and whether the list follows playback. It changes nothing in the database: an edit
// gives the transcript to store, and the panel stores it.
//
// UI thread only. It listens to the player from construction until it is destroyed; it never
// touches a widget: scrolling and repainting are asked for through signals that name what changed.

#include "app/captions/word_index.h"
#include "app/captions/transcript_search.h"
#include "app/player/player_controller.h"
#include "app/model/transcript.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

namespace cutloom {

class TranscriptPanelState : public QObject {
    Q_OBJECT
public:
    TranscriptPanelState(Transcript transcript, PlayerController* player, QObject* parent = nullptr);

    const Transcript& transcript() const { return transcript_; }
    // Re-indexes when the transcript differs from the one shown; selection, anchor, edited segment
    // and hit index are kept (the hit index brought back into range of the new hits).
    void setTranscript(const Transcript& transcript);

    const WordIndex& words() const { return words_; }
    int wordCount() const { return int(words_.words().size()); }
    const std::vector<int>& segmentOffsets() const { return offsets_; }
    // The segment holding flat word `index` (the last whose first word is at or before it).
    int segmentOfWord(int index) const;

    // The flat index of the word under the player's position, -1 when none.
    int activeWord() const { return activeWord_; }
    void onPlayerPosition(qint64 ms);

    // The query field's text; setting it does not search.
    QString query() const { return query_; }
    void setQuery(const QString& query) { query_ = query; }
    const std::vector<WordRange>& hits() const { return hits_; }
    int hitIndex() const { return hitIndex_; }
    bool isCovered(int index) const { return index >= 0 && index < int(covered_.size()) && covered_[std::size_t(index)]; }
    void setHits(std::vector<WordRange> hits);
    // Enter in the query field. A search that finds nothing also takes off the selection that a
    // jump to an earlier hit made (a selection the user made since stays).
    void runSearch();
    void nextHit();
    void previousHit();
    void jumpToHit();

    std::optional<int> anchor() const { return anchor_; }
    std::optional<WordRange> selection() const { return selection_; }
    void selectWord(int index, bool shift);
    void clearSelection();
    // Start of the first and end of the last selected word; none without a selection.
    std::optional<std::pair<qint64, qint64>> selectionSpan() const;
    // The selection's words joined, shortened to a segment label.
    QString selectionLabel() const;

    std::optional<int> editedSegment() const { return editedSegment_; }
    QString editText() const { return editText_; }
    void setEditText(const QString& text) { editText_ = text; }
    void startEdit(int segment);
    void cancelEdit();
    // Ends the edit of `segment` when it is still the edited one; the transcript to store when the
    // trimmed text differs from the segment's, none otherwise (also for a second call).
    std::optional<Transcript> saveEditedSegment(int segment, const QString& text);

    bool followPlayback() const { return follow_; }
    void toggleFollow();

    PlayerController* player() const { return player_; }

Q_SIGNALS:
    void transcriptChanged();
    void activeWordChanged(int previous, int current);
    void hitsChanged();
    void hitIndexChanged(int index);
    void selectionChanged(std::optional<WordRange> previous, std::optional<WordRange> current);
    void editChanged(std::optional<int> previous, std::optional<int> current);
    void followChanged(bool on);
    // The list should bring the row of this word into view.
    void scrollRequested(int wordIndex);

private:
    void indexWords();
    void setSelection(std::optional<WordRange> selection);
    void setHitIndex(int index);
    void seek(qint64 ms);

    Transcript transcript_;
    QPointer<PlayerController> player_;
    WordIndex words_;
    std::vector<int> offsets_;
    int activeWord_ = -1;
    QString query_;
    std::vector<WordRange> hits_;
    int hitIndex_ = 0;
    std::vector<bool> covered_;
    std::optional<int> anchor_;
    std::optional<WordRange> selection_;
    // The hit that the last jump selected: none once the selection is the user's own.
    std::optional<WordRange> jumpedHit_;
    std::optional<int> editedSegment_;
    QString editText_;
    bool follow_ = true;
};

}  // namespace cutloom
