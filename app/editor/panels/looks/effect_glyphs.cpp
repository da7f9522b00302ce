/*
 * Names an icon for each effect type through one switch, and builds the coloured icon and the
 * display name on the same type. The icon hands the switch's result to shellIcon, while the
 * display name takes a separate path through the localisation lookup. No state is kept between
 * calls.
 */
#include "app/editor/panels/looks/effect_glyphs.h"

#include "app/l10n/enum_label.h"
#include "app/ui/shared_controls.h"

namespace cutloom {

QString effectTypeGlyph(EffectType type) {
    switch (type) {
    case EffectType::shake: return QStringLiteral("vibration");
    case EffectType::zoomPulse: return QStringLiteral("zoom_out_map");
    case EffectType::flash: return QStringLiteral("flash_on");
    case EffectType::blur: return QStringLiteral("blur_on");
    case EffectType::glitch: return QStringLiteral("broken_image");
    case EffectType::rgbSplit: return QStringLiteral("gradient");
    case EffectType::vignette: return QStringLiteral("vignette");
    case EffectType::filmGrain: return QStringLiteral("grain");
    case EffectType::blackWhite: return QStringLiteral("monochrome_photos");
    case EffectType::mirror: return QStringLiteral("flip");
    case EffectType::sepia: return QStringLiteral("filter_vintage");
    case EffectType::invert: return QStringLiteral("invert_colors");
    case EffectType::posterize: return QStringLiteral("palette");
    case EffectType::pixelate: return QStringLiteral("grid_on");
    case EffectType::vhs: return QStringLiteral("videocam");
    case EffectType::strobe: return QStringLiteral("highlight");
    case EffectType::zoomIn: return QStringLiteral("zoom_in");
    case EffectType::fisheye: return QStringLiteral("lens");
    case EffectType::sketch: return QStringLiteral("draw");
    case EffectType::letterbox: return QStringLiteral("crop_7_5");
    }
    // Reached by a value that no case names. The switch has no default, so a compiler that warns
    // about unhandled enumerators can point at a newly added type.
    return QStringLiteral("auto_awesome");
}

QIcon effectTypeIcon(EffectType type, const QColor& colour) { return shellIcon(effectTypeGlyph(type), colour); }

// value_or evaluates its argument first, so label(type) runs even when enumLabel has a name.
QString effectTypeDisplayName(EffectType type) { return enumLabel(type).value_or(label(type)); }

}  // namespace cutloom
