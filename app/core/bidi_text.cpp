/*
 * Wraps text in invisible directional isolates; displayPath uses leftToRightIsolate twice over,
 * for each digit run and then for the whole path.
 */
#include "app/core/bidi_text.h"

#include <QDir>
#include <QRegularExpression>

namespace cutloom {

namespace {
constexpr char16_t kLeftToRightIsolate = 0x2066;
constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;
}  // namespace

QString isolated(const QString& text) {
    // Without this, empty text would become two invisible characters and no longer test as empty.
    if (text.isEmpty()) return text;
    return QChar(kFirstStrongIsolate) + text + QChar(kPopDirectionalIsolate);
}

QString leftToRightIsolate(const QString& text) {
    return QChar(kLeftToRightIsolate) + text + QChar(kPopDirectionalIsolate);
}

QString displayPath(const QString& path) {
    // Digits right after a Latin letter ("mp4", "Take2") already read left to right.
    static const QRegularExpression digitRun(QStringLiteral("(?<![A-Za-z0-9])[0-9]+(?:[-.:_][0-9]+)*"));
    const QString native = QDir::toNativeSeparators(path);
    QString out;
    out.reserve(native.size() + 8);
    qsizetype at = 0;
    // Copies the text between matches unchanged and wraps each match: "a_20240501-1403.mp4"
    // isolates "20240501-1403" as one run and leaves the 4, which follows a Latin letter.
    for (auto it = digitRun.globalMatch(native); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(native).mid(at, m.capturedStart() - at);
        out += leftToRightIsolate(m.captured());
        at = m.capturedEnd();
    }
    out += QStringView(native).mid(at);
    return leftToRightIsolate(out);
}

}  // namespace cutloom
