/*
 * Finds out whether another copy answers on the local socket, and either sends it this start's
 * arguments or takes the socket over. On the running side, serve() collects bytes up to a new
 * line, parses them, answers ok and emits argumentsReceived. The sender blocks on its socket while
 * the receiver works through signals, so the receiver can answer only once its event loop runs.
 */
#include "app/shell/single_instance.h"

#include "app/model/json_io.h"
#include "app/shell/startup_failure.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

namespace cutloom {

namespace {
constexpr qint64 kMaxRequestBytes = 64 * 1024;
constexpr int kServeTimeoutMs = 5000;
constexpr qsizetype kMaxTokenChars = 1024;
// sockaddr_un holds 108 bytes with the final NUL; keep clear of it.
constexpr int kMaxSocketPathBytes = 100;

QString socketAddress(const QString& supportDir) {
    const QString path = QDir(supportDir).filePath(QStringLiteral("cutloom.socket"));
    // Measured in encoded bytes, since a non-ASCII letter can take more than one. A support folder
    // of 85 bytes plus the slash and the 14 of the file name makes 100 and is used; with 86 the
    // runtime folder is taken.
    if (QFile::encodeName(path).size() <= kMaxSocketPathBytes) {
        return path;
    }
    // A name of the support folder's own in the user's runtime folder (XDG_RUNTIME_DIR, or the 0700
    // folder Qt makes in its place): the same user's copies meet there, nobody else can make or
    // take it first, as they could with a name in /tmp.
    const QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(supportDir).toUtf8(), QCryptographicHash::Sha256);
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime).filePath(QStringLiteral("cutloom-") + QString::fromLatin1(hash.toHex().left(24)) +
                                  QStringLiteral(".socket"));
}

}  // namespace

QByteArray handOverRequest(const QStringList& arguments, const QString& activationToken) {
    json::Json object = json::Json::object();
    json::Json list = json::Json::array();
    for (const QString& argument : arguments) list.push_back(json::text(argument));
    object["arguments"] = std::move(list);
    if (!activationToken.isEmpty()) {
        object["activationToken"] = json::text(activationToken);
    }
    // The new line tells the receiver where the message ends. JSON escapes line breaks inside
    // strings, so an argument containing one cannot end it early.
    return QByteArray::fromStdString(json::dump(object)) + '\n';
}

std::optional<QStringList> readHandOverRequest(const QByteArray& line) {
    const std::optional<json::Json> document = json::tryParse(line);
    const json::Json* list = document ? json::find(*document, "arguments") : nullptr;
    if (list == nullptr || !list->is_array()) {
        return std::nullopt;
    }
    QStringList arguments;
    for (const json::Json& value : *list) {
        // An element that is no text stands as an empty argument, keeping the others' places.
        arguments.append(value.is_string() ? json::asText(value, "arguments") : QString());
    }
    return arguments;
}

QString readHandOverActivationToken(const QByteArray& line) {
    const std::optional<json::Json> document = json::tryParse(line);
    const json::Json* value = document ? json::find(*document, "activationToken") : nullptr;
    const QString token = value != nullptr && value->is_string() ? json::asText(*value, "activationToken") : QString();
    if (token.size() > kMaxTokenChars) {
        return {};
    }
    for (const QChar c : token) {
        // A space (0x20) is refused too. One bad character drops the whole token, while the
        // arguments of the same message still count.
        if (c.unicode() < 0x21 || c.unicode() > 0x7e) {
            return {};
        }
    }
    return token;
}

SingleInstance::SingleInstance(QString supportDir, QObject* parent)
    : QObject(parent), supportDir_(std::move(supportDir)), serverName_(socketAddress(supportDir_)) {}

SingleInstance::~SingleInstance() {
    if (server_ != nullptr) {
        server_->close();  // also removes the socket file
    }
}

bool SingleInstance::listening() const { return server_ != nullptr && server_->isListening(); }

// True means that a connection was made, not that the request was accepted; `answered` tells that.
// claim() takes false as nobody there, and true without an answer as an error.
bool SingleInstance::handOver(const QByteArray& request, int answerTimeoutMs, bool* answered) {
    *answered = false;
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(1000)) {
        // No file (nobody ran here) or a file nobody listens on (a crashed run): no running copy.
        return false;
    }
    socket.write(request);
    socket.flush();
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    while (!reply.contains('\n') && timer.elapsed() < answerTimeoutMs) {
        // The reply may come in pieces, such as "o" and then "k" with the new line, so each wait
        // gets what is left of the total time. Data already here is read without waiting.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(answerTimeoutMs - timer.elapsed()))) {
            break;
        }
        reply += socket.readAll();
    }
    *answered = reply.startsWith("ok\n");
    return true;
}

SingleInstance::Role SingleInstance::claim(const QStringList& arguments, int answerTimeoutMs,
                                           const QString& activationToken) {
    // Held while looking and taking over, never for the run.
    QLockFile lock(QDir(supportDir_).filePath(QStringLiteral("cutloom.socket.lock")));
    // A lock not obtained in time does not stop the start. When the code below returns early or
    // throws, the destructor releases the lock.
    const bool locked = lock.tryLock(answerTimeoutMs);

    bool answered = false;
    if (handOver(handOverRequest(arguments, activationToken), answerTimeoutMs, &answered)) {
        if (answered) {
            return Role::handedOver;
        }
        throw StartupFailure(StartupFailure::Subject::runningCopy, serverName_, StartupReason::other,
                             QStringLiteral("the running copy at %1 took the connection but did not answer").arg(serverName_));
    }

    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    bool ok = server_->listen(serverName_);
    if (!ok && server_->serverError() == QAbstractSocket::AddressInUseError) {
        // Left by a run that ended without closing it (nobody answered above).
        QLocalServer::removeServer(serverName_);
        ok = server_->listen(serverName_);
    }
    if (!ok) {
        // Copied before the server that holds the text is deleted. With server_ null, listening()
        // is false although claim() still returns running.
        listenError_ = server_->errorString();
        delete server_;
        server_ = nullptr;
    } else {
        connect(server_, &QLocalServer::newConnection, this, [this] {
            while (server_ != nullptr && server_->hasPendingConnections()) {
                serve(server_->nextPendingConnection());
            }
        });
    }
    if (locked) {
        lock.unlock();
    }
    return Role::running;
}

void SingleInstance::serve(QLocalSocket* socket) {
    if (socket == nullptr) {
        return;
    }
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A caller that says nothing is dropped after a while.
    QTimer::singleShot(kServeTimeoutMs, socket, [socket] { socket->abort(); });
    // Shared because the lambda is copied into the connection and also called directly below; both
    // copies must add to the same bytes.
    auto buffer = std::make_shared<QByteArray>();
    auto read = [this, socket, buffer] {
        *buffer += socket->readAll();
        const int end = buffer->indexOf('\n');
        if (end < 0) {
            // Checked while no new line has come: 65536 bytes without one are still kept, one more
            // ends the connection.
            if (buffer->size() > kMaxRequestBytes) {
                socket->abort();
            }
            return;
        }
        const QByteArray line = buffer->left(end);
        const std::optional<QStringList> arguments = readHandOverRequest(line);
        buffer->clear();
        if (!arguments) {
            // Closing without "ok" makes the sender's claim() throw, since it connected but got no
            // answer.
            socket->abort();
            return;
        }
        // The answer goes out before the signal, so the sender does not wait for what the
        // listeners do.
        socket->write("ok\n");
        socket->flush();
        socket->disconnectFromServer();
        Q_EMIT argumentsReceived(*arguments, readHandOverActivationToken(line));
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    // Bytes that arrived before the slot was connected may raise no further readyRead, so they are
    // read now.
    if (socket->bytesAvailable() > 0) {
        read();
    }
}

}  // namespace cutloom
