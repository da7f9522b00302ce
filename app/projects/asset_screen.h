#pragma once
// The page of one source ("/projects/:projectId/assets/:assetId"): a top bar with the way back to
// the project and the source's title, then the player (with its keyboard map) beside the source's
// transcript panel, five ninths to four ninths. A source that does not exist (deleted, or a wrong
// id) shows the not-found view and opens nothing.
//
// The page owns its player for its lifetime (AssetViewerScreenState) and opens the source's proxy
// when it has one, else its file, once per distinct path: a change of the row that leaves the path
// alone does not restart playback, a proxy made meanwhile is switched to. A proxy the player cannot
// open (gone from the cache) gives way to the source file; a file it cannot open is an error
// notice. UI thread only.

#include "app/data/rows.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace cutloom {

class AssetTranscriptPanel;
class AssetViewerLoading;
class EmptyStateView;
class PlayerController;
class PlayerView;
class ProviderContainer;

// The asset page's state: its player and the path it was last asked to open.
class AssetViewerScreenState : public QObject {
    Q_OBJECT
public:
    explicit AssetViewerScreenState(std::unique_ptr<PlayerController> player, QObject* parent = nullptr);
    // Disposes the player.
    ~AssetViewerScreenState() override;

    PlayerController* player() const { return player_.get(); }
    const std::optional<QString>& openedPath() const { return opened_; }

    // The path the asset plays from: its proxy when it has one, else its file.
    static QString playablePath(const MediaAsset& asset);
    // Opens the asset's playable path when it differs from the one last opened, with the player's
    // frame rate set to the asset's (30 without one). True when it asked the player to open.
    bool show(const MediaAsset& asset);

Q_SIGNALS:
    // The player could not open the asset's file (a proxy that fails is replaced by the file first).
    void openFailed(const QString& path, const QString& reason);

private:
    void onLoadFailed(const QString& path, const QString& reason);

    std::unique_ptr<PlayerController> player_;
    std::optional<QString> opened_;
    std::optional<QString> failedProxy_;
    std::optional<MediaAsset> asset_;
};

class AssetScreen : public QWidget {
    Q_OBJECT
public:
    // The application's page, with the libmpv player.
    AssetScreen(ProviderContainer& container, QString projectId, QString assetId, QWidget* parent = nullptr);
    // The page over a given player (tests).
    AssetScreen(ProviderContainer& container, QString projectId, QString assetId,
                std::unique_ptr<PlayerController> player, QWidget* parent = nullptr);
    ~AssetScreen() override;

    AssetViewerScreenState* state() const { return state_; }
    AssetViewerLoading* loading() const { return loading_; }
    enum class View { loading, notFound, asset };
    View view() const;
    EmptyStateView* notFoundView() const { return notFound_; }
    QToolButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return title_; }
    PlayerView* playerView() const { return playerView_; }
    AssetTranscriptPanel* transcriptPanel() const { return transcript_; }

    // To the project's page.
    void goBack();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildBody();
    void update(const std::optional<MediaAsset>& asset);
    QWidget* buildPage(const MediaAsset& asset);
    void retranslate();

    ProviderContainer& container_;
    QString projectId_;
    QString assetId_;
    AssetViewerScreenState* state_ = nullptr;
    AssetViewerLoading* loading_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    EmptyStateView* notFound_ = nullptr;
    QWidget* page_ = nullptr;
    QToolButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    PlayerView* playerView_ = nullptr;
    AssetTranscriptPanel* transcript_ = nullptr;
};

}  // namespace cutloom
