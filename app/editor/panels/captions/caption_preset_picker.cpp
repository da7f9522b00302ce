/*
 * Paints a fixed list of caption presets as a grid of tiles and hands the style of the tile the
 * user activates to a callback. Activating a tile does not select it here: the frame moves once
 * the owner passes the new style to setCurrent. Tiles and presets share one order, and a tile's
 * preset is found again by its index. A tile renders its sample into a pixmap while painting and
 * reuses it until the style, box size, pixel ratio or language changes.
 */
#include "app/editor/panels/captions/caption_preset_picker.h"

#include "app/editor/panels/captions/caption_style_preview.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/player/player_view.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <nlohmann/json.hpp>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace cutloom {

namespace {
constexpr int kLabelPx = 11;
// The sample is laid out this wide and then scaled down into the box.
constexpr double kSampleWidth = 150;
constexpr double kSampleInset = 6;

QFont labelFont(const QWidget* widget) {
    QFont font = widget->font();
    font.setPixelSize(kLabelPx);
    return font;
}

QString sampleFor(const QWidget* widget) { return AppLocalizations::of(widget)->captionSampleText(); }
}  // namespace

// Only what toJson writes counts: a field it left out would make no difference here, whatever
// operator== says.
bool sameCaptionStyle(const CaptionStyle& a, const CaptionStyle& b) { return a.toJson().dump() == b.toJson().dump(); }

const std::vector<CaptionPreset>& captionPickerPresets() {
    static const std::vector<CaptionPreset> order{
        CaptionPreset::clean,  CaptionPreset::korvel, CaptionPreset::greenPop,  CaptionPreset::boxed,
        CaptionPreset::neon,   CaptionPreset::impact, CaptionPreset::pastel,    CaptionPreset::yellowBox,
        CaptionPreset::minimal, CaptionPreset::purple,
    };
    return order;
}

CaptionPresetTile::CaptionPresetTile(const CaptionStyle& style, const QString& label, std::function<void()> onTap,
                                     bool selected, QWidget* parent)
    : QWidget(parent), style_(style), label_(label), onTap_(std::move(onTap)), selected_(selected) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Space presses the tile, also inside the editor, whose Space otherwise plays.
    setProperty(kTakesSpaceKey, true);
    setAccessibleName(label);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CaptionPresetTile::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void CaptionPresetTile::setLabel(const QString& label) {
    if (label == label_) return;
    // The label is painted outside the cached sample, so cache_ stays valid.
    label_ = label;
    setAccessibleName(label);
    update();
}

void CaptionPresetTile::setStyle(const CaptionStyle& style) {
    if (style == style_) return;
    style_ = style;
    // Only marks the pixmap as stale; the next paint renders it, so several changes before that
    // paint cost one render.
    cacheValid_ = false;
    update();
}

int CaptionPresetTile::heightForWidth(int width) const {
    // At a width of 96 the box takes ceil(96 / 1.45) = 67, so the tile is 67 + 4 = 71 px plus one
    // line of the label font. paintEvent places the label by the same constants, so the two must
    // change together.
    return int(std::ceil(width / kBoxAspect)) + kLabelGap + QFontMetrics(labelFont(this)).height();
}

QSize CaptionPresetTile::sizeHint() const { return QSize(96, heightForWidth(96)); }
QSize CaptionPresetTile::minimumSizeHint() const { return QSize(48, heightForWidth(48)); }

QRectF CaptionPresetTile::previewBox() const {
    const double w = width();
    // The half-pixel inset puts a 1 px frame on whole pixels instead of straddling two. A width of
    // 96 gives a box of 95 by about 65.2, and the lower bound keeps the height positive in a very
    // narrow tile.
    return QRectF(0.5, 0.5, w - 1, std::max(1.0, w / kBoxAspect - 1));
}

const QPixmap& CaptionPresetTile::preview(const QSize& box, qreal ratio) {
    // The size is compared in logical pixels after rounding, because the device size was rounded
    // up: 95 px at a ratio of 1.5 is stored as 143 device px, which reads back as 95.3 and still
    // matches.
    if (cacheValid_ && cache_.deviceIndependentSize().toSize() == box && qFuzzyCompare(cache_.devicePixelRatio(), ratio)) {
        return cache_;
    }
    // Laid out at its own width, then scaled down to fit the box inside a small margin.
    const QString sample = sampleFor(this);
    const QSizeF natural = captionPreviewSize(style_, sample, kSampleWidth);
    const double room = std::max(1.0, box.width() - 2 * kSampleInset);
    const double roomY = std::max(1.0, box.height() - 2 * kSampleInset);
    // The smallest ratio wins and 1.0 caps it, so a small sample is not enlarged. In a 95 by 65
    // box the room is 83 by 53; a sample of 120 by 43 gets min(1, 0.69, 1.23) = 0.69.
    const double scale = std::min({1.0, room / natural.width(), roomY / natural.height()});
    cache_ = QPixmap(QSize(int(std::ceil(box.width() * ratio)), int(std::ceil(box.height() * ratio))));
    // Set before the painter opens, so that the drawing below works in logical pixels at full
    // device resolution.
    cache_.setDevicePixelRatio(ratio);
    cache_.fill(Qt::transparent);
    QPainter painter(&cache_);
    painter.translate(box.width() / 2.0, box.height() / 2.0);
    painter.scale(scale, scale);
    paintCaptionPreview(painter, QRectF(QPointF(-natural.width() / 2, -natural.height() / 2), natural), style_, sample);
    painter.end();
    cacheValid_ = true;
    ++renders_;
    return cache_;
}

void CaptionPresetTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = previewBox();
    painter.setPen(QPen(selected_ ? theme::accent : QColor(255, 255, 255, 0x1F), selected_ ? 2 : 1));
    painter.setBrush(QColor(0x0B, 0x0B, 0x0E));
    painter.drawRoundedRect(box, kRadius, kRadius);
    const QSize inner = box.size().toSize();
    painter.drawPixmap(box.topLeft(), preview(inner, devicePixelRatioF()));
    if (hasFocus()) theme::paintFocusRing(painter, box.adjusted(-0.5, -0.5, 0.5, 0.5), kRadius);

    const QFont font = labelFont(this);
    painter.setFont(font);
    painter.setPen(selected_ ? theme::accent : theme::secondaryText);
    const QFontMetrics metrics(font);
    // At a width of 96 the box ends near 65.7, so the label starts at 66 + 4 = 70, within the
    // height that heightForWidth asks for.
    const QRect labelRect(0, int(std::ceil(box.bottom())) + kLabelGap, width(), metrics.height());
    painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(label_, Qt::ElideRight, width()));
}

void CaptionPresetTile::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        // Accepting the press keeps the release coming to this tile, even when the pointer has
        // left it by then.
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CaptionPresetTile::mouseReleaseEvent(QMouseEvent* event) {
    // A press that began elsewhere or a release outside the tile is no tap, so dragging off
    // cancels it.
    const bool tapped = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (tapped && onTap_) {
        event->accept();
        onTap_();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CaptionPresetTile::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Auto-repeat is left out so that holding a key down runs the action once.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && !event->isAutoRepeat()) {
        event->accept();
        if (onTap_) onTap_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CaptionPresetTile::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new language has its own sample text.
    if (event->type() == QEvent::LanguageChange) {
        cacheValid_ = false;
        update();
    }
}

CaptionPresetPicker::CaptionPresetPicker(const CaptionStyle& current, std::function<void(const CaptionStyle&)> onChange,
                                         QWidget* parent)
    : QWidget(parent), current_(current), onChange_(std::move(onChange)) {
    setObjectName(QStringLiteral("captionPresetPicker"));
    QList<QWidget*> cells;
    for (CaptionPreset preset : captionPickerPresets()) {
        const CaptionStyle style = captionPresetStyle(preset);
        auto* tile = new CaptionPresetTile(
            style, QString(),
            [this, style] {
                // The preset's style is captured by value and reported as it is; neither current_
                // nor the selection is touched.
                if (onChange_) onChange_(style);
            },
            sameCaptionStyle(style, current_));
        tile->setObjectName(QStringLiteral("captionPreset-") + enumName(preset));
        tiles_.push_back(tile);
        cells.append(tile);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PresetGrid(cells, kColumns, kSpacing, this));
    // Runs last because it needs tiles_ filled; the tiles were made with empty labels.
    relabel();
}

void CaptionPresetPicker::setCurrent(const CaptionStyle& current) {
    if (current == current_) return;
    current_ = current;
    // Every tile is checked, so a style that matches no preset clears the old selection.
    for (CaptionPresetTile* tile : tiles_) tile->setSelected(sameCaptionStyle(tile->style(), current_));
}

std::optional<CaptionPreset> CaptionPresetPicker::selectedPreset() const {
    for (size_t i = 0; i < tiles_.size(); ++i) {
        if (tiles_[i]->isSelected()) return captionPickerPresets()[i];
    }
    return std::nullopt;
}

void CaptionPresetPicker::relabel() {
    for (size_t i = 0; i < tiles_.size(); ++i) {
        const CaptionPreset preset = captionPickerPresets()[i];
        tiles_[i]->setLabel(enumLabel(preset).value_or(label(preset)));
    }
}

void CaptionPresetPicker::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) relabel();
}

}  // namespace cutloom
