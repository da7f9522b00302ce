/*
 * Lets the user choose what fills the canvas behind the picture, for the whole reel or for one
 * segment. The editor keeps no copy of the background: its controls write to the controller's
 * document, and the controller's changed signal brings the new values back through update(). That
 * method refreshes the rows in place while the set of rows still fits, and otherwise queues
 * build() to make them anew. Picking an image runs asynchronously and is tied to the controller,
 * so its result can be written after the editor is gone.
 */
#include "app/editor/panels/reel/canvas_fill_editor.h"

#include "app/core/bidi_text.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/color_field.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/panels/reel/when_finished.h"
#include "app/editor/preview/reframed_frame.h"
#include "app/l10n/localizations.h"
#include "app/render/picture_filters.h"
#include "app/tools/image_file_check.h"
#include "app/tools/process_runner.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

// The part of the edit key that names the target, so edits to the reel and to a segment carry
// different keys. With the field appended, the reel's amount slider writes under
// "canvas-reel-blur".
QString keyPrefix(const std::optional<QString>& segmentId) {
    return QStringLiteral("canvas-") + (segmentId ? *segmentId : QStringLiteral("reel"));
}

// An empty path counts as no image, just like a missing one.
bool hasImagePath(const CanvasBackground& b) { return b.imagePath && !b.imagePath->isEmpty(); }

// The background in force for the target under the draft's current reframe mode, so the same
// document can give another answer after the mode changes.
CanvasBackground effectiveFor(const EditorController& c, const std::optional<QString>& segmentId) {
    const ReframeMode mode = c.draft().reframe;
    return segmentId ? canvasBackgroundFor(c.document(), *segmentId, mode) : reelCanvasBackground(c.document(), mode);
}

}  // namespace

// Writes the whole background, not one field, so callers start from a copy of the effective one
// and change what they need. For a segment, an empty `background` removes its own setting.
void writeCanvasBackground(EditorController& controller, const std::optional<QString>& segmentId,
                           const std::optional<CanvasBackground>& background, const QString& field) {
    const QString key = keyPrefix(segmentId) + QLatin1Char('-') + field;
    if (!segmentId) {
        controller.commitFromDocument(
            controller.document().copyWith({.canvasBackground = [background] { return background; }}), key);
        return;
    }
    // The adjustments are read afresh and copied with one field replaced, which keeps the
    // segment's other adjustments. The outer optional is engaged even when `background` is empty:
    // outer set with inner empty means "clear it", while an unset outer would mean "leave it
    // alone".
    const SourceAdjustments a = controller.document().adjustmentsFor(*segmentId);
    controller.setSourceAdjustments(
        *segmentId, a.copyWith({.canvasBackground = std::optional<std::optional<CanvasBackground>>(background)}), key);
}

// Builds a check whose future yields true when the image can be taken. `ffmpeg` and the runner are
// moved into the returned function, so it can outlive the caller.
CanvasImageCheck canvasImageCheck(std::optional<QString> ffmpeg,
                                  std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice) {
    return [ffmpeg = std::move(ffmpeg), run = std::move(runWithErrorNotice)](const QString& path) -> QFuture<bool> {
        const auto checking = [path, ffmpeg] { return checkPickedImage(path, ffmpeg); };
        // The runner receives the check unstarted and decides itself when to start it. Without
        // one, a failure becomes a plain false, so the caller sees a refusal rather than an
        // exception.
        if (run) return run(checking);
        return checking().then([] { return true; }).onFailed([] { return false; });
    };
}

// The returned future finishes once the choice is dealt with, also when nothing was picked or the
// image was refused; it does not tell which. Without a picker or a controller it is ready at once.
QFuture<void> pickCanvasImage(const CanvasFilePick& pick, const CanvasImageCheck& check, const QString& label,
                              const CanvasBackground& effective, QPointer<EditorController> controller,
                              const std::optional<QString>& segmentId) {
    if (!pick || !controller) return QtFuture::makeReadyFuture();
    // Shared because the promise can't be copied, while both the picker's callback and the check's
    // callback need it. Each path through them has to call finish(), or whoever waits on the
    // future is left without a normal end.
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    const QStringList extensions{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                 QStringLiteral("webp")};
    // Reached after one or two asynchronous steps, so the controller is tested again. Choosing a
    // file also switches the fill to image; the amount stays as it was in `effective`.
    const auto take = [controller, effective, segmentId](const QString& path) {
        if (!controller) return;
        CanvasBackground b = effective;
        b.fill = CanvasFill::image;
        b.imagePath = path;
        writeCanvasBackground(*controller, segmentId, b, QStringLiteral("img"));
    };
    // Held by the controller, not by the panel: the choice arrives also after the panel was rebuilt.
    whenFinished<std::optional<QString>>(
        controller.data(), pick(label, extensions),
        [controller, check, take, done](const QFuture<std::optional<QString>>& chosen) {
            // A cancelled or failed future can finish without a result, and result() must not be
            // called on it then. Such a future is treated like a dismissed dialog.
            const std::optional<QString> path =
                chosen.isValid() && chosen.resultCount() > 0 ? chosen.result() : std::optional<QString>();
            if (!controller || !path || path->isEmpty()) {
                done->finish();
                return;
            }
            if (!check) {
                take(*path);
                done->finish();
                return;
            }
            const QString picked = *path;
            // The background stays as it was while the file is read and when it is refused.
            whenFinished<bool>(controller.data(), check(picked), [take, picked, done](const QFuture<bool>& taken) {
                // The same guard as for the picker: a check that ended without a result counts as
                // refused.
                if (taken.isValid() && taken.resultCount() > 0 && taken.result()) take(picked);
                done->finish();
            });
        });
    return done->future();
}

CanvasFillEditor::CanvasFillEditor(EditorController& controller, std::optional<QString> segmentId,
                                   CanvasFilePick pick, CanvasImageCheck check, QWidget* parent)
    : QWidget(parent),
      controller_(&controller),
      segmentId_(std::move(segmentId)),
      pick_(std::move(pick)),
      check_(std::move(check)) {
    setObjectName(QStringLiteral("canvasFillEditor"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    connect(&controller, &EditorController::changed, this, &CanvasFillEditor::update);
    build();
}

CanvasBackground CanvasFillEditor::effectiveBackground() const {
    return controller_ ? effectiveFor(*controller_, segmentId_) : CanvasBackground{};
}

// Empty for the reel as well as for a segment without a setting of its own, so an empty answer
// alone does not tell the two apart.
std::optional<CanvasBackground> CanvasFillEditor::ownBackground() const {
    if (!controller_ || !segmentId_) return std::nullopt;
    return controller_->document().adjustmentsFor(*segmentId_).canvasBackground;
}

// Gathers what decides which rows exist; update() compares it with the shape last built. A segment
// without its own background is not editable: if the fill in force is blur, it gets the fill
// choice, the apply button and the hint, but no amount slider. The amount and the image path are
// left out on purpose of the comparison, since they change a row's content and not the set of
// rows.
CanvasFillEditor::Shape CanvasFillEditor::shapeNow() const {
    Shape s;
    if (!controller_) return s;
    s.editable = !segmentId_ || ownBackground().has_value();
    s.fill = effectiveBackground().fill;
    const AdjustmentsMap& map = controller_->document().sourceAdjustments;
    s.anyOwn = std::any_of(map.begin(), map.end(), [](const auto& e) { return e.second.canvasBackground.has_value(); });
    return s;
}

namespace {

// The name of the row holding the keyboard focus inside `content` (the focus widget's nearest named
// ancestor); none when the focus is elsewhere.
std::optional<QString> focusedRowIn(const QWidget* content) {
    // Three outcomes matter to build(): no value leaves the focus alone, a name sends it to that
    // row, and an empty string (focus inside, but under no named widget) sends it to the fallback.
    QWidget* focus = QApplication::focusWidget();
    if (content == nullptr || focus == nullptr || !content->isAncestorOf(focus)) return std::nullopt;
    for (QWidget* w = focus; w != content; w = w->parentWidget()) {
        if (!w->objectName().isEmpty()) return w->objectName();
    }
    return QString();
}

// The focus to the row of that name in `content` (its first control that Tab reaches), else to
// `fallback`'s.
void focusRow(QWidget* content, const QString& name, QWidget* fallback) {
    QWidget* row = name.isEmpty() ? nullptr : content->findChild<QWidget*>(name);
    for (QWidget* target : {row, fallback}) {
        if (target == nullptr) continue;
        if (target->focusPolicy() & Qt::TabFocus) {
            target->setFocus(Qt::OtherFocusReason);
            return;
        }
        for (QWidget* child : target->findChildren<QWidget*>()) {
            // Visibility is asked relative to `content`, because freshly built rows may not be on
            // screen yet and isVisible() would then reject them all.
            if ((child->focusPolicy() & Qt::TabFocus) && child->isVisibleTo(content)) {
                child->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
}

}  // namespace

// Replaces all rows. The flag is cleared first because the update() call near the end returns
// early while it is set.
void CanvasFillEditor::build() {
    rebuildQueued_ = false;
    // A choice made by the keyboard changes the rows: the focus goes to the same row of the new
    // ones (the fill choice when that row is gone), never to whatever takes it when the old go.
    const std::optional<QString> focusedRow = focusedRowIn(content_);
    // The editor itself holds the focus in between, since hiding a focused widget makes Qt pass
    // the focus on.
    if (focusedRow) setFocus(Qt::OtherFocusReason);
    if (content_) {
        // Hidden at once so that old and new rows don't show together, but deleted later, as one
        // of the old controls may still be delivering an event.
        content_->hide();
        content_->deleteLater();
    }
    // The pointers are cleared before the rows are chosen anew, so update() can skip any row that
    // is not built this time.
    content_ = nullptr;
    fill_ = nullptr;
    colour_ = nullptr;
    imageName_ = nullptr;
    imageButton_ = nullptr;
    amount_ = nullptr;
    applyAll_ = nullptr;
    if (!controller_) return;
    const auto l10n = AppLocalizations::of(this);
    // Taken before the rows are made, as the conditions below read it, and so that the update() at
    // the end finds a matching shape and does not queue another build.
    built_ = shapeNow();
    const CanvasBackground effective = effectiveBackground();
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // The callbacks live in the controls and hold a guarded pointer, so a late report to a deleted
    // editor does nothing.
    QPointer<CanvasFillEditor> self(this);

    const QList<std::pair<std::optional<int>, QString>> fills{{int(CanvasFill::color), l10n->colorLabel()},
                                                              {int(CanvasFill::blur), l10n->blurLabel()},
                                                              {int(CanvasFill::image), l10n->image()}};
    if (segmentId_) {
        // A segment has one entry more than the reel: the none value, which stands for having no
        // background of its own.
        QList<std::pair<std::optional<int>, QString>> entries{{std::nullopt, l10n->sameAsReel()}};
        entries.append(fills);
        const std::optional<CanvasBackground> own = ownBackground();
        fill_ = makeChoiceRow<int>(l10n->canvasBackgroundLabel(), own ? std::optional<int>(int(own->fill)) : std::nullopt,
                                   entries,
                                   [self](std::optional<int> v) {
                                       if (self) self->chooseFill(v ? std::optional(CanvasFill(*v)) : std::nullopt);
                                   },
                                   content_);
    } else {
        QList<std::pair<int, QString>> entries;
        for (const auto& [v, text] : fills) entries.append({*v, text});
        fill_ = makeChoiceRow<int>(l10n->canvasBackgroundLabel(), int(effective.fill), entries,
                                   [self](int v) {
                                       if (self) self->chooseFill(CanvasFill(v));
                                   },
                                   content_);
    }
    // The object names on the rows are also what focusRow() looks up after a rebuild, so renaming
    // one here must leave it the same from one build to the next.
    fill_->setObjectName(QStringLiteral("canvasFill"));
    column->addWidget(fill_);

    // The colour belongs to the document and not to a segment, so the row appears in the reel's
    // editor alone, whichever fill is chosen.
    if (!segmentId_) {
        colour_ = new ColorField(l10n->backgroundColor(), controller_->document().backgroundColor,
                                 [self](ColorValue v) {
                                     if (!self || !self->controller_) return;
                                     EditorController& c = *self->controller_;
                                     c.commitFromDocument(c.document().copyWith({.backgroundColor = v.value_or(0xFF000000u)}));
                                 },
                                 false, content_);
        colour_->setObjectName(QStringLiteral("canvasColour"));
        column->addWidget(colour_);
    }
    if (built_.editable && effective.fill == CanvasFill::image) {
        imageName_ = plainLabel(content_);
        imageName_->setObjectName(QStringLiteral("canvasImageName"));
        // With its width hint ignored, a long file name can't widen the panel.
        imageName_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        imageButton_ = new QPushButton(shellIcon(QStringLiteral("folder_open"), theme::accent), QString(), content_);
        imageButton_->setObjectName(QStringLiteral("canvasImageButton"));
        imageButton_->setToolTip(l10n->chooseImage());
        imageButton_->setAccessibleName(l10n->chooseImage());
        connect(imageButton_, &QPushButton::clicked, this, [self] {
            if (self) self->chooseImage();
        });
        column->addWidget(new LabeledControlRow(l10n->image(), imageName_, imageButton_, content_));
    }
    if (built_.editable && effective.fill != CanvasFill::color) {
        const QString label = effective.fill == CanvasFill::blur ? l10n->canvasBlurStrength() : l10n->blurLabel();
        amount_ = new LabeledSlider(
            label, effective.amount, 0, 100,
            [self](double v) {
                if (!self || !self->controller_) return;
                // Read again at each movement, so the current fill and image path are kept and
                // just the amount changes. A hundred divisions over 0 to 100 give steps of 1, and
                // rounding removes any fraction left by the arithmetic.
                CanvasBackground b = self->effectiveBackground();
                b.amount = std::round(v);
                writeCanvasBackground(*self->controller_, self->segmentId_, b, QStringLiteral("blur"));
            },
            [](double v) { return QString::number(qint64(std::llround(v))); }, 100, content_);
        amount_->setObjectName(QStringLiteral("canvasAmount"));
        column->addWidget(amount_);
    }
    // A segment's editor can always pass its background on; the reel's offers this when at least
    // one source has a setting to clear.
    if (segmentId_ || built_.anyOwn) {
        auto* row = new ActionButtonRow({{l10n->applyToAllClips(),
                                          [self] {
                                              if (self) self->applyToAllSources();
                                          }}},
                                        content_);
        applyAll_ = row->buttons().value(0);
        applyAll_->setObjectName(QStringLiteral("canvasApplyToAll"));
        column->addWidget(row);
    }
    column->addWidget(new PanelHint(l10n->fillBackgroundHint(), content_));
    layout()->addWidget(content_);
    // Fills in what the rows were built without, such as the image name and its tooltip.
    update();
    if (focusedRow) focusRow(content_, *focusedRow, fill_);
}

// Runs on each change of the controller. While a rebuild is queued it does nothing, so several
// changes in a row end in one build, which reads the state as it is by then.
void CanvasFillEditor::update() {
    if (!controller_ || rebuildQueued_) return;
    if (!(shapeNow() == built_)) {
        // Never under the control whose report caused the change.
        rebuildQueued_ = true;
        // A zero timer fires after control returns to the event loop; with `this` as its context
        // it is dropped if the editor is destroyed first.
        QTimer::singleShot(0, this, [this] { build(); });
        return;
    }
    const auto l10n = AppLocalizations::of(this);
    const CanvasBackground effective = effectiveBackground();
    if (fill_) {
        if (segmentId_) {
            const std::optional<CanvasBackground> own = ownBackground();
            fill_->setCurrent(own ? QVariant::fromValue(int(own->fill)) : QVariant());
        } else {
            fill_->setCurrent(QVariant::fromValue(int(effective.fill)));
        }
    }
    if (colour_) colour_->setValue(controller_->document().backgroundColor);
    if (imageName_) {
        // A file name reads left to right inside a mirrored page too.
        imageName_->setText(effective.imagePath ? leftToRightIsolate(splitFileName(*effective.imagePath)) : l10n->noneLabel());
        imageName_->setToolTip(effective.imagePath ? plainToolTip(*effective.imagePath) : QString());
    }
    // Dragging the slider leads back here through the document. The amount is not part of the
    // shape, so the slider survives its own drag, and setting it reports nothing, so no loop
    // arises.
    if (amount_) amount_->setValue(effective.amount);
}

// An empty `fill` drops the segment's own background. Otherwise the amount and image path carry
// over from the effective background: going from image to blur and back finds the path still set
// and needs no new pick.
void CanvasFillEditor::chooseFill(const std::optional<CanvasFill>& fill) {
    if (!controller_) return;
    if (!fill) {
        writeCanvasBackground(*controller_, segmentId_, std::nullopt, QStringLiteral("fill"));
        return;
    }
    const CanvasBackground effective = effectiveBackground();
    if (*fill == CanvasFill::image && !hasImagePath(effective)) {
        // Nothing changes until a file is chosen; the choice shows the fill as it is.
        update();
        chooseImage();
        return;
    }
    CanvasBackground b = effective;
    b.fill = *fill;
    writeCanvasBackground(*controller_, segmentId_, b, QStringLiteral("fill"));
}

QFuture<void> CanvasFillEditor::chooseImage() {
    return pickCanvasImage(pick_, check_, AppLocalizations::of(this)->imageFiles(), effectiveBackground(), controller_,
                           segmentId_);
}

// Makes the background in force here the reel's and clears the sources' own ones, in a single
// commit. For example, with a reel on colour, clip A on blur 40 and clip B on an image, applying
// from A leaves the reel on blur 40 and both clips without their own setting.
void CanvasFillEditor::applyToAllSources() {
    if (!controller_) return;
    EditorController& c = *controller_;
    // Taken before anything is cleared, because for a segment it may come from the very setting
    // removed below.
    const CanvasBackground effective = effectiveBackground();
    AdjustmentsMap map = c.document().sourceAdjustments;
    for (auto& [id, a] : map) {
        if (a.canvasBackground) {
            // The outer optional is built in place around an empty inner one, which clears the
            // field; the entry stays in the map with its other adjustments.
            a = a.copyWith({.canvasBackground = std::optional<std::optional<CanvasBackground>>(std::in_place)});
        }
    }
    c.commitFromDocument(
        c.document().copyWith({.sourceAdjustments = std::move(map), .canvasBackground = [effective] {
                                   return std::optional<CanvasBackground>(effective);
                               }}));
}

void CanvasFillEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Labels, entries and tooltips are set when the rows are built, so a new language needs new
    // rows even though the shape is the same.
    if (event->type() == QEvent::LanguageChange) build();
}

}  // namespace cutloom
