// A stand-in for the generative-language web API on 127.0.0.1, for trying the application by hand
// (point the setting gemini_base_url at the address it prints). It answers
//   GET  /v1beta/models                      a fixed list of models, pageSize / pageToken respected
//   POST /v1beta/models/<id>:generateContent  one candidate: for a reel-picking request (a schema with
//                                            "reels") reels cut from the prompt's timed lines; for
//                                            another request with a response schema the smallest
//                                            JSON value that fits it, else a short text
//   POST /v1beta/models/<id>:countTokens      the words of the request body as totalTokens
// and 403 to any request without an "x-goog-api-key" header, as the real service does.
//
//   fake_gemini_server [--port N] [--models id,id,...]
// Prints "listening http://127.0.0.1:PORT/v1beta" once it listens; runs until killed.

#include "tests/support/fake_http_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>

using cutloom::test::FakeHttpServer;
using cutloom::test::HttpRequest;
using cutloom::test::HttpResponse;

namespace {

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

HttpResponse apiError(int status, const QString& reason, const QString& message) {
    return HttpResponse::json(compact({{"error", QJsonObject{{"code", status}, {"message", message}, {"status", reason}}}}),
                              status);
}

// The smallest value that a (Gemini-style) schema accepts: every property given, arrays empty,
// the first enum value, zero, false.
QJsonValue smallestFitting(const QJsonObject& schema) {
    const QString type = schema.value("type").toString().toUpper();
    if (const QJsonArray values = schema.value("enum").toArray(); !values.isEmpty()) return values.first();
    if (type == "OBJECT") {
        QJsonObject out;
        const QJsonObject properties = schema.value("properties").toObject();
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            out.insert(it.key(), smallestFitting(it.value().toObject()));
        }
        return out;
    }
    if (type == "ARRAY") return QJsonArray();
    if (type == "INTEGER" || type == "NUMBER") return 0;
    if (type == "BOOLEAN") return false;
    return QString();
}

// Reels from the timed lines "[start-end] text" of a reel-picking prompt: each reel hooks on one line
// and takes the next two as clips.
QJsonObject reelsFromPrompt(const QString& prompt) {
    static const QRegularExpression line(QStringLiteral("\\[(\\d+(?:\\.\\d+)?)-(\\d+(?:\\.\\d+)?)\\] ([^\\n]*)"));
    struct Timed {
        double start, end;
        QString text;
    };
    QList<Timed> lines;
    for (auto it = line.globalMatch(prompt); it.hasNext();) {
        const auto m = it.next();
        lines.append({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3)});
    }
    QJsonArray reels;
    for (int i = 0; i + 2 < lines.size() && reels.size() < 3; i += 3) {
        auto span = [](const Timed& t) { return QJsonObject{{"start", t.start}, {"end", t.end}}; };
        reels.append(QJsonObject{{"title", lines[i].text.left(40)},
                                 {"hook_text", lines[i].text.left(30)},
                                 {"hook", span(lines[i])},
                                 {"clips", QJsonArray{span(lines[i + 1]), span(lines[i + 2])}},
                                 {"reason", QStringLiteral("A clear opening and a complete thought.")},
                                 {"viral_score", 90 - 7 * int(reels.size())}});
    }
    return {{"reels", reels}};
}

QString promptOf(const QJsonObject& body) {
    QString prompt;
    for (const QJsonValue& content : body.value("contents").toArray()) {
        for (const QJsonValue& part : content.toObject().value("parts").toArray()) prompt += part.toObject().value("text").toString();
    }
    return prompt;
}

HttpResponse generate(const HttpRequest& request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QJsonObject config = body.value("generationConfig").toObject();
    QString text = QStringLiteral("OK");
    const QJsonObject schema = config.value("responseSchema").toObject();
    if (schema.value("properties").toObject().contains("reels")) {
        text = QString::fromUtf8(QJsonDocument(reelsFromPrompt(promptOf(body))).toJson(QJsonDocument::Compact));
    } else if (config.contains("responseSchema")) {
        const QJsonValue value = smallestFitting(config.value("responseSchema").toObject());
        text = QString::fromUtf8(value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                                                  : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    } else if (config.value("responseMimeType").toString() == "application/json") {
        text = QStringLiteral("{}");
    }
    const QJsonObject candidate{{"content", QJsonObject{{"role", "model"}, {"parts", QJsonArray{QJsonObject{{"text", text}}}}}},
                                {"finishReason", "STOP"}};
    return HttpResponse::json(compact({{"candidates", QJsonArray{candidate}},
                                       {"usageMetadata", QJsonObject{{"promptTokenCount", 12}, {"candidatesTokenCount", 3}}}}));
}

HttpResponse countTokens(const HttpRequest& request) {
    const QString words = QString::fromUtf8(request.body);
    const qsizetype count = words.split(QRegularExpression(QStringLiteral("\\W+")), Qt::SkipEmptyParts).size();
    return HttpResponse::json(compact({{"totalTokens", qint64(count)}}));
}

HttpResponse listModels(const HttpRequest& request, const QStringList& models) {
    bool sized = false;
    const int pageSize = request.query.queryItemValue("pageSize").toInt(&sized);
    const int size = sized && pageSize > 0 ? pageSize : 50;
    const int start = qMax(0, request.query.queryItemValue("pageToken").toInt());
    QJsonArray page;
    for (int i = start; i < models.size() && i < start + size; ++i) {
        page.append(QJsonObject{{"name", "models/" + models[i]}, {"displayName", models[i]}});
    }
    QJsonObject answer{{"models", page}};
    if (start + size < models.size()) answer.insert("nextPageToken", QString::number(start + size));
    return HttpResponse::json(compact(answer));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"port", "The port to listen on (0: a free one).", "N", "0"});
    parser.addOption({"models", "The model ids to list, comma-separated.", "ids",
                      "gemini-2.5-flash,gemini-2.5-pro,gemini-2.5-flash-preview-tts,gemini-2.5-flash-image,"
                      "imagen-4.0-generate-001,veo-3.0-generate-001,text-embedding-004"});
    parser.process(app);
    const QStringList models = parser.value("models").split(',', Qt::SkipEmptyParts);

    FakeHttpServer server;
    server.setFallback([models](const HttpRequest& request) {
        if (!request.path.startsWith(QLatin1String("/v1beta/"))) return HttpResponse::text("not found", 404);
        if (request.header("x-goog-api-key").isEmpty()) {
            return apiError(403, "PERMISSION_DENIED", "Method doesn't allow unregistered callers.");
        }
        if (request.method == "GET" && request.path == QLatin1String("/v1beta/models")) return listModels(request, models);
        if (request.method == "POST" && request.path.endsWith(QLatin1String(":generateContent"))) return generate(request);
        if (request.method == "POST" && request.path.endsWith(QLatin1String(":countTokens"))) return countTokens(request);
        return apiError(404, "NOT_FOUND", "Not found: " + request.path);
    });
    if (!server.listen(quint16(parser.value("port").toUInt()))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%s\n", qPrintable(parser.value("port")));
        return 1;
    }
    std::printf("listening %s\n", qPrintable(server.url("/v1beta").toString()));
    std::fflush(stdout);
    return app.exec();
}
