#pragma once
// Setting a field's text from code.

#include <QString>

class QLineEdit;
class QPlainTextEdit;

namespace cutloom {

// Replaces the whole content at once: no selection survives; listeners are told once.
void setFieldText(QLineEdit* field, const QString& text);
void setFieldText(QPlainTextEdit* field, const QString& text);

}  // namespace cutloom
