#pragma once
// The fixed views that carry the application's look outside the working screens: the logo tile at
// the top of the navigation rail, the about page's hero with its tilted cards, and the card about
// the maker; with the small icon chip the about page and the maker card share. They hold no state;
// texts come from the catalogue (the fixed ones are the product's own). UI thread.

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace cutloom {

class BrandLogo;

// A soft glow: `colour` filling a rounded box of `size`, blurred by `blur` px, on a transparent
// image `blur` larger on every side. Made once per size, radius, blur and colour, then reused.
QImage blurredRoundedBox(QSize size, double radius, int blur, const QColor& colour);

// The brand mark in a 50 x 50 tile (7 px inside, #1D1D22, edged white at 8 %, radius 15) glowing in
// the accent colour; the widget leaves room round the tile for the glow.
class BrandMarkTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTile = 50;
    static constexpr int kGlowRoom = 13;
    explicit BrandMarkTile(QWidget* parent = nullptr);
    QRectF tileRect() const;
    QSize sizeHint() const override { return {kTile + 2 * kGlowRoom, kTile + 2 * kGlowRoom}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Three cards, "HOOK", "VIRAL" and "CLIP", turned and fanned about the centre of a 230 x 200 area.
// The side cards reach past that area, so the widget is larger than it and centred on it.
class TaglineArt : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kArea{230, 200};
    explicit TaglineArt(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {400, 240}; }
    // The 230 x 200 area within the widget.
    QRect area() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The about page's hero: a card 240 high (radius 20) with the logo and name, the tagline and the
// platforms line; wider than 560 px, the tilted cards stand at its far end, 36 from the edge.
class BrandHero : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 240;
    static constexpr int kArtFrom = 561;
    explicit BrandHero(QWidget* parent = nullptr);
    bool showsArt() const;
    TaglineArt* art() const { return art_; }
    QLabel* tagline() const { return tagline_; }
    QSize sizeHint() const override { return {860, kHeight}; }
    QSize minimumSizeHint() const override { return {280, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void place();
    void retranslate();
    TaglineArt* art_;
    QWidget* column_;
    QLabel* tagline_;
};

// An icon (16, accent) and a label on a faint pill: a highlight of the about page, a service of
// the maker. The label is plain text.
class BrandChip : public QWidget {
    Q_OBJECT
public:
    BrandChip(const QString& icon, const QString& label, QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_;
};

// The card about the maker: the "Velmora" badge, a title over the maker's web address, a
// description, three service chips and an outlined button that runs `onVisit`.
class MakerCard : public QWidget {
    Q_OBJECT
public:
    MakerCard(const QString& webAddress, std::function<void()> onVisit, QWidget* parent = nullptr);
    QPushButton* visitButton() const { return visit_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void alignAddress();
    QLabel* title_;
    QLabel* address_;
    QLabel* description_;
    BrandChip* services_[3];
    QPushButton* visit_;
};

}  // namespace cutloom
