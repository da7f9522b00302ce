#pragma once
// A one-line time entry: shows a time as 01:05.250, commits on Enter or when it loses the focus,
// shows the invalid-format message under itself and keeps the typed text when the text is no time.

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;

namespace cutloom {

// tryParseTimecode, raising ValidationFailure with the catalogue's message naming the text when it is refused.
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
};

}  // namespace cutloom
