// The timeline toolbar: enabling that follows undo, redo and the selection, what each button asks
// for, the selected tool and toggles, the tooltips with the platform's modifier, the add-track menu,
// the zoom slider and the fit, and the strip in Arabic (still left to right). Rendered to
// timeline_toolbar_en.png / timeline_toolbar_ar.png next to the test binary.

#include "app/editor/timeline/timeline_toolbar.h"
#include "app/l10n/localizations.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QAbstractButton>
#include <QDir>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Spells out a flag for the call log, so that the expected calls can be written as plain text.
QString yes(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

// A toolbar whose callbacks write what they were asked into `calls`.
struct Fixture {
    // Calls are logged in the order they arrive, so a test can check the order and the absence of
    // extra calls as well as the content.
    QStringList calls;
    // The callbacks capture this fixture, so it must outlive the toolbar. The tests declare it
    // before the host, which is therefore destroyed first. With false, the voice-over callback
    // stays empty.
    TimelineToolbarCallbacks callbacks(bool withVoiceOver = true) {
        TimelineToolbarCallbacks c;
        c.undo = [this] { calls << "undo"; };
        c.redo = [this] { calls << "redo"; };
        // Three buttons share this callback. An absent value is a plain split, and a present one
        // says whether the part after the cut (true) or before it (false) is deleted.
        c.split = [this](std::optional<bool> after) {
            calls << (after ? QStringLiteral("split delete-after=") + yes(*after) : QStringLiteral("split"));
        };
        c.deleteSelection = [this] { calls << "delete"; };
        // The name comes as a view, so its length is passed along instead of relying on a
        // terminating zero.
        c.trimToolChanged = [this](TrimTool t) { calls << "tool " + QString::fromLatin1(enumNameView(t).data(), qsizetype(enumNameView(t).size())); };
        if (withVoiceOver) c.recordVoiceOver = [this] { calls << "voice-over"; };
        c.mainMagnetChanged = [this](bool on) { calls << QStringLiteral("magnet ") + yes(on); };
        c.snappingChanged = [this](bool on) { calls << QStringLiteral("snap ") + yes(on); };
        c.linkageChanged = [this](bool on) { calls << QStringLiteral("link ") + yes(on); };
        c.skimmingChanged = [this](bool on) { calls << QStringLiteral("skim ") + yes(on); };
        c.loopChanged = [this](bool on) { calls << QStringLiteral("loop ") + yes(on); };
        c.addTrack = [this](TrackKind k, const QString& id) {
            calls << "add " + QString::fromLatin1(enumNameView(k).data(), qsizetype(enumNameView(k).size())) + " " + id;
        };
        // Two decimals keep the logged text stable: 752 / 30 is logged as 25.07.
        c.zoomChanged = [this](double pps) { calls << QStringLiteral("zoom %1").arg(pps, 0, 'f', 2); };
        c.scrollToStart = [this] { calls << "scroll 0"; };
        return c;
    }
};

}  // namespace

class TimelineToolbarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows are chosen so that undo, redo and delete each appear both enabled and disabled.
    void enabling_data() {
        QTest::addColumn<bool>("canUndo");
        QTest::addColumn<bool>("canRedo");
        QTest::addColumn<bool>("selection");
        QTest::newRow("fresh reel") << false << false << false;
        QTest::newRow("after an edit") << true << false << false;
        QTest::newRow("after an undo, selection") << true << true << true;
        QTest::newRow("everything undone") << false << true << false;
    }
    void enabling() {
        QFETCH(bool, canUndo);
        QFETCH(bool, canRedo);
        QFETCH(bool, selection);
        Fixture f;
        ViewHost host("en", 1200);
        auto* bar = host.add(new TimelineToolbar(f.callbacks()));
        QVERIFY(host.show());
        // Start from the opposite state so that a toolbar that never re-reads fails.
        bar->setInputs(TimelineToolbarInputs{.canUndo = !canUndo, .canRedo = !canRedo, .hasSelection = !selection});
        TimelineToolbarInputs in;
        in.canUndo = canUndo;
        in.canRedo = canRedo;
        in.hasSelection = selection;
        bar->setInputs(in);
        QCOMPARE(bar->button("undo")->isEnabled(), canUndo);
        QCOMPARE(bar->button("redo")->isEnabled(), canRedo);
        QCOMPARE(bar->button("delete")->isEnabled(), selection);
        // These commands depend on neither the history nor the selection, so they stay enabled in
        // all the rows.
        for (const char* key : {"split", "split-delete-before", "split-delete-after", "tl-fit", "add-track"}) {
            QVERIFY2(bar->button(key)->isEnabled(), key);
        }
        // A press on a disabled button asks for nothing.
        for (const char* key : {"undo", "redo", "delete"}) QTest::mouseClick(bar->button(key), Qt::LeftButton);
        // Built in the order of the presses above. An enabled button must ask exactly once and a
        // disabled one not at all.
        QStringList expected;
        if (canUndo) expected << "undo";
        if (canRedo) expected << "redo";
        if (selection) expected << "delete";
        QCOMPARE(f.calls, expected);
    }

    // The toggle rows expect the opposite of the value that the test sets first. Several calls
    // from one press are joined with a semicolon, as in the fit row.
    void buttonsAsk_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("call");
        QTest::newRow("split") << "split" << "split";
        QTest::newRow("split, delete before") << "split-delete-before" << "split delete-after=false";
        QTest::newRow("split, delete after") << "split-delete-after" << "split delete-after=true";
        QTest::newRow("ripple tool") << "tool-ripple" << "tool ripple";
        QTest::newRow("slide tool") << "tool-slide" << "tool slide";
        QTest::newRow("voice-over") << "voice-over" << "voice-over";
        QTest::newRow("magnet off") << "tl-magnet" << "magnet false";
        QTest::newRow("snapping off") << "tl-snap" << "snap false";
        QTest::newRow("linkage on") << "tl-link" << "link true";
        QTest::newRow("skimming on") << "tl-skim" << "skim true";
        QTest::newRow("loop off") << "tl-loop" << "loop false";
        // The fit is (800 - 48) px over 30 s, about 25.07 px/s. The zoom must be asked for before
        // the scroll to the start.
        QTest::newRow("fit") << "tl-fit" << "zoom 25.07;scroll 0";
    }
    void buttonsAsk() {
        QFETCH(QString, key);
        QFETCH(QString, call);
        Fixture f;
        ViewHost host("en", 1200);
        auto* bar = host.add(new TimelineToolbar(f.callbacks()));
        TimelineToolbarInputs in;
        // The toggles start with mixed values, so both directions are covered: magnet, snapping
        // and loop are switched off, linkage and skimming on.
        in.mainMagnet = true;
        in.snapping = true;
        in.linkage = false;
        in.skimming = false;
        in.loop = true;
        in.reelLengthMs = 30'000;
        in.viewportWidth = 800;
        bar->setInputs(in);
        QVERIFY(host.show());
        QTest::mouseClick(bar->button(key), Qt::LeftButton);
        // Comparing the whole log also shows that the press asked for nothing else.
        QCOMPARE(f.calls.join(';'), call);
        // The toolbar keeps no state: the toggle shows the owner's value until the inputs change.
        if (key.startsWith("tl-") && key != "tl-fit") {
            // The call carries the value asked for, so the value shown before is its opposite:
            // "magnet false" means the magnet was on.
            const bool before = !call.endsWith("true");
            // The click has already happened, yet the button must still show the old value,
            // because the owner has not answered.
            QCOMPARE(bar->button(key)->isChecked(), before);
            // Plays the owner's part: new inputs with the toggle flipped, after which the button
            // has to follow.
            TimelineToolbarInputs changed = in;
            if (key == "tl-magnet") changed.mainMagnet = !before;
            if (key == "tl-snap") changed.snapping = !before;
            if (key == "tl-link") changed.linkage = !before;
            if (key == "tl-skim") changed.skimming = !before;
            if (key == "tl-loop") changed.loop = !before;
            bar->setInputs(changed);
            QCOMPARE(bar->button(key)->isChecked(), !before);
        }
    }

    void trimTools_data() {
        QTest::addColumn<int>("current");
        for (int i = 0; i < 5; ++i) QTest::newRow(qPrintable(QString::number(i))) << i;
    }
    void trimTools() {
        QFETCH(int, current);
        Fixture f;
        ViewHost host("en", 1200);
        auto* bar = host.add(new TimelineToolbar(f.callbacks()));
        TimelineToolbarInputs in;
        in.trimTool = TrimTool(current);
        bar->setInputs(in);
        QVERIFY(host.show());
        // The order must match the numeric values of TrimTool, because the row's number is cast to
        // the enum and also used as an index here.
        const QStringList keys{"tool-select", "tool-ripple", "tool-roll", "tool-slip", "tool-slide"};
        // Checks all five, so exactly one tool may look selected.
        for (int i = 0; i < 5; ++i) QCOMPARE(bar->button(keys[i])->isChecked(), i == current);
        // Pressing another tool asks the owner and shows nothing by itself.
        const int other = (current + 1) % 5;
        QTest::mouseClick(bar->button(keys[other]), Qt::LeftButton);
        QCOMPARE(f.calls.size(), 1);
        // Although the other button was clicked, the selection stays on the tool from the inputs.
        QVERIFY(bar->button(keys[current])->isChecked());
        QVERIFY(!bar->button(keys[other])->isChecked());
    }

    void trimToolTips() {
        // The tooltip function is static and takes no language, so the default localizations have
        // to be English before the texts are compared.
        setDefaultLocalizations(lookupAppLocalizations("en"));
        QCOMPARE(TimelineToolbar::trimToolTip(TrimTool::select), QStringLiteral("Select (Esc)"));
        QCOMPARE(TimelineToolbar::trimToolTip(TrimTool::ripple), QStringLiteral("Ripple (B)"));
        QCOMPARE(TimelineToolbar::trimToolTip(TrimTool::roll), QStringLiteral("Roll (N)"));
        QCOMPARE(TimelineToolbar::trimToolTip(TrimTool::slip), QStringLiteral("Slip (Y)"));
        QCOMPARE(TimelineToolbar::trimToolTip(TrimTool::slide), QStringLiteral("Slide (U)"));
    }

    void modifierInTooltips_data() {
        QTest::addColumn<QString>("modifier");
        QTest::newRow("macOS") << "⌘";
        QTest::newRow("elsewhere") << "Ctrl";
    }
    // The modifier arrives as an input and not from the running platform, so both spellings can be
    // tested on any machine.
    void modifierInTooltips() {
        QFETCH(QString, modifier);
        Fixture f;
        ViewHost host("en", 1200);
        auto* bar = host.add(new TimelineToolbar(f.callbacks()));
        TimelineToolbarInputs in;
        in.modifierSymbol = modifier;
        in.snapping = false;
        in.mainMagnet = true;
        bar->setInputs(in);
        QVERIFY(host.show());
        QCOMPARE(bar->button("undo")->toolTip(), "Undo (" + modifier + "+Z)");
        QCOMPARE(bar->button("redo")->toolTip(), "Redo (" + modifier + "+Shift+Z)");
        QCOMPARE(bar->button("split")->toolTip(), "Split at playhead (S / " + modifier + "+B)");
        QCOMPARE(bar->button("tl-loop")->toolTip(), "Loop the in–out range (" + modifier + "L)");
        // The first line tells the current state and the second how to invert it for a drag, so
        // this text depends on two inputs at once.
        QCOMPARE(bar->button("tl-snap")->toolTip(), "Snap: off\nHold " + modifier + " while dragging to invert");
        // These texts are taken from the localizations, so the test checks which of the on and off
        // variants is chosen. Linkage and skimming are not set here, so their lines also rely on
        // the defaults: linkage on, skimming off.
        const auto l10n = lookupAppLocalizations("en");
        QCOMPARE(bar->button("tl-magnet")->toolTip(), l10n->mainTrackMagnetOn() + "\n" + l10n->magnetRippleEditMain());
        QCOMPARE(bar->button("tl-link")->toolTip(), l10n->videoAudioLinkageOn());
        QCOMPARE(bar->button("tl-skim")->toolTip(), l10n->previewSkimmingOff());
    }

    void voiceOverNeedsItsCallback() {
        Fixture f;
        ViewHost host("en", 1200);
        auto* bar = host.add(new TimelineToolbar(f.callbacks(false)));
        QVERIFY(host.show());
        // Without a callback there is nothing to ask, and the button shows that by being disabled.
        QVERIFY(!bar->button("voice-over")->isEnabled());
    }

    void addTrackMenu_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("call");
        QTest::newRow("video") << 0 << "add video track-1700000000123456";
        QTest::newRow("sticker") << 1 << "add sticker track-1700000000123456";
        QTest::newRow("text") << 2 << "add text track-1700000000123456";
        QTest::newRow("audio") << 3 << "add audio track-1700000000123456";
        QTest::newRow("effect") << 4 << "add effect track-1700000000123456";
    }
    void addTrackMenu() {
        QFETCH(int, entry);
        QFETCH(QString, call);
        setDefaultLocalizations(lookupAppLocalizations("en"));
        Fixture f;
        ViewHost host("en", 1200);
        auto* bar = host.add(new TimelineToolbar(f.callbacks()));
        // The new track's id is made from this clock, so a fixed number of microseconds gives the
        // predictable id "track-1700000000123456".
        bar->setMicrosClock([] { return qint64(1'700'000'000'123'456); });
        QVERIFY(host.show());
        QMenu* menu = bar->addTrackMenu();
        // The menu that the test triggers must be the same one the button opens.
        QCOMPARE(static_cast<QToolButton*>(bar->button("add-track"))->menu(), menu);
        QStringList texts;
        for (QAction* a : menu->actions()) texts << a->text();
        // The row's entry number is a position in this list, so the order is checked before an
        // entry is triggered.
        QCOMPARE(texts, (QStringList{"video track", "sticker track", "text track", "audio track", "effect track"}));
        // Triggers the action directly, which avoids opening a popup that would wait for input.
        menu->actions()[entry]->trigger();
        QCOMPARE(f.calls, QStringList{call});
    }

    // The expected zoom is (viewport - 48) divided by the length in seconds, taking at least 1 s,
    // and then held between 2 and 300.
    void fit_data() {
        QTest::addColumn<qint64>("lengthMs");
        QTest::addColumn<double>("viewport");
        QTest::addColumn<double>("pixelsPerSecond");
        QTest::newRow("30 s in 800 px") << qint64(30'000) << 800.0 << 752.0 / 30.0;
        QTest::newRow("empty reel fits 1 s, clamped to 300") << qint64(0) << 800.0 << 300.0;
        // 400 ms counts as 1 s, so the answer is (200 - 48) / 1 = 152 and not 380.
        QTest::newRow("short reel fits 1 s") << qint64(400) << 200.0 << 152.0;
        QTest::newRow("very long reel clamped to 2") << qint64(3'600'000) << 800.0 << 2.0;
        // Here the usable width is negative, 30 - 48 = -18, and the lower limit turns it into a
        // valid zoom.
        QTest::newRow("viewport narrower than 48 px") << qint64(1000) << 30.0 << 2.0;
        QTest::newRow("exactly 300") << qint64(2000) << 648.0 << 300.0;
    }
    void fit() {
        QFETCH(qint64, lengthMs);
        QFETCH(double, viewport);
        QFETCH(double, pixelsPerSecond);
        // The exact value is checked on the function itself, since the call logged by the button
        // has just two decimals.
        QVERIFY(qAbs(TimelineToolbar::fitPixelsPerSecond(lengthMs, viewport) - pixelsPerSecond) < 1e-9);
        Fixture f;
        ViewHost host("en", 1200);
        auto* bar = host.add(new TimelineToolbar(f.callbacks()));
        TimelineToolbarInputs in;
        in.reelLengthMs = lengthMs;
        in.viewportWidth = viewport;
        bar->setInputs(in);
        QVERIFY(host.show());
        QTest::mouseClick(bar->button("tl-fit"), Qt::LeftButton);
        QCOMPARE(f.calls, (QStringList{QStringLiteral("zoom %1").arg(pixelsPerSecond, 0, 'f', 2), "scroll 0"}));
    }

    // The slider holds whole numbers from 2 to 300, so a zoom is rounded and limited for display:
    // 25.07 shows as 25 and 500 as 300.
    void zoomSlider_data() {
        QTest::addColumn<double>("pixelsPerSecond");
        QTest::addColumn<int>("shown");
        QTest::newRow("initial") << 60.0 << 60;
        QTest::newRow("fitted value") << 25.07 << 25;
        QTest::newRow("above the range") << 500.0 << 300;
        QTest::newRow("below the range") << 0.5 << 2;
    }
    void zoomSlider() {
        QFETCH(double, pixelsPerSecond);
        QFETCH(int, shown);
        Fixture f;
        ViewHost host("en", 1200);
        auto* bar = host.add(new TimelineToolbar(f.callbacks()));
        TimelineToolbarInputs in;
        in.pixelsPerSecond = pixelsPerSecond;
        bar->setInputs(in);
        QVERIFY(host.show());
        QSlider* slider = bar->zoomSlider();
        QCOMPARE(slider->minimum(), 2);
        QCOMPARE(slider->maximum(), 300);
        QCOMPARE(slider->width(), 140);
        QCOMPARE(slider->value(), shown);
        // If setting the slider from the inputs raised a zoom change, a fitted 25.07 would come
        // back to the owner as 25.
        QVERIFY(f.calls.isEmpty());  // showing the zoom is no zoom change
        // Moving it sets the zoom to its value.
        slider->setFocus();
        // At the upper end a step to the right would change nothing, so that row steps left, from
        // 300 to 299.
        QTest::keyClick(slider, shown == 300 ? Qt::Key_Left : Qt::Key_Right);
        // The step starts from the shown whole number: 25.07 becomes 26.00 and not 26.07.
        QCOMPARE(f.calls, QStringList{QStringLiteral("zoom %1.00").arg(shown == 300 ? 299 : shown + 1)});
    }

    void layout_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void layout() {
        QFETCH(QString, locale);
        setDefaultLocalizations(lookupAppLocalizations(locale));
        const auto l10n = lookupAppLocalizations(locale);
        Fixture f;
        ViewHost host(locale, 1180);
        auto* bar = host.add(new TimelineToolbar(f.callbacks()));
        // With all the commands visible, the scroll area does not shift any button, so the
        // positions measured below are those of the full layout.
        bar->setFixedWidth(bar->sizeHint().width() + 40);  // room for everything
        TimelineToolbarInputs in;
        in.canUndo = true;
        in.hasSelection = true;
        in.trimTool = TrimTool::roll;
        in.loop = true;
        bar->setInputs(in);
        QVERIFY(host.show());
        QCOMPARE(bar->height(), 40);
        // The Arabic row would turn the layout around if the strip took its direction from the
        // language.
        QCOMPARE(bar->layoutDirection(), Qt::LeftToRight);
        // Left to right in every language: the commands in order, the zoom at the right end.
        const QStringList order{"undo", "redo", "split", "split-delete-before", "split-delete-after", "delete",
                                "tool-select", "tool-ripple", "tool-roll", "tool-slip", "tool-slide", "voice-over",
                                "tl-magnet", "tl-snap", "tl-link", "tl-skim", "tl-loop", "add-track"};
        // A scroll range of 0 confirms that the width chosen above really is enough.
        QCOMPARE(bar->findChild<QScrollArea*>("toolbarCommands")->horizontalScrollBar()->maximum(), 0);
        // Starts below 0 so that a first button at the very left edge still passes.
        int lastX = -1;
        for (const QString& key : order) {
            // The commands sit inside a scroll area, so their positions are mapped to the bar
            // before they are compared with each other and with the zoom controls.
            const int x = bar->button(key)->mapTo(bar, QPoint(0, 0)).x();
            QVERIFY2(x > lastX, qPrintable(key));
            QCOMPARE(bar->button(key)->iconSize(), QSize(20, 20));
            lastX = x;
        }
        const int fitX = bar->button("tl-fit")->mapTo(bar, QPoint(0, 0)).x();
        QVERIFY(fitX > lastX);
        // The slider is 140 px wide, so x = 140 is its right edge. It must end 24 px before the
        // bar's right edge.
        QCOMPARE(bar->zoomSlider()->mapTo(bar, QPoint(140, 0)).x(), bar->width() - 8 - 16);
        QCOMPARE(bar->button("tl-fit")->toolTip(), l10n->zoomToFit());
        QCOMPARE(bar->button("add-track")->toolTip(), l10n->addTrack());
        QCOMPARE(bar->button("delete")->toolTip(), l10n->deleteDelete());
        // The entry combines two translated texts, with the kind in lower case, as in "video
        // track".
        QCOMPARE(bar->addTrackMenu()->actions()[0]->text(), l10n->track(l10n->video().toLower()));
        // Each language writes its own picture, and a picture that cannot be saved fails the test.
        QVERIFY(host.root.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath("timeline_toolbar_" + locale + ".png")));
        // The default localizations outlive this row, so English is put back for what runs next.
        setDefaultLocalizations(lookupAppLocalizations("en"));
    }

    void narrowStripScrollsItsCommands() {
        // Too narrow for everything: the commands scroll while the zoom stays at the right end.
        Fixture f;
        ViewHost host("en", 400);
        auto* bar = host.add(new TimelineToolbar(f.callbacks()));
        bar->setFixedWidth(420);
        QVERIFY(host.show());
        auto* commands = bar->findChild<QScrollArea*>("toolbarCommands");
        QVERIFY(commands);
        // The commands get exactly what the fixed parts leave over, which the bar's minimum width
        // stands for.
        QCOMPARE(commands->width(), 420 - bar->minimumSizeHint().width());
        // A range above 0 shows that some commands lie outside the visible part and can be
        // scrolled to.
        QVERIFY(commands->horizontalScrollBar()->maximum() > 0);
        // The zoom's right edge is at 396, with the same 24 px margin as in a wide strip, so the
        // lack of room is taken from the commands alone.
        QCOMPARE(bar->zoomSlider()->mapTo(bar, QPoint(140, 0)).x(), 420 - 8 - 16);
        QVERIFY(bar->zoomSlider()->isVisible());
    }
};

CUTLOOM_TEST_MAIN(TimelineToolbarTest)
#include "tst_timeline_toolbar.moc"
