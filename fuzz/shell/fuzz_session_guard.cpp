// The unclean-exit guard's files on arbitrary bytes: "last_route.txt" holds the input and
// "session.lock" is there (the previous run did not end). SessionGuard::start gives the route to
// restore (the file's UTF-8 text, trimmed; none for an empty one, "/projects" or text that is not
// UTF-8); the router opens it or, for a location it does not know, "/projects", and every location
// it settles on matches its own route (matchRoute). The input is also a location to go to. Saving
// the route and abandoning the start leave the files as a crash would.

#include "app/shell/app_router.h"
#include "app/shell/session_guard.h"
#include "fuzz/support/fuzz_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;

namespace {

QCoreApplication* application = nullptr;
QTemporaryDir* folder = nullptr;
const QByteArray kLock = "2024-05-01 14:03:22.000";

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) fault("cannot write", path);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void requireSettled(const AppRouter& router) {
    const std::optional<RouteMatch> match = matchRoute(router.location());
    if (!match) fault("the router settled on a location it does not know:", router.location());
    if (!(*match == router.match())) fault("the router's route is not its location's:", router.location());
    if (!routePatterns().contains(match->pattern)) fault("a route without its pattern");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    folder = fuzz::newScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    SessionGuard guard(folder->path(), [] { return LogTime{QDateTime(QDate(2024, 5, 2), QTime(8, 0), Qt::LocalTime)}; });
    write(guard.lockFile(), kLock);
    write(guard.routeFile(), bytes);

    const std::optional<QString> restore = guard.start();
    // The file is read whole: a character cut off at its end is no UTF-8 either.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = QString(decoder.decode(bytes)).trimmed();
    const bool usable = !decoder.hasError() && !text.isEmpty() && text != QLatin1String("/projects");
    if (restore.has_value() != usable || (restore && *restore != text)) fault("the wrong route restored:", restore.value_or(QString()));

    AppRouter router(restore.value_or(QStringLiteral("/")));
    requireSettled(router);
    router.go(QString::fromUtf8(bytes));
    requireSettled(router);

    guard.saveRoute(router.location());
    if (contentOf(guard.routeFile()) != router.location().toUtf8()) fault("the saved route is not the location");
    guard.abandon();
    if (contentOf(guard.lockFile()) != kLock) fault("abandoning did not put the lock back");
    return 0;
}
