// What a render sets up around its FFmpeg: the side files of a run (subtitles, fonts, the LUT and
// the noise model) and the fonts loaded first, and the hold while the machine runs on battery.

#include "tests/render/render_run_fixture.h"

using namespace cutloom;
using namespace cutloom::test;

class TestRenderRunSetup : public RenderRunFixture {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init() and cleanup() around every data row, not just once per function, so
    // files and containers from one row don't reach the next.
    void init() { start(); }
    void cleanup() { finish(); }

    void batteryHold_data();
    void batteryHold();
    void sideFiles_data();
    void sideFiles();
    void sideFilesLoadTheFontsFirst();
};

void TestRenderRunSetup::batteryHold_data() {
    QTest::addColumn<bool>("onBattery");
    QTest::addColumn<bool>("settingOn");
    QTest::addColumn<bool>("held");
    QTest::newRow("on battery, setting on: held") << true << true << true;
    QTest::newRow("on mains, setting on: runs") << false << true << false;
    QTest::newRow("on battery, setting off: runs") << true << false << false;
}

void TestRenderRunSetup::batteryHold() {
    QFETCH(bool, onBattery);
    QFETCH(bool, settingOn);
    QFETCH(bool, held);
    const QString power = dir_->mkdir("power");
    // The two supplies must tell the same story: on battery means the mains are offline and the
    // battery is discharging, otherwise online and charging.
    writeText(power + "/AC/type", "Mains\n");
    writeText(power + "/AC/online", onBattery ? "0\n" : "1\n");
    writeText(power + "/BAT0/type", "Battery\n");
    writeText(power + "/BAT0/status", onBattery ? "Discharging\n" : "Charging\n");
    const QString pidFile = dir_->filePath("ffmpeg.pid");
    Setup setup;
    // $$ is the shell's own id, and exec puts sleep in the same process, so the written id stays
    // valid. Thirty seconds outlasts the state checks below.
    setup.ffmpeg = fakeFfmpeg(QStringLiteral("echo $$ > '%1'\nexec sleep 30\n").arg(pidFile));
    setup.powerRoot = power;
    // When off, the setting is left out rather than stored as false, so that row also covers the
    // default.
    if (settingOn) setup.settings.insert("render_pause_on_battery", "true");
    makeContainer(setup);
    const ReelDraft draft = storeReel();
    auto queue = container_->read(jobQueueProvider);
    // The root view's read of the watch, which polls at once when the setting is on.
    auto hold = container_->read(powerHoldProvider);
    QCOMPARE(hold->isEnabled(), settingOn);
    // The hold is checked before anything is queued, so the render below starts with the hold
    // already in force.
    if (held) {
        QVERIFY(waitUntil([&] { return queue->isRenderHeld(); }, 5000));
    } else {
        QTest::qWait(200);  // a first poll would have answered by now
        QVERIFY(!queue->isRenderHeld());
    }

    const QFuture<void> completion = service()->enqueueRender(draft, {});
    // The stand-in is found by the id it wrote, or by its path when it was stopped before it could
    // write it (the id stays the same through its exec).
    qint64 pid = 0;
    QVERIFY(waitUntil([&] {
        const QStringList found = processesMentioningPart(setup.ffmpeg);
        // Empty text converts to 0, which keeps the wait going until there is a real id.
        pid = found.isEmpty() ? readAll(pidFile).trimmed().toLongLong() : found.first().toLongLong();
        return pid > 0;
    }, 30000));
    if (held) {
        // T is the Linux state letter for a process stopped by a signal: the render has been
        // started and then frozen, not kept waiting in the queue.
        QVERIFY(waitUntil([&] { return processState(pid) == QLatin1String("T"); }, 5000));
        // Mains power again: the next poll releases the render.
        writeText(power + "/AC/online", "1\n");
        writeText(power + "/BAT0/status", "Charging\n");
        // Polling by hand avoids waiting for the watch's own next turn, and must follow both
        // writes so that it sees a consistent supply.
        hold->pollNow();
        QVERIFY(waitUntil([&] { return processState(pid) != QLatin1String("T"); }, 5000));
    } else {
        QTest::qWait(300);
        QVERIFY(processState(pid) != QLatin1String("T"));
    }
    queue->cancel(queue->snapshotsFor(draft.id).first().id);
    QVERIFY(waitForFuture(completion, 15000));
}

void TestRenderRunSetup::sideFiles_data() {
    QTest::addColumn<bool>("captions");
    QTest::addColumn<bool>("textClip");
    QTest::addColumn<QString>("lut");   // "", "missing", "garbage" or "valid"
    QTest::addColumn<bool>("graded");
    QTest::addColumn<double>("speech");
    QTest::addColumn<bool>("model");
    QTest::addColumn<QStringList>("files");  // what the run folder holds afterwards
    QTest::addColumn<bool>("fonts");
    QTest::newRow("nothing: no caption file and no fonts, even with fonts installed")
        << false << false << "" << false << 0.0 << true << QStringList() << false;
    QTest::newRow("captions on") << true << false << "" << false << 0.0 << false << QStringList{"R.ass"} << true;
    QTest::newRow("a text clip alone") << false << true << "" << false << 0.0 << false << QStringList{"R.ass"} << true;
    // The lut column doubles as a marker here: sideFiles() turns this value into a disabled text
    // clip and sets no LUT path.
    QTest::newRow("disabled text clip") << false << false << "disabledText" << false << 0.0 << false << QStringList() << false;
    QTest::newRow("missing LUT, neutral grade") << false << false << "missing" << false << 0.0 << false << QStringList() << false;
    QTest::newRow("LUT that does not parse, neutral grade")
        << false << false << "garbage" << false << 0.0 << false << QStringList() << false;
    QTest::newRow("LUT file") << false << false << "valid" << false << 0.0 << false << QStringList{"R.cube"} << false;
    // A grade alone is enough for a cube file, so R.cube does not imply that the user chose a LUT.
    QTest::newRow("grade without a LUT file") << false << false << "" << true << 0.0 << false << QStringList{"R.cube"} << false;
    QTest::newRow("speech enhancement with the model")
        << false << false << "" << false << 0.5 << true << QStringList{"speech.rnnn"} << false;
    QTest::newRow("speech enhancement without the model") << false << false << "" << false << 0.5 << false << QStringList() << false;
    QTest::newRow("model but no speech enhancement") << false << false << "" << false << 0.0 << true << QStringList() << false;
}

void TestRenderRunSetup::sideFiles() {
    QFETCH(bool, captions);
    QFETCH(bool, textClip);
    QFETCH(QString, lut);
    QFETCH(bool, graded);
    QFETCH(double, speech);
    QFETCH(bool, model);
    QFETCH(QStringList, files);
    QFETCH(bool, fonts);
    makeContainer();
    ReelDraft draft = storeReel();
    // The caption and cube files take their names from the draft's id, so a fixed id gives the
    // names in the table.
    draft.id = QStringLiteral("R");
    RenderService::Config config = service()->config();
    auto library = std::make_shared<FontLibrary>(dir_->filePath("support/fonts"), binaryDir() + "/data/assets");
    // Fonts are loaded in every row, so a row that expects no fonts folder shows that none was
    // needed, not that none was available.
    library->loadFonts();
    QVERIFY(!library->families().isEmpty());
    config.fonts = library;
    config.noiseModelPath = dir_->filePath("models/rnnoise/speech.rnnn");
    if (model) writeText(config.noiseModelPath, "model");

    ReelDocument document;
    document.captions.enabled = captions;
    TextClip text;
    text.id = "t";
    text.text = "HI";
    text.endMs = 500;
    text.disabled = lut == QLatin1String("disabledText");
    if (textClip || text.disabled) document.texts = {text};
    if (lut == QLatin1String("missing")) document.lutPath = dir_->filePath("gone.cube");
    if (lut == QLatin1String("garbage")) {
        document.lutPath = dir_->filePath("bad.cube");
        writeText(*document.lutPath, "not a lut");
    }
    if (lut == QLatin1String("valid")) {
        document.lutPath = dir_->filePath("ok.cube");
        QByteArray cube = "LUT_3D_SIZE 2\n";
        // The bits of i give the three values with the first changing fastest: i = 1 writes "1 0
        // 0" and i = 6 writes "0 1 1". The eight lines fill a 2 x 2 x 2 cube that leaves colours
        // unchanged, and even that must produce R.cube.
        for (int i = 0; i < 8; ++i) cube += QByteArray::number(i & 1) + ' ' + QByteArray::number((i >> 1) & 1) + ' ' + QByteArray::number(i >> 2) + '\n';
        writeText(*document.lutPath, cube);
    }
    if (graded) document.grade.gain = GradeWheel{0.2, 0, 0};
    document.mix.speechEnhance = speech;

    QDir().mkpath(cacheDir());
    // The temporary service lives until the end of this full expression, so the await has to stay
    // inside it.
    const RenderSideFiles side = await(RenderService(config).prepareSideFiles(draft, document, cacheDir(), "render_runs/x"));
    const QString runDir = QDir(cacheDir()).filePath("render_runs/x");
    QCOMPARE(filesUnder(runDir), files);
    QCOMPARE(side.captions.has_value(), files.contains("R.ass"));
    QCOMPARE(side.lut.has_value(), files.contains("R.cube"));
    QCOMPARE(side.noiseModel.has_value(), files.contains("speech.rnnn"));
    // The returned path is relative to the cache folder, not absolute.
    if (side.captions) QCOMPARE(*side.captions, QStringLiteral("render_runs/x/R.ass"));
    QCOMPARE(side.fontsDir, fonts ? std::optional<QString>("fonts") : std::nullopt);
    const QString fontsDir = QDir(cacheDir()).filePath("fonts");
    // Fonts go beside the run folders, directly under the cache folder, so they never show in the
    // files column. When unneeded, the folder must not even be created.
    QCOMPARE(QFileInfo(fontsDir).isDir(), fonts);
    if (fonts) {
        // Every font arrived under its own name; no temporary copy is left.
        const QStringList copied = QDir(fontsDir).entryList(QDir::Files);
        QVERIFY(!copied.isEmpty());
        for (const QString& name : copied) QVERIFY2(name.endsWith(".ttf") || name.endsWith(".otf"), qPrintable(name));
    }
    if (captions) QVERIFY(readAll(QDir(runDir).filePath("R.ass")).contains("halo"));  // the stored transcript
}

void TestRenderRunSetup::sideFilesLoadTheFontsFirst() {
    // Start-up registers the fonts only after its first frame: a render that comes sooner loads
    // them itself, so its subtitles still find every built-in face.
    makeContainer();
    ReelDraft draft = storeReel();
    draft.id = QStringLiteral("R");
    RenderService::Config config = service()->config();
    auto library = std::make_shared<FontLibrary>(dir_->filePath("support/fonts"), binaryDir() + "/data/assets");
    // Guards the test itself: with a library already loaded, the isLoaded() check after the
    // preparation would prove nothing.
    QVERIFY(!library->isLoaded());
    config.fonts = library;
    ReelDocument document;
    // Captions are what make this run need fonts; an empty document would leave fontsDir unset.
    document.captions.enabled = true;
    QDir().mkpath(cacheDir());
    const RenderSideFiles side = await(RenderService(config).prepareSideFiles(draft, document, cacheDir(), "render_runs/x"));
    QVERIFY(library->isLoaded());
    QCOMPARE(side.fontsDir, std::optional<QString>("fonts"));
    // The count covers .ttf files only and is tied to the bundled assets, so adding or removing a
    // built-in .ttf face means changing it.
    QCOMPARE(QDir(QDir(cacheDir()).filePath("fonts")).entryList({QStringLiteral("*.ttf")}, QDir::Files).size(), 40);
}

CUTLOOM_TEST_MAIN(TestRenderRunSetup)
#include "tst_render_run_setup.moc"
