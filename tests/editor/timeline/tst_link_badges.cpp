// The link badges of the timeline's tiles: for every id of a reel, the badge index answers what the
// editor's own link lookup (its groups and linked items) answers, and it tells a state with the
// same ids, links and groups from one whose links changed.

#include "app/editor/edits/editor_controller.h"
#include "app/editor/timeline/link_badges.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/test_environment.h"

#include <QtTest/QtTest>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// One case of the table. Shape{pair} leaves linkage on; the reel's pieces are not part of it, as
// the test opens c1 and c2 for all cases.
struct Shape {
    ReelDocument document;
    bool linkage = true;
};

ReelDocument withTracks() {
    ReelDocument d;
    d.tracks = everyTrack();
    return d;
}

}  // namespace

// Needed to carry the types in test data columns; the macro has to stand at global scope, outside
// the anonymous namespace that holds Shape.
Q_DECLARE_METATYPE(Shape)
Q_DECLARE_METATYPE(ReelDocument)

class TestLinkBadges : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersAsTheControllersLinks_data();
    void answersAsTheControllersLinks();
    void sameLinks_data();
    void sameLinks();
};

void TestLinkBadges::answersAsTheControllersLinks_data() {
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<QStringList>("badged");

    // v and a share L1 and both get a badge. b is alone with L2 and w has no link, so neither
    // does.
    ReelDocument pair = withTracks();
    pair.videos = {videoClip("v", 0, 1000, 0, "L1"), videoClip("w", 2000, 1000)};
    pair.audio = {audioClip("a", 0, 1000, 0, "L1"), audioClip("b", 2000, 1000, 0, "L2")};
    QTest::newRow("a video and its sound; a link nobody shares") << Shape{pair} << QStringList{"a", "v"};
    QTest::newRow("linkage off") << Shape{pair, false} << QStringList{};

    ReelDocument grouped = pair;
    // A group badges its members whether or not they exist: gone names nothing, yet counts. Groups
    // don't depend on linkage either, so with it off only a and v, held by their link alone, drop
    // out.
    grouped.groups = {{"w", "b"}, {"gone", "c1"}};
    QTest::newRow("groups, one with a member that is gone") << Shape{grouped} << QStringList{"a", "b", "c1", "gone", "v", "w"};
    QTest::newRow("groups with linkage off") << Shape{grouped, false} << QStringList{"b", "c1", "gone", "w"};

    ReelDocument piece = withTracks();
    // c1 is listed twice and its first entry counts: through P it pairs with the sound a. Were the
    // Q entry used, c1 would pair with c2 instead.
    piece.sourceAdjustments = {{"c1", linked("P")}, {"c2", linked("Q")}, {"c1", linked("Q")}};
    piece.audio = {audioClip("a", 0, 1000, 0, "P")};
    QTest::newRow("a piece's sound through its adjustments") << Shape{piece} << QStringList{"a", "c1"};

    // The same id as a video without a link and as an audio clip with one: the audio's link
    // counts; a second video of the same id with a link does not.
    ReelDocument twins = withTracks();
    twins.videos = {videoClip("x", 0, 1000), videoClip("x", 3000, 1000, 0, "M"), videoClip("y", 0, 500, 0, "N")};
    twins.audio = {audioClip("x", 0, 1000, 0, "N")};
    QTest::newRow("ids used twice") << Shape{twins} << QStringList{"x", "y"};

    ReelDocument lone = withTracks();
    // Two clips, but one id: a badge takes a link shared with a different id.
    lone.videos = {videoClip("v", 0, 1000, 0, "L"), videoClip("v", 2000, 1000, 0, "L")};
    QTest::newRow("a link shared only by one id") << Shape{lone} << QStringList{};
}

void TestLinkBadges::answersAsTheControllersLinks() {
    QFETCH(Shape, shape);
    QFETCH(QStringList, badged);
    EditorFixture fixture;
    EditorController& c = fixture.open(draftOf({piece("c1", 0, 1000), piece("c2", 1000, 2000)}), shape.document);
    // Set before the badges are built, because their constructor is given the linkage of that
    // moment.
    c.setLinkage(shape.linkage);

    // The pieces and the missing id are asked for in every case. Removing duplicates keeps an id
    // from being found twice, and sorting gives the order in which the table writes its lists.
    QStringList ids{"c1", "c2", "gone"};
    for (const VideoClip& v : c.document().videos) ids << v.id;
    for (const AudioClip& a : c.document().audio) ids << a.id;
    ids.removeDuplicates();
    ids.sort();

    const LinkBadges badges(c.draft(), c.document(), c.linkage());
    QStringList found;
    for (const QString& id : std::as_const(ids)) {
        // The controller is asked for the id as a video, whatever it belongs to; a group or a
        // linked item is enough for a badge.
        const bool expected = groupContaining(c.document(), id).has_value() ||
                              !c.linkedItemIds(SelectionRef::item(SelectionKind::video, id)).empty();
        QVERIFY2(badges.has(id) == expected, qPrintable(id));
        if (badges.has(id)) found << id;
    }
    // Index and controller could agree on a wrong answer, so the badged ids are also compared with
    // the written list.
    QCOMPARE(found, badged);
}

void TestLinkBadges::sameLinks_data() {
    QTest::addColumn<ReelDocument>("after");
    QTest::addColumn<int>("pieces");
    QTest::addColumn<bool>("same");

    // The test function builds this same document again as its starting point; the two have to be
    // kept alike.
    ReelDocument before = withTracks();
    before.videos = {videoClip("v", 0, 1000, 0, "L1")};
    before.audio = {audioClip("a", 0, 1000, 0, "L1")};
    before.sourceAdjustments = {{"c1", linked("P")}};
    before.groups = {{"v", "a"}};

    ReelDocument moved = before;
    moved.videos[0].startMs = 500;
    moved.audio[0].durationMs = 300;
    QTest::newRow("moved and trimmed") << moved << 2 << true;
    // The document is unchanged and the third piece has no link, but its id is new, which is
    // enough to differ.
    QTest::newRow("a piece more") << before << 3 << false;
    ReelDocument unlinked = before;
    unlinked.audio[0].linkId.reset();
    QTest::newRow("unlinked") << unlinked << 2 << false;
    ReelDocument relinked = before;
    relinked.videos[0].linkId = QStringLiteral("L2");
    QTest::newRow("linked elsewhere") << relinked << 2 << false;
    ReelDocument ungrouped = before;
    ungrouped.groups.clear();
    QTest::newRow("ungrouped") << ungrouped << 2 << false;
    ReelDocument pieceUnlinked = before;
    // c1 keeps an entry, only without a link.
    pieceUnlinked.sourceAdjustments = {{"c1", SourceAdjustments()}};
    QTest::newRow("a piece unlinked") << pieceUnlinked << 2 << false;
    ReelDocument renamed = before;
    renamed.audio[0].id = QStringLiteral("b");
    QTest::newRow("a clip with another id") << renamed << 2 << false;
}

void TestLinkBadges::sameLinks() {
    QFETCH(ReelDocument, after);
    QFETCH(int, pieces);
    QFETCH(bool, same);
    ReelDocument before = withTracks();
    before.videos = {videoClip("v", 0, 1000, 0, "L1")};
    before.audio = {audioClip("a", 0, 1000, 0, "L1")};
    before.sourceAdjustments = {{"c1", linked("P")}};
    before.groups = {{"v", "a"}};
    const ReelDraft two = draftOf({piece("c1", 0, 1000), piece("c2", 1000, 2000)});
    std::vector<ReelSegment> segments = two.segments;
    if (pieces > 2) segments.push_back(piece("c3", 2000, 3000));
    QCOMPARE(LinkBadges::sameLinks(two, before, draftOf(segments), after), same);
}

CUTLOOM_TEST_MAIN(TestLinkBadges)
#include "tst_link_badges.moc"
