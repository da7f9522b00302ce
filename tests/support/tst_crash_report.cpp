// What a suite prints when it crashes: built with AddressSanitizer, the sanitizer's own report (the
// fault, the crashing frame with its file and line); in a plain build the suites' own report, which
// names the case and lists the crashing thread's stack. The suite runs itself as the crashing child.

#include "tests/support/test_environment.h"

#include <QProcess>
#include <cstdint>

// Defined only when the AddressSanitizer runtime is linked into this program, whatever the compiler
// says about it at build time.
extern "C" void __asan_init() __attribute__((weak));

namespace {
constexpr char kChildVariable[] = "CUTLOOM_CRASH_REPORT_CHILD";
}  // namespace

// A store to an unmapped page: neither UndefinedBehaviorSanitizer's null check nor AddressSanitizer's
// shadow sees it coming, so the signal itself is what each report handles. Not static, so that a
// plain build's stack names it.
[[gnu::noinline]] void storeToUnmappedPage() {
    *reinterpret_cast<volatile std::uintptr_t*>(std::uintptr_t(4096)) = 1;
}

class TestCrashReport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportOfACrash();
};

void TestCrashReport::reportOfACrash() {
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        storeToUnmappedPage();
        QFAIL("the store did not crash");
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    if (!env.contains(QStringLiteral("ASAN_SYMBOLIZER_PATH"))) {
        env.insert(QStringLiteral("ASAN_SYMBOLIZER_PATH"), QStringLiteral("/usr/bin/llvm-symbolizer"));
    }
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("reportOfACrash")});
    QVERIFY(child.waitForFinished(60'000 * cutloom::test::testSlowdown()));
    const QString report = QString::fromLocal8Bit(child.readAllStandardError() + child.readAllStandardOutput());
    QVERIFY2(!report.contains(QLatin1String("the store did not crash")), qPrintable(report));
    if (&__asan_init != nullptr) {
        QVERIFY2(report.contains(QLatin1String("ERROR: AddressSanitizer: SEGV")), qPrintable(report));
        QVERIFY2(report.contains(QLatin1String("tst_crash_report.cpp:")), qPrintable(report));
        QVERIFY2(!report.contains(QLatin1String("Received signal")), qPrintable(report));
    } else {
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY2(report.contains(QLatin1String("Received signal 11 (Segmentation fault) at address 0x1000 in reportOfACrash()")),
                 qPrintable(report));
        QVERIFY2(report.contains(QLatin1String("storeToUnmappedPage")), qPrintable(report));
    }
}

CUTLOOM_TEST_MAIN(TestCrashReport)
#include "tst_crash_report.moc"
