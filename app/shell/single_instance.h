#pragma once
// One running copy per user. The first start listens on a local socket in the application-support
// folder; a later start connects, hands over its command-line arguments and ends, and the running
// copy brings its window up. A socket file left by a crashed run answers nobody: it is removed and
// the new start takes over. The check and the take-over run under a short-lived lock file, so two
// starts at the same moment cannot both become the running copy.
//
// UI thread. `claim` blocks for at most a few seconds and only before the event loop runs; the
// running copy serves later starts on the event loop.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace cutloom {

// The message a later start sends: {"arguments": [...]} as compact JSON and a new line, with
// "activationToken" when the start was given one (XDG_ACTIVATION_TOKEN: the compositor's leave for
// the running copy to raise its window on Wayland).
QByteArray handOverRequest(const QStringList& arguments, const QString& activationToken = {});
// The arguments of one received message (its line without the new line); none when it is not JSON
// or has no "arguments" list. An element that is not a text counts as an empty argument.
std::optional<QStringList> readHandOverRequest(const QByteArray& line);
// The activation token of one received message: empty when there is none, or when it is not a
// short text of printable ASCII characters.
QString readHandOverActivationToken(const QByteArray& line);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { running, handedOver };

    explicit SingleInstance(QString supportDir, QObject* parent = nullptr);
    // Stops listening and removes the socket file.
    ~SingleInstance() override;

    // Hands `arguments` (and the start's activation token, when not empty) to a running copy
    // (handedOver) or becomes the running copy (running). Throws
    // a StartupFailure when a running copy takes the connection but does not answer within
    // `answerTimeoutMs`. When the socket cannot be listened on, the run goes on as the running copy
    // and the reason is kept in `listenError`.
    Role claim(const QStringList& arguments, int answerTimeoutMs = 10000, const QString& activationToken = {});

    // The socket's address: its path in the support folder, or, when that path is too long for a
    // local socket, a name derived from it in the system's temporary folder.
    QString serverName() const { return serverName_; }
    bool listening() const;
    const QString& listenError() const { return listenError_; }

Q_SIGNALS:
    // A later start handed over its arguments and its activation token (empty when it had none).
    void argumentsReceived(const QStringList& arguments, const QString& activationToken);

private:
    void serve(QLocalSocket* socket);
    bool handOver(const QByteArray& request, int answerTimeoutMs, bool* answered);

    QString supportDir_;
    QString serverName_;
    QLocalServer* server_ = nullptr;
    QString listenError_;
};

}  // namespace cutloom
