#pragma once
// The reel editor's route page ("/projects/:projectId/reels/:reelId/edit"). It creates the screen's
// EditorScreenState, starts its session and shows it:
//   - a centred progress indicator while the reel loads;
//   - the shared empty state with a way back when the reel does not exist;
//   - the failure's text with a way back and a retry when loading failed;
//   - otherwise the editor: the app bar (back, title, templates, save status, export, render) over
//     the library pane, the preview column and the properties pane, with the timeline pane below.
// The editor sits in the keyboard map's key handler, installed once the controller exists. The
// state's changed() refreshes the shown values; no widget is rebuilt per playhead step.
//
// Lifecycle: the page's destructor ends the session (the state's dispose hands a pending save to the
// database worker), so the page must go before the provider container and the database; the shell
// deletes its pages before it disposes them.
//
// UI thread only.

#include "app/editor/edits/editor_controller.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/l10n/localizations.h"
#include "app/player/player_view.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;


namespace cutloom {

class AssetTile;
class EditorLibraryPanel;
class EditorToolsPanel;
class EditorFocusFrame;
class PreviewColumn;
class EmptyStateView;
class GradientActionButton;
class InspectorPane;
class PlayerKeyHandler;
class ProviderContainer;
class ResizablePane;
class StopKeyTracker;
class TimelineView;
class TransportBar;
class WatchedQueryBase;

class EditorScreen : public QWidget {
    Q_OBJECT
public:
    // The application's page: the real player, the application's dialogs and navigation.
    EditorScreen(ProviderContainer& container, const QString& projectId, const QString& reelId,
                 QWidget* parent = nullptr);
    // A page over a given player (a fake engine in tests); each hook that is set replaces the
    // application's own.
    EditorScreen(ProviderContainer& container, const QString& projectId, const QString& reelId,
                 std::unique_ptr<PlayerController> player, EditorScreenState::ActionHooks hooks = {},
                 QWidget* parent = nullptr);
    ~EditorScreen() override;

    EditorScreenState* state() const { return state_; }

    enum class View { loading, notFound, loadFailed, editor };
    View view() const;

    // The parts of the screen (tests and screenshots); the editor's parts are null until it shows.
    QToolButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return title_; }
    QToolButton* templatesButton() const { return templates_; }
    QLabel* saveStatus() const { return saveStatus_; }
    QPushButton* exportButton() const { return export_; }
    GradientActionButton* renderButton() const { return render_; }
    ResizablePane* libraryPane() const { return libraryPane_; }
    ResizablePane* propertiesPane() const { return propertiesPane_; }
    // The inspector of the selection (null until the editor shows).
    InspectorPane* inspectorPane() const { return inspector_; }
    ResizablePane* timelinePane() const { return timelinePane_; }
    TimelineView* timeline() const { return timeline_; }
    EditorLibraryPanel* library() const { return library_; }
    // The audio tab's tools panel: null until that tab shows with a reel loaded.
    EditorToolsPanel* toolsPanel() const;
    PreviewColumn* previewColumn() const { return preview_; }
    TransportBar* transport() const;
    PlayerKeyHandler* keyHandler() const { return keyHandler_; }
    // The app bar and the panes as the keyboard walks them (null until the editor shows).
    EditorFocusFrame* focusFrame() const { return focusFrame_; }
    EmptyStateView* notFoundView() const { return notFound_; }
    EmptyStateView* loadFailedView() const { return loadFailed_; }
    QPushButton* loadFailedBack() const { return failedBack_; }
    QPushButton* retryButton() const { return retry_; }

Q_SIGNALS:
    // Every notice the screen shows (the error ones in the error colour), as it shows it.
    void noticeShown(const QString& text, bool error);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    EditorScreenState::ActionHooks applicationHooks();
    void buildStates();
    void buildEditor();
    // The timeline's selection keys and its menu key (the context-menu key, Shift+F10), bound for
    // every control of the editor as its other keys are.
    KeyBindings timelineKeyBindings();
    QWidget* buildAppBar(QWidget* parent);
    QWidget* buildBody(QWidget* parent);
    void wireTimeline();
    void watchProjectAssets();
    void refresh();
    void refreshAppBar();
    void refreshSaveStatus();
    void refreshPreview();
    void refreshTimeline();
    void refreshLibrary();
    void showInspectorFor(EditorController* controller);
    void showToolsFor(EditorController* controller);
    void showFirstFrame();
    void onSaveStateChanged();
    void retranslate();
    void notify(const QString& text, bool error);
    void leaveToProject();
    qint64 reelLengthMs() const;

    ProviderContainer& container_;
    QString projectId_;
    QString reelId_;
    AppLocalizationsPtr l10n_;
    EditorScreenState* state_ = nullptr;
    std::shared_ptr<WatchedQueryBase> assetsQuery_;

    QStackedWidget* stack_ = nullptr;
    QWidget* loading_ = nullptr;
    EmptyStateView* notFound_ = nullptr;
    QPushButton* notFoundBack_ = nullptr;
    EmptyStateView* loadFailed_ = nullptr;
    QPushButton* failedBack_ = nullptr;
    QPushButton* retry_ = nullptr;

    // The editor, made once when the controller exists.
    PlayerKeyHandler* keyHandler_ = nullptr;
    EditorFocusFrame* focusFrame_ = nullptr;
    StopKeyTracker* stopKey_ = nullptr;
    QPointer<EditorController> controllerShown_;
    QToolButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* templates_ = nullptr;
    QLabel* saveStatus_ = nullptr;
    QPushButton* export_ = nullptr;
    GradientActionButton* render_ = nullptr;
    ResizablePane* libraryPane_ = nullptr;
    ResizablePane* propertiesPane_ = nullptr;
    QWidget* propertiesHost_ = nullptr;
    InspectorPane* inspector_ = nullptr;
    ResizablePane* timelinePane_ = nullptr;
    EditorLibraryPanel* library_ = nullptr;
    // The audio tab's content, made anew each time the tab shows, and the tools panel in it.
    QPointer<QWidget> toolsHost_;
    QPointer<EditorToolsPanel> tools_;
    PreviewColumn* preview_ = nullptr;
    TimelineView* timeline_ = nullptr;

    // What the timeline was last given, so that only a change by value is handed on.
    std::shared_ptr<const std::vector<CaptionLine>> captionLinesShown_;
    std::shared_ptr<const QHash<QString, MediaAsset>> assetsShown_;
    // The controller's save state as last reported; a move into "failed" is one failure, told once.
    std::optional<EditorController::SaveState> saveStateSeen_;
    bool failureTold_ = false;
    bool firstFrameAsked_ = false;
};

}  // namespace cutloom
