#pragma once
// The framing overlays of the clipping workspace's player. CropFrameOverlay shows, over the video
// area, the window of the source picture that the reel keeps for the segment's reframe mode (the
// rest darkened, the window framed and labelled) and, in the modes that place the crop by hand or
// follow faces, lets the user drag the window; fitBlur and fitBlack keep the whole picture and show
// only a label. FaceCropOverlay shows the two windows of a two-person framing and never takes input.
//
// Both are transparent widgets that cover the player's video area (PlayerView's overlay) and fit the
// picture into it as the player does. The picture maths follows the video, so it is the same in
// right-to-left layouts; only the label texts run right to left. UI thread only.

#include "app/model/enums.h"

#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace cutloom {

class CropFrameOverlay : public QWidget {
public:
    struct Input {
        int sourceWidth = 0, sourceHeight = 0;
        ReelAspect aspect = ReelAspect::portrait9x16;
        ReframeMode mode = ReframeMode::center;
        double cropX = 0.5, cropY = 0.5;  // the crop centre, fractions of the picture
        // Receives the crop centre a drag leads to; the owner stores it and sets the input again.
        std::function<void(double x, double y)> onMove;
        std::optional<QString> label;

        // All fields but the move action, of which only its presence counts.
        bool operator==(const Input& other) const;
    };

    explicit CropFrameOverlay(QWidget* parent = nullptr);

    // Takes the new input (also a new move action) and repaints only when it differs.
    void setInput(Input input);
    const Input& input() const { return input_; }

    // The source picture fitted into the overlay; empty while the source's size is unknown.
    QRectF pictureRect() const;
    // The crop window drawn, in the overlay's pixels; empty in the fit modes and while nothing shows.
    QRectF cropRectPixels() const;
    // The normalised crop window (centre 0.5, 0.5 in the center mode).
    QRectF cropRectFraction() const;
    // The window can be moved: a move action is given, the mode is manual, autoFace or
    // autoFaceMulti, and the source's size is known.
    bool canDrag() const;
    // The label text shown (the chip of the fit modes or of the crop window); empty when none.
    QString labelText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool hasPicture() const;
    bool fitsWholePicture() const;
    void updateCursor(const QPointF& position);

    Input input_;
    std::optional<QPointF> dragFrom_;
};

class FaceCropOverlay : public QWidget {
public:
    explicit FaceCropOverlay(QWidget* parent = nullptr);

    // The source's size in pixels and the two normalised windows (upper panel, lower panel);
    // repaints only when one of them differs.
    void setInput(int sourceWidth, int sourceHeight, QRectF upper, QRectF lower);

    QRectF pictureRect() const;
    QRectF upperRectPixels() const;
    QRectF lowerRectPixels() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRectF mapped(const QRectF& normalised) const;

    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    QRectF upper_;
    QRectF lower_;
};

}  // namespace cutloom
