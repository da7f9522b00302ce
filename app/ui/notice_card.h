#pragma once
// A small framed notice around a child view: the tint (white without one) at 5 % opacity inside a
// 1-px border of the tint at 40 % (white at alpha 20/255 without one), corners of radius 12 and
// 14 px of room on every side. It keeps no state. UI thread only.

#include <QColor>
#include <QWidget>
#include <optional>

namespace cutloom {

class NoticeCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 12;
    static constexpr int kPadding = 14;

    explicit NoticeCard(QWidget* child, std::optional<QColor> tint = std::nullopt, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    const std::optional<QColor>& tint() const { return tint_; }
    QColor fillColour() const;
    QColor borderColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* child_;
    std::optional<QColor> tint_;
};

}  // namespace cutloom
