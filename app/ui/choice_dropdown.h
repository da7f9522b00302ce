#pragma once
// A labelled choice: a pill button with an icon, the current value's label and a drop-down arrow,
// whose menu lists every value (checkable, the current one checked) under the button. Values are
// QVariants; makeChoiceDropdown wraps a typed list and callback.

#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <utility>

class QMenu;

namespace cutloom {

class ChoiceDropdown : public QWidget {
    Q_OBJECT
public:
    ChoiceDropdown(const QIcon& icon, const QString& tooltip, QList<std::pair<QVariant, QString>> entries,
                   QVariant current, std::function<void(const QVariant&)> onSelect, QWidget* parent = nullptr);

    // New values (in display order) and the current one; the menu is rebuilt.
    void setEntries(QList<std::pair<QVariant, QString>> entries, QVariant current);
    void setTooltipText(const QString& tooltip);
    // The label of the current value; empty when the current value is not among the entries.
    QString currentLabel() const;
    // The label as the face draws it: whole up to kMaxLabelWidth, cut with an ellipsis past it.
    QString shownLabel() const;
    const QVariant& currentValue() const { return current_; }
    QMenu* menu() const { return menu_; }
    // Opens the menu under the button (as a click, Enter or Space does).
    void openMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int kMaxLabelWidth = 150;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void rebuildMenu();
    QFont labelFont() const;
    // The face's room for the label: the label's width in whole pixels, rounded up (a width rounded
    // down would leave the last letter no room), at most kMaxLabelWidth.
    int labelWidth() const;

    QIcon icon_;
    QList<std::pair<QVariant, QString>> entries_;
    QVariant current_;
    std::function<void(const QVariant&)> onSelect_;
    QMenu* menu_;
    bool hovered_ = false;
};

template <class T>
ChoiceDropdown* makeChoiceDropdown(const QIcon& icon, const QString& tooltip, const QList<std::pair<T, QString>>& entries,
                                   T current, std::function<void(T)> onSelect, QWidget* parent = nullptr) {
    QList<std::pair<QVariant, QString>> wrapped;
    wrapped.reserve(entries.size());
    for (const auto& [value, label] : entries) {
        wrapped.append({QVariant::fromValue(value), label});
    }
    std::function<void(const QVariant&)> unwrap;
    if (onSelect) {
        unwrap = [onSelect = std::move(onSelect)](const QVariant& value) { onSelect(value.value<T>()); };
    }
    return new ChoiceDropdown(icon, tooltip, std::move(wrapped), QVariant::fromValue(current), std::move(unwrap), parent);
}

}  // namespace cutloom
