// The Drive picker: the page's address, the loopback callback (accepted, refused, a second one,
// malformed files), the time-out, the abort, a browser that does not open, the project number, the
// state, the answer page, and the access token kept out of the log. The callbacks are sent over real
// sockets to the picker's own listener.

#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/l10n/localizations.h"
#include "app/publish/drive_picker.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QHostAddress>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QUrlQuery>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The '+', '/' and '=' are there on purpose: each changes under percent-encoding, so the tests can
// tell the raw form of the token from its encoded form in the page address and in the log.
const QString kToken = QStringLiteral("ya29.SECRET-token+with/odd=chars");

// A browser stand-in: records the page it was asked to open and answers as told.
struct Browser {
    // Addresses in the order of the picks; query(), port() and state() read the last one, so they
    // need at least one started pick and switch to the newest pick as soon as it opens its page.
    QList<QUrl> opened;
    // Read when the launcher is called, not when it is made, so a test can change the answer
    // between two picks of the same picker.
    bool accept = true;
    DrivePicker::Launcher launcher() {
        // The lambda holds a bare pointer to this Browser, so the Browser must outlive the picker
        // that uses it. The tests keep to this by declaring the Browser first.
        return [this](const QUrl& url) {
            opened << url;
            return QtFuture::makeReadyFuture(accept);
        };
    }
    QUrlQuery query() const { return QUrlQuery(opened.last()); }
    // A missing or unreadable port gives 0, because toUInt() returns 0 when it fails.
    quint16 port() const { return quint16(query().queryItemValue(QStringLiteral("port")).toUInt()); }
    QString state() const { return query().queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded); }
};

// One HTTP exchange with the listener, served by the event loop while it waits.
struct Exchange {
    // Stays 0 when no complete response header arrived, so a cut-off answer fails a status check
    // instead of passing by accident.
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    // False only in the empty Exchange that get() returns when the connection fails; finish() sets
    // it before reading, even if no byte follows.
    bool connected = false;
};

// One connection to the listener, driven step by step: construct, waitConnected(), send() or a raw
// write through socket(), then finish(). Keeping the steps apart lets a test hold several
// connections open at once, or leave one idle or with half a request.
class Client {
public:
    // Only starts connecting; nothing may be sent until waitConnected() has returned true.
    explicit Client(quint16 port) { socket_.connectToHost(QHostAddress::LocalHost, port); }
    // Waiting for either end state lets a refused connection return at once instead of using up
    // the five seconds; the state is then read again to tell the two apart.
    bool waitConnected() {
        waitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState ||
                                  socket_.state() == QAbstractSocket::UnconnectedState; },
                  5000);
        return socket_.state() == QAbstractSocket::ConnectedState;
    }
    // The target goes into the request line as it is, so the caller must percent-encode it first:
    // a blank inside it would split the request line.
    void send(const QByteArray& target) {
        socket_.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: test\r\n\r\n");
        socket_.flush();
    }
    // Reads until the server closes the connection.
    Exchange finish() {
        Exchange out;
        out.connected = true;
        QByteArray all;
        // The end of the answer is recognised by the server closing the connection, not by a
        // length header. A server that kept it open would cost the full five seconds, after which
        // whatever has arrived is parsed.
        waitUntil([&] {
            all += socket_.readAll();
            return socket_.state() == QAbstractSocket::UnconnectedState;
        }, 5000);
        // Picks up bytes that are still buffered once the wait is over, so the end of the body is
        // not lost.
        all += socket_.readAll();
        const qsizetype end = all.indexOf("\r\n\r\n");
        // Without the blank line that ends the header there is nothing to parse, and the status
        // stays 0.
        if (end < 0) return out;
        // Splitting at '\n' leaves a '\r' at the end of the header lines, which is why the content
        // type is trimmed below. The status is the second word of the first line: "HTTP/1.1 200
        // OK" gives 200, and a line with one word gives 0.
        const QList<QByteArray> lines = all.left(end).split('\n');
        out.status = lines.first().split(' ').value(1).toInt();
        for (const QByteArray& line : lines) {
            // 13 is the length of "content-type:". The comparison is made in lower case because
            // header names are case-insensitive, while the value is taken from the original line.
            if (line.toLower().startsWith("content-type:")) out.contentType = line.mid(13).trimmed();
        }
        // Skips the four bytes of the blank line that separates header and body.
        out.body = all.mid(end + 4);
        return out;
    }
    QTcpSocket& socket() { return socket_; }

private:
    QTcpSocket socket_;
};

// Uses a fresh connection per request and runs the event loop until the server has closed it, so
// the picker has dealt with the request by the time this returns.
Exchange get(quint16 port, const QByteArray& target) {
    Client c(port);
    if (!c.waitConnected()) return {};
    c.send(target);
    return c.finish();
}

// Encodes everything but letters, digits and "-._~", so an '&', '=' or '+' inside the JSON cannot
// be taken for a part of the query.
QByteArray filesParam(const QByteArray& json) { return QUrl::toPercentEncoding(QString::fromUtf8(json)); }

// Whether a new connection to the port is refused (the listener is closed).
bool refused(quint16 port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, port);
    waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState || s.state() == QAbstractSocket::UnconnectedState; },
              3000);
    // A connection still being attempted after three seconds counts as not refused, so the tests
    // need a real refusal and not mere silence.
    return s.state() == QAbstractSocket::UnconnectedState;
}

// Joins the files directly inside the folder, without its subfolders. The tests call
// shutdownLogging() first, so that the log is complete before it is read.
QByteArray readLogs(const QString& folder) {
    QByteArray text;
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
        QFile in(file.filePath());
        if (in.open(QIODevice::ReadOnly)) text += in.readAll();
    }
    return text;
}

// Nothing is loaded from this address: the Browser only records it, and the tests play the page's
// part by sending the callback themselves.
const QString kPage = QStringLiteral("http://picker.test/drive-picker");

}  // namespace

// One request of a callbacks() row with the answer it must get. The steps of a row run in order
// against a single pick, and the last one must end it.
struct Step {
    QByteArray target;  // "{state}" is the pick's state
    int status;
    // Kept apart from the status because 200 does not mean success: a wrong state and an empty
    // list are also answered with 200, but with the "No files picked" page.
    bool successPage;
};
using Steps = QList<Step>;
// Lets a test table column hold a list of steps. The macro specialises a template of the global
// namespace, so it has to stand outside the anonymous namespace above.
Q_DECLARE_METATYPE(Steps)

class TestDrivePicker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageAddressCarriesTheQueryInOrder();
    void callbacks_data();
    void callbacks();
    void secondCallbackChangesNothing();
    void malformedFilesWarn();
    void parsePickedFiles_data();
    void parsePickedFiles();
    void timeOut();
    void abortClosesListenerAndConnections();
    void abortBeforeStartOpensNothing();
    void browserThatDoesNotOpen_data();
    void browserThatDoesNotOpen();
    void pickerProjectNumber_data();
    void pickerProjectNumber();
    void stateIsRandomBase64Url();
    void escapeHtml_data();
    void escapeHtml();
    void resultPages_data();
    void resultPages();
    void tokenAndStateNeverLogged();
};

// The page address has a query of its own here ("v=2"), which must stay in front of the picker's
// parameters. The address is checked right after pick() returns, without running the event loop,
// so the launcher has to be called within pick() itself.
void TestDrivePicker::pageAddressCarriesTheQueryInOrder() {
    Browser browser;
    DrivePicker picker(QUrl(kPage + QStringLiteral("?v=2")), browser.launcher());
    auto abort = makeCancelToken();
    auto pick = picker.pick(abort, kToken, QStringLiteral("123456789"), QStringLiteral("ar"));
    QCOMPARE(browser.opened.size(), 1);
    const QUrl url = browser.opened.first();
    QCOMPARE(url.scheme() + QStringLiteral("://") + url.host() + url.path(), kPage);
    const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    QStringList names;
    for (const auto& item : items) names << item.first;
    QCOMPARE(names, (QStringList{"v", "token", "app", "port", "state", "lang"}));
    QCOMPARE(items[1].second, kToken);  // '+', '/' and '=' survive the trip
    // The encoded form matters as well as the decoded one: a bare '+' in a query is read as a
    // blank by form decoding, which would damage the token on the page's side.
    QVERIFY(url.query(QUrl::FullyEncoded).contains(QStringLiteral("token=ya29.SECRET-token%2Bwith%2Fodd%3Dchars")));
    QCOMPARE(items[2].second, QStringLiteral("123456789"));
    QVERIFY(browser.port() > 0);
    QCOMPARE(items[3].second, QString::number(browser.port()));
    // 16 random bytes are 128 bits; at 6 bits a character that takes 22 characters of base64url
    // without padding.
    QCOMPARE(items[4].second.size(), 22);
    QCOMPARE(items[5].second, QStringLiteral("ar"));
    QCOMPARE(picker.openListeners(), 1);
    // No callback is sent in this test, so the cancel is what ends the pick before the picker goes
    // out of scope.
    abort->cancel();
    QVERIFY(waitForFuture(pick));
}

void TestDrivePicker::callbacks_data() {
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("names");

    // Just the first entry survives: its id has 11 characters and its name is trimmed to "Clip
    // A.mp4". The second id has 9 characters, one below the minimum, and the third name is empty
    // once trimmed. Bad entries are dropped singly, without spoiling the good one.
    const QByteArray three = filesParam(R"([{"id":"abcdefghij1","name":"  Clip A.mp4 "},)"
                                        R"({"id":"abcdefghi","name":"short id.mp4"},)"
                                        R"({"id":"abcdefghij3","name":"   "}])");
    const QByteArray one = filesParam(R"([{"id":"ZZ_zz-0123456","name":"Talk.mov"}])");
    QTest::newRow("three entries, one with a 9-character id and one with a blank name")
        << Steps{{"/picked?state={state}&files=" + three, 200, true}} << QStringList{"abcdefghij1"}
        << QStringList{"Clip A.mp4"};
    // %5B%5D is "[]". With the right state this is an answer, not a refusal: the pick ends with no
    // files.
    QTest::newRow("an empty list ends the pick with nothing")
        << Steps{{"/picked?state={state}&files=%5B%5D", 200, false}} << QStringList{} << QStringList{};
    QTest::newRow("no files parameter ends the pick with nothing")
        << Steps{{"/picked?state={state}", 200, false}} << QStringList{} << QStringList{};
    // The wrong state has the right length and alphabet, so only comparing its value can refuse
    // it. The second step has no state at all. Neither may end the pick, or a stray request could
    // cancel the user's choice.
    QTest::newRow("a wrong state is refused, the right one later accepted")
        << Steps{{"/picked?state=AAAAAAAAAAAAAAAAAAAAAA&files=" + one, 200, false},
                 {"/picked?files=" + one, 200, false},
                 {"/picked?state={state}&files=" + one, 200, true}}
        << QStringList{"ZZ_zz-0123456"} << QStringList{"Talk.mov"};
    // The path must match exactly: "/picked/" with its trailing slash gets 404 although state and
    // files are right.
    QTest::newRow("a wrong path is refused, the right one later accepted")
        << Steps{{"/picked/?state={state}&files=" + one, 404, false},
                 {"/favicon.ico", 404, false},
                 {"/?state={state}&files=" + one, 404, false},
                 {"/picked?state={state}&files=" + one, 200, true}}
        << QStringList{"ZZ_zz-0123456"} << QStringList{"Talk.mov"};
    // Written out by hand because filesParam() would encode a blank as %20; the point here is that
    // a '+' in the raw query becomes a blank in the name.
    QTest::newRow("a form-encoded name (plus for a blank)")
        << Steps{{"/picked?state={state}&files=" +
                      QByteArray(R"(%5B%7B%22id%22%3A%22abcdefghij1%22%2C%22name%22%3A%22My+summer+clip.mp4%22%7D%5D)"),
                  200, true}}
        << QStringList{"abcdefghij1"} << QStringList{"My summer clip.mp4"};
    // "junk" is a marker, not a target: callbacks() recognises it and writes raw bytes instead of
    // a GET request. The valid step after it shows that the listener is still serving.
    QTest::newRow("a request that is not HTTP is refused")
        << Steps{{"junk", 400, false}, {"/picked?state={state}&files=" + one, 200, true}}
        << QStringList{"ZZ_zz-0123456"} << QStringList{"Talk.mov"};
}

// Plays the steps one after another, each on its own connection, and checks after a GET step that
// the pick is finished exactly when the step was the last one. The result is compared only after
// that, along with the closing of the listener.
void TestDrivePicker::callbacks() {
    QFETCH(Steps, steps);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, names);
    Browser browser;
    DrivePicker picker(QUrl(kPage), browser.launcher());
    auto pick = picker.pick(makeCancelToken(), kToken, QStringLiteral("42"), QStringLiteral("en"));
    const quint16 port = browser.port();
    const QByteArray state = browser.state().toLatin1();
    for (int i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        QByteArray target = step.target;
        // The state is random for each pick, so the table can only hold a placeholder for it.
        target.replace("{state}", state);
        if (target == "junk") {
            Client c(port);
            QVERIFY(c.waitConnected());
            // The blank line marks the request as complete, so the listener can judge it at once
            // rather than wait for more input.
            c.socket().write("junk\r\n\r\n");
            const Exchange answer = c.finish();
            QCOMPARE(answer.status, step.status);
            continue;
        }
        const Exchange answer = get(port, target);
        QVERIFY2(answer.connected, target.constData());
        QCOMPARE(answer.status, step.status);
        QCOMPARE(answer.contentType, QByteArray("text/html; charset=utf-8"));
        const QString body = QString::fromUtf8(answer.body);
        QVERIFY(body.contains(QStringLiteral("<title>Clipvane</title>")));
        QVERIFY2(body.contains(step.successPage ? QStringLiteral("Files picked ✓") : QStringLiteral("No files picked")),
                 answer.body.constData());
        const bool last = i == steps.size() - 1;
        // Refused requests leave the pick waiting.
        QCOMPARE(pick.isFinished(), last);
    }
    QVERIFY(waitForFuture(pick, 5000));
    const QList<DriveFileEntry> files = pick.result();
    QStringList gotIds, gotNames;
    for (const DriveFileEntry& f : files) {
        gotIds << f.id;
        gotNames << f.name;
        // The callback carries ids and names only, so the modification time has to stay unset.
        QVERIFY(!f.modifiedTime);
    }
    QCOMPARE(gotIds, ids);
    QCOMPARE(gotNames, names);
    QCOMPARE(picker.openListeners(), 0);
    QVERIFY(refused(port));
}

void TestDrivePicker::secondCallbackChangesNothing() {
    Browser browser;
    DrivePicker picker(QUrl(kPage), browser.launcher());
    auto pick = picker.pick(makeCancelToken(), kToken, QStringLiteral("42"), QStringLiteral("en"));
    const quint16 port = browser.port();
    const QByteArray state = browser.state().toLatin1();
    // Three connections open before any result: two send a right callback at once, one stays idle.
    Client a(port), b(port), idle(port);
    QVERIFY(a.waitConnected() && b.waitConnected() && idle.waitConnected());
    // A connection can be complete on the client's side before the listener has taken it, so the
    // test waits until the picker itself counts three. Otherwise the first callback might close
    // the listener before the others are in.
    QTRY_COMPARE(picker.openConnections(), 3);
    a.send("/picked?state=" + state + "&files=" + filesParam(R"([{"id":"aaaaaaaaaa","name":"A.mp4"}])"));
    b.send("/picked?state=" + state + "&files=" + filesParam(R"([{"id":"bbbbbbbbbb","name":"B.mp4"}])"));
    // waitForBytesWritten() also returns false when nothing is left to write, which is the case if
    // flush() has already sent it all; the second condition accepts that.
    QVERIFY(a.socket().waitForBytesWritten(1000) || a.socket().bytesToWrite() == 0);
    QVERIFY(b.socket().waitForBytesWritten(1000) || b.socket().bytesToWrite() == 0);
    // Reading one after the other loses nothing: the event loop also serves b while a is awaited,
    // and b's answer stays in its socket's buffer.
    const Exchange first = a.finish();
    const Exchange second = b.finish();
    QVERIFY(waitForFuture(pick, 5000));
    const QList<DriveFileEntry> files = pick.result();
    QCOMPARE(files.size(), 1);
    // Exactly one of the two was taken; the other got the failure page.
    const bool aWon = files.first().id == QLatin1String("aaaaaaaaaa");
    const Exchange& won = aWon ? first : second;
    const Exchange& lost = aWon ? second : first;
    QVERIFY(QString::fromUtf8(won.body).contains(QStringLiteral("Files picked ✓")));
    QVERIFY2(QString::fromUtf8(lost.body).contains(QStringLiteral("No files picked")), lost.body.constData());
    // The idle connection is closed with the listener; nothing more can come in.
    QTRY_COMPARE(idle.socket().state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(picker.openConnections(), 0);
    QCOMPARE(picker.openListeners(), 0);
    QVERIFY(refused(port));
}

void TestDrivePicker::malformedFilesWarn() {
    TempDir logs;
    setupLogging(logs.path());
    Browser browser;
    DrivePicker picker(QUrl(kPage), browser.launcher());
    auto pick = picker.pick(makeCancelToken(), kToken, QStringLiteral("42"), QStringLiteral("en"));
    // The parameter decodes to "{not json". The state is right, so the callback is accepted and
    // the pick ends with an empty result; the unreadable list shows up as a warning in the log,
    // not as an error of the future.
    const Exchange answer = get(browser.port(), "/picked?state=" + browser.state().toLatin1() + "&files=%7Bnot%20json");
    QVERIFY(waitForFuture(pick, 5000));
    shutdownLogging();
    QVERIFY(QString::fromUtf8(answer.body).contains(QStringLiteral("No files picked")));
    QVERIFY(pick.result().isEmpty());
    const QByteArray log = readLogs(logs.path());
    QVERIFY2(log.contains("WARNING") && log.contains("DrivePicker") && log.contains("bad picker result"), log.constData());
}

void TestDrivePicker::parsePickedFiles_data() {
    QTest::addColumn<std::optional<QString>>("files");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("warns");
    // Lengths on both sides of the limits: 10 and 200 characters are accepted, 201 is not.
    const QString ten(10, QLatin1Char('a'));
    const QString max(200, QLatin1Char('b'));
    const QString tooLong(201, QLatin1Char('c'));
    QTest::newRow("none") << std::optional<QString>() << QStringList{} << false;
    // A parameter that is present but empty is a different input from a missing one, yet both give
    // no files and no warning.
    QTest::newRow("empty text") << std::optional<QString>(QString()) << QStringList{} << false;
    // Valid JSON of the wrong shape is passed over silently; only text that cannot be parsed, as
    // in the next row, is worth a warning.
    QTest::newRow("an object, not a list") << std::optional<QString>(R"({"id":"aaaaaaaaaa","name":"x"})") << QStringList{} << false;
    QTest::newRow("not JSON") << std::optional<QString>("[{") << QStringList{} << true;
    QTest::newRow("id lengths 10, 200 and 201")
        << std::optional<QString>(QStringLiteral(R"([{"id":"%1","name":"a"},{"id":"%2","name":"b"},{"id":"%3","name":"c"}])")
                                      .arg(ten, max, tooLong))
        << QStringList{ten, max} << false;
    // These ids are long enough, so it is their characters that rule them out: a blank, dots and
    // slashes, and an accented letter. "Ok_id-0123" has exactly 10 characters and uses both
    // permitted signs.
    QTest::newRow("ids with other characters")
        << std::optional<QString>(R"([{"id":"abc def ghij","name":"a"},{"id":"../../etc/pa","name":"b"},)"
                                  R"({"id":"abcdéfghijk","name":"c"},{"id":"Ok_id-0123","name":"d"}])")
        << QStringList{"Ok_id-0123"} << false;
    // An entry needs an id and a name that are both strings: a missing field or a number in place
    // of either drops it. An additional field does no harm.
    QTest::newRow("elements of other shapes")
        << std::optional<QString>(R"([1,"x",null,{"id":"aaaaaaaaaa"},{"name":"n"},{"id":12345678901,"name":"n"},)"
                                  R"({"id":"aaaaaaaaaa","name":7},{"id":"dddddddddd","name":"kept","extra":true}])")
        << QStringList{"dddddddddd"} << false;
}

void TestDrivePicker::parsePickedFiles() {
    QFETCH(std::optional<QString>, files);
    QFETCH(QStringList, ids);
    QFETCH(bool, warns);
    TempDir logs;
    // A new folder for each row, so a warning from an earlier row cannot be counted for this one.
    setupLogging(logs.path());
    // The qualified name is needed because the test method of the same name hides the function;
    // the same holds for the other tests that write "cutloom::" in front of a call.
    const QList<DriveFileEntry> parsed = cutloom::parsePickedFiles(files);
    shutdownLogging();
    QStringList got;
    for (const DriveFileEntry& f : parsed) got << f.id;
    QCOMPARE(got, ids);
    QCOMPARE(readLogs(logs.path()).contains("bad picker result"), warns);
}

void TestDrivePicker::timeOut() {
    Browser browser;
    DrivePicker picker(QUrl(kPage), browser.launcher());
    // The default of ten minutes is checked before it is shortened for the test.
    QCOMPARE(picker.timeoutMs(), 600 * 1000);
    picker.setTimeoutMs(150);
    auto pick = picker.pick(makeCancelToken(), kToken, QStringLiteral("42"), QStringLiteral("en"));
    const quint16 port = browser.port();
    // This connection sends nothing; it is there to show that the time-out closes open connections
    // as well as the listener.
    Client waiting(port);
    QVERIFY(waiting.waitConnected());
    const auto failure = failureOf<NetworkFailure>(pick, 5000);
    QVERIFY(failure.has_value());
    QCOMPARE(failure->message(), QStringLiteral("Picking files timed out. Try again."));
    QCOMPARE(picker.openListeners(), 0);
    QTRY_COMPARE(waiting.socket().state(), QAbstractSocket::UnconnectedState);
    QVERIFY(refused(port));
}

void TestDrivePicker::abortClosesListenerAndConnections() {
    Browser browser;
    DrivePicker picker(QUrl(kPage), browser.launcher());
    auto abort = makeCancelToken();
    auto pick = picker.pick(abort, kToken, QStringLiteral("42"), QStringLiteral("en"));
    const quint16 port = browser.port();
    // One connection has sent half a request, another nothing.
    Client half(port), idle(port);
    QVERIFY(half.waitConnected() && idle.waitConnected());
    // Without a blank line the request is never complete, so the picker has to drop a connection
    // it is still reading from.
    half.socket().write("GET /picked?state=");
    QTRY_COMPARE(picker.openConnections(), 2);
    QVERIFY(!pick.isFinished());
    abort->cancel();
    QVERIFY(waitForFuture(pick, 1000));
    // An abort is the user's own wish, so it ends in an empty result, whereas a time-out ends in a
    // NetworkFailure.
    QVERIFY(!futureError(pick));
    QVERIFY(pick.result().isEmpty());
    QCOMPARE(picker.openListeners(), 0);
    QTRY_COMPARE(half.socket().state(), QAbstractSocket::UnconnectedState);
    QTRY_COMPARE(idle.socket().state(), QAbstractSocket::UnconnectedState);
    QCOMPARE(picker.openConnections(), 0);
    QVERIFY(refused(port));
}

void TestDrivePicker::abortBeforeStartOpensNothing() {
    Browser browser;
    DrivePicker picker(QUrl(kPage), browser.launcher());
    auto abort = makeCancelToken();
    abort->cancel();
    auto pick = picker.pick(abort, kToken, QStringLiteral("42"), QStringLiteral("en"));
    // Checked without running the event loop: with a token that is already cancelled, pick() must
    // return a finished future.
    QVERIFY(pick.isFinished());
    QVERIFY(pick.result().isEmpty());
    QVERIFY(browser.opened.isEmpty());
    QCOMPARE(picker.openListeners(), 0);
}

void TestDrivePicker::browserThatDoesNotOpen_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("the launcher answers false") << 0;
    QTest::newRow("the launcher fails") << 1;
    QTest::newRow("no launcher plug-in") << 2;
}

void TestDrivePicker::browserThatDoesNotOpen() {
    QFETCH(int, how);
    DrivePicker::Launcher launcher;
    // Filled in by the launcher from the page address. It stays 0 in the row without a launcher,
    // where the test never learns the port, so the last check is skipped there.
    quint16 port = 0;
    if (how == 0) {
        launcher = [&port](const QUrl& url) {
            port = quint16(QUrlQuery(url).queryItemValue(QStringLiteral("port")).toUInt());
            return QtFuture::makeReadyFuture(false);
        };
    } else if (how == 1) {
        launcher = [&port](const QUrl& url) {
            port = quint16(QUrlQuery(url).queryItemValue(QStringLiteral("port")).toUInt());
            // The error arrives through the future, not as an exception thrown by the launcher.
            return QtFuture::makeExceptionalFuture<bool>(std::make_exception_ptr(AppFailure(QStringLiteral("no desktop"))));
        };
    }
    // Without a launcher the host's plug-in is asked; tests install none.
    DrivePicker picker(QUrl(kPage), launcher);
    auto pick = picker.pick(makeCancelToken(), kToken, QStringLiteral("42"), QStringLiteral("en"));
    const auto failure = failureOf<NetworkFailure>(pick, 5000);
    QVERIFY(failure.has_value());
    // The three causes lead to one message for the user; the launcher's own "no desktop" text does
    // not replace it.
    QCOMPARE(failure->message(), QStringLiteral("Couldn't open the browser. Set a default web browser and try again."));
    QCOMPARE(picker.openListeners(), 0);
    if (port != 0) QVERIFY(refused(port));
}

// The number is the text before the first hyphen, or the whole text if there is none, and it must
// be made of the digits 0 to 9 only. It stays a string, so "0042-x" gives "0042" and not 42.
void TestDrivePicker::pickerProjectNumber_data() {
    QTest::addColumn<QString>("clientId");
    QTest::addColumn<std::optional<QString>>("number");
    QTest::newRow("installed-app client id") << "123456789012-abc123def.apps.googleusercontent.com"
                                             << std::optional<QString>("123456789012");
    QTest::newRow("leading zeros kept") << "0042-x.apps.googleusercontent.com" << std::optional<QString>("0042");
    QTest::newRow("no hyphen, all digits") << "987654" << std::optional<QString>("987654");
    QTest::newRow("letters before the hyphen") << "abc-123" << std::optional<QString>();
    QTest::newRow("a digit and a letter") << "12a4-x" << std::optional<QString>();
    QTest::newRow("nothing before the hyphen") << "-123" << std::optional<QString>();
    QTest::newRow("empty") << "" << std::optional<QString>();
    // QChar::isDigit() would accept these characters, so this row fails if the check is not
    // limited to ASCII digits.
    QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("١٢٣-x") << std::optional<QString>();
    QTest::newRow("a blank") << "12 34-x" << std::optional<QString>();
}

void TestDrivePicker::pickerProjectNumber() {
    QFETCH(QString, clientId);
    QFETCH(std::optional<QString>, number);
    QCOMPARE(cutloom::pickerProjectNumber(clientId), number);
}

void TestDrivePicker::stateIsRandomBase64Url() {
    const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{22}$"));
    QSet<QString> seen;
    for (int i = 0; i < 64; ++i) {
        const QString state = randomPickerState();
        QVERIFY2(shape.match(state).hasMatch(), qPrintable(state));
        QCOMPARE(QByteArray::fromBase64(state.toLatin1(), QByteArray::Base64UrlEncoding).size(), 16);
        seen.insert(state);
    }
    // With 16 random bytes a repeat among 64 values is practically impossible, so a duplicate
    // would mean that the values are not random.
    QCOMPARE(seen.size(), 64);
    // Each pick has its own.
    Browser browser;
    DrivePicker picker(QUrl(kPage), browser.launcher());
    auto abort = makeCancelToken();
    // Two picks run side by side on one picker, each with its own page address and state. They
    // share a cancel token, so the single cancel below ends both.
    auto p1 = picker.pick(abort, kToken, QStringLiteral("1"), QStringLiteral("en"));
    auto p2 = picker.pick(abort, kToken, QStringLiteral("1"), QStringLiteral("en"));
    QCOMPARE(browser.opened.size(), 2);
    QVERIFY(QUrlQuery(browser.opened[0]).queryItemValue(QStringLiteral("state")) !=
            QUrlQuery(browser.opened[1]).queryItemValue(QStringLiteral("state")));
    abort->cancel();
    QVERIFY(waitForFuture(p1) && waitForFuture(p2));
}

void TestDrivePicker::escapeHtml_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("plain") << "Files picked ✓" << "Files picked ✓";
    // The quote and the slash are escaped as well as the angle brackets.
    QTest::newRow("markup") << "<script>alert('x')</script>" << "&lt;script&gt;alert(&#x27;x&#x27;)&lt;&#x2F;script&gt;";
    // Text that already looks escaped is escaped again. The '&' has to be replaced before the
    // other characters: done last, it would turn the "&lt;" made from a '<' into "&amp;lt;".
    QTest::newRow("ampersand first") << "a &amp; b" << "a &amp;amp; b";
    QTest::newRow("double quote") << "say \"hi\"" << "say &quot;hi&quot;";
}

void TestDrivePicker::escapeHtml() {
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(cutloom::escapeHtml(text), escaped);
}

void TestDrivePicker::resultPages_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("success");
    for (const char* language : {"en", "ar", "fr"}) {
        QTest::addRow("%s success", language) << QString::fromLatin1(language) << true;
        QTest::addRow("%s failure", language) << QString::fromLatin1(language) << false;
    }
}

void TestDrivePicker::resultPages() {
    QFETCH(QString, language);
    QFETCH(bool, success);
    // The expected texts come from the same localizations the page is built with, so the test
    // checks where they are placed and how they are escaped, not their wording.
    const AppLocalizationsPtr l10n = lookupAppLocalizations(language);
    const QString page = pickerResultPage(success, l10n);
    QVERIFY(page.startsWith(QStringLiteral("<!DOCTYPE html>")));
    QVERIFY(page.contains(QStringLiteral("<title>Clipvane</title>")));
    QVERIFY(page.contains(QStringLiteral("background:#0E0E11")));
    const QString heading = success ? l10n->filesPicked() : l10n->noFilesPicked();
    const QString text = success ? l10n->returnToClipvaneDownloading() : l10n->returnToClipvaneTryAgain();
    QVERIFY(page.contains(QStringLiteral("<h1>") + cutloom::escapeHtml(heading) + QStringLiteral("</h1>")));
    QVERIFY(page.contains(QStringLiteral("<p>") + cutloom::escapeHtml(text) + QStringLiteral("</p>")));
    QCOMPARE(page.contains(QStringLiteral("dir=\"rtl\"")), language == QLatin1String("ar"));
    // Between the tags, no markup character is left unescaped.
    const qsizetype start = page.indexOf(QStringLiteral("<main>"));
    // Cuts from "<main>" up to its closing tag and removes the plain main, h1 and p tags. Any '<'
    // or '"' still left must have come from the texts; a tag with attributes would also be caught,
    // since the pattern matches bare tags only.
    const QString inner = page.mid(start, page.indexOf(QStringLiteral("</main>")) - start)
                              .remove(QRegularExpression(QStringLiteral("</?(main|h1|p)>")));
    QVERIFY2(!inner.contains(QLatin1Char('<')) && !inner.contains(QLatin1Char('"')), qPrintable(inner));
}

void TestDrivePicker::tokenAndStateNeverLogged() {
    TempDir logs;
    setupLogging(logs.path());
    Browser browser;
    DrivePicker picker(QUrl(kPage), browser.launcher());
    // Accepted, refused, timed out and refused browser: every path that logs.
    auto pick = picker.pick(makeCancelToken(), kToken, QStringLiteral("42"), QStringLiteral("en"));
    // Taken now because state() reads the last opened page, which changes with the next pick. The
    // refused callback below has this state inside its wrong one, so logging a refused state would
    // be noticed too.
    const QByteArray state = browser.state().toLatin1();
    get(browser.port(), "/picked?state=wrong-" + state + "&files=%5B%5D");
    get(browser.port(), "/elsewhere?token=" + QUrl::toPercentEncoding(kToken));
    get(browser.port(), "/picked?state=" + state + "&files=" + filesParam(R"([{"id":"aaaaaaaaaa","name":"A"}])"));
    QVERIFY(waitForFuture(pick, 5000));
    // Applies to the picks started from here on; no callback is sent for the next one, so it runs
    // into the time-out.
    picker.setTimeoutMs(50);
    auto late = picker.pick(makeCancelToken(), kToken, QStringLiteral("42"), QStringLiteral("en"));
    const QByteArray lateState = browser.state().toLatin1();
    QVERIFY(waitForFuture(late, 5000));
    browser.accept = false;
    auto refusedPick = picker.pick(makeCancelToken(), kToken, QStringLiteral("42"), QStringLiteral("en"));
    QVERIFY(waitForFuture(refusedPick, 5000));
    shutdownLogging();
    const QByteArray log = readLogs(logs.path());
    // These messages are looked for first because an empty log would pass the search for secrets
    // without proving anything.
    QVERIFY2(log.contains("picker callback accepted: 1 files"), log.constData());
    QVERIFY(log.contains("picker request refused: wrong state"));
    QVERIFY(log.contains("picker timed out"));
    // The token is searched for whole, in part and percent-encoded, so a shortened token or a
    // logged address is found as well.
    for (const QByteArray& secret : {kToken.toUtf8(), QByteArray("SECRET-token"), QUrl::toPercentEncoding(kToken), state, lateState}) {
        QVERIFY2(!log.contains(secret), secret.constData());
    }
}

CUTLOOM_TEST_MAIN(TestDrivePicker)

#include "tst_drive_picker.moc"
