#pragma once
// The audio library dialog: the user's music, sound effects and voice-overs by kind, searched by
// title or tag, each entry with a play/stop preview, its tags, delete (the file stays on disk) and
// a button that picks it; an import button brings new files in under the kind shown. It closes
// with the picked entry and the role of the kind shown, or with nothing.
//
// The list follows the audio_library table by itself (a watched query); the preview plays in one
// audio-only player owned by the dialog and released with it. Titles and tags are outside text and
// shown as plain text. UI thread only.

#include "app/data/query_families.h"
#include "app/data/rows.h"
#include "app/model/enums.h"

#include <QDialog>
#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace cutloom {

class MediaPlayer;
class SegmentedChoice;

struct AudioLibraryChoice {
    AudioLibraryRow entry;
    AudioRole role = AudioRole::music;
};

class AudioLibraryPanel : public QDialog {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<AudioLibraryRepository> repository;
        // Several sound files ("Audio": mp3, m4a, wav, aac, flac, ogg); empty when cancelled.
        std::function<QFuture<QStringList>()> pickAudioFiles;
        // Imports the files one after another under the kind; the first failure ends the run.
        std::function<QFuture<QList<AudioLibraryRow>>(const QStringList& paths, const QString& kind)> importFiles;
        // Runs the action and shows its failure as an error notice; true on success.
        std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice;
        // Asks for the entry's tags and stores them; true when stored.
        std::function<QFuture<bool>(QWidget* context, const AudioLibraryRow& entry)> editTags;
        // The preview player (audio only).
        std::function<std::unique_ptr<MediaPlayer>()> makePlayer;
    };

    // The widgets of one listed entry.
    struct EntryRow {
        QWidget* row = nullptr;
        QToolButton* play = nullptr;
        QLabel* title = nullptr;
        QLabel* subtitle = nullptr;
        QToolButton* tags = nullptr;
        QToolButton* remove = nullptr;
        QPushButton* pick = nullptr;
    };

    AudioLibraryPanel(Services services, QWidget* parent = nullptr);
    ~AudioLibraryPanel() override;

    // Opens the dialog window-modal over the context; the answer when it closes.
    static QFuture<std::optional<AudioLibraryChoice>> ask(QWidget* context, Services services);

    const QString& kind() const { return kind_; }
    void setKind(const QString& kind);
    void setQuery(const QString& query);
    // The import button: picks files and imports them under the kind shown.
    QFuture<void> pickAudioFiles();
    // The play/stop button of an entry.
    QFuture<void> togglePreview(const AudioLibraryRow& entry);
    const std::optional<QString>& playingId() const { return playing_; }
    const std::optional<AudioLibraryChoice>& choice() const { return choice_; }

    // The parts (tests, screenshots).
    QList<QString> listedIds() const { return order_; }
    EntryRow entryRow(const QString& id) const { return rows_.value(id); }
    QPushButton* kindButton(const QString& kind) const;
    QLineEdit* searchField() const { return search_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* closeButton() const { return close_; }
    QWidget* emptyView() const { return empty_; }
    MediaPlayer* player() const { return player_.get(); }

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void watch();
    void showList();
    void retranslate();
    void markPlaying();
    QString subtitleOf(const AudioLibraryRow& entry) const;
    // The entry's buttons in their order on the row.
    static QList<QWidget*> buttonsOf(const EntryRow& row);
    QFuture<bool> guarded(std::function<QFuture<void>()> action);

    Services services_;
    QString kind_ = QStringLiteral("music");
    QString query_;
    std::optional<QString> playing_;
    std::optional<AudioLibraryChoice> choice_;
    std::unique_ptr<MediaPlayer> player_;
    std::shared_ptr<WatchedQuery<QList<AudioLibraryRow>>> list_;
    QHash<QString, EntryRow> rows_;
    QList<QString> order_;
    SegmentedChoice* kinds_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* scroll_ = nullptr;
    QWidget* listBox_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* listError_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace cutloom
