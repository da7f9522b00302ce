// Look tiles of the side panel dropped on the editor screen (offscreen, over a real temporary
// database and a fake media engine): the drag events carry the mime data the tile's drag carries,
// sent to the timeline's canvas and to the preview picture as the window system sends them. A look
// dropped on a clip of the timeline goes to that clip, a filter to the selected piece when there is
// one; a transition to the cut nearest the drop;
// on the picture, to the piece shown or to the overlay video under the pointer. Each drop is one
// undo step.

#include "app/data/reel_repository.h"
#include "app/editor/panels/looks/look_tile.h"
#include "app/editor/panels/side/editor_library_panel.h"
#include "app/editor/preview/asset_drag.h"
#include "app/editor/preview/preview_canvas.h"
#include "app/editor/preview/preview_compositor_view.h"
#include "app/editor/timeline/editor_screen.h"
#include "app/editor/timeline/lane_geometry.h"
#include "app/editor/timeline/preview_column.h"
#include "app/editor/timeline/timeline_view.h"
#include "app/player/player_controller.h"
#include "app/ui/theme.h"
#include "tests/projects/project_screen_container.h"
#include "tests/editor/timeline/editor_screen_rig.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/piece_ranges.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>

using namespace cutloom;
using namespace cutloom::test;

namespace {

ReelSegment piece(const QString& id, qint64 start, qint64 end) { return pieceOf(id, start, end, QStringLiteral("a1")); }

// Reel "r1" of two pieces, s1 (0..3 s on the reel) and s2 (3..7 s), and an overlay video "ov" on
// track "v1" over the first two seconds, a quarter of the frame wide at its centre.
struct Rig {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root;
    EditorScreen* screen = nullptr;

    Rig() {
        container = makeScreenContainer(*dir, dir->filePath(QStringLiteral("cutloom.sqlite")), database);
        const QString folder = dir->path();
        seedEditorProject(database.get(), folder, {rigVideoAsset(QStringLiteral("a1"), QStringLiteral("a1"), folder)},
                          {QStringLiteral("r1")}, QStringLiteral("Talk"), QStringLiteral("video"));
        const ReelDraft draft = rigDraft(QStringLiteral("r1"), QStringLiteral("Talk"), ReelKind::video,
                                         {piece("s1", 0, 3000), piece("s2", 5000, 9000)});
        ReelDocument document;
        TimelineTrack overlays;
        overlays.id = QStringLiteral("v1");
        overlays.kind = TrackKind::video;
        document.tracks = {overlays};
        VideoClip overlay;
        overlay.id = QStringLiteral("ov");
        overlay.trackId = QStringLiteral("v1");
        overlay.path = folder + QStringLiteral("/a1.mp4");
        overlay.assetId = QStringLiteral("a1");
        overlay.startMs = 0;
        overlay.durationMs = 2000;
        overlay.width = 0.25;
        document.videos = {overlay};
        await(ReelRepository(database.get()).saveEdit(draft, document));
    }
    ~Rig() { endScreenRig(root, container, database); }

    bool show() {
        screen = openEditorWindow(root, *container, {});
        if (screen == nullptr) return false;
        return waitUntil([this] {
            return screen->view() == EditorScreen::View::editor && controller() != nullptr &&
                   screen->previewColumn()->canvas() != nullptr && screen->library() != nullptr;
        }, 10000);
    }
    EditorController* controller() const { return screen->state()->controller(); }
    const SourceAdjustments adjustments(const QString& pieceId) const {
        return controller()->document().adjustmentsFor(pieceId);
    }
    // The tile of the side panel, its tab chosen first.
    LookTile* tile(LibraryTab tab, const QString& name) {
        screen->library()->state()->chooseTab(tab);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        return screen->library()->content()->findChild<LookTile*>(name);
    }
    // A viewport point of the timeline over the tile of item `id`, `fraction` of the way along it.
    std::optional<QPointF> timelinePoint(const QString& id, double fraction) const {
        TimelineView* view = screen->timeline();
        const std::vector<TimelineLane>& lanes = view->lanes();
        for (int lane = 0; lane < int(lanes.size()); ++lane) {
            for (int item = 0; item < int(lanes[lane].items.size()); ++item) {
                if (lanes[lane].items[item].id != id) continue;
                const std::optional<QRectF> box = view->tileRect(lane, item);
                if (!box) return std::nullopt;
                const QPointF canvas(box->left() + box->width() * fraction, box->center().y());
                // The canvas is the viewport moved by the scroll offsets.
                return canvas - (view->canvasPoint(QPointF(0, 0)));
            }
        }
        return std::nullopt;
    }
};

// The drag of a tile as the window system delivers it to the widget under the pointer: it comes
// in at `enterAt`, moves to `at` and is dropped there when the widget would take it there (else it
// leaves). Qt hands the moves and the drop only to a widget that took the enter. Gives whether the
// last move and the drop were taken.
std::pair<bool, bool> dropOn(QWidget* target, const QMimeData& mime, QPointF enterAt, QPointF at) {
    QDragEnterEvent enter(enterAt.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        return {false, false};
    }
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return {true, drop.isAccepted()};
}

std::vector<EffectType> effectTypes(const std::vector<EffectEntry>& entries) {
    std::vector<EffectType> types;
    for (const EffectEntry& e : entries) types.push_back(e.type);
    return types;
}

}  // namespace

class TestEditorLookDrops : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en"))); }

    void ontoTheTimeline_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("tileName");
        QTest::addColumn<QString>("onto");
        QTest::addColumn<double>("along");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("changed");
        QTest::newRow("effect on the second clip") << int(LibraryTab::effect) << "effectTile-blur" << "s2" << 0.5 << ""
                                                 << "s2";
        QTest::newRow("effect on the first clip") << int(LibraryTab::effect) << "effectTile-blur" << "s1" << 0.3 << ""
                                                  << "s1";
        QTest::newRow("filter on the second clip") << int(LibraryTab::filter) << "filterTile-warm" << "s2" << 0.5 << ""
                                                   << "s2";
        // A filter goes to the selected piece wherever it is dropped.
        QTest::newRow("filter with the first clip selected") << int(LibraryTab::filter) << "filterTile-warm" << "s2"
                                                             << 0.5 << "s1" << "s1";
        QTest::newRow("transition near the cut") << int(LibraryTab::transition) << "transitionTile-fade" << "s1"
                                                 << 0.8 << "" << "s2";
    }
    void ontoTheTimeline() {
        QFETCH(int, tab);
        QFETCH(QString, tileName);
        QFETCH(QString, onto);
        QFETCH(double, along);
        QFETCH(QString, selected);
        QFETCH(QString, changed);
        Rig rig;
        QVERIFY(rig.show());
        LookTile* tile = rig.tile(LibraryTab(tab), tileName);
        QVERIFY2(tile, qPrintable(tileName));
        if (!selected.isEmpty()) rig.controller()->select(SelectionRef::segment(selected));
        const EditorSnapshot before = rig.controller()->current();
        const std::optional<QPointF> at = rig.timelinePoint(onto, along);
        QVERIFY(at);
        AssetDropMimeData mime(tile->payload());
        // From the panel above, the pointer comes in over the ruler, then goes down to the clip.
        const auto [moved, dropped] =
            dropOn(rig.screen->timeline()->viewport(), mime, QPointF(at->x(), kRulerHeight / 2), *at);
        QVERIFY(moved);
        QVERIFY(dropped);

        const QString other = changed == QLatin1String("s1") ? QStringLiteral("s2") : QStringLiteral("s1");
        const SourceAdjustments got = rig.adjustments(changed);
        const SourceAdjustments untouched = rig.adjustments(other);
        if (const EffectDrop* effect = tile->payload().as<EffectDrop>()) {
            QCOMPARE(effectTypes(got.effects), std::vector<EffectType>{effect->type});
            QVERIFY(untouched.effects.empty());
        } else if (const FilterPresetDrop* filter = tile->payload().as<FilterPresetDrop>()) {
            QCOMPARE(got.filter, filter->preset);
            QCOMPARE(untouched.filter, FilterPreset::none);
        } else if (const TransitionDrop* transition = tile->payload().as<TransitionDrop>()) {
            QCOMPARE(got.transition, transition->type);
            QCOMPARE(untouched.transition, TransitionType::cut);
        }
        QCOMPARE(rig.controller()->primarySelection(), std::optional(SelectionRef::segment(changed)));
        // One undo step takes it back.
        rig.controller()->undo();
        QVERIFY(rig.controller()->current().document() == before.document());
    }

    void ontoThePicture_data() {
        QTest::addColumn<double>("x");  // of the frame's width, from its left edge
        QTest::addColumn<QString>("changed");
        QTest::newRow("the overlay video at the centre") << 0.5 << "ov";
        QTest::newRow("the main picture beside it") << 0.1 << "s1";
    }
    void ontoThePicture() {
        QFETCH(double, x);
        QFETCH(QString, changed);
        Rig rig;
        QVERIFY(rig.show());
        LookTile* tile = rig.tile(LibraryTab::effect, QStringLiteral("effectTile-vhs"));
        QVERIFY(tile);
        PreviewColumn* column = rig.screen->previewColumn();
        QWidget* area = column->previewArea();
        const QRectF frame = column->compositorView()->canvasRect();
        QVERIFY(!frame.isEmpty());
        const QPointF at(frame.left() + frame.width() * x, frame.center().y());
        const EditorSnapshot before = rig.controller()->current();

        AssetDropMimeData mime(tile->payload());
        const auto [moved, dropped] = dropOn(area, mime, QPointF(2, 2), at);
        QVERIFY(moved);
        QVERIFY(dropped);
        const ReelDocument& d = rig.controller()->document();
        const std::vector<EffectEntry> overlayEffects = d.videos.front().effects;
        if (changed == QLatin1String("ov")) {
            QCOMPARE(effectTypes(overlayEffects), std::vector<EffectType>{EffectType::vhs});
            QVERIFY(d.adjustmentsFor(QStringLiteral("s1")).effects.empty());
        } else {
            QVERIFY(overlayEffects.empty());
            QCOMPARE(effectTypes(d.adjustmentsFor(QStringLiteral("s1")).effects), std::vector<EffectType>{EffectType::vhs});
        }
        QVERIFY(d.adjustmentsFor(QStringLiteral("s2")).effects.empty());
        rig.controller()->undo();
        QVERIFY(rig.controller()->current().document() == before.document());

        // Files from the desktop and a library type from another process are not the picture's.
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.mp4"))});
        QCOMPARE(dropOn(area, files, at, at).first, false);
        QMimeData foreign;
        foreign.setData(QString::fromLatin1(kAssetDropMimeType), "1:1");
        QCOMPARE(dropOn(area, foreign, at, at).first, false);
        QVERIFY(rig.controller()->current().document() == before.document());
    }
};

CUTLOOM_TEST_MAIN(TestEditorLookDrops)
#include "tst_editor_look_drops.moc"
