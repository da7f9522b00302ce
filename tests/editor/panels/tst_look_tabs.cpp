// The look tabs of the library side panel over a fixture controller: a tap previews the look (the
// reel unchanged), a second tap ends it, another tile replaces it, "+" applies it as one undo step;
// the filter tiles' selection (the target piece's preset, the previewed tile); a transition tile
// loops while hovered and rests at 40 %; a transition on a one-clip reel says why nothing shows;
// the pointer leaving the list ends the preview; the keyboard reaches the tiles.
#include "app/core/provider_container.h"
#include "app/editor/edits/insert_preview.h"
#include "app/editor/panels/looks/look_tabs.h"
#include "app/editor/panels/looks/look_tile.h"
#include "app/editor/panels/looks/look_pictures.h"
#include "app/editor/panels/side/editor_library_panel.h"
#include "app/editor/preview/transition_view.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QEnterEvent>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// A library panel wired to a real controller, with this struct in the place of the editor screen.
// The service callbacks capture this, so a Panel must not be copied or moved after it is built.
struct Panel {
    EditorFixture fixture;
    ViewHost host;
    ProviderContainer container;
    // The playhead in ms. The panel asks for it through a callback, so a test can change it after
    // construction and the next tap uses the new value.
    qint64 time = 1500;
    QStringList notices;
    EditorLibraryPanel* panel = nullptr;

    explicit Panel(std::vector<ReelSegment> pieces, ReelDocument d = ReelDocument(), const QString& locale = QStringLiteral("en"))
        : host(locale, 520) {
        // The reel is opened before the panel is built, because the panel's controller callback
        // hands out the fixture's controller.
        fixture.open(draftOf(std::move(pieces)), std::move(d));
        EditorSidePanelState::Services s;
        s.container = &container;
        s.projectId = QStringLiteral("p1");
        s.controller = [this]() -> EditorController* { return &fixture.controller(); };
        s.currentTime = [this] { return time; };
        // What the editor screen does with an applied tile: the preview ends, the look is committed.
        s.onInsert = [this](const AssetDrop& drop, std::optional<qint64> at, std::optional<QString> track) {
            // The preview is ended before the insert, so the look is committed to the reel itself
            // and the preview doesn't outlive it.
            controller().clearInsertPreview();
            // A drop without a time goes to the playhead, and the fourth argument tells the
            // controller that no time was given.
            controller().insertAssetDrop(drop, at.value_or(time), fixture.ids(), !at.has_value(), track);
        };
        s.notice = [this](const QString& text, bool) { notices << text; };
        panel = host.add(new EditorLibraryPanel(std::move(s)));
        panel->setMinimumHeight(700);
        host.root.resize(520, 800);
        host.show();
        settle();
    }
    EditorController& controller() { return fixture.controller(); }
    // Handling one event can post another, such as a layout request after a rebuild, so the queue
    // is run several times. It doesn't wait for timers: what depends on one needs a QTRY check.
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    void choose(LibraryTab tab) {
        panel->state()->chooseTab(tab);
        settle();
    }
    // Searches the content at the time of the call and gives null for an unknown name. Fetch a
    // tile again after changing tabs instead of keeping the pointer.
    LookTile* tile(const QString& name) { return panel->content()->findChild<LookTile*>(name); }
    // A failed QVERIFY2 in here records the failure but returns from tap alone; the calling test
    // goes on to its next line.
    void tap(const QString& name) {
        LookTile* t = tile(name);
        QVERIFY2(t, qPrintable(name));
        QTest::mouseClick(t, Qt::LeftButton, {}, QPoint(t->width() / 2, 20));
        settle();
    }
    // Returns a copy of the previewed look, so the result stays good after the preview is replaced
    // or ended.
    std::optional<AssetDrop> previewed() {
        const auto& p = controller().insertPreview();
        return p ? std::optional(p->payload) : std::nullopt;
    }
};

}  // namespace

class TestLookTabs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other slots. The tests that read texts rely on English being the
    // default catalogue.
    void initTestCase() { setDefaultLocalizations(lookupAppLocalizations("en")); }

    void tabsHoldEveryLook_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("count");
        // The enum travels as an int and is cast back in the test. Qt Test turns the plain string
        // literals into QString to fit their columns.
        QTest::newRow("effects") << int(LibraryTab::effect) << "effectTile-shake" << "effectTile-letterbox" << 20;
        QTest::newRow("transitions") << int(LibraryTab::transition) << "transitionTile-fade" << "transitionTile-zoomIn" << 19;
        // The count includes the none tile, which comes first and stands for no filter.
        QTest::newRow("filters") << int(LibraryTab::filter) << "filterTile-none" << "filterTile-dramatic" << 10;
    }
    void tabsHoldEveryLook() {
        QFETCH(int, tab);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(int, count);
        Panel p({piece("s1", 0, 8000)});
        p.choose(LibraryTab(tab));
        // The three tabs share one list type, so the same checks on its tiles serve each row.
        auto* list = qobject_cast<LookTabList*>(p.panel->content());
        QVERIFY(list);
        QCOMPARE(list->tiles().size(), count);
        QCOMPARE(list->tiles().front()->objectName(), first);
        QCOMPARE(list->tiles().back()->objectName(), last);
        // A cut is no transition tile.
        QVERIFY(!p.tile(QStringLiteral("transitionTile-cut")));
    }

    // Every effect tile is named in the page's language, also the five effects whose own label is
    // an English word.
    void effectTilesSpeakThePagesLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("tileName");
        QTest::addColumn<QString>("label");
        QTest::newRow("blur in French") << "fr" << "effectTile-blur" << "Flou";
        QTest::newRow("flash in Dutch") << "nl" << "effectTile-flash" << "Flits";
        QTest::newRow("RGB split in Arabic") << "ar" << "effectTile-rgbSplit" << "فصل RGB";
        QTest::newRow("glitch in Chinese") << "zh" << "effectTile-glitch" << "故障";
        QTest::newRow("VHS in Chinese") << "zh" << "effectTile-vhs" << "VHS 录像";
        // This label is taken from the catalogue itself, while the rows above spell out the
        // expected word and so also catch an untranslated entry.
        QTest::newRow("shake in Spanish") << "es" << "effectTile-shake" << lookupAppLocalizations("es")->shake();
    }
    void effectTilesSpeakThePagesLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, tileName);
        QFETCH(QString, label);
        // The root sets the catalogue of the page's language as the default one.
        setDefaultLocalizations(lookupAppLocalizations(locale));
        Panel p({piece("s1", 0, 8000)}, ReelDocument(), locale);
        p.choose(LibraryTab::effect);
        LookTile* tile = p.tile(tileName);
        QVERIFY(tile);
        // The label is copied and the default catalogue set back before the comparison. A failing
        // QCOMPARE returns at once and would otherwise leave the later tests in this row's
        // language.
        const QString shown = tile->input().label;
        setDefaultLocalizations(lookupAppLocalizations("en"));
        QCOMPARE(shown, label);
    }

    void tapPreviewsTapAgainEnds() {
        Panel p({piece("s1", 0, 8000)});
        p.choose(LibraryTab::effect);
        // Taken before the first tap, so that the comparison after it can tell a preview from an
        // edit of the reel.
        const EditorSnapshot before = p.controller().current();
        p.tap(QStringLiteral("effectTile-blur"));
        QVERIFY(p.previewed() == AssetDrop::effect(EffectType::blur));
        QVERIFY(p.tile(QStringLiteral("effectTile-blur"))->input().selected);
        // The preview shows the effect; the reel itself is untouched.
        QCOMPARE(p.controller().previewDocument().adjustmentsFor(QStringLiteral("s1")).effects.size(), std::size_t(1));
        QVERIFY(p.controller().current().isSameAs(before));

        // Another tile replaces the preview; its own second tap ends it.
        p.tap(QStringLiteral("effectTile-flash"));
        QVERIFY(p.previewed() == AssetDrop::effect(EffectType::flash));
        QVERIFY(!p.tile(QStringLiteral("effectTile-blur"))->input().selected);
        p.tap(QStringLiteral("effectTile-flash"));
        QVERIFY(!p.previewed());
        QVERIFY(!p.tile(QStringLiteral("effectTile-flash"))->input().selected);
        // Three taps have started, replaced and ended previews, and none of them may leave an undo
        // step.
        QVERIFY(p.controller().undoList().empty());
    }

    void addAppliesInOneUndoStep_data() {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("add button") << false;
        QTest::newRow("plus key") << true;
    }
    // Both rows start from a running preview of the same effect and must end alike: no preview,
    // one effect on the piece, one undo step.
    void addAppliesInOneUndoStep() {
        QFETCH(bool, keyboard);
        Panel p({piece("s1", 0, 8000)});
        p.choose(LibraryTab::effect);
        p.tap(QStringLiteral("effectTile-blur"));
        LookTile* blur = p.tile(QStringLiteral("effectTile-blur"));
        if (keyboard) {
            // The plus key goes to the tile that has focus, so focus is given first, as if the
            // user had tabbed to it.
            blur->setFocus(Qt::TabFocusReason);
            QTest::keyClick(blur, Qt::Key_Plus);
        } else {
            // There is no real pointer, so the hover is sent by hand. The add button must be
            // visible after it, before it is clicked.
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), blur->mapToGlobal(QPointF(10, 10)));
            QCoreApplication::sendEvent(blur, &enter);
            QVERIFY(blur->addButton()->isVisible());
            blur->addButton()->click();
        }
        Panel::settle();
        QVERIFY(!p.previewed());
        QCOMPARE(p.controller().undoList().size(), std::size_t(1));
        // A copy, because the undo below changes the document. A size of 1 also shows that
        // applying doesn't add to the effect the preview was showing.
        const std::vector<EffectEntry> effects = p.controller().document().adjustmentsFor(QStringLiteral("s1")).effects;
        QCOMPARE(effects.size(), std::size_t(1));
        QCOMPARE(effects.front().type, EffectType::blur);
        p.controller().undo();
        QVERIFY(p.controller().document().adjustmentsFor(QStringLiteral("s1")).effects.empty());
    }

    void keyboardReachesTilesAndEnterPreviews() {
        Panel p({piece("s1", 0, 8000)});
        p.choose(LibraryTab::transition);
        p.time = 3900;
        // Qt gives a widget real keyboard focus only in the active window, so without this the
        // focus ring check could fail.
        QApplication::setActiveWindow(&p.host.root);
        LookTile* fade = p.tile(QStringLiteral("transitionTile-fade"));
        QVERIFY(fade->focusPolicy() & Qt::TabFocus);
        fade->setFocus(Qt::TabFocusReason);
        QVERIFY(fade->showsFocusRing());
        // The chain also holds widgets that Tab skips, so the walk goes on to the next one that
        // accepts Tab focus. That has to be the neighbouring tile, with no stop in between.
        QWidget* next = fade->nextInFocusChain();
        while (next && !(next->focusPolicy() & Qt::TabFocus)) next = next->nextInFocusChain();
        QCOMPARE(next, p.tile(QStringLiteral("transitionTile-dissolve")));
        // One clip: Enter tries the preview and says why there is none.
        QTest::keyClick(fade, Qt::Key_Return);
        Panel::settle();
        QVERIFY(!p.previewed());
        // Comparing the whole list demands exactly one notice: silence and a repeated message both
        // fail.
        QCOMPARE(p.notices, QStringList{defaultLocalizations()->transitionNeedsTwoClips()});
    }

    // The pieces meet at 4000 and 9000. From the playhead at 5000 the first cut is 1000 ms away
    // and the second 4000, so the first is chosen.
    void transitionTapPreviewsTheNearestCut() {
        Panel p({piece("s1", 0, 4000), piece("s2", 0, 5000), piece("s3", 0, 3000)});
        p.time = 5000;
        p.choose(LibraryTab::transition);
        p.tap(QStringLiteral("transitionTile-dissolve"));
        const std::optional<InsertPreview>& shown = p.controller().insertPreview();
        QVERIFY(shown.has_value());
        // A transition belongs to the piece that comes in after the cut, hence s2 and not s1. It
        // is read from the preview's own document.
        QCOMPARE(shown->document->adjustmentsFor(QStringLiteral("s2")).transition, TransitionType::dissolve);
        // The preview begins 1400 ms ahead of the cut at 4000, so the end of the first piece is
        // seen before the transition.
        QCOMPARE(shown->startMs, qint64(2600));
        QVERIFY(p.notices.isEmpty());
    }

    void transitionTileLoopsWhileHovered() {
        Panel p({piece("s1", 0, 8000)});
        p.choose(LibraryTab::transition);
        auto* tile = qobject_cast<TransitionTile*>(p.tile(QStringLiteral("transitionTile-wipeLeft")));
        QVERIFY(tile);
        QCOMPARE(tile->progress(), TransitionTile::kRestProgress);
        QCOMPARE(tile->view()->type(), TransitionType::wipeLeft);
        // Enter and leave are sent directly, which makes the hover independent of where the real
        // pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), tile->mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(tile, &enter);
        QVERIFY(tile->isLooping());
        // The progress moves with time, so the check polls until it has left the rest value. After
        // the leave event it must be back at once, and there it is compared without waiting.
        QTRY_VERIFY(tile->progress() != TransitionTile::kRestProgress);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(tile, &leave);
        QVERIFY(!tile->isLooping());
        QCOMPARE(tile->progress(), TransitionTile::kRestProgress);
    }

    void filterSelection() {
        // s2 has a preset and s1 has none, so the selected tile tells which piece the tab took as
        // its target.
        ReelDocument d = ReelDocument().withSourceAdjustments(QStringLiteral("s2"), SourceAdjustments().copyWith({.filter = FilterPreset::cool}));
        Panel p({piece("s1", 0, 4000), piece("s2", 0, 4000)}, d);
        p.choose(LibraryTab::filter);
        // Reads the tiles afresh on each call and lists the selected ones by name. Comparing with
        // a list of one name thus also shows that no second tile is marked.
        const auto selected = [&p] {
            QStringList names;
            for (LookTile* t : qobject_cast<LookTabList*>(p.panel->content())->tiles()) {
                if (t->input().selected) names << t->objectName();
            }
            return names;
        };
        // The piece at 1500 has no preset: the none tile.
        QCOMPARE(selected(), QStringList{"filterTile-none"});
        // While Warm is previewed it alone is selected.
        p.tap(QStringLiteral("filterTile-warm"));
        QCOMPARE(selected(), QStringList{"filterTile-warm"});
        p.tap(QStringLiteral("filterTile-warm"));
        QCOMPARE(selected(), QStringList{"filterTile-none"});
        // A selected piece is the target: its preset.
        p.controller().select(SelectionRef::segment(QStringLiteral("s2")));
        Panel::settle();
        // The playhead is still at 1500 in s1, so the selected piece takes precedence over the one
        // under the playhead.
        QCOMPARE(selected(), QStringList{"filterTile-cool"});
        // An effect preview elsewhere leaves no filter selected.
        p.controller().setInsertPreview(buildInsertPreview(p.controller(), AssetDrop::effect(EffectType::blur), 1500));
        Panel::settle();
        // s2 with its cool preset is still selected, but while some look is previewed the target's
        // own preset is not marked.
        QVERIFY(selected().isEmpty());
    }

    // The tile asked about is the warm one in every row. A running preview decides alone: the
    // first row is selected although the target has cool, the second is not although the target
    // has warm. Without a preview the target's preset counts.
    void filterTileSelected_data() {
        QTest::addColumn<bool>("previewingThis");
        QTest::addColumn<bool>("anyPreview");
        QTest::addColumn<int>("target");  // -1: no target piece
        QTest::addColumn<bool>("selected");
        QTest::newRow("previewed") << true << true << int(FilterPreset::cool) << true;
        QTest::newRow("another preview") << false << true << int(FilterPreset::warm) << false;
        QTest::newRow("target's preset") << false << false << int(FilterPreset::warm) << true;
        QTest::newRow("another preset") << false << false << int(FilterPreset::cool) << false;
        // With no target piece not even a match by chance is possible: -1 becomes an empty
        // optional, which equals no preset.
        QTest::newRow("no target") << false << false << -1 << false;
    }
    void filterTileSelected() {
        QFETCH(bool, previewingThis);
        QFETCH(bool, anyPreview);
        QFETCH(int, target);
        QFETCH(bool, selected);
        const std::optional<FilterPreset> preset = target < 0 ? std::nullopt : std::optional(FilterPreset(target));
        // The namespace keeps the call from meaning this slot, which has the same name as the free
        // function.
        QCOMPARE(cutloom::filterTileSelected(FilterPreset::warm, previewingThis, anyPreview, preset), selected);
    }

    void leavingTheListEndsThePreview() {
        Panel p({piece("s1", 0, 8000)});
        p.choose(LibraryTab::effect);
        p.tap(QStringLiteral("effectTile-vignette"));
        QVERIFY(p.previewed());
        QEvent leave(QEvent::Leave);
        // The leave event goes to the list and not to the tile. The check follows without
        // settling, so the preview has to end while the event is handled.
        QCoreApplication::sendEvent(p.panel->content(), &leave);
        QVERIFY(!p.previewed());
    }

    void filterTilesShowTheirPreset() {
        // The none tile shows the sample as it is; mono shows it without colour.
        Panel p({piece("s1", 0, 8000)});
        p.choose(LibraryTab::filter);
        auto* none = qobject_cast<FilterSampleView*>(p.tile(QStringLiteral("filterTile-none"))->preview());
        auto* mono = qobject_cast<FilterSampleView*>(p.tile(QStringLiteral("filterTile-mono"))->preview());
        QVERIFY(none && mono);
        const QImage plain = none->picture();
        const QImage grey = mono->picture();
        // The pixel near the top left corner lies in the sky of the sample picture, where blue is
        // clearly stronger than red.
        const QColor skyPlain = plain.pixelColor(2, 2);
        const QColor skyGrey = grey.pixelColor(2, 2);
        // Makes sure that the plain sample has colour at this spot. Without it the next check
        // would also pass on a picture that was grey from the start. The limit of 8 there leaves
        // room for small differences between the channels.
        QVERIFY(skyPlain.blue() - skyPlain.red() > 40);
        QVERIFY(std::abs(skyGrey.blue() - skyGrey.red()) < 8);
    }
};

CUTLOOM_TEST_MAIN(TestLookTabs)
#include "tst_look_tabs.moc"
