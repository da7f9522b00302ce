#pragma once
// The views of an AI-proposed reel and of a generated text: the suggestion card (title, score and
// length tags, source line, hook text, the hook and clip ranges, the reason and the actions) and the
// copyable text tile (a label, the selectable text and a copy button).

#include "app/ai/reel_picking.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace cutloom {

class LineClampLabel;
class TagChip;

// The hook's length plus every clip's length, in milliseconds.
qint64 suggestionTotalMs(const ReelSuggestion& suggestion);
// Green from 75, amber from 50 to 74; an invalid colour below 50 (the tag's own neutral look).
QColor suggestionScoreColour(int score);

struct ReelSuggestionCardActions {
    std::function<void()> play;
    // Present when the card picks into an existing reel: false appends, true replaces.
    std::function<void(bool replace)> pick;
    std::function<void()> save, saveAndOpen, dismiss;
};

class ReelSuggestionCard : public QWidget {
    Q_OBJECT
public:
    ReelSuggestionCard(ReelSuggestion suggestion, std::optional<QString> sourceLine, std::function<void()> play,
                       std::function<void(bool replace)> pick, std::function<void()> save,
                       std::function<void()> saveAndOpen, std::function<void()> dismiss, QWidget* parent = nullptr);
    ReelSuggestionCard(ReelSuggestion suggestion, std::optional<QString> sourceLine, ReelSuggestionCardActions actions,
                       QWidget* parent = nullptr);

    const ReelSuggestion& suggestion() const { return suggestion_; }
    bool picks() const { return static_cast<bool>(actions_.pick); }

    TagChip* scoreTag() const { return score_; }
    TagChip* lengthTag() const { return length_; }
    // The hook tag first, then one tag per clip.
    const QList<TagChip*>& rangeTags() const { return ranges_; }
    QLabel* titleLabel() const { return title_; }
    LineClampLabel* sourceLabel() const { return source_; }  // null without a source line
    QLabel* hookTextLabel() const { return hookText_; }   // null when the hook text is empty
    QLabel* reasonLabel() const { return reason_; }
    QPushButton* playButton() const { return play_; }
    QPushButton* dismissButton() const { return dismiss_; }
    // Without a pick action: save and open, then save. With one: append, then replace.
    QPushButton* secondaryButton() const { return secondary_; }
    QPushButton* primaryButton() const { return primary_; }

    static const QColor& neutralTagColour();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Texts follow the catalogue of the scope the card is shown in.
    void showEvent(QShowEvent* event) override;

private:
    void refreshTexts();

    ReelSuggestion suggestion_;
    ReelSuggestionCardActions actions_;
    QLabel* title_;
    TagChip* score_;
    TagChip* length_;
    LineClampLabel* source_ = nullptr;
    QLabel* hookText_ = nullptr;
    QList<TagChip*> ranges_;
    QLabel* reason_;
    QPushButton* play_;
    QPushButton* dismiss_;
    QPushButton* secondary_;
    QPushButton* primary_;
};

class CopyableTextTile : public QWidget {
    Q_OBJECT
public:
    CopyableTextTile(const QString& label, const QString& text, QWidget* parent = nullptr);

    const QString& label() const { return label_; }
    const QString& text() const { return text_; }
    QLabel* textLabel() const { return textLabel_; }
    QToolButton* copyButton() const { return copy_; }
    // Puts the text on the clipboard and shows the notice naming the label.
    void copy();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshTexts();

    QString label_;
    QString text_;
    QLabel* textLabel_;
    QToolButton* copy_;
};

}  // namespace cutloom
