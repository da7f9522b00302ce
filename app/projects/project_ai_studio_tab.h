#pragma once
// The AI Studio tab of the project page: a start-aligned tab row over the project's four AI tools
// (titles, captions and hashtags; images; video; the request history). A tool's page is made the
// first time its tab is shown, so a project page that never opens the studio starts none of their
// queries. The tab keeps only which page is current. UI thread only.

#include "app/data/rows.h"

#include <QWidget>
#include <array>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace cutloom {

class PageTabBar;
class ProviderContainer;

class ProjectAiStudioTab : public QWidget {
    Q_OBJECT
public:
    enum Page { metadataPage = 0, imagePage = 1, videoPage = 2, historyPage = 3 };
    static constexpr int kPageCount = 4;

    ProjectAiStudioTab(ProviderContainer& container, Project project, QWidget* parent = nullptr);

    // The project's row again; pages made from now on get it.
    void setProject(Project project);

    int currentPage() const;
    void setCurrentPage(int page);
    // The page, made now when it was not yet.
    QWidget* page(int index);
    // Null while the page has not been made.
    QWidget* builtPage(int index) const;

    PageTabBar* tabBar() const { return tabBar_; }
    QLabel* tabLabel(int index) const { return labels_.at(index); }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    void fitTabRow();

    ProviderContainer& container_;
    Project project_;
    QScrollArea* tabScroll_;
    PageTabBar* tabBar_;
    std::array<QLabel*, kPageCount> labels_{};
    std::array<QWidget*, kPageCount> slots_{};  // the stack's place holders
    std::array<QWidget*, kPageCount> pages_{};
    QStackedWidget* stack_;
};

}  // namespace cutloom
