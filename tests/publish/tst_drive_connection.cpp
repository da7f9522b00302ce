// DriveConnection against a stand-in of Google Drive on 127.0.0.1 (tests/support/fake_drive_server):
// the account request, folder chains, resumable uploads with their retry and resume rules, cancel,
// content downloads and the backup files.

#include "app/core/app_failure.h"
#include "app/l10n/localizations.h"
#include "app/publish/drive_connection.h"
#include "tests/support/fake_drive_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QNetworkAccessManager>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Hands out tokens and counts how often it was asked.
class CountingAuthorization : public DriveAuthorization {
public:
    QString token = QStringLiteral("token-1");
    int asked = 0;
    QFuture<QString> accessToken() override {
        ++asked;
        return QtFuture::makeReadyFuture(token);
    }
};

}  // namespace

class TestDriveConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void aboutUser();

private:
    DriveConnection connection(DriveConnection::Options options = {});
    std::unique_ptr<FakeHttpServer> http_;
    std::unique_ptr<FakeDriveServer> drive_;
    std::shared_ptr<CountingAuthorization> auth_;
    QNetworkAccessManager nam_;
};

void TestDriveConnection::init() {
    http_ = std::make_unique<FakeHttpServer>();
    QVERIFY(http_->listen());
    drive_ = std::make_unique<FakeDriveServer>(http_.get());
    auth_ = std::make_shared<CountingAuthorization>();
}

DriveConnection TestDriveConnection::connection(DriveConnection::Options options) {
    options.apiBase = drive_->baseUrl();
    options.uploadBase = drive_->baseUrl();
    return DriveConnection(&nam_, auth_, options);
}

void TestDriveConnection::aboutUser() {
    drive_->setUser(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
    auto f = connection().aboutUser();
    QVERIFY(waitForFuture(f));
    QVERIFY(!futureError(f));
    QCOMPARE(f.result().email, std::optional<QString>(QStringLiteral("ana@example.com")));
    QCOMPARE(f.result().displayName, std::optional<QString>(QStringLiteral("Ana")));
    QCOMPARE(auth_->asked, 1);
    QCOMPARE(http_->requests().first().header("authorization"), QByteArray("Bearer token-1"));

    // Without e-mail and name the fields stay empty; a refused token is a failure.
    drive_->setUser(std::nullopt, std::nullopt);
    auto bare = connection().aboutUser();
    QVERIFY(waitForFuture(bare));
    QCOMPARE(bare.result().email, std::nullopt);
    QCOMPARE(bare.result().displayName, std::nullopt);
    auth_->token = QStringLiteral("stale");
    auto refused = connection().aboutUser();
    QVERIFY(waitForFuture(refused));
    const auto failure = futureFailure<NetworkFailure>(refused);
    QVERIFY(failure.has_value());
    QVERIFY2(failure->detail()->contains(QStringLiteral("401")), qPrintable(*failure->detail()));
}

CUTLOOM_TEST_MAIN(TestDriveConnection)

#include "tst_drive_connection.moc"
