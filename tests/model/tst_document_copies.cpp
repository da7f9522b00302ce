// Copies with changes: a given field changes, an absent one is kept, a clearable field can be set to
// none; putting a changed clip or changed adjustments back into a document; the multicam questions.

#include "app/model/reel_document.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

// None of these slots has a table, so each runs once. They build their own values and share
// nothing, which lets them run in any order or alone.
class TestDocumentCopies : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void clearableFields();
    void copiesKeepIdentity();
    void documentCopy();
    void replaceItem();
    void withSourceAdjustments();
    void multicam();
    void segmentCopies();
    void gradeCopies();
};

void TestDocumentCopies::clearableFields() {
    VideoClip v;
    v.id = QStringLiteral("v");
    v.chromaKey = ChromaKeySettings{};
    v.linkId = QStringLiteral("l");
    // A typed empty optional counts as a given value that means none, so the field is cleared. A
    // field left out of the braces is kept, as the copies that change only x show.
    QVERIFY(!v.copyWith({.chromaKey = std::optional<ChromaKeySettings>{}}).chromaKey);
    const ChromaKeySettings blue{0xFF0000FF, 0.3, 0.1, true};
    QCOMPARE(v.copyWith({.chromaKey = std::optional(blue)}).chromaKey, std::optional(blue));
    QCOMPARE(v.copyWith({.x = 0.1}).chromaKey, v.chromaKey);
    QCOMPARE(v.copyWith({.x = 0.1}).linkId, v.linkId);
    QCOMPARE(v.copyWith({.x = 0.1}).x, 0.1);

    CaptionStyle style;
    style.boxColor = 0xCC000000;
    QVERIFY(!style.copyWith({.boxColor = std::optional<quint32>{}}).boxColor);
    QCOMPARE(style.copyWith({.size = 50}).boxColor, style.boxColor);

    SourceAdjustments a;
    a.stabilization = StabilizationTrack{};
    a.reversedPath = QStringLiteral("/r.mp4");
    // Designated initializers have to follow the order in which the members are declared, so the
    // names in such a call cannot be rearranged freely.
    const SourceAdjustments cleared = a.copyWith({.stabilization = std::optional<StabilizationTrack>{},
                                                  .reversedPath = std::optional<QString>{}});
    QVERIFY(!cleared.stabilization);
    QVERIFY(!cleared.reversedPath);
    // A copy stores values unchanged: no clamping of speed.
    QCOMPARE(a.copyWith({.speed = 9}).speed, 9.0);
}

void TestDocumentCopies::copiesKeepIdentity() {
    AudioClip a;
    a.id = QStringLiteral("a");
    a.path = QStringLiteral("/p.mp3");
    a.role = AudioRole::sfx;
    a.label = QStringLiteral("Boom");
    // The id, role and label are checked afterwards because a copy stands for the same clip:
    // replaceDocumentItem finds its target by id.
    const AudioClip b = a.copyWith({.linkId = std::optional<QString>(QStringLiteral("k")), .volume = 0.5});
    QCOMPARE(b.id, a.id);
    QCOMPARE(b.role, a.role);
    QCOMPARE(b.label, a.label);
    QCOMPARE(b.volume, 0.5);
    QCOMPARE(b.linkId, std::optional<QString>(QStringLiteral("k")));
    const TimelineTrack t{QStringLiteral("t"), TrackKind::audio, QStringLiteral("A")};
    const TimelineTrack t2 = t.copyWith({.name = QStringLiteral("B"), .gain = 3});
    QCOMPARE(t2.id, t.id);
    QCOMPARE(t2.kind, t.kind);
    QCOMPARE(t2.gain, 3.0);  // copies do not clamp
}

void TestDocumentCopies::documentCopy() {
    ReelDocument d;
    d.lutPath = QStringLiteral("/a.cube");
    d.canvasBackground = CanvasBackground{};
    // The document's copyWith takes this part as a function whose result is stored, and an empty
    // result clears the field. Leaving the function out keeps the path, as the next check shows.
    QVERIFY(!d.copyWith({.lutPath = [] { return std::optional<QString>(); }}).lutPath);
    QCOMPARE(d.copyWith({.backgroundColor = 0xFF112233}).lutPath, d.lutPath);
    QCOMPARE(d.copyWith({.backgroundColor = 0xFF112233}).backgroundColor, 0xFF112233u);
    // Counts the calls, since a function with side effects or a costly result must run exactly
    // once per copy. The lambda captures by reference, so the count is visible out here.
    int calls = 0;
    const ReelDocument e = d.copyWith({.multicamSync = [&] {
        ++calls;
        return std::optional(MulticamSync{QStringLiteral("m"), {}});
    }});
    QCOMPARE(calls, 1);
    QCOMPARE(e.multicamSync->masterId, QStringLiteral("m"));
    QCOMPARE(e.canvasBackground, d.canvasBackground);
}

void TestDocumentCopies::replaceItem() {
    ReelDocument d;
    TextClip a;
    a.id = QStringLiteral("a");
    TextClip b;
    b.id = QStringLiteral("b");
    // The same id stands at both ends, with a different clip between. Every match is replaced, not
    // just the first, and the size and order stay as they were.
    d.texts = {a, b, a};
    TextClip changed = a.copyWith({.text = QStringLiteral("new")});
    const ReelDocument out = replaceDocumentItem(d, changed);
    QCOMPARE(out.texts.size(), std::size_t(3));
    QCOMPARE(out.texts[0].text, QStringLiteral("new"));
    QCOMPARE(out.texts[1], b);
    QCOMPARE(out.texts[2].text, QStringLiteral("new"));
    TextClip stranger;
    stranger.id = QStringLiteral("zzz");
    // An id that is not in the document changes nothing: the clip is not appended.
    QCOMPARE(replaceDocumentItem(d, stranger), d);
    EffectClip fx{QStringLiteral("e"), {}, EffectType::blur, 0, 10, 1};
    d.effects = {fx};
    // The type of the item picks the list, so an effect goes into effects and the texts stay
    // equal.
    QCOMPARE(replaceDocumentItem(d, fx.copyWith({.strength = 2})).effects[0].strength, 2.0);
    QCOMPARE(replaceDocumentItem(d, fx.copyWith({.strength = 2})).texts, d.texts);
}

void TestDocumentCopies::withSourceAdjustments() {
    ReelDocument d;
    SourceAdjustments slow;
    slow.speed = 0.5;
    d.sourceAdjustments = {{QStringLiteral("s1"), slow}, {QStringLiteral("s2"), SourceAdjustments{}}};
    SourceAdjustments fast;
    fast.speed = 2;
    // A key that is not there yet goes to the end, and the entries before it keep their places.
    const ReelDocument added = d.withSourceAdjustments(QStringLiteral("s3"), fast);
    QCOMPARE(added.sourceAdjustments.size(), std::size_t(3));
    QCOMPARE(added.sourceAdjustments[2].first, QStringLiteral("s3"));
    QCOMPARE(added.sourceAdjustments[0], d.sourceAdjustments[0]);
    // A known key is overwritten where it stands: the size stays 2 and s1 stays first, so the
    // order of the list does not depend on what was edited last.
    const ReelDocument replaced = d.withSourceAdjustments(QStringLiteral("s1"), fast);
    QCOMPARE(replaced.sourceAdjustments.size(), std::size_t(2));
    QCOMPARE(replaced.sourceAdjustments[0].first, QStringLiteral("s1"));
    QCOMPARE(replaced.sourceAdjustments[0].second.speed, 2.0);
    // A missing key gives default adjustments and no error, so the result does not reveal whether
    // an entry exists.
    QCOMPARE(replaced.adjustmentsFor(QStringLiteral("nope")), SourceAdjustments{});
}

void TestDocumentCopies::multicam() {
    // The master is also listed among the offsets, with 50. Its offset is 0 all the same, and
    // angleIds names it once, at the front.
    const MulticamSync m{QStringLiteral("a"), {{QStringLiteral("b"), 120}, {QStringLiteral("a"), 50}, {QStringLiteral("c"), -30}}};
    QCOMPARE(m.offsetOf(QStringLiteral("a")), qint64(0));
    QCOMPARE(m.offsetOf(QStringLiteral("b")), qint64(120));
    // An unknown camera gets 0 just as the master does, so only hasAngle can tell the two apart.
    QCOMPARE(m.offsetOf(QStringLiteral("z")), qint64(0));
    QVERIFY(m.hasAngle(QStringLiteral("c")));
    QVERIFY(!m.hasAngle(QStringLiteral("z")));
    // The parentheses keep the commas inside the braces from splitting the macro's arguments; the
    // wheel comparison in gradeCopies needs them too.
    QCOMPARE(m.angleIds(), (QStringList{"a", "b", "c"}));
}

void TestDocumentCopies::segmentCopies() {
    const ReelSegment s{QStringLiteral("s"), QStringLiteral("a"), SegmentType::hook, 10, 20, QStringLiteral("L"), 0.2, 0.3, true};
    // copyWithId drops the multicam flag besides changing the id.
    const ReelSegment piece = s.copyWithId(QStringLiteral("n"));
    QCOMPARE(piece.id, QStringLiteral("n"));
    QVERIFY(!piece.multicam);
    // Putting back just the id and the flag gives the original again, which proves that copyWithId
    // left every other field alone.
    QCOMPARE(piece.copyWith({.id = QStringLiteral("s"), .multicam = true}), s);
    QCOMPARE(s.copyWith({.startMs = 15}).label, s.label);
}

void TestDocumentCopies::gradeCopies() {
    ColorGrade g;
    g.lift = {0.1, 0.2, 0.3};
    g.gain = {0, 0, 0.5};
    g.curves = {{CurveChannel::master, {{0, 0}, {0.5, 0.6}, {1, 1}}}};
    g.hsl = {{HueRange::red, {10, 0.2, 0}}};
    GradeMatch m;
    m.referencePath = QStringLiteral("/ref.jpg");
    m.source.mean = {50, 1, 2};
    m.target.mean = {60, -1, 3};
    m.strength = 0.8;
    g.match = m;

    // A part that is not given is kept exactly.
    const ColorGrade lifted = g.copyWith({.gamma = GradeWheel{0, 0.1, 0}});
    QCOMPARE(lifted.gamma, (GradeWheel{0, 0.1, 0}));
    QCOMPARE(lifted.lift, g.lift);
    QCOMPARE(lifted.gain, g.gain);
    QCOMPARE(lifted.curves, g.curves);
    QCOMPARE(lifted.hsl, g.hsl);
    QCOMPARE(lifted.match, g.match);
    // Lists are replaced whole, also by an empty one.
    QVERIFY(g.copyWith({.curves = GradeCurves{}}).curves.empty());
    // Emptying the curves must not touch the other list.
    QCOMPARE(g.copyWith({.curves = GradeCurves{}}).hsl, g.hsl);
    // The match can be cleared, replaced, or left alone.
    QVERIFY(!g.copyWith({.match = std::optional<GradeMatch>{}}).match);
    QVERIFY(g.copyWith({.lift = GradeWheel{}}).match.has_value());
    const GradeMatch half = m.withStrength(0.5);
    QCOMPARE(half.strength, 0.5);
    QCOMPARE(half.referencePath, m.referencePath);
    QCOMPARE(half.source, m.source);
    QCOMPARE(half.target, m.target);
    // withStrength returns a new match, so the one already stored in the grade is not affected
    // either.
    QCOMPARE(m.strength, 0.8);  // the original is untouched
    QCOMPARE(g.copyWith({.match = std::optional(half)}).match->strength, 0.5);
    // A neutral grade stays neutral through copies of identity parts; a match of strength 0 too.
    QVERIFY(ColorGrade{}.copyWith({.match = std::optional(m.withStrength(0))}).isNeutral());
    // The wheels, curves and hue list are all untouched here, so the strength of 0.8 alone makes
    // the grade count as not neutral.
    QVERIFY(!ColorGrade{}.copyWith({.match = std::optional(m)}).isNeutral());
}

CUTLOOM_TEST_MAIN(TestDocumentCopies)
#include "tst_document_copies.moc"
