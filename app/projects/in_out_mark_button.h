#pragma once
// The in or out mark of the clipping workspace's player: an outlined button showing its label and,
// once a mark is set, the mark's time; while set, its border and text take the mark's colour.

#include <QChar>
#include <QColor>
#include <QPushButton>
#include <QString>
#include <functional>
#include <optional>

namespace cutloom {

class InOutMarkButton : public QPushButton {
    Q_OBJECT
public:
    InOutMarkButton(const QString& label, QChar keyLetter, std::optional<qint64> markMs, QColor colour,
                    std::function<void()> onPress, QWidget* parent = nullptr);

    void setMark(std::optional<qint64> markMs);
    void setLabel(const QString& label);
    const std::optional<qint64>& mark() const { return markMs_; }
    const QString& label() const { return label_; }
    QChar keyLetter() const { return keyLetter_; }
    const QColor& colour() const { return colour_; }

protected:
    void changeEvent(QEvent* event) override;
    // The tool tip follows the catalogue of the scope the button is shown in.
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    QString label_;
    QChar keyLetter_;
    std::optional<qint64> markMs_;
    QColor colour_;
    std::function<void()> onPress_;
};

}  // namespace cutloom
