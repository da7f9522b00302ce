// A music clip fitted to a length by the beat analysis, rendered with the real FFmpeg into a reel
// whose own pieces are soundless: the remixed music plays from the clip's start for exactly the
// plan's length (its sections less 120 ms per crossfaded join) and the file lasts the reel's length.
// Fitted to the reel (the music ends with the reel), to a typed longer length and to a shorter one.

#include "app/analysis/beat_grid.h"
#include "app/render/reel_command.h"
#include "tests/support/clip_generator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QProcess>
#include <QtTest/QtTest>
#include <cmath>

using namespace cutloom;
using namespace cutloom::test;

namespace {

constexpr int kProbeRate = 8000;

bool runFfmpeg(const QStringList& args, QString* error) {
    QProcess p;
    p.start(ffmpegPath(), QStringList{"-hide_banner", "-loglevel", "error", "-y", "-nostdin"} + args);
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok && error != nullptr) *error = QString::fromUtf8(p.readAllStandardError()).right(1500);
    return ok;
}

// The file's sound as mono floats at `rate`.
std::vector<float> decodeMono(const QString& file, int rate) {
    QProcess p;
    p.start(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-nostdin", "-i", file, "-vn", "-ac", "1", "-ar",
                           QString::number(rate), "-f", "f32le", "-"});
    p.waitForFinished(60000);
    const QByteArray bytes = p.readAllStandardOutput();
    std::vector<float> out(std::size_t(bytes.size()) / sizeof(float));
    std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(float));
    return out;
}

// The level (RMS) of each 10 ms block.
std::vector<double> blockLevels(const std::vector<float>& samples, int rate) {
    const std::size_t block = std::size_t(rate / 100);
    std::vector<double> levels;
    for (std::size_t i = 0; i + block <= samples.size(); i += block) {
        double sum = 0;
        for (std::size_t j = i; j < i + block; ++j) sum += double(samples[j]) * samples[j];
        levels.push_back(std::sqrt(sum / double(block)));
    }
    return levels;
}

}  // namespace

class TestRemixRender : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void remixedMusicLastsItsPlan_data();
    void remixedMusicLastsItsPlan();

private:
    TempDir dir_;
    QString music_, picture_;
    BeatGrid grid_;
};

void TestRemixRender::initTestCase() {
    // Eight seconds of music: a click on every beat of 120 BPM over a steady tone.
    music_ = dir_.filePath("music.m4a");
    QString error;
    QVERIFY2(runFfmpeg({"-f", "lavfi", "-i",
                        "aevalsrc=0.6*random(0)*exp(-mod(t\\,0.5)*300)+0.3*sin(330*2*PI*t):s=44100:d=8", "-c:a", "aac",
                        music_},
                       &error),
             qPrintable(error));
    picture_ = makeClip(dir_.path(), "picture", ClipSpec{ClipContent::Video, 180, 320, 12000, 30}, &error);
    QVERIFY2(!picture_.isEmpty(), qPrintable(error));
    grid_ = detectBeats(decodeMono(music_, kBeatSampleRate));
    QVERIFY2(std::abs(grid_.tempo - 120) <= 0.1, qPrintable(QString::number(grid_.tempo)));
}

void TestRemixRender::remixedMusicLastsItsPlan_data() {
    QTest::addColumn<qint64>("clipStart");
    QTest::addColumn<qint64>("target");
    QTest::newRow("fitted to the reel") << qint64(0) << qint64(12000);
    QTest::newRow("a longer typed length") << qint64(1000) << qint64(9500);
    QTest::newRow("a shorter typed length") << qint64(1500) << qint64(5000);
}

void TestRemixRender::remixedMusicLastsItsPlan() {
    QFETCH(qint64, clipStart);
    QFETCH(qint64, target);
    const std::optional<std::vector<RemixRange>> plan = fitMusicSections(grid_, target);
    QVERIFY(plan.has_value());
    QVERIFY2(plan->size() >= 2, qPrintable(QString::number(plan->size())));
    const qint64 length = totalWithOverlaps(*plan);
    QCOMPARE(length, target);

    // The clip as fitting leaves it: the plan's sections, its first start as the offset, its length.
    AudioClip music;
    music.id = QStringLiteral("m");
    music.path = music_;
    music.role = AudioRole::music;
    music.startMs = clipStart;
    music.sourceOffsetMs = plan->front().startMs;
    music.remixRanges = *plan;
    music.durationMs = length;
    ReelCommandInputs in;
    in.width = 180;
    in.height = 320;
    in.fps = 30;
    in.draft.segments = {ReelSegment{"s1", "A", SegmentType::clip, 0, 12000}};
    in.sources = {{"A", SourceMedia{picture_, false}}};
    in.document.audio = {music};
    in.document.mix.ducking = false;
    in.document.mix.normalize = false;
    in.videoEncoderArgs = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    in.outputPath = dir_.filePath(QStringLiteral("remix-%1.mp4").arg(target));
    const ReelCommand command = buildReelCommand(in);
    QCOMPARE(command.durationMs, qint64(12000));
    QVERIFY(filterGraphOf(command.args).contains(QLatin1String("acrossfade")));
    QString error;
    QVERIFY2(runFfmpeg(command.args, &error), qPrintable(error));

    const std::optional<ProbeInfo> probe = probeFile(in.outputPath);
    QVERIFY(probe && probe->hasAudio() && probe->hasVideo());
    QVERIFY2(std::abs(probe->durationSeconds - 12.0) <= 0.05, qPrintable(QString::number(probe->durationSeconds)));

    // The music sounds in every 10 ms from the clip's start to the plan's end, and not after.
    const std::vector<double> levels = blockLevels(decodeMono(in.outputPath, kProbeRate), kProbeRate);
    QVERIFY(levels.size() >= 1150);
    const auto loud = [&](std::size_t block) { return block < levels.size() && levels[block] > 0.01; };
    std::optional<std::size_t> first, last;
    for (std::size_t b = 0; b < levels.size(); ++b) {
        if (!loud(b)) continue;
        if (!first) first = b;
        last = b;
    }
    QVERIFY(first && last);
    const qint64 end = clipStart + length;
    QVERIFY2(std::abs(qint64(*first) * 10 - clipStart) <= 20, qPrintable(QString::number(*first * 10)));
    QVERIFY2(std::abs(qint64(*last + 1) * 10 - end) <= 20,
             qPrintable(QStringLiteral("the music ends at %1 ms, the plan at %2 ms").arg((*last + 1) * 10).arg(end)));
    for (std::size_t b = *first; b <= *last; ++b) {
        QVERIFY2(loud(b), qPrintable(QStringLiteral("a gap in the music at %1 ms").arg(b * 10)));
    }
}

CUTLOOM_TEST_MAIN(TestRemixRender)
#include "tst_remix_render.moc"
