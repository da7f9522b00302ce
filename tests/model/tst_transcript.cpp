// Transcript model: JSON form (writer's exact text, reader's conversions and failures), the edits of
// segment text and the spreading of words over a span.

#include "app/model/transcript.h"
#include "app/model/format_error.h"
#include "tests/support/test_environment.h"

#include <QSet>

using namespace cutloom;

namespace {
// Builds a Word from a UTF-8 literal. Leaving out `c` gives a word without confidence, which is
// not the same as a confidence of 0.0.
Word word(qint64 s, qint64 e, const char* text, std::optional<double> c = std::nullopt) {
    return Word{s, e, QString::fromUtf8(text), c};
}
}  // namespace

// Qt Test runs the private slots in the order they are declared here. A slot whose name ends in
// `_data` is not a test itself: it fills the table for its namesake, which then runs once per row.
// The two names must therefore stay paired.
class TestTranscript : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesExactText();
    void roundTrip();
    void readsLeniently_data();
    void readsLeniently();
    void refusesMalformed_data();
    void refusesMalformed();
    void withText_data();
    void withText();
    void withSegmentTextKeepsOthers();
    void spreadWords_data();
    void spreadWords();
    void wordEqualityIgnoresConfidence();
};

// The whole text is compared, so the order of the keys and the absence of white space count as
// well as the values. Reordering the writer's keys breaks this test even though the reader accepts
// any order.
void TestTranscript::writesExactText() {
    // One value covers the optional parts: the first word has a confidence and gets "c", the
    // second has none and the key is left out, and a segment without words still writes an empty
    // "w" array.
    Transcript t{TranscriptSource::whisper, QStringLiteral("id"),
                 {TranscriptSegment{0, 1500, {word(0, 400, "Halo", 0.5), word(400, 1500, "dunia")}},
                  TranscriptSegment{1500, 1600, {}}}};
    QCOMPARE(t.toJson(),
             QStringLiteral(R"({"v":1,"source":"whisper","lang":"id","segments":[)"
                            R"({"s":0,"e":1500,"w":[{"s":0,"e":400,"t":"Halo","c":0.5},{"s":400,"e":1500,"t":"dunia"}]},)"
                            R"({"s":1500,"e":1600,"w":[]}]})"));
    // Without a language the "lang" key is left out, not written as null. The reader takes both
    // forms as no language.
    Transcript noLanguage{TranscriptSource::imported, std::nullopt, {}};
    QCOMPARE(noLanguage.toJson(), QStringLiteral(R"({"v":1,"source":"imported","segments":[]})"));
    QCOMPARE(word(120, 480, "halo").toString(), QStringLiteral("Word(120-480 \"halo\")"));
}

void TestTranscript::roundTrip() {
    // The texts need care in JSON: letters beyond ASCII, double quotes, and a backslash followed
    // by the letter n. That last pair is two characters, not a line break, so a writer that did
    // not escape the backslash would get a line break back.
    Transcript t{TranscriptSource::sourceSubtitle, QStringLiteral("pt-BR"),
                 {TranscriptSegment{10, 2000, {word(10, 700, "Olá,", 0.93), word(700, 2000, "\"mundo\"\\n", 1.0)}},
                  TranscriptSegment{2000, 2500, {word(2000, 2500, "日本語")}},
                  TranscriptSegment{2500, 2600, {}}}};
    const Transcript back = Transcript::fromJson(t.toJson());
    QCOMPARE(back, t);
    // Writing the copy again must give the same text, which also covers what the equality above
    // leaves out.
    QCOMPARE(back.toJson(), t.toJson());
    // Equality ignores confidence, so compare those one by one.
    for (std::size_t i = 0; i < t.segments.size(); ++i) {
        // Indexing `back` with the sizes of `t` relies on the QCOMPARE of both above: it leaves
        // the function on a mismatch, so here the segments and words are known to pair up.
        for (std::size_t j = 0; j < t.segments[i].words.size(); ++j) {
            QCOMPARE(back.segments[i].words[j].confidence, t.segments[i].words[j].confidence);
        }
    }
    // No language must come back as no value, not as an empty string.
    QVERIFY(!Transcript::fromJson(Transcript{TranscriptSource::whisper, std::nullopt, {}}.toJson()).language);
}

void TestTranscript::readsLeniently_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("wordStart");
    QTest::addColumn<qint64>("segmentEnd");
    QTest::addColumn<double>("confidence");  // -1: none
    QTest::addColumn<QString>("language");   // empty: none

    // The typed parameters turn plain literals such as 5 into qint64. Qt Test checks the type of a
    // streamed value against its column, and a bare int would not match.
    const auto row = [](const char* name, const char* text, qint64 ws, qint64 se, double c, const char* lang) {
        QTest::newRow(name) << QString::fromUtf8(text) << ws << se << c << QString::fromUtf8(lang);
    };
    row("plain", R"({"v":1,"source":"whisper","segments":[{"s":0,"e":900,"w":[{"s":5,"e":9,"t":"a","c":0.25}]}]})", 5, 900, 0.25, "");
    // This row and the next two show that the version does not decide whether a text is read: 2,
    // the string "7" and no version at all give the same result as 1.
    row("v 2", R"({"v":2,"source":"whisper","segments":[{"s":0,"e":900,"w":[{"s":5,"e":9,"t":"a"}]}]})", 5, 900, -1, "");
    row("v 7 text", R"({"v":"7","source":"whisper","segments":[{"s":0,"e":900,"w":[{"s":5,"e":9,"t":"a"}]}]})", 5, 900, -1, "");
    row("no v, any order", R"({"segments":[{"w":[{"t":"a","e":9,"s":5}],"e":900,"s":0}],"source":"whisper","lang":"en"})", 5, 900, -1, "en");
    // Whole times written as reals are accepted. The word runs past the end of its segment (1200)
    // and is still read, so the reader does not check that words lie inside their segment.
    row("real times", R"({"source":"whisper","segments":[{"s":0,"e":1200.0,"w":[{"s":1200.0,"e":1300.9,"t":"a"}]}]})", 1200, 1200, -1, "");
    // Fractions are cut toward zero: -1.9 becomes -1 and -3.7 becomes -3, where rounding down
    // would give -2 and -4. The segment also ends before it starts, which the reader lets through.
    row("negative real truncates", R"({"source":"whisper","segments":[{"s":0,"e":-3.7,"w":[{"s":-1.9,"e":0,"t":"a"}]}]})", -1, -3, -1, "");
    row("integer confidence", R"({"source":"whisper","segments":[{"s":0,"e":1,"w":[{"s":0,"e":1,"t":"a","c":1}]}]})", 0, 1, 1.0, "");
    // An explicit null counts as a missing value for these two optional keys. A value of the wrong
    // type is refused instead, as the rows "lang number" and "confidence text" show.
    row("null lang and c", R"({"source":"whisper","lang":null,"segments":[{"s":0,"e":1,"w":[{"s":0,"e":1,"t":"a","c":null}]}]})", 0, 1, -1, "");
    row("unknown keys", R"({"source":"whisper","x":[1,2],"segments":[{"s":0,"e":1,"q":{},"w":[{"s":0,"e":1,"t":"a","z":true}]}]})", 0, 1, -1, "");
}

void TestTranscript::readsLeniently() {
    QFETCH(QString, text);
    QFETCH(qint64, wordStart);
    QFETCH(qint64, segmentEnd);
    QFETCH(double, confidence);
    QFETCH(QString, language);
    const Transcript t = Transcript::fromJson(text);
    QCOMPARE(t.source, TranscriptSource::whisper);
    // A missing language is compared as an empty string, matching the empty column of the table.
    QCOMPARE(t.language.value_or(QString()), language);
    QCOMPARE(t.segments.size(), std::size_t(1));
    QCOMPARE(t.segments[0].endMs, segmentEnd);
    QCOMPARE(t.segments[0].words.at(0).startMs, wordStart);
    const auto& c = t.segments[0].words[0].confidence;
    // -1 in the table means no confidence, so a value is expected exactly when the column is 0 or
    // more. The number is compared only if it is there, because reading an empty optional is
    // undefined.
    QCOMPARE(c.has_value(), confidence >= 0);
    if (c) {
        QCOMPARE(*c, confidence);
    }
}

void TestTranscript::refusesMalformed_data() {
    // Bytes rather than a QString, because the last row holds a byte that is not valid UTF-8 and
    // would not survive as text.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("argumentError");  // else a FormatError
    QTest::newRow("not json") << QByteArray("{\"source\":") << false;
    QTest::newRow("empty") << QByteArray("") << false;
    QTest::newRow("top-level array") << QByteArray("[]") << false;
    // A source that is a string but no known name gives an ArgumentError, and the next row shows
    // that case matters. A source that is missing or not a string is a fault of form and gives a
    // FormatError, like the other rows.
    QTest::newRow("unknown source") << QByteArray(R"({"source":"youtube","segments":[]})") << true;
    QTest::newRow("source wrong case") << QByteArray(R"({"source":"Whisper","segments":[]})") << true;
    QTest::newRow("source missing") << QByteArray(R"({"segments":[]})") << false;
    QTest::newRow("source a number") << QByteArray(R"({"source":1,"segments":[]})") << false;
    QTest::newRow("segments object") << QByteArray(R"({"source":"whisper","segments":{}})") << false;
    QTest::newRow("segments missing") << QByteArray(R"({"source":"whisper"})") << false;
    QTest::newRow("segment null") << QByteArray(R"({"source":"whisper","segments":[null]})") << false;
    // Times are not converted from text: "0" is refused here, although the version may be a
    // string.
    QTest::newRow("segment start text") << QByteArray(R"({"source":"whisper","segments":[{"s":"0","e":1,"w":[]}]})") << false;
    QTest::newRow("segment words missing") << QByteArray(R"({"source":"whisper","segments":[{"s":0,"e":1}]})") << false;
    QTest::newRow("word text missing") << QByteArray(R"({"source":"whisper","segments":[{"s":0,"e":1,"w":[{"s":0,"e":1}]}]})") << false;
    QTest::newRow("word text number") << QByteArray(R"({"source":"whisper","segments":[{"s":0,"e":1,"w":[{"s":0,"e":1,"t":5}]}]})") << false;
    QTest::newRow("confidence text") << QByteArray(R"({"source":"whisper","segments":[{"s":0,"e":1,"w":[{"s":0,"e":1,"t":"a","c":"0.5"}]}]})") << false;
    QTest::newRow("lang number") << QByteArray(R"({"source":"whisper","lang":3,"segments":[]})") << false;
    // 1e300 is valid JSON and fits a double, but a qint64 ends near 9.2e18. The value has to be
    // refused before the conversion, since casting a double that is out of range to an integer is
    // undefined.
    QTest::newRow("time beyond 64 bits") << QByteArray(R"({"source":"whisper","segments":[{"s":1e300,"e":1,"w":[]}]})") << false;
    // The byte 0xff cannot occur in valid UTF-8, so the text must be refused rather than read with
    // a replacement character.
    QTest::newRow("invalid utf-8") << QByteArray("{\"source\":\"whisper\",\"lang\":\"\xff\",\"segments\":[]}") << false;
}

void TestTranscript::refusesMalformed() {
    QFETCH(QByteArray, text);
    QFETCH(bool, argumentError);
    if (argumentError) {
        // The macro accepts the named type or one derived from it. Another exception, or none,
        // fails the row.
        QVERIFY_THROWS_EXCEPTION(ArgumentError, Transcript::fromJson(text));
    } else {
        QVERIFY_THROWS_EXCEPTION(FormatError, Transcript::fromJson(text));
    }
}

void TestTranscript::withText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("keepsTimes");
    // Two spaces and a tab separate the words, so runs of white space count as one break. Three
    // words replace three, and the new texts take over the old times by position.
    QTest::newRow("same count") << "Hallo  dunia\tkita" << QStringList{"Hallo", "dunia", "kita"} << true;
    QTest::newRow("one more") << "halo dunia kita semua" << QStringList{"halo", "dunia", "kita", "semua"} << false;
    QTest::newRow("one fewer") << "halo dunia" << QStringList{"halo", "dunia"} << false;
    QTest::newRow("only white space") << " \n\t " << QStringList{} << false;
}

void TestTranscript::withText() {
    QFETCH(QString, text);
    QFETCH(QStringList, texts);
    QFETCH(bool, keepsTimes);
    // The words leave gaps at both ends of the segment (1100 and 2900 against 1000 and 3000). That
    // tells kept times apart from words spread anew, which fill the segment from edge to edge.
    const TranscriptSegment old{1000, 3000, {word(1100, 1400, "halo", 0.9), word(1500, 2000, "dunya", 0.4),
                                            word(2100, 2900, "kita", 0.7)}};
    const TranscriptSegment changed = old.withText(text);
    QCOMPARE(changed.startMs, old.startMs);
    QCOMPARE(changed.endMs, old.endMs);
    QCOMPARE(qsizetype(changed.words.size()), texts.size());
    for (std::size_t i = 0; i < changed.words.size(); ++i) {
        const Word& w = changed.words[i];
        QCOMPARE(w.text, texts[qsizetype(i)]);
        // With the same number of words, times and confidence stay even where the text changed.
        // With another number there is no pairing by position, so the new words carry no
        // confidence. Indexing `old.words` is in range because the flag is set only for the row
        // with three words.
        if (keepsTimes) {
            QCOMPARE(w.startMs, old.words[i].startMs);
            QCOMPARE(w.endMs, old.words[i].endMs);
            QCOMPARE(w.confidence, old.words[i].confidence);
        } else {
            QVERIFY(!w.confidence);
        }
    }
    // The blank row leaves no words, and front() and back() on an empty list are undefined.
    if (!keepsTimes && !changed.words.empty()) {
        QCOMPARE(changed.words.front().startMs, qint64(1000));
        QCOMPARE(changed.words.back().endMs, qint64(3000));
    }
    // A segment without words stays as it was for blank text.
    const TranscriptSegment empty{5, 9, {}};
    QCOMPARE(empty.withText(QStringLiteral("  ")), empty);
}

void TestTranscript::withSegmentTextKeepsOthers() {
    const Transcript t{TranscriptSource::imported, QStringLiteral("en"),
                       {TranscriptSegment{0, 1000, {word(0, 1000, "one")}},
                        TranscriptSegment{1000, 2000, {word(1000, 2000, "two", 0.3)}}}};
    // The index counts from 0, so this edits the second segment. One word replaces one, so the
    // rule of withText for equal counts applies and the 0.3 survives.
    const Transcript changed = t.withSegmentText(1, QStringLiteral("deux"));
    QCOMPARE(changed.source, t.source);
    QCOMPARE(changed.language, t.language);
    QCOMPARE(changed.segments[0], t.segments[0]);
    QCOMPARE(changed.segments[1].text(), QStringLiteral("deux"));
    QCOMPARE(changed.segments[1].words[0].confidence, std::optional<double>(0.3));
    QCOMPARE(t.segments[1].text(), QStringLiteral("two"));  // the original is untouched
}

// Each word gets a share of the span by its length, spaces not counted, and starts where the one
// before ends. "ab cdef" has 6 units over 600 ms, so the border lies at 1000 + 600 * 2/6 = 1200.
// Borders are rounded from the running total, not word by word: three words of 333 would end at
// 999 instead of 1000.
void TestTranscript::spreadWords_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<QList<qint64>>("bounds");  // start, end of each word
    QTest::newRow("proportional") << "ab cdef" << qint64(1000) << qint64(1600)
                                  << QList<qint64>{1000, 1200, 1200, 1600};
    // 1000 * 1/3 = 333.33 -> 333; 1000 * 2/3 = 666.67 -> 667
    QTest::newRow("rounding") << "a b c" << qint64(0) << qint64(1000)
                              << QList<qint64>{0, 333, 333, 667, 667, 1000};
    // half away from zero: 5 * 1/2 = 2.5 -> 3
    QTest::newRow("half up") << "x y" << qint64(10) << qint64(15) << QList<qint64>{10, 13, 13, 15};
    // An end before the start counts as a span of zero, so the words collapse onto the start
    // instead of running backwards.
    QTest::newRow("negative span") << "x y" << qint64(500) << qint64(100) << QList<qint64>{500, 500, 500, 500};
    // The emoji takes two UTF-16 units and so weighs as much as "ab": 400 * 2/4 = 200. Counted as
    // one character, the border would be at 133.
    QTest::newRow("utf-16 lengths") << QString::fromUtf8("😀 ab") << qint64(0) << qint64(400)
                                    << QList<qint64>{0, 200, 200, 400};
    QTest::newRow("blank") << "   " << qint64(0) << qint64(400) << QList<qint64>{};
}

void TestTranscript::spreadWords() {
    QFETCH(QString, text);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(QList<qint64>, bounds);
    const std::vector<Word> words = spreadWordsOverSpan(text, start, end);
    // The table holds two bounds for a word, at 2 * i and 2 * i + 1. Checking the sizes first
    // keeps the indexing below in range.
    QCOMPARE(qsizetype(words.size() * 2), bounds.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        QCOMPARE(words[i].startMs, bounds[qsizetype(2 * i)]);
        QCOMPARE(words[i].endMs, bounds[qsizetype(2 * i + 1)]);
        QVERIFY(!words[i].confidence);
    }
}

void TestTranscript::wordEqualityIgnoresConfidence() {
    const Word a = word(1, 2, "x", 0.1);
    const Word b = word(1, 2, "x", 0.9);
    QCOMPARE(a, b);
    // Words that compare equal must hash alike, or a QSet could keep both. The hash therefore has
    // to leave out confidence just as the equality does.
    QCOMPARE(qHash(a), qHash(b));
    QVERIFY(!(a == word(1, 3, "x", 0.1)));
    QSet<Word> set{a, b, word(1, 2, "y")};
    // `a` and `b` differ in confidence alone and collapse into one entry; the word "y" is the
    // second.
    QCOMPARE(set.size(), 2);
}

// The moc output included below is needed because the Q_OBJECT class is defined in this source
// file, not in a header, and it must come after the class.
CUTLOOM_TEST_MAIN(TestTranscript)
#include "tst_transcript.moc"
