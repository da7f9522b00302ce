#pragma once
// The section of the clip inspectors that edits a clip's effect entries (an overlay video's or a
// main-track piece's): per entry a card with the effect's glyph and name, a move-up and a remove
// button, and the strength slider. It keeps nothing between reports: every change is reported as a
// complete new list with a short key ("k" + index for a strength, "order", "remove"), which the
// host prefixes with the clip id and "-efx-" and commits. UI thread only.

#include "app/model/clip_attachments.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QToolButton;

namespace cutloom {

class InspectorSection;
class LabeledSlider;
class PanelHint;

struct EffectsListChange {
    std::vector<EffectEntry> entries;
    QString key;
    bool operator==(const EffectsListChange&) const = default;
};

// Entry i with strength v; key "k" + i.
EffectsListChange effectsWithStrength(const std::vector<EffectEntry>& entries, std::size_t i, double v);
// Entry i before entry i − 1 (i ≥ 1); key "order".
EffectsListChange effectsMovedUp(const std::vector<EffectEntry>& entries, std::size_t i);
// The list without entry i; key "remove".
EffectsListChange effectsWithout(const std::vector<EffectEntry>& entries, std::size_t i);

class EffectsListEditor : public QWidget {
    Q_OBJECT
public:
    using Change = std::function<void(const std::vector<EffectEntry>& entries, const QString& key)>;

    EffectsListEditor(std::vector<EffectEntry> entries, Change onChange, QWidget* parent = nullptr);

    // Shows new strengths in place; false when the entries' number or types changed (the host
    // builds the section anew).
    bool setEntries(const std::vector<EffectEntry>& entries);

    InspectorSection* section() const { return section_; }
    // Null while the list is empty.
    QLabel* countLabel() const { return count_; }
    // Null while the list is not empty.
    PanelHint* emptyHint() const { return hint_; }
    const QList<LabeledSlider*>& strengthSliders() const { return sliders_; }
    const QList<QToolButton*>& moveUpButtons() const { return moveUp_; }
    const QList<QToolButton*>& removeButtons() const { return remove_; }
    const QList<QLabel*>& nameLabels() const { return names_; }

private:
    void report(const EffectsListChange& change);

    std::vector<EffectEntry> entries_;
    Change onChange_;
    InspectorSection* section_;
    QLabel* count_ = nullptr;
    PanelHint* hint_ = nullptr;
    QList<LabeledSlider*> sliders_;
    QList<QToolButton*> moveUp_;
    QList<QToolButton*> remove_;
    QList<QLabel*> names_;
};

}  // namespace cutloom
