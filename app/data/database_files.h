#pragma once
// The files that make up one database on disk: the database file itself and SQLite's journal and
// write-ahead-log companions next to it.

#include <QString>

namespace cutloom {

// Deletes the database file with its journal and WAL files, for a file that a start created and
// could not finish. The database must be closed.
void removeDatabaseFiles(const QString& path);

}  // namespace cutloom
