#pragma once
// The failure family every subsystem raises for expected failures, and describeError, which turns
// any error into the text a screen shows. Failures are QExceptions so that they travel through
// QFuture / QPromise unchanged (QFuture rethrows them by their own type).

#include "app/core/catalogue_text.h"

#include <QException>
#include <QString>
#include <exception>
#include <optional>

namespace cutloom {

class AppFailure : public QException {
public:
    explicit AppFailure(QString message, std::optional<QString> detail = std::nullopt);

    const QString& message() const { return message_; }
    const std::optional<QString>& detail() const { return detail_; }
    // The message as it reads in another catalogue (a job's failure shown after a change of
    // language): the message itself, unchanged, unless the failure was made from the catalogue
    // (failureIn, app/l10n/catalogue_texts.h), which gives the text the message was made from.
    CatalogueText messageText() const { return messageText_.isMessage() ? messageText_ : CatalogueText::verbatim(message_); }
    // `text` must read as the message in the catalogue the message was made in.
    void setMessageText(CatalogueText text) { messageText_ = std::move(text); }
    // The kind's fixed name ("ProcessFailure", ...).
    virtual QString name() const { return QStringLiteral("AppFailure"); }
    // name, ": ", message; with a detail, a new line and the detail.
    QString toString() const;

    const char* what() const noexcept override;
    void raise() const override { throw *this; }
    AppFailure* clone() const override { return new AppFailure(*this); }

protected:
    // For a kind whose text is made from what it carries (FileFailure).
    void setMessage(QString message) { message_ = std::move(message); }

private:
    QString message_;
    std::optional<QString> detail_;
    CatalogueText messageText_;
    mutable QByteArray whatCache_;
};

#define CUTLOOM_FAILURE_KIND(Kind)                                                       \
    class Kind : public AppFailure {                                                    \
    public:                                                                             \
        using AppFailure::AppFailure;                                                   \
        QString name() const override { return QStringLiteral(#Kind); }                 \
        void raise() const override { throw *this; }                                    \
        Kind* clone() const override { return new Kind(*this); }                        \
    };

CUTLOOM_FAILURE_KIND(BinaryNotFoundFailure)
CUTLOOM_FAILURE_KIND(CancelledFailure)
CUTLOOM_FAILURE_KIND(ValidationFailure)
CUTLOOM_FAILURE_KIND(NetworkFailure)
CUTLOOM_FAILURE_KIND(RestoreConflict)
CUTLOOM_FAILURE_KIND(GeminiFailure)
#undef CUTLOOM_FAILURE_KIND

// An outside program failed; the detail holds the tail of its error output.
class ProcessFailure : public AppFailure {
public:
    ProcessFailure(QString message, std::optional<int> exitCode = std::nullopt,
                   std::optional<QString> detail = std::nullopt);
    const std::optional<int>& exitCode() const { return exitCode_; }
    QString name() const override { return QStringLiteral("ProcessFailure"); }
    void raise() const override { throw *this; }
    ProcessFailure* clone() const override { return new ProcessFailure(*this); }

private:
    std::optional<int> exitCode_;
};

// The display text of any error: an AppFailure's message, else the error's own text. Never throws.
QString describeError(const std::exception& error);
QString describeError(const std::exception_ptr& error);
// For code that caught `...`: describes the exception currently being handled.
QString describeCurrentError();

}  // namespace cutloom
