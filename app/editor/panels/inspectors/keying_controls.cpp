/*
 * Builds the rows that edit a chroma key or a shape mask and turns a user action into a complete
 * new value for the owner's callback. Both editors keep a copy of the value last shown; a handler
 * copies it, changes one member and reports the result without storing it. The owner therefore has
 * to hand the committed value back through setSettings or setMask, or the next change would start
 * from the old one. Those setters update the existing widgets and answer false when the value
 * needs another set of rows, which only the constructors build.
 */
#include "app/editor/panels/inspectors/keying_controls.h"

#include "app/core/shared_functions.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/ui/flow_layout.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QPainter>
#include <QPointer>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace cutloom {

namespace {

QIcon colorDot(quint32 argb) {
    QPixmap dot(24, 24);
    // A new pixmap has undefined contents, so it is cleared before the circle is drawn on it.
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 120), 1.5));
    painter.setBrush(QColor::fromRgba(argb));
    // The circle spans 3 to 21 of the 24 pixels; the outline reaches 0.75 beyond that and so is
    // not cut off at the edge.
    painter.drawEllipse(QRectF(3, 3, 18, 18));
    return QIcon(dot);
}

QVBoxLayout* column(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    return layout;
}

QString twoDecimals(double value) { return QString::number(value, 'f', 2); }

}  // namespace

ChromaKeySettings chromaKeySwitchOnSettings() { return ChromaKeySettings{0xFF00FF00, 0.12, 0.08, true}; }

// The position in this list is a shared index: the constructor pairs it with a label and
// setSettings with a chip, so a colour inserted here needs its label at the same place.
const std::vector<quint32>& chromaKeyPresetColors() {
    static const std::vector<quint32> colors{0xFF00FF00, 0xFF00B140, 0xFF0047BB};
    return colors;
}

ClipMask firstShapeMask() { return ClipMask{MaskShape::rect, 0.5, 0.5, 0.6, 0.6, 0, 0.05, false}; }

// Only the shape changes, so a rect of 0.8 × 0.4 turned into a line and back is 0.8 × 0.4 again.
// Going through none loses this, as the next shape starts from firstShapeMask.
std::optional<ClipMask> maskWithShape(const std::optional<ClipMask>& current, std::optional<MaskShape> shape) {
    if (!shape) return std::nullopt;
    ClipMask mask = current.value_or(firstShapeMask());
    mask.shape = *shape;
    return mask;
}

// For example, 2.5 gives "3°" and -2.5 gives "-3°".
QString maskAngleText(double degrees) {
    // std::round rounds halves away from zero; −0 shows as 0.
    const qint64 whole = roundHalfAway(degrees);
    return QString::number(whole) + QStringLiteral("°");
}

ChromaKeyControls::ChromaKeyControls(const std::optional<ChromaKeySettings>& settings, Change onChange, QWidget* parent)
    : QWidget(parent), settings_(settings), onChange_(std::move(onChange)) {
    setObjectName(QStringLiteral("chromaKeyControls"));
    const auto l10n = AppLocalizations::of(this);
    QVBoxLayout* layout = column(this);
    // The handlers hold a guarded pointer because a report runs the owner's code, and a handler
    // may be called once the controls are gone.
    QPointer<ChromaKeyControls> self(this);
    // Switching on reports the starting settings, not the ones in use before: switching off
    // reports none, so nothing here remembers them.
    toggle_ = new ToggleRow(l10n->removeBackgroundGreenScreen(), QString(), shellIcon(QStringLiteral("layers_clear")),
                            settings.has_value(), [self](bool on) {
                                if (!self) return;
                                self->report(on ? std::optional(chromaKeySwitchOnSettings()) : std::nullopt, QStringLiteral("on"));
                            }, this);
    toggle_->setObjectName(QStringLiteral("chromaKeyToggle"));
    layout->addWidget(toggle_);
    // With keying off the toggle is the only row; chips_ stays empty and the sliders and the spill
    // toggle stay null, which setSettings relies on.
    if (!settings) return;

    auto* chips = new QWidget(this);
    auto* flow = new FlowLayout(6, chips);
    const QStringList labels{l10n->keyColorGreen(), l10n->studioGreen(), l10n->keyColorBlue()};
    for (size_t i = 0; i < chromaKeyPresetColors().size(); ++i) {
        const quint32 color = chromaKeyPresetColors()[i];
        // A colour without a label at its index gets an empty text, since QStringList::value
        // returns a default for an index out of range.
        auto* chip = new QPushButton(colorDot(color), labels.value(int(i)), chips);
        chip->setObjectName(QStringLiteral("keyColor-") + QString::number(i));
        chip->setCheckable(true);
        // A key colour that is none of the presets leaves the chips unchecked.
        chip->setChecked(settings->keyColor == color);
        chip->setFocusPolicy(Qt::StrongFocus);
        connect(chip, &QPushButton::clicked, this, [self, color] {
            if (!self || !self->settings_) return;
            // The settings are read when the chip is clicked, not when it was built, so values
            // shown since then by setSettings are kept.
            ChromaKeySettings next = *self->settings_;
            next.keyColor = color;
            self->report(next, QStringLiteral("color"));
        });
        flow->addWidget(chip);
        chips_.push_back(chip);
    }
    layout->addWidget(chips);

    // Makes a slider handler from a function that sets one member: it copies the settings last
    // shown, applies the function and reports the copy under the name. The similarity and feather
    // sliders share it.
    const auto field = [self](auto change, const QString& name) {
        return [self, change, name](double v) {
            if (!self || !self->settings_) return;
            ChromaKeySettings next = *self->settings_;
            change(next, v);
            self->report(next, name);
        };
    };
    similarity_ = new LabeledSlider(l10n->similarity(), settings->similarity, 0.01, 0.5,
                                    field([](ChromaKeySettings& s, double v) { s.similarity = v; }, QStringLiteral("sim")),
                                    twoDecimals, std::nullopt, this);
    similarity_->setObjectName(QStringLiteral("chromaKeySimilarity"));
    blend_ = new LabeledSlider(l10n->featherLabel(), settings->blend, 0, 0.3,
                               field([](ChromaKeySettings& s, double v) { s.blend = v; }, QStringLiteral("blend")),
                               twoDecimals, std::nullopt, this);
    blend_->setObjectName(QStringLiteral("chromaKeyFeather"));
    spill_ = new ToggleRow(l10n->removeBackgroundColorSpill(), QString(), QIcon(), settings->despill, [self](bool on) {
        if (!self || !self->settings_) return;
        ChromaKeySettings next = *self->settings_;
        next.despill = on;
        self->report(next, QStringLiteral("spill"));
    }, this);
    spill_->setObjectName(QStringLiteral("chromaKeySpill"));
    layout->addWidget(similarity_);
    layout->addWidget(blend_);
    layout->addWidget(spill_);
}

void ChromaKeyControls::report(const std::optional<ChromaKeySettings>& settings, const QString& field) {
    if (onChange_) onChange_(settings, field);
}

bool ChromaKeyControls::setSettings(const std::optional<ChromaKeySettings>& settings) {
    // Checked before anything is touched, so a false answer leaves the widgets and settings_ as
    // they were. Past this line, settings being present means that the rows below the toggle
    // exist.
    if (settings.has_value() != settings_.has_value()) return false;
    settings_ = settings;
    toggle_->setValue(settings.has_value());
    if (!settings) return true;
    // Sets the chips one by one from the colour, because they form no exclusive group and a click
    // on one does not uncheck another.
    for (size_t i = 0; i < chips_.size(); ++i) chips_[i]->setChecked(settings->keyColor == chromaKeyPresetColors()[i]);
    similarity_->setValue(settings->similarity);
    blend_->setValue(settings->blend);
    spill_->setValue(settings->despill);
    return true;
}

MaskEditor::MaskEditor(const std::optional<ClipMask>& mask, Change onChange, QWidget* parent)
    : QWidget(parent), mask_(mask), onChange_(std::move(onChange)) {
    setObjectName(QStringLiteral("maskEditor"));
    const auto l10n = AppLocalizations::of(this);
    QVBoxLayout* layout = column(this);
    QPointer<MaskEditor> self(this);
    // The none entry carries an empty optional, which maskWithShape turns into a report without a
    // mask.
    QList<std::pair<std::optional<MaskShape>, QString>> entries{{std::nullopt, l10n->noneLabel()}};
    for (MaskShape s : enumValues<MaskShape>()) entries.append({s, enumLabel(s).value_or(label(s))});
    shape_ = makeChoiceRow<MaskShape>(
        l10n->shape(), mask ? std::optional(mask->shape) : std::nullopt, entries,
        [self](std::optional<MaskShape> shape) {
            if (self) self->report(maskWithShape(self->mask_, shape), QStringLiteral("shape"));
        },
        this);
    shape_->setObjectName(QStringLiteral("maskShape"));
    layout->addWidget(shape_);
    // Without a mask only the shape choice is built, and the pointers to the other controls stay
    // null.
    if (!mask) return;

    const auto field = [self](auto change, const QString& name) {
        return [self, change, name](double v) {
            if (!self || !self->mask_) return;
            ClipMask next = *self->mask_;
            change(next, v);
            self->report(next, name);
        };
    };
    // Captures the constructor's locals by reference and so is only good for use within it; the
    // handler given to the slider comes from field, which captures by value.
    const auto slider = [&](const QString& text, double value, double lo, double hi, auto change, const QString& name,
                            std::function<QString(double)> format = twoDecimals,
                            std::optional<int> divisions = std::nullopt) {
        auto* s = new LabeledSlider(text, value, lo, hi, field(change, name), std::move(format), divisions, this);
        s->setObjectName(QStringLiteral("mask-") + name);
        layout->addWidget(s);
        return s;
    };
    x_ = slider(l10n->positionX(), mask->x, 0, 1, [](ClipMask& m, double v) { m.x = v; }, QStringLiteral("x"));
    y_ = slider(l10n->positionY(), mask->y, 0, 1, [](ClipMask& m, double v) { m.y = v; }, QStringLiteral("y"));
    // A line has no width or height rows, so w_ and h_ stay null for it although the mask still
    // stores both values.
    if (mask->shape != MaskShape::line) {
        w_ = slider(l10n->widthLabel(), mask->width, 0.05, 1.5, [](ClipMask& m, double v) { m.width = v; }, QStringLiteral("w"));
        h_ = slider(l10n->heightLabel(), mask->height, 0.05, 1.5, [](ClipMask& m, double v) { m.height = v; }, QStringLiteral("h"));
    }
    // Whole degrees, one per arrow key, as the value text shows them.
    angle_ = slider(l10n->rotateLabel(), mask->angle, -180, 180, [](ClipMask& m, double v) { m.angle = v; },
                    QStringLiteral("a"), maskAngleText, 360);
    feather_ = slider(l10n->featherLabel(), mask->feather, 0, 0.5, [](ClipMask& m, double v) { m.feather = v; }, QStringLiteral("f"));
    invert_ = new ToggleRow(l10n->invertHideInside(), QString(), QIcon(), mask->inverted, [self](bool on) {
        if (!self || !self->mask_) return;
        ClipMask next = *self->mask_;
        next.inverted = on;
        self->report(next, QStringLiteral("inv"));
    }, this);
    invert_->setObjectName(QStringLiteral("mask-inv"));
    layout->addWidget(invert_);
}

void MaskEditor::report(const std::optional<ClipMask>& mask, const QString& field) {
    if (onChange_) onChange_(mask, field);
}

bool MaskEditor::setMask(const std::optional<ClipMask>& mask) {
    if (mask.has_value() != mask_.has_value()) return false;
    // Rect to line or back needs rows added or removed, while a change between two shapes other
    // than line fits the rows already there. Reading mask_ is valid here because the check above
    // has made sure that both masks are present.
    if (mask && (mask->shape == MaskShape::line) != (mask_->shape == MaskShape::line)) return false;
    mask_ = mask;
    // No mask is passed on as an invalid QVariant, matching the none entry of the choice.
    shape_->setCurrent(mask ? QVariant::fromValue(mask->shape) : QVariant());
    if (!mask) return true;
    x_->setValue(mask->x);
    y_->setValue(mask->y);
    if (w_) w_->setValue(mask->width);
    if (h_) h_->setValue(mask->height);
    angle_->setValue(mask->angle);
    feather_->setValue(mask->feather);
    invert_->setValue(mask->inverted);
    return true;
}

}  // namespace cutloom
