#pragma once
// The application's two base folders (application support and the default work folder), the fixed
// sub-folders of one project, and free file names for output files. Plain values, shared by every
// subsystem that stores files; nothing here runs longer than a few file-system calls.

#include <QProcessEnvironment>
#include <QString>

namespace cutloom {

struct AppPaths {
    QString supportDir;      // …/Velmora Digital/Clipvane
    QString defaultWorkDir;  // the default of the `work_dir` setting

    // The platform's application-support folder and the default work folder. Throws AppFailure when
    // the platform names no application-support folder.
    static AppPaths resolve();
    static AppPaths resolve(const QProcessEnvironment& environment);

    QString databaseFile() const;  // cutloom.sqlite
    QString logsDir() const;
    QString modelsDir() const;
    QString binDir() const;
    QString sessionLockFile() const;
    QString lastRouteFile() const;
    // Formed by appending to the folder's path text.
    QString fontsDir() const { return supportDir + QStringLiteral("/fonts"); }
    QString stickersDir() const { return supportDir + QStringLiteral("/stickers"); }
    QString audioDir() const { return supportDir + QStringLiteral("/audio"); }

    bool operator==(const AppPaths&) const = default;
};

// `USERPROFILE`/Videos/Clipvane when the variable is set, else the XDG videos folder + "/Clipvane".
QString defaultWorkFolder(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

// The fixed sub-folders of one project's root folder. The path operations touch no file.
struct ProjectFolders {
    QString root;

    static ProjectFolders create(const QString& root) { return ProjectFolders{root}; }
    QString source() const;
    QString cache() const;
    QString transcript() const;
    QString renders() const;
    // Creates source, cache, transcript and renders (and the root) when missing. Throws AppFailure
    // naming the folder that cannot be created; folders made before it stay.
    void createAll() const;

    bool operator==(const ProjectFolders&) const = default;
};

// A free file name for an output file, reserved on disk: the given path when no file exists there,
// else the first free "name (N).ext" with N = 2, 3, … The returned path exists as an empty file
// created exclusively by this call, so two callers never receive the same name; the caller writes
// over it (or renames its finished file onto it) and deletes it when it gives up. Throws AppFailure
// when the folder does not exist or cannot be written.
QString uniqueFilePath(const QString& path);

// A free name for a file that is written as "<name>.part" and moved into place only when complete:
// the given path, else the first free "name (N).ext" (N = 2, 3, …), where a name counts as taken
// when a file exists under it or under its ".part". The ".part" is created empty and exclusively
// by this call (two callers never receive the same name); the returned name itself is not created.
// Throws AppFailure when the folder does not exist or cannot be written.
QString reserveCopyTarget(const QString& path);

}  // namespace cutloom
