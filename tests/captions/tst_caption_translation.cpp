// The pure steps of caption translation: the second line's place, glossary and shielding, restoring,
// batches, reading the model's answer, splitting and timing the translated words, and the caption
// layer's copy operations.

#include "app/captions/caption_translation.h"
#include "app/core/app_failure.h"
#include "app/model/json_io.h"

#include <QtTest>

using namespace cutloom;

using LineMap = std::map<int, QString>;
// The alias is needed because Q_DECLARE_METATYPE takes one argument, and the comma in
// std::map<int, QString> would split it in two. Registering the type lets a test table carry it as
// a column.
Q_DECLARE_METATYPE(LineMap)
Q_DECLARE_METATYPE(cutloom::TranscriptSegment)

namespace {

// Placeholders are built from code points U+27E6 and U+27E7, so the expected strings do not depend
// on how the source file is encoded.
const QString kOpen = QString(QChar(0x27E6));
const QString kClose = QString(QChar(0x27E7));
QString ph(int n) { return kOpen + QString::number(n) + kClose; }

// Builds a timed word with start and end in milliseconds, leaving the optional last member empty.
Word word(qint64 s, qint64 e, const QString& t) { return Word{s, e, t, std::nullopt}; }

// Gives n different, consecutive ideographs from U+4E00 on. Since none repeats, a chunk cut at the
// wrong place or put in the wrong order fails the comparison. A shorter run is also a prefix of a
// longer one, which the 13-character row relies on.
QString chinese(int n) {
    QString s;
    for (int i = 0; i < n; ++i) s += QChar(0x4E00 + i);
    return s;
}

}  // namespace

// Qt Test runs each private slot as a test. Where a slot has a partner ending in _data, that
// partner fills the table first and the test body then runs once per row.
class TestCaptionTranslation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondLinePlace_data();
    void secondLinePlace();
    void glossarySplit_data();
    void glossarySplit();
    void shielding_data();
    void shielding();
    void restoring_data();
    void restoring();
    void batches();
    void requestAndSchema();
    void parsing_data();
    void parsing();
    void wordSplit_data();
    void wordSplit();
    void alignment_data();
    void alignment();
    void reelSegments();
    void copyOperations();
};

void TestCaptionTranslation::secondLinePlace_data() {
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("second");
    // The second line normally sits 0.1 further down than the first: 0.72 gives 0.82.
    QTest::newRow("0.72 goes below") << 0.72 << 0.82;
    QTest::newRow("0.9 goes above") << 0.9 << 0.8;
    // The boundary case: at exactly 0.8 the line still goes below, to 0.9, while 0.9 in the row
    // above already flips it to 0.8.
    QTest::newRow("0.8 goes below") << 0.8 << 0.9;
    // A place beyond the frame: 1.2 less 0.1 would be 1.1, so the result is held at 0.95.
    QTest::newRow("1.2 above, clamped") << 1.2 << 0.95;
}

void TestCaptionTranslation::secondLinePlace() {
    QFETCH(double, y);
    QFETCH(double, second);
    // Compared with a tolerance, since sums such as 0.72 + 0.1 need not be exact in binary
    // floating point.
    QVERIFY(qAbs(secondaryCaptionY(y) - second) < 1e-9);
}

void TestCaptionTranslation::glossarySplit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("terms");
    // Blanks inside a term are kept, and terms that differ only in case stay separate entries.
    QTest::newRow("comma, semicolon") << "Clipvane Pro, clipvane; Pro" << QStringList{"Clipvane Pro", "clipvane", "Pro"};
    // A line feed next to a comma yields empty pieces, which are dropped. The second "a" stays, so
    // splitting alone does not remove repeats.
    QTest::newRow("line feeds, blanks, repeats") << " a ,,\n b;a ;" << QStringList{"a", "b", "a"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestCaptionTranslation::glossarySplit() {
    QFETCH(QString, text);
    QFETCH(QStringList, terms);
    QCOMPARE(splitGlossaryText(text), terms);
}

void TestCaptionTranslation::shielding_data() {
    QTest::addColumn<QStringList>("terms");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<QString>("shielded");
    // Tokens are numbered from 0 in reading order, whatever their kind, and each link is taken
    // whole with its query.
    QTest::newRow("mention, hashtag, link")
        << QStringList{} << "hi @budi.s check #promo_1 at https://x.id/a?b=1 now"
        << QStringList{"@budi.s", "#promo_1", "https://x.id/a?b=1"}
        << "hi " + ph(0) + " check " + ph(1) + " at " + ph(2) + " now";
    // The longer term wins although "Pro" comes first in the list. Matching ignores case, but the
    // token keeps the spelling of the line ("clipvane pro"), so restoring gives back what was
    // written.
    QTest::newRow("two-word term before its words")
        << QStringList{"Pro", "clipvane", "Clipvane Pro"} << "try clipvane pro, or Clipvane alone, Pro!"
        << QStringList{"clipvane pro", "Clipvane", "Pro"} << "try " + ph(0) + ", or " + ph(1) + " alone, " + ph(2) + "!";
    // A digit counts as part of the word too, so "pro2" holds no match.
    QTest::newRow("never inside a word") << QStringList{"Pro"} << "Professional pro2 proto" << QStringList{}
                                         << "Professional pro2 proto";
    // A link, mention or hashtag that contains a term becomes one token. Shielding the term inside
    // it as well would nest placeholders, which could not be restored in one pass.
    QTest::newRow("a term inside a link, a mention and a hashtag")
        << QStringList{"Shopee"} << "Shopee: https://shopee.co.id/promo @shopee #shopee"
        << QStringList{"Shopee", "https://shopee.co.id/promo", "@shopee", "#shopee"}
        << ph(0) + ": " + ph(1) + " " + ph(2) + " " + ph(3);
    // The digit between the brackets is left alone and only the free "1" becomes placeholder 0.
    // Replacing both would put one placeholder inside another.
    QTest::newRow("a term never inside a placeholder of the line")
        << QStringList{"1"} << kOpen + "1" + kClose + " 1" << QStringList{"1"} << kOpen + "1" + kClose + " " + ph(0);
}

void TestCaptionTranslation::shielding() {
    QFETCH(QStringList, terms);
    QFETCH(QString, text);
    QFETCH(QStringList, tokens);
    QFETCH(QString, shielded);
    TranslationGlossary glossary;
    glossary.setTerms(terms);
    // The round trip at the end skips lines with brackets of their own: a literal placeholder 1
    // beside a single token has no token to go with and would be removed. The others are compared
    // with simplified(), as restoring collapses white space.
    const ShieldedText out = glossary.shieldTerms(text);
    QCOMPARE(out.tokens, tokens);
    QCOMPARE(out.text, shielded);
    // What the model sends back unchanged comes back as the line was.
    if (!text.contains(kOpen)) QCOMPARE(restoreShieldedTokens(out.text, out.tokens), text.simplified());
}

void TestCaptionTranslation::restoring_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("tokens");
    QTest::addColumn<QString>("restored");
    const QStringList three{"@a", "#b", "https://c.d"};
    // Placeholder 2 is recognised despite the blanks in its brackets. Tokens 0 and 1 never appear
    // in the answer, so they are added at the end in their own order.
    QTest::newRow("spaces inside the brackets") << "x " + kOpen + " 2 " + kClose + " y" << three
                                                << "x https://c.d y @a #b";
    // Only 0 to 2 are valid for three tokens. The unknown 9 vanishes together with the extra blank
    // it would leave behind.
    QTest::newRow("9 of three is removed") << ph(0) + " " + ph(1) + " " + ph(2) + " " + ph(9) + " end" << three
                                           << "@a #b https://c.d end";
    QTest::newRow("a dropped one is appended") << "hai " + ph(0) + " lihat " + ph(2) << three
                                               << "hai @a lihat https://c.d #b";
    // Thirty nines do not fit an integer, so the number must count as unknown and not wrap to some
    // valid index. Token 0 was then never used and is appended.
    QTest::newRow("30 digits") << "a " + kOpen + QString(30, QLatin1Char('9')) + kClose + " b" << QStringList{"t"}
                               << "a b t";
    QTest::newRow("white space collapsed") << "  a \n\t b  " << QStringList{} << "a b";
}

void TestCaptionTranslation::restoring() {
    QFETCH(QString, text);
    QFETCH(QStringList, tokens);
    QFETCH(QString, restored);
    QCOMPARE(restoreShieldedTokens(text, tokens), restored);
}

void TestCaptionTranslation::batches() {
    // One line more than a batch holds, and short enough that only the count of 40 can cause the
    // split.
    std::vector<TranslationLine> shortLines(41);
    for (TranslationLine& line : shortLines) line.shieldedText = "hello";
    const auto two = splitIntoBatches(shortLines);
    QCOMPARE(int(two.size()), 2);
    QCOMPARE(int(two[0].size()), 40);
    QCOMPARE(int(two[1].size()), 1);

    // Here length decides: two lines of 2000 characters do not share a batch, though three lines
    // are far below the limit of 40.
    std::vector<TranslationLine> longLines(3);
    for (TranslationLine& line : longLines) line.shieldedText = QString(2000, QLatin1Char('x'));
    const auto each = splitIntoBatches(longLines);
    QCOMPARE(int(each.size()), 3);
    for (const auto& batch : each) QCOMPARE(int(batch.size()), 1);

    // No lines means no batches at all, not one empty batch that would lead to a pointless
    // request.
    QVERIFY(splitIntoBatches(std::vector<TranslationLine>{}).empty());
}

void TestCaptionTranslation::requestAndSchema() {
    // Ids are the positions in the list, starting at 0, and quotes inside a line are escaped as
    // JSON. The parser's ids refer to the same positions.
    QCOMPARE(buildTranslationRequest("Japanese", {"a \"b\"", "c"}),
             QString("Target language: Japanese\nLines (JSON):\n[{\"id\":0,\"text\":\"a \\\"b\\\"\"},{\"id\":1,\"text\":\"c\"}]"));
    const QString prompt = translationSystemPrompt("Japanese");
    QVERIFY(prompt.startsWith("You translate short video captions (subtitles) into Japanese.\n- Translate"));
    // Five line feeds make six lines; the check below shows that none trails at the end.
    QCOMPARE(prompt.count('\n'), 5);
    QVERIFY(prompt.endsWith("- Output only the translation, no notes."));
    // The dumped text is compared, so the order of the keys counts as well as their content.
    QCOMPARE(QString::fromStdString(json::dump(translationAnswerSchema())),
             QString(R"({"type":"OBJECT","properties":{"lines":{"type":"ARRAY","items":{"type":"OBJECT","properties":)"
                     R"({"id":{"type":"INTEGER"},"text":{"type":"STRING"}},"required":["id","text"]}}},"required":["lines"]})"));
}

void TestCaptionTranslation::parsing_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("count");
    QTest::addColumn<LineMap>("lines");
    QTest::addColumn<bool>("fails");
    QTest::newRow("id 5 of 5 is ignored") << QByteArray(R"({"lines":[{"id":4,"text":" d "},{"id":5,"text":"e"}]})") << 5
                                          << LineMap{{4, "d"}} << false;
    // An answer of the wrong shape yields an empty map, not an exception; the next row does the
    // same for a bare array.
    QTest::newRow("no lines") << QByteArray(R"({"text":"x"})") << 3 << LineMap{} << false;
    QTest::newRow("not an object") << QByteArray(R"([{"id":0,"text":"x"}])") << 3 << LineMap{} << false;
    // An id of the wrong type throws, unlike a missing id or a text of the wrong type, which only
    // cost their own line.
    QTest::newRow("id as text ends the run") << QByteArray(R"({"lines":[{"id":"3","text":"x"}]})") << 5 << LineMap{}
                                             << true;
    QTest::newRow("2.5 is line 2") << QByteArray(R"({"lines":[{"id":2.5,"text":"x"}]})") << 5 << LineMap{{2, "x"}} << false;
    // Both ids exceed an int. The range has to be checked before narrowing, or a huge number could
    // end up as a valid line.
    QTest::newRow("1e30 is ignored") << QByteArray(R"({"lines":[{"id":1e30,"text":"x"},{"id":18446744073709551615,"text":"y"}]})")
                                     << 5 << LineMap{} << false;
    QTest::newRow("repeated id: the later wins") << QByteArray(R"({"lines":[{"id":1,"text":"a"},{"id":1,"text":"b"}]})") << 2
                                                 << LineMap{{1, "b"}} << false;
    // Five entries, each unusable for its own reason, including a negative id and a bare number in
    // place of an object.
    QTest::newRow("blank, missing id, wrong text, not objects")
        << QByteArray(R"({"lines":[{"id":0,"text":"  "},{"text":"a"},{"id":1,"text":7},3,{"id":-1,"text":"n"}]})") << 5
        << LineMap{} << false;
}

void TestCaptionTranslation::parsing() {
    QFETCH(QByteArray, answer);
    QFETCH(int, count);
    QFETCH(LineMap, lines);
    QFETCH(bool, fails);
    const json::Json value = json::parse(answer);
    // The failing row returns early, because the comparison below would throw outside the macro
    // that expects it.
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(GeminiFailure, parseTranslatedLines(value, count));
        return;
    }
    QCOMPARE(parseTranslatedLines(value, count), lines);
}

void TestCaptionTranslation::wordSplit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    const QString c12 = chinese(12);
    const QString c10 = chinese(10);
    const QString comma = QString(QChar(0x3001));   // 、
    const QString stop = QString(QChar(0x3002));    // 。
    const QString bang = QString(QChar(0xFF01));    // ！
    QTest::newRow("12 Chinese: 6 + 6") << c12 << QStringList{c12.left(6), c12.mid(6)};
    // Seven would be 6 + 1, and a single leftover character is not left as a word of its own.
    QTest::newRow("7 Chinese stays whole") << chinese(7) << QStringList{chinese(7)};
    QTest::newRow("10 Chinese: 6 + 4") << c10 << QStringList{c10.left(6), c10.mid(6)};
    // Text in Latin letters is cut at blanks only, however long the word.
    QTest::newRow("8 Latin stays whole") << "abcdefgh ok" << QStringList{"abcdefgh", "ok"};
    // Punctuation closes a chunk early: three characters and both marks form one, then counting
    // starts afresh, so the next eight give 6 and 2 with the final mark attached.
    QTest::newRow("closing marks stay with their chunk")
        << chinese(3) + comma + stop + chinese(8) + bang
        << QStringList{chinese(3) + comma + stop, chinese(8).left(6), chinese(8).mid(6) + bang};
    // 13 is 6 + 6 + 1; the last character joins the second chunk, which then has 7.
    QTest::newRow("a short rest joins the previous word") << chinese(13) << QStringList{chinese(6), chinese(13).mid(6)};
    QTest::newRow("Korean counts as East Asian") << QString(9, QChar(0xAC00)) << QStringList{QString(6, QChar(0xAC00)),
                                                                                             QString(3, QChar(0xAC00))};
}

void TestCaptionTranslation::wordSplit() {
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QCOMPARE(splitTranslatedWords(text), words);
}

void TestCaptionTranslation::alignment_data() {
    QTest::addColumn<TranscriptSegment>("segment");
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::vector<Word>>("words");
    // The words last 200, 200 and 400 ms, 800 ms in all, with two pauses of 100 ms between them.
    const TranscriptSegment three{1000, 2000, {word(1000, 1200, "a"), word(1300, 1500, "b"), word(1600, 2000, "c")}};
    QTest::newRow("3 to 3 keeps the timings") << three << "x y z"
                                              << std::vector<Word>{word(1000, 1200, "x"), word(1300, 1500, "y"),
                                                                   word(1600, 2000, "z")};
    // A single word runs from the first start to the last end, pauses included.
    QTest::newRow("3 to 1 spans the spoken words") << three << "xyz" << std::vector<Word>{word(1000, 2000, "xyz")};
    // Spoken 800 ms over "aa" (weight 4) and "b" (3): the first takes 457 ms of it, which ends 57 ms
    // into the third timed word (the gaps between words do not count); the second takes the rest.
    QTest::newRow("3 to 2 spread over the spoken time") << three << "aa b"
                                                        << std::vector<Word>{word(1000, 1657, "aa"), word(1657, 2000, "b")};
    const TranscriptSegment tiny{0, 1000, {word(0, 50, "a")}};
    // Four shares of 50 ms would each be too short to read, so each word gets 40 ms. They run on
    // to 160, past the spoken word, which the segment's end at 1000 allows.
    QTest::newRow("40-ms floor") << tiny << "one two three four"
                                 << std::vector<Word>{word(0, 40, "one"), word(40, 80, "two"), word(80, 120, "three"),
                                                      word(120, 160, "four")};
    const TranscriptSegment tight{0, 30, {word(0, 30, "a")}};
    // The first word would need 40 ms but only 30 exist. The second is kept with zero length at
    // the end, so no text is lost and nothing passes the segment.
    QTest::newRow("the floor stops at the segment's end") << tight << "one two"
                                                          << std::vector<Word>{word(0, 30, "one"), word(30, 30, "two")};
    const TranscriptSegment untimed{0, 900, {word(100, 100, "a")}};
    // A word whose start equals its end counts as untimed. The expected value comes from
    // spreadWordsOverSpan itself, so this row checks that both agree, not the exact times.
    QTest::newRow("no timed words: spread over the segment") << untimed << "ab cd"
                                                             << spreadWordsOverSpan("ab cd", 0, 900);
    QTest::newRow("nothing to align") << three << "  " << std::vector<Word>{};
}

void TestCaptionTranslation::alignment() {
    QFETCH(TranscriptSegment, segment);
    QFETCH(QString, text);
    QFETCH(std::vector<Word>, words);
    const std::vector<Word> got = alignTranslatedWords(segment, text);
    // Checked first, since a failed QCOMPARE leaves the function and so keeps the loop from
    // indexing past the expected words.
    QCOMPARE(got.size(), words.size());
    for (std::size_t i = 0; i < got.size(); ++i) QCOMPARE(got[i].toString(), words[i].toString());
}

void TestCaptionTranslation::reelSegments() {
    ReelDraft draft;
    draft.segments = {ReelSegment{.id = "s1", .assetId = "a", .startMs = 1000, .endMs = 2000},
                      ReelSegment{.id = "s2", .assetId = "b", .startMs = 0, .endMs = 500}};
    // Against the reel's 1000 to 2000, the first segment only touches the start and does not count
    // as overlapping, and the third lies inside but has no words. Only the middle one remains.
    Transcript a;
    a.segments = {TranscriptSegment{0, 1000, {word(0, 900, "touching")}},
                  TranscriptSegment{1500, 2500, {word(1500, 2400, "overlapping")}},
                  TranscriptSegment{1200, 1300, {}}};
    Transcript b;
    // This begins after the reel's part of "b" ends at 500, so "b" gets no entry at all instead of
    // an empty one.
    b.segments = {TranscriptSegment{600, 800, {word(600, 800, "outside")}}};
    Transcript c;
    c.segments = {TranscriptSegment{1000, 2000, {word(1000, 2000, "unused asset")}}};
    const TranslatedSegments out = reelTranscriptSegments(draft, {{"a", a}, {"b", b}, {"c", c}});
    QCOMPARE(int(out.size()), 1);
    QCOMPARE(out[0].first, QString("a"));
    // The segment comes back whole: it still ends at 2500 although the reel stops at 2000.
    QCOMPARE(out[0].second, (std::vector<TranscriptSegment>{a.segments[1]}));
}

void TestCaptionTranslation::copyOperations() {
    CaptionTrack track;
    // Only the language is set, so the style checked at the end must come from the member's
    // default.
    track.translation = CaptionTranslation{.language = "Hindi"};
    const CaptionTrack kept = track.copyWith({.y = 0.5});
    QCOMPARE(kept.y, 0.5);
    QVERIFY(kept.translation);
    QCOMPARE(kept.translation->language, QString("Hindi"));
    // The translation is passed as a function so that two cases stay apart: no function keeps the
    // present one, while a function returning an empty optional removes it.
    const CaptionTrack removed = track.copyWith({.translation = [] { return std::optional<CaptionTranslation>(); }});
    QVERIFY(!removed.translation);
    QCOMPARE(removed.y, track.y);
    const CaptionTranslation t = track.translation->copyWith({.mode = CaptionTranslationMode::replace, .y = 0.3});
    QCOMPARE(t.mode, CaptionTranslationMode::replace);
    QCOMPARE(t.y, 0.3);
    QCOMPARE(t.language, QString("Hindi"));
    QCOMPARE(t.style, CaptionStyle::translationDefault());
}

// Runs with a core application only, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCaptionTranslation)
#include "tst_caption_translation.moc"
