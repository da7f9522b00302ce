#pragma once
// One language of the first-run language list: the native name above the English name, a faint
// white fill that is a little stronger under the pointer, and, when chosen, a pink-to-amber fill
// with a pink border and a check-circle at the end. Changes of look cross-fade over 200 ms. A
// checkable button: Tab reaches it, Space picks it (Enter too, through the application's button
// keys), a click anywhere on it picks it.

#include <QAbstractButton>
#include <QPixmap>
#include <QStaticText>

class QVariantAnimation;

namespace cutloom {

class LanguageOptionTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 200;
    static constexpr int kRadius = 16;
    static constexpr int kPadX = 16;
    static constexpr int kPadY = 14;
    static constexpr int kCheckSize = 20;
    static constexpr int kFadeMs = 200;

    LanguageOptionTile(const QString& nativeName, const QString& englishName, QWidget* parent = nullptr);

    const QString& nativeName() const { return nativeName_; }
    const QString& englishName() const { return englishName_; }
    bool hovered() const { return hovered_; }
    // How far the look has gone towards "chosen" (0..1; the check-circle's opacity) and towards
    // "under the pointer" (0..1).
    double selectionLevel() const { return selection_; }
    double hoverLevel() const { return hover_; }

    // Paints the tile's look as it stands onto `painter` (at the tile's own coordinates): the
    // picture the widget shows, whose boxes it keeps in a pixmap between changes of state.
    void paintLook(QPainter& painter);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // A click does not check the tile by itself: the owner marks the language in use.
    void nextCheckState() override {}

private:
    void fadeTo(QVariantAnimation* animation, double& level, double target);
    QFont nativeFont() const;
    QFont englishFont() const;
    // The boxes and the check-circle; the names and the focus ring over them.
    void paintShapes(QPainter& painter);
    void paintNames(QPainter& painter);
    QRectF checkRect() const;
    // The two names laid out once for the tile's width and direction (painting then only blits).
    void layOutNames();

    QString nativeName_;
    QString englishName_;
    bool hovered_ = false;
    double selection_ = 0;
    double hover_ = 0;
    QVariantAnimation* selectionFade_;
    QVariantAnimation* hoverFade_;
    QStaticText nativeLine_;
    QStaticText englishLine_;
    QSize laidOutFor_;
    bool laidOutRtl_ = false;
    // What the kept boxes were painted for.
    struct LookKey {
        QSize size;
        double selection = -1;
        double hover = -1;
        bool rtl = false;
        qreal dpr = 0;
        bool operator==(const LookKey&) const = default;
    };
    QPixmap shapes_;
    LookKey shapesKey_;
};

}  // namespace cutloom
