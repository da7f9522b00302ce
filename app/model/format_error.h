#pragma once
// Errors of the readers of stored and outside text (document JSON, transcript JSON, LUT files):
// FormatError for text that is not of the expected form (not JSON, a missing key, a value of the
// wrong type), ArgumentError for a well-formed value outside its allowed set (an unknown
// enumeration name). Both are QExceptions so that they pass through futures unchanged.

#include <QException>
#include <QString>

namespace cutloom {

class FormatError : public QException {
public:
    explicit FormatError(QString message);
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }
    void raise() const override { throw *this; }
    FormatError* clone() const override { return new FormatError(*this); }

private:
    QString message_;
    QByteArray utf8_;
};

class ArgumentError : public QException {
public:
    explicit ArgumentError(QString message);
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }
    void raise() const override { throw *this; }
    ArgumentError* clone() const override { return new ArgumentError(*this); }

private:
    QString message_;
    QByteArray utf8_;
};

}  // namespace cutloom
