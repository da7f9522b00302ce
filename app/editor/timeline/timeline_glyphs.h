#pragma once
// The glyphs of the timeline's toolbar and track headers: the Material icon set's glyphs by name
// ("visibility_off", "lock_open", "keyboard_tab" …), no icon theme of the desktop assumed; a name
// the set lacks comes from shellIcon.

#include "app/editor/timeline/timeline_lanes.h"

#include <QColor>
#include <QIcon>
#include <QString>
#include <QToolButton>

namespace cutloom {

QIcon timelineGlyph(const QString& name, const QColor& colour = Qt::white);
// The icon of a lane: film, film strip, smile, title, music note, sparkles or subtitles.
QIcon laneIcon(LaneIcon icon, const QColor& colour = Qt::white);

// The toolbar's and the headers' icon button: Tab reaches it, Enter presses it as Space does (or
// opens its menu when it has one).
class TimelineIconButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace cutloom
