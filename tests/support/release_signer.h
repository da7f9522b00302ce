#pragma once
// A throwaway OpenPGP signing key for stand-in release sites, made with gpg (ed25519, no passphrase)
// in a GnuPG home of its own: its public half as a binary keyring for the code under test, and
// detached signatures of whatever a test serves. The key's gpg-agent ends with the object.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace cutloom::test {

class FakeHttpServer;

class ReleaseSigner {
public:
    explicit ReleaseSigner(const QString& name = QStringLiteral("Release stand-in"));
    ~ReleaseSigner();
    ReleaseSigner(const ReleaseSigner&) = delete;
    ReleaseSigner& operator=(const ReleaseSigner&) = delete;

    // False when gpg is missing or failed; error() says what went wrong.
    bool isValid() const { return valid_; }
    QString error() const { return error_; }
    // A keyring file holding only this key's public half.
    QString keyringPath() const { return home_.filePath(QStringLiteral("public.gpg")); }
    // A detached binary signature of `data`; empty on failure.
    QByteArray sign(const QByteArray& data) const;

private:
    bool gpg(const QStringList& arguments, const QByteArray& input = {}, QByteArray* output = nullptr) const;

    QTemporaryDir home_;
    bool valid_ = false;
    mutable QString error_;
};

// Serves `list` as the newest yt-dlp release's "SHA2-256SUMS" and, beside it, its signature by
// `signer` as "SHA2-256SUMS.sig".
void serveSignedYtDlpList(FakeHttpServer& server, const ReleaseSigner& signer, const QByteArray& list);

}  // namespace cutloom::test
