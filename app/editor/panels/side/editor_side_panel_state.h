#pragma once
// The working state of the editor's library side panel: the current tab, the drop-hover flag, the
// busy flag, and the panel's file actions (imports through the several-files dialog, desktop drops,
// the guarded media import, sticker imports and deletes). Everything outside (the dialogs, the
// notices, the insert into the reel, the project's services) comes in through Services, so tests
// choose the files and read the notices. UI thread only.

#include "app/data/rows.h"
#include "app/editor/edits/asset_drop.h"
#include "app/editor/panels/side/library_tabs.h"
#include "app/model/source_adjustments.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

namespace cutloom {

class EditorController;
class ProviderContainer;
class StickerLibrary;

// The extension sets of the panel's imports (lower case, without the point).
const QStringList& sidePanelImageExtensions();  // png, jpg, jpeg, webp, gif
bool isSidePanelImage(const QString& path);

class EditorSidePanelState : public QObject {
    Q_OBJECT
public:
    struct Services {
        ProviderContainer* container = nullptr;
        std::function<EditorController*()> controller;
        QString projectId;
        std::function<qint64()> currentTime;
        // The editor's insert (payload, position or none = the current time, track or none).
        std::function<void(const AssetDrop&, std::optional<qint64>, std::optional<QString>)> onInsert;
        std::function<void()> onAddCaptions;
        // Open-file dialogs: several files / one file of the extensions under a label; empty/none when cancelled.
        std::function<QFuture<QStringList>(const QString& label, const QStringList& extensions)> pickFiles;
        std::function<QFuture<std::optional<QString>>(const QString& label, const QStringList& extensions)> pickFile;
        // Runs the action and shows its failure as an error notice; true on success.
        std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice;
        std::function<void(const QString& text, bool error)> notice;
        // A yes/no question (title, message, confirm label); true when confirmed.
        std::function<QFuture<bool>(const QString&, const QString&, const QString&)> confirm;
    };

    explicit EditorSidePanelState(Services services, QObject* parent = nullptr);

    const Services& services() const { return services_; }
    LibraryTab tab() const { return tab_; }
    bool dropHover() const { return dropHover_; }
    bool busy() const { return busy_; }
    // Whether the panel is still on screen; outcomes that land later are dropped once it is not.
    void setShown(bool shown) { shown_ = shown; }
    bool shown() const { return shown_; }

    // Shows the tab; another tab than the current one ends the editor's insert preview first.
    void chooseTab(LibraryTab tab);
    void setDropHover(bool hover);

    // The several-files dialog: stickers are copied into the library and put on the reel; media go
    // through importDroppedFiles.
    QFuture<void> importFiles(bool stickers);
    // Images on the reel at the current time (in order, once the image check has taken them; a
    // refused one is named in an error notice); media into the project (guarded, with a notice
    // counting them); neither: an error notice.
    QFuture<void> importDroppedFiles(const QStringList& paths);
    QFuture<void> importMediaIntoProject(const Project& project, const QStringList& paths);
    // Asks first (naming how many clips of the open reel use the file), then deletes the imported
    // sticker; built-in ones are never deleted.
    QFuture<void> deleteSticker(const QString& path);
    // Sticker clips of the open reel that show the file.
    int stickerUses(const QString& path) const;

    std::shared_ptr<StickerLibrary> stickerLibrary() const;
    void insert(const AssetDrop& payload) const;

    // ---- the adjust tab's clip and its measurements (editor_side_panel_analyses.cpp) ----
    // The main-track piece the adjust tab edits: the selected piece; else, with pieces on the main
    // track, the last one starting at or before the current time (the first when the time lies
    // before every start); none without pieces.
    std::optional<QString> targetSegmentId() const;
    // Eight frames of the piece's source range, 160 wide, give its levels (no busy flag; a failure
    // is an error notice). Nothing happens without the piece's media asset.
    QFuture<void> applyAutoLevels(const QString& segmentId);
    // Busy on; the piece's range as grey frames, analysed on a worker thread at the strength; the
    // track stored as the piece's stabilisation (one undo step); busy off while shown. A failure is
    // an error notice, and stays as the piece's stabilisation failure until its next run starts.
    // Nothing happens without the piece's media asset or while busy.
    QFuture<void> analyzeStabilization(const QString& segmentId, double strength);
    // The text of the last stabilisation of the piece when it failed; none once a run started again.
    std::optional<QString> stabilizationFailure(const QString& segmentId) const;
    // The stabilise task of one piece: grey frames of [startMs, endMs) of the file, the analysis on
    // a worker thread, the track stored. Fails with the grab's failure, and with the catalogue's
    // notice when the piece no longer has the analysed source and range (nothing stored then).
    QFuture<void> stabilizeTask(const ReelSegment& segment, const QString& localPath, double strength);
    // Whether the editor holds an insert preview of this payload (looks compare by value).
    bool isPreviewing(const AssetDrop& payload) const;
    // Ends the payload's insert preview, or starts one at the current time (replacing any other);
    // a look that finds nothing to change clears the preview, and a transition says it cannot be placed.
    void toggleInsertPreview(const AssetDrop& payload);

Q_SIGNALS:
    void tabChanged(LibraryTab tab);
    void dropHoverChanged(bool hover);
    // The imported stickers changed on disk: the sticker tab lists them anew.
    void stickersChanged();
    void busyChanged(bool busy);

private:
    QFuture<void> importStickers(QStringList paths, qsizetype index);
    // The media part of a drop, after its images; neither images nor media: an error notice.
    QFuture<void> importDroppedMedia(const QStringList& media, bool hadImages);
    void showNotice(const QString& text, bool error) const;
    QFuture<bool> guarded(std::function<QFuture<void>()> action);
    void setBusy(bool busy);
    // The piece's local file (empty when its asset or file is unknown), asynchronously.
    QFuture<QString> localFileOf(const ReelSegment& segment) const;
    // Stores `changes` over the piece's current adjustments when it still has the measured source
    // and range; otherwise throws the clip-changed failure.
    void storeMeasured(const ReelSegment& measured, const SourceAdjustments::Changes& changes);
    QFuture<void> grabLevelFrames(const ReelSegment& segment, QString path, QList<QByteArray> frames);

    Services services_;
    LibraryTab tab_ = LibraryTab::media;
    bool dropHover_ = false;
    bool busy_ = false;
    bool shown_ = true;
    // The piece whose last stabilisation failed, and the failure's text.
    std::optional<std::pair<QString, QString>> stabilizationFailure_;
};

}  // namespace cutloom
