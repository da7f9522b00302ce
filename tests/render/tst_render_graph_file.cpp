// A reel whose filter graph is too long for the command line: the graph goes to a file, handed to
// FFmpeg by the option its release reads. The stand-in FFmpeg says on "-version" that it is FFmpeg
// 5.1 or 7.1 and otherwise runs the real FFmpeg (5.1), to which the 7.1 stand-in gives its
// "-/filter_complex FILE" as "-filter_complex_script FILE"; the real FFmpeg 5.1 refuses the slash
// form by itself. The graph file is copied aside as FFmpeg is started, so that it can be read after
// the run's folder is gone.

#include "tests/render/render_run_fixture.h"
#include "app/core/app_failure.h"
#include "app/data/reel_repository.h"
#include "app/render/reel_command.h"
#include "app/render/render_providers.h"
#include "app/tools/tool_providers.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Pieces of 300 ms (the shortest a piece may be), enough of them for a graph well past kFilterScriptThreshold.
constexpr int kPieces = 40;
constexpr qint64 kPieceMs = 300;

// The FFmpeg calls in the log that are not version readings, and how many readings there were.
struct Calls {
    QList<QStringList> renders;
    int versionReadings = 0;
};

Calls callsIn(const QString& log) {
    Calls calls;
    for (const QString& line : readAll(log).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line == QLatin1String("-hide_banner -version")) {
            ++calls.versionReadings;
        } else {
            calls.renders << line.split(QLatin1Char(' '));
        }
    }
    return calls;
}

}  // namespace

class TestRenderGraphFile : public RenderRunFixture {
    Q_OBJECT
private Q_SLOTS:
    void init() { start(); }
    void cleanup() { finish(); }

    void longGraphGoesByTheReleasesOption_data();
    void longGraphGoesByTheReleasesOption();
};

void TestRenderGraphFile::longGraphGoesByTheReleasesOption_data() {
    QTest::addColumn<QString>("versionLine");
    QTest::addColumn<QString>("option");  // the option before the graph file's name
    QTest::addColumn<QString>("other");   // the form that must not appear
    QTest::addColumn<bool>("translated");  // the stand-in gives the slash form to the real FFmpeg 5.1 in its own
    QTest::addColumn<bool>("readBefore");  // the version read before the render, as the capability probe does
    QTest::newRow("FFmpeg 5.1") << "ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 the FFmpeg developers"
                                << "-filter_complex_script"
                                << "-/filter_complex" << false << false;
    QTest::newRow("FFmpeg 7.1") << "ffmpeg version 7.1 Copyright (c) 2000-2024 the FFmpeg developers"
                                << "-/filter_complex"
                                << "-filter_complex_script" << true << true;
}

void TestRenderGraphFile::longGraphGoesByTheReleasesOption() {
    QFETCH(QString, versionLine);
    QFETCH(QString, option);
    QFETCH(QString, other);
    QFETCH(bool, translated);
    QFETCH(bool, readBefore);
    const QString seen = dir_->filePath("seen.filtergraph");
    const QString body = QStringLiteral(
                             "case \"$*\" in *-version*) echo '%1'; echo 'configuration: --enable-gpl'; exit 0;; esac\n"
                             "take=\n"
                             "for a do\n"
                             "  shift\n"
                             "  if [ -n \"$take\" ]; then cp \"$a\" '%2'; take=; fi\n"
                             "  case \"$a\" in -filter_complex_script|-/filter_complex) take=1;; esac\n"
                             "  [ \"$a\" = -/filter_complex ] && [ %3 = yes ] && a=-filter_complex_script\n"
                             "  set -- \"$@\" \"$a\"\n"
                             "done\n"
                             "exec '%4' \"$@\"\n")
                             .arg(versionLine, seen, translated ? "yes" : "no", ffmpegPath());
    Setup setup;
    setup.ffmpeg = fakeFfmpeg(body);
    makeContainer(setup);
    ReelDraft draft = storeReel(ReframeMode::center, 1200, 1000, ReelDocument());
    draft.segments.clear();
    for (int i = 0; i < kPieces; ++i) {
        const qint64 start = (i % 3) * kPieceMs;
        draft.segments.push_back(
            ReelSegment{QStringLiteral("s%1").arg(i), kAssetId, SegmentType::clip, start, start + kPieceMs});
    }
    await(ReelRepository(db_.get()).saveDraft(draft));
    RenderOptions options;
    options.resolution = OutputResolution::r720;
    options.quality = RenderQuality::draft;

    if (readBefore) QCOMPARE(await(container_->read(ffmpegServiceProvider)->versionOutput()).section('\n', 0, 0), versionLine);
    const QFuture<std::optional<QString>> run = service()->renderReel(draft, {}, {}, options);
    QVERIFY(waitForFuture(run, 240000));
    QVERIFY2(!futureError(run), qPrintable(describeError(futureError(run))));
    const std::optional<QString> path = run.result();
    QVERIFY(path);
    const auto probed = probeFile(*path);
    QVERIFY(probed);
    QVERIFY2(std::abs(probed->durationSeconds - kPieces * kPieceMs / 1000.0) < 0.1,
             qPrintable(QString::number(probed->durationSeconds)));
    const Calls calls = callsIn(callLog_);
    // Read once: by the render, or before it and not again.
    QCOMPARE(calls.versionReadings, 1);
    QCOMPARE(calls.renders.size(), 1);
    const QStringList& args = calls.renders.front();
    const qsizetype at = args.indexOf(option);
    QVERIFY2(at >= 0 && at + 1 < args.size(), qPrintable(args.join(' ')));
    QVERIFY2(args[at + 1].startsWith(QLatin1String(kRenderRunsFolder) + QLatin1Char('/')) &&
                 args[at + 1].endsWith(QLatin1String(".filtergraph")),
             qPrintable(args[at + 1]));
    QVERIFY(!args.contains(other));
    QVERIFY(!args.contains(QStringLiteral("-filter_complex")));
    // The file held the whole graph: FFmpeg rendered the reel from it.
    const QString graph = readAll(seen);
    QVERIFY2(graph.size() > kFilterScriptThreshold, qPrintable(QString::number(graph.size())));
    QVERIFY(graph.contains(QStringLiteral("concat=n=%1").arg(kPieces)));
    verifyNoRunLeftovers(rendersDir());
}

CUTLOOM_TEST_MAIN(TestRenderGraphFile)
#include "tst_render_graph_file.moc"
