// whisper-cli's command line, thread count and progress lines, and runs of a stand-in CLI: progress
// reported, a failing exit code raised with its error lines, cancellation that stops the child.

#include "app/captions/whisper_cli.h"
#include "app/core/app_failure.h"
#include "tests/captions/fake_whisper.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QFile>

using namespace cutloom;
using namespace cutloom::test;

class TestWhisperCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buildsArguments();
    void threadCount_data();
    void threadCount();
    void readsProgress_data();
    void readsProgress();
    void runReportsProgress();
    void runRaisesExitCode();
    void cancelStopsTheChild();
    void readsTheHelpForNoFlashAttention_data();
    void readsTheHelpForNoFlashAttention();
    void readsTheDtwDisabledLine_data();
    void readsTheDtwDisabledLine();
    void dtwRunsWithoutFlashAttention_data();
    void dtwRunsWithoutFlashAttention();
    void dtwPresetOfTheModelsShape_data();
    void dtwPresetOfTheModelsShape();
};

namespace {
WhisperCli cliFor(const QString& executable) {
    ToolLocator::Config config;
    config.overrides = {{Tool::whisper, executable}};
    config.exists = ToolLocator::fileExists;
    return WhisperCli(std::make_shared<ToolLocator>(config));
}
// QStringList::value gives an empty string past the end, so a trailing "-dtw" without a preset
// yields false instead of reading out of range. Only "base" counts, the preset
// dtwRunsWithoutFlashAttention asks for.
bool hasDtw(const QStringList& args) {
    const qsizetype at = args.indexOf("-dtw");
    return at >= 0 && args.value(at + 1) == QStringLiteral("base");
}
}  // namespace

void TestWhisperCli::buildsArguments() {
    // The whole list is compared, so a changed order fails too. The output path goes in without an
    // extension.
    QCOMPARE(whisperArguments("/m/ggml-base.bin", "/c/a_16k.wav", "id", 3, "/c/a_16k", QStringLiteral("base")),
             (QStringList{"-m", "/m/ggml-base.bin", "-f", "/c/a_16k.wav", "-l", "id", "-t", "3", "-ojf", "-of",
                          "/c/a_16k", "-pp", "-dtw", "base"}));
    // Without a preset the list ends at "-pp": neither the option nor an empty value for it may
    // appear.
    QCOMPARE(whisperArguments("m", "w", "auto", 8, "o", std::nullopt),
             (QStringList{"-m", "m", "-f", "w", "-l", "auto", "-t", "8", "-ojf", "-of", "o", "-pp"}));
    // The last argument adds "-nfa", and it comes after the DTW pair.
    QCOMPARE(whisperArguments("m", "w", "en", 2, "o", QStringLiteral("tiny"), true),
             (QStringList{"-m", "m", "-f", "w", "-l", "en", "-t", "2", "-ojf", "-of", "o", "-pp", "-dtw", "tiny", "-nfa"}));
    // Without DTW flash attention stays as the program has it.
    QCOMPARE(whisperArguments("m", "w", "en", 2, "o", std::nullopt, true),
             (QStringList{"-m", "m", "-f", "w", "-l", "en", "-t", "2", "-ojf", "-of", "o", "-pp"}));
}

void TestWhisperCli::threadCount_data() {
    QTest::addColumn<int>("processors");
    QTest::addColumn<int>("threads");
    // The rows fit one rule: processors minus one, kept within 1 to 8. One processor would give 0
    // and is raised to 1; 9 gives exactly 8; 12 would give 11 and is cut to 8.
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("2") << 2 << 1;
    QTest::newRow("4") << 4 << 3;
    QTest::newRow("9") << 9 << 8;
    QTest::newRow("12") << 12 << 8;
    QTest::newRow("64") << 64 << 8;
}

void TestWhisperCli::threadCount() {
    QFETCH(int, processors);
    QFETCH(int, threads);
    QCOMPARE(whisperThreadCount(processors), threads);
}

void TestWhisperCli::readsProgress_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("percent");  // -1: none
    QTest::newRow("whisper's own line") << "whisper_print_progress_callback: progress =  45%" << 45;
    // Spaces around the equals sign and before the number are optional.
    QTest::newRow("no spaces") << "progress=7%" << 7;
    QTest::newRow("first match wins") << "progress = 10% progress = 20%" << 10;
    QTest::newRow("other line") << "whisper_init: loading model" << -1;
    // Digits and the percent sign are both required. This row lacks the first and the next row
    // lacks the second, and neither may be read as 0 or 45.
    QTest::newRow("no number") << "progress = %" << -1;
    QTest::newRow("no percent sign") << "progress = 45" << -1;
}

void TestWhisperCli::readsProgress() {
    QFETCH(QString, line);
    QFETCH(int, percent);
    const auto parsed = parseWhisperProgress(line);
    // The table's -1 stands for an empty optional, so presence is compared first and the value is
    // read only when there is one.
    QCOMPARE(parsed.has_value(), percent >= 0);
    if (parsed) {
        QCOMPARE(*parsed, percent);
    }
}

void TestWhisperCli::runReportsProgress() {
    TempDir dir;
    FakeWhisper fake(dir.path());
    fake.setOutput("{}");
    const WhisperCli cli = cliFor(fake.path());
    // The callback below writes here by reference, so the list has to outlive the run; it is read
    // only after the future has ended.
    QList<int> seen;
    auto run = cli.run(fake.path(), "model.bin", dir.filePath("a_16k.wav"), "auto", dir.filePath("a_16k"),
                       QStringLiteral("small"), makeCancelToken(), ProcessPriority::low,
                       [&](int percent) { seen.append(percent); });
    QVERIFY(waitForFuture(run));
    QVERIFY(!futureError(run));
    QCOMPARE(seen, (QList<int>{5, 45, 100}));
    QVERIFY(QFile::exists(dir.filePath("a_16k.json")));
    const QStringList args = fake.calls().value(0);
    // Being the last two arguments also shows that no "-nfa" follows the preset in this run.
    QCOMPARE(args.mid(args.size() - 2), (QStringList{"-dtw", "small"}));
    // The thread count is not passed to run, so it has to come from the default rule. If "-t" were
    // missing, indexOf would give -1 and value(0) would be "-m", which fails the comparison.
    QCOMPARE(args.value(args.indexOf("-t") + 1), QString::number(whisperThreadCount()));
}

void TestWhisperCli::runRaisesExitCode() {
    TempDir dir;
    FakeWhisper fake(dir.path());
    fake.setMode("fail");
    const WhisperCli cli = cliFor(fake.path());
    auto run = cli.run(fake.path(), "m", "w", "auto", dir.filePath("o"), std::nullopt, makeCancelToken(),
                       ProcessPriority::normal, {});
    QVERIFY(waitForFuture(run));
    const auto failure = futureFailure<ProcessFailure>(run);
    // This has to come before the lines that read the failure: QVERIFY leaves the function when it
    // fails, so an empty optional is not dereferenced.
    QVERIFY(failure.has_value());
    QCOMPARE(failure->exitCode(), std::optional<int>(3));
    QVERIFY(failure->message().contains(QStringLiteral("whisper-cli")));
    // The message names the program, while the child's own error line travels in the detail.
    QVERIFY(failure->detail().value_or(QString()).contains(QStringLiteral("failed to read the audio file")));
}

void TestWhisperCli::cancelStopsTheChild() {
    TempDir dir;
    FakeWhisper fake(dir.path());
    fake.setMode("hang");
    const WhisperCli cli = cliFor(fake.path());
    auto cancel = makeCancelToken();
    bool started = false;
    auto run = cli.run(fake.path(), "m", "w", "auto", dir.filePath("o"), std::nullopt, cancel,
                       ProcessPriority::normal, [&](int) { started = true; });
    // Cancelling only after a progress report proves that the child was running. An earlier cancel
    // could end the run before a child exists and would not test the stopping.
    QVERIFY(waitUntil([&] { return started; }, 10000));
    cancel->cancel();
    // The stand-in would wait 30 s: finishing well before means the child was stopped.
    QVERIFY(waitForFuture(run, 10000));
    // A stopped child must surface as a cancellation, so that callers can tell it from a process
    // that failed by itself.
    QVERIFY(futureFailure<CancelledFailure>(run).has_value());
}

void TestWhisperCli::readsTheHelpForNoFlashAttention_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("offered");
    QTest::newRow("whisper-cli 1.9") << "  -nfa,      --no-flash-attn        [false  ] disable flash attention" << true;
    // The long name alone is enough; the short form need not be listed.
    QTest::newRow("long form only") << "  --no-flash-attn  disable flash attention" << true;
    QTest::newRow("flash attention on only") << "  -fa,       --flash-attn           [true   ] enable flash attention" << false;
    // The option must end where its name ends. A plain search for the text would also match this
    // longer one.
    QTest::newRow("a longer option") << "  --no-flash-attn-ever  something else" << false;
    QTest::newRow("other option") << "  -dtw MODEL --dtw MODEL            [       ] compute token-level timestamps" << false;
}

void TestWhisperCli::readsTheHelpForNoFlashAttention() {
    QFETCH(QString, line);
    QFETCH(bool, offered);
    QCOMPARE(whisperHelpOffersNoFlashAttention(line), offered);
}

void TestWhisperCli::readsTheDtwDisabledLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("disabled");
    QTest::newRow("whisper's warning")
        << "whisper_init_with_params_no_state: dtw token level timestamps are not supported with flash_attn - disabling"
        << true;
    // This row and the next hold one half of the warning each: neither word alone may count as DTW
    // being turned off.
    QTest::newRow("flash attention named alone") << "whisper_init_with_params_no_state: flash_attn = 1" << false;
    QTest::newRow("dtw named alone") << "whisper_init_state: dtw = 1" << false;
    QTest::newRow("progress") << "whisper_print_progress_callback: progress =  45%" << false;
}

void TestWhisperCli::readsTheDtwDisabledLine() {
    QFETCH(QString, line);
    QFETCH(bool, disabled);
    QCOMPARE(isWhisperDtwDisabledLine(line), disabled);
}

// A whisper-cli with flash attention on by default: "-nfa" goes with "-dtw" when its help lists it;
// when it does not, the run that was told DTW is off fails, as DTW was not applied.
void TestWhisperCli::dtwRunsWithoutFlashAttention_data() {
    QTest::addColumn<bool>("helpListsIt");
    QTest::addColumn<bool>("piped");
    QTest::newRow("listed") << true << false;
    QTest::newRow("not listed") << false << false;
    QTest::newRow("listed, piped") << true << true;
    QTest::newRow("not listed, piped") << false << true;
}

void TestWhisperCli::dtwRunsWithoutFlashAttention() {
    QFETCH(bool, helpListsIt);
    QFETCH(bool, piped);
    TempDir dir;
    FakeWhisper fake(dir.path());
    fake.setMode("flash-attn");
    fake.setOutput("{}");
    QByteArray help = "usage: whisper-cli [options] file0 file1 ...\n"
                      "  -fa,       --flash-attn           [true   ] enable flash attention\n";
    if (helpListsIt) help += "  -nfa,      --no-flash-attn        [false  ] disable flash attention\n";
    fake.setHelp(help);
    const WhisperCli cli = cliFor(fake.path());
    for (int round = 0; round < 2; ++round) {  // the second run reads the help it kept
        QFuture<void> run;
        if (piped) {
            const QString wav = dir.filePath("in.wav");
            // The temporary QFile creates an empty file and closes it at the end of the statement,
            // so cat has something to open.
            QFile(wav).open(QIODevice::WriteOnly);
            ProcessRunOptions source;
            // Only whisper's end of the pipe is awaited. The continuation drops the result so that
            // both branches give a QFuture<void>; it is skipped when the sink fails, and the
            // failure passes on to the new future.
            run = cli.runOnPipe("/bin/cat", {wav}, source, fake.path(), "m", "auto", dir.filePath("o"),
                                QStringLiteral("base"), makeCancelToken(), ProcessPriority::normal, {})
                      .sink.then([](const ProcessResult&) {});
        } else {
            run = cli.run(fake.path(), "m", dir.filePath("a.wav"), "auto", dir.filePath("o"), QStringLiteral("base"),
                          makeCancelToken(), ProcessPriority::normal, {});
        }
        QVERIFY(waitForFuture(run));
        // Index `round` fits only while each round adds one call. A help query recorded as a call
        // would shift it and break the total checked after the loop.
        const QStringList args = fake.calls().value(round);
        QCOMPARE(args.contains("-nfa"), helpListsIt);
        QVERIFY(hasDtw(args));
        const auto failure = futureFailure<ProcessFailure>(run);
        QCOMPARE(failure.has_value(), !helpListsIt);
        if (failure) QVERIFY(failure->detail().value_or(QString()).contains(QStringLiteral("not supported with flash_attn")));
    }
    QCOMPARE(fake.calls().size(), 2);
}

namespace {
// A ggml model header: the magic and the eleven hyper-parameters (vocabulary, audio context, audio
// width, heads and layers, text context, text width, heads and layers, mel bands, file type).
QByteArray modelHeader(const QList<qint32>& fields) {
    QByteArray head;
    for (qint32 field : QList<qint32>{0x67676d6c} + fields) {
        // The unsigned copy keeps the shifts well defined, and the bytes go out lowest first:
        // 51865 is 0xCA99 and becomes 99 CA 00 00. Twelve numbers of four bytes make a header of
        // 48 bytes.
        const quint32 v = quint32(field);
        for (int shift = 0; shift < 32; shift += 8) head.append(char((v >> shift) & 0xff));
    }
    return head;
}

// The shape of a model with the same width and layers on both sides.
QByteArray modelHeader(qint32 vocabulary, qint32 state, qint32 heads, qint32 layers, qint32 textLayers = 0) {
    // A textLayers of 0 means "as many as the audio side", so this overload cannot describe a
    // decoder without layers. The inner braces pick the list overload.
    return modelHeader({vocabulary, 1500, state, heads, layers, 448, state, heads, textLayers ? textLayers : layers, 80, 1});
}
}  // namespace

// The preset comes from the decoder the header describes: the real models' shapes give their own
// presets; a shape no preset was made for (whose heads might lie past its layers) gives none.
void TestWhisperCli::dtwPresetOfTheModelsShape_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("preset");  // empty: none
    QTest::newRow("tiny") << modelHeader(51865, 384, 6, 4) << "tiny";
    // Same shape as tiny with one vocabulary entry fewer, which alone selects the ".en" preset.
    QTest::newRow("tiny.en") << modelHeader(51864, 384, 6, 4) << "tiny.en";
    QTest::newRow("base") << modelHeader(51865, 512, 8, 6) << "base";
    QTest::newRow("base.en") << modelHeader(51864, 512, 8, 6) << "base.en";
    QTest::newRow("small") << modelHeader(51865, 768, 12, 12) << "small";
    QTest::newRow("small.en") << modelHeader(51864, 768, 12, 12) << "small.en";
    QTest::newRow("medium") << modelHeader(51865, 1024, 16, 24) << "medium";
    QTest::newRow("medium.en") << modelHeader(51864, 1024, 16, 24) << "medium.en";
    QTest::newRow("large-v2") << modelHeader(51865, 1280, 20, 32) << "large.v2";
    QTest::newRow("large-v3") << modelHeader(51866, 1280, 20, 32) << "large.v3";
    // Width, heads and audio layers equal large-v3; only the 4 decoder layers instead of 32 tell
    // them apart. The next row has 2 and must get no preset.
    QTest::newRow("large-v3-turbo") << modelHeader(51866, 1280, 20, 32, 4) << "large.v3.turbo";
    QTest::newRow("distil-large-v3, two decoder layers") << modelHeader(51866, 1280, 20, 32, 2) << "";
    QTest::newRow("four layers of 64") << modelHeader(51864, 64, 8, 4) << "";
    QTest::newRow("tiny's layers with fewer heads") << modelHeader(51864, 384, 4, 4) << "";
    QTest::newRow("another vocabulary") << modelHeader(50000, 512, 8, 6) << "";
    // The length is right at 48 bytes, so the missing magic is the only reason to refuse it.
    QTest::newRow("no magic") << QByteArray(48, '\0') << "";
    // 40 of 48 bytes leave out the last two numbers, although the shape itself is already there.
    QTest::newRow("cut short") << modelHeader(51865, 512, 8, 6).left(40) << "";
}

void TestWhisperCli::dtwPresetOfTheModelsShape() {
    QFETCH(QByteArray, header);
    QFETCH(QString, preset);
    const std::optional<WhisperModelShape> shape = parseWhisperModelHeader(header);
    const std::optional<QString> chosen = shape ? whisperDtwPreset(*shape) : std::nullopt;
    QCOMPARE(chosen.value_or(QString()), preset);
    // From a file of that header, with the weights after a whole one (a short one ends the file).
    TempDir dir;
    // The file is called ggml-base.bin in every row, so a preset guessed from the name would fail
    // most of them. A short header gets no filler, since those bytes would be read as its missing
    // numbers.
    const QString model = dir.writeFile(QStringLiteral("ggml-base.bin"),
                                        header.size() >= 48 ? header + QByteArray(4096, '\x11') : header);
    const WhisperDtwChoice choice = whisperDtwChoiceForFile(model);
    QCOMPARE(choice.preset.value_or(QString()), preset);
    // A reason is given exactly when there is no preset.
    QCOMPARE(choice.reason.isEmpty(), !preset.isEmpty());
}

CUTLOOM_TEST_MAIN(TestWhisperCli)
#include "tst_whisper_cli.moc"
