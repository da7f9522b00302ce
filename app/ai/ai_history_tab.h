#pragma once
// The history tab of a project's AI Studio: every request the application sent to the AI service
// for the project (the `generations` rows, newest first), with a header of their number and total
// estimated cost, and one painted row per request: the kind's glyph, the prompt on at most two
// lines, the model, tokens, cost and time, and the row's actions (copy the prompt, mark it as a
// favourite, show the generated file in the file manager while that file exists).
//
// The list follows projectGenerationsProvider: a favourite toggle writes the row and the table's
// change brings the new star; the tab never edits its rows itself. Painted rows in a list view keep
// hundreds of requests cheap. UI thread only.

#include "app/data/query_families.h"
#include "app/data/rows.h"

#include <QAbstractListModel>
#include <QFuture>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;

namespace cutloom {

class AsyncContent;
class EmptyStateView;
class ProviderContainer;

// The glyph name of a request's kind: "image" image_outlined, "video" movie_outlined, "tts"
// record_voice_over_outlined, "clips" content_cut, any other notes.
QString generationKindIcon(const QString& kind);
// "$" and the amount with exactly four decimals (rounded; never "-0.0000").
QString usdWithFourDecimals(double amount);
// The amounts summed and written as usdWithFourDecimals; rounded once, at the end.
QString totalCostText(const QList<GenerationRow>& rows);
// "model • in/out tokens • $cost • yyyy-MM-dd HH:mm" (local time), `tokensWord` the localised word.
QString generationSubtitle(const GenerationRow& row, const QString& tokensWord);

// The rows of the history list, as the provider gave them. Whether a row's output file exists is
// looked up when the rows arrive.
class GenerationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        SubtitleRole = Qt::UserRole + 1,
        IconNameRole,
        FavoriteRole,
        CanRevealRole,  // an output path is set and a file was there when the rows arrived
        IdRole,
        OutputPathRole,
    };

    explicit GenerationListModel(QObject* parent = nullptr);

    // Same ids in the same order: the rows are updated in place; otherwise the list is reset.
    void setRows(const QList<GenerationRow>& rows);
    const QList<GenerationRow>& rows() const { return rows_; }
    void setTokensWord(const QString& word);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<GenerationRow> rows_;
    QList<bool> canReveal_;
    QString tokensWord_;
};

class AiHistoryTab;

// Paints one request and answers clicks on its three buttons.
class GenerationRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Button { copy, favorite, reveal };

    explicit GenerationRowDelegate(AiHistoryTab* tab);

    // The button's square in a row drawn in `rowRect` (mirrored in a right-to-left view); an empty
    // rectangle for a reveal button the row does not have.
    static QRect buttonRect(const QRect& rowRect, Button button, bool canReveal, Qt::LayoutDirection direction);
    static int rowHeight(const QFont& font);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    std::optional<Button> buttonAt(const QStyleOptionViewItem& option, const QModelIndex& index, const QPoint& at) const;
    AiHistoryTab* tab_;
};

// The list itself: Ctrl+C copies the current row's prompt, Space toggles its favourite, Enter
// shows its file.
class GenerationListView : public QListView {
    Q_OBJECT
public:
    explicit GenerationListView(AiHistoryTab* tab, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    AiHistoryTab* tab_;
};

class AiHistoryTab : public QWidget {
    Q_OBJECT
public:
    // Shows a file in the file manager.
    using FileRevealer = std::function<QFuture<void>(const QString& path)>;

    // `reveal` defaults to openInFileExplorer.
    AiHistoryTab(ProviderContainer& container, Project project, FileRevealer reveal = {}, QWidget* parent = nullptr);

    // The actions of one row (by its index in the list).
    void copyPrompt(int row);
    // Stores the opposite of the row's favourite flag; a failure is an error notice.
    QFuture<bool> toggleFavorite(int row);
    QFuture<bool> reveal(int row);

    // The parts, for tests and screenshots.
    AsyncContent* content() const { return content_; }
    GenerationListModel* model() const { return model_; }
    // Null until the first rows arrived (and after a failed read, until rows arrive again).
    EmptyStateView* emptyView() const { return empty_; }
    QWidget* header() const { return header_; }
    QLabel* countLabel() const { return count_; }
    QLabel* totalLabel() const { return total_; }
    GenerationListView* listView() const { return list_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void onChanged();
    void buildDataView();
    void retranslate();

    ProviderContainer& container_;
    Project project_;
    FileRevealer reveal_;
    std::shared_ptr<QueryFamilies::Generations> query_;
    GenerationListModel* model_;
    AsyncContent* content_;
    QStackedWidget* data_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QWidget* rowsView_ = nullptr;
    QWidget* header_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* total_ = nullptr;
    GenerationListView* list_ = nullptr;
};

}  // namespace cutloom
