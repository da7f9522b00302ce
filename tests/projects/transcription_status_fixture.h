#pragma once
// What the next-step card and transcription status suites share: a container over a real database
// in a temporary folder holding project "p", sources added by the test, the whisper model store on
// a folder of the test (its downloads pointed at a local server), and jobs the test holds open on
// the real queue to stand for transcriptions and model downloads in every state.

#include "app/captions/whisper_model_store.h"
#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/data/transcript_repository.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"
#include "app/captions/whisper_providers.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QTest>
#include <memory>
#include <optional>

namespace cutloom::test {

// A job whose body waits until the test ends it; its context reports progress.
struct HeldJob {
    std::shared_ptr<QPromise<void>> promise = std::make_shared<QPromise<void>>();
    std::shared_ptr<std::optional<JobContext>> context = std::make_shared<std::optional<JobContext>>();
    QString id;
    // Sets the progress once the body runs (the job must be running).
    void report(double progress) const {
        QVERIFY(context->has_value());
        (*context)->report(std::nullopt, progress);
    }
    void finish() const {
        if (!promise->future().isFinished()) promise->finish();
    }
};

struct StatusRig {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    QString models;
    QList<HeldJob> held;
    int assets = 0;

    // `modelHost` serves the model downloads (nothing listens on port 9).
    void makeContainer(const QHash<QString, QString>& settings = {},
                       const QString& modelHost = QStringLiteral("http://127.0.0.1:9/")) {
        models = dir->filePath("support/models");
        container = std::make_unique<ProviderContainer>();
        database = std::make_shared<AppDatabase>(dir->filePath("cutloom.sqlite"));
        container->overrideWith(databaseProvider, database);
        container->overrideWith(appPathsProvider,
                                std::make_shared<AppPaths>(AppPaths{dir->filePath("support"), dir->filePath("work")}));
        container->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(settings));
        container->overrideWith(shellSettingsProvider, std::make_shared<ShellSettings>(settings));
        const QString folder = models;
        const QString none = dir->filePath("no-models");
        container->overrideRecipe(whisperModelStoreProvider, [folder, none, modelHost](ProviderRef& ref) {
            WhisperModelStore::Config c;
            c.executableModelsFolder = none;
            c.supportModelsFolder = folder;
            c.workingModelsFolder = none;
            c.client = ref.read(httpClientProvider).get();
            c.baseUrl = modelHost;
            c.headTimeoutMs = c.transferTimeoutMs = 5000;
            return std::make_shared<WhisperModelStore>(c);
        });
        AppDatabase* db = database.get();
        const QString root = dir->mkdir("projects/p");
        await(db->run([db, root](Connection& c) {
            c.insert(db->projects, Project{.id = "p", .name = "P", .rootPath = root, .storageTarget = "local",
                                          .createdAt = QDateTime::fromSecsSinceEpoch(1),
                                          .updatedAt = QDateTime::fromSecsSinceEpoch(1)});
        }));
    }

    Project project() const {
        return Project{.id = "p", .name = "P", .rootPath = dir->filePath("projects/p"), .storageTarget = "local",
                       .createdAt = QDateTime::fromSecsSinceEpoch(1), .updatedAt = QDateTime::fromSecsSinceEpoch(1)};
    }

    // A source of project "p", newer than the ones added before; a duration of 0 is one whose probe
    // has not finished.
    MediaAsset addAsset(const QString& id, qint64 durationMs = 60000, bool hasAudio = true,
                        const QString& localPath = QString()) {
        MediaAsset a{.id = id, .projectId = "p", .sourceType = "local", .sourceRef = "/x/" + id,
                     .title = "Talk " + id.toUpper(),
                     .localPath = localPath.isEmpty() ? dir->filePath(id + ".mp4") : localPath};
        a.durationMs = durationMs;
        a.hasAudio = hasAudio;
        a.createdAt = QDateTime::fromSecsSinceEpoch(10 + assets++);
        AppDatabase* db = database.get();
        await(db->run([db, a](Connection& c) { c.insert(db->mediaAssets, a); }));
        return a;
    }

    void setTranscribed(const QString& assetId) {
        Transcript t;
        t.segments = {TranscriptSegment{0, 1000, {Word{0, 1000, QStringLiteral("Halo"), {}}}}};
        await(TranscriptRepository(database.get()).upsert(assetId, t));
    }

    void addReel() { await(container->read(reelRepositoryProvider)->createReel("p", "Reel 1")); }
    void removeReels() {
        AppDatabase* db = database.get();
        await(db->run([db](Connection& c) { return c.remove(db->reels, std::nullopt); }));
    }

    // A model file that counts as installed (never read: the scripted whisper ignores it).
    void installModel(WhisperModel model) const {
        QDir().mkpath(models);
        QFile f(QDir(models).filePath(whisperModelFileName(model)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(WhisperModelStore::kMinimumModelBytes + 10, 'm'));
    }

    JobQueue& jobs() const { return *container->read(jobQueueProvider); }

    HeldJob hold(JobKind kind, const QString& key, const QString& title = QStringLiteral("held")) {
        HeldJob h;
        auto promise = h.promise;
        auto context = h.context;
        promise->start();
        jobs().enqueue(kind, title, key, [promise, context](JobContext job) {
            *context = job;
            return promise->future();
        });
        h.id = jobs().snapshots().first().id;
        held << h;
        return h;
    }

    // A job of the kind that has already failed when this returns.
    void failJob(JobKind kind, const QString& key) {
        const QFuture<void> done = jobs().enqueue(kind, QStringLiteral("failing"), key, [](JobContext) {
            return QtFuture::makeExceptionalFuture(AppFailure(QStringLiteral("boom")));
        });
        QVERIFY(waitForFuture(done));
    }

    void tearDown() {
        for (const HeldJob& h : held) h.finish();
        held.clear();
        if (container) {
            container->read(jobQueueProvider)->dispose();
            container->dispose();
        }
        container.reset();
        database.reset();
        dir.reset();
    }
};

}  // namespace cutloom::test
