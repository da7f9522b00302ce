/*
 * Builds the dark look from a palette, a stylesheet and the application font's fallback list.
 * applyDarkTheme puts palette and stylesheet on a root widget, then on the QApplication if its
 * stylesheet still differs, and in that step also calls useEmojiFallback. Widgets that need a text
 * look of their own go through setTextColour or setTextStyle, which write a stylesheet on the
 * widget itself. The gradient, symbol font and focus ring helpers keep no state.
 */
#include "app/ui/theme.h"

#include "app/ui/focus_ring.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QPalette>
#include <QWidget>

namespace cutloom::theme {

// The gradient lies in the coordinates of `rect`, so the painter must use the same ones when it
// fills with it.
QLinearGradient accentGradient(const QRectF& rect) {
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0.0, accent);
    g.setColorAt(0.5, accentMid);
    g.setColorAt(1.0, amber);
    return g;
}

bool useEmojiFallback(const QString& family) {
    if (!QFontDatabase::hasFamily(family)) return false;
    QFont font = QApplication::font();
    // A repeated call ends here and does not set the application font again.
    if (font.families().contains(family)) return true;
    // The font the system resolved the application font to comes first, by its real name: the
    // emoji font also has digits and the space, and a generic name ("Sans Serif") that no font
    // carries would let it draw them. Every character the text font has keeps its glyph and width.
    const QString text = QFontInfo(font).family();
    // If the text font already resolves to `family`, there is no other font to put in front of it.
    if (text.isEmpty() || text == family) return false;
    // This replaces the whole family list, so other fallbacks the font had are dropped; its size
    // and weight stay.
    font.setFamilies({text, family});
    QApplication::setFont(font);
    return true;
}

QFont symbolFont(const QFont& base) {
    QFont font = base;
    // Only the resolved family of `base` is taken over, which leaves out an emoji fallback further
    // down its list. removeAll covers a base that itself resolves to the emoji font. With a DejaVu
    // Sans base the list shrinks to DejaVu Sans and Noto Sans Symbols2.
    QStringList families{QFontInfo(base).family(), QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans Symbols2")};
    families.removeAll(QString::fromLatin1(colourEmojiFamily));
    families.removeDuplicates();
    font.setFamilies(families);
    return font;
}

void applyDarkTheme(QWidget* root) {
    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, Qt::white);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, surfaceHigh);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::PlaceholderText, secondaryText);
    p.setColor(QPalette::Button, surfaceHigh);
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, surfaceHigh);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Link, blue);
    // The calls without a group set the colour for all groups, so these disabled colours have to
    // come after them or they would be overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(255, 255, 255, 90));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(255, 255, 255, 90));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(255, 255, 255, 90));
    root->setPalette(p);
    // Qt does not fill a child widget's background by default; this paints the Window colour when
    // `root` sits inside another widget.
    root->setAutoFillBackground(true);
    // Among matching rules of equal specificity the later one wins. The focus rules therefore
    // stand last: placed earlier, QPushButton:focus would lose its ring to the `border: none` of
    // the filled role. The `role` and `flat` selectors are matched when a widget is polished, so a
    // property changed after that shows only once the style is refreshed. Alpha runs from 0 to 255
    // as in QColor: 90 here equals the palette's disabled text.
    root->setStyleSheet(QStringLiteral(
        "QWidget { color: white; font-size: 13px; }"
        // Disabled text in the palette's disabled colour: a control that does not answer looks so.
        "QWidget:disabled { color: rgba(255,255,255,90); }"
        "QDialog { background: #17171C; }"
        "QLineEdit { background: #202027; border: 1px solid #34343C; border-radius: 8px; padding: 6px 10px; }"
        "QLineEdit:focus { border-color: #FF4D6D; }"
        "QPlainTextEdit, QTextEdit { background: #202027; border: 1px solid #34343C; border-radius: 8px; }"
        "QPushButton { background: #202027; border: 1px solid #34343C; border-radius: 8px; padding: 7px 16px; }"
        "QPushButton:hover { background: #2A2A33; }"
        "QPushButton[flat=\"true\"] { background: transparent; border: none; color: #FF7A93; }"
        "QPushButton[flat=\"true\"]:disabled { color: rgba(255,255,255,77); }"
        "QPushButton[role=\"filled\"] { background: #FF4D6D; border: none; color: white; font-weight: 600; }"
        "QPushButton[role=\"filled\"]:hover { background: #FF6381; }"
        "QPushButton[role=\"filled\"]:disabled { background: rgba(255,77,109,64); color: rgba(255,255,255,110); }"
        "QPushButton[role=\"chip\"] { border-radius: 14px; padding: 5px 12px; }"
        "QPushButton[role=\"chip\"]:checked { background: rgba(255,77,109,56); border-color: #FF4D6D; }"
        "QPushButton[role=\"chip\"]:disabled { color: rgba(255,255,255,90); }"
        "QPushButton[role=\"destructive\"] { background: #FF5C5C; border: none; color: white; font-weight: 600; }"
        "QPushButton[role=\"destructive\"]:disabled { background: rgba(255,92,92,64); color: rgba(255,255,255,110); }"
        "QLabel[role=\"title\"] { font-size: 22px; font-weight: 700; }"
        "QLabel[role=\"subtitle\"] { font-size: 16px; font-weight: 600; }"
        "QLabel[role=\"secondary\"] { color: rgba(255,255,255,153); }"
        "QScrollArea { background: transparent; border: none; }"
        // Windows of their own (prompts, the folder chooser, menus, tool tips) get the same look.
        "QToolTip { background: #202027; color: white; border: 1px solid #34343C; padding: 4px 8px; }"
        "QMenu { background: #202027; border: 1px solid #34343C; padding: 4px; }"
        "QMenu::item { padding: 6px 18px; border-radius: 6px; }"
        "QMenu::item:selected { background: #FF4D6D; }"
        "QMenu::item:disabled { color: rgba(255, 255, 255, 97); }"
        "QMenu::item:disabled:selected { background: transparent; }"
        "QComboBox { background: #202027; border: 1px solid #34343C; border-radius: 8px; padding: 5px 10px; }"
        "QAbstractItemView { background: #17171C; alternate-background-color: #1C1C22; color: white;"
        " selection-background-color: #FF4D6D; selection-color: white; border: 1px solid #26262E; }"
        "QHeaderView::section { background: #202027; color: white; border: none; padding: 4px 8px; }"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"
        "QScrollBar::handle { background: rgba(255,255,255,46); border-radius: 3px; }"
        "QScrollBar::handle:hover { background: rgba(255,255,255,77); }"
        "QScrollBar::handle:vertical { min-height: 32px; }"
        "QScrollBar::handle:horizontal { min-width: 32px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }"
        "QToolButton { background: transparent; border: 1px solid transparent; border-radius: 6px; padding: 3px; }"
        "QToolButton:hover { background: rgba(255,255,255,20); }"
        "QToolButton:pressed { background: rgba(255,255,255,36); }"
        // The keyboard's place: a light ring that shows on the accent colour as on the dark surfaces.
        "QPushButton:focus, QToolButton:focus { border: 2px solid rgba(255,255,255,230); }"
        "QLineEdit:focus, QComboBox:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 2px solid #FF4D6D; }"));
    // Scroll areas are Tab stops whose content hides any border of theirs: a ring over them.
    ringScrollAreasThatTakeFocus();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // An application stylesheet makes Qt restyle its widgets, so a second root with the same
        // text skips this. The result of useEmojiFallback is ignored, since the rest of the look
        // does not depend on that font.
        if (app->styleSheet() != root->styleSheet()) {
            useEmojiFallback(QString::fromLatin1(colourEmojiFamily));
            app->setPalette(p);
            app->setStyleSheet(root->styleSheet());
        }
    }
}

void paintFocusRing(QPainter& painter, const QRectF& shape, qreal radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(focusRing, 2));
    // The 2 px pen is centred on the path, so an inset of 1 keeps the stroke inside `shape`: for
    // 100 by 40 the path is 98 by 38 and the outer edge lands on the shape's own.
    painter.drawRoundedRect(shape.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

void setTextColour(QWidget* widget, const QColor& colour) {
    // Replaces the widget's whole stylesheet, so a size and weight from an earlier setTextStyle
    // are lost. HexArgb keeps the alpha, which the default name() drops: secondaryText becomes
    // #99ffffff.
    widget->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
}

void setTextStyle(QWidget* widget, int pixelSize, int weight, const QColor& colour) {
    // Size, weight and colour go into one string because each setStyleSheet call discards the one
    // before.
    widget->setStyleSheet(QStringLiteral("font-size: %1px; font-weight: %2; color: %3;")
                              .arg(pixelSize)
                              .arg(weight)
                              .arg(colour.name(QColor::HexArgb)));
}

}  // namespace cutloom::theme
