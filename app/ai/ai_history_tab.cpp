/*
 * Shows a project's recorded AI requests as a painted list under a header with their number and
 * summed cost. Rows flow one way: the watched query reports a change, onChanged hands the rows to
 * the model, and the delegate paints them from the model's roles. Clicks found by the delegate and
 * keys caught by the list view end in the tab's copyPrompt, toggleFavorite and reveal, which check
 * the row index themselves. The header and list exist only between a good read and the next error,
 * so code that touches them must first know that data_ is set.
 */
#include "app/ai/ai_history_tab.h"

#include "app/core/provider_container.h"
#include "app/core/shared_functions.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/tools/tool_texts.h"
#include "app/ui/async_content.h"
#include "app/ui/dialogs.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QAbstractItemView>
#include <QClipboard>
#include <QCursor>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace cutloom {

QString generationKindIcon(const QString& kind) {
    if (kind == QLatin1String("image")) return QStringLiteral("image_outlined");
    if (kind == QLatin1String("video")) return QStringLiteral("movie_outlined");
    if (kind == QLatin1String("tts")) return QStringLiteral("record_voice_over_outlined");
    if (kind == QLatin1String("clips")) return QStringLiteral("content_cut");
    return QStringLiteral("notes");
}

QString usdWithFourDecimals(double amount) {
    // NaN and infinity are written as $0.0000.
    if (!std::isfinite(amount)) amount = 0;
    // Whole ten-thousandths first, so that a binary sum just below a half rounds as written.
    const double tenThousandths = std::round(amount * 10000.0 + (amount >= 0 ? 1e-7 : -1e-7));
    // The comparison also catches negative zero: -0.00001 becomes about -0.1, rounds to -0.0 and
    // is replaced by plain 0.0, so no minus sign is written.
    const double rounded = tenThousandths == 0 ? 0.0 : tenThousandths / 10000.0;
    return QLatin1Char('$') + QString::number(rounded, 'f', 4);
}

QString totalCostText(const QList<GenerationRow>& rows) {
    // Kahan summation keeps hundreds of small costs from drifting before the single rounding.
    double sum = 0;
    // The rounding error of the last addition, taken off the next cost before it is added.
    double carry = 0;
    for (const GenerationRow& row : rows) {
        const double y = row.costUsd - carry;
        const double t = sum + y;
        // The order of the brackets matters: t - sum is the part of y that reached the total, and
        // subtracting y leaves what was lost, with its sign turned. Simplified as algebra it would
        // be zero and the correction would vanish.
        carry = (t - sum) - y;
        sum = t;
    }
    return usdWithFourDecimals(sum);
}

QString generationSubtitle(const GenerationRow& row, const QString& tokensWord) {
    // The delegate's paint splits the subtitle at this exact separator in right-to-left views, so
    // both places must change together.
    static const QString dot = QStringLiteral(" \u2022 ");
    return row.model + dot + QString::number(row.inputTokens) + QLatin1Char('/') + QString::number(row.outputTokens) +
           QLatin1Char(' ') + tokensWord + dot + usdWithFourDecimals(row.costUsd) + dot +
           row.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// ---- The model -------------------------------------------------------------------------------------

GenerationListModel::GenerationListModel(QObject* parent) : QAbstractListModel(parent) {}

// Looks up each output file once, so that painting and hit testing read a stored flag and not the
// disk. A file created or deleted later is noticed at the next call.
void GenerationListModel::setRows(const QList<GenerationRow>& rows) {
    QList<bool> canReveal;
    canReveal.reserve(rows.size());
    for (const GenerationRow& row : rows) {
        canReveal.append(row.outputPath && !row.outputPath->isEmpty() && QFileInfo(*row.outputPath).isFile());
    }
    bool sameIds = rows.size() == rows_.size();
    // Stops at the first different id. Lists of different length skip the loop, which keeps
    // rows_[i] in range.
    for (qsizetype i = 0; sameIds && i < rows.size(); ++i) sameIds = rows[i].id == rows_[i].id;
    // Updating in place keeps the view's current row, which the keyboard actions work on; a model
    // reset clears it. A change of only the favourite flag takes this way.
    if (sameIds) {
        rows_ = rows;
        canReveal_ = canReveal;
        // An empty list has no first or last index to report.
        if (!rows_.isEmpty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
        return;
    }
    beginResetModel();
    rows_ = rows;
    canReveal_ = canReveal;
    endResetModel();
}

void GenerationListModel::setTokensWord(const QString& word) {
    // retranslate calls this often, mostly with the same word; returning early spares the view a
    // needless update.
    if (word == tokensWord_) return;
    tokensWord_ = word;
    if (!rows_.isEmpty()) Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1), {SubtitleRole});
}

// The list is flat: a valid parent is itself a row, and rows have no children.
int GenerationListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant GenerationListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const GenerationRow& row = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.prompt;
    case SubtitleRole:
        return generationSubtitle(row, tokensWord_);
    case IconNameRole:
        return generationKindIcon(row.kind);
    case FavoriteRole:
        return row.favorite;
    case CanRevealRole:
        return canReveal_.value(index.row());
    case IdRole:
        return row.id;
    case OutputPathRole:
        return row.outputPath.value_or(QString());
    default:
        return {};
    }
}

// ---- The painted row -------------------------------------------------------------------------------

namespace {

// Pixel sizes shared by rowHeight, buttonRect and paint, so a change here moves the drawing and
// the click areas together.
constexpr int kPadH = 16;
constexpr int kPadV = 12;
constexpr int kLeading = 36;
constexpr int kButton = 32;
constexpr int kButtonIcon = 18;

QFont titleFont(const QFont& base) {
    QFont f = base;
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont subtitleFont(const QFont& base) {
    QFont f = base;
    // pointSizeF is -1 for a font set in pixels, and then 9 points are used. A 10-point base gives
    // 8.8.
    f.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.88 : 9);
    return f;
}

// The text in at most two lines as it wraps at `width`, the second cut with an ellipsis.
QStringList twoLines(const QString& text, const QFont& font, int width) {
    // Line breaks in the prompt become spaces, so the two lines are filled by width alone.
    const QString flat = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFontMetrics metrics(font);
    QTextLayout layout(flat, font);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The second line is given all the remaining text, not only what would wrap into it;
        // otherwise it would fit and elidedText would add no ellipsis.
        if (lines.size() == 1) {
            lines << metrics.elidedText(flat.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

}  // namespace

GenerationRowDelegate::GenerationRowDelegate(AiHistoryTab* tab) : QStyledItemDelegate(tab), tab_(tab) {}

// Room for two title lines is kept even when a prompt needs one, so the height depends on the font
// alone. With line spacings of 18 and 15 it is max(36, 36 + 4 + 15) + 24 = 79 pixels.
int GenerationRowDelegate::rowHeight(const QFont& font) {
    const int title = QFontMetrics(titleFont(font)).lineSpacing() * 2;
    const int subtitle = QFontMetrics(subtitleFont(font)).lineSpacing();
    return qMax(kLeading, title + 4 + subtitle) + 2 * kPadV;
}

QRect GenerationRowDelegate::buttonRect(const QRect& rowRect, Button button, bool canReveal,
                                        Qt::LayoutDirection direction) {
    // From the end of the row backwards: reveal (when there is one), favourite, copy.
    int slot = 0;
    switch (button) {
    case Button::reveal:
        // The empty rectangle contains no point, so buttonAt passes over it and paint draws
        // nothing for it.
        if (!canReveal) return {};
        slot = 0;
        break;
    case Button::favorite:
        slot = canReveal ? 1 : 0;
        break;
    case Button::copy:
        slot = canReveal ? 2 : 1;
        break;
    }
    // QRect::right() is the last pixel inside, hence the + 1. In a row 600 wide starting at 0,
    // slot 0 covers x 552 to 583 and slot 1 covers 518 to 549, with 2 pixels between them.
    const int right = rowRect.right() - kPadH + 1 - slot * (kButton + 2);
    const QRect logical(right - kButton, rowRect.top() + (rowRect.height() - kButton) / 2, kButton, kButton);
    // Worked out for left to right, then mirrored inside the row when the view runs right to left.
    return QStyle::visualRect(direction, rowRect, logical);
}

QSize GenerationRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), rowHeight(option.font));
}

void GenerationRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect;
    const Qt::LayoutDirection dir = option.direction;
    const bool canReveal = index.data(GenerationListModel::CanRevealRole).toBool();
    const bool favorite = index.data(GenerationListModel::FavoriteRole).toBool();

    // The card is smaller than its row, which leaves 6 pixels between neighbouring cards. Buttons
    // and texts are placed from the full row, not from the card.
    const QRect card = row.adjusted(8, 3, -8, -3);
    p->setPen(Qt::NoPen);
    QColor fill = theme::surfaceHigh;
    if (option.state & QStyle::State_MouseOver) fill = fill.lighter(118);
    p->setBrush(fill);
    p->drawRoundedRect(QRectF(card), 10, 10);
    if (option.state & QStyle::State_HasFocus) {
        theme::paintFocusRing(*p, QRectF(card), 10);
    }

    // Leading glyph of the kind in a round well.
    const QRect leading = QStyle::visualRect(
        dir, row, QRect(row.left() + kPadH, row.top() + (row.height() - kLeading) / 2, kLeading, kLeading));
    p->setBrush(QColor(255, 255, 255, 14));
    p->drawEllipse(QRectF(leading));
    const QIcon glyph = shellIcon(index.data(GenerationListModel::IconNameRole).toString(), theme::blue);
    glyph.paint(p, leading.adjusted(8, 8, -8, -8));

    // Trailing buttons.
    QPoint mouse(-1, -1);
    // The option tells only that the mouse is over the row, so the button under it is found from
    // the cursor position. Without a view the point stays at (-1, -1).
    if (auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) {
        mouse = view->viewport()->mapFromGlobal(QCursor::pos());
    }
    const auto drawButton = [&](Button which, const QIcon& icon) {
        const QRect r = buttonRect(row, which, canReveal, dir);
        if (r.isEmpty()) return;
        if (r.contains(mouse)) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(255, 255, 255, 24));
            p->drawEllipse(QRectF(r));
        }
        // (32 - 18) / 2 = 7 pixels on each side centre the icon in its square.
        const int inset = (kButton - kButtonIcon) / 2;
        icon.paint(p, r.adjusted(inset, inset, -inset, -inset));
    };
    drawButton(Button::copy, shellIcon(QStringLiteral("content_copy"), QColor(255, 255, 255, 200)));
    drawButton(Button::favorite, favorite ? shellIcon(QStringLiteral("star"), theme::amber, true)
                                          : shellIcon(QStringLiteral("star_border"), QColor(255, 255, 255, 200)));
    drawButton(Button::reveal, shellIcon(QStringLiteral("folder_open"), QColor(255, 255, 255, 200)));

    // Texts between the glyph and the buttons.
    // Laid out left to right, then mirrored with the row.
    const int textStart = row.left() + kPadH + kLeading + 12;
    // Measured left to right even in a mirrored row, because the text rectangles go through
    // visualRect below; mirroring here as well would turn them twice.
    const int textEnd = buttonRect(row, Button::copy, canReveal, Qt::LeftToRight).left() - 8;
    const QFont tf = titleFont(option.font);
    const QFont sf = subtitleFont(option.font);
    // Keeps the width positive when the view is too narrow to hold both the glyph and the buttons.
    const int width = qMax(10, textEnd - textStart);
    const QStringList lines = twoLines(index.data(Qt::DisplayRole).toString(), tf, width);
    const int titleLs = QFontMetrics(tf).lineSpacing();
    const int subLs = QFontMetrics(sf).lineSpacing();
    // Counts the lines really used, so a prompt of one line is centred with its subtitle in a row
    // tall enough for two.
    const int block = int(lines.size()) * titleLs + 4 + subLs;
    int y = row.top() + (row.height() - block) / 2;
    // The side is already chosen from the view's direction; AlignAbsolute stops Qt from swapping
    // left and right once more.
    const int align = Qt::AlignVCenter | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    p->setPen(Qt::white);
    p->setFont(tf);
    for (const QString& line : lines) {
        const QRect r = QStyle::visualRect(dir, row, QRect(textStart, y, width, titleLs));
        p->drawText(r, align, line);
        y += titleLs;
    }
    y += 4;
    p->setFont(sf);
    p->setPen(theme::secondaryText);
    QString subtitle = index.data(GenerationListModel::SubtitleRole).toString();
    if (dir == Qt::RightToLeft) {
        // Each part keeps its own direction: a date or "$0.0100" in a right-to-left line would
        // otherwise be turned round ("02-01-2025", "0.0100$").
        QStringList parts = subtitle.split(QStringLiteral(" \u2022 "));
        // U+2068 opens and U+2069 closes a Unicode isolate whose direction follows its own first
        // strong character.
        for (QString& part : parts) part = QChar(0x2068) + part + QChar(0x2069);
        subtitle = parts.join(QStringLiteral(" \u2022 "));
    }
    const QRect subRect = QStyle::visualRect(dir, row, QRect(textStart, y, width, subLs));
    p->drawText(subRect, align, QFontMetrics(sf).elidedText(subtitle, Qt::ElideRight, width));
    p->restore();
}

// Asks the same buttonRect that paint uses, so clicks and tooltips match what is drawn. The gaps
// between the buttons belong to none.
std::optional<GenerationRowDelegate::Button> GenerationRowDelegate::buttonAt(const QStyleOptionViewItem& option,
                                                                             const QModelIndex& index,
                                                                             const QPoint& at) const {
    const bool canReveal = index.data(GenerationListModel::CanRevealRole).toBool();
    for (Button b : {Button::copy, Button::favorite, Button::reveal}) {
        if (buttonRect(option.rect, b, canReveal, option.direction).contains(at)) return b;
    }
    return std::nullopt;
}

// Consumes only a left-button release over one of the buttons. The action gets the row number, and
// the tab looks the row up in the model again.
bool GenerationRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const auto button = buttonAt(option, index, mouse->position().toPoint());
        if (!button) return false;
        switch (*button) {
        case Button::copy:
            tab_->copyPrompt(index.row());
            break;
        case Button::favorite:
            tab_->toggleFavorite(index.row());
            break;
        case Button::reveal:
            tab_->reveal(index.row());
            break;
        }
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        // The hovered button's highlight.
        if (auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) view->viewport()->update(option.rect);
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool GenerationRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const auto button = buttonAt(option, index, event->pos());
    const auto l10n = AppLocalizations::of(view);
    QString text;
    // An empty optional equals none of the three buttons, so away from them the text stays empty
    // and a tooltip still open is hidden.
    if (button == Button::copy) text = l10n->copyPrompt();
    if (button == Button::favorite) text = l10n->favoritePrompt();
    if (button == Button::reveal) text = l10n->revealFileIn(tooltexts::fileManagerName(*l10n));
    if (text.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), text, view->viewport(), buttonRect(option.rect, *button, true, option.direction));
    return true;
}

// ---- The list view ---------------------------------------------------------------------------------

GenerationListView::GenerationListView(AiHistoryTab* tab, QWidget* parent) : QListView(parent), tab_(tab) {
    setObjectName(QStringLiteral("generationList"));
    // Without tracking, moves arrive only while a mouse button is held, and the delegate could not
    // repaint the highlight as the mouse passes over.
    setMouseTracking(true);
    // Lets the view take one size hint for all rows. This holds as long as rowHeight does not look
    // at a row's content.
    setUniformItemSizes(true);
    // Keys act on the current index, so no selection is needed.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
}

// Works on the current row. Keys not handled here, such as the arrows, go on to QListView, which
// moves the current index.
void GenerationListView::keyPressEvent(QKeyEvent* event) {
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    if (row >= 0) {
        if (event->matches(QKeySequence::Copy)) {
            tab_->copyPrompt(row);
            return;
        }
        // Space with a modifier is left to the base class.
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
            tab_->toggleFavorite(row);
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            // Enter is consumed even when the row has no file to show. The flag is tested here
            // because reveal itself checks only for a path.
            if (model()->index(row, 0).data(GenerationListModel::CanRevealRole).toBool()) tab_->reveal(row);
            return;
        }
    }
    QListView::keyPressEvent(event);
}

// ---- The tab ---------------------------------------------------------------------------------------

AiHistoryTab::AiHistoryTab(ProviderContainer& container, Project project, FileRevealer reveal, QWidget* parent)
    : QWidget(parent),
      container_(container),
      project_(std::move(project)),
      reveal_(reveal ? std::move(reveal) : FileRevealer([](const QString& path) { return openInFileExplorer(path); })),
      model_(new GenerationListModel(this)),
      content_(new AsyncContent(this)) {
    setObjectName(QStringLiteral("aiHistoryTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    query_ = projectGenerationsProvider(container_, project_.id);
    connect(query_.get(), &WatchedQueryBase::changed, this, &AiHistoryTab::onChanged);
    retranslate();
    // A query that already holds rows or an error need not signal again, so its state is taken
    // once by hand after connecting.
    onChanged();
}

void AiHistoryTab::buildDataView() {
    data_ = new QStackedWidget;
    empty_ = new EmptyStateView(shellIcon(QStringLiteral("history")), QString());
    data_->addWidget(empty_);

    rowsView_ = new QWidget;
    auto* column = new QVBoxLayout(rowsView_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_ = new QWidget;
    header_->setObjectName(QStringLiteral("historyHeader"));
    auto* head = new QHBoxLayout(header_);
    head->setContentsMargins(12, 12, 12, 12);
    count_ = plainLabel();
    count_->setObjectName(QStringLiteral("historyCount"));
    count_->setStyleSheet(QStringLiteral("font-weight: 600;"));
    total_ = plainLabel();
    total_->setObjectName(QStringLiteral("historyTotal"));
    total_->setProperty("role", QStringLiteral("secondary"));
    head->addWidget(count_);
    head->addStretch(1);
    head->addWidget(total_);
    column->addWidget(header_);
    list_ = new GenerationListView(this);
    list_->setItemDelegate(new GenerationRowDelegate(this));
    // The model is a child of the tab and the view does not own it, so it outlives a list dropped
    // after an error and serves the next one.
    list_->setModel(model_);
    column->addWidget(list_, 1);
    data_->addWidget(rowsView_);
    content_->setData(data_);
}

void AiHistoryTab::onChanged() {
    // Tested before the value, so an error is shown even if the query also has rows.
    if (query_->hasError()) {
        // The error view takes the place of the rows; the next good read builds them again.
        content_->setError(query_->error());
        // With data_ null, retranslate leaves the widgets alone and the next good read calls
        // buildDataView. The other pointers are cleared with it so that the accessors return null.
        data_ = nullptr;
        empty_ = nullptr;
        rowsView_ = nullptr;
        header_ = nullptr;
        count_ = total_ = nullptr;
        list_ = nullptr;
        return;
    }
    if (!query_->hasValue()) {
        content_->setLoading();
        return;
    }
    if (!data_) buildDataView();
    // The model is filled first, because both the page chosen below and the header texts from
    // retranslate are read from it.
    model_->setRows(*query_->value());
    // An empty result shows the placeholder page in place of a header that counts zero.
    data_->setCurrentWidget(model_->rows().isEmpty() ? empty_ : rowsView_);
    retranslate();
}

void AiHistoryTab::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    model_->setTokensWord(l10n->tokens());
    // The constructor calls this before any rows have come; until then only the model's word can
    // be set.
    if (!data_) return;
    empty_->setTitle(l10n->noAIHistoryYet());
    count_->setText(l10n->generationsCount(model_->rowCount()));
    // The amount reads left to right inside a right-to-left sentence ("$0.0115", not "0.0115$").
    const QString total = totalCostText(model_->rows());
    // U+2066 forces left to right, while the U+2068 used in paint lets each part decide. Without
    // right-to-left layout the amount goes in bare.
    total_->setText(l10n->totalEstimatedCost(isRightToLeft() ? QChar(0x2066) + total + QChar(0x2069) : total));
    // setTokensWord reports nothing when the word is the same, so the rows are repainted here in
    // any case.
    list_->viewport()->update();
}

void AiHistoryTab::changeEvent(QEvent* event) {
    // A new parent counts too, because the texts are looked up through this widget and its
    // surroundings may have another language.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::LayoutDirectionChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void AiHistoryTab::showEvent(QShowEvent* event) {
    // Shown, it is in its page and reads the page's language.
    retranslate();
    QWidget::showEvent(event);
}

// Copies the whole prompt with its line breaks, not the two shortened lines on screen. An index
// outside the list does nothing.
void AiHistoryTab::copyPrompt(int row) {
    if (row < 0 || row >= model_->rowCount()) return;
    QGuiApplication::clipboard()->setText(model_->rows()[row].prompt);
}

// An index outside the list gives a finished false, and nothing is written.
QFuture<bool> AiHistoryTab::toggleFavorite(int row) {
    if (row < 0 || row >= model_->rowCount()) return QtFuture::makeReadyFuture(false);
    const GenerationRow& generation = model_->rows()[row];
    auto repository = container_.read(generationsRepositoryProvider);
    // Copied out of the row, because setRows replaces the list that `generation` refers to, and
    // the write may still be running then.
    const QString id = generation.id;
    const bool favorite = !generation.favorite;
    // The star changes when the table's change comes back through the provider.
    return runWithErrorNotice(this, [repository, id, favorite] {
        // The empty continuation drops the qint64 result, leaving a QFuture<void> like the one
        // reveal passes on.
        return repository->setFavorite(id, favorite).then([](qint64) {});
    });
}

// Gives a finished false for a bad index or a row without a path. Whether the file exists is not
// asked again here; the button and the Enter key rely on the flag stored by setRows.
QFuture<bool> AiHistoryTab::reveal(int row) {
    if (row < 0 || row >= model_->rowCount()) return QtFuture::makeReadyFuture(false);
    const QString path = model_->rows()[row].outputPath.value_or(QString());
    if (path.isEmpty()) return QtFuture::makeReadyFuture(false);
    // Copied so that the lambda holds all it needs and does not reach back into the tab.
    FileRevealer revealer = reveal_;
    return runWithErrorNotice(this, [revealer, path] { return revealer(path); });
}

}  // namespace cutloom
