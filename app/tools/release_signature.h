#pragma once
// The check of a detached OpenPGP signature with Debian's gpgv against a pinned keyring (a file of
// binary public-key packets, what `gpg --dearmor` makes of an armoured key). The signed bytes and the
// signature go to files in a private temporary folder that is also gpgv's home, so nothing of the
// user's own keys is read or written. gpgv runs under a time limit with its status lines on standard
// output; only an exit status 0 together with a VALIDSIG status line, and no line reporting a bad,
// expired, revoked or uncheckable signature, is a good signature.
//
// UI thread; gpgv runs as a child process through ProcessRunner.

#include "app/core/app_failure.h"
#include "app/core/cancel_token.h"
#include "app/tools/process_runner.h"

#include <QByteArray>
#include <QFuture>
#include <QString>

namespace cutloom {

struct SignatureCheck {
    QString keyring;      // the pinned keyring file
    QString gpgvProgram;  // empty: "gpgv" on PATH
    int timeoutMs = 30000;
};

enum class SignatureVerdict {
    good,        // a valid signature by a key of the keyring
    bad,         // no valid signature by a key of the keyring (forged, other key, data changed)
    notChecked,  // gpgv or the keyring missing, gpgv did not finish in time or could not run
};

struct SignatureOutcome {
    SignatureVerdict verdict = SignatureVerdict::notChecked;
    QString detail;  // what gpgv said, or why it did not run (for the log, not for the user)
};

// True when gpgv's status output (its "--status-fd" lines) reports a valid signature and nothing
// against it. Only whole lines starting with "[GNUPG:] " count.
bool gpgvStatusReportsValid(const QString& statusLines);

// The largest signed file and signature checked (and fetched to be checked). A release's list of
// checksums holds a line per file, a few KiB; a detached signature is a few hundred bytes, armoured
// or with several signatures a few KiB.
inline constexpr qint64 kMaxSignedBytes = 1024 * 1024;
inline constexpr qint64 kMaxSignatureBytes = 64 * 1024;

// Checks `signature` (binary or armoured) over `data`. Never fails but with CancelledFailure when
// `cancel` fires first; every other problem is an outcome (data or a signature past its cap: not
// checked, nothing written).
QFuture<SignatureOutcome> checkDetachedSignature(const QByteArray& data, const QByteArray& signature,
                                                 const SignatureCheck& check, CancelTokenPtr cancel,
                                                 ProcessRunner runner = {});

// An update refused because its list of checksums is not signed as the project signs it; the
// program in use stays. message() is the screen's text, detail() what gpgv said.
class ReleaseSignatureFailure : public AppFailure {
public:
    enum class Reason { unsignedList, badSignature, notChecked };
    ReleaseSignatureFailure(Reason reason, QString message, std::optional<QString> detail = std::nullopt)
        : AppFailure(std::move(message), std::move(detail)), reason_(reason) {}
    Reason reason() const { return reason_; }
    QString name() const override { return QStringLiteral("ReleaseSignatureFailure"); }
    void raise() const override { throw *this; }
    ReleaseSignatureFailure* clone() const override { return new ReleaseSignatureFailure(*this); }

private:
    Reason reason_;
};

}  // namespace cutloom
