/*
 * Runs the dialog over a widget-free state that holds the rows as typed. An edit goes from a row
 * widget into the state, which is then planned again to label the create button. Adding or
 * removing a row changes the state first and then rebuilds every row widget from it, so the
 * indices captured in the row callbacks stay in step. Errors are stored only by a create; when its
 * plan is acceptable, the dialog emits it and accepts.
 */
#include "app/projects/bulk_reels_dialog.h"

#include "app/l10n/localizations.h"
#include "app/projects/bulk_reel_row.h"
#include "app/tools/media_files.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace cutloom {

QString bulkSourceTitle(const MediaAsset& source) {
    // The pattern is not anchored, so an address anywhere in the title counts, not just one at its
    // start.
    static const QRegularExpression webAddress(QStringLiteral("https?://"));
    if (webAddress.match(source.title).hasMatch()) {
        const QString fromFile = titleFromFileName(source.localPath);
        if (!fromFile.isEmpty()) return fromFile;
    }
    return source.title;
}

// ---- BulkReelsDialogState ----

BulkReelsDialogState::BulkReelsDialogState(QList<MediaAsset> sources, int startNumber)
    : sources_(std::move(sources)), startNumber_(startNumber), rows_(2) {
    setDefaultSource(std::nullopt);
}

// The first source is set before the lookup, so an unknown id resets the choice instead of keeping
// the previous one.
void BulkReelsDialogState::setDefaultSource(const std::optional<QString>& id) {
    const QString first = sources_.isEmpty() ? QString() : sources_.first().id;
    defaultSource_ = first;
    if (!id) return;
    for (const MediaAsset& source : sources_) {
        if (source.id == *id) defaultSource_ = *id;
    }
}

// Stored errors are left as the last create made them: editing a row neither clears nor rechecks
// them. An index out of range is ignored.
void BulkReelsDialogState::setRow(int index, BulkReelInput input) {
    if (index < 0 || index >= int(rows_.size())) return;
    rows_[std::size_t(index)] = std::move(input);
}

void BulkReelsDialogState::addRow() { rows_.emplace_back(); }

void BulkReelsDialogState::removeRow(int index) {
    if (index < 0 || index >= int(rows_.size())) return;
    rows_.erase(rows_.begin() + index);
    errors_.clear();
}

QStringList BulkReelsDialogState::errorsOf(int index) const {
    const auto found = errors_.find(index);
    return found == errors_.end() ? QStringList() : found->second;
}

// Must use the same sum as planBulkReels, or the title shown for an untitled row would differ from
// the one it gets. With startNumber 3, index 0 gives label 4. Widening to qint64 first keeps the
// addition from overflowing int.
QString BulkReelsDialogState::defaultTitle(const AppLocalizations& texts, int index) const {
    return texts.reelLabel(qint64(startNumber_) + index + 1);
}

BulkReelPlan BulkReelsDialogState::plan(const AppLocalizations& texts) const {
    QHash<QString, qint64> durations;
    QStringList numbered;
    for (const MediaAsset& source : sources_) {
        durations.insert(source.id, source.durationMs);
        // The order of sources_ decides what "@n" means: "@2" is the second id here, and the
        // source box shows the same source as "[2]".
        numbered << source.id;
    }
    // Capturing texts by reference is enough, because planBulkReels calls this function only
    // before it returns.
    const auto title = [&texts](qint64 number) { return texts.reelLabel(number); };
    return planBulkReels(rows_, title, defaultSource_, durations, startNumber_, numbered, texts);
}

std::optional<BulkReelPlan> BulkReelsDialogState::create(const AppLocalizations& texts) {
    BulkReelPlan made = plan(texts);
    // Stored on success too, when the map is empty, so errors of an earlier attempt disappear.
    errors_ = made.errors;
    // When all rows are empty there are no errors but no reels either, so the caller gets nullopt
    // with nothing to show on a row.
    if (!made.acceptable()) return std::nullopt;
    return made;
}

// ---- BulkReelsDialog ----

namespace {
// The scroll area sizes a content with wrapped labels by its height for the width, which leaves
// out the rows' own minimum heights and squeezes their fields: the content keeps its layout's
// minimum height instead, and scrolls.
void keepMinimumHeight(QWidget* content) { content->setMinimumHeight(content->minimumSizeHint().height()); }

}  // namespace

BulkReelsDialog::BulkReelsDialog(QList<MediaAsset> sources, int startNumber, QWidget* parent)
    : QDialog(parent), state_(std::move(sources), startNumber) {
    setObjectName(QStringLiteral("bulkReelsDialog"));
    // A window takes the application's reading direction, not its parent's: follow the screen it opens over.
    if (parent) setLayoutDirection(parent->layoutDirection());
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 16);
    outer->setSpacing(12);

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("bulkReelsScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget(scroll_);
    content_->setObjectName(QStringLiteral("bulkReelsContent"));
    content_->setFixedWidth(kContentWidth);
    scroll_->setWidget(content_);
    // The scroll bar's width is added to the content's, so the vertical bar does not cover the
    // fields while horizontal scrolling is off.
    scroll_->setFixedWidth(kContentWidth + style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    outer->addWidget(scroll_, 1);

    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(24, 20, 24, 8);
    column->setSpacing(10);
    title_ = plainLabel(content_);
    title_->setObjectName(QStringLiteral("bulkReelsTitle"));
    title_->setProperty("role", QStringLiteral("subtitle"));
    column->addWidget(title_);
    description_ = plainLabel(content_);
    description_->setProperty("role", QStringLiteral("secondary"));
    description_->setWordWrap(true);
    column->addWidget(description_);

    // With a single source these widgets are not made and their pointers stay null; code that uses
    // them later has to allow for that.
    if (state_.multipleSources()) {
        sourceLabel_ = plainLabel(content_);
        column->addWidget(sourceLabel_);
        sourceBox_ = new QComboBox(content_);
        sourceBox_->setObjectName(QStringLiteral("bulkDefaultSource"));
        // Keeps a long source title from setting the box's width hint; the expanding size policy
        // below fills the column instead.
        sourceBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        sourceBox_->setMinimumContentsLength(12);
        sourceBox_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QFontMetrics metrics(sourceBox_->font());
        // 620 less the two 24-pixel column margins and 48 more leaves 524 pixels. A longer entry
        // is elided, and its tooltip keeps the full text.
        const int room = kContentWidth - 48 - 48;  // the field's text room, past its arrow
        for (int i = 0; i < state_.sources().size(); ++i) {
            const MediaAsset& source = state_.sources().at(i);
            const QString entry = QStringLiteral("[%1] ").arg(i + 1) + bulkSourceTitle(source);
            sourceBox_->addItem(metrics.elidedText(entry, Qt::ElideRight, room), source.id);
            sourceBox_->setItemData(i, plainToolTip(entry), Qt::ToolTipRole);
        }
        sourceLabel_->setBuddy(sourceBox_);
        column->addWidget(sourceBox_);
        numberingHint_ = plainLabel(content_);
        numberingHint_->setObjectName(QStringLiteral("bulkNumberingHint"));
        numberingHint_->setProperty("role", QStringLiteral("secondary"));
        numberingHint_->setWordWrap(true);
        numberingHint_->setStyleSheet(QStringLiteral("font-size: 12px;"));
        column->addWidget(numberingHint_);
        // Connected after the box is filled: the first item added becomes current, and the handler
        // would then reach refreshCreateLabel while create_ is still null.
        connect(sourceBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
            state_.setDefaultSource(index < 0 ? std::nullopt : std::optional<QString>(sourceBox_->itemData(index).toString()));
            refreshCreateLabel();
        });
    }
    column->addSpacing(4);
    // The rows have a layout of their own, so rebuildRows can replace them without touching the
    // widgets above and below.
    rowBox_ = new QVBoxLayout();
    rowBox_->setSpacing(12);
    column->addLayout(rowBox_);
    add_ = new QPushButton(content_);
    add_->setObjectName(QStringLiteral("bulkAddRow"));
    add_->setIcon(shellIcon(QStringLiteral("add"), theme::accent));
    add_->setFlat(true);
    add_->setCursor(Qt::PointingHandCursor);
    column->addWidget(add_, 0, Qt::AlignLeading);
    column->addStretch(1);
    connect(add_, &QPushButton::clicked, this, &BulkReelsDialog::addRow);

    auto* actions = new QHBoxLayout();
    actions->setContentsMargins(24, 0, 24, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("bulkCancel"));
    actions->addWidget(cancel_);
    create_ = new QPushButton(this);
    create_->setObjectName(QStringLiteral("bulkCreate"));
    create_->setProperty("role", QStringLiteral("filled"));
    create_->setDefault(true);
    actions->addWidget(create_);
    outer->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(create_, &QPushButton::clicked, this, &BulkReelsDialog::createReels);

    // The order matters: retranslate sets titles on existing rows, and fitHeight measures content
    // that already has its rows and texts.
    rebuildRows();
    retranslate();
    fitHeight();
}

BulkReelsDialog* BulkReelsDialog::open(QWidget* parent, QList<MediaAsset> sources, int startNumber,
                                       std::function<void(BulkReelPlan)> onPlan) {
    auto* dialog = new BulkReelsDialog(std::move(sources), startNumber, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Calling an empty std::function would throw, so without a callback nothing is connected.
    if (onPlan) {
        connect(dialog, &BulkReelsDialog::planned, dialog, [onPlan](const BulkReelPlan& plan) { onPlan(plan); });
    }
    theme::applyDarkTheme(dialog);
    dialog->show();
    if (!dialog->rows().isEmpty()) dialog->rows().first()->titleField()->setFocus();
    return dialog;
}

void BulkReelsDialog::addRow() {
    state_.addRow();
    rebuildRows();
    refreshCreateLabel();
    // The state has just gained a row and rebuildRows made a widget for each, so last() has a row
    // to return.
    rows_.last()->titleField()->setFocus();
    // Show the new row.
    QPointer<BulkReelsDialog> self(this);
    // The new row has no final geometry until the layout has run, so scrolling waits for the event
    // loop. The row is looked up when the timer fires, because another rebuild may have replaced
    // it by then.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->rows_.isEmpty()) self->scroll_->ensureWidgetVisible(self->rows_.last());
    });
}

void BulkReelsDialog::removeRow(int index) {
    // Keeps at least one row, which the focus line at the end of this method relies on.
    if (state_.rows().size() <= 1) return;
    state_.removeRow(index);
    rebuildRows();
    refreshCreateLabel();
    // Focus goes to the row that moved into the gap, or to the new last one: removing index 2 of
    // three rows gives min(2, 1) = 1.
    rows_.at(std::min<qsizetype>(index, rows_.size() - 1))->titleField()->setFocus();
}

void BulkReelsDialog::createReels() {
    const auto l10n = AppLocalizations::of(this);
    const std::optional<BulkReelPlan> plan = state_.create(*l10n);
    // Every row is updated, including those without errors, so that messages from an earlier
    // attempt are removed.
    for (BulkReelRow* row : rows_) row->setErrors(state_.errorsOf(row->index()));
    // Error texts can change the rows' heights, so the minimum is taken again before any
    // scrolling.
    keepMinimumHeight(content_);
    refreshCreateLabel();
    if (!plan) {
        // The first row with errors comes into view.
        for (BulkReelRow* row : rows_) {
            if (!row->errors().isEmpty()) {
                scroll_->ensureWidgetVisible(row);
                break;
            }
        }
        return;
    }
    Q_EMIT planned(*plan);
    accept();
}

// Replaces all row widgets with new ones made from the state. Typed text survives only because
// rowChanged has already copied it there, so the state has to be up to date before this is called.
void BulkReelsDialog::rebuildRows() {
    for (BulkReelRow* row : rows_) {
        rowBox_->removeWidget(row);
        row->hide();
        // This can run inside a callback the row itself holds, such as its onRemove, so the row is
        // hidden now and deleted once control is back in the event loop.
        row->deleteLater();
    }
    rows_.clear();
    const auto l10n = AppLocalizations::of(this);
    const int count = int(state_.rows().size());
    // The tab chain starts at the source box. With a single source this is null, and the first row
    // is then linked to nothing before it.
    QWidget* previous = sourceBox_;
    for (int i = 0; i < count; ++i) {
        std::function<void()> onRemove;
        // A sole row gets an empty onRemove, matching the guard in removeRow. Capturing i by value
        // works because each add or remove builds the rows and their callbacks anew.
        if (count > 1) onRemove = [this, i] { removeRow(i); };
        auto* row = new BulkReelRow(i, state_.rows()[std::size_t(i)], state_.defaultTitle(*l10n, i),
                                    state_.multipleSources(), state_.errorsOf(i), std::move(onRemove),
                                    [this, i] { rowChanged(i); }, content_);
        rowBox_->addWidget(row);
        rows_ << row;
        // Tab runs through the rows in order, then to the add button and the actions.
        if (previous) {
            setTabOrder(previous, row->titleField());
        }
        setTabOrder(row->titleField(), row->removeButton());
        setTabOrder(row->removeButton(), row->textField());
        previous = row->textField();
    }
    keepMinimumHeight(content_);
    if (previous) setTabOrder(previous, add_);
    setTabOrder(add_, cancel_);
    setTabOrder(cancel_, create_);
}

// While rebuildRows is constructing row i, rows_ holds just i rows, so a change reported that
// early fails the range check and is ignored.
void BulkReelsDialog::rowChanged(int index) {
    if (index < 0 || index >= rows_.size()) return;
    state_.setRow(index, rows_.at(index)->input());
    keepMinimumHeight(content_);
    refreshCreateLabel();
}

// Plans all rows again and counts those that would become reels: one valid, one faulty and one
// empty row give 1. The errors of this plan are dropped, so typing does not bring up messages.
void BulkReelsDialog::refreshCreateLabel() {
    const auto l10n = AppLocalizations::of(this);
    create_->setText(l10n->createReels(qint64(state_.plan(*l10n).reels.size())));
}

void BulkReelsDialog::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->manualBulkClip());
    title_->setText(l10n->manualBulkClip());
    description_->setText(l10n->writeSegmentsSeveralReels());
    if (sourceLabel_) sourceLabel_->setText(l10n->defaultSourceForLines());
    if (numberingHint_) numberingHint_->setText(l10n->write2SegmentLine());
    add_->setText(l10n->addReel2());
    cancel_->setText(l10n->cancel());
    // Default titles are localised labels, so each row needs its own again in the new language.
    for (BulkReelRow* row : rows_) row->setDefaultTitle(state_.defaultTitle(*l10n, row->index()));
    refreshCreateLabel();
}

void BulkReelsDialog::fitHeight() {
    // As tall as the content, within the screen (the rest scrolls).
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    // Four fifths of the available height: 1000 pixels give 800. Without a screen, 720 is used.
    const int room = screen ? screen->availableGeometry().height() * 4 / 5 : 720;
    const int wanted = content_->sizeHint().height() + create_->sizeHint().height() + 40;
    resize(width(), std::min(wanted, room));
}

void BulkReelsDialog::changeEvent(QEvent* event) {
    // The texts are renewed first, and the base class still receives the event afterwards.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

}  // namespace cutloom
