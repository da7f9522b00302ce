// The whisper service's storage hooks on a real database: the project's root folder, none for a
// project that is gone, and the transcript stored as the asset's one row (replaced on a new run).

#include "app/captions/subtitle_files.h"
#include "app/captions/whisper_cli.h"
#include "app/captions/whisper_storage.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_locator.h"
#include "app/data/project_repository.h"
#include "app/data/transcript_repository.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QEventLoop>
#include <QFutureWatcher>
#include <ctime>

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
// The processor time this thread has used, in nanoseconds: what it did, however busy the machine.
qint64 threadCpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Waits in the event loop, asleep between events (no polling that would cost this thread time).
template <class T>
bool sleepUntilFinished(const QFuture<T>& future) {
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
    return future.isFinished();
}
}  // namespace

class TestWhisperStorage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bindsTheRepositories();
    void largeImportIsWrittenOutOffTheUiThread_data();
    void largeImportIsWrittenOutOffTheUiThread();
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

    finished(storage.upsertTranscript(asset.id, std::make_shared<const Transcript>(transcriptOf("satu dua"))));
    finished(storage.upsertTranscript(asset.id, std::make_shared<const Transcript>(transcriptOf("tiga empat lima"))));
    const std::optional<Transcript> stored = finished(transcripts->load(asset.id));
    QVERIFY(stored);
    QCOMPARE(*stored, transcriptOf("tiga empat lima"));
}

// A subtitle file of 200,000 cues, imported through the service into the real repository: the UI
// thread only hands the transcript on. The work it does meanwhile is measured against the work of
// writing the same transcript out as JSON once on this thread: under half of that, where a copy
// and the writing out on the UI thread cost more. (Processor time of the thread, not time on a
// clock: a loaded machine slows both alike.)
void TestWhisperStorage::largeImportIsWrittenOutOffTheUiThread_data() {
    QTest::addColumn<bool>("downloaded");  // the asset's own subtitle, or a file the user chose
    QTest::newRow("a chosen file") << false;
    QTest::newRow("the downloaded subtitle") << true;
}

void TestWhisperStorage::largeImportIsWrittenOutOffTheUiThread() {
    QFETCH(bool, downloaded);
    TempDir dir;
    QByteArray srt;
    constexpr int kCues = 200000;
    srt.reserve(kCues * 48);
    for (int i = 0; i < kCues; ++i) {
        const qint64 ms = qint64(i) * 2000;
        const auto stamp = [](qint64 t) {
            return QStringLiteral("%1:%2:%3,%4")
                .arg(t / 3600000, 2, 10, QLatin1Char('0'))
                .arg(t / 60000 % 60, 2, 10, QLatin1Char('0'))
                .arg(t / 1000 % 60, 2, 10, QLatin1Char('0'))
                .arg(t % 1000, 3, 10, QLatin1Char('0'))
                .toLatin1();
        };
        srt += QByteArray::number(i + 1) + '\n' + stamp(ms) + " --> " + stamp(ms + 1500) + "\nkata ke " +
               QByteArray::number(i) + " di sini\n\n";
    }
    const QString path = dir.writeFile(QStringLiteral("talk.srt"), srt);

    auto database = std::make_shared<AppDatabase>(dir.filePath(QStringLiteral("cutloom.sqlite")));
    auto projects = std::make_shared<ProjectRepository>(database.get());
    auto transcripts = std::make_shared<TranscriptRepository>(database.get());
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    finished(database->run([&database, now](Connection& c) {
        c.insert(database->projects, Project{.id = "p1", .name = "P", .rootPath = "/work/p1", .storageTarget = "local",
                                             .createdAt = now, .updatedAt = now});
    }));
    MediaAsset asset = finished(projects->addAsset(
        {.localPath = "/work/p1/source/a.mp4", .projectId = "p1", .sourceRef = "a.mp4", .sourceType = "local", .title = "A"}));
    if (downloaded) asset.subtitlePath = path;
    const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString()));
    WhisperModelStore::Config config;
    config.executableModelsFolder = dir.filePath(QStringLiteral("none-1"));
    config.supportModelsFolder = dir.filePath(QStringLiteral("none-2"));
    config.workingModelsFolder = dir.filePath(QStringLiteral("none-3"));
    JobQueue queue;
    const WhisperService service(ProcessPriority::normal, whisperStorage(projects, transcripts),
                                 std::make_shared<FfmpegService>(locator), std::make_shared<WhisperCli>(locator),
                                 std::make_shared<WhisperModelStore>(config), &queue);

    // The reference: this thread writing the transcript out once.
    const Transcript parsed = parseSubtitleFile(path, readSubtitleFileBytes(path), TranscriptSource::imported);
    QCOMPARE(parsed.segments.size(), std::size_t(kCues));
    const qint64 writeStart = threadCpuNs();
    const QByteArray written = parsed.toJsonUtf8();
    const qint64 writeCost = threadCpuNs() - writeStart;
    QVERIFY(written.size() > kCues * 20);

    const qint64 importStart = threadCpuNs();
    QFuture<Transcript> import = downloaded ? service.importSourceSubtitle(asset) : service.importSubtitleFile(asset, path);
    QVERIFY(sleepUntilFinished(import));
    const qint64 importCost = threadCpuNs() - importStart;
    QVERIFY2(importCost < writeCost / 2,
             qPrintable(QStringLiteral("the UI thread worked %1 ms during the import; writing the transcript out costs %2 ms")
                            .arg(importCost / 1000000)
                            .arg(writeCost / 1000000)));
    QCOMPARE(import.result().segments.size(), std::size_t(kCues));
    const std::optional<Transcript> stored = finished(transcripts->load(asset.id));
    QVERIFY(stored);
    QCOMPARE(stored->segments.size(), std::size_t(kCues));
    QCOMPARE(stored->segments.back().text(), QStringLiteral("kata ke %1 di sini").arg(kCues - 1));
}

CUTLOOM_TEST_MAIN(TestWhisperStorage)
#include "tst_whisper_storage.moc"
