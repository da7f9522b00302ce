/*
 * Drives the gpg program to make a key, export its public half and sign data, all inside the
 * temporary home_. Every gpg call goes through gpg(), which sets GNUPGHOME for the child alone and
 * records a failure in error_. The constructor settles valid_, and sign() refuses to work without
 * it. serveSignedYtDlpList() puts a list and its signature on a fake server.
 */
#include "tests/support/release_signer.h"

#include "tests/support/fake_http_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace cutloom::test {

ReleaseSigner::ReleaseSigner(const QString& name) : home_(QDir::tempPath() + QStringLiteral("/gpg-XXXXXX")) {
    if (!home_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    QFile::setPermissions(home_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QByteArray keyring;
    // The steps run in order and stop at the first failure: the key must exist before it can be
    // exported. An empty export also counts as a failure.
    valid_ = gpg({QStringLiteral("--quick-gen-key"), name + QStringLiteral(" <release@example.invalid>"),
                  QStringLiteral("ed25519"), QStringLiteral("sign"), QStringLiteral("never")}) &&
             gpg({QStringLiteral("--export")}, {}, &keyring) && !keyring.isEmpty();
    if (valid_) {
        QFile file(keyringPath());
        valid_ = file.open(QIODevice::WriteOnly) && file.write(keyring) == keyring.size();
    }
}

// The agent is ended here, while home_ still exists: members are destroyed after this body, and
// gpgconf finds the right agent through that folder.
ReleaseSigner::~ReleaseSigner() {
    QProcess kill;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GNUPGHOME"), home_.path());
    kill.setProcessEnvironment(environment);
    kill.start(QStringLiteral("gpgconf"), {QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
    kill.waitForFinished(10000);
}

bool ReleaseSigner::gpg(const QStringList& arguments, const QByteArray& input, QByteArray* output) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GNUPGHOME"), home_.path());
    process.setProcessEnvironment(environment);
    // Batch mode, no terminal and loopback pinentry keep gpg from opening a prompt that would
    // stall the test.
    process.start(QStringLiteral("gpg"), QStringList{QStringLiteral("--batch"), QStringLiteral("--no-tty"),
                                                     QStringLiteral("--pinentry-mode"), QStringLiteral("loopback"),
                                                     QStringLiteral("--passphrase"), QString()} +
                                             arguments);
    if (!process.waitForStarted(10000)) {
        error_ = QStringLiteral("gpg does not start: ") + process.errorString();
        return false;
    }
    process.write(input);
    // Closing the channel gives gpg its end of input; without it a signing run would keep waiting
    // for more data until the 30 s limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error_ = QStringLiteral("gpg %1: %2").arg(arguments.join(QLatin1Char(' ')),
                                                  QString::fromLocal8Bit(process.readAllStandardError()));
        return false;
    }
    // Output is handed over on success only, so after a failure the caller's array is as it was.
    if (output) *output = process.readAllStandardOutput();
    return true;
}

// The data goes in through standard input and the signature comes back on standard output, so
// neither touches a file. On an invalid signer error_ keeps the reason set by the constructor.
QByteArray ReleaseSigner::sign(const QByteArray& data) const {
    QByteArray signature;
    if (!valid_ || !gpg({QStringLiteral("--detach-sign"), QStringLiteral("--output"), QStringLiteral("-")}, data, &signature)) {
        return {};
    }
    return signature;
}

// The signature is made once, over the bytes of `list` as passed in, so a changed list needs a new
// call. If signing fails, the .sig answer has an empty body but still status 200.
void serveSignedYtDlpList(FakeHttpServer& server, const ReleaseSigner& signer, const QByteArray& list) {
    const QString folder = QStringLiteral("/yt-dlp/yt-dlp/releases/latest/download/");
    server.on("GET", folder + QStringLiteral("SHA2-256SUMS"), HttpResponse::text(list));
    HttpResponse signature{200, {{"Content-Type", "application/pgp-signature"}}, signer.sign(list)};
    server.on("GET", folder + QStringLiteral("SHA2-256SUMS.sig"), signature);
}

}  // namespace cutloom::test
