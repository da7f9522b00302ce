// The desktop's URL launcher opens web addresses only: a link from Drive's answer or a stored
// setting that names a file, a desktop entry or another program's scheme is refused before the
// desktop sees it.

#include "app/platform/plugin_error.h"
#include "host/plugins/desktop_plugins.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"

#include <QDesktopServices>
#include <QUrl>

using namespace cutloom;
using namespace cutloom::test;

// Stands in for the desktop: records what it is asked to open, per scheme.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened.append(url); }
};

class TestUrlLauncher : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void onlyWebAddresses_data();
    void onlyWebAddresses();

private:
    OpenedUrls desktop_;
};

namespace {
const QStringList kSchemes{"http", "https", "file", "javascript", "steam", "smb", "ftp"};
}

void TestUrlLauncher::initTestCase() {
    for (const QString& scheme : kSchemes) QDesktopServices::setUrlHandler(scheme, &desktop_, "open");
}

void TestUrlLauncher::cleanupTestCase() {
    for (const QString& scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
}

void TestUrlLauncher::onlyWebAddresses_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://drive.google.com/file/d/abc/view" << true;
    QTest::newRow("http to this machine") << "http://127.0.0.1:8123/picker" << true;
    QTest::newRow("a local file") << "file:///home/user/.bashrc" << false;
    QTest::newRow("a desktop entry") << "file:///usr/share/applications/xterm.desktop" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("another program's scheme") << "steam://run/10" << false;
    QTest::newRow("a network share") << "smb://server/share" << false;
    QTest::newRow("ftp") << "ftp://example.com/x" << false;
    QTest::newRow("http without host") << "http:///etc/passwd" << false;
}

void TestUrlLauncher::onlyWebAddresses() {
    QFETCH(QString, url);
    QFETCH(bool, opened);
    desktop_.opened.clear();
    QtUrlLauncher launcher;
    QFuture<bool> launched = launcher.launch(QUrl(url));
    QVERIFY(waitForFuture(launched));
    QCOMPARE(desktop_.opened.size(), opened ? 1 : 0);
    if (opened) {
        QCOMPARE(launched.result(), true);
        QCOMPARE(desktop_.opened.first(), QUrl(url));
    } else {
        QVERIFY(futureFailure<PluginError>(launched).has_value());
    }
}

CUTLOOM_TEST_MAIN(TestUrlLauncher)
#include "tst_url_launcher.moc"
