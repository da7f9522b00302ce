/*
 * Edits one reel as a title and a clip list, and reports each edit to its owner through a
 * callback. The constructor fills the fields before it connects their signals, so the initial
 * values do not count as edits. Text changes and style changes both lead to fitTextHeight(), which
 * sizes the clip list to its content. The strings given to setErrors() drive both the labels under
 * the fields and the border drawn by paintEvent(). An event filter on the two fields handles Enter
 * in the title and late font changes in the clip list.
 */
#include "app/projects/bulk_reel_row.h"

#include "app/l10n/localizations.h"
#include "app/ui/plain_text.h"
#include "app/ui/section_card.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cutloom {

// The lines are the same in each interface language; just the last one differs, where "@2" is
// added for several sources.
QString BulkReelRow::clipListSample(bool multipleSources) {
    return QStringList{QStringLiteral("Hook 05:00 - 05:05"), QStringLiteral("Clip 1 01:12 - 01:40"),
                       multipleSources ? QStringLiteral("Clip 2 @2 03:02 - 03:30") : QStringLiteral("Clip 2 03:02 - 03:30")}
        .join(QLatin1Char('\n'));
}

BulkReelRow::BulkReelRow(int index, BulkReelInput input, QString defaultTitle, bool multipleSources, QStringList errors,
                         std::function<void()> onRemove, std::function<void()> onChanged, QWidget* parent)
    : QFrame(parent), index_(index), onRemove_(std::move(onRemove)), onChanged_(std::move(onChanged)) {
    // The index is fixed for the life of the row and is part of its object names, so a row that
    // moves to another position needs a new object.
    setObjectName(QStringLiteral("bulk-row-%1").arg(index));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout();
    header->setSpacing(10);
    rowLabel_ = plainLabel(this);
    rowLabel_->setObjectName(QStringLiteral("bulkRowLabel"));
    QFont strong = rowLabel_->font();
    strong.setWeight(QFont::DemiBold);
    rowLabel_->setFont(strong);
    header->addWidget(rowLabel_, 0, Qt::AlignBottom);
    auto* titleColumn = new QVBoxLayout();
    titleColumn->setSpacing(2);
    titleLabel_ = plainLabel(this);
    titleLabel_->setProperty("role", QStringLiteral("secondary"));
    titleLabel_->setStyleSheet(QStringLiteral("font-size: 12px;"));
    titleColumn->addWidget(titleLabel_);
    title_ = new QLineEdit(this);
    title_->setObjectName(QStringLiteral("bulk-title-%1").arg(index));
    title_->setText(input.title);
    title_->setPlaceholderText(defaultTitle);
    titleLabel_->setBuddy(title_);
    titleColumn->addWidget(title_);
    header->addLayout(titleColumn, 1);
    remove_ = new QToolButton(this);
    remove_->setObjectName(QStringLiteral("bulk-remove-%1").arg(index));
    remove_->setIcon(importGlyph(QStringLiteral("close"), QColor(255, 255, 255, 200)));
    remove_->setIconSize(QSize(16, 16));
    remove_->setAutoRaise(true);
    remove_->setCursor(Qt::PointingHandCursor);
    // An empty std::function converts to false, which turns the button off.
    remove_->setEnabled(static_cast<bool>(onRemove_));
    header->addWidget(remove_, 0, Qt::AlignBottom);
    column->addLayout(header);

    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("bulk-text-%1").arg(index));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    text_->setFont(mono);
    // The page's style sheet sets sizes; this one keeps the field's own family at 13 px.
    text_->setStyleSheet(QStringLiteral("font-family: \"%1\"; font-size: 13px;").arg(mono.family()));
    text_->setPlaceholderText(clipListSample(multipleSources));
    text_->setPlainText(input.text);
    // Tab moves on to the next control; the clip list never holds tabs.
    text_->setTabChangesFocus(true);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(text_);

    errorBox_ = new QVBoxLayout();
    errorBox_->setSpacing(2);
    column->addLayout(errorBox_);

    connect(remove_, &QToolButton::clicked, this, [this] {
        if (onRemove_) onRemove_();
    });
    connect(title_, &QLineEdit::textChanged, this, [this] {
        if (onChanged_) onChanged_();
    });
    // The height is fitted before the owner is told, so the callback already sees the row at its
    // new size.
    connect(text_, &QPlainTextEdit::textChanged, this, [this] {
        fitTextHeight();
        if (onChanged_) onChanged_();
    });
    title_->installEventFilter(this);
    text_->installEventFilter(this);
    // retranslate() needs the labels and buttons made above, and setErrors() needs errorBox_, so
    // these calls stay at the end.
    retranslate();
    fitTextHeight();
    setErrors(std::move(errors));
}

// Returns the text untrimmed. An empty title stays empty: the default title is just a placeholder
// and is not filled in here.
BulkReelInput BulkReelRow::input() const { return BulkReelInput{title_->text(), text_->toPlainText()}; }

void BulkReelRow::setErrors(QStringList errors) {
    errors_ = std::move(errors);
    // Deleting a label also takes it out of errorBox_. It happens at once, so old and new labels
    // never stand in the column together; an empty list simply leaves none.
    for (QLabel* label : errorLabels_) delete label;
    errorLabels_.clear();
    for (const QString& error : errors_) {
        auto* label = plainLabel(error, this);
        label->setObjectName(QStringLiteral("bulkRowError"));
        label->setWordWrap(true);
        // Characters such as "<" in an error are shown as they are and not read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(theme::error.name()));
        errorBox_->addWidget(label);
        errorLabels_ << label;
    }
    // The border depends on errors_, so the card is repainted even when no label was added.
    update();
}

void BulkReelRow::setDefaultTitle(const QString& title) { title_->setPlaceholderText(title); }

// Covers the row's own texts. The errors and the default title arrive as finished strings, so
// after a language change the owner has to pass them in again.
void BulkReelRow::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    rowLabel_->setText(l10n->reelLabel(index_ + 1));
    titleLabel_->setText(l10n->reelTitle());
    title_->setAccessibleName(l10n->reelTitle());
    remove_->setToolTip(l10n->removeRow());
    remove_->setAccessibleName(l10n->removeRow());
}

// With a line spacing of 16, a document margin of 4 and a frame of 1, the extra is 2 * 4 + 2 * 1 =
// 10. One line is raised to three and gives 3 * 16 + 10 + 2 = 60 px, five give 92, and twenty are
// held at eight, 140 px, and scroll.
void BulkReelRow::fitTextHeight() {
    // As many lines as the text has (wrapped lines count), within three and eight.
    const QFontMetrics metrics(text_->font());
    // The plain-text layout measures its document in lines.
    int lines = qMax(text_->document()->blockCount(), int(std::ceil(text_->document()->size().height())));
    lines = std::clamp(lines, kMinTextLines, kMaxTextLines);
    const int frame = 2 * int(std::ceil(text_->document()->documentMargin())) + 2 * text_->frameWidth();
    text_->setFixedHeight(lines * metrics.lineSpacing() + frame + 2);
}

void BulkReelRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme::surfaceHigh;
    fill.setAlphaF(0.30);
    p.setBrush(fill);
    if (errors_.isEmpty()) {
        p.setPen(Qt::NoPen);
    } else {
        QColor border = theme::error;
        border.setAlphaF(0.60);
        p.setPen(QPen(border, 1.5));
    }
    // The inset is half of the 1.5 px pen, which is centred on the outline; without it the outer
    // half of the border would be clipped at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
}

void BulkReelRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QFrame::changeEvent(event);
}

bool BulkReelRow::eventFilter(QObject* watched, QEvent* event) {
    // A filter sees the event before the field handles it, when the old font and frame still
    // apply. The queued call measures after the event has been dealt with, and Qt drops it if the
    // row is destroyed first.
    if (watched == text_ && (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange ||
                             event->type() == QEvent::FontChange)) {
        // The style sheet decides the frame and the font only when it is applied.
        QMetaObject::invokeMethod(this, &BulkReelRow::fitTextHeight, Qt::QueuedConnection);
    }
    if (watched == title_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the number pad carries KeypadModifier, so that one is masked out; Shift+Enter
        // or Ctrl+Enter passes through to the field.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Enter after the title goes on to the clip list; it never submits a half-typed row.
            text_->setFocus(Qt::TabFocusReason);
            // Consuming the key keeps it from the line edit and from the dialog, whose default
            // button would otherwise react to it.
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace cutloom
