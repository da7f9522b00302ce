#include "app/ui/theme.h"

#include <QPalette>
#include <QWidget>

namespace cutloom::theme {

QLinearGradient accentGradient(const QRectF& rect) {
    QLinearGradient g(rect.topLeft(), rect.bottomRight());
    g.setColorAt(0.0, accent);
    g.setColorAt(0.5, accentMid);
    g.setColorAt(1.0, amber);
    return g;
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
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(255, 255, 255, 90));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(255, 255, 255, 90));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(255, 255, 255, 90));
    root->setPalette(p);
    root->setAutoFillBackground(true);
    root->setStyleSheet(QStringLiteral(
        "QWidget { color: white; font-size: 13px; }"
        "QDialog { background: #17171C; }"
        "QLineEdit { background: #202027; border: 1px solid #34343C; border-radius: 8px; padding: 6px 10px; }"
        "QLineEdit:focus { border-color: #FF4D6D; }"
        "QPushButton { background: #202027; border: 1px solid #34343C; border-radius: 8px; padding: 7px 16px; }"
        "QPushButton:hover { background: #2A2A33; }"
        "QPushButton[flat=\"true\"] { background: transparent; border: none; color: #FF7A93; }"
        "QPushButton[flat=\"true\"]:disabled { color: rgba(255,255,255,77); }"
        "QPushButton[role=\"filled\"] { background: #FF4D6D; border: none; color: white; font-weight: 600; }"
        "QPushButton[role=\"filled\"]:hover { background: #FF6381; }"
        "QPushButton[role=\"destructive\"] { background: #FF5C5C; border: none; color: white; font-weight: 600; }"
        "QLabel[role=\"title\"] { font-size: 22px; font-weight: 700; }"
        "QLabel[role=\"subtitle\"] { font-size: 16px; font-weight: 600; }"
        "QLabel[role=\"secondary\"] { color: rgba(255,255,255,153); }"
        "QScrollArea { background: transparent; border: none; }"));
}

void setTextColour(QWidget* widget, const QColor& colour) {
    widget->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
}

}  // namespace cutloom::theme
