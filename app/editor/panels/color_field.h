#pragma once
// Colours of the editor's panels (the reel background, text and caption colours, outline, shadow
// and box colours) are picked from a fixed palette of 14, not from a free colour wheel. A colour is
// an ARGB integer (alpha in the top byte); "none" (std::nullopt) is a value of its own that a field
// may or may not offer.
//
// ColorField is the labelled row; ColorMenuButton shows the current colour (chip, value text, expand
// arrow) and opens the palette under itself: a panel 210 px wide of swatches wrapped in reading
// order, the none swatch first when none may be chosen. A swatch is selected when its colour equals
// the value exactly, alpha included, so translucent black is not black. A tap on a swatch closes the
// palette and reports its colour, also when it is the selected one (the host decides whether that
// is an edit). Keyboard: Enter or Space on the button opens the palette with the focus on the
// selected swatch; arrows and Tab move between swatches, Enter or Space picks, Escape closes.
// UI thread only.

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

namespace cutloom {

class LineClampLabel;

using ColorValue = std::optional<quint32>;

// The 14 palette colours in display order.
const std::array<quint32, 14>& colorPalette();

// "#RRGGBB" (upper-case hexadecimal), followed by " NN%" (alpha × 100 / 255, rounded) when the colour
// is not opaque: 0xCC000000 → "#000000 80%".
QString colorValueText(quint32 argb);

// A rounded square of the given size with a faint light border: the colour over a checkerboard when
// translucent, or for none a crossed circle.
class ColorChip : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadiusShare = 0.25;

    ColorChip(ColorValue colour, int size, QWidget* parent = nullptr);
    void setColour(ColorValue colour);
    ColorValue colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ColorValue colour_;
};

// A tappable chip of kChipSize, framed in the accent while selected.
class PaletteSwatch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kChipSize = 20;
    static constexpr int kFrame = 4;  // room around the chip for the selection frame and the focus ring

    PaletteSwatch(ColorValue colour, bool selected, std::function<void()> onTap, QWidget* parent = nullptr);

    ColorValue colour() const { return colour_; }
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ColorValue colour_;
    bool selected_;
    std::function<void()> onTap_;
};

class ColorMenuButton;

// The palette panel: a popup window under its button.
class ColorPalettePopup : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 210;
    static constexpr int kGap = 6;

    ColorPalettePopup(ColorMenuButton* owner, ColorValue value, bool allowNone);
    const QList<PaletteSwatch*>& swatches() const { return swatches_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Moves the focus along the swatches: by one to the side (mirrored in right-to-left) or by a line.
    void moveFocus(int key);

    ColorMenuButton* owner_;
    QList<PaletteSwatch*> swatches_;
};

class ColorMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kChipSize = 22;

    ColorMenuButton(ColorValue value, std::function<void(ColorValue)> onChange, bool allowNone, QWidget* parent = nullptr);

    void setValue(ColorValue value);
    ColorValue value() const { return value_; }
    bool allowsNone() const { return allowNone_; }
    // The text shown on the button: the catalogue's none text, else colorValueText.
    QString valueText() const;
    ColorChip* chip() const { return chip_; }

    // The palette while it is open, else null.
    ColorPalettePopup* popup() const;
    bool isMenuOpen() const;
    void openMenu();
    void closeMenu();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class ColorPalettePopup;
    void picked(ColorValue colour);
    void refresh();

    ColorValue value_;
    std::function<void(ColorValue)> onChange_;
    bool allowNone_;
    ColorChip* chip_;
    LineClampLabel* text_;
    QPointer<ColorPalettePopup> popup_;
};

// A LabeledControlRow of the label and a ColorMenuButton.
class ColorField : public QWidget {
    Q_OBJECT
public:
    ColorField(const QString& label, ColorValue value, std::function<void(ColorValue)> onChange, bool allowNone,
               QWidget* parent = nullptr);

    void setValue(ColorValue value);
    ColorMenuButton* button() const { return button_; }

private:
    ColorMenuButton* button_;
};

}  // namespace cutloom
