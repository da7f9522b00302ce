// Several readers of one running future each get its outcome through observeFuture (a plain second
// `then` would displace the first reader): the value, a failure, a cancel.

#include "app/core/app_failure.h"
#include "app/core/future_observer.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

class TestFutureObserver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyReaderGetsTheValue();
    void everyReaderGetsTheFailure();
    void cancelReachesEveryReader();
    void finishedFutureIsGivenAsItIs();
};

void TestFutureObserver::everyReaderGetsTheValue() {
    QPromise<int> promise;
    promise.start();
    const QFuture<int> shared = promise.future();
    int first = 0;
    int second = 0;
    QFuture<void> a = observeFuture(shared).then([&](int v) { first = v; });
    QFuture<void> b = observeFuture(shared).then([&](int v) { second = v; });
    promise.addResult(7);
    promise.finish();
    QVERIFY(waitForFuture(a, 5000));
    QVERIFY(waitForFuture(b, 5000));
    QCOMPARE(first, 7);
    QCOMPARE(second, 7);
}

void TestFutureObserver::everyReaderGetsTheFailure() {
    QPromise<int> promise;
    promise.start();
    const QFuture<int> shared = promise.future();
    const QFuture<int> a = observeFuture(shared);
    const QFuture<int> b = observeFuture(shared);
    promise.setException(AppFailure("kaput"));
    promise.finish();
    QVERIFY(waitForFuture(a, 5000));
    QVERIFY(waitForFuture(b, 5000));
    QCOMPARE(futureFailure<AppFailure>(a)->message(), QString("kaput"));
    QCOMPARE(futureFailure<AppFailure>(b)->message(), QString("kaput"));
}

void TestFutureObserver::cancelReachesEveryReader() {
    QPromise<QString> promise;
    promise.start();
    const QFuture<QString> a = observeFuture(promise.future());
    const QFuture<QString> b = observeFuture(promise.future());
    promise.future().cancel();
    promise.finish();
    QVERIFY(waitForFuture(a, 5000));
    QVERIFY(waitForFuture(b, 5000));
    QVERIFY(a.isCanceled());
    QVERIFY(b.isCanceled());
}

void TestFutureObserver::finishedFutureIsGivenAsItIs() {
    const QFuture<int> ready = QtFuture::makeReadyFuture(3);
    QCOMPARE(observeFuture(ready).result(), 3);
}

CUTLOOM_TEST_MAIN(TestFutureObserver)
#include "tst_future_observer.moc"
