// A stand-in for Google's sign-in, Google Drive and the vendor's Drive picker page on 127.0.0.1, for
// trying the application by hand. Point the settings at the address it prints:
//   google_auth_url        = <base>/o/oauth2/v2/auth
//   google_token_url       = <base>/token
//   google_drive_base_url  = <base>
//   google_upload_base_url = <base>
//   drive_picker_url       = <base>/drive-picker
// and start the application with GOOGLE_CLIENT_ID / GOOGLE_CLIENT_SECRET set to the values given
// here. The consent page agrees at once (a browser that follows redirects completes the sign-in);
// the picker page answers with a redirect to the application's "/picked" callback that carries the
// Drive's video files (those given with --video, put into the Drive at start).
//
//   fake_google_server [--port N] [--client-id ID] [--client-secret S] [--video PATH]... [--refuse]
//                      [--fail-uploads]
// Prints "listening http://127.0.0.1:PORT" once it listens; runs until killed.

#include "tests/support/fake_drive_server.h"
#include "tests/support/fake_google_oauth.h"
#include "tests/support/fake_http_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>
#include <cstdio>

using namespace cutloom::test;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0: any free one)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption idOption(QStringLiteral("client-id"), QStringLiteral("OAuth client id."),
                                      QStringLiteral("id"),
                                      QStringLiteral("1234567890123-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com"));
    const QCommandLineOption secretOption(QStringLiteral("client-secret"), QStringLiteral("OAuth client secret."),
                                          QStringLiteral("secret"), QStringLiteral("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"));
    const QCommandLineOption videoOption(QStringLiteral("video"), QStringLiteral("A file put into the Drive."),
                                         QStringLiteral("path"));
    const QCommandLineOption refuseOption(QStringLiteral("refuse"), QStringLiteral("The consent page refuses."));
    const QCommandLineOption failUploadsOption(QStringLiteral("fail-uploads"),
                                               QStringLiteral("Every upload start answers 503."));
    parser.addOptions({portOption, idOption, secretOption, videoOption, refuseOption, failUploadsOption});
    parser.process(app);

    FakeHttpServer http;
    FakeDriveServer drive(&http);
    FakeGoogleOAuth oauth(http, parser.value(idOption), parser.value(secretOption));
    oauth.refuseConsent = parser.isSet(refuseOption);
    QStringList tokens;
    oauth.onAccessTokenIssued = [&](const QString& token) {
        tokens.append(token);
        drive.setAcceptedTokens(tokens);
    };
    drive.setKeepContentInMemory(false);
    drive.setRecordBodies(false);

    QJsonArray picked;
    for (const QString& path : parser.values(videoOption)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
            return 1;
        }
        const QString id = drive.addFile(QFileInfo(path).fileName(), QStringLiteral("root"), file.readAll(),
                                         QStringLiteral("video/mp4"));
        picked.append(QJsonObject{{"id", id}, {"name", QFileInfo(path).fileName()}});
    }
    if (parser.isSet(failUploadsOption)) {
        drive.failNext("POST", QStringLiteral("/upload/drive/v3/files"),
                       HttpResponse::json(R"({"error":{"code":503,"message":"Backend Error"}})", 503), 1000000);
    }

    // The vendor's picker page: the user "picks" every video at once.
    http.on("GET", QStringLiteral("/drive-picker"), [&picked](const HttpRequest& request) {
        const QString port = request.query.queryItemValue(QStringLiteral("port"));
        QUrl callback(QStringLiteral("http://127.0.0.1:%1/picked").arg(port));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("state"), request.query.queryItemValue(QStringLiteral("state")));
        query.addQueryItem(QStringLiteral("files"),
                           QString::fromUtf8(QJsonDocument(picked).toJson(QJsonDocument::Compact)));
        callback.setQuery(query);
        HttpResponse answer;
        answer.status = 302;
        answer.headers.append({"location", callback.toEncoded()});
        return answer;
    });

    if (!http.listen(quint16(parser.value(portOption).toUInt()))) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    std::printf("listening %s\n", qPrintable(http.url(QString()).toString()));
    std::fflush(stdout);
    return app.exec();
}
