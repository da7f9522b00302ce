#pragma once
// Pieces shared by the pages that show their items as a grid of tiles and take files dropped on
// them: the grid layout, the frame shown while files are dragged over the page, and the local
// paths of a drop. UI thread.

#include <QLayout>
#include <QList>
#include <QStringList>
#include <QWidget>

class QMimeData;

namespace cutloom {

// Tiles in rows of equal columns: as many columns as it takes for none to be wider than the
// maximum width, the width shared out, every tile of one height, `spacing` apart. Rows start at
// the reading side. The height follows the width (heightForWidth).
class TileGridLayout : public QLayout {
public:
    struct Metrics {
        int maxTileWidth;
        int tileHeight;
        int spacing;
        int margin;
        int minimumWidth;  // of the content, without the margins
    };
    TileGridLayout(const Metrics& metrics, QWidget* parent);
    ~TileGridLayout() override;

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // Three tiles wide.
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // Puts the widgets in this order (they are all items of the layout already or become so).
    void setOrder(const QList<QWidget*>& widgets);
    QList<QWidget*> widgets() const;

private:
    int arrange(const QRect& rect, bool place) const;

    Metrics metrics_;
    QList<QLayoutItem*> items_;
};

// The accent frame over a page while files are dragged over it, with a centred bold text; pointer
// events pass through it. Hidden until the owner shows it.
class FileDropFrame : public QWidget {
public:
    FileDropFrame(int cornerRadius, int fillAlpha, int textPixels, QWidget* parent);
    void setText(const QString& text);
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int radius_;
    int fillAlpha_;
    int textPixels_;
    QString text_;
};

// The local files of a drag or a drop, in drop order (other URLs, and local ones that name no
// path, left out).
QStringList localFilePaths(const QMimeData* mime);

}  // namespace cutloom
