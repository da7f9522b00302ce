// The providers of media import and what it is built from: the service over a temporary database
// and the container's job queue, the encoder order following the probe and `video_encoder`, the
// rebuild on `auto_proxy`, the wait for the capability probe, and the automatic transcription hook
// with and without an installed model.

#include "app/data/app_database.h"
#include "app/data/data_providers.h"
#include "app/data/settings_repository.h"
#include "app/shell/providers.h"
#include "app/data/shell_settings.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"
#include "app/captions/whisper_providers.h"
#include "app/sources/source_providers.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Stands in for a probe answer in which only the hardware encoder list is filled in and the other
// fields keep their defaults. The order of the list matters, because the tests expect it back in
// the encoder order.
FfmpegCapabilities withEncoders(QList<VideoEncoder> encoders) {
    FfmpegCapabilities c;
    c.hardwareEncoders = std::move(encoders);
    return c;
}
}  // namespace

// Drives the real providers through a container whose paths, database, starting settings,
// capability probe and model folder are replaced by test values. Each test calls makeContainer
// first, since that fills the shared fields, then reads providers and looks at the config of the
// service it gets or at the job queue. The probe stays unanswered until a test calls setResult or
// finishes the pending promise, so the state before and after the answer can both be checked.
// Settings changed through the settings provider show whether the next read gives the same service
// instance or a new one.
class TestMediaImportProvider : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before each test and each data row, so no database or model file carries
    // over. The container is not built here because its starting settings differ from test to
    // test.
    void init();
    // Runs after each test, also after a failed one, so it must cope with a container that was
    // never built.
    void cleanup();

    void buildsOverTheDatabase();
    void encoderOrder_data();
    void encoderOrder();
    void autoProxyChangeRebuilds();
    void newProbeAnswerRebuildsOnlyWhenOrderChanges();
    void fetchEncoderOrderWaitsForProbe();
    void hookWithoutInstalledModelDoesNothing();
    void hookWithInstalledModelQueuesTranscription();

private:
    void makeContainer(const SettingsMap& stored = {});
    std::unique_ptr<TempDir> dir_;
    std::shared_ptr<AppDatabase> db_;
    std::unique_ptr<ProviderContainer> container_;
    std::shared_ptr<FfmpegCapabilitiesState> caps_;
    // The open promise behind the probe. The probe function holds a second reference, so resetting
    // this field alone does not end it.
    std::shared_ptr<QPromise<FfmpegCapabilities>> pendingProbe_;
    QString modelsDir_;
};

void TestMediaImportProvider::init() {
    dir_ = std::make_unique<TempDir>();
    modelsDir_ = dir_->mkdir("models");
}

void TestMediaImportProvider::cleanup() {
    // Teardown runs from user to used: the container goes before the database its providers work
    // on, and the temporary folder goes last because the database file lies in it.
    if (container_) container_->dispose();
    container_.reset();
    caps_.reset();
    pendingProbe_.reset();
    db_.reset();
    dir_.reset();
}

// Must run before anything is read from the container, as it sets all the overrides. The stored
// settings are written to the database and then loaded again, so they reach the providers in the
// form the repository gives back, not as the map passed in.
void TestMediaImportProvider::makeContainer(const SettingsMap& stored) {
    db_ = std::make_shared<AppDatabase>(dir_->filePath("cutloom.sqlite"));
    SettingsRepository repo(db_.get());
    // Each write is awaited, so loadAll below finds all of them.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) await(repo.put(it.key(), it.value()));
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    container_->overrideWith(databaseProvider, db_);
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(await(repo.loadAll())));
    // The probe answers only when the test says so.
    pendingProbe_ = std::make_shared<QPromise<FfmpegCapabilities>>();
    // Marks the future as running. Without a result or a finish it stays unfinished, which is how
    // a probe still at work looks to the providers.
    pendingProbe_->start();
    // The lambda takes its own shared copy instead of the fixture, so the promise lives as long as
    // the probe function may be called.
    auto pending = pendingProbe_;
    caps_ = std::make_shared<FfmpegCapabilitiesState>([pending] { return pending->future(); });
    container_->overrideWith(ffmpegCapabilitiesProvider, caps_);
    const QString models = modelsDir_;
    container_->overrideRecipe(whisperModelStoreProvider, [models](ProviderRef&) {
        WhisperModelStore::Config c;
        c.supportModelsFolder = models;
        // A loopback address keeps a model download, should one be started, from leaving the
        // machine.
        c.baseUrl = QStringLiteral("http://127.0.0.1:9/");
        return std::make_shared<WhisperModelStore>(c);
    });
}

// Checks the wiring first, then that an import really reaches the same database and queue that the
// container hands out.
void TestMediaImportProvider::buildsOverTheDatabase() {
    makeContainer();
    // Gives the answer directly and leaves the pending promise open, so the encoder order is known
    // before the service is first built.
    caps_->setResult(withEncoders({VideoEncoder::x264}));
    auto import = container_->read(mediaImportProvider);
    // Compares addresses: an equal but separate queue would not do, because jobs would then be
    // missing from the one the rest of the container reads.
    QCOMPARE(import->config().jobs.data(), container_->read(jobQueueProvider).get());
    QCOMPARE(import->config().encoderOrder, QList<VideoEncoder>{VideoEncoder::x264});
    // No setting was stored, so this is the default: automatic proxies are on.
    QVERIFY(import->config().autoProxy);
    QVERIFY(import->config().fetchEncoderOrder);
    QVERIFY(import->config().autoTranscribeHook);

    // The service writes to the container's database: an import in place adds the row at once.
    const QDateTime now = QDateTime::currentDateTime();
    const Project project{.id = "p1", .name = "P", .rootPath = dir_->filePath("project"), .storageTarget = "local",
                          .createdAt = now, .updatedAt = now};
    AppDatabase* db = db_.get();
    // The project row is written straight to the database. The lambda takes copies of the pointer
    // and the project and so does not depend on the fixture.
    await(db->run([db, project](Connection& c) { c.insert(db->projects, project); }));
    const QString missing = dir_->filePath("gone.mp4");
    // Of the two paths only the mp4 comes back. The text file is left out, while a video that does
    // not exist on disk still gets its row.
    const QList<MediaAsset> added = await(import->importLocalMediaFiles(project, {missing, dir_->filePath("notes.txt")}, false));
    QCOMPARE(added.size(), 1);
    const QList<MediaAsset> stored = await(container_->read(projectRepositoryProvider)->assetsOf("p1"));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().localPath, missing);
    // Its analyze job went to the container's queue (and fails there: the file does not exist).
    auto queue = container_->read(jobQueueProvider);
    // The size test comes first, so first() is not called on an empty list. Waiting until the job
    // is no longer active also keeps cleanup from starting while it runs.
    QVERIFY(waitUntil([&] {
        const auto all = queue->snapshots();
        return all.size() == 1 && all.first().kind == JobKind::analyze && !isJobActive(all.first());
    }));
}

// An empty `stored` means no setting at all. In the last row the probe gives qsv, x264 and the
// choice is x264, so it moves to the front and is not listed twice: x264, qsv.
void TestMediaImportProvider::encoderOrder_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("probed");
    QTest::addColumn<QList<VideoEncoder>>("order");
    const QList<VideoEncoder> none;
    QTest::newRow("probe running, no choice") << QString() << false << none;
    QTest::newRow("probe running, chosen leads") << "h264_nvenc" << false << QList<VideoEncoder>{VideoEncoder::nvenc};
    QTest::newRow("probe list") << QString() << true << QList<VideoEncoder>{VideoEncoder::qsv, VideoEncoder::x264};
    QTest::newRow("chosen first") << "libx264" << true << QList<VideoEncoder>{VideoEncoder::x264, VideoEncoder::qsv};
}
void TestMediaImportProvider::encoderOrder() {
    QFETCH(QString, stored);
    QFETCH(bool, probed);
    QFETCH(QList<VideoEncoder>, order);
    SettingsMap settings;
    if (!stored.isEmpty()) settings.insert("video_encoder", stored);
    makeContainer(settings);
    if (probed) caps_->setResult(withEncoders({VideoEncoder::qsv, VideoEncoder::x264}));
    // Checked at both ends: the order provider itself and the copy that went into the service's
    // config.
    QCOMPARE(*container_->read(encoderOrderProvider), order);
    QCOMPARE(container_->read(mediaImportProvider)->config().encoderOrder, order);
}

// Services are told apart by address. That works because `first` and `second` are still held, so a
// new instance cannot land on a freed address.
void TestMediaImportProvider::autoProxyChangeRebuilds() {
    makeContainer();
    auto settings = container_->read(shellSettingsProvider);
    auto first = container_->read(mediaImportProvider);
    QVERIFY(first->config().autoProxy);

    // Another setting leaves the service alone.
    await(settings->set("copy_imports", QString("false")));
    QCOMPARE(container_->read(mediaImportProvider).get(), first.get());

    await(settings->set("auto_proxy", QString("false")));
    auto second = container_->read(mediaImportProvider);
    QVERIFY(second.get() != first.get());
    QVERIFY(!second->config().autoProxy);
    QVERIFY(first->config().autoProxy);  // a holder of the old instance keeps its values

    // A change of the chosen encoder rebuilds it too, with the new order.
    await(settings->set("video_encoder", QString("h264_qsv")));
    auto third = container_->read(mediaImportProvider);
    QVERIFY(third.get() != second.get());
    // The probe has not answered in this test, so the chosen encoder is the whole list.
    QCOMPARE(third->config().encoderOrder, QList<VideoEncoder>{VideoEncoder::qsv});
}

void TestMediaImportProvider::newProbeAnswerRebuildsOnlyWhenOrderChanges() {
    makeContainer();
    caps_->setResult(withEncoders({VideoEncoder::x264}));
    auto first = container_->read(mediaImportProvider);
    // A new answer with an equal list: the order stays the same by value, so the service must not
    // be replaced.
    caps_->setResult(withEncoders({VideoEncoder::x264}));
    QCOMPARE(container_->read(mediaImportProvider).get(), first.get());
    caps_->setResult(withEncoders({VideoEncoder::amf, VideoEncoder::x264}));
    auto second = container_->read(mediaImportProvider);
    QVERIFY(second.get() != first.get());
    QCOMPARE(second->config().encoderOrder, (QList<VideoEncoder>{VideoEncoder::amf, VideoEncoder::x264}));
}

// Both calls go through the instance read before the probe answered, so its function must give the
// current answer and not the order it was built with.
void TestMediaImportProvider::fetchEncoderOrderWaitsForProbe() {
    makeContainer({{"video_encoder", "h264_amf"}});
    auto import = container_->read(mediaImportProvider);
    auto order = import->config().fetchEncoderOrder();
    // Gives queued continuations a chance to run, so an unfinished future means it is really
    // waiting.
    QCoreApplication::processEvents();
    QVERIFY(!order.isFinished());
    pendingProbe_->addResult(withEncoders({VideoEncoder::nvenc, VideoEncoder::amf}));
    pendingProbe_->finish();
    // Called once the promise is finished, so a probe started here gets a future that already
    // holds its answer.
    caps_->reprobe();
    // Checked before result(), which would block on a future that never finishes.
    QVERIFY(waitForFuture(order));
    QCOMPARE(order.result(), (QList<VideoEncoder>{VideoEncoder::amf, VideoEncoder::nvenc}));

    // Once the probe has answered, the answer is there at once.
    auto again = import->config().fetchEncoderOrder();
    QVERIFY(again.isFinished());
    QCOMPARE(again.result(), (QList<VideoEncoder>{VideoEncoder::amf, VideoEncoder::nvenc}));
}

void TestMediaImportProvider::hookWithoutInstalledModelDoesNothing() {
    makeContainer({{"whisper_model", "small"}});
    // A file too small to be a model does not count as installed.
    QFile stub(QDir(modelsDir_).filePath(whisperModelFileName(WhisperModel::small)));
    QVERIFY(stub.open(QIODevice::WriteOnly));
    stub.write("not a model");
    // QFile buffers its writes, so the file must be closed before its size on disk can be relied
    // on.
    stub.close();
    auto import = container_->read(mediaImportProvider);
    import->config().autoTranscribeHook(MediaAsset{.id = "a1", .projectId = "p1", .title = "Clip"});
    QCoreApplication::processEvents();
    QVERIFY(container_->read(jobQueueProvider)->snapshots().isEmpty());
}

void TestMediaImportProvider::hookWithInstalledModelQueuesTranscription() {
    // The stored choice is not installed; the installed one is picked instead.
    makeContainer({{"whisper_model", "small"}, {"whisper_language", "en"}});
    QFile model(QDir(modelsDir_).filePath(whisperModelFileName(WhisperModel::medium)));
    QVERIFY(model.open(QIODevice::WriteOnly));
    // Ten bytes over the minimum and filled with one letter: size is enough for the hook to take
    // the file as installed, whatever its content.
    model.write(QByteArray(WhisperModelStore::kMinimumModelBytes + 10, 'm'));
    model.close();
    auto import = container_->read(mediaImportProvider);
    import->config().autoTranscribeHook(MediaAsset{.id = "a1", .projectId = "p1", .title = "Clip"});
    // Read with no event loop turn in between, so the job must already be queued when the hook
    // returns.
    const QList<JobSnapshot> jobs = container_->read(jobQueueProvider)->snapshots();
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs.first().kind, JobKind::transcribe);
    QCOMPARE(jobs.first().referenceKey, QString("a1"));
    // The title is where the picked model shows: medium, although small is stored.
    QVERIFY2(jobs.first().title.contains(label(WhisperModel::medium)), qPrintable(jobs.first().title));
}

CUTLOOM_TEST_MAIN(TestMediaImportProvider)
#include "tst_media_import_provider.moc"
