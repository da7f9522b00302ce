// The render run over the container's real providers and a temporary database: a stored reel through
// the job queue and the real FFmpeg, checked with ffprobe and by its row; an autoFace reel through the
// real facetrack program; the encoder and attempt order with a stand-in FFmpeg; cancel; output that
// exits well but is cut short; low disk space; two renders of one reel at once; a render process
// killed mid-run (its FFmpeg ends with it), the clean-up at the next start, which shows the render
// as stopped and leaves alone what a still-running writer holds, and a second render and an
// export still waiting behind it when it was killed as stopped too; missing and unreadable sources;
// a stored LUT that is gone or does not read; and a failed render's row read after a change of
// language.

#include "tests/render/render_run_fixture.h"
#include "tests/support/bidi_probe.h"
#include "tests/support/language_probe.h"
#include "tests/support/screen_checks.h"
#include "tests/support/view_host.h"

#include "app/l10n/catalogue_texts.h"
#include "app/core/bidi_text.h"
#include "app/publish/export_job_records.h"
#include "app/publish/exports_repository.h"
#include "app/publish/publish_service.h"
#include "app/tools/job_views.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <csignal>

using namespace cutloom;
using namespace cutloom::test;

Q_DECLARE_METATYPE(cutloom::ReframeMode)

class TestRenderRun : public RenderRunFixture {
    Q_OBJECT
private Q_SLOTS:
    void init() { start(); }
    void cleanup() { finish(); }

    void storedReelRendersThroughTheQueue();
    void autoFaceReelRunsTheTracker();
    void progressInTheInterfaceLanguage_data();
    void progressInTheInterfaceLanguage();
    void attempts_data();
    void attempts();
    void cancelLeavesNothing();
    void lowDiskSpace_data();
    void lowDiskSpace();
    void storedLutThatWentBad_data();
    void storedLutThatWentBad();
    void deletedProjectWritesNothing();
    void givenDocumentLeavesTheRow();
    void editDuringTheRenderLeavesTheReelChanged();
    void blockingIssueStopsTheRender();
    void twoRendersOfOneReelAtOnce();
    void killedRenderIsCleanedUpAtNextStart();
    void queuedWorkOfKilledRunShowsAsStopped();
    void renderInChildProcess();
    void writerStillRunningKeepsItsOutput();
    void failingRenderNamesTheCause_data();
    void failingRenderNamesTheCause();
    void failureFollowsTheLanguage_data();
    void failureFollowsTheLanguage();
    void goneReversedCopyReversesInTheRender();

private:
    // The options of the render that the child process runs and that is killed.
    static RenderOptions childOptions(const QString& home);
    // The second render and the export the child queues behind its first render when asked to.
    static RenderOptions secondChildOptions(const QString& home);
    static ExportRequest childExport(const QString& home);
    // Starts renderInChildProcess on `draft` (with the queued render and export when `queued`), waits
    // until its FFmpeg writes the part and kills the child; gives the part, its FFmpeg ended.
    QString killChildWhileItRenders(const ReelDraft& draft, bool queued);
};

void TestRenderRun::storedReelRendersThroughTheQueue() {
    makeContainer();
    const ReelDraft draft = storeReel();
    RenderOptions options;
    options.quality = RenderQuality::draft;
    const QFuture<void> completion = service()->enqueueRender(draft, options);
    QVERIFY(waitForFuture(completion, 120000));
    const JobSnapshot job = container_->read(jobQueueProvider)->snapshotsFor(draft.id).first();
    QVERIFY2(job.status == JobStatus::done, qPrintable(job.error.value_or(QString())));
    // The encoder's name one run of its own: in Arabic its brackets stay round "software".
    QCOMPARE(job.message, std::optional<QString>(defaultLocalizations()->renderDoneWithEncoder(isolated("x264 (software)"))));
    const QString path = job.result.toString();
    QCOMPARE(QFileInfo(path).path(), rendersDir());
    // The name comes from the title (without its "#") and the time of the render.
    QVERIFY2(QFileInfo(path).fileName().startsWith(QStringLiteral("Best bits_")), qPrintable(path));

    const auto probe = probeFile(path);
    QVERIFY(probe);
    const ProbeStream* video = probe->firstOf(QStringLiteral("video"));
    QVERIFY(video);
    QCOMPARE(video->width, 1080);
    QCOMPARE(video->height, 1920);
    QVERIFY(probe->hasAudio());
    QVERIFY2(std::abs(probe->durationSeconds - 1.0) <= 1.0 / 30 + 1e-6, qPrintable(QString::number(probe->durationSeconds)));

    const std::optional<ReelRow> row = await(ReelRepository(db_.get()).findReel(draft.id));
    QVERIFY(row);
    QCOMPARE(row->status, QStringLiteral("rendered"));
    QCOMPARE(row->lastRenderPath, std::optional<QString>(path));
    QCOMPARE(QDir(rendersDir()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
    verifyNoRunLeftovers(rendersDir());
}

void TestRenderRun::progressInTheInterfaceLanguage_data() {
    QTest::addColumn<QString>("language");
    for (const char* language : {"ar", "en", "zh"}) QTest::newRow(language) << QString::fromLatin1(language);
}

void TestRenderRun::progressInTheInterfaceLanguage() {
    // The progress line of the running render reads in the interface's language.
    QFETCH(QString, language);
    setDefaultLocalizations(lookupAppLocalizations(language));
    makeContainer();
    const ReelDraft draft = storeReel();
    RenderOptions options;
    options.resolution = OutputResolution::r720;
    options.quality = RenderQuality::draft;
    QStringList messages;
    const std::optional<QString> path =
        await(service()->renderReel(
                  draft, {},
                  [&messages](double, const CatalogueText& text) { messages << currentText(text); }, options),
              120000);
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id")));
    QVERIFY(path);
    QVERIFY(!messages.isEmpty());
    const auto texts = lookupAppLocalizations(language);
    QCOMPARE(withoutIsolates(messages.first()), texts->renderEncodingProgress(QStringLiteral("x264 (software)")));
    // Cut inside the encoder's name as a narrow row cuts it, the name still reads in order in a
    // page of the language's direction, the ellipsis after it.
    const QString cut = messages.first().left(messages.first().indexOf(QStringLiteral("software")) + 8) + QChar(0x2026);
    const Qt::LayoutDirection direction = language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
    QVERIFY2(standsLeftOf(cut, QStringLiteral("x264"), QStringLiteral("software"), direction), qPrintable(cut));
    QVERIFY2(standsLeftOf(cut, QStringLiteral("software"), QString(QChar(0x2026)), direction), qPrintable(cut));
}

void TestRenderRun::autoFaceReelRunsTheTracker() {
    makeContainer();
    const ReelDraft draft = storeReel(ReframeMode::autoFace);
    RenderOptions options;
    options.resolution = OutputResolution::r720;
    options.quality = RenderQuality::draft;
    const std::optional<QString> path = await(service()->renderReel(draft, {}, {}, options), 120000);
    QVERIFY(path);
    // The track the program produced for the segment is now in the cache.
    QVERIFY2(QFileInfo::exists(QDir(cacheDir()).filePath(kAssetId + QStringLiteral("_face_v1_0_1000.json"))),
             qPrintable(filesUnder(cacheDir()).join(", ")));
    const auto probe = probeFile(*path);
    QVERIFY(probe && probe->firstOf(QStringLiteral("video")));
    QCOMPARE(probe->firstOf(QStringLiteral("video"))->width, 720);
    QCOMPARE(probe->firstOf(QStringLiteral("video"))->height, 1280);
}

void TestRenderRun::attempts_data() {
    QTest::addColumn<QList<VideoEncoder>>("encoders");
    QTest::addColumn<bool>("eco");
    QTest::addColumn<QString>("body");  // the stand-in's behaviour after it logged its call
    QTest::addColumn<int>("renders");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("logged");
    QTest::addColumn<QString>("reason");  // what the failure's message names as the cause
    const QString real = QStringLiteral("exec '%1' \"$@\"\n").arg(ffmpegPath());
    const QList<VideoEncoder> two{VideoEncoder::nvenc, VideoEncoder::x264};
    QTest::newRow("first encoder fails, next runs")
        << two << false << QStringLiteral("case \"$*\" in *h264_nvenc*) echo 'no NVENC device' >&2; exit 1;; esac\n") + real
        << 1 << QStringList{"h264_nvenc", "libx264"} << true << "encoder h264_nvenc failed" << QString();
    QTest::newRow("tuned fails, plain runs, later renders skip tuned")
        << QList<VideoEncoder>{VideoEncoder::x264} << true
        << QStringLiteral("case \"$*\" in *-hwaccel*) echo 'no VA-API device' >&2; exit 1;; esac\n") + real << 2
        << QStringList{"libx264+vaapi+threads", "libx264+threads", "libx264+threads"} << true
        << "tuned render (vaapi decode, light preset) failed, retrying plain" << QString();
    // FFmpeg's own closing line says nothing of the cause and is passed over.
    QTest::newRow("every encoder fails")
        << two << false << QStringLiteral("echo \"boom $*\" >&2\necho 'last words' >&2\necho 'Conversion failed!' >&2\nexit 1\n") << 1
                                         << QStringList{"h264_nvenc", "libx264"} << false << "encoder libx264 failed"
                                         << "last words";
    // Stopped by the system (its memory killer) right after it had printed its stream map: the map is
    // no cause.
    QTest::newRow("killed by the system")
        << QList<VideoEncoder>{VideoEncoder::x264} << false
        << QStringLiteral("echo '  anull:default -> Stream #0:1 (aac)' >&2\nkill -KILL $$\n") << 1 << QStringList{"libx264"}
        << false << "encoder libx264 failed" << defaultLocalizations()->toolStoppedBySignal(QStringLiteral("ffmpeg"), 9);
    // FFmpeg says it succeeded, but the file is cut short (its header, written first, still claims
    // the whole duration).
    QTest::newRow("exit 0 with a truncated file")
        << QList<VideoEncoder>{VideoEncoder::x264} << false
        << QStringLiteral("'%1' \"$@\" || exit $?\nfor last; do :; done\ntruncate -s 3000 \"$last\"\n").arg(ffmpegPath())
        << 1 << QStringList{"libx264"} << false << "encoder libx264 failed" << defaultLocalizations()->renderOutputIncomplete();
}

void TestRenderRun::attempts() {
    QFETCH(QList<VideoEncoder>, encoders);
    QFETCH(bool, eco);
    QFETCH(QString, body);
    QFETCH(int, renders);
    QFETCH(QStringList, calls);
    QFETCH(bool, succeeds);
    QFETCH(QString, logged);
    QFETCH(QString, reason);
    setupLogging(dir_->filePath("logs"));
    Setup setup;
    setup.ffmpeg = fakeFfmpeg(body);
    setup.encoders = encoders;
    if (eco) setup.settings.insert("render_eco", "true");
    makeContainer(setup);
    const ReelDraft draft = storeReel();
    RenderOptions options;
    options.resolution = OutputResolution::r720;
    options.quality = RenderQuality::draft;
    for (int i = 0; i < renders; ++i) {
        const QFuture<std::optional<QString>> run = service()->renderReel(draft, {}, {}, options);
        QVERIFY(waitForFuture(run, 120000));
        if (succeeds) {
            const std::optional<QString> path = run.result();
            QVERIFY(path && probeFile(*path));
        } else {
            const std::optional<ProcessFailure> failure = futureFailure<ProcessFailure>(run);
            QVERIFY(failure);
            const bool exitFailed = QByteArray(QTest::currentDataTag()) == "every encoder fails";
            // The message carries what went wrong last: FFmpeg's last error line, the signal that
            // stopped it, or why its file was refused.
            // and names the encoders that ran, not "every encoder" when there was one.
            QStringList tried;
            for (VideoEncoder e : encoders) tried << isolated(label(e));  // each name a run of its own
            QCOMPARE(failure->message(), defaultLocalizations()->renderFailedWithEncodersReason(
                                             tried.join(defaultLocalizations()->encoderListSeparator()), reason));
            QVERIFY(failure->message().contains(label(VideoEncoder::x264)));
            QCOMPARE(failure->message().contains(label(VideoEncoder::nvenc)), encoders.contains(VideoEncoder::nvenc));
            if (exitFailed) {
                // The error output is that of the last attempt.
                QVERIFY(failure->detail() && failure->detail()->contains("boom") && failure->detail()->contains("libx264"));
                QVERIFY(!failure->detail()->contains("h264_nvenc"));
            }
            QVERIFY2(QDir(rendersDir()).entryList(QDir::Files).isEmpty(),
                     qPrintable(QDir(rendersDir()).entryList(QDir::Files).join(", ")));
            QCOMPARE(await(ReelRepository(db_.get()).findReel(draft.id))->status, QStringLiteral("draft"));
        }
    }
    QCOMPARE(summariseCalls(callLog_), calls);
    QCOMPARE(service()->tunedAttemptFailed(), eco);
    verifyNoRunLeftovers(rendersDir());
    const QStringList logs = QDir(dir_->filePath("logs")).entryList({"cutloom-*"}, QDir::Files);
    QCOMPARE(logs.size(), 1);
    const QString log = readAll(dir_->filePath("logs/") + logs.first());
    QVERIFY2(log.contains("RenderService") && log.contains(logged), qPrintable(log));
}

void TestRenderRun::cancelLeavesNothing() {
    // Writes into its output, then runs until it is stopped.
    Setup setup;
    setup.ffmpeg = fakeFfmpeg(QStringLiteral("for last; do :; done\necho partial > \"$last\"\nexec sleep 30\n"));
    makeContainer(setup);
    const ReelDraft draft = storeReel();
    const QFuture<void> completion = service()->enqueueRender(draft, {});
    auto queue = container_->read(jobQueueProvider);
    QVERIFY(waitUntil([&] { return QFileInfo(callLog_).size() > 0; }, 30000));
    QVERIFY(waitUntil([&] {
        const QStringList files = QDir(rendersDir()).entryList(QDir::Files);
        return files.size() == 1 && QFileInfo(QDir(rendersDir()).filePath(files.first())).size() > 0;
    }));
    queue->cancel(queue->snapshotsFor(draft.id).first().id);
    QVERIFY(waitForFuture(completion, 15000));
    QCOMPARE(queue->snapshotsFor(draft.id).first().status, JobStatus::cancelled);
    QCOMPARE(QDir(rendersDir()).entryList(QDir::Files), QStringList());
    verifyNoRunLeftovers(rendersDir());
    QCOMPARE(summariseCalls(callLog_).size(), 1);  // no other encoder is tried
}

void TestRenderRun::lowDiskSpace_data() {
    QTest::addColumn<qint64>("free");
    QTest::addColumn<bool>("renders");
    QTest::newRow("exactly 1 GiB") << qint64(1073741824) << true;
    QTest::newRow("one byte less") << qint64(1073741823) << false;
    QTest::newRow("unknown") << qint64(-1) << true;
}

void TestRenderRun::lowDiskSpace() {
    QFETCH(qint64, free);
    QFETCH(bool, renders);
    makeContainer();
    const ReelDraft draft = storeReel();
    RenderService::Config config = service()->config();
    QStringList asked;
    config.freeBytes = [free, &asked](const QString& folder) -> std::optional<qint64> {
        asked << folder;
        return free < 0 ? std::nullopt : std::optional<qint64>(free);
    };
    RenderOptions options;
    options.resolution = OutputResolution::r720;
    options.quality = RenderQuality::draft;
    const auto run = RenderService(config).renderReel(draft, {}, {}, options);
    QVERIFY(waitForFuture(run, 120000));
    QCOMPARE(asked, QStringList{rendersDir()});
    if (renders) {
        QVERIFY(run.result());
    } else {
        const auto failure = futureFailure<ValidationFailure>(run);
        QVERIFY(failure);
        QCOMPARE(failure->message(), defaultLocalizations()->lowDiskSpace(formatByteSize(free)));
        QCOMPARE(QDir(rendersDir()).entryList(QDir::Files), QStringList());
    }
}

void TestRenderRun::storedLutThatWentBad_data() {
    QTest::addColumn<QByteArray>("content");  // empty: the stored LUT file is not there
    QTest::addColumn<bool>("locked");         // the file is there but may not be read
    QTest::addColumn<QString>("warning");     // empty: the LUT reads and is used
    const auto l10n = defaultLocalizations();
    const QByteArray table("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    QTest::newRow("gone") << QByteArray() << false << l10n->reelLutGone(displayPath("look.cube"));
    QTest::newRow("not a table") << QByteArray("\x89PNG\r\n\x1a\nnot a lut at all\n") << false
                                 << l10n->reelLutUnreadable(displayPath("look.cube"), isolated("Not a 3D .cube LUT (size 0)"));
    QTest::newRow("cut short") << QByteArray("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n") << false
                               << l10n->reelLutUnreadable(displayPath("look.cube"), isolated("Not a 3D .cube LUT (size 2)"));
    QTest::newRow("1D") << QByteArray("LUT_1D_SIZE 2\n0 0 0\n1 1 1\n") << false << l10n->reelLutOneDimensional(displayPath("look.cube"));
    QTest::newRow("1D shaper before a 3D table") << QByteArray("LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n") + table.mid(14)
                                                 << false << l10n->reelLutShaper(displayPath("look.cube"));
    QTest::newRow("no permission") << table << true << QStringLiteral("unreadable");
    QTest::newRow("readable") << table << false << QString();
}

// A LUT that is gone or does not read counts as none: the reel renders without it, the check before
// the render warns with the LUT's name, and the finished job says which LUT was left out.
void TestRenderRun::storedLutThatWentBad() {
    QFETCH(QByteArray, content);
    QFETCH(bool, locked);
    QFETCH(QString, warning);
    makeContainer();
    const ReelDraft draft = storeReel();
    const QString lut = dir_->filePath("looks/look.cube");
    if (!content.isEmpty()) writeText(lut, content);
    if (locked) {
        QVERIFY(QFile::setPermissions(lut, QFileDevice::WriteOwner));
        QFile probe(lut);
        if (probe.open(QIODevice::ReadOnly)) QSKIP("this user reads files without read permission (root)");
        warning = defaultLocalizations()->reelLutUnreadable(displayPath("look.cube"), isolated(probe.errorString()));
    }
    ReelRepository reels(db_.get());
    ReelDocument document = await(reels.loadReelDocument(draft.id));
    document.lutPath = lut;
    await(reels.saveComposition(draft.id, document));
    RenderOptions options;
    options.resolution = OutputResolution::r720;
    options.quality = RenderQuality::draft;
    QStringList messages;
    const auto run = service()->renderReel(
        draft, {}, [&messages](double, const CatalogueText& message) { messages << currentText(message); },
        options);
    QVERIFY(waitForFuture(run, 120000));
    QVERIFY2(!futureError(run), qPrintable(messages.join('\n')));
    QVERIFY(run.result());
    QVERIFY(QFileInfo(*run.result()).isFile());
    if (warning.isEmpty()) {
        QCOMPARE(messages.last(), defaultLocalizations()->renderDoneWithEncoder(isolated("x264 (software)")));
        return;
    }
    QVERIFY2(messages.contains(warning), qPrintable(messages.join('\n')));
    QCOMPARE(messages.last(), defaultLocalizations()->renderDoneWithoutLut(isolated("x264 (software)"), displayPath("look.cube")));
}

void TestRenderRun::deletedProjectWritesNothing() {
    makeContainer();
    ReelDraft draft = storeReel();
    draft.projectId = QStringLiteral("gone");
    const auto run = service()->renderReel(draft, {}, {}, {});
    QVERIFY(waitForFuture(run, 30000));
    QVERIFY(!futureError(run));
    QVERIFY(!run.result());
    QCOMPARE(filesUnder(projectRoot()), QStringList());
}

void TestRenderRun::givenDocumentLeavesTheRow() {
    makeContainer();
    const ReelDraft draft = storeReel();
    // A document of the caller's (the editor's) without captions: rendered as given, the row untouched.
    ReelDocument document;
    RenderOptions options;
    options.resolution = OutputResolution::r720;
    options.quality = RenderQuality::draft;
    const std::optional<QString> path = await(service()->renderReel(draft, {}, {}, options, {}, document), 120000);
    QVERIFY(path && probeFile(*path));
    const std::optional<ReelRow> row = await(ReelRepository(db_.get()).findReel(draft.id));
    QCOMPARE(row->status, QStringLiteral("draft"));
    QCOMPARE(row->lastRenderPath, std::nullopt);
}

void TestRenderRun::editDuringTheRenderLeavesTheReelChanged() {
    // The real FFmpeg, started only once the test has saved its edit.
    const QString go = dir_->filePath("go");
    Setup setup;
    setup.ffmpeg = fakeFfmpeg(QStringLiteral("while [ ! -e '%1' ]; do sleep 0.05; done\nexec '%2' \"$@\"\n").arg(go, ffmpegPath()));
    makeContainer(setup);
    const ReelDraft draft = storeReel();
    RenderOptions options;
    options.resolution = OutputResolution::r720;
    options.quality = RenderQuality::draft;
    const QFuture<void> completion = service()->enqueueRender(draft, options);
    QVERIFY(waitUntil([&] { return QFileInfo(callLog_).size() > 0; }, 60000));
    ReelRepository reels(db_.get());
    ReelDocument edited = await(reels.loadReelDocument(draft.id));
    edited.texts[0].text = QStringLiteral("HELLO AGAIN");
    await(reels.saveEdit(draft, edited));
    writeText(go, "go");
    QVERIFY(waitForFuture(completion, 120000));
    const JobSnapshot job = container_->read(jobQueueProvider)->snapshotsFor(draft.id).first();
    QVERIFY2(job.status == JobStatus::done, qPrintable(job.error.value_or(QString())));
    const std::optional<ReelRow> row = await(reels.findReel(draft.id));
    QVERIFY(row);
    // The file shows the reel as it was; the reel is changed since.
    QCOMPARE(row->status, QStringLiteral("draft"));
    QCOMPARE(row->lastRenderPath, std::optional<QString>(job.result.toString()));
    QCOMPARE(await(reels.loadReelDocument(draft.id)).texts[0].text, QStringLiteral("HELLO AGAIN"));
}

void TestRenderRun::blockingIssueStopsTheRender() {
    makeContainer();
    ReelDraft draft = storeReel();
    draft.segments.front().endMs = 5000;  // past the end of the 1.2 s source
    const auto run = service()->renderReel(draft, {}, {}, {});
    const auto failure = failureOf<ValidationFailure>(run);
    QVERIFY(failure);
    QCOMPARE(failure->message(), defaultLocalizations()->segmentPastSourceEnd(defaultLocalizations()->clipNumberLabel(1),
                                                                             formatTimeLabel(1200, false)));
    QCOMPARE(filesUnder(projectRoot()), QStringList());
}

void TestRenderRun::twoRendersOfOneReelAtOnce() {
    makeContainer();
    const ReelDraft draft = storeReel();
    // An earlier render under the very name both runs ask for.
    const QString earlier = QDir(rendersDir()).filePath("same.mp4");
    writeText(earlier, "earlier render");
    RenderOptions options;
    options.resolution = OutputResolution::r720;
    options.quality = RenderQuality::draft;
    options.fileName = QStringLiteral("same.mp4");
    auto renderer = service();
    const auto first = renderer->renderReel(draft, {}, {}, options);
    const auto second = renderer->renderReel(draft, {}, {}, options);
    QVERIFY(waitForFuture(first, 120000));
    QVERIFY(waitForFuture(second, 120000));
    QVERIFY(!futureError(first));
    QVERIFY(!futureError(second));
    QVERIFY(first.result() && second.result());
    const QStringList outputs{*first.result(), *second.result()};
    QCOMPARE(QSet<QString>(outputs.cbegin(), outputs.cend()),
             (QSet<QString>{QDir(rendersDir()).filePath("same (2).mp4"), QDir(rendersDir()).filePath("same (3).mp4")}));
    QCOMPARE(readAll(earlier), QStringLiteral("earlier render"));
    for (const QString& path : outputs) {
        const auto probe = probeFile(path);
        QVERIFY(probe && probe->hasVideo() && probe->hasAudio());
        QVERIFY(std::abs(probe->durationSeconds - 1.0) <= 1.0 / 30 + 1e-6);
    }
    verifyNoRunLeftovers(rendersDir());
}

void TestRenderRun::renderInChildProcess() {
    // The application side of killedRenderIsCleanedUpAtNextStart: a queued render, in a process of
    // its own.
    const QString home = qEnvironmentVariable("CUTLOOM_RENDER_CHILD_DIR");
    if (home.isEmpty()) QSKIP("runs only as the child of killedRenderIsCleanedUpAtNextStart");
    dir_.reset();
    db_ = std::make_shared<AppDatabase>(home + "/cutloom.sqlite");
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{home + "/support", home + "/work"}));
    container_->overrideWith(databaseProvider, db_);
    auto caps = std::make_shared<FfmpegCapabilitiesState>();
    caps->setResult(FfmpegCapabilities{{}, false, true, {VideoEncoder::x264}});
    container_->overrideWith(ffmpegCapabilitiesProvider, caps);
    const std::optional<ReelDraft> draft =
        await(ReelRepository(db_.get()).loadDraft(qEnvironmentVariable("CUTLOOM_RENDER_CHILD_REEL")));
    QVERIFY(draft);
    const std::shared_ptr<RenderService> renders = container_->read(renderServiceProvider);
    const QFuture<void> completion = renders->enqueueRender(*draft, childOptions(home));
    if (qEnvironmentVariableIsSet("CUTLOOM_RENDER_CHILD_QUEUED")) {
        // Both wait behind the first: the queue runs one render at a time.
        renders->enqueueRender(*draft, secondChildOptions(home));
        PublishService::Services services;
        services.database = db_;
        services.projects = container_->read(projectRepositoryProvider);
        services.reels = container_->read(reelRepositoryProvider);
        services.transcripts = container_->read(transcriptRepositoryProvider);
        services.exports = std::make_shared<ExportsRepository>(db_.get());
        services.renderer = renders;
        services.ffmpeg = container_->read(ffmpegServiceProvider);
        services.jobs = container_->read(jobQueueProvider).get();
        services.jobRecordsDir = exportJobRecordsDir(home + "/support");
        PublishService(services).publishReels({*draft}, childExport(home));
    }
    waitForFuture(completion, 300000);  // the parent kills this process long before
}

RenderOptions TestRenderRun::secondChildOptions(const QString& home) {
    RenderOptions options = childOptions(home);
    options.quality = RenderQuality::draft;
    options.fileName = QStringLiteral("Second take.mp4");
    return options;
}

ExportRequest TestRenderRun::childExport(const QString& home) {
    ExportRequest request;
    request.preset = builtInExportPresets().first();
    request.outputDir = home + "/exported";
    request.withSrt = true;
    return request;
}

QString TestRenderRun::killChildWhileItRenders(const ReelDraft& draft, bool queued) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUTLOOM_RENDER_CHILD_DIR", dir_->path());
    env.insert("CUTLOOM_RENDER_CHILD_REEL", draft.id);
    if (queued) env.insert("CUTLOOM_RENDER_CHILD_QUEUED", "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"renderInChildProcess"});
    if (!child.waitForStarted()) return {};
    const QString elsewhere = dir_->filePath("elsewhere");
    QString part;
    const bool writing = waitUntil([&] {
        const QStringList parts = QDir(elsewhere).entryList({"*.part.mp4"}, QDir::Files);
        if (parts.isEmpty()) return false;
        part = QDir(elsewhere).filePath(parts.first());
        return QFileInfo(part).size() > 0;  // FFmpeg is writing
    }, 60000);
    if (!writing || processesMentioningPart(part).isEmpty()) {
        child.kill();
        child.waitForFinished(10000);
        return {};
    }
    ::kill(pid_t(child.processId()), SIGKILL);
    if (!child.waitForFinished(10000)) return {};
    // A process that is going lets go of its command line before its open files: wait for both, or a
    // busy machine's sweep still finds the part held open (and rightly keeps it).
    const bool ended = waitUntil(
        [&] { return processesMentioningPart(part).isEmpty() && !OpenFiles::scan().inUse(part); }, 10000);
    for (const QString& process : processesMentioningPart(part)) ::kill(pid_t(process.toLongLong()), SIGKILL);
    return ended ? part : QString();
}

void TestRenderRun::queuedWorkOfKilledRunShowsAsStopped() {
    // "Render again" runs through this recipe: what it asks for is the point, not another encode.
    QList<RenderOptions> renderedAgain;
    makeContainer();
    container_->overrideRecipe(renderServiceProvider, [&renderedAgain](ProviderRef& ref) {
        RenderService::Config config;
        config.jobs = ref.read(jobQueueProvider).get();
        config.reels = ref.read(reelRepositoryProvider);
        config.renderReel = [&renderedAgain](const ReelDraft&, CancelTokenPtr, RenderProgress, const RenderOptions& o,
                                             PauseSignalPtr) {
            renderedAgain.append(o);
            return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("/again.mp4")));
        };
        return std::make_shared<RenderService>(config);
    });
    const ReelDraft draft = storeReel(ReframeMode::center, 12000, 12000);
    const QString part = killChildWhileItRenders(draft, true);
    QVERIFY2(!part.isEmpty(), "the child never rendered, or its FFmpeg outlived it");
    // One record per render, running or queued, and one of the export.
    QCOMPARE(QDir(jobRecordsDir()).entryList(QDir::Files).size(), 2);
    const QString exportRecords = exportJobRecordsDir(dir_->filePath("support"));
    QCOMPARE(QDir(exportRecords).entryList(QDir::Files).size(), 1);

    // The next start.
    auto renderSweep = container_->read(renderLeftoverSweepProvider);
    auto exportSweep = container_->read(exportLeftoverSweepProvider);
    QVERIFY(waitUntil([&] { return renderSweep->isDone() && exportSweep->isDone(); }, 30000));
    QVERIFY(QDir(jobRecordsDir()).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries));
    QVERIFY(QDir(exportRecords).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries));
    QVERIFY(!QFileInfo::exists(part));

    // All three show as stopped, each under its own title.
    auto queue = container_->read(jobQueueProvider);
    const QList<JobSnapshot> jobs = queue->snapshotsFor(draft.id);
    QStringList titles;
    for (const JobSnapshot& job : jobs) {
        QCOMPARE(job.kind, JobKind::render);
        QCOMPARE(job.status, JobStatus::failed);
        QCOMPARE(job.error, std::optional<QString>(defaultLocalizations()->renderStoppedWhenAppClosed()));
        titles << job.title;
    }
    titles.sort();
    QStringList expected{defaultLocalizations()->renderJobTitle(draft.title),
                         defaultLocalizations()->renderJobTitle(draft.title),
                         defaultLocalizations()->exportJobTitle(draft.title, childExport(dir_->path()).preset.name)};
    expected.sort();
    QCOMPARE(titles, expected);

    // Rendering the two renders again asks for the options each was queued with.
    for (const JobSnapshot& job : jobs) {
        if (job.title != defaultLocalizations()->renderJobTitle(draft.title)) continue;
        const std::optional<QFuture<void>> again = queue->retry(job.id);
        QVERIFY(again && waitForFuture(*again));
    }
    QCOMPARE(renderedAgain.size(), 2);
    QVERIFY(renderedAgain.contains(childOptions(dir_->path())));
    QVERIFY(renderedAgain.contains(secondChildOptions(dir_->path())));
    QVERIFY(QDir(jobRecordsDir()).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries));
}

RenderOptions TestRenderRun::childOptions(const QString& home) {
    RenderOptions options;
    options.outputFolder = home + "/elsewhere";
    options.quality = RenderQuality::high;
    options.fps = 25;
    return options;
}

void TestRenderRun::killedRenderIsCleanedUpAtNextStart() {
    // "Render again" runs through this recipe: what it asks for is the point, not another encode.
    QList<std::pair<ReelDraft, RenderOptions>> renderedAgain;
    makeContainer();
    container_->overrideRecipe(renderServiceProvider, [&renderedAgain](ProviderRef& ref) {
        RenderService::Config config;
        config.jobs = ref.read(jobQueueProvider).get();
        config.reels = ref.read(reelRepositoryProvider);
        config.renderReel = [&renderedAgain](const ReelDraft& d, CancelTokenPtr, RenderProgress, const RenderOptions& o,
                                             PauseSignalPtr) {
            renderedAgain.append({d, o});
            return QtFuture::makeReadyFuture(std::optional<QString>(QStringLiteral("/again.mp4")));
        };
        return std::make_shared<RenderService>(config);
    });
    const ReelDraft draft = storeReel(ReframeMode::center, 12000, 12000);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CUTLOOM_RENDER_CHILD_DIR", dir_->path());
    env.insert("CUTLOOM_RENDER_CHILD_REEL", draft.id);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"renderInChildProcess"});
    QVERIFY(child.waitForStarted());
    const QString elsewhere = dir_->filePath("elsewhere");
    QString part;
    QVERIFY2(waitUntil([&] {
                 const QStringList parts = QDir(elsewhere).entryList({"*.part.mp4"}, QDir::Files);
                 if (parts.isEmpty()) return false;
                 part = QDir(elsewhere).filePath(parts.first());
                 return QFileInfo(part).size() > 0;  // FFmpeg is writing
             }, 60000),
             "the child never started writing its part");
    QVERIFY(!processesMentioningPart(part).isEmpty());
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(10000));
    // The FFmpeg it started ends with it, cut short: it neither runs on nor finishes the file.
    // A process that is going lets go of its command line before its open files: wait for both, or a
    // busy machine's sweep still finds the part held open (and rightly keeps it).
    const bool ended = waitUntil(
        [&] { return processesMentioningPart(part).isEmpty() && !OpenFiles::scan().inUse(part); }, 10000);
    for (const QString& process : processesMentioningPart(part)) ::kill(pid_t(process.toLongLong()), SIGKILL);
    QVERIFY2(ended, "the FFmpeg of the killed application still runs");
    QVERIFY2(!probeFile(part), "the FFmpeg of the killed application finished its file");

    // Leftovers of another killed run in the project's renders folder and in the export folder
    // (made now: the child's own start swept those folders before it rendered).
    const QString strayRender = QDir(rendersDir()).filePath("Old_20261201-0900.part.mp4");
    const QString strayExport = dir_->filePath("work/exports/Export.part.mp4");
    const QString keptExport = dir_->filePath("work/exports/Export.mp4");
    writeText(strayRender, "x");
    writeText(strayExport, "x");
    writeText(keptExport, "finished export");

    // Nothing under a final name; the part, its run folder and the records remain.
    QCOMPARE(QDir(elsewhere).entryList(QDir::Files), QStringList{QFileInfo(part).fileName()});
    QCOMPARE(QDir(recordsDir()).entryList(QDir::Files).size(), 1);
    QCOMPARE(QDir(jobRecordsDir()).entryList(QDir::Files).size(), 1);
    QCOMPARE(QDir(QDir(cacheDir()).filePath(kRenderRunsFolder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);

    // The next start.
    auto sweep = container_->read(renderLeftoverSweepProvider);
    QVERIFY(waitUntil([&] { return sweep->isDone(); }, 30000));
    QVERIFY2(QDir(elsewhere).entryList(QDir::Files).isEmpty(),
             qPrintable(QDir(elsewhere).entryList(QDir::Files).join(u',') +
                        (OpenFiles::scan().inUse(part) ? QStringLiteral(" (the part is held open)") : QString())));
    QVERIFY(!QFileInfo::exists(strayRender));
    QVERIFY(!QFileInfo::exists(strayExport));
    QCOMPARE(readAll(keptExport), QStringLiteral("finished export"));
    verifyNoRunLeftovers(rendersDir());
    QVERIFY(QDir(jobRecordsDir()).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries));

    // The render shows as stopped, and rendering it again asks for the same reel and options.
    auto queue = container_->read(jobQueueProvider);
    const QList<JobSnapshot> jobs = queue->snapshotsFor(draft.id);
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs.first().kind, JobKind::render);
    QCOMPARE(jobs.first().status, JobStatus::failed);
    QCOMPARE(jobs.first().error, std::optional<QString>(defaultLocalizations()->renderStoppedWhenAppClosed()));
    QCOMPARE(jobs.first().title, defaultLocalizations()->renderJobTitle(draft.title));
    QVERIFY(renderedAgain.isEmpty());
    const std::optional<QFuture<void>> again = queue->retry(jobs.first().id);
    QVERIFY(again && waitForFuture(*again));
    QCOMPARE(renderedAgain.size(), 1);
    QCOMPARE(renderedAgain.first().first.id, draft.id);
    QCOMPARE(renderedAgain.first().first.segments, draft.segments);
    QCOMPARE(renderedAgain.first().second, childOptions(dir_->path()));
    QCOMPARE(queue->snapshotsFor(draft.id).first().status, JobStatus::done);
    QCOMPARE(queue->snapshotsFor(draft.id).first().result.toString(), QStringLiteral("/again.mp4"));
    // A job record of its own came and went with the render.
    QVERIFY(QDir(jobRecordsDir()).isEmpty(QDir::NoDotAndDotDot | QDir::AllEntries));
}

void TestRenderRun::writerStillRunningKeepsItsOutput() {
    makeContainer();
    const ReelDraft draft = storeReel();
    // What an earlier run left whose FFmpeg still writes: a real encode into the part, its run
    // folder and the two records (written by another run: no session of this one).
    const QString part = QDir(rendersDir()).filePath("Best bits_20261201-0900.part.mp4");
    const QString runDir = QDir(cacheDir()).filePath(QStringLiteral("render_runs/r1"));
    writeText(runDir + "/R.ass", "[Script Info]");
    QVERIFY(QDir().mkpath(rendersDir()));
    writeText(recordsDir() + "/r1.json",
              QJsonDocument(QJsonObject{{"part", part}, {"runDir", runDir}}).toJson(QJsonDocument::Compact));
    writeText(jobRecordsDir() + "/j1.json",
              QJsonDocument(QJsonObject{{"reelId", draft.id}, {"title", draft.title}, {"options", QJsonObject{{"res", "r720"}}}})
                  .toJson(QJsonDocument::Compact));
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    writer.start(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-re", "-f", "lavfi", "-i",
                                "testsrc2=s=64x64:r=10:d=120", "-c:v", "mpeg4", "-flush_packets", "1", "-f", "matroska", part});
    QVERIFY(writer.waitForStarted());
    QVERIFY(waitUntil([&] { return QFileInfo(part).size() > 0; }, 30000));

    auto sweep = container_->read(renderLeftoverSweepProvider);
    QVERIFY(waitUntil([&] { return sweep->isDone(); }, 30000));
    QVERIFY(QFileInfo::exists(part));
    QVERIFY(QFileInfo(runDir + "/R.ass").isFile());
    QCOMPARE(QDir(recordsDir()).entryList(QDir::Files), QStringList{"r1.json"});
    // The render itself is over all the same.
    const QList<JobSnapshot> jobs = container_->read(jobQueueProvider)->snapshotsFor(draft.id);
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs.first().error, std::optional<QString>(defaultLocalizations()->renderStoppedWhenAppClosed()));

    // Once the writer has ended, the start after that removes it all, and shows the render once only.
    writer.kill();
    QVERIFY(writer.waitForFinished(10000));
    container_->dispose();
    container_.reset();
    makeContainer();
    sweep = container_->read(renderLeftoverSweepProvider);
    QVERIFY(waitUntil([&] { return sweep->isDone(); }, 30000));
    QVERIFY(!QFileInfo::exists(part));
    verifyNoRunLeftovers(rendersDir());
    QCOMPARE(container_->read(jobQueueProvider)->snapshots().size(), 0);
}

void TestRenderRun::failingRenderNamesTheCause_data() {
    QTest::addColumn<QString>("broken");  // what is wrong with the reel's files
    QTest::addColumn<ReframeMode>("reframe");
    QTest::newRow("source video deleted") << "source gone" << ReframeMode::center;
    // Found before the face tracker would read it.
    QTest::newRow("source video deleted, face tracking") << "source gone" << ReframeMode::autoFace;
    QTest::newRow("music file deleted") << "music gone" << ReframeMode::center;
    QTest::newRow("source video unreadable") << "source garbage" << ReframeMode::center;
    // The project cache cleared under a clip's subject mask: named by the clip, before the face tracker.
    QTest::newRow("subject mask deleted") << "mask gone" << ReframeMode::center;
    QTest::newRow("subject mask deleted, face tracking") << "mask gone" << ReframeMode::autoFace;
}

void TestRenderRun::failingRenderNamesTheCause() {
    QFETCH(QString, broken);
    QFETCH(ReframeMode, reframe);
    makeContainer();
    const ReelDraft draft = storeReel(reframe);
    const QString source = await(ProjectRepository(db_.get()).assetsOf(kProjectId)).first().localPath;
    QString expected;
    if (broken == QLatin1String("source gone")) {
        QVERIFY(QFile::remove(source));
        expected = defaultLocalizations()->renderSourceMissing(displayPath(source));  // the path kept left to right
    } else if (broken == QLatin1String("music gone")) {
        ReelDocument document = await(ReelRepository(db_.get()).loadReelDocument(draft.id));
        AudioClip music;
        music.id = "m1";
        music.path = dir_->filePath("media/gone.m4a");
        music.durationMs = 500;
        document.audio = {music};
        await(ReelRepository(db_.get()).saveComposition(draft.id, document));
        expected = defaultLocalizations()->renderSourceMissing(displayPath(music.path));
    } else if (broken == QLatin1String("mask gone")) {
        ReelDocument document = await(ReelRepository(db_.get()).loadReelDocument(draft.id));
        TimelineTrack overlays;
        overlays.id = "v1";
        overlays.kind = TrackKind::video;
        document.tracks.push_back(overlays);
        VideoClip over;
        over.id = "o1";
        over.trackId = "v1";
        over.path = source;
        over.durationMs = 500;
        over.subjectMask = SubjectMask{dir_->filePath("work/cache/masks/gone.mkv"), 0, 1500};
        document.videos = {over};
        await(ReelRepository(db_.get()).saveComposition(draft.id, document));
        expected = defaultLocalizations()->renderSubjectMaskMissing(QFileInfo(source).fileName());
    } else {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a video");
        file.close();
        // What the real FFmpeg says last.
        expected = defaultLocalizations()->renderFailedWithEncodersReason(
            isolated(label(VideoEncoder::x264)), source + ": Invalid data found when processing input");
    }
    RenderOptions options;
    options.resolution = OutputResolution::r720;
    options.quality = RenderQuality::draft;
    const QFuture<void> completion = service()->enqueueRender(draft, options);
    QVERIFY(waitForFuture(completion, 120000));
    const JobSnapshot job = container_->read(jobQueueProvider)->snapshotsFor(draft.id).first();
    QCOMPARE(job.status, JobStatus::failed);
    QCOMPARE(job.error, std::optional<QString>(expected));
    QCOMPARE(QDir(rendersDir()).entryList(QDir::Files), QStringList());
    verifyNoRunLeftovers(rendersDir());
}

void TestRenderRun::failureFollowsTheLanguage_data() {
    QTest::addColumn<QString>("broken");
    QTest::newRow("every encoder failed") << "source garbage";
    QTest::newRow("blocking issue") << "past source end";
}

// A failed render's row reads its failure in the language the page has now, as its title does: the
// render failed in Arabic, the row is read again in French.
void TestRenderRun::failureFollowsTheLanguage() {
    QFETCH(QString, broken);
    const RunLanguage arabic(QStringLiteral("ar"));
    makeContainer();
    ReelDraft draft = storeReel();
    const QString source = await(ProjectRepository(db_.get()).assetsOf(kProjectId)).first().localPath;
    std::function<QString(const AppLocalizations&)> expected;
    if (broken == QLatin1String("source garbage")) {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("not a video");
        file.close();
        // FFmpeg's own words stay as FFmpeg wrote them.
        expected = [source](const AppLocalizations& l10n) {
            return l10n.renderFailedWithEncodersReason(isolated(label(VideoEncoder::x264)),
                                                       source + ": Invalid data found when processing input");
        };
    } else {
        draft.segments.front().endMs = 5000;  // past the end of the 1.2 s source
        expected = [](const AppLocalizations& l10n) {
            return l10n.segmentPastSourceEnd(l10n.clipNumberLabel(1), formatTimeLabel(1200, false));
        };
    }
    RenderOptions options;
    options.resolution = OutputResolution::r720;
    options.quality = RenderQuality::draft;
    const QFuture<void> completion = service()->enqueueRender(draft, options);
    QVERIFY(waitForFuture(completion, 120000));
    const auto queue = container_->read(jobQueueProvider);
    const JobSnapshot failed = queue->snapshotsFor(draft.id).first();
    QCOMPARE(failed.status, JobStatus::failed);
    QCOMPARE(failed.error, std::optional<QString>(expected(*lookupAppLocalizations(QStringLiteral("ar")))));

    // The Queue page as the user sees it, before and after the language is switched as the root view
    // switches it: the catalogue of code outside the views first, then the page's own.
    ViewHost host(QStringLiteral("ar"), 900);
    auto* screen = host.add(new JobsScreen(queue.get()));
    screen->setMinimumHeight(300);
    QVERIFY(host.show());
    QCOMPARE(screen->rows().size(), 1);
    QVERIFY2(screen->rows().first()->statusText().startsWith(*failed.error),
             qPrintable(screen->rows().first()->statusText()));
    saveScreenshot(&host.root, QStringLiteral("queue_failed_render_") + QTest::currentDataTag(), QStringLiteral("ar"));

    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("fr")));
    host.root.findChild<LocalizationScope*>()->setLocale(AppLocale{QStringLiteral("fr"), QString(), QString()});
    host.root.setLayoutDirection(Qt::LeftToRight);
    const JobSnapshot read = queue->snapshotsFor(draft.id).first();
    const auto french = lookupAppLocalizations(QStringLiteral("fr"));
    QCOMPARE(read.title, french->renderJobTitle(draft.title));
    QCOMPARE(read.error, std::optional<QString>(expected(*french)));
    QTRY_VERIFY2(screen->rows().size() == 1 && screen->rows().first()->statusText().startsWith(expected(*french)),
                 qPrintable(screen->rows().isEmpty() ? QString() : screen->rows().first()->statusText()));
    saveScreenshot(&host.root, QStringLiteral("queue_failed_render_") + QTest::currentDataTag(), QStringLiteral("fr"));
}

// A piece's prepared reversed copy deleted with the project cache: the render reverses the piece in
// its own graph instead of stopping at the missing file.
void TestRenderRun::goneReversedCopyReversesInTheRender() {
    makeContainer();
    const ReelDraft draft = storeReel();
    ReelDocument document = await(ReelRepository(db_.get()).loadReelDocument(draft.id));
    SourceAdjustments reversed;
    reversed.reversed = true;
    reversed.reversedPath = dir_->filePath("cache/reversed/gone.mp4");
    document.sourceAdjustments = {{draft.segments.front().id, reversed}};
    await(ReelRepository(db_.get()).saveEdit(draft, document));
    RenderOptions options;
    options.resolution = OutputResolution::r720;
    options.quality = RenderQuality::draft;
    const QFuture<void> completion = service()->enqueueRender(draft, options);
    QVERIFY(waitForFuture(completion, 120000));
    const JobSnapshot job = container_->read(jobQueueProvider)->snapshotsFor(draft.id).first();
    QVERIFY2(job.status == JobStatus::done, qPrintable(job.error.value_or(QString())));
    const auto probe = probeFile(job.result.toString());
    QVERIFY(probe && probe->firstOf(QStringLiteral("video")));
    QVERIFY2(std::abs(probe->durationSeconds - 1.0) <= 1.0 / 30 + 1e-6, qPrintable(QString::number(probe->durationSeconds)));
    // The stored document still names the copy; only this render went without it.
    const ReelDocument after = await(ReelRepository(db_.get()).loadReelDocument(draft.id));
    QCOMPARE(after.adjustmentsFor(draft.segments.front().id).reversedPath, reversed.reversedPath);
    verifyNoRunLeftovers(rendersDir());
}

CUTLOOM_TEST_MAIN(TestRenderRun)
#include "tst_render_run.moc"
