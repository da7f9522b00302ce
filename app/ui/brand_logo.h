#pragma once
// The product logo: the brand mark (assets/brand/logo_mark.png) at a given size, optionally followed
// by the product name, "Clip" in white and "vane" in the accent pink run together as one word. The
// first-run stages and the brand views show it. UI thread.

#include <QFont>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace cutloom {

// Draws the brand mark into `target`: the shipped image when the assets folder has it, else the same
// drawing from its vector source. The navigation rail and BrandLogo share it.
void paintBrandMark(QPainter& painter, const QRectF& target);

class BrandLogo : public QWidget {
    Q_OBJECT
public:
    BrandLogo(double size, bool showName, QWidget* parent = nullptr);

    double logoSize() const { return size_; }
    bool showsName() const { return showName_; }
    // The name's font size in pixels (0.62 × size) and the space between the mark and the name
    // (0.3 × size); both 0 without the name.
    double nameFontSize() const { return showName_ ? 0.62 * size_ : 0.0; }
    double nameGap() const { return showName_ ? 0.3 * size_ : 0.0; }
    // The name's two words: the first one white, the second one pink.
    static QString nameFirstWord();
    static QString nameSecondWord();
    // Where the mark and the name stand (the name's box is empty without the name). Mirrored in a
    // right-to-left page: the mark on the right, the name to its left.
    QRectF markRect() const;
    QRectF nameRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont nameFont() const;
    double nameWidth() const;

    double size_;
    bool showName_;
};

}  // namespace cutloom
