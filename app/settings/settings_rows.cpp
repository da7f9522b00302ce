/*
 * Builds the shared pieces of a settings page: a titled group holds cards, a card stacks rows and
 * dividers, and a row puts its texts on the left and its controls on the right. Constructors only
 * lay out empty widgets; texts and icons arrive later through the setters, which can be called
 * again, for instance after a language change. Child widgets are created with a Qt parent, so the
 * pointers handed out do not pass ownership.
 */
#include "app/settings/settings_rows.h"

#include "app/captions/auto_transcribe_toggle.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace cutloom {

SettingsCard::SettingsCard(QWidget* parent, int padding) : QFrame(parent), column_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("settingsCard"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The #settingsCard selector keeps the background and border off the widgets inside the card,
    // which a bare rule would also reach.
    setStyleSheet(QStringLiteral("QFrame#settingsCard { background: #1C1C22; border: 1px solid #26262E; border-radius: 14px; }"));
    column_->setContentsMargins(padding, padding, padding, padding);
    // No spacing, so rows and dividers touch; the rows bring their own margins of 14 and 10
    // pixels.
    column_->setSpacing(0);
}

// Appends at the current end of the column, so call it between adding one row and the next.
void SettingsCard::addDivider() {
    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("settingsDivider"));
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,16); border: none;"));
    column_->addWidget(line);
}

SettingsGroupView::SettingsGroupView(const QString& objectName, QWidget* trailing, QWidget* parent)
    : QWidget(parent), header_(new SectionHeader(QString(), trailing, this)), column_(new QVBoxLayout(this)) {
    setObjectName(objectName);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(8);
    column_->addWidget(header_);
}

void SettingsGroupView::setTitle(const QString& title) { header_->setTitle(title); }

// Cards appear below the header in the order of the calls, 8 pixels apart.
SettingsCard* SettingsGroupView::addCard(int padding) {
    auto* card = new SettingsCard(this, padding);
    column_->addWidget(card);
    return card;
}

SettingsListRow::SettingsListRow(QWidget* parent)
    : QWidget(parent), icon_(plainLabel(this)), title_(new DirectionLabel(this)), subtitle_(new DirectionLabel(this)),
      trailing_(new QHBoxLayout()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(14);
    icon_->setFixedSize(22, 22);
    // A hidden widget takes no room in the layout, so without an icon the texts start at 14 pixels
    // instead of 14 + 22 + 14 = 50.
    icon_->setVisible(false);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    title_->setObjectName(QStringLiteral("rowTitle"));
    title_->setWordWrap(true);
    subtitle_->setObjectName(QStringLiteral("rowSubtitle"));
    subtitle_->setProperty("role", QStringLiteral("secondary"));
    subtitle_->setWordWrap(true);
    subtitle_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    subtitle_->setVisible(false);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    // The stretch of 1 gives spare width to the texts, while the trailing controls stay at the
    // right edge.
    row->addLayout(texts, 1);
    trailing_->setSpacing(8);
    row->addLayout(trailing_);
}

void SettingsListRow::setIcon(const QIcon& icon) {
    icon_->setPixmap(icon.pixmap(22, 22));
    // A null icon hides the label again, which also gives its space back.
    icon_->setVisible(!icon.isNull());
}

void SettingsListRow::setTitle(const QString& title) { title_->setText(title); }

void SettingsListRow::setSubtitle(const QString& subtitle) {
    subtitle_->setText(subtitle);
    // An empty subtitle collapses the row to its title alone.
    subtitle_->setVisible(!subtitle.isEmpty());
}

SettingsSwitchRow::SettingsSwitchRow(QWidget* parent)
    : QWidget(parent), title_(plainLabel(this)), explanation_(plainLabel(this)), switch_(new ToggleSwitch(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(14);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    title_->setObjectName(QStringLiteral("rowTitle"));
    title_->setWordWrap(true);
    explanation_->setObjectName(QStringLiteral("rowSubtitle"));
    explanation_->setProperty("role", QStringLiteral("secondary"));
    explanation_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(explanation_);
    row->addLayout(texts, 1);
    switch_->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
}

// Unlike the subtitle of SettingsListRow, an empty explanation is not hidden here.
void SettingsSwitchRow::setTexts(const QString& title, const QString& explanation) {
    title_->setText(title);
    explanation_->setText(explanation);
    // The visible title is a separate label, so the switch needs the same words for screen
    // readers.
    switch_->setAccessibleName(title);
}

// The kind is matched exactly, including case; any value other than "text" or "tonal" gives a
// button with the default look.
QPushButton* settingsButton(const QString& kind, const QString& objectName, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    if (kind == QLatin1String("text")) {
        b->setProperty("flat", true);
    } else if (kind == QLatin1String("tonal")) {
        // When several states apply, the later rule wins: a disabled button under the pointer
        // stays grey, and focus changes only the border.
        b->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,77,109,40); border: none; color: #FF8FA3; }"
                                        "QPushButton:hover { background: rgba(255,77,109,64); }"
                                        "QPushButton:disabled { background: rgba(255,255,255,14); color: rgba(255,255,255,90); }"
                                        "QPushButton:focus { border: 2px solid rgba(255,255,255,230); }"));
    }
    return b;
}

}  // namespace cutloom
