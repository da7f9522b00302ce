#pragma once
// A pane of the editor or the clipping workspace that the user sizes by dragging the strip along one
// of its edges. Sizes set by dragging are kept per layout key for the rest of the run (never on disk);
// a double click on the strip goes back to the initial size. A pane never takes more than 60 % of the
// window's width (left and right edges) or height (top edge), nor less than its minimum.

#include "app/model/enums.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace cutloom {

struct PaneSpec {
    QString layoutKey;
    PaneEdge edge = PaneEdge::left;
    double initial = 0;
    double minimum = 0;
    double maximum = 0;
};

// The panes of the application.
PaneSpec clippingReelPane();       // "clipping.reel": the reel column of the clipping workspace
PaneSpec editorLibraryPane();      // "editor.library": the media library on the editor's left
PaneSpec editorPropertiesPane();   // "editor.properties": the properties panel on the editor's right
PaneSpec editorTimelinePane();     // "editor.timeline": the timeline at the editor's bottom

// Layout key -> the last size set by dragging; one map for the process, empty at every start.
QHash<QString, double>& paneSizes();

// The larger of the minimum and the smaller of the maximum and 60 % of the window's extent.
double paneEffectiveMaximum(double minimum, double maximum, double windowExtent);

class ResizablePane : public QWidget {
    Q_OBJECT
public:
    ResizablePane(const PaneSpec& pane, QWidget* child, QWidget* parent = nullptr);

    const PaneSpec& pane() const { return pane_; }
    // The size the user set (or the initial one); the shown size is this one clamped to the window.
    double currentSize() const { return size_; }
    double shownSize() const;
    double effectiveMaximum() const;
    QWidget* handle() const { return handle_; }
    QWidget* child() const { return child_; }

    // One movement of the handle by `delta` logical pixels along the dragging direction.
    void dragBy(double delta);
    void resetSize();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applySize();

    PaneSpec pane_;
    double size_;
    QWidget* handle_;
    QWidget* child_;
    QPointer<QWidget> watchedWindow_;
};

}  // namespace cutloom
