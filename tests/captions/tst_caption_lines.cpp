// Caption words on the reel timeline (clipping at cuts and transitions, speed, reversal, the 30 ms
// floor), their grouping into lines, translated and bilingual lines, and the main track layout the
// words are placed on.

#include "app/captions/caption_lines.h"
#include "tests/captions/caption_fixtures.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

// Feeds hand-made placements and transcripts through the caption code and compares the result with
// text of the form word@start-end/placement, lines separated by a bar. The first tests check how a
// draft and its document become placements with start, overlap and length. The next ones check how
// words are mapped from source time to reel time and clipped, and the last ones how those words
// are grouped into lines, translated and given an end time. Each test builds its own input and
// shares no state with the others.
class TestCaptionLines : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mainTrackLayout();
    void mainTrackClampsSpeedAndAddsHold();
    void noTranscriptsGiveNoLines();
    void placementWithoutTranscriptSplitsLines();
    void wordsAreClippedToThePlacement();
    void wordsOfManyPlacementsAndOverlappingWords_data();
    void wordsOfManyPlacementsAndOverlappingWords();
    void shortScrapsAreDropped_data();
    void shortScrapsAreDropped();
    void speedMapsSourceTime();
    void speedCurveMapsThroughItsTable();
    void reversedPlacementHasNoCaptions();
    void chunking_data();
    void chunking();
    void replaceModeKeepsUntranslatedSegments();
    void bilingualLinesHoldOnlyTranslatedSegments();
    void captionsOffHaveNoSecondLine();
    void lineEndFollowsTheNextLine();
};

namespace {
// The times are a range in the source, not on the reel. The id is what adjustments and gaps refer
// to, so two segments can use the same asset and still be adjusted separately.
ReelSegment segment(const char* id, const char* asset, qint64 from, qint64 to) {
    ReelSegment s;
    s.id = QString::fromUtf8(id);
    s.assetId = QString::fromUtf8(asset);
    s.startMs = from;
    s.endMs = to;
    return s;
}
}  // namespace

void TestCaptionLines::mainTrackLayout() {
    ReelDraft draft;
    draft.segments = {segment("a", "x", 0, 10000), segment("b", "x", 20000, 23000)};
    SourceAdjustments fade;
    fade.transition = TransitionType::fade;
    fade.transitionMs = 400;
    ReelDocument document = ReelDocument::defaultDocument().withSourceAdjustments("b", fade);
    MainTrack track = MainTrack::build(draft, document);
    QCOMPARE(track.placements.size(), std::size_t(2));
    // The transition pulls b back over the end of a: 10000 - 400 = 9600. The track is shorter by
    // the same amount, 9600 + 3000 = 12600.
    QCOMPARE(track.placements[1].startMs, 9600);
    QCOMPARE(track.placements[1].overlapMs, 400);
    QCOMPARE(track.durationMs(), 12600);
    QVERIFY(track.hasTransitions());

    // A transition of 2000 ms is more than b can carry. It is cut to 1500, half of b's 3000 ms.
    fade.transitionMs = 2000;
    track = MainTrack::build(draft, ReelDocument::defaultDocument().withSourceAdjustments("b", fade));
    QCOMPARE(track.placements[1].overlapMs, 1500);

    // A lead-in gap cancels the transition.
    ReelDocument gapped = ReelDocument::defaultDocument().withSourceAdjustments("b", fade);
    // The gap is keyed by the id of the segment it precedes. With the overlap gone, b starts at
    // 10000 + 500 = 10500.
    gapped.gaps = {{QStringLiteral("b"), 500}};
    track = MainTrack::build(draft, gapped);
    QCOMPARE(track.placements[1].overlapMs, 0);
    QCOMPARE(track.placements[1].startMs, 10500);
    QVERIFY(!track.hasTransitions());

    // The first segment's transition never overlaps.
    track = MainTrack::build(draft, ReelDocument::defaultDocument().withSourceAdjustments("a", fade));
    QCOMPARE(track.placements[0].overlapMs, 0);
    // The transition sits on a, so b has none and starts exactly where a ends.
    QCOMPARE(track.placements[1].startMs, 10000);
}

void TestCaptionLines::mainTrackClampsSpeedAndAddsHold() {
    ReelDraft draft;
    draft.segments = {segment("a", "x", 0, 5000)};
    SourceAdjustments fast;
    fast.speed = 3;
    // 5000 ms at triple speed is 1666.67, which rounds to 1667.
    QCOMPARE(MainTrack::build(draft, ReelDocument::defaultDocument().withSourceAdjustments("a", fast)).placements[0].lengthMs, 1667);
    // The hold is added after the speed is applied: 1667 + 1000 = 2667. It isn't sped up itself.
    fast.holdMs = 1000;
    QCOMPARE(MainTrack::build(draft, ReelDocument::defaultDocument().withSourceAdjustments("a", fast)).placements[0].lengthMs, 2667);
    fast = SourceAdjustments{};
    // Speed is capped at 4, and the placement carries the capped value, so later time mapping uses
    // the same speed as the length: 5000 / 4 = 1250.
    fast.speed = 8;
    const MainTrack clamped = MainTrack::build(draft, ReelDocument::defaultDocument().withSourceAdjustments("a", fast));
    QCOMPARE(clamped.placements[0].adjustments.speed, 4.0);
    QCOMPARE(clamped.placements[0].lengthMs, 1250);
    QCOMPARE(MainTrack::build(ReelDraft{}, ReelDocument::defaultDocument()).durationMs(), 0);
}

// Captions are switched on here, so the empty result comes from the empty transcript map and not
// from the switch.
void TestCaptionLines::noTranscriptsGiveNoLines() {
    MainTrack track;
    track.placements = {placement("x", 0, 5000, 0)};
    CaptionTrack captions;
    captions.enabled = true;
    const CaptionLineSet set = buildCaptionLines(track, captions, {});
    QVERIFY(set.lines.empty());
    QVERIFY(set.secondLines.empty());
}

// The third placement starts at source 1000 and reel 2000, so "three" at 1100 lands on 2100. The
// placement without a transcript still takes index 1, which is why the last word reports index 2.
void TestCaptionLines::placementWithoutTranscriptSplitsLines() {
    MainTrack track;
    track.placements = {placement("x", 0, 1000, 0), placement("silent", 0, 1000, 1000), placement("x", 1000, 2000, 2000)};
    const TranscriptMap transcripts{{"x", transcriptOf({w(100, 400, "one"), w(500, 900, "two"), w(1100, 1500, "three")})}};
    CaptionTrack captions;
    captions.wordsPerLine = 4;
    QCOMPARE(describeLines(buildCaptionLines(track, captions, transcripts).lines),
             QStringLiteral("one@100-400/0 two@500-900/0 | three@2100-2500/2"));
}

// Where two placements overlap, the words change over in the middle of the transition. With a 400
// ms overlap the first 200 ms of the second placement show none of its words, and the 200 ms
// overlap of the third takes 100 ms off its end.
void TestCaptionLines::wordsAreClippedToThePlacement() {
    MainTrack track;
    // Second placement joins the first with a 400 ms transition; the third with 200 ms.
    track.placements = {placement("x", 0, 3000, 0), placement("y", 1000, 4000, 2600, 400), placement("z", 0, 3000, 5400, 200)};
    const TranscriptMap transcripts{
        {"y", transcriptOf({w(800, 1300, "early"), w(2000, 2500, "middle"), w(3800, 4600, "late")})}};
    // "early" starts before the segment: at the placement's start + 200; "late" ends at the mapped
    // source end (5600) lowered to the placement's end minus half the next overlap (5600 - 100).
    QCOMPARE(describeLines(chunkCaptionLines(captionWords(track, transcripts), 4)),
             QStringLiteral("early@2800-2900/1 middle@3600-4100/1 | late@5400-5500/1"));
}

void TestCaptionLines::wordsOfManyPlacementsAndOverlappingWords_data() {
    QTest::addColumn<bool>("overlapping");
    QTest::newRow("words in order") << false;
    QTest::newRow("a long word over later ones") << true;
}

void TestCaptionLines::wordsOfManyPlacementsAndOverlappingWords() {
    // Each placement takes exactly the words that overlap its source range, whether or not the
    // transcript's words run in order (a long word ending after the next ones starts).
    QFETCH(bool, overlapping);
    std::vector<Word> words;
    for (int i = 0; i < 100; ++i) words.push_back(w(i * 100, i * 100 + 80, qPrintable(QString::number(i))));
    // The long word is inserted before word 10, which has the same start, so the list stays sorted
    // by start but no longer by end. A search that relied on rising end times would lose it for
    // the later placements.
    if (overlapping) words.insert(words.begin() + 10, w(1000, 5050, "long"));
    const TranscriptMap transcripts{{"x", transcriptOf(words)}};
    MainTrack track;
    // Word i covers i * 100 to i * 100 + 80. The range 2000-2300 therefore takes 20, 21 and 22,
    // and 5000-5200 takes 50 and 51 plus the last 50 ms of the long word. The range from 9950
    // shows word 99 for exactly 30 ms, the shortest time that is kept.
    track.placements = {placement("x", 2000, 2300, 0), placement("x", 5000, 5200, 300), placement("x", 9950, 12000, 500)};
    QStringList got;
    for (const CaptionWord& word : captionWords(track, transcripts)) got << word.text + QLatin1Char('/') + QString::number(word.placementIndex);
    QStringList expected;
    if (overlapping) expected << QStringLiteral("long/0");
    expected << QStringLiteral("20/0") << QStringLiteral("21/0") << QStringLiteral("22/0");
    if (overlapping) expected << QStringLiteral("long/1");
    expected << QStringLiteral("50/1") << QStringLiteral("51/1") << QStringLiteral("99/2");
    QCOMPARE(got, expected);
}

void TestCaptionLines::shortScrapsAreDropped_data() {
    QTest::addColumn<qint64>("wordEnd");
    QTest::addColumn<int>("count");
    QTest::newRow("29 ms visible") << qint64(1029) << 0;
    QTest::newRow("30 ms visible") << qint64(1030) << 1;
}

// The word starts at 500, before the placement's source start of 1000, so only the part after 1000
// counts. An end of 1029 leaves 29 ms and the word is dropped; 1030 leaves 30 ms and it stays.
void TestCaptionLines::shortScrapsAreDropped() {
    QFETCH(qint64, wordEnd);
    QFETCH(int, count);
    MainTrack track;
    track.placements = {placement("x", 1000, 2000, 0)};
    const TranscriptMap transcripts{{"x", transcriptOf({w(500, wordEnd, "cut")})}};
    QCOMPARE(int(captionWords(track, transcripts).size()), count);
}

void TestCaptionLines::speedMapsSourceTime() {
    MainTrack track;
    track.placements = {placement("x", 0, 4000, 3000, 0, 2.0)};
    const TranscriptMap transcripts{{"x", transcriptOf({w(1000, 1400, "quick")})}};
    // At double speed, source offsets are halved and then added to the placement's start: 3000 +
    // 1000 / 2 = 3500 and 3000 + 1400 / 2 = 3700.
    QCOMPARE(describeLines(chunkCaptionLines(captionWords(track, transcripts), 4)), QStringLiteral("quick@3500-3700/0"));
}

void TestCaptionLines::speedCurveMapsThroughItsTable() {
    MainTrackPlacement p = placement("x", 0, 4800, 0);
    p.adjustments.speedCurve = SpeedCurve::bullet;
    const auto table = p.speedTable();
    QVERIFY(table.has_value());
    // 4800 ms in 48 steps of 100 ms needs 49 entries, both ends included. Offset 150 therefore
    // lies halfway between entries 1 and 2.
    QCOMPARE(table->size(), std::size_t(49));
    QCOMPARE(table->front(), 0.0);
    // The end of the segment maps to the table's last value; halfway between two steps interpolates.
    QCOMPARE(p.mapSourceOffset(4800), table->back());
    QCOMPARE(p.mapSourceOffset(150), (*table)[1] + ((*table)[2] - (*table)[1]) * 0.5);
    QVERIFY(!placement("x", 0, 100, 0).speedTable().has_value());
}

// Both words lie wholly inside the source range, so the reversal alone empties the result.
void TestCaptionLines::reversedPlacementHasNoCaptions() {
    MainTrack track;
    track.placements = {placement("x", 0, 4000, 0)};
    track.placements[0].adjustments.reversed = true;
    const TranscriptMap transcripts{{"x", transcriptOf({w(100, 900, "back"), w(1000, 2000, "wards")})}};
    QVERIFY(captionWords(track, transcripts).empty());
}

// chunking() makes each word 100 ms long, and a pause is measured from the end of one word to the
// start of the next. In the row that keeps the line, the second word ends at 300 and the third
// starts at 1000, a pause of 700 that doesn't split yet.
void TestCaptionLines::chunking_data() {
    QTest::addColumn<QList<qint64>>("starts");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<qint64>("perLine");
    QTest::addColumn<QString>("sizes");
    QTest::newRow("five words, four per line") << QList<qint64>{0, 200, 400, 600, 800}
                                               << QStringList{"a", "b", "c", "d", "e"} << qint64(4) << "4,1";
    QTest::newRow("gap of 701 ms before the third") << QList<qint64>{0, 200, 1101, 1301, 1501}
                                                    << QStringList{"a", "b", "c", "d", "e"} << qint64(4) << "2,3";
    QTest::newRow("gap of 700 ms keeps the line") << QList<qint64>{0, 200, 1000}
                                                  << QStringList{"a", "b", "c"} << qint64(4) << "3";
    QTest::newRow("full stop ends a line") << QList<qint64>{0, 200, 400} << QStringList{"a", "b.", "c"} << qint64(4) << "2,1";
    QTest::newRow("ellipsis and question mark") << QList<qint64>{0, 200, 400} << QStringList{"a\u2026", "b?", "c"}
                                                << qint64(4) << "1,1,1";
    // A stop ends the line only as the last character of the word or right before one final line
    // break. A space, a second line break or a letter after it leaves the line open.
    QTest::newRow("trailing space defeats the stop") << QList<qint64>{0, 200} << QStringList{"a. ", "b"} << qint64(4) << "2";
    // A limit of 0 acts as 1, so each line still gets a word.
    QTest::newRow("one word per line for 0") << QList<qint64>{0, 200} << QStringList{"a", "b"} << qint64(0) << "1,1";
    QTest::newRow("exclamation mark") << QList<qint64>{0, 200} << QStringList{"a!", "b"} << qint64(4) << "1,1";
    QTest::newRow("a final line break after the stop") << QList<qint64>{0, 200} << QStringList{"a.\n", "b"} << qint64(4) << "1,1";
    QTest::newRow("two line breaks after the stop") << QList<qint64>{0, 200} << QStringList{"a.\n\n", "b"} << qint64(4) << "2";
    QTest::newRow("stop inside the word") << QList<qint64>{0, 200} << QStringList{"a.b", "c"} << qint64(4) << "2";
}

void TestCaptionLines::chunking() {
    QFETCH(QList<qint64>, starts);
    QFETCH(QStringList, texts);
    QFETCH(qint64, perLine);
    QFETCH(QString, sizes);
    std::vector<CaptionWord> words;
    for (qsizetype i = 0; i < starts.size(); ++i) words.push_back({starts[i], starts[i] + 100, texts[i], 0});
    QStringList got;
    for (const CaptionLine& l : chunkCaptionLines(words, perLine)) got.append(QString::number(l.words.size()));
    QCOMPARE(got.join(QLatin1Char(',')), sizes);
}

namespace {
// Only the first second of asset x is translated. Its second segment and all of asset y stay
// without a translation, which lets the tests tell replaced, kept and left-out segments apart.
CaptionTrack translatedCaptions(CaptionTranslationMode mode) {
    CaptionTrack captions;
    captions.enabled = true;
    captions.wordsPerLine = 4;
    CaptionTranslation translation;
    translation.language = QStringLiteral("English");
    translation.mode = mode;
    TranscriptSegment hello{0, 1000, {w(0, 1000, "hello")}};
    translation.segments = {{QStringLiteral("x"), {hello}}};
    captions.translation = translation;
    return captions;
}

// The first segment of x has the same times as the translated one, 0 to 1000; the second has no
// counterpart.
TranscriptMap twoSegmentTranscripts() {
    Transcript t;
    t.segments = {{0, 1000, {w(0, 1000, "halo")}}, {2000, 3000, {w(2000, 3000, "dunia")}}};
    Transcript other = transcriptOf({w(0, 500, "lain")});
    return {{"x", t}, {"y", other}};
}
}  // namespace

// Only "halo" gives way to "hello". The other two segments keep their original words, and because
// the text is replaced there is no second line set.
void TestCaptionLines::replaceModeKeepsUntranslatedSegments() {
    MainTrack track;
    track.placements = {placement("x", 0, 4000, 0), placement("y", 0, 1000, 4000)};
    const CaptionLineSet set =
        buildCaptionLines(track, translatedCaptions(CaptionTranslationMode::replace), twoSegmentTranscripts());
    QCOMPARE(describeLines(set.lines), QStringLiteral("hello@0-1000/0 | dunia@2000-3000/0 | lain@4000-4500/1"));
    QVERIFY(set.secondLines.empty());
}

// The main lines keep all original words. The second set holds only what was translated, with no
// original text filling the rest.
void TestCaptionLines::bilingualLinesHoldOnlyTranslatedSegments() {
    MainTrack track;
    track.placements = {placement("x", 0, 4000, 0), placement("y", 0, 1000, 4000)};
    const CaptionTrack captions = translatedCaptions(CaptionTranslationMode::bilingual);
    const CaptionLineSet set = buildCaptionLines(track, captions, twoSegmentTranscripts());
    QCOMPARE(describeLines(set.lines), QStringLiteral("halo@0-1000/0 | dunia@2000-3000/0 | lain@4000-4500/1"));
    QCOMPARE(describeLines(set.secondLines), QStringLiteral("hello@0-1000/0"));
    // The derived track for the second line takes the translation's height and style. It drops the
    // keywords and has no translation of its own, so it can't ask for yet another line. The height
    // 0.84 isn't set by this test, so it is the default.
    const auto second = bilingualTrack(captions);
    QVERIFY(second.has_value());
    QCOMPARE(second->y, 0.84);
    QCOMPARE(second->style, captions.translation->style);
    QVERIFY(second->keywords.isEmpty());
    QVERIFY(!second->translation.has_value());
}

void TestCaptionLines::captionsOffHaveNoSecondLine() {
    MainTrack track;
    track.placements = {placement("x", 0, 4000, 0)};
    CaptionTrack captions = translatedCaptions(CaptionTranslationMode::bilingual);
    captions.enabled = false;
    const CaptionLineSet set = buildCaptionLines(track, captions, twoSegmentTranscripts());
    // The main lines are built even while captions are off; only the second set and its track
    // depend on the switch.
    QCOMPARE(set.lines.size(), std::size_t(2));
    QVERIFY(set.secondLines.empty());
    QVERIFY(!bilingualTrack(captions).has_value());
}

// A line stays up until the next one starts if the pause is under 300 ms: 1299 - 1000 = 299
// extends it to 1299. At exactly 300 it ends with its own last word, at 1000. The last line has no
// successor and also ends with its own word.
void TestCaptionLines::lineEndFollowsTheNextLine() {
    const std::vector<CaptionLine> close{line({cw(0, 1000, "a")}), line({cw(1299, 1500, "b")})};
    QCOMPARE(captionLineEnd(close, 0), 1299);
    const std::vector<CaptionLine> apart{line({cw(0, 1000, "a")}), line({cw(1300, 1500, "b")})};
    QCOMPARE(captionLineEnd(apart, 0), 1000);
    QCOMPARE(captionLineEnd(apart, 1), 1500);
}

CUTLOOM_TEST_MAIN(TestCaptionLines)
#include "tst_caption_lines.moc"
