/*
 * Builds the settings page: a title bar, a rail of section tiles and a scroll area with the groups
 * of the selected section. Two function-local statics hold what every instance shares, the
 * registry of group builders and the index chosen last. A tap on a tile runs selectSection, which
 * records the choice, restyles the tiles and has showSection run the registered builders into a
 * new page. Groups have to be registered before their section is shown, since a change of the
 * registry rebuilds nothing here. Language changes go through retranslate, which sets the texts in
 * place and keeps the page.
 */
#include "app/settings/settings_screen.h"

#include "app/l10n/localizations.h"
#include "app/ui/button_keys.h"
#include "app/ui/section_card.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace cutloom {

namespace {

// The static is made on the first call, so other code may register groups during its own static
// initialisation without depending on the order in which files are initialised.
QMap<SettingsSectionId, QList<SettingsGroupBuilder>>& groupRegistry() {
    static QMap<SettingsSectionId, QList<SettingsGroupBuilder>> map;
    return map;
}

// The section chosen last in this run; none until the user picks one.
std::optional<int>& chosenSection() {
    // Empty is not the same as index 0: with nothing chosen, rememberedSettingsSection searches
    // for the first section that has groups.
    static std::optional<int> index;
    return index;
}

// Turns a rail index into a section id. The order has to match the list in settingsSections,
// because tiles and labels take their index from that list while showSection finds the builders
// through this one. Index 2, for example, is audio in both.
constexpr std::array<SettingsSectionId, kSettingsSectionCount> kSectionOrder{
    SettingsSectionId::general, SettingsSectionId::ai,     SettingsSectionId::audio, SettingsSectionId::downloads,
    SettingsSectionId::drive,   SettingsSectionId::render, SettingsSectionId::tools,
};

constexpr int kRailWidth = 260;
constexpr int kColumnMaxWidth = 820;
constexpr int kGroupGap = 12;
constexpr int kTileHeight = 44;
constexpr int kIconSize = 19;
constexpr int kLabelPixels = 14;
constexpr int kTileRadius = 10;
constexpr int kTilePadding = 12;

// The glyphs of the section list, drawn on a 48-pixel grid.
QIcon sectionGlyph(const QString& name, const QColor& colour) {
    // These two glyphs come from the shared import set, where the download one goes by the shorter
    // name.
    if (name == QLatin1String("graphic_eq") || name == QLatin1String("download_outlined")) {
        return importGlyph(name == QLatin1String("graphic_eq") ? name : QStringLiteral("download"), colour);
    }
    QPixmap pix(48, 48);
    // A new pixmap has undefined content, so it is cleared before anything is drawn on it.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (name == QLatin1String("tune")) {
        // Three sliders with their knobs at different places.
        const std::array<std::pair<qreal, qreal>, 3> rows{{{12, 30}, {24, 16}, {36, 26}}};
        // Each pair is the height of a line and the centre of its knob. For {12, 30} the line runs
        // from 8 to 26 and from 34 to 40, and upright strokes from y 7 to 17 close the gap on both
        // sides.
        for (const auto& [y, knob] : rows) {
            p.drawLine(QPointF(8, y), QPointF(knob - 4, y));
            p.drawLine(QPointF(knob + 4, y), QPointF(40, y));
            p.drawLine(QPointF(knob - 4, y - 5), QPointF(knob - 4, y + 5));
            p.drawLine(QPointF(knob + 4, y - 5), QPointF(knob + 4, y + 5));
        }
    } else if (name == QLatin1String("auto_awesome_outlined")) {
        // A large four-pointed spark and two small ones.
        const auto spark = [&p](QPointF c, qreal r) {
            // Four curves join the tips above, right, below and left of the centre. The centre is
            // the control point of each, which pulls the sides inwards. With c at (20, 28) and r
            // 14 the tips are (20, 14), (34, 28), (20, 42) and (6, 28).
            QPainterPath path;
            path.moveTo(c.x(), c.y() - r);
            path.quadTo(c, QPointF(c.x() + r, c.y()));
            path.quadTo(c, QPointF(c.x(), c.y() + r));
            path.quadTo(c, QPointF(c.x() - r, c.y()));
            path.quadTo(c, QPointF(c.x(), c.y() - r));
            p.drawPath(path);
        };
        spark(QPointF(20, 28), 14);
        spark(QPointF(36, 12), 6);
        spark(QPointF(38, 36), 5);
    } else if (name == QLatin1String("add_to_drive_outlined")) {
        // The drive triangle with a plus beside it.
        QPainterPath tri;
        tri.moveTo(18, 8);
        tri.lineTo(34, 34);
        tri.lineTo(4, 34);
        tri.closeSubpath();
        p.drawPath(tri);
        p.drawLine(QPointF(38, 30), QPointF(38, 44));
        p.drawLine(QPointF(31, 37), QPointF(45, 37));
    } else if (name == QLatin1String("movie_filter_outlined")) {
        // A clapper board with a spark.
        p.drawRoundedRect(QRectF(6, 16, 36, 26), 3, 3);
        p.drawLine(QPointF(6, 10), QPointF(40, 6));
        p.drawLine(QPointF(16, 9), QPointF(14, 16));
        p.drawLine(QPointF(28, 7), QPointF(26, 16));
        p.drawLine(QPointF(24, 23), QPointF(24, 35));
        p.drawLine(QPointF(18, 29), QPointF(30, 29));
    } else if (name == QLatin1String("build_outlined")) {
        // A wrench across the square.
        p.drawLine(QPointF(10, 38), QPointF(26, 22));
        // QPainter counts angles in sixteenths of a degree, anticlockwise from three o'clock. The
        // arc starts at 200 degrees and sweeps 250, ending at the top, so the jaw stays open over
        // 110 degrees at the upper left.
        p.drawArc(QRectF(22, 6, 20, 20), 200 * 16, 250 * 16);
    } else {
        // A name without a drawing of its own gets a plain ring instead of an empty icon.
        p.drawEllipse(QPointF(24, 24), 6, 6);
    }
    return QIcon(pix);
}

}  // namespace

// Two labels are fixed names; the others come from the catalogue passed in, so retranslate asks
// for the list again instead of keeping one.
QList<SettingsSection> settingsSections(const AppLocalizations& l10n) {
    return {
        {SettingsSectionId::general, QStringLiteral("tune"), l10n.settingsGeneral()},
        {SettingsSectionId::ai, QStringLiteral("auto_awesome_outlined"), QStringLiteral("AI")},
        {SettingsSectionId::audio, QStringLiteral("graphic_eq"), l10n.audio()},
        {SettingsSectionId::downloads, QStringLiteral("download_outlined"), l10n.importDownload()},
        {SettingsSectionId::drive, QStringLiteral("add_to_drive_outlined"), QStringLiteral("Google Drive")},
        {SettingsSectionId::render, QStringLiteral("movie_filter_outlined"), l10n.renderStorage()},
        {SettingsSectionId::tools, QStringLiteral("build_outlined"), l10n.advanced()},
    };
}

void setSettingsGroups(SettingsSectionId section, QList<SettingsGroupBuilder> groups) {
    // Calling an empty std::function throws, so such builders are dropped before showSection can
    // meet them. A list of nothing but empty builders therefore takes the section's groups back.
    groups.removeIf([](const SettingsGroupBuilder& builder) { return !builder; });
    if (groups.isEmpty()) {
        // The key itself goes, because settingsSectionHasGroups only asks whether the key is
        // there.
        groupRegistry().remove(section);
    } else {
        // This replaces the section's earlier list; a caller that wants to add a group has to pass
        // the whole list.
        groupRegistry().insert(section, std::move(groups));
    }
}

bool settingsSectionHasGroups(SettingsSectionId section) {
    return groupRegistry().contains(section);
}

int rememberedSettingsSection() {
    if (const auto& chosen = chosenSection()) {
        return std::clamp(*chosen, 0, kSettingsSectionCount - 1);
    }
    // With groups registered for audio and tools only, the loop passes general and ai and returns
    // 2. An earlier choice returns above, even when its section has no groups.
    for (int i = 0; i < kSettingsSectionCount; ++i) {
        if (settingsSectionHasGroups(kSectionOrder[size_t(i)])) {
            return i;
        }
    }
    return 0;
}

void forgetSettingsSection() {
    chosenSection().reset();
}

// ---- section tile ----

SettingsSectionTile::SettingsSectionTile(const QString& icon, const QString& label, bool selected,
                                         std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), icon_(icon), label_(label), selected_(selected), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Strong focus takes both Tab and a click, so the arrow keys also work right after a tile was
    // clicked.
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kTileHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label_);
    animation_.setDuration(150);
    animation_.setEasingCurve(QEasingCurve::OutCubic);
    // Each step stores the level before the repaint, so paintEvent reads the current shade and
    // animateHover can start from it.
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        hoverLevel_ = v.toDouble();
        update();
    });
}

void SettingsSectionTile::setLabel(const QString& label) {
    label_ = label;
    // The label is painted by hand, so assistive tools learn of it only through the accessible
    // name, which has to change with it.
    setAccessibleName(label_);
    update();
}

void SettingsSectionTile::setSelected(bool selected) {
    // selectSection calls this on each tile although at most two of them change; the others skip
    // the repaint.
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

QSize SettingsSectionTile::sizeHint() const {
    // The rail's 260 pixels less its layout margins of 12 on both sides leave 236.
    return {kRailWidth - 24, kTileHeight};
}

QRect SettingsSectionTile::iconRect() const {
    const int y = (height() - kIconSize) / 2;
    // In a tile 236 wide, x is 12 when reading left to right and 236 - 12 - 19 = 205 when reading
    // right to left; y is (44 - 19) / 2 = 12.
    const int x = isRightToLeft() ? width() - kTilePadding - kIconSize : kTilePadding;
    return {x, y, kIconSize, kIconSize};
}

void SettingsSectionTile::animateHover(double target) {
    animation_.stop();
    // Starting at the current level keeps the shade from jumping when the pointer turns back
    // midway: left at 0.4, it fades from 0.4 to 0.
    animation_.setStartValue(hoverLevel_);
    animation_.setEndValue(target);
    animation_.start();
}

void SettingsSectionTile::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    animateHover(1.0);
    QWidget::enterEvent(event);
}

void SettingsSectionTile::leaveEvent(QEvent* event) {
    hovered_ = false;
    animateHover(0.0);
    QWidget::leaveEvent(event);
}

void SettingsSectionTile::mouseReleaseEvent(QMouseEvent* event) {
    // The tap counts on release and inside the tile only, so dragging off before letting go
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
        onTap_();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SettingsSectionTile::keyPressEvent(QKeyEvent* event) {
    // The activation keys are tried first; the arrows are looked at only when that helper leaves
    // the event alone.
    if (pressedByKey(event, onTap_)) {
        return;
    }
    // Arrows held with a modifier such as Ctrl go on to the base class. The tile does not know its
    // neighbours, so it reports the direction and the screen moves the focus.
    if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        Q_EMIT stepRequested(event->key() == Qt::Key_Up ? -1 : 1);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsSectionTile::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) {
        // Icon and text positions are worked out while painting, so a repaint is all a new
        // direction needs.
        update();
    }
    QWidget::changeEvent(event);
}

void SettingsSectionTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    if (selected_) {
        QColor tint = theme::accent;
        tint.setAlphaF(0.16);
        p.setBrush(tint);
        p.drawRoundedRect(box, kTileRadius, kTileRadius);
    } else if (hoverLevel_ > 0.01) {
        // At full hover the alpha is int(12.75) = 12, at half hover 6.
        p.setBrush(QColor(255, 255, 255, int(255 * 0.05 * hoverLevel_)));
        p.drawRoundedRect(box, kTileRadius, kTileRadius);
    }
    const QColor iconColour = selected_ ? theme::accent : QColor(255, 255, 255, 170);
    const QRect icon = iconRect();
    // The glyph is drawn anew at each paint in the colour of the current state, so there is no
    // cached icon to refresh when the selection changes.
    sectionGlyph(icon_, iconColour).paint(&p, icon);

    QFont f = font();
    f.setPixelSize(kLabelPixels);
    f.setBold(selected_);
    p.setFont(f);
    p.setPen(selected_ ? QColor(Qt::white) : QColor(255, 255, 255, 200));
    const int gap = 12;
    // QRect::right() is the last pixel inside, hence the + 1. In a 236-pixel tile the icon covers
    // 12 to 30, so the text starts at 43 and is 181 wide. Right to left the icon starts at 205 and
    // the text runs from 12, again 181 wide.
    QRect text = isRightToLeft() ? QRect(kTilePadding, 0, icon.left() - gap - kTilePadding, height())
                                 : QRect(icon.right() + 1 + gap, 0, width() - icon.right() - 1 - gap - kTilePadding, height());
    // Measured with the font it is drawn in, because the bold label of a selected tile is wider
    // and would otherwise be cut too late.
    const QString shown = QFontMetrics(f).elidedText(label_, Qt::ElideRight, text.width());
    const Qt::Alignment align = (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    // The side was already chosen for the reading direction; AlignAbsolute keeps Qt from swapping
    // left and right a second time.
    p.drawText(text, int(align | Qt::AlignAbsolute) | Qt::TextSingleLine, shown);
    if (hasFocus()) {
        theme::paintFocusRing(p, QRectF(rect()), kTileRadius);
    }
}

// ---- screen ----

SettingsScreen::SettingsScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("settingsScreen"));
    // A QWidget subclass paints a style sheet background only with this attribute. The selector
    // below names the object, so the colour does not pass down to the children.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#settingsScreen { background: %1; }").arg(theme::background.name()));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Title bar: the screen's title at the reading start, 24 px in.
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("settingsAppBar"));
    auto* head = new QHBoxLayout(bar);
    head->setContentsMargins(24, 14, 24, 14);
    title_ = appBarTitle(bar);
    title_->setObjectName(QStringLiteral("settingsTitle"));
    head->addWidget(title_);
    head->addStretch();
    outer->addWidget(bar);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The section list.
    auto* railScroll = new QScrollArea(this);
    railScroll->setObjectName(QStringLiteral("settingsRailScroll"));
    railScroll->setFixedWidth(kRailWidth);
    railScroll->setWidgetResizable(true);
    railScroll->setFrameShape(QFrame::NoFrame);
    railScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tiles take the focus, not the scrolling frame around them (it would be a stop without a mark).
    railScroll->setFocusPolicy(Qt::NoFocus);
    rail_ = new QWidget(railScroll);
    rail_->setObjectName(QStringLiteral("settingsRail"));
    rail_->setStyleSheet(QStringLiteral("QWidget#settingsRail { background: %1; }").arg(theme::background.name()));
    auto* railLayout = new QVBoxLayout(rail_);
    railLayout->setContentsMargins(12, 8, 12, 12);
    railLayout->setSpacing(4);
    // Set before the loop, since each tile takes its selected state from it, and showSection reads
    // it too.
    selected_ = rememberedSettingsSection();
    const auto sections = settingsSections(*AppLocalizations::of(this));
    for (int i = 0; i < sections.size(); ++i) {
        auto* tile = new SettingsSectionTile(sections[i].icon, sections[i].label, i == selected_,
                                             [this, i] { selectSection(i); }, rail_);
        tile->setObjectName(QStringLiteral("settingsSection%1").arg(i));
        connect(tile, &SettingsSectionTile::stepRequested, this, [this, i](int step) {
            // The focus stops at the ends and does not wrap: Up on tile 0 gives -1, clamped to 0.
            // Only the focus moves; the section changes when the tile is activated.
            const int next = std::clamp(i + step, 0, int(tiles_.size()) - 1);
            tiles_[next]->setFocus(Qt::OtherFocusReason);
        });
        railLayout->addWidget(tile);
        tiles_.append(tile);
    }
    railLayout->addStretch();
    railScroll->setWidget(rail_);
    row->addWidget(railScroll);

    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("settingsDivider"));
    divider->setFrameShape(QFrame::NoFrame);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,20); border: none;"));
    row->addWidget(divider);

    // The selected section's groups.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("settingsSectionScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);  // Tab goes from the last tile to the groups' own controls
    row->addWidget(scroll_, 1);
    outer->addLayout(row, 1);

    retranslate();
    showSection();
}

void SettingsScreen::selectSection(int index) {
    index = std::clamp(index, 0, kSettingsSectionCount - 1);
    // Recorded before the early return, so tapping a section that was only shown by default makes
    // it the choice of the run.
    chosenSection() = index;
    // body_ turns null when its page is destroyed, and then even the same index builds a page
    // again.
    if (index == selected_ && body_) {
        return;
    }
    selected_ = index;
    for (int i = 0; i < tiles_.size(); ++i) {
        tiles_[i]->setSelected(i == selected_);
    }
    showSection();
}

void SettingsScreen::showSection() {
    // A new body each time, so the newly chosen section starts at its top.
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("settingsSectionPage"));
    page->setStyleSheet(QStringLiteral("QWidget#settingsSectionPage { background: %1; }").arg(theme::background.name()));
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 16, 24, 24);
    auto* column = new QWidget(page);
    column->setObjectName(QStringLiteral("settingsSectionColumn"));
    column->setMaximumWidth(kColumnMaxWidth);
    auto* groups = new QVBoxLayout(column);
    groups->setContentsMargins(0, 0, 0, 0);
    groups->setSpacing(0);
    // The column takes the width up to 820 pixels; with 1000 available, the other 180 go to the
    // stretch after it.
    centre->addWidget(column, 1);
    centre->addStretch(0);

    const SettingsSectionId id = kSectionOrder[size_t(selected_)];
    // This is a copy, so a builder that changes the registry cannot disturb the loop. A section
    // without an entry gives an empty list.
    const QList<SettingsGroupBuilder> builders = groupRegistry().value(id);
    // The old empty state lives on until its deferred deletion; without this reset, retranslate
    // could write to it in place of the new page.
    empty_ = nullptr;
    for (const auto& build : builders) {
        // A builder may return null to add nothing. Otherwise the layout makes the view a child of
        // the column, which then owns it.
        if (QWidget* group = build(container_)) {
            groups->addWidget(group);
            groups->addSpacing(kGroupGap);
        }
    }
    // Spacings count as items too, so zero means that no builder gave a view, whether none is
    // registered or all returned null.
    if (groups->count() == 0) {
        empty_ = new EmptyStateView(sectionGlyph(settingsSections(*AppLocalizations::of(this))[selected_].icon, Qt::white),
                                    QString(), QString(), nullptr, column);
        empty_->setObjectName(QStringLiteral("settingsSectionEmpty"));
        groups->addSpacing(48);
        groups->addWidget(empty_);
    }
    groups->addStretch();

    // setWidget would delete the old page at once. Taking it out first allows a deferred deletion,
    // in case this call came from a control on that page.
    if (QWidget* old = scroll_->takeWidget()) {
        old->deleteLater();
    }
    scroll_->setWidget(page);
    scroll_->verticalScrollBar()->setValue(0);
    body_ = page;
    // Fills the title and message of the empty state, which was made with blank texts.
    retranslate();
}

void SettingsScreen::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void SettingsScreen::showEvent(QShowEvent* event) {
    // The page is built before it joins the tree; its scope's language is known once shown.
    retranslate();
    QWidget::showEvent(event);
}

void SettingsScreen::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    title_->setText(l10n->settingsTitle());
    const auto sections = settingsSections(*l10n);
    for (int i = 0; i < tiles_.size() && i < sections.size(); ++i) {
        tiles_[i]->setLabel(sections[i].label);
    }
    // Null while the section has groups. The group views are not touched here and have to follow a
    // language change themselves.
    if (empty_) {
        empty_->setTitle(sections[selected_].label);
        empty_->setMessage(l10n->settingsSectionLater());
    }
}

}  // namespace cutloom
