// Pauses removed from a reel whose music ran to its end, then rendered with the real FFmpeg: the
// silence pass (real silencedetect) cuts the talking piece, the editor's commit ends the music
// with the shorter main track, and the file lasts the main track with picture to its last frame
// (no black stretch with the music playing on).

#include "app/analysis/silence_cuts.h"
#include "app/editor/edits/reel_tail.h"
#include "app/model/main_track.h"
#include "app/render/reel_command.h"
#include "app/tools/audio_library_service.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_locator.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/render_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QtTest/QtTest>

using namespace cutloom;
using namespace cutloom::test;

class TestPauseRemovalRender : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void musicEndsWithThePicture();
};

void TestPauseRemovalRender::musicEndsWithThePicture() {
    TempDir dir;
    QString error;
    // 8 s of talk: a moving test picture over a tone that pauses from 2 to 3.5 s and from 5 to 6.5 s.
    const QString talk = dir.filePath("talk.mp4");
    QVERIFY2(ffmpegRun({"-f", "lavfi", "-i", "testsrc2=s=180x320:r=30:d=8", "-f", "lavfi", "-i",
                        "aevalsrc=if(between(t\\,2\\,3.5)+between(t\\,5\\,6.5)\\,0\\,0.5*sin(440*2*PI*t)):s=48000:d=8",
                        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                        talk},
                       &error),
             qPrintable(error));
    const QString music = dir.filePath("music.m4a");
    QVERIFY2(ffmpegRun({"-f", "lavfi", "-i", "sine=f=660:r=44100:d=10", "-c:a", "aac", music}, &error),
             qPrintable(error));

    MediaAsset asset;
    asset.id = QStringLiteral("A");
    asset.projectId = QStringLiteral("p1");
    asset.localPath = talk;
    asset.hasAudio = true;
    asset.durationMs = 8000;
    ReelDraft draft;
    draft.id = QStringLiteral("r1");
    draft.segments = {ReelSegment{"s1", "A", SegmentType::hook, 0, 8000}};
    AudioClip bed;
    bed.id = QStringLiteral("m");
    bed.path = music;
    bed.role = AudioRole::music;
    bed.durationMs = 8000;  // laid to the end of the reel
    bed.volume = 0.35;
    bed.fadeInMs = 500;
    bed.fadeOutMs = 1500;
    ReelDocument document;
    document.audio = {bed};
    document.mix.ducking = false;
    document.mix.normalize = false;

    auto ffmpeg = std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {})));
    const AudioLibraryService service(nullptr, ffmpeg, dir.filePath("audio"));
    const SegmentPieces pieces = await(silencePiecesOfDraft(service, draft, {{asset.id, asset}}));
    const auto cut = placeSegmentPieces(draft, document, pieces);
    QVERIFY(cut);
    QCOMPARE(int(cut->draft.segments.size()), 3);
    // As the editor commits it: the reel ends with its shorter picture.
    PlacedPieces ended = *cut;
    ended.document = endWithMainTrack(EditorSnapshot::create(draft, document),
                                      EditorSnapshot::create(cut->draft, cut->document))
                         .document;
    const PlacedPieces* placed = &ended;
    const MainTrack track = MainTrack::build(placed->draft, placed->document);
    const qint64 end = track.placedEndMs();
    // About 2.52 s of the two pauses went (each kept 120 ms on both sides).
    QVERIFY2(std::abs(end - 5480) <= 150, qPrintable(QString::number(end)));
    QCOMPARE(track.durationMs(), end);
    QCOMPARE(placed->document.audio.front().startMs + placed->document.audio.front().durationMs, end);

    ReelCommandInputs in;
    in.width = 180;
    in.height = 320;
    in.fps = 30;
    in.draft = placed->draft;
    in.document = placed->document;
    in.sources = {{"A", SourceMedia{talk, true}}};
    in.videoEncoderArgs = {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
    in.outputPath = dir.filePath(QStringLiteral("reel.mp4"));
    // The file lasts the main track, and its picture runs to the end: FFmpeg finds no black
    // stretch anywhere in it.
    const QString wrong = renderedPictureToTheEnd(in, end, 100);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

CUTLOOM_TEST_MAIN(TestPauseRemovalRender)
#include "tst_pause_removal_render.moc"
