#pragma once
// One row of the bulk reels dialog: a card holding the reel's optional title and its clip list in
// the clip-list text format, with the row's errors under it (the card's border turns to the error
// colour while there are any). The row owns its two fields; the dialog reads them through input().
//
// UI thread only.

#include "app/projects/bulk_reels.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;

namespace cutloom {

class BulkReelRow : public QFrame {
    Q_OBJECT
public:
    // `onRemove` none: the remove button is off (the dialog's only row). Every edit of either field
    // calls `onChanged`.
    BulkReelRow(int index, BulkReelInput input, QString defaultTitle, bool multipleSources, QStringList errors,
                std::function<void()> onRemove, std::function<void()> onChanged, QWidget* parent = nullptr);

    int index() const { return index_; }
    // The two fields as typed now.
    BulkReelInput input() const;
    const QStringList& errors() const { return errors_; }
    void setErrors(QStringList errors);
    // The hint of the title field: the title an untitled row gets.
    void setDefaultTitle(const QString& title);

    QLabel* rowLabel() const { return rowLabel_; }
    QLabel* titleFieldLabel() const { return titleLabel_; }
    QLineEdit* titleField() const { return title_; }
    QPlainTextEdit* textField() const { return text_; }
    QToolButton* removeButton() const { return remove_; }
    QList<QLabel*> errorLabels() const { return errorLabels_; }

    // The clip-list hint: a hook and two clips, the second from source 2 when there are several.
    static QString clipListSample(bool multipleSources);
    static constexpr int kMinTextLines = 3;
    static constexpr int kMaxTextLines = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void retranslate();
    void fitTextHeight();

    int index_;
    QStringList errors_;
    std::function<void()> onRemove_;
    std::function<void()> onChanged_;
    QLabel* rowLabel_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLineEdit* title_ = nullptr;
    QToolButton* remove_ = nullptr;
    QPlainTextEdit* text_ = nullptr;
    QVBoxLayout* errorBox_ = nullptr;
    QList<QLabel*> errorLabels_;
};

}  // namespace cutloom
