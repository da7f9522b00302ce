// Edit templates as values: the template JSON (key order, the legacy form, lenient anchors, the
// rows that are no template), capture from a reel (anchors, what is kept, ids made unique),
// application (anchored spans, placeholders, the clip pattern, the mix and LUT, applying twice) and
// the built-ins' slots.

#include "app/editor/panels/templates/built_in_templates.h"
#include "app/editor/panels/templates/edit_template.h"
#include "app/l10n/localizations.h"
#include "app/model/json_io.h"
#include "tests/support/test_environment.h"

#include <QtTest/QtTest>

using namespace cutloom;

namespace {

// A draft whose pieces last the given lengths (no transitions, default speed).
ReelDraft draftOf(std::initializer_list<qint64> lengths) {
    // Ids run s0, s1 and so on in list order, and the tests use them as keys for source
    // adjustments. draftOf({3000, 3000}) gives s0 and s1 and a reel of 6000 ms.
    ReelDraft d;
    d.id = QStringLiteral("r");
    d.title = QStringLiteral("Belajar masak");
    int i = 0;
    for (qint64 ms : lengths) {
        ReelSegment s;
        s.id = QStringLiteral("s%1").arg(i++);
        s.assetId = QStringLiteral("a");
        // The source span starts at 1000, not 0, so a piece's length has to come from endMs -
        // startMs: for 30000 that is 31000 - 1000, the referenceMs that captureAnchors expects.
        s.startMs = 1000;
        s.endMs = 1000 + ms;
        d.segments.push_back(s);
    }
    return d;
}

// The default track t1 suits captures from a reel. Tests that apply a template pass "tpl-text"
// instead, the text track that templateWith declares.
TextClip text(const QString& id, const QString& body, qint64 start, qint64 end, const QString& track = QStringLiteral("t1")) {
    TextClip t;
    t.id = id;
    t.text = body;
    t.startMs = start;
    t.endMs = end;
    t.trackId = track;
    return t;
}

// The path may be a file or a whole placeholder such as "{logo}"; in the second case the template
// treats the image as a slot to be filled.
ImageClip image(const QString& id, const QString& path, qint64 start, qint64 end, const QString& track = QStringLiteral("i1")) {
    ImageClip c;
    c.id = id;
    c.path = path;
    c.startMs = start;
    c.endMs = end;
    c.trackId = track;
    return c;
}

// The name is a copy of the id. Capture prefixes the id but keeps the name, so captureKeepsTheLook
// has to set the expected name back to "t1".
TimelineTrack track(const QString& id, TrackKind kind) {
    TimelineTrack t;
    t.id = id;
    t.kind = kind;
    t.name = id;
    return t;
}

// The keys come in the order in which the parsed object iterates. writtenKeys compares them with
// an ordered list that is not alphabetical (tpl before look), so this works because the parsed
// object keeps the order of the text.
QStringList keysOf(const QString& data) {
    QStringList keys;
    const json::Json o = json::parse(data);
    for (auto it = o.begin(); it != o.end(); ++it) keys << QString::fromStdString(it.key());
    return keys;
}

// Returns a pointer into d.texts, valid while that document lives and its texts do not change.
// Null means that the clip was dropped, which anchoredSpans relies on.
const TextClip* findText(const ReelDocument& d, const QString& id) {
    for (const TextClip& t : d.texts) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

// A template of one look text or image, taken from a reel of `referenceMs`.
EditTemplate templateWith(std::vector<TextClip> texts, std::vector<ImageClip> images,
                          std::vector<std::pair<QString, TemplateAnchor>> anchors, qint64 referenceMs) {
    // Both tracks are declared even when there are no clips for them. Clips that are to be applied
    // should name "tpl-text" or "tpl-logo", and an anchor pairs with its clip by id.
    EditTemplate t;
    t.id = QStringLiteral("x");
    t.name = QStringLiteral("X");
    t.look.texts = std::move(texts);
    t.look.images = std::move(images);
    t.look.tracks = {track(QStringLiteral("tpl-text"), TrackKind::text), track(QStringLiteral("tpl-logo"), TrackKind::sticker)};
    t.anchors = std::move(anchors);
    t.referenceMs = referenceMs;
    return t;
}

}  // namespace

// Qt Test calls each slot that ends in _data before the test of the same name and runs that test
// once per row. The tests share nothing but l10n_, so each builds its own reel and template.
class TestEditTemplate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void writtenKeys_data();
    void writtenKeys();
    void builtInsRoundTrip();
    void readingRows_data();
    void readingRows();
    void captureAnchors_data();
    void captureAnchors();
    void captureKeepsTheLook();
    void captureGivesTakenIdsNewOnes();
    void anchoredSpans_data();
    void anchoredSpans();
    void placeholdersFilled_data();
    void placeholdersFilled();
    void placeholderSlots();
    void patternRepeatsOverPieces();
    void mixLutAndKeywords();
    void applyingTwiceLeavesOneSet();
    void builtInSlots();

private:
    // Set once in initTestCase and then read by the tests that build the built-in templates.
    AppLocalizationsPtr l10n_;
};

// Qt Test runs this before the first test. The built-ins tests dereference l10n_, so it has to be
// filled here.
void TestEditTemplate::initTestCase() { l10n_ = lookupAppLocalizations(QStringLiteral("en")); }

// The rows fix which keys are optional: desc, pattern and anchors are written when they hold
// something, while tpl, look and ref appear even for a bare template.
void TestEditTemplate::writtenKeys_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("withPattern");
    QTest::addColumn<bool>("withAnchors");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("bare") << QString() << false << false << QStringList{"tpl", "look", "ref"};
    QTest::newRow("description") << QStringLiteral("d") << false << false << QStringList{"tpl", "desc", "look", "ref"};
    QTest::newRow("all") << QStringLiteral("d") << true << true
                         << QStringList{"tpl", "desc", "look", "pattern", "anchors", "ref"};
}

void TestEditTemplate::writtenKeys() {
    QFETCH(QString, description);
    QFETCH(bool, withPattern);
    QFETCH(bool, withAnchors);
    QFETCH(QStringList, keys);
    EditTemplate t;
    // The id and name stay unset because they are not part of the JSON; fromRow takes them as
    // separate arguments.
    t.description = description;
    // One entry of defaults is enough: the pattern key depends on the list having entries, not on
    // the entries changing anything.
    if (withPattern) t.clipPattern = {SourceAdjustments()};
    // No text in the look has this id. The anchors are written from their own list, without a
    // matching clip.
    if (withAnchors) t.anchors = {{QStringLiteral("tpl-a"), TemplateAnchor::end}};
    const QString data = t.toJson();
    QCOMPARE(keysOf(data), keys);
    const json::Json o = json::parse(data);
    QVERIFY(o["tpl"].is_number_integer());
    QCOMPARE(o["tpl"].get<int>(), 1);
    QVERIFY(o["look"].is_object());  // an object, not a string
    // The look has its own version number, separate from "tpl". This is the same "v" that stands
    // at the top level of a legacy row.
    QCOMPARE(o["look"]["v"].get<int>(), 3);
    QVERIFY(o["ref"].is_number_integer());
    // The JSON is written compactly. The check holds because none of the values used here, such as
    // the description "d", contains a space.
    QVERIFY(!data.contains(QLatin1Char(' ')));
}

void TestEditTemplate::builtInsRoundTrip() {
    // The loop takes each template by value because the copy's builtIn flag is changed below.
    for (EditTemplate t : builtInTemplates(*l10n_)) {
        const EditTemplate read = EditTemplate::fromRow(t.id, t.name, t.toJson());
        // Whether a template is built in is not stored in the row, so one read back is an ordinary
        // template. The copy's flag is cleared before the comparison so that the two can be equal.
        QVERIFY(!read.builtIn);
        t.builtIn = false;
        QCOMPARE(read, t);
    }
}

// For rows that are not readable, the reference, anchor and text count are fillers: readingRows
// returns before it compares them.
void TestEditTemplate::readingRows_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<qint64>("reference");
    QTest::addColumn<QString>("anchor");  // of "tpl-a", when readable
    QTest::addColumn<int>("texts");
    // A fragment without outer braces, put in at %1, so that the rows differ in the remaining keys
    // alone. It holds one text, "tpl-a", from 0 to 900.
    const QString look = QStringLiteral(R"("look":{"v":3,"texts":[{"id":"tpl-a","text":"{judul}","s":0,"e":900}]})");
    QTest::newRow("current") << QStringLiteral(R"({"tpl":1,%1,"anchors":{"tpl-a":"end"},"ref":30000})").arg(look) << true
                             << qint64(30000) << "end" << 1;
    // Without "tpl" the whole object is the look. It has no place for anchors or a reference, so
    // they read as start and 0.
    QTest::newRow("legacy document") << QStringLiteral(R"({"v":3,"texts":[{"id":"tpl-a","text":"Hi","s":0,"e":900}]})")
                                     << true << qint64(0) << "start" << 1;
    // An unknown name inside the anchors is forgiven, but anchors of the wrong type, like the
    // array further down, make the whole row unreadable.
    QTest::newRow("unknown anchor reads as start")
        << QStringLiteral(R"({"tpl":1,%1,"anchors":{"tpl-a":"middle"},"ref":5})").arg(look) << true << qint64(5) << "start" << 1;
    // The fraction is cut off, not rounded: 1500.9 gives 1500, where rounding would give 1501.
    QTest::newRow("real ref truncated") << QStringLiteral(R"({"tpl":1,%1,"ref":1500.9})").arg(look) << true << qint64(1500)
                                        << "start" << 1;
    QTest::newRow("missing ref") << QStringLiteral(R"({"tpl":1,%1})").arg(look) << true << qint64(0) << "start" << 1;
    // A reference beyond the longest reel reads as that length: the end anchor shifts by it.
    QTest::newRow("largest 64-bit ref") << QStringLiteral(R"({"tpl":1,%1,"ref":9223372036854775807})").arg(look) << true
                                        << qint64(3456000000) << "start" << 1;
    // The limit is the same in both directions: 3456000000 ms is 3456000 s, or 40 days, and a
    // negative reference stops at minus that length.
    QTest::newRow("smallest 64-bit ref") << QStringLiteral(R"({"tpl":1,%1,"ref":-9223372036854775808})").arg(look) << true
                                         << qint64(-3456000000) << "start" << 1;
    // 18446744073709551615 is 2^64 - 1, which fits an unsigned 64-bit integer but not a qint64.
    // Such a row is refused, while 2^63 - 1 above is still read and limited.
    QTest::newRow("ref past 64 bits (unsigned)") << QStringLiteral(R"({"tpl":1,%1,"ref":18446744073709551615})").arg(look)
                                                  << false << qint64(0) << "" << 0;
    // This number has too many digits for even an unsigned 64-bit integer, and it is refused like
    // the one above.
    QTest::newRow("ref past 64 bits (digits)")
        << QStringLiteral(R"({"tpl":1,%1,"ref":123456789012345678901234567890})").arg(look) << false << qint64(0) << "" << 0;
    // A real is accepted when its whole part can be a qint64, as with 1500.9. 1e300 cannot, so the
    // row is refused rather than limited to the longest reel.
    QTest::newRow("ref 1e300") << QStringLiteral(R"({"tpl":1,%1,"ref":1e300})").arg(look) << false << qint64(0) << "" << 0;
    QTest::newRow("not JSON") << QStringLiteral("{") << false << qint64(0) << "" << 0;
    QTest::newRow("an array") << QStringLiteral("[1]") << false << qint64(0) << "" << 0;
    // Having "tpl" marks the current form, so a missing look is an error and the row is not taken
    // for a legacy document.
    QTest::newRow("no look") << QStringLiteral(R"({"tpl":1,"ref":0})") << false << qint64(0) << "" << 0;
    QTest::newRow("null look") << QStringLiteral(R"({"tpl":1,"look":null,"ref":0})") << false << qint64(0) << "" << 0;
    // The string holds valid JSON for an empty object, yet the row is refused: the look has to be
    // an object itself.
    QTest::newRow("look a string") << QStringLiteral(R"({"tpl":1,"look":"{}","ref":0})") << false << qint64(0) << "" << 0;
    QTest::newRow("pattern an object") << QStringLiteral(R"({"tpl":1,%1,"pattern":{},"ref":0})").arg(look) << false << qint64(0)
                                       << "" << 0;
    QTest::newRow("anchors an array") << QStringLiteral(R"({"tpl":1,%1,"anchors":[],"ref":0})").arg(look) << false << qint64(0)
                                      << "" << 0;
    // The description may be missing, but one of the wrong type makes the row unreadable instead
    // of being ignored.
    QTest::newRow("desc a number") << QStringLiteral(R"({"tpl":1,"desc":5,%1,"ref":0})").arg(look) << false << qint64(0) << "" << 0;
}

void TestEditTemplate::readingRows() {
    QFETCH(QString, data);
    QFETCH(bool, readable);
    QFETCH(qint64, reference);
    QFETCH(QString, anchor);
    QFETCH(int, texts);
    // Stays empty when fromRow throws. That is how a row that is no template is reported, and the
    // exception's type is not checked beyond std::exception.
    std::optional<EditTemplate> read;
    try {
        read = EditTemplate::fromRow(QStringLiteral("id"), QStringLiteral("Name"), data);
    } catch (const std::exception&) {
    }
    QCOMPARE(read.has_value(), readable);
    if (!read) return;
    QCOMPARE(read->id, QStringLiteral("id"));
    QCOMPARE(read->name, QStringLiteral("Name"));
    QCOMPARE(read->referenceMs, reference);
    // anchorOf answers start for an id without an entry, so this line covers both a stored anchor
    // and the rows that have none.
    QCOMPARE(templateAnchorName(read->anchorOf(QStringLiteral("tpl-a"))), anchor);
    QCOMPARE(int(read->look.texts.size()), texts);
    QVERIFY(!read->builtIn);
}

// The reel lasts 30000 ms. A text that ends at 29960, 40 ms short, counts as reaching the end,
// while one at 29900, 100 ms short, does not. Reaching the end gives "whole" when the text also
// starts at 0, and otherwise "end".
void TestEditTemplate::captureAnchors_data() {
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<QString>("anchor");
    QTest::newRow("to the end from the start") << qint64(0) << qint64(29960) << "whole";
    QTest::newRow("to the end") << qint64(1000) << qint64(29960) << "end";
    QTest::newRow("from the start") << qint64(0) << qint64(29900) << "start";
    QTest::newRow("in the middle") << qint64(5000) << qint64(8000) << "start";
}

void TestEditTemplate::captureAnchors() {
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(QString, anchor);
    ReelDocument d;
    // The placeholder is what gets this text captured: capture leaves out a text of plain words
    // unless its id is already a template id.
    d.texts = {text(QStringLiteral("t"), QStringLiteral("{judul}"), start, end)};
    const EditTemplate t = EditTemplate::fromReel(QStringLiteral("id"), QStringLiteral("N"), d, draftOf({30000}));
    QCOMPARE(t.referenceMs, qint64(30000));
    QCOMPARE(t.look.texts.size(), size_t(1));
    // The clip's id gets the "tpl-" prefix, and its anchor has to be stored under the new id, or
    // the lookup below would fall back to start.
    QCOMPARE(t.look.texts[0].id, QStringLiteral("tpl-t"));
    QCOMPARE(templateAnchorName(t.anchorOf(QStringLiteral("tpl-t"))), anchor);
}

void TestEditTemplate::captureKeepsTheLook() {
    ReelDocument d;
    // Locked and gain are given values other than the defaults, so the track comparison below
    // shows that capture resets both.
    TimelineTrack locked = track(QStringLiteral("t1"), TrackKind::text);
    locked.locked = true;
    locked.gain = 0.5;
    // No clip sits on "unused", so it is not captured and two of the three tracks remain.
    d.tracks = {locked, track(QStringLiteral("i1"), TrackKind::sticker), track(QStringLiteral("unused"), TrackKind::text)};
    // Three cases: "plain" has no placeholder and is left out; "tpl-cta" has none either but is
    // kept for its template id, without a second prefix; "name" is kept for {nama} and becomes
    // "tpl-name".
    d.texts = {text(QStringLiteral("plain"), QStringLiteral("Just words"), 0, 900),
               text(QStringLiteral("tpl-cta"), QStringLiteral("Follow"), 0, 900),
               text(QStringLiteral("name"), QStringLiteral("By {nama}"), 0, 900)};
    // Images follow another rule than texts: this one is captured although its path is a plain
    // file and not a placeholder.
    d.images = {image(QStringLiteral("logo"), QStringLiteral("/img/logo.png"), 0, 900)};
    d.captions.keywords = {QStringLiteral("masak")};
    d.captions.wordsPerLine = 2;
    d.lutPath = QStringLiteral("/luts/warm.cube");
    d.backgroundColor = 0xFF112233;
    d.mix.crossfade = true;
    SourceAdjustments a;
    // Volume and brightness belong to the piece and not to the pattern, so they must be missing
    // from the captured entry.
    a.volume = 0.3;
    a.brightness = 0.2;
    a.filter = FilterPreset::vivid;
    a.zoomEnd = 1.2;
    a.transition = TransitionType::wipeLeft;
    a.transitionMs = 350;
    a.effects = {EffectEntry{EffectType::vignette, 0.5}};
    // s1 alone has adjustments. s0 still has to get an entry, one of defaults, because the pattern
    // goes by position.
    d.sourceAdjustments = {{QStringLiteral("s1"), a}};
    d.audio = {AudioClip()};
    d.beatMarkers = {100};

    const EditTemplate t = EditTemplate::fromReel(QStringLiteral("id"), QStringLiteral("N"), d, draftOf({3000, 3000}));
    QStringList texts;
    for (const TextClip& c : t.look.texts) texts << c.id + QLatin1Char('@') + c.trackId;
    QCOMPARE(texts, (QStringList{"tpl-cta@tpl-t1", "tpl-name@tpl-t1"}));
    QCOMPARE(t.look.images.size(), size_t(1));
    QCOMPARE(t.look.images[0].id, QStringLiteral("tpl-logo"));
    QCOMPARE(t.look.images[0].trackId, QStringLiteral("tpl-i1"));
    QCOMPARE(t.look.tracks.size(), size_t(2));
    // The whole track is compared, so the prefixed id, the old name, and the default lock and gain
    // are all checked at once.
    QCOMPARE(t.look.tracks[0], track(QStringLiteral("tpl-t1"), TrackKind::text).copyWith({.name = QStringLiteral("t1")}));
    // Keywords are words of this one reel and stay behind, while the caption style, here two words
    // per line, is taken along.
    QVERIFY(t.look.captions.keywords.isEmpty());
    QCOMPARE(t.look.captions.wordsPerLine, qint64(2));
    QCOMPARE(t.look.lutPath, d.lutPath);
    QCOMPARE(t.look.backgroundColor, 0xFF112233u);
    QVERIFY(t.look.mix.crossfade);
    QVERIFY(t.look.audio.empty());
    QVERIFY(t.look.beatMarkers.empty());
    QVERIFY(t.look.sourceAdjustments.empty());
    QCOMPARE(t.look.mainTrack, TimelineTrack::defaultMain());
    // One entry per piece, carrying only the six pattern fields.
    QCOMPARE(t.clipPattern.size(), size_t(2));
    // Starting from the defaults makes the comparison also prove that volume 0.3 and brightness
    // 0.2 did not get into the pattern.
    SourceAdjustments expected;
    expected.filter = FilterPreset::vivid;
    expected.zoomEnd = 1.2;
    expected.transition = TransitionType::wipeLeft;
    expected.transitionMs = 350;
    expected.effects = a.effects;
    QCOMPARE(t.clipPattern[1], expected);
    QCOMPARE(t.clipPattern[0], SourceAdjustments());
}

void TestEditTemplate::captureGivesTakenIdsNewOnes() {
    // A reel that already holds a template's clips next to its own of the same names.
    ReelDocument d;
    // Prefixing "T" gives "tpl-T", which the second track already has. The texts "X" and "tpl-X"
    // clash in the same way.
    d.tracks = {track(QStringLiteral("T"), TrackKind::text), track(QStringLiteral("tpl-T"), TrackKind::text)};
    d.texts = {text(QStringLiteral("X"), QStringLiteral("{judul}"), 0, 900, QStringLiteral("T")),
               text(QStringLiteral("tpl-X"), QStringLiteral("{nama}"), 0, 900, QStringLiteral("tpl-T"))};
    // The counter stands in for random ids: new1, new2 and so on. Which clip or track gets which
    // number is left open, so the checks below look for the "tpl-new" prefix.
    int n = 0;
    const EditTemplate t = EditTemplate::fromReel(QStringLiteral("id"), QStringLiteral("N"), d, draftOf({3000}),
                                                  [&n] { return QStringLiteral("new%1").arg(++n); });
    QCOMPARE(t.look.texts.size(), size_t(2));
    // The clip that already had a template id keeps it and its track. The reel's own clip gives
    // way, although it comes first in the list.
    QCOMPARE(t.look.texts[1].id, QStringLiteral("tpl-X"));
    QCOMPARE(t.look.texts[1].trackId, QStringLiteral("tpl-T"));
    QVERIFY(t.look.texts[0].id != QStringLiteral("tpl-X"));
    QVERIFY(t.look.texts[0].id.startsWith(QStringLiteral("tpl-new")));
    QVERIFY(t.look.texts[0].trackId != QStringLiteral("tpl-T"));
    QVERIFY(t.look.texts[0].trackId.startsWith(QStringLiteral("tpl-new")));
    QCOMPARE(t.look.tracks.size(), size_t(2));
    // A renamed track and the trackId of its clip have to change together, or the text would point
    // at the other track or at none.
    QCOMPARE(t.look.tracks[0].id, t.look.texts[0].trackId);
    QCOMPARE(t.anchors.size(), size_t(2));
    // Anchors are found by clip id, so two entries under one id would leave one text with the
    // other's anchor.
    QVERIFY(t.anchors[0].first != t.anchors[1].first);
    // Applied, both texts stay, each on its own track.
    const ReelDocument applied = t.applyTo(ReelDocument(), draftOf({3000}),
                                           {{QStringLiteral("judul"), QStringLiteral("A")}, {QStringLiteral("nama"), QStringLiteral("B")}});
    // Both values are given because a text whose only placeholder has no value is dropped, and
    // that would hide a clash of ids.
    QCOMPARE(applied.texts.size(), size_t(2));
    QVERIFY(applied.texts[0].trackId != applied.texts[1].trackId);
}

void TestEditTemplate::anchoredSpans_data() {
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<qint64>("placedStart");  // -1: dropped
    QTest::addColumn<qint64>("placedEnd");
    // The template was taken from 30000 ms and is placed on 20000 ms, so an end anchor shifts by
    // 20000 - 30000 = -10000: 27000 to 30000 becomes 17000 to 20000.
    QTest::newRow("end") << "end" << qint64(27000) << qint64(30000) << qint64(17000) << qint64(20000);
    // The stored span of 0 to 1 plays no part: whole covers the reel from 0 to its end at 20000.
    QTest::newRow("whole") << "whole" << qint64(0) << qint64(1) << qint64(0) << qint64(20000);
    QTest::newRow("start kept") << "start" << qint64(1000) << qint64(3000) << qint64(1000) << qint64(3000);
    // A start anchor does not shift. A span that begins at 25000 lies past the end of the 20000 ms
    // reel and is dropped, not pulled back into it.
    QTest::newRow("start past the end") << "start" << qint64(25000) << qint64(28000) << qint64(-1) << qint64(-1);
    // The end is cut from 21000 to 20000. That leaves 50 ms here, which is too short to keep, and
    // 100 ms in the next row, which is kept.
    QTest::newRow("start 50 ms left") << "start" << qint64(19950) << qint64(21000) << qint64(-1) << qint64(-1);
    QTest::newRow("start 100 ms left") << "start" << qint64(19900) << qint64(21000) << qint64(19900) << qint64(20000);
    // Shifted by -10000 the span becomes -10000 to -5000, wholly before the reel, so nothing is
    // left to place.
    QTest::newRow("end before the start") << "end" << qint64(0) << qint64(5000) << qint64(-1) << qint64(-1);
    // Times near the largest qint64 must lead to a dropped clip, not to a sum that overflows and
    // lands inside the reel.
    QTest::newRow("far out of range") << "end" << std::numeric_limits<qint64>::max() - 5 << std::numeric_limits<qint64>::max()
                                      << qint64(-1) << qint64(-1);
}

void TestEditTemplate::anchoredSpans() {
    QFETCH(QString, anchor);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(qint64, placedStart);
    QFETCH(qint64, placedEnd);
    // "Hi" has no placeholder, so a missing clip can be due to its span alone. The anchor name is
    // looked up and dereferenced unchecked, so a new row needs a name that templateAnchorFromName
    // knows.
    const EditTemplate t = templateWith({text(QStringLiteral("tpl-a"), QStringLiteral("Hi"), start, end, QStringLiteral("tpl-text"))},
                                        {}, {{QStringLiteral("tpl-a"), *templateAnchorFromName(anchor)}}, 30000);
    const ReelDocument applied = t.applyTo(ReelDocument(), draftOf({20000}), {});
    const TextClip* placed = findText(applied, QStringLiteral("tpl-a"));
    // The rows use -1 for a dropped clip, which no kept clip can have as its start here.
    if (placedStart < 0) {
        QVERIFY(placed == nullptr);
        return;
    }
    QVERIFY(placed != nullptr);
    QCOMPARE(placed->startMs, placedStart);
    QCOMPARE(placed->endMs, placedEnd);
}

void TestEditTemplate::placeholdersFilled_data() {
    QTest::addColumn<QString>("body");        // a text clip's text, or empty for the image row
    QTest::addColumn<QString>("imagePath");   // an image's path, or empty for a text row
    QTest::addColumn<QString>("expected");    // the filled text or path; empty: dropped
    // {nama} has no value and becomes empty, which leaves "Resep ayam - ". Trimming takes the last
    // space, but the dash stays.
    QTest::newRow("missing name trimmed") << "{judul} - {nama}" << QString() << "Resep ayam -";
    QTest::newRow("same name twice") << "{judul}/{judul}" << QString() << "Resep ayam/Resep ayam";
    // The text is empty once filled, so the clip is dropped rather than placed as an empty one.
    QTest::newRow("only a missing name") << "{nama}" << QString() << QString();
    // Spaces inside the braces, or nothing at all, do not make a name. Such text stays as typed
    // instead of being emptied like a missing value.
    QTest::newRow("not a name") << "{ judul } {}" << QString() << "{ judul } {}";
    QTest::newRow("non-ASCII name") << "{jüdul}" << QString() << "{jüdul}";
    // The value for logo is there but empty. An image without a picked file is dropped.
    QTest::newRow("empty slot") << QString() << "{logo}" << QString();
    QTest::newRow("picked slot") << QString() << "{foto}" << "/pics/me.png";
    // An image is a slot only when the placeholder is its whole path. Inside a longer path the
    // braces are ordinary characters, even though logo is among the values.
    QTest::newRow("placeholder inside a path") << QString() << "/img/{logo}.png" << "/img/{logo}.png";
}

void TestEditTemplate::placeholdersFilled() {
    QFETCH(QString, body);
    QFETCH(QString, imagePath);
    QFETCH(QString, expected);
    // The three states a name can be in: judul and foto have a value, logo has an empty one, and
    // nama is missing from the hash.
    const QHash<QString, QString> values{{QStringLiteral("judul"), QStringLiteral("Resep ayam")},
                                         {QStringLiteral("logo"), QString()},
                                         {QStringLiteral("foto"), QStringLiteral("/pics/me.png")}};
    // The image path picks the kind of clip, so an empty body in an image row does not matter. The
    // other list stays empty.
    const EditTemplate t = imagePath.isEmpty()
                               ? templateWith({text(QStringLiteral("tpl-a"), body, 0, 3000, QStringLiteral("tpl-text"))}, {}, {}, 0)
                               : templateWith({}, {image(QStringLiteral("tpl-a"), imagePath, 0, 3000, QStringLiteral("tpl-logo"))}, {}, 0);
    const ReelDocument applied = t.applyTo(ReelDocument(), draftOf({10000}), values);
    if (imagePath.isEmpty()) {
        // A dropped clip is read as an empty string, which matches the rows' way of saying
        // "dropped" and avoids reading texts[0] from an empty list.
        QCOMPARE(applied.texts.empty() ? QString() : applied.texts[0].text, expected);
    } else {
        QCOMPARE(applied.images.empty() ? QString() : applied.images[0].path, expected);
    }
}

void TestEditTemplate::placeholderSlots() {
    // placeholders() reads texts but no tracks, so the default track ids do no harm here. {nama}
    // stands in two texts, {foto} in a text and in an image, and {pic} is just part of a path.
    const EditTemplate t = templateWith(
        {text(QStringLiteral("tpl-a"), QStringLiteral("{judul} by {nama}"), 0, 900),
         text(QStringLiteral("tpl-b"), QStringLiteral("{nama} {foto}"), 0, 900)},
        {image(QStringLiteral("tpl-c"), QStringLiteral("{logo}"), 0, 900), image(QStringLiteral("tpl-d"), QStringLiteral("{foto}"), 0, 900),
         image(QStringLiteral("tpl-e"), QStringLiteral("/x/{pic}.png"), 0, 900)},
        {}, 0);
    // Names come in order of first appearance, texts before images, each once. foto is met first
    // in a text and so is no media slot, although an image uses it too; pic is not listed.
    const std::vector<TemplatePlaceholder> expected{
        {QStringLiteral("judul"), false}, {QStringLiteral("nama"), false}, {QStringLiteral("foto"), false}, {QStringLiteral("logo"), true}};
    QCOMPARE(t.placeholders(), expected);
}

void TestEditTemplate::patternRepeatsOverPieces() {
    // Without texts and images the test is about the pattern alone.
    EditTemplate t = templateWith({}, {}, {}, 0);
    SourceAdjustments first;
    first.transition = TransitionType::zoomIn;
    first.transitionMs = 250;
    first.zoomEnd = 1.12;
    first.filter = FilterPreset::vivid;
    SourceAdjustments second;
    second.transition = TransitionType::slideLeft;
    second.effects = {EffectEntry{EffectType::blur, 0.4}};
    // Two entries over five pieces repeat by position: s0, s2 and s4 take the first, s1 and s3 the
    // second.
    t.clipPattern = {first, second};
    ReelDocument d;
    // s3 takes the second entry, so its fade has to give way to slideLeft, while volume, speed and
    // brightness are not pattern fields and must stay.
    SourceAdjustments own;
    own.volume = 0.4;
    own.speed = 2;
    own.brightness = 0.3;
    own.transition = TransitionType::fade;
    // No piece has the id "ghost". Its entry gets no pattern and must come through unchanged.
    d.sourceAdjustments = {{QStringLiteral("s3"), own}, {QStringLiteral("ghost"), own}};
    const ReelDocument applied = t.applyTo(d, draftOf({2000, 2000, 2000, 2000, 2000}), {});
    for (int i = 0; i < 5; ++i) {
        const SourceAdjustments a = applied.adjustmentsFor(QStringLiteral("s%1").arg(i));
        const SourceAdjustments& entry = i % 2 == 0 ? first : second;
        QCOMPARE(a.transition, entry.transition);
        QCOMPARE(a.transitionMs, entry.transitionMs);
        QCOMPARE(a.zoomEnd, entry.zoomEnd);
        QCOMPARE(a.filter, entry.filter);
        QCOMPARE(a.effects, entry.effects);
    }
    const SourceAdjustments kept = applied.adjustmentsFor(QStringLiteral("s3"));
    QCOMPARE(kept.volume, 0.4);
    QCOMPARE(kept.speed, 2.0);
    QCOMPARE(kept.brightness, 0.3);
    QCOMPARE(applied.adjustmentsFor(QStringLiteral("ghost")), own);
    // Without a pattern the pieces' settings stay as they are.
    t.clipPattern.clear();
    // The whole list is compared, so applying without a pattern may not add entries of defaults
    // for the pieces that have none.
    QCOMPARE(t.applyTo(d, draftOf({2000, 2000, 2000, 2000, 2000}), {}).sourceAdjustments, d.sourceAdjustments);
}

void TestEditTemplate::mixLutAndKeywords() {
    EditTemplate t = templateWith({}, {}, {}, 0);
    t.look.mix.crossfade = true;
    // The source volume and mute differ from the reel's below, so taking them from the template by
    // mistake would show.
    t.look.mix.sourceVolume = 1;
    t.look.mix.muteSources = false;
    t.look.mix.speechEnhance = 0.5;
    t.look.captions.enabled = true;
    t.look.captions.wordsPerLine = 3;
    ReelDocument d;
    d.mix.sourceVolume = 0.4;
    d.mix.muteSources = true;
    // The template has no LUT, and applying it takes the reel's old one away. The look replaces
    // the LUT even when it has none.
    d.lutPath = QStringLiteral("/luts/old.cube");
    d.captions.keywords = {QStringLiteral("masak")};
    const ReelDocument applied = t.applyTo(d, draftOf({3000}), {});
    // The mix is merged: source volume and mute stay the reel's own, while crossfade and speech
    // enhancement come from the template.
    QCOMPARE(applied.mix.sourceVolume, 0.4);
    QVERIFY(applied.mix.muteSources);
    QVERIFY(applied.mix.crossfade);
    QCOMPARE(applied.mix.speechEnhance, 0.5);
    QCOMPARE(applied.lutPath, std::optional<QString>());
    // Captions are merged too: the style comes from the template and the keywords stay the reel's,
    // in line with capture leaving them behind.
    QCOMPARE(applied.captions.keywords, QStringList{QStringLiteral("masak")});
    QCOMPARE(applied.captions.wordsPerLine, qint64(3));
}

void TestEditTemplate::applyingTwiceLeavesOneSet() {
    const std::vector<EditTemplate> builtIns = builtInTemplates(*l10n_);
    ReelDocument d;
    // The reel's own track and text have no template ids, so they have to survive each application
    // below.
    d.tracks = {track(QStringLiteral("mine"), TrackKind::text)};
    d.texts = {text(QStringLiteral("own"), QStringLiteral("Mine"), 0, 2000, QStringLiteral("mine"))};
    const ReelDraft draft = draftOf({6000, 6000});
    // These cover the slots of podcast and energik. A value that a template does not ask for, such
    // as logo for energik, has no effect.
    const QHash<QString, QString> values{{QStringLiteral("judul"), QStringLiteral("Judul")},
                                         {QStringLiteral("ajakan"), QStringLiteral("Ikuti")},
                                         {QStringLiteral("logo"), QStringLiteral("/logo.png")}};
    // The indexes rest on the order of the built-ins, which builtInSlots checks: 0 is podcast, 1
    // is energik and 4 is minimal. The references point into builtIns, so that list has to stay
    // alive and unchanged.
    const EditTemplate& podcast = builtIns[0];
    const EditTemplate& energik = builtIns[1];
    const ReelDocument once = energik.applyTo(d, draft, values);
    const ReelDocument twice = energik.applyTo(once, draft, values);
    // Applying first removes the clips with template ids, so the second run replaces the set.
    // Without that, judul and ajakan would be there twice.
    QCOMPARE(twice, once);
    QStringList ids;
    for (const TextClip& c : twice.texts) ids << c.id + QLatin1Char('@') + c.trackId;
    QCOMPARE(ids, (QStringList{"own@mine", "tpl-judul@tpl-text", "tpl-ajakan@tpl-text"}));
    // Another template replaces the first one's clips and drops its unused tracks.
    const ReelDocument withLogo = podcast.applyTo(d, draft, values);
    // Checked first so that the empty image list after the next template proves a removal.
    QCOMPARE(withLogo.images.size(), size_t(1));
    const ReelDocument replaced = builtIns[4].applyTo(withLogo, draft, {{QStringLiteral("nama"), QStringLiteral("@me")}});
    QVERIFY(replaced.images.empty());
    QStringList tracks;
    for (const TimelineTrack& t : replaced.tracks) {
        // Filters out the reel's own "mine", leaving the template tracks. "tpl-logo" has lost its
        // image and must be gone.
        if (isTemplateId(t.id)) tracks << t.id;
    }
    QCOMPARE(tracks, QStringList{QStringLiteral("tpl-text")});
    // The reel's own text and the one text of minimal; podcast's title is gone with its image.
    QCOMPARE(replaced.texts.size(), size_t(2));
    QCOMPARE(replaced.texts[1].text, QStringLiteral("@me"));
    QCOMPARE(replaced.texts[1].endMs, qint64(12000));  // whole
}

void TestEditTemplate::builtInSlots() {
    QStringList seen;
    for (const EditTemplate& t : builtInTemplates(*l10n_)) {
        QStringList names;
        // A star marks a media slot, so "logo*" is filled with a picked file and "judul" with
        // typed text.
        for (const TemplatePlaceholder& p : t.placeholders()) names << p.name + (p.mediaSlot ? "*" : "");
        seen << t.id + QLatin1Char(':') + names.join(QLatin1Char(','));
        QVERIFY(t.builtIn);
        QVERIFY(!t.name.isEmpty());
    }
    // This also fixes the order of the templates, on which the indexes in
    // applyingTwiceLeavesOneSet depend.
    QCOMPARE(seen, (QStringList{"podcast:judul,logo*", "energik:judul,ajakan", "edukasi:judul,ajakan", "sinematik:judul",
                                "minimal:nama"}));
}

CUTLOOM_TEST_MAIN(TestEditTemplate)
#include "tst_edit_template.moc"
