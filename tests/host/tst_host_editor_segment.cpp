// The segment inspector of the host program on a real X desktop (Xvfb with openbox), on a reel of
// three pieces: a hook, a 540 × 960 clip and a 1080 × 1920 one. The hook picked on the timeline
// shows the lightning header and no transition section; the 540 × 960 piece, picked the same way,
// the enlargement hint 2.0 with the stronger warning. From there the keyboard alone: Shift+Right
// moves the playhead to 3.0 s, Shift+F6 goes to the properties pane, Tab to the zoom end, Page Up
// to 150 % (the hint then says 3.0); back to the speed section's freeze action, whose Enter splits
// the piece at the playhead and holds its left part's end for 3.0 s, one undo step that Ctrl+Z takes
// back and Ctrl+Shift+Z makes again; the voice section opened by Enter, Robot chosen by Space, then
// Deep by Enter, its amount at 50 %. On a reel of a face clip, beauty by the keyboard: smooth skin raised
// from 0 to 40 by the arrows starts one face analysis, which fails while facetrack is broken (the
// need-analysis button comes back) and, mended, runs from that button with its progress shown and
// takes the hint away, the keyboard staying in the pane; one Ctrl+Z undoes the 0 to 40. In English and mirrored in Arabic.
// Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_waits.h"

#include <QDirIterator>

namespace {

bool makeClip(const QString& path, const QString& picture) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), picture, QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=330:duration=2"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                  QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-shortest"), path});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

// The reel's three sources, made once for the suite (`folder`/<title>.mp4).
struct Source {
    QString title, picture;
    int width, height;
};

const QList<Source>& pieceSources() {
    static const QList<Source> sources{
        {QStringLiteral("hook"), QStringLiteral("color=c=0x20A090:s=1080x1920:r=30:d=2"), 1080, 1920},
        {QStringLiteral("small"), QStringLiteral("color=c=0x9050C0:s=540x960:r=30:d=2"), 540, 960},
        {QStringLiteral("bars"), QStringLiteral("testsrc2=s=1080x1920:r=30:d=2"), 1080, 1920},
    };
    return sources;
}

// The face clip: a photographed face on a plain 1080 × 1920 frame, 2 s.
bool makeFaceClip(const QString& clip) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("color=c=0x405060:s=1080x1920:r=10:d=2"), QStringLiteral("-loop"), QStringLiteral("1"),
                  QStringLiteral("-framerate"), QStringLiteral("10"), QStringLiteral("-t"), QStringLiteral("2"), QStringLiteral("-i"),
                  QStringLiteral("/usr/share/doc/opencv-doc/examples/data/messi5.jpg"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                  QStringLiteral("-i"), QStringLiteral("sine=frequency=330:duration=2"), QStringLiteral("-filter_complex"),
                  QStringLiteral("[1:v]crop=110:110:185:59,scale=891:891[f];[0:v][f]overlay=x=95:y=500[v]"), QStringLiteral("-map"),
                  QStringLiteral("[v]"), QStringLiteral("-map"), QStringLiteral("2:a"), QStringLiteral("-t"), QStringLiteral("2"),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), clip});
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
}

struct PiecesReel {
    QString reelId;
};

// The reel of the three pieces, its sources copied from the suite's `media` folder.
std::optional<PiecesReel> seedPiecesReel(Desktop& desktop, const QString& locale, const QString& media) {
    if (!seedFinishedSetUp(desktop, locale)) return std::nullopt;
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    cutloom::ProjectRepository projects(&db);
    const cutloom::Project project =
        await(projects.createProject(QStringLiteral("Pieces"), desktop.home.filePath(QStringLiteral("work"))));
    cutloom::ReelRepository reels(&db);
    cutloom::ReelDraft draft = await(reels.createReel(project.id, QStringLiteral("Pieces reel"), cutloom::ReelAspect::portrait9x16,
                                                      cutloom::ReelKind::video));
    int order = 0;
    for (const Source& source : pieceSources()) {
        const QString path = desktop.home.filePath(source.title + QStringLiteral(".mp4"));
        if (!QFile::copy(QDir(media).filePath(source.title + QStringLiteral(".mp4")), path)) return std::nullopt;
        const cutloom::MediaAsset asset = await(projects.addAsset({.localPath = path, .projectId = project.id, .sourceRef = path,
                                                                   .sourceType = QStringLiteral("local"), .title = source.title}));
        await(projects.updateAsset(asset.id, cutloom::MediaAssetsCompanion{.durationMs = 2000, .width = source.width,
                                                                           .height = source.height, .hasAudio = true}));
        cutloom::ReelSegment piece{.id = QStringLiteral("s%1").arg(order + 1), .assetId = asset.id, .startMs = 0, .endMs = 2000};
        if (order == 0) piece.type = cutloom::SegmentType::hook;
        draft.segments.push_back(piece);
        ++order;
    }
    await(reels.saveEdit(draft, cutloom::ReelDocument{}));
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"),
                           cutloom::reelEditorPath(project.id, draft.id).toUtf8());
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
    return PiecesReel{draft.id};
}

// The reel of one hook piece of the face clip (copied from the suite's `media` folder), whose faces are tracked by our facetrack program started through a script: the script notes each
// run in a file, waits while the gate file exists and runs whatever the target file names, so a case
// can hold a run, break the program and mend it while the application runs.
struct FaceReel {
    QString reelId, projectRoot, facetrackTarget, runs, gate;
};

std::optional<FaceReel> seedFaceReel(Desktop& desktop, const QString& locale, const QString& media) {
    if (!seedFinishedSetUp(desktop, locale)) return std::nullopt;
    FaceReel reel;
    const QString clip = desktop.home.filePath(QStringLiteral("face.mp4"));
    if (!QFile::copy(QDir(media).filePath(QStringLiteral("face.mp4")), clip)) return std::nullopt;
    reel.facetrackTarget = desktop.home.filePath(QStringLiteral("tools/facetrack-target"));
    reel.runs = desktop.home.filePath(QStringLiteral("tools/facetrack-runs"));
    reel.gate = desktop.home.filePath(QStringLiteral("tools/facetrack-gate"));
    const QString wrapper = desktop.home.filePath(QStringLiteral("tools/facetrack"));
    if (!QDir().mkpath(QFileInfo(wrapper).absolutePath())) return std::nullopt;
    desktop.home.writeFile(QStringLiteral("tools/facetrack-target"), QByteArray(FACETRACK_PROGRAM));
    desktop.home.writeFile(QStringLiteral("tools/facetrack"),
                           QStringLiteral("#!/bin/sh\necho run >> '%1'\nwhile [ -e '%2' ]; do sleep 0.05; done\nexec \"$(cat '%3')\" \"$@\"\n")
                               .arg(reel.runs, reel.gate, reel.facetrackTarget)
                               .toUtf8());
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    desktop.extra.insert(QStringLiteral("CUTLOOM_FACETRACK"), wrapper);

    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    cutloom::ProjectRepository projects(&db);
    const cutloom::Project project = await(projects.createProject(QStringLiteral("Faces"), desktop.home.filePath(QStringLiteral("work"))));
    reel.projectRoot = project.rootPath;
    const cutloom::MediaAsset asset = await(projects.addAsset({.localPath = clip, .projectId = project.id, .sourceRef = clip,
                                                               .sourceType = QStringLiteral("local"), .title = QStringLiteral("face")}));
    await(projects.updateAsset(asset.id, cutloom::MediaAssetsCompanion{.durationMs = 2000, .width = 1080, .height = 1920,
                                                                       .hasAudio = true}));
    cutloom::ReelRepository reels(&db);
    cutloom::ReelDraft draft = await(reels.createReel(project.id, QStringLiteral("Faces reel"), cutloom::ReelAspect::portrait9x16,
                                                      cutloom::ReelKind::video));
    draft.segments = {cutloom::ReelSegment{.id = QStringLiteral("s1"), .assetId = asset.id, .type = cutloom::SegmentType::hook,
                                           .startMs = 0, .endMs = 2000}};
    await(reels.saveEdit(draft, cutloom::ReelDocument{}));
    reel.reelId = draft.id;
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"),
                           cutloom::reelEditorPath(project.id, draft.id).toUtf8());
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
    return reel;
}

// How many times the facetrack program was started.
int facetrackRuns(const FaceReel& reel) {
    QFile f(reel.runs);
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

// The face tracks the analysis left in the project's cache.
QStringList faceTracks(const FaceReel& reel) {
    QStringList found;
    QDirIterator it(reel.projectRoot, {QStringLiteral("*_face_v1_*.json")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) found << it.next();
    return found;
}

// The main track's tiles on the timeline, below the preview: the box of the hook's tile colour and
// the clips' one.
std::optional<QRect> mainTrack(const Desktop& desktop, const QImage& shot) {
    const QRect window = desktop.mainWindow().geometry;
    const QRect lower(window.left(), window.top() + window.height() * 3 / 5, window.width(), window.height() * 2 / 5);
    const auto [hook, hooks] = colourBox(shot.copy(lower), QColor(147, 104, 26), 6);
    const auto [clips, count] = colourBox(shot.copy(lower), QColor(41, 98, 142), 6);
    if (hooks < 50 || count < 50) return std::nullopt;
    return hook.united(clips).translated(lower.topLeft());
}

// The middle of the n-th of three equal pieces, in reading order (right to left in Arabic).
QPoint pieceAt(const QRect& track, int n, bool mirrored) {
    const int third = track.width() / 3;
    const int index = mirrored ? 2 - n : n;
    return QPoint(track.left() + third * index + third / 2, track.center().y());
}

}  // namespace

class TestHostEditorSegment : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The sources of both walks, made once: each case copies them into its own HOME.
    void initTestCase() {
        QVERIFY(media_.isValid());
        for (const Source& source : pieceSources()) {
            QVERIFY2(makeClip(media_.filePath(source.title + QStringLiteral(".mp4")), source.picture), qPrintable(source.title));
        }
        QVERIFY2(makeFaceClip(media_.filePath(QStringLiteral("face.mp4"))), "the face clip was not made");
    }

    void segmentInspectorByTheKeyboard_data() { addLocaleRows(); }
    void segmentInspectorByTheKeyboard() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const std::optional<PiecesReel> reel = seedPiecesReel(desktop, locale, media_.path());
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("segment-") + locale;
        keepLog(desktop, name);
        const QString reelId = reel->reelId;
        const bool mirrored = locale == QLatin1String("ar");
        const auto keys = [&](const QStringList& k) { typeKeys(desktop, k); };
        const auto adjustments = [&](const QString& id) { return storedDocument(desktop, reelId).adjustmentsFor(id); };

        QImage shot;
        std::optional<QRect> track;
        QVERIFY2(spinUntil([&] {
            shot = screenshot(desktop.home, name + QStringLiteral("-start"));
            track = mainTrack(desktop, shot);
            return track.has_value();
        }, 20000), "the main track was not found on the timeline");

        // The hook: its header, no transition (seen on the screenshot).
        QImage before = pictureBefore();
        desktop.clickAt(pieceAt(*track, 0, mirrored));
        QVERIFY2(screenFollowed(before), "the inspector did not follow the click on the hook");
        before = keptShot(desktop.home, name + QStringLiteral("-hook"));

        // The 540 × 960 piece: the hint says 2.0 with the stronger warning.
        desktop.clickAt(pieceAt(*track, 1, mirrored));
        QVERIFY2(screenFollowed(before), "the inspector did not follow the click on the 540 × 960 piece");
        screenshot(desktop.home, name + QStringLiteral("-small"));

        // The playhead to 3.0 s by the keyboard (the timeline holds the focus): inside the piece.
        // Keyboard alone: Shift+F6 from the timeline to the properties pane (the transform's header),
        // Tab to the zoom end, Page Up five times: 150 %, and the hint says 3.0.
        keys(repeated(QStringLiteral("shift+Right"), 3) + QStringList{QStringLiteral("shift+F6")} +
             repeated(QStringLiteral("Tab"), kTabsToZoomEnd) + repeated(QStringLiteral("Prior"), 5));
        QVERIFY2(spinUntil([&] { return qFuzzyCompare(adjustments(QStringLiteral("s2")).zoomEnd, 1.5); }, 15000),
                 qPrintable(QString::number(adjustments(QStringLiteral("s2")).zoomEnd)));
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-zoom-end"));

        // Back to the freeze action: Enter splits the piece at the playhead and holds 3.0 s.
        keys(repeated(QStringLiteral("shift+Tab"), kTabsToZoomEnd - kTabsToFreeze) + QStringList{QStringLiteral("Return")});
        QVERIFY2(spinUntil([&] { return storedDraft(desktop, reelId)->segments.size() == 4; }, 15000), "the piece was not split");
        QVERIFY2(spinUntil([&] { return adjustments(QStringLiteral("s2")).holdMs == 3000; }, 15000),
                 qPrintable(QString::number(adjustments(QStringLiteral("s2")).holdMs)));
        const std::vector<cutloom::ReelSegment> pieces = storedDraft(desktop, reelId)->orderedSegments();
        QCOMPARE(pieces[1].id, QStringLiteral("s2"));
        QCOMPARE(pieces[1].endMs, qint64(1000));
        QCOMPARE(pieces[2].startMs, qint64(1000));
        QCOMPARE(adjustments(pieces[2].id).holdMs, qint64(0));

        // The piece the user chose stays selected (its left part, which holds the frame): its
        // inspector, over the same source and zoom, says 3.0.
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-frozen"));
        const QString right = pieces[2].id;
        const QString chosen = pieces[1].id;

        // The freeze is one undo step: one Ctrl+Z takes the split and the hold back together, and
        // Ctrl+Shift+Z makes it again.
        keys({QStringLiteral("ctrl+z")});
        QVERIFY2(spinUntil([&] { return storedDraft(desktop, reelId)->segments.size() == 3; }, 15000), "undo did not join the pieces");
        QCOMPARE(storedDraft(desktop, reelId)->orderedSegments()[1].endMs, qint64(2000));
        QCOMPARE(adjustments(QStringLiteral("s2")).holdMs, qint64(0));
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-freeze-undone"));
        keys({QStringLiteral("ctrl+shift+z")});
        QVERIFY2(spinUntil([&] { return storedDraft(desktop, reelId)->segments.size() == 4; }, 15000), "redo did not split again");
        QVERIFY2(spinUntil([&] { return adjustments(QStringLiteral("s2")).holdMs == 3000; }, 15000),
                 qPrintable(QString::number(adjustments(QStringLiteral("s2")).holdMs)));
        QCOMPARE(storedDraft(desktop, reelId)->orderedSegments()[2].id, right);
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-freeze-redone"));

        // The voice section opened by Enter on its header (the focus stayed in the pane; the section
        // shows its rows as it takes the key): Robot by Space on its chip, then Deep, whose amount
        // shows at 50 %.
        keys(repeated(QStringLiteral("Tab"), kTabsToVoice - kTabsToFreeze) + QStringList{QStringLiteral("Return")} +
             repeated(QStringLiteral("Tab"), kTabsToRobot) + QStringList{QStringLiteral("space")});
        QVERIFY2(spinUntil([&] { return adjustments(chosen).voiceEffect.preset == cutloom::VoicePreset::robot; }, 15000),
                 qPrintable(desktop.log()));
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-robot"));
        // Deep, the chip before it (Robot keeps the focus), by Enter: its amount shows, at 50 %.
        keys({QStringLiteral("shift+Tab"), QStringLiteral("Return")});
        QVERIFY2(spinUntil([&] { return adjustments(chosen).voiceEffect.preset == cutloom::VoicePreset::deep; }, 15000),
                 qPrintable(desktop.log()));
        QCOMPARE(adjustments(chosen).voiceEffect.amount, 0.5);
        QCOMPARE(adjustments(right).voiceEffect.preset, cutloom::VoicePreset::normal);
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-deep"));
    }

    void beautyAnalysisFailsThenWorks_data() { addLocaleRows(); }
    void beautyAnalysisFailsThenWorks() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const std::optional<FaceReel> reel = seedFaceReel(desktop, locale, media_.path());
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("beauty-") + locale;
        keepLog(desktop, name);
        const QString reelId = reel->reelId;
        const bool mirrored = locale == QLatin1String("ar");
        const auto keys = [&](const QStringList& k) { typeKeys(desktop, k); };
        const auto beauty = [&] { return storedDocument(desktop, reelId).adjustmentsFor(QStringLiteral("s1")).beauty; };
        const QString failed = QStringLiteral("job \"%1: Faces reel\" failed").arg(cutloom::lookupAppLocalizations(locale)->faceAnalysisJobTitle());

        // The hook picked on the timeline.
        QImage shot;
        QRect hook;
        QVERIFY2(spinUntil([&] {
            shot = screenshot(desktop.home, name + QStringLiteral("-start"));
            const QRect window = desktop.mainWindow().geometry;
            const QRect lower(window.left(), window.top() + window.height() * 3 / 5, window.width(), window.height() * 2 / 5);
            const auto [box, count] = colourBox(shot.copy(lower), QColor(147, 104, 26), 6);
            hook = box.translated(lower.topLeft());
            return count >= 50;
        }, 20000), "the hook was not found on the timeline");
        QImage before = pictureBefore();
        desktop.clickAt(hook.center());
        QVERIFY2(screenFollowed(before), "the inspector did not follow the click on the hook");

        // facetrack broken. Keyboard alone: Shift+F6 to the pane, Tab to the beauty section's
        // header, Enter opens it, Tab to smooth skin; forty arrow presses towards the slider's high
        // end (to the left in Arabic) raise it from 0 to 40, which starts one face analysis. It
        // fails in the job panel, and the need-analysis button comes back.
        desktop.home.writeFile(QStringLiteral("tools/facetrack-target"), desktop.home.filePath(QStringLiteral("gone/facetrack")).toUtf8());
        before = pictureBefore();
        keys(QStringList{QStringLiteral("shift+F6")} + repeated(QStringLiteral("Tab"), kTabsToBeauty) +
             QStringList{QStringLiteral("Return")} + repeated(QStringLiteral("Tab"), kTabsToSmooth));
        QVERIFY2(screenFollowed(before), "the beauty section did not open");
        screenshot(desktop.home, name + QStringLiteral("-smooth-focused"));
        tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), desktop.mainWindow().id});
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("--repeat"),
                                         QStringLiteral("40"), mirrored ? QStringLiteral("Left") : QStringLiteral("Right")});
        QVERIFY2(spinUntil([&] { return beauty().smoothSkin == 40; }, 15000), qPrintable(QString::number(beauty().smoothSkin)));
        QVERIFY2(spinUntil([&] { return desktop.log().contains(failed); }, 30000), qPrintable(desktop.log()));
        QCOMPARE(facetrackRuns(*reel), 1);
        screenStill();
        before = keptShot(desktop.home, name + QStringLiteral("-failed"));
        QVERIFY(faceTracks(*reel).isEmpty());

        // facetrack mended, held at its start: Tab from the slider past the other two amounts to the
        // need-analysis button, Space runs it; the job's progress shows until the run goes on, and
        // the face track it leaves takes the hint away.
        desktop.home.writeFile(QStringLiteral("tools/facetrack-gate"), "held");
        desktop.home.writeFile(QStringLiteral("tools/facetrack-target"), QByteArray(FACETRACK_PROGRAM));
        keys(repeated(QStringLiteral("Tab"), 3));
        QVERIFY2(screenFollowed(before), "the focus did not move on to the need-analysis button");
        before = keptShot(desktop.home, name + QStringLiteral("-offer"));
        keys({QStringLiteral("space")});
        QVERIFY2(spinUntil([&] { return facetrackRuns(*reel) == 2; }, 15000), qPrintable(desktop.log()));
        QVERIFY2(screenFollowed(before), "the analysis did not show its progress");
        before = keptShot(desktop.home, name + QStringLiteral("-analysing"));
        QFile::remove(reel->gate);
        QVERIFY2(spinUntil([&] { return !faceTracks(*reel).isEmpty(); }, 60000), qPrintable(desktop.log()));
        QVERIFY2(screenFollowed(before), "the end of the analysis did not show");
        before = keptShot(desktop.home, name + QStringLiteral("-analysed"));
        QCOMPARE(desktop.log().count(failed), 1);
        QCOMPARE(facetrackRuns(*reel), 2);

        // The button hid while its job ran and handed the keyboard on to the speed section's header
        // (not to the app bar's Back, whose Space would leave the editor): Space closes that section.
        // The drag from 0 to 40 was one undo step: one Ctrl+Z switches beauty off again.
        keys({QStringLiteral("space")});
        QVERIFY2(screenFollowed(before), "the speed section did not close");
        screenshot(desktop.home, name + QStringLiteral("-speed-closed"));
        keys({QStringLiteral("ctrl+z")});
        QVERIFY2(spinUntil([&] { return beauty().smoothSkin == 0; }, 15000), qPrintable(QString::number(beauty().smoothSkin)));
        screenStill();
        before = keptShot(desktop.home, name + QStringLiteral("-undone"));

        // The queue's page (its item in the side rail) lists the failed run and the finished one.
        const QRect window = desktop.mainWindow().geometry;
        desktop.clickAt(QPoint(mirrored ? window.right() - 43 : window.left() + 43, window.top() + 356));
        QVERIFY2(screenFollowed(before), "the queue's page did not open");
        screenshot(desktop.home, name + QStringLiteral("-queue"));
    }

private:
    // From the transform section's header (where Shift+F6 lands) to the speed section's freeze
    // action, the voice section's header and the zoom end; the beauty section is closed.
    static constexpr int kTabsToFreeze = 26;
    static constexpr int kTabsToVoice = 29;
    static constexpr int kTabsToZoomEnd = 34;
    // From the voice section's header, open, to its Robot chip (after the reset and three chips).
    static constexpr int kTabsToRobot = 5;
    // From the transform section's header to the beauty section's, and from there, open, to its
    // smooth-skin slider.
    static constexpr int kTabsToBeauty = 19;
    static constexpr int kTabsToSmooth = 1;

    TempDir media_;
};

CUTLOOM_TEST_MAIN(TestHostEditorSegment)
#include "tst_host_editor_segment.moc"
