// The updater plug-in against a local feed server, with key pairs made for the test: it offers only a
// newer version whose download carries a valid DSA signature of the host's key, stores it, tells the
// user through a notification, and discards anything else.

#include "host/plugins/auto_update_plugin.h"
#include "app/platform/plugin_error.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QCryptographicHash>
#include <QPromise>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// A DSA key pair made with OpenSSL for this run.
struct TestKey {
    // Stays null when any OpenSSL step of the constructor fails; the constructor reports nothing
    // itself, so initTestCase checks it before a test signs with it.
    EVP_PKEY* key = nullptr;
    // DSA takes two rounds: first the domain parameters, with a prime of `bits` bits, then a key
    // pair within them. Each round needs its own context.
    explicit TestKey(int bits) {
        EVP_PKEY_CTX* paramCtx = EVP_PKEY_CTX_new_id(EVP_PKEY_DSA, nullptr);
        EVP_PKEY* params = nullptr;
        // The size can be set only on a context already initialised for parameter generation,
        // hence the order inside the condition.
        if (EVP_PKEY_paramgen_init(paramCtx) == 1 && EVP_PKEY_CTX_set_dsa_paramgen_bits(paramCtx, bits) == 1) {
            EVP_PKEY_paramgen(paramCtx, &params);
        }
        EVP_PKEY_CTX_free(paramCtx);
        // The context is made from the parameters, not from an algorithm id, so the new key
        // belongs to that DSA group.
        EVP_PKEY_CTX* keyCtx = EVP_PKEY_CTX_new(params, nullptr);
        if (EVP_PKEY_keygen_init(keyCtx) == 1) {
            EVP_PKEY_keygen(keyCtx, &key);
        }
        EVP_PKEY_CTX_free(keyCtx);
        EVP_PKEY_free(params);
    }
    ~TestKey() { EVP_PKEY_free(key); }
    // The public half alone, as a PEM block: this is what the updater is constructed with, while
    // the private half stays here for sign().
    QByteArray publicPem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key);
        char* data = nullptr;
        // The pointer leads into the BIO's own memory and nothing is copied, so the QByteArray has
        // to take its copy before BIO_free.
        const long size = BIO_get_mem_data(bio, &data);
        QByteArray pem(data, int(size));
        BIO_free(bio);
        return pem;
    }
    // As the release tooling signs: DSA over SHA-1 of the file's SHA-1 digest, base64 of the DER.
    QByteArray sign(const QByteArray& file) const {
        // These 20 bytes are the message handed to EVP_DigestSign, which hashes them once more.
        // Signing the file's bytes directly would give a signature over a different value.
        const QByteArray digest = QCryptographicHash::hash(file, QCryptographicHash::Sha1);
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        size_t length = 0;
        QByteArray signature;
        // With a null output buffer the call only reports the greatest length a signature of this
        // key can have; the second call does the signing.
        if (EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, key) == 1 &&
            EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(digest.constData()),
                           size_t(digest.size())) == 1) {
            signature.resize(qsizetype(length));
            EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                           reinterpret_cast<const unsigned char*>(digest.constData()), size_t(digest.size()));
            // The DER form holds two integers whose encoded length varies from one signature to
            // the next, so the real one may be shorter than the maximum. Left untrimmed, the spare
            // bytes would end up in the base64.
            signature.resize(qsizetype(length));
        }
        EVP_MD_CTX_free(ctx);
        return signature.toBase64();
    }
};

// One notification as show() received it; the id and the actions are not kept.
struct Shown {
    QString title;
    QString body;
};

// Takes the place of the desktop's notifications: nothing is displayed, and each call is appended
// to `shown`, in order, for the tests to count and read.
class RecordingNotifications : public NotificationsPlugin {
public:
    QFuture<void> setUp(const QString&) override { return plugin_future::done(); }
    QFuture<void> show(const QString&, const QString& title, const QString& body, const QStringList&) override {
        shown.append({title, body});
        QPromise<void> p;
        // Finished before the promise goes out of scope, because a QPromise destroyed unfinished
        // cancels its future, and the updater would be handed a cancelled show().
        p.start();
        p.finish();
        return p.future();
    }
    // Both listeners are dropped, so no click or action ever comes back to the updater in these
    // tests.
    void setClickListener(std::function<void(const QString&)>) override {}
    void setActionListener(std::function<void(const QString&, int)>) override {}
    QList<Shown> shown;
};

// An item of the feed; a negative length is left out of it.
QByteArray item(const QString& version, const QUrl& url, const QByteArray& signature, qint64 length) {
    // The attribute brings its own trailing space, because %3 stands directly before "type" in the
    // template.
    const QString lengthAttribute = length >= 0 ? QStringLiteral("length=\"%1\" ").arg(length) : QString();
    // The arg() overload with several arguments fills all places in one pass, so a percent sign
    // inside the address is not taken for a placeholder. Nothing is XML-escaped: a version given
    // as "1.3.0&#10;" reaches the parser as a character reference and is read as a line break.
    return QStringLiteral("<item><title>Clipvane %1</title><enclosure url=\"%2\" sparkle:version=\"%1\" "
                          "%3type=\"application/octet-stream\" sparkle:dsaSignature=\"%4\"/></item>")
        .arg(version, url.toString(), lengthAttribute, QString::fromLatin1(signature))
        .toUtf8();
}

// Items keep the order given, which lets a row put the newest version somewhere other than first
// or last. The sparkle prefix is declared here because item() uses it for the version and the
// signature.
QByteArray feed(const QList<QByteArray>& items) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                     "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
                     "<channel><title>Clipvane</title>";
    for (const auto& i : items) {
        xml += i;
    }
    return xml + "</channel></rss>";
}
}  // namespace

// Each test builds its own server, updater and recorder, and puts a feed and a download on the
// server before it starts a check. Only the two key pairs are shared; they are made once and not
// changed afterwards.
class AutoUpdatePluginTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TestKey> hostKey_;
    // Signs the "foreign" row: a well-formed signature, from a key the updater was not given.
    std::unique_ptr<TestKey> otherKey_;

private Q_SLOTS:
    // Runs once before the tests, since searching for DSA primes is slow. When a check fails here,
    // Qt Test runs none of the test functions, so none of them meets a null key.
    void initTestCase() {
        hostKey_ = std::make_unique<TestKey>(2048);
        otherKey_ = std::make_unique<TestKey>(2048);
        QVERIFY(hostKey_->key != nullptr);
        QVERIFY(otherKey_->key != nullptr);
    }

    // `variant` picks the branch of check() that builds the feed and the download. The outcome
    // travels as an int, so the enum need not be known to Qt's meta-type system. The running
    // version is 1.2.3 in every row.
    void check_data() {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("storedVersion");  // the version whose file is kept, when offered
        QTest::newRow("newer and signed") << "signed" << int(UpdateCheckResult::Outcome::offered) << "1.3.0";
        // As text "1.10.0" sorts before both "1.2.0" and the running "1.2.3"; the row passes only
        // when versions are compared number by number.
        QTest::newRow("newest of several") << "several" << int(UpdateCheckResult::Outcome::offered) << "1.10.0";
        QTest::newRow("same version") << "same" << int(UpdateCheckResult::Outcome::upToDate) << "";
        QTest::newRow("signed with another key") << "foreign" << int(UpdateCheckResult::Outcome::failed) << "";
        QTest::newRow("file changed after signing") << "tampered" << int(UpdateCheckResult::Outcome::failed) << "";
        QTest::newRow("length differs") << "length" << int(UpdateCheckResult::Outcome::failed) << "";
        QTest::newRow("no signature") << "unsigned" << int(UpdateCheckResult::Outcome::failed) << "";
        QTest::newRow("download not on https") << "plainhttp" << int(UpdateCheckResult::Outcome::failed) << "";
        QTest::newRow("feed is not XML") << "garbage" << int(UpdateCheckResult::Outcome::failed) << "";
        QTest::newRow("feed answers 500") << "error" << int(UpdateCheckResult::Outcome::failed) << "";
        QTest::newRow("download breaks off") << "broken" << int(UpdateCheckResult::Outcome::failed) << "";
        // The download streams to its file and stops at the announced length, or at the limit
        // (1000 bytes in these rows) when the feed gives none.
        QTest::newRow("longer than announced") << "longer" << int(UpdateCheckResult::Outcome::failed) << "";
        // check() sets the limit to exactly the payload's size here, so a download that just
        // reaches the limit has to be accepted.
        QTest::newRow("no length, within the limit") << "nolength" << int(UpdateCheckResult::Outcome::offered) << "1.3.0";
        QTest::newRow("no length, past the limit") << "nolength-big" << int(UpdateCheckResult::Outcome::failed) << "";
        QTest::newRow("announced past the limit") << "announced-big" << int(UpdateCheckResult::Outcome::failed) << "";
        // An address without a file name: the file is named by the version, a plain one only (a
        // version as a path: versionAsAPathFetchesNothing).
        QTest::newRow("named by its version") << "versionname" << int(UpdateCheckResult::Outcome::offered) << "1.3.0+7";
        QTest::newRow("version with a line break") << "versionbreak" << int(UpdateCheckResult::Outcome::failed) << "";
        // The version is shown in the offer whatever names the file: a download with a name of its
        // own is not offered (nor fetched) under a version that is no version number.
        QTest::newRow("own name, version as a path") << "ownname-path" << int(UpdateCheckResult::Outcome::failed) << "";
        QTest::newRow("own name, version of letters") << "ownname-letters" << int(UpdateCheckResult::Outcome::failed) << "";
        QTest::newRow("own name, version with a line break") << "ownname-break" << int(UpdateCheckResult::Outcome::failed) << "";
    }
    // Builds the feed for the row, runs one check as if the user had asked for it, then compares
    // four things: the outcome, the files left in and beside the updates folder, the
    // notifications, and for some rows the requests the server saw.
    void check() {
        QFETCH(QString, variant);
        QFETCH(int, outcome);
        QFETCH(QString, storedVersion);
        FakeHttpServer server;
        QVERIFY(server.listen());
        // 24 bytes of text, the variant's name and 4000 more: 4030 bytes for "signed". Every row's
        // payload is therefore well past the 1000-byte limit that some rows set.
        const QByteArray payload = QByteArray("clipvane update payload ") + variant.toUtf8() + QByteArray(4000, 'x');
        const QUrl fileUrl = server.url(QStringLiteral("/releases/clipvane-update.bin"));
        const QByteArray goodSig = hostKey_->sign(payload);
        QByteArray xml;
        HttpResponse download = HttpResponse::text(payload);
        if (variant == QLatin1String("signed")) {
            xml = feed({item(QStringLiteral("1.3.0"), fileUrl, goodSig, payload.size())});
        } else if (variant == QLatin1String("several")) {
            // The older items are correctly signed, have the right length and can be downloaded,
            // so nothing but their version keeps them from being offered.
            const QUrl older = server.url(QStringLiteral("/releases/older.bin"));
            xml = feed({item(QStringLiteral("1.2.0"), older, hostKey_->sign("older"), 5),
                        item(QStringLiteral("1.10.0"), fileUrl, goodSig, payload.size()),
                        item(QStringLiteral("1.0.0"), older, hostKey_->sign("older"), 5)});
            server.on("GET", QStringLiteral("/releases/older.bin"), HttpResponse::text("older"));
        } else if (variant == QLatin1String("same")) {
            xml = feed({item(QStringLiteral("1.2.3"), fileUrl, goodSig, payload.size())});
        } else if (variant == QLatin1String("foreign")) {
            xml = feed({item(QStringLiteral("1.3.0"), fileUrl, otherKey_->sign(payload), payload.size())});
        } else if (variant == QLatin1String("tampered")) {
            QByteArray changed = payload;
            // Byte 10 is the "p" of "update". The length stays as announced, so only the signature
            // can reveal the change.
            changed[10] = 'X';
            download = HttpResponse::text(changed);
            xml = feed({item(QStringLiteral("1.3.0"), fileUrl, goodSig, payload.size())});
        } else if (variant == QLatin1String("length")) {
            // The signature is right for the file served; the one extra byte announced is the only
            // thing wrong.
            xml = feed({item(QStringLiteral("1.3.0"), fileUrl, goodSig, payload.size() + 1)});
        } else if (variant == QLatin1String("unsigned")) {
            xml = feed({item(QStringLiteral("1.3.0"), fileUrl, QByteArray(), payload.size())});
        } else if (variant == QLatin1String("plainhttp")) {
            xml = feed({item(QStringLiteral("1.3.0"), QUrl(QStringLiteral("http://updates.invalid/x.bin")), goodSig,
                             payload.size())});
        } else if (variant == QLatin1String("garbage")) {
            xml = "<rss><channel><item>";
        } else if (variant == QLatin1String("longer")) {
            // Signature and length both fit the first 100 bytes. An updater that cut the download
            // off there and verified the piece would accept it; the row demands a failure because
            // the server sends more.
            xml = feed({item(QStringLiteral("1.3.0"), fileUrl, hostKey_->sign(payload.left(100)), 100)});
        } else if (variant.startsWith(QLatin1String("nolength"))) {
            // Serves both "nolength" and "nolength-big"; the feed is the same and only the
            // download limit set further down tells them apart.
            xml = feed({item(QStringLiteral("1.3.0"), fileUrl, goodSig, -1)});
        } else if (variant == QLatin1String("announced-big")) {
            xml = feed({item(QStringLiteral("1.3.0"), fileUrl, goodSig, payload.size())});
        } else if (variant == QLatin1String("versionname")) {
            // The address ends in a slash and so has no file name to give; the stored file is
            // expected as "clipvane-update-1.3.0+7".
            xml = feed({item(QStringLiteral("1.3.0+7"), server.url(QStringLiteral("/releases/")), goodSig, payload.size())});
        } else if (variant == QLatin1String("versionbreak")) {
            xml = feed({item(QStringLiteral("1.3.0&#10;"), server.url(QStringLiteral("/releases/")), goodSig, payload.size())});
        } else if (variant.startsWith(QLatin1String("ownname-"))) {
            // Everything but the version is in order in these rows: a proper file name, a good
            // signature and the right length. The failure can come only from the version text.
            const QString version = variant == QLatin1String("ownname-path")      ? QStringLiteral("9/../../x")
                                    : variant == QLatin1String("ownname-letters") ? QStringLiteral("zzz")
                                                                                  : QStringLiteral("1.3.0&#10;Click here");
            xml = feed({item(version, fileUrl, goodSig, payload.size())});
        } else if (variant == QLatin1String("broken")) {
            // The feed tells the truth about the whole payload, but the server stops after 100
            // bytes of it.
            download.truncateAfter = 100;
            xml = feed({item(QStringLiteral("1.3.0"), fileUrl, goodSig, payload.size())});
        }
        if (variant == QLatin1String("error")) {
            server.on("GET", QStringLiteral("/appcast-linux.xml"), HttpResponse::text("oops", 500));
        } else {
            server.on("GET", QStringLiteral("/appcast-linux.xml"), HttpResponse::text(xml));
        }
        server.on("GET", QStringLiteral("/releases/clipvane-update.bin"), download);
        // The download is served under both addresses in every row, so a refusal is the updater's
        // own and not the result of a file that could not be found.
        server.on("GET", QStringLiteral("/releases/"), download);

        // The updates folder inside a folder of the test's own, so that a file put beside it shows.
        TempDir root;
        // Only the path is set up; the folder is not created here. A row refused early may leave
        // it missing, which lists as empty and is allowed for below.
        const QDir downloads(root.filePath(QStringLiteral("updates")));
        RecordingNotifications notifications;
        QtAutoUpdater updater(hostKey_->publicPem(), QStringLiteral("1.2.3"), &notifications);
        updater.setDownloadFolder(downloads.path());
        const bool small = variant == QLatin1String("longer") || variant == QLatin1String("nolength-big") ||
                           variant == QLatin1String("announced-big");
        if (small) updater.setDownloadLimit(1000);
        // The exact size, not one more: see the row "no length, within the limit".
        if (variant == QLatin1String("nolength")) updater.setDownloadLimit(payload.size());
        QVERIFY(waitForFuture(updater.setFeedUrl(server.url(QStringLiteral("/appcast-linux.xml")).toString())));
        // False marks the check as the user's own and not a background one, which is why a
        // notification is expected below whatever the outcome.
        const auto result = updater.runCheck(false);
        QVERIFY(waitForFuture(result, 15000));
        const UpdateCheckResult r = result.result();
        QCOMPARE(int(r.outcome), outcome);
        const QStringList stored = downloads.entryList(QDir::Files);
        // Hidden entries are listed too, so a dot file or a partial download left beside the
        // updates folder makes the test fail.
        const QStringList besideUpdates = QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        QVERIFY2(besideUpdates.isEmpty() || besideUpdates == QStringList{QStringLiteral("updates")},
                 qPrintable(besideUpdates.join(',')));
        if (outcome == int(UpdateCheckResult::Outcome::offered)) {
            // `item` is read only once the outcome has proved to be an offer.
            QCOMPARE(r.item->version, storedVersion);
            const QString name = variant == QLatin1String("versionname") ? QStringLiteral("clipvane-update-1.3.0+7")
                                                                          : QStringLiteral("clipvane-update.bin");
            // Comparing the whole list also shows that no temporary file is left next to the
            // finished one.
            QCOMPARE(stored, QStringList{name});
            QFile file(downloads.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), payload);
            QCOMPARE(notifications.shown.size(), 1);
            QVERIFY(notifications.shown.first().title.contains(storedVersion));
        } else {
            QVERIFY2(stored.isEmpty(), qPrintable(stored.join(',')));  // nothing unverified is kept
            QCOMPARE(notifications.shown.size(), 1);  // a check the user asked for always answers
            if (outcome == int(UpdateCheckResult::Outcome::failed)) {
                QVERIFY(!r.error.isEmpty());
            }
        }
        // These rows can be refused from the feed alone, by the address, the announced length or
        // the version, so the file must not even be requested. Rows such as "tampered" need the
        // download before they can fail.
        if (variant == QLatin1String("plainhttp") || variant == QLatin1String("announced-big") ||
            variant.startsWith(QLatin1String("ownname-"))) {
            QCOMPARE(server.requestCount(QStringLiteral("/releases/clipvane-update.bin")), 0);
        }
    }

    // A version that reads as a path ("9/../../escaped") would name the file of a download address
    // without a file name of its own, a path out of the updates folder: Qt's QSaveFile then streams
    // the download into a nameless file of the folder above and fails only at the end. It is
    // refused before anything is fetched (the download would stall half-way here).
    void versionAsAPathFetchesNothing() {
        FakeHttpServer server;
        QVERIFY(server.listen());
        const QByteArray payload(4000, 'x');
        server.on("GET", QStringLiteral("/appcast-linux.xml"),
                  HttpResponse::text(feed({item(QStringLiteral("9/../../escaped"), server.url(QStringLiteral("/releases/")),
                                                hostKey_->sign(payload), payload.size())})));
        HttpResponse stalled = HttpResponse::text(payload);
        // The server holds back after 1000 of 4000 bytes, so a download begun by mistake stays
        // open instead of finishing.
        stalled.stallAfter = 1000;
        server.on("GET", QStringLiteral("/releases/"), stalled);
        TempDir root;
        const QString updates = root.filePath(QStringLiteral("updates"));
        RecordingNotifications notifications;
        QtAutoUpdater updater(hostKey_->publicPem(), QStringLiteral("1.2.3"), &notifications);
        updater.setDownloadFolder(updates);
        QVERIFY(waitForFuture(updater.setFeedUrl(server.url(QStringLiteral("/appcast-linux.xml")).toString())));
        const auto result = updater.runCheck(false);
        // Ends at whichever comes first, the result or a request for the file. A wrongly started
        // download is thus caught by the count on the next line at once, without sitting out the
        // whole deadline.
        QVERIFY(waitUntil([&] { return result.isFinished() || server.requestCount(QStringLiteral("/releases/")) > 0; }, 15000));
        QCOMPARE(server.requestCount(QStringLiteral("/releases/")), 0);
        QVERIFY(result.isFinished());
        QCOMPARE(int(result.result().outcome), int(UpdateCheckResult::Outcome::failed));
        QVERIFY(!result.result().error.isEmpty());
        // The updates folder itself may or may not have been made; anything else in the root, such
        // as a file called "escaped", fails the test.
        QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QDir(updates).exists() ? QStringList{QStringLiteral("updates")} : QStringList());
    }

    // Without a folder chosen, the update goes to "updates" in the user's cache folder, which only
    // the user may enter; the temporary folder every user shares stays empty.
    void defaultFolderIsTheUsersOwn() {
        // Both variables are redirected into this folder before the updater is built, because Qt
        // takes the cache folder from XDG_CACHE_HOME and the temporary folder from TMPDIR.
        TempDir home;
        const QByteArray oldCache = qgetenv("XDG_CACHE_HOME");
        const QByteArray oldTemp = qgetenv("TMPDIR");
        qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toLocal8Bit());
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("shared-temp"))));
        qputenv("TMPDIR", home.filePath(QStringLiteral("shared-temp")).toLocal8Bit());
        // Runs on every way out from here, including a failed QVERIFY, which returns early.
        // Declared after `home` and before the updater, it restores the environment once the
        // updater is gone and while the folder's object still exists.
        const auto restore = qScopeGuard([&] {
            // A null value means the variable was not set at all, which differs from set but
            // empty; putting back an empty string would not restore that state.
            oldCache.isNull() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", oldCache);
            oldTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", oldTemp);
        });
        FakeHttpServer server;
        QVERIFY(server.listen());
        const QByteArray payload = QByteArray("clipvane update payload ") + QByteArray(4000, 'y');
        const QUrl fileUrl = server.url(QStringLiteral("/releases/clipvane-update.bin"));
        server.on("GET", QStringLiteral("/appcast-linux.xml"),
                  HttpResponse::text(feed({item(QStringLiteral("1.3.0"), fileUrl, hostKey_->sign(payload), payload.size())})));
        server.on("GET", QStringLiteral("/releases/clipvane-update.bin"), HttpResponse::text(payload));
        RecordingNotifications notifications;
        QtAutoUpdater updater(hostKey_->publicPem(), QStringLiteral("1.2.3"), &notifications);
        // setDownloadFolder is deliberately not called. The slash at the end of "cache/" keeps a
        // sibling such as "cache-other" from matching.
        QVERIFY2(updater.downloadFolder().startsWith(home.filePath(QStringLiteral("cache/"))), qPrintable(updater.downloadFolder()));
        QVERIFY(waitForFuture(updater.setFeedUrl(server.url(QStringLiteral("/appcast-linux.xml")).toString())));
        const auto result = updater.runCheck(false);
        QVERIFY(waitForFuture(result, 15000));
        QCOMPARE(int(result.result().outcome), int(UpdateCheckResult::Outcome::offered));
        QCOMPARE(result.result().downloadedFile, QDir(updater.downloadFolder()).filePath(QStringLiteral("clipvane-update.bin")));
        QFile stored(result.result().downloadedFile);
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), payload);
        // The mask keeps three bits and expects all of them clear: mode 0700 passes, while 0755
        // fails on group read, other read and other execute.
        QCOMPARE(QFile::permissions(updater.downloadFolder()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
        QCOMPARE(QDir(home.filePath(QStringLiteral("shared-temp"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // The same kind of failure as the "garbage" row of check(), but started in the background: it
    // is still reported through checkFinished, yet no notification appears.
    void backgroundCheckStaysQuietUnlessOffered() {
        FakeHttpServer server;
        QVERIFY(server.listen());
        server.on("GET", QStringLiteral("/appcast-linux.xml"), HttpResponse::text("not xml <"));
        RecordingNotifications notifications;
        QtAutoUpdater updater(hostKey_->publicPem(), QStringLiteral("1.2.3"), &notifications);
        QVERIFY(waitForFuture(updater.setFeedUrl(server.url(QStringLiteral("/appcast-linux.xml")).toString())));
        QList<UpdateCheckResult::Outcome> finished;
        // Connected before the check starts, so the signal cannot be missed.
        connect(&updater, &QtAutoUpdater::checkFinished, this,
                [&](const UpdateCheckResult& result) { finished.append(result.outcome); });
        QVERIFY(waitForFuture(updater.checkForUpdates(true)));
        // Retries for a while, so the test does not depend on the signal arriving before the
        // future finishes.
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first(), UpdateCheckResult::Outcome::failed);
        QVERIFY(notifications.shown.isEmpty());
    }

    // A feed address must be https, with plain http accepted on the loopback address only; that
    // exception is what lets the other tests use a local server. "appcast" parses as a relative
    // address without a scheme.
    void feedAndIntervalSettings_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://updates.example.com/appcast-linux.xml" << true;
        QTest::newRow("http on loopback") << "http://127.0.0.1:8080/appcast-linux.xml" << true;
        QTest::newRow("http elsewhere") << "http://updates.example.com/appcast-linux.xml" << false;
        QTest::newRow("file") << "file:///tmp/appcast.xml" << false;
        QTest::newRow("not a URL") << "appcast" << false;
    }
    void feedAndIntervalSettings() {
        QFETCH(QString, url);
        QFETCH(bool, accepted);
        QtAutoUpdater updater(hostKey_->publicPem(), QStringLiteral("1.0.0"), nullptr);
        // A refused address also finishes its future, with an error inside, so the wait succeeds
        // in every row and the error alone tells the two cases apart.
        const auto set = updater.setFeedUrl(url);
        QVERIFY(waitForFuture(set));
        QCOMPARE(!futureError(set), accepted);
        // Checks are started only in the refused rows; the accepted ones would send a request to
        // the address in the row.
        if (!accepted) {
            // Without a feed a check is refused instead of reaching out anywhere.
            QVERIFY(futureError(updater.checkForUpdates(true)));
        }
        // The interval is accepted and kept in every row, whether or not the feed address was.
        QVERIFY(!futureError(updater.setScheduledCheckInterval(86400)));
        QCOMPARE(updater.scheduledInterval(), 86400);
    }
};

CUTLOOM_TEST_MAIN(AutoUpdatePluginTest)
#include "tst_auto_update_plugin.moc"
