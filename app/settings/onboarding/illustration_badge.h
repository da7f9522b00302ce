#pragma once
// The small pieces the intro illustrations share: the tinted badge, and the platform tile of the
// import ring with the seven platforms it shows. UI thread.

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

class QVariantAnimation;

namespace cutloom {

// A pill filled with the tint at 16 % and edged with it at 50 %: an optional icon (13, in the
// tint) and, 5 after it, the label (11.5, weight 700, the tint mixed 35 % towards white). The label
// is plain text.
class IllustrationBadge : public QWidget {
    Q_OBJECT
public:
    IllustrationBadge(const QString& label, const QColor& tint, const QString& icon = QString(), QWidget* parent = nullptr);
    void setLabel(const QString& label);
    QString label() const { return label_; }
    QColor tint() const { return tint_; }
    QString icon() const { return icon_; }
    // The colour the label is drawn in.
    QColor labelColour() const;
    // Fades the whole badge (0 hides it).
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    QString label_;
    QColor tint_;
    QString icon_;
    double opacity_ = 1;
};

// A platform of the import ring: its name, brand colour and either an icon or a one-character glyph.
struct IntroPlatform {
    QString name;
    QColor colour;
    QString icon;   // a Material icon name, or empty
    QString glyph;  // shown when there is no icon
};
// The seven platforms in ring order; the last is the local folder, named `localFolderName`.
std::vector<IntroPlatform> introPlatforms(const QString& localFolderName);

// A pill on the dark surface with a 20 px circle of the platform's colour holding its mark, then
// its name. Active, it is edged in the platform's colour and grows to 1.1 over 250 ms (linear);
// inactive it is edged in white at 8 % and shrinks back. The widget is a box a little larger than
// the pill, which it draws centred, so the grown pill is never cut; a name longer than the ring's
// 104 px box widens the pill rather than being cut.
class PlatformLogoTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScaleMs = 250;
    static constexpr int kBoxWidth = 104;
    static constexpr int kHeight = 32;
    PlatformLogoTile(const IntroPlatform& platform, bool active, QWidget* parent = nullptr);
    void setPlatform(const IntroPlatform& platform);
    void setActive(bool active);
    bool isActive() const { return active_; }
    const IntroPlatform& platform() const { return platform_; }
    // The pill's current scale (1 to 1.1, animated).
    double scale() const { return scale_; }
    QSize sizeHint() const override;
    // The pill's width before scaling: its mark and its whole name.
    double pillWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IntroPlatform platform_;
    bool active_;
    double scale_;
    QVariantAnimation* animation_;
};

}  // namespace cutloom
