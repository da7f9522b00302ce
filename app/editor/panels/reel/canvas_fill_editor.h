#pragma once
// The canvas fill panel: what fills the frame around a main-track picture that does not cover it
// (the reel's background colour, a blurred copy of the picture, or an image), for the whole reel or
// for one segment, which then overrides the reel's.
//
// Holds no state of its own: it reads the controller's current snapshot whenever the controller
// changes (values in place, so a slider drag goes on; rows that come or go are built on the next
// turn of the event loop) and commits every change through the controller with a coalescing key
// "canvas-" + "reel" or the segment id + "-" + field. UI thread only.

#include "app/model/source_adjustments.h"

#include <QFuture>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace cutloom {

class ActionButtonRow;
class ChoiceRow;
class ColorField;
class EditorController;
class LabeledSlider;

// One file of the extensions under a label; none when cancelled.
using CanvasFilePick = std::function<QFuture<std::optional<QString>>(const QString& label, const QStringList& extensions)>;

// Takes or refuses a picked picture: true when it may be the background; a check that refuses one
// says so itself.
using CanvasImageCheck = std::function<QFuture<bool>(const QString& path)>;

// The check every picked canvas picture passes: the render reads it as a still input, so one that
// Qt or the render's FFmpeg (`ffmpeg`, app/tools/image_file_check.h) cannot decode is refused, off
// the UI thread, and the refusal naming the file is shown through `runWithErrorNotice` (without one
// it is only refused).
CanvasImageCheck canvasImageCheck(std::optional<QString> ffmpeg,
                                  std::function<QFuture<bool>(std::function<QFuture<void>()>)> runWithErrorNotice);

// Stores a background (none clears it) at the reel's level or the segment's, with the key built
// from `field` ("fill", "blur" or "img").
void writeCanvasBackground(EditorController& controller, const std::optional<QString>& segmentId,
                           const std::optional<CanvasBackground>& background, const QString& field);

// The image pick of the canvas fill: one png, jpg, jpeg or webp file under `label`; a chosen file is
// written as `effective` with the fill image and the file's path (field "img"), when the controller
// is still there and `check` took the file (none takes every file). A cancelled dialog or a refused
// file changes nothing. The pick outlives the panel that asked.
QFuture<void> pickCanvasImage(const CanvasFilePick& pick, const CanvasImageCheck& check, const QString& label,
                              const CanvasBackground& effective, QPointer<EditorController> controller,
                              const std::optional<QString>& segmentId);

class CanvasFillEditor : public QWidget {
    Q_OBJECT
public:
    // A picked picture becomes the background once `check` took it; none takes every pick.
    CanvasFillEditor(EditorController& controller, std::optional<QString> segmentId, CanvasFilePick pick,
                     CanvasImageCheck check = {}, QWidget* parent = nullptr);

    // The background the panel shows: the reel's (or the default) at the reel level; the segment's
    // own, else the reel's, else the default at the segment level.
    CanvasBackground effectiveBackground() const;
    // Every entry's own background removed and the shown one stored as the reel's; one undo step.
    void applyToAllSources();
    QFuture<void> chooseImage();

    ChoiceRow* fillRow() const { return fill_; }
    ColorField* colorField() const { return colour_; }
    QLabel* imageName() const { return imageName_; }
    QPushButton* imageButton() const { return imageButton_; }
    LabeledSlider* amountSlider() const { return amount_; }
    QPushButton* applyToAllButton() const { return applyAll_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Shape {
        bool editable = false;
        CanvasFill fill = CanvasFill::color;
        bool anyOwn = false;
        bool operator==(const Shape&) const = default;
    };
    Shape shapeNow() const;
    std::optional<CanvasBackground> ownBackground() const;
    void build();
    void update();
    void chooseFill(const std::optional<CanvasFill>& fill);

    QPointer<EditorController> controller_;
    std::optional<QString> segmentId_;
    CanvasFilePick pick_;
    CanvasImageCheck check_;
    Shape built_;
    bool rebuildQueued_ = false;
    QWidget* content_ = nullptr;
    ChoiceRow* fill_ = nullptr;
    ColorField* colour_ = nullptr;
    QLabel* imageName_ = nullptr;
    QPushButton* imageButton_ = nullptr;
    LabeledSlider* amount_ = nullptr;
    QPushButton* applyAll_ = nullptr;
};

}  // namespace cutloom
