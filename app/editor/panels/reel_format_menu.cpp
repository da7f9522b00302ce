/*
 * Shows the reel's output format on a button and lets the user change it from a menu. The draft in
 * the controller is the single source: refresh() draws the button from it on every change, and
 * rebuildMenu() fills the entries from it each time the menu opens. A chosen entry commits a new
 * snapshot, and the button follows through the controller's changed signal rather than being set
 * directly. In the wide form the size hints, the resize event and refresh() work together, so that
 * the text is cut to the width the layout grants.
 */
#include "app/editor/panels/reel_format_menu.h"

#include "app/editor/edits/editor_controller.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QWidgetAction>

namespace cutloom {

namespace {

// The order here is the order in the menu.
constexpr ReelAspect kAspects[] = {ReelAspect::portrait9x16, ReelAspect::square1x1, ReelAspect::portrait4x5,
                                   ReelAspect::landscape16x9};
// Also in menu order. A draft whose mode were not listed would leave every reframe entry without a
// check mark.
constexpr ReframeMode kModes[] = {ReframeMode::center,   ReframeMode::manual,   ReframeMode::fitBlur,
                                  ReframeMode::fitBlack, ReframeMode::autoFace, ReframeMode::autoFaceMulti};

// What the text button needs beside its text and icon (padding and the gap between them), and the
// slack the wide button asks for beyond that (rounding of the text's advance).
constexpr int kTextMargins = 24;
constexpr int kTextSlack = 8;

// The glyphs are drawn in the coordinates of this 48 by 48 square and scaled down to the button's
// 18 pixels. A new pixmap has undefined content, hence the fill.
QPixmap blankGlyph() {
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    return pix;
}

QPen glyphPen() { return QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A frame of the aspect's shape with crop corners, as the format's icon.
QIcon aspectIcon(ReelAspect aspect) {
    QPixmap pix = blankGlyph();
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(glyphPen());
    const ReelAspectInfo& i = info(aspect);
    const double ratio = double(i.width) / double(i.height);
    const double side = 34;
    // The longer side gets 34 and the other follows the ratio: 9:16 gives about 19.1 by 34, 16:9
    // gives 34 by 19.1. The inner frame, inset by 7 on each side, then still has about 5 on the
    // short side.
    const double w = ratio >= 1 ? side : side * ratio;
    const double h = ratio >= 1 ? side / ratio : side;
    const QRectF frame(24 - w / 2, 24 - h / 2, w, h);
    p.drawRoundedRect(frame, 3, 3);
    p.setPen(QPen(Qt::white, 2));
    p.drawRect(frame.adjusted(7, 7, -7, -7));
    return QIcon(pix);
}

QIcon checkIcon() {
    QPixmap pix = blankGlyph();
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 4.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(10, 25), QPointF(20, 35), QPointF(38, 14)}));
    return QIcon(pix);
}

// Four corner brackets: a free crop.
QIcon freeCropIcon() {
    QPixmap pix = blankGlyph();
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(glyphPen());
    const double a = 8, b = 40, l = 9;
    // Each tuple is a corner and the direction inwards from it. The top right one, (40, 8) with
    // (-1, 1), draws (40, 17), (40, 8), (31, 8).
    for (const auto& [x, y, dx, dy] : {std::tuple{a, a, 1.0, 1.0}, std::tuple{b, a, -1.0, 1.0},
                                       std::tuple{a, b, 1.0, -1.0}, std::tuple{b, b, -1.0, -1.0}}) {
        p.drawPolyline(QPolygonF({QPointF(x, y + dy * l), QPointF(x, y), QPointF(x + dx * l, y)}));
    }
    return QIcon(pix);
}

QString sizeText(ReelAspect aspect) {
    const ReelAspectInfo& i = info(aspect);
    return QString::number(i.width) + QStringLiteral("×") + QString::number(i.height);
}

QAction* menuHeader(QMenu* menu, const QString& text) {
    auto* label = plainLabel(text, menu);
    label->setContentsMargins(12, 6, 12, 2);
    QFont f = label->font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color: rgba(255,255,255,153);"));
    // A widget action lets a styled label stand among the entries; disabled, it cannot be chosen.
    // The action owns the label, so both go when the menu is cleared.
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(label);
    action->setEnabled(false);
    menu->addAction(action);
    return action;
}

}  // namespace

ReelFormatMenu::ReelFormatMenu(EditorController* controller, bool compact, QWidget* parent)
    : QWidget(parent), controller_(controller), compact_(compact) {
    setObjectName(QStringLiteral("reelFormatMenu"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = new QToolButton(this);
    button_->setObjectName(QStringLiteral("reelFormatButton"));
    button_->setAutoRaise(true);
    button_->setIconSize(QSize(18, 18));
    button_->setFocusPolicy(Qt::StrongFocus);
    button_->setToolButtonStyle(compact_ ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    // Wide: the row gives the width (the full text when it has room) and the text is cut to it.
    if (!compact_) button_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    menu_ = new QMenu(button_);
    menu_->setObjectName(QStringLiteral("reelFormatEntries"));
    // Changes of the draft refresh only the button, so the check marks are brought up to date
    // here, just before the menu is seen.
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        rebuildMenu();
        menuFollowsDirectionOf(menu_, this);
    });
    // The menu pops up on the press and a press outside it (also on the button) closes it.
    button_->setMenu(menu_);
    button_->setPopupMode(QToolButton::InstantPopup);
    // Without its arrow the button needs only the icon, the text and the margins that the width
    // calculations count on.
    button_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    row->addWidget(button_);
    if (controller_) connect(controller_, &EditorController::changed, this, &ReelFormatMenu::refresh);
    refresh();
    // Filled once now, so that menu() has its entries before the first opening.
    rebuildMenu();
}

QString ReelFormatMenu::buttonText(ReelAspect aspect) {
    return label(aspect) + QStringLiteral(" • ") + sizeText(aspect);
}

QString ReelFormatMenu::aspectEntryText(ReelAspect aspect) { return label(aspect) + QStringLiteral("  ") + sizeText(aspect); }

QString ReelFormatMenu::reframeEntryText(ReframeMode mode) { return enumLabel(mode).value_or(label(mode)); }

void ReelFormatMenu::refresh() {
    if (!controller_) return;
    const ReelAspect aspect = controller_->draft().aspect;
    const QString text = buttonText(aspect);
    button_->setIcon(aspectIcon(aspect));
    // The full text, since the visible one may be cut or, when compact, empty.
    button_->setAccessibleName(text);
    // The width asked for depends on the aspect's text, so the layout has to query the hints
    // again.
    updateGeometry();
    if (compact_) {
        button_->setText(QString());
        button_->setToolTip(text);
    } else {
        // One line, cut with an ellipsis to the room the bar leaves.
        const int room = width() - button_->iconSize().width() - kTextMargins;
        // At a width of 200 the text has 200 - 18 - 24 = 158 pixels; a narrower widget can make
        // the room negative, which counts as 0.
        button_->setText(button_->fontMetrics().elidedText(text, Qt::ElideRight, std::max(room, 0)));
        // A text that survived uncut needs no tooltip.
        button_->setToolTip(button_->text() == text ? QString() : text);
    }
}

// Clearing deletes the old entries together with their connections, so a refill never triggers a
// choice twice. Without a controller the menu stays empty.
void ReelFormatMenu::rebuildMenu() {
    menu_->clear();
    if (!controller_) return;
    const AppLocalizationsPtr l10n = AppLocalizations::of(this);
    const ReelDraft& draft = controller_->draft();
    const QIcon check = checkIcon();
    menuHeader(menu_, l10n->aspectRatio());
    for (ReelAspect aspect : kAspects) {
        QAction* entry = menu_->addAction(aspect == draft.aspect ? check : aspectIcon(aspect), aspectEntryText(aspect));
        entry->setObjectName(QStringLiteral("aspect-") + enumName(aspect));
        entry->setCheckable(false);
        // The check mark is only an icon, so the property is what tells other code which entry is
        // current.
        entry->setProperty("current", aspect == draft.aspect);
        connect(entry, &QAction::triggered, this, [this, aspect] { chooseAspect(aspect); });
    }
    menu_->addSeparator();
    menuHeader(menu_, l10n->reframeLabel());
    const QIcon freeCrop = freeCropIcon();
    for (ReframeMode mode : kModes) {
        QAction* entry = menu_->addAction(mode == draft.reframe ? check : freeCrop, reframeEntryText(mode));
        entry->setObjectName(QStringLiteral("reframe-") + enumName(mode));
        entry->setProperty("current", mode == draft.reframe);
        connect(entry, &QAction::triggered, this, [this, mode] { chooseReframe(mode); });
    }
}

void ReelFormatMenu::chooseAspect(ReelAspect aspect) {
    menu_->close();
    if (!controller_) return;
    // This snapshot is read at the moment of the choice, not when the menu was filled, so other
    // edits are kept. The new one is complete before commit() is entered, so the reference is not
    // used after the controller has moved on.
    const EditorSnapshot& now = controller_->current();
    ReelDraft::Changes changes;
    changes.aspect = aspect;
    controller_->commit(
        EditorSnapshot(std::make_shared<const ReelDraft>(now.draft().copyWith(changes)), now.sharedDocument()));
}

// Works like chooseAspect() and builds on its result: choosing square and then manual leaves a
// draft with both.
void ReelFormatMenu::chooseReframe(ReframeMode mode) {
    menu_->close();
    if (!controller_) return;
    const EditorSnapshot& now = controller_->current();
    ReelDraft::Changes changes;
    changes.reframe = mode;
    controller_->commit(
        EditorSnapshot(std::make_shared<const ReelDraft>(now.draft().copyWith(changes)), now.sharedDocument()));
}

QSize ReelFormatMenu::sizeHint() const {
    if (compact_ || !controller_) return button_->sizeHint();
    const int full = button_->fontMetrics().horizontalAdvance(buttonText(controller_->draft().aspect));
    // A text of 150 pixels asks for 150 + 18 + 24 + 8 = 200. At that width refresh() finds room
    // for 158, so the slack keeps the text from being cut by a rounding error.
    return {full + button_->iconSize().width() + kTextMargins + kTextSlack, button_->sizeHint().height()};
}

QSize ReelFormatMenu::minimumSizeHint() const {
    if (compact_) return button_->minimumSizeHint();
    // Just enough for the icon and a lone ellipsis, so a crowded bar can shrink the button this
    // far.
    return {button_->iconSize().width() + kTextMargins + button_->fontMetrics().horizontalAdvance(QStringLiteral("…")),
            button_->sizeHint().height()};
}

void ReelFormatMenu::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The wide text is cut to the widget's width and must be cut anew from the full text, also
    // when the widget grows. The compact form does not depend on the width.
    if (!compact_) refresh();
}

void ReelFormatMenu::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        refresh();
        // The entries are refilled at once, not at the next opening, because menu() hands them out
        // in between.
        rebuildMenu();
    }
    QWidget::changeEvent(event);
}

}  // namespace cutloom
