#pragma once
// The editor's library side panel: the tab rail over the content of the current tab (media, audio,
// text, stickers, effects, transitions, filters, adjustments, grading). The content area takes
// desktop file drops (a tinted layer with the drop hint while files hover). Opens on the media tab.
// UI thread only.

#include "app/editor/panels/side/editor_side_panel_state.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QLabel;

namespace cutloom {

class AdjustTab;
class AsyncContent;
class GradeMatchPanelState;
class LibraryTabs;
class MediaBinTile;
class ScopesPanel;
class StickerTile;
class WatchedQueryBase;
struct LookTabServices;

class EditorLibraryPanel : public QWidget {
    Q_OBJECT
public:
    // Makes the audio tab's content (the editor's tools panel); without it the tab shows an empty state.
    using TabFactory = std::function<QWidget*(QWidget* parent)>;

    explicit EditorLibraryPanel(EditorSidePanelState::Services services, TabFactory audioTab = {}, QWidget* parent = nullptr);
    ~EditorLibraryPanel() override;

    EditorSidePanelState* state() const { return state_; }
    LibraryTabs* tabs() const { return tabs_; }
    // The current tab's content.
    QWidget* content() const { return content_; }
    QWidget* dropLayer() const { return dropLayer_; }
    QList<MediaBinTile*> mediaTiles() const;
    QList<StickerTile*> stickerTiles() const;
    AsyncContent* mediaContent() const { return media_; }
    // The editor's time moved (the grading tab's scopes follow it).
    void setCurrentTime(qint64 ms);
    qint64 currentTime() const;
    // The grading tab's scopes while that tab is shown.
    ScopesPanel* scopes() const;
    // The adjust tab while that tab is shown.
    AdjustTab* adjustTab() const;
    // The grading tab's colour-match state, made on first use and kept for the panel's life.
    GradeMatchPanelState* gradeMatchState();
    // Shows the project's assets (oldest first; those under 1 ms left out) or the query's state.
    void showAssets(const WatchedQueryBase* query, const std::optional<QList<MediaAsset>>& assets);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showTab(LibraryTab tab);
    QWidget* buildMediaTab();
    QWidget* buildTextTab();
    QWidget* buildStickerTab();
    QWidget* buildFilterTab();
    LookTabServices lookServices() const;
    QWidget* buildEmptyTab(LibraryTab tab);
    QWidget* buildAdjustTab();
    QWidget* inList(const QList<QWidget*>& children);
    void watchAssets();

    EditorSidePanelState* state_;
    TabFactory audioTab_;
    LibraryTabs* tabs_;
    QWidget* contentHost_;
    QVBoxLayout* contentLayout_;
    QWidget* content_ = nullptr;
    QWidget* dropLayer_;
    QLabel* dropHint_;
    AsyncContent* media_ = nullptr;
    std::shared_ptr<WatchedQueryBase> assetsQuery_;
    QPointer<ScopesPanel> scopes_;
    QPointer<AdjustTab> adjust_;
    GradeMatchPanelState* gradeMatch_ = nullptr;
};

}  // namespace cutloom
