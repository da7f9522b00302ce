#pragma once
// TranscriptWordList: the segment rows of the transcript panel, painted rather than built from
// widgets: a two-hour transcript holds tens of thousands of words and the highlight moves several
// times a second. Word boxes are laid out once per width, clicks are hit-tested against them, and a
// change of the highlight or the selection repaints only the rows it touches. Right-to-left
// layouts mirror the rows (time on the right, edit button on the left). The words of a row read in
// the direction of their own text, whatever the page's: an English segment runs left to right on
// an Arabic page, from the row's left edge; inside a row, a run of words of the other script reads
// in its own direction.
//
// Keyboard: Left/Right select the word on that side (Shift extends), Space plays the selection,
// F2 edits the selected segment, Escape clears the selection. UI thread only.

#include "app/captions/transcript_panel_state.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRectF>
#include <vector>

class QVariantAnimation;

namespace cutloom {

class TranscriptWordList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TranscriptWordList(TranscriptPanelState* state, QWidget* parent = nullptr);

    // The word under a point of the viewport, -1 when none.
    int wordAt(const QPoint& viewportPoint) const;
    // The box of a word and the rectangles of a row's time label, words and edit button, in
    // viewport coordinates (mirrored in right-to-left layouts).
    QRect wordRect(int index) const;
    QRect rowRect(int segment) const;
    QRect timeRect(int segment) const;
    QRect editButtonRect(int segment) const;
    // Brings the row of the word to 30 % of the viewport's height (200 ms animation).
    void scrollToWord(int index);
    // The field of the edited row, null while nothing is edited.
    QPlainTextEdit* editor() const { return editor_; }
    // How many rows were painted since the last call (for checks of what a change repaints).
    int takePaintedRows() { return std::exchange(paintedRows_, 0); }

Q_SIGNALS:
    // A word was clicked (Shift held or not); the panel runs the selection.
    void wordClicked(int index, bool shift);
    // The edited row's text was submitted (Enter) or left (focus moved elsewhere).
    void editSubmitted(int segment, const QString& text);
    void playSelectionRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void measureWords();
    void layoutRows();
    void updateScrollBar();
    void updateWordRow(int index);
    void updateRows(int firstWord, int lastWord);
    void onEditChanged(std::optional<int> previous, std::optional<int> current);
    void placeEditor();
    QRect mirrored(const QRectF& content) const;
    int rowAtY(qreal contentY) const;
    qreal lineHeight() const;
    qreal wordsLeft() const;
    qreal wordsRight() const;
    void retranslate();

    TranscriptPanelState* state_;
    std::vector<qreal> wordWidths_;
    std::vector<QRectF> wordBoxes_;  // content coordinates, left-to-right
    std::vector<qreal> rowTops_;     // one more than rows: the last is the content height
    std::vector<bool> rowRightToLeft_;   // the direction each row's text reads in
    std::vector<bool> wordRightToLeft_;  // the direction each word is drawn in (its punctuation's side)
    int layoutWidth_ = -1;
    int paintedRows_ = 0;
    QPointer<QPlainTextEdit> editor_;
    QPointer<QLabel> editorHelp_;
    QVariantAnimation* scrollAnimation_;
    QString editTip_;
};

}  // namespace cutloom
