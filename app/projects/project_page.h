#pragma once
// The page of one project ("/projects/:projectId"): its name with the header actions (Drive backup,
// clean up the cache, open the folder), the next-step card, and the media, reels and AI Studio
// tabs. Everything shown comes from the watched project row, reel list, asset list and transcribed
// set; the page keeps only the chosen tab. When a source of a project without reels has just been
// transcribed, it starts the AI-clipping flow for that source. UI thread.

#include "app/data/query_families.h"
#include "app/data/rows.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace cutloom {

class AsyncContent;
class CountTabLabel;
class EmptyStateView;
class PageTabBar;
class ProjectAiStudioTab;
class ProjectClipsTab;
class ProjectMediaTab;
class ProjectNextStepCard;
class ProviderContainer;

class ProjectPage : public QWidget {
    Q_OBJECT
public:
    enum Tab { mediaTab = 0, clipsTab = 1, aiStudioTab = 2 };

    ProjectPage(ProviderContainer& container, const QString& projectId, QWidget* parent = nullptr);
    ~ProjectPage() override;

    const QString& projectId() const { return projectId_; }
    // The tab shown; -1 until the reel list is known.
    int currentTab() const;
    void setCurrentTab(int tab);

    // The clean-up: asks, clears the cache, queues the analysis of every asset again (which makes
    // the thumbnails, strips, waveforms and proxies anew) and tells how much space was freed.
    // A failure is logged and shown as an error notice.
    static QFuture<void> cleanUpProject(QWidget* context, ProviderContainer& container, const Project& project);
    // The Drive backup: writes the project's archive as "Clipvane/<name>/project.json" on the
    // user's Drive, then says so over `page` while it is still shown. Any failure (no Drive
    // connection among them) ends as an error notice. True when the backup was written.
    static QFuture<bool> backupProjectAction(QWidget* page, ProviderContainer& container, const Project& project);

    // For tests and the focus chain.
    PageTabBar* tabBar() const { return tabBar_; }
    CountTabLabel* mediaCountLabel() const { return mediaLabel_; }
    CountTabLabel* reelsCountLabel() const { return reelsLabel_; }
    QToolButton* backupButton() const { return backupButton_; }
    QToolButton* cleanUpButton() const { return cleanUpButton_; }
    QToolButton* folderButton() const { return folderButton_; }
    ProjectAiStudioTab* aiStudio() const { return aiStudio_; }
    const std::optional<Project>& project() const { return project_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    QWidget* buildProjectView();
    void onProjectChanged();
    void onListsChanged();
    void onTranscriptsChanged();
    void showProject();
    void retranslate();

    ProviderContainer& container_;
    QString projectId_;
    std::shared_ptr<QueryFamilies::ProjectQuery> projectQuery_;
    std::shared_ptr<QueryFamilies::ReelSummaries> reelsQuery_;
    std::shared_ptr<QueryFamilies::Assets> assetsQuery_;
    std::shared_ptr<QueryFamilies::AssetIds> transcribedQuery_;
    std::optional<QSet<QString>> lastTranscribed_;
    std::optional<Project> project_;
    bool startTabChosen_ = false;

    AsyncContent* content_ = nullptr;
    QStackedWidget* pageStack_ = nullptr;  // not found, waiting for the reels, the project
    EmptyStateView* notFound_ = nullptr;
    QWidget* waiting_ = nullptr;
    QWidget* projectView_ = nullptr;
    QToolButton* backButton_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* backupButton_ = nullptr;
    bool backingUp_ = false;
    QToolButton* cleanUpButton_ = nullptr;
    QToolButton* folderButton_ = nullptr;
    PageTabBar* tabBar_ = nullptr;
    CountTabLabel* mediaLabel_ = nullptr;
    CountTabLabel* reelsLabel_ = nullptr;
    QLabel* aiStudioLabel_ = nullptr;
    ProjectAiStudioTab* aiStudio_ = nullptr;
    QStackedWidget* tabs_ = nullptr;
    ProjectNextStepCard* nextStep_ = nullptr;
    ProjectMediaTab* media_ = nullptr;
    ProjectClipsTab* clips_ = nullptr;
};

}  // namespace cutloom
