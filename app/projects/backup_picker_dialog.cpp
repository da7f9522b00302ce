/*
 * Shows a list of backups and hands back the id of the one picked as a future. The constructor
 * adds one list item per entry in the given order, so a list row number is also the index into
 * entries_, and the delegate paints each row from its item's text and subtitle role. A click or an
 * activation goes through choose(), which stores the id and then accepts; a dialog rejected
 * without a choice leaves choice_ empty. showBackupPicker() opens the dialog and reads the answer
 * through a callback.
 */
#include "app/projects/backup_picker_dialog.h"

#include "app/l10n/localizations.h"
#include "app/projects/dialog_answer.h"
#include "app/publish/project_archive.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace cutloom {

namespace {

constexpr int kRowHeight = 58;
constexpr int kIconSize = 24;
constexpr int kPadding = 14;
constexpr int kSubtitleRole = Qt::UserRole + 1;
constexpr int kIdRole = Qt::UserRole;

// One backup row: the icon on the leading side, the file name above the time, mirrored in
// right-to-left reading.
class BackupRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Falls back to 320 px while the view has not given the option a width. The height is the
        // same for each row, which setUniformItemSizes() on the list relies on.
        return QSize(option.rect.width() > 0 ? option.rect.width() : 320, kRowHeight);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The view paints its rows with one painter, so the pen, brush, font and render hint set
        // here are put back at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF card = QRectF(option.rect).adjusted(2, 2, -2, -2);
        const bool selected = option.state & QStyle::State_Selected;
        const bool hovered = option.state & QStyle::State_MouseOver;
        p->setPen(Qt::NoPen);
        p->setBrush(selected ? theme::surfaceHigh : hovered ? QColor(255, 255, 255, 20) : QColor(255, 255, 255, 8));
        p->drawRoundedRect(card, 12, 12);
        // The list's style sheet turns the outline off, so this ring is what marks the row that
        // has the keyboard.
        if ((option.state & QStyle::State_HasFocus) && selected) theme::paintFocusRing(*p, card, 12);

        const Qt::LayoutDirection direction = option.direction;
        const QRect inner = option.rect.adjusted(kPadding, 0, -kPadding, 0);
        // Both boxes are worked out for left-to-right reading and then mirrored inside the whole
        // row by visualRect(). In a row 360 px wide starting at 0, the icon's left edge is at 14,
        // or at 322 once mirrored.
        const QRect iconBox(inner.left(), inner.center().y() - kIconSize / 2, kIconSize, kIconSize);
        const QRect icon = QStyle::visualRect(direction, option.rect, iconBox);
        shellIcon(QStringLiteral("cloud_upload"), theme::amber).paint(p, icon);

        // QRect::right() is the last pixel inside the box, hence the + 1 before the 12 px gap. In
        // the same 360 px row the icon ends at 37, the text starts at 50 and is 296 px wide,
        // ending at 345 with the padding kept.
        const QRect textBox(iconBox.right() + 1 + 12, inner.top(), inner.right() - iconBox.right() - 12, inner.height());
        const QRect text = QStyle::visualRect(direction, option.rect, textBox);
        const Qt::Alignment leading = (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        QFont titleFont = option.font;
        titleFont.setWeight(QFont::DemiBold);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics subtitleMetrics(option.font);
        // The two lines are centred as one block with 2 px between them: heights of 18 and 16 make
        // 36, which starts 11 px down a 58 px row.
        const int total = titleMetrics.height() + 2 + subtitleMetrics.height();
        const int top = text.top() + (text.height() - total) / 2;
        p->setFont(titleFont);
        p->setPen(Qt::white);
        p->drawText(QRect(text.left(), top, text.width(), titleMetrics.height()), leading | Qt::AlignVCenter,
                    titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        p->setFont(option.font);
        p->setPen(theme::secondaryText);
        p->drawText(QRect(text.left(), top + titleMetrics.height() + 2, text.width(), subtitleMetrics.height()),
                    leading | Qt::AlignVCenter, index.data(kSubtitleRole).toString());
        p->restore();
    }
};

}  // namespace

BackupPickerDialog::BackupPickerDialog(QList<DriveFileEntry> entries, QWidget* parent)
    : QDialog(parent), entries_(std::move(entries)) {
    setObjectName(QStringLiteral("backupPickerDialog"));
    // Qt does not pass a layout direction set on a widget on to child windows, so the dialog takes
    // it over by hand.
    if (parent) setLayoutDirection(parent->layoutDirection());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 16);
    column->setSpacing(14);
    title_ = plainLabel(this);
    title_->setObjectName(QStringLiteral("backupPickerTitle"));
    title_->setProperty("role", QStringLiteral("subtitle"));
    column->addWidget(title_);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("backupList"));
    list_->setItemDelegate(new BackupRowDelegate(list_));
    list_->setMouseTracking(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSpacing(2);
    list_->setUniformItemSizes(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: none; outline: none; }"));
    list_->setMinimumWidth(360);
    // Constructing an item with the list as its parent appends it, which keeps row n equal to
    // entries_[n]; sorting or filtering the list would break choose().
    for (const DriveFileEntry& entry : entries_) {
        // Every backup file carries the same name: the row says "project.json" whatever Drive calls it.
        auto* item = new QListWidgetItem(QStringLiteral("project.json"), list_);
        item->setData(kIdRole, entry.id);
        item->setData(kSubtitleRole, shownTime(entry.modifiedTime));
        item->setSizeHint(QSize(0, kRowHeight + 4));
    }
    // Room for one to six rows: no entries still give 1 * 66 + 4 = 70 px, three give 202, and ten
    // stop at 400 and scroll.
    const int shownRows = std::clamp(int(entries_.size()), 1, 6);
    list_->setFixedHeight(shownRows * (kRowHeight + 8) + 4);
    // With a current row from the start, Enter works without pressing an arrow key first.
    if (list_->count() > 0) list_->setCurrentRow(0);
    column->addWidget(list_);
    // A single click is enough here even where the platform activates items by double click;
    // itemActivated below brings in the Enter key.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(list_->row(item)); });
    connect(list_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { choose(list_->row(item)); });

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("cancelButton"));
    cancel_->setProperty("flat", true);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter pressed in the
    // list could then trigger Cancel too.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel_);
    column->addLayout(actions);
    setTabOrder(list_, cancel_);
    retranslate();
}

// The id is stored before accept(), so whoever reacts to the dialog closing already finds it in
// choice(). The range check also covers the -1 that QListWidget::row() gives for an item it does
// not hold.
void BackupPickerDialog::choose(int row) {
    if (row < 0 || row >= entries_.size()) return;
    choice_ = entries_[row].id;
    accept();
}

QString BackupPickerDialog::shownTime(const std::optional<QDateTime>& time) {
    if (!time || !time->isValid()) return QString();
    // Sixteen characters are the 10 of the date, a space and the 5 of "HH:mm"; whatever follows
    // the minutes is cut off.
    return formatRestoreTime(*time).left(16);
}

void BackupPickerDialog::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->restoreProjectFromDrive());
    title_->setText(l10n->restoreProjectFromDrive());
    cancel_->setText(l10n->cancel());
}

void BackupPickerDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

void BackupPickerDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Arrows and Enter reach the list as soon as the dialog appears, without tabbing to it.
    list_->setFocus(Qt::OtherFocusReason);
}

QFuture<std::optional<QString>> showBackupPicker(QWidget* context, const QList<DriveFileEntry>& entries) {
    // The choice is passed on as a function because no row has been chosen yet when this returns.
    auto* dialog = new BackupPickerDialog(entries, dialogParent(context));
    return openForAnswer<QString>(dialog, context, [dialog] { return dialog->choice(); });
}

}  // namespace cutloom
