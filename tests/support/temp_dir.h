#pragma once
// A temporary folder for one test, removed with the object.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace cutloom::test {

class TempDir {
public:
    TempDir();
    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    // Writes `content` to `name` (creating sub-folders) and returns the full path.
    QString writeFile(const QString& name, const QByteArray& content) const;
    QByteArray readFile(const QString& name) const;
    QString mkdir(const QString& name) const;

private:
    QTemporaryDir dir_;
};

}  // namespace cutloom::test
