#pragma once
// A file or folder the application could not make, write, read, copy or move: what it tried, the
// exact path, the system's reason (errno) and, once a caller knows it, the folder the user knows the
// place by (the project folder, the output folder). It brings no wording of its own: its message is
// made by the failure wording the catalogue installs (setFailureWording, fileFailureText in
// app/l10n), in the language of the services, and made again when the failure is placed. The
// detail keeps the exact path and the system's own text. Any thread.

#include "app/core/app_failure.h"

#include <QString>
#include <functional>

namespace cutloom {

class FileFailure : public AppFailure {
public:
    enum class Action { createFolder, createFile, write, read, copy, move };
    // What `folder()` is to the user.
    enum class Place { folder, project, output };

    // `errorNumber` is the errno of the call that failed (0 when the system gave none). `subject`
    // is the name the user knows the file by where it is not the path's own (the chosen file of a
    // copy).
    FileFailure(Action action, QString path, int errorNumber, QString subject = {});

    Action action() const { return action_; }
    const QString& path() const { return path_; }
    int errorNumber() const { return errorNumber_; }
    const QString& subject() const { return subject_; }
    // The folder the wording names: the one it was placed in, else the path itself for a folder
    // that could not be made and the path's folder for anything else.
    QString folder() const;
    Place place() const { return place_; }

    // The same failure told as one in `folder` when its path lies inside it (or is it); unchanged otherwise.
    FileFailure placedIn(const QString& folder, Place place) const;

    QString name() const override { return QStringLiteral("FileFailure"); }
    void raise() const override { throw *this; }
    FileFailure* clone() const override { return new FileFailure(*this); }

private:
    void reword();

    Action action_;
    QString path_;
    int errorNumber_;
    QString subject_;
    QString folder_;
    Place place_ = Place::folder;
};

// The wording of the failures that carry no text of their own; it answers an empty text for a
// failure it does not word. Installed once by the catalogue; without it a FileFailure reads as
// the action, the path and the system's text.
using FailureWording = QString (*)(const AppFailure&);
void setFailureWording(FailureWording wording);
FailureWording failureWording();

// The failure of the file call that has just failed, with the errno it left (for a caller that
// reads no errno of its own).
FileFailure lastFileFailure(FileFailure::Action action, const QString& path);

// mkdir -p with the mode of QDir::mkpath; throws a FileFailure (createFolder) with the errno of
// the part that could not be made.
void makeFolderPath(const QString& path);

// Whether `path` is `folder` or lies inside it (clean absolute paths compared).
bool pathIsInside(const QString& path, const QString& folder);

}  // namespace cutloom
