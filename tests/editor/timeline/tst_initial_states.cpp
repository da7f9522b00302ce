// The states views and dialogs start from, one row per view: each row makes the view (or its state
// object) as its screen does and reads back what it holds before its first use, written out as one
// line. The dialogs that are opened again and again also start afresh after an earlier one was
// changed.

#include "app/data/data_providers.h"
#include "app/editor/panels/angle_picker_dialog.h"
#include "app/editor/panels/decimal_field.h"
#include "app/editor/panels/grade/grade_panel.h"
#include "app/editor/panels/grade/tone_curve_editor.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/keyframe_graph.h"
#include "app/editor/panels/side/editor_library_panel.h"
#include "app/editor/preview/level_meter.h"
#include "app/editor/timeline/timeline_view.h"
#include "app/projects/bulk_reels_dialog.h"
#include "app/projects/new_reel_dialog.h"
#include "app/projects/project_media_tab.h"
#include "app/projects/projects_start_view.h"
#include "app/projects/source_preview_panel.h"
#include "app/projects/transcript_source_panel.h"
#include "app/publish/export_preset_dialog.h"
#include "app/render/render_options_dialog.h"
#include "app/settings/settings_screen.h"
#include "app/shell/navigation_sidebar.h"
#include "app/captions/whisper_model_store.h"
#include "app/ui/import_option_card.h"
#include "app/ui/language_option_tile.h"
#include "app/ui/shared_controls.h"
#include "app/ui/timecode_field.h"
#include "tests/projects/project_screen_container.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QComboBox>
#include <QLineEdit>

using namespace cutloom;
using namespace cutloom::test;

namespace {

QString yesNo(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

// An asset of one minute whose id doubles as its title and file name: source("a1") is titled a1
// and lies at /m/a1. Nothing here creates that file.
MediaAsset source(const QString& id) {
    MediaAsset a;
    a.id = id;
    a.projectId = QStringLiteral("p1");
    a.title = id;
    a.localPath = QStringLiteral("/m/") + id;
    a.durationMs = 60000;
    return a;
}

// Swallows notices and navigation and reports an empty location, so views made with the container
// have a navigator to call without a shell around them.
class QuietNavigator : public AppNavigator {
public:
    void showNotice(const QString&, bool) override {}
    void go(const QString&) override {}
    QString location() const override { return QString(); }
};

// What a row may need around its view. Members are destroyed from the bottom up: the host goes
// first, then the container, the database and last the temporary directory, so keep the directory
// above what is built on it.
struct Rig {
    TempDir dir;
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    ViewHost host;
    Rig() {
        SettingsMap settings;
        // The TranscriptSourceDialog row reads these two values back as "model small, language
        // nl"; its expected line has to change with them.
        settings.insert(QString::fromLatin1(setting_keys::whisperModel), QStringLiteral("small"));
        settings.insert(QString::fromLatin1(setting_keys::whisperLanguage), QStringLiteral("nl"));
        container = makeProjectScreenContainer(dir, dir.mkdir(QStringLiteral("work")), settings,
                                               std::make_shared<QuietNavigator>(), database);
    }
};

// What the view of the row holds when it is made, as one line.
QString initialState(Rig& rig, const QString& view) {
    // The name from the table picks the branch by exact comparison. A branch builds its line while
    // the view or state it made is still alive, since several read it through a reference or
    // pointer into that object.
    if (view == QLatin1String("TimelineView")) {
        TimelineView timeline;
        const DragState& d = timeline.dragState();
        const TrimState& t = timeline.trimState();
        // Eight fields fold into one word: a single leftover id, lane, index, companion or
        // distance is enough to turn it to "set".
        const bool dragCleared = !d.draggingId && !d.targetLane && !d.insertionIndex && !d.draggedPieceId &&
                                 !d.fileHoverLane && d.companionStarts.isEmpty() && d.dragDx == 0 && d.dragDy == 0;
        const bool trimCleared = t.trimDx == 0 && t.trimOriginMs == 0 && t.trimApplied == 0;
        // The viewport's width once the view has one (its first layout), 800 before.
        const QString viewport = timeline.viewportWidth() == timeline.viewport()->width()
                                     ? QStringLiteral("its width")
                                     : QString::number(timeline.viewportWidth());
        // arg() fills the lowest numbered marker that is left, so the constant for %6 is passed
        // last although it is printed right after %2. Renumbering it in reading order means moving
        // its arg() call as well.
        return QStringLiteral("%1 px/s, viewport %2 (else %6), offset %3, drag %4, trim %5")
            .arg(timeline.pixelsPerSecond())
            .arg(viewport)
            .arg(timeline.horizontalOffset())
            .arg(dragCleared ? "cleared" : "set", trimCleared ? "cleared" : "set")
            .arg(TimelineView::kInitialViewportWidth);
    }
    // Only the state object is made, without its panel, so no layout has measured the strip and
    // its width is still the initial 1.
    if (view == QLatin1String("SourcePreviewPanel")) {
        SourcePreviewPanelState s;
        return QStringLiteral("zoom %1, start %2, strip %3, drag %4, cursor %5")
            .arg(s.zoom())
            .arg(s.visibleStartMs())
            .arg(s.stripWidth())
            .arg(s.dragMode() == StripDragMode::none ? "none" : "set",
                 s.cursor() == Qt::CrossCursor ? "precise" : "other");
    }
    if (view == QLatin1String("LevelMeter")) {
        LevelMeter meter;
        const LevelMeterState& s = meter.state();
        return QStringLiteral("held %1/%2, rise %3, clipped %4")
            .arg(s.heldLeft)
            .arg(s.heldRight)
            .arg(s.lastRiseMs ? "set" : "never", yesNo(s.clipped));
    }
    if (view == QLatin1String("TimecodeField")) {
        // Both rows that read the keyboard focus put their field into the rig's host. The 65250 ms
        // split into 1 minute, 5 seconds and 250 ms, which the row expects as 01:05.250.
        auto* field = rig.host.add(new TimecodeField(QStringLiteral("In"), 65250, [](qint64) {}));
        return QStringLiteral("focused %1, text %2, error '%3'")
            .arg(yesNo(field->field()->hasFocus()), field->field()->text(), field->errorText());
    }
    if (view == QLatin1String("NavRailDestination")) {
        NavRailDestination destination(QStringLiteral("movie"), QStringLiteral("Projects"));
        return QStringLiteral("hover %1").arg(yesNo(destination.isHovered()));
    }
    if (view == QLatin1String("RenderOptionsDialog")) {
        // All four choices differ from what the ExportPresetDialog row starts with (r1080, 30 fps,
        // standard, h264), so a dialog that fell back to such defaults instead of taking over the
        // options it is opened with would show up in the line.
        RenderOptions opened;
        opened.resolution = OutputResolution::r720;
        opened.fps = 60;
        opened.quality = RenderQuality::high;
        opened.hevc = true;
        RenderOptionsDialog dialog(ReelDraft{}, opened);
        const ExportSettingsDialogState& s = dialog.state();
        return QStringLiteral("%1, %2 fps, %3, hevc %4")
            .arg(enumName(s.resolution))
            .arg(s.fps)
            .arg(enumName(s.quality), yesNo(s.hevc));
    }
    if (view == QLatin1String("NewReelDialog")) {
        // The name passed in does not become typed text: the row expects titleInput to be empty.
        NewReelDialog dialog(QStringLiteral("Reel 3"));
        const NewReelDialogState& s = dialog.state();
        return QStringLiteral("%1, %2, title '%3'").arg(enumName(s.kind()), enumName(s.aspect()), s.titleInput());
    }
    if (view == QLatin1String("ProjectsStartView")) {
        ProjectsStartView start(*rig.container, ProjectsHomeActions{});
        return QStringLiteral("drag-over %1").arg(yesNo(start.isDragging()));
    }
    if (view == QLatin1String("ImportOptionCard")) {
        ImportOptionCard card([](const QColor& c) { return shellIcon(QStringLiteral("folder_open"), c); },
                              QStringLiteral("Upload"), QStringLiteral("Files"), [] {});
        return QStringLiteral("hover %1").arg(yesNo(card.isHovered()));
    }
    if (view == QLatin1String("BulkReelsDialog")) {
        BulkReelsDialogState s({source(QStringLiteral("first")), source(QStringLiteral("second"))}, 4);
        // A row is empty only if both its title and its text are; one filled field anywhere leaves
        // the flag false for good.
        bool rowsEmpty = true;
        for (const BulkReelInput& row : s.rows()) rowsEmpty = rowsEmpty && row.title.isEmpty() && row.text.isEmpty();
        return QStringLiteral("rows %1, errors %2, default source %3")
            .arg(rowsEmpty ? "empty" : "filled")
            .arg(s.errors().size())
            .arg(s.defaultSource());
    }
    if (view == QLatin1String("ExportPresetDialog")) {
        ExportPresetDialog dialog(QStringLiteral("Mine"));
        const RenderPresetDialogState& s = dialog.state();
        return QStringLiteral("%1, %2 fps, %3, %4")
            .arg(enumName(s.resolution))
            .arg(s.fps)
            .arg(enumName(s.quality), enumName(s.codec));
    }
    if (view == QLatin1String("SettingsSectionTile")) {
        SettingsSectionTile tile(QStringLiteral("tune"), QStringLiteral("General"), false, [] {});
        return QStringLiteral("hover %1").arg(yesNo(tile.isHovered()));
    }
    if (view == QLatin1String("LanguageOptionTile")) {
        LanguageOptionTile tile(QStringLiteral("Nederlands"), QStringLiteral("Dutch"));
        return QStringLiteral("hover %1").arg(yesNo(tile.hovered()));
    }
    if (view == QLatin1String("SourcesPanel")) {
        SourcesPanelState s(nullptr, *rig.container);
        return QStringLiteral("drag-over %1").arg(yesNo(s.isDragging()));
    }
    if (view == QLatin1String("TranscriptSourceDialog")) {
        // Read from the two settings (no model is installed here, so the stored one stands).
        TranscriptSourcePanel panel(*rig.container, source(QStringLiteral("a1")));
        return QStringLiteral("model %1, language %2").arg(whisperModelId(panel.chosenModel()), panel.chosenLanguage());
    }
    if (view == QLatin1String("GradePanel")) {
        GradePanel panel(nullptr);
        return QStringLiteral("channel %1, range %2").arg(enumName(panel.channel()), enumName(panel.range()));
    }
    if (view == QLatin1String("ToneCurveEditor")) {
        // With an empty first argument the editor still has two points to show, as the row's
        // "shown points 2" records, and none of them is being dragged.
        ToneCurveEditor editor({}, Qt::white, {});
        return QStringLiteral("dragged %1, shown points %2")
            .arg(editor.draggedIndex() ? "set" : "none")
            .arg(editor.displayPoints().size());
    }
    if (view == QLatin1String("EditorLibraryPanel")) {
        EditorLibraryPanel panel({});
        const EditorSidePanelState* s = panel.state();
        return QStringLiteral("tab %1, drop hover %2, busy %3").arg(enumName(s->tab()), yesNo(s->dropHover()), yesNo(s->busy()));
    }
    if (view == QLatin1String("AnglePickerDialog")) {
        AnglePickerDialog dialog({source(QStringLiteral("a1")), source(QStringLiteral("a2"))});
        return QStringLiteral("chosen %1 of %2").arg(dialog.chosenIds().size()).arg(dialog.rows().size());
    }
    if (view == QLatin1String("InspectorSection")) {
        // The first section leaves the last argument to its default and is expected open; the
        // second passes false and is expected closed.
        InspectorSection open(QStringLiteral("Initial open"), {});
        InspectorSection closed(QStringLiteral("Initial closed"), {}, {}, nullptr, false);
        return QStringLiteral("open %1, closed %2").arg(yesNo(open.isExpanded()), yesNo(closed.isExpanded()));
    }
    if (view == QLatin1String("KeyframeGraph")) {
        // Two keyframes enclose a single segment, so the expected current segment 0 is the one
        // between them, while no segment counts as selected.
        Keyframe a;
        Keyframe b;
        b.timeMs = 1000;
        b.x = 0.8;
        KeyframeGraph graph({a, b}, 0, 2000, 0, {});
        return QStringLiteral("selected %1, current %2").arg(graph.selectedSegment() ? "set" : "none").arg(graph.currentSegment());
    }
    if (view == QLatin1String("BezierEaseEditor")) {
        BezierEaseEditor editor(Easing{}, {});
        return QStringLiteral("handle %1").arg(editor.activeHandle() == BezierEaseEditor::Handle::none ? "none" : "set");
    }
    if (view == QLatin1String("DecimalField")) {
        auto* field = rig.host.add(new DecimalField(12, {}));
        return QStringLiteral("value %1, text %2, focused %3")
            .arg(field->value())
            .arg(field->lineEdit()->text(), yesNo(field->lineEdit()->hasFocus()));
    }
    // Reached by a name that no branch knows, such as a misspelt one in the table; it matches none
    // of the expected lines, so the row fails rather than passing unnoticed.
    return QStringLiteral("no such view");
}

}  // namespace

// The table test gives its views a Rig; the reopening test makes its dialogs directly and needs
// none. Adding a view takes a branch in initialState and a row with the same name.
class TestInitialStates : public QObject {
    Q_OBJECT
private slots:
    void startsFromItsInitialValues_data();
    void startsFromItsInitialValues();
    void reopenedDialogsStartAfresh();
};

// The first column is the name initialState compares with, the second the complete line it must
// return. The comparison is literal, so a change to a branch's wording or order of values has to
// be made here too.
void TestInitialStates::startsFromItsInitialValues_data() {
    QTest::addColumn<QString>("view");
    QTest::addColumn<QString>("state");
    // The width depends on layout, so it is checked against the widget's own instead of a fixed
    // number. If the two differ, the number held takes the place of "its width" in the failure
    // message.
    QTest::newRow("timeline") << "TimelineView" << "60 px/s, viewport its width (else 800), offset 0, drag cleared, trim cleared";
    QTest::newRow("source strip") << "SourcePreviewPanel" << "zoom 1, start 0, strip 1, drag none, cursor precise";
    QTest::newRow("level meter") << "LevelMeter" << "held 0/0, rise never, clipped off";
    QTest::newRow("timecode field") << "TimecodeField" << "focused off, text 01:05.250, error ''";
    QTest::newRow("navigation rail") << "NavRailDestination" << "hover off";
    QTest::newRow("render options (opened with 720p 60 high hevc)")
        << "RenderOptionsDialog" << "r720, 60 fps, high, hevc on";
    QTest::newRow("new reel") << "NewReelDialog" << "reel, portrait9x16, title ''";
    QTest::newRow("projects home actions") << "ProjectsStartView" << "drag-over off";
    QTest::newRow("import option card") << "ImportOptionCard" << "hover off";
    QTest::newRow("bulk reels") << "BulkReelsDialog" << "rows empty, errors 0, default source first";
    QTest::newRow("export preset") << "ExportPresetDialog" << "r1080, 30 fps, standard, h264";
    QTest::newRow("settings section tile") << "SettingsSectionTile" << "hover off";
    QTest::newRow("language option tile") << "LanguageOptionTile" << "hover off";
    QTest::newRow("sources panel") << "SourcesPanel" << "drag-over off";
    QTest::newRow("transcript source (settings small, nl)")
        << "TranscriptSourceDialog" << "model small, language nl";
    QTest::newRow("grading panel") << "GradePanel" << "channel master, range red";
    QTest::newRow("tone curve editor") << "ToneCurveEditor" << "dragged none, shown points 2";
    QTest::newRow("library side panel") << "EditorLibraryPanel" << "tab media, drop hover off, busy off";
    QTest::newRow("angle picker (two assets)") << "AnglePickerDialog" << "chosen 0 of 2";
    QTest::newRow("inspector section") << "InspectorSection" << "open on, closed off";
    QTest::newRow("keyframe graph") << "KeyframeGraph" << "selected none, current 0";
    QTest::newRow("bezier ease editor") << "BezierEaseEditor" << "handle none";
    QTest::newRow("decimal field") << "DecimalField" << "value 12, text 12, focused off";
}

void TestInitialStates::startsFromItsInitialValues() {
    QFETCH(QString, view);
    QFETCH(QString, state);
    // A fresh rig for each row, so no view sees settings or files left by another. It outlives the
    // call, which matters for the fields that are placed in its host.
    Rig rig;
    QCOMPARE(initialState(rig, view), state);
}

// Each block makes a dialog, changes it, destroys it and makes another, which must hold the
// initial values again. State kept outside the dialog object, in a static for instance, would
// carry the change over and fail here.
void TestInitialStates::reopenedDialogsStartAfresh() {
    {
        auto first = std::make_unique<NewReelDialog>(QStringLiteral("Reel 1"));
        // The input is found by its object name; if that name changes, QVERIFY leaves the test
        // before the null pointer is used.
        auto* input = first->findChild<QLineEdit*>(QStringLiteral("new-title"));
        QVERIFY(input);
        input->setText(QStringLiteral("Typed before"));
        // Destroyed before the next one is made, so that anything the dialog saved while going
        // away would already be in place.
        first.reset();
        NewReelDialog again(QStringLiteral("Reel 1"));
        QCOMPARE(again.state().kind(), ReelKind::reel);
        QCOMPARE(again.state().aspect(), ReelAspect::portrait9x16);
        QCOMPARE(again.state().titleInput(), QString());
    }
    {
        auto first = std::make_unique<ExportPresetDialog>(QStringLiteral("First"));
        // Every choice moved away from its first entry.
        for (QComboBox* box : {first->resolutionBox(), first->fpsBox(), first->qualityBox(), first->codecBox()}) {
            // One step on from the current entry, wrapping at the end: with three entries 0
            // becomes 1 and 2 becomes 0. The count is the divisor, so a box needs entries, and it
            // needs at least two for its choice to change.
            box->setCurrentIndex((box->currentIndex() + 1) % box->count());
        }
        // Shows that the boxes reach the state at all. Without this the checks below would also
        // pass for boxes that change nothing.
        QVERIFY(first->state() != RenderPresetDialogState{});
        first.reset();
        ExportPresetDialog again(QStringLiteral("Second"));
        QCOMPARE(again.state().fps, 30);
        QCOMPARE(again.state().resolution, OutputResolution::r1080);
        QCOMPARE(again.state().quality, RenderQuality::standard);
        QCOMPARE(again.state().codec, VideoCodec::h264);
    }
}

CUTLOOM_TEST_MAIN(TestInitialStates)
#include "tst_initial_states.moc"
