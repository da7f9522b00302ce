/*
 * Edits the look of one piece: colour, enhancement, levels and stabilisation. Each changed signal
 * of the controller runs refresh(), which takes a Shape through shapeNow(); an equal Shape only
 * moves values in the existing sliders, a different one goes to rebuild(), which replaces the
 * content widget. A control's callback reads the piece afresh with current(), alters that copy
 * through one of the free functions and hands it to store(). shownTarget_, set in rebuild(), ties
 * these together: edits go to the piece whose rows are on screen. The order of the slider table
 * matters too, since rebuild() splits it by position.
 */
#include "app/editor/panels/looks/adjust_tab.h"
#include "app/model/clip_numbering.h"

#include "app/core/timecode.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "app/ui/plain_text.h"
#include "app/ui/segmented_choice.h"
#include "app/ui/theme.h"
#include "app/ui/shared_controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace cutloom {

namespace {

// The name of the nearest named widget at or above `widget` inside `root`, empty when there is none.
QString namedAncestor(QWidget* widget, QWidget* root) {
    for (QWidget* w = widget; w != nullptr && w != root; w = w->parentWidget()) {
        // A focus widget outside root climbs to the top without meeting it, so a name counts only
        // below root. Unnamed inner parts of a control are climbed past until the named row is
        // found; a null widget skips the loop and gives the empty string.
        if (!w->objectName().isEmpty() && root->isAncestorOf(w)) return w->objectName();
    }
    return QString();
}

// Gives the focus to the widget or to its first child that takes it (a choice: its checked segment).
void focusInside(QWidget* widget) {
    // A choice with no checked segment falls through to the general search below.
    if (auto* choice = qobject_cast<SegmentedChoice*>(widget)) {
        for (QAbstractButton* button : choice->buttons()) {
            if (button->isChecked()) {
                button->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
    if (widget->focusPolicy() != Qt::NoFocus) {
        widget->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The search is recursive, so a row whose own policy is NoFocus passes the focus to an inner
    // control. Disabled children are skipped, and if none qualifies the focus stays where it is.
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        if (child->focusPolicy() != Qt::NoFocus && child->isEnabled()) {
            child->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// For piece "s1" and suffix "br" the full key is "adjust-s1-br", so edits of two fields, or of two
// pieces, get different keys.
QString prefixOf(const QString& segmentId) { return QStringLiteral("adjust-") + segmentId + QLatin1Char('-'); }

QString sliderLabel(const AppLocalizations& l10n, const QString& name) {
    if (name == QLatin1String("br")) return l10n.brightnessLabel();
    if (name == QLatin1String("ct")) return l10n.contrastLabel();
    if (name == QLatin1String("sat")) return l10n.saturationLabel();
    if (name == QLatin1String("temp")) return l10n.temperature();
    if (name == QLatin1String("hlt")) return l10n.highlightLabel();
    if (name == QLatin1String("shd")) return l10n.shadows();
    if (name == QLatin1String("dn")) return l10n.reduceNoise();
    // "shp" has no test of its own and arrives here, as would an unlisted name. A new slider
    // therefore needs its own line above, both here and in adjustFieldValue().
    return l10n.sharpen();
}

}  // namespace

const std::vector<AdjustSliderField>& adjustSliderFields() {
    // The order is relied on in rebuild(): the entries before "dn" form the colour section, and
    // "dn" and "shp" are fetched by the indexes 6 and 7. An entry inserted before them shifts
    // those indexes. The neutral values in colorReset() sit at the middle of their ranges, for
    // example contrast 1 in 0.5 to 1.5.
    static const std::vector<AdjustSliderField> fields{{"br", -0.3, 0.3}, {"ct", 0.5, 1.5}, {"sat", 0, 2}, {"temp", -1, 1},
                                                       {"hlt", -1, 1},    {"shd", -1, 1},   {"dn", 0, 1},  {"shp", 0, 2}};
    return fields;
}

double adjustFieldValue(const SourceAdjustments& a, const QString& name) {
    if (name == QLatin1String("br")) return a.brightness;
    if (name == QLatin1String("ct")) return a.contrast;
    if (name == QLatin1String("sat")) return a.saturation;
    if (name == QLatin1String("temp")) return a.temperature;
    if (name == QLatin1String("hlt")) return a.highlights;
    if (name == QLatin1String("shd")) return a.shadows;
    if (name == QLatin1String("dn")) return a.denoise;
    return a.sharpen;
}

// Unlike the reading counterpart, "shp" is tested by name here, so an unlisted name returns the
// copy unchanged instead of landing in sharpen.
SourceAdjustments withAdjustField(const SourceAdjustments& a, const QString& name, double value) {
    SourceAdjustments out = a;
    if (name == QLatin1String("br")) out.brightness = value;
    else if (name == QLatin1String("ct")) out.contrast = value;
    else if (name == QLatin1String("sat")) out.saturation = value;
    else if (name == QLatin1String("temp")) out.temperature = value;
    else if (name == QLatin1String("hlt")) out.highlights = value;
    else if (name == QLatin1String("shd")) out.shadows = value;
    else if (name == QLatin1String("dn")) out.denoise = value;
    else if (name == QLatin1String("shp")) out.sharpen = value;
    return out;
}

SourceAdjustments colorReset(const SourceAdjustments& a) {
    SourceAdjustments out = a;
    out.brightness = 0;
    // Contrast and saturation are neutral at 1, the other colour fields at 0. Denoise, sharpen,
    // levels, filter and stabilisation pass through untouched.
    out.contrast = 1;
    out.saturation = 1;
    out.temperature = 0;
    out.highlights = 0;
    out.shadows = 0;
    return out;
}

SourceAdjustments enhanceReset(const SourceAdjustments& a) {
    SourceAdjustments out = a;
    out.denoise = 0;
    out.sharpen = 0;
    // Emptying the levels makes hasSixLevels() false, so after this reset the next refresh() sees
    // another Shape and rebuilds without the remove button.
    out.levels.clear();
    return out;
}

SourceAdjustments resetAllAdjustments(const SourceAdjustments& a) {
    // The two section resets together cover the eight slider fields and the levels; stabilisation
    // is added below. The filter is in neither, so it survives a full reset.
    SourceAdjustments out = enhanceReset(colorReset(a));
    out.stabilization.reset();
    return out;
}

ReelDocument withAdjustmentsAppliedToAll(const ReelDocument& document, const std::vector<QString>& segmentIds,
                                         const SourceAdjustments& source) {
    ReelDocument out = document;
    for (const QString& id : segmentIds) {
        // Read from out, not from document, so each step builds on the pieces already changed, and
        // an id listed twice just takes the same values again. An empty list gives back an equal
        // document.
        SourceAdjustments a = out.adjustmentsFor(id);
        a.brightness = source.brightness;
        a.contrast = source.contrast;
        a.saturation = source.saturation;
        a.temperature = source.temperature;
        a.highlights = source.highlights;
        a.shadows = source.shadows;
        a.denoise = source.denoise;
        a.sharpen = source.sharpen;
        a.filter = source.filter;
        out = out.withSourceAdjustments(id, a);
    }
    return out;
}

AdjustTab::AdjustTab(EditorController* controller, Actions actions, QWidget* parent)
    : QWidget(parent), controller_(controller), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("adjustTab"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    if (controller_) connect(controller_, &EditorController::changed, this, &AdjustTab::refresh);
    // column_ has to exist by now, because rebuild() adds the content to it. shape_ is still
    // empty, so this first call builds the rows whatever the target is.
    refresh();
}

// Gathers what decides which rows exist and what their fixed texts say. Slider values are left out
// on purpose of the comparison: a drag keeps the Shape equal and so keeps the widgets. On the
// early returns the adjustments argument is not written, and the caller's defaults stand.
AdjustTab::Shape AdjustTab::shapeNow(SourceAdjustments* adjustments) const {
    Shape shape;
    shape.busy = actions_.busy && actions_.busy();
    if (!controller_ || !actions_.target) return shape;
    shape.target = actions_.target();
    if (!shape.target) return shape;
    const auto& placements = controller_->mainTrack().placements;
    std::vector<ReelSegment> ordered;
    ordered.reserve(placements.size());
    // clipNumberAt() works on a list of segments, so they are copied out of the placements in the
    // same order; index i then means the same piece in both.
    for (const auto& placement : placements) ordered.push_back(placement.segment);
    for (std::size_t i = 0; i < placements.size(); ++i) {
        // A target that is not among the main track's placements leaves clipNumber empty and
        // startMs at 0.
        if (placements[i].segment.id == *shape.target) {
            shape.clipNumber = clipNumberAt(ordered, i);
            shape.startMs = placements[i].startMs;
            break;
        }
    }
    const SourceAdjustments a = controller_->document().adjustmentsFor(*shape.target);
    shape.levels = hasSixLevels(a);
    if (a.stabilization) shape.strength = a.stabilization->strength;
    if (actions_.stabilizeFailure) shape.stabilizeFailure = actions_.stabilizeFailure(*shape.target);
    if (adjustments) *adjustments = a;
    return shape;
}

void AdjustTab::refresh() {
    SourceAdjustments adjustments;
    const Shape shape = shapeNow(&adjustments);
    // Without a target the slider map is empty and the note is null, so an unchanged empty tab
    // does nothing here. Going from no levels to six, or a change of strength or busy, makes the
    // Shapes differ.
    if (shape_ && *shape_ == shape) {
        for (auto it = sliders_.cbegin(); it != sliders_.cend(); ++it) it.value()->setValue(adjustFieldValue(adjustments, it.key()));
        // In place: a denoise drag that crosses 0 goes on under the pointer.
        if (denoiseNote_) denoiseNote_->setVisible(adjustments.denoise > 0);
        return;
    }
    rebuild(shape, adjustments);
}

SourceAdjustments AdjustTab::current() const {
    if (!controller_ || !shownTarget_) return {};
    // Read from the document at the time of the edit, so a callback made long ago changes its one
    // field on top of the latest values rather than writing old ones back.
    return controller_->document().adjustmentsFor(*shownTarget_);
}

void AdjustTab::store(const SourceAdjustments& adjustments, const QString& suffix) {
    if (!controller_ || !shownTarget_) return;
    controller_->setSourceAdjustments(*shownTarget_, adjustments, prefixOf(*shownTarget_) + suffix);
}

void AdjustTab::applyToAll() {
    if (!controller_ || !shownTarget_) return;
    std::vector<QString> ids;
    for (const MainTrackPlacement& placement : controller_->mainTrack().placements) ids.push_back(placement.segment.id);
    // The changes of the whole track go in as a single new document, not piece by piece. The shown
    // piece is in the list as well and merely receives its own values.
    controller_->commitFromDocument(withAdjustmentsAppliedToAll(controller_->document(), ids, current()));
}

void AdjustTab::rebuild(const Shape& shape, const SourceAdjustments& a) {
    // A keyboard user keeps their place: the control that had the focus gets it back in the new rows.
    const QString focused = content_ ? namedAncestor(QApplication::focusWidget(), content_) : QString();
    // The new rows are built hidden and shown at once when complete, then the focus moves back.
    struct Finish {
        AdjustTab* tab;
        QString name;
        // Being a destructor, this runs on the early return without a target as well as at the
        // end. It reads content_ at that moment, so it gets the new widget although finish was
        // made while the old one was still set.
        ~Finish() {
            tab->column_->addWidget(tab->content_);
            tab->content_->show();
            if (name.isEmpty()) return;
            // The old content may still be alive under the tab with the same object names, hence
            // the search inside content_ alone. A control that no longer exists, such as the
            // remove button once the levels are cleared, is not found and the focus is not moved.
            if (auto* w = tab->content_->findChild<QWidget*>(name)) focusInside(w);
        }
    } finish{this, focused};
    if (content_) {
        // A control of the old content may be running the callback that led here.
        content_->hide();
        content_->deleteLater();
    }
    shape_ = shape;
    shownTarget_ = shape.target;
    // Emptied before the early return below: refresh() walks this map when the Shape is equal, and
    // would otherwise reach sliders of the content being deleted.
    sliders_.clear();
    autoLevels_ = clearLevels_ = resetAll_ = applyToAll_ = nullptr;
    strengths_ = nullptr;
    progress_ = nullptr;
    needsClip_ = denoiseNote_ = nullptr;

    const auto l10n = AppLocalizations::of(this);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("adjustContent"));
    content_->hide();
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!shape.target) {
        needsClip_ = new PanelHint(l10n->adjustNeedsClip(), content_);
        needsClip_->setObjectName(QStringLiteral("adjustNeedsClip"));
        column->addWidget(needsClip_);
        return;
    }

    // A piece without a clip number is titled with the hook label instead.
    column->addWidget(new InspectorHeader(shellIcon(QStringLiteral("tune")), shape.clipNumber ? l10n->clipNumberLabel(*shape.clipNumber) : l10n->hookRole(),
                                          l10n->startsSelectAnotherClip(formatTimeLabel(shape.startMs, false)), nullptr, content_));

    // The references to a and l10n serve only while rebuild() runs. The inner callback outlives it
    // and so holds just this and its own copy of the name, which is at once the field, the key in
    // sliders_ and the suffix of the coalescing key.
    auto sliderRow = [this, &a, &l10n](const AdjustSliderField& field) {
        const QString name = QString::fromLatin1(field.name);
        auto* row = new LabeledSlider(sliderLabel(*l10n, name), adjustFieldValue(a, name), field.minimum, field.maximum,
                                      [this, name](double value) { store(withAdjustField(current(), name, value), name);  });
        row->setObjectName(QStringLiteral("adjustSlider-") + name);
        sliders_.insert(name, row);
        return row;
    };

    QList<QWidget*> colour;
    for (const AdjustSliderField& field : adjustSliderFields()) {
        // Stops at the first enhancement field, leaving br, ct, sat, temp, hlt and shd for the
        // colour section.
        if (QLatin1String(field.name) == QLatin1String("dn")) break;
        colour << sliderRow(field);
    }
    column->addWidget(new InspectorSection(l10n->colorLabel(), colour,
                                           [this] { store(colorReset(current()), QStringLiteral("color-reset")); }, nullptr,
                                           true, QStringLiteral("adjustColorSection"), content_));

    QList<QWidget*> enhance;
    enhance << sliderRow(adjustSliderFields()[6]);
    denoiseNote_ = new PanelHint(l10n->noiseReductionShowsRender());
    denoiseNote_->setObjectName(QStringLiteral("adjustDenoiseNote"));
    // The note is created even at denoise 0 and merely hidden, so that refresh() can toggle it
    // without a rebuild.
    denoiseNote_->setVisible(a.denoise > 0);
    enhance << denoiseNote_;
    enhance << sliderRow(adjustSliderFields()[7]);
    std::vector<std::pair<QString, std::function<void()>>> levelActions;
    // Measuring is the first action in both cases and only its label changes; removal is added
    // second when levels are set. The button lookups by index 0 and 1 below depend on this order.
    levelActions.emplace_back(shape.levels ? l10n->reMeasureAutoLevels() : l10n->autoLevels2(), [this] {
        if (shownTarget_ && actions_.autoLevels) actions_.autoLevels(*shownTarget_);
    });
    if (shape.levels) {
        levelActions.emplace_back(l10n->removeAutoLevels(), [this] {
            SourceAdjustments cleared = current();
            cleared.levels.clear();
            store(cleared, QStringLiteral("lvl"));
        });
    }
    auto* levelRow = new ActionButtonRow(std::move(levelActions));
    autoLevels_ = levelRow->buttons().value(0);
    autoLevels_->setObjectName(QStringLiteral("adjustAutoLevels"));
    if (shape.levels) {
        clearLevels_ = levelRow->buttons().value(1);
        clearLevels_->setObjectName(QStringLiteral("adjustClearLevels"));
    }
    enhance << levelRow;
    column->addWidget(new InspectorSection(l10n->enhanceVideo(), enhance,
                                           [this] { store(enhanceReset(current()), QStringLiteral("enh-reset")); }, nullptr,
                                           true, QStringLiteral("adjustEnhanceSection"), content_));

    QList<QWidget*> stabilise;
    if (shape.busy) {
        progress_ = new QProgressBar;
        progress_->setObjectName(QStringLiteral("adjustStabilizeProgress"));
        // Equal minimum and maximum of 0 turn the bar into a busy indicator with no percentage.
        progress_->setRange(0, 0);
        progress_->setTextVisible(false);
        progress_->setMaximumHeight(4);
        stabilise << progress_;
    }
    strengths_ = new SegmentedChoice;
    strengths_->setObjectName(QStringLiteral("adjustStabilizeStrength"));
    // Without stabilisation the current value is an invalid QVariant, which stands for none of the
    // three strengths.
    strengths_->setSegments({{kStrengths[0], l10n->light()}, {kStrengths[1], l10n->mediumLabel()}, {kStrengths[2], l10n->strong()}},
                            shape.strength ? QVariant(*shape.strength) : QVariant());
    // Locked while a run is going on; the change of busy alters the Shape, so the end of the run
    // rebuilds the choice enabled.
    strengths_->setEnabled(!shape.busy);
    connect(strengths_, &SegmentedChoice::valueChanged, this, [this](const QVariant& value) {
        if (!value.isValid() || !shownTarget_ || !actions_.stabilize) return;
        // Copied at the click: should the tab move to another piece before the timer fires, the
        // run still goes to the piece that was clicked. With this as the timer's context, the call
        // is dropped if the tab is destroyed first.
        const QString target = *shownTarget_;
        const double strength = value.toDouble();
        // After the click has been delivered: the run may rebuild the tab at once.
        QTimer::singleShot(0, this, [this, target, strength] {
            if (actions_.stabilize) actions_.stabilize(target, strength);
        });
    });
    stabilise << strengths_;
    stabilizeFailure_ = nullptr;
    if (shape.stabilizeFailure) {
        // Stays until the next run of the piece: the notice of the failure is gone after a while.
        stabilizeFailure_ = plainLabel(*shape.stabilizeFailure);
        stabilizeFailure_->setObjectName(QStringLiteral("adjustStabilizeFailure"));
        stabilizeFailure_->setWordWrap(true);
        stabilizeFailure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        theme::setTextStyle(stabilizeFailure_, 12, 400, theme::error);
        stabilise << stabilizeFailure_;
    }
    stabilise << new PanelHint(l10n->measuresClipsShakeSmooths());
    // Left empty when there is nothing to clear, unlike the other two sections, which pass a reset
    // in any case. Clearing removes the strength from the Shape, so the following refresh()
    // rebuilds and this goes back to empty.
    std::function<void()> clearStabilization;
    if (shape.strength) {
        clearStabilization = [this] {
            SourceAdjustments cleared = current();
            cleared.stabilization.reset();
            store(cleared, QStringLiteral("stb"));
        };
    }
    column->addWidget(new InspectorSection(l10n->stabilize(), stabilise, clearStabilization, nullptr, true,
                                           QStringLiteral("adjustStabilizeSection"), content_));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    resetAll_ = new QPushButton(l10n->resetAll(), content_);
    resetAll_->setObjectName(QStringLiteral("adjustResetAll"));
    // Keeps the Enter key from pressing this button by way of a dialog's auto-default handling.
    resetAll_->setAutoDefault(false);
    connect(resetAll_, &QPushButton::clicked, this, [this] { store(resetAllAdjustments(current()), QStringLiteral("reset")); });
    applyToAll_ = new QPushButton(l10n->applyToAllClips(), content_);
    applyToAll_->setObjectName(QStringLiteral("adjustApplyToAll"));
    applyToAll_->setProperty("role", QStringLiteral("filled"));
    applyToAll_->setAutoDefault(false);
    connect(applyToAll_, &QPushButton::clicked, this, &AdjustTab::applyToAll);
    buttons->addWidget(resetAll_, 1);
    buttons->addWidget(applyToAll_, 1);
    column->addLayout(buttons);
}

void AdjustTab::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        // The texts are set only in rebuild(), so the stored Shape is dropped to make the next
        // refresh() fail its comparison. The zero timer lets the event finish before the rows are
        // replaced; if another refresh() comes first, the delayed one finds an equal Shape and
        // just sets values.
        shape_.reset();
        QTimer::singleShot(0, this, &AdjustTab::refresh);
    }
}

}  // namespace cutloom
