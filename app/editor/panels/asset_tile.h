#pragma once
// The tile of the side panel's libraries (filter looks, text presets, effects, transitions …): a
// card showing the item's preview with its label under it. The card's border turns to the accent
// while the pointer is on the tile or the tile is selected (twice as wide when selected) and is
// faint otherwise; a round add button shows in the card's bottom trailing corner while the pointer
// is on the tile. A tap runs the tap action; a tile without a tap action adds on a double tap.
// Keyboard: Tab reaches the tile, Enter or Space taps it (adds when it has no tap action), "+" adds.
//
// The tile keeps only its hovered flag; selection and texts come from its owner through setInput.
// UI thread only.

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QVariantAnimation;

namespace cutloom {

class LineClampLabel;

struct AssetTileInput {
    std::function<void()> onTap;         // optional
    QString label;
    std::function<void()> onAdd;         // optional
    bool selected = false;
    std::function<void(bool)> onHover;   // optional: true when the pointer enters, false when it leaves
};

class AssetTile : public QWidget {
    Q_OBJECT
public:
    static constexpr double kAspectRatio = 1.45;  // card width to height
    static constexpr int kRadius = 10;
    static constexpr int kBorderWidth = 1;         // twice this when selected
    static constexpr int kLabelGap = 6;
    static constexpr int kAddButtonSize = 24;
    static constexpr int kAddButtonMargin = 6;
    static constexpr int kFadeMs = 150;
    static constexpr int kDefaultWidth = 116;

    // The tile shows `preview` filling its card and takes ownership of it.
    AssetTile(QWidget* preview, AssetTileInput input, QWidget* parent = nullptr);

    const AssetTileInput& input() const { return input_; }
    void setInput(AssetTileInput input);

    bool hovered() const { return hovered_; }
    QWidget* preview() const { return preview_; }
    QWidget* card() const { return card_; }
    QAbstractButton* addButton() const { return addButton_; }
    LineClampLabel* label() const { return label_; }

    // What the border is drawn with at this moment (it moves towards its target over kFadeMs).
    QColor borderColour() const { return borderColour_; }
    double borderWidth() const { return borderWidth_; }
    // The focus mark shows while the tile has the focus from the keyboard.
    bool showsFocusRing() const { return focusRing_ && hasFocus(); }
    // The faint border of an idle tile.
    static QColor faintBorderColour();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int cardHeight(int width) const;
    void layOut();
    void refresh(bool animate);
    void runAdd();

    AssetTileInput input_;
    bool hovered_ = false;
    bool pressed_ = false;
    bool focusRing_ = false;
    int labelStyledSelected_ = -1;  // the selected flag the label's style was made for; -1 none yet
    QWidget* card_;
    QPointer<QWidget> preview_;
    QWidget* frame_;
    QAbstractButton* addButton_;
    LineClampLabel* label_;
    QColor borderColour_;
    double borderWidth_ = kBorderWidth;
    QVariantAnimation* colourFade_;
    QVariantAnimation* widthFade_;
    QVariantAnimation* addFade_;
    double addOpacity_ = 0;
};

}  // namespace cutloom
