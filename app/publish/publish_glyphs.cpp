/*
 * Picks an icon by name, trying the Material set and using shellIcon when that is null.
 */
#include "app/publish/publish_glyphs.h"

#include "app/ui/material_icons.h"
#include "app/ui/shared_controls.h"

namespace cutloom {

QIcon publishGlyph(const QString& name, const QColor& colour) {
    if (QIcon glyph = materialIcon(name, colour); !glyph.isNull()) return glyph;
    return shellIcon(name, colour);
}

}  // namespace cutloom
