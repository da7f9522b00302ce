// Which addresses from outside may be opened at all (web addresses), which are this machine, which
// may be fetched (pictures and thumbnails named by feeds and remote metadata) and which may carry a
// secret or a trusted answer (the service endpoints of the settings).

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
    QTest::addColumn<bool>("web");
    QTest::addColumn<bool>("loopback");
    QTest::addColumn<bool>("publicAddress");
    QTest::addColumn<bool>("endpoint");
    // Schemes.
    QTest::newRow("https name") << "https://i.ytimg.com/vi/x/hq.jpg" << true << false << true << true;
    QTest::newRow("http name") << "http://example.com/a" << true << false << true << false;
    QTest::newRow("scheme in capitals") << "HTTPS://Example.COM/a" << true << false << true << true;
    QTest::newRow("file") << "file:///etc/passwd" << false << false << false << false;
    QTest::newRow("file with a host") << "file://server/share/a" << false << false << false << false;
    QTest::newRow("ftp") << "ftp://example.com/a" << false << false << false << false;
    QTest::newRow("smb") << "smb://192.168.1.2/share" << false << false << false << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false << false << false << false;
    QTest::newRow("custom scheme") << "steam://run/10" << false << false << false << false;
    QTest::newRow("websocket") << "wss://example.com/a" << false << false << false << false;
    // No host.
    QTest::newRow("no host") << "https:///a" << false << false << false << false;
    QTest::newRow("scheme only") << "http:" << false << false << false << false;
    QTest::newRow("bare path") << "/news/1" << false << false << false << false;
    QTest::newRow("empty") << "" << false << false << false << false;
    QTest::newRow("host and no scheme") << "//example.com/a" << false << false << false << false;
    // Public addresses.
    QTest::newRow("public address") << "http://93.184.216.34/a" << true << false << true << false;
    QTest::newRow("public v6") << "https://[2001:4860:4860::8888]/a" << true << false << true << true;
    QTest::newRow("next to 172.16/12") << "http://172.32.0.1/a" << true << false << true << false;
    QTest::newRow("next to 100.64/10") << "http://100.128.0.1/a" << true << false << true << false;
    // Loopback.
    QTest::newRow("loopback v4") << "http://127.0.0.1:8080/a" << true << true << false << true;
    QTest::newRow("loopback v4 elsewhere in 127/8") << "http://127.8.9.10/a" << true << true << false << true;
    QTest::newRow("loopback v4, one number") << "http://2130706433/a" << true << true << false << true;
    QTest::newRow("loopback v4, short") << "http://127.1/a" << true << true << false << true;
    QTest::newRow("loopback v6") << "http://[::1]:9000/a" << true << true << false << true;
    QTest::newRow("v4 mapped loopback") << "http://[::ffff:127.0.0.1]/a" << true << true << false << true;
    QTest::newRow("localhost") << "http://localhost:9000/a" << true << true << false << true;
    QTest::newRow("localhost in capitals") << "http://LocalHost/a" << true << true << false << true;
    // A name the DNS answers for unless the resolver knows it: never public, no plain http either.
    QTest::newRow("under .localhost") << "http://api.localhost/a" << true << false << false << false;
    QTest::newRow("under .localhost, https") << "https://api.localhost/a" << true << false << false << true;
    QTest::newRow("localhost, absolute") << "http://localhost./a" << true << false << false << false;
    QTest::newRow("under .localhost, absolute") << "https://api.localhost./a" << true << false << false << true;
    // Private, link-local and other addresses that are not the web.
    QTest::newRow("private 10/8") << "https://10.1.2.3/a" << true << false << false << true;
    QTest::newRow("private 10/8, plain http") << "http://10.1.2.3/a" << true << false << false << false;
    QTest::newRow("private 172.16/12") << "http://172.20.0.1/a" << true << false << false << false;
    QTest::newRow("private 192.168/16") << "http://192.168.1.1/router.png" << true << false << false << false;
    QTest::newRow("link-local, cloud metadata") << "http://169.254.169.254/latest" << true << false << false << false;
    QTest::newRow("carrier-grade NAT") << "http://100.64.0.1/a" << true << false << false << false;
    QTest::newRow("this network") << "http://0.1.2.3/a" << true << false << false << false;
    QTest::newRow("unspecified") << "http://0.0.0.0:80/a" << true << false << false << false;
    QTest::newRow("unspecified v6") << "http://[::]/a" << true << false << false << false;
    QTest::newRow("multicast") << "http://224.0.0.251/a" << true << false << false << false;
    QTest::newRow("broadcast") << "http://255.255.255.255/a" << true << false << false << false;
    QTest::newRow("reserved 240/4") << "http://240.0.0.1/a" << true << false << false << false;
    QTest::newRow("unique local v6") << "http://[fd00::1]/a" << true << false << false << false;
    QTest::newRow("link-local v6") << "http://[fe80::1]/a" << true << false << false << false;
    QTest::newRow("multicast v6") << "http://[ff02::1]/a" << true << false << false << false;
    QTest::newRow("v4 mapped private") << "http://[::ffff:192.168.0.1]/a" << true << false << false << false;
    QTest::newRow("protocol assignments 192.0.0/24") << "http://192.0.0.170/a" << true << false << false << false;
    QTest::newRow("next to 192.0.0/24") << "http://192.0.1.1/a" << true << false << true << false;
    QTest::newRow("benchmarking 198.18/15") << "http://198.19.255.1/a" << true << false << false << false;
    QTest::newRow("next to 198.18/15") << "http://198.20.0.1/a" << true << false << true << false;
    // IPv6 forms that carry an IPv4 address reach what that address reaches; loopback for the
    // endpoints' rule stays only the plain forms.
    QTest::newRow("v4 compatible loopback") << "http://[::127.0.0.1]/a" << true << false << false << false;
    QTest::newRow("v4 translated loopback") << "http://[::ffff:0:127.0.0.1]/a" << true << false << false << false;
    QTest::newRow("NAT64 loopback") << "http://[64:ff9b::7f00:1]/a" << true << false << false << false;
    QTest::newRow("NAT64 private") << "http://[64:ff9b::c0a8:101]/a" << true << false << false << false;
    QTest::newRow("NAT64 public") << "http://[64:ff9b::5db8:d822]/a" << true << false << true << false;
    QTest::newRow("6to4 loopback") << "http://[2002:7f00:1::1]/a" << true << false << false << false;
    QTest::newRow("6to4 link-local") << "http://[2002:a9fe:a9fe::1]/a" << true << false << false << false;
    QTest::newRow("6to4 public") << "https://[2002:5db8:d822::1]/a" << true << false << true << true;
    // Names of the local network: its resolver answers for them, not the web's.
    QTest::newRow("multicast DNS name") << "http://printer.local/a" << true << false << false << false;
    QTest::newRow("multicast DNS name, absolute") << "http://nas.LOCAL./a" << true << false << false << false;
    QTest::newRow("under .lan") << "http://router.lan/a" << true << false << false << false;
    QTest::newRow("under .internal") << "https://metadata.google.internal/a" << true << false << false << true;
    QTest::newRow("one label") << "http://intranet/a" << true << false << false << false;
    QTest::newRow("one label, absolute") << "http://intranet./a" << true << false << false << false;
    QTest::newRow("ends like a local suffix") << "https://example.locals/a" << true << false << true << true;
    QTest::newRow("local as a label inside") << "https://local.example.com/a" << true << false << true << true;
    // The host decides, not a user name or password in front of it.
    QTest::newRow("user name naming loopback") << "http://127.0.0.1@example.com/a" << true << false << true << false;
    QTest::newRow("user name naming a name") << "http://example.com@127.0.0.1/a" << true << true << false << true;
    QTest::newRow("user and password, private host")
        << "https://user:secret@192.168.1.1/a" << true << false << false << true;
    QTest::newRow("localhost as a user name") << "http://localhost:x@evil.example/a" << true << false << true << false;
}

void TestWebAddress::rules() {
    QFETCH(QString, url);
    QFETCH(bool, web);
    QFETCH(bool, loopback);
    QFETCH(bool, publicAddress);
    QFETCH(bool, endpoint);
    const QUrl parsed(url);
    QCOMPARE(isWebAddress(parsed), web);
    if (web) QCOMPARE(isLoopbackHost(parsed), loopback);
    QCOMPARE(isPublicWebAddress(parsed), publicAddress);
    QCOMPARE(isSafeEndpoint(parsed), endpoint);
}

CUTLOOM_TEST_MAIN(TestWebAddress)
#include "tst_web_address.moc"
