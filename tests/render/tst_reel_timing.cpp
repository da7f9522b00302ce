// Reels of many cuts rendered with the real FFmpeg and read back frame by frame and, per output
// frame, window by window of sound. The generated sources carry their frame index in eleven bands
// of black and white and play a tone per source second; the captions draw a green box per piece,
// top and bottom in turn. Every output frame must show what the document plays there (the piece at
// its source position, a gap as background, and the editor's preview must choose the same frame
// there), every frame's sound must be the tone of the second it
// plays (silence in gaps, in holds and where a multicam master has no sound), no cut may open a
// silence, and each piece's caption box must stand over that piece's frames.

#include "app/editor/preview/main_track_playlist.h"
#include "app/model/main_track.h"
#include "app/render/reel_command.h"
#include "tests/support/clip_generator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <cmath>

using namespace cutloom;
using namespace cutloom::test;

namespace {

constexpr int kFps = 30;
constexpr int kWidth = 180;
constexpr int kHeight = 320;
constexpr int kRate = 48000;
constexpr int kBands = 11;
// The decoded picture: small enough to read every frame, large enough to keep bands and boxes apart.
constexpr int kProbeW = 36;
constexpr int kProbeH = 64;
constexpr int kSamplesPerFrame = kRate / kFps;

// A source whose frame n shows n + 1 + base in binary, band b (from the top) holding bit b, and
// whose sound is a sine of 300 + 50 × (whole source second) Hz.
QString makeIndexedSource(const QString& path, int fps, int seconds, int base) {
    const QString picture =
        QStringLiteral("color=c=black:s=90x160:r=%1:d=%2,format=yuv420p,"
                       "geq=lum='16+219*mod(floor((N+%3)/pow(2,floor(Y*%4/H))),2)':cb=128:cr=128")
            .arg(fps)
            .arg(seconds)
            .arg(base + 1)
            .arg(kBands);
    const QString sound = QStringLiteral("aevalsrc=exprs='0.5*sin(2*PI*(300+50*floor(t))*t)':s=48000:d=%1").arg(seconds);
    return ffmpegOrDie({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound, "-c:v", "libx264", "-preset", "ultrafast",
                        "-qp", "0", "-g", "15", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-shortest", path});
}

double toneOfSecond(qint64 second) { return 300.0 + 50.0 * double(second); }

qint64 frameAt(qint64 ms) { return (ms * kFps * 2 + 1000) / 2000; }

struct Source {
    QString path;
    int fps = 30;
    int base = 0;  // the index offset its frames carry
    qint64 lengthMs = 0;
};

struct Piece {
    QString asset;
    qint64 startMs = 0;
    qint64 spanMs = 600;
    double speed = 1;
    qint64 holdMs = 0;
    bool reversed = false;
    qint64 gapMs = 0;
    TransitionType into = TransitionType::cut;
    SpeedCurve curve = SpeedCurve::none;
};

struct Multicam {
    QString master, angle;
    qint64 offsetMs = 0;
};

struct Reel {
    QString name;
    QList<Piece> pieces;
    qint64 tailMs = 0;  // a text clip up to there makes a tail gap
    std::optional<Multicam> multicam;
};

struct Decoded {
    QByteArray frames;  // rgb24, kProbeW × kProbeH each
    std::vector<float> sound;  // mono
    int frameCount() const { return int(frames.size() / (kProbeW * kProbeH * 3)); }
};

QByteArray runForOutput(const QStringList& args, QString* error) {
    QProcess p;
    p.start(ffmpegPath(), QStringList{"-hide_banner", "-loglevel", "error", "-nostdin"} + args);
    if (!p.waitForStarted(10000)) {
        *error = QStringLiteral("ffmpeg did not start");
        return {};
    }
    QByteArray out;
    while (p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(1000);
        out += p.readAllStandardOutput();
    }
    out += p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError()).right(2000);
        if (error->isEmpty()) *error = QStringLiteral("ffmpeg exit code %1").arg(p.exitCode());
    }
    return out;
}

// The tone's power in a window (Goertzel), relative.
double powerAt(const float* x, int n, double hz) {
    const double w = 2 * M_PI * hz / kRate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (int i = 0; i < n; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return (s1 * s1 + s2 * s2 - c * s1 * s2) / (double(n) * n);
}

double rms(const float* x, int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += double(x[i]) * x[i];
    return n ? std::sqrt(sum / n) : 0;
}

struct Run {
    QString name;
    ReelCommandInputs inputs;
    ReelCommand command;
    QStringList args;
    QString error;
    Decoded decoded;
};

}  // namespace

class TestReelTiming : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everyFrameWhereTheDocumentPutsIt_data();
    void everyFrameWhereTheDocumentPutsIt();

private:
    ReelCommandInputs inputsFor(const Reel& reel, const QString& tag) const;
    QStringList faultsOf(const Run& run) const;

    TempDir dir_;
    QHash<QString, Source> sources_;
    QHash<QString, Run> runs_;
};

void TestReelTiming::initTestCase() {
    QVERIFY(dir_.isValid());
    sources_.insert("A", Source{makeIndexedSource(dir_.filePath("a30.mov"), 30, 31, 0), 30, 0, 31000});
    sources_.insert("C", Source{makeIndexedSource(dir_.filePath("c25.mov"), 25, 31, 1024), 25, 1024, 31000});
    sources_.insert("M", Source{makeIndexedSource(dir_.filePath("m12.mov"), 30, 12, 0), 30, 0, 12000});
}

ReelCommandInputs TestReelTiming::inputsFor(const Reel& reel, const QString& tag) const {
    ReelCommandInputs in;
    in.width = kWidth;
    in.height = kHeight;
    in.fps = kFps;
    in.document.mix.normalize = false;
    QStringList used;
    for (int i = 0; i < reel.pieces.size(); ++i) {
        const Piece& p = reel.pieces[i];
        const QString id = QStringLiteral("s%1").arg(i);
        in.draft.segments.push_back(ReelSegment{id, p.asset, SegmentType::clip, p.startMs, p.startMs + p.spanMs});
        SourceAdjustments a;
        a.speed = p.speed;
        a.holdMs = p.holdMs;
        a.reversed = p.reversed;
        a.transition = p.into;
        a.transitionMs = 300;
        a.speedCurve = p.curve;
        in.document.sourceAdjustments.emplace_back(id, a);
        if (p.gapMs > 0) in.document.gaps.emplace_back(id, p.gapMs);
        if (!used.contains(p.asset)) used << p.asset;
    }
    if (reel.multicam) {
        in.document.multicamSync = MulticamSync{reel.multicam->master, {{reel.multicam->angle, reel.multicam->offsetMs}}};
        if (!used.contains(reel.multicam->master)) used << reel.multicam->master;
    }
    for (const QString& id : used) in.sources.emplace_back(id, SourceMedia{sources_.value(id).path, true});
    if (reel.tailMs > 0) {
        TextClip text;
        text.id = QStringLiteral("t");
        text.text = QStringLiteral("end");
        text.endMs = reel.tailMs;
        in.document.texts = {text};
    }
    // A green box per piece over the piece's document times, top and bottom in turn.
    const MainTrack track = MainTrack::build(in.draft, in.document);
    const auto assTime = [](qint64 ms) {
        const qint64 cs = (ms + 5) / 10;
        return QStringLiteral("%1:%2:%3.%4")
            .arg(cs / 360000)
            .arg(cs / 6000 % 60, 2, 10, QLatin1Char('0'))
            .arg(cs / 100 % 60, 2, 10, QLatin1Char('0'))
            .arg(cs % 100, 2, 10, QLatin1Char('0'));
    };
    QString ass = QStringLiteral(
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 180\nPlayResY: 320\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
        "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
        "MarginV, Encoding\n"
        "Style: Default,DejaVu Sans,20,&H0000FF00,&H0000FF00,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,0,0,7,0,0,0,1\n\n"
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n");
    for (std::size_t k = 0; k < track.placements.size(); ++k) {
        const MainTrackPlacement& p = track.placements[k];
        const int top = k % 2 == 0 ? 40 : 200;
        ass += QStringLiteral("Dialogue: 0,%1,%2,Default,,0,0,0,,{\\pos(130,%3)\\p1}m 0 0 l 45 0 45 80 0 80{\\p0}\n")
                   .arg(assTime(p.startMs), assTime(p.endMs()))
                   .arg(top);
    }
    in.captionsFile = dir_.writeFile("captions-" + tag + ".ass", ass.toUtf8());
    in.videoEncoderArgs = {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "12", "-pix_fmt", "yuv420p"};
    in.audioEncoderArgs = {"-c:a", "pcm_s16le", "-ar", "48000"};
    in.outputPath = dir_.filePath("reel-" + tag + ".mov");
    return in;
}

void TestReelTiming::everyFrameWhereTheDocumentPutsIt_data() {
    QTest::addColumn<bool>("viaScript");
    using T = TransitionType;
    std::vector<Reel> reels;
    {
        // Thirty pieces of odd lengths (430 to 929 ms), each from a second of its own.
        Reel one{"30 pieces of one 30 fps source", {}, 0, std::nullopt};
        Reel mixedRates{"30 pieces alternating 30 and 25 fps sources", {}, 0, std::nullopt};
        for (int k = 0; k < 30; ++k) {
            const qint64 span = 430 + (k * 263 + 77) % 500;
            one.pieces << Piece{"A", k * 1000 + 30, span};
            mixedRates.pieces << Piece{k % 2 ? "C" : "A", k * 1000 + 30, span};
        }
        reels.push_back(one);
        reels.push_back(mixedRates);
    }
    {
        // Cuts mixed with speeds, holds, reverse, gaps before pieces and after the last, a
        // transition of every family, and the 25 fps source as a multicam angle of the 30 fps one.
        const auto at = [](const QString& asset, int second, qint64 span) { return Piece{asset, second * 1000 + 30, span}; };
        QList<Piece> p{at("A", 0, 500), at("A", 1, 900), at("C", 2, 480), at("A", 3, 700), at("A", 4, 620),
                       at("C", 5, 650), at("A", 6, 560), at("A", 7, 800), at("C", 8, 700), at("A", 9, 640),
                       at("C", 10, 760), at("A", 11, 590), at("A", 12, 900), at("C", 13, 610), at("A", 14, 700),
                       at("A", 15, 720), at("C", 16, 680), at("A", 17, 530), at("A", 18, 870), at("C", 19, 600),
                       at("A", 20, 900)};
        p[1].speed = 3;
        p[2].speed = 0.5;
        p[3].into = T::fade;
        p[4].holdMs = 300;
        p[5].reversed = true;
        p[5].into = T::dissolve;
        p[6].gapMs = 400;
        p[7].speed = 1.5;
        p[7].into = T::slideLeft;
        p[9].into = T::wipeUp;
        p[10].into = T::smoothLeft;
        p[11].into = T::circleOpen;
        p[12].speed = 2;
        p[12].into = T::radial;
        p[13].into = T::pixelize;
        p[14].into = T::squeeze;
        p[15].into = T::zoomIn;
        p[16].into = T::hBlur;
        p[16].reversed = true;
        p[17].into = T::fadeBlack;
        p[17].holdMs = 200;
        p[18].speed = 2.5;
        p[19].gapMs = 300;
        // Speed curves, forwards on either source and reversed.
        p << at("C", 21, 1500) << at("A", 22, 1400) << at("C", 23, 1300) << at("A", 24, 900) << at("C", 25, 700);
        p[21].curve = SpeedCurve::hero;
        p[22].curve = SpeedCurve::montage;
        p[22].speed = 1.5;
        p[23].curve = SpeedCurve::flashIn;
        p[23].reversed = true;
        p[24].speed = 0.5;
        p[24].holdMs = 400;
        p[25].reversed = true;
        p[25].speed = 0.5;
        p[25].holdMs = 300;
        Reel mixed{"speeds, holds, reverse, gaps, transitions and an angle", p, 0, Multicam{"A", "C", -300}};
        ReelDocument doc;
        for (int i = 0; i < p.size(); ++i) {
            SourceAdjustments a;
            a.speed = p[i].speed;
            a.holdMs = p[i].holdMs;
            a.transition = p[i].into;
            a.transitionMs = 300;
            a.speedCurve = p[i].curve;
            a.reversed = p[i].reversed;
            doc.sourceAdjustments.emplace_back(QStringLiteral("s%1").arg(i), a);
            if (p[i].gapMs > 0) doc.gaps.emplace_back(QStringLiteral("s%1").arg(i), p[i].gapMs);
        }
        ReelDraft draft;
        for (int i = 0; i < p.size(); ++i) {
            draft.segments.push_back(ReelSegment{QStringLiteral("s%1").arg(i), p[i].asset, SegmentType::clip, p[i].startMs,
                                                 p[i].startMs + p[i].spanMs});
        }
        mixed.tailMs = MainTrack::build(draft, doc).placedEndMs() + 700;
        reels.push_back(mixed);
    }
    // The angle played where the master (12 s, the angle 1.5 s behind it) has ended, wholly and in part.
    reels.push_back(Reel{"a multicam angle past the master's end",
                         {Piece{"M", 1000, 2000}, Piece{"C", 10700, 1100}, Piece{"M", 4000, 1500}, Piece{"C", 10000, 900}},
                         0,
                         Multicam{"M", "C", -1500}});
    // The angle played before the master (the angle 2 s ahead of it) has begun, in part (a second of
    // silence, then the master's first second and 300 ms of its second) and wholly.
    reels.push_back(Reel{"a multicam angle before the master's start",
                         {Piece{"M", 1000, 1000}, Piece{"C", 1000, 2300}, Piece{"M", 3000, 1000}, Piece{"C", 300, 700},
                          Piece{"M", 5000, 800}},
                         0,
                         Multicam{"M", "C", 2000}});

    std::vector<Run> runs;
    for (const Reel& reel : reels) {
        for (const bool script : {false, true}) {
            Run run;
            run.name = reel.name + (script ? ", script file" : ", command line");
            const QString tag = QString(run.name).replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
            run.inputs = inputsFor(reel, tag);
            run.command = buildReelCommand(run.inputs);
            run.args = run.command.args;
            if (script) {
                run.args = useFilterScript(run.args, dir_.writeFile(tag + ".filtergraph", filterGraphOf(run.args).toUtf8()));
            }
            runs.push_back(run);
        }
    }
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    QtConcurrent::blockingMap(&pool, runs, [](Run& run) {
        QString error;
        runForOutput(QStringList{"-y", "-threads", "2"} + run.args, &error);
        if (!error.isEmpty()) {
            run.error = error;
            return;
        }
        const QString out = run.inputs.outputPath;
        run.decoded.frames = runForOutput({"-i", out, "-map", "0:v", "-vf",
                                           QStringLiteral("scale=%1:%2:flags=neighbor").arg(kProbeW).arg(kProbeH), "-f",
                                           "rawvideo", "-pix_fmt", "rgb24", "-"},
                                          &error);
        const QByteArray pcm =
            runForOutput({"-i", out, "-map", "0:a", "-f", "s16le", "-acodec", "pcm_s16le", "-ac", "1", "-ar", "48000", "-"},
                         &error);
        run.error = error;
        const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
        run.decoded.sound.resize(std::size_t(pcm.size() / 2));
        for (std::size_t i = 0; i < run.decoded.sound.size(); ++i) run.decoded.sound[i] = float(s[i]) / 32768.f;
    });
    for (const Run& run : runs) {
        runs_.insert(run.name, run);
        QTest::newRow(qPrintable(run.name)) << run.name.endsWith(QLatin1String("script file"));
    }
}

// What the document plays at each output frame against what the rendered file shows and sounds.
QStringList TestReelTiming::faultsOf(const Run& run) const {
    QStringList faults;
    const MainTrack track = MainTrack::build(run.inputs.draft, run.inputs.document);
    const auto& ps = track.placements;
    const Decoded& d = run.decoded;
    const qint64 total = frameAt(track.durationMs());
    if (run.command.durationMs != track.durationMs()) {
        faults << QStringLiteral("the command's length %1 ms, the reel's %2 ms").arg(run.command.durationMs).arg(track.durationMs());
    }
    if (d.frameCount() != total) {
        faults << QStringLiteral("%1 frames, the reel has %2").arg(d.frameCount()).arg(total);
    }
    if (qAbs(qint64(d.sound.size()) - track.durationMs() * kRate / 1000) > kSamplesPerFrame / 2) {
        faults << QStringLiteral("%1 samples of sound, the reel has %2 ms").arg(d.sound.size()).arg(track.durationMs());
    }
    const std::optional<MulticamSync>& mc = run.inputs.document.multicamSync;

    // Piece k's own frames: its stretch of the grid without the transitions into and out of it.
    std::vector<std::pair<qint64, qint64>> own(ps.size());
    for (std::size_t k = 0; k < ps.size(); ++k) {
        qint64 first = frameAt(ps[k].startMs);
        qint64 end = frameAt(ps[k].endMs());
        if (ps[k].overlapMs > 0 && k > 0) first = std::max(first, frameAt(ps[k - 1].endMs()));
        if (k + 1 < ps.size() && ps[k + 1].overlapMs > 0) end = std::min(end, frameAt(ps[k + 1].startMs));
        own[k] = {first, end};
    }
    const auto inTransition = [&](qint64 i) {
        for (std::size_t k = 1; k < ps.size(); ++k) {
            if (ps[k].overlapMs > 0 && i >= frameAt(ps[k].startMs) && i < frameAt(ps[k - 1].endMs())) return true;
        }
        return false;
    };
    // All tones of the sources' seconds.
    std::vector<double> tones;
    for (int s = 0; s < 31; ++s) tones.push_back(toneOfSecond(s));

    const auto pixel = [&](int frame, int x, int y) {
        const auto* p = reinterpret_cast<const uchar*>(d.frames.constData()) + (qint64(frame) * kProbeW * kProbeH + y * kProbeW + x) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto decodedIndex = [&](int frame) {
        int value = 0;
        for (int b = 0; b < kBands; ++b) {
            const auto c = pixel(frame, kProbeW / 4, int((b + 0.5) * kProbeH / kBands));
            if (c[0] + c[1] + c[2] > 3 * 128) value |= 1 << b;
        }
        return value;
    };
    const auto green = [&](int frame, bool top) {
        const auto c = pixel(frame, 152 * kProbeW / kWidth, (top ? 80 : 240) * kProbeH / kHeight);
        return c[1] > 150 && c[0] < 110 && c[2] < 110;
    };
    const auto addFault = [&](const QString& f) {
        if (faults.size() < 12) faults << f;
    };
    // The sound source of a piece and its position there, or none where that source has no sound.
    const auto soundAt = [&](const MainTrackPlacement& p, qint64 reelMs) -> std::optional<qint64> {
        qint64 pos = p.sourcePositionAt(reelMs);
        QString asset = p.segment.assetId;
        if (mc && asset != mc->masterId) {
            pos -= mc->offsetOf(asset);
            asset = mc->masterId;
        }
        if (pos < 0 || pos >= sources_.value(asset).lengthMs) return std::nullopt;
        return pos;
    };

    PreviewFrameRule previewRule;
    previewRule.fps = kFps;
    previewRule.sourceFps = [this](const MainTrackPlacement& p) -> std::optional<double> { return sources_.value(p.segment.assetId).fps; };
    const int frames = std::min<int>(int(total), d.frameCount());
    for (int i = 0; i < frames; ++i) {
        if (inTransition(i)) continue;
        std::optional<std::size_t> piece;
        for (std::size_t k = 0; k < ps.size(); ++k) {
            if (i >= own[k].first && i < own[k].second) piece = k;
        }
        const float* window = d.sound.data() + qint64(i) * kSamplesPerFrame;
        const bool haveSound = qint64(i + 1) * kSamplesPerFrame <= qint64(d.sound.size());
        const QString at = QStringLiteral("frame %1 (%2 ms)").arg(i).arg(i * 1000.0 / kFps, 0, 'f', 1);
        if (!piece) {
            if (decodedIndex(i) != 0) addFault(at + QStringLiteral(": a gap, shows %1").arg(decodedIndex(i)));
            if (haveSound && rms(window, kSamplesPerFrame) > 0.01) addFault(at + QStringLiteral(": a gap, not silent"));
            continue;
        }
        const MainTrackPlacement& p = ps[*piece];
        const Source& src = sources_.value(p.segment.assetId);
        const qint64 first = frameAt(p.startMs);
        // Picture: the source frame that covers the piece's source time at this frame's start,
        // within half an output frame: the frame shown must cover some source time that the
        // document plays within half a frame of it.
        const auto documentMs = [&](double reelMs) {
            const double playable = double(std::max<qint64>(0, p.lengthMs - p.adjustments.holdMs));
            const double offset = std::clamp(p.sourceOffsetFor(std::clamp(reelMs - double(p.startMs), 0.0, playable)), 0.0,
                                             double(p.spanMs()));
            return p.adjustments.reversed ? double(p.segment.endMs) - offset : double(p.segment.startMs) + offset;
        };
        const double frameMs = i * 1000.0 / kFps;
        const double halfFrame = 500.0 / kFps;
        const double a0 = documentMs(frameMs - halfFrame);
        const double a1 = documentMs(frameMs + halfFrame);
        const double wanted = documentMs(frameMs);
        const int index = decodedIndex(i) - 1 - src.base;
        const double shownFrom = index * 1000.0 / src.fps;
        const double shownTo = (index + 1) * 1000.0 / src.fps;
        const double lo = std::min(a0, a1) - 1;  // a millisecond for the timestamps' rounding
        const double hi = std::max(a0, a1) + 1;
        if (index < 0 || index >= 1024 || shownFrom > hi || shownTo <= lo) {
            addFault(at + QStringLiteral(": piece %1 should show the frame covering %2 ms of %3 (%4 .. %5 ms), shows %6 (%7 ms)")
                              .arg(*piece)
                              .arg(wanted, 0, 'f', 1)
                              .arg(p.segment.assetId)
                              .arg(lo, 0, 'f', 1)
                              .arg(hi, 0, 'f', 1)
                              .arg(decodedIndex(i))
                              .arg(shownFrom, 0, 'f', 1));
        }
        // The editor's preview at this frame's time: sent to where its rule says, the player shows
        // the first frame at or after that place (5 ms early counts), which must be the frame the
        // render shows. (A piece reversed inside the graph plays forwards in the preview.)
        if (!p.adjustments.reversed && index >= 0) {
            const qint64 ms = (qint64(i) * 1000 + kFps - 1) / kFps;  // the first ms of the frame
            const std::optional<MainTrackPlaylistStart> start = playlistStartAt(track, ms, previewRule);
            if (!start || start->index != qsizetype(*piece) + track.hasLeadingGap()) {
                addFault(at + QStringLiteral(": the preview plays item %1, the render piece %2")
                                  .arg(start ? start->index : -1)
                                  .arg(*piece));
            } else if (start->gapOffsetMs == 0) {
                const double sent = double(p.segment.startMs + p.sourceTimeAt(p.overlapMs) + start->offsetMs);
                const int previewed = int(std::ceil((sent - 5) * src.fps / 1000));
                // Under a speed curve the graph's time map is written to 5 decimals: where a source
                // frame starts within a few µs of an output frame's time the two may part, both
                // within half a frame of the document.
                const bool curved = p.adjustments.speedCurve != SpeedCurve::none;
                const bool near = previewed * 1000.0 / src.fps <= hi && (previewed + 1) * 1000.0 / src.fps > lo;
                if (curved ? !near : previewed != index) {
                    addFault(at + QStringLiteral(": the preview shows source frame %1 (sent to %2 ms), the render %3")
                                      .arg(previewed)
                                      .arg(sent, 0, 'f', 0)
                                      .arg(index));
                }
            }
        }
        // Captions: the piece's box away from its first and last frame.
        if (i > own[*piece].first && i + 1 < own[*piece].second) {
            const bool top = *piece % 2 == 0;
            if (!green(i, top) || green(i, !top)) addFault(at + QStringLiteral(": the caption of piece %1 is not over it").arg(*piece));
        }
        // Sound: the tone of the second played, silence in the hold and where the source has none.
        if (!haveSound) continue;
        const double fromMs = (i - first) * 1000.0 / kFps;
        const double toMs = (i + 1 - first) * 1000.0 / kFps;
        const double played = double(p.lengthMs - p.adjustments.holdMs);
        if (fromMs < played && toMs > played) continue;
        const auto a = soundAt(p, p.startMs + qint64(std::floor(fromMs)));
        const auto b = soundAt(p, p.startMs + qint64(std::ceil(toMs)) - 1);
        if (fromMs >= played || (!a && !b) || p.adjustments.speedCurve != SpeedCurve::none) {
            if (rms(window, kSamplesPerFrame) > 0.01) addFault(at + QStringLiteral(": piece %1 should be silent").arg(*piece));
            continue;
        }
        if (!a || !b || *a / 1000 != *b / 1000) continue;  // the sound changes inside this frame
        const double tone = toneOfSecond(*a / 1000);
        const double power = powerAt(window, kSamplesPerFrame, tone);
        double other = 0;
        for (double t : tones) {
            if (t != tone) other = std::max(other, powerAt(window, kSamplesPerFrame, t));
        }
        if (rms(window, kSamplesPerFrame) < 0.05 || power < 4 * other) {
            addFault(at + QStringLiteral(": piece %1 should sound %2 Hz (rms %3, its power %4, another tone's %5)")
                              .arg(*piece)
                              .arg(tone)
                              .arg(rms(window, kSamplesPerFrame), 0, 'f', 3)
                              .arg(power, 0, 'g', 3)
                              .arg(other, 0, 'g', 3));
        }
    }
    // No silence at a cut between two sounding pieces, in 5 ms steps over a frame either side.
    for (std::size_t k = 1; k < ps.size(); ++k) {
        if (ps[k].leadInGapMs > 0 || ps[k].overlapMs > 0 || ps[k - 1].adjustments.holdMs > 0) continue;
        if (ps[k].adjustments.speedCurve != SpeedCurve::none || ps[k - 1].adjustments.speedCurve != SpeedCurve::none) continue;
        if (!soundAt(ps[k - 1], ps[k - 1].endMs() - 1) || !soundAt(ps[k], ps[k].startMs)) continue;
        const qint64 cut = frameAt(ps[k].startMs) * kSamplesPerFrame;
        for (qint64 s = cut - kSamplesPerFrame; s + 240 <= cut + kSamplesPerFrame; s += 240) {
            if (s < 0 || s + 240 > qint64(d.sound.size())) continue;
            if (rms(d.sound.data() + s, 240) < 0.05) {
                addFault(QStringLiteral("silence at %1 ms, by the cut into piece %2").arg(s * 1000.0 / kRate, 0, 'f', 1).arg(k));
                break;
            }
        }
    }
    return faults;
}

// Every frame of the reel shows and sounds what the document places there, and each caption stands
// over its piece, through the graph on the command line and through a script file.
void TestReelTiming::everyFrameWhereTheDocumentPutsIt() {
    QFETCH(bool, viaScript);
    const Run run = runs_.value(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(!run.name.isEmpty());
    QCOMPARE(run.args.contains(QStringLiteral("-filter_complex_script")), viaScript);
    QVERIFY2(run.error.isEmpty(), qPrintable(run.error));
    const QStringList faults = faultsOf(run);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

CUTLOOM_TEST_MAIN(TestReelTiming)
#include "tst_reel_timing.moc"
