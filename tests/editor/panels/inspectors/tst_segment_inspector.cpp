// The segment inspector: the enlargement factor (fill and fit modes, scale, a vertical stretch,
// zoom, sizes of zero) and its hint; the freeze action (empty track, a split at the playhead, the
// piece's end within 300 ms, a refused split); and, in the properties pane over a fixture controller,
// the hook header, no transition on the first piece, speed in 0.1 steps, a hold beyond 10 s, the
// linked-audio hint, the sections a source's sound decides, a transition's length and reset, a
// piece that is gone, and the piece's canvas picture, which the render's FFmpeg must decode.

#include "app/core/app_failure.h"
#include "app/core/provider_container.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/inspector_pane.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/inspectors/clip_panel_inspectors.h"
#include "app/editor/panels/inspectors/segment_inspector.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/panels/reel/canvas_fill_editor.h"
#include "app/l10n/localizations.h"
#include "app/tools/image_file_check.h"
#include "app/tools/tool_locator.h"
#include "app/tools/tool_providers.h"
#include "app/ui/line_clamp_label.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/clip_generator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Checks the segment inspector at two levels. The enlargement and freeze functions are called
// directly with plain values or a bare fixture controller. The widget itself is built by the
// inspector factory inside a pane: a test opens a draft and document, selects a piece, lets the
// event loop run, works a child control and reads the result back from the controller's document,
// not from the control alone. Some edits update the inspector in place and others replace it, so
// widget pointers taken before a replacing edit or a new selection must be fetched again.
MediaAsset assetOf(const QString& id, qint64 w, qint64 h, bool sound = true) {
    MediaAsset a;
    a.id = id;
    a.title = QStringLiteral("Source ") + id;
    a.width = w;
    a.height = h;
    a.hasAudio = sound;
    return a;
}

// Members are destroyed in reverse order, so the window goes before the fixture whose controller
// the pane refers to; keep `fixture` ahead of `host`. The services capture `this`, so an instance
// must stay where it was built.
struct Pane {
    EditorFixture fixture;
    ViewHost host;
    // Stands in for the player: the pane reads it through `playheadMs` and moves it through
    // `seek`.
    qint64 playhead = 1000;
    // The source rows by id. An id without an entry counts as a source whose row is not known yet.
    QHash<QString, MediaAsset> assets;
    InspectorPane* pane = nullptr;
    // With a container: the file dialog's answer and the error notices shown.
    std::optional<QString> picked;
    // One text for each action that failed inside `runWithErrorNotice`, in order; a test reads an
    // empty list as no failure reported.
    QStringList notices;

    // Without `rows` every source is unknown. Without a container there is neither a file dialog
    // nor a notice handler, which is enough for tests that pick no file.
    Pane(ReelDraft draft, ReelDocument d, QHash<QString, MediaAsset> rows = {}, ProviderContainer* container = nullptr)
        : host(QStringLiteral("en"), 400), assets(std::move(rows)) {
        EditorController& c = fixture.open(std::move(draft), std::move(d));
        InspectorPane::Services s;
        s.playheadMs = [this] { return playhead; };
        s.seek = [this](qint64 ms) { playhead = ms; };
        if (container != nullptr) {
            // `picked` is read when the dialog is asked for, not here, so a test can set it after
            // construction. The future is already finished, as if the user had answered at once.
            s.pickFile = [this](const QString&, const QStringList&) { return QtFuture::makeReadyFuture(picked); };
            // Turns the action's outcome into a bool: true when it finishes, false once a
            // `std::exception` has been written to `notices`. The failure ends here and does not
            // travel on to the caller.
            s.runWithErrorNotice = [this](std::function<QFuture<void>()> action) -> QFuture<bool> {
                return action().then([] { return true; }).onFailed([this](const std::exception& e) {
                    notices << describeError(e);
                    return false;
                });
            };
        }
        s.buildInspector = clipPanelInspectorFactory(
            [this](const QString& id) -> std::optional<MediaAsset> {
                // `value()` would give a default row for a missing id, and the inspector would
                // take that for a real source; an empty optional keeps "unknown" apart from
                // "known, without sound".
                if (!assets.contains(id)) return std::nullopt;
                return assets.value(id);
            },
            container);
        pane = host.add(new InspectorPane(c, std::move(s)));
        pane->setMinimumHeight(900);
        if (!host.show()) qWarning("the pane's window was not shown");
    }
    EditorController& controller() { return fixture.controller(); }
    // Goes through the controller, as a click in the timeline would, then lets the pane route to
    // the matching inspector; `inspector()` is meant to be read after this.
    void select(const QString& id) {
        controller().select(SelectionRef::item(SelectionKind::segment, id));
        settle();
    }
    // One pass may queue further events, such as a rebuild that follows a change notice, hence
    // several. The count is fixed and nothing waits for a timer or a program; for those use the
    // QTRY macros.
    static void settle() {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    // Null when the pane shows no inspector or one of another type, so tests verify it before use.
    SegmentInspector* inspector() { return qobject_cast<SegmentInspector*>(pane->routedInspector()); }
    // A copy as of the call: ask again after each edit.
    SourceAdjustments adjustments(const QString& id) { return controller().document().adjustmentsFor(id); }
};

// The adjustments are part of the document as opened, so they are a starting state and not an undo
// step.
ReelDocument withAdjustments(const QString& id, const SourceAdjustments& a) {
    ReelDocument d;
    d.sourceAdjustments = {{id, a}};
    return d;
}

}  // namespace

// Each test builds its own fixture, so tests share nothing but the default localizations and can
// run alone or in another order.
class TestSegmentInspector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before the tests: expected texts are English literals or come from
    // `defaultLocalizations()`, so the language must be fixed first.
    void initTestCase() { setDefaultLocalizations(lookupAppLocalizations("en")); }

    void factor_data() {
        QTest::addColumn<qint64>("sourceWidth");
        QTest::addColumn<qint64>("sourceHeight");
        QTest::addColumn<ReframeMode>("mode");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("scaleY");
        QTest::addColumn<double>("zoomEnd");
        QTest::addColumn<double>("factor");
        // Output 1080 × 1920.
        QTest::newRow("as wide, half as high, filled") << qint64(1080) << qint64(960) << ReframeMode::center << 1.0 << 1.0 << 1.0 << 2.0;
        // The side ratios are 1080/1080 = 1 and 1920/960 = 2. Filling must cover the frame and
        // takes the larger, 2; fitting must stay inside it and takes the smaller, 1.
        QTest::newRow("the same fitted") << qint64(1080) << qint64(960) << ReframeMode::fitBlack << 1.0 << 1.0 << 1.0 << 1.0;
        QTest::newRow("larger ratio 1.5") << qint64(720) << qint64(1280) << ReframeMode::center << 1.0 << 1.0 << 1.0 << 1.5;
        // Both ratios are 1.5, so fill or fit makes no difference here; the piece's own scale
        // multiplies it: 1.5 × 1.4 = 2.1.
        QTest::newRow("1.5 at scale 1.4") << qint64(720) << qint64(1280) << ReframeMode::autoFace << 1.4 << 1.0 << 1.0 << 2.1;
        // The source has the output's size, ratio 1, so the zoom's end alone gives the 1.5: the
        // largest moment of the zoom counts.
        QTest::newRow("zoom end 1.5") << qint64(1080) << qint64(1920) << ReframeMode::center << 1.0 << 1.0 << 1.5 << 1.5;
        QTest::newRow("vertical stretch 2 at scale 1") << qint64(1080) << qint64(1920) << ReframeMode::center << 1.0 << 2.0 << 1.0 << 2.0;
        // The axis enlarged more decides. At half height the width is still shown at 1.0, so the
        // factor stays 1 and not 0.5.
        QTest::newRow("a squeeze below 1 does not shrink it") << qint64(1080) << qint64(1920) << ReframeMode::center << 1.0 << 0.5 << 1.0 << 1.0;
        // No ratio can be formed from a side of zero. The answer is a neutral 1, although scale 2
        // and zoom 2 would otherwise multiply to 4.
        QTest::newRow("zero width") << qint64(0) << qint64(1920) << ReframeMode::center << 2.0 << 1.0 << 2.0 << 1.0;
        QTest::newRow("zero height") << qint64(1080) << qint64(0) << ReframeMode::fitBlur << 1.0 << 1.0 << 1.0 << 1.0;
    }
    void factor() {
        QFETCH(qint64, sourceWidth);
        QFETCH(qint64, sourceHeight);
        QFETCH(ReframeMode, mode);
        QFETCH(double, scale);
        QFETCH(double, scaleY);
        QFETCH(double, zoomEnd);
        QFETCH(double, factor);
        const SourceAdjustments a = SourceAdjustments().copyWith({.scale = scale, .scaleY = scaleY, .zoomEnd = zoomEnd});
        // Products such as 1.5 × 1.4 need not equal the literal 2.1 bit for bit. `qFuzzyCompare`
        // is relative and useless against 0, which no row expects.
        QVERIFY(qFuzzyCompare(upscaleFactor(1080, 1920, sourceWidth, sourceHeight, mode, a), factor));
    }

    void hintText() {
        const auto l10n = lookupAppLocalizations("en");
        const MediaAsset small = assetOf(QStringLiteral("a1"), 540, 960);
        QCOMPARE(upscaleHintText(*l10n, small, 2.0), std::optional<QString>(QStringLiteral(
                                                         "The source (540×960) is enlarged 2.0× in the reel. The picture will look soft.")));
        QCOMPARE(upscaleHintText(*l10n, small, 1.5), std::optional<QString>(QStringLiteral("The source (540×960) is enlarged 1.5× in the reel.")));
        // 1.96 reads "2.0×": it carries the warning that 2.0 does.
        QCOMPARE(upscaleHintText(*l10n, small, 1.96), std::optional<QString>(QStringLiteral(
                                                          "The source (540×960) is enlarged 2.0× in the reel. The picture will look soft.")));
        // Rounds down to 1.9, so the warning sentence is absent: the number the user reads
        // decides, and 1.95 is about where it turns.
        QCOMPARE(upscaleHintText(*l10n, small, 1.94), std::optional<QString>(QStringLiteral("The source (540×960) is enlarged 1.9× in the reel.")));
        // A slight enlargement gives no hint at all, which is an empty optional and not an empty
        // text.
        QCOMPARE(upscaleHintText(*l10n, small, 1.19), std::optional<QString>());
        // Without a row there is no size to quote, so even a factor of 3 stays silent.
        QCOMPARE(upscaleHintText(*l10n, std::nullopt, 3.0), std::optional<QString>());
        MediaAsset noSize = small;
        // One missing side is enough to drop the hint; the height is still set here.
        noSize.width.reset();
        QCOMPARE(upscaleHintText(*l10n, noSize, 3.0), std::optional<QString>());
    }

    void freeze_data() {
        QTest::addColumn<qint64>("playhead");
        QTest::addColumn<int>("pieces");
        QTest::addColumn<qint64>("s2Length");  // the piece that keeps the id s2, without its hold
        // s2 lies at 4,000 … 8,000 of the reel, after the 4,000 ms of s1. At 6,000 it is cut in
        // half: the left part keeps the id and 2,000 ms, the right one becomes the third piece.
        QTest::newRow("over 300 ms left: split at the playhead") << qint64(6000) << 3 << qint64(2000);
        // 8,000 − 7,800 = 200 ms remain, too little for a part of its own, so the whole piece is
        // kept and holds its last frame.
        QTest::newRow("within 300 ms: at the piece's end") << qint64(7800) << 2 << qint64(4000);
        // 3,800 ms remain, so a split is due, but the playhead is just 200 ms into the piece and
        // the split is refused. The action must still succeed, with the hold on the unsplit piece.
        QTest::newRow("a refused split still holds") << qint64(4200) << 2 << qint64(4000);
    }
    void freeze() {
        QFETCH(qint64, playhead);
        QFETCH(int, pieces);
        QFETCH(qint64, s2Length);
        EditorFixture f;
        // The source range of s2 starts at 10,000 while its place in the reel starts at 4,000, so
        // mixing up source time and reel time would fail the rows.
        EditorController& c = f.open(draftOf({piece(QStringLiteral("s1"), 0, 4000), piece(QStringLiteral("s2"), 10000, 14000)}));
        c.select(SelectionRef::segment(QStringLiteral("s2")));
        QVERIFY(freezeAtPlayhead(c, playhead));
        QCOMPARE(int(c.draft().segments.size()), pieces);
        // The next edit goes where the user chose: the selection stays on the piece (its left part).
        QCOMPARE(c.primarySelection(), std::optional<SelectionRef>(SelectionRef::segment(QStringLiteral("s2"))));
        const auto s2 = std::find_if(c.draft().segments.begin(), c.draft().segments.end(),
                                     [](const ReelSegment& s) { return s.id == QStringLiteral("s2"); });
        QVERIFY(s2 != c.draft().segments.end());
        // The hold is stored in the adjustments and does not lengthen the source range, so the
        // range shows the split alone.
        QCOMPARE(s2->endMs - s2->startMs, s2Length);
        QCOMPARE(c.document().adjustmentsFor(QStringLiteral("s2")).holdMs, qint64(3000));
        QCOMPARE(c.document().adjustmentsFor(QStringLiteral("s1")).holdMs, qint64(0));
        CHECK_FIXTURE_CONSISTENT(f);
        // The split and the hold are one undo step: one undo gives the reel back as it was.
        c.undo();
        QCOMPARE(int(c.draft().segments.size()), 2);
        QCOMPARE(c.draft().segments[1].endMs - c.draft().segments[1].startMs, qint64(4000));
        QCOMPARE(c.document().adjustmentsFor(QStringLiteral("s2")).holdMs, qint64(0));
        // Opening the fixture left no step, so an empty undo stack here proves the freeze made
        // exactly one.
        QVERIFY(!c.canUndo());
        // A second freeze right after the first is a step of its own.
        QVERIFY(freezeAtPlayhead(c, playhead));
        // Same piece, same playhead: were the two freezes merged into one step, the single undo
        // below would leave nothing to undo.
        QVERIFY(freezeAtPlayhead(c, playhead));
        c.undo();
        QVERIFY(c.canUndo());
    }

    // With no piece to hold, the call reports false and must not leave an empty step on the undo
    // list.
    void freezeOnAnEmptyTrack() {
        EditorFixture f;
        EditorController& c = f.open(draftOf({}));
        QVERIFY(!freezeAtPlayhead(c, 1000));
        QVERIFY(c.undoList().empty());
    }

    void hookFirstPieceAndHint() {
        ReelDraft draft = draftOf({piece(QStringLiteral("h1"), 0, 3000, SegmentType::hook), piece(QStringLiteral("c1"), 5000, 9000)});
        // 540×960 in a 1080×1920 reel has the ratio 2 on both sides, which is the 2.0× expected
        // below.
        Pane p(draft, ReelDocument(), {{QStringLiteral("a1"), assetOf(QStringLiteral("a1"), 540, 960)}});
        p.select(QStringLiteral("h1"));
        SegmentInspector* hook = p.inspector();
        QVERIFY(hook);
        QCOMPARE(hook->header()->titleLabel()->text(), QStringLiteral("Hook (Main video)"));
        QCOMPARE(hook->header()->subtitleLabel()->fullText(), QStringLiteral("Source a1 • 00:00–00:03"));
        // The first piece has none before it to change over from, so the section is not built at
        // all, rather than disabled.
        QVERIFY(hook->transitionSection() == nullptr);
        QVERIFY(hook->upscaleHint()->isVisibleTo(hook));
        QVERIFY(hook->upscaleHint()->label()->text().contains(QStringLiteral("2.0×")));
        QVERIFY(hook->upscaleHint()->label()->text().endsWith(QStringLiteral("The picture will look soft.")));
        // Zoom end 150 %: 3.0, shown in place.
        QSlider* zoom = hook->zoomEndSlider()->inspectorSlider()->slider();
        // The middle of the slider stands for 1.5, and 2.0 × 1.5 gives the 3.0× in the hint.
        zoom->setValue((zoom->minimum() + zoom->maximum()) / 2);
        Pane::settle();
        QCOMPARE(p.adjustments(QStringLiteral("h1")).zoomEnd, 1.5);
        // The same object: a slider edit must not rebuild the inspector, or the slider would be
        // replaced while the user drags it.
        QCOMPARE(p.inspector(), hook);
        QVERIFY(hook->upscaleHint()->label()->text().contains(QStringLiteral("3.0×")));
        // The second piece has the transition section.
        p.select(QStringLiteral("c1"));
        // Fetched again, since `hook` belongs to the earlier selection.
        QVERIFY(p.inspector() && p.inspector()->transitionSection());
        QCOMPARE(p.inspector()->header()->titleLabel()->text(), QStringLiteral("Clip (Main video)"));
    }

    void speedStepsAndHold() {
        SourceAdjustments a;
        a.holdMs = 12000;
        Pane p(draftOf({piece(QStringLiteral("s1"), 0, 4000)}), withAdjustments(QStringLiteral("s1"), a));
        p.select(QStringLiteral("s1"));
        SegmentInspector* inspector = p.inspector();
        QVERIFY(inspector);
        // The hold beyond the slider: the knob at its end, the label the stored seconds.
        QSlider* hold = inspector->holdSlider()->inspectorSlider()->slider();
        // The knob cannot go past its end, but the label must come from the document, or it would
        // hide the real length.
        QCOMPARE(hold->value(), hold->maximum());
        QCOMPARE(inspector->holdSlider()->valueText(), QStringLiteral("12.0 s"));
        // 15 steps of 0.1 between 0.5 and 2.0.
        QSlider* speed = inspector->speedSlider()->inspectorSlider()->slider();
        QCOMPARE(inspector->speedSlider()->inspectorSlider()->steps(), 15);
        // The slider counts steps from 0: 0.5 + 8 × 0.1 = 1.3.
        speed->setValue(8);
        Pane::settle();
        QVERIFY(qFuzzyCompare(p.adjustments(QStringLiteral("s1")).speed, 1.3));
        QCOMPARE(inspector->speedSlider()->valueText(), QStringLiteral("1.3×"));
        // Guards against the clamped knob being written back: changing the speed must leave the
        // stored 12 s alone.
        QCOMPARE(p.adjustments(QStringLiteral("s1")).holdMs, qint64(12000));
        // The speed reset: speed 1, no curve, no hold.
        inspector->speedSection()->resetButton()->click();
        Pane::settle();
        QCOMPARE(p.adjustments(QStringLiteral("s1")).speed, 1.0);
        // The hold belongs to the speed section, so its reset clears the hold along with the
        // speed.
        QCOMPARE(p.adjustments(QStringLiteral("s1")).holdMs, qint64(0));
    }

    void linkedAudio() {
        SourceAdjustments a;
        a.volume = 0;
        // The document holds no audio clip of this id, so the hint depends on the stored link
        // alone.
        a.linkId = QStringLiteral("au1");
        Pane p(draftOf({piece(QStringLiteral("s1"), 0, 4000)}), withAdjustments(QStringLiteral("s1"), a));
        p.select(QStringLiteral("s1"));
        SegmentInspector* inspector = p.inspector();
        QVERIFY(inspector && inspector->audioSection());
        QVERIFY(inspector->linkedAudioHint());
        // The section stays in place under a link but offers no reset, even though the volume was
        // set.
        QVERIFY(inspector->audioSection()->resetButton() == nullptr);
    }

    void soundDecidesSections_data() {
        QTest::addColumn<int>("row");  // 0 unknown, 1 with sound, 2 without
        QTest::addColumn<bool>("shown");
        QTest::newRow("row unknown (loading)") << 0 << true;
        QTest::newRow("with sound") << 1 << true;
        QTest::newRow("without sound") << 2 << false;
    }
    void soundDecidesSections() {
        QFETCH(int, row);
        QFETCH(bool, shown);
        QHash<QString, MediaAsset> rows;
        // Row 0 adds nothing, so the lookup answers "unknown"; otherwise the comparison doubles as
        // the source's sound flag.
        if (row > 0) rows.insert(QStringLiteral("a1"), assetOf(QStringLiteral("a1"), 1080, 1920, row == 1));
        Pane p(draftOf({piece(QStringLiteral("s1"), 0, 4000)}), ReelDocument(), rows);
        p.select(QStringLiteral("s1"));
        SegmentInspector* inspector = p.inspector();
        QVERIFY(inspector);
        // An unknown source counts as one with sound, so the sections do not vanish and come back
        // while a row loads.
        QCOMPARE(inspector->audioSection() != nullptr, shown);
        QCOMPARE(inspector->voiceSection() != nullptr, shown);
        // Looks in the widget tree as well, so a section cannot be left in the pane while the
        // accessor returns null.
        QCOMPARE(inspector->findChild<QWidget*>(QStringLiteral("seg-audio")) != nullptr, shown);
    }

    void transitionLengthAndReset() {
        Pane p(draftOf({piece(QStringLiteral("s1"), 0, 4000), piece(QStringLiteral("s2"), 5000, 9000)}), ReelDocument());
        p.select(QStringLiteral("s2"));
        SegmentInspector* inspector = p.inspector();
        QVERIFY(inspector && inspector->transitionChoice());
        QVERIFY(inspector->transitionLengthSlider() == nullptr);  // cut
        QComboBox* box = inspector->transitionChoice()->comboBox();
        box->setCurrentIndex(enumIndex(TransitionType::dissolve));
        // `setCurrentIndex` does not emit `activated`, which Qt keeps for a user's choice, so the
        // signal is sent by hand after the index is set.
        emit box->activated(box->currentIndex());
        Pane::settle();
        Pane::settle();
        QCOMPARE(p.adjustments(QStringLiteral("s2")).transition, TransitionType::dissolve);
        // The new transition brings a length slider and with it a new inspector; `inspector` and
        // `box` must not be used from here on.
        SegmentInspector* rebuilt = p.inspector();
        QVERIFY(rebuilt && rebuilt->transitionLengthSlider());
        QSlider* length = rebuilt->transitionLengthSlider()->inspectorSlider()->slider();
        length->setValue(length->maximum());
        Pane::settle();
        QCOMPARE(p.adjustments(QStringLiteral("s2")).transitionMs, qint64(1500));
        rebuilt->transitionSection()->resetButton()->click();
        Pane::settle();
        QCOMPARE(p.adjustments(QStringLiteral("s2")).transition, TransitionType::cut);
        // The reset returns the type to cut and leaves the length, so a transition chosen later
        // starts from the 1,500 ms set before.
        QCOMPARE(p.adjustments(QStringLiteral("s2")).transitionMs, qint64(1500));
    }

    void aGoneId() {
        Pane p(draftOf({piece(QStringLiteral("s1"), 0, 4000)}), ReelDocument());
        // A selection can outlive its piece. The pane must still build an inspector, with a
        // general title and no source line, as there is no piece to read one from.
        p.controller().select(SelectionRef::item(SelectionKind::segment, QStringLiteral("gone")));
        Pane::settle();
        SegmentInspector* inspector = p.inspector();
        QVERIFY(inspector);
        QCOMPARE(inspector->header()->titleLabel()->text(), QStringLiteral("Clip (Main video)"));
        QVERIFY(inspector->header()->subtitleLabel() == nullptr);
        QVERIFY(!inspector->upscaleHint()->isVisibleTo(inspector));
        // Without a piece the source is unknown too, so the sound sections follow the same rule as
        // for a row still loading.
        QVERIFY(inspector->audioSection() && inspector->voiceSection());
        QVERIFY(inspector->transformSection() == nullptr);
    }
    // The piece's canvas fill: the reel's at first (no reset); a fill chosen there is the piece's
    // own and brings the reset, which gives the piece the reel's background again.
    void pieceCanvasSection() {
        Pane p(draftOf({piece(QStringLiteral("s1"), 0, 4000)}), ReelDocument());
        p.select(QStringLiteral("s1"));
        QVERIFY(p.inspector());
        // Searched anew at each use, because gaining or losing the reset button may replace the
        // section.
        const auto section = [&] { return p.pane->findChild<InspectorSection*>(QStringLiteral("seg-canvas")); };
        QVERIFY(section() && section()->isExpanded());
        QCOMPARE(section()->title(), AppLocalizations::of(p.pane)->canvasBackgroundLabel());
        QVERIFY(!section()->resetButton());
        auto* editor = section()->findChild<CanvasFillEditor*>();
        QVERIFY(editor);
        QComboBox* fill = editor->fillRow()->comboBox();
        fill->setCurrentIndex(2);
        emit fill->activated(2);
        // Compared without waiting: the document changes during the signal, while the pane follows
        // through the event loop, hence the QTRY below.
        QCOMPARE(p.adjustments(QStringLiteral("s1")).canvasBackground,
                 std::optional(CanvasBackground{CanvasFill::blur, 45, std::nullopt}));
        QTRY_VERIFY(section() && section()->resetButton());
        section()->resetButton()->click();
        QVERIFY(!p.adjustments(QStringLiteral("s1")).canvasBackground);
        QTRY_VERIFY(section() && !section()->resetButton());
        // The choice and the reset are a step each, so both can be undone separately.
        QCOMPARE(p.controller().undoList().size(), std::size_t(2));
    }

    // The piece's own canvas picture is read by the render as a still input: a picked file the
    // FFmpeg the application finds cannot decode (Qt may draw an SVG) is refused by its name, the
    // picture kept; a real one is taken.
    void pieceCanvasPictureIsChecked_data() {
        QTest::addColumn<bool>("svg");
        QTest::newRow("svg named .png: refused") << true;
        QTest::newRow("png: taken") << false;
    }
    void pieceCanvasPictureIsChecked() {
        QFETCH(bool, svg);
        TempDir dir;
        // The refused file has a picture's name but SVG text inside, so the check has to go by
        // content; the accepted one is a single frame made by FFmpeg.
        const QString path =
            svg ? dir.writeFile(QStringLiteral("pic.png"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
                                                           "<rect width=\"40\" height=\"40\" fill=\"red\"/></svg>")
                : ffmpegOrDie({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10", "-frames:v", "1", "-update", "1",
                               dir.filePath(QStringLiteral("pic.png"))});
        ToolLocator::Config locator;
        // Ties the application's lookup to the FFmpeg the test uses, so the refusal and the
        // expected reason computed below come from the same program.
        locator.environment.insert(QStringLiteral("CUTLOOM_FFMPEG"), ffmpegPath());
        locator.exists = [](const QString& file) { return QFileInfo(file).isFile(); };
        ProviderContainer container;
        // Set before the pane is built, so that nothing reads the provider's default first. The
        // container is declared ahead of `p` and so outlives it.
        container.overrideWith(toolLocatorProvider, std::make_shared<ToolLocator>(locator));
        // This path need not exist: the check concerns the newly picked file. Starting with an
        // image fill also makes the picture button available.
        const CanvasBackground old{CanvasFill::image, 30, QStringLiteral("/p/old.png")};
        // In the doubled optional the outer level says that the field is being set, the inner one
        // whether the piece has a background of its own.
        Pane p(draftOf({piece(QStringLiteral("s1"), 0, 4000)}),
               withAdjustments(QStringLiteral("s1"), SourceAdjustments().copyWith(
                                                         {.canvasBackground = std::optional<std::optional<CanvasBackground>>(old)})),
               {}, &container);
        p.picked = path;
        p.select(QStringLiteral("s1"));
        auto* editor = p.pane->findChild<CanvasFillEditor*>();
        QVERIFY(editor && editor->imageButton());
        QTest::mouseClick(editor->imageButton(), Qt::LeftButton);
        if (!svg) {
            // Waits, as the check runs a program. The 30 of the old fill must survive; only the
            // path is replaced.
            QTRY_COMPARE(p.adjustments(QStringLiteral("s1")).canvasBackground,
                         std::optional(CanvasBackground{CanvasFill::image, 30, path}));
            QVERIFY2(p.notices.isEmpty(), qPrintable(p.notices.join(QLatin1Char('\n'))));
            return;
        }
        QTRY_COMPARE(p.notices.size(), 1);
        // The reason is computed afresh and not written out, since FFmpeg's wording differs
        // between versions.
        const std::optional<QString> problem = imageFileProblem(path, ffmpegPath());
        QVERIFY(problem);
        QCOMPARE(p.notices[0], defaultLocalizations()->importRefusedImage(QStringLiteral("pic.png"), *problem));
        // Gives a late write the chance to show before the old picture is compared.
        Pane::settle();
        QCOMPARE(p.adjustments(QStringLiteral("s1")).canvasBackground, std::optional(old));
        // A refused picture must leave no undo step, not even one that changes nothing.
        QVERIFY(!p.controller().canUndo());
    }
};

// The class with `Q_OBJECT` is defined in this source file, so its moc output has to be included
// after it, or the meta-object would be missing at link time.
CUTLOOM_TEST_MAIN(TestSegmentInspector)
#include "tst_segment_inspector.moc"
