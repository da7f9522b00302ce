/*
 * Draws the animated pictures of the intro steps from one loop value. setT() stores the value,
 * lets the subclass place its child widgets in layoutFor() and then asks for a repaint, in which
 * paintDrawing() puts the picture underneath those children. The functions in intro_frames supply
 * positions and progress to layout and painting alike, so the two agree as long as they use the
 * same stored t(). Texts take a separate path: ready() and a language change run retranslate(),
 * and a new layout must follow because badge widths depend on their labels.
 */
#include "app/settings/onboarding/intro_arts.h"

#include "app/l10n/localizations.h"
#include "app/settings/onboarding/illustration_badge.h"
#include "app/settings/onboarding/intro_frames.h"
#include "app/ui/brand_logo.h"
#include "app/ui/brand_views.h"
#include "app/ui/flow_layout.h"
#include "app/ui/intro_painters.h"
#include "app/ui/material_icons.h"
#include "app/ui/plain_text.h"

#include <QEvent>
#include <QLabel>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <cmath>
#include <functional>
#include <numbers>

namespace cutloom {

namespace {
constexpr double kPi = std::numbers::pi;
const QSizeF kArea(IntroArt::kWidth, IntroArt::kHeight);

// Replaces the colour's alpha instead of multiplying it; to dim a colour that is already
// translucent, pass the product, as paintGlow() does. The clamp keeps a value slightly outside 0
// to 1 from reaching setAlphaF(), which accepts only that range.
QColor withAlpha(QColor colour, double opacity) {
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

// Sizes are in pixels, not points, so text keeps its proportion to the fixed drawing area whatever
// the screen's DPI.
QFont pixelFont(int size, int weight) {
    QFont font;
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    return font;
}

void paintIcon(QPainter& p, const QString& name, const QColor& colour, const QRectF& box) {
    // Drawn on every frame of the loop: each glyph is made once per colour.
    static QHash<QString, QIcon> made;
    // The alpha is part of the key, so a fading colour would add an entry per shade. The callers
    // pass fixed colours and fade through the painter's opacity, which keeps the cache small;
    // nothing is removed from it.
    const QString key = name + QLatin1Char(' ') + QString::number(colour.rgba());
    auto it = made.find(key);
    if (it == made.end()) it = made.insert(key, materialIcon(name, colour));
    const QIcon icon = it.value();
    if (!icon.isNull()) {
        icon.paint(&p, box.toAlignedRect());
    }
}

// A glow: a disc whose radial gradient fades from `colour` to nothing over `blur` past `radius`.
void paintGlow(QPainter& p, QPointF centre, double radius, double blur, const QColor& colour) {
    // The gradient runs out to radius + blur, which puts the disc's edge at radius / (radius +
    // blur): for the travelling dot 5 / 15, a third of the way, where 60 % of the alpha is left.
    // The painter's pen and brush are overwritten.
    QRadialGradient g(centre, radius + blur);
    g.setColorAt(0, colour);
    g.setColorAt(radius / (radius + blur), withAlpha(colour, colour.alphaF() * 0.6));
    g.setColorAt(1, withAlpha(colour, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(centre, radius + blur, radius + blur);
}

// A child that draws what its owner tells it to, over or under the owner's other children.
class PaintedLayer : public QWidget {
public:
    // The callbacks given here capture the owner, so the layer must not outlive it; making it the
    // owner's child ensures that. They run at paint time and read the values layoutFor() stored.
    PaintedLayer(std::function<void(QPainter&)> draw, QWidget* parent) : QWidget(parent), draw_(std::move(draw)) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        draw_(p);
    }

private:
    std::function<void(QPainter&)> draw_;
};

// No layout manages the badges, so they get their size here. Call it again after a label change,
// or the badge keeps its old width.
void moveBadge(QWidget* badge, double x, double y) {
    badge->resize(badge->sizeHint());
    badge->move(int(std::lround(x)), int(std::lround(y)));
}
}  // namespace

IntroArt::IntroArt(int step, QWidget* parent) : QWidget(parent), step_(step) {
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The base constructor can't do this itself: a virtual call made there would reach the empty base
// version, before the subclass has built its badges.
void IntroArt::ready() { retranslate(); }

void IntroArt::setT(double t) {
    // t_ starts at -1, outside the loop's range, so the first value gets through even when it is
    // 0.
    if (t == t_) return;
    // Stored before layoutFor(), because a layout may read t() rather than its argument, as the
    // reframe step does through faceX().
    t_ = t;
    layoutFor(t);
    update();
}

void IntroArt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintDrawing(p);
}

void IntroArt::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // Labels may have changed width, so the same frame must be laid out again; resetting t_
        // gets the value past the equality test in setT(). An art that has had no value yet holds
        // -1 here and stays without a layout.
        const double t = t_;
        t_ = -1;
        setT(t);
    }
    QWidget::changeEvent(event);
}

// ---- Step 0 ----

IntroImportArt::IntroImportArt(QWidget* parent) : IntroArt(0, parent) {
    // The logo circle: a dark disc 96 across holding the brand mark, glowing pink; it grows to 1.08.
    logo_ = new PaintedLayer([this](QPainter& p) {
        const QPointF c(logo_->width() / 2.0, logo_->height() / 2.0);
        paintGlow(p, c, 48 * logoScale_, 30, withAlpha(intro_palette::pink, logoGlow_));
        p.setBrush(intro_palette::surface);
        p.setPen(QPen(QColor(255, 255, 255, 18), 1));
        const double r = 48 * logoScale_;
        p.drawEllipse(c, r, r);
        // The mark keeps a margin of 18 inside the disc: 96 - 36 = 60 across, scaled along with
        // it.
        const double mark = (96 - 2 * 18) * logoScale_;
        paintBrandMark(p, QRectF(c.x() - mark / 2, c.y() - mark / 2, mark, mark));
    }, this);
    // Centred on (220, 150), the middle of the area. At scale 1.08 the glow reaches 48 * 1.08 +
    // 30, about 82 from the centre, which fits the half width of 90 and isn't clipped.
    logo_->setGeometry(220 - 90, 150 - 90, 180, 180);
    // Siblings stack in creation order, so the tiles lie over the logo, and the overlay made after
    // them lies over both. The local folder's name is left empty until retranslate(). tiles_ is
    // empty just for the first tile, which therefore starts active.
    for (const IntroPlatform& platform : introPlatforms(QString())) {
        tiles_.push_back(new PlatformLogoTile(platform, tiles_.empty(), this));
    }
    // The dot travels over the tiles.
    overlay_ = new PaintedLayer([this](QPainter& p) {
        if (!dotVisible_) return;
        const QColor colour = tiles_[std::size_t(intro_frames::importActiveTile(t()))]->platform().colour;
        paintGlow(p, dot_, 5, 10, withAlpha(colour, 0.7));
        // paintGlow() left the pen at NoPen, so the dot gets no outline.
        p.setBrush(colour);
        p.drawEllipse(dot_, 5.0, 5.0);
    }, this);
    overlay_->setGeometry(rect());
    ready();
}

void IntroImportArt::retranslate() {
    const auto platforms = introPlatforms(AppLocalizations::of(this)->introLocalFolder());
    // Matched by index, so introPlatforms() has to return the same platforms in the same order
    // whatever name it is given.
    for (std::size_t i = 0; i < tiles_.size(); ++i) {
        tiles_[i]->setPlatform(platforms[i]);
    }
}

void IntroImportArt::layoutFor(double t) {
    const int active = intro_frames::importActiveTile(t);
    // kPlatforms must not exceed the number of tiles the constructor made. The ring point is a
    // tile's centre, hence half the tile's size is taken off.
    for (int i = 0; i < intro_frames::kPlatforms; ++i) {
        PlatformLogoTile* tile = tiles_[std::size_t(i)];
        const QPointF at = intro_frames::importTilePoint(i, t);
        tile->move(int(std::lround(at.x() - tile->width() / 2.0)), int(std::lround(at.y() - tile->height() / 2.0)));
        tile->setActive(i == active);
    }
    dot_ = intro_frames::importDotCentre(t);
    dotVisible_ = intro_frames::importDotVisible(t);
    logoScale_ = intro_frames::importLogoScale(t);
    logoGlow_ = intro_frames::importLogoGlow(t);
    logo_->update();
    overlay_->update();
}

void IntroImportArt::paintDrawing(QPainter& p) {
    const int active = intro_frames::importActiveTile(t());
    IntroImportPainter(intro_frames::kImportCentre, intro_frames::importTilePoint(active, t()), intro_frames::importTravel(t()),
                       tiles_[std::size_t(active)]->platform().colour)
        .paint(p, kArea);
}

// ---- Step 1 ----

IntroAutoReframeArt::IntroAutoReframeArt(QWidget* parent) : IntroArt(1, parent) {
    face_ = new IllustrationBadge(QString(), intro_palette::green, QStringLiteral("center_focus_strong"), this);
    auto_ = new IllustrationBadge(QString(), intro_palette::amber, QStringLiteral("bolt"), this);
    ready();
}

double IntroAutoReframeArt::faceX() const { return intro_frames::reframeFaceX(t()); }
double IntroAutoReframeArt::windowLeft() const { return intro_frames::reframeWindowLeft(t()); }

void IntroAutoReframeArt::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    face_->setLabel(l10n->introFaceTracked());
    auto_->setLabel(l10n->introAutoReframeBadge());
}

void IntroAutoReframeArt::layoutFor(double) {
    moveBadge(face_, faceX() - 46, 58);
    // Anchored by its right edge: a longer translation grows to the left and stays 30 from the
    // border.
    moveBadge(auto_, kWidth - 30 - auto_->sizeHint().width(), 12);
}

void IntroAutoReframeArt::paintDrawing(QPainter& p) {
    const double left = windowLeft();
    // The two points are opposite corners, not a position and a size: the frame is 360 x 203,
    // close to 16:9.
    IntroAutoReframePainter(QRectF(QPointF(40, 50), QPointF(400, 253)), faceX(), left, intro_frames::kReframeWindowWidth, t())
        .paint(p, kArea);
    p.setFont(pixelFont(13, 800));
    p.setPen(intro_palette::pink);
    // Starts 10 below the frame's lower edge at 253 and takes the window's left and width, so the
    // text stays centred under the window as it moves.
    p.drawText(QRectF(left, 263, intro_frames::kReframeWindowWidth, 20), Qt::AlignHCenter | Qt::AlignTop,
               QStringLiteral("9:16"));
}

// ---- Step 2 ----

IntroCanvasArt::IntroCanvasArt(QWidget* parent) : IntroArt(2, parent) { ready(); }

void IntroCanvasArt::paintDrawing(QPainter& p) { IntroCanvasPainter(t()).paint(p, kArea); }

// ---- Step 3 ----

IntroNoCostArt::IntroNoCostArt(QWidget* parent) : IntroArt(3, parent) {
    // The order of this list matters: retranslate() labels entry 3, and layoutFor() gives the
    // entries their corners by index.
    badges_.push_back(new IllustrationBadge(QStringLiteral("60 fps"), intro_palette::blue, QString(), this));
    badges_.push_back(new IllustrationBadge(QStringLiteral("HEVC · H.264"), intro_palette::amber, QString(), this));
    badges_.push_back(new IllustrationBadge(QStringLiteral("export"), intro_palette::green, QStringLiteral("all_inclusive"), this));
    badges_.push_back(new IllustrationBadge(QString(), intro_palette::pink, QStringLiteral("money_off"), this));
    // The cross-fade runs on its own clock, not on t. The loop value only triggers it in
    // layoutFor(); while it runs, it asks for its own repaints.
    fader_ = new QVariantAnimation(this);
    fader_->setStartValue(0.0);
    fader_->setEndValue(1.0);
    fader_->setDuration(kFadeMs);
    connect(fader_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        fade_ = v.toDouble();
        update();
    });
    ready();
}

// Rounded to the nearest whole number, so it reads 100% from about 0.995 on; the switch to the
// check mark is decided separately by noCostDone().
QString IntroNoCostArt::percentText() const { return QString::number(std::lround(progress_ * 100)) + QLatin1Char('%'); }

void IntroNoCostArt::retranslate() { badges_[3]->setLabel(AppLocalizations::of(this)->introFreeBadge()); }

void IntroNoCostArt::layoutFor(double t) {
    progress_ = intro_frames::noCostProgress(t);
    const bool done = intro_frames::noCostDone(t);
    if (done != done_) {
        done_ = done;
        // The first frame shows its centre at once; a later switch cross-fades.
        if (laidOut_) {
            // done_ already names the incoming centre, so fade_ has to go back to 0 with it: the
            // next paint then still shows the outgoing centre in full.
            fader_->stop();
            fade_ = 0;
            fader_->start();
        }
    }
    laidOut_ = true;
    moveBadge(badges_[0], 40, 40);
    moveBadge(badges_[1], kWidth - 40 - badges_[1]->sizeHint().width(), 60);
    moveBadge(badges_[2], 40, kHeight - 16 - badges_[2]->sizeHint().height());
    moveBadge(badges_[3], kWidth - 24 - badges_[3]->sizeHint().width(), kHeight - 16 - badges_[3]->sizeHint().height());
}

void IntroNoCostArt::paintDrawing(QPainter& p) {
    IntroNoCostPainter(progress_).paint(p, kArea);
    const QPointF c(kWidth / 2.0, kHeight / 2.0);
    // Both drawing helpers set the painter's opacity outright and leave it set, which is why it is
    // put back to 1 at the end. A centre that has faded out is skipped.
    const auto drawRender = [&](double opacity) {
        if (opacity <= 0) return;
        p.setOpacity(opacity);
        p.setFont(pixelFont(44, 900));
        p.setPen(Qt::white);
        p.drawText(QRectF(c.x() - 80, c.y() - 40, 160, 52), Qt::AlignCenter, QStringLiteral("4K"));
        p.setFont(pixelFont(15, 600));
        p.setPen(QColor(255, 255, 255, 138));
        p.drawText(QRectF(c.x() - 80, c.y() + 12, 160, 22), Qt::AlignCenter, percentText());
    };
    const auto drawCheck = [&](double opacity) {
        if (opacity <= 0) return;
        p.setOpacity(opacity);
        paintIcon(p, QStringLiteral("check_circle"), intro_palette::green, QRectF(c.x() - 32, c.y() - 32, 64, 64));
    };
    // fade_ is the weight of the centre being entered: with done_ set and fade_ at 0.25, the
    // render text is drawn at 0.75 and the check mark at 0.25 on top of it. The incoming centre is
    // drawn last in both branches.
    if (done_) {
        drawRender(1 - fade_);
        drawCheck(fade_);
    } else {
        drawCheck(1 - fade_);
        drawRender(fade_);
    }
    p.setOpacity(1);
}

// ---- Step 4 ----

IntroTranslateArt::IntroTranslateArt(QWidget* parent) : IntroArt(4, parent) {
    wave_ = new PaintedLayer([this](QPainter& p) { IntroTranslatePainter(t()).paint(p, QSizeF(380, 110)); }, this);
    wave_->resize(380, 110);
    chips_ = new QWidget(this);
    chips_->setObjectName(QStringLiteral("introChips"));
    // Passing chips_ as the parent installs this as its layout, which the cast below depends on.
    new FlowLayout(6, chips_);
    static_cast<FlowLayout*>(chips_->layout())->setCentred(true);
    chips_->layout()->setContentsMargins(0, 0, 0, 0);
    // Not kept in a member: layoutFor() collects the badges as direct children in the order they
    // are made, so another badge created here would join the row by itself.
    new IllustrationBadge(QStringLiteral("99"), intro_palette::blue, QStringLiteral("translate"), this);
    instant_ = new IllustrationBadge(QString(), intro_palette::amber, QStringLiteral("bolt"), this);
    ready();
}

void IntroTranslateArt::retranslate() {
    instant_->setLabel(AppLocalizations::of(this)->introInstantBadge());
    // A sentence given to setSentence() survives language changes.
    if (!fixedSentence_) {
        pieces_ = intro_frames::translatePieces(AppLocalizations::of(this)->introSampleSentence());
        // Makes the next layoutFor() rebuild the chips even if the number shown is the same, since
        // their text has changed.
        shown_ = -1;
    }
}

void IntroTranslateArt::setSentence(const QString& sentence) {
    fixedSentence_ = true;
    pieces_ = intro_frames::translatePieces(sentence);
    shown_ = -1;
    // Before the first setT() the value is -1, so the chips are laid out for the start of the
    // loop.
    const double now = t();
    layoutFor(now < 0 ? 0 : now);
}

// shown_ is -1 between a new catalogue sentence and the next layout; the list is empty then.
QStringList IntroTranslateArt::shownPieces() const { return pieces_.mid(0, std::max(0, shown_)); }

void IntroTranslateArt::rebuildChips() {
    auto* flow = chips_->layout();
    // takeAt() hands over ownership of the item, and deleting an item doesn't delete its widget,
    // so both are deleted. This happens at once, so old chips are gone before the new ones are
    // added.
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < shown_; ++i) {
        auto* chip = plainLabel(pieces_[i], chips_);
        chip->setObjectName(QStringLiteral("introChip"));
        // With shown_ at 3, pieces 0 and 1 are plain and piece 2 is highlighted. The highlight
        // moves on because the whole row is rebuilt when the count changes.
        const bool newest = i == shown_ - 1;
        chip->setStyleSheet(newest ? QStringLiteral("background: #FFB020; color: black; border-radius: 6px; padding: 4px 8px;"
                                                    " font-size: 17px; font-weight: 700;")
                                   : QStringLiteral("background: rgba(255, 255, 255, 20); color: white; border-radius: 6px;"
                                                    " padding: 4px 8px; font-size: 17px; font-weight: 700;"));
        flow->addWidget(chip);
    }
}

void IntroTranslateArt::layoutFor(double t) {
    const int shown = intro_frames::translateShown(int(pieces_.size()), t);
    if (shown != shown_) {
        shown_ = shown;
        rebuildChips();
    }
    // At least 30 high, so the row keeps its room while no chip is shown. When the chips wrap onto
    // more lines it grows, and the whole block is centred anew.
    const int chipsHeight = std::max(30, chips_->layout()->heightForWidth(380));
    const QList<IllustrationBadge*> badges = findChildren<IllustrationBadge*>(QString(), Qt::FindDirectChildrenOnly);
    int badgesWidth = 0;
    for (IllustrationBadge* badge : badges) badgesWidth += badge->sizeHint().width();
    badgesWidth += 8 * std::max(0, int(badges.size()) - 1);
    // Wave, chips and badge row with gaps of 14, the badge row counted as 26. With the chips at 30
    // this makes 194, so top is 53, the chips start at 177 and the badges at 221. A block taller
    // than the area starts at 0.
    const int total = 110 + 14 + chipsHeight + 14 + 26;
    const int top = std::max(0, (kHeight - total) / 2);
    wave_->move(30, top);
    chips_->setGeometry(30, top + 110 + 14, 380, chipsHeight);
    // The art is drawn by its card and never shown, so its layout is placed here.
    chips_->layout()->setGeometry(chips_->rect());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = (kWidth - badgesWidth) / 2;
    const int y = top + 110 + 14 + chipsHeight + 14;
    QList<IllustrationBadge*> ordered = badges;
    // This row is placed by hand and doesn't mirror by itself; reversed, the first badge made ends
    // up rightmost.
    if (rtl) std::reverse(ordered.begin(), ordered.end());
    for (IllustrationBadge* badge : ordered) {
        moveBadge(badge, x, y);
        x += badge->sizeHint().width() + 8;
    }
    wave_->update();
}

// ---- Step 5 ----

IntroPrivacyArt::IntroPrivacyArt(QWidget* parent) : IntroArt(5, parent) {
    offline_ = new IllustrationBadge(QStringLiteral("Offline"), intro_palette::blue, QStringLiteral("wifi_off"), this);
    // Placed once, since the label is fixed and layoutFor() does nothing in this step.
    moveBadge(offline_, kWidth - 50 - offline_->sizeHint().width(), 28);
    ready();
}

// Two beats per loop: the factor is 1 at t = 0 and 0.5, and 1.06 at 0.25 and 0.75. It returns to 1
// as t nears 1, so the loop restarts without a jump.
double IntroPrivacyArt::shieldScale() const { return 1 + 0.06 * (0.5 - 0.5 * std::cos(2 * kPi * 2 * t())); }

void IntroPrivacyArt::paintDrawing(QPainter& p) {
    IntroPrivacyPainter(t()).paint(p, kArea);
    const double size = 64 * shieldScale();
    const QPointF c(kWidth / 2.0, kHeight / 2.0 - 18);
    paintIcon(p, QStringLiteral("shield"), intro_palette::green, QRectF(c.x() - size / 2, c.y() - size / 2, size, size));
}

// ---- Step 6 ----

IntroAiPicksArt::IntroAiPicksArt(QWidget* parent) : IntroArt(6, parent) {
    score_ = new IllustrationBadge(QString(), intro_palette::green, QStringLiteral("auto_awesome"), this);
    // Made in reading order, and retranslate() relies on the indices: entry 2 keeps its literal
    // label, the others get theirs there.
    posts_.push_back(new IllustrationBadge(QString(), intro_palette::blue, QString(), this));
    posts_.push_back(new IllustrationBadge(QString(), intro_palette::amber, QString(), this));
    posts_.push_back(new IllustrationBadge(QStringLiteral("#hashtag"), intro_palette::pink, QString(), this));
    posts_.push_back(new IllustrationBadge(QString(), intro_palette::purple, QString(), this));
    ready();
}

double IntroAiPicksArt::cardOpacity(int index) const { return intro_frames::aiCardProgress(index, t()); }

void IntroAiPicksArt::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    score_->setLabel(l10n->introAiPicksScore() + QStringLiteral(" · 92"));
    posts_[0]->setLabel(l10n->introTitleBadge());
    posts_[1]->setLabel(l10n->introCaptionBadge());
    posts_[3]->setLabel(l10n->introVoiceOverBadge());
}

void IntroAiPicksArt::layoutFor(double t) {
    score_->setOpacity(intro_frames::aiScoreOpacity(t));
    moveBadge(score_, (kWidth - score_->sizeHint().width()) / 2.0, 6);
    int width = 0;
    for (auto* badge : posts_) width += badge->sizeHint().width();
    // The constructor fills posts_, so the unsigned size() - 1 can't wrap; four badges have three
    // gaps, 18 in all.
    width += 6 * int(posts_.size() - 1);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double x = (kWidth - width) / 2.0;
    const double opacity = intro_frames::aiPostBadgesOpacity(t);
    for (std::size_t k = 0; k < posts_.size(); ++k) {
        // In right-to-left the leftmost slot takes the last badge, so the row reads from the
        // right.
        IllustrationBadge* badge = posts_[rtl ? posts_.size() - 1 - k : k];
        badge->setOpacity(opacity);
        moveBadge(badge, x, kHeight - 2 - badge->sizeHint().height());
        x += badge->sizeHint().width() + 6;
    }
}

void IntroAiPicksArt::paintDrawing(QPainter& p) {
    const QPointF c(kWidth / 2.0, kHeight / 2.0);
    const QColor colours[] = {intro_palette::pink, intro_palette::amber, intro_palette::blue};
    for (int i = 0; i < 3; ++i) {
        const double v = intro_frames::aiCardProgress(i, t());
        if (v <= 0) continue;
        const double e = intro_frames::aiCardRise(i, t());
        p.save();
        p.setOpacity(v);
        // Cards 0, 1 and 2 sit at -78, 0 and +78 from the centre. As e goes from 0 to 1 a card
        // rises from 26 to 10 below the middle. Moving the origin before rotating makes the card
        // tilt about its own centre.
        p.translate(c.x() + (i - 1) * 78, c.y() + (1 - e) * 16 + 10);
        // The tilt is given in radians and converted for QPainter: 0.12 is about 6.9 degrees, so
        // the outer cards lean apart and the middle one stays upright.
        p.rotate((i - 1) * 0.12 * 180 / kPi);
        const QRectF card(-75, -43, 150, 86);
        // The soft shadow: the card's shape in its colour at 35 %, blurred by 18 px once per colour.
        p.setPen(Qt::NoPen);
        // The 18 taken off leaves room for the blur around the shape, and the 6 drops the shadow
        // below the card. It is drawn first so that the fill covers its middle.
        p.drawImage(QPointF(card.left() - 18, card.top() - 18 + 6),
                    blurredRoundedBox(QSize(150, 86), 14, 18, withAlpha(colours[i], 0.35)));
        QLinearGradient fill(card.topLeft(), card.bottomLeft());
        fill.setColorAt(0, colours[i]);
        fill.setColorAt(1, QColor((colours[i].red()) / 2, colours[i].green() / 2, colours[i].blue() / 2));
        p.setBrush(fill);
        p.drawRoundedRect(card, 14, 14);
        paintIcon(p, QStringLiteral("play_arrow"), Qt::white, QRectF(-17, -17, 34, 34));
        p.restore();
    }
    struct Sparkle {
        double dx, dy, size, phase;
    };
    const Sparkle sparkles[] = {{-150, -95, 26, 0}, {140, -105, 20, 0.33}, {165, 60, 16, 0.66}, {-170, 70, 18, 0.5}};
    for (const Sparkle& s : sparkles) {
        p.save();
        p.setOpacity(intro_frames::aiSparkleOpacity(s.phase, t()));
        p.translate(c.x() + s.dx, c.y() + s.dy);
        // The two factors of pi cancel, leaving 90 * t degrees: a quarter turn per loop. The
        // icon's box is centred on the origin, so it turns in place.
        p.rotate(kPi * t() / 2 * 180 / kPi);
        paintIcon(p, QStringLiteral("auto_awesome"), intro_palette::amber, QRectF(-s.size / 2, -s.size / 2, s.size, s.size));
        p.restore();
    }
}

// With a null parent the caller owns the result. The default case also takes steps below 0.
IntroArt* introArtForStep(int step, double t, QWidget* parent) {
    IntroArt* art = nullptr;
    switch (step) {
    case 0: art = new IntroImportArt(parent); break;
    case 1: art = new IntroAutoReframeArt(parent); break;
    case 2: art = new IntroCanvasArt(parent); break;
    case 3: art = new IntroNoCostArt(parent); break;
    case 4: art = new IntroTranslateArt(parent); break;
    case 5: art = new IntroPrivacyArt(parent); break;
    default: art = new IntroAiPicksArt(parent); break;
    }
    // The constructors set the texts but lay out no frame, so this call gives the art its first
    // layout.
    art->setT(t);
    return art;
}

}  // namespace cutloom
