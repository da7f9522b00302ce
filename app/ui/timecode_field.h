#pragma once
// A one-line time entry: shows a time as 01:05.250, commits on Enter or when it loses the focus,
// shows why a typed text is no time under itself and keeps the typed text when the text is no time.

#include "app/core/timecode.h"

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;

namespace cutloom {

// readTimecode, raising ValidationFailure with the catalogue's message of the reason, naming the
// trimmed text, when it is refused: invalid time format, seconds must be under 60, or minutes must
// be under 60.
qint64 parseTimecode(const QString& text);

class TimecodeField : public QWidget {
    Q_OBJECT
public:
    TimecodeField(const QString& label, qint64 valueMs, std::function<void(qint64)> onChanged,
                  QWidget* parent = nullptr);

    qint64 value() const { return valueMs_; }
    // A new value from outside: the text follows unless the user is typing in the field.
    void setValue(qint64 valueMs);
    void setLabel(const QString& label);

    QLineEdit* field() const { return field_; }
    // The current error text; empty while the text is a valid time.
    QString errorText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void commit();

    qint64 valueMs_;
    std::function<void(qint64)> onChanged_;
    QLabel* label_;
    QLineEdit* field_;
    QLabel* error_;
    QString rejectedText_;  // the text the error names, so it can be re-read in another language
    TimecodeRefusal refusal_ = TimecodeRefusal::notATime;  // and why it was refused
};

}  // namespace cutloom
