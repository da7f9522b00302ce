#pragma once
// How the set-up views ask the user for a file or a folder: a function, so that tests answer in place
// of the system dialog. UI thread.

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace cutloom {

enum class PathPick { file, folder };
// Asks for a file or a folder; none when cancelled. `startIn` is the folder the chooser opens in
// (an existing one).
using PathChooser = std::function<std::optional<QString>(PathPick pick, const QString& title, const QString& startIn)>;

// The system's file and folder dialogs over `parent`.
PathChooser systemPathChooser(QWidget* parent);
// The folder a chooser opens in: `wanted` when it exists, else its nearest existing parent, else home.
QString chooserStartFolder(const QString& wanted);

}  // namespace cutloom
