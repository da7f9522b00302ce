// The clip-list text: what the reader makes of each kind of line (kind words in any case, clip numbers,
// range words and dashes, source references, fractions, comments, blank lines, CR LF, bad lines and
// numbers too long for 64 bits), the time reader and its three messages, the writer read back, and
// turning read lines into the segments of a draft in both merge modes.

#include "app/core/app_failure.h"
#include "app/l10n/localizations.h"
#include "app/projects/clip_list.h"
#include "tests/support/test_environment.h"

#include <QSet>

using namespace cutloom;

// Checks the clip-list reader, its writer and the step that turns read lines into segments, mostly
// as tables. Each _data slot fills rows of input and expected result, and the slot of the same
// name runs once per row. Parse results are compared whole, so a wrong line number, source or
// message fails a row just as a wrong time does. Expected messages come from the Indonesian texts,
// the language that cleanup puts back after each run, so a test that switches language must not
// rely on resetting it itself.
Q_DECLARE_METATYPE(cutloom::ClipListParse)

namespace cutloom {
// Readable failures of QCOMPARE on a parse.
char* toString(const ClipListParse& parse) {
    // QCOMPARE finds this overload by argument-dependent lookup, which is why it sits in the
    // namespace of ClipListParse. Entries come first, then errors, joined into one line.
    QStringList parts;
    for (const ClipListEntry& e : parse.entries) {
        parts << QStringLiteral("entry(line %1, %2, %3-%4, \"%5\", source %6)")
                     .arg(e.line)
                     .arg(e.type == SegmentType::hook ? QStringLiteral("hook") : QStringLiteral("clip"))
                     .arg(e.startMs)
                     .arg(e.endMs)
                     .arg(e.label)
                     .arg(e.sourceNumber ? QString::number(*e.sourceNumber) : QStringLiteral("none"));
    }
    for (const ClipListError& e : parse.errors) {
        parts << QStringLiteral("error(line %1, \"%2\")").arg(e.line).arg(e.message);
    }
    // The joined text is a temporary, so its bytes are copied to the heap. QtTest frees the result
    // with delete[], which matches what qstrdup allocates.
    return qstrdup(parts.join(QStringLiteral("; ")).toUtf8().constData());
}
}  // namespace cutloom

namespace {

// Expected messages are taken from the localizations and not typed out, so the rows check which
// message is chosen and with which arguments, and survive a rewording.
AppLocalizationsPtr indonesian() { return lookupAppLocalizations(QStringLiteral("id")); }

// Builds an expected entry by position: line, type, start, end, label, source. Times are
// milliseconds and lines count from 1. Leaving out the source means the line named none, which
// differs from naming source 1.
ClipListEntry hook(int line, qint64 start, qint64 end, const QString& label = {},
                   std::optional<qint64> source = std::nullopt) {
    return {line, SegmentType::hook, start, end, label, source};
}
ClipListEntry clip(int line, qint64 start, qint64 end, const QString& label = {},
                   std::optional<qint64> source = std::nullopt) {
    return {line, SegmentType::clip, start, end, label, source};
}
// A parse where every line was read: the error list is empty, so an unexpected error fails the
// comparison too.
ClipListParse entries(std::vector<ClipListEntry> list) { return {std::move(list), {}}; }
// A parse with one refused line and no entries.
ClipListParse error(int line, const QString& message) { return {{}, {{line, message}}}; }

// Makes an existing segment one second long for the buildSegments tests. The id carries the source
// in its first letter, so a row can be written as a plain list of ids.
ReelSegment segment(const QString& id, qint64 startMs) {
    ReelSegment s;
    s.id = id;
    s.assetId = id.left(1);  // "A1" is a segment of source "A"
    s.type = SegmentType::clip;
    s.startMs = startMs;
    s.endMs = startMs + 1000;
    s.label = QStringLiteral("old ") + id;
    // The crop and multicam values differ on purpose from the 0.5 and false that buildSegments
    // expects of new segments, so settings carried over from an old segment would show.
    s.cropX = 0.2;
    s.multicam = true;
    return s;
}

}  // namespace

class ClipListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this after every test and every data row, even when a check failed and left the
    // test early. Without it the English set by messagesFollowTheCurrentLanguage would reach later
    // tests.
    void cleanup() { setDefaultLocalizations(indonesian()); }

    void parseLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ClipListParse>("expected");
        const auto l10n = indonesian();
        // The general refusal, expected where a line does not have the shape of a clip-list line
        // at all. Lines of the right shape with bad values get a more specific message.
        const QString notUnderstood = l10n->formatNotRecognizedExample();

        QTest::newRow("hook with a label") << "Hook 0:05 - 0:12 Opening" << entries({hook(1, 5'000, 12'000, "Opening")});
        // The number after the kind word is dropped: the expected entry has no place for it.
        // 1:02.5 is 62 s plus five tenths, so 62'500.
        QTest::newRow("upper case, clip number with a bracket, en dash")
            << QString::fromUtf8("CLIP 2) 1:02.5 \u2013 1:30") << entries({clip(1, 62'500, 90'000)});
        QTest::newRow("em dash, hook in mixed case")
            << QString::fromUtf8("hOoK 1\u20142 x") << entries({hook(1, 1'000, 2'000, "x")});
        // A fraction is read by its digits' places: ",25" is 250 ms, giving 20'250. The colon
        // after @2 belongs to the source reference and not to the time.
        QTest::newRow("potong, source with a colon, sampai, comma fraction")
            << "potong @2: 10 sampai 20,25" << entries({clip(1, 10'000, 20'250, {}, 2)});
        // A colon may also end a clip number, as in the "Clip #3:" row. Taking "1:" that way here
        // would make the start 30 s instead of 90 s.
        QTest::newRow("1:30 is a time, not a clip number")
            << "Clip 1:30 - 2:00" << entries({clip(1, 90'000, 120'000)});
        // Taking 10 as the clip number would leave only 20, which is no range.
        QTest::newRow("10 is a time, not a clip number") << "Clip 10 - 20" << entries({clip(1, 10'000, 20'000)});
        QTest::newRow("clip number with # and colon, to")
            << "Clip #3: 5 to 9 x" << entries({clip(1, 5'000, 9'000, "x")});
        QTest::newRow("klip and s/d in upper case") << "KLIP 1:00 S/D 1:20" << entries({clip(1, 60'000, 80'000)});
        // A line without a kind word becomes a clip.
        QTest::newRow("ke without a kind word") << "1:00 ke 1:20" << entries({clip(1, 60'000, 80'000)});
        // The first dash only separates the kind word; the second one is the range dash.
        QTest::newRow("separator after the kind word") << "Hook - 3 - 4" << entries({hook(1, 3'000, 4'000)});
        // Only the white space around the label goes. The dash inside it must not be taken for
        // another range.
        QTest::newRow("label keeps its inner dashes")
            << "  Clip 1 00:05 -00:06   part - two  " << entries({clip(1, 5'000, 6'000, "part - two")});
        QTest::newRow("tabs and no-break spaces are white space")
            << QString::fromUtf8("\tHook\u00a01\u00a0-\u00a02") << entries({hook(1, 1'000, 2'000)});
        // Three lines numbered 1 to 3. The last end is 3 min 30.250 s, so 210'250, and only that
        // line carries a source.
        QTest::newRow("the workspace's sample")
            << "Hook 05:00 - 05:05\nClip 1 01:12 - 01:40\nClip 2 @2 03:02 - 03:30.250"
            << entries({hook(1, 300'000, 305'000), clip(2, 72'000, 100'000), clip(3, 182'000, 210'250, {}, 2)});
        // Without an hours part minutes have no upper limit: 75 times 60'000 is 4'500'000.
        QTest::newRow("minutes over 59 without hours") << "75:00 - 76:00" << entries({clip(1, 4'500'000, 4'560'000)});
        QTest::newRow("hours") << "Hook 1:02:05.250 - 1:02:06" << entries({hook(1, 3'725'250, 3'726'000)});
        // Taking all of "12" as the source would leave no start before the dash. The reader gives
        // back the 2, so this is source 1 from 2 s to 3 s.
        QTest::newRow("digits after @ give up the last one to the start")
            << "@12-3" << entries({clip(1, 2'000, 3'000, {}, 1)});
        // The reader does not know how many sources there are, so it accepts 3. The upper limit is
        // checked in buildSegmentsFromClipList; see buildSegmentsRefusesUnknownSource.
        QTest::newRow("source beyond the list still reads") << "@3 1 - 2" << entries({clip(1, 1'000, 2'000, {}, 3)});

        QTest::newRow("source 0") << "@0 1 - 2" << error(1, l10n->sourceNumbersStart1());
        // Both the source and the start are wrong here. One line yields one error, and the source
        // is checked first.
        QTest::newRow("source 0 is reported before a bad time") << "@0 1:75 - 2" << error(1, l10n->sourceNumbersStart1());
        QTest::newRow("seconds of 60 or more") << "1:75 - 2:00" << error(1, l10n->secondsMustBeUnder60("1:75"));
        QTest::newRow("minutes of 60 or more after hours")
            << "1:60:00 - 1:61:00" << error(1, l10n->minutesMustBeUnder60("1:60:00"));
        // Both times are bad, but the message quotes only 1:75.
        QTest::newRow("the start is read before the end")
            << "1:75 - 1:99" << error(1, l10n->secondsMustBeUnder60("1:75"));
        QTest::newRow("bad end") << "1 - 1:99" << error(1, l10n->secondsMustBeUnder60("1:99"));
        // The end must be strictly later, so a segment of zero length is refused as well.
        QTest::newRow("end equal to the start") << "10 - 10" << error(1, l10n->endMustAfterStart());
        QTest::newRow("no range") << "Hook 0:05" << error(1, notUnderstood);
        QTest::newRow("words") << "hello world" << error(1, notUnderstood);
        QTest::newRow("kind word glued to more letters") << "Hooky 1 - 2" << error(1, notUnderstood);
        // Three fraction digits are the most a time can have, since it is kept in whole
        // milliseconds.
        QTest::newRow("four fraction digits") << "1.2345 - 2" << error(1, notUnderstood);
        // U+0661 and U+0662 are the Arabic-Indic digits one and two. Unicode counts them as
        // digits, so a digit test that is not limited to ASCII would let them through.
        QTest::newRow("digits other than ASCII") << QString::fromUtf8("Hook \u0661 - \u0662") << error(1, notUnderstood);
        // A source number too long for 64 bits gets the general message, while a time of the same
        // length, in the next row, gets the message that quotes it.
        QTest::newRow("20-digit source number")
            << "@99999999999999999999 1 - 2" << error(1, notUnderstood);
        QTest::newRow("20-digit time")
            << "99999999999999999999 - 99999999999999999999"
            << error(1, l10n->invalidTimeFormat("99999999999999999999"));

        // Text with nothing to read is not an error: both lists stay empty.
        QTest::newRow("empty text") << "" << ClipListParse{};
        QTest::newRow("only blanks and comments") << "  \n# a comment\n\t\n   # another\n" << ClipListParse{};
        QTest::newRow("a comment counts as a line")
            << "# first\nHook 0:12 - 0:05" << error(2, l10n->endMustAfterStart());
        QTest::newRow("a line of spaces counts as a line")
            << "   \nHook 1 - 2" << entries({hook(2, 1'000, 2'000)});
        QTest::newRow("CR LF ends lines") << "Hook 1 - 2 a\r\n\r\nClip 3 - 4 b\r\n"
                                          << entries({hook(1, 1'000, 2'000, "a"), clip(3, 3'000, 4'000, "b")});
        // A line ends at a line feed, with or without a carriage return before it. A carriage
        // return alone is ordinary label text.
        QTest::newRow("a lone carriage return stays in the label")
            << "Hook 1 - 2 a\rb" << entries({hook(1, 1'000, 2'000, "a\rb")});
        QTest::newRow("entries and errors, each in line order")
            << "Hook 1 - 2\nnonsense\n# c\nClip 5 - 4\nClip 5 - 6 end"
            << ClipListParse{{hook(1, 1'000, 2'000), clip(5, 5'000, 6'000, "end")},
                             {{2, notUnderstood}, {4, l10n->endMustAfterStart()}}};
    }
    void parseLines() {
        QFETCH(QString, text);
        QFETCH(ClipListParse, expected);
        QCOMPARE(parseClipList(text), expected);
    }

    // One line for each of three refusals, read while English is the default, shows that the
    // message texts follow the language set at the time of parsing.
    void messagesFollowTheCurrentLanguage() {
        const auto english = lookupAppLocalizations(QStringLiteral("en"));
        setDefaultLocalizations(english);
        const ClipListParse parse = parseClipList(QStringLiteral("x\n@0 1 - 2\n1:75 - 2"));
        QCOMPARE(parse, (ClipListParse{{},
                                       {{1, english->formatNotRecognizedExample()},
                                        {2, english->sourceNumbersStart1()},
                                        {3, english->secondsMustBeUnder60("1:75")}}}));
        // If both languages had the same text, the comparison above could pass with the wrong
        // language.
        QVERIFY(english->formatNotRecognizedExample() != indonesian()->formatNotRecognizedExample());
    }

    void parseClipTime_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");
        // A non-empty message also decides which branch parseClipTime takes. The -1 in those rows
        // is only a filler and is never compared.
        QTest::addColumn<QString>("message");  // of the refusal; empty when the text is a time
        const auto l10n = indonesian();
        QTest::newRow("plain seconds of any size") << "90" << qint64(90'000) << "";
        QTest::newRow("minutes and seconds") << "1:30" << qint64(90'000) << "";
        QTest::newRow("hours") << "1:02:05.250" << qint64(3'725'250) << "";
        // One digit is tenths, so ",5" is 500 ms. In the next row ".05" is 50 ms, because the
        // leading zero keeps its place.
        QTest::newRow("one fraction digit") << "0:05,5" << qint64(5'500) << "";
        QTest::newRow("two fraction digits") << "1.05" << qint64(1'050) << "";
        QTest::newRow("blanks around") << " 2:00 " << qint64(120'000) << "";
        QTest::newRow("seconds 60") << "1:60" << qint64(-1) << l10n->secondsMustBeUnder60("1:60");
        QTest::newRow("minutes 60 after an hour") << "1:60:00" << qint64(-1) << l10n->minutesMustBeUnder60("1:60:00");
        // The limit of 60 minutes starts with a non-zero hour: 0:60:00 is accepted as 3'600'000,
        // while 1:60:00 above is refused.
        QTest::newRow("minutes 60 after zero hours") << "0:60:00" << qint64(3'600'000) << "";
        QTest::newRow("letters, trimmed in the message") << " ab " << qint64(-1) << l10n->invalidTimeFormat("ab");
        QTest::newRow("four parts") << "1:2:3:4" << qint64(-1) << l10n->invalidTimeFormat("1:2:3:4");
        QTest::newRow("overflowing") << "99999999999999999999" << qint64(-1)
                                     << l10n->invalidTimeFormat("99999999999999999999");
        // Here the hours alone overflow. The whole text is quoted, not just the part that is too
        // long.
        QTest::newRow("overflowing hours") << "99999999999999999999:00:00" << qint64(-1)
                                           << l10n->invalidTimeFormat("99999999999999999999:00:00");
    }
    void parseClipTime() {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        QFETCH(QString, message);
        if (message.isEmpty()) {
            // The slot has the same name as the function under test, so the call needs the
            // namespace; unqualified it would find the slot.
            QCOMPARE(cutloom::parseClipTime(text), expected);
            return;
        }
        try {
            cutloom::parseClipTime(text);
            QFAIL("a refused time must raise");
        } catch (const ValidationFailure& failure) {
            QCOMPARE(failure.message(), message);
        }
    }

    void writerReadsBack() {
        auto seg = [](SegmentType type, qint64 start, qint64 end, const QString& label) {
            ReelSegment s;
            s.id = newId();
            s.assetId = QStringLiteral("A");
            s.type = type;
            s.startMs = start;
            s.endMs = end;
            s.label = label;
            return s;
        };
        // Picked to be hard to read back: an end with a single odd millisecond, a segment from 0
        // to 1, a label that looks like a range, and a label with an em dash.
        const std::vector<ReelSegment> segments{
            seg(SegmentType::hook, 5'000, 12'000, QStringLiteral("Opening")),
            seg(SegmentType::clip, 65'000, 70'001, {}),
            seg(SegmentType::hook, 0, 1, QStringLiteral("1 - 2 to 3")),
            seg(SegmentType::clip, 3'725'250, 3'730'000, QString::fromUtf8("Penutup \u2014 akhir")),
        };
        const QString text = formatClipList(segments);
        // Clips are numbered on their own, so the fourth segment is "Clip 2". The hour appears in
        // the one row that reaches it, and milliseconds are written with three digits.
        QCOMPARE(text, QString::fromUtf8("Hook 00:05.000 - 00:12.000 Opening\n"
                                         "Clip 1 01:05.000 - 01:10.001\n"
                                         "Hook 00:00.000 - 00:00.001 1 - 2 to 3\n"
                                         "Clip 2 1:02:05.250 - 1:02:10.000 Penutup \u2014 akhir"));
        const ClipListParse parse = parseClipList(text);
        QVERIFY(parse.errors.empty());
        QCOMPARE(parse.entries.size(), segments.size());
        for (std::size_t i = 0; i < segments.size(); ++i) {
            // One written line per segment, in order, so segment i is read from line i + 1.
            QCOMPARE(parse.entries[i].line, int(i) + 1);
            QCOMPARE(parse.entries[i].type, segments[i].type);
            QCOMPARE(parse.entries[i].startMs, segments[i].startMs);
            QCOMPARE(parse.entries[i].endMs, segments[i].endMs);
            QCOMPARE(parse.entries[i].label, segments[i].label);
            // The written text names no source, so a reader of it has to supply one, as
            // buildSegmentsFromClipList does with its default.
            QCOMPARE(parse.entries[i].sourceNumber, std::optional<qint64>());
        }
        QCOMPARE(formatClipList({}), QString());
    }

    // A line break inside a label would split the segment into two lines, the second of which
    // would be refused or misread. Each break, CR LF included, becomes one space.
    void writerKeepsOneLinePerSegment() {
        ReelSegment a;
        a.type = SegmentType::hook;
        a.startMs = 1'000;
        a.endMs = 2'000;
        a.label = QStringLiteral("two\r\nlines\nhere");
        ReelSegment b = a;
        b.type = SegmentType::clip;
        b.label.clear();
        const ClipListParse parse = parseClipList(formatClipList({a, b}));
        QCOMPARE(parse, entries({hook(1, 1'000, 2'000, "two lines here"), clip(2, 1'000, 2'000)}));
    }

    void buildSegments_data() {
        QTest::addColumn<QStringList>("existing");  // segment ids; the first letter is the source
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("replace");
        // Kept segments by id, new ones as "new:<source>:<start s>".
        QTest::addColumn<QStringList>("expected");
        const QStringList aba{"A1", "B1", "A2"};
        // Neither line names a source, so both mean the default, A. A1 and A2 go, and the new
        // segments stand where A1 was, ahead of B1.
        QTest::newRow("replace takes the place of the first removed")
            << aba << "Hook 1 - 2\nClip 3 - 4" << true << QStringList{"new:A:1", "new:A:3", "B1"};
        QTest::newRow("replace with nothing removed appends")
            << QStringList{"B1", "B2"} << "1 - 2\n3 - 4" << true << QStringList{"B1", "B2", "new:A:1", "new:A:3"};
        // Removed are C1, which the line names, and A1, the default. A1 came first, so the new
        // segment takes its place before B1.
        QTest::newRow("replace removes the default source even when no line uses it")
            << QStringList{"A1", "B1", "C1"} << "@3 1 - 2" << true << QStringList{"new:C:1", "B1"};
        // The first removed segment is C1 at the second place, so both new ones go there in line
        // order, after B1.
        QTest::newRow("replace removes every source a line names")
            << QStringList{"B1", "C1", "A1", "C2"} << "@3 5 - 6\n@1 7 - 8" << true
            << QStringList{"B1", "new:C:5", "new:A:7"};
        QTest::newRow("append keeps everything")
            << aba << "1 - 2\n@2 3 - 4" << false << QStringList{"A1", "B1", "A2", "new:A:1", "new:B:3"};
        // An empty list in replace mode clears the default source: A1 and A2 go and only B1 stays.
        QTest::newRow("replace with no entries removes the default source")
            << aba << "# nothing" << true << QStringList{"B1"};
    }
    void buildSegments() {
        QFETCH(QStringList, existing);
        QFETCH(QString, text);
        QFETCH(bool, replace);
        QFETCH(QStringList, expected);
        std::vector<ReelSegment> before;
        // The size is read before the push, so the segments start at 0, 1'000, 2'000 and so on.
        for (const QString& id : existing) before.push_back(segment(id, 1'000 * qint64(before.size())));
        const ClipListParse parse = parseClipList(text);
        QVERIFY(parse.errors.empty());
        // A is the default for lines without a source. The last argument gives the numbering from
        // 1, so @3 means C.
        const std::vector<ReelSegment> result =
            buildSegmentsFromClipList(parse, before, replace, QStringLiteral("A"), {"A", "B", "C"});

        QStringList got;
        QSet<QString> newIds;
        std::size_t nextEntry = 0;
        for (const ReelSegment& s : result) {
            // An id found among the old segments means a kept one; the others must be new.
            const auto old = std::find_if(before.begin(), before.end(), [&](const ReelSegment& b) { return b.id == s.id; });
            if (old != before.end()) {
                QCOMPARE(s, *old);  // a kept segment is untouched
                got << s.id;
                continue;
            }
            // New segments come in entry order with the entry's values and fresh ids.
            QVERIFY(nextEntry < parse.entries.size());
            // Moving on by one entry for each new segment makes the order part of the check.
            const ClipListEntry& e = parse.entries[nextEntry++];
            QCOMPARE(s.type, e.type);
            QCOMPARE(s.startMs, e.startMs);
            QCOMPARE(s.endMs, e.endMs);
            QCOMPARE(s.label, e.label);
            QCOMPARE(s.cropX, 0.5);
            QCOMPARE(s.cropY, 0.5);
            QVERIFY(!s.multicam);
            QVERIFY(!QUuid::fromString(s.id).isNull());
            newIds.insert(s.id);
            got << QStringLiteral("new:%1:%2").arg(s.assetId).arg(s.startMs / 1000);
        }
        QCOMPARE(got, expected);
        // A set drops duplicates, so the sizes agree only if each entry gave one segment and no
        // two share an id.
        QCOMPARE(qsizetype(newIds.size()), qsizetype(parse.entries.size()));
    }

    void buildSegmentsRefusesUnknownSource() {
        const std::vector<ReelSegment> before{segment("A1", 0), segment("B1", 0)};
        const ClipListParse parse = parseClipList(QStringLiteral("@1 1 - 2\n# c\n@3 3 - 4\n@4 5 - 6"));
        QCOMPARE(parse.entries.size(), std::size_t(3));
        // The refusal must not depend on the merge mode.
        for (const bool replace : {false, true}) {
            try {
                buildSegmentsFromClipList(parse, before, replace, QStringLiteral("A"), {"A", "B"});
                QFAIL("a source beyond the list must be refused");
            } catch (const ValidationFailure& failure) {
                // The first such entry: line 3, source 3, two sources.
                QCOMPARE(failure.message(), indonesian()->clipListUnknownSource(3, 3, 2));
            }
        }
    }

    // With a single source the title stands alone; with more, the source's number goes before it
    // in brackets.
    void numberedSourceTitle_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("single source") << 1 << 1 << "Wawancara";
        QTest::newRow("two sources") << 2 << 2 << "[2] Wawancara";
        QTest::newRow("many sources") << 12 << 14 << "[12] Wawancara";
    }
    void numberedSourceTitle() {
        QFETCH(int, number);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QCOMPARE(cutloom::numberedSourceTitle(number, QStringLiteral("Wawancara"), count), expected);
    }

private:
    static QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
};

CUTLOOM_TEST_MAIN(ClipListTest)
#include "tst_clip_list.moc"
