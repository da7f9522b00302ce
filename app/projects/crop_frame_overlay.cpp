/*
 * Draws crop windows over a fitted source picture and turns mouse drags into new crop centres. In
 * CropFrameOverlay the geometry runs from the source size to pictureRect, to the normalised
 * cropRectFraction, to cropRectPixels; painting, hit testing and the cursor share that chain, so
 * the window drawn is the one that can be grabbed. A drag does not alter the stored input: it
 * reports a centre through onMove, and the window moves once the owner calls setInput.
 * FaceCropOverlay maps two ready-made windows the same way.
 */
#include "app/projects/crop_frame_overlay.h"

#include "app/editor/preview/crop_painters.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/model/crop_geometry.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace cutloom {

namespace {

constexpr double kBorderWidth = 1.5;
constexpr double kCornerInset = 8;  // the fit modes' chip from the overlay's corner
constexpr double kFrameInset = 6;   // a window's chip from the window's corner
constexpr double kChipPadX = 6;
constexpr double kChipPadY = 3;
constexpr double kChipRadius = 4;

// Black at 54 % opacity: 0.54 * 255 = 137.7, rounded to an alpha of 138.
QColor chipBackground() {
    QColor colour(Qt::black);
    colour.setAlpha(qRound(0.54 * 255));
    return colour;
}

// Falls back to label(value) when enumLabel has no text for the value.
template <typename E>
QString displayLabel(E value) {
    return enumLabel(value).value_or(label(value));
}

// A rounded chip of white text at `topLeft`, no wider than `maxWidth` (the text is elided to fit).
void drawChip(QPainter& painter, const QFont& base, const QPointF& topLeft, const QString& text, int pixelSize,
              bool bold, double maxWidth) {
    // Without room between the paddings no chip is drawn, which also keeps the elision width
    // positive: a window 20 px wide leaves 20 - 12 = 8 px, less than the 12 px of padding.
    if (text.isEmpty() || maxWidth <= 2 * kChipPadX) return;
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    const QFontMetricsF metrics(font);
    // The padding comes off before eliding and goes back on for the chip: of 100 px the text gets
    // 88, and 88 + 12 stays within the limit.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, maxWidth - 2 * kChipPadX);
    const QRectF chip(topLeft, QSizeF(metrics.horizontalAdvance(shown) + 2 * kChipPadX,
                                      metrics.height() + 2 * kChipPadY));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(chipBackground());
    painter.drawRoundedRect(chip, kChipRadius, kChipRadius);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(chip, Qt::AlignCenter, shown);
    painter.restore();
}

// A white border drawn inside `rect`.
void drawWindowBorder(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    QPen pen(Qt::white, kBorderWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    // A pen is centred on its path, so the rectangle shrinks by half the pen width (0.75 px) to
    // keep the whole stroke inside.
    const double half = kBorderWidth / 2;
    painter.drawRect(rect.adjusted(half, half, -half, -half));
    painter.restore();
}

// Adds the picture's offset, so letterbox bars are skipped: in a 400 x 200 picture at (0, 100),
// the fractions (0.25, 0, 0.5, 1) become a 200 x 200 window at (100, 100).
QRectF scaledInto(const QRectF& picture, const QRectF& normalised) {
    return QRectF(picture.left() + normalised.left() * picture.width(),
                  picture.top() + normalised.top() * picture.height(), normalised.width() * picture.width(),
                  normalised.height() * picture.height());
}

}  // namespace

// ---------------------------------------------------------------- crop frame

bool CropFrameOverlay::Input::operator==(const Input& other) const {
    // Two std::function objects cannot be compared with each other; whether one is set does
    // matter, as canDrag, the label and the cursor depend on it.
    return sourceWidth == other.sourceWidth && sourceHeight == other.sourceHeight && aspect == other.aspect &&
           mode == other.mode && cropX == other.cropX && cropY == other.cropY &&
           bool(onMove) == bool(other.onMove) && label == other.label;
}

CropFrameOverlay::CropFrameOverlay(QWidget* parent) : QWidget(parent) {
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
}

void CropFrameOverlay::setInput(Input input) {
    // Compared before the move below overwrites the old input.
    const bool changed = !(input == input_);
    // Stored even when equal, because the comparison cannot see that onMove was replaced by
    // another action.
    input_ = std::move(input);
    // An ordinary new input keeps the drag going, since the owner usually sets one at each step;
    // only an input that forbids dragging ends it.
    if (!canDrag()) dragFrom_.reset();
    if (!changed) return;
    // The window may have moved under a resting pointer, which sends no move event to refresh the
    // cursor.
    updateCursor(mapFromGlobal(QCursor::pos()).toPointF());
    update();
}

// Also guards the aspect divisions against a zero height.
bool CropFrameOverlay::hasPicture() const { return input_.sourceWidth >= 1 && input_.sourceHeight >= 1; }

bool CropFrameOverlay::fitsWholePicture() const {
    return input_.mode == ReframeMode::fitBlur || input_.mode == ReframeMode::fitBlack;
}

QRectF CropFrameOverlay::pictureRect() const {
    if (!hasPicture()) return QRectF();
    return fitPictureRect(QSizeF(size()), double(input_.sourceWidth) / double(input_.sourceHeight));
}

// The center mode ignores the stored cropX and cropY. Without a source size the aspect is passed
// on as NaN instead of being divided out.
QRectF CropFrameOverlay::cropRectFraction() const {
    const bool centred = input_.mode == ReframeMode::center;
    const double sourceAspect = hasPicture() ? double(input_.sourceWidth) / double(input_.sourceHeight) : qQNaN();
    return cropRectForAspect(centred ? 0.5 : input_.cropX, centred ? 0.5 : input_.cropY, sourceAspect,
                             aspectRatioOf(input_.aspect));
}

QRectF CropFrameOverlay::cropRectPixels() const {
    if (!hasPicture() || fitsWholePicture()) return QRectF();
    const QRectF picture = pictureRect();
    if (picture.isEmpty()) return QRectF();
    return scaledInto(picture, cropRectFraction());
}

// The face-following modes can be dragged as well as manual; center would ignore a moved centre,
// and the fit modes have no window.
bool CropFrameOverlay::canDrag() const {
    const ReframeMode mode = input_.mode;
    const bool movable = mode == ReframeMode::manual || mode == ReframeMode::autoFace || mode == ReframeMode::autoFaceMulti;
    return movable && bool(input_.onMove) && hasPicture();
}

// The fit modes' text wins over a given label, and a given label over the drag hint. A label set
// to an empty string yields no chip, as drawChip skips empty text.
QString CropFrameOverlay::labelText() const {
    if (!hasPicture()) return QString();
    const QString aspect = displayLabel(input_.aspect);
    if (fitsWholePicture()) return displayLabel(input_.mode) + QStringLiteral(" • ") + aspect;
    if (input_.label) return *input_.label;
    if (canDrag()) return AppLocalizations::of(this)->dragPosition(aspect);
    return aspect;
}

void CropFrameOverlay::paintEvent(QPaintEvent*) {
    if (!hasPicture() || width() < 1 || height() < 1) return;
    QPainter painter(this);
    if (fitsWholePicture()) {
        drawChip(painter, font(), QPointF(kCornerInset, kCornerInset), labelText(), 12, false,
                 width() - 2 * kCornerInset);
        return;
    }
    const QRectF picture = pictureRect();
    if (picture.isEmpty()) return;
    const QRectF crop = cropRectPixels();
    // The darkening goes first so that the border and the chip lie on top of it.
    CropOverlayPainter{picture, crop}.paint(painter);
    drawWindowBorder(painter, crop);
    drawChip(painter, font(), crop.topLeft() + QPointF(kFrameInset, kFrameInset), labelText(), 11, false,
             crop.width() - 2 * kFrameInset);
}

void CropFrameOverlay::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && canDrag() && cropRectPixels().contains(event->position())) {
        dragFrom_ = event->position();
        event->accept();
        return;
    }
    // An ignored press goes on to the parent widget, so clicks outside the window still reach what
    // holds the overlay.
    event->ignore();
}

void CropFrameOverlay::mouseMoveEvent(QMouseEvent* event) {
    updateCursor(event->position());
    if (!dragFrom_) {
        event->ignore();
        return;
    }
    event->accept();
    const QPointF delta = event->position() - *dragFrom_;
    // Each step is measured from the previous event because it is added to the current window.
    // Moving from 0 to 10 to 30 px gives steps of 10 and 20; measuring from the press would count
    // the first 10 twice.
    dragFrom_ = event->position();
    // Steps become fractions of the fitted picture, not of the widget: 20 px over a 400 px wide
    // picture is 0.05.
    const QRectF picture = pictureRect();
    // canDrag guarantees that onMove is set, as calling an empty std::function throws; the empty
    // check prevents a division by zero.
    if (delta.isNull() || !canDrag() || picture.isEmpty()) return;
    // From the window as last built: the owner may or may not have set the moved centre yet.
    const QPointF centre =
        cropPositionFromDrag(cropRectFraction(), delta.x() / picture.width(), delta.y() / picture.height());
    // A copy: the owner usually sets a new input (and with it a new move action) from inside the call.
    const std::function<void(double, double)> onMove = input_.onMove;
    // Kept last: the call may re-enter setInput, which replaces input_ and can clear dragFrom_.
    onMove(centre.x(), centre.y());
}

void CropFrameOverlay::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragFrom_) {
        event->ignore();
        return;
    }
    dragFrom_.reset();
    event->accept();
}

void CropFrameOverlay::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Label texts are looked up while painting, so a repaint is enough to show the new language.
    if (event->type() == QEvent::LanguageChange) update();
}

void CropFrameOverlay::updateCursor(const QPointF& position) {
    // During a drag the move cursor stays even when the pointer runs ahead of the window, for
    // instance past the picture's edge.
    const bool overFrame = canDrag() && (dragFrom_ || cropRectPixels().contains(position));
    const Qt::CursorShape shape = overFrame ? Qt::SizeAllCursor : Qt::ArrowCursor;
    if (cursor().shape() != shape) setCursor(shape);
}

// ---------------------------------------------------------------- two faces

FaceCropOverlay::FaceCropOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FaceCropOverlay::setInput(int sourceWidth, int sourceHeight, QRectF upper, QRectF lower) {
    if (sourceWidth == sourceWidth_ && sourceHeight == sourceHeight_ && upper == upper_ && lower == lower_) return;
    sourceWidth_ = sourceWidth;
    sourceHeight_ = sourceHeight;
    upper_ = upper;
    lower_ = lower;
    update();
}

QRectF FaceCropOverlay::pictureRect() const {
    if (sourceWidth_ < 1 || sourceHeight_ < 1) return QRectF();
    return fitPictureRect(QSizeF(size()), double(sourceWidth_) / double(sourceHeight_));
}

QRectF FaceCropOverlay::mapped(const QRectF& normalised) const {
    const QRectF picture = pictureRect();
    if (picture.isEmpty()) return QRectF();
    return scaledInto(picture, normalised);
}

QRectF FaceCropOverlay::upperRectPixels() const { return mapped(upper_); }

QRectF FaceCropOverlay::lowerRectPixels() const { return mapped(lower_); }

void FaceCropOverlay::paintEvent(QPaintEvent*) {
    const QRectF picture = pictureRect();
    if (picture.isEmpty()) return;
    QPainter painter(this);
    const QRectF upper = upperRectPixels();
    const QRectF lower = lowerRectPixels();
    // Both windows go into one pass; a separate pass for each would darken the other one.
    CropScrimPainter{picture, {upper, lower}}.paint(painter);
    const auto l10n = AppLocalizations::of(this);
    // Pairs each window with its panel's name; the texts are fetched at each paint, so changeEvent
    // only has to repaint.
    const std::pair<QRectF, QString> windows[] = {{upper, l10n->splitTopPanel()}, {lower, l10n->splitBottomPanel()}};
    for (const auto& [window, text] : windows) {
        drawWindowBorder(painter, window);
        drawChip(painter, font(), window.topLeft() + QPointF(kFrameInset, kFrameInset), text, 11, true,
                 window.width() - 2 * kFrameInset);
    }
}

void FaceCropOverlay::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) update();
}

}  // namespace cutloom
