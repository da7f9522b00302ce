// A QObject held by shared pointers: deleted on a later turn of the event loop while the
// application runs; at once when its last owner goes with the application's pending events at the
// end (a second process shows it, as the old deferred delete hung there for good).

#include "app/core/shared_qobject.h"

#include <QPointer>
#include <QProcess>
#include <QtTest/QtTest>
#include <cstdio>

using namespace cutloom;

namespace {

constexpr char kChildMode[] = "CUTLOOM_SHARED_QOBJECT_CHILD";

// The child: an owner captured by a queued call that never runs, released by the application's
// destructor.
int runChild(int argc, char** argv) {
    {
        QCoreApplication app(argc, argv);
        std::shared_ptr<QObject> object = sharedQObject(new QObject);
        QObject::connect(object.get(), &QObject::destroyed, [] {
            std::fputs("deleted\n", stdout);
            std::fflush(stdout);
        });
        QMetaObject::invokeMethod(&app, [object] { (void)object; }, Qt::QueuedConnection);
        object.reset();
    }
    std::fputs("ended\n", stdout);
    return 0;
}

}  // namespace

class TestSharedQObject : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void deletedOnALaterTurnWhileRunning() {
        std::shared_ptr<QObject> object = sharedQObject(new QObject);
        QPointer<QObject> watch(object.get());
        object.reset();
        QVERIFY(watch);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!watch);
    }

    void lastOwnerInAPendingEventAtTheEnd() {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildMode), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted(5000));
        const bool ended = child.waitForFinished(10000);
        if (!ended) {
            child.kill();
            child.waitForFinished(2000);
        }
        QVERIFY2(ended, "the application's end hung on the object's release");
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), QStringLiteral("deleted\nended\n"));
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kChildMode)) return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestSharedQObject test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shared_qobject.moc"
