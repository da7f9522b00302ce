#pragma once
// What the AI suites share: a project row to record generations against, and a Gemini client
// pointed at the stand-in server with retries that do not wait.

#include "app/ai/gemini.h"
#include "app/data/app_database.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"

#include <QDateTime>
#include <QNetworkAccessManager>

namespace cutloom::test {

inline void insertProject(AppDatabase* db, const QString& id, const QString& rootPath) {
    const QDateTime now = QDateTime::currentDateTime();
    const Project p{.id = id, .name = id, .rootPath = rootPath, .storageTarget = "local", .createdAt = now,
                    .updatedAt = now};
    await(db->run([db, p](Connection& c) { c.insert(db->projects, p); }));
}

inline Gemini geminiOn(const FakeHttpServer& server, QNetworkAccessManager* http, const AiModelSet& models) {
    GeminiOptions options;
    options.baseUrl = server.url("/v1beta");
    options.backoff = [](int) { return 1; };
    return Gemini("AIzaTest", models, http, options);
}

}  // namespace cutloom::test
