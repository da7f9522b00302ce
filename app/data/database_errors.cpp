/*
 * Builds the database exceptions, converting the message to UTF-8 once so the pointer from what()
 * stays valid as long as the exception does.
 */
#include "app/data/database_errors.h"

namespace cutloom {

DatabaseException::DatabaseException(QString message)
    : message_(std::move(message)), utf8_(message_.toUtf8()) {}

SqliteException::SqliteException(int code, QString message, QString sql)
    : DatabaseException(std::move(message)), code_(code), sql_(std::move(sql)) {}

RowReadException::RowReadException(Kind kind, QString message)
    : DatabaseException(std::move(message)), kind_(kind) {}

}  // namespace cutloom
