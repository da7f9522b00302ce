#pragma once
// The error a plug-in call fails with. Header-only, so that the host program (which does not link the
// app library) can raise it and the app can catch it through the QFuture that crossed.

#include <QException>
#include <QFuture>
#include <QString>
#include <exception>

namespace cutloom {

class PluginError : public QException {
public:
    explicit PluginError(QString message) : message_(std::move(message)), what_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.constData(); }
    void raise() const override { throw *this; }
    PluginError* clone() const override { return new PluginError(*this); }

private:
    QString message_;
    QByteArray what_;
};

namespace plugin_future {
inline QFuture<void> done() { return QtFuture::makeReadyFuture(); }
template <typename T>
QFuture<T> value(T v) {
    return QtFuture::makeReadyFuture<T>(std::move(v));
}
template <typename T = void>
QFuture<T> failed(const QString& message) {
    return QtFuture::makeExceptionalFuture<T>(PluginError(message));
}
}  // namespace plugin_future

}  // namespace cutloom
