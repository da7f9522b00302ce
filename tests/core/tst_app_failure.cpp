// The failure family: texts, kinds kept through QFuture, and describeError of anything.

#include "app/core/app_failure.h"
#include "tests/support/test_environment.h"

#include <QFuture>
#include <QPromise>
#include <stdexcept>

using namespace cutloom;

// Checks that a failure keeps its text and its concrete type from the place it arises to the place
// it is shown. One table-driven test builds a failure by kind and compares its full text, its
// short description and what(). The other two feed describeError with errors of foreign types and
// send a failure through a promise. The tests share no state, so their order does not matter.
class TestAppFailure : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textForms_data();
    void textForms();
    void describeAnyError();
    void kindSurvivesFuture();
};

void TestAppFailure::textForms_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<QString>("expectedDescribe");
    // The detail follows the message after a line break in the full text, but the description
    // leaves it out.
    QTest::newRow("process with detail") << "process" << "ProcessFailure: ffmpeg exited with code 1\nlast line" << "ffmpeg exited with code 1";
    QTest::newRow("validation without detail") << "validation" << "ValidationFailure: bad input" << "bad input";
    QTest::newRow("binary") << "binary" << "BinaryNotFoundFailure: ffprobe not found" << "ffprobe not found";
}

void TestAppFailure::textForms() {
    QFETCH(QString, kind);
    QFETCH(QString, expectedText);
    QFETCH(QString, expectedDescribe);
    std::unique_ptr<AppFailure> f;
    if (kind == QLatin1String("process")) {
        f = std::make_unique<ProcessFailure>(QStringLiteral("ffmpeg exited with code 1"), 1, QStringLiteral("last line"));
    } else if (kind == QLatin1String("validation")) {
        f = std::make_unique<ValidationFailure>(QStringLiteral("bad input"));
    } else {
        // Every other kind lands here, so a row with a new kind needs its own branch above.
        f = std::make_unique<BinaryNotFoundFailure>(QStringLiteral("ffprobe not found"));
    }
    QCOMPARE(f->toString(), expectedText);
    QCOMPARE(describeError(*f), expectedDescribe);
    QCOMPARE(QString::fromUtf8(f->what()), expectedText);
}

void TestAppFailure::describeAnyError() {
    QCOMPARE(describeError(std::runtime_error("disk full")), QStringLiteral("disk full"));
    QCOMPARE(describeError(std::make_exception_ptr(QStringLiteral("plain text"))), QStringLiteral("plain text"));
    QCOMPARE(describeError(std::make_exception_ptr(42)), QStringLiteral("unknown error"));
    // Rethrowing a null exception_ptr is undefined behaviour, so this case has to be answered
    // without a rethrow.
    QCOMPARE(describeError(std::exception_ptr()), QStringLiteral("unknown error"));
    QCOMPARE(describeError(std::make_exception_ptr(CancelledFailure(QStringLiteral("Cancelled")))),
             QStringLiteral("Cancelled"));
}

void TestAppFailure::kindSurvivesFuture() {
    QPromise<int> promise;
    QFuture<int> future = promise.future();
    promise.start();
    promise.setException(ProcessFailure(QStringLiteral("yt-dlp failed"), 2, QStringLiteral("ERROR: x")));
    promise.finish();
    // Without this flag the test would also pass if nothing were thrown.
    bool caught = false;
    try {
        // Waiting already rethrows a stored exception, so it has to stand inside the try as well.
        future.waitForFinished();
        future.result();
    } catch (const ProcessFailure& failure) {
        caught = true;
        QCOMPARE(failure.exitCode(), std::optional<int>(2));
        QCOMPARE(failure.detail(), std::optional<QString>(QStringLiteral("ERROR: x")));
        QCOMPARE(failure.name(), QStringLiteral("ProcessFailure"));
    }
    QVERIFY(caught);
}

CUTLOOM_TEST_MAIN(TestAppFailure)
#include "tst_app_failure.moc"
