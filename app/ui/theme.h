#pragma once
// The application's one look: a dark theme from the accent #FF4D6D with amber and blue as further
// accents, the page background #0F0F12 and near-black panels. Shared controls paint the accent
// gradient #FF4D6D, #FF7A59, #FFB020 from top left to bottom right.

#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace cutloom::theme {

inline const QColor accent{0xFF, 0x4D, 0x6D};
inline const QColor accentMid{0xFF, 0x7A, 0x59};
inline const QColor amber{0xFF, 0xB0, 0x20};
inline const QColor blue{0x3D, 0xA5, 0xF4};
inline const QColor background{0x0F, 0x0F, 0x12};
inline const QColor surface{0x17, 0x17, 0x1C};
inline const QColor surfaceHigh{0x20, 0x20, 0x27};
inline const QColor error{0xFF, 0x5C, 0x5C};
inline const QColor green{0x34, 0xC7, 0x59};
inline const QColor orange{0xFF, 0x9F, 0x0A};
inline const QColor secondaryText{0xFF, 0xFF, 0xFF, 0x99};
// The mark of the control with the keyboard focus: light, so that it shows on the accent too.
inline const QColor focusRing{0xFF, 0xFF, 0xFF, 0xE6};

QLinearGradient accentGradient(const QRectF& rect);
// Gives one widget's text a colour of its own (the theme's stylesheet outranks palettes).
void setTextColour(QWidget* widget, const QColor& colour);
// Gives one widget's text a size in pixels, a weight (CSS: 400 regular … 800 extra bold) and a colour
// of its own; like the colour, a size set with setFont would lose to the theme's stylesheet.
void setTextStyle(QWidget* widget, int pixelSize, int weight, const QColor& colour);
// The colour emoji font of the set-up step (Debian's fonts-noto-color-emoji).
inline constexpr const char* colourEmojiFamily = "Noto Color Emoji";
// Makes `family` the application font's first fallback when it is installed, so that emoji in names
// and titles are drawn in colour from it, not as boxes or from a black-and-white symbol font the
// system's own fallback may find first. Returns whether the application font now falls back to it.
bool useEmojiFallback(const QString& family);
// `base` for a symbol drawn as a glyph in the text's colour (a status tick, a shuttle arrow): its
// fallbacks are black-and-white symbol fonts, not the colour emoji font, which has many of these
// characters too and would ignore the colour.
QFont symbolFont(const QFont& base);
// The palette and the stylesheet, on the widget and everything inside it, and on the application's
// other windows (prompts, choosers, menus, tool tips); the application font falls back to the colour
// emoji font.
void applyDarkTheme(QWidget* root);
// Draws the focus mark around `shape` (a rounded rectangle of `radius`) for a control drawn by hand.
void paintFocusRing(QPainter& painter, const QRectF& shape, qreal radius);

}  // namespace cutloom::theme
