/*
 * Builds one card per effect entry and turns slider moves and button clicks into complete new
 * lists. Three free functions compute those lists on a copy, so entries_ changes only when the
 * host answers through setEntries. Each handler knows its entry by the index captured at
 * construction. That index stays right because setEntries refuses a list whose length or types
 * differ, and the host then has to build a new editor.
 */
#include "app/editor/panels/looks/effects_list_editor.h"

#include "app/core/shared_functions.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/looks/effect_glyphs.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace cutloom {

// Works on a copy and does not clamp v. Strengths 0.2 and 0.7 with i = 1 and v = 0.5 give 0.2 and
// 0.5 under the key "k1". An index past the end returns the list unchanged, still with its key.
EffectsListChange effectsWithStrength(const std::vector<EffectEntry>& entries, std::size_t i, double v) {
    std::vector<EffectEntry> next = entries;
    // The entry is built anew from its type and v, so a further member of EffectEntry would fall
    // back to its default here unless it is copied too.
    if (i < next.size()) next[i] = EffectEntry{.type = next[i].type, .strength = v};
    return {std::move(next), QStringLiteral("k") + QString::number(i)};
}

EffectsListChange effectsMovedUp(const std::vector<EffectEntry>& entries, std::size_t i) {
    std::vector<EffectEntry> next = entries;
    // The test i >= 1 comes first because i is unsigned and i - 1 would wrap at 0. For A, B, C and
    // i = 2 the result is A, C, B.
    if (i >= 1 && i < next.size()) std::swap(next[i - 1], next[i]);
    return {std::move(next), QStringLiteral("order")};
}

EffectsListChange effectsWithout(const std::vector<EffectEntry>& entries, std::size_t i) {
    std::vector<EffectEntry> next = entries;
    // Erasing at or past end() is undefined, so an index out of range leaves the copy whole.
    if (i < next.size()) next.erase(next.begin() + std::ptrdiff_t(i));
    return {std::move(next), QStringLiteral("remove")};
}

namespace {

// The button shows no text, so the tip also serves as its accessible name. A QToolButton takes
// focus by Tab alone unless told otherwise; StrongFocus adds the click.
QToolButton* rowButton(const QString& glyph, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setIcon(shellIcon(glyph, theme::secondaryText));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    return button;
}

}  // namespace

EffectsListEditor::EffectsListEditor(std::vector<EffectEntry> entries, Change onChange, QWidget* parent)
    : QWidget(parent), entries_(std::move(entries)), onChange_(std::move(onChange)) {
    const auto l10n = AppLocalizations::of(this);
    QList<QWidget*> children;
    if (entries_.empty()) {
        hint_ = new PanelHint(l10n->dragEffectEffectsTab());
        hint_->setObjectName(QStringLiteral("effectsListHint"));
        children << hint_;
    }
    // The host may delete this editor while handling a report, so the handlers hold a guarded
    // pointer. For the slider's callback, which has no receiver object, it is the only check. They
    // read entries_ when they run, so strengths set since construction are included.
    QPointer<EffectsListEditor> self(this);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const EffectEntry& entry = entries_[i];
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("effectsListCard"));
        // The selector by object name keeps the background on the card; an unscoped rule would
        // pass to its child widgets.
        card->setStyleSheet(QStringLiteral("#effectsListCard { background: rgba(255,255,255,10); border-radius: 8px; }"));
        auto* rows = new QVBoxLayout(card);
        rows->setContentsMargins(8, 4, 8, 4);
        rows->setSpacing(2);
        auto* head = new QHBoxLayout;
        head->setSpacing(6);
        auto* glyph = new QLabel(card);
        glyph->setPixmap(effectTypeIcon(entry.type, theme::accent).pixmap(18, 18));
        auto* name = plainLabel(card);
        name->setText(effectTypeDisplayName(entry.type));
        name->setObjectName(QStringLiteral("effectsListName"));
        auto* up = rowButton(QStringLiteral("arrow_upward"), l10n->moveUp(), card);
        up->setObjectName(QStringLiteral("effectsListMoveUp"));
        up->setEnabled(i > 0);
        auto* remove = rowButton(QStringLiteral("close"), l10n->removeEffect(), card);
        remove->setObjectName(QStringLiteral("effectsListRemove"));
        head->addWidget(glyph);
        head->addWidget(name, 1);
        head->addWidget(up);
        head->addWidget(remove);
        rows->addLayout(head);
        auto* slider = new LabeledSlider(
            l10n->strengthLabel(), entry.strength, 0, 1,
            [self, i](double v) {
                if (self) self->report(effectsWithStrength(self->entries_, i, v));
            },
            [](double v) { return formatPercent(v); }, std::nullopt, card);
        slider->setObjectName(QStringLiteral("effectsListStrength"));
        rows->addWidget(slider);
        connect(up, &QToolButton::clicked, this, [self, i] {
            if (self) self->report(effectsMovedUp(self->entries_, i));
        });
        connect(remove, &QToolButton::clicked, this, [self, i] {
            if (self) self->report(effectsWithout(self->entries_, i));
        });
        children << card;
        sliders_ << slider;
        moveUp_ << up;
        remove_ << remove;
        names_ << name;
    }
    // With no entries count_ stays null and goes to the section as such.
    if (!entries_.empty()) {
        count_ = plainLabel(QString());
        count_->setObjectName(QStringLiteral("effectsListCount"));
        count_->setText(QString::number(entries_.size()));
        theme::setTextStyle(count_, 12, 600, theme::secondaryText);
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    section_ = new InspectorSection(l10n->videoEffects(), children, {}, count_, true, QStringLiteral("effectsList"), this);
    column->addWidget(section_);
}

// Compares everything before writing, so a refusal leaves entries and sliders untouched. Types are
// compared by position: blur, flash against flash, blur is refused, while two swapped blur entries
// are accepted and just exchange their strengths.
bool EffectsListEditor::setEntries(const std::vector<EffectEntry>& entries) {
    if (entries.size() != entries_.size()) return false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].type != entries_[i].type) return false;
    }
    // Stored before the sliders move, so a report made from inside setValue would already start
    // from the new list.
    entries_ = entries;
    for (std::size_t i = 0; i < entries.size(); ++i) sliders_[qsizetype(i)]->setValue(entries[i].strength);
    return true;
}

// Leaves entries_ alone: until setEntries runs, the next report starts from the old list again.
// The change is a temporary of the calling handler and outlives this call even if the editor does
// not, so no member may be touched after onChange returns.
void EffectsListEditor::report(const EffectsListChange& change) {
    // Copied first: the host may build this editor anew from inside the call.
    const Change onChange = onChange_;
    if (onChange) onChange(change.entries, change.key);
}

}  // namespace cutloom
