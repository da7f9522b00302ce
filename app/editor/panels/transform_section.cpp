// The transform section and the models of the clip kinds that use it.

#include "app/editor/panels/transform_section.h"

#include "app/captions/caption_overlay_painter.h"
#include "app/core/shared_functions.h"
#include "app/editor/edits/clip_keyframe_ops.h"
#include "app/editor/panels/decimal_field.h"
#include "app/editor/panels/inspector_frame.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/keyframe_graph.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/edits/clip_transforms.h"
#include "app/editor/edits/editor_controller.h"
#include "app/l10n/enum_label.h"
#include "app/model/doc_json.h"
#include "app/ui/flow_layout.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

namespace cutloom {

// The tolerance absorbs rounding, since a vertical scale set from the slider is the quotient of
// two fractions. A scale of 1.0000005 still counts as uniform, 1.00001 does not.
bool isUniformScale(double verticalScale) { return std::abs(verticalScale - 1) < 0.000001; }

// x and y are the item's centre as fractions of the canvas, so an edge lies half a size away from
// them. With width 0.4, left gives x = 0.2 (the item spans 0 to 0.4) and right gives x = 0.8. An
// item wider than the canvas still gets its edge flush: width 1.5 aligned left gives x = 0.75. One
// axis changes, the other keeps its value, and rotation is not taken into account.
ClipTransform alignedTransform(const ClipTransform& transform, TransformAlignment alignment, double heightFraction) {
    ClipTransform t = transform;
    const double w = transform.width;
    const double h = heightFraction;
    switch (alignment) {
    case TransformAlignment::left: t.x = w / 2; break;
    case TransformAlignment::horizontalCentre: t.x = 0.5; break;
    case TransformAlignment::right: t.x = 1 - w / 2; break;
    case TransformAlignment::top: t.y = h / 2; break;
    case TransformAlignment::verticalCentre: t.y = 0.5; break;
    case TransformAlignment::bottom: t.y = 1 - h / 2; break;
    }
    return t;
}

// On a canvas 1080 pixels wide, 0.75 gives 270, 0.5 gives 0 and 0.25 gives -270. The clamp comes
// before the narrowing to int, which would otherwise mangle a far-off position.
int positionPixels(double fraction, int canvasPixels) {
    const qint64 pixels = roundHalfAway((fraction - 0.5) * canvasPixels);
    return int(std::clamp<qint64>(pixels, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Undoes positionPixels: 270 on 1080 gives 0.75. A canvas without pixels gives the centre, which
// also avoids dividing by zero.
double positionFraction(double pixels, int canvasPixels) {
    if (canvasPixels <= 0) return 0.5;
    // A typed position is held within the span a stored one is read in.
    return std::clamp(pixels / canvasPixels + 0.5, doc::kPositionRange.lowest, doc::kPositionRange.highest);
}

// Holds just what decides which widgets exist, so that update() can compare two layouts and ignore
// plain value changes. `uniform` is derived from the vertical scale, so a scale that moves away
// from 1 changes the layout and brings in the second size row.
TransformSectionLayout transformSectionLayout(const TransformSectionModel& model, bool hasPresets) {
    TransformSectionLayout l;
    l.sizeRows = model.sizeRowsShown;
    l.uniform = isUniformScale(model.verticalScale);
    l.uniformSwitch = model.uniformSwitchShown;
    l.opacityRow = model.opacityRowShown;
    l.blend = model.blend.has_value();
    l.keyframeButtons = model.keyframes.has_value();
    // The graph needs two keyframes or more and a callback to write them back. A list that is
    // present but empty therefore gives keyframe buttons without a graph.
    l.graph = model.keyframes && model.keyframes->size() >= 2 && static_cast<bool>(model.onKeyframes);
    l.presets = hasPresets;
    return l;
}

namespace {

// The tooltip is a pointer to a member function because the table is static, while the
// translations are known only when the section is built.
struct AlignmentButton {
    TransformAlignment alignment;
    const char* glyph;
    QString (AppLocalizations::*tooltip)() const;
};

// The order must stay that of the TransformAlignment enumerators: build() appends the buttons in
// table order and alignButton() looks them up by the enumerator's value.
const AlignmentButton kAlignmentButtons[] = {
    {TransformAlignment::left, "align_left", &AppLocalizations::alignLeft},
    {TransformAlignment::horizontalCentre, "align_hcenter", &AppLocalizations::centerHorizontally},
    {TransformAlignment::right, "align_right", &AppLocalizations::alignRight},
    {TransformAlignment::top, "align_top", &AppLocalizations::alignTop},
    {TransformAlignment::verticalCentre, "align_vcenter", &AppLocalizations::centerVertically},
    {TransformAlignment::bottom, "align_bottom", &AppLocalizations::alignBottom},
};

// A blend mode without a translated name falls back to its plain label, so the choice list has a
// text for it.
QString blendLabel(OverlayBlend blend) { return enumLabel(blend).value_or(label(blend)); }

// The clip of the id as it is now, when it is of kind T. Each writer reads it anew, so an edit never
// puts back values another one changed meanwhile.
template <typename T>
std::optional<T> clipNow(const QPointer<EditorController>& controller, const QString& id) {
    // The pointer turns null when the controller is destroyed. That case, a deleted clip and an id
    // that now belongs to another kind of item give the same empty result, on which the callbacks
    // do nothing.
    if (!controller) return std::nullopt;
    const std::optional<DocumentItem> now = controller->findItem(id);
    if (!now || !std::holds_alternative<T>(*now)) return std::nullopt;
    return std::get<T>(*now);
}

}  // namespace

// The layout has to be worked out before build(), which reads it to choose the rows. The presets
// stay fixed for the life of the section: update() takes no new ones.
TransformSection::TransformSection(TransformSectionModel model, std::vector<TransformPreset> presets, qint64 playheadMs,
                                   QSize canvas, Seek seek, QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      presets_(std::move(presets)),
      playheadMs_(playheadMs),
      canvas_(canvas),
      seek_(std::move(seek)) {
    layout_ = transformSectionLayout(model_, !presets_.empty());
    build();
}

// Sends a whole transform in which `change` has altered a copy of the last known one. model_ stays
// as it is until update() delivers the new values, so two edits without an update in between both
// start from the same transform.
void TransformSection::setField(const QString& fieldKey, const std::function<void(ClipTransform&)>& change) {
    ClipTransform t = model_.transform;
    change(t);
    if (model_.onTransform) model_.onTransform(t, fieldKey);
}

// Gives null when the item has no keyframes, and the row is then built without buttons. The
// navigators are collected so that update() can refresh them together. The click looks up the
// callback in model_ at that moment, so a model replaced by update() is the one that acts.
QWidget* TransformSection::navigatorFor(QWidget* parent) {
    if (!model_.keyframes) return nullptr;
    QPointer<TransformSection> self(this);
    auto* navigator = new KeyframeNavigator(
        *model_.keyframes, model_.rangeStartMs, model_.rangeEndMs, playheadMs_,
        [self] {
            if (self && self->model_.onToggleKeyframe) self->model_.onToggleKeyframe();
        },
        seek_, parent);
    navigators_.push_back(navigator);
    return navigator;
}

void TransformSection::build() {
    const auto l10n = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The callbacks below hold this guarded pointer and test it first, so one that fires after the
    // section is destroyed does nothing.
    QPointer<TransformSection> self(this);
    const ClipTransform& t = model_.transform;

    // ---- transform ----
    QList<QWidget*> rows;
    if (layout_.sizeRows) {
        // Width is a fraction of the canvas width and the slider shows percent: 0.3 reads as 30,
        // and moving to 45 writes 0.45. The vertical scale is not touched, so with separate sizes
        // the Y figure moves in proportion.
        size_ = new ValueSlider(t.width * 100, 5, 300, [self](double v) {
            if (self) self->setField(QStringLiteral("w"), [v](ClipTransform& c) { c.width = v / 100; });
        }, QStringLiteral("%"), this);
        size_->setObjectName(QStringLiteral("transformSize"));
        sizeRow_ = new LabeledControlRow(l10n->sizeLabel() + (layout_.uniform ? QString() : QStringLiteral(" X")), size_,
                                         navigatorFor(this), this);
        rows.push_back(sizeRow_);
        if (!layout_.uniform) {
            // The model stores a ratio to the width, while the slider shows the resulting size.
            // With width 0.4 and scale 1.5 it reads 60; moving it to 80 gives 0.8 / 0.4 = 2 as the
            // new scale. A width of zero or less has no such ratio, so the edit is dropped.
            verticalSize_ = new ValueSlider(t.width * model_.verticalScale * 100, 5, 300, [self](double v) {
                if (!self || !self->model_.onVerticalScale || self->model_.transform.width <= 0) return;
                self->model_.onVerticalScale(v / 100 / self->model_.transform.width);
            }, QStringLiteral("%"), this);
            verticalSize_->setObjectName(QStringLiteral("transformVerticalSize"));
            rows.push_back(new LabeledControlRow(l10n->sizeLabel() + QStringLiteral(" Y"), verticalSize_,
                                                 navigatorFor(this), this));
        }
    }
    if (layout_.uniformSwitch) {
        uniform_ = new ToggleRow(l10n->uniformScale(), QString(), QIcon(), layout_.uniform, [self](bool on) {
            if (!self || !self->model_.onVerticalScale) return;
            // Switching off keeps the current proportions: only the switch turning on changes them.
            self->model_.onVerticalScale(on ? 1.0 : self->model_.verticalScale);
        }, this);
        uniform_->setObjectName(QStringLiteral("transformUniform"));
        rows.push_back(uniform_);
    }
    {
        auto* pair = new QWidget(this);
        auto* h = new QHBoxLayout(pair);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        // The fields show pixels from the canvas centre while the model keeps fractions. The inner
        // lambdas may capture by reference because setField calls them before it returns.
        x_ = new DecimalField(positionPixels(t.x, canvas_.width()), [self](double v) {
            if (self) self->setField(QStringLiteral("x"), [&](ClipTransform& c) { c.x = positionFraction(v, self->canvas_.width()); });
        }, QStringLiteral("X"), QString(), pair);
        y_ = new DecimalField(positionPixels(t.y, canvas_.height()), [self](double v) {
            if (self) self->setField(QStringLiteral("y"), [&](ClipTransform& c) { c.y = positionFraction(v, self->canvas_.height()); });
        }, QStringLiteral("Y"), QString(), pair);
        x_->lineEdit()->setFixedWidth(kNumberBoxWidth);
        y_->lineEdit()->setFixedWidth(kNumberBoxWidth);
        x_->setObjectName(QStringLiteral("transformX"));
        y_->setObjectName(QStringLiteral("transformY"));
        h->addWidget(x_, 1);
        h->addWidget(y_, 1);
        rows.push_back(new LabeledControlRow(l10n->positionLabel(), pair, navigatorFor(this), this));
    }
    rotation_ = new ValueSlider(t.rotation, -180, 180, [self](double v) {
        if (self) self->setField(QStringLiteral("rot"), [v](ClipTransform& c) { c.rotation = v; });
    }, QStringLiteral("°"), this);
    rotation_->setObjectName(QStringLiteral("transformRotation"));
    rows.push_back(new LabeledControlRow(l10n->rotateLabel(), rotation_, navigatorFor(this), this));
    {
        auto* buttons = new QWidget(this);
        auto* flow = new FlowLayout(4, buttons);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const AlignmentButton& entry : kAlignmentButtons) {
            auto* button = new QToolButton(buttons);
            button->setAutoRaise(true);
            button->setIconSize(QSize(18, 18));
            button->setFixedSize(30, 28);
            button->setFocusPolicy(Qt::StrongFocus);
            button->setIcon(inspectorGlyph(QString::fromLatin1(entry.glyph)));
            button->setToolTip((l10n.get()->*entry.tooltip)());
            button->setAccessibleName(button->toolTip());
            button->setObjectName(QStringLiteral("align_") + QString::number(int(entry.alignment)));
            const TransformAlignment alignment = entry.alignment;
            connect(button, &QToolButton::clicked, this, [self, alignment] {
                if (!self || !self->model_.onTransform) return;
                // The height comes from the model because a ClipTransform carries only a width.
                // The six buttons share the field key "align", apart from the "x" and "y" keys of
                // typed positions.
                self->model_.onTransform(alignedTransform(self->model_.transform, alignment, self->model_.heightFraction),
                                         QStringLiteral("align"));
            });
            flow->addWidget(button);
            alignButtons_.push_back(button);
        }
        rows.push_back(buttons);
    }
    if (layout_.presets) {
        std::vector<std::pair<QString, std::function<void()>>> entries;
        // The actions are copied into the buttons; after that, presets_ serves only to tell
        // update() whether the preset row exists.
        for (const TransformPreset& preset : presets_) entries.emplace_back(preset.label, preset.action);
        rows.push_back(new ActionButtonRow(std::move(entries), this));
    }
    transformBlock_ = new InspectorSection(l10n->transform(), rows, [self] {
        // Both section headers use the one onReset callback, and the flags say which half to
        // restore: here the placement, in the appearance section further down the opacity and
        // blend.
        if (self && self->model_.onReset) self->model_.onReset(true, false);
    }, nullptr, true, QString(), this);
    column->addWidget(transformBlock_);

    // ---- appearance ----
    if (layout_.opacityRow || layout_.blend) {
        QList<QWidget*> appearance;
        if (layout_.opacityRow) {
            opacity_ = new ValueSlider(t.opacity * 100, 0, 100, [self](double v) {
                if (self) self->setField(QStringLiteral("op"), [v](ClipTransform& c) { c.opacity = v / 100; });
            }, QStringLiteral("%"), this);
            opacity_->setObjectName(QStringLiteral("transformOpacity"));
            appearance.push_back(new LabeledControlRow(l10n->opacityLabel(), opacity_, navigatorFor(this), this));
        }
        if (layout_.blend) {
            QList<std::pair<QVariant, QString>> choices;
            for (OverlayBlend b : enumValues<OverlayBlend>()) choices.append({QVariant(int(b)), blendLabel(b)});
            // Reading the optional is allowed here because layout_.blend is set only when the
            // model has a blend. The enumerator travels through the row as an int and is cast back
            // on a choice.
            blend_ = new ChoiceRow(l10n->modeLabel(), QVariant(int(*model_.blend)), std::move(choices), [self](const QVariant& v) {
                if (self && self->model_.onBlend) self->model_.onBlend(OverlayBlend(v.toInt()));
            }, false, this);
            blend_->setObjectName(QStringLiteral("transformBlend"));
            appearance.push_back(blend_);
        }
        appearanceBlock_ = new InspectorSection(l10n->blending(), appearance, [self] {
            if (self && self->model_.onReset) self->model_.onReset(false, true);
        }, nullptr, true, QString(), this);
        column->addWidget(appearanceBlock_);
    }

    // ---- keyframes ----
    if (layout_.graph) {
        // layout_.graph guarantees that the keyframe list is present. The graph takes a start and
        // a length where the navigators take a start and an end: a range of 2000 to 5000 ms is
        // passed as 2000 and 3000.
        graph_ = new KeyframeGraph(*model_.keyframes, model_.rangeStartMs, model_.rangeEndMs - model_.rangeStartMs,
                                   playheadMs_, [self](std::vector<Keyframe> list, std::optional<QString> key) {
                                       if (self && self->model_.onKeyframes) self->model_.onKeyframes(std::move(list), key);
                                   }, seek_, this);
        keyframeBlock_ = new InspectorSection(l10n->keyframeGraph(), {graph_}, {}, nullptr, true, QString(), this);
        column->addWidget(keyframeBlock_);
    }
}

// Gives null for a value outside the buttons built.
QWidget* TransformSection::alignButton(TransformAlignment alignment) const {
    const int i = int(alignment);
    return i >= 0 && i < int(alignButtons_.size()) ? alignButtons_[size_t(i)] : nullptr;
}

// The check runs before anything is changed, so after false the section still shows its old state.
// Another canvas size also counts as a reason to rebuild, which is why canvas_ keeps the value it
// was constructed with.
bool TransformSection::update(TransformSectionModel model, qint64 playheadMs, QSize canvas) {
    if (transformSectionLayout(model, !presets_.empty()) != layout_ || canvas != canvas_) return false;
    // Replacing the model replaces its callbacks too. This matters because those of
    // transformModelFor carry the playhead time they were made for; with the old ones, an edit
    // would go to the previous time.
    model_ = std::move(model);
    playheadMs_ = playheadMs;
    const ClipTransform& t = model_.transform;
    if (size_) size_->setValue(t.width * 100);
    if (verticalSize_) verticalSize_->setValue(t.width * model_.verticalScale * 100);
    if (uniform_) uniform_->setValue(isUniformScale(model_.verticalScale));
    // The position fields and the rotation slider are built for every layout, so they need no null
    // check, unlike the optional rows around them.
    x_->setValue(positionPixels(t.x, canvas_.width()));
    y_->setValue(positionPixels(t.y, canvas_.height()));
    rotation_->setValue(t.rotation);
    if (opacity_) opacity_->setValue(t.opacity * 100);
    if (blend_ && model_.blend) blend_->setCurrent(QVariant(int(*model_.blend)));
    for (KeyframeNavigator* n : navigators_) {
        n->setInputs(model_.keyframes.value_or(std::vector<Keyframe>{}), model_.rangeStartMs, model_.rangeEndMs, playheadMs_);
    }
    if (graph_) {
        // The equal layouts checked at the top ensure that a section with a graph receives a model
        // with at least two keyframes.
        graph_->setInputs(*model_.keyframes, model_.rangeStartMs, model_.rangeEndMs - model_.rangeStartMs, playheadMs_);
    }
    return true;
}

// ---------------------------------------------------------------- the clip kinds

std::optional<TransformSectionModel> transformModelFor(EditorController& controller, const QString& itemId,
                                                       qint64 playheadMs, QSize canvas) {
    // The item read here supplies only the values to show. The callbacks keep a guarded controller
    // pointer and the id, and the transform and keyframe toggle callbacks also fix the playhead
    // time, so the model must be made anew when the playhead moves.
    const std::optional<DocumentItem> item = controller.findItem(itemId);
    if (!item) return std::nullopt;
    QPointer<EditorController> c(&controller);
    // An empty canvas counts as one pixel each way, so the height fractions below never divide by
    // zero.
    const double cw = std::max(1, canvas.width());
    const double ch = std::max(1, canvas.height());
    TransformSectionModel m;
    m.onTransform = [c, itemId, playheadMs](const ClipTransform& t, const QString& key) {
        if (c) c->setItemTransform(itemId, t, playheadMs, itemId + QLatin1Char('-') + key);
    };
    m.onToggleKeyframe = [c, itemId, playheadMs] {
        if (c) toggleKeyframeAtPlayhead(*c, itemId, playheadMs);
    };
    m.onKeyframes = [c, itemId](std::vector<Keyframe> list, std::optional<QString> key) {
        if (c) replaceClipKeyframes(*c, itemId, std::move(list), key);
    };

    if (const ImageClip* image = std::get_if<ImageClip>(&*item)) {
        const ImageClip clip = *image;
        // Only the transform is taken at the playhead; the vertical scale and the blend are single
        // values for the whole clip.
        m.transform = imageClipTransformAt(clip, playheadMs);
        m.verticalScale = clip.scaleY;
        // The width is turned into pixels and then measured against the canvas height, with the
        // unscaled height taken as equal to the width. Width 0.3 on a 1080 by 1920 canvas gives
        // 324 / 1920 = 0.16875 at vertical scale 1.
        m.heightFraction = m.transform.width * cw / ch * clip.scaleY;
        m.keyframes = clip.keyframes;
        m.rangeStartMs = clip.startMs;
        m.rangeEndMs = clip.endMs;
        m.blend = clip.blend;
        const auto current = [c, itemId] { return clipNow<ImageClip>(c, itemId); };
        m.onVerticalScale = [c, current, itemId](double s) {
            if (const auto clip = current()) c->updateImageClip(clip->copyWith({.scaleY = s}), itemId + QStringLiteral("-sy"));
        };
        m.onBlend = [c, current](OverlayBlend b) {
            if (const auto clip = current()) c->updateImageClip(clip->copyWith({.blend = b}));
        };
        m.onReset = [c, current](bool resetTransform, bool resetAppearance) {
            std::optional<ImageClip> clip = current();
            if (!clip) return;
            // Both halves are applied to the same local copy and written once, so a reset of both
            // is a single document change. The keyframes are cleared along with the placement
            // because they would go on overriding the static values set here.
            if (resetTransform) {
                clip = clip->copyWith({.scaleY = 1.0, .keyframes = std::vector<Keyframe>{}, .rotation = 0.0, .x = 0.5,
                                       .y = 0.5, .width = 0.3});
            }
            if (resetAppearance) clip = clip->copyWith({.blend = OverlayBlend::normal, .opacity = 1.0});
            c->updateImageClip(*clip);
        };
        return m;
    }
    if (const VideoClip* video = std::get_if<VideoClip>(&*item)) {
        const VideoClip clip = *video;
        m.transform = videoClipTransformAt(clip, playheadMs);
        m.verticalScale = clip.scaleY;
        // The unscaled height follows from a 16:9 picture. Width 0.5 on a 1080 by 1920 canvas is
        // 540 pixels, which makes 303.75 pixels of height and a fraction of about 0.158.
        m.heightFraction = m.transform.width * cw / (16.0 / 9.0) / ch * clip.scaleY;
        m.keyframes = clip.keyframes;
        m.rangeStartMs = clip.startMs;
        // A video clip stores a duration instead of an end, so the end is worked out: 2000 + 3000
        // ms gives 5000.
        m.rangeEndMs = clip.startMs + clip.durationMs;
        m.blend = clip.blend;
        const auto current = [c, itemId] { return clipNow<VideoClip>(c, itemId); };
        m.onVerticalScale = [c, current, itemId](double s) {
            if (const auto clip = current()) c->applyDocumentChange(clip->copyWith({.scaleY = s}), itemId + QStringLiteral("-sy"));
        };
        m.onBlend = [c, current](OverlayBlend b) {
            if (const auto clip = current()) c->applyDocumentChange(clip->copyWith({.blend = b}));
        };
        m.onReset = [c, current](bool resetTransform, bool resetAppearance) {
            std::optional<VideoClip> clip = current();
            if (!clip) return;
            if (resetTransform) {
                // The fields stand in another order than for images because designated
                // initialisers must follow the declaration order of the argument struct.
                clip = clip->copyWith({.scaleY = 1.0, .keyframes = std::vector<Keyframe>{}, .x = 0.5, .y = 0.5,
                                       .width = 0.5, .rotation = 0.0});
            }
            if (resetAppearance) clip = clip->copyWith({.blend = OverlayBlend::normal, .opacity = 1.0});
            c->applyDocumentChange(*clip);
        };
        return m;
    }
    if (const TextClip* text = std::get_if<TextClip>(&*item)) {
        const TextClip clip = *text;
        m.transform = textClipTransformAt(clip, playheadMs);
        // A constant 1 keeps the layout uniform, so no second size row is built, and the vertical
        // scale callback has nothing to write.
        m.verticalScale = 1;
        m.onVerticalScale = [](double) {};
        // The height depends on the style size alone, whatever the number of lines: size 64 on a
        // canvas 1920 high gives 83.2 / 1920, about 0.043.
        m.heightFraction = clip.style.size * 1.3 / ch;
        m.keyframes = clip.keyframes;
        m.rangeStartMs = clip.startMs;
        m.rangeEndMs = clip.endMs;
        // Size and opacity are offered only once the clip has keyframes. As no blend is set
        // either, a text without keyframes gets no appearance section at all.
        m.sizeRowsShown = !clip.keyframes.empty();
        m.uniformSwitchShown = false;
        m.opacityRowShown = !clip.keyframes.empty();
        m.onReset = [c, itemId](bool resetTransform, bool) {
            // The appearance flag is ignored for texts: without resetTransform the optional stays
            // empty and nothing is written.
            const std::optional<TextClip> t = resetTransform ? clipNow<TextClip>(c, itemId) : std::nullopt;
            if (!t) return;
            c->updateTextClip(t->copyWith({.x = 0.5, .y = 0.2, .rotation = 0.0, .keyframes = std::vector<Keyframe>{}}),
                              itemId + QStringLiteral("-reset"));
        };
        return m;
    }
    return std::nullopt;
}

std::optional<TransformSectionModel> pieceTransformModel(EditorController& controller, const QString& segmentId) {
    const auto& segments = controller.draft().segments;
    // Pieces live in the draft and their adjustments in the document, so the id is looked up in
    // the draft before the document is asked.
    if (std::none_of(segments.begin(), segments.end(), [&](const ReelSegment& s) { return s.id == segmentId; })) {
        return std::nullopt;
    }
    QPointer<EditorController> c(&controller);
    const SourceAdjustments a = controller.document().adjustmentsFor(segmentId);
    TransformSectionModel m;
    // Adjustments store the distance from the canvas centre, while a transform stores the centre
    // itself: offset 0.1 becomes 0.6, and onTransform subtracts the 0.5 again when writing.
    m.transform.x = a.offsetX + 0.5;
    m.transform.y = a.offsetY + 0.5;
    m.transform.width = a.scale;
    m.transform.opacity = a.opacity;
    m.transform.rotation = a.rotation;
    m.verticalScale = a.scaleY;
    // The piece fills the frame at scale 1.
    m.heightFraction = a.scale * a.scaleY;
    // Reads the adjustments again at the time of the edit and lets `change` derive the new ones,
    // so fields it does not name keep their current values.
    const auto commit = [c, segmentId](const std::function<SourceAdjustments(const SourceAdjustments&)>& change,
                                       const QString& suffix) {
        if (!c) return;
        c->setSourceAdjustments(segmentId, change(c->document().adjustmentsFor(segmentId)), segmentId + QLatin1Char('-') + suffix);
    };
    // The five fields are written together from the section's transform, whichever one was edited;
    // the vertical scale has its own callback and is left alone.
    m.onTransform = [commit](const ClipTransform& t, const QString& field) {
        commit([t](const SourceAdjustments& now) {
            return now.copyWith({.scale = t.width, .offsetX = t.x - 0.5, .offsetY = t.y - 0.5, .rotation = t.rotation,
                                 .opacity = t.opacity});
        }, QStringLiteral("basic-") + field);
    };
    m.onVerticalScale = [commit](double sy) {
        commit([sy](const SourceAdjustments& now) { return now.copyWith({.scaleY = sy}); }, QStringLiteral("basic-sy"));
    };
    // A piece has no blend here, so the second flag restores only the opacity. Both parts go into
    // one commit.
    m.onReset = [commit](bool resetTransform, bool resetOpacity) {
        commit([=](const SourceAdjustments& now) {
            SourceAdjustments next = now;
            if (resetTransform) next = next.copyWith({.scale = 1.0, .scaleY = 1.0, .offsetX = 0.0, .offsetY = 0.0, .rotation = 0.0});
            if (resetOpacity) next = next.copyWith({.opacity = 1.0});
            return next;
        }, QStringLiteral("basic-reset"));
    };
    return m;
}

std::vector<TransformPreset> transformPresetsFor(EditorController& controller, const QString& itemId,
                                                 const AppLocalizations& l10n) {
    const std::optional<DocumentItem> item = controller.findItem(itemId);
    if (!item) return {};
    QPointer<EditorController> c(&controller);
    // Presets write the static values; keyframes, when the clip has them, still rule the picture.
    const auto image = [c, itemId](double x, double y, double width, double opacity) {
        // Copies what it needs, since the action runs on a click, long after this function has
        // returned.
        return [=] {
            const std::optional<ImageClip> now = clipNow<ImageClip>(c, itemId);
            if (!now) return;
            c->updateImageClip(now->copyWith({.x = x, .y = y, .width = width, .opacity = opacity}),
                               itemId + QStringLiteral("-preset"));
        };
    };
    // Opacity and rotation are optional: an empty one counts as not named in copyWith, so the clip
    // keeps its own value.
    const auto video = [c, itemId](double x, double y, double width, std::optional<double> opacity,
                                   std::optional<double> rotation) {
        return [=] {
            const std::optional<VideoClip> now = clipNow<VideoClip>(c, itemId);
            if (!now) return;
            c->applyDocumentChange(now->copyWith({.x = x, .y = y, .width = width, .rotation = rotation,
                                                                       .opacity = opacity}),
                                   itemId + QStringLiteral("-preset"));
        };
    };
    if (std::holds_alternative<ImageClip>(*item)) {
        // The position is the clip's centre: the corner preset, centred at 0.85 with width 0.18,
        // spans 0.76 to 0.94 of the canvas width.
        return {{l10n.fullFrame(), image(0.5, 0.5, 1, 1)}, {l10n.cornerPip(), image(0.85, 0.08, 0.18, 0.9)}};
    }
    if (std::holds_alternative<VideoClip>(*item)) {
        // Full screen also straightens the clip and makes it opaque, while the corner preset keeps
        // its rotation and opacity. The latter spans 0.55 to 0.95 of the canvas width.
        return {{l10n.fullScreenAction(), video(0.5, 0.5, 1, 1.0, 0.0)},
                {l10n.cornerPip(), video(0.75, 0.2, 0.4, std::nullopt, std::nullopt)}};
    }
    return {};
}

}  // namespace cutloom
