#pragma once
// Two small views of the editor's preview:
//   - PreviewBadge: a one-line pill of text laid over the picture (the shuttle rate, short notices);
//     the text is cut with an ellipsis when the badge is narrower than it.
//   - EmptyPreviewPlaceholder: what the preview shows while the main track has no length: a black
//     box at the reel's aspect ratio, centred, with an icon, a title and a hint. It is a drop target
//     for library drags and takes only a media-library asset (LibraryAssetDrop); while such a drag
//     hovers over the box its border is drawn thicker in the accent colour. A drop hands the payload
//     to the callback.
// Both show only what they are given. UI thread only.

#include "app/editor/edits/asset_drop.h"

#include <QLabel>
#include <QRectF>
#include <QWidget>
#include <functional>

namespace cutloom {

class PreviewBadge : public QLabel {
    Q_OBJECT
public:
    static constexpr int kPaddingX = 10;
    static constexpr int kPaddingY = 4;

    explicit PreviewBadge(const QString& text = QString(), QWidget* parent = nullptr);

    // The text as painted at the badge's width ("…" at the end when cut).
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class EmptyPreviewPlaceholder : public QWidget {
    Q_OBJECT
public:
    using DropCallback = std::function<void(const AssetDrop& payload)>;
    static constexpr int kBorderWidth = 1;
    static constexpr int kHoverBorderWidth = 3;

    // `aspectRatio` is the reel's width / height; `video` picks the title of a video reel.
    EmptyPreviewPlaceholder(double aspectRatio, bool video, DropCallback onDrop, QWidget* parent = nullptr);

    void setAspectRatio(double aspectRatio);
    void setVideo(bool video);
    double aspectRatio() const { return aspect_; }
    bool video() const { return video_; }

    // The box at the aspect ratio, centred in the view.
    QRectF boxRect() const;
    // Whether an acceptable payload hovers over the box (the border is drawn thick then).
    bool dropHovering() const { return hovering_; }
    // Whether the payload is one the box takes.
    static bool accepts(const AssetDrop& payload);

    QString title() const;
    QString hint() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovering(bool on);

    double aspect_;
    bool video_;
    DropCallback onDrop_;
    bool hovering_ = false;
};

}  // namespace cutloom
