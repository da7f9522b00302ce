#include "app/ui/brand_logo.h"

#include "app/core/core_providers.h"
#include "app/ui/theme.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <cmath>

namespace cutloom {

namespace {
// The vector source of the mark (the same drawing as assets/brand/logo.svg), drawn when the shipped
// image is missing (a test run without the assets folder).
const char* const kMarkSvg = R"SVG(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="accent" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#FF4D6D"/>
      <stop offset="0.5" stop-color="#FF7A59"/>
      <stop offset="1" stop-color="#FFB020"/>
    </linearGradient>
  </defs>
  <rect x="16" y="16" width="224" height="224" rx="56" fill="url(#accent)"/>
  <rect x="78" y="52" width="100" height="152" rx="18" fill="none" stroke="#ffffff" stroke-width="16"/>
  <path d="M112 100 L150 128 L112 156 Z" fill="#ffffff"/>
</svg>)SVG";

// The name is laid out at this size and scaled to the wanted one, so that fractional sizes
// (27.28 px for a 44 logo) are drawn as they are, whatever the screen's resolution.
constexpr double kLayoutPixels = 100.0;

const QColor kNamePink(0xFF, 0x4D, 0x6D);

// The shipped image, read once per assets folder; a null pixmap when it is not there.
const QPixmap& shippedMark() {
    static QString readFrom;
    static QPixmap image;
    static bool read = false;
    const QString path = QDir(assetsDir()).filePath(QStringLiteral("brand/logo_mark.png"));
    if (!read || path != readFrom) {
        read = true;
        readFrom = path;
        image = QFileInfo(path).isFile() ? QPixmap(path) : QPixmap();
    }
    return image;
}
}  // namespace

void paintBrandMark(QPainter& painter, const QRectF& target) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap& image = shippedMark();
    if (!image.isNull()) {
        painter.drawPixmap(target, image, QRectF(image.rect()));
    } else {
        static QSvgRenderer svg{QByteArray(kMarkSvg)};
        if (svg.isValid()) {
            svg.render(&painter, target);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme::accentGradient(target));
            painter.drawRoundedRect(target, target.width() * 0.22, target.height() * 0.22);
        }
    }
    painter.restore();
}

QString BrandLogo::nameFirstWord() { return QStringLiteral("Clip"); }
QString BrandLogo::nameSecondWord() { return QStringLiteral("vane"); }

BrandLogo::BrandLogo(double size, bool showName, QWidget* parent)
    : QWidget(parent), size_(qMax(1.0, size)), showName_(showName) {
    setObjectName(QStringLiteral("brandLogo"));
    setAccessibleName(nameFirstWord() + nameSecondWord());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont BrandLogo::nameFont() const {
    QFont f = font();
    f.setPixelSize(int(kLayoutPixels));
    f.setWeight(QFont::ExtraBold);
    // −0.5 px at the real size.
    f.setLetterSpacing(QFont::AbsoluteSpacing, showName_ ? -0.5 * kLayoutPixels / nameFontSize() : 0.0);
    return f;
}

double BrandLogo::nameWidth() const {
    if (!showName_) return 0.0;
    const QFontMetricsF metrics(nameFont());
    return metrics.horizontalAdvance(nameFirstWord() + nameSecondWord()) * nameFontSize() / kLayoutPixels;
}

QRectF BrandLogo::markRect() const {
    const double top = (height() - size_) / 2.0;
    return isRightToLeft() ? QRectF(width() - size_, top, size_, size_) : QRectF(0, top, size_, size_);
}

QRectF BrandLogo::nameRect() const {
    if (!showName_) return QRectF();
    const double w = nameWidth();
    const double h = nameFontSize();  // line height 1.0
    const double top = (height() - h) / 2.0;
    const double start = size_ + nameGap();
    return isRightToLeft() ? QRectF(width() - start - w, top, w, h) : QRectF(start, top, w, h);
}

QSize BrandLogo::sizeHint() const {
    const double w = size_ + (showName_ ? nameGap() + nameWidth() : 0.0);
    const double h = qMax(size_, nameFontSize());
    return QSize(int(std::ceil(w - 1e-9)), int(std::ceil(h - 1e-9)));
}

void BrandLogo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBrandMark(p, markRect());
    if (!showName_) return;
    const QRectF box = nameRect();
    const double scale = nameFontSize() / kLayoutPixels;
    const QFont f = nameFont();
    const QFontMetricsF metrics(f);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(box.topLeft());
    p.scale(scale, scale);
    p.setFont(f);
    // The glyphs centred in the line box of one font size.
    const double baseline = (kLayoutPixels - (metrics.ascent() + metrics.descent())) / 2.0 + metrics.ascent();
    // The name is Latin and reads left to right in every page.
    p.setLayoutDirection(Qt::LeftToRight);
    p.setPen(Qt::white);
    p.drawText(QPointF(0, baseline), nameFirstWord());
    p.setPen(kNamePink);
    p.drawText(QPointF(metrics.horizontalAdvance(nameFirstWord()), baseline), nameSecondWord());
}

void BrandLogo::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    if (event->type() == QEvent::LayoutDirectionChange) update();
    QWidget::changeEvent(event);
}

}  // namespace cutloom
