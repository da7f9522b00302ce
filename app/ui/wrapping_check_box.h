#pragma once
// A check box whose label wraps onto more lines at the width its layout gives it, instead of running
// past its edge: a long label (a wordy language, a narrow dialog) shows whole. One line high while
// the label fits; the indicator stays at the first line, on the reading side.

#include <QCheckBox>

namespace cutloom {

class WrappingCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit WrappingCheckBox(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    // Where the label goes in a box of `width` (the style's place for it, mirrored as the page is).
    QRect labelRect(int width) const;
    int labelHeight(int labelWidth) const;
};

}  // namespace cutloom
