#pragma once
// Errors of the database layer. They travel through QFuture unchanged and describeError shows their
// text (they are not AppFailures: a database error is a programming or disk fault, not an expected
// outcome a screen words for the user).

#include <QException>
#include <QString>

namespace cutloom {

class DatabaseException : public QException {
public:
    explicit DatabaseException(QString message);
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }
    void raise() const override { throw *this; }
    DatabaseException* clone() const override { return new DatabaseException(*this); }

private:
    QString message_;
    QByteArray utf8_;
};

// An error reported by SQLite itself (constraints, I/O, syntax). `code` is the extended result code.
class SqliteException : public DatabaseException {
public:
    SqliteException(int code, QString message, QString sql = {});
    int code() const { return code_; }
    // The primary result code (SQLITE_CONSTRAINT, SQLITE_BUSY, ...).
    int primaryCode() const { return code_ & 0xff; }
    const QString& sql() const { return sql_; }
    void raise() const override { throw *this; }
    SqliteException* clone() const override { return new SqliteException(*this); }

private:
    int code_;
    QString sql_;
};

// A change set refused by its table's check before anything reached SQLite.
class InvalidDataException : public DatabaseException {
public:
    using DatabaseException::DatabaseException;
    void raise() const override { throw *this; }
    InvalidDataException* clone() const override { return new InvalidDataException(*this); }
};

// A stored or archived value that cannot become a row field.
class RowReadException : public DatabaseException {
public:
    enum class Kind { Null, Type, Range, Format };
    RowReadException(Kind kind, QString message);
    Kind kind() const { return kind_; }
    void raise() const override { throw *this; }
    RowReadException* clone() const override { return new RowReadException(*this); }

private:
    Kind kind_;
};

}  // namespace cutloom
