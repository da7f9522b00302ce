#pragma once
// A signed-in Google Drive for suites of the code above the Drive connection (publish run, backups,
// the projects home's restore): the fake Drive of fake_drive_server.h on 127.0.0.1 and a real
// DriveConnection to it with a fixed bearer token and retry waits that end at once (recorded).

#include "app/publish/drive_connection.h"
#include "tests/support/fake_drive_server.h"
#include "tests/support/fake_http_server.h"

#include <QNetworkAccessManager>
#include <memory>

namespace cutloom::test {

class FixedDriveToken : public DriveAuthorization {
public:
    QString token = QStringLiteral("token-1");
    QFuture<QString> accessToken() override { return QtFuture::makeReadyFuture(token); }
};

struct FakeDriveAccount {
    FakeHttpServer http;
    FakeDriveServer drive{&http};
    QNetworkAccessManager nam;
    std::shared_ptr<FixedDriveToken> token = std::make_shared<FixedDriveToken>();
    QList<int> waits;  // the retry waits asked for, in seconds
    std::shared_ptr<DriveConnection> connection;

    explicit FakeDriveAccount(qint64 chunkSize = DriveConnection::kChunkSize) {
        http.listen();
        DriveConnection::Options options;
        options.apiBase = drive.baseUrl();
        options.uploadBase = drive.baseUrl();
        options.transferTimeoutMs = 10000;
        options.chunkSize = chunkSize;
        options.wait = [this](int seconds, CancelTokenPtr) {
            waits << seconds;
            return QtFuture::makeReadyFuture();
        };
        connection = std::make_shared<DriveConnection>(&nam, token, options);
    }

    // The id of the folder `name` inside `parent` ("root": the top of the Drive), or an empty text.
    QString folderNamed(const QString& name, const QString& parent = QStringLiteral("root")) const {
        for (const FakeDriveFile& f : drive.filesNamed(name)) {
            if (f.isFolder() && f.parents.contains(parent) && !f.trashed) return f.id;
        }
        return {};
    }
    // The files (not folders) inside the folder, in creation order.
    QList<FakeDriveFile> filesIn(const QString& folderId) const {
        QList<FakeDriveFile> out;
        for (const FakeDriveFile& f : drive.files()) {
            if (!f.isFolder() && f.parents.contains(folderId) && !f.trashed) out << f;
        }
        return out;
    }
    // How many requests of `method` went to paths starting with `prefix`; with `query`, only those
    // whose query holds it (as "key=value").
    int requestsTo(const QByteArray& method, const QString& prefix, const QString& query = {}) const {
        int n = 0;
        for (const HttpRequest& r : http.requests()) {
            if (r.method == method && r.path.startsWith(prefix) &&
                (query.isEmpty() || r.query.toString(QUrl::FullyDecoded).contains(query))) {
                ++n;
            }
        }
        return n;
    }
};

}  // namespace cutloom::test
