/*
 * Builds the inspector section for the translation of the captions and keeps it in step with the
 * document. A control does not change the document itself: it reads the current captions, applies
 * one change and reports the result through onChange_. The controller's changed signal leads to
 * follow(), which sets the values on the existing controls, or calls rebuild() when the rows or
 * the summary would differ. rebuild() also runs on a language change and replaces the whole
 * section, so the control pointers hold only until the next one.
 */
#include "app/editor/panels/captions/caption_translation_controls.h"

#include "app/ai/ai_suggest_panel_state.h"
#include "app/core/shared_functions.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/captions/caption_preset_picker.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/model/caption_track.h"
#include "app/ui/material_icons.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace cutloom {

// Matches the stored value exactly; a language that is not in the list is shown as it is stored.
QString translationLanguageName(const QString& stored, const AppLocalizations& l10n) {
    for (const auto& [value, name] : AiSuggestPanelState::outputLanguages(l10n)) {
        if (value == stored) return name;
    }
    return stored;
}

qsizetype translatedSegmentCount(const CaptionTranslation& translation) {
    qsizetype count = 0;
    // Adds up over the assets: 3 segments in one and 5 in another count as 8.
    for (const auto& [assetId, segments] : translation.segments) count += qsizetype(segments.size());
    return count;
}

namespace {

// What decides which rows the section has and what they say; the rest changes in place.
QString shapeOf(const CaptionTrack& captions) {
    if (!captions.translation) return QStringLiteral("none");
    const CaptionTranslation& t = *captions.translation;
    // Style, highlight and position are not part of the shape: if they were, dragging the position
    // slider would rebuild the section and replace the slider during the drag. Language and count
    // are, because the summary text is made only in rebuild().
    return enumName(t.mode) + QLatin1Char('|') + t.language + QLatin1Char('|') +
           QString::number(translatedSegmentCount(t));
}

}  // namespace

CaptionTranslationControls::CaptionTranslationControls(EditorController* controller, Change onChange,
                                                       std::function<void()> openPanel, QWidget* parent)
    : QWidget(parent), controller_(controller), onChange_(std::move(onChange)), openPanel_(std::move(openPanel)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (controller_) connect(controller_, &EditorController::changed, this, &CaptionTranslationControls::follow);
    rebuild();
}

void CaptionTranslationControls::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) rebuild();
}

bool CaptionTranslationControls::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Put into a page of another language than the one it was made for (made before being placed).
    if (event->type() == QEvent::ParentChange && builtLanguage_ != AppLocalizations::of(this)->localeName()) rebuild();
    return handled;
}

void CaptionTranslationControls::report(const CaptionTrack& captions, const QString& key) {
    // The key tells the receiver which kind of change this is, such as tr-mode or tr-y.
    if (onChange_) onChange_(captions, key);
}

void CaptionTranslationControls::follow() {
    if (!controller_) return;
    const CaptionTrack& captions = controller_->document().captions;
    // Must come before the in-place updates: after a mode change or a removal the existing rows no
    // longer fit the document.
    if (shapeOf(captions) != builtFor_) {
        rebuild();
        return;
    }
    if (!captions.translation) return;
    const CaptionTranslation& t = *captions.translation;
    // In replace mode the mode row is the only one of these four that exists; the other pointers
    // are null.
    if (mode_) mode_->setCurrent(QVariant::fromValue(t.mode));
    if (highlight_) highlight_->setCurrent(QVariant::fromValue(t.highlight));
    if (position_) position_->setValue(t.y);
    if (presets_) presets_->setCurrent(t.style);
}

namespace {

// The name of the control holding the focus inside `area` (the focus widget or its nearest named
// ancestor below `area`), empty when the focus is elsewhere.
QString focusedName(const QWidget* area) {
    const QWidget* w = QApplication::focusWidget();
    // Being inside area also guarantees that the walk up meets area before it runs out of parents.
    if (area == nullptr || w == nullptr || !area->isAncestorOf(w)) return QString();
    while (w != area && w->objectName().isEmpty()) w = w->parentWidget();
    return w == area ? QString() : w->objectName();
}

}  // namespace

void CaptionTranslationControls::rebuild() {
    // The rows are made anew; a keyboard user's focus goes to the control of the same name, else
    // to the section's button, never to nowhere.
    const QString focused = focusedName(section_);
    // The focus name had to be read first, since hiding a widget takes the focus away from it.
    if (section_) {
        // A rebuild can come from inside a control's own callback.
        section_->hide();
        section_->deleteLater();
    }
    // The old section lives on until the event loop deletes it, so the pointers are cleared now;
    // follow() skips null ones and does not write to a control about to go.
    section_ = nullptr;
    summary_ = nullptr;
    mode_ = highlight_ = nullptr;
    position_ = nullptr;
    presets_ = nullptr;
    remove_ = nullptr;
    const AppLocalizationsPtr l10n = AppLocalizations::of(this);
    builtLanguage_ = l10n->localeName();
    // A copy, so that the reference t below stays valid while the rows are made. builtFor_ is
    // taken from the same copy and so describes exactly these rows.
    const CaptionTrack captions = controller_ ? controller_->document().captions : CaptionTrack{};
    builtFor_ = shapeOf(captions);

    QList<QWidget*> rows;
    if (!captions.translation) {
        rows << new PanelHint(l10n->translationExplanation());
    } else {
        const CaptionTranslation& t = *captions.translation;
        summary_ = new PanelHint(
            l10n->translationSummary(translationLanguageName(t.language, *l10n), qint64(translatedSegmentCount(t))));
        rows << summary_;
        // The callbacks hold this widget weakly and check it first, so a call that arrives after
        // its deletion does nothing.
        QPointer<CaptionTranslationControls> self(this);
        // Each report reads the layer anew, so that two quick changes do not undo each other.
        const auto changeTranslation = [self](const QString& key, auto apply) {
            if (!self || !self->controller_) return;
            const CaptionTrack now = self->controller_->document().captions;
            // Once the translation is removed, a late call from one of its controls ends here and
            // does not bring it back.
            if (!now.translation) return;
            // apply changes one field of the layer as it is now. If the style has changed since
            // the rows were made, picking another highlight keeps the new style.
            const CaptionTranslation next = apply(*now.translation);
            self->report(now.copyWith({.translation = [next] { return std::optional(next); }}), key);
        };
        mode_ = makeChoiceRow<CaptionTranslationMode>(
            l10n->modeLabel(), t.mode,
            {{CaptionTranslationMode::bilingual, l10n->secondCaptionBilingual()},
             {CaptionTranslationMode::replace, l10n->replaceCaptions()}},
            [changeTranslation](CaptionTranslationMode mode) {
                changeTranslation(QStringLiteral("tr-mode"),
                                  [mode](const CaptionTranslation& c) { return c.copyWith({.mode = mode}); });
            });
        mode_->setObjectName(QStringLiteral("translationMode"));
        rows << mode_;
        // These rows exist in one mode only. Switching the mode changes the shape, so follow()
        // rebuilds the section and adds or drops them.
        if (t.mode == CaptionTranslationMode::bilingual) {
            rows << new PanelHint(l10n->translationBilingualHint());
            // A tap only reports the style; the tile's frame moves when follow() calls setCurrent
            // on the picker.
            presets_ = new CaptionPresetPicker(t.style, [changeTranslation](const CaptionStyle& style) {
                changeTranslation(QStringLiteral("tr-preset"),
                                  [style](const CaptionTranslation& c) { return c.copyWith({.style = style}); });
            });
            presets_->setObjectName(QStringLiteral("translationPresets"));
            rows << presets_;
            QList<std::pair<CaptionHighlight, QString>> highlights;
            for (CaptionHighlight h : {CaptionHighlight::karaoke, CaptionHighlight::activeWord, CaptionHighlight::popWord,
                                       CaptionHighlight::none}) {
                highlights.append({h, enumLabel(h).value_or(label(h))});
            }
            highlight_ = makeChoiceRow<CaptionHighlight>(
                l10n->highlightLabel(), t.highlight, highlights, [changeTranslation](CaptionHighlight h) {
                    changeTranslation(QStringLiteral("tr-hl"),
                                      [h](const CaptionTranslation& c) { return c.copyWith({.highlight = h}); });
                });
            highlight_->setObjectName(QStringLiteral("translationHighlight"));
            rows << highlight_;
            // The position is a fraction; the range stops 0.05 short of 0 and of 1, and
            // formatPercent serves only the display.
            position_ = new LabeledSlider(
                l10n->translationLinePosition(), t.y, 0.05, 0.95,
                [changeTranslation](double y) {
                    changeTranslation(QStringLiteral("tr-y"),
                                      [y](const CaptionTranslation& c) { return c.copyWith({.y = y}); });
                },
                [](double v) { return formatPercent(v); });
            position_->setObjectName(QStringLiteral("translationY"));
            rows << position_;
        }
        auto* actions = new ActionButtonRow({{l10n->removeTranslation(), [self] {
                                                  if (!self || !self->controller_) return;
                                                  const CaptionTrack now = self->controller_->document().captions;
                                                  // The function given to copyWith returns an empty
                                                  // optional, which takes the layer out. The shape
                                                  // then becomes none, and the next follow() rebuilds
                                                  // the section with the explanation alone.
                                                  self->report(now.copyWith({.translation =
                                                                                 [] { return std::optional<CaptionTranslation>(); }}),
                                                               QStringLiteral("tr-remove"));
                                              }}});
        // value(0) gives null rather than failing when the row has no buttons.
        remove_ = actions->buttons().value(0);
        if (remove_) remove_->setObjectName(QStringLiteral("removeTranslation"));
        rows << actions;
    }

    open_ = new QPushButton(captions.translation ? l10n->editLabel() : l10n->translate());
    open_->setObjectName(QStringLiteral("openCaptionTranslation"));
    open_->setIcon(materialIcon(u"translate", Qt::white));
    open_->setFlat(true);
    connect(open_, &QPushButton::clicked, this, [this] {
        if (openPanel_) openPanel_();
    });
    section_ = new InspectorSection(l10n->translation(), rows, {}, open_, true, QStringLiteral("caption-translation"));
    layout()->addWidget(section_);
    if (!focused.isEmpty()) {
        // Once the new rows are shown (a widget added to a shown page is shown on a later turn).
        QTimer::singleShot(0, section_, [section = QPointer<QWidget>(section_), focused, button = QPointer<QWidget>(open_)] {
            if (!section) return;
            QWidget* target = section->findChild<QWidget*>(focused);
            // The name may belong to a row that takes no focus itself; its first child that
            // accepts Tab is used then. A preset tile has a name of its own and takes focus, so it
            // is found directly.
            if (target && target->focusPolicy() == Qt::NoFocus) {
                for (QWidget* child : target->findChildren<QWidget*>()) {
                    if (child->focusPolicy() & Qt::TabFocus) {
                        target = child;
                        break;
                    }
                }
            }
            // Removing the translation or leaving bilingual mode can drop the control that had the
            // focus; the button, made in every rebuild, takes over.
            if (target == nullptr || !target->isVisible() || !(target->focusPolicy() & Qt::TabFocus)) target = button;
            if (target) target->setFocus(Qt::OtherFocusReason);
        });
    }
}

}  // namespace cutloom
