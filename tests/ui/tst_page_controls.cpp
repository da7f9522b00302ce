// The page tab row (selection by mouse and keys, the arrows following the reading direction) and
// the notice runner that also logs what nobody else reports.

#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/ui/dialogs.h"
#include "app/ui/page_tab_bar.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QDir>
#include <QPromise>
#include <QFile>
#include <QImage>
#include <QUrl>
#include <QLabel>
#include <QSignalSpy>
#include <stdexcept>

using namespace cutloom;
using namespace cutloom::test;

class TestPageControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noticeShowsMarkupAsText();
    void tabsSelectByMouseAndKeys_data();
    void tabsSelectByMouseAndKeys();
    void failureIsShownAndLogged();
    void successShowsNothing();
    void abandonedWorkAnswersNoQuietly_data();
    void abandonedWorkAnswersNoQuietly();
};

void TestPageControls::tabsSelectByMouseAndKeys_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    // From the middle tab: Right moves on in a left-to-right page and back in a right-to-left one.
    QTest::newRow("ltr right") << "en" << int(Qt::Key_Right) << 2;
    QTest::newRow("ltr left") << "en" << int(Qt::Key_Left) << 0;
    QTest::newRow("rtl right") << "ar" << int(Qt::Key_Right) << 0;
    QTest::newRow("rtl left") << "ar" << int(Qt::Key_Left) << 2;
}

void TestPageControls::tabsSelectByMouseAndKeys() {
    QFETCH(QString, locale);
    QFETCH(int, key);
    QFETCH(int, expected);
    ViewHost host(locale);
    auto* bar = host.add(new PageTabBar);
    QSignalSpy changed(bar, &PageTabBar::currentChanged);
    for (const char* text : {"One", "Two", "Three"}) bar->addTab(QIcon(), new QLabel(QString::fromLatin1(text)));
    QCOMPARE(bar->currentIndex(), 0);  // the first tab added is current
    QVERIFY(host.show());

    QTest::mouseClick(bar->tab(1), Qt::LeftButton);
    QCOMPARE(bar->currentIndex(), 1);
    const int afterClick = int(changed.size());
    bar->setCurrentIndex(1);  // no change, no signal
    QCOMPARE(int(changed.size()), afterClick);

    bar->tab(1)->setFocus();
    QTest::keyClick(bar->tab(1), Qt::Key(key));
    QCOMPARE(bar->currentIndex(), expected);
    QCOMPARE(QApplication::focusWidget(), bar->tab(expected));

    bar->tab(1)->setFocus();
    QTest::keyClick(bar->tab(1), Qt::Key_Return);
    QCOMPARE(bar->currentIndex(), 1);
    QCOMPARE(changed.last().first().toInt(), 1);
}

void TestPageControls::failureIsShownAndLogged() {
    TempDir logs;
    setupLogging(logs.path());
    ViewHost host("en");
    QVERIFY(host.show());
    auto done = runLoggingErrors(&host.root, [] {
        return QtFuture::makeReadyFuture().then([] { throw ValidationFailure(QStringLiteral("Disk went away")); });
    });
    QVERIFY(waitForFuture(done));
    QCOMPARE(done.result(), false);
    auto* notice = host.root.findChild<QLabel*>(QStringLiteral("snack"));
    QVERIFY(notice);
    QCOMPARE(notice->text(), QStringLiteral("Disk went away"));
    // A throw before the future exists counts the same.
    auto thrown = runLoggingErrors(&host.root, []() -> QFuture<void> { throw std::runtime_error("no folder"); });
    QVERIFY(waitForFuture(thrown));
    QCOMPARE(thrown.result(), false);
    shutdownLogging();

    QByteArray text;
    for (const QFileInfo& file : QDir(logs.path()).entryInfoList(QDir::Files)) {
        QFile in(file.filePath());
        QVERIFY(in.open(QIODevice::ReadOnly));
        text += in.readAll();
    }
    QVERIFY2(text.contains("Uncaught") && text.contains("Disk went away"), text.constData());
    QVERIFY2(text.contains("no folder"), text.constData());
}

void TestPageControls::successShowsNothing() {
    ViewHost host("en");
    QVERIFY(host.show());
    auto done = runLoggingErrors(&host.root, [] { return QtFuture::makeReadyFuture(); });
    QVERIFY(waitForFuture(done));
    QCOMPARE(done.result(), true);
    QVERIFY(!host.root.findChild<QLabel*>(QStringLiteral("snack")));
}

// Work whose promise is dropped unfinished (its dialog was closed under it) is no success and no
// failure: both guards answer false, show nothing and keep running.
void TestPageControls::abandonedWorkAnswersNoQuietly_data() {
    QTest::addColumn<bool>("logging");
    QTest::newRow("error notice") << false;
    QTest::newRow("error notice and log") << true;
}

void TestPageControls::abandonedWorkAnswersNoQuietly() {
    QFETCH(bool, logging);
    ViewHost host("en");
    QVERIFY(host.show());
    auto promise = std::make_unique<QPromise<void>>();
    promise->start();
    QFuture<void> work = promise->future();
    const auto action = [work] { return work; };
    auto done = logging ? runLoggingErrors(&host.root, action) : runWithErrorNotice(&host.root, action);
    promise.reset();
    QVERIFY(waitForFuture(done));
    QCOMPARE(done.result(), false);
    QVERIFY(!host.root.findChild<QLabel*>(QStringLiteral("snack")));
}

// A notice quotes outside text (the model's keywords, a file name): markup in it is shown as the
// characters it is, never read, so a picture it names is not loaded.
void TestPageControls::noticeShowsMarkupAsText() {
    TempDir dir;
    QImage big(40, 304, QImage::Format_RGB32);
    big.fill(Qt::red);
    const QString picture = dir.filePath(QStringLiteral("big.png"));
    QVERIFY(big.save(picture));
    ViewHost host("en");
    QVERIFY(host.show());
    const QString text = QStringLiteral("Kata kunci: <img src=\"") + QUrl::fromLocalFile(picture).toString() + QStringLiteral("\">");
    showSnack(&host.root, text, false);
    auto* notice = host.root.findChild<QLabel*>(QStringLiteral("snack"));
    QVERIFY(notice);
    QCOMPARE(notice->text(), text);
    QCOMPARE(notice->textFormat(), Qt::PlainText);
    QVERIFY2(notice->sizeHint().height() < 100, qPrintable(QString::number(notice->sizeHint().height())));
}

CUTLOOM_TEST_MAIN(TestPageControls)
#include "tst_page_controls.moc"
