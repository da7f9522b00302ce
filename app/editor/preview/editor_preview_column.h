#pragma once
// The editor's preview column as it stands for now: the main player's picture on black (the engine
// keeps the aspect inside its surface), the shuttle badge over its corner while J or L runs, and the
// transport bar under it. It shows what it is given; the editor screen owns the player and the
// actions. UI thread only.

#include "app/editor/preview/transport_bar.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace cutloom {

class PlayerController;

class EditorPreviewColumn : public QWidget {
    Q_OBJECT
public:
    EditorPreviewColumn(PlayerController* player, TransportBar::Actions actions, QWidget* parent = nullptr);

    // "◀◀ 2×" for a reverse rate, "▶▶ 4×" for a forward one; empty for 0.
    static QString shuttleBadgeText(int rate);
    // Shows the badge of a running shuttle; 0 hides it.
    void setShuttleRate(int rate);

    TransportBar* transport() const { return transport_; }
    QLabel* shuttleBadge() const { return badge_; }
    QWidget* videoArea() const { return videoArea_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeVideo();

    QPointer<PlayerController> player_;
    QWidget* videoArea_ = nullptr;
    QLabel* badge_ = nullptr;
    TransportBar* transport_ = nullptr;
};

}  // namespace cutloom
