/*
 * Builds the page that offers ways to begin a project and turns clicks and dropped files into
 * calls of the functions handed to it. The constructor creates the parts, and one retranslating
 * method fills in the localised texts, then and again on a language or parent change. A small
 * layout class keeps the three cards equal in width and height. The drag events share one flag,
 * which decides whether the frame over the page shows and whose changes are signalled.
 */
#include "app/projects/projects_start_view.h"

#include "app/l10n/localizations.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/ui/import_option_card.h"
#include "app/ui/plain_text.h"
#include "app/ui/section_card.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "app/ui/tile_grid.h"
#include "app/ui/workflow_steps_strip.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QStyle>
#include <algorithm>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace cutloom {

namespace {

constexpr int kColumnWidth = 820;
// Used by both resizeEvent and setDragging, which must place the frame alike: a view of 800 by 600
// gets a frame of 768 by 568 at (16, 16).
constexpr int kFrameInset = 16;

// Widgets side by side in columns of exactly one width, all as high as the highest needs to be at
// that width; the pixels left over by the division stay at the far edge. Starts at the reading side.
class EqualColumnsLayout : public QLayout {
public:
    // The margins are zero because the column arithmetic below takes the whole width it is given
    // and subtracts no margin.
    EqualColumnsLayout(int spacing, QWidget* parent) : QLayout(parent), gap_(spacing) {
        setContentsMargins(0, 0, 0, 0);
    }
    // The layout owns its items and QLayout's destructor does not free them, so they are taken and
    // deleted until takeAt gives null.
    ~EqualColumnsLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    // QList::value gives null for an index out of range, which is how Qt's walk over a layout's
    // items finds the end.
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= items_.size()) return nullptr;
        return items_.takeAt(index);
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // Each item is asked for its height at the column width, not the full one, or for its size
    // hint if its height does not depend on width. An empty layout gives 0.
    int heightForWidth(int width) const override {
        const int column = columnWidth(width);
        int height = 0;
        for (QLayoutItem* item : items_) {
            height = std::max(height, item->hasHeightForWidth() ? item->heightForWidth(column) : item->sizeHint().height());
        }
        return height;
    }
    QSize sizeHint() const override {
        int width = 0;
        for (QLayoutItem* item : items_) width += item->sizeHint().width();
        width += gap_ * std::max(0, int(items_.size()) - 1);
        return QSize(width, heightForWidth(width));
    }
    // Since columns are equal, the widest minimum counts once per item: three cards with a minimum
    // of 170 and a gap of 6 need 3 * 170 + 2 * 6 = 522.
    QSize minimumSize() const override {
        int width = 0;
        for (QLayoutItem* item : items_) width = std::max(width, item->minimumSize().width());
        width = width * int(items_.size()) + gap_ * std::max(0, int(items_.size()) - 1);
        return QSize(width, heightForWidth(width));
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        const int column = columnWidth(rect.width());
        const int height = rect.height();
        const Qt::LayoutDirection direction = parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
        // Cells are counted from the left, then mirrored by visualRect for a right-to-left parent.
        // At a width of 820 with a gap of 6, three columns of 269 start at 0, 275 and 550 and end
        // at 819, so one pixel stays free.
        for (int i = 0; i < items_.size(); ++i) {
            const QRect cell(rect.left() + i * (column + gap_), rect.top(), column, height);
            items_[i]->setGeometry(QStyle::visualRect(direction, rect, cell));
        }
    }

private:
    // Integer division rounds down: (820 - 12) / 3 gives 269. The inner max avoids a division by
    // zero in an empty layout, the outer one a zero or negative width when the gaps use up the
    // space.
    int columnWidth(int width) const {
        const int n = std::max(1, int(items_.size()));
        return std::max(1, (width - gap_ * (n - 1)) / n);
    }
    QList<QLayoutItem*> items_;
    int gap_;
};

// Calling an empty std::function throws, so the test lets an action left unset make its control do
// nothing.
void run(const std::function<void()>& action) {
    if (action) action();
}

}  // namespace

ProjectsStartView::ProjectsStartView(ProviderContainer& container, ProjectsHomeActions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("projectsStartView"));
    setAcceptDrops(true);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Fits the body to the viewport, so the column can centre and wrap; without this the body
    // would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    auto* centre = new QHBoxLayout(body);
    centre->setContentsMargins(24, 24, 24, 24);
    auto* holder = new QWidget(body);
    holder->setMaximumWidth(kColumnWidth);
    centre->addStretch(1);
    // With a stretch of 100 against 1 on each side the holder gets about 98 percent of a narrow
    // page. Once it meets its maximum width, the side stretches share the rest and centre it.
    centre->addWidget(holder, 100);
    centre->addStretch(1);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addStretch(1);

    heading_ = plainLabel(holder);
    heading_->setObjectName(QStringLiteral("startHeading"));
    heading_->setAlignment(Qt::AlignCenter);
    heading_->setWordWrap(true);
    heading_->setStyleSheet(QStringLiteral("font-size: 30px; font-weight: 800;"));
    column->addWidget(heading_);
    column->addSpacing(8);
    line_ = plainLabel(holder);
    line_->setObjectName(QStringLiteral("startLine"));
    line_->setAlignment(Qt::AlignCenter);
    line_->setWordWrap(true);
    line_->setStyleSheet(QStringLiteral("font-size: 14px; color: %1;").arg(theme::secondaryText.name(QColor::HexArgb)));
    column->addWidget(line_);
    column->addSpacing(24);

    auto* cardRow = new QWidget(holder);
    cardRow->setObjectName(QStringLiteral("importCards"));
    auto* cards = new EqualColumnsLayout(6, cardRow);
    // The two empty strings are the card's texts, which retranslate sets at the end of the
    // constructor.
    upload_ = new ImportOptionCard([](const QColor& c) { return shellIcon(QStringLiteral("upload_file"), c); },
                                   QString(), QString(), [this] { run(actions_.pickFiles); }, true, holder);
    upload_->setObjectName(QStringLiteral("uploadCard"));
    link_ = new ImportOptionCard([](const QColor& c) { return importGlyph(QStringLiteral("link"), c); }, QString(),
                                 QString(), [this] { run(actions_.importLink); }, false, holder);
    link_->setObjectName(QStringLiteral("linkCard"));
    drive_ = new ImportOptionCard(
        [](const QColor& c) { return shellIcon(QStringLiteral("cloud_download_outlined"), c); },
        QStringLiteral("Google Drive"), QString(), [this] { run(actions_.importDrive); }, false, holder);
    drive_->setObjectName(QStringLiteral("driveCard"));
    for (ImportOptionCard* card : {upload_, link_, drive_}) {
        card->setMinimumWidth(170);
        cards->addWidget(card);
    }
    column->addWidget(cardRow);
    column->addSpacing(14);

    auto* hintRow = new QHBoxLayout;
    hintRow->setSpacing(6);
    hintRow->addStretch(1);
    hintIcon_ = plainLabel(holder);
    hintIcon_->setPixmap(importGlyph(QStringLiteral("download"), theme::secondaryText).pixmap(16, 16));
    hint_ = plainLabel(holder);
    hint_->setObjectName(QStringLiteral("startHint"));
    hint_->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(theme::secondaryText.name(QColor::HexArgb)));
    hintRow->addWidget(hintIcon_);
    hintRow->addWidget(hint_);
    hintRow->addStretch(1);
    column->addLayout(hintRow);
    column->addSpacing(20);

    autoTranscribe_ = new AutoTranscribeToggle(container, holder);
    column->addWidget(autoTranscribe_);
    column->addSpacing(24);

    steps_ = new WorkflowStepsStrip(holder);
    column->addWidget(steps_);
    column->addSpacing(20);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    newProject_ = new QPushButton(shellIcon(QStringLiteral("add"), QColor(0xFF, 0x7A, 0x93)), QString(), holder);
    newProject_->setObjectName(QStringLiteral("startNewProjectButton"));
    newProject_->setProperty("flat", true);
    newProject_->setCursor(Qt::PointingHandCursor);
    connect(newProject_, &QPushButton::clicked, this, [this] { run(actions_.newProject); });
    restore_ = new QPushButton(shellIcon(QStringLiteral("cloud_download_outlined"), QColor(0xFF, 0x7A, 0x93)), QString(),
                               holder);
    restore_->setObjectName(QStringLiteral("startRestoreButton"));
    restore_->setProperty("flat", true);
    restore_->setCursor(Qt::PointingHandCursor);
    connect(restore_, &QPushButton::clicked, this, [this] { run(actions_.restoreFromDrive); });
    buttons->addWidget(newProject_);
    buttons->addWidget(restore_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    setTabOrder(upload_, link_);
    setTabOrder(link_, drive_);

    // The frame is a child of the view, not of the scrolled body, so it stays in place while the
    // content scrolls.
    dropFrame_ = new FileDropFrame(20, 24, 20, this);
    dropFrame_->setObjectName(QStringLiteral("startDropFrame"));
    retranslate();
}

void ProjectsStartView::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    heading_->setText(l10n->startLongVideo());
    line_->setText(l10n->pickWhereItComesFrom());
    upload_->setTexts(l10n->fileFromComputer(), l10n->mp4MovMkvWebmAudio());
    link_->setTexts(l10n->videoLink(), l10n->youtubeTiktokInstagramX());
    drive_->setTexts(QStringLiteral("Google Drive"), l10n->pickVideoDrive());
    hint_->setText(l10n->dragVideoFileAnywhere());
    newProject_->setText(l10n->newProject());
    restore_->setText(l10n->restoreBackup());
    // The member is declared as a plain QWidget; the cast holds as long as the constructor gives
    // it a FileDropFrame.
    static_cast<FileDropFrame*>(dropFrame_)->setText(l10n->dropToImport());
}

void ProjectsStartView::changeEvent(QEvent* event) {
    // The texts are looked up through the widget itself, so a new parent can mean another
    // language.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) retranslate();
    QWidget::changeEvent(event);
}

void ProjectsStartView::resizeEvent(QResizeEvent* event) {
    dropFrame_->setGeometry(rect().adjusted(kFrameInset, kFrameInset, -kFrameInset, -kFrameInset));
    QWidget::resizeEvent(event);
}

void ProjectsStartView::setDragging(bool dragging) {
    // Leaving early on an unchanged state keeps draggingChanged to real changes, so callers may
    // repeat a state freely.
    if (dragging == dragging_) return;
    dragging_ = dragging;
    dropFrame_->setVisible(dragging);
    if (dragging) {
        dropFrame_->setGeometry(rect().adjusted(kFrameInset, kFrameInset, -kFrameInset, -kFrameInset));
        dropFrame_->raise();
    }
    Q_EMIT draggingChanged(dragging);
}

void ProjectsStartView::dragEnterEvent(QDragEnterEvent* event) {
    if (localFilePaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDragging(true);
}

void ProjectsStartView::dragMoveEvent(QDragMoveEvent* event) {
    if (localFilePaths(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void ProjectsStartView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDragging(false);
    QWidget::dragLeaveEvent(event);
}

void ProjectsStartView::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the frame must be hidden here. Doing it first
    // covers the refused drop too and has the frame gone before the action starts.
    setDragging(false);
    const QStringList paths = localFilePaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Tested here because this action takes the paths, while run accepts just functions without
    // arguments.
    if (actions_.filesDropped) actions_.filesDropped(paths);
}

}  // namespace cutloom
