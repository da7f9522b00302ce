// The preview's picture against the render's: a 16:9 testsrc2 clip in a 9:16 reel of two pieces
// with a fade between them is rendered by the real FFmpeg pipeline (buildReelCommand), and the same
// moments are built as preview layers (reframedFrame of each placement, the fade as a transition
// layer with the incoming piece under "transition:<segment id>", the grade's LUT layer) over the
// source frames decoded at the source times, then drawn with the GL renderer (and the CPU renderer
// where no program is involved). The two pictures must agree to a mean absolute difference of
// 4/255 per channel; rows that build the preview deliberately wrong must differ by more than 10/255,
// so the check cannot pass by accident.
//
// After an xfade the render shows the incoming piece on time, frame for frame with the preview, and
// the check tells that from the same picture one frame late (incomingPieceOnTimeAfterAFade). The
// source holds still from 2.6 s on, so the plain part of the second piece compared there does not
// depend on it.

#include "app/editor/preview/cpu_layer_renderer.h"
#include "app/editor/preview/gl_layer_renderer.h"
#include "app/editor/preview/grade_preview.h"
#include "app/editor/preview/reframed_frame.h"
#include "app/render/cube_lut.h"
#include "app/render/grade_lut.h"
#include "app/model/main_track.h"
#include "app/render/reel_command.h"
#include "tests/editor/preview/parity_rig.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QProcess>
#include <QtConcurrent/QtConcurrentMap>
#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace cutloom;
using namespace cutloom::test;

Q_DECLARE_METATYPE(ReframeMode)

namespace {

constexpr int kW = 270;
constexpr int kH = 480;
constexpr int kFps = 30;
const QSizeF kCanvas(kW, kH);

// The moments compared (reel ms): inside the first piece, in the middle of the fade, inside the
// second piece. The fade runs from 1400 to 2000.
const qint64 kTimes[] = {500, 1700, 2800};

// The pictures of the video keys at one moment.
class Frames : public VideoFrames {
public:
    QImage frameImage(const QString& key) const override { return images.value(key); }
    QHash<QString, QImage> images;
};

ColorGrade wheelsGrade() {
    ColorGrade grade;
    grade.lift = GradeWheel{0.04, 0.0, -0.03};
    grade.gamma = GradeWheel{0.0, 0.15, 0.0};
    grade.gain = GradeWheel{0.1, -0.05, 0.0};
    return grade;
}

struct Look {
    ReframeMode mode = ReframeMode::center;
    double cropX = 0.5;
    bool levels = false;
    bool colour = false;
    bool cube = false;
    bool grade = false;

    QString key() const {
        return QStringLiteral("%1-%2-%3%4%5%6").arg(enumName(mode)).arg(cropX).arg(levels).arg(colour).arg(cube).arg(grade);
    }
};

struct Row {
    const char* name;
    Look look;
    bool cpu;             // also drawn by the CPU renderer (no program in the picture)
    const char* mistake;  // "": must match; otherwise what the preview gets wrong on purpose
};

const Row kRows[] = {
    {"center", Look{ReframeMode::center}, true, ""},
    {"manual 0.2, levels", Look{ReframeMode::manual, 0.2, true}, true, ""},
    {"fitBlur", Look{ReframeMode::fitBlur}, true, ""},
    {"fitBlur, colour", Look{ReframeMode::fitBlur, 0.5, false, true}, true, ""},
    {"fitBlack, levels, colour", Look{ReframeMode::fitBlack, 0.5, true, true}, true, ""},
    {"center, cube", Look{ReframeMode::center, 0.5, false, false, true}, false, ""},
    {"manual 0.2, colour, cube, grade", Look{ReframeMode::manual, 0.2, false, true, true, true}, false, ""},
    {"fitBlur, grade", Look{ReframeMode::fitBlur, 0.5, false, false, false, true}, false, ""},
    // Teeth: a preview built wrongly must fail the check by a wide margin.
    {"wrong crop", Look{ReframeMode::manual, 0.2, true}, true, "crop"},
    {"grade left out", Look{ReframeMode::manual, 0.2, false, true, true, true}, false, "grade"},
};

// 100 ms after the fade: the second piece's source is still moving there (2200 ms).
constexpr qint64 kAfterFade = 2100;

}  // namespace

Q_DECLARE_METATYPE(Look)

class TestPreviewParity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void previewMatchesRender_data();
    void previewMatchesRender();
    void incomingPieceOnTimeAfterAFade();

private:
    ReelDocument documentFor(const Look& look) const;
    ReelDraft draftFor(const Look& look) const;
    struct Render {
        QString error;
        QHash<qint64, QImage> frames;  // reel ms -> frame
    };
    // The FFmpeg arguments rendering a look.
    QStringList renderArgs(const Look& look) const;
    static QString renderKey(const Look& look);
    // The MAD of the GL (and CPU) preview against the rendered frame at a reel time.
    struct Measure {
        qint64 t = 0;
        bool drawn = false;  // a rendered frame, a preview layer and a GL picture all exist
        double gl = 0;
        std::optional<double> cpu;
    };
    Measure measure(const Render& rendered, const Look& look, qint64 reelMs, bool withGrade, bool cpu,
                    qint64 sourceShiftMs = 0);
    // The decoded source frame at a source time (ms).
    QImage sourceFrame(qint64 sourceMs);
    // The preview's layer at a reel time, with the frames it needs.
    Layer previewAt(const Look& look, qint64 reelMs, bool withGrade, Frames& frames);

    TempDir dir_;
    QString clip_;
    QString cubePath_;
    QHash<QString, Render> renders_;
    QHash<qint64, QImage> sources_;
};

void TestPreviewParity::initTestCase() {
    QString error;
    // Moving for 2.6 s, then the last frame held to 4 s.
    clip_ = dir_.filePath(QStringLiteral("source.mp4"));
    error = runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=30:d=2.6", "-vf", "tpad=stop_mode=clone:stop_duration=1.4",
                       "-c:v", "libx264", "-preset", "ultrafast", "-crf", "12", "-pix_fmt", "yuv420p", clip_});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    cubePath_ = dir_.writeFile(QStringLiteral("look.cube"), lookCube().toUtf8());

    // Every render the rows need, made side by side, each read back at the compared times.
    QHash<QString, QStringList> jobs;
    for (const Row& row : kRows) jobs.insert(renderKey(row.look), renderArgs(row.look));
    QList<qint64> times(std::begin(kTimes), std::end(kTimes));
    times << kAfterFade;
    const QStringList keys = jobs.keys();
    const QList<Render> done = QtConcurrent::blockingMapped(keys, [&](const QString& key) {
        Render render;
        render.error = runFfmpeg(jobs.value(key));
        if (render.error.isEmpty()) render.frames = framesAt(jobs.value(key).last(), times, QSize(kW, kH));
        if (render.error.isEmpty() && render.frames.size() != times.size()) render.error = QStringLiteral("frames missing");
        return render;
    });
    for (qsizetype k = 0; k < keys.size(); ++k) renders_.insert(keys[k], done[k]);

    // The source frames the compared moments show.
    const MainTrack track = MainTrack::build(draftFor(Look{}), documentFor(Look{}));
    QList<qint64> sourceTimes;
    for (const qint64 t : times) {
        for (const MainTrackPlacement& p : track.placements) {
            if (p.startMs <= t && t < p.endMs()) sourceTimes << p.sourcePositionAt(t);
        }
    }
    sourceTimes << track.placements[1].sourcePositionAt(kAfterFade) - 1000 / kFps - 1;
    std::sort(sourceTimes.begin(), sourceTimes.end());
    sourceTimes.erase(std::unique(sourceTimes.begin(), sourceTimes.end()), sourceTimes.end());
    sources_ = framesAt(clip_, sourceTimes, QSize(640, 360));
    QCOMPARE(sources_.size(), sourceTimes.size());
}

ReelDraft TestPreviewParity::draftFor(const Look& look) const {
    ReelDraft draft;
    draft.reframe = look.mode;
    ReelSegment first{QStringLiteral("s1"), QStringLiteral("A"), SegmentType::clip, 0, 2000};
    ReelSegment second{QStringLiteral("s2"), QStringLiteral("A"), SegmentType::clip, 1500, 3500};
    first.cropX = second.cropX = look.cropX;
    draft.segments = {first, second};
    return draft;
}

ReelDocument TestPreviewParity::documentFor(const Look& look) const {
    ReelDocument doc;
    SourceAdjustments first, second;
    second.transition = TransitionType::fade;
    second.transitionMs = 600;
    for (SourceAdjustments* a : {&first, &second}) {
        if (look.levels) a->levels = {0.05, 0.9, 0.0, 0.85, 0.1, 1.0};
        if (look.colour) {
            a->brightness = 0.04;
            a->contrast = 1.15;
            a->saturation = 0.7;
        }
    }
    doc.sourceAdjustments = {{QStringLiteral("s1"), first}, {QStringLiteral("s2"), second}};
    if (look.grade) doc.grade = wheelsGrade();
    if (look.cube) doc.lutPath = cubePath_;
    doc.mix.normalize = false;
    return doc;
}

QString TestPreviewParity::renderKey(const Look& look) { return look.key(); }

QStringList TestPreviewParity::renderArgs(const Look& look) const {
    const QString key = renderKey(look);
    ReelCommandInputs in;
    in.width = kW;
    in.height = kH;
    in.fps = kFps;
    in.draft = draftFor(look);
    in.document = documentFor(look);
    in.sources = {{QStringLiteral("A"), SourceMedia{clip_, false}}};
    std::optional<QString> cubeText;
    if (in.document.lutPath) {
        QFile file(*in.document.lutPath);
        if (file.open(QIODevice::ReadOnly)) cubeText = QString::fromUtf8(file.readAll());
    }
    // The table the render applies: the grade over the file, as the render service writes it.
    if (const auto lut = resolveGradeLut(in.document.grade, cubeText)) {
        in.lutFile = dir_.writeFile(key + QStringLiteral(".cube"), writeCubeLut(*lut).toUtf8());
    }
    in.videoEncoderArgs = {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p"};
    in.outputPath = dir_.filePath(key + QStringLiteral(".mp4"));
    return buildReelCommand(in).args;
}

QImage TestPreviewParity::sourceFrame(qint64 sourceMs) {
    if (!sources_.contains(sourceMs)) sources_.insert(sourceMs, framesAt(clip_, {sourceMs}, QSize(640, 360)).value(sourceMs));
    return sources_.value(sourceMs);
}

Layer TestPreviewParity::previewAt(const Look& look, qint64 reelMs, bool withGrade, Frames& frames) {
    const ReelDocument doc = documentFor(look);
    const MainTrack track = MainTrack::build(draftFor(look), doc);
    const auto frameOf = [&](const MainTrackPlacement& p, const QString& key) {
        ReframeInputs in;
        in.placement = p;
        in.canvas = kCanvas;
        in.mode = look.mode;
        in.assetWidth = 640;
        in.assetHeight = 360;
        in.videoKey = key;
        in.outputWidth = kW;
        in.outputHeight = kH;
        in.playheadMs = reelMs;
        in.document = &doc;
        frames.images.insert(key, sourceFrame(p.sourcePositionAt(reelMs)));
        const Layer background = fillLayer(kCanvas, QColor::fromRgba(doc.backgroundColor));
        return stackLayer(kCanvas, {background, reframedFrame(in)});
    };
    const MainTrackPlacement& first = track.placements[0];
    const MainTrackPlacement& second = track.placements[1];
    Layer main;
    if (reelMs < second.startMs) {
        main = frameOf(first, QStringLiteral("main"));
    } else if (reelMs < second.startMs + second.overlapMs) {
        const double progress = double(reelMs - second.startMs) / double(second.overlapMs);
        main = transitionLayer(second.adjustments.transition, progress, frameOf(first, QStringLiteral("main")),
                               frameOf(second, QStringLiteral("transition:s2")));
    } else {
        main = frameOf(second, QStringLiteral("main"));
    }
    if (!withGrade) return main;
    GradePreviewFrameState grade;
    grade.setView(doc.grade, doc.lutPath);
    if (!waitUntil([&] { return !grade.isLoading(); })) return {};
    return grade.layerFor(main);
}

void TestPreviewParity::previewMatchesRender_data() {
    QTest::addColumn<Look>("look");
    QTest::addColumn<bool>("cpu");
    QTest::addColumn<QString>("mistake");
    for (const Row& row : kRows) QTest::newRow(row.name) << row.look << row.cpu << QString::fromLatin1(row.mistake);
}

TestPreviewParity::Measure TestPreviewParity::measure(const Render& rendered, const Look& look, qint64 reelMs,
                                                      bool withGrade, bool cpu, qint64 sourceShiftMs) {
    Measure m;
    m.t = reelMs;
    const QImage reference = rendered.frames.value(reelMs);
    if (reference.size() != QSize(kW, kH)) return m;
    Frames frames;
    const Layer layer = previewAt(look, reelMs, withGrade, frames);
    if (sourceShiftMs != 0) {
        const MainTrack track = MainTrack::build(draftFor(look), documentFor(look));
        const MainTrackPlacement& second = track.placements[1];
        frames.images.insert(QStringLiteral("main"), sourceFrame(second.sourcePositionAt(reelMs) + sourceShiftMs));
    }
    const QImage gl = layer ? renderLayerOffscreen(layer, QSize(kW, kH), 1.0, &frames) : QImage();
    if (gl.isNull()) return m;
    m.drawn = std::all_of(frames.images.cbegin(), frames.images.cend(), [](const QImage& f) { return !f.isNull(); });
    m.gl = meanAbsoluteDifference(gl, reference);
    if (cpu && layer) m.cpu = meanAbsoluteDifference(CpuLayerRenderer::renderLayer(layer, 1.0, &frames), reference);
    return m;
}

void TestPreviewParity::previewMatchesRender() {
    QFETCH(Look, look);
    QFETCH(bool, cpu);
    QFETCH(QString, mistake);
    const Render& rendered = renders_[renderKey(look)];
    QVERIFY2(rendered.error.isEmpty(), qPrintable(rendered.error));

    Look previewLook = look;
    if (mistake == QLatin1String("crop")) previewLook.cropX = 0.8;
    const bool withGrade = mistake != QLatin1String("grade");

    std::vector<Measure> measures;
    QStringList report;
    for (const qint64 t : kTimes) {
        measures.push_back(measure(rendered, previewLook, t, withGrade, cpu));
        const Measure& m = measures.back();
        report << QStringLiteral("t %1 GL %2").arg(t).arg(m.gl, 0, 'f', 2);
        if (m.cpu) report.last() += QStringLiteral(" CPU %1").arg(*m.cpu, 0, 'f', 2);
    }
    const QString all = report.join(QStringLiteral("; "));
    qInfo().noquote() << QTest::currentDataTag() << all;
    for (const Measure& m : measures) {
        const QString where = QStringLiteral(" at %1 ms (%2)").arg(m.t).arg(all);
        QVERIFY2(m.drawn, qPrintable(QStringLiteral("nothing to compare") + where));
        if (mistake.isEmpty()) {
            QVERIFY2(m.gl <= 4.0, qPrintable(QStringLiteral("GL MAD %1").arg(m.gl) + where));
            if (m.cpu) QVERIFY2(*m.cpu <= 4.0, qPrintable(QStringLiteral("CPU MAD %1").arg(*m.cpu) + where));
        } else {
            QVERIFY2(m.gl > 10.0, qPrintable(QStringLiteral("GL MAD only %1").arg(m.gl) + where));
            if (m.cpu) QVERIFY2(*m.cpu > 10.0, qPrintable(QStringLiteral("CPU MAD only %1").arg(*m.cpu) + where));
        }
    }
}

void TestPreviewParity::incomingPieceOnTimeAfterAFade() {
    const Look look{ReframeMode::center};
    const Render& rendered = renders_[renderKey(look)];
    QVERIFY2(rendered.error.isEmpty(), qPrintable(rendered.error));
    const Measure onTime = measure(rendered, look, kAfterFade, true, true);
    const Measure frameLate = measure(rendered, look, kAfterFade, true, true, -1000 / kFps - 1);
    QVERIFY(onTime.drawn && frameLate.drawn);
    qInfo().noquote() << "GL MAD on time" << onTime.gl << "one frame late" << frameLate.gl;
    QVERIFY2(onTime.gl <= 4.0, qPrintable(QString::number(onTime.gl)));
    // The same picture a frame late differs clearly, so the match above is the render's timing.
    QVERIFY2(frameLate.gl > onTime.gl + 1.5, qPrintable(QStringLiteral("on time %1, a frame late %2").arg(onTime.gl).arg(frameLate.gl)));
}

CUTLOOM_TEST_MAIN(TestPreviewParity)
#include "tst_preview_parity.moc"
