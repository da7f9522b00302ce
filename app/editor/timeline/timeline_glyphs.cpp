/*
 * Finds timeline icons by name or by lane kind through the shared icon helpers and gives the icon
 * button its Enter handling; the lookups keep no state of their own.
 */
#include "app/editor/timeline/timeline_glyphs.h"

#include <QKeyEvent>

#include "app/ui/material_icons.h"
#include "app/ui/shared_controls.h"

namespace cutloom {

QIcon timelineGlyph(const QString& name, const QColor& colour) {
    if (QIcon glyph = materialIcon(name, colour); !glyph.isNull()) return glyph;
    return shellIcon(name, colour);
}

QIcon laneIcon(LaneIcon icon, const QColor& colour) {
    switch (icon) {
    case LaneIcon::film: return shellIcon(QStringLiteral("movie"), colour);
    case LaneIcon::filmStrip: return shellIcon(QStringLiteral("movie_outlined"), colour);
    case LaneIcon::smile: return shellIcon(QStringLiteral("face"), colour);
    case LaneIcon::title: return shellIcon(QStringLiteral("title"), colour);
    case LaneIcon::musicNote: return shellIcon(QStringLiteral("audiotrack"), colour);
    case LaneIcon::sparkles: return shellIcon(QStringLiteral("auto_awesome"), colour);
    case LaneIcon::subtitles: return shellIcon(QStringLiteral("subtitles"), colour);
    }
    // Reached only by a value outside the enumerators; the caller then gets a null icon.
    return {};
}

void TimelineIconButton::keyPressEvent(QKeyEvent* event) {
    // Key_Enter is the keypad's key. Both keys return early, so the base class does not see them
    // and one press cannot act twice.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (menu()) {
            showMenu();
        } else {
            click();
        }
        return;
    }
    QToolButton::keyPressEvent(event);
}

}  // namespace cutloom
