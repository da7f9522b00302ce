#pragma once
// TranscriptPanel: the transcript of one media asset beside its host's player, for reading along,
// searching, correcting, exporting and cutting hook or clip segments out of selected words. The
// host builds it only for an asset that has a transcript and hands it every new transcript object
// (after an edit is stored, or when another asset is shown).
//
// UI thread only. Stores go through the transcript and reel repositories; every store or write
// that fails is shown as an error notice and changes nothing in the panel. An action whose panel
// is closed on the way ends without a dialog, notice or change of state.

#include "app/captions/transcript_panel_state.h"
#include "app/data/reel_repository.h"
#include "app/data/rows.h"
#include "app/data/transcript_repository.h"
#include "app/model/enums.h"
#include "app/platform/desktop_plugins.h"

#include <QFuture>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QPushButton;
class QHBoxLayout;

namespace cutloom {

class TagChip;
class TranscriptWordList;

class TranscriptPanel : public QWidget {
    Q_OBJECT
public:
    struct Services {
        TranscriptRepository* transcripts = nullptr;
        // Only the asset viewer's panel (no clip callback) adds selections to reels itself.
        ReelRepository* reels = nullptr;
        // Writes the transcript in the format to the path (WhisperService::writeTranscriptFile).
        std::function<QFuture<void>(const Transcript&, TranscriptFormat, const QString&)> writeFile;
        // The save-file dialog with a suggested name and one file-type group; none when cancelled.
        // Empty: the platform's file selector.
        std::function<QFuture<std::optional<QString>>(const QString& suggestedName, const FileTypeFilter& filter)>
            chooseSavePath;
    };
    // The clipping workspace's hand-over of a new segment: type, start and end in ms, label.
    using ClipCallback = std::function<QFuture<void>(SegmentType, qint64, qint64, const QString&)>;

    TranscriptPanel(MediaAsset asset, Transcript transcript, PlayerController* player, Services services,
                    ClipCallback onClip = {}, QWidget* parent = nullptr);

    // A transcript object from the host; re-indexes when it differs from the one shown.
    void setTranscript(const Transcript& transcript);

    TranscriptPanelState* state() const { return state_; }
    TranscriptWordList* list() const { return list_; }
    QLineEdit* searchField() const { return search_; }
    // "3/7" while there are hits; hidden otherwise.
    QLabel* hitCounter() const { return counter_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QToolButton* followButton() const { return follow_; }
    QToolButton* menuButton() const { return menuButton_; }
    QMenu* menu() const { return menu_; }
    QWidget* selectionBar() const { return selectionBar_; }
    QLabel* selectionText() const { return selectionText_; }
    QList<TagChip*> tags() const;
    QString engineLabel() const;

    // The selection made a segment: handed to the clip callback (then the selection is cleared), or
    // added to a reel of the project chosen by the user.
    QFuture<void> clipFromSelection(SegmentType type);
    // Asks for the reel (or a new one) and appends the segment; the reel id, none when nothing was
    // stored.
    QFuture<std::optional<QString>> addSelectionToReel(SegmentType type, qint64 startMs, qint64 endMs,
                                                       const QString& label);
    // Ends the edit of the segment and stores the changed text (at most once per edit).
    QFuture<void> saveEditedSegment(int segment, const QString& text);
    QFuture<void> exportToFile(TranscriptFormat format);
    QFuture<void> deleteTranscript();
    // The export's suggested file name: the asset's title made safe for a file name, ".", extension.
    static QString suggestedExportName(const QString& title, TranscriptFormat format);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void retranslate();
    void refreshHits();
    void refreshSelection();
    void placeCounter();
    void onMenu(const QString& value);
    QFuture<std::optional<QString>> askForReel(SegmentType type, qint64 startMs, qint64 endMs,
                                               const QList<ReelSummary>& reels);

    MediaAsset asset_;
    Services services_;
    ClipCallback onClip_;
    TranscriptPanelState* state_;
    TranscriptWordList* list_ = nullptr;
    QHBoxLayout* tagRow_ = nullptr;
    TagChip* engineTag_ = nullptr;
    TagChip* languageTag_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* counter_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QToolButton* follow_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;
    QWidget* selectionBar_ = nullptr;
    QLabel* selectionText_ = nullptr;
    QToolButton* playButton_ = nullptr;
    QPushButton* hookButton_ = nullptr;
    QPushButton* clipButton_ = nullptr;
    QToolButton* closeButton_ = nullptr;
};

}  // namespace cutloom
