#pragma once
// The media tab of the project page (the sources panel): a tool row that brings sources in from
// local files, a link or Google Drive and holds the compact switch of
// automatic transcription, the strip of the project's download and analysis jobs, and the project's
// sources as a grid of SourceAssetTile (or an empty view). Files dropped anywhere on the panel are imported; while files are dragged over it an
// accent frame says so.
//
// The grid follows the project's asset list and its set of transcribed assets: a change reuses the
// tiles by asset id and hands each its new row, so a tile is rebuilt only when its own row or flag
// changed; the job queue never rebuilds the grid (each tile's transcription status follows its own
// jobs). Imports run as jobs of MediaImport; nothing here blocks the UI thread. UI thread only.

#include "app/data/rows.h"
#include "app/platform/desktop_plugins.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace cutloom {

class AppLocalizations;
class AsyncContent;
class AutoTranscribeToggle;
class EmptyStateView;
class ProjectJobsStrip;
class ProjectMediaTab;
class ProviderContainer;
class SourceAssetTile;
class WatchedQueryBase;

// True when the path's extension, in any letter case, is one of the twelve importable media
// formats (supportedMediaExtensions).
bool isSupportedMediaPath(const QString& path);

// The state of the sources panel: whether files are being dragged over it, and its two import
// operations. It reads the project from its panel.
class SourcesPanelState : public QObject {
    Q_OBJECT
public:
    // Asks the user for files (title, one type group); an empty list when cancelled.
    using FileChooser = std::function<QFuture<QStringList>(QWidget* parent, const QString& title,
                                                           const FileTypeFilter& filter)>;

    SourcesPanelState(ProjectMediaTab* panel, ProviderContainer& container);

    bool isDragging() const { return dragging_; }
    void setDragging(bool dragging);

    // Imports the supported files among `paths` (in order) into the panel's project with the
    // settings `copy_imports` and `auto_transcribe`, then notices how many were added (and skipped).
    // None supported: an error notice and nothing imported. A failed import is an error notice;
    // files imported before the failure stay. Answers when done.
    QFuture<void> addFiles(const QStringList& paths);
    // The open-files dialog over the twelve media types; a non-empty choice goes to addFiles.
    QFuture<void> pickLocalMedia();

    // The dialog's one type group: the localised label and the twelve extensions in order.
    static FileTypeFilter mediaFileFilter(const AppLocalizations& l10n);
    // Replaces the platform's file dialog (tests).
    void setFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

Q_SIGNALS:
    void draggingChanged(bool dragging);

private:
    QPointer<ProjectMediaTab> panel_;
    ProviderContainer& container_;
    FileChooser chooser_;
    bool dragging_ = false;
};

class ProjectMediaTab : public QWidget {
    Q_OBJECT
public:
    ProjectMediaTab(ProviderContainer& container, Project project, QWidget* parent = nullptr);
    ~ProjectMediaTab() override;

    // The project's row again (renamed, or another project).
    void setProject(Project project);
    const Project& project() const { return project_; }
    SourcesPanelState* state() const { return state_; }

    // The parts, for tests and the screenshots.
    QPushButton* fileButton() const { return fileButton_; }
    QPushButton* linkButton() const { return linkButton_; }
    // Opens the Drive import dialog for the project.
    QPushButton* driveButton() const { return driveButton_; }
    // The compact switch of `auto_transcribe`, after the import buttons.
    AutoTranscribeToggle* autoTranscribeToggle() const { return autoTranscribe_; }
    ProjectJobsStrip* jobsStrip() const { return jobs_; }
    AsyncContent* content() const { return content_; }
    // Shown instead of the grid while the project has no source.
    EmptyStateView* emptyView() const { return empty_; }
    // The tiles in the grid's order (the asset list's, oldest first).
    QList<SourceAssetTile*> tiles() const;
    SourceAssetTile* tile(const QString& assetId) const;
    // The frame shown while files are dragged over the panel.
    QWidget* dropFrame() const { return dropFrame_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void build();
    void watch();
    void refresh();
    void retranslate();
    void placeDropFrame();

    ProviderContainer& container_;
    Project project_;
    SourcesPanelState* state_ = nullptr;
    std::shared_ptr<WatchedQueryBase> assets_;
    std::shared_ptr<WatchedQueryBase> transcribed_;

    QVBoxLayout* column_ = nullptr;
    QPushButton* fileButton_ = nullptr;
    QPushButton* linkButton_ = nullptr;
    QPushButton* driveButton_ = nullptr;
    AutoTranscribeToggle* autoTranscribe_ = nullptr;
    ProjectJobsStrip* jobs_ = nullptr;
    AsyncContent* content_ = nullptr;
    QStackedWidget* body_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* grid_ = nullptr;
    QHash<QString, SourceAssetTile*> tiles_;
    QWidget* dropFrame_ = nullptr;
};

}  // namespace cutloom
