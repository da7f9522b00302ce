// The editor screen's timeline driven by its selection keys alone, offscreen over a real temporary
// database and a fake media engine: with the timeline focused, the platform modifier with Left and
// Right selects the previous and next clip on a track and with Up and Down a clip of the track
// above or below (time runs left to right in Arabic too); Escape clears the selection; the clip
// selected so takes Delete, the inspector and the context menu as a clicked one does.

#include "app/data/reel_repository.h"
#include "app/editor/panels/inspector_pane.h"
#include "app/editor/panels/side/editor_library_panel.h"
#include "app/editor/timeline/editor_screen.h"
#include "app/editor/timeline/timeline_view.h"
#include "app/editor/panels/asset_tile.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/editor/timeline/editor_screen_rig.h"
#include "tests/projects/project_screen_container.h"
#include "tests/support/future_wait.h"
#include "tests/support/piece_ranges.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QMenu>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Project "p1" with two video assets; reel "r1" of two pieces (s1 0..3 s, s2 3..7 s on the reel)
// and, from the top: text track t1 (T1 0.5..1.5 s, T2 4..5 s), sticker track s1 (S1 2..2.5 s),
// video track v1 (image I1 1..2 s, overlay video V1 3..5 s), the main lane, audio track au1
// (A1 0..2 s, A2 3..4 s).
struct Rig {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root;
    EditorScreen* screen = nullptr;

    Rig() {
        container = makeScreenContainer(*dir, dir->filePath(QStringLiteral("cutloom.sqlite")), database);
        const QString folder = dir->path();
        seedEditorProject(database.get(), folder,
                          {rigVideoAsset(QStringLiteral("a1"), QStringLiteral("a1"), folder),
                           rigVideoAsset(QStringLiteral("a2"), QStringLiteral("a2"), folder, 1)},
                          {QStringLiteral("r1")}, QStringLiteral("Talk"), QStringLiteral("video"));
        ReelDocument document;
        document.tracks = {track(QStringLiteral("v1"), TrackKind::video), track(QStringLiteral("s1"), TrackKind::sticker),
                           track(QStringLiteral("t1"), TrackKind::text), track(QStringLiteral("au1"), TrackKind::audio)};
        document.texts = {textClip(QStringLiteral("T2"), 4000, 5000), textClip(QStringLiteral("T1"), 500, 1500)};
        ImageClip image = imageClip(QStringLiteral("I1"), 1000, 2000);
        image.trackId = QStringLiteral("v1");
        document.images = {imageClip(QStringLiteral("S1"), 2000, 2500), image};
        document.videos = {videoClip(QStringLiteral("V1"), 3000, 2000)};
        document.audio = {audioClip(QStringLiteral("A1"), 0, 2000), audioClip(QStringLiteral("A2"), 3000, 1000)};
        await(ReelRepository(database.get())
                  .saveEdit(rigDraft(QStringLiteral("r1"), QStringLiteral("Talk"), ReelKind::video,
                                     {pieceOf(QStringLiteral("s1"), 0, 3000, QStringLiteral("a1")),
                                      pieceOf(QStringLiteral("s2"), 5000, 9000, QStringLiteral("a1"))}),
                            document));
    }
    ~Rig() { endScreenRig(root, container, database); }

    bool show(const QString& locale = QStringLiteral("en")) {
        EditorWindowOptions options;
        options.locale = locale;
        screen = openEditorWindow(root, *container, options);
        if (screen == nullptr) return false;
        if (!waitUntil([this] { return screen->view() == EditorScreen::View::editor; }, 10000)) return false;
        if (!waitUntil([this] { return screen->inspectorPane() != nullptr; }, 10000)) return false;
        root->activateWindow();
        return QTest::qWaitForWindowActive(root.get());
    }
    EditorController* controller() const { return screen->state()->controller(); }
    // The primary selection's id; "" for none, "captions" for the caption layer.
    QString selected() const {
        const std::optional<SelectionRef>& primary = controller()->primarySelection();
        if (!primary) return QString();
        return primary->id.value_or(QStringLiteral("captions"));
    }
    void select(const QString& id) {
        if (id.isEmpty()) {
            controller()->select(std::nullopt);
        } else if (controller()->isSegmentId(id)) {
            controller()->select(SelectionRef::segment(id));
        } else {
            const std::optional<DocumentItem> item = controller()->findItem(id);
            QVERIFY2(item, qPrintable(id));
            controller()->select(SelectionRef::item(kindOf(id), id));
        }
    }
    // The selection kind of a clip of the rig's reel, by its id.
    static SelectionKind kindOf(const QString& id) {
        switch (id.at(0).unicode()) {
        case 'T':
            return SelectionKind::text;
        case 'S':
        case 'I':
            return SelectionKind::image;
        case 'V':
            return SelectionKind::video;
        case 'A':
            return SelectionKind::audio;
        default:
            return SelectionKind::segment;
        }
    }
    bool exists(const QString& id) const { return controller()->isSegmentId(id) || controller()->findItem(id).has_value(); }
};

// A key pressed where the keyboard focus is, as a hand presses it.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus != nullptr);
    QTest::keyClick(focus, Qt::Key(key), modifiers);
    QCoreApplication::processEvents();
}

#if defined(Q_OS_MACOS)
constexpr Qt::KeyboardModifier kMod = Qt::MetaModifier;
#else
constexpr Qt::KeyboardModifier kMod = Qt::ControlModifier;
#endif

// "<" previous, ">" next, "^" track above, "v" track below, each with the platform modifier.
void pressSteps(const QString& steps) {
    for (const QChar step : steps) {
        const int key = step == '<' ? Qt::Key_Left : step == '>' ? Qt::Key_Right : step == '^' ? Qt::Key_Up : Qt::Key_Down;
        press(key, kMod);
    }
}

InspectorKind inspectorKindOf(SelectionKind kind) {
    switch (kind) {
    case SelectionKind::text:
        return InspectorKind::text;
    case SelectionKind::image:
        return InspectorKind::image;
    case SelectionKind::video:
        return InspectorKind::video;
    case SelectionKind::audio:
        return InspectorKind::audio;
    default:
        return InspectorKind::segment;
    }
}

}  // namespace

class TestEditorClipKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keysWalkTheClips_data();
    void keysWalkTheClips();
    void escapeClearsTheSelection();
    void menuKeyOnAClipSelectedByKeys();
    void selectionKeysBelongToTheTimeline();
};

void TestEditorClipKeys::keysWalkTheClips_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("from");  // "" for nothing selected (the playhead at 1 s)
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("selected");
    QTest::newRow("text: the next on its track") << "en" << "T1" << ">" << "T2";
    QTest::newRow("text: the previous on its track") << "en" << "T2" << "<" << "T1";
    QTest::newRow("text: past the track's last clip stays") << "en" << "T2" << ">>" << "T2";
    QTest::newRow("text: no track above the top one") << "en" << "T1" << "^" << "T1";
    QTest::newRow("sticker: the track below the text's") << "en" << "T1" << "v" << "S1";
    QTest::newRow("image: below the sticker, the nearest in time") << "en" << "S1" << "v" << "I1";
    QTest::newRow("overlay video: after the image") << "en" << "I1" << ">" << "V1";
    QTest::newRow("main piece: below the overlay video, under its start") << "en" << "V1" << "v" << "s2";
    QTest::newRow("audio: below the main piece, then the next") << "en" << "s1" << "v>" << "A2";
    QTest::newRow("audio: back up to the piece over its start") << "en" << "A2" << "^" << "s2";
    QTest::newRow("audio: no track below the bottom one") << "en" << "A1" << "v" << "A1";
    QTest::newRow("nothing selected: the piece at the playhead first") << "en" << "" << ">" << "s1";
    QTest::newRow("nothing selected: then up to the overlay lane") << "en" << "" << ">^" << "I1";
    QTest::newRow("up from the main lane to the top") << "en" << "s1" << "^^^" << "T1";
    // The timeline runs left to right in Arabic too: Right is later.
    QTest::newRow("Arabic: right is the later text") << "ar" << "T1" << ">" << "T2";
    QTest::newRow("Arabic: left is the earlier audio") << "ar" << "A2" << "<" << "A1";
}

void TestEditorClipKeys::keysWalkTheClips() {
    QFETCH(QString, locale);
    QFETCH(QString, from);
    QFETCH(QString, steps);
    QFETCH(QString, selected);
    Rig rig;
    QVERIFY(rig.show(locale));
    await(rig.screen->state()->seekTo(1000, false));
    rig.select(from);
    TimelineView* timeline = rig.screen->timeline();
    timeline->setFocus(Qt::TabFocusReason);
    pressSteps(steps);
    QCOMPARE(rig.selected(), selected);
    // The keys moved the selection, not the playhead.
    QCOMPARE(rig.screen->state()->playheadMs(), qint64(1000));
    QCOMPARE(QApplication::focusWidget(), timeline);

    // The inspector shows the clip reached ...
    const InspectorKind kind = inspectorKindOf(Rig::kindOf(selected));
    QTRY_COMPARE(rig.screen->inspectorPane()->route(), (InspectorRoute{kind, selected}));
    // ... and Delete takes it away (the focus still on the timeline).
    press(Qt::Key_Delete);
    QVERIFY2(!rig.exists(selected), qPrintable(selected));
    QVERIFY(rig.exists(selected == QStringLiteral("T1") ? QStringLiteral("T2") : QStringLiteral("T1")));
}

void TestEditorClipKeys::escapeClearsTheSelection() {
    Rig rig;
    QVERIFY(rig.show());
    TimelineView* timeline = rig.screen->timeline();
    timeline->setFocus(Qt::TabFocusReason);
    rig.select(QStringLiteral("S1"));
    rig.screen->state()->setTrimTool(TrimTool::ripple);
    // While an insert preview shows, Escape only ends it.
    EditorController& c = *rig.controller();
    c.setInsertPreview(InsertPreview{AssetDrop::transition(TransitionType::fade),
                                     std::make_shared<const ReelDocument>(c.document()), 0, 3000});
    QVERIFY(c.insertPreview().has_value());
    press(Qt::Key_Escape);
    QVERIFY(!c.insertPreview().has_value());
    QCOMPARE(rig.selected(), QStringLiteral("S1"));
    QTRY_COMPARE(rig.screen->inspectorPane()->route(), (InspectorRoute{InspectorKind::image, QStringLiteral("S1")}));
    press(Qt::Key_Escape);
    QCOMPARE(rig.selected(), QString());
    QTRY_COMPARE(rig.screen->inspectorPane()->route().kind, InspectorKind::reel);
    // With nothing selected, Escape goes back to the select tool as before.
    QCOMPARE(rig.screen->state()->trimTool(), TrimTool::ripple);
    press(Qt::Key_Escape);
    QCOMPARE(rig.screen->state()->trimTool(), TrimTool::select);
    // Delete with nothing selected removes nothing.
    press(Qt::Key_Delete);
    for (const char* id : {"T1", "T2", "S1", "I1", "V1", "A1", "A2", "s1", "s2"}) QVERIFY2(rig.exists(id), id);
}

void TestEditorClipKeys::menuKeyOnAClipSelectedByKeys() {
    Rig rig;
    QVERIFY(rig.show());
    await(rig.screen->state()->seekTo(1000, false));
    rig.select(QString());
    TimelineView* timeline = rig.screen->timeline();
    timeline->setFocus(Qt::TabFocusReason);
    // The piece at the playhead, then the audio below it.
    pressSteps(QStringLiteral(">v"));
    QCOMPARE(rig.selected(), QStringLiteral("A1"));
    press(Qt::Key_F10, Qt::ShiftModifier);
    waitUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }, 2000);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu != nullptr);
    // The menu is for the audio clip: it stays the selection.
    QCOMPARE(rig.selected(), QStringLiteral("A1"));
    menu->close();
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
}

void TestEditorClipKeys::selectionKeysBelongToTheTimeline() {
    // The selection keys belong to the focused timeline: elsewhere Ctrl+arrows stay the control's.
    Rig rig;
    QVERIFY(rig.show());
    rig.select(QStringLiteral("T1"));
    rig.screen->backButton()->setFocus(Qt::TabFocusReason);
    pressSteps(QStringLiteral(">v"));
    QCOMPARE(rig.selected(), QStringLiteral("T1"));
}

QTEST_MAIN(TestEditorClipKeys)
#include "tst_editor_clip_keys.moc"
