/*
 * Shows AI pages for one project behind a tab row and builds a page only when it is first needed.
 * The constructor adds labels to the bar and empty slots to the stack in the same order, so one
 * index serves both. A tab change has page() fill the slot, then switches the stack and scrolls
 * the tab into view; showEvent() builds the current page. Pages already built are kept and reused.
 */
#include "app/projects/project_ai_studio_tab.h"

#include "app/ai/ai_history_tab.h"
#include "app/ai/ai_image_panel.h"
#include "app/ai/ai_metadata_panel.h"
#include "app/ai/veo_panel.h"
#include "app/l10n/localizations.h"
#include "app/ui/page_tab_bar.h"
#include "app/ui/plain_text.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace cutloom {

ProjectAiStudioTab::ProjectAiStudioTab(ProviderContainer& container, Project project, QWidget* parent)
    : QWidget(parent),
      container_(container),
      project_(std::move(project)),
      tabScroll_(new QScrollArea),
      tabBar_(new PageTabBar),
      stack_(new QStackedWidget) {
    setObjectName(QStringLiteral("projectAiStudioTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(4);

    for (int i = 0; i < kPageCount; ++i) {
        labels_[i] = plainLabel();
        tabBar_->addTab(QIcon(), labels_[i]);
        // The empty slot holds the page's index in the stack, so pages can be built in any order
        // without shifting the others.
        slots_[i] = new QWidget;
        auto* slotLayout = new QVBoxLayout(slots_[i]);
        slotLayout->setContentsMargins(0, 0, 0, 0);
        stack_->addWidget(slots_[i]);
    }
    // The row scrolls sideways when the tab is narrower than its labels.
    tabScroll_->setObjectName(QStringLiteral("aiStudioTabScroll"));
    tabScroll_->setWidget(tabBar_);
    tabScroll_->setWidgetResizable(true);
    tabScroll_->setFrameShape(QFrame::NoFrame);
    tabScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tabScroll_->setFocusPolicy(Qt::NoFocus);
    tabScroll_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height without a scroll bar; fitTabRow() adds room for one once the real width is known.
    tabScroll_->setFixedHeight(tabBar_->sizeHint().height());
    column->addWidget(tabScroll_);
    column->addWidget(stack_, 1);

    connect(tabBar_, &PageTabBar::currentChanged, this, [this](int index) {
        // Built before the stack turns to it, so the slot is not empty when it appears.
        page(index);
        stack_->setCurrentIndex(index);
        if (QWidget* tab = tabBar_->tab(index)) tabScroll_->ensureWidgetVisible(tab, 0, 0);
    });
    retranslate();
}

// page() hands the stored project to the pages it makes from now on.
void ProjectAiStudioTab::setProject(Project project) { project_ = std::move(project); }

// The tab bar alone holds the current index, so there is no second copy to keep in step.
int ProjectAiStudioTab::currentPage() const { return tabBar_->currentIndex(); }

void ProjectAiStudioTab::setCurrentPage(int page) { tabBar_->setCurrentIndex(page); }

QWidget* ProjectAiStudioTab::builtPage(int index) const {
    // Looks without building, unlike page(): null for an index out of range or a page not made
    // yet.
    return index >= 0 && index < kPageCount ? pages_[index] : nullptr;
}

QWidget* ProjectAiStudioTab::page(int index) {
    if (index < 0 || index >= kPageCount) return nullptr;
    if (pages_[index]) return pages_[index];
    QWidget* made = nullptr;
    switch (index) {
    case metadataPage:
        made = new AiMetadataPanel(container_, project_);
        break;
    case imagePage:
        made = new AiImagePanel(container_, project_);
        break;
    case videoPage:
        made = new VeoPanel(container_, project_);
        break;
    case historyPage:
        made = new AiHistoryTab(container_, project_);
        break;
    }
    pages_[index] = made;
    // The page is made without a parent; adding it to the slot's layout makes it a child of the
    // slot, which then owns it.
    slots_[index]->layout()->addWidget(made);
    return made;
}

void ProjectAiStudioTab::showEvent(QShowEvent* event) {
    // Made with the project page before the page joined the window: shown, it reads the page's
    // language. The current page is made when the studio is first shown.
    retranslate();
    page(currentPage());
    QWidget::showEvent(event);
    // Comes after retranslate(), since the label widths decide whether the row has to scroll.
    fitTabRow();
}

void ProjectAiStudioTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitTabRow();
}

void ProjectAiStudioTab::fitTabRow() {
    // Room for the scroll bar only while the labels are wider than the tab.
    const bool scrolls = tabBar_->minimumSizeHint().width() > width();
    const int bar = scrolls ? tabScroll_->horizontalScrollBar()->sizeHint().height() : 0;
    // The bar's height is added to the row, not taken from the labels: with a 40 px row and a 12
    // px bar the height is 52 while scrolling and 40 otherwise.
    tabScroll_->setFixedHeight(tabBar_->sizeHint().height() + bar);
}

void ProjectAiStudioTab::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    labels_[metadataPage]->setText(l10n->copywriting());
    labels_[imagePage]->setText(l10n->image());
    labels_[videoPage]->setText(l10n->video());
    labels_[historyPage]->setText(l10n->history());
}

void ProjectAiStudioTab::changeEvent(QEvent* event) {
    // A change of parent can bring another catalogue scope, so the labels are read again then too.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace cutloom
