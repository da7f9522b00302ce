#pragma once
// The multi-line prompt field of the AI panels: as tall as its text, between a least and a most
// number of lines (scrolling beyond). UI thread.

class QPlainTextEdit;
class QWidget;

namespace cutloom {

QPlainTextEdit* makePromptField(int minLines, int maxLines, QWidget* parent);

}  // namespace cutloom
