/*
 * Builds and hand-paints the pieces that carry the product's look. Each widget draws its own
 * background in paintEvent with a QPainter, and any labels, icons and buttons on it are child
 * widgets that Qt paints on top. The soft glow and the card shadows come from one cached blur
 * routine, so a repaint only draws a ready image. Translated texts are set by a retranslate() that
 * runs at the end of a constructor and again on LanguageChange, so every child it touches must
 * exist by then. Mirroring for right-to-left pages is redone on LayoutDirectionChange where
 * positions or alignment are worked out by hand.
 */
#include "app/ui/brand_views.h"

#include "app/l10n/localizations.h"
#include "app/ui/brand_logo.h"
#include "app/ui/flow_layout.h"
#include "app/ui/material_icons.h"
#include "app/ui/plain_text.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>
#include <vector>

namespace cutloom {

namespace {
// Shared by the tile's glow and the chip icons; the painters below that need the same pink with
// their own alpha spell it out again, so a change of accent has to reach those too.
const QColor kAccent(0xFF, 0x4D, 0x6D);

// One pass of a box blur of `radius` along rows (or columns) of an 8-bit alpha image.
void boxBlur(QImage& alpha, int radius, bool rows) {
    // Slides a window of 2 × radius + 1 samples along each line, adding the sample that enters and
    // dropping the one that leaves, so the cost per pixel does not grow with the radius.
    const int w = alpha.width();
    const int h = alpha.height();
    const int lines = rows ? h : w;
    const int length = rows ? w : h;
    // Each line is copied here before it is written back. The window still needs the old values
    // behind it, and reading them from the image would blur pixels that are already blurred.
    std::vector<int> line(static_cast<std::size_t>(length));
    const int span = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < length; ++i) {
            line[std::size_t(i)] = rows ? alpha.constScanLine(l)[i] : alpha.constScanLine(i)[l];
        }
        int sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? line[std::size_t(i)] : 0;
        for (int i = 0; i < length; ++i) {
            // The sum is at most 255 × span, so the quotient fits a byte; the division drops the
            // fraction.
            const uchar value = uchar(sum / span);
            if (rows) {
                alpha.scanLine(l)[i] = value;
            } else {
                alpha.scanLine(i)[l] = value;
            }
            // Moves the window on by one for the next i: `in` is the sample about to enter and
            // `out` the one about to leave. Either may lie outside the line and then counts as 0,
            // matching the starting sum.
            const int out = i - radius;
            const int in = i + radius + 1;
            sum += (in < length ? line[std::size_t(in)] : 0) - (out >= 0 ? line[std::size_t(out)] : 0);
        }
    }
}

QFont pixelFont(double size, int weight, double spacing = 0) {
    QFont font;
    // QFont wants a pixel size above 0, so anything that rounds to 0 becomes 1. The spacing is in
    // pixels, not a percentage, and 0 leaves the font's own spacing alone.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(QFont::Weight(weight));
    if (spacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}
}  // namespace

QImage blurredRoundedBox(QSize size, double radius, int blur, const QColor& colour) {
    // The cache lives as long as the process and has no lock, which fits its use from the UI
    // thread. QImage shares its data, so a hit hands back a cheap copy.
    static QHash<QString, QImage> made;
    // Every argument that changes the picture must be part of the key, or two callers would get
    // each other's image. rgba() includes the alpha, so one colour at two strengths makes two
    // entries.
    const QString key = QStringLiteral("%1x%2 %3 %4 %5").arg(size.width()).arg(size.height()).arg(radius).arg(blur).arg(colour.rgba());
    if (const auto it = made.constFind(key); it != made.constEnd()) return it.value();
    // The margin of `blur` on each side gives the fade room: a 50 x 50 box with blur 18 makes an
    // 86 x 86 image. Callers therefore draw it `blur` px up and left of their box.
    QImage alpha(size + QSize(2 * blur, 2 * blur), QImage::Format_Alpha8);
    alpha.fill(0);
    {
        // The inner block ends the painter before the pixels are read and written directly below.
        // Only coverage matters in an Alpha8 image, so the black brush simply means fully opaque.
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(blur, blur, size.width(), size.height()), radius, radius);
    }
    // Three box passes each way come close to a Gaussian whose reach is the blur.
    const int r = std::max(1, blur / 3);
    // Each pass spreads the shape by r, so three reach 3 × r: blur 18 gives r = 6 and a reach of
    // 18, exactly the margin. Rows and columns are blurred separately, which gives the same spread
    // as a square window for far less work.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, r, true);
        boxBlur(alpha, r, false);
    }
    QImage out(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.drawImage(0, 0, alpha);
        // SourceIn keeps the blurred alpha already in `out` and replaces its colour. The colour's
        // own alpha multiplies in, so a glow at 0.25 peaks at a quarter of full strength.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), colour);
    }
    // Bounds the cache at 65 images by emptying it whole rather than tracking age. Images already
    // handed out stay valid, because each holder shares the data.
    if (made.size() > 64) made.clear();
    made.insert(key, out);
    return out;
}

// ---- BrandMarkTile ----

BrandMarkTile::BrandMarkTile(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("brandMarkTile"));
    setFixedSize(sizeHint());
}

// At the fixed size of 76 x 76 this is the 50 x 50 square starting at (13, 13).
QRectF BrandMarkTile::tileRect() const { return QRectF((width() - kTile) / 2.0, (height() - kTile) / 2.0, kTile, kTile); }

void BrandMarkTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile = tileRect();
    QColor glow = kAccent;
    glow.setAlphaF(0.25f);
    const QImage halo = blurredRoundedBox(QSize(kTile, kTile), 15, 18, glow);
    // The 18 has to equal the blur passed on the line above, or the halo sits off centre. It
    // starts at 13 - 18 = -5, so the outermost 5 px, where the glow is faintest, are cut by the
    // widget's edge.
    p.drawImage(QPointF(tile.left() - 18, tile.top() - 18), halo);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.setBrush(QColor(0x1D, 0x1D, 0x22));
    // A 1 px pen straddles its path, so insetting by half a pixel keeps the line on whole pixels
    // and inside the tile. The other outlined shapes here do the same.
    p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
    paintBrandMark(p, tile.adjusted(7, 7, -7, -7));
}

// ---- TaglineArt ----

TaglineArt::TaglineArt(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("taglineArt"));
    setFixedSize(sizeHint());
    // The widget is larger than the cards it shows; mouse events anywhere on it pass to what lies
    // beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRect TaglineArt::area() const {
    // In the 400 x 240 widget this is the rectangle at (85, 20). BrandHero::place() uses that
    // offset to line up the area rather than the widget's own edge.
    return QRect(QPoint((width() - kArea.width()) / 2, (height() - kArea.height()) / 2), kArea);
}

void TaglineArt::paintEvent(QPaintEvent*) {
    struct Card {
        const char* label;
        double rotation;
        double shift;
        QColor from;
        QColor to;
    };
    // Painted in this order, so the last card, upright and unshifted, lies on top of the two side
    // cards. Rotations are in radians: -0.16 is about -9.2 degrees, which leans the first card
    // anticlockwise. A side card's outer corner reaches about 152 px from the centre, past the
    // area's 115 but within the widget's 200.
    const Card cards[] = {
        {"HOOK", -0.16, -64, QColor(0x3D, 0xA5, 0xF4), QColor(0x1F, 0x3A, 0x5F)},
        {"VIRAL", 0.16, 64, QColor(0xFF, 0xB0, 0x20), QColor(0x5F, 0x3A, 0x10)},
        {"CLIP", 0, 0, QColor(0xFF, 0x4D, 0x6D), QColor(0x5A, 0x1A, 0x2A)},
    };
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Centred on the origin, so that rotate() turns each card about its middle and the chip can be
    // centred at x = 0.
    const QRectF card(-82, -46, 164, 92);
    const QImage shadow = blurredRoundedBox(QSize(164, 92), 14, 24, QColor(0, 0, 0, 138));
    for (const Card& c : cards) {
        p.save();
        // Turned about its own centre, then moved sideways.
        p.translate(width() / 2.0 + c.shift, height() / 2.0);
        p.rotate(c.rotation * 180 / std::numbers::pi);
        // The 24 is the blur's margin and the 6 drops the shadow below the card. The offset is
        // applied in the card's turned frame, so the shadow tilts with it.
        p.drawImage(QPointF(card.left() - 24, card.top() - 24 + 6), shadow);
        QLinearGradient fill(card.topLeft(), card.bottomRight());
        fill.setColorAt(0, c.from);
        fill.setColorAt(1, c.to);
        p.setBrush(fill);
        p.setPen(QPen(QColor(255, 255, 255, 61), 1));
        p.drawRoundedRect(card, 14, 14);
        const QFont font = pixelFont(10, 800);
        const QString label = QString::fromLatin1(c.label);
        const QFontMetricsF metrics(font);
        // The chip is sized from the measured text, with 6 px at each side and 3 px above and
        // below, and its lower edge stays 8 px above the card's.
        const QSizeF chip(metrics.horizontalAdvance(label) + 12, metrics.height() + 6);
        const QRectF chipRect(-chip.width() / 2, card.bottom() - 8 - chip.height(), chip.width(), chip.height());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(chipRect, 6, 6);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(chipRect, Qt::AlignCenter, label);
        p.restore();
    }
}

// ---- BrandHero ----

BrandHero::BrandHero(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("brandHero"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    art_ = new TaglineArt(this);
    // Neither the art nor the column is in a layout of the hero; place() positions both. The
    // column is created after the art, so it stacks above it wherever they overlap.
    column_ = new QWidget(this);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* logo = new BrandLogo(44, true, column_);
    column->addWidget(logo, 0, Qt::AlignLeading);
    column->addSpacing(18);
    tagline_ = plainLabel(column_);
    tagline_->setObjectName(QStringLiteral("heroTagline"));
    tagline_->setWordWrap(true);
    tagline_->setMaximumWidth(420);
    tagline_->setStyleSheet(QStringLiteral("color: white; font-size: 20px; font-weight: 700;"));
    // At the reading start, wrapping within its 420 px.
    auto* taglineRow = new QHBoxLayout;
    taglineRow->setContentsMargins(0, 0, 0, 0);
    taglineRow->addWidget(tagline_, 1);
    taglineRow->addStretch(0);
    column->addLayout(taglineRow);
    column->addSpacing(14);
    auto* platforms = plainLabel(QStringLiteral("macOS · Windows · Ubuntu"), column_);
    platforms->setObjectName(QStringLiteral("heroPlatforms"));
    platforms->setFont(pixelFont(13, 400, 0.3));
    // The sheet sets the colour alone, leaving the size and the 0.3 px letter spacing to the font
    // set above.
    platforms->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 153);"));
    column->addWidget(platforms, 0, Qt::AlignLeading);
    retranslate();
}

// Asks isHidden() because it reflects the choice made in place() even while the hero itself is not
// on screen, when isVisible() would be false.
bool BrandHero::showsArt() const { return !art_->isHidden(); }

void BrandHero::retranslate() {
    tagline_->setText(AppLocalizations::of(this)->turnLongVideosShort());
    // A new text can wrap to a different number of lines, which changes the column's height, so
    // the column is centred afresh.
    place();
}

void BrandHero::place() {
    art_->setVisible(width() >= kArtFrom);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The cards' 230 x 200 area stands 36 from the far edge; the widget round it reaches further.
    const QRect area = art_->area();
    const int areaX = rtl ? 36 : width() - 36 - area.width();
    // Moves the widget so that its inner area, not its edge, lands on areaX. At width 860 the area
    // starts at 860 - 36 - 230 = 594 and the widget at 594 - 85 = 509; the part of it past the
    // hero's edge is clipped by the parent.
    art_->move(areaX - area.x(), (height() - art_->height()) / 2);
    // The column: 32 inside the card, vertically centred, at the reading start.
    const int columnWidth = std::max(0, width() - 64);
    // The wrapping tagline makes the height depend on the width, so the layout is asked for that
    // width; a result of 0 or less means it has no such height, and the size hint stands in. The
    // cap of height - 64 keeps 32 px free above and below.
    const int columnHeight = std::min(height() - 64, column_->layout()->heightForWidth(columnWidth) > 0
                                                         ? column_->layout()->heightForWidth(columnWidth)
                                                         : column_->sizeHint().height());
    column_->setGeometry(32, (height() - columnHeight) / 2, columnWidth, columnHeight);
}

void BrandHero::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void BrandHero::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        place();
    }
    QWidget::changeEvent(event);
}

void BrandHero::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 20, 20);
    // The clip rounds the corners of both fills. It is lifted before the outline is drawn, so that
    // it cannot cut into the antialiased edge.
    p.setClipPath(shape);
    QLinearGradient fill(rect().topLeft(), rect().bottomRight());
    fill.setColorAt(0, QColor(0x26, 0x15, 0x1E));
    fill.setColorAt(1, QColor(0x14, 0x14, 0x1A));
    p.fillRect(rect(), fill);
    // A pink light from the far corner behind the cards.
    QRadialGradient light(QPointF(layoutDirection() == Qt::RightToLeft ? 0 : width(), 0), 360);
    // Fades from alpha 56 in the corner to 0 at 360 px. Beyond that the gradient repeats its last
    // stop, which is fully transparent, so filling the whole rectangle adds nothing there.
    light.setColorAt(0, QColor(0xFF, 0x4D, 0x6D, 56));
    light.setColorAt(1, QColor(0xFF, 0x4D, 0x6D, 0));
    p.fillRect(rect(), light);
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

// ---- BrandChip ----

BrandChip::BrandChip(const QString& icon, const QString& label, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 12, 6);
    row->setSpacing(6);
    auto* glyph = new QLabel(this);
    glyph->setPixmap(materialIcon(icon, kAccent).pixmap(16, 16));
    row->addWidget(glyph);
    label_ = plainLabel(label, this);
    label_->setStyleSheet(QStringLiteral("color: white; font-size: 13px; font-weight: 600;"));
    row->addWidget(label_);
}

void BrandChip::setLabel(const QString& label) { label_->setText(label); }
QString BrandChip::label() const { return label_->text(); }

void BrandChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.setBrush(QColor(255, 255, 255, 10));
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius of half the height makes the ends full half circles whatever height the label's
    // font gives.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

// ---- MakerCard ----

namespace {
// The maker's badge: "Velmora" on the accent gradient, shrunk to fit when the font is wider.
class MakerBadge : public QWidget {
public:
    explicit MakerBadge(QWidget* parent) : QWidget(parent) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(rect().topLeft(), rect().bottomRight());
        fill.setColorAt(0, QColor(0xFF, 0x4D, 0x6D));
        fill.setColorAt(0.5, QColor(0xFF, 0x7A, 0x59));
        fill.setColorAt(1, QColor(0xFF, 0xB0, 0x20));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        const QFont font = pixelFont(14, 900, 0.5);
        const QString name = QStringLiteral("Velmora");
        const double textWidth = QFontMetricsF(font).horizontalAdvance(name);
        const double room = width() - 6;
        p.translate(width() / 2.0, height() / 2.0);
        // Shrinks only, by the same factor both ways: the badge leaves 48 - 6 = 42 px, so a 56 px
        // wide name is drawn at 0.75. The origin is already at the centre, so the name stays
        // centred.
        if (textWidth > room) p.scale(room / textWidth, room / textWidth);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(-textWidth / 2 - 2, -12, textWidth + 4, 24), Qt::AlignCenter, name);
    }
};
}  // namespace

MakerCard::MakerCard(const QString& webAddress, std::function<void()> onVisit, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("makerCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    head->addWidget(new MakerBadge(this), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    title_ = plainLabel(this);
    title_->setObjectName(QStringLiteral("makerTitle"));
    title_->setStyleSheet(QStringLiteral("color: white; font-size: 16px; font-weight: 700;"));
    names->addWidget(title_);
    address_ = plainLabel(webAddress, this);
    auto* address = address_;
    address->setObjectName(QStringLiteral("makerAddress"));
    address->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 153); font-size: 13px;"));
    names->addWidget(address);
    head->addLayout(names, 1);
    column->addLayout(head);
    column->addSpacing(14);
    description_ = plainLabel(this);
    description_->setObjectName(QStringLiteral("makerDescription"));
    description_->setWordWrap(true);
    description_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 153); font-size: 14px;"));
    column->addWidget(description_);
    column->addSpacing(16);
    auto* chips = new QWidget(this);
    auto* flow = new FlowLayout(8, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    const char* icons[] = {"code", "cloud", "shopping_bag"};
    // The order of the icons is tied by index to the labels that retranslate() sets. The chips
    // start with empty labels and get their texts there.
    for (int i = 0; i < 3; ++i) {
        services_[i] = new BrandChip(QString::fromLatin1(icons[i]), QString(), chips);
        flow->addWidget(services_[i]);
    }
    column->addWidget(chips);
    column->addSpacing(18);
    visit_ = new QPushButton(this);
    visit_->setObjectName(QStringLiteral("makerVisit"));
    visit_->setIcon(materialIcon(u"open_in_new", Qt::white));
    visit_->setIconSize(QSize(18, 18));
    visit_->setCursor(Qt::PointingHandCursor);
    // The rules select by object name, so they stop applying if makerVisit is renamed in one place
    // only.
    visit_->setStyleSheet(QStringLiteral(
        "QPushButton#makerVisit { color: white; background: transparent; border: 1px solid rgba(255, 255, 255, 61);"
        " border-radius: 10px; padding: 8px 14px; font-weight: 600; }"
        "QPushButton#makerVisit:hover { background: rgba(255, 255, 255, 15); }"
        "QPushButton#makerVisit:focus { border: 2px solid rgba(255, 255, 255, 230); }"));
    // The callback moves into the connection and lives with it; an empty function makes the click
    // do nothing.
    connect(visit_, &QPushButton::clicked, this, [onVisit = std::move(onVisit)] {
        if (onVisit) onVisit();
    });
    column->addWidget(visit_, 0, Qt::AlignLeading);
    retranslate();
    alignAddress();
}

void MakerCard::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    title_->setText(l10n->madeByVelmora());
    description_->setText(l10n->aboutMakerDescription());
    services_[0]->setLabel(l10n->softwareHouse());
    services_[1]->setLabel(l10n->saasProducts());
    services_[2]->setLabel(l10n->digitalProducts());
    visit_->setText(l10n->visitMakerWebsite());
}

void MakerCard::alignAddress() {
    // A web address reads left to right; in a right-to-left page it still starts at the right.
    address_->setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                           Qt::AlignVCenter);
}

void MakerCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    if (event->type() == QEvent::LayoutDirectionChange) alignAddress();
    QWidget::changeEvent(event);
}

void MakerCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 20), 1));
    p.setBrush(QColor(0x16, 0x16, 0x1A));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

}  // namespace cutloom
