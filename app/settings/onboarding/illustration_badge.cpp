/*
 * Paints two kinds of small pill: a tinted label badge with an optional icon, and a platform tile
 * that grows while active. Both let the mouse through, take their size from the measured text and
 * lay out their content from the leading edge, mirrored for right-to-left. Measuring and painting
 * go through the same pixelFont() sizes, so the text fits its pill. Setters store the new state
 * and ask for a repaint; in the tile an animation also drives the scale.
 */
#include "app/settings/onboarding/illustration_badge.h"

#include "app/ui/intro_painters.h"
#include "app/ui/material_icons.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace cutloom {

namespace {
constexpr double kPadX = 10;
constexpr double kBadgeHeight = 26;
constexpr double kIconSize = 13;

QColor withAlpha(QColor colour, double opacity) {
    colour.setAlphaF(float(opacity));
    return colour;
}

QFont pixelFont(double size, int weight) {
    QFont font;
    // Halves round up, so 11.5 becomes a 12 px font; the floor of 1 is there because Qt rejects a
    // pixel size of zero or less.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

void paintIcon(QPainter& p, const QString& name, const QColor& colour, const QRectF& box) {
    // Drawn on every frame of the loop: each glyph is made once per colour.
    static QHash<QString, QIcon> made;
    // The colour is part of the key while opacity is left to the painter, so a fading badge keeps
    // using one entry. A null icon is stored as well and not looked up again.
    const QString key = name + QLatin1Char(' ') + QString::number(colour.rgba());
    auto it = made.find(key);
    if (it == made.end()) it = made.insert(key, materialIcon(name, colour));
    const QIcon icon = it.value();
    if (!icon.isNull()) {
        icon.paint(&p, box.toAlignedRect());
    }
}
}  // namespace

IllustrationBadge::IllustrationBadge(const QString& label, const QColor& tint, const QString& icon, QWidget* parent)
    : QWidget(parent), label_(label), tint_(tint), icon_(icon) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void IllustrationBadge::setLabel(const QString& label) {
    if (label == label_) return;
    label_ = label;
    updateGeometry();
    adjustSize();
    update();
}

QColor IllustrationBadge::labelColour() const {
    // Moves each channel 35% of the way to white, so 0.2 becomes 0.2 + 0.8 * 0.35 = 0.48.
    const double f = 0.35;
    return QColor::fromRgbF(float(tint_.redF() + (1 - tint_.redF()) * f), float(tint_.greenF() + (1 - tint_.greenF()) * f),
                            float(tint_.blueF() + (1 - tint_.blueF()) * f));
}

void IllustrationBadge::setOpacity(double opacity) {
    // Clamped before the comparison, so values overshooting either end cause no repaint once the
    // limit is reached.
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == opacity_) return;
    opacity_ = opacity;
    update();
}

QFont IllustrationBadge::labelFont() const { return pixelFont(11.5, 700); }

QSize IllustrationBadge::sizeHint() const {
    const double text = QFontMetricsF(labelFont()).horizontalAdvance(label_);
    // A 60 px label gives 20 + 60 = 80 px, or 98 with the icon and its 5 px gap.
    const double icon = icon_.isEmpty() ? 0 : kIconSize + 5;
    return QSize(int(std::ceil(2 * kPadX + icon + text)), int(kBadgeHeight));
}

void IllustrationBadge::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    // Set half a pixel in, the 1 px outline stays inside the widget; at 26 px height the pill is
    // 25 high and its radius 12.5.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(withAlpha(tint_, 0.5), 1));
    p.setBrush(withAlpha(tint_, 0.16));
    p.drawRoundedRect(pill, std::min(20.0, pill.height() / 2), std::min(20.0, pill.height() / 2));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // x is the edge where the next part begins, and it moves inward past the icon. At 98 px width
    // with an icon, the text gets 28 to 88, or 10 to 70 when mirrored.
    double x = rtl ? width() - kPadX : kPadX;
    if (!icon_.isEmpty()) {
        const double left = rtl ? x - kIconSize : x;
        paintIcon(p, icon_, tint_, QRectF(left, (height() - kIconSize) / 2, kIconSize, kIconSize));
        x += rtl ? -(kIconSize + 5) : kIconSize + 5;
    }
    p.setFont(labelFont());
    p.setPen(labelColour());
    const QRectF text = rtl ? QRectF(kPadX, 0, x - kPadX, height()) : QRectF(x, 0, width() - kPadX - x, height());
    p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, label_);
}

std::vector<IntroPlatform> introPlatforms(const QString& localFolderName) {
    return {
        {QStringLiteral("YouTube"), QColor(0xFF, 0x3B, 0x30), QStringLiteral("play_arrow"), QString()},
        {QStringLiteral("Instagram"), QColor(0xE1, 0x30, 0x6C), QStringLiteral("photo_camera"), QString()},
        {QStringLiteral("Facebook"), QColor(0x18, 0x77, 0xF2), QString(), QStringLiteral("f")},
        {QStringLiteral("X"), QColor(0xE7, 0xE9, 0xEA), QString(), QStringLiteral("X")},
        {QStringLiteral("TikTok"), QColor(0x25, 0xF4, 0xEE), QStringLiteral("music_note"), QString()},
        {QStringLiteral("Drive"), QColor(0x34, 0xA8, 0x53), QStringLiteral("add_to_drive"), QString()},
        {localFolderName, intro_palette::amber, QStringLiteral("folder"), QString()},
    };
}

PlatformLogoTile::PlatformLogoTile(const IntroPlatform& platform, bool active, QWidget* parent)
    : QWidget(parent), platform_(platform), active_(active), scale_(active ? 1.1 : 1.0) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kScaleMs);
    animation_->setEasingCurve(QEasingCurve::Linear);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        scale_ = value.toDouble();
        update();
    });
    resize(sizeHint());
}

void PlatformLogoTile::setPlatform(const IntroPlatform& platform) {
    platform_ = platform;
    // A longer name widens the pill about its centre.
    const QPoint centre = geometry().center();
    // resize() keeps the top left corner, so the centre is read before it and the tile is then
    // moved back by half its new size.
    resize(sizeHint());
    move(centre - QPoint(width() / 2, height() / 2));
    update();
}

double PlatformLogoTile::pillWidth() const {
    const double nameWidth = QFontMetricsF(pixelFont(11.5, 600)).horizontalAdvance(platform_.name);
    // Margin, circle, gap, name and end margin: a 48 px name gives a 92 px pill. paintEvent()
    // places its parts by the same numbers, so change them together.
    return 6 + 20 + 6 + nameWidth + 12;
}

void PlatformLogoTile::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    animation_->stop();
    // Starting from the current scale lets a switch made halfway continue without a jump, for
    // example from 1.04 back to 1.0.
    animation_->setStartValue(scale_);
    animation_->setEndValue(active ? 1.1 : 1.0);
    animation_->start();
    update();
}

QSize PlatformLogoTile::sizeHint() const {
    // Room for the grown pill on every side.
    return QSize(int(std::ceil(std::max<double>(kBoxWidth, pillWidth()) * 1.1)) + 4, int(std::ceil(kHeight * 1.1)) + 4);
}

void PlatformLogoTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont nameFont = pixelFont(11.5, 600);
    const double pillWidth = this->pillWidth();
    // With the origin at the centre the pill scales evenly to all sides, and the coordinates below
    // count from there.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale_, scale_);
    const QRectF pill(-pillWidth / 2, -kHeight / 2.0, pillWidth, kHeight);
    p.setPen(QPen(active_ ? platform_.colour : QColor(255, 255, 255, 20), 1));
    p.setBrush(intro_palette::surface);
    p.drawRoundedRect(pill, 16, 16);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double circleX = rtl ? pill.right() - 6 - 20 : pill.left() + 6;
    const QRectF circle(circleX, -10, 20, 20);
    p.setPen(Qt::NoPen);
    p.setBrush(platform_.colour);
    p.drawEllipse(circle);
    const QColor mark(0, 0, 0, 222);
    if (!platform_.icon.isEmpty()) {
        paintIcon(p, platform_.icon, mark, QRectF(circle.center() - QPointF(6.5, 6.5), QSizeF(13, 13)));
    } else {
        p.setFont(pixelFont(12, 900));
        p.setPen(mark);
        p.drawText(circle, Qt::AlignCenter, platform_.glyph);
    }
    p.setFont(nameFont);
    p.setPen(Qt::white);
    // For a 92 px pill the text box is 54 px wide either way, 6 more than the 48 px name it holds.
    const QRectF text = rtl ? QRectF(pill.left() + 6, pill.top(), circle.left() - 6 - pill.left() - 6, pill.height())
                            : QRectF(circle.right() + 6, pill.top(), pill.right() - 6 - circle.right() - 6, pill.height());
    p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::TextSingleLine, platform_.name);
}

}  // namespace cutloom
