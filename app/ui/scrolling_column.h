#pragma once
// A screen that scrolls as one column: `owner` is filled edge to edge by a frameless scroll area whose
// body resizes with it; the body's vertical layout is returned (its margins and spacing are the
// caller's), and the body itself is its parentWidget().

class QVBoxLayout;
class QWidget;

namespace cutloom {

QVBoxLayout* makeScrollingColumn(QWidget* owner);

}  // namespace cutloom
