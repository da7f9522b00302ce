// The effects list of the clip inspectors: its reports (a new list and the key), the empty hint and
// the count, the first entry's move-up, the list in a piece's and an overlay video's inspector
// (keys id + "-efx-" + key, a strength drag as one undo step, removal and order as their own
// steps), and the effect clip inspector routed from the pane (strength, range, the default 1.00).
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/inspector_frame.h"
#include "app/editor/panels/inspector_pane.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/inspectors/clip_panel_inspectors.h"
#include "app/editor/panels/inspectors/overlay_clip_inspectors.h"
#include "app/editor/panels/inspectors/segment_inspector.h"
#include "app/editor/panels/looks/effect_clip_inspector.h"
#include "app/editor/panels/looks/effects_list_editor.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

using Entries = std::vector<EffectEntry>;

EffectEntry entry(EffectType type, double k) { return EffectEntry{.type = type, .strength = k}; }

// Opens a one-piece project and mounts the real inspector pane on it, so a test selects something
// and then works on whichever inspector the factory routed to. The pane works on the fixture's
// controller, and fixture is declared before host, so the controller is destroyed after the
// widgets.
struct Pane {
    EditorFixture fixture;
    ViewHost host;
    InspectorPane* pane = nullptr;

    explicit Pane(ReelDocument d) : host(QStringLiteral("en"), 420) {
        // Replaces any tracks the caller's document had. The test clips name "tv" and "fx" as
        // their trackId, so these ids must stay in step with them.
        d.tracks = {TimelineTrack{.id = QStringLiteral("tv"), .kind = TrackKind::video},
                    TimelineTrack{.id = QStringLiteral("fx"), .kind = TrackKind::effect}};
        EditorController& c = fixture.open(draftOf({piece("s1", 0, 20000)}), std::move(d));
        InspectorPane::Services s;
        // A fixed playhead at 2000 ms, which lies inside the piece (0 to 20000), the overlay (0 to
        // 5000) and the effect clip (1000 to 3000).
        s.playheadMs = [] { return qint64(2000); };
        s.buildInspector = clipPanelInspectorFactory({});
        pane = host.add(new InspectorPane(c, std::move(s)));
        pane->setMinimumHeight(900);
        host.show();
    }
    EditorController& controller() { return fixture.controller(); }
    void select(SelectionRef ref) {
        controller().select(ref);
        settle();
    }
    // Handling one event can post another, so a few rounds run before a test looks at the pane
    // again.
    static void settle() {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    // Searches the pane on every call instead of keeping a pointer, since a change of count or
    // order asks for a new build of the list. Null while the pane holds no such editor.
    EffectsListEditor* effects() { return pane->findChild<EffectsListEditor*>(); }
};

// A clip over the first five seconds of the "tv" track that Pane adds. The path is just a name: no
// file is created for it.
VideoClip overlay(Entries effects) {
    VideoClip v;
    v.id = QStringLiteral("v1");
    v.trackId = QStringLiteral("tv");
    v.path = QStringLiteral("/m/over.mp4");
    v.startMs = 0;
    v.durationMs = 5000;
    v.effects = std::move(effects);
    return v;
}

}  // namespace

// Lets addColumn and QFETCH carry the type. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(EffectsListChange)

class TestEffectsListEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Sets English as the default, so texts read from defaultLocalizations() match those of the
    // pages, which are built in "en".
    void initTestCase() { setDefaultLocalizations(lookupAppLocalizations("en")); }

    // The functions under test run here, while the table is built: "change" already holds their
    // result, and reports() does nothing but compare it with "expected".
    void reports_data() {
        QTest::addColumn<EffectsListChange>("change");
        QTest::addColumn<EffectsListChange>("expected");
        const Entries two{entry(EffectType::blur, 1), entry(EffectType::blur, 0.3)};
        const Entries three{entry(EffectType::shake, 1), entry(EffectType::flash, 0.5), entry(EffectType::vhs, 0.2)};
        // Two entries of one type: the index in the key keeps them apart.
        QTest::newRow("strength of the first") << effectsWithStrength(two, 0, 0.6)
                                               << EffectsListChange{{entry(EffectType::blur, 0.6), entry(EffectType::blur, 0.3)}, "k0"};
        // Index 1 goes from 0.3 to 0.9, the first blur keeps its 1, and the key takes the index:
        // "k1".
        QTest::newRow("strength of the second") << effectsWithStrength(two, 1, 0.9)
                                                << EffectsListChange{{entry(EffectType::blur, 1), entry(EffectType::blur, 0.9)}, "k1"};
        // Index 1 trades places with index 0: shake, flash, vhs becomes flash, shake, vhs. The key
        // carries no index, so moves of different entries share it.
        QTest::newRow("move up the second") << effectsMovedUp(three, 1)
                                            << EffectsListChange{{three[1], three[0], three[2]}, "order"};
        QTest::newRow("move up the last") << effectsMovedUp(three, 2) << EffectsListChange{{three[0], three[2], three[1]}, "order"};
        QTest::newRow("remove the middle") << effectsWithout(three, 1) << EffectsListChange{{three[0], three[2]}, "remove"};
        // Taking out the only entry gives an empty list under the same "remove" key, not a special
        // result.
        QTest::newRow("remove the last remaining") << effectsWithout({entry(EffectType::sepia, 1)}, 0)
                                                   << EffectsListChange{{}, "remove"};
    }
    void reports() {
        QFETCH(EffectsListChange, change);
        QFETCH(EffectsListChange, expected);
        // The key is checked first because QCOMPARE prints both strings on a mismatch, which names
        // the operation that went wrong.
        QCOMPARE(change.key, expected.key);
        QVERIFY(change.entries == expected.entries);
    }

    void emptyListShowsTheHintAndNoCount() {
        ViewHost host;
        // No entries and an empty callback: nothing in this test triggers a report.
        auto* editor = host.add(new EffectsListEditor({}, {}));
        QVERIFY(editor->emptyHint());
        QVERIFY(!editor->countLabel());
        QVERIFY(editor->section()->isExpanded());
        QVERIFY(editor->strengthSliders().isEmpty());
    }

    void rowsOfAList() {
        ViewHost host;
        std::vector<std::pair<Entries, QString>> reported;
        const Entries list{entry(EffectType::glitch, 0.25), entry(EffectType::letterbox, 1)};
        // The callback only records. The new list is not fed back, so the editor still holds the
        // original order after the click below.
        auto* editor = host.add(new EffectsListEditor(list, [&](const Entries& e, const QString& key) { reported.push_back({e, key}); }));
        host.show();
        QVERIFY(!editor->emptyHint());
        QCOMPARE(editor->countLabel()->text(), QStringLiteral("2"));
        QCOMPARE(editor->nameLabels()[1]->text(), defaultLocalizations()->cinemaBars());
        QCOMPARE(editor->strengthSliders()[0]->valueText(), QStringLiteral("25%"));
        // The first entry has nothing above it to trade places with.
        QVERIFY(!editor->moveUpButtons()[0]->isEnabled());
        QVERIFY(editor->moveUpButtons()[1]->isEnabled());
        editor->moveUpButtons()[1]->click();
        QCOMPARE(reported.size(), std::size_t(1));
        // The report carries the whole new list, not an index, so the receiver can store it as it
        // is.
        QVERIFY(reported[0].first == (Entries{list[1], list[0]}));
        QCOMPARE(reported[0].second, QStringLiteral("order"));
        // A new strength in place; another type or count asks for a new build.
        QVERIFY(editor->setEntries({entry(EffectType::glitch, 0.5), entry(EffectType::letterbox, 1)}));
        // Read through the existing row: 0.5 shows as 50% without the editor being built again.
        QCOMPARE(editor->strengthSliders()[0]->valueText(), QStringLiteral("50%"));
        // The count is still two, but the type at each index differs, and that alone is enough for
        // a refusal.
        QVERIFY(!editor->setEntries({list[1], list[0]}));
        QVERIFY(!editor->setEntries({list[0]}));
    }

    void pieceInspectorCommitsWithItsKeys() {
        const ReelDocument d = ReelDocument().withSourceAdjustments(
            QStringLiteral("s1"), SourceAdjustments().copyWith({.effects = Entries{entry(EffectType::blur, 1), entry(EffectType::blur, 0.5)}}));
        Pane p(d);
        p.select(SelectionRef::segment(QStringLiteral("s1")));
        QVERIFY(qobject_cast<SegmentInspector*>(p.pane->routedInspector()));
        EffectsListEditor* list = p.effects();
        QVERIFY(list);
        // A drag of the second entry's strength: one undo step under "s1-efx-k1".
        QSlider* slider = list->strengthSliders()[1]->inspectorSlider()->slider();
        // Five moves of 20 take 100 off the slider. The strength falls from 0.5 to 0.4, so 1000
        // slider units make up 1.0. The moves are 60 ms apart and share one key, which joins them
        // into a single undo step.
        for (int i = 0; i < 5; ++i) {
            p.fixture.advanceMs(60);
            slider->setValue(slider->value() - 20);
            Pane::settle();
        }
        QCOMPARE(p.controller().undoList().size(), std::size_t(1));
        const Entries now = p.controller().document().adjustmentsFor(QStringLiteral("s1")).effects;
        // The first blur has the same type and must stay untouched, which shows that the index
        // picked the entry.
        QCOMPARE(now[0].strength, 1.0);
        QCOMPARE(now[1].strength, 0.4);
        // The removal is a step of its own; the list comes back with the one left.
        p.fixture.advanceMs(1000);
        // The editor is looked up again for each click, because a removal changes the count. Both
        // clicks use index 0: the first takes the blur at 1.0, and the one at 0.4 then moves into
        // its place.
        p.effects()->removeButtons()[0]->click();
        Pane::settle();
        QCOMPARE(p.controller().undoList().size(), std::size_t(2));
        QCOMPARE(p.controller().document().adjustmentsFor(QStringLiteral("s1")).effects, (Entries{entry(EffectType::blur, 0.4)}));
        QCOMPARE(p.effects()->strengthSliders().size(), 1);
        p.effects()->removeButtons()[0]->click();
        Pane::settle();
        QVERIFY(p.controller().document().adjustmentsFor(QStringLiteral("s1")).effects.empty());
        QVERIFY(p.effects()->emptyHint());
    }

    void overlayInspectorCommitsWithItsKeys() {
        ReelDocument d;
        d.videos = {overlay({entry(EffectType::shake, 1), entry(EffectType::vhs, 1)})};
        Pane p(d);
        p.select(SelectionRef::item(SelectionKind::video, QStringLiteral("v1")));
        QVERIFY(qobject_cast<VideoClipInspector*>(p.pane->routedInspector()));
        // Index 1 moves over index 0, so shake, vhs becomes vhs, shake.
        p.effects()->moveUpButtons()[1]->click();
        Pane::settle();
        QCOMPARE(p.controller().document().videos.front().effects,
                 (Entries{entry(EffectType::vhs, 1), entry(EffectType::shake, 1)}));
        QCOMPARE(p.effects()->nameLabels()[0]->text(), label(EffectType::vhs));
        // A second move within 800 ms under the same key is the same step.
        p.fixture.advanceMs(100);
        // This swaps the two back to shake, vhs. The document now equals the one at the start, yet
        // the undo list still holds one step.
        p.effects()->moveUpButtons()[1]->click();
        Pane::settle();
        QCOMPARE(p.controller().undoList().size(), std::size_t(1));
        p.controller().undo();
        // Were the two moves separate steps, this undo would bring back vhs, shake and the front
        // would be vhs. One joined step leads back to the original order.
        QCOMPARE(p.controller().document().videos.front().effects.front().type, EffectType::shake);
    }

    void effectClipInspector() {
        ReelDocument d;
        EffectClip e;
        e.id = QStringLiteral("e1");
        e.trackId = QStringLiteral("fx");
        e.type = EffectType::blur;
        e.startMs = 1000;
        e.durationMs = 2000;
        d.effects = {e};
        // The clip's strength was never set, so the "1.00" below is the type's own default.
        Pane p(d);
        p.select(SelectionRef::item(SelectionKind::effect, QStringLiteral("e1")));
        auto* inspector = qobject_cast<EffectClipInspector*>(p.pane->routedInspector());
        QVERIFY(inspector);
        QCOMPARE(inspector->header()->titleLabel()->text(), defaultLocalizations()->effectLabel(label(EffectType::blur)));
        QCOMPARE(inspector->strengthSlider()->valueText(), QStringLiteral("1.00"));
        QSlider* slider = inspector->strengthSlider()->inspectorSlider()->slider();
        // Five moves of 100 take 500 off the slider, which is 0.5 of strength: 1.00 becomes 0.50.
        // The same slider pointer is used throughout, so the inspector has to stay in place while
        // its own edits arrive.
        for (int i = 0; i < 5; ++i) {
            p.fixture.advanceMs(60);
            slider->setValue(slider->value() - 100);
            Pane::settle();
        }
        QCOMPARE(p.controller().document().effects.front().strength, 0.5);
        QCOMPARE(p.controller().undoList().size(), std::size_t(1));
        QCOMPARE(inspector->strengthSlider()->valueText(), QStringLiteral("0.50"));
        // The range: a new end keeps the start.
        inspector->rangeFields()->endField()->setText(QStringLiteral("00:04.000"));
        // Return commits the typed text. The end is 4000 ms and the start stays at 1000, so the
        // stored duration grows from 2000 to 3000.
        QTest::keyClick(inspector->rangeFields()->endField(), Qt::Key_Return);
        Pane::settle();
        QCOMPARE(p.controller().document().effects.front().startMs, qint64(1000));
        QCOMPARE(p.controller().document().effects.front().durationMs, qint64(3000));
    }
};

CUTLOOM_TEST_MAIN(TestEffectsListEditor)
#include "tst_effects_list_editor.moc"
