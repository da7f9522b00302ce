#pragma once
// The actions row at the foot of a form dialog: a flat Cancel that rejects the dialog, then the
// filled confirm button, both at the end of the line (the left end in right-to-left). The caller
// names, labels and connects the confirm button. UI thread.

class QBoxLayout;
class QDialog;
class QPushButton;

namespace cutloom {

struct DialogButtons {
    QPushButton* cancel;
    QPushButton* confirm;
};

DialogButtons addDialogButtons(QDialog* dialog, QBoxLayout* column, const char* confirmName);

}  // namespace cutloom
