#pragma once
// The tiles and cards of the editor's library side panel that carry behaviour of their own: the
// media bin tile (thumbnail, title band, duration, add button; draggable), the sticker tile (image,
// tooltip, optional delete; draggable), the captions card, the reel's LUT card, and the chip a drag
// shows under the pointer. Titles and file names are outside text: shown as plain text only.
// UI thread only.

#include "app/data/rows.h"
#include "app/editor/edits/asset_drop.h"
#include "app/editor/panels/lut_pick.h"

#include <QFuture>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QPushButton;

namespace cutloom {

class EditorController;

// The chip a library drag shows: the icon, then the label on one line, at most 200 px wide.
QPixmap assetDragChip(const QString& label, const QIcon& icon);

// Whether an asset has a picture (its width is known); one without is audio.
bool mediaAssetHasPicture(const MediaAsset& asset);

class MediaBinTile : public QWidget {
    Q_OBJECT
public:
    MediaBinTile(const MediaAsset& asset, std::function<void()> onAdd, QWidget* parent = nullptr);

    const MediaAsset& asset() const { return asset_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* durationLabel() const { return duration_; }
    QToolButton* addButton() const { return add_; }
    // Whether the thumbnail file was found and read (else the kind's icon shows).
    bool showsThumbnail() const { return !image_.isNull(); }
    // The glyph of the kind's icon: "music_note" (audio) or "movie".
    QString kindIcon() const;
    // Number of drags started from the tile (for the owner's tests and accessibility).
    int dragsStarted() const { return drags_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layOut();
    void retranslate();

    MediaAsset asset_;
    std::function<void()> onAdd_;
    QImage image_;
    QLabel* title_;
    QLabel* duration_;
    QToolButton* add_;
    std::optional<QPoint> pressAt_;
    int drags_ = 0;
};

class StickerTile : public QWidget {
    Q_OBJECT
public:
    // `image` is drawn inside a small margin; `file` is what a tap or a drag puts on the reel.
    StickerTile(const QString& imagePath, const QString& file, const QString& label, std::function<void()> onTap,
                std::function<void()> onDelete = {}, QWidget* parent = nullptr);

    const QString& file() const { return file_; }
    const QString& label() const { return label_; }
    // Null without a delete action.
    QToolButton* deleteButton() const { return delete_; }
    bool hasImage() const { return !image_.isNull(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {56, 56}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString file_;
    QString label_;
    std::function<void()> onTap_;
    QImage image_;
    QToolButton* delete_ = nullptr;
    std::optional<QPoint> pressAt_;
    bool hovered_ = false;
};

// A tappable card that turns the reel's captions on: icon, bold title, muted description, button.
class AddCaptionsCard : public QWidget {
    Q_OBJECT
public:
    explicit AddCaptionsCard(std::function<void()> action, QWidget* parent = nullptr);
    QPushButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    std::function<void()> action_;
    QLabel* title_;
    QLabel* body_;
    QPushButton* button_;
};

// The reel's LUT: one row with the file name (or the none text), a clear button while one is set,
// and the choose button. Follows the controller's document.
class LutSection : public QWidget {
    Q_OBJECT
public:
    // `refuse` shows the refusal of a picked file that does not read (in the error notice).
    LutSection(EditorController* controller, PickFileFunction pickFile, std::function<void(const QString&)> refuse,
               QWidget* parent = nullptr);

    QLabel* nameLabel() const { return name_; }
    QToolButton* clearButton() const { return clear_; }
    QToolButton* chooseButton() const { return choose_; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<EditorController> controller_;
    PickFileFunction pickFile_;
    std::function<void(const QString&)> refuse_;
    QLabel* name_;
    QToolButton* clear_;
    QToolButton* choose_;
};

}  // namespace cutloom
