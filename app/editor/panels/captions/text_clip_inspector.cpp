/*
 * Builds the controls for one text clip, found by id in the controller's document. Callbacks look
 * the clip up again, copy it with their change and send it through commit() to updateTextClip, so
 * an edit starts from the latest state. updateShown brings the stored values back into the
 * widgets, and the showing_ flag keeps its own writes to the text field from being taken for
 * typing. If the clip is not there at construction only the header exists, and updateShown returns
 * false once the clip can be found. The factory at the end picks the inspector for a route.
 */
#include "app/editor/panels/captions/text_clip_inspector.h"

#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/captions/caption_preset_picker.h"
#include "app/editor/panels/captions/captions_inspector.h"
#include "app/editor/panels/captions/text_style_controls.h"
#include "app/editor/panels/inspector_frame.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/panels/transform_section.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

constexpr int kMaxTextLines = 3;

// One to three lines of the field's font, growing with the text.
void fitLines(QPlainTextEdit* field) {
    // The height is the line count, held to one to three, times the line spacing, plus the frame.
    // With a spacing of 16, a document margin of 4 and contents margins of 1 above and below, two
    // lines give 32 + 10 + 2 = 44 pixels; five lines get the height of three.
    const int lines = std::clamp(field->document()->lineCount(), 1, kMaxTextLines);
    const QFontMetrics metrics(field->font());
    const QMargins margins = field->contentsMargins();
    const int frame = 2 * int(field->document()->documentMargin()) + margins.top() + margins.bottom();
    field->setFixedHeight(lines * metrics.lineSpacing() + frame + 2);
}

// Entries follow the order of the arguments; a value without a localized label falls back to
// label(value).
template <class E>
QList<std::pair<E, QString>> enumEntries(std::initializer_list<E> values) {
    QList<std::pair<E, QString>> entries;
    for (E value : values) entries.append({value, enumLabel(value).value_or(label(value))});
    return entries;
}

}  // namespace

// Works on a copy, because QString::replace changes the string it is called on. "Big\nsale"
// becomes "Big sale".
QString textClipSubtitle(const QString& text) { return QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')); }

bool textClipShowsKeyframeHint(const TextClip& clip) {
    return !clip.keyframes.empty() && (clip.animation != TextAnimation::none || clip.loop != TextLoop::none);
}

TextClipInspector::TextClipInspector(const InspectorInputs& inputs, QWidget* parent)
    : RoutedInspector(parent), inputs_(inputs) {
    setObjectName(QStringLiteral("textClipInspector"));
    const auto l10n = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const std::optional<TextClip> now = clip();
    header_ = new InspectorHeader(shellIcon(QStringLiteral("title"), theme::accent), l10n->text(),
                                  now ? textClipSubtitle(now->text) : QString(), nullptr, this);
    column->addWidget(header_);
    // No clip or controller means no further widgets: text_ and the other pointers stay null, and
    // updateShown tests text_ before it touches them.
    if (!now || !inputs_.controller) return;
    QPointer<TextClipInspector> self(this);

    // The words and the time.
    text_ = new QPlainTextEdit(this);
    text_->setObjectName(QStringLiteral("text-") + now->id);
    text_->setPlaceholderText(l10n->writeText());
    // Tab moves on to the next control and does not put a tab character into the clip's text.
    text_->setTabChangesFocus(true);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The text is set before textChanged is connected, so filling the field is not treated as an
    // edit. For the same reason the height has to be fitted by hand here.
    text_->setPlainText(now->text);
    text_->moveCursor(QTextCursor::End);
    fitLines(text_);
    connect(text_, &QPlainTextEdit::textChanged, this, [self] {
        if (self) self->textEdited();
    });
    range_ = new TimeRangeFields(now->startMs, now->endMs, [self](qint64 start, qint64 end) {
        if (!self) return;
        // A range must have a positive length: 1500 to 4000 is committed, while 2000 to 2000 or a
        // reversed pair is dropped and the clip keeps its old times.
        if (const std::optional<TextClip> c = self->clip(); c && end > start) {
            self->commit(c->copyWith({.startMs = start, .endMs = end}), QStringLiteral("range"));
        }
    }, this);
    column->addWidget(new InspectorSection(l10n->text(), {text_, range_}, {}, nullptr, true, QString(), this));

    // The looks: a preset keeps the clip's size.
    presets_ = new CaptionPresetPicker(now->style, [self](const CaptionStyle& preset) {
        if (!self) return;
        if (const std::optional<TextClip> c = self->clip()) {
            // The size is taken from the clip as stored now, not from the one seen at
            // construction. A preset of size 64 applied to a clip of size 96 changes the other
            // style values and leaves 96.
            self->commit(c->copyWith({.style = preset.copyWith({.size = c->style.size})}), QStringLiteral("preset"));
        }
    }, this);
    column->addWidget(new InspectorSection(l10n->stylePresets(), {presets_}, {}, nullptr, true, QString(), this));

    animation_ = makeChoiceRow<TextAnimation>(
        l10n->animationLabel(), now->animation,
        enumEntries({TextAnimation::none, TextAnimation::fade, TextAnimation::pop, TextAnimation::slideUp,
                     TextAnimation::typewriter, TextAnimation::wordPop}),
        [self](TextAnimation value) {
            if (!self) return;
            if (const std::optional<TextClip> c = self->clip()) self->commit(c->copyWith({.animation = value}), QStringLiteral("anim"));
        },
        this);
    animation_->setObjectName(QStringLiteral("textAnimation"));
    loop_ = makeChoiceRow<TextLoop>(
        l10n->loop(), now->loop, enumEntries({TextLoop::none, TextLoop::pulse, TextLoop::wiggle}),
        [self](TextLoop value) {
            if (!self) return;
            if (const std::optional<TextClip> c = self->clip()) self->commit(c->copyWith({.loop = value}), QStringLiteral("loop"));
        },
        this);
    loop_->setObjectName(QStringLiteral("textLoop"));
    hint_ = new PanelHint(l10n->keyframesTextFadeOnly(), this);
    hint_->setObjectName(QStringLiteral("keyframeAnimationHint"));
    hint_->setVisible(textClipShowsKeyframeHint(*now));
    column->addWidget(new InspectorSection(l10n->animationLabel(), {animation_, loop_, hint_}, {}, nullptr, true, QString(), this));

    // The model is optional: without one for this clip no section is built, transform_ stays null
    // and updateShown skips that step.
    if (std::optional<TransformSectionModel> model =
            transformModelFor(*inputs_.controller, now->id, inputs_.playheadMs, inputs_.canvas)) {
        transform_ = new TransformSection(std::move(*model), {}, inputs_.playheadMs, inputs_.canvas, inputs_.seek, this);
        column->addWidget(transform_);
    }

    TextStyleControls::Services services{inputs_.fonts, inputs_.pickFile, inputs_.runWithErrorNotice};
    style_ = new TextStyleControls(now->style, [self](const CaptionStyle& style, const QString& field) {
        if (!self) return;
        if (const std::optional<TextClip> c = self->clip()) self->commit(c->copyWith({.style = style}), QStringLiteral("style-") + field);
    }, std::move(services), this);
    column->addWidget(style_);
}

// Searches the document's texts for the id this inspector was opened with and returns a copy. The
// result is empty once the clip is deleted or the controller is gone, and the callbacks then do
// nothing.
std::optional<TextClip> TextClipInspector::clip() const {
    if (!inputs_.controller) return std::nullopt;
    for (const TextClip& t : inputs_.controller->document().texts) {
        if (t.id == inputs_.id) return t;
    }
    return std::nullopt;
}

void TextClipInspector::commit(const TextClip& clip, const QString& field) {
    // The clip's id leads the key, so the same field on two clips has two keys: "t7-style-size" is
    // distinct from "t8-style-size".
    if (inputs_.controller) inputs_.controller->updateTextClip(clip, clip.id + QLatin1Char('-') + field);
}

// The height is fitted before the flag is tested, because text set from the document needs the
// right height too. The comparison with the stored text then drops signals that changed no words.
void TextClipInspector::textEdited() {
    fitLines(text_);
    if (showing_) return;
    const std::optional<TextClip> c = clip();
    const QString typed = text_->toPlainText();
    if (!c || c->text == typed) return;
    commit(c->copyWith({.text = typed}), QStringLiteral("text"));
    // The header follows at once; the pane's refresh finds it so.
    header_->setSubtitle(textClipSubtitle(typed));
}

bool TextClipInspector::updateShown(qint64 playheadMs, QSize canvas) {
    const std::optional<TextClip> now = clip();
    // A deleted clip leaves the widgets as they are and returns true, so no rebuild is asked for
    // on its account.
    if (!now) return true;
    inputs_.playheadMs = playheadMs;
    inputs_.canvas = canvas;
    header_->setSubtitle(textClipSubtitle(now->text));
    if (text_ == nullptr) return false;  // built before the clip was there
    // While the user types, the document already holds the same words and the field is left alone.
    // Setting it regardless would reset the cursor and clear the field's own undo history.
    if (text_->toPlainText() != now->text) {
        // Undo, redo or another view changed the words: shown, the cursor kept where it can be.
        const int position = std::min(text_->textCursor().position(), int(now->text.size()));
        // setPlainText emits textChanged before it returns, so raising the flag around this one
        // call is enough to keep textEdited from committing.
        showing_ = true;
        text_->setPlainText(now->text);
        showing_ = false;
        // textCursor() returns a copy, so the moved cursor has to be set back. The position was
        // held to the new length: a cursor at 12 in a text cut to 5 characters lands at 5.
        QTextCursor cursor = text_->textCursor();
        cursor.setPosition(position);
        text_->setTextCursor(cursor);
    }
    range_->setRange(now->startMs, now->endMs);
    presets_->setCurrent(now->style);
    animation_->setCurrent(QVariant::fromValue(now->animation));
    loop_->setCurrent(QVariant::fromValue(now->loop));
    hint_->setVisible(textClipShowsKeyframeHint(*now));
    style_->setStyle(now->style);
    if (transform_ && inputs_.controller) {
        std::optional<TransformSectionModel> model = transformModelFor(*inputs_.controller, now->id, playheadMs, canvas);
        // False when there is no model any more or the section cannot take the new one, meaning
        // the values could not be shown in place.
        if (!model || !transform_->update(std::move(*model), playheadMs, canvas)) return false;
    }
    return true;
}

// The caller must handle null, which is the answer for route kinds outside this family. A returned
// inspector belongs to the given parent.
RoutedInspector* buildCaptionPanelInspector(const InspectorRoute& route, const InspectorInputs& inputs, QWidget* parent) {
    if (route.kind == InspectorKind::text) return new TextClipInspector(inputs, parent);
    if (route.kind == InspectorKind::captions) return new CaptionsInspector(inputs, parent);
    return nullptr;
}

}  // namespace cutloom
