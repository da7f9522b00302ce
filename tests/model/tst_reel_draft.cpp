// The reel draft: reading rows, play order, the pre-render check and the cache key.

#include "app/data/rows.h"
#include "app/l10n/localizations.h"
#include "app/model/clip_numbering.h"
#include "app/model/format_error.h"
#include "app/model/reel_draft.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

// Lets the limit travel through a QVariant as a column of the validation table. The macro has to
// stand at global scope, ahead of the table that uses the type.
Q_DECLARE_METATYPE(PlatformLimit)

namespace {

using Segments = std::vector<ReelSegment>;
using Durations = QHash<QString, qint64>;

// Sets the fields the checks depend on and leaves label, crop and multicam at their defaults. The
// default source "a" matches the key used in most duration tables below.
ReelSegment seg(const QString& id, SegmentType type, qint64 start, qint64 end, const QString& asset = QStringLiteral("a")) {
    ReelSegment s;
    s.id = id;
    s.assetId = asset;
    s.type = type;
    s.startMs = start;
    s.endMs = end;
    return s;
}
ReelSegment hook(const QString& id, qint64 start, qint64 end, const QString& asset = QStringLiteral("a")) {
    return seg(id, SegmentType::hook, start, end, asset);
}
ReelSegment clip(const QString& id, qint64 start, qint64 end, const QString& asset = QStringLiteral("a")) {
    return seg(id, SegmentType::clip, start, end, asset);
}

// Leaves aspect and face pan at their defaults, which keyText() relies on when it expects
// portrait9x16 and false.
ReelDraft draftOf(Segments segments) {
    ReelDraft d;
    d.id = QStringLiteral("r");
    d.projectId = QStringLiteral("p");
    d.title = QStringLiteral("T");
    d.reframe = ReframeMode::autoFace;
    d.segments = std::move(segments);
    return d;
}

// "level: message @segment" ("-" for the whole draft), so that a table row reads as the user sees it.
QStringList shown(const QList<ClipIssue>& issues) {
    QStringList out;
    for (const ClipIssue& i : issues) {
        // An issue without a segment id concerns the whole draft and is shown with a dash, so it
        // cannot be mistaken for one whose segment was lost.
        out.append(i.toString() + QStringLiteral(" @") + i.segmentId.value_or(QStringLiteral("-")));
    }
    return out;
}

QStringList ids(const Segments& segments) {
    QStringList out;
    for (const ReelSegment& s : segments) out.append(s.id);
    return out;
}

}  // namespace

class TestReelDraft : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other slots. The expected messages are English, so a test that switches
    // the language has to switch it back.
    void initTestCase() { setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en"))); }
    void validate_data();
    void validate();
    void defaultLimitIsNinetySeconds();
    void messagesFollowTheLanguage();
    void renderNeedsNoErrors();
    void orderedSegmentsPutHooksFirst();
    void clipNumbersSkipHooks_data();
    void clipNumbersSkipHooks();
    void totalDuration();
    void fromRows();
    void fromRowsRefusesUnknownNames_data();
    void fromRowsRefusesUnknownNames();
    void key_data();
    void key();
    void keyText();
};

// The order of the expected messages matters: missing or repeated hook, then errors segment by
// segment, then overlaps, then the total length.
void TestReelDraft::validate_data() {
    QTest::addColumn<Segments>("segments");
    QTest::addColumn<Durations>("durations");
    QTest::addColumn<qint64>("overlayMs");
    QTest::addColumn<PlatformLimit>("limit");
    QTest::addColumn<QStringList>("expected");
    const Durations tenSeconds{{"a", 10000}, {"b", 10000}};
    // 4000000 ms is a little over an hour and six minutes, long enough to test the length limits
    // without running past the source.
    const Durations long_{{"a", 4000000}};
    const auto L = PlatformLimit::classic90;

    QTest::newRow("no segments") << Segments{} << tenSeconds << qint64(0) << L
                                 << QStringList{"error: No segments yet @-"};
    // One millisecond of other content is enough to make a draft without segments valid, and the
    // missing hook is then not mentioned either.
    QTest::newRow("no segments, other content") << Segments{} << tenSeconds << qint64(1) << PlatformLimit::classic60
                                                << QStringList{};
    // The minimum length is inclusive: 300 ms passes, and 299 ms in the next row does not.
    QTest::newRow("300 ms passes") << Segments{hook("h", 0, 300)} << tenSeconds << qint64(0) << L << QStringList{};
    QTest::newRow("299 ms is too short") << Segments{hook("h", 0, 299)} << tenSeconds << qint64(0) << L
                                         << QStringList{"error: Hook: too short (min 0.3 seconds) @h"};
    // A range of no length gets the message about its order only, not a second one about being too
    // short.
    QTest::newRow("start equal to end") << Segments{hook("h", 500, 500)} << tenSeconds << qint64(0) << L
                                        << QStringList{"error: Hook: the start must be before the end @h"};
    // The negative start and the end past ten seconds are both wrong as well, but neither is
    // reported for a source that cannot be found.
    QTest::newRow("missing source hides the rest")
        << Segments{hook("h", -5, 20000, "gone")} << tenSeconds << qint64(0) << L
        << QStringList{"error: Hook: source video not found @h"};
    // A negative start shares the message for a reversed range, and it does not stop the check
    // against the source's length, so one segment gets two errors.
    QTest::newRow("negative start and past the end")
        << Segments{hook("h", -1, 12000)} << tenSeconds << qint64(0) << L
        << QStringList{"error: Hook: the start must be before the end @h",
                       "error: Hook: goes past the video's length (00:10) @h"};
    QTest::newRow("end at the source's end passes") << Segments{hook("h", 9000, 10000)} << tenSeconds << qint64(0) << L
                                                    << QStringList{};
    // The end is 1 ms beyond the source. 3725 seconds are 1 hour, 2 minutes and 5 seconds, and the
    // hour is shown only when there is one.
    QTest::newRow("past the end of an hour-long source")
        << Segments{hook("h", 0, 3725001)} << Durations{{"a", 3725000}} << qint64(0) << PlatformLimit::unlimited
        << QStringList{"error: Hook: goes past the video's length (1:02:05) @h"};
    QTest::newRow("no hook") << Segments{clip("c", 0, 1000)} << tenSeconds << qint64(0) << L
                             << QStringList{"warning: No hook at the start of the reel yet @-"};
    // The clips stand second and fourth but are called 1 and 2, because hooks are not counted.
    // Each segment lasts just 100 ms, yet the missing source again hides that.
    QTest::newRow("two hooks; clips numbered without hooks")
        << Segments{hook("h1", 0, 100, "x"), clip("c1", 200, 300, "x"), hook("h2", 0, 100, "y"), clip("c2", 200, 300, "y")}
        << tenSeconds << qint64(0) << L
        << QStringList{"warning: More than one hook @-", "error: Hook: source video not found @h1",
                       "error: Clip 1: source video not found @c1", "error: Hook: source video not found @h2",
                       "error: Clip 2: source video not found @c2"};
    // The end of a range is exclusive, so a segment may start at exactly 1000 where another stops.
    QTest::newRow("touching ranges") << Segments{hook("h", 0, 1000), clip("c", 1000, 2000)} << tenSeconds << qint64(0)
                                     << L << QStringList{};
    // The ranges share a single millisecond. The start 60999 is shown as 01:00, since times are
    // cut to whole seconds and not rounded.
    QTest::newRow("overlap names the later segment")
        << Segments{hook("h", 0, 61000), clip("c", 60999, 62000)} << Durations{{"a", 100000}} << qint64(0)
        << PlatformLimit::unlimited << QStringList{"warning: Segments 00:00 and 01:00 overlap @c"};
    QTest::newRow("same range on two sources") << Segments{hook("h", 0, 1000, "a"), clip("c", 0, 1000, "b")}
                                               << tenSeconds << qint64(0) << L << QStringList{};
    // All three pairs are reported, not just neighbours, and each warning is attached to the
    // second segment of its pair.
    QTest::newRow("each overlapping pair")
        << Segments{hook("h", 0, 5000), clip("c1", 1000, 6000), clip("c2", 2000, 7000)} << tenSeconds << qint64(0) << L
        << QStringList{"warning: Segments 00:00 and 00:01 overlap @c1", "warning: Segments 00:00 and 00:02 overlap @c2",
                       "warning: Segments 00:01 and 00:02 overlap @c2"};
    QTest::newRow("unlimited never warns") << Segments{hook("h", 0, 3700000)} << long_ << qint64(0)
                                           << PlatformLimit::unlimited << QStringList{};
    QTest::newRow("60 s exactly") << Segments{hook("h", 0, 60000)} << long_ << qint64(0) << PlatformLimit::classic60
                                  << QStringList{};
    // The total is shown as 01:00 although it is over the limit, because the comparison uses
    // milliseconds and the display drops the last one.
    QTest::newRow("60 s and 1 ms")
        << Segments{hook("h", 0, 60001)} << long_ << qint64(0) << PlatformLimit::classic60
        << QStringList{"warning: Total 01:00 exceeds the 60 seconds limit (60 seconds) @-"};
    QTest::newRow("limit without a catalogue name uses its label")
        << Segments{hook("h", 0, 3725000)} << long_ << qint64(0) << PlatformLimit::shorts
        << QStringList{"warning: Total 1:02:05 exceeds the YouTube Shorts limit (180 seconds) @-"};
    // The total is 50000 + 100 + 70000 = 120100 ms, shown as 02:00, so segments with errors still
    // count. The clip on source "b" shares times with the others but does not overlap them, being
    // cut from another video.
    QTest::newRow("every check in order")
        << Segments{clip("c1", 0, 50000), clip("c2", 40000, 40100), clip("c3", 0, 70000, "b")}
        << Durations{{"a", 100000}, {"b", 60000}} << qint64(0) << L
        << QStringList{"warning: No hook at the start of the reel yet @-", "error: Clip 2: too short (min 0.3 seconds) @c2",
                       "error: Clip 3: goes past the video's length (01:00) @c3",
                       "warning: Segments 00:00 and 00:40 overlap @c2",
                       "warning: Total 02:00 exceeds the 90 seconds limit (90 seconds) @-"};
}

void TestReelDraft::validate() {
    QFETCH(Segments, segments);
    QFETCH(Durations, durations);
    QFETCH(qint64, overlayMs);
    QFETCH(PlatformLimit, limit);
    QFETCH(QStringList, expected);
    QCOMPARE(shown(draftOf(segments).validate(durations, overlayMs, limit)), expected);
}

// Calls validate() without an overlay length or a limit. 90000 ms passes and 90001 ms warns, which
// fixes both the default limit and its inclusive end.
void TestReelDraft::defaultLimitIsNinetySeconds() {
    const Durations d{{"a", 100000}};
    QCOMPARE(draftOf({hook("h", 0, 90000)}).validate(d), QList<ClipIssue>{});
    QCOMPARE(shown(draftOf({hook("h", 0, 90001)}).validate(d)),
             QStringList{"warning: Total 01:30 exceeds the 90 seconds limit (90 seconds) @-"});
}

void TestReelDraft::messagesFollowTheLanguage() {
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id")));
    // The messages are turned into text while Indonesian is set, and English is restored before
    // the comparison, so a failure cannot leave the wrong language for later tests.
    const QStringList indonesian = shown(draftOf({clip("c", 0, 100)}).validate({{"a", 10000}}));
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en")));
    QCOMPARE(indonesian, (QStringList{"warning: Belum ada hook di awal reel @-",
                                      "error: Klip 1: terlalu pendek (min 0.3 detik) @c"}));
}

// Warnings alone never block a render, whatever their number, but one error among them does. An
// empty list counts as ready.
void TestReelDraft::renderNeedsNoErrors() {
    const ClipIssue warning{IssueLevel::warning, "w", std::nullopt};
    const ClipIssue error{IssueLevel::error, "e", QStringLiteral("s")};
    QVERIFY(ReelDraft::allowsRender({}));
    QVERIFY(ReelDraft::allowsRender({warning, warning}));
    QVERIFY(!ReelDraft::allowsRender({warning, error}));
}

// Hooks move to the front and each group keeps its own order: A, B, C, D with hooks B and D
// becomes B, D, A, C.
void TestReelDraft::orderedSegmentsPutHooksFirst() {
    const ReelDraft d = draftOf({clip("A", 0, 1), hook("B", 0, 1), clip("C", 0, 1), hook("D", 0, 1)});
    QCOMPARE(ids(d.orderedSegments()), (QStringList{"B", "D", "A", "C"}));
    QCOMPARE(ids(d.segments), (QStringList{"A", "B", "C", "D"}));  // stored order untouched
}

void TestReelDraft::totalDuration() {
    QCOMPARE(draftOf({}).totalDurationMs(), 0);
    // Only lengths count, not positions in the source: 3000 ms and 2500 ms give 5500, and the
    // stretch between the two ranges is ignored.
    QCOMPARE(draftOf({clip("c", 1000, 4000), hook("h", 10000, 12500)}).totalDurationMs(), 5500);
}

void TestReelDraft::fromRows() {
    const ReelRow reel{.id = "r", .projectId = "p", .title = "Title", .aspectRatio = "square1x1", .reframe = "fitBlur",
                       .facePan = true, .kind = "video", .status = "draft"};
    // The ids run against the positions, so sorting the rows by id would be noticed in the
    // comparison below.
    const QList<ReelSegmentRow> rows{
        {.id = "s2", .reelId = "r", .assetId = "b", .type = "clip", .position = 0, .startMs = 5, .endMs = 900,
         .label = "", .cropX = 0.25, .cropY = 0.75},
        {.id = "s1", .reelId = "r", .assetId = "a", .type = "hook", .position = 1, .startMs = 0, .endMs = 400,
         .label = "Opening", .cropX = 0.5, .cropY = 0.5}};
    const ReelDraft d = ReelDraft::fromRows(reel, rows);
    QCOMPARE(d.kind, ReelKind::video);
    QCOMPARE(d.id, QStringLiteral("r"));
    QCOMPARE(d.projectId, QStringLiteral("p"));
    QCOMPARE(d.title, QStringLiteral("Title"));
    QCOMPARE(d.aspect, ReelAspect::square1x1);
    QCOMPARE(d.reframe, ReframeMode::fitBlur);
    QCOMPARE(d.facePan, true);
    ReelSegment first = clip("s2", 5, 900, "b");
    first.label = QStringLiteral("");
    first.cropX = 0.25;
    first.cropY = 0.75;
    ReelSegment second = hook("s1", 0, 400, "a");
    second.label = QStringLiteral("Opening");
    QCOMPARE(d.segments, (Segments{first, second}));  // rows' order kept, multicam off
    // An unknown kind, here one with a capital letter, falls back to an ordinary reel, while
    // unknown aspect, reframe and segment type names are refused by the next test.
    QCOMPARE(ReelDraft::fromRows(ReelRow{.aspectRatio = "portrait9x16", .reframe = "center", .kind = "Video"}, {}).kind,
             ReelKind::reel);
}

// Each row spoils one name and keeps the other two valid, so the exception can come only from that
// name. The first differs from a valid aspect in the case of a single letter.
void TestReelDraft::fromRowsRefusesUnknownNames_data() {
    QTest::addColumn<QString>("aspect");
    QTest::addColumn<QString>("reframe");
    QTest::addColumn<QString>("type");
    QTest::newRow("aspect") << "portrait9X16" << "center" << "hook";
    QTest::newRow("reframe") << "portrait9x16" << "" << "hook";
    QTest::newRow("segment type") << "portrait9x16" << "center" << "intro";
}

void TestReelDraft::fromRowsRefusesUnknownNames() {
    QFETCH(QString, aspect);
    QFETCH(QString, reframe);
    QFETCH(QString, type);
    const ReelRow reel{.id = "r", .aspectRatio = aspect, .reframe = reframe, .kind = "reel"};
    const QList<ReelSegmentRow> rows{{.id = "s", .reelId = "r", .assetId = "a", .type = type, .endMs = 1000}};
    QVERIFY_THROWS_EXCEPTION(ArgumentError, ReelDraft::fromRows(reel, rows));
}

// Each row changes one thing in the same base draft. Fields marked true may change without making
// a cached result stale; those marked false must lead to a new key.
void TestReelDraft::key_data() {
    QTest::addColumn<ReelDraft>("changed");
    QTest::addColumn<bool>("sameKey");
    const ReelDraft base = draftOf({hook("s", 0, 1000)});
    // Works on a fresh copy of the base each time, so rows do not affect each other. It changes
    // the first segment, which the base must therefore have.
    auto withSegment = [&](auto change) {
        ReelDraft d = base;
        change(d.segments[0]);
        return d;
    };
    QTest::newRow("title") << base.copyWith({.title = QString("Other")}) << true;
    QTest::newRow("label") << withSegment([](ReelSegment& s) { s.label = "new label"; }) << true;
    QTest::newRow("crop") << withSegment([](ReelSegment& s) { s.cropX = 0.1; }) << true;
    // The type is not part of the key, so turning the only hook into a clip leaves the key as it
    // was.
    QTest::newRow("segment type") << withSegment([](ReelSegment& s) { s.type = SegmentType::clip; }) << true;
    QTest::newRow("end by 1 ms") << withSegment([](ReelSegment& s) { s.endMs += 1; }) << false;
    QTest::newRow("start") << withSegment([](ReelSegment& s) { s.startMs = 1; }) << false;
    QTest::newRow("source") << withSegment([](ReelSegment& s) { s.assetId = "b"; }) << false;
    QTest::newRow("segment id") << withSegment([](ReelSegment& s) { s.id = "t"; }) << false;
    QTest::newRow("multicam") << withSegment([](ReelSegment& s) { s.multicam = true; }) << false;
    QTest::newRow("aspect") << base.copyWith({.aspect = ReelAspect::landscape16x9}) << false;
    QTest::newRow("reframe") << base.copyWith({.reframe = ReframeMode::center}) << false;
    QTest::newRow("face pan") << base.copyWith({.facePan = true}) << false;
    QTest::newRow("one more segment") << base.copyWith({.segments = Segments{hook("s", 0, 1000), clip("c", 0, 1)}})
                                      << false;
}

void TestReelDraft::key() {
    QFETCH(ReelDraft, changed);
    QFETCH(bool, sameKey);
    // Has to be the same draft as the base in key_data(); if the two differ, the rows no longer
    // test a single change.
    const ReelDraftKey before(draftOf({hook("s", 0, 1000)}));
    const ReelDraftKey after(changed);
    QCOMPARE(before == after, sameKey);
    // Equal keys must have equal hashes to be found in a QHash. Different keys may share one by
    // chance, so nothing is checked for them.
    if (sameKey) {
        QCOMPARE(qHash(before), qHash(after));
    }
}

void TestReelDraft::keyText() {
    ReelDraft d = draftOf({hook("s", 0, 1000), clip("c", 2500, 4000, "b")});
    d.segments[1].multicam = true;
    // The fields are project, reel, reframe, face pan and aspect, followed by id, source, start,
    // end and multicam for each segment. Segments stay in stored order, and the separators differ
    // between and within them.
    QCOMPARE(ReelDraftKey(d).key, QStringLiteral("p|r|autoFace|false|portrait9x16|s:a:0:1000:false|c:b:2500:4000:true"));
    // Without segments the text ends after the aspect, with no trailing separator.
    QCOMPARE(ReelDraftKey(draftOf({})).key, QStringLiteral("p|r|autoFace|false|portrait9x16"));
}

// One numbering for every screen: clips count from 1 in reel order, hooks have no number.
void TestReelDraft::clipNumbersSkipHooks_data() {
    QTest::addColumn<QString>("kinds");  // h: hook, c: clip
    QTest::addColumn<QString>("numbers");
    QTest::newRow("none") << "" << "";
    QTest::newRow("hook then clips") << "hcc" << "-12";
    QTest::newRow("clips only") << "ccc" << "123";
    QTest::newRow("hook in the middle") << "chc" << "1-2";
    QTest::newRow("hooks only") << "hh" << "--";
}

void TestReelDraft::clipNumbersSkipHooks() {
    QFETCH(QString, kinds);
    QFETCH(QString, numbers);
    std::vector<ReelSegment> segments;
    for (const QChar k : kinds) {
        // The position serves as the id, which keeps the ids distinct within the row.
        const QString id = QString::number(segments.size());
        segments.push_back(k == QLatin1Char('h') ? hook(id, 0, 1000) : clip(id, 0, 1000));
    }
    QString shownNumbers;
    const auto all = clipNumbers(segments);
    QCOMPARE(all.size(), segments.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        shownNumbers += all[i] ? QString::number(*all[i]) : QStringLiteral("-");
        // The single lookup must agree with the whole list at every position, so that screens
        // using one or the other show the same number.
        QCOMPARE(clipNumberAt(segments, i), all[i]);
    }
    QCOMPARE(shownNumbers, numbers);
    // An index one past the end gives no number, so a caller need not check the range first.
    QCOMPARE(clipNumberAt(segments, segments.size()), std::nullopt);
}

CUTLOOM_TEST_MAIN(TestReelDraft)
#include "tst_reel_draft.moc"
