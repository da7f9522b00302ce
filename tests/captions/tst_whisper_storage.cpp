// The whisper service's storage hooks on a real database: the project's root folder, none for a
// project that is gone, and the transcript stored as the asset's one row (replaced on a new run).

#include "app/captions/whisper_storage.h"
#include "app/data/project_repository.h"
#include "app/data/transcript_repository.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {
template <class T>
T finished(QFuture<T> future) {
    if (!waitForFuture(future, 10000)) qFatal("future did not finish");
    if constexpr (std::is_void_v<T>) {
        future.waitForFinished();
    } else {
        return future.result();
    }
}

Transcript transcriptOf(const QString& text) {
    Transcript t;
    t.source = TranscriptSource::whisper;
    t.language = QStringLiteral("id");
    t.segments.push_back(TranscriptSegment::fromText(0, 1200, text));
    return t;
}
}  // namespace

class TestWhisperStorage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bindsTheRepositories();
};

void TestWhisperStorage::bindsTheRepositories() {
    TempDir dir;
    AppDatabase database(dir.filePath(QStringLiteral("app.db")));
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    finished(database.run([&database, now](Connection& c) {
        c.insert(database.projects, Project{.id = "p1", .name = "P", .rootPath = "/work/p1", .storageTarget = "local",
                                            .createdAt = now, .updatedAt = now});
    }));
    const auto projects = std::make_shared<ProjectRepository>(&database);
    const auto transcripts = std::make_shared<TranscriptRepository>(&database);
    const MediaAsset asset = finished(projects->addAsset({.localPath = "/work/p1/source/a.mp4",
                                                          .projectId = "p1",
                                                          .sourceRef = "a.mp4",
                                                          .sourceType = "local",
                                                          .title = "A"}));
    const WhisperService::Storage storage = whisperStorage(projects, transcripts);

    QCOMPARE(finished(storage.projectRoot("p1")), std::optional<QString>("/work/p1"));
    QCOMPARE(finished(storage.projectRoot("gone")), std::optional<QString>());

    finished(storage.upsertTranscript(asset.id, transcriptOf("satu dua")));
    finished(storage.upsertTranscript(asset.id, transcriptOf("tiga empat lima")));
    const std::optional<Transcript> stored = finished(transcripts->load(asset.id));
    QVERIFY(stored);
    QCOMPARE(*stored, transcriptOf("tiga empat lima"));
}

CUTLOOM_TEST_MAIN(TestWhisperStorage)
#include "tst_whisper_storage.moc"
