/*
 * Runs gpgv over a signature and its data and turns the end of that run into a verdict. Cases that
 * need no process are settled first: an earlier cancel, a missing program or keyring, oversized
 * input. Then both inputs are written to a temporary folder and the child process starts, with a
 * private cancel token that the caller or a timer can fire. A continuation on the application
 * object's thread reads the exit status and the status lines together. It holds shared references
 * to the folder and the time-out flag, so both last until the run has ended.
 */
#include "app/tools/release_signature.h"

#include "app/tools/tool_texts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

namespace cutloom {

// The whole text is read before the answer is true, because a later line can overrule an earlier
// one: VALIDSIG followed by ERRSIG for a second signature gives false. Empty text, or text without
// a VALIDSIG line, gives false too.
bool gpgvStatusReportsValid(const QString& statusLines) {
    // Any of these, for any signature in the file, speaks against the whole check.
    static const QStringList against{QStringLiteral("BADSIG"),    QStringLiteral("ERRSIG"),
                                     QStringLiteral("EXPSIG"),    QStringLiteral("EXPKEYSIG"),
                                     QStringLiteral("REVKEYSIG"), QStringLiteral("NO_PUBKEY"),
                                     QStringLiteral("FAILURE")};
    // Upper-case hex digits only, 40 to 64 of them, so a VALIDSIG line with a shorter key id or no
    // fingerprint does not count.
    static const QRegularExpression fingerprint(QStringLiteral("^[0-9A-F]{40,64}$"));
    static const QString prefix = QStringLiteral("[GNUPG:] ");
    bool valid = false;
    for (const QString& raw : statusLines.split(QLatin1Char('\n'))) {
        // A carriage return left on the line would stick to its last field, and a keyword standing
        // alone would then match nothing in the list.
        const QString line = raw.endsWith(QLatin1Char('\r')) ? raw.chopped(1) : raw;
        if (!line.startsWith(prefix)) continue;
        const QStringList fields = line.mid(prefix.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.isEmpty()) continue;
        // The keyword is compared as a whole field, so the same word inside a user name further
        // along the line has no effect.
        if (against.contains(fields[0])) return false;
        if (fields[0] == QLatin1String("VALIDSIG") && fields.size() > 1 && fingerprint.match(fields[1]).hasMatch()) {
            valid = true;
        }
    }
    return valid;
}

namespace {
QFuture<SignatureOutcome> outcome(SignatureVerdict verdict, const QString& detail) {
    return QtFuture::makeReadyFuture(SignatureOutcome{verdict, detail});
}

// QFile buffers its writes, so a full disk may show only at the flush; without it a file cut short
// could pass as written.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}
}  // namespace

QFuture<SignatureOutcome> checkDetachedSignature(const QByteArray& data, const QByteArray& signature,
                                                 const SignatureCheck& check, CancelTokenPtr cancel,
                                                 ProcessRunner runner) {
    // The cancel is reported through the future and not thrown, so callers have one place to
    // handle it.
    if (cancel && cancel->isCancelled()) {
        return QtFuture::makeExceptionalFuture<SignatureOutcome>(CancelledFailure(tooltexts::cancelled()));
    }
    const QString program =
        check.gpgvProgram.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("gpgv")) : check.gpgvProgram;
    if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
        return outcome(SignatureVerdict::notChecked, QStringLiteral("gpgv is not installed"));
    }
    const QFileInfo keyring(check.keyring);
    if (check.keyring.isEmpty() || !keyring.isFile()) {
        return outcome(SignatureVerdict::notChecked, QStringLiteral("no keyring at %1").arg(check.keyring));
    }
    // The caps themselves are allowed: 1048576 bytes of data pass, 1048577 do not.
    if (data.size() > kMaxSignedBytes || signature.size() > kMaxSignatureBytes) {
        return outcome(SignatureVerdict::notChecked,
                       QStringLiteral("%1 bytes signed and a signature of %2 bytes: more than the %3 and %4 checked")
                           .arg(data.size())
                           .arg(signature.size())
                           .arg(kMaxSignedBytes)
                           .arg(kMaxSignatureBytes));
    }
    // gpgv's home as well: it reads no options or keys of the user's own.
    auto home = std::make_shared<QTemporaryDir>();
    const QString signedFile = home->filePath(QStringLiteral("signed"));
    const QString signatureFile = home->filePath(QStringLiteral("signed.sig"));
    // The folder is tested first, so nothing is written when it could not be made.
    if (!home->isValid() || !writeWhole(signedFile, data) || !writeWhole(signatureFile, signature)) {
        return outcome(SignatureVerdict::notChecked, QStringLiteral("cannot write the files to check"));
    }

    // The run's own token: fired by the caller's cancel or by the time limit.
    auto stop = makeCancelToken();
    // The time limit and the caller's cancel both stop the run through the same token; this flag
    // tells them apart afterwards.
    auto timedOut = std::make_shared<bool>(false);
    // Context object of the timer: once it is deleted, a timer still pending no longer fires. It
    // has no parent, so the continuation has to delete it.
    auto* watch = new QObject;
    QTimer::singleShot(check.timeoutMs, watch, [stop, timedOut] {
        *timedOut = true;
        stop->cancel();
    });
    if (cancel) cancel->onCancel(watch, [stop] { stop->cancel(); });

    ProcessRunOptions options;
    options.checkExit = false;
    options.cancel = stop;
    // The keyring path is absolute because gpgv looks for a bare file name in its home folder,
    // here the temporary one. After "--" the order matters: the signature first, then the signed
    // file.
    const QStringList arguments{QStringLiteral("--homedir"), home->path(), QStringLiteral("--status-fd"),
                                QStringLiteral("1"), QStringLiteral("--keyring"), keyring.absoluteFilePath(),
                                QStringLiteral("--"), signatureFile, signedFile};
    // Copied because `check` is a reference that may be gone by the time the continuation runs.
    const int timeoutMs = check.timeoutMs;
    // The continuation takes the future itself, not its result, so it also runs when the process
    // failed or was cancelled; result() then rethrows that failure inside the try.
    return runner.run(program, arguments, options)
        .then(QCoreApplication::instance(), [home, watch, timedOut, cancel, timeoutMs](QFuture<ProcessResult> run) {
            watch->deleteLater();
            try {
                const ProcessResult result = run.result();
                if (result.exitCode < 0) {
                    return SignatureOutcome{SignatureVerdict::notChecked, result.standardError};
                }
                // Both signs are needed: exit status 0 without a VALIDSIG line is bad, and so is a
                // VALIDSIG line with another exit status.
                const bool valid = result.exitCode == 0 && gpgvStatusReportsValid(result.standardOutput);
                return SignatureOutcome{valid ? SignatureVerdict::good : SignatureVerdict::bad, result.standardError};
            } catch (const CancelledFailure&) {
                // When the limit and the caller's cancel have both fired, the cancel wins and the
                // future fails with CancelledFailure.
                if (*timedOut && !(cancel && cancel->isCancelled())) {
                    return SignatureOutcome{SignatureVerdict::notChecked,
                                            QStringLiteral("gpgv did not finish within %1 ms").arg(timeoutMs)};
                }
                throw;
            } catch (const ProcessFailure& failure) {
                return SignatureOutcome{SignatureVerdict::notChecked, failure.toString()};
            }
        });
}

}  // namespace cutloom
