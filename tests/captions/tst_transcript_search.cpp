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
    std::vector<Word> words;
    qint64 t = 0;
    for (const QString& text : texts) {
        words.push_back(Word{t, t + 100, text, std::nullopt});
        t += 100;
    }
    return WordIndex(std::move(words));
}

QString describe(const std::vector<WordRange>& hits) {
    QStringList out;
    for (const WordRange& hit : hits) out << QStringLiteral("%1-%2").arg(hit.first).arg(hit.last);
    return out.join(QLatin1Char(','));
}
}  // namespace

class TestTranscriptSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void phrases_data();
    void phrases();
    void joinsTheWordsOfARange();
    void labels_data();
    void labels();
};

void TestTranscriptSearch::phrases_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("hits");
    const QStringList talk{"Hello,", "world", "and", "HELLO", "worms.", "hello", "there", "Replace", "the", "Red!"};
    QTest::newRow("phrase with a prefix last piece") << talk << "Hello, wor" << "0-1,3-4";
    QTest::newRow("one piece is a prefix") << talk << "re" << "7-7,9-9";
    QTest::newRow("case and punctuation of the query") << talk << "  \"HELLO\"   THERE  " << "5-6";
    QTest::newRow("every piece but the last must be whole") << talk << "hell world" << "";
    QTest::newRow("an empty last piece matches any next word") << talk << "hello ?" << "0-1,3-4,5-6";
    QTest::newRow("an empty middle piece needs a word of removed characters")
        << QStringList{"so", "...", "yes", "so", "then", "yes"} << "so ... yes" << "0-2";
    QTest::newRow("overlapping runs") << QStringList{"na", "na", "na"} << "na na" << "0-1,1-2";
    QTest::newRow("a run cannot pass the last word") << QStringList{"a", "b"} << "b c" << "";
    QTest::newRow("white space only") << talk << " \t  " << "";
    QTest::newRow("empty query") << talk << "" << "";
    QTest::newRow("ellipsis and brackets removed from words")
        << QStringList{"(well\u2026)", "[ok]"} << "well ok" << "0-1";
    QTest::newRow("words are not trimmed") << QStringList{" hi", "hi"} << "hi" << "1-1";
    QTest::newRow("no words") << QStringList{} << "hi" << "";
}

void TestTranscriptSearch::phrases() {
    QFETCH(QStringList, words);
    QFETCH(QString, query);
    QFETCH(QString, hits);
    QCOMPARE(describe(searchTranscriptWords(wordsOf(words), query)), hits);
}

void TestTranscriptSearch::joinsTheWordsOfARange() {
    const WordIndex words = wordsOf({"one", "two,", "three", "four"});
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
    QTest::newRow("41 characters are cut to 40 and an ellipsis") << forty + "k" << forty + QChar(0x2026);
    QTest::newRow("long text") << forty + " and more words" << forty + QChar(0x2026);
    QTest::newRow("short text") << "hi there" << "hi there";
}

void TestTranscriptSearch::labels() {
    QFETCH(QString, text);
    QFETCH(QString, label);
    QCOMPARE(shortenLabel(text), label);
    QVERIFY(shortenLabel(text).size() <= kMaxLabelChars + 1);
}

CUTLOOM_TEST_MAIN(TestTranscriptSearch)
#include "tst_transcript_search.moc"
