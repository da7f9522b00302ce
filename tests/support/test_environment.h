#pragma once
// Shared start of every test executable: a private HOME and XDG folders (so no test ever touches the
// user's real folders), a fixed time zone, the organisation and application names of the real program.

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest/QtTest>

namespace cutloom::test {

class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();
    QString home() const { return home_.path(); }

private:
    QTemporaryDir home_;
};

// The folder of the build tree (where cutloom and data/libapp.so are).
QString binaryDir();
// The folder of the source checkout.
QString sourceDir();
// The folder scripts/setup installs into (whisper-cli, npm assets).
QString depsDir();
// How many times slower than a plain build this run goes (CUTLOOM_TEST_SLOWDOWN, set for the
// instrumented build): waits for the picture or the desktop to settle stretch by it.
int testSlowdown();
// The arguments QTest::qExec gets: the command line, with QtTest's crash handler off, so that a crash
// is reported by the suites' own handler in a plain build and by the sanitizer in a sanitizer build.
QStringList testArguments(int argc, char** argv);

}  // namespace cutloom::test

#define CUTLOOM_TEST_MAIN(TestObject)                                                                 \
    int main(int argc, char** argv) {                                                                 \
        cutloom::test::TestEnvironment cutloomTestEnvironment;                                         \
        QApplication::setOrganizationName(QStringLiteral("Velmora Digital"));                        \
        QApplication::setApplicationName(QStringLiteral("Clipvane"));                                \
        QApplication app(argc, argv);                                                                 \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                      \
        TestObject tc;                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                    \
        return QTest::qExec(&tc, cutloom::test::testArguments(argc, argv));                           \
    }
