/*
 * Builds the texts of failures and reduces any exception to one display string. The exception_ptr
 * overload rethrows to learn the type and hands standard exceptions to the reference overload,
 * which calls back with whatever a QUnhandledException wraps.
 */
#include "app/core/app_failure.h"

#include <QUnhandledException>

namespace cutloom {

AppFailure::AppFailure(QString message, std::optional<QString> detail)
    : message_(std::move(message)), detail_(std::move(detail)) {}

QString AppFailure::toString() const {
    QString text = name() + QStringLiteral(": ") + message_;
    if (detail_.has_value()) {
        text += QLatin1Char('\n') + *detail_;
    }
    return text;
}

// The bytes stay in the object because the caller gets a bare pointer, good until the next what()
// call or the object's destruction.
const char* AppFailure::what() const noexcept {
    try {
        whatCache_ = toString().toUtf8();
        return whatCache_.constData();
    } catch (...) {
        return "AppFailure";
    }
}

ProcessFailure::ProcessFailure(QString message, std::optional<int> exitCode, std::optional<QString> detail)
    : AppFailure(std::move(message), std::move(detail)), exitCode_(exitCode) {}

QString describeError(const std::exception& error) {
    try {
        // Tested before the what() fallback, which would add the kind's name and the detail to the
        // message.
        if (const auto* failure = dynamic_cast<const AppFailure*>(&error)) {
            return failure->message();
        }
        // Qt wraps exceptions not derived from QException in this type; an empty wrapper falls
        // through to its own what().
        if (const auto* unhandled = dynamic_cast<const QUnhandledException*>(&error)) {
            if (unhandled->exception()) {
                return describeError(unhandled->exception());
            }
        }
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString describeError(const std::exception_ptr& error) {
    // Rethrowing a null pointer is undefined; describeCurrentError passes one when no exception is
    // being handled.
    if (!error) {
        return QStringLiteral("unknown error");
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describeError(e);
    } catch (const QString& text) {
        return text;
    } catch (const char* text) {
        return QString::fromUtf8(text);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString describeCurrentError() { return describeError(std::current_exception()); }

}  // namespace cutloom
