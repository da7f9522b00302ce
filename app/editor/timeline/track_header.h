#pragma once
// The header beside one timeline lane: the lane's icon and label (two lines at most, cut with an
// ellipsis) and the buttons of its kind (visibility, mute, solo, lock, the track menu), the
// right-click menu of a track lane and the rename prompt.
//
// The header keeps no copy of the track flags: every button writes a copy of the lane's track (the
// main-track record "__main__" on the main lane) with one flag inverted through the updateTrack
// callback, and the owner rebuilds the header from the new document. Always laid out left to right
// like the rest of the timeline; its menus read as the window does. UI thread only.

#include "app/editor/timeline/timeline_lanes.h"
#include "app/model/reel_document.h"

#include <QAbstractButton>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;

namespace cutloom {

class LineClampLabel;

// What the header does to the document (the editor controller's track operations).
struct TrackHeaderActions {
    std::function<void(const TimelineTrack& track, const std::optional<QString>& key)> updateTrack;
    std::function<bool(const QString& id)> deleteTrack;
    std::function<bool(const QString& id, int index)> moveTrack;
    // The track's position in the document's track list, none when no track has the id.
    std::function<std::optional<int>(const QString& id)> trackIndex;
};

// The solo box: an 18 × 18 "S", filled amber while the track is soloed.
class SoloBox : public QAbstractButton {
    Q_OBJECT
public:
    static inline const QColor kSoloAmber{0xFF, 0xB3, 0x00};  // amber 600

    explicit SoloBox(QWidget* parent = nullptr);
    void setSoloed(bool soloed);
    bool soloed() const { return soloed_; }
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool soloed_ = false;
};

class TrackHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 170;
    static constexpr int kButtonSize = 22;
    static constexpr int kIconSize = 15;

    TrackHeader(const TimelineLane& lane, TrackHeaderActions actions, QWidget* parent = nullptr);

    const TimelineLane& lane() const { return lane_; }
    // The buttons' keys ("visibility", "mute", "solo-" + track id, "lock", "more"), left to right.
    QStringList buttonKeys() const;
    // The choices of the right-click menu in order, "" for a divider; empty on the main and the
    // captions lane. The more-menu holds "rename", "up", "down", "delete".
    static QStringList contextMenuChoices(const TimelineLane& lane);
    static QStringList moreMenuChoices(const TimelineLane& lane);
    // The label of a choice as the menus show it (state-dependent for "hide", "mute", "lock").
    QString choiceLabel(const QString& choice) const;
    // Applies a menu choice: "hide", "mute", "lock" invert that flag; "up" / "down" move the track
    // one place later / earlier in the document's list; "delete" deletes it; "rename" opens the
    // name prompt. Unknown choices do nothing.
    void applyChoice(const QString& choice);
    // Opens the right-click menu at a global position (nothing on the main and the captions lane)
    // and returns it; the menu deletes itself when it closes.
    QMenu* openContextMenu(const QPoint& globalPos);
    // Stores the trimmed name; the owner's lane then falls back to the kind's label when it is empty.
    void rename(const QString& name);

    QSize sizeHint() const override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The record the buttons change: the lane's track, or the main-track settings on the main lane.
    std::optional<TimelineTrack> target() const;
    void toggle(bool TimelineTrack::* flag);
    void promptRename();
    QToolButton* flagButton(const QString& key, bool TimelineTrack::* flag);
    QMenu* buildMenu(const QStringList& choices);
    void retranslate();

    TimelineLane lane_;
    TrackHeaderActions actions_;
    QLabel* icon_ = nullptr;
    LineClampLabel* label_ = nullptr;
    QToolButton* visibility_ = nullptr;
    QToolButton* mute_ = nullptr;
    SoloBox* solo_ = nullptr;
    QToolButton* lock_ = nullptr;
    QToolButton* more_ = nullptr;
};

}  // namespace cutloom
