#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <unistd.h>

// Built with a sanitizer: GCC says so with __SANITIZE_ADDRESS__ / __SANITIZE_THREAD__, clang (14 at
// least) only through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CUTLOOM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CUTLOOM_SANITIZED 1
#endif
#endif

namespace cutloom::test {

namespace {
void setEnv(const char* name, const QString& value) {
    qputenv(name, value.toLocal8Bit());
}

// A crash names the case it happened in and prints the crashing thread's own stack first, short
// enough to survive a clipped log (the QtTest handler lists every thread and the faulting one can be
// lost among them). Built with the sanitizers, their own report does this better and stays.
#ifndef CUTLOOM_SANITIZED
void onFatalSignal(int signum, siginfo_t* info, void*) {
    char line[512];
    const char* function = QTest::currentTestFunction();
    const char* tag = QTest::currentDataTag();
    const int length = std::snprintf(line, sizeof line, "Received signal %d (%s) at address %p in %s(%s)\n", signum,
                                     strsignal(signum), info != nullptr ? info->si_addr : nullptr,
                                     function != nullptr ? function : "?", tag != nullptr ? tag : "");
    if (length > 0) (void)!write(STDERR_FILENO, line, std::min<size_t>(size_t(length), sizeof line - 1));
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    std::signal(signum, SIG_DFL);
    raise(signum);
}

void installCrashReport() {
    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signum : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(signum, &action, nullptr);
}
#else
void installCrashReport() {}
#endif
}  // namespace

QStringList testArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    // QtTest's own handler would take the signal first: in a plain build from the report above, in a
    // sanitizer build from the sanitizer's, whose handler it replaces as it starts.
    if (!arguments.contains(QStringLiteral("-nocrashhandler"))) arguments.insert(1, QStringLiteral("-nocrashhandler"));
    return arguments;
}

TestEnvironment::TestEnvironment() : home_(QDir::tempPath() + QStringLiteral("/cutloom-test-XXXXXX")) {
    const QString root = home_.path();
    setEnv("HOME", root);
    const struct {
        const char* name;
        const char* folder;
    } xdg[] = {{"XDG_CONFIG_HOME", ".config"},
               {"XDG_DATA_HOME", ".local/share"},
               {"XDG_CACHE_HOME", ".cache"},
               {"XDG_STATE_HOME", ".local/state"},
               {"XDG_RUNTIME_DIR", "run"}};
    for (const auto& entry : xdg) {
        const QString path = root + QLatin1Char('/') + QLatin1String(entry.folder);
        QDir().mkpath(path);
        setEnv(entry.name, path);
    }
    QFile::setPermissions(root + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Overrides a developer may have in their shell must not leak into the suites.
    for (const char* name : {"USERPROFILE", "CUTLOOM_FFMPEG", "CUTLOOM_FFPROBE", "CUTLOOM_WHISPER",
                             "CUTLOOM_YTDLP", "CUTLOOM_FACETRACK", "CUTLOOM_SEGMENT"}) {
        qunsetenv(name);
    }
    if (qEnvironmentVariableIsEmpty("TZ")) {
        qputenv("TZ", "Asia/Jakarta");
    }
    tzset();
    installCrashReport();
}

TestEnvironment::~TestEnvironment() = default;

QString binaryDir() { return QStringLiteral(CUTLOOM_BINARY_DIR); }
QString sourceDir() { return QStringLiteral(CUTLOOM_SOURCE_DIR); }
QString depsDir() { return QStringLiteral(CUTLOOM_DEPS_DIR); }

int testSlowdown() {
    bool ok = false;
    const int factor = qEnvironmentVariableIntValue("CUTLOOM_TEST_SLOWDOWN", &ok);
    return ok && factor > 1 ? factor : 1;
}

}  // namespace cutloom::test
