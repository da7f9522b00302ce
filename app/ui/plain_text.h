#pragma once
// Outside or typed text (a video's uploader, a Drive file's name, a project name from a backup, an
// error's text) is never markup. Qt's labels and tool tips guess: a text that looks like HTML is
// rendered as HTML, so "<img src=...>" would show a local picture. Labels made here and tool tips
// passed through plainToolTip always show their text as it is.

#include <QString>

class QLabel;
class QWidget;

namespace cutloom {

// A QLabel that shows its text as plain text, aligned by the page's reading direction (see
// alignByPage).
QLabel* plainLabel(const QString& text = QString(), QWidget* parent = nullptr);
QLabel* plainLabel(QWidget* parent);

// Qt aligns a label by its own text's direction: an English line or a number on an Arabic page sat
// at the left, away from the page's other lines. A label given here keeps its leading alignment at
// the page's reading side, also when the page's direction changes; an alignment its owner chose
// (centred, trailing) stays as it is. Its text reads in the page's direction too, whatever script it
// begins with (a line that starts with a Latin name ends at the left of an Arabic page); text() stays
// as it was given.
void alignByPage(QLabel* label);

// A tool tip that shows `text` as it is: unchanged when Qt would show it as plain text anyway,
// else escaped into a paragraph of its own (line breaks kept).
QString plainToolTip(const QString& text);

// `text` to show in a label that wraps, a path in it ("docs/setup/google-oauth.md", "/home/a/b.mp4")
// kept on one line: a word joiner (U+2060, invisible) follows each "/", "-", "." and "_" inside a
// word that holds a "/", where the line breaker would otherwise take the chance to break. Other
// words, and a text without a path, stay as they are.
QString unbrokenPaths(const QString& text);

// A catalogue text as a button's label: its "&" is a letter ("Stop & add"), not the mark of a
// keyboard shortcut that would hide it and underline the next character.
QString buttonText(const QString& text);

}  // namespace cutloom
