#pragma once
// Which files running processes hold open: the Linux form reads the descriptors of every process
// the user may inspect (/proc/<pid>/fd). Used before removing what an earlier run of the
// application left behind, so that a file some process still writes is never removed under it.
//
// Plain file-system reads; any thread. Processes of other users are not seen.

#include <QSet>
#include <QString>

namespace cutloom {

class OpenFiles {
public:
    // Reads the open files of all processes at this moment (the calling process included).
    static OpenFiles scan();
    // The given paths only (for tests).
    explicit OpenFiles(QSet<QString> paths = {}) : paths_(std::move(paths)) {}

    // Whether a process holds `path` open, or, for a folder, any file inside it. The path is
    // compared by its canonical form; one that does not exist is not in use.
    bool inUse(const QString& path) const;

private:
    QSet<QString> paths_;  // canonical paths as the kernel names them
};

}  // namespace cutloom
