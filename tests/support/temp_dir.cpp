/*
 * Gives a test its own folder under the system temp path; a file that cannot be opened for writing
 * ends the program through qFatal, while one that cannot be read yields empty bytes.
 */
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cutloom::test {

TempDir::TempDir() : dir_(QDir::tempPath() + QStringLiteral("/cutloom-XXXXXX")) {}

QString TempDir::writeFile(const QString& name, const QByteArray& content) const {
    const QString path = filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qFatal("TempDir: cannot write %s", qPrintable(path));
    }
    file.write(content);
    return path;
}

QByteArray TempDir::readFile(const QString& name) const {
    // QTemporaryDir::filePath rejects absolute paths, so a path returned by writeFile is opened as
    // it is.
    QFile file(QFileInfo(name).isAbsolute() ? name : filePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

QString TempDir::mkdir(const QString& name) const {
    const QString path = filePath(name);
    QDir().mkpath(path);
    return path;
}

}  // namespace cutloom::test
