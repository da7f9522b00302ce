// The requests the browser sends to the two loopback listeners, on arbitrary bytes: the head (up to
// the blank line, as the listeners cut it) is read by the Drive picker (parseRequestHead,
// decodeQueryValue, parsePickedFiles on its "files") and by the sign-in (readSignInRedirect).
// What each reads, written back into a request with every value percent-encoded, reads again the
// same; picked files always have a well-formed id and a trimmed, non-empty name.

#include "app/publish/drive_picker.h"
#include "app/publish/google_auth.h"
#include "fuzz/support/fuzz_checks.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;

namespace {

QCoreApplication* application = nullptr;

QByteArray encoded(const QString& text) { return QUrl::toPercentEncoding(text); }

void picker(const QByteArray& head) {
    const std::optional<PickerRequest> request = parseRequestHead(head);
    if (!request) return;
    QByteArray target = QUrl::toPercentEncoding(request->path, "/");
    QByteArray query;
    for (auto it = request->query.cbegin(); it != request->query.cend(); ++it) {
        if (!query.isEmpty()) query += '&';
        query += encoded(it.key()) + '=' + encoded(it.value());
    }
    if (!request->query.isEmpty()) target += '?' + query;
    const std::optional<PickerRequest> again = parseRequestHead("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1");
    if (!again || again->path != request->path) fault("the picker's path reads back different:", request->path);
    if (again->query != request->query) fault("the picker's query reads back different");

    if (request->query.contains(QStringLiteral("files"))) {
        static const QRegularExpression id(QStringLiteral("^[A-Za-z0-9_-]{10,200}$"));
        for (const DriveFileEntry& file : parsePickedFiles(request->query.value(QStringLiteral("files")))) {
            if (!id.match(file.id).hasMatch()) fault("a picked file with a bad id:", file.id);
            if (file.name.isEmpty() || file.name != file.name.trimmed()) fault("a picked file with a bad name:", file.name);
            if (file.modifiedTime) fault("a picked file with a time");
        }
    }
}

void signIn(const QByteArray& head) {
    const std::optional<SignInRedirect> redirect = readSignInRedirect(head);
    if (!redirect) return;
    const QByteArray target = "/?state=" + encoded(redirect->state) + "&code=" + encoded(redirect->code) +
                              "&error=" + encoded(redirect->error) + "&error_description=" +
                              encoded(redirect->errorDescription);
    const std::optional<SignInRedirect> again = readSignInRedirect("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1");
    if (!again || again->state != redirect->state || again->code != redirect->code || again->error != redirect->error ||
        again->errorDescription != redirect->errorDescription) {
        fault("the sign-in redirect reads back different:", QString::fromLatin1(target));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype end = input.indexOf("\r\n\r\n");
    const QByteArray head = end < 0 ? input : input.left(end);
    picker(head);
    signIn(head);
    // Query values as the picker decodes them, alone.
    (void)decodeQueryValue(input);
    return 0;
}
