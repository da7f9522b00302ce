// Subtitle files: SRT and WebVTT reading (a table of well-formed and malformed files, each read or
// refused clearly), text cleaning, inline WebVTT timestamps, and the three export formats with a
// round trip.

#include "app/captions/subtitle_files.h"
#include "app/core/app_failure.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

namespace {

// "[start-end] word@s-e word@s-e | [start-end] ..." — every time and text of the segments.
QString describe(const std::vector<TranscriptSegment>& segments) {
    QStringList parts;
    for (const TranscriptSegment& segment : segments) {
        QStringList words;
        for (const Word& word : segment.words) {
            // Confidence is not part of the string, so a wrong one would go unseen here;
            // readsFiles checks it on its own.
            words.append(QStringLiteral("%1@%2-%3").arg(word.text).arg(word.startMs).arg(word.endMs));
        }
        parts.append(QStringLiteral("[%1-%2] %3").arg(segment.startMs).arg(segment.endMs).arg(words.join(QLatin1Char(' '))));
    }
    return parts.join(QStringLiteral(" | "));
}

// The language stays unset. The segments are taken by value and moved in, so a test can pass a
// braced list and keep no second copy.
Transcript transcriptOf(std::vector<TranscriptSegment> segments) {
    Transcript transcript;
    transcript.source = TranscriptSource::whisper;
    transcript.segments = std::move(segments);
    return transcript;
}

}  // namespace

// Qt Test calls the private slots in the order of declaration. A slot whose name ends in _data
// fills a table, and the slot of the same name without the ending then runs once per row. The
// class has no fields, so no test depends on what another left behind.
class TestSubtitleFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsFiles_data();
    void readsFiles();
    void refusesFilesWithoutSubtitles_data();
    void refusesFilesWithoutSubtitles();
    void keepsSourceAndLanguage();
    void cueReaderIsLazyAndKeepsLinesUntrimmed();
    void cleansText_data();
    void cleansText();
    void readsInlineTimestamps_data();
    void readsInlineTimestamps();
    void exportsExactText();
    void exportsEmptyTranscript();
    void formatsSubtitleTime_data();
    void formatsSubtitleTime();
    void srtRoundTrip();
    void vttRoundTrip();
    void vttRoundTripKeepsRepeatedLines();
};

// The expected column is in the form that describe() writes, so one string comparison covers the
// number of segments, their times, and the text and times of the words.
void TestSubtitleFiles::readsFiles_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // A cue's span is shared among its words by their letters, with spaces not counted. "Good day"
    // has 4 + 3 letters over 1000 ms, so the first word gets 4/7, or 571 ms, and ends at 3071. The
    // last word ends exactly at the cue's end.
    QTest::newRow("srt with numbers")
        << "a.srt"
        << "1\n00:00:01,000 --> 00:00:02,000\nHello there\n\n2\n00:00:02,500 --> 00:00:03,500\nGood day\n"
        << "[1000-2000] Hello@1000-1500 there@1500-2000 | [2500-3500] Good@2500-3071 day@3071-3500";
    QTest::newRow("srt without cue numbers")
        << "a.srt" << "00:00:01,000 --> 00:00:02,000\nab\n\n00:00:03,000 --> 00:00:04,000\ncd\n"
        << "[1000-2000] ab@1000-2000 | [3000-4000] cd@3000-4000";
    // Both text lines of the first cue go into one segment, and their words share its span: ab and
    // cd get 500 ms each.
    QTest::newRow("crlf line ends")
        << "a.srt" << "1\r\n00:00:01,000 --> 00:00:02,000\r\nab\r\ncd\r\n\r\n2\r\n00:00:05,000 --> 00:00:06,000\r\nef\r\n"
        << "[1000-2000] ab@1000-1500 cd@1500-2000 | [5000-6000] ef@5000-6000";
    QTest::newRow("old mac line ends")
        << "a.srt" << "1\r00:00:01,000 --> 00:00:02,000\rab\r\r2\r00:00:05,000 --> 00:00:06,000\ref\r"
        << "[1000-2000] ab@1000-2000 | [5000-6000] ef@5000-6000";
    // Fraction digits are read as a decimal fraction, not as a count of milliseconds: .5 is 500 ms
    // and ,25 is 250 ms.
    QTest::newRow("no hours, mixed separators, short fractions")
        << "a.srt" << "00:01.5 --> 00:02,25\nab\n" << "[1500-2250] ab@1500-2250";
    QTest::newRow("point as separator in srt")
        << "a.srt" << "1\n01:00:00.000 --> 01:00:01.000\nab\n" << "[3600000-3601000] ab@3600000-3601000";
    // A number directly above a timing line belongs to the next cue even without a blank line.
    // Otherwise the first segment would read "Hello 2".
    QTest::newRow("cues without blank line between them")
        << "a.srt" << "1\n00:00:01,000 --> 00:00:02,000\nHello\n2\n00:00:02,000 --> 00:00:03,000\nWorld\n"
        << "[1000-2000] Hello@1000-2000 | [2000-3000] World@2000-3000";
    QTest::newRow("byte-order mark before srt")
        << "a.srt" << "\uFEFF1\n00:00:01,000 --> 00:00:02,000\nab\n" << "[1000-2000] ab@1000-2000";
    // The lengths are taken after cleaning: 5 + 3 + 1 + 4 = 13 letters over 1300 ms, so 100 ms a
    // letter. The entity counts as the one character it stands for; counted as written, its five
    // characters would shift every later time.
    QTest::newRow("tags and entities, span shared by length")
        << "a.srt" << "1\n00:00:00,000 --> 00:00:01,300\nHello <i>big</i> &amp; <b>bold</b>\n"
        << "[0-1300] Hello@0-500 big@500-800 &@800-900 bold@900-1300";
    QTest::newRow("one and three letters")
        << "a.srt" << "1\n00:00:00,000 --> 00:00:01,000\na bcd\n" << "[0-1000] a@0-250 bcd@250-1000";
    // Neither cue is shortened to make room for the other, so segments may overlap and a start may
    // come before the previous end.
    QTest::newRow("overlapping cues are both kept")
        << "a.srt" << "1\n00:00:01,000 --> 00:00:03,000\nab\n\n2\n00:00:02,000 --> 00:00:04,000\ncd\n"
        << "[1000-3000] ab@1000-3000 | [2000-4000] cd@2000-4000";
    // Three kinds of cue leave no segment: an end before the start, an end equal to the start, and
    // text that is empty once its tags are gone. They are skipped without giving up the rest of
    // the file.
    QTest::newRow("reversed and empty cues are skipped")
        << "a.srt"
        << "1\n00:00:05,000 --> 00:00:04,000\nback\n\n2\n00:00:05,000 --> 00:00:05,000\nzero\n\n3\n"
           "00:00:06,000 --> 00:00:07,000\n<i></i>\n\n4\n00:00:08,000 --> 00:00:09,000\nok\n"
        << "[8000-9000] ok@8000-9000";
    // Here the line of spaces is followed by more text, so it does not end the cue and cd stays in
    // the same segment. The next row has the opposite case, where a cue number and a timing line
    // follow.
    QTest::newRow("line of spaces inside a cue's text")
        << "a.srt" << "1\n00:00:00,000 --> 00:00:01,000\nab\n   \ncd\n\n2\n00:00:02,000 --> 00:00:03,000\nef\n"
        << "[0-1000] ab@0-500 cd@500-1000 | [2000-3000] ef@2000-3000";
    QTest::newRow("line of spaces before the next cue number ends the cue")
        << "a.srt" << "1\n00:00:00,000 --> 00:00:01,000\nab\n  \n2\n00:00:02,000 --> 00:00:03,000\nef\n"
        << "[0-1000] ab@0-1000 | [2000-3000] ef@2000-3000";
    QTest::newRow("text before any timing line is ignored")
        << "a.srt" << "garbage\nmore garbage\n\n1\n00:00:00,000 --> 00:00:01,000\nab\n" << "[0-1000] ab@0-1000";

    // The header lines, the note and the settings after the end time must not reach the text. The
    // line "intro" stands directly above the timing line, so it is a cue's name and is dropped as
    // well.
    QTest::newRow("vtt with header, note and cue settings")
        << "a.vtt"
        << "WEBVTT\nKind: captions\nLanguage: en\n\nNOTE a comment\nover two lines\n\nintro\n"
           "00:00:01.000 --> 00:00:02.000 align:start position:10%\nab\n"
        << "[1000-2000] ab@1000-2000";
    // The content decides over the file name, even with a byte-order mark and spaces before the
    // header. The second cue lasts only 10 ms and leaves no segment.
    QTest::newRow("byte-order mark and WEBVTT in a file named srt is read as vtt")
        << "a.srt" << "\uFEFF  WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nab\n\n00:00:02.000 --> 00:00:02.010\ncd\n"
        << "[1000-2000] ab@1000-2000";
    // Words that remain after a repeated line is dropped share the whole span of their cue. In the
    // third cue "second line" has 6 + 4 letters over 990 ms, so "second" gets 594 ms and ends at
    // 1604. Times are rounded to the nearest millisecond: 5/9 of 1000 gives 556.
    QTest::newRow("rolling captions drop the repeated line, a 10 ms cue adds nothing")
        << "a.vtt"
        << "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nfirst line\n\n00:00:01.000 --> 00:00:01.010\nfirst line\n\n"
           "00:00:01.010 --> 00:00:02.000\nfirst line\nsecond line\n\n00:00:02.000 --> 00:00:03.000\nsecond line\nthird\n"
        << "[0-1000] first@0-556 line@556-1000 | [1010-2000] second@1010-1604 line@1604-2000 | "
           "[2000-3000] third@2000-3000";
    // A timestamp ends the word before it and starts the one after it. The first word starts with
    // the cue at 500 and the last ends with it at 2000, so the letter counts play no part here.
    QTest::newRow("vtt inline timestamps")
        << "a.vtt" << "WEBVTT\n\n00:00:00.500 --> 00:00:02.000\none <00:00:01.000><c>two</c><00:00:01.500><c> three</c>\n"
        << "[500-2000] one@500-1000 two@1000-1500 three@1500-2000";
    QTest::newRow("plain vtt keeps a line said twice")
        << "a.vtt" << "WEBVTT\n\n00:00:01.000 --> 00:00:01.500\nYa.\n\n00:00:02.000 --> 00:00:02.500\nYa.\n"
        << "[1000-1500] Ya.@1000-1500 | [2000-2500] Ya.@2000-2500";
    // A repeated cue and a cue of two lines are not enough to make a file rolling, because the
    // two-line cue does not begin with the line shown before it. The repeated "no" is therefore
    // kept. "yes" gets 3/5 of the last second.
    QTest::newRow("plain vtt with a two-line cue after a repeat keeps every line")
        << "a.vtt"
        << "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nno\n\n00:00:02.000 --> 00:00:03.000\nno\n\n"
           "00:00:03.000 --> 00:00:04.000\nyes\nok\n"
        << "[1000-2000] no@1000-2000 | [2000-3000] no@2000-3000 | [3000-4000] yes@3000-3600 ok@3600-4000";
    // The third cue begins with the line shown before it and adds a new one, which marks the file
    // as rolling. The second cue then loses its repeat too, although it comes earlier, so the
    // choice has to be made over the whole file before any line is dropped.
    QTest::newRow("rolling captions without inline times drop repeats in every cue")
        << "a.vtt"
        << "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nYa.\n\n00:00:01.000 --> 00:00:02.000\nYa.\n\n"
           "00:00:02.000 --> 00:00:03.000\nYa.\nwe go\n"
        << "[0-1000] Ya.@0-1000 | [2000-3000] we@2000-2500 go@2500-3000";
    // The only inline time is in the last cue, yet the repeat in the second cue is dropped.
    // Without that time both lines would stay, as in the plain file above that says "Ya." twice.
    QTest::newRow("inline times anywhere make the whole file rolling")
        << "a.vtt"
        << "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nYa.\n\n00:00:01.000 --> 00:00:02.000\nYa.\n\n"
           "00:00:02.000 --> 00:00:03.000\nhi <00:00:02.500>there\n"
        << "[0-1000] Ya.@0-1000 | [2000-3000] hi@2000-2500 there@2500-3000";
    // Lines are compared without their timestamps and tags; compared as written, "hi
    // <00:00:00.500>there" and "hi there" would differ and the repeat would stay. "next" then
    // takes the whole second cue.
    QTest::newRow("vtt timed line and its plain repeat")
        << "a.vtt"
        << "WEBVTT\n\n00:00:00.000 --> 00:00:01.000\nhi <00:00:00.500>there\n\n00:00:01.000 --> 00:00:02.000\nhi there\nnext\n"
        << "[0-1000] hi@0-500 there@500-1000 | [1000-2000] next@1000-2000";
    // The writer goes past two hour digits from 100 hours on; the reader follows it.
    QTest::newRow("cues past 99:59:59")
        << "a.srt" << "1\n99:59:59,000 --> 100:00:01,000\nLong\n\n2\n123:04:05,678 --> 123:04:06,000\nLater\n"
        << "[359999000-360001000] Long@359999000-360001000 | [443045678-443046000] Later@443045678-443046000";
    // Times inside the text must accept three hour digits just as timing lines do: 100 hours are
    // 360000000 ms, and the inline time adds 500.
    QTest::newRow("vtt past 99 hours with inline times")
        << "a.vtt" << "WEBVTT\n\n100:00:00.000 --> 100:00:01.000\nhi <100:00:00.500>there\n"
        << "[360000000-360001000] hi@360000000-360000500 there@360000500-360001000";
    // Ten hour digits are beyond what a time holds: that cue is no cue, never one read from the
    // middle of its digits.
    QTest::newRow("hours of ten digits")
        << "a.srt" << "1\n1234567890:00:00,000 --> 1234567890:00:01,000\nNo\n\n2\n00:00:01,000 --> 00:00:02,000\nYes\n"
        << "[1000-2000] Yes@1000-2000";
}

void TestSubtitleFiles::readsFiles() {
    QFETCH(QString, fileName);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const Transcript transcript = parseSubtitles(text, fileName);
    QCOMPARE(describe(transcript.segments), expected);
    // Subtitle files carry no confidence, so it must stay unset rather than become a number such
    // as 0 or 1, which would look like a real score.
    for (const TranscriptSegment& segment : transcript.segments) {
        for (const Word& word : segment.words) {
            QVERIFY(!word.confidence.has_value());
        }
    }
}

// The rows fall into two groups: files with no readable timing line, and files whose cues are all
// skipped. The second group must be refused too, not returned as a transcript without segments.
void TestSubtitleFiles::refusesFilesWithoutSubtitles_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "a.srt" << "";
    QTest::newRow("only a byte-order mark") << "a.srt" << "\uFEFF";
    QTest::newRow("no timing line") << "a.srt" << "1\nHello\n\n2\nWorld\n";
    QTest::newRow("webvtt header only") << "a.vtt" << "WEBVTT\n\nNOTE nothing here\n";
    QTest::newRow("every cue reversed") << "a.srt" << "1\n00:00:02,000 --> 00:00:01,000\nab\n";
    QTest::newRow("every cue empty after cleaning") << "a.srt" << "1\n00:00:01,000 --> 00:00:02,000\n<b> </b>\n\n";
    // The times lack a fraction, and the reader requires one, so this is not a timing line.
    QTest::newRow("malformed timing") << "a.srt" << "1\n00:00:01 --> 00:00:02\nab\n";
    QTest::newRow("binary junk") << "a.srt" << QString::fromLatin1("\x01\x02\xff\xfe-->\x7f");
}

// QFAIL leaves the test when nothing is thrown, and an exception of an unrelated type is not
// caught here, so it fails the row as well. The message is compared word for word, so a change of
// wording must be made here too.
void TestSubtitleFiles::refusesFilesWithoutSubtitles() {
    QFETCH(QString, fileName);
    QFETCH(QString, text);
    try {
        parseSubtitles(text, fileName);
        QFAIL("a file without subtitles was accepted");
    } catch (const ValidationFailure& failure) {
        QCOMPARE(failure.message(), QStringLiteral("Berkas ini tidak berisi subtitle."));
    }
}

// Without further arguments the source is imported and the language unset; given ones are passed
// on unchanged. The language is not guessed from the text.
void TestSubtitleFiles::keepsSourceAndLanguage() {
    const QString srt = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\nab\n");
    const Transcript imported = parseSubtitles(srt, QStringLiteral("x.srt"));
    QCOMPARE(imported.source, TranscriptSource::imported);
    QVERIFY(!imported.language.has_value());
    const Transcript downloaded =
        parseSubtitles(srt, QStringLiteral("x.srt"), TranscriptSource::sourceSubtitle, QStringLiteral("id"));
    QCOMPARE(downloaded.source, TranscriptSource::sourceSubtitle);
    QCOMPARE(downloaded.language, std::optional<QString>(QStringLiteral("id")));
}

// The reader hands out one cue per call with its lines as written, spaces included; folding white
// space is left to cleanSubtitleText.
void TestSubtitleFiles::cueReaderIsLazyAndKeepsLinesUntrimmed() {
    SubtitleCueReader reader(QStringLiteral("00:00:01,000 --> 00:00:02,000\n  two spaces \n\n00:00:03,000 --> 00:00:04,000\nx\n"));
    const auto first = reader.next();
    QVERIFY(first.has_value());
    QCOMPARE(first->lines, QStringList{QStringLiteral("  two spaces ")});
    const auto second = reader.next();
    QVERIFY(second.has_value());
    QCOMPARE(second->startMs, 3000);
    QVERIFY(!reader.next().has_value());
    // Asking again after the end must give nothing again, so a caller may call next() once too
    // often without starting over.
    QVERIFY(!reader.next().has_value());
}

void TestSubtitleFiles::cleansText_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tags") << "<i>a</i> <font color=\"#fff\">b</font>" << "a b";
    QTest::newRow("voice span") << "<v Roger>Hi</v>" << "Hi";
    QTest::newRow("entities") << "a &amp; b &lt;c&gt;&nbsp;d" << "a & b <c> d";
    // Tags are removed before entities are decoded. In the other order the decoded <i> would be
    // taken for a tag and vanish.
    QTest::newRow("escaped tag stays text") << "&lt;i&gt;x" << "<i>x";
    QTest::newRow("named entities") << "&quot;caf&eacute;&quot; &copy; &hellip; &euro;" << QString::fromUtf8("\"café\" © … €");
    // Decimal and hexadecimal forms are both read. The last one lies above U+FFFF, so it has to
    // become two QChars, a surrogate pair.
    QTest::newRow("numeric entities") << "&#39;x&#x27; &#233;&#x1F600;" << QString::fromUtf8("'x' é\U0001F600");
    // The text is decoded in a single pass: &amp;lt; becomes &lt; and stops there. A second pass
    // would turn it into <.
    QTest::newRow("decoded once") << "&amp;lt;b&amp;gt;" << "&lt;b&gt;";
    // Zero, a lone surrogate and 1114112, one past the last code point 0x10FFFF, are not
    // characters. Each becomes the replacement character, so the letters around it stay apart.
    QTest::newRow("no character") << "a&#0;b&#xD800;c&#1114112;" << QString::fromUtf8("a\uFFFDb\uFFFDc\uFFFD");
    QTest::newRow("unknown names stay") << "&bogus; & &;" << "&bogus; & &;";
    QTest::newRow("white space folded") << "  a \t\n b  " << "a b";
    QTest::newRow("unclosed tag kept") << "a < b" << "a < b";
}

void TestSubtitleFiles::cleansText() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(cleanSubtitleText(input), expected);
}

void TestSubtitleFiles::readsInlineTimestamps_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("ms");
    // The values are wrapped in qint64 because Qt Test requires the type of a value to match its
    // column; a plain int would abort the test. The sum here is 1 x 60000 + 2500 = 62500.
    QTest::newRow("minutes") << "01:02.500" << qint64(62500);
    QTest::newRow("hours") << "1:00:00.000" << qint64(3600000);
    QTest::newRow("all fields") << "02:03:04.005" << qint64(7384005);
}

void TestSubtitleFiles::readsInlineTimestamps() {
    QFETCH(QString, text);
    QFETCH(qint64, ms);
    QCOMPARE(parseVttTimestamp(text), ms);
}

// The formats differ in small ways that the exact strings pin down: SRT numbers its cues and uses
// a comma, WebVTT has a header and a point, and both end every cue with a blank line, the last
// included. Plain text has one line per segment. Confidence is written in none of them.
void TestSubtitleFiles::exportsExactText() {
    const Transcript transcript = transcriptOf({
        {1000, 2500, {{1000, 1500, QStringLiteral("Halo"), 0.9}, {1500, 2500, QStringLiteral("semua"), std::nullopt}}},
        {3723456, 3724000, {{3723456, 3724000, QStringLiteral("lagi"), std::nullopt}}},
    });
    QCOMPARE(exportTranscript(transcript, TranscriptFormat::srt),
             QStringLiteral("1\n00:00:01,000 --> 00:00:02,500\nHalo semua\n\n"
                            "2\n01:02:03,456 --> 01:02:04,000\nlagi\n\n"));
    QCOMPARE(exportTranscript(transcript, TranscriptFormat::vtt),
             QStringLiteral("WEBVTT\n\n00:00:01.000 --> 00:00:02.500\nHalo semua\n\n"
                            "01:02:03.456 --> 01:02:04.000\nlagi\n\n"));
    QCOMPARE(exportTranscript(transcript, TranscriptFormat::txt), QStringLiteral("Halo semua\nlagi\n"));
}

// With no segments, SRT is an empty string, which the reader refuses as a file without subtitles.
// WebVTT keeps its header, and plain text still gets its closing newline.
void TestSubtitleFiles::exportsEmptyTranscript() {
    const Transcript empty = transcriptOf({});
    QCOMPARE(exportTranscript(empty, TranscriptFormat::srt), QString());
    QCOMPARE(exportTranscript(empty, TranscriptFormat::vtt), QStringLiteral("WEBVTT\n\n"));
    QCOMPARE(exportTranscript(empty, TranscriptFormat::txt), QStringLiteral("\n"));
}

void TestSubtitleFiles::formatsSubtitleTime_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << qint64(0) << "00:00:00,000";
    QTest::newRow("all fields") << qint64(3723456) << "01:02:03,456";
    // Two digits are the least for the hours, not the most: 360000000 ms gives 100, neither cut
    // nor wrapped.
    QTest::newRow("hundred hours") << qint64(360000000) << "100:00:00,000";
    QTest::newRow("negative written as zero") << qint64(-5) << "00:00:00,000";
}

void TestSubtitleFiles::formatsSubtitleTime() {
    QFETCH(qint64, ms);
    QFETCH(QString, expected);
    QCOMPARE(formatSubtitleTime(ms, QLatin1Char(',')), expected);
}

// SRT holds only the times of a cue, so the segments' times and text must come back, but not the
// original times of the words or their confidence.
void TestSubtitleFiles::srtRoundTrip() {
    const Transcript original = transcriptOf({
        {0, 1200, spreadWordsOverSpan(QStringLiteral("satu dua tiga"), 0, 1200)},
        {1500, 4000, {{1500, 1600, QStringLiteral("empat"), 0.5}, {3000, 4000, QStringLiteral("lima"), 0.7}}},
        {4000, 4500, {}},  // no text: not written as a readable cue
    });
    const Transcript read = parseSubtitles(exportTranscript(original, TranscriptFormat::srt), QStringLiteral("x.srt"));
    // Three segments went in, but the one without words does not come back. A wrong size ends the
    // test here, before the loop uses the indexes.
    QCOMPARE(read.segments.size(), std::size_t(2));
    for (std::size_t i = 0; i < 2; ++i) {
        QCOMPARE(read.segments[i].startMs, original.segments[i].startMs);
        QCOMPARE(read.segments[i].endMs, original.segments[i].endMs);
        QCOMPARE(read.segments[i].text(), original.segments[i].text());
    }
    // Word times are spread again by length.
    QCOMPARE(describe({read.segments[1]}), QStringLiteral("[1500-4000] empat@1500-2889 lima@2889-4000"));
}

// The last line begins with the word said before it, but on the same line as the new word. It is
// not a repeated line with a new one below, so the file must not be taken for rolling captions.
void TestSubtitleFiles::vttRoundTripKeepsRepeatedLines() {
    // A transcript in which the same short answer is given twice in a row, as people do.
    const Transcript original = transcriptOf({
        {0, 800, spreadWordsOverSpan(QStringLiteral("Sudah siap?"), 0, 800)},
        {1000, 1400, spreadWordsOverSpan(QStringLiteral("Ya."), 1000, 1400)},
        {1600, 2000, spreadWordsOverSpan(QStringLiteral("Ya."), 1600, 2000)},
        {2200, 3000, spreadWordsOverSpan(QStringLiteral("Ya. Mulai"), 2200, 3000)},
    });
    const Transcript read = parseSubtitles(exportTranscript(original, TranscriptFormat::vtt), QStringLiteral("x.vtt"));
    // The word times can be compared too, because the original's were made with
    // spreadWordsOverSpan, by the same letter rule the reader uses.
    QCOMPARE(describe(read.segments), describe(original.segments));
}

// The ampersand has to survive export and cleaning as a word of its own. Each of the three words
// in the second cue has one character, so each gets a third of the second.
void TestSubtitleFiles::vttRoundTrip() {
    const Transcript original = transcriptOf({
        {0, 1000, spreadWordsOverSpan(QStringLiteral("a b"), 0, 1000)},
        {1000, 2000, spreadWordsOverSpan(QStringLiteral("c & d"), 1000, 2000)},
    });
    const Transcript read = parseSubtitles(exportTranscript(original, TranscriptFormat::vtt), QStringLiteral("x.vtt"));
    QCOMPARE(describe(read.segments), describe(original.segments));
}

CUTLOOM_TEST_MAIN(TestSubtitleFiles)
#include "tst_subtitle_files.moc"
