#pragma once
// The compact number box of the inspector panels (beside a slider, or for X and Y positions): it
// shows the value rounded to a whole number, the optional label and a space before it and the
// suffix after it, and takes typed numbers with a comma or a point as the decimal separator.
//
// What the user typed is read on Enter and when the box loses the focus: a number different from
// the current value is reported as typed (not rounded); the current value again reports nothing;
// anything else — letters, and also "inf", "nan" or "1e999", which number parsers take for an
// infinite or undefined value that the document could never save — puts the rounded current value
// back and reports nothing. The typed text stays until the host gives a different value while the
// box does not have the focus. UI thread only.

#include "app/core/shared_functions.h"

#include <QString>

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace cutloom {


// The number in `text` with "," or "." as the decimal separator, surrounding blanks ignored, read
// the same in every locale; none when the text is not a finite number.
std::optional<double> parseDecimalText(const QString& text);

class DecimalField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxWidth = 56;

    DecimalField(double value, std::function<void(double)> onChanged, const QString& label = QString(),
                 const QString& suffix = QString(), QWidget* parent = nullptr);

    // The host's new value: shown rounded when it differs from the last one and the box does not
    // have the focus; while the user types, their text stays.
    void setValue(double value);
    double value() const { return value_; }
    QLineEdit* lineEdit() const { return edit_; }
    // Null when there is no label or suffix.
    QLabel* labelView() const { return label_; }
    QLabel* suffixView() const { return suffix_; }

    // Reads the typed text and applies it (what Enter and leaving the box do).
    void commit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double value_;
    std::function<void(double)> onChanged_;
    QLabel* label_ = nullptr;
    QLineEdit* edit_;
    QLabel* suffix_ = nullptr;
};

}  // namespace cutloom
