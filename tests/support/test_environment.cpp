#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <ctime>

namespace cutloom::test {

namespace {
void setEnv(const char* name, const QString& value) {
    qputenv(name, value.toLocal8Bit());
}
}  // namespace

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
