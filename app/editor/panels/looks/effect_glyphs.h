#pragma once
// The one glyph table of the clip effects: the icon each EffectType shows in the effects tab, on
// its drag chip and in the effects list of the clip inspectors, and the effect's display name.
// UI thread only (icons).

#include "app/model/enums.h"

#include <QColor>
#include <QIcon>
#include <QString>

namespace cutloom {

// The name of the effect's glyph in the application's icon set ("blur_on" for blur).
QString effectTypeGlyph(EffectType type);
QIcon effectTypeIcon(EffectType type, const QColor& colour = Qt::white);
// The catalogue's name of the effect, else the value's own label.
QString effectTypeDisplayName(EffectType type);

}  // namespace cutloom
