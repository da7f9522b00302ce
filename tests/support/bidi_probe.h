#pragma once
// Where pieces of a text stand once the Unicode bidirectional algorithm has laid it out on one line,
// as a label of the given direction shows it: for checks that a date still reads before its time.

#include <QFont>
#include <QString>
#include <QTextLayout>

namespace cutloom::test {

// The horizontal middle of the first occurrence of `piece` (two characters or more) in `text`, from
// the line's left edge; -1 when the piece does not occur.
inline qreal middleOf(const QString& text, const QString& piece, Qt::LayoutDirection direction) {
    const qsizetype at = text.indexOf(piece);
    if (at < 0) return -1;
    QTextLayout layout(text, QFont());
    QTextOption option;
    option.setTextDirection(direction);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    // The cursor positions inside the piece: at its ends a position may stand at the edge of the
    // neighbouring run instead.
    if (piece.size() < 2) return (line.cursorToX(int(at)) + line.cursorToX(int(at + piece.size()))) / 2;
    qreal sum = 0;
    for (qsizetype p = at + 1; p < at + piece.size(); ++p) sum += line.cursorToX(int(p));
    return sum / qreal(piece.size() - 1);
}

// The text without its directional isolates (U+2066 … U+2069), as a reader sees its letters.
inline QString withoutIsolates(QString text) {
    text.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    return text;
}

// Whether `first` is shown left of `second` in `text`.
inline bool standsLeftOf(const QString& text, const QString& first, const QString& second,
                         Qt::LayoutDirection direction) {
    const qreal a = middleOf(text, first, direction);
    const qreal b = middleOf(text, second, direction);
    return a >= 0 && b >= 0 && a < b;
}

}  // namespace cutloom::test
