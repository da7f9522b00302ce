// Reading whisper's full JSON output: tokens joined into words (the token-to-word rules), segment
// times, the fallback for segments without word tokens, and the failures for malformed output.

#include "app/captions/whisper_json.h"
#include "app/model/format_error.h"
#include "app/core/app_failure.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

namespace {

// "text@start-end~confidence" per word (confidence with two decimals, "-" when none).
QString describe(const std::vector<Word>& words) {
    // The list is joined with spaces, and no words at all give an empty string, which the row "no
    // tokens" relies on.
    QStringList parts;
    for (const Word& word : words) {
        parts.append(QStringLiteral("%1@%2-%3~%4")
                         .arg(word.text)
                         .arg(word.startMs)
                         .arg(word.endMs)
                         .arg(word.confidence ? QString::number(*word.confidence, 'f', 2) : QStringLiteral("-")));
    }
    return parts.join(QLatin1Char(' '));
}

}  // namespace

// Tests the reader at two levels: whisperTokensToWords gets bare token arrays, and
// parseWhisperJson gets whole documents. Results are compared as one string made by describe, so
// text, times and confidence are checked together. Refusals come in two kinds that must stay
// apart: ProcessFailure for text that cannot be parsed, a top level that is no object or a time
// out of range, and FormatError for a known key holding the wrong type.
class TestWhisperJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tokensToWords_data();
    void tokensToWords();
    void readsSegments();
    void keepsCharactersSplitOverTokens();
    void toleratesRawControlCharacters();
    void refusesMalformedOutput_data();
    void refusesMalformedOutput();
    void refusesOutOfRangeTimes_data();
    void refusesOutOfRangeTimes();
    void refusesWrongTypes_data();
    void refusesWrongTypes();
};

void TestWhisperJson::tokensToWords_data() {
    QTest::addColumn<QByteArray>("tokens");
    // The end of the segment in milliseconds, the upper limit for the last word's end.
    QTest::addColumn<qint64>("segmentEnd");
    QTest::addColumn<QString>("expected");

    // Only a leading space opens a new word here. The confidence is the mean over the joined
    // tokens, punctuation included: (0.5 + 0.7 + 0.9) / 3 = 0.70; without the comma it would be
    // 0.60.
    QTest::newRow("sub-word and punctuation tokens join the word before")
        << QByteArray(R"([{"text":" Hel","offsets":{"from":0,"to":200},"p":0.5},
                          {"text":"lo","offsets":{"from":200,"to":400},"p":0.7},
                          {"text":",","offsets":{"from":400,"to":450},"p":0.9}])")
        << qint64(1000) << "Hello,@0-450~0.70";
    // The comma stretches the word to 900, but the next word starts at 600, so the end is cut to
    // 600.
    QTest::newRow("word ends at the next word's start when that is earlier")
        << QByteArray(R"([{"text":" Hel","offsets":{"from":0,"to":200}},
                          {"text":",","offsets":{"from":400,"to":900}},
                          {"text":" you","offsets":{"from":600,"to":800}}])")
        << qint64(1000) << "Hel,@0-600~- you@600-800~-";
    QTest::newRow("last word is cut at the segment end")
        << QByteArray(R"([{"text":" long","offsets":{"from":100,"to":900}}])") << qint64(500) << "long@100-500~-";
    // The next word's start would cut the end to 300, before the word's own start at 500, so it is
    // raised to 500. The words keep the order of their tokens and are not sorted by time.
    QTest::newRow("end never before start")
        << QByteArray(R"([{"text":" a","offsets":{"from":500,"to":600}},{"text":" b","offsets":{"from":300,"to":400}}])")
        << qint64(1000) << "a@500-500~- b@300-400~-";
    // The digits make this a word of its own, although it ends in a sign.
    QTest::newRow("a percentage with a leading space starts a word")
        << QByteArray(R"([{"text":" up","offsets":{"from":0,"to":100}},{"text":" 100%","offsets":{"from":100,"to":300}}])")
        << qint64(300) << "up@0-100~- 100%@100-300~-";
    // Tokens without a letter or digit join the word before even with a leading space, and that
    // space is dropped. The end follows the last of them, 360.
    QTest::newRow("an ellipsis with a leading space joins the word before")
        << QByteArray(R"([{"text":" wait","offsets":{"from":0,"to":100}},{"text":" ...","offsets":{"from":100,"to":300}},
                          {"text":" \u2026","offsets":{"from":300,"to":350}},{"text":" -","offsets":{"from":350,"to":360}}])")
        << qint64(400) << QString::fromUtf8("wait...\u2026-@0-360~-");
    // The closing special token lies at 3000; were it not skipped, its text and time would end up
    // in the word.
    QTest::newRow("special tokens are skipped")
        << QByteArray(R"([{"text":"[_BEG_]","offsets":{"from":0,"to":0}},{"text":" ok","offsets":{"from":0,"to":100}},
                          {"text":"[_TT_150]","offsets":{"from":3000,"to":3000}}])")
        << qint64(3000) << "ok@0-100~-";
    QTest::newRow("first token without a leading space starts the first word")
        << QByteArray(R"([{"text":"so","offsets":{"from":50,"to":100}},{"text":"on","offsets":{"from":100,"to":200}}])")
        << qint64(300) << "soon@50-200~-";
    // A t_dtw of 123 is 1230 ms and replaces only the start; the end still comes from the offsets.
    // The -1 means no DTW time, so the second word starts at its offset.
    QTest::newRow("dtw time in hundredths wins over the offset")
        << QByteArray(R"([{"text":" a","offsets":{"from":1000,"to":1400},"t_dtw":123},
                          {"text":" b","offsets":{"from":1400,"to":1600},"t_dtw":-1}])")
        << qint64(2000) << "a@1230-1400~- b@1400-1600~-";
    // The number 7 and the bare string "y" are no token objects and are passed over without
    // failing, as is an object without text.
    QTest::newRow("white-space tokens and empty texts are skipped")
        << QByteArray(R"([{"text":"","offsets":{"from":0,"to":10}},{"text":"  ","offsets":{"from":0,"to":10}},
                          {"text":" x","offsets":{"from":10,"to":20}},{"offsets":{"from":20,"to":30}},7,"y"])")
        << qint64(40) << "x@10-20~-";
    QTest::newRow("missing offsets count as 0 and from")
        << QByteArray(R"([{"text":" a"},{"text":" b","offsets":{"from":100}}])") << qint64(500) << "a@0-0~- b@100-100~-";
    // Fractions are cut, not rounded: 100.9 becomes 100. An integer probability is accepted like a
    // real one.
    QTest::newRow("integer probability and real times")
        << QByteArray(R"([{"text":" a","offsets":{"from":100.9,"to":300.2},"p":1}])") << qint64(500) << "a@100-300~1.00";
    QTest::newRow("no tokens") << QByteArray("[]") << qint64(500) << "";
    // Values outside 0 to 1 are dropped before averaging; two of 1e308 would add up to infinity.
    // Only 0.4 remains for the first word, and the second has none left, so it gets no confidence.
    QTest::newRow("probabilities outside 0..1 leave the confidence to the others")
        << QByteArray(R"([{"text":" a","offsets":{"from":0,"to":100},"p":1e308},{"text":"b","offsets":{"from":100,"to":200},"p":1e308},
                          {"text":"c","offsets":{"from":200,"to":300},"p":0.4},{"text":" d","offsets":{"from":300,"to":400},"p":-2}])")
        << qint64(500) << "abc@0-300~0.40 d@300-400~-";
    // The limit is 2^53 = 9007199254740992, up to which a double holds every integer exactly. The
    // DTW value times ten is 9007199254740990, just inside. Both ends would fall before their
    // starts and are raised to them.
    QTest::newRow("largest times that are kept")
        << QByteArray(R"([{"text":" a","offsets":{"from":9007199254740992,"to":9007199254740992}},
                          {"text":" b","offsets":{"from":0,"to":1},"t_dtw":900719925474099}])")
        << qint64(9007199254740992) << "a@9007199254740992-9007199254740992~- b@9007199254740990-9007199254740990~-";
}

void TestWhisperJson::tokensToWords() {
    QFETCH(QByteArray, tokens);
    QFETCH(qint64, segmentEnd);
    QFETCH(QString, expected);
    // The array is parsed here directly, so a typing error in a row shows up as a parse exception
    // and not as a wrong word list.
    QCOMPARE(describe(whisperTokensToWords(nlohmann::ordered_json::parse(tokens.toStdString()), segmentEnd)), expected);
}

void TestWhisperJson::readsSegments() {
    // Five entries: one with words, a string that is no object, one with only a special token, one
    // with blank text, and one without an end or tokens.
    const QByteArray json = R"({
        "result": {"language": "id"},
        "transcription": [
            {"offsets": {"from": 500, "to": 2000}, "text": " Halo semua",
             "tokens": [{"text": "[_BEG_]", "offsets": {"from": 500, "to": 500}},
                        {"text": " Halo", "offsets": {"from": 300, "to": 900}, "p": 0.8},
                        {"text": " semua", "offsets": {"from": 900, "to": 1800}, "p": 0.6}]},
            "not a segment",
            {"offsets": {"from": 2000, "to": 3000}, "text": "  ab cd  ",
             "tokens": [{"text": "[_TT_100]", "offsets": {"from": 2000, "to": 2000}}]},
            {"offsets": {"from": 3000, "to": 4000}, "text": "   ", "tokens": []},
            {"offsets": {"from": 4000}, "text": "no end"}
        ]})";
    const Transcript transcript = parseWhisperJson(json);
    QCOMPARE(transcript.source, TranscriptSource::whisper);
    QCOMPARE(transcript.language, std::optional<QString>(QStringLiteral("id")));
    // The string and the blank segment are dropped, so the indexes below count only the three that
    // are kept.
    QCOMPARE(transcript.segments.size(), std::size_t(3));
    // The segment starts at its first word when that is earlier than its own start.
    QCOMPARE(transcript.segments[0].startMs, 300);
    QCOMPARE(transcript.segments[0].endMs, 2000);
    // The first word keeps its 300, though the segment's own offset says 500; it is not moved up
    // to fit.
    QCOMPARE(describe(transcript.segments[0].words), QStringLiteral("Halo@300-900~0.80 semua@900-1800~0.60"));
    // Only special tokens: the trimmed text is spread over the segment.
    QCOMPARE(transcript.segments[1].startMs, 2000);
    // With no word tokens the 1000 ms are shared evenly by the two words, 500 each, and no
    // confidence is made up.
    QCOMPARE(describe(transcript.segments[1].words), QStringLiteral("ab@2000-2500~- cd@2500-3000~-"));
    // A missing end is the start.
    QCOMPARE(transcript.segments[2].startMs, 4000);
    QCOMPARE(transcript.segments[2].endMs, 4000);

    // Without a "result" the language stays unset, and an empty transcription is a valid, empty
    // transcript.
    const Transcript bare = parseWhisperJson(R"({"transcription": []})");
    QVERIFY(!bare.language.has_value());
    QVERIFY(bare.segments.empty());
    // A missing "transcription" counts as an empty one and is not an error.
    QVERIFY(parseWhisperJson("{}").segments.empty());
}

void TestWhisperJson::keepsCharactersSplitOverTokens() {
    // "नमस्ते" and "你好" split in the middle of their UTF-8 bytes, as whisper's byte-level tokens do.
    const QByteArray hindi = QStringLiteral("नमस्ते").toUtf8();
    const QByteArray chinese = QStringLiteral("你好").toUtf8();
    QByteArray json = R"({"transcription":[{"offsets":{"from":0,"to":1000},"tokens":[)";
    // Each half on its own is invalid UTF-8, so the document as a whole is too. The reader must
    // accept that and join the bytes before decoding; decoding token by token would leave
    // replacement characters in the word.
    json += R"({"text":" )" + hindi.left(4) + R"(","offsets":{"from":0,"to":200}},)";
    json += R"({"text":")" + hindi.mid(4) + R"(","offsets":{"from":200,"to":400}},)";
    json += R"({"text":" )" + chinese.left(2) + R"(","offsets":{"from":400,"to":600}},)";
    json += R"({"text":")" + chinese.mid(2) + R"(","offsets":{"from":600,"to":800}}]}]})";
    const Transcript transcript = parseWhisperJson(json);
    QCOMPARE(transcript.segments.size(), std::size_t(1));
    QCOMPARE(describe(transcript.segments[0].words),
             QStringLiteral("नमस्ते@0-400~- 你好@400-800~-"));
}

void TestWhisperJson::toleratesRawControlCharacters() {
    // An ordinary literal, not a raw one, so that "\t" puts a real tab byte into the JSON string,
    // where the JSON standard demands an escape.
    const Transcript transcript =
        parseWhisperJson("{\"transcription\":[{\"offsets\":{\"from\":0,\"to\":100},\"text\":\"a\tb\",\"tokens\":[]}]}");
    QCOMPARE(transcript.segments.size(), std::size_t(1));
    // The tab separates two words, and text() joins them with a space.
    QCOMPARE(transcript.segments[0].text(), QStringLiteral("a b"));
}

void TestWhisperJson::refusesMalformedOutput_data() {
    QTest::addColumn<QByteArray>("json");
    // True where the parser itself gives up and has something to tell; false where the JSON is
    // valid but its top level is not an object.
    QTest::addColumn<bool>("hasDetail");
    QTest::newRow("not json") << QByteArray("whisper crashed") << true;
    QTest::newRow("truncated") << QByteArray(R"({"transcription":[{"offsets":)") << true;
    QTest::newRow("empty file") << QByteArray() << true;
    // Valid as JSON text, but too large for a double, so it is refused while parsing, before the
    // time check can see it.
    QTest::newRow("number out of range") << QByteArray(R"({"transcription":[{"offsets":{"from":1e400}}]})") << true;
    QTest::newRow("array at top") << QByteArray("[]") << false;
    QTest::newRow("number at top") << QByteArray("42") << false;
}

void TestWhisperJson::refusesMalformedOutput() {
    QFETCH(QByteArray, json);
    QFETCH(bool, hasDetail);
    try {
        parseWhisperJson(json);
        // Reached only when nothing was thrown. An exception of another type is not caught below
        // and fails the test as well.
        QFAIL("malformed output was accepted");
    } catch (const ProcessFailure& failure) {
        // The short message is the same in every case; only the detail differs.
        QCOMPARE(failure.message(), QStringLiteral("Output whisper tidak valid"));
        QCOMPARE(failure.detail().has_value(), hasDetail);
    }
}

void TestWhisperJson::refusesOutOfRangeTimes_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    // Wraps an offsets object in an otherwise valid segment, so the time is the only thing to
    // refuse.
    const auto segment = [](const char* offsets) {
        return QByteArray(R"({"transcription":[{"offsets":)") + offsets + R"(,"text":"x","tokens":[]}]})";
    };
    // Puts the given fields into a token of a segment with valid times, so a refusal can come only
    // from the token. The text is there because tokens without one are skipped.
    const auto token = [](const char* fields) {
        return QByteArray(R"({"transcription":[{"offsets":{"from":0,"to":10},"tokens":[{"text":" a",)") + fields + "}]}]}";
    };
    QTest::newRow("segment from 1e19") << segment(R"({"from":1e19,"to":10})") << "from";
    QTest::newRow("segment to -1e19") << segment(R"({"from":0,"to":-1e19})") << "to";
    // This is 2^64 - 1. Converted to a signed 64-bit integer it would turn into -1 and pass for a
    // small time, so the range has to be checked before converting.
    QTest::newRow("segment from beyond 64 bits, unsigned")
        << segment(R"({"from":18446744073709551615,"to":10})") << "from";
    // Fits 64 bits, but lies far above the 2^53 limit that is kept.
    QTest::newRow("segment from largest 64-bit integer") << segment(R"({"from":9223372036854775807})") << "from";
    QTest::newRow("segment to most negative 64-bit integer")
        << segment(R"({"from":0,"to":-9223372036854775808})") << "to";
    QTest::newRow("token from 1e19") << token(R"("offsets":{"from":1e19,"to":10})") << "from";
    QTest::newRow("token to 1e300") << token(R"("offsets":{"from":0,"to":1e300})") << "to";
    // 1e18 still fits a signed 64-bit integer, ten times that does not: the check has to happen
    // before the conversion from hundredths to milliseconds.
    QTest::newRow("dtw that overflows once in ms") << token(R"("t_dtw":1e18)") << "t_dtw";
    QTest::newRow("dtw largest 64-bit integer") << token(R"("t_dtw":9223372036854775807)") << "t_dtw";
    // Times ten this is 9007199254741000, 8 above the limit; one hundredth less is the value
    // tokensToWords expects to be kept.
    QTest::newRow("dtw just beyond the kept range") << token(R"("t_dtw":900719925474100)") << "t_dtw";
}

void TestWhisperJson::refusesOutOfRangeTimes() {
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    try {
        parseWhisperJson(json);
        QFAIL("an out-of-range time was accepted");
    } catch (const ProcessFailure& failure) {
        QCOMPARE(failure.message(), QStringLiteral("Output whisper tidak valid"));
        // The detail names the offending key, which shows that the intended field was refused and
        // not another one.
        QCOMPARE(failure.detail(), std::optional<QString>(QStringLiteral("\"%1\" is out of range").arg(key)));
    }
}

void TestWhisperJson::refusesWrongTypes_data() {
    QTest::addColumn<QByteArray>("json");
    // "result" is checked although the transcription beside it is fine; a wrong type is not
    // treated like a missing key.
    QTest::newRow("result not an object") << QByteArray(R"({"result":[],"transcription":[]})");
    QTest::newRow("transcription not an array") << QByteArray(R"({"transcription":{}})");
    QTest::newRow("tokens not an array") << QByteArray(R"({"transcription":[{"tokens":"x"}]})");
    QTest::newRow("time not a number")
        << QByteArray(R"({"transcription":[{"offsets":{"from":"0","to":10},"tokens":[]}]})");
    // A boolean must not be taken for 1, even though JSON libraries may convert it.
    QTest::newRow("token time not a number")
        << QByteArray(R"({"transcription":[{"tokens":[{"text":" a","offsets":{"from":true}}]}]})");
    QTest::newRow("token text not a text") << QByteArray(R"({"transcription":[{"tokens":[{"text":5}]}]})");
    QTest::newRow("probability not a number") << QByteArray(R"({"transcription":[{"tokens":[{"text":" a","p":"high"}]}]})");
}

void TestWhisperJson::refusesWrongTypes() {
    QFETCH(QByteArray, json);
    // These documents parse, so the error is the type error and not the ProcessFailure of the
    // tests above.
    QVERIFY_THROWS_EXCEPTION(FormatError, parseWhisperJson(json));
}

CUTLOOM_TEST_MAIN(TestWhisperJson)
#include "tst_whisper_json.moc"
