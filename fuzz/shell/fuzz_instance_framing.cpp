// The running copy's serving of later starts, on arbitrary bytes sent over its real local socket
// (SingleInstance::serve), in two writes as a pipe may deliver them. A first byte 0xff stands for a
// caller that sends the rest over and over, past the cap on a request, without a line break.
// - A message with a line break is answered "ok" and its arguments are handed on exactly when its
//   first line is a request (readHandOverRequest), with the activation token readHandOverActivationToken
//   reads from that line: empty, or at most 1024 printable ASCII characters; any other first line
//   ends the connection unanswered.
// - A message over the cap without a line break ends the connection unanswered, and one under it
//   hands nothing on.

#include "app/shell/single_instance.h"
#include "fuzz/support/fuzz_checks.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;

namespace {

QCoreApplication* application = nullptr;
QTemporaryDir* folder = nullptr;
SingleInstance* running = nullptr;

void settle() {
    for (int round = 0; round < 8; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    folder = new QTemporaryDir();
    running = new SingleInstance(folder->path());
    if (running->claim({}, 2000) != SingleInstance::Role::running || !running->listening()) fault("cannot listen");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray message(reinterpret_cast<const char*>(data), qsizetype(size));
    if (message.startsWith('\xff')) {
        QByteArray piece = message.mid(1);
        piece.replace('\n', ' ');
        if (piece.isEmpty()) piece = "x";
        message.clear();
        while (message.size() <= 70 * 1024) message += piece;
    }
    const qsizetype end = message.indexOf('\n');
    const QByteArray line = end < 0 ? QByteArray() : message.left(end);

    QList<std::pair<QStringList, QString>> handed;
    const QMetaObject::Connection connection =
        QObject::connect(running, &SingleInstance::argumentsReceived,
                         [&handed](const QStringList& arguments, const QString& token) { handed.append({arguments, token}); });

    QLocalSocket caller;
    caller.connectToServer(running->serverName());
    if (!caller.waitForConnected(2000)) fault("cannot connect");
    caller.write(message.left(message.size() / 2));
    caller.flush();
    settle();
    caller.write(message.mid(message.size() / 2));
    caller.flush();

    QByteArray answer;
    QObject::connect(&caller, &QLocalSocket::readyRead, [&] { answer += caller.readAll(); });
    const bool closes = end >= 0 || message.size() > 64 * 1024;
    if (closes) {
        QEventLoop loop;
        QObject::connect(&caller, &QLocalSocket::disconnected, &loop, &QEventLoop::quit);
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(4000);
        if (caller.state() != QLocalSocket::UnconnectedState) loop.exec();
        if (caller.state() != QLocalSocket::UnconnectedState) fault("the running copy kept a finished caller");
        answer += caller.readAll();
    } else {
        while (caller.bytesToWrite() > 0 && caller.waitForBytesWritten(1000)) {
        }
        settle();
        caller.disconnectFromServer();
    }
    settle();
    QObject::disconnect(connection);

    const std::optional<QStringList> request = end < 0 ? std::nullopt : readHandOverRequest(line);
    if (request) {
        if (answer != "ok\n") fault("a request not answered ok", QString::fromLatin1(answer));
        if (handed.size() != 1 || handed[0].first != *request) fault("a request handed on other arguments");
        const QString& token = handed[0].second;
        if (token != readHandOverActivationToken(line)) fault("a request handed on another token");
        if (token.size() > 1024) fault("a token too long");
        for (const QChar c : token) {
            if (c.unicode() < 0x21 || c.unicode() > 0x7e) fault("a token with a character outside printable ASCII", token);
        }
    } else {
        if (!answer.isEmpty()) fault("an answer to no request", QString::fromLatin1(answer));
        if (!handed.isEmpty()) fault("arguments handed on from no request");
    }
    return 0;
}
