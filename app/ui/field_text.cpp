/*
 * Replaces a field's text with its signals blocked, then emits textChanged by hand, so listeners
 * hear once, after the selection or cursor has settled.
 */
#include "app/ui/field_text.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace cutloom {

void setFieldText(QLineEdit* field, const QString& text) {
    if (field == nullptr) {
        return;
    }
    {
        const QSignalBlocker blocker(field);
        field->setText(text);
        field->deselect();
    }
    // Emitted even when the new text equals the old.
    Q_EMIT field->textChanged(text);
}

void setFieldText(QPlainTextEdit* field, const QString& text) {
    if (field == nullptr) {
        return;
    }
    {
        const QSignalBlocker blocker(field);
        field->setPlainText(text);
        field->moveCursor(QTextCursor::End);
    }
    Q_EMIT field->textChanged();
}

}  // namespace cutloom
