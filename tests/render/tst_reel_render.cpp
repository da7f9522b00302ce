// Real renders of built commands with FFmpeg on generated clips, checked with ffprobe, by sampling
// frames and by comparing graded frames with lut3d's own result; a table in which every effect,
// transition, blend mode and voice effect must build a graph that FFmpeg accepts; and a table of
// reels that mix cuts, gaps and transitions, each of which must render as long as its reel; and a
// followed subject that stays in the 9:16 window of a piece played forwards, from its reversed copy
// or reversed in the graph.

#include "app/render/cube_lut.h"
#include "app/render/filter_text.h"
#include "app/render/reel_command.h"
#include "app/core/app_failure.h"
#include "app/tools/sticker_library.h"
#include "tests/support/future_wait.h"
#include "tests/support/clip_generator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <array>
#include <cmath>

using namespace cutloom;
using namespace cutloom::test;

namespace {

struct RunResult {
    bool ok = false;
    QString error;
};

// One FFmpeg run and how it ended. A run that ends without a word (killed, or crashed) says how it
// ended, with the signal's number.
RunResult runFfmpegOnce(const QStringList& args, const QString& workDir, bool* endedSilentlyBySignal) {
    QProcess p;
    if (!workDir.isEmpty()) p.setWorkingDirectory(workDir);
    p.start(ffmpegPath(), QStringList{"-hide_banner", "-loglevel", "error", "-y", "-nostdin"} + args);
    if (!p.waitForFinished(120000)) return {false, QStringLiteral("timeout")};
    const bool ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    QString said = QString::fromUtf8(p.readAllStandardError()).right(1500);
    *endedSilentlyBySignal = !ok && said.trimmed().isEmpty() && p.exitStatus() == QProcess::CrashExit;
    if (*endedSilentlyBySignal) {
        said = QStringLiteral("ffmpeg ended by signal %1, saying nothing").arg(p.exitCode());
    } else if (!ok && said.trimmed().isEmpty()) {
        said = QStringLiteral("ffmpeg exit code %1, saying nothing").arg(p.exitCode());
    }
    return {ok, said};
}

// The tables below run dozens of renders side by side while other suites run too. A render that a
// signal ends before FFmpeg has said anything (sent from outside: FFmpeg neither crashed nor ran out
// of memory when it happened) says nothing of its graph, so it runs once more; a graph FFmpeg
// refuses, or a second such end, fails its row.
RunResult runFfmpeg(const QStringList& args, const QString& workDir = QString()) {
    bool bySignal = false;
    RunResult result = runFfmpegOnce(args, workDir, &bySignal);
    if (bySignal) result = runFfmpegOnce(args, workDir, &bySignal);
    return result;
}

// The renders of a table run at most four at a time, as the rest of the suite runs beside them.
template <typename Runs, typename Run>
void renderSideBySide(Runs& runs, Run run) {
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    QtConcurrent::blockingMap(&pool, runs, run);
}

// One piece of a reel in the joins table: its source ("A" at 30 fps, "C" at 25 fps), its span in
// the source, the transition into it, its speed and the gap before it.
struct JoinPiece {
    QString source;
    qint64 spanMs = 600;
    TransitionType into = TransitionType::cut;
    double speed = 1;
    qint64 gapMs = 0;
};
using JoinPieces = QList<JoinPiece>;

// One frame at `seconds` as an RGB image.
QImage frameAt(const QString& file, double seconds) {
    QProcess p;
    p.start(ffmpegPath(), {"-hide_banner", "-loglevel", "error", "-ss", QString::number(seconds, 'f', 3), "-i", file,
                           "-frames:v", "1", "-f", "image2pipe", "-vcodec", "png", "-"});
    p.waitForFinished(60000);
    return QImage::fromData(p.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

QColor meanColor(const QImage& img, const QRect& area) {
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QRgb c = img.pixel(x, y);
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
            ++n;
        }
    }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// The durations in seconds of the first video and the first audio stream (-1 when missing).
QPair<double, double> streamDurations(const QString& file) {
    QProcess p;
    p.start(ffprobePath(), {"-v", "error", "-show_entries", "stream=codec_type,duration", "-of", "csv=p=0", file});
    p.waitForFinished(30000);
    double video = -1, audio = -1;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList parts = line.trimmed().split(',');
        if (parts.size() < 2) continue;
        if (parts[0] == QLatin1String("video") && video < 0) video = parts[1].toDouble();
        if (parts[0] == QLatin1String("audio") && audio < 0) audio = parts[1].toDouble();
    }
    return {video, audio};
}

QStringList x264(const char* preset = "ultrafast") {
    return {"-c:v", "libx264", "-preset", preset, "-pix_fmt", "yuv420p"};
}

const char* kAss =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 1080\nPlayResY: 1920\n\n[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
    "MarginV, Encoding\n"
    "Style: Default,DejaVu Sans,96,&H00FFFFFF,&H00FFFFFF,&H00000000,&H80000000,1,0,0,0,100,100,0,0,1,6,2,2,40,40,300,1\n\n"
    "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,HALO DUNIA\n";

// A 2x2x2 identity LUT.
const char* kIdentityCube =
    "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

}  // namespace

class TestReelRender : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fullReel();
    void gapIsBackgroundAndSilence();
    void fitLayouts();
    void joinsRenderAtTheReelsLength_data();
    void joinsRenderAtTheReelsLength();
    void graphsFfmpegAccepts_data();
    void graphsFfmpegAccepts();
    void awkwardPaths();
    void percentInFolderNames();
    void importedStickerIsRendered_data();
    void importedStickerIsRendered();
    void pictureShorterThanSound_data();
    void pictureShorterThanSound();
    void gradeKeepsTheLutsColours_data();
    void gradeKeepsTheLutsColours();
    void followedFaceStaysInFrame_data();
    void followedFaceStaysInFrame();

private:
    struct GraphRun {
        ReelCommand command;
        QString output;
        RunResult result;
        std::optional<ProbeInfo> probe;
    };
    ReelCommandInputs graphCase(const QString& kind, int value) const;
    struct JoinRun {
        ReelCommand command;
        QStringList args;  // the command, or the command reading its graph from a script file
        QString output;
        RunResult result;
        QPair<double, double> durations{-1, -1};
    };
    ReelCommandInputs joinCase(const JoinPieces& pieces, qint64 tailMs, const QString& tag) const;

    TempDir dir_;
    QString clipA_, clipB_, clip25_, music_, sticker_, silentClip_, shortPicture_;
    QHash<QString, GraphRun> graphRuns_;
    QHash<QString, JoinRun> joinRuns_;
};

void TestReelRender::initTestCase() {
    QString error;
    clipA_ = makeClip(dir_.path(), "a", ClipSpec{ClipContent::VideoAndAudio, 320, 240, 2000, 30}, &error);
    QVERIFY2(!clipA_.isEmpty(), qPrintable(error));
    clipB_ = makeClip(dir_.path(), "b", ClipSpec{ClipContent::VideoAndAudio, 240, 320, 2000, 30, 48000, 2, 660}, &error);
    QVERIFY2(!clipB_.isEmpty(), qPrintable(error));
    clip25_ = makeClip(dir_.path(), "c25", ClipSpec{ClipContent::VideoAndAudio, 320, 240, 1000, 25, 48000, 2, 550},
                       &error);
    QVERIFY2(!clip25_.isEmpty(), qPrintable(error));
    music_ = makeClip(dir_.path(), "music", ClipSpec{ClipContent::Audio, 0, 0, 4000, 30, 44100, 2, 220, "m4a"}, &error);
    QVERIFY2(!music_.isEmpty(), qPrintable(error));
    silentClip_ = makeClip(dir_.path(), "silent", ClipSpec{ClipContent::Video, 320, 240, 1000, 30}, &error);
    QVERIFY2(!silentClip_.isEmpty(), qPrintable(error));
    QImage star(128, 128, QImage::Format_ARGB32);
    star.fill(Qt::transparent);
    QPainter painter(&star);
    painter.setBrush(QColor(255, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(8, 8, 112, 112);
    painter.end();
    sticker_ = dir_.filePath("sticker.png");
    QVERIFY(star.save(sticker_));
    // Picture 1.0 s, sound 1.5 s.
    shortPicture_ = dir_.filePath("short-picture.mp4");
    const RunResult made = runFfmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=1", "-f", "lavfi", "-i",
                                                 "sine=f=440:r=48000:d=1.5"} +
                                     x264() + QStringList{"-c:a", "aac", shortPicture_});
    QVERIFY2(made.ok, qPrintable(made.error));
    const auto ends = streamDurations(shortPicture_);
    QVERIFY2(qAbs(ends.first - 1.0) < 0.05 && qAbs(ends.second - 1.5) < 0.05,
             qPrintable(QStringLiteral("%1 %2").arg(ends.first).arg(ends.second)));
}

void TestReelRender::fullReel() {
    ReelCommandInputs in;
    in.width = 1080;
    in.height = 1920;
    in.fps = 30;
    in.draft.reframe = ReframeMode::center;
    in.draft.segments = {ReelSegment{"s1", "A", SegmentType::hook, 0, 2000}, ReelSegment{"s2", "B", SegmentType::clip, 0, 2000}};
    in.sources = {{"A", SourceMedia{clipA_, true}}, {"B", SourceMedia{clipB_, true}}};
    SourceAdjustments fade;
    fade.transition = TransitionType::dissolve;
    fade.transitionMs = 400;
    in.document.sourceAdjustments = {{"s2", fade}};
    ImageClip sticker;
    sticker.id = "st";
    sticker.path = sticker_;
    sticker.startMs = 0;
    sticker.endMs = 3600;
    sticker.x = 0.5;
    sticker.y = 0.15;
    sticker.width = 0.3;
    sticker.trackId = "sticker-1";
    in.document.tracks = {TimelineTrack{"sticker-1", TrackKind::sticker, "S"}};
    in.document.images = {sticker};
    AudioClip music;
    music.id = "m";
    music.path = music_;
    music.role = AudioRole::music;
    music.durationMs = 3600;
    music.volume = 0.5;
    in.document.audio = {music};
    in.document.mix.ducking = true;
    in.document.mix.normalize = true;
    in.captionsFile = dir_.writeFile("captions.ass", kAss);
    in.videoEncoderArgs = x264();
    in.outputPath = dir_.filePath("full.mp4");
    const ReelCommand c = buildReelCommand(in);
    QCOMPARE(c.durationMs, qint64(3600));
    const QString graph = filterGraphOf(c.args);
    QVERIFY(graph.contains("xfade=transition=dissolve"));
    QVERIFY(graph.contains("sidechaincompress"));
    QVERIFY(graph.contains("loudnorm"));
    const RunResult r = runFfmpeg(c.args);
    QVERIFY2(r.ok, qPrintable(r.error));
    const auto probe = probeFile(in.outputPath);
    QVERIFY(probe);
    const ProbeStream* v = probe->firstOf("video");
    const ProbeStream* a = probe->firstOf("audio");
    QVERIFY(v && a);
    QCOMPARE(v->codecName, QStringLiteral("h264"));
    QCOMPARE(v->width, 1080);
    QCOMPARE(v->height, 1920);
    QCOMPARE(a->codecName, QStringLiteral("aac"));
    QVERIFY2(qAbs(probe->durationSeconds - 3.6) <= 1.0 / 30 + 0.03, qPrintable(QString::number(probe->durationSeconds)));
    // The sticker (red disc) sits at the top centre.
    const QImage frame = frameAt(in.outputPath, 0.5);
    QVERIFY(!frame.isNull());
    const QColor disc = meanColor(frame, QRect(500, 250, 80, 40));
    QVERIFY2(disc.red() > 180 && disc.green() < 90 && disc.blue() < 90, qPrintable(disc.name()));
}

void TestReelRender::gapIsBackgroundAndSilence() {
    ReelCommandInputs in;
    in.width = 180;
    in.height = 320;
    in.fps = 25;
    in.draft.segments = {ReelSegment{"s1", "A", SegmentType::clip, 0, 1000}, ReelSegment{"s2", "A", SegmentType::clip, 0, 1000}};
    in.sources = {{"A", SourceMedia{clipA_, true}}};
    in.document.gaps = {{"s2", 1000}};
    in.document.backgroundColor = 0xFF2040C0;
    in.document.mix.normalize = false;
    in.videoEncoderArgs = x264();
    in.outputPath = dir_.filePath("gap.mp4");
    const ReelCommand c = buildReelCommand(in);
    QCOMPARE(c.durationMs, qint64(3000));
    const RunResult r = runFfmpeg(c.args);
    QVERIFY2(r.ok, qPrintable(r.error));
    const QColor mid = meanColor(frameAt(in.outputPath, 1.5), QRect(10, 10, 160, 300));
    QVERIFY2(qAbs(mid.red() - 0x20) < 12 && qAbs(mid.green() - 0x40) < 12 && qAbs(mid.blue() - 0xC0) < 12, qPrintable(mid.name()));
    // The gap's sound is silence: the loudest sample of 1.2..1.8 s is (nearly) zero.
    QProcess p;
    p.start(ffmpegPath(), {"-hide_banner", "-ss", "1.2", "-t", "0.6", "-i", in.outputPath, "-af", "volumedetect", "-vn", "-f", "null", "-"});
    p.waitForFinished(60000);
    const QString log = QString::fromUtf8(p.readAllStandardError());
    const QRegularExpression maxVolume(QStringLiteral("max_volume: (-?[0-9.inf]+) dB"));
    const auto match = maxVolume.match(log);
    QVERIFY2(match.hasMatch(), qPrintable(log.right(400)));
    QVERIFY2(match.captured(1) == QLatin1String("-inf") || match.captured(1).toDouble() < -60, qPrintable(match.captured(1)));
}

void TestReelRender::fitLayouts() {
    for (ReframeMode mode : {ReframeMode::fitBlack, ReframeMode::fitBlur}) {
        ReelCommandInputs in;
        in.width = 180;
        in.height = 320;
        in.fps = 25;
        in.draft.reframe = mode;
        in.draft.segments = {ReelSegment{"s1", "A", SegmentType::clip, 0, 1000}};
        in.sources = {{"A", SourceMedia{clipA_, true}}};
        in.document.mix.normalize = false;
        in.videoEncoderArgs = x264();
        in.outputPath = dir_.filePath(QStringLiteral("fit-%1.mp4").arg(enumName(mode)));
        const RunResult r = runFfmpeg(buildReelCommand(in).args);
        QVERIFY2(r.ok, qPrintable(r.error));
        const QImage frame = frameAt(in.outputPath, 0.5);
        QCOMPARE(frame.size(), QSize(180, 320));
        // A 4:3 source fitted into 9:16 leaves bands above and below: black, or the blurred picture.
        const QColor band = meanColor(frame, QRect(0, 0, 180, 60));
        const int level = band.red() + band.green() + band.blue();
        if (mode == ReframeMode::fitBlack) {
            QVERIFY2(level < 30, qPrintable(band.name()));
        } else {
            QVERIFY2(level > 60, qPrintable(band.name()));
        }
        // The picture itself fills the middle.
        const QColor centre = meanColor(frame, QRect(20, 130, 140, 60));
        QVERIFY(centre.red() + centre.green() + centre.blue() > 60);
    }
}

// A reel of the joins table: its pieces, each taken from 100 ms into its source, and a text clip that
// lasts past them (its end, 0 for none).
ReelCommandInputs TestReelRender::joinCase(const JoinPieces& pieces, qint64 tailMs, const QString& tag) const {
    ReelCommandInputs in;
    in.width = 90;
    in.height = 160;
    in.fps = 30;
    in.sources = {{"A", SourceMedia{clipA_, true}}, {"C", SourceMedia{clip25_, true}}};
    in.document.mix.normalize = false;
    for (int i = 0; i < pieces.size(); ++i) {
        const JoinPiece& p = pieces[i];
        const QString id = QStringLiteral("s%1").arg(i);
        in.draft.segments.push_back(ReelSegment{id, p.source, SegmentType::clip, 100, 100 + p.spanMs});
        SourceAdjustments adjustments;
        adjustments.transition = p.into;
        adjustments.transitionMs = 200;
        adjustments.speed = p.speed;
        in.document.sourceAdjustments.emplace_back(id, adjustments);
        if (p.gapMs > 0) in.document.gaps.emplace_back(id, p.gapMs);
    }
    if (tailMs > 0) {
        TextClip text;
        text.id = QStringLiteral("t");
        text.text = QStringLiteral("end");
        text.endMs = tailMs;
        in.document.texts = {text};
    }
    in.videoEncoderArgs = x264();
    in.outputPath = dir_.filePath("join-" + tag + ".mp4");
    return in;
}

void TestReelRender::joinsRenderAtTheReelsLength_data() {
    QTest::addColumn<qint64>("lengthMs");
    QTest::addColumn<bool>("viaScript");
    using T = TransitionType;
    const JoinPiece a{"A"};
    const auto into = [](JoinPiece p, T t) {
        p.into = t;
        return p;
    };
    const JoinPiece c25{"C"};
    JoinPiece fast{"A", 1200};
    fast.speed = 2;
    JoinPiece afterGap = a;
    afterGap.gapMs = 500;
    struct Reel {
        QString name;
        JoinPieces pieces;
        qint64 tailMs;
        qint64 lengthMs;
    };
    // Pieces of 600 ms on the reel; every transition lasts 200 ms.
    std::vector<Reel> reels{
        {"cut, fade", {a, a, into(a, T::fade)}, 0, 1600},
        {"cut, cut, fade", {a, a, a, into(a, T::fade)}, 0, 2200},
        {"30 fps and 25 fps by a cut, dissolve", {a, c25, into(a, T::dissolve)}, 0, 1600},
        {"speed 2, cut, fade", {fast, a, into(a, T::fade)}, 0, 1600},
        {"lead-in gap, fade", {afterGap, into(a, T::fade)}, 0, 1500},
        {"cut, gap, fade", {a, afterGap, into(a, T::fade)}, 0, 2100},
        {"fade, cut", {a, into(a, T::fade), a}, 0, 1600},
        {"fade, tail gap", {a, into(a, T::fade)}, 1500, 1500},
        {"cuts only", {a, c25, a}, 0, 1800},
        {"transitions only", {a, into(a, T::fade), into(c25, T::dissolve)}, 0, 1400},
    };
    for (T t : {T::fadeBlack, T::slideLeft, T::wipeUp, T::circleClose, T::pixelize, T::squeeze, T::zoomIn}) {
        reels.push_back({"cut, " + enumName(t), {a, a, into(a, t)}, 0, 1600});
    }
    // Every reel on the command line and through a script file, the renders side by side.
    std::vector<JoinRun> runs;
    std::vector<std::pair<QString, const Reel*>> rows;
    for (const Reel& reel : reels) {
        for (const bool script : {false, true}) {
            const QString name = reel.name + (script ? ", script file" : ", command line");
            const QString tag = QString(name).replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
            JoinRun run;
            const ReelCommandInputs in = joinCase(reel.pieces, reel.tailMs, tag);
            run.command = buildReelCommand(in);
            run.output = in.outputPath;
            run.args = run.command.args;
            if (script) {
                const QString graph = filterGraphOf(run.args);
                run.args = useFilterScript(run.args, dir_.writeFile("join-" + tag + ".filtergraph", graph.toUtf8()));
            }
            runs.push_back(run);
            rows.emplace_back(name, &reel);
        }
    }
    renderSideBySide(runs, [](JoinRun& run) {
        run.result = runFfmpeg(QStringList{"-threads", "1"} + run.args);
        if (run.result.ok) run.durations = streamDurations(run.output);
    });
    joinRuns_.clear();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        joinRuns_.insert(rows[i].first, runs[i]);
        const bool script = rows[i].first.endsWith(QLatin1String("script file"));
        QTest::newRow(qPrintable(rows[i].first)) << rows[i].second->lengthMs << script;
    }
}

// Any mix of cuts, gaps and transitions renders, its picture and its sound as long as the reel,
// whether the graph goes on the command line or through a script file.
void TestReelRender::joinsRenderAtTheReelsLength() {
    QFETCH(qint64, lengthMs);
    QFETCH(bool, viaScript);
    const JoinRun run = joinRuns_.value(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(!run.output.isEmpty());
    QCOMPARE(run.command.durationMs, lengthMs);
    QCOMPARE(run.args.contains(QStringLiteral("-filter_complex")), !viaScript);
    QCOMPARE(run.args.contains(QStringLiteral("-filter_complex_script")), viaScript);
    QVERIFY2(run.result.ok, qPrintable(run.result.error + "\n" + filterGraphOf(run.command.args)));
    const auto [video, audio] = run.durations;
    const QString both = QStringLiteral("video %1 s, audio %2 s, reel %3 ms").arg(video).arg(audio).arg(lengthMs);
    const double frame = 1.0 / 30;
    QVERIFY2(qAbs(video - lengthMs / 1000.0) <= frame, qPrintable(both));
    QVERIFY2(qAbs(audio - lengthMs / 1000.0) <= frame, qPrintable(both));
}

// One reel per table row: a second of clip A with one effect, transition, blend mode or voice effect.
ReelCommandInputs TestReelRender::graphCase(const QString& kind, int value) const {
    ReelCommandInputs in;
    in.width = 90;
    in.height = 160;
    in.fps = 15;
    in.draft.segments = {ReelSegment{"s1", "A", SegmentType::clip, 0, 1000}};
    in.sources = {{"A", SourceMedia{clipA_, true}}};
    in.document.mix.normalize = false;
    if (kind == QLatin1String("effect")) {
        // As an effect clip on a track (time-limited) and on the piece (whole).
        in.document.tracks = {TimelineTrack{"effect-1", TrackKind::effect, "E"}};
        in.document.effects = {EffectClip{"e", "effect-1", EffectType(value), 200, 500, 0.8}};
        SourceAdjustments a;
        a.effects = {EffectEntry{EffectType(value), 0.6}};
        in.document.sourceAdjustments = {{"s1", a}};
    } else if (kind == QLatin1String("transition")) {
        in.draft.segments.push_back(ReelSegment{"s2", "A", SegmentType::clip, 0, 1000});
        SourceAdjustments a;
        a.transition = TransitionType(value);
        a.transitionMs = 300;
        in.document.sourceAdjustments = {{"s2", a}};
    } else if (kind == QLatin1String("blend")) {
        ImageClip img;
        img.id = "i";
        img.path = sticker_;
        img.endMs = 800;
        img.blend = OverlayBlend(value);
        img.trackId = "video-1";
        in.document.images = {img};
    } else {
        SourceAdjustments a;
        a.voiceEffect = VoiceEffect{VoicePreset(value), 0.7};
        in.document.sourceAdjustments = {{"s1", a}};
    }
    in.videoEncoderArgs = x264();
    in.outputPath = dir_.filePath(QStringLiteral("t-%1-%2.mp4").arg(kind).arg(value));
    return in;
}

void TestReelRender::graphsFfmpegAccepts_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("value");
    struct Case {
        QString kind;
        int value;
        QString name;
    };
    std::vector<Case> cases;
    for (EffectType e : enumValues<EffectType>()) cases.push_back({"effect", int(e), enumName(e)});
    for (TransitionType t : enumValues<TransitionType>()) cases.push_back({"transition", int(t), enumName(t)});
    for (OverlayBlend b : enumValues<OverlayBlend>()) cases.push_back({"blend", int(b), enumName(b)});
    for (VoicePreset v : enumValues<VoicePreset>()) cases.push_back({"voice", int(v), enumName(v)});
    // The sixty renders are independent: run them side by side here, and let each row check its own.
    std::vector<GraphRun> runs(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ReelCommandInputs in = graphCase(cases[i].kind, cases[i].value);
        runs[i].command = buildReelCommand(in);
        runs[i].output = in.outputPath;
    }
    renderSideBySide(runs, [](GraphRun& run) {
        run.result = runFfmpeg(QStringList{"-threads", "1"} + run.command.args);
        if (run.result.ok) run.probe = probeFile(run.output);
    });
    graphRuns_.clear();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const QString name = cases[i].kind + ' ' + cases[i].name;
        graphRuns_.insert(name, runs[i]);
        QTest::newRow(qPrintable(name)) << cases[i].kind << cases[i].value;
    }
}

void TestReelRender::graphsFfmpegAccepts() {
    const GraphRun run = graphRuns_.value(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(!run.output.isEmpty());
    QVERIFY2(run.result.ok, qPrintable(run.result.error + "\n" + filterGraphOf(run.command.args).left(800)));
    QVERIFY(run.probe && run.probe->hasVideo() && run.probe->hasAudio());
    QVERIFY2(qAbs(run.probe->durationSeconds * 1000 - run.command.durationMs) < 120,
             qPrintable(QString::number(run.probe->durationSeconds)));
}

namespace {
// An identity LUT and the caption file at the given (awkward) paths.
bool writeLutAndCaptions(const QString& lut, const QString& ass) {
    QFile f(lut);
    QFile g(ass);
    return f.open(QIODevice::WriteOnly) && f.write(kIdentityCube) > 0 && g.open(QIODevice::WriteOnly) &&
           g.write(kAss) > 0;
}
}  // namespace

void TestReelRender::awkwardPaths() {
    const QString folder = dir_.mkdir(QStringLiteral("it's, a:test [x];y\\z"));
    QVERIFY(!folder.isEmpty());
    const QString lut = folder + QStringLiteral("/grade'1.cube");
    const QString ass = folder + QStringLiteral("/caps, 'one'.ass");
    QVERIFY(writeLutAndCaptions(lut, ass));
    ReelCommandInputs in;
    in.width = 180;
    in.height = 320;
    in.fps = 25;
    in.draft.segments = {ReelSegment{"s1", "A", SegmentType::clip, 0, 1000}};
    in.sources = {{"A", SourceMedia{clipA_, true}}};
    in.document.mix.normalize = false;
    in.lutFile = lut;
    in.captionsFile = ass;
    in.videoEncoderArgs = x264();
    in.outputPath = folder + QStringLiteral("/out.mp4");
    const ReelCommand c = buildReelCommand(in);
    RunResult r = runFfmpeg(c.args);
    QVERIFY2(r.ok, qPrintable(r.error + "\n" + filterGraphOf(c.args)));
    // The same graph through a script file in that folder.
    const QString script = folder + QStringLiteral("/reel.filtergraph");
    {
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(filterGraphOf(c.args).toUtf8());
    }
    QStringList viaScript = useFilterScript(c.args, script);
    viaScript.last() = folder + QStringLiteral("/out-script.mp4");
    r = runFfmpeg(viaScript);
    QVERIFY2(r.ok, qPrintable(r.error));
    QVERIFY(probeFile(viaScript.last()).has_value());
}

// A project folder whose name FFmpeg's image reader would take for a numbered-file pattern: the
// stickers (still and animated), the canvas images (behind a fitted and behind a transformed
// piece), the LUT, the captions and their fonts folder all come from it, and the output goes there.
void TestReelRender::percentInFolderNames() {
    const QString folder = dir_.mkdir(QStringLiteral("Promo 50%diskon/cache"));
    QVERIFY(!folder.isEmpty());
    const QString source = folder + QStringLiteral("/a.mp4");
    QVERIFY(QFile::copy(clipA_, source));
    const QString sticker = folder + QStringLiteral("/sticker.png");
    QVERIFY(QFile::copy(sticker_, sticker));
    QImage green(64, 64, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    const QString canvas = folder + QStringLiteral("/canvas.jpg");
    QVERIFY(green.save(canvas, "JPG"));
    const QString gif = folder + QStringLiteral("/party.gif");
    {
        const QString made = dir_.filePath("party.gif");
        const RunResult r = runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x64:r=10:d=0.3", made});
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(QFile::rename(made, gif));
    }
    const QString lut = folder + QStringLiteral("/grade 100%d.cube");
    const QString ass = folder + QStringLiteral("/caps%02d.ass");
    QVERIFY(writeLutAndCaptions(lut, ass));
    const QString fonts = dir_.mkdir(QStringLiteral("Promo 50%diskon/cache/fonts"));

    ReelCommandInputs in;
    in.width = 180;
    in.height = 320;
    in.fps = 25;
    in.draft.reframe = ReframeMode::fitBlur;
    in.draft.segments = {ReelSegment{"s1", "A", SegmentType::clip, 0, 1000}, ReelSegment{"s2", "A", SegmentType::clip, 0, 1000}};
    in.sources = {{"A", SourceMedia{source, true}}};
    in.document.canvasBackground = CanvasBackground{CanvasFill::image, 0, canvas};
    SourceAdjustments smaller;
    smaller.scale = 0.5;
    in.document.sourceAdjustments = {{"s2", smaller}};
    ImageClip still;
    still.id = "st";
    still.path = sticker;
    still.endMs = 2000;
    still.x = 0.5;
    still.y = 0.5;
    still.width = 0.4;
    still.trackId = "sticker-1";
    ImageClip moving = still;
    moving.id = "gif";
    moving.path = gif;
    moving.y = 0.9;
    moving.width = 0.2;
    in.document.tracks = {TimelineTrack{"sticker-1", TrackKind::sticker, "S"}};
    in.document.images = {still, moving};
    in.document.mix.normalize = false;
    in.lutFile = lut;
    in.captionsFile = ass;
    in.fontsDir = fonts;
    in.videoEncoderArgs = x264();
    in.outputPath = folder + QStringLiteral("/reel 50%d.mp4");
    const ReelCommand c = buildReelCommand(in);
    const RunResult r = runFfmpeg(c.args, folder);
    QVERIFY2(r.ok, qPrintable(r.error + "\n" + c.args.join(' ')));
    QVERIFY(QFileInfo::exists(in.outputPath));
    const auto probe = probeFile(in.outputPath);
    QVERIFY(probe && probe->hasVideo() && probe->hasAudio());
    QVERIFY2(qAbs(probe->durationSeconds - 2.0) < 0.1, qPrintable(QString::number(probe->durationSeconds)));
    // The fitted piece shows the green canvas image in its bands, the sticker (red disc) in the middle.
    const QImage first = frameAt(in.outputPath, 0.5);
    QVERIFY(!first.isNull());
    const QColor band = meanColor(first, QRect(10, 4, 160, 30));
    QVERIFY2(band.green() > 150 && band.red() < 60 && band.blue() < 60, qPrintable(band.name()));
    const QColor disc = meanColor(first, QRect(80, 150, 20, 20));
    QVERIFY2(disc.red() > 180 && disc.green() < 90 && disc.blue() < 90, qPrintable(disc.name()));
    // Behind the transformed piece: the canvas image again, around the half-size picture.
    const QColor corner = meanColor(frameAt(in.outputPath, 1.5), QRect(2, 2, 30, 30));
    QVERIFY2(corner.green() > 150 && corner.red() < 60 && corner.blue() < 60, qPrintable(corner.name()));
    // Nothing was written to a name FFmpeg made up from the pattern.
    QCOMPARE(QDir(dir_.path()).entryList({"Promo 50*"}, QDir::Dirs), QStringList{"Promo 50%diskon"});
}

void TestReelRender::importedStickerIsRendered_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("making");  // FFmpeg's arguments that make the picked file ("disc": the red disc)
    QTest::addColumn<bool>("taken");
    const QStringList disc{"-loop", "1", "-framerate", "10", "-i", "disc"};
    QTest::newRow("png") << "disc.png" << disc + QStringList{"-frames:v", "1", "-update", "1"} << true;
    QTest::newRow("still webp") << "disc.webp" << disc + QStringList{"-frames:v", "1", "-c:v", "libwebp", "-update", "1"}
                                << true;
    QTest::newRow("animated gif") << "disc.gif" << disc + QStringList{"-t", "0.5"} << true;
    // Frames that differ (libwebp_anim writes a still picture for frames that do not): FFmpeg 5.1
    // finds no picture in an animated WebP, so the import refuses it and no reel holds one.
    QTest::newRow("animated webp") << "moving.webp"
                                   << QStringList{"-f", "lavfi", "-i", "testsrc2=s=64x64:r=10:d=0.5", "-c:v", "libwebp_anim",
                                                  "-loop", "0"}
                                   << false;
}

// A sticker the user imports through the sticker library (which checks it) is drawn by the render.
void TestReelRender::importedStickerIsRendered() {
    QFETCH(QString, name);
    QFETCH(QStringList, making);
    QFETCH(bool, taken);
    const QString folder = dir_.mkdir(QStringLiteral("import-") + QString::fromUtf8(QTest::currentDataTag()).replace(' ', '-'));
    const QString picked = folder + QLatin1Char('/') + name;
    making.replaceInStrings(QRegularExpression(QStringLiteral("^disc$")), sticker_);
    const RunResult made = runFfmpeg(making + QStringList{picked});
    QVERIFY2(made.ok, qPrintable(made.error));
    const StickerLibrary library(folder + QStringLiteral("/stickers"));
    if (!taken) {
        QVERIFY(failureOf<ValidationFailure>(library.importFile(picked, ffmpegPath())).has_value());
        QCOMPARE(library.listImported(), QStringList());
        return;
    }
    const QString imported = await(library.importFile(picked, ffmpegPath()));
    QCOMPARE(library.listImported(), QStringList{imported});

    ReelCommandInputs in;
    in.width = 180;
    in.height = 320;
    in.fps = 25;
    in.draft.segments = {ReelSegment{"s1", "A", SegmentType::clip, 0, 1000}};
    in.sources = {{"A", SourceMedia{clipA_, true}}};
    ImageClip sticker;
    sticker.id = "st";
    sticker.path = imported;
    sticker.endMs = 1000;
    sticker.x = 0.5;
    sticker.y = 0.5;
    sticker.width = 0.5;
    sticker.trackId = "sticker-1";
    in.document.tracks = {TimelineTrack{"sticker-1", TrackKind::sticker, "S"}};
    in.document.images = {sticker};
    in.document.mix.normalize = false;
    in.videoEncoderArgs = x264();
    in.outputPath = folder + QStringLiteral("/reel.mp4");
    const ReelCommand c = buildReelCommand(in);
    const RunResult r = runFfmpeg(c.args);
    QVERIFY2(r.ok, qPrintable(r.error + "\n" + c.args.join(' ')));
    // The red disc covers the middle of the frame.
    const QColor disc = meanColor(frameAt(in.outputPath, 0.2), QRect(80, 150, 20, 20));
    QVERIFY2(disc.red() > 180 && disc.green() < 90 && disc.blue() < 90, qPrintable(disc.name()));
}

void TestReelRender::pictureShorterThanSound_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<qint64>("durationMs");
    QTest::newRow("plain") << "plain" << qint64(1500);
    QTest::newRow("reversed in the graph, with a hold") << "reverse" << qint64(1800);
    QTest::newRow("joined by a fade") << "fade" << qint64(2700);
}

// A source whose sound (1.5 s) runs longer than its picture (1.0 s): the reel's picture and sound
// streams end together, where the reel ends.
void TestReelRender::pictureShorterThanSound() {
    QFETCH(QString, variant);
    QFETCH(qint64, durationMs);
    ReelCommandInputs in;
    in.width = 90;
    in.height = 160;
    in.fps = 30;
    in.draft.segments = {ReelSegment{"s1", "A", SegmentType::clip, 0, 1500}};
    in.sources = {{"A", SourceMedia{shortPicture_, true}}};
    in.document.mix.normalize = false;
    SourceAdjustments a;
    if (variant == QLatin1String("reverse")) {
        a.reversed = true;
        a.holdMs = 300;
    }
    in.document.sourceAdjustments = {{"s1", a}};
    if (variant == QLatin1String("fade")) {
        in.draft.segments.push_back(ReelSegment{"s2", "A", SegmentType::clip, 0, 1500});
        SourceAdjustments fade;
        fade.transition = TransitionType::fade;
        fade.transitionMs = 300;
        in.document.sourceAdjustments = {{"s2", fade}};
    }
    in.videoEncoderArgs = x264();
    in.outputPath = dir_.filePath(QStringLiteral("short-picture-%1.mp4").arg(variant));
    const ReelCommand c = buildReelCommand(in);
    QCOMPARE(c.durationMs, durationMs);
    const RunResult r = runFfmpeg(c.args);
    QVERIFY2(r.ok, qPrintable(r.error));
    const auto [video, audio] = streamDurations(in.outputPath);
    const QString both = QStringLiteral("video %1 s, audio %2 s").arg(video).arg(audio);
    const double frame = 1.0 / in.fps;
    QVERIFY2(qAbs(video - audio) <= 2 * frame, qPrintable(both));
    QVERIFY2(qAbs(video - durationMs / 1000.0) <= 2 * frame, qPrintable(both));
    // After the source's picture ends, the plain reel holds its last frame (it is not cut short or black).
    if (variant == QLatin1String("plain")) {
        const QImage lastPicture = frameAt(in.outputPath, 0.98);
        const QImage held = frameAt(in.outputPath, 1.45);
        QVERIFY(!lastPicture.isNull() && !held.isNull());
        const QColor a1 = meanColor(lastPicture, QRect(0, 0, 90, 160));
        const QColor a2 = meanColor(held, QRect(0, 0, 90, 160));
        QVERIFY2(a2.red() + a2.green() + a2.blue() > 90, qPrintable(a2.name()));
        QVERIFY2(qAbs(a1.red() - a2.red()) + qAbs(a1.green() - a2.green()) + qAbs(a1.blue() - a2.blue()) < 12,
                 qPrintable(a1.name() + ' ' + a2.name()));
    }
}

namespace {
// The mean PSNR (dB, infinite for equal frames) of the pictures of two files, frame by frame; NaN
// when FFmpeg cannot compare them.
double meanPsnr(const QString& a, const QString& b) {
    QProcess p;
    p.start(ffmpegPath(), {"-hide_banner", "-nostdin", "-i", a, "-i", b, "-lavfi", "[0:v][1:v]psnr", "-f", "null", "-"});
    p.waitForFinished(60000);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("PSNR y:\\S+ u:\\S+ v:\\S+ average:(\\S+)")).match(QString::fromUtf8(p.readAllStandardError()));
    if (!m.hasMatch()) return qQNaN();
    return m.captured(1) == QLatin1String("inf") ? qInf() : m.captured(1).toDouble();
}

// A table of `size` points a side mapping each colour through `f`.
template <class F>
QByteArray cubeText(int size, F f) {
    CubeLut lut;
    lut.size = size;
    for (int b = 0; b < size; ++b) {
        for (int g = 0; g < size; ++g) {
            for (int r = 0; r < size; ++r) {
                const std::array<double, 3> out = f(r / double(size - 1), g / double(size - 1), b / double(size - 1));
                for (double v : out) lut.data.push_back(float(v));
            }
        }
    }
    return writeCubeLut(lut).toUtf8();
}

// Lossless H.264 in yuv420p, so that frames compare as the graph made them.
const QStringList kLossless{"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p"};
}  // namespace

void TestReelRender::gradeKeepsTheLutsColours_data() {
    QTest::addColumn<QByteArray>("cube");
    QTest::newRow("warm look, 17 points") << cubeText(17, [](double r, double g, double b) {
        return std::array<double, 3>{std::min(1.0, 0.06 + 1.2 * r), std::pow(g, 1.6), std::min(1.0, 0.1 + 0.7 * b)};
    });
    QTest::newRow("channels swapped and inverted, 5 points") << cubeText(5, [](double r, double g, double b) {
        return std::array<double, 3>{1 - b, r, 0.5 * g + 0.25};
    });
}

// The graded render gives the frames that FFmpeg's lut3d gives on the ungraded render's frames: near
// the table applied exactly (in float, with accurate conversions: 54 dB here), and near a bare lut3d,
// which rounds through packed 8-bit RGB (36-42 dB from the exact grade). A grade that is dropped,
// applied twice or with the nearest point of the table, or one that is rounded through packed 8-bit
// RGB, stays below 44 dB from the exact grade.
void TestReelRender::gradeKeepsTheLutsColours() {
    QFETCH(QByteArray, cube);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).section(',', 0, 0).replace(' ', '-');
    const QString lut = dir_.writeFile(tag + ".cube", cube);
    ReelCommandInputs in;
    in.width = 180;
    in.height = 320;
    in.fps = 25;
    in.draft.reframe = ReframeMode::center;
    in.draft.segments = {ReelSegment{"s1", "A", SegmentType::clip, 0, 1000}};
    in.sources = {{"A", SourceMedia{clipA_, true}}};
    in.document.mix.normalize = false;
    in.videoEncoderArgs = kLossless;
    in.outputPath = dir_.filePath(tag + "-ungraded.mp4");
    const ReelCommand ungraded = buildReelCommand(in);
    in.lutFile = lut;
    in.outputPath = dir_.filePath(tag + "-graded.mp4");
    const ReelCommand graded = buildReelCommand(in);
    for (const ReelCommand* c : {&ungraded, &graded}) {
        const RunResult r = runFfmpeg(c->args);
        QVERIFY2(r.ok, qPrintable(r.error + "\n" + filterGraphOf(c->args)));
    }
    const QString bare = dir_.filePath(tag + "-bare.mp4");
    const QString exact = dir_.filePath(tag + "-exact.mp4");
    const QString accurate = QStringLiteral("scale=flags=bicubic+accurate_rnd+full_chroma_int");
    const QString lut3d = QStringLiteral("lut3d=file=") + quoteFilterPath(lut);
    for (const auto& [out, chain] : {std::pair{bare, lut3d}, std::pair{exact, accurate + ",format=gbrpf32le," + lut3d + ',' +
                                                                              accurate + ",format=yuv420p"}}) {
        const RunResult r = runFfmpeg(QStringList{"-i", ungraded.args.last(), "-vf", chain, "-an"} + kLossless + QStringList{out});
        QVERIFY2(r.ok, qPrintable(r.error));
    }
    const double toUngraded = meanPsnr(graded.args.last(), ungraded.args.last());
    const double toBare = meanPsnr(graded.args.last(), bare);
    const double toExact = meanPsnr(graded.args.last(), exact);
    const QString figures = QStringLiteral("PSNR to the ungraded frames %1 dB, to bare lut3d %2 dB, to the exact grade %3 dB")
                                .arg(toUngraded)
                                .arg(toBare)
                                .arg(toExact);
    QVERIFY2(toUngraded < 30, qPrintable(figures));
    QVERIFY2(toBare >= 33, qPrintable(figures));
    QVERIFY2(toExact >= 48, qPrintable(figures));
}

void TestReelRender::followedFaceStaysInFrame_data() {
    QTest::addColumn<QString>("play");
    QTest::newRow("forwards") << "forwards";
    QTest::newRow("from its reversed copy") << "copy";
    QTest::newRow("reversed in the graph") << "graph";
}

// A followed subject, a white square that crosses a 640x360 picture from left to right in 2 s, with
// the crop path the face tracker gives for it: the 9:16 window keeps it in the middle whichever way
// the piece plays.
void TestReelRender::followedFaceStaysInFrame() {
    QFETCH(QString, play);
    const QString pan = dir_.filePath("pan.mp4");
    const QString backwards = dir_.filePath("pan-reversed.mp4");
    if (!QFileInfo::exists(backwards)) {
        // The square's centre at 120 + 200 t px.
        const RunResult made = runFfmpeg(QStringList{"-f", "lavfi", "-i", "color=c=0x202020:s=640x360:r=30:d=2", "-f", "lavfi", "-i",
                                                     "color=c=white:s=40x40:r=30:d=2", "-filter_complex",
                                                     "[0:v][1:v]overlay=x='100+200*t':y=160:shortest=1"} +
                                         x264() + QStringList{pan});
        QVERIFY2(made.ok, qPrintable(made.error));
        const RunResult reversed = runFfmpeg(QStringList{"-i", pan, "-vf", "reverse"} + x264() + QStringList{backwards});
        QVERIFY2(reversed.ok, qPrintable(reversed.error));
    }
    // The window is 202 px wide (360 × 9/16, even), its left edge at (640 − 202) × x.
    FaceCropPath path;
    for (qint64 t = 0; t <= 2000; t += 500) path.keys.push_back({t, (120 + 0.2 * double(t) - 101) / 438});
    ReelCommandInputs in;
    in.width = 180;
    in.height = 320;
    in.fps = 30;
    in.draft.reframe = ReframeMode::autoFace;
    in.draft.segments = {ReelSegment{"s1", "P", SegmentType::clip, 0, 2000}};
    in.sources = {{"P", SourceMedia{pan, false}}};
    in.faceCropPaths = {{"s1", path}};
    SourceAdjustments adjustments;
    adjustments.reversed = play != QLatin1String("forwards");
    if (play == QLatin1String("copy")) adjustments.reversedPath = backwards;
    in.document.sourceAdjustments = {{"s1", adjustments}};
    in.document.mix.normalize = false;
    in.videoEncoderArgs = x264();
    in.outputPath = dir_.filePath("followed-" + play + ".mp4");
    const RunResult r = runFfmpeg(buildReelCommand(in).args);
    QVERIFY2(r.ok, qPrintable(r.error));
    for (double at : {0.2, 0.7, 1.3, 1.8}) {
        const QImage frame = frameAt(in.outputPath, at);
        QCOMPARE(frame.size(), QSize(180, 320));
        qint64 count = 0, sumX = 0;
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                if (qGray(frame.pixel(x, y)) > 200) {
                    ++count;
                    sumX += x;
                }
            }
        }
        // The square is about 36 px wide in the reel: whole, and near the middle column.
        const QString where = QStringLiteral("at %1 s: %2 px, around x = %3").arg(at).arg(count).arg(count ? sumX / count : -1);
        QVERIFY2(count > 900, qPrintable(where));
        QVERIFY2(std::abs(double(sumX) / double(count) - 90) < 25, qPrintable(where));
    }
}

CUTLOOM_TEST_MAIN(TestReelRender)
#include "tst_reel_render.moc"
