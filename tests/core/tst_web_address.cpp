// Which addresses from outside may be fetched (thumbnails of remote metadata) and which may carry
// a secret (the service endpoints of the settings).

#include "app/core/web_address.h"
#include "tests/support/test_environment.h"

#include <QTest>

using namespace cutloom;

class TestWebAddress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rules_data();
    void rules();
};

void TestWebAddress::rules_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("publicAddress");
    QTest::addColumn<bool>("endpoint");
    QTest::newRow("https name") << "https://i.ytimg.com/vi/x/hq.jpg" << true << true;
    QTest::newRow("http name") << "http://example.com/a" << true << false;
    QTest::newRow("public address") << "http://93.184.216.34/a" << true << false;
    QTest::newRow("loopback v4") << "http://127.0.0.1:8080/a" << false << true;
    QTest::newRow("loopback v4 elsewhere in 127/8") << "http://127.8.9.10/a" << false << true;
    QTest::newRow("loopback v4, one number") << "http://2130706433/a" << false << true;
    QTest::newRow("loopback v6") << "http://[::1]:9000/a" << false << true;
    QTest::newRow("localhost") << "http://localhost:9000/a" << false << true;
    QTest::newRow("under .localhost") << "http://api.localhost/a" << false << true;
    QTest::newRow("private 10/8") << "https://10.1.2.3/a" << false << true;
    QTest::newRow("private 172.16/12") << "http://172.20.0.1/a" << false << false;
    QTest::newRow("private 192.168/16") << "http://192.168.1.1/router.png" << false << false;
    QTest::newRow("link-local, cloud metadata") << "http://169.254.169.254/latest" << false << false;
    QTest::newRow("carrier-grade NAT") << "http://100.64.0.1/a" << false << false;
    QTest::newRow("unspecified") << "http://0.0.0.0:80/a" << false << false;
    QTest::newRow("unique local v6") << "http://[fd00::1]/a" << false << false;
    QTest::newRow("link-local v6") << "http://[fe80::1]/a" << false << false;
    QTest::newRow("v4 mapped loopback") << "http://[::ffff:127.0.0.1]/a" << false << true;
    QTest::newRow("file") << "file:///etc/passwd" << false << false;
    QTest::newRow("ftp") << "ftp://example.com/a" << false << false;
    QTest::newRow("no host") << "https:///a" << false << false;
}

void TestWebAddress::rules() {
    QFETCH(QString, url);
    QFETCH(bool, publicAddress);
    QFETCH(bool, endpoint);
    QCOMPARE(isPublicWebAddress(QUrl(url)), publicAddress);
    QCOMPARE(isSafeEndpoint(QUrl(url)), endpoint);
}

CUTLOOM_TEST_MAIN(TestWebAddress)
#include "tst_web_address.moc"
