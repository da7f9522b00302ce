#pragma once
// Stand-in command-line tools for tests: small /bin/sh scripts with controllable behaviour (output
// lines, exit codes, waiting, ignoring SIGTERM, child processes).

#include <QString>

namespace cutloom::test {

// Writes `folder`/`name` as an executable "#!/bin/sh" script with `body` and returns its path.
QString writeFakeTool(const QString& folder, const QString& name, const QString& body);

// A stand-in for `program` that waits while the file `gate` exists, then fails with `failureLine` on
// standard error and exit code `exitCode` while the file `failFlag` exists, and otherwise runs the
// real program with its arguments.
QString writeGatedTool(const QString& folder, const QString& name, const QString& gate, const QString& failFlag,
                       const QString& failureLine, int exitCode, const QString& program);

// The one-letter state of a process in /proc/<pid>/stat ("R", "S", "T" ...); empty when it is gone.
QString processState(qint64 pid);
// True while a process with that id exists and is not a zombie.
bool processAlive(qint64 pid);

}  // namespace cutloom::test
