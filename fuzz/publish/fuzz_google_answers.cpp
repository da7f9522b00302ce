// Google sign-in's readers on arbitrary bytes, the reader named by the first line:
//   token   the rest is a script of HTTP answers (fuzz/support/canned_network.h) to a token refresh:
//           the token answer or Google's error answer. A refresh ends; new credentials have an access
//           token, keep the refresh token, and what is stored of them reads back the same.
//   stored  the rest is the stored credentials' JSON: read, written and read again gives the same.
//   config  the rest is "google-oauth.json" in the configuration folder: the client id and secret
//           read from it are trimmed.

#include "app/core/app_failure.h"
#include "app/publish/google_auth.h"
#include "fuzz/support/canned_network.h"
#include "fuzz/support/event_loop.h"
#include "fuzz/support/fuzz_checks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

using namespace cutloom;
using cutloom::fuzz::fault;
using namespace cutloom::fuzz;

namespace {

QCoreApplication* application = nullptr;
QTemporaryDir* folder = nullptr;

void requireStoredSame(const GoogleCredentials& credentials) {
    GoogleCredentials reread;
    try {
        reread = credentialsFromJson(credentialsToJson(credentials));
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "stored credentials do not read back: %s\n", e.what());
        std::abort();
    }
    if (!(reread == credentials)) fault("stored credentials read back different");
}

void refresh(const QByteArray& script) {
    CannedNetwork http(readCannedAnswers(script));
    GoogleSignInConfig config;
    config.clientId = QStringLiteral("1234-client.apps.googleusercontent.com");
    config.clientSecret = QStringLiteral("secret");
    config.tokenEndpoint = QUrl(QStringLiteral("https://oauth.test/token"));
    GoogleCredentials old;
    old.accessToken = QStringLiteral("old-access");
    old.expiry = QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    old.refreshToken = QStringLiteral("refresh-1");
    old.scopes = {QString::fromLatin1(kDriveFileScope)};
    const QFuture<GoogleCredentials> done = refreshGoogleCredentials(&http, config, old);
    waitFor(done, "refreshGoogleCredentials");
    GoogleCredentials fresh;
    try {
        fresh = done.result();
    } catch (const AppFailure&) {
        drainEvents();
        return;
    }
    if (fresh.accessToken.isEmpty()) fault("new credentials without an access token");
    if (!fresh.refreshToken || fresh.refreshToken->isEmpty()) fault("new credentials lost the refresh token");
    if (fresh.tokenType != QLatin1String("Bearer")) fault("new credentials with another token type");
    requireStoredSame(fresh);
    drainEvents();
}

void stored(const QByteArray& text) {
    GoogleCredentials credentials;
    try {
        credentials = credentialsFromJson(QString::fromUtf8(text));
    } catch (const std::invalid_argument&) {
        return;
    }
    if (!credentials.expiry.isValid() || credentials.expiry.timeSpec() != Qt::UTC) fault("an expiry that is not UTC");
    requireStoredSame(credentials);
}

void config(const QByteArray& content) {
    QFile file(folder->filePath(QStringLiteral("google-oauth.json")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) fault("cannot write the file");
    file.close();
    const GoogleSignInConfig read = readGoogleSignInConfig(folder->path(), [](const QString&) { return std::optional<QString>(); });
    if (read.clientId != read.clientId.trimmed() || read.clientSecret != read.clientSecret.trimmed()) {
        fault("a client id or secret with blanks around it");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // The client comes from the file only.
    qunsetenv("GOOGLE_CLIENT_ID");
    qunsetenv("GOOGLE_CLIENT_SECRET");
    application = new QCoreApplication(*argc, *argv);
    folder = fuzz::newScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray reader = input.left(lineEnd < 0 ? input.size() : lineEnd).trimmed();
    const QByteArray rest = lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1);
    if (reader.startsWith('t')) {
        refresh(rest);
    } else if (reader.startsWith('c')) {
        config(rest);
    } else {
        stored(rest);
    }
    return 0;
}
