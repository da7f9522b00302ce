/*
 * Paints a badge for a name from two things worked out from it: its first character and a colour
 * picked by a hash. Both are derived from name_ at each paint, so setName only has to store the
 * name and ask for a repaint.
 */
#include "app/ui/letter_avatar.h"

#include "app/ui/theme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <array>

namespace cutloom {

LetterAvatar::LetterAvatar(const QString& name, QWidget* parent) : QWidget(parent), name_(name) {
    setObjectName(QStringLiteral("letterAvatar"));
    setFixedSize(kSize, kSize);
    setAccessibleName(name);
}

void LetterAvatar::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    setAccessibleName(name);
    update();
}

QString LetterAvatar::letterFor(const QString& name) {
    qsizetype start = 0;
    while (start < name.size() && name.at(start).isSpace()) ++start;
    if (start == name.size()) return QStringLiteral("?");
    const QString rest = name.mid(start);
    // An accented letter or an emoji can take several UTF-16 units; the grapheme boundary keeps
    // them together, where taking one unit could cut a surrogate pair in half.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, rest);
    const qsizetype end = graphemes.toNextBoundary();
    return rest.left(end > 0 ? end : 1).toUpper();
}

quint32 LetterAvatar::nameHash(const QString& name) {
    quint32 hash = 2166136261u;
    for (const QChar unit : name) {
        const char16_t code = unit.unicode();
        // "A" is 0x0041, so it feeds 0x41 and then 0x00. The multiplication wraps at 32 bits, as
        // the hash needs.
        for (const quint32 byte : {quint32(code & 0xFF), quint32(code >> 8)}) {
            hash ^= byte;
            hash *= 16777619u;
        }
    }
    return hash;
}

QColor LetterAvatar::baseColourFor(const QString& name) {
    static const std::array<QColor, 3> colours{theme::accent, theme::amber, theme::blue};
    // The order and number of the colours belong to the result: changing either gives existing
    // names another colour.
    return colours[nameHash(name) % 3];
}

QColor LetterAvatar::shadeOf(const QColor& base) {
    return QColor::fromRgbF(base.redF() * 0.65f, base.greenF() * 0.65f, base.blueF() * 0.65f);
}

void LetterAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box(0, 0, kSize, kSize);
    const QColor base = baseColourFor(name_);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, base);
    fill.setColorAt(1, shadeOf(base));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, kRadius, kRadius);
    QFont font = p.font();
    font.setPixelSize(16);
    font.setWeight(QFont::ExtraBold);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, letter());
}

}  // namespace cutloom
