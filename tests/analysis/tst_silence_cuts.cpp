// Cutting segments at silences and filler words: the split rule, the filler-word set, putting the
// pieces back into a reel that may have changed meanwhile (with the segment's adjustments carried to
// every piece), and the whole silence pass over a draft with the real FFmpeg.

#include "app/analysis/silence_cuts.h"
#include "app/core/app_failure.h"
#include "app/l10n/localizations.h"
#include "app/model/main_track.h"
#include "app/tools/audio_library_service.h"
#include "app/tools/tool_locator.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/piece_ranges.h"
#include "tests/support/spoken_clip.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"


using namespace cutloom;
using namespace cutloom::test;

namespace {

using SilenceList = std::vector<std::pair<qint64, qint64>>;

// Keeps the order in which the pairs are given, so a row of split_data can hand the splitter its
// silences unsorted.
std::vector<Silence> silences(const SilenceList& list) {
    std::vector<Silence> out;
    for (const auto& [a, b] : list) out.push_back(Silence{a, b});
    return out;
}

QString text(const Ranges& ranges) { return rangesText(ranges); }

// Most tests look only at ranges and ids, so the asset defaults to "a1". The passes over a draft
// name it, because there it is the key into the asset map.
ReelSegment segment(const QString& id, qint64 start, qint64 end, const QString& asset = QStringLiteral("a1")) {
    return pieceOf(id, start, end, asset);
}

// A fresh generator starts again at "new1", which is why the rows of split_data can expect fixed
// ids whatever ran before them.
PieceIdGenerator counter() { return numberedIds(); }

// Each entry is a word with its start and end in milliseconds. All words land in a single
// transcript segment, and the optional last field of each Word stays empty.
Transcript transcriptOf(const std::vector<std::pair<QString, std::pair<qint64, qint64>>>& words) {
    TranscriptSegment seg;
    for (const auto& [t, span] : words) seg.words.push_back(Word{span.first, span.second, t, std::nullopt});
    Transcript tr;
    tr.segments.push_back(seg);
    return tr;
}

ReelDraft draftOf(std::vector<ReelSegment> segments) { return draftOfPieces(std::move(segments)); }

// The duration is fixed at 5000 ms, the length of the clip that toneWithGap makes. The hasAudio
// flag is passed in separately from the file, so a test can call a clip with sound mute.
MediaAsset asset(const QString& id, const QString& path, bool hasAudio) {
    MediaAsset a;
    a.id = id;
    a.projectId = QStringLiteral("p1");
    a.localPath = path;
    a.hasAudio = hasAudio;
    a.durationMs = 5000;
    return a;
}

// Makes a 5 s, 440 Hz tone that is exactly zero between 1.5 s and 3 s, so the one silence is known
// to be 1500 to 3000 ms. The commas inside the expression are escaped because FFmpeg would
// otherwise read them as separators between filters. PCM keeps the edges of the gap sharp, with no
// encoder smearing them.
QString toneWithGap(const TempDir& dir, const QString& name) {
    return ffmpegOrDie({"-f", "lavfi", "-i", "aevalsrc=if(between(t\\,1.5\\,3)\\,0\\,0.5*sin(440*2*PI*t)):s=48000:d=5",
                        "-c:a", "pcm_s16le", dir.filePath(name)});
}

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data only fills
// the table for the slot of the same name, which then runs once per row.
class TestSilenceCuts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void split_data();
    void split();
    void piecesKeepTheSegmentsFields();
    void fillerWords_data();
    void fillerWords();
    void fillerWordPastTheSegmentIsNotCounted();
    void placeKeepsEditsMadeDuringTheCut();
    void placeWithNothingChangedGivesNone();
    void placeCarriesAdjustmentsToEveryPiece();
    void placeReversedSegmentInPlayOrder();
    void silencePassOverDraftWithRealFfmpeg();
    void silencePassFailsOnUnreadableSource();
    void silencePassTellsFfmpegsLastLine();
    void silencePassCutsSpeechAtItsPauses();
};

// The rule behind the rows: each silence is narrowed by the margin on both sides, what remains is
// cut out, and leftover pieces shorter than minPiece are dropped. The first piece that survives
// keeps the id "s" and later ones take generated ids.
void TestSilenceCuts::split_data() {
    QTest::addColumn<Ranges>("segmentRange");
    QTest::addColumn<SilenceList>("found");
    QTest::addColumn<qint64>("minPiece");
    QTest::addColumn<qint64>("margin");
    QTest::addColumn<Ranges>("expected");
    QTest::addColumn<QStringList>("ids");

    // The silence starts exactly where the segment ends. Touching is not overlapping, so the
    // segment comes back whole.
    QTest::newRow("no silence overlaps") << Ranges{{0, 10000}} << SilenceList{{10000, 12000}} << qint64(300)
                                         << qint64(120) << Ranges{{0, 10000}} << QStringList{"s"};
    // Narrowed to 120 to 5880, the silence still covers all of 1000 to 4000. Cutting would leave
    // nothing, so the segment is kept unchanged instead of vanishing from the reel.
    QTest::newRow("silence covers the segment") << Ranges{{1000, 4000}} << SilenceList{{0, 6000}} << qint64(300)
                                                << qint64(120) << Ranges{{1000, 4000}} << QStringList{"s"};
    // 1000 + 120 = 1120 and 3000 - 120 = 2880, so 1760 ms of the 2000 ms silence are removed and a
    // little quiet remains around the speech.
    QTest::newRow("one silence, defaults") << Ranges{{0, 10000}} << SilenceList{{1000, 3000}} << qint64(300)
                                           << qint64(120) << Ranges{{0, 1120}, {2880, 10000}}
                                           << QStringList{"s", "new1"};
    // The cuts are 1120 to 2880 and 3170 to 4880. The speech between them lasts 3170 - 2880 = 290
    // ms, under the minimum of 300, so it goes too. The later silence is listed first, so the
    // result must not depend on the input order.
    QTest::newRow("short speech between silences leaves")
        << Ranges{{0, 10000}} << SilenceList{{3050, 5000}, {1000, 3000}} << qint64(300) << qint64(120)
        << Ranges{{0, 1120}, {4880, 10000}} << QStringList{"s", "new1"};
    // With a margin of 0 the cut follows the span of the word exactly, as none of the filler
    // itself should stay.
    QTest::newRow("filler word, no margin") << Ranges{{0, 10000}} << SilenceList{{5000, 5300}} << qint64(200)
                                            << qint64(0) << Ranges{{0, 5000}, {5300, 10000}}
                                            << QStringList{"s", "new1"};
    // The narrowed silence, 120 to 1880, begins before the segment does, so there is no leading
    // piece. The only survivor starts at 1880 and keeps the id "s" although it is not at the
    // original start.
    QTest::newRow("silence at the segment start") << Ranges{{1000, 8000}} << SilenceList{{0, 2000}} << qint64(300)
                                                  << qint64(120) << Ranges{{1880, 8000}} << QStringList{"s"};
    // Narrowing 2000 to 2200 by 120 on each side gives 2120 to 2080, an empty span, so nothing is
    // cut.
    QTest::newRow("silence narrower than twice the margin") << Ranges{{0, 5000}} << SilenceList{{2000, 2200}}
                                                            << qint64(300) << qint64(120) << Ranges{{0, 5000}}
                                                            << QStringList{"s"};
    // The second silence lies wholly inside the first. After the cut up to 5880 the splitter must
    // not step back to 2880, or silent material would return as a piece.
    QTest::newRow("overlapping silences") << Ranges{{0, 10000}} << SilenceList{{1000, 6000}, {2000, 3000}}
                                          << qint64(300) << qint64(120) << Ranges{{0, 1120}, {5880, 10000}}
                                          << QStringList{"s", "new1"};
}

void TestSilenceCuts::split() {
    QFETCH(Ranges, segmentRange);
    QFETCH(SilenceList, found);
    QFETCH(qint64, minPiece);
    QFETCH(qint64, margin);
    QFETCH(Ranges, expected);
    QFETCH(QStringList, ids);
    const ReelSegment s = segment("s", segmentRange.front().first, segmentRange.front().second);
    const auto pieces = splitSegmentAtSilences(s, silences(found), minPiece, margin, counter());
    QVERIFY2(rangesOf(pieces) == expected, qPrintable(text(rangesOf(pieces))));
    // Ids are checked as well as ranges, because adjustments in the document are looked up by
    // segment id.
    QStringList gotIds;
    for (const auto& p : pieces) gotIds << p.id;
    QCOMPARE(gotIds, ids);
}

void TestSilenceCuts::piecesKeepTheSegmentsFields() {
    ReelSegment s = segment("s", 0, 10000, "asset-7");
    s.type = SegmentType::hook;
    s.label = QStringLiteral("Intro");
    s.cropX = 0.2;
    s.cropY = 0.7;
    s.multicam = true;  // a crop the user placed by hand: the pieces must not go back to tracking
    // Minimum length, margin and id generator are left at their defaults here, so the ids are
    // checked only for being distinct and for the first one being the segment's own.
    const auto pieces = splitSegmentAtSilences(s, silences({{2000, 3000}, {6000, 7000}}));
    QCOMPARE(int(pieces.size()), 3);
    QSet<QString> seen;
    for (const ReelSegment& p : pieces) {
        QCOMPARE(p.assetId, s.assetId);
        QCOMPARE(p.type, s.type);
        QCOMPARE(p.label, s.label);
        QCOMPARE(p.cropX, s.cropX);
        QCOMPARE(p.cropY, s.cropY);
        QVERIFY(p.multicam);
        seen.insert(p.id);
    }
    QCOMPARE(pieces.front().id, s.id);
    QCOMPARE(seen.size(), 3);
}

// A word is compared by its letters alone, without regard to case, and must then equal a filler as
// a whole. So "e-h" becomes "eh" and matches, while "ehh" does not. "42" has no letters left, and
// that empty remainder must not count as a filler.
void TestSilenceCuts::fillerWords_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("filler");
    QTest::newRow("Eh, with comma") << "Eh," << true;
    QTest::newRow("upper case EMM") << "EMM" << true;
    QTest::newRow("Emm, capitalised") << "Emm," << true;
    QTest::newRow("um with full stop") << "um." << true;
    QTest::newRow("quoted hmm") << "\"hmm\"" << true;
    QTest::newRow("ehh is a word of its own") << "ehh" << false;
    QTest::newRow("an ordinary word") << "halo" << false;
    QTest::newRow("letters only after punctuation is removed") << "e-h" << true;
    QTest::newRow("digits alone") << "42" << false;
}

void TestSilenceCuts::fillerWords() {
    QFETCH(QString, word);
    QFETCH(bool, filler);
    // The word under test stands between two ordinary ones, so a single hit has to carry its own
    // span, 300 to 600, and not a neighbour's.
    const auto found = findFillerWords(transcriptOf({{"so", {0, 200}}, {word, {300, 600}}, {"then", {700, 900}}}));
    QCOMPARE(found.size(), std::size_t(filler ? 1 : 0));
    if (filler) {
        QCOMPARE(found.front().startMs, qint64(300));
        QCOMPARE(found.front().endMs, qint64(600));
    }
}

// The search covers the whole transcript and knows nothing of segments. The count then takes only
// spans lying fully inside one: "um" runs to 10200, past the end at 10000, and with the end at
// 5200 even "eh", which runs to 5300, drops out.
void TestSilenceCuts::fillerWordPastTheSegmentIsNotCounted() {
    const auto found = findFillerWords(transcriptOf({{"eh", {5000, 5300}}, {"um", {9900, 10200}}}));
    QCOMPARE(found.size(), std::size_t(2));
    QCOMPARE(countSpansInside(found, segment("s", 0, 10000)), 1);
    QCOMPARE(countSpansInside(found, segment("s", 0, 5200)), 0);
}

void TestSilenceCuts::placeKeepsEditsMadeDuringTheCut() {
    const ReelSegment a = segment("a", 0, 10000);
    const ReelSegment b = segment("b", 20000, 30000);
    const ReelSegment c = segment("c", 40000, 50000);
    SegmentPieces pieces;
    // The snapshot of the segments as they were when the cut began. Entry i of the pieces belongs
    // to entry i here, so both lists must keep the same order and length.
    pieces.read = {a, b, c};
    pieces.pieces = {splitSegmentAtSilences(a, silences({{4000, 5000}}), 300, 120, counter()),
                     splitSegmentAtSilences(b, silences({{24000, 25000}}), 300, 120, counter()),
                     splitSegmentAtSilences(c, silences({{44000, 45000}}), 300, 120, counter())};
    // While FFmpeg ran, the user trimmed b and deleted c.
    const ReelSegment trimmed = b.copyWith({.endMs = qint64(26000)});
    const auto placed = placeSegmentPieces(draftOf({a, trimmed}), ReelDocument(), pieces);
    QVERIFY(placed);
    // Only a still equals its snapshot. b has a new end and c is no longer in the draft, so their
    // pieces are discarded: the user's edit wins over the cut, and the deleted segment does not
    // come back.
    QCOMPARE(placed->replacedSegments, 1);
    QVERIFY2(rangesOf(placed->draft.segments) == Ranges({{0, 4120}, {4880, 10000}, {20000, 26000}}),
             qPrintable(text(rangesOf(placed->draft.segments))));
    QCOMPARE(placed->draft.segments[2], trimmed);
}

// The only piece is the segment itself, so there is nothing to replace. The empty result lets a
// caller tell this apart from a changed draft.
void TestSilenceCuts::placeWithNothingChangedGivesNone() {
    const ReelSegment a = segment("a", 0, 10000);
    SegmentPieces pieces;
    pieces.read = {a};
    pieces.pieces = {{a}};
    QVERIFY(!placeSegmentPieces(draftOf({a}), ReelDocument(), pieces));
}

void TestSilenceCuts::placeCarriesAdjustmentsToEveryPiece() {
    const ReelSegment a = segment("a", 0, 10000);
    const SourceAdjustments fx = SourceAdjustments().copyWith({.volume = 1.6,
                                                               .holdMs = qint64(800),
                                                               .reversedPath = std::optional<QString>("/c/rev.mp4"),
                                                               .speed = 1.5,
                                                               .transition = TransitionType::fade,
                                                               .brightness = 0.25,
                                                               .saturation = 1.4});
    // Adjustments live in the document under the segment's id, not in the segment. Pieces with new
    // ids would lose them unless placing adds an entry for each.
    const ReelDocument doc = ReelDocument().withSourceAdjustments("a", fx);
    SegmentPieces pieces;
    pieces.read = {a};
    // Gives the pieces 0 to 2120, 2880 to 6120 and 6880 to 10000, the first of them still under
    // the id "a".
    pieces.pieces = {splitSegmentAtSilences(a, silences({{2000, 3000}, {6000, 7000}}), 300, 120, counter())};
    const auto placed = placeSegmentPieces(draftOf({a}), doc, pieces);
    QVERIFY(placed);
    QCOMPARE(int(placed->draft.segments.size()), 3);
    for (std::size_t i = 0; i < 3; ++i) {
        const QString id = placed->draft.segments[i].id;
        const SourceAdjustments* got = findAdjustments(placed->document.sourceAdjustments, id);
        QVERIFY2(got, qPrintable(id));
        QCOMPARE(got->volume, 1.6);
        QCOMPARE(got->speed, 1.5);
        QCOMPARE(got->brightness, 0.25);
        QCOMPARE(got->saturation, 1.4);
        QVERIFY(!got->reversedPath);  // the reversed file covered the whole range
        // Volume, speed and colour hold for every piece, but the transition belongs to one edge of
        // the old segment. Only the first piece keeps the fade; the joins made by the cut are
        // plain.
        QCOMPARE(got->transition, i == 0 ? TransitionType::fade : TransitionType::cut);
        // The hold stays with the last piece alone. Copied to all three, it would add 800 ms at
        // each join and 2400 ms in total instead of 800.
        QCOMPARE(got->holdMs, i == 2 ? qint64(800) : qint64(0));
    }
}

void TestSilenceCuts::placeReversedSegmentInPlayOrder() {
    const ReelSegment a = segment("a", 0, 10000);
    const ReelDocument doc = ReelDocument().withSourceAdjustments(
        "a", SourceAdjustments().copyWith({.holdMs = qint64(500), .reversed = true}));
    SegmentPieces pieces;
    pieces.read = {a};
    // The splitter works in source order and gives the id "a" to 0 to 2120. Putting the pieces in
    // play order, and handing that id to 6880 to 10000, is left to the placing step.
    pieces.pieces = {splitSegmentAtSilences(a, silences({{2000, 3000}, {6000, 7000}}), 300, 120, counter())};
    const auto placed = placeSegmentPieces(draftOf({a}), doc, pieces);
    QVERIFY(placed);
    const auto& segs = placed->draft.segments;
    // Played backwards: the latest source piece first, and it keeps the segment's id (and place).
    QVERIFY2(rangesOf(segs) == Ranges({{6880, 10000}, {2880, 6120}, {0, 2120}}), qPrintable(text(rangesOf(segs))));
    QCOMPARE(segs[0].id, QStringLiteral("a"));
    QCOMPARE(findAdjustments(placed->document.sourceAdjustments, segs[0].id)->holdMs, qint64(0));
    // The hold follows play order too: the last piece played is the earliest in the source, 0 to
    // 2120.
    QCOMPARE(findAdjustments(placed->document.sourceAdjustments, segs[2].id)->holdMs, qint64(500));
    QVERIFY(findAdjustments(placed->document.sourceAdjustments, segs[1].id)->reversed);
}

void TestSilenceCuts::silencePassOverDraftWithRealFfmpeg() {
    TempDir dir;
    const QString tone = toneWithGap(dir, "speech.wav");
    auto ffmpeg = std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {})));
    const AudioLibraryService service(nullptr, ffmpeg, dir.filePath("audio"));
    // Of the four segments, only s1 can be cut. "mute" points at the same file with the same gap,
    // so s2 staying whole shows that hasAudio decides, not the sound itself. "moved" names a file
    // that does not exist, and the asset of s4 is not in the map at all. These are passed through
    // without failing the pass.
    QHash<QString, MediaAsset> assets{{"speech", asset("speech", tone, true)},
                                      {"mute", asset("mute", tone, false)},
                                      {"moved", asset("moved", dir.filePath("gone.wav"), true)}};
    const ReelDraft draft = draftOf({segment("s1", 0, 5000, "speech"), segment("s2", 0, 5000, "mute"),
                                     segment("s3", 0, 5000, "moved"), segment("s4", 0, 5000, "unknown")});
    const ReelDraft out = await(cutSilencesFromDraft(service, draft, assets));
    const Ranges got = rangesOf(out.segments);
    QCOMPARE(int(got.size()), 5);
    QCOMPARE(out.segments[0].id, QStringLiteral("s1"));
    // The gap of 1500 to 3000 narrowed by 120 gives 1620 and 2880. The 10 ms of slack allow for
    // where the detector places the edges.
    QVERIFY2(std::abs(got[0].second - 1620) <= 10 && std::abs(got[1].first - 2880) <= 10, qPrintable(text(got)));
    QCOMPARE(got[1].second, qint64(5000));
    // s1 became two pieces, so the untouched segments sit one place further on: output 2 to 4
    // against draft 1 to 3.
    for (int i = 2; i < 5; ++i) QCOMPARE(out.segments[i], draft.segments[i - 1]);
}

void TestSilenceCuts::silencePassFailsOnUnreadableSource() {
    TempDir dir;
    const QString tone = toneWithGap(dir, "speech.wav");
    QByteArray noise(8192, '\0');
    // A fixed formula rather than random bytes, so FFmpeg meets the same unreadable content on
    // every run. The largest product, 8191 * 104729, still fits in an int.
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 104729 + 7) % 253);
    const QString broken = dir.writeFile("broken.mp4", noise);
    auto ffmpeg = std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {})));
    const AudioLibraryService service(nullptr, ffmpeg, dir.filePath("audio"));
    QHash<QString, MediaAsset> assets{{"speech", asset("speech", tone, true)},
                                      {"broken", asset("broken", broken, true)}};
    // The first segment could be cut, yet the pass as a whole fails: a file that exists but cannot
    // be read is an error, unlike the missing file in the test above, whose segment is simply
    // kept.
    const ReelDraft draft = draftOf({segment("s1", 0, 5000, "speech"), segment("s2", 0, 5000, "broken")});
    const std::optional<ProcessFailure> failure = failureOf<ProcessFailure>(cutSilencesFromDraft(service, draft, assets));
    QVERIFY(failure);
    // The notice names the file FFmpeg could not read, not only its exit code.
    QCOMPARE(failure->message(), defaultLocalizations()->notReadableMedia(QStringLiteral("broken.mp4")));
    QCOMPARE(failure->exitCode(), std::optional<int>(1));
}

void TestSilenceCuts::silencePassTellsFfmpegsLastLine() {
    TempDir dir;
    const QString tone = toneWithGap(dir, "speech.wav");
    // The script writes an ordinary line, the real error and then an empty line to stderr, and
    // exits with 8. The message must therefore skip the trailing blank and pick the last line that
    // has text.
    const QString fake = writeFakeTool(dir.path(), "ffmpeg",
                                       "echo 'Input #0, wav, from speech.wav:' >&2\n"
                                       "echo \"[AVFilterGraph @ 0x1] No such filter: 'silencedetect'\" >&2\necho >&2\nexit 8\n");
    // The override makes the locator hand out the script in place of the installed FFmpeg. The
    // clip itself is a good one, so the failure can only come from the script.
    auto ffmpeg = std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({{Tool::ffmpeg, fake}}, {})));
    const AudioLibraryService service(nullptr, ffmpeg, dir.filePath("audio"));
    const ReelDraft draft = draftOf({segment("s1", 0, 5000, "speech")});
    const std::optional<ProcessFailure> failure =
        failureOf<ProcessFailure>(cutSilencesFromDraft(service, draft, {{"speech", asset("speech", tone, true)}}));
    QVERIFY(failure);
    QCOMPARE(failure->message(), defaultLocalizations()->toolFailedWithExitCode(QStringLiteral("ffmpeg"), 8) +
                                     QStringLiteral(": [AVFilterGraph @ 0x1] No such filter: 'silencedetect'"));
}

// Real speech (espeak-ng) with two pauses, the second segment starting inside a short gap: FFmpeg
// finds the pauses where the script put them, each segment is cut there with the margin, and every
// spoken word is still inside a piece.
void TestSilenceCuts::silencePassCutsSpeechAtItsPauses() {
    if (espeakPath().isEmpty()) QSKIP("espeak-ng is not installed: no speech to cut");
    TempDir dir;
    QString error;
    // Each phrase is followed by the length of the quiet after it in milliseconds. Only the two
    // gaps of 1200 are expected back as pauses; the shorter ones are there to show that they are
    // not cut.
    const std::optional<SpokenClip> speech =
        makeSpokenClip(dir.path(), "speech", {{"welcome to the short test", 1200}, {"um", 250}, {"of the pause removal", 400},
                                              {"and the filler cuts", 1200}, {"uh", 250}, {"the reel gets shorter", 200}},
                       &error);
    QVERIFY2(speech, qPrintable(error));
    QCOMPARE(int(speech->pauses.size()), 2);
    // 5 + 1 + 4 + 4 + 1 + 4 words, the two fillers included. The loop at the end relies on this
    // list being complete.
    QCOMPARE(int(speech->words.size()), 19);
    auto ffmpeg = std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {})));
    const AudioLibraryService service(nullptr, ffmpeg, dir.filePath("audio"));
    // Half way into the 400 ms gap after "removal", so the border between the segments splits no
    // word and each segment holds exactly one long pause.
    const qint64 boundary = speech->word("removal")->endMs + 200;
    const ReelDraft draft = draftOf({segment("s1", 0, boundary, "speech"), segment("s2", boundary, speech->durationMs, "speech")});
    const ReelDraft out = await(cutSilencesFromDraft(service, draft, {{"speech", asset("speech", speech->path, true)}}));
    const Ranges got = rangesOf(out.segments);
    // Two segments with one cut each: pieces 0 and 1 come from s1, pieces 2 and 3 from s2. The
    // indexing below depends on exactly this count.
    QVERIFY2(got.size() == 4, qPrintable(text(got)));
    QCOMPARE(out.segments[0].id, QStringLiteral("s1"));
    QCOMPARE(out.segments[2].id, QStringLiteral("s2"));
    // Each cut lies 120 ms inside its pause, give or take where FFmpeg hears the voice fade.
    for (int i = 0; i < 2; ++i) {
        // Pause i lies between pieces 2i and 2i + 1, so pause 1 is checked against the end of
        // piece 2 and the start of piece 3.
        const Silence pause = speech->pauses[i];
        QVERIFY2(std::abs(got[2 * i].second - (pause.startMs + 120)) <= 60 && std::abs(got[2 * i + 1].first - (pause.endMs - 120)) <= 60,
                 qPrintable(text(got) + " pause " + pause.toString()));
    }
    QCOMPARE(got.front().first, qint64(0));
    QCOMPARE(got.back().second, speech->durationMs);
    for (const Word& w : speech->words) {
        // The middle of the word is tested rather than its edges, since a voice fades and an edge
        // may fall slightly outside a piece. The end of a piece is exclusive, matching the next
        // segment starting at the same millisecond.
        const qint64 middle = (w.startMs + w.endMs) / 2;
        QVERIFY2(std::any_of(got.begin(), got.end(), [&](const auto& r) { return r.first <= middle && middle < r.second; }),
                 qPrintable(w.toString() + " not in " + text(got)));
    }
}

// The moc file is included after this because the Q_OBJECT class is defined in a .cpp, so its
// generated code has to be compiled where the class is visible.
CUTLOOM_TEST_MAIN(TestSilenceCuts)
#include "tst_silence_cuts.moc"
