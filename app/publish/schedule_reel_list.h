#pragma once
// The reels beside the upload calendar, to be dragged onto a day: a small heading (12 px padding
// on every side), then either an empty state or one row per reel in the given order. A row shows a
// drag handle, the reel's title and whether it is rendered; dragging it carries the reel's row to
// whatever drop target accepts it, under the pointer as a small card with the title. It keeps
// nothing but the rows it was given and calls no service. UI thread.
//
// The drag payload: MIME type kReelRowMimeType holding the ReelRow's JSON form (ReelRow::toJson,
// UTF-8, compact); reelRowFromMimeData reads it back. The drag offers the copy action: the list
// itself is not changed by a drop.

#include "app/data/rows.h"

#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QWidget>
#include <optional>

class QLabel;
class QMimeData;
class QScrollArea;
class QVBoxLayout;

namespace cutloom {

class EmptyStateView;

inline constexpr char kReelRowMimeType[] = "application/x-cutloom-reel-row";

// A new payload carrying `reel`; the caller owns it (a QDrag takes it).
QMimeData* reelRowMimeData(const ReelRow& reel);
// The reel carried by `data`; none when it carries none or what it carries is not a reel row.
std::optional<ReelRow> reelRowFromMimeData(const QMimeData* data);

// One draggable reel of the list.
class ScheduleReelTile : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleReelTile(ReelRow reel, QWidget* parent = nullptr);

    const ReelRow& reel() const { return reel_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    // What a drag of this row carries, and the card under the pointer while it lasts.
    QMimeData* dragData() const { return reelRowMimeData(reel_); }
    QPixmap dragCard() const;
    void retranslate();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    ReelRow reel_;
    QLabel* title_;
    QLabel* subtitle_;
    std::optional<QPoint> pressedAt_;
    bool hovered_ = false;
};

class ScheduleReelList : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleReelList(QList<ReelRow> reels = {}, QWidget* parent = nullptr);

    void setReels(QList<ReelRow> reels);
    const QList<ReelRow>& reels() const { return reels_; }

    QLabel* heading() const { return heading_; }
    // Shown only while there are no reels.
    EmptyStateView* emptyState() const { return empty_; }
    const QList<ScheduleReelTile*>& rows() const { return rows_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void retranslate();

    QList<ReelRow> reels_;
    QLabel* heading_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rowsBox_ = nullptr;
    QList<ScheduleReelTile*> rows_;
};

}  // namespace cutloom
