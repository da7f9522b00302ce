// The transcript panel's phrase search and word-range texts: pieces matched exactly but the last
// (a prefix), punctuation and case ignored, overlapping runs, empty pieces, and segment labels
// shortened after 40 characters.

#include "app/captions/transcript_search.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

Q_DECLARE_METATYPE(std::vector<cutloom::WordRange>)

namespace {
// One 100 ms word per text, in order.
WordIndex wordsOf(const QStringList& texts) {
    // Word i runs from i*100 to i*100+100 ms, so one word's end is the next one's start. Texts go
    // in exactly as given, which the row with " hi" relies on.
    std::vector<Word> words;
    qint64 t = 0;
    for (const QString& text : texts) {
        words.push_back(Word{t, t + 100, text, std::nullopt});
        t += 100;
    }
    return WordIndex(std::move(words));
}

// Flattening the hits lets one comparison check their number, order and both bounds: {0,1} and
// {3,4} become "0-1,3-4". No hits gives an empty string, which is what the rows expecting ""
// compare with.
QString describe(const std::vector<WordRange>& hits) {
    QStringList out;
    for (const WordRange& hit : hits) out << QStringLiteral("%1-%2").arg(hit.first).arg(hit.last);
    return out.join(QLatin1Char(','));
}
}  // namespace

// Qt Test runs a slot once for each row that its _data partner adds. The search rows go through
// wordsOf, searchTranscriptWords and describe; the class has no fields, so rows share nothing.
class TestTranscriptSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void phrases_data();
    void phrases();
    void punctuationOfEveryLanguage_data();
    void punctuationOfEveryLanguage();
    void joinsTheWordsOfARange();
    void labels_data();
    void labels();
};

void TestTranscriptSearch::phrases_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("hits");
    // The expected hits are indices into this list (Hello, is 0, Red! is 9), so adding or moving a
    // word changes the results of the rows that use it.
    const QStringList talk{"Hello,", "world", "and", "HELLO", "worms.", "hello", "there", "Replace", "the", "Red!"};
    // "hello" must match whole and "wor" may be a prefix: world at 1 and worms. at 4 fit, but the
    // hello at 5 is followed by there.
    QTest::newRow("phrase with a prefix last piece") << talk << "Hello, wor" << "0-1,3-4";
    // The "re" inside there at 6 is no hit, because a prefix has to start the word.
    QTest::newRow("one piece is a prefix") << talk << "re" << "7-7,9-9";
    // Leading, trailing and repeated spaces must not produce empty pieces, or the run would need
    // more than words 5 and 6.
    QTest::newRow("case and punctuation of the query") << talk << "  \"HELLO\"   THERE  " << "5-6";
    // "hell" begins the word before world, but only the last piece may be a prefix.
    QTest::newRow("every piece but the last must be whole") << talk << "hell world" << "";
    // "?" loses its only character yet still counts as a piece, so each hit takes in one more word
    // after hello.
    QTest::newRow("an empty last piece matches any next word") << talk << "hello ?" << "0-1,3-4,5-6";
    // In the middle the empty piece must equal the whole word: "..." is reduced to nothing and
    // fits, while "then" does not, so 3-5 is no hit.
    QTest::newRow("an empty middle piece needs a word of removed characters")
        << QStringList{"so", "...", "yes", "so", "then", "yes"} << "so ... yes" << "0-2";
    // Word 1 belongs to both hits, so the search must try the next word as a start instead of
    // resuming after a hit.
    QTest::newRow("overlapping runs") << QStringList{"na", "na", "na"} << "na na" << "0-1,1-2";
    // "b" matches at word 1, but no word 2 is left for "c".
    QTest::newRow("a run cannot pass the last word") << QStringList{"a", "b"} << "b c" << "";
    QTest::newRow("white space only") << talk << " \t  " << "";
    QTest::newRow("empty query") << talk << "" << "";
    QTest::newRow("ellipsis and brackets removed from words")
        << QStringList{"(well\u2026)", "[ok]"} << "well ok" << "0-1";
    // Spaces split the query but stay part of a word, so " hi" does not begin with "hi" and only
    // word 1 is found.
    QTest::newRow("words are not trimmed") << QStringList{" hi", "hi"} << "hi" << "1-1";
    QTest::newRow("no words") << QStringList{} << "hi" << "";
}

void TestTranscriptSearch::phrases() {
    QFETCH(QStringList, words);
    QFETCH(QString, query);
    QFETCH(QString, hits);
    QCOMPARE(describe(searchTranscriptWords(wordsOf(words), query)), hits);
}

// Whisper leaves each language's own marks on its words, and users type them too: a word is found
// by its letters whichever marks stand around it, in the transcript or in the query.
void TestTranscriptSearch::punctuationOfEveryLanguage_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("hits");
    QTest::newRow("ar comma and question mark")
        << QStringList{"مرحبا،", "كيف", "حالك؟"} << "مرحبا كيف حالك" << "0-2";
    QTest::newRow("ar query with its own marks") << QStringList{"مرحبا", "كيف"} << "مرحبا، كيف؟" << "0-1";
    // "video's" is not the last piece here, so it must equal the whole word despite the different
    // apostrophe.
    QTest::newRow("en typographic apostrophe in the word") << QStringList{"the", "video’s", "end"} << "video's end"
                                                           << "1-2";
    QTest::newRow("en typographic apostrophe in the query") << QStringList{"the", "video's", "end"} << "video’s"
                                                            << "1-1";
    QTest::newRow("en curly double quotes") << QStringList{"“Hello", "there”"} << "hello there" << "0-1";
    QTest::newRow("es inverted question mark") << QStringList{"¿Qué", "tal?"} << "qué tal" << "0-1";
    QTest::newRow("es inverted exclamation mark") << QStringList{"¡Hola!", "amigos"} << "hola" << "0-0";
    // The query spells the accent as e plus U+0301, and it has to compare equal to the single
    // character é in the word.
    QTest::newRow("es accent typed as a combining mark") << QStringList{"¿Qué"} << "que\u0301" << "0-0";
    QTest::newRow("fr guillemets") << QStringList{"«Bonjour»", "à", "tous"} << "bonjour à" << "0-1";
    QTest::newRow("fr apostrophe of an elision") << QStringList{"l’été", "arrive"} << "l'été arrive" << "0-1";
    // U+00A0 separates pieces like a plain space. The ":" piece then becomes empty and matches the
    // word ":" at 1, giving three pieces over words 0 to 2.
    QTest::newRow("fr no-break space before a colon splits the query")
        << QStringList{"Attention", ":", "regardez"} << "attention\u00a0: regardez" << "0-2";
    QTest::newRow("hi danda") << QStringList{"नमस्ते।", "दोस्तों"} << "नमस्ते दोस्तों" << "0-1";
    QTest::newRow("hi double danda") << QStringList{"धन्यवाद॥", "दोस्तों"} << "धन्यवाद दोस्तों" << "0-1";
    QTest::newRow("id typographic quotes") << QStringList{"“Terima", "kasih”"} << "terima kasih" << "0-1";
    QTest::newRow("ms single quotes") << QStringList{"‘Selamat", "datang’"} << "selamat datang" << "0-1";
    QTest::newRow("nl apostrophe before s") << QStringList{"’s", "avonds", "laat"} << "'s avonds" << "0-1";
    QTest::newRow("nl low quotation mark") << QStringList{"„Goedemorgen”"} << "goedemorgen" << "0-0";
    // The dash is a word of its own and a piece of its own, both reduced to nothing, so four
    // pieces cover words 0 to 3.
    QTest::newRow("pt guillemets and em dash") << QStringList{"«Olá»", "—", "tudo", "bem?"} << "olá — tudo bem"
                                               << "0-3";
    QTest::newRow("zh full-width comma and full stop") << QStringList{"你好，", "世界。"} << "你好 世界" << "0-1";
    QTest::newRow("zh corner brackets") << QStringList{"「太好了」", "谢谢"} << "太好了" << "0-0";
    // U+3000 must split the query too; as one piece it could not span two words.
    QTest::newRow("zh title marks and ideographic space")
        << QStringList{"《新闻》", "今天"} << "新闻\u3000今天" << "0-1";
    QTest::newRow("zh full-width question mark in the query") << QStringList{"真的吗"} << "真的吗？" << "0-0";
    // Marks alone still make an empty piece, which a word of marks only matches in the middle.
    QTest::newRow("a middle piece of marks only") << QStringList{"oui", "«", "non"} << "oui » non" << "0-2";
    // An accent is part of its letter. If words were compared with accents split off, "que" would
    // be a prefix of this word and would match.
    QTest::newRow("letters are not marks") << QStringList{"qué"} << "que" << "";
}

void TestTranscriptSearch::punctuationOfEveryLanguage() {
    QFETCH(QStringList, words);
    QFETCH(QString, query);
    QFETCH(QString, hits);
    QCOMPARE(describe(searchTranscriptWords(wordsOf(words), query)), hits);
}

void TestTranscriptSearch::joinsTheWordsOfARange() {
    const WordIndex words = wordsOf({"one", "two,", "three", "four"});
    // Both ends of the range are included, and the text keeps its punctuation, unlike in the
    // search.
    QCOMPARE(joinWordRange(words, WordRange{1, 2}), QStringLiteral("two, three"));
    QCOMPARE(joinWordRange(words, WordRange{3, 3}), QStringLiteral("four"));
    // A range reaching past the words ends at the last word.
    QCOMPARE(joinWordRange(words, WordRange{2, 9}), QStringLiteral("three four"));
}

void TestTranscriptSearch::labels_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label");
    const QString forty = QStringLiteral("abcdefghij").repeated(4);
    QTest::newRow("40 characters stay whole") << forty << forty;
    // The first length that is cut: 41 characters become 40 plus the ellipsis, so the label is no
    // shorter than the text.
    QTest::newRow("41 characters are cut to 40 and an ellipsis") << forty + "k" << forty + QChar(0x2026);
    QTest::newRow("long text") << forty + " and more words" << forty + QChar(0x2026);
    QTest::newRow("short text") << "hi there" << "hi there";
}

void TestTranscriptSearch::labels() {
    QFETCH(QString, text);
    QFETCH(QString, label);
    QCOMPARE(shortenLabel(text), label);
    // The extra one leaves room for the ellipsis, which comes on top of the kept characters.
    QVERIFY(shortenLabel(text).size() <= kMaxLabelChars + 1);
}

CUTLOOM_TEST_MAIN(TestTranscriptSearch)
#include "tst_transcript_search.moc"
