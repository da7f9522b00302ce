// The adjust tab over a fixture controller: the hint without a piece, the three resets and clearing
// the levels and the stabilisation (each one undo step, other fields kept), apply to all in one step
// without levels or stabilisation, the levels' labels for lists of other lengths, the denoise note,
// a slider drag as one undo step, and the stabilisation choice with the panel's busy flag.

#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/looks/adjust_tab.h"
#include "app/editor/timeline/editor_focus_frame.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/panels/side/editor_side_panel_state.h"
#include "app/l10n/localizations.h"
#include "app/ui/segmented_choice.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

// Lets SourceAdjustments be a column type in resets_data. The macro has to stand outside any
// namespace, hence the full name.
Q_DECLARE_METATYPE(cutloom::SourceAdjustments)

namespace {

// Sets a value other than the default in each group that a reset touches, and also filter, speed
// and volume, so that a reset which clears too much shows up as a difference.
SourceAdjustments everythingSet() {
    SourceAdjustments a;
    a.brightness = 0.2;
    a.contrast = 1.3;
    a.saturation = 0.4;
    a.temperature = -0.5;
    a.highlights = 0.6;
    a.shadows = -0.7;
    a.denoise = 0.3;
    a.sharpen = 1.2;
    // Six values, because a list of any other length does not count as set and the tab would offer
    // no button to clear it.
    a.levels = {0.1, 0.9, 0.1, 0.9, 0.1, 0.9};
    a.stabilization = StabilizationTrack{0.5, 1.05, {{0, 0.01, 0}}};
    a.filter = FilterPreset::warm;
    a.speed = 1.5;
    a.volume = 0.5;
    return a;
}

// Holds the tab with its fixture, host window and recorded actions. The lambdas capture this, so a
// Tab must stay where it was built. The fixture is declared first and so destroyed last, which
// keeps the controller alive until the host and its widgets are gone.
struct Tab {
    EditorFixture fixture;
    ViewHost host;
    qint64 now = 0;
    bool busy = false;
    // The actions just record their calls here. No levels are measured and no stabilisation runs,
    // so a test stores the result itself when it needs one.
    QStringList levelRuns;
    QList<std::pair<QString, double>> stabilizeRuns;
    std::optional<std::pair<QString, QString>> stabilizeFailure;  // piece, text
    std::unique_ptr<EditorSidePanelState> state;
    AdjustTab* tab = nullptr;

    // The document goes into the fixture before the tab is built, so the tab's first build already
    // shows its adjustments.
    explicit Tab(std::vector<ReelSegment> pieces, ReelDocument document = {}) {
        fixture.open(draftOf(std::move(pieces)), std::move(document));
        EditorSidePanelState::Services s;
        s.controller = [this]() -> EditorController* { return &fixture.controller(); };
        s.currentTime = [this] { return now; };
        state = std::make_unique<EditorSidePanelState>(std::move(s));
        AdjustTab::Actions actions;
        // The tab asks for its target through the side panel's state, which goes by the selection
        // or, without one, by the piece at `now`.
        actions.target = [this] { return state->targetSegmentId(); };
        actions.busy = [this] { return busy; };
        actions.autoLevels = [this](const QString& id) { levelRuns << id; };
        actions.stabilize = [this](const QString& id, double strength) { stabilizeRuns.append({id, strength}); };
        actions.stabilizeFailure = [this](const QString& id) {
            // The failure is given out for its own piece alone; for other ids the tab gets
            // nothing.
            return stabilizeFailure && stabilizeFailure->first == id ? std::optional<QString>(stabilizeFailure->second) : std::nullopt;
        };
        tab = host.add(new AdjustTab(&fixture.controller(), std::move(actions), &host.root));
        host.root.resize(480, 900);
        host.show();
    }
    EditorController& controller() { return fixture.controller(); }
    SourceAdjustments of(const QString& id) { return controller().document().adjustmentsFor(id); }
    // Looks the section up afresh on each call, since an edit can rebuild the content and leave an
    // old pointer dangling. Gives null when no section has the name, which resets() uses to tell
    // sections from plain buttons.
    InspectorSection* section(const QString& name) { return tab->content()->findChild<InspectorSection*>(name); }
};

ReelDocument withAdjustments(std::vector<std::pair<QString, SourceAdjustments>> entries) {
    ReelDocument d;
    d.sourceAdjustments = std::move(entries);
    return d;
}

}  // namespace

class TestAdjustTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutPiecesOnlyTheHint();
    void theTabFollowsTheTarget();
    void headerNumbersClipsWithoutHooks_data();
    void headerNumbersClipsWithoutHooks();
    void resets_data();
    void resets();
    void applyToAllInOneStepWithoutLevelsOrStabilization();
    void levelsCountOnlyWithSixValues_data();
    void levelsCountOnlyWithSixValues();
    void denoiseNote_data();
    void denoiseNote();
    void aSliderDragIsOneUndoStep();
    void stabilizationChoiceAndBusy();
    void tabReachesAndPassesTheStrengthRow_data();
    void tabReachesAndPassesTheStrengthRow();
    void aFailedStabilizationStaysReadable();
};

void TestAdjustTab::withoutPiecesOnlyTheHint() {
    Tab t({});
    QVERIFY(t.tab->needsClipHint() != nullptr);
    // The hint replaces the controls: without a piece there is nothing for a slider or a reset to
    // act on.
    QCOMPARE(t.tab->findChildren<LabeledSlider*>().size(), 0);
    QVERIFY(t.tab->resetAllButton() == nullptr);
}

void TestAdjustTab::theTabFollowsTheTarget() {
    // Nothing selected and the time before the first start: the first piece; then the selection.
    ReelDocument d = withAdjustments({{QStringLiteral("s2"), everythingSet()}});
    // The gap of 1000 ms before s1 puts its start at 1000, so the time 200 below is before the
    // first piece.
    d.gaps = {{QStringLiteral("s1"), 1000}};
    Tab t({piece("s1", 0, 1000), piece("s2", 0, 1000)}, d);
    t.now = 200;
    // Changing `now` sends no signal, so the tab has to be told. The selection below reaches it
    // through the controller without a refresh.
    t.tab->refresh();
    QCOMPARE(t.tab->shownTarget(), std::optional<QString>("s1"));
    QCOMPARE(t.tab->slider(QStringLiteral("br"))->inspectorSlider()->value(), 0.0);
    t.controller().select(SelectionRef::segment(QStringLiteral("s2")));
    QCOMPARE(t.tab->shownTarget(), std::optional<QString>("s2"));
    QCOMPARE(t.tab->slider(QStringLiteral("br"))->inspectorSlider()->value(), 0.2);
    QCOMPARE(t.tab->content()->findChild<InspectorHeader*>()->titleLabel()->text(), AppLocalizations::of(t.tab)->clipNumberLabel(2));
}

// The header counts the clips as the clipping workspace does ("CLIP 1" for the piece after the
// hook): hooks have no number.
void TestAdjustTab::headerNumbersClipsWithoutHooks_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<int>("number");  // 0: the hook
    // The test picks the hook's label for 0 and a numbered label for the rest. c3 is the fifth
    // piece but number 3, because h and h2 are not counted.
    QTest::newRow("the hook") << "h" << 0;
    QTest::newRow("the piece after the hook") << "c1" << 1;
    QTest::newRow("the third piece") << "c2" << 2;
    QTest::newRow("after a second hook") << "c3" << 3;
}

void TestAdjustTab::headerNumbersClipsWithoutHooks() {
    QFETCH(QString, selected);
    QFETCH(int, number);
    Tab t({piece("h", 0, 1000, SegmentType::hook), piece("c1", 0, 1000), piece("c2", 0, 1000),
           piece("h2", 0, 1000, SegmentType::hook), piece("c3", 0, 1000)});
    t.controller().select(SelectionRef::segment(selected));
    QCOMPARE(t.tab->shownTarget(), std::optional<QString>(selected));
    const auto l10n = AppLocalizations::of(t.tab);
    QCOMPARE(t.tab->content()->findChild<InspectorHeader*>()->titleLabel()->text(),
             number ? l10n->clipNumberLabel(number) : l10n->hookRole());
}

void TestAdjustTab::resets_data() {
    // The object name of a section, whose reset button is clicked, or of a button itself; resets()
    // finds out which.
    QTest::addColumn<QString>("control");
    QTest::addColumn<SourceAdjustments>("expected");
    const SourceAdjustments all = everythingSet();
    QTest::newRow("colour") << "adjustColorSection" << colorReset(all);
    QTest::newRow("enhance") << "adjustEnhanceSection" << enhanceReset(all);
    // A lambda called on the spot: it clears one field in a copy, so the expected value keeps
    // everything else from everythingSet().
    QTest::newRow("stabilisation") << "adjustStabilizeSection" << [&] {
        SourceAdjustments a = all;
        a.stabilization.reset();
        return a;
    }();
    QTest::newRow("levels") << "adjustClearLevels" << [&] {
        SourceAdjustments a = all;
        a.levels.clear();
        return a;
    }();
    QTest::newRow("all") << "adjustResetAll" << resetAllAdjustments(all);
}

void TestAdjustTab::resets() {
    QFETCH(QString, control);
    QFETCH(SourceAdjustments, expected);
    Tab t({piece("s1", 0, 1000)}, withAdjustments({{QStringLiteral("s1"), everythingSet()}}));
    QAbstractButton* button = nullptr;
    // Section names are tried first. "adjustClearLevels" and "adjustResetAll" are no sections, so
    // they are found as push buttons.
    if (auto* section = t.section(control)) button = section->resetButton();
    else button = t.tab->content()->findChild<QPushButton*>(control);
    QVERIFY(button != nullptr);
    button->click();
    QCOMPARE(t.of(QStringLiteral("s1")), expected);
    // A reset changes many fields but must be a single undo step, and undoing it brings back every
    // value.
    QCOMPARE(t.controller().undoList().size(), std::size_t(1));
    t.controller().undo();
    QCOMPARE(t.of(QStringLiteral("s1")), everythingSet());
}

void TestAdjustTab::applyToAllInOneStepWithoutLevelsOrStabilization() {
    // s2 has its own levels and speed, which must survive. s3 has no entry at all, so applying to
    // it has to create one.
    SourceAdjustments own;
    own.levels = {0.2, 0.8, 0.2, 0.8, 0.2, 0.8};
    own.speed = 2;
    ReelDocument d = withAdjustments({{QStringLiteral("s1"), everythingSet()}, {QStringLiteral("s2"), own}});
    Tab t({piece("s1", 0, 1000), piece("s2", 0, 1000), piece("s3", 0, 1000)}, d);
    // Nothing is selected and the time is 0, so the source is s1.
    t.tab->applyToAllButton()->click();
    QCOMPARE(t.controller().undoList().size(), std::size_t(1));
    const SourceAdjustments source = everythingSet();
    for (const char* id : {"s2", "s3"}) {
        const SourceAdjustments a = t.of(QString::fromLatin1(id));
        // Goes through the tab's own list of slider fields, so a slider added later is covered
        // here without a change.
        for (const AdjustSliderField& field : adjustSliderFields()) {
            QCOMPARE(adjustFieldValue(a, QString::fromLatin1(field.name)), adjustFieldValue(source, QString::fromLatin1(field.name)));
        }
        QCOMPARE(a.filter, FilterPreset::warm);
        QVERIFY(!a.stabilization.has_value());
    }
    // Levels are measured from one piece's picture, so s2 keeps its own and s3 gets none. Speed is
    // not part of the adjust tab either: s2 stays at 2 and s3 at 1.
    QCOMPARE(t.of(QStringLiteral("s2")).levels, own.levels);
    QCOMPARE(t.of(QStringLiteral("s2")).speed, 2.0);
    QVERIFY(t.of(QStringLiteral("s3")).levels.empty());
    QCOMPARE(t.of(QStringLiteral("s3")).speed, 1.0);
    QCOMPARE(t.of(QStringLiteral("s1")), everythingSet());
    t.controller().undo();
    QCOMPARE(t.of(QStringLiteral("s2")), own);
    // Back to the entries of s1 and s2: undo also removes the entry that was made for s3.
    QCOMPARE(t.controller().document().sourceAdjustments.size(), std::size_t(2));
}

void TestAdjustTab::levelsCountOnlyWithSixValues_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("set");
    QTest::newRow("none") << 0 << false;
    QTest::newRow("five") << 5 << false;
    QTest::newRow("six") << 6 << true;
    QTest::newRow("seven") << 7 << false;
}

void TestAdjustTab::levelsCountOnlyWithSixValues() {
    QFETCH(int, count);
    QFETCH(bool, set);
    SourceAdjustments a;
    // The values are all alike because the length alone decides whether the levels count as set.
    a.levels = std::vector<double>(std::size_t(count), 0.5);
    Tab t({piece("s1", 0, 1000)}, withAdjustments({{QStringLiteral("s1"), a}}));
    const auto l10n = AppLocalizations::of(t.tab);
    QCOMPARE(t.tab->autoLevelsButton()->text(), set ? l10n->reMeasureAutoLevels() : l10n->autoLevels2());
    // The clear button does not exist without usable levels; it is not just hidden.
    QCOMPARE(t.tab->clearLevelsButton() != nullptr, set);
    t.tab->autoLevelsButton()->click();
    // Measuring can be started whether or not levels are set, and it is asked for the shown piece.
    QCOMPARE(t.levelRuns, QStringList{QStringLiteral("s1")});
}

void TestAdjustTab::denoiseNote_data() {
    QTest::addColumn<double>("denoise");
    QTest::addColumn<bool>("note");
    QTest::newRow("0") << 0.0 << false;
    QTest::newRow("0.01") << 0.01 << true;
}

void TestAdjustTab::denoiseNote() {
    QFETCH(double, denoise);
    QFETCH(bool, note);
    SourceAdjustments a;
    a.denoise = denoise;
    Tab t({piece("s1", 0, 1000)}, withAdjustments({{QStringLiteral("s1"), a}}));
    // isHidden reads the note's own flag, so the result does not depend on whether its parents are
    // on screen.
    QCOMPARE(!t.tab->denoiseNote()->isHidden(), note);
    // Moving denoise across 0 brings the note or takes it away, and the slider stays the same one.
    LabeledSlider* row = t.tab->slider(QStringLiteral("dn"));
    // Moves to the other side of 0: from 0.01 down to 0, or from 0 up to a positive value.
    row->inspectorSlider()->slider()->setValue(note ? 0 : 10);
    QCOMPARE(!t.tab->denoiseNote()->isHidden(), !note);
    // The same pointer means that the row was not rebuilt. A rebuild would delete the slider in
    // the middle of a drag.
    QCOMPARE(t.tab->slider(QStringLiteral("dn")), row);
}

void TestAdjustTab::aSliderDragIsOneUndoStep() {
    Tab t({piece("s1", 0, 1000), piece("s2", 0, 1000)});
    LabeledSlider* row = t.tab->slider(QStringLiteral("br"));
    QSlider* slider = row->inspectorSlider()->slider();
    // Two seconds of movement, a change every 100 ms.
    for (int step = 1; step <= 20; ++step) {
        // Moves the fixture's time between changes. Steps 100 ms apart join into one undo entry
        // even though the whole drag takes 2000 ms, so what counts is the pause between changes,
        // not the total.
        t.fixture.advanceMs(100);
        slider->setValue(500 + step * 10);
        QCOMPARE(t.tab->slider(QStringLiteral("br")), row);  // the row stays under the pointer
    }
    QCOMPARE(t.controller().undoList().size(), std::size_t(1));
    // The last position is 500 + 20 * 10 = 700, which stands for a brightness of 0.12. It is
    // compared with a tolerance because the value is computed in floating point.
    QVERIFY(std::abs(t.of(QStringLiteral("s1")).brightness - 0.12) < 1e-9);
    QVERIFY(t.controller().document().adjustmentsFor(QStringLiteral("s2")) == SourceAdjustments{});
    // A pause of 900 ms ends the drag, so the next change becomes a second undo step.
    t.fixture.advanceMs(900);
    slider->setValue(400);
    QCOMPARE(t.controller().undoList().size(), std::size_t(2));
    t.controller().undo();
    // Undo has to move the slider back too, in the same row, or it would show a value that the
    // document no longer holds.
    QCOMPARE(row->inspectorSlider()->value(), t.of(QStringLiteral("s1")).brightness);
    CHECK_FIXTURE_CONSISTENT(t.fixture);
}

void TestAdjustTab::stabilizationChoiceAndBusy() {
    Tab t({piece("s1", 0, 1000)});
    SegmentedChoice* choice = t.tab->strengthChoice();
    // Without a stored track no strength is chosen and the section has nothing to reset.
    QVERIFY(!choice->value().isValid());
    QVERIFY(t.section(QStringLiteral("adjustStabilizeSection"))->resetButton() == nullptr);
    choice->buttons().at(1)->click();
    // QTRY_COMPARE keeps running the event loop until the call arrives, so the test does not need
    // it to come within the click itself.
    QTRY_COMPARE(t.stabilizeRuns.size(), 1);
    QCOMPARE(t.stabilizeRuns.first(), (std::pair<QString, double>(QStringLiteral("s1"), 0.5)));

    t.busy = true;
    // The busy flag is read through an action and announces no change, so the tab shows it after a
    // refresh.
    t.tab->refresh();
    QVERIFY(t.tab->progress() != nullptr);
    // The choice is fetched again from here on, because a rebuild may have replaced the widget
    // that `choice` points to.
    QVERIFY(!t.tab->strengthChoice()->isEnabled());

    SourceAdjustments a;
    // A finished run is imitated by storing a track, with a strength other than the 0.5 clicked
    // above.
    a.stabilization = StabilizationTrack{0.9, 1.1, {}};
    t.busy = false;
    t.tab->refresh();
    // The keyboard's place survives the rebuild that the stored track brings.
    t.host.root.activateWindow();
    // A widget has real keyboard focus only in an active window, so the focus checks below need
    // this wait.
    QVERIFY(QTest::qWaitForWindowActive(&t.host.root));
    t.tab->strengthChoice()->buttons().at(0)->setFocus();
    QVERIFY(t.tab->strengthChoice()->isAncestorOf(QApplication::focusWidget()));
    t.controller().setSourceAdjustments(QStringLiteral("s1"), a);
    // The button is looked up anew: after the rebuild the focus must be on the new button in the
    // same place.
    QVERIFY(t.tab->strengthChoice()->buttons().at(0)->hasFocus());
    QVERIFY(t.tab->progress() == nullptr);
    QVERIFY(t.tab->strengthChoice()->isEnabled());
    QCOMPARE(t.tab->strengthChoice()->value().toDouble(), 0.9);
    QVERIFY(t.section(QStringLiteral("adjustStabilizeSection"))->resetButton() != nullptr);
}

// The failure of the piece's last stabilisation stays in its section, as plain text, until the
// piece runs again; another piece does not show it.
void TestAdjustTab::aFailedStabilizationStaysReadable() {
    // Each piece lasts 1000 ms, so the time 1500 used below falls in s2 on the reel.
    Tab t({piece("s1", 0, 1000), piece("s2", 1000, 2000)});
    QVERIFY(t.tab->stabilizeFailureLabel() == nullptr);
    // The text contains markup on purpose: as rich text the tags would vanish and "noise" turn
    // bold. text() returns the same string either way, so the format is checked as well.
    const QString text = QStringLiteral("ffmpeg failed (exit code 1): /m/<b>noise</b>.mp4: Invalid data found when processing input");
    t.stabilizeFailure = std::make_pair(QStringLiteral("s1"), text);
    t.tab->refresh();
    QLabel* label = t.tab->stabilizeFailureLabel();
    QVERIFY(label != nullptr);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(t.section(QStringLiteral("adjustStabilizeSection"))->isAncestorOf(label));
    QVERIFY(label->isVisible());
    // An edit rebuilds the tab: the failure is still there.
    SourceAdjustments a;
    a.brightness = 0.1;
    t.controller().setSourceAdjustments(QStringLiteral("s1"), a);
    // The rebuild may have deleted the earlier label, so it is fetched again and the old pointer
    // is not used.
    QVERIFY(t.tab->stabilizeFailureLabel() != nullptr);
    QCOMPARE(t.tab->stabilizeFailureLabel()->text(), text);
    // The other piece has no failure of its own.
    t.now = 1500;
    t.tab->refresh();
    QCOMPARE(t.tab->shownTarget(), std::optional<QString>(QStringLiteral("s2")));
    QVERIFY(t.tab->stabilizeFailureLabel() == nullptr);
    // The run started again: gone.
    t.now = 0;
    t.stabilizeFailure.reset();
    t.tab->refresh();
    // Checks the target first: on s2 the label would be missing anyway, and the next line would
    // prove nothing.
    QCOMPARE(t.tab->shownTarget(), std::optional<QString>(QStringLiteral("s1")));
    QVERIFY(t.tab->stabilizeFailureLabel() == nullptr);
}

// Tab walks the whole tab and back: the stabilisation row is a stop on the way (its chosen strength
// once a track is stored, else its first) and Tab goes on past it to the stops after it; Shift+Tab
// walks the same stops back. In the tab alone and inside the editor's focus frame.
void TestAdjustTab::tabReachesAndPassesTheStrengthRow_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<bool>("framed");
    QTest::newRow("no track") << false << false;
    QTest::newRow("a stored track") << true << false;
    QTest::newRow("no track, in the editor's frame") << false << true;
    QTest::newRow("a stored track, in the editor's frame") << true << true;
}

void TestAdjustTab::tabReachesAndPassesTheStrengthRow() {
    QFETCH(bool, stored);
    QFETCH(bool, framed);
    SourceAdjustments a;
    // Strength 0.5 belongs to the second segment, so with a stored track the row is to be entered
    // at segments[1].
    if (stored) a.stabilization = StabilizationTrack{0.5, 1.05, {{0, 0.01, 0}}};
    Tab t({piece("s1", 0, 1000)}, withAdjustments({{QStringLiteral("s1"), a}}));
    EditorFocusFrame* frame = nullptr;
    if (framed) {
        // The tab moved into a frame, as the editor holds its panes.
        frame = new EditorFocusFrame;
        // The tab has to leave the host's column before the frame's layout takes it over, which
        // also makes the frame its parent.
        t.host.column->removeWidget(t.tab);
        (new QVBoxLayout(frame))->addWidget(t.tab);
        t.host.add(frame);
        // Registers the tab as the frame's one pane, so Tab passes through the frame's own focus
        // handling in these rows.
        frame->setPanes({t.tab});
        frame->show();
    }
    t.host.root.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&t.host.root));
    const QList<QAbstractButton*> segments = t.tab->strengthChoice()->buttons();
    QCOMPARE(segments.size(), 3);
    QWidget* start = nullptr;
    // The focus chain is a ring that also holds widgets outside the tab and ones that cannot take
    // focus. The loop ends back at the tab itself if it finds no usable stop.
    for (QWidget* w = t.tab->nextInFocusChain(); w != nullptr && w != t.tab; w = w->nextInFocusChain()) {
        if (t.tab->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) {
            start = w;
            break;
        }
    }
    QVERIFY(start != nullptr);
    start->setFocus(Qt::TabFocusReason);
    // Starts with the widget that really has the focus, which can differ from `start` when that
    // one hands the focus on.
    QList<QWidget*> forward{QApplication::focusWidget()};
    // Ends once the focus leaves the tab, and that outside stop, perhaps null, is still recorded.
    // The limit of 60 stops the loop if Tab circles inside the tab.
    for (int i = 0; i < 60 && t.tab->isAncestorOf(QApplication::focusWidget()); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << QApplication::focusWidget();
    }
    // The cast gives null for other widgets and for a null entry, and null is not among the
    // segments, so neither counts as being on the row.
    const auto onRow = [&](QWidget* w) { return segments.contains(qobject_cast<QAbstractButton*>(w)); };
    // An index rather than an iterator; it equals forward.size() when the row was never reached.
    const qsizetype first = std::find_if(forward.cbegin(), forward.cend(), onRow) - forward.cbegin();
    QVERIFY2(first < forward.size(), "Tab never reached the strength row");
    if (stored) QCOMPARE(forward[first], static_cast<QWidget*>(segments[1]));
    qsizetype after = first;
    while (after < forward.size() && onRow(forward[after])) ++after;
    // Three stops at most, one for each segment. More would mean that Tab is going round inside
    // the row, and reaching the end of the list that it never came out.
    QVERIFY2(after < forward.size() && after - first <= 3,
             qPrintable(QStringLiteral("Tab stayed on the strength row: %1 stops there").arg(after - first)));
    // The recorded stop may be null if the focus was lost, and both that and a return to the row's
    // first stop count as a failure.
    QVERIFY2(forward[after] != nullptr && forward[after] != forward[first], "Tab went nowhere past the strength row");
    // Back from the stop after the row: onto the row again.
    forward[after]->setFocus(Qt::TabFocusReason);
    // The walk above has left the focus further on, so it was first set back to the stop after the
    // row; one Shift+Tab from there must be enough.
    QTest::keyClick(forward[after], Qt::Key_Tab, Qt::ShiftModifier);
    QVERIFY2(onRow(QApplication::focusWidget()), "Shift+Tab from the stop after the row did not come back to it");
    // Coming back, the row is entered at the chosen strength as well, not at the segment nearest
    // to the stop.
    if (stored) QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(segments[1]));
}

CUTLOOM_TEST_MAIN(TestAdjustTab)
#include "tst_adjust_tab.moc"
