/*
 * Wraps the modal system dialogs in a callable that gives a path or nothing, and finds an existing
 * folder for them to open in.
 */
#include "app/tools/path_chooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace cutloom {

PathChooser systemPathChooser(QWidget* parent) {
    // The callable may outlive the widget; this pointer then reads null and the dialog opens
    // without a parent.
    QPointer<QWidget> owner(parent);
    return [owner](PathPick pick, const QString& title, const QString& startIn) -> std::optional<QString> {
        const QString path = pick == PathPick::file ? QFileDialog::getOpenFileName(owner, title, startIn)
                                                    : QFileDialog::getExistingDirectory(owner, title, startIn);
        if (path.isEmpty()) return std::nullopt;
        return path;
    };
}

QString chooserStartFolder(const QString& wanted) {
    QString folder = wanted.trimmed().isEmpty() ? QString() : QDir::cleanPath(QDir(wanted).absolutePath());
    while (!folder.isEmpty()) {
        if (QFileInfo(folder).isDir()) return folder;
        const QString parent = QFileInfo(folder).path();
        // The root is its own parent, so without this check the climb could loop forever.
        if (parent == folder) break;
        folder = parent;
    }
    return QDir::homePath();
}

}  // namespace cutloom
