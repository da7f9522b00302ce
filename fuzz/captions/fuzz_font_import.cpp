// A user's font import (FontLibrary::saveFont) on arbitrary bytes: the first line is the name of the
// picked file (without a line break it stands for its family when the font names none), the rest the
// file's bytes. An import either gives a family that subtitle styles can hold (no comma, no line
// break of any kind) and leaves the font in the library's folder, or fails with ValidationFailure
// and leaves that folder as it was (empty here).

#include "app/captions/font_library.h"
#include "app/core/app_failure.h"
#include "fuzz/support/system_leaks.h"
#include "fuzz/support/fuzz_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;

namespace {

QGuiApplication* application = nullptr;
QTemporaryDir* folder = nullptr;

bool breaksStyles(const QString& family) {
    for (const QChar c : family) {
        if (c == QLatin1Char(',') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.unicode() == 0x2028 ||
            c.unicode() == 0x2029 || c.unicode() == 0x85 || c.unicode() == 0x0b || c.unicode() == 0x0c) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QGuiApplication(*argc, *argv);
    folder = fuzz::newScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype end = input.indexOf('\n');
    QString name = QString::fromUtf8(end < 0 ? QByteArray() : input.left(end)).remove(QLatin1Char('/')).remove(QChar());
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.toUtf8().size() > 200) name = QStringLiteral("Upload");
    const QByteArray bytes = end < 0 ? input : input.mid(end + 1);

    const QString picked = folder->filePath(QStringLiteral("picked"));
    const QString fonts = folder->filePath(QStringLiteral("fonts"));
    QDir(picked).removeRecursively();
    QDir(fonts).removeRecursively();
    QDir().mkpath(picked);
    // Joined by hand: QDir would take a name that starts with ":" for a resource path.
    const QString source = picked + QLatin1Char('/') + name + QStringLiteral(".ttf");
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) fault("cannot write", source);
    }
    FontLibrary library(fonts, folder->filePath(QStringLiteral("assets")));
    try {
        const QString family = library.saveFont(source);
        if (family.isEmpty() || breaksStyles(family)) fault("an imported family that breaks subtitle styles:", family);
        if (QDir(fonts).entryList(QDir::Files | QDir::Hidden).isEmpty()) fault("an imported font not in the folder");
    } catch (const ValidationFailure&) {
        if (!QDir(fonts).entryList(QDir::Files | QDir::Hidden).isEmpty()) fault("a refused font left a file");
    }
    return 0;
}
