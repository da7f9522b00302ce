#pragma once
// What the AI panel suites share: a container over a real database in a temporary folder with one
// project "p", AI access that is either refused or allowed with a client pointed at a stand-in of
// the API on 127.0.0.1, and a page-like window (language scope, notice area) to show a panel in.

#include "app/ai/ai_access.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/tools/job_queue.h"
#include "app/ui/dialogs.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_host.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <memory>

namespace cutloom::test {

struct AiPanelFixture {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<FakeHttpServer> server = std::make_unique<FakeHttpServer>();
    std::unique_ptr<QNetworkAccessManager> http = std::make_unique<QNetworkAccessManager>();
    std::unique_ptr<ViewHost> host;
    Project project;

    // `refusal` set: access is refused with that reason. `pollMs`: the wait between video polls.
    bool start(const std::optional<QString>& refusal = std::nullopt, int pollMs = 1) {
        if (!server->listen()) return false;
        database = std::make_shared<AppDatabase>(dir->filePath("cutloom.sqlite"));
        container = std::make_unique<ProviderContainer>();
        container->overrideWith(databaseProvider, database);
        container->overrideWith(appPathsProvider,
                                std::make_shared<AppPaths>(AppPaths{dir->filePath("support"), dir->filePath("work")}));
        const QHash<QString, QString> settings;
        container->overrideWith(initialSettingsProvider, std::make_shared<QHash<QString, QString>>(settings));
        container->overrideWith(shellSettingsProvider, std::make_shared<ShellSettings>(settings));
        AiAccess access;
        if (refusal) {
            access.reason = refusal;
        } else {
            AiModelSet models;
            models.text = "text-model";
            models.image = "image-model";
            models.video = "veo-model";
            GeminiOptions options = geminiOn(*server, http.get(), models).options();
            options.videoPollIntervalMs = pollMs;
            access.allowed = true;
            access.client = std::make_shared<const Gemini>("AIzaTest", models, http.get(), options);
        }
        container->overrideWith(aiAccessProvider,
                                std::make_shared<AiAccessState>(QtFuture::makeReadyFuture(access)));
        const QString root = dir->mkdir("projects/p");
        const QDateTime t = QDateTime::fromSecsSinceEpoch(1);
        project = Project{.id = "p", .name = "P", .rootPath = root, .storageTarget = "local", .createdAt = t,
                          .updatedAt = t};
        AppDatabase* db = database.get();
        const Project p = project;
        await(db->run([db, p](Connection& c) { c.insert(db->projects, p); }));
        return true;
    }

    // Shows `panel` in a fresh window (which takes it) in the language `locale`.
    template <class W>
    W* show(W* panel, int width = 760, const QString& locale = QStringLiteral("en")) {
        host = std::make_unique<ViewHost>(locale, width);
        host->add(panel);
        host->root.resize(width, 720);
        host->root.show();
        return QTest::qWaitForWindowExposed(&host->root) ? panel : nullptr;
    }

    // The notice shown now, or null.
    QLabel* notice() const {
        SnackHost* snacks = host ? SnackHost::find(host->column->parentWidget()) : nullptr;
        return snacks ? snacks->current() : nullptr;
    }
    bool noticeIs(const QString& text, bool error) const {
        QLabel* n = notice();
        return n && n->text() == text && n->property("error").toBool() == error;
    }

    void stop() {
        host.reset();
        if (container) {
            container->read(jobQueueProvider)->dispose();
            container->dispose();
        }
        container.reset();
        database.reset();
        http.reset();
        server.reset();
        dir.reset();
    }
};

}  // namespace cutloom::test
