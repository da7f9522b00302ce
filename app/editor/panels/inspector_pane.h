#pragma once
// The editor's properties pane. It shows one inspector for the controller's current selection: the
// reel's own settings when nothing is selected, else the inspector of the selected item's kind;
// a selected text, image, audio, video or effect clip that is no longer in the document (deleted,
// or undone away) leaves the pane empty. Inspectors read every value from the controller's current
// document and commit through it, so undo and redo show at once.
//
// The pane follows the controller and the playhead: a new selection builds a new inspector; new
// values update the one shown in place, so a slider drag or a focused number box goes on; an
// inspector whose rows must change (a second keyframe, the uniform switch) is built anew on the next
// turn of the event loop, never under the control that caused it. UI thread only.

#include "app/editor/panels/routed_inspector.h"
#include "app/editor/edits/selection_ref.h"
#include "app/model/reel_document.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;

namespace cutloom {

class EditorController;
class InspectorHeader;
class ReelLutWatch;
class TimeRangeFields;
class TransformSection;

InspectorRoute inspectorRouteFor(const std::optional<SelectionRef>& selection, const ReelDocument& document);

// Replaces the document's mix and commits it under the key "mix".
void commitAudioMix(EditorController& controller, const AudioMix& mix);

// The reel inspector's scene-cut panel and canvas fill editor. Their panels live in a folder above
// this one, so the editor screen makes them; either may be null.
struct ReelInspectorParts {
    QWidget* sceneCuts = nullptr;
    QWidget* canvasFill = nullptr;
};

class InspectorPane : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::function<qint64()> playheadMs;
        std::function<void(qint64 ms)> seek;
        // One file of the extensions under a label; none when cancelled.
        std::function<QFuture<std::optional<QString>>(const QString& label, const QStringList& extensions)> pickFile;
        std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice;
        std::function<void(const QString&)> notice;
        // The font library the text style controls offer and import into.
        std::shared_ptr<FontLibrary> fonts;
        // The captions inspector's AI verdict, transcripts, notices and translation dialog.
        CaptionInspectorServices captions;
        // The inspectors of the panel families (text clips); a route it has none for gets the
        // pane's own.
        InspectorFactory buildInspector;
        // The Scene and Look parts of the reel inspector; without it the Look section holds the
        // LUT row alone.
        std::function<ReelInspectorParts(EditorController& controller, QWidget* parent)> reelParts;
    };

    InspectorPane(EditorController& controller, Services services, QWidget* parent = nullptr);

    // Reads the selection, the document and the playhead again (the screen calls it when the
    // playhead moves; the controller's changes arrive by themselves).
    void refresh();

    const InspectorRoute& route() const { return route_; }
    // The inspector shown (null for the empty box).
    QWidget* inspector() const { return inspector_; }
    // The family inspector shown, or null.
    RoutedInspector* routedInspector() const { return routed_; }
    InspectorHeader* header() const { return header_; }
    TimeRangeFields* rangeFields() const { return range_; }
    TransformSection* transformSection() const { return transform_; }
    QPushButton* lutButton() const { return lutButton_; }
    QPushButton* lutClearButton() const { return lutClear_; }
    QLabel* lutName() const { return lutName_; }
    // The mark under the LUT's name while its file is gone or does not read (hidden otherwise), and
    // its text, which says what is wrong.
    QWidget* lutMark() const { return lutMark_; }
    QLabel* lutMarkText() const { return lutMarkText_; }

    // The reel inspector's LUT choice: picks a .cube file and commits its path, one undo step.
    QFuture<void> importLut();

protected:
    void changeEvent(QEvent* event) override;

private:
    void scheduleRefresh();
    void rebuild();
    bool updateShown();
    QWidget* buildReelInspector(QWidget* parent);
    QWidget* buildItemInspector(QWidget* parent);
    qint64 playhead() const;
    QSize canvasSize() const;
    void showLutMark();

    QPointer<EditorController> controller_;
    Services services_;
    InspectorRoute route_{InspectorKind::empty, {}};
    QScrollArea* scroll_;
    QWidget* inspector_ = nullptr;
    RoutedInspector* routed_ = nullptr;
    bool refreshQueued_ = false;
    bool rebuildQueued_ = false;
    // What the shown inspector was built with; a difference builds it anew.
    QString headerText_;

    InspectorHeader* header_ = nullptr;
    TimeRangeFields* range_ = nullptr;
    TransformSection* transform_ = nullptr;
    QPushButton* lutButton_ = nullptr;
    QPushButton* lutClear_ = nullptr;
    QLabel* lutName_ = nullptr;
    QWidget* lutMark_ = nullptr;
    QLabel* lutMarkText_ = nullptr;
    ReelLutWatch* lutWatch_ = nullptr;
};

}  // namespace cutloom
