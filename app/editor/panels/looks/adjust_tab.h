#pragma once
// The adjust tab of the library side panel: colour, enhancement, auto levels and stabilisation of
// one main-track piece, written into the piece's adjustments through the controller ("adjust-" +
// piece id + "-" + field as the coalescing key, so that a slider drag is one undo step; the resets
// take "color-reset", "enh-reset" and "reset"). The tab keeps no copy of the document: it reads the
// piece from the controller whenever the edit changes, building its rows anew only when their set
// changes and otherwise moving the values in place (a slider being dragged stays under the pointer).
// The measuring actions and the busy flag belong to the side panel and come in as Actions.
// UI thread only.

#include "app/model/reel_document.h"
#include "app/model/source_adjustments.h"

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace cutloom {

class EditorController;
class LabeledSlider;
class SegmentedChoice;

// The fields the tab's sliders edit, in the order of the tab, with their short names and ranges.
struct AdjustSliderField {
    const char* name;  // "br", "ct", "sat", "temp", "hlt", "shd", "dn", "shp"
    double minimum;
    double maximum;
};
const std::vector<AdjustSliderField>& adjustSliderFields();
double adjustFieldValue(const SourceAdjustments& adjustments, const QString& name);
SourceAdjustments withAdjustField(const SourceAdjustments& adjustments, const QString& name, double value);

// The three resets and apply-to-all, as pure functions of the adjustments or the document.
SourceAdjustments colorReset(const SourceAdjustments& adjustments);
SourceAdjustments enhanceReset(const SourceAdjustments& adjustments);
SourceAdjustments resetAllAdjustments(const SourceAdjustments& adjustments);
// Every main-track piece in `segmentIds` takes the colour and enhancement values and the filter
// preset of `source`; levels, stabilisation and every other field stay as each piece had them.
ReelDocument withAdjustmentsAppliedToAll(const ReelDocument& document, const std::vector<QString>& segmentIds,
                                         const SourceAdjustments& source);

// Levels count as set only with exactly six values.
inline bool hasSixLevels(const SourceAdjustments& adjustments) { return adjustments.levels.size() == 6; }

class AdjustTab : public QWidget {
    Q_OBJECT
public:
    // The stabilisation strengths offered, in order.
    static constexpr double kStrengths[3] = {0.25, 0.5, 0.9};

    struct Actions {
        std::function<std::optional<QString>()> target;  // the piece the tab edits
        std::function<bool()> busy;                      // a stabilisation runs
        std::function<void(const QString& segmentId)> autoLevels;
        std::function<void(const QString& segmentId, double strength)> stabilize;
        // The text of the piece's last stabilisation when it failed (none: it did not, or it runs again).
        std::function<std::optional<QString>(const QString& segmentId)> stabilizeFailure;
    };

    AdjustTab(EditorController* controller, Actions actions, QWidget* parent = nullptr);

    // Reads the target, its adjustments and the busy flag again (the time or the busy flag moved).
    void refresh();

    const std::optional<QString>& shownTarget() const { return shownTarget_; }
    // The failure of the shown piece's last stabilisation, while there is one.
    QLabel* stabilizeFailureLabel() const { return stabilizeFailure_; }
    LabeledSlider* slider(const QString& field) const { return sliders_.value(field); }
    QPushButton* autoLevelsButton() const { return autoLevels_; }
    // Null while the levels are not set.
    QPushButton* clearLevelsButton() const { return clearLevels_; }
    SegmentedChoice* strengthChoice() const { return strengths_; }
    QProgressBar* progress() const { return progress_; }
    QPushButton* resetAllButton() const { return resetAll_; }
    QPushButton* applyToAllButton() const { return applyToAll_; }
    // The hint shown without a target, else null.
    QWidget* needsClipHint() const { return needsClip_; }
    // The denoise note, hidden while denoise is 0.
    QWidget* denoiseNote() const { return denoiseNote_; }
    QWidget* content() const { return content_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Shape {
        std::optional<QString> target;
        std::optional<int> clipNumber;  // none for a hook
        qint64 startMs = 0;
        bool levels = false;
        std::optional<double> strength;
        bool busy = false;
        std::optional<QString> stabilizeFailure;
        bool operator==(const Shape&) const = default;
    };
    Shape shapeNow(SourceAdjustments* adjustments) const;
    void rebuild(const Shape& shape, const SourceAdjustments& adjustments);
    void store(const SourceAdjustments& adjustments, const QString& suffix);
    SourceAdjustments current() const;
    void applyToAll();

    QPointer<EditorController> controller_;
    Actions actions_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;
    std::optional<Shape> shape_;
    std::optional<QString> shownTarget_;
    QHash<QString, LabeledSlider*> sliders_;
    QPushButton* autoLevels_ = nullptr;
    QPushButton* clearLevels_ = nullptr;
    SegmentedChoice* strengths_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* stabilizeFailure_ = nullptr;
    QPushButton* resetAll_ = nullptr;
    QPushButton* applyToAll_ = nullptr;
    QWidget* needsClip_ = nullptr;
    QWidget* denoiseNote_ = nullptr;
};

}  // namespace cutloom
