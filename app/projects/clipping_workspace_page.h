#pragma once
// The clipping workspace screen of one reel (route "/projects/:projectId/reels/:reelId", optional
// "asset" query): the source player with its crop frame, marks and source strip on the left; the
// reel's settings, segment rows and the clip-list editor on the right. It shows the state of
// ClippingWorkspaceState and passes the user's actions to it. UI thread only.

#include "app/projects/clipping_workspace_state.h"
#include "app/tools/media_file_providers.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace cutloom {

class ChoiceDropdown;
class CropFrameOverlay;
class FaceCropOverlay;
class GradientActionButton;
class InOutMarkButton;
class PlayerView;
class ReelPane;
class ProviderContainer;
class SegmentListRow;
class SourcePreviewPanel;
class WatchedQueryBase;
class FacePlanMemberBase;

class ClippingWorkspacePage : public QWidget {
    Q_OBJECT
public:
    // The application's page: real player and services from the container.
    ClippingWorkspacePage(ProviderContainer& container, const QString& projectId, const QString& reelId,
                          const std::optional<QString>& assetId, QWidget* parent = nullptr);
    // A page over a given player and services (tests).
    ClippingWorkspacePage(ProviderContainer& container, const QString& projectId, const QString& reelId,
                          const std::optional<QString>& assetId, std::unique_ptr<PlayerController> player,
                          ClippingWorkspaceServices services, QWidget* parent = nullptr);
    ~ClippingWorkspacePage() override;

    ClippingWorkspaceState* state() const { return state_; }

    // For tests and the screenshots: the parts of the screen.
    enum class View { loading, notFound, noSources, workspace };
    View view() const;
    CropFrameOverlay* cropOverlay() const { return cropOverlay_; }
    SourcePreviewPanel* sourcePanel() const { return sourcePanel_; }
    QPlainTextEdit* clipListField() const;
    QComboBox* sourcePicker() const { return sourcePicker_; }
    QList<SegmentListRow*> segmentRows() const;
    QLabel* clipListErrors() const;
    ReelPane* reelPane() const { return reelPane_; }

    // Back to the project page after saving.
    void goBack();
    void openEditor();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    QWidget* buildAppBar();
    QWidget* buildLeftPane();
    QWidget* buildRightPane();
    void refresh();
    void refreshAppBar();
    void refreshSourcePicker();
    void refreshOverlay();
    void refreshStrip();
    void watchCurrentSource();
    void watchFacePlans();
    void refreshFacePathIds();
    void retranslate();
    void renameReel();

    ProviderContainer& container_;
    QString projectId_;
    QString reelId_;
    ClippingWorkspaceState* state_ = nullptr;
    bool hiddenOnce_ = false;

    QStackedWidget* stack_ = nullptr;
    QWidget* loadingView_ = nullptr;
    QWidget* notFoundView_ = nullptr;
    QWidget* noSourcesView_ = nullptr;
    QWidget* workspaceView_ = nullptr;

    // app bar
    QToolButton* backButton_ = nullptr;
    QToolButton* noSourcesBack_ = nullptr;
    QLabel* noSourcesTitle_ = nullptr;
    QPushButton* titleButton_ = nullptr;
    QLabel* durationChip_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QPushButton* editorButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    GradientActionButton* renderButton_ = nullptr;

    // left
    QLabel* sourceLabel_ = nullptr;
    QComboBox* sourcePicker_ = nullptr;
    PlayerView* playerView_ = nullptr;
    QWidget* overlayHost_ = nullptr;
    CropFrameOverlay* cropOverlay_ = nullptr;
    FaceCropOverlay* faceOverlay_ = nullptr;
    InOutMarkButton* inButton_ = nullptr;
    InOutMarkButton* outButton_ = nullptr;
    QPushButton* hookButton_ = nullptr;
    QPushButton* clipButton_ = nullptr;
    SourcePreviewPanel* sourcePanel_ = nullptr;

    // right
    ReelPane* reelPane_ = nullptr;

    // watched data
    std::shared_ptr<WatchedQueryBase> assetsQuery_;
    std::shared_ptr<WatchedQueryBase> transcriptQuery_;
    std::optional<QString> transcriptAssetId_;
    std::shared_ptr<FacePlanMemberBase> facePaths_;
    std::shared_ptr<FacePlanMemberBase> dualPaths_;
    QString facePlanKey_;
    std::shared_ptr<WaveformFileFamily::Member> waveform_;
    std::shared_ptr<StripImageFamily::Member> stripImage_;
    std::optional<QString> stripSourceId_;
};

}  // namespace cutloom
