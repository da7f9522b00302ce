#pragma once
// Google and Drive for the suites of the Drive screens, the way the application reaches them: a
// stand-in Google (consent and token endpoints) and Drive on one 127.0.0.1 server, the client id in
// "google-oauth.json" of the application-support folder, the endpoints and the picker page as
// settings, the credentials in the fake secure-storage plug-in, and the desktop's URL launcher as a
// stand-in browser. The browser follows the consent redirect back to the sign-in's listener (or
// stays on the page, or refuses to open), and on the picker page it sends the scripted picked files
// back to the picker's listener. The providers of the container are the application's own.
// Header-only; UI thread.

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/platform/platform_plugins.h"
#include "app/publish/google_auth.h"
#include "tests/support/fake_drive_server.h"
#include "tests/support/fake_google_oauth.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <optional>

namespace cutloom::test {

inline const QString kStandInClientId = QStringLiteral("123456789012-standin0123456789.apps.googleusercontent.com");
inline const QString kStandInSecret = QStringLiteral("GOCSPX-standin-secret-0123456789");
inline const QString kPickerPagePath = QStringLiteral("/drive-picker");

class StandInBrowser : public QObject, public UrlLauncherPlugin {
public:
    enum class Consent { follow, stay, noBrowser };
    Consent consent = Consent::follow;

    // Requests still under way end here, while this browser is whole: nothing they report can
    // reach a half-destroyed browser or a later test.
    ~StandInBrowser() override {
        for (QNetworkReply* reply : http_.findChildren<QNetworkReply*>()) {
            reply->disconnect(this);
            reply->abort();
        }
    }
    // What the picker page sends back: the "files" JSON; none: the user never comes back.
    std::optional<QByteArray> pickedFiles;
    QList<QUrl> launched;
    // The picker page's answer (status and body) once the callback was sent.
    int pickerStatus = 0;
    QByteArray pickerPage;
    QString pickerPath = kPickerPagePath;

    QFuture<bool> launch(const QUrl& url) override {
        launched << url;
        if (consent == Consent::noBrowser) return QtFuture::makeReadyFuture(false);
        if (url.path() == pickerPath) {
            if (pickedFiles) {
                const QByteArray files = *pickedFiles;
                QMetaObject::invokeMethod(this, [this, url, files] { sendPicked(url, files); }, Qt::QueuedConnection);
            }
        } else if (consent == Consent::follow) {
            QMetaObject::invokeMethod(this, [this, url] { follow(url); }, Qt::QueuedConnection);
        }
        return QtFuture::makeReadyFuture(true);
    }
    QUrl lastPicker() const {
        for (qsizetype i = launched.size() - 1; i >= 0; --i) {
            if (launched[i].path() == pickerPath) return launched[i];
        }
        return {};
    }

private:
    void follow(const QUrl& url) {
        get(url, [this](QNetworkReply* reply, const QUrl& at) {
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 302) return;
            get(at.resolved(QUrl::fromEncoded(reply->rawHeader("Location"))), [](QNetworkReply*, const QUrl&) {});
        });
    }
    void sendPicked(const QUrl& page, const QByteArray& files) {
        const QUrlQuery query(page);
        QUrl callback(QStringLiteral("http://127.0.0.1/picked"));
        callback.setPort(query.queryItemValue(QStringLiteral("port")).toInt());
        callback.setQuery(QStringLiteral("state=") + query.queryItemValue(QStringLiteral("state"), QUrl::FullyEncoded) +
                              QStringLiteral("&files=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(files))),
                          QUrl::StrictMode);
        get(callback, [this](QNetworkReply* reply, const QUrl&) {
            pickerStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            pickerPage = reply->readAll();
        });
    }
    void get(const QUrl& url, std::function<void(QNetworkReply*, const QUrl&)> then) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(5000);
        QNetworkReply* reply = http_.get(request);
        connect(reply, &QNetworkReply::finished, this, [reply, url, then] {
            reply->deleteLater();
            then(reply, url);
        });
    }
    QNetworkAccessManager http_;
};

struct GoogleDriveStandIn {
    TempDir dir;
    FakeHttpServer server;
    std::unique_ptr<FakeGoogleOAuth> google;
    std::unique_ptr<FakeDriveServer> drive;
    FakeSecureStorage storage;
    StandInBrowser browser;
    PluginRegistry plugins;
    QStringList accepted{QStringLiteral("token-1")};

    GoogleDriveStandIn() {
        server.listen();
        google = std::make_unique<FakeGoogleOAuth>(server, kStandInClientId, kStandInSecret);
        drive = std::make_unique<FakeDriveServer>(&server);
        // Drive lets in every token the stand-in Google hands out.
        google->onAccessTokenIssued = [this](const QString& token) {
            accepted << token;
            drive->setAcceptedTokens(accepted);
        };
        plugins.registerPlugin(QString::fromLatin1(plugin::secureStorage), static_cast<SecureStoragePlugin*>(&storage));
        plugins.registerPlugin(QString::fromLatin1(plugin::urlLauncher), static_cast<UrlLauncherPlugin*>(&browser));
        setPlatformPlugins(&plugins);
    }
    ~GoogleDriveStandIn() { setPlatformPlugins(nullptr); }

    // The client id file (none: the installation has no client id), the endpoints and picker page.
    QString supportDir(bool withClient = true, const QString& clientId = kStandInClientId) {
        const QString support = dir.mkdir(QStringLiteral("support"));
        const QString file = QDir(support).filePath(QStringLiteral("google-oauth.json"));
        QFile::remove(file);
        if (withClient) {
            dir.writeFile(QStringLiteral("support/google-oauth.json"),
                          QStringLiteral(R"({"client_id": "%1", "client_secret": "%2"})").arg(clientId, kStandInSecret).toUtf8());
        }
        return support;
    }
    QHash<QString, QString> settings() const {
        return {{QStringLiteral("google_auth_url"), google->consentUrl().toString()},
                {QStringLiteral("google_token_url"), google->tokenUrl().toString()},
                {QStringLiteral("google_drive_base_url"), drive->baseUrl().toString()},
                {QStringLiteral("google_upload_base_url"), drive->baseUrl().toString()},
                {QStringLiteral("drive_picker_url"), server.url(kPickerPagePath).toString()}};
    }
    // The application's providers over this stand-in, with `extra` settings.
    void install(ProviderContainer& container, QHash<QString, QString> extra = {}, bool withClient = true,
                 const QString& clientId = kStandInClientId) {
        const QString support = supportDir(withClient, clientId);
        container.overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{support, dir.mkdir(QStringLiteral("work"))}));
        QHash<QString, QString> map = settings();
        for (auto it = extra.begin(); it != extra.end(); ++it) map.insert(it.key(), it.value());
        container.overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(map));
        container.overrideWith(shellSettingsProvider, std::make_shared<ShellSettings>(map));
    }
    // Credentials of an earlier sign-in in the secure storage (the refresh token known to Google).
    void storeSignedIn(const QString& access = QStringLiteral("token-1"), const QString& refresh = QStringLiteral("refresh-1")) {
        google->addRefreshToken(refresh);
        GoogleCredentials c;
        c.accessToken = access;
        c.expiry = QDateTime::currentDateTimeUtc().addSecs(3600);
        c.refreshToken = refresh;
        c.scopes = {QString::fromLatin1(kDriveFileScope)};
        storage.values.insert(QString::fromLatin1(kGoogleCredentialsKey), credentialsToJson(c));
    }
    bool signedIn() const { return storage.values.contains(QString::fromLatin1(kGoogleCredentialsKey)); }
};

}  // namespace cutloom::test
