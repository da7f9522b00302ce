/*
 * Builds a settings card as one column: a header with tile and title, a description, then a nested
 * layout for the rows. The constructor creates the title and description empty and fills them
 * through the public setters, so first and later texts follow the same path. Rows enter through
 * addRow, which keeps the layout and the stored list in the same order.
 */
#include "app/ui/plain_text.h"
#include "app/ui/settings_group_card.h"

#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace cutloom {

namespace {
constexpr int kTile = 34;
}

SettingsGroupCard::SettingsGroupCard(const QString& icon, const QString& title, const QString& description,
                                     const QList<QWidget*>& rows, QWidget* parent)
    : QFrame(parent), icon_(icon) {
    setObjectName(QStringLiteral("settingsGroupCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    // The column adds no gaps of its own. The description carries its 8 above it as a contents
    // margin, so hiding it removes that gap too, while the 12 before the rows stay.
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    tile_ = plainLabel(this);
    tile_->setObjectName(QStringLiteral("groupIcon"));
    tile_->setFixedSize(kTile, kTile);
    tile_->setAlignment(Qt::AlignCenter);
    tile_->setStyleSheet(QStringLiteral("QLabel#groupIcon { background: rgba(255,77,109,38); border-radius: 10px; }"));
    tile_->setPixmap(shellIcon(icon, theme::accent).pixmap(18, 18));
    header->addWidget(tile_, 0, Qt::AlignVCenter);
    title_ = new DirectionLabel(this);
    title_->setObjectName(QStringLiteral("groupTitle"));
    title_->setWordWrap(true);
    theme::setTextStyle(title_, 16, 700, Qt::white);
    header->addWidget(title_, 1, Qt::AlignVCenter);
    column->addLayout(header);

    description_ = new DirectionLabel(this);
    description_->setObjectName(QStringLiteral("groupDescription"));
    description_->setWordWrap(true);
    theme::setTextStyle(description_, 13, 400, QColor(255, 255, 255, 153));
    description_->setContentsMargins(0, 8, 0, 0);
    column->addWidget(description_);

    column->addSpacing(12);
    rowsColumn_ = new QVBoxLayout;
    rowsColumn_->setContentsMargins(0, 0, 0, 0);
    rowsColumn_->setSpacing(8);
    column->addLayout(rowsColumn_);

    // These calls come last because they use the labels and the row layout made above.
    setTitle(title);
    setDescription(description);
    for (QWidget* row : rows) addRow(row);
}

void SettingsGroupCard::setTitle(const QString& title) { title_->setText(title); }

void SettingsGroupCard::setDescription(const QString& description) {
    description_->setText(description);
    description_->setVisible(!description.isEmpty());
}

void SettingsGroupCard::addRow(QWidget* row) {
    // A null row is skipped, so it takes neither a place in the layout nor an entry in the list.
    if (!row) return;
    // The card becomes the row's parent and deletes it with itself.
    row->setParent(this);
    rowsColumn_->addWidget(row);
    rowWidgets_.append(row);
}

void SettingsGroupCard::setRowSpacing(int spacing) { rowsColumn_->setSpacing(spacing); }

void SettingsGroupCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));  // white at 7 %
    p.setBrush(QColor(0x18, 0x18, 0x1D));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

}  // namespace cutloom
