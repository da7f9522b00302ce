/*
 * Draws colour chips and runs the palette from which a colour, or none, is picked. A click on the
 * button builds a fresh popup from the current value; a click on a swatch goes back to the button,
 * which closes the popup, takes focus, stores and shows the colour and then calls the host. Values
 * set from outside take the other path: they change the chip and text without calling the host.
 * The popup is a child of the button and deletes itself after closing, so the button holds it
 * through a guarded pointer and treats a hidden popup as closed.
 */
#include "app/editor/panels/color_field.h"

#include "app/editor/panels/panel_controls.h"
#include "app/editor/preview/crop_painters.h"
#include "app/l10n/localizations.h"
#include "app/ui/flow_layout.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>
#include <cstdlib>

namespace cutloom {

// The order here is the order of the swatches and of the arrow keys. The array is static, so the
// returned reference stays valid for the whole run.
const std::array<quint32, 14>& colorPalette() {
    static const std::array<quint32, 14> palette = {
        0xFFFFFFFF, 0xFF000000, 0xFF8E8E93, 0xFFFFD60A, 0xFFFF9F0A, 0xFFFF4D6D, 0xFFD7263D,
        0xFFAF52DE, 0xFF3DA5F4, 0xFF34C759, 0xFF00C7BE, 0xFF5E3A1E, 0xCC000000, 0x99FFFFFF,
    };
    return palette;
}

QString colorValueText(quint32 argb) {
    // The mask drops the alpha byte, and padding to six digits keeps the leading zeros: 0xFF000000
    // gives "#000000", not "#0".
    QString text = QLatin1Char('#') + QStringLiteral("%1").arg(argb & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
    const quint32 alpha = argb >> 24;
    // 0x99FFFFFF has alpha 153, and 153 × 100 / 255 = 60, so the text is "#FFFFFF 60%". Alpha 254
    // is still written out, rounded up to " 100%"; 255 alone leaves the percentage away.
    if (alpha < 255) {
        // alpha × 100 / 255 never ends in exactly one half, so plain rounding is the rounding asked for.
        text += QStringLiteral(" %1%").arg(std::lround(alpha * 100.0 / 255.0));
    }
    return text;
}

namespace {

const QColor kChipBorder(255, 255, 255, 46);

// The chip inside `area`: the colour over the checkerboard, clipped to the rounded square, or the
// crossed circle of none; then the faint border.
void paintChip(QPainter& p, const QRectF& area, const ColorValue& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = area.width() * ColorChip::kRadiusShare;
    QPainterPath shape;
    shape.addRoundedRect(area, radius, radius);
    if (colour) {
        // A second save, so that the clip and the shifted origin end before the border is drawn in
        // the coordinates of `area`.
        p.save();
        p.setClipPath(shape);
        p.translate(area.topLeft());
        // fromRgba keeps the alpha byte; building a QColor straight from the integer would make
        // every colour opaque. The painter gets just a size, hence the translate before it.
        ColorSwatchPainter{QColor::fromRgba(*colour)}.paint(p, area.size());
        p.restore();
    } else {
        const double glyph = area.width() * 0.7;
        const QRectF circle(area.center() - QPointF(glyph / 2, glyph / 2), QSizeF(glyph, glyph));
        // The line grows with the chip but stays at least 1.2 wide. A 20 px chip has a glyph of 14
        // and a stroke of 1.4; the minimum takes over below a glyph of 12.
        const double stroke = std::max(1.2, glyph / 10);
        // A pen paints half its width on either side of the path, so the ring is drawn in by half
        // a stroke to keep its outer edge within the circle.
        const QRectF ring = circle.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
        p.setPen(QPen(theme::secondaryText, stroke, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
        // The bar of the "block" sign, from the upper left to the lower right of the ring.
        const double d = ring.width() / 2 * std::sqrt(0.5);
        // d is the radius times the sine of 45 degrees, so both ends lie on the ring. For the 20
        // px chip the ring is 12.6 wide and d is about 4.45.
        p.drawLine(ring.center() + QPointF(-d, -d), ring.center() + QPointF(d, d));
    }
    p.setPen(QPen(kChipBorder, 1));
    p.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the 1 px pen on pixel centres, which keeps the straight sides
    // sharp under antialiasing and inside the area.
    p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.restore();
}

// The expand-more arrow at the trailing end of the button.
class ExpandArrow : public QWidget {
public:
    ExpandArrow() {
        setFixedSize(16, 16);
        // The arrow lies on top of the button; letting the mouse through means a press on it
        // counts as a press on the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::secondaryText, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(4, 6), QPointF(8, 10), QPointF(12, 6)}));
    }
};

}  // namespace

// ---- ColorChip ---------------------------------------------------------------------------------------

ColorChip::ColorChip(ColorValue colour, int size, QWidget* parent) : QWidget(parent), colour_(colour) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ColorChip::setColour(ColorValue colour) {
    // Equal values skip the repaint. None equals just none, so a change between none and fully
    // transparent black still repaints.
    if (colour == colour_) return;
    colour_ = colour;
    update();
}

void ColorChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintChip(p, QRectF(rect()), colour_);
}

// ---- PaletteSwatch -----------------------------------------------------------------------------------

PaletteSwatch::PaletteSwatch(ColorValue colour, bool selected, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent), colour_(colour), selected_(selected), onTap_(std::move(onTap)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    setToolTip(colour ? colorValueText(*colour) : QString());
    // Mouse, Space and the click() made for Enter all end in this signal, so a pick has a single
    // path.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap_) onTap_();
    });
}

QSize PaletteSwatch::sizeHint() const { return QSize(kChipSize + 2 * kFrame, kChipSize + 2 * kFrame); }

void PaletteSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintChip(p, QRectF(kFrame, kFrame, kChipSize, kChipSize), colour_);
    if (selected_) {
        p.setPen(QPen(theme::accent, 2));
        p.setBrush(Qt::NoBrush);
        // With an inset of 3 and a 2 px pen the frame covers pixels 2 to 4 from the edge. The chip
        // starts at 4 (kFrame), so the two touch without overlapping.
        const QRectF frame = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.drawRoundedRect(frame, 6, 6);
    }
    if (hasFocus()) theme::paintFocusRing(p, QRectF(rect()), 8);
}

void PaletteSwatch::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held Enter picks once: repeats are accepted without a click, which also keeps them
        // from the base class and the popup.
        if (!event->isAutoRepeat()) click();
        event->accept();
        return;
    // QAbstractButton handles arrow keys in its own way, so they must not reach the default
    // branch. An ignored key event travels on to the parent, the popup's keyPressEvent.
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Escape:
        // The palette moves the focus and closes.
        event->ignore();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

// ---- ColorPalettePopup -------------------------------------------------------------------------------

ColorPalettePopup::ColorPalettePopup(ColorMenuButton* owner, ColorValue value, bool allowNone)
    : QFrame(owner, Qt::Popup), owner_(owner) {
    // Each opening builds a new popup. Closing schedules the deletion instead of doing it inside
    // close(), so handlers may still use their members after that call.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("colorPalette"));
    setStyleSheet(QStringLiteral("QFrame#colorPalette { background: #202027; border: 1px solid #34343C; border-radius: 10px; }"));
    // A popup is a window of its own and would keep the application's direction.
    setLayoutDirection(owner->layoutDirection());
    auto* flow = new FlowLayout(kGap, this);
    flow->setContentsMargins(8, 8, 8, 8);

    QList<ColorValue> colours;
    if (allowNone) colours.append(std::nullopt);
    for (quint32 c : colorPalette()) colours.append(c);
    PaletteSwatch* selected = nullptr;
    for (const ColorValue& colour : colours) {
        // Exactly equal, alpha included: translucent black is not black; none only for none.
        const bool isSelected = colour == value;
        QPointer<ColorMenuButton> button(owner);
        auto* swatch = new PaletteSwatch(colour, isSelected, [button, colour] {
            if (button) button->picked(colour);
        });
        flow->addWidget(swatch);
        swatches_.append(swatch);
        // A value outside the palette matches no swatch; the focus then falls on the first one
        // below.
        if (isSelected && selected == nullptr) selected = swatch;
    }
    // The width comes first because the height follows from how the swatches wrap at that width.
    setFixedWidth(kWidth);
    setFixedHeight(flow->heightForWidth(kWidth));
    PaletteSwatch* first = selected != nullptr ? selected : swatches_.value(0);
    if (first != nullptr) first->setFocus(Qt::PopupFocusReason);
}

void ColorPalettePopup::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // The constructor's setFocus ran while the window was hidden and merely marked the swatch as
    // the focus widget. Repeating it once shown gives that swatch the real focus.
    if (QWidget* target = focusWidget()) target->setFocus(Qt::PopupFocusReason);
}

void ColorPalettePopup::mousePressEvent(QMouseEvent* event) {
    // An open popup also receives presses made outside it, with positions beyond its own
    // rectangle. The no-replay attribute has to be set before close(), as Qt consults it when the
    // popup goes away.
    if (!rect().contains(event->position().toPoint())) {
        // A press on the owning button closes the palette; it must not reach the button and open it
        // again.
        const QPoint onOwner = owner_->mapFromGlobal(event->globalPosition().toPoint());
        if (owner_->rect().contains(onOwner)) setAttribute(Qt::WA_NoMouseReplay);
        close();
        return;
    }
    QFrame::mousePressEvent(event);
}

void ColorPalettePopup::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // Escape leaves the value alone and reports nothing; the focus returns to the button so
        // that keyboard use goes on from there.
        close();
        owner_->setFocus(Qt::PopupFocusReason);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        moveFocus(event->key());
        return;
    default:
        QFrame::keyPressEvent(event);
    }
}

void ColorPalettePopup::moveFocus(int key) {
    if (swatches_.isEmpty()) return;
    // Without a focused swatch indexOf gives -1, which is raised to 0, so movement starts at the
    // first one. The cast serves just to compare pointers.
    const int at = std::max(0, int(swatches_.indexOf(static_cast<PaletteSwatch*>(focusWidget()))));
    int perLine = 0;
    // The line length is read from the finished layout: swatches at the height of the first one
    // form the first line. This relies on all swatches having the same size.
    for (PaletteSwatch* s : swatches_) {
        if (s->y() == swatches_.first()->y()) ++perLine;
    }
    perLine = std::max(1, perLine);
    int by = 0;
    switch (key) {
    case Qt::Key_Left: by = isRightToLeft() ? 1 : -1; break;
    case Qt::Key_Right: by = isRightToLeft() ? -1 : 1; break;
    case Qt::Key_Up: by = -perLine; break;
    case Qt::Key_Down: by = perLine; break;
    default: return;
    }
    // Moves stop at the ends instead of wrapping round. With 15 swatches and five to a line, Down
    // from index 7 goes to 12, Down from 12 would be 17 and becomes 14, and Up from 3 becomes 0.
    const int target = std::clamp(at + by, 0, int(swatches_.size()) - 1);
    swatches_[target]->setFocus(Qt::TabFocusReason);
}

// ---- ColorMenuButton ---------------------------------------------------------------------------------

ColorMenuButton::ColorMenuButton(ColorValue value, std::function<void(ColorValue)> onChange, bool allowNone, QWidget* parent)
    : QAbstractButton(parent),
      value_(value),
      onChange_(std::move(onChange)),
      allowNone_(allowNone),
      chip_(new ColorChip(value, kChipSize)),
      text_(new LineClampLabel(QString(), 1)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(32);
    // Makes Qt repaint when the pointer enters or leaves, which paintEvent needs because it
    // chooses the fill by underMouse().
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(8);
    row->addWidget(chip_, 0, Qt::AlignVCenter);
    text_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The whole text as the wish, cut only when the row is narrower.
    text_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    theme::setTextStyle(text_, 12, 500, Qt::white);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    row->addWidget(new ExpandArrow, 0, Qt::AlignVCenter);
    refresh();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (isMenuOpen()) {
            closeMenu();
        } else {
            openMenu();
        }
    });
}

// Does not call onChange_, so a host may set a value from within its own handling without a loop.
// An open palette keeps the selection frame it was built with.
void ColorMenuButton::setValue(ColorValue value) {
    value_ = value;
    refresh();
}

QString ColorMenuButton::valueText() const {
    if (value_) return colorValueText(*value_);
    // Without a catalogue the none text is empty. That can be so in the constructor, which is why
    // refresh() runs again on show and on a change of parent or language.
    const AppLocalizationsPtr l10n = AppLocalizations::of(this);
    return l10n ? l10n->noneLabel() : QString();
}

void ColorMenuButton::refresh() {
    chip_->setColour(value_);
    text_->setFullText(valueText());
}

ColorPalettePopup* ColorMenuButton::popup() const { return isMenuOpen() ? popup_.data() : nullptr; }

// Both tests are needed: a closed popup stays allocated until its delayed deletion runs, and must
// not count as open meanwhile.
bool ColorMenuButton::isMenuOpen() const { return popup_ && popup_->isVisible(); }

void ColorMenuButton::openMenu() {
    if (isMenuOpen()) return;
    // Removes a closed popup still waiting for its deletion, so the button does not keep two of
    // them.
    if (popup_) delete popup_.data();
    popup_ = new ColorPalettePopup(this, value_, allowNone_);
    // Just below the button, its leading edges lined up with the button's.
    const int left = isRightToLeft() ? width() - ColorPalettePopup::kWidth : 0;
    QPoint at = mapToGlobal(QPoint(left, height() + 4));
    if (const QScreen* s = screen()) {
        const QRect room = s->availableGeometry();
        // QRect::right() is one less than left plus width, hence the + 1. On a screen from 0 to
        // 1920 the largest x is 1920 - 210 = 1710. The inner max keeps the upper bound from
        // falling below the lower one, which std::clamp requires, when the popup is wider than the
        // screen.
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - popup_->width())));
        // When the palette would pass the bottom of the available area it goes above the button,
        // with the same gap of 4.
        if (at.y() + popup_->height() > room.bottom() + 1) at.setY(mapToGlobal(QPoint(0, 0)).y() - 4 - popup_->height());
    }
    // The window's own area, not its frame: a popup has none, whatever the platform guesses.
    popup_->setGeometry(QRect(at, popup_->size()));
    popup_->show();
}

void ColorMenuButton::closeMenu() {
    if (popup_) popup_->close();
}

// The value and text are updated before the report, so a host that reads value() in its callback
// sees the new colour. Picking the current colour again is reported too.
void ColorMenuButton::picked(ColorValue colour) {
    closeMenu();
    setFocus(Qt::PopupFocusReason);
    value_ = colour;
    refresh();
    // Last: the host may build this button anew in its callback.
    if (onChange_) onChange_(colour);
}

void ColorMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x34, 0x34, 0x3C), 1));
    p.setBrush(underMouse() ? QColor(0x2A, 0x2A, 0x33) : QColor(0x20, 0x20, 0x27));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    if (hasFocus()) theme::paintFocusRing(p, QRectF(rect()), 8);
}

void ColorMenuButton::keyPressEvent(QKeyEvent* event) {
    // QAbstractButton reacts to Space by itself; Enter is added here and goes through click(), so
    // it toggles the palette just as the mouse does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ColorMenuButton::showEvent(QShowEvent* event) {
    // The none text is the catalogue's of the scope the button stands in.
    refresh();
    QAbstractButton::showEvent(event);
}

void ColorMenuButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) refresh();
    QAbstractButton::changeEvent(event);
}

// ---- ColorField --------------------------------------------------------------------------------------

ColorField::ColorField(const QString& label, ColorValue value, std::function<void(ColorValue)> onChange, bool allowNone,
                       QWidget* parent)
    : QWidget(parent), button_(new ColorMenuButton(value, std::move(onChange), allowNone)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new LabeledControlRow(label, button_));
    // Focus given to the field lands on the button, the part that handles the keys.
    setFocusProxy(button_);
}

void ColorField::setValue(ColorValue value) { button_->setValue(value); }

}  // namespace cutloom
