// The text clip inspector in the properties pane over a fixture controller: the header subtitle
// (line breaks as spaces) updated in place while the text field keeps its cursor, letters typed
// within 800 ms as one undo step (and apart as several), a preset that keeps the clip's size, the
// keyframe hint under the animation choices, the transform reset, an end before the start refused,
// style reports under their keys, and another clip building a new text field.

#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/captions/caption_preset_picker.h"
#include "app/editor/panels/captions/text_clip_inspector.h"
#include "app/editor/panels/captions/text_style_controls.h"
#include "app/editor/panels/inspector_frame.h"
#include "app/editor/panels/inspector_pane.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/panels/transform_section.h"
#include "app/ui/button_keys.h"
#include "app/ui/line_clamp_label.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Builds a clip whose position and rotation differ from the 0.5, 0.2 and 0 that a reset gives, so
// a reset that did nothing would be noticed. It runs from 1000 to 4000 ms, and the timing test
// depends on those two numbers.
TextClip text(const QString& id, const QString& words, std::vector<Keyframe> keyframes = {}) {
    TextClip t;
    t.id = id;
    t.trackId = QStringLiteral("tx1");
    t.text = words;
    t.startMs = 1000;
    t.endMs = 4000;
    t.x = 0.3;
    t.y = 0.7;
    t.rotation = 12;
    t.keyframes = std::move(keyframes);
    return t;
}

// The second keyframe changes x, so the clip really moves between the two. Tests use the pair
// where it matters that a clip has keyframes at all.
std::vector<Keyframe> twoKeyframes() {
    Keyframe a;
    a.timeMs = 0;
    Keyframe b;
    b.timeMs = 1000;
    b.x = 0.8;
    return {a, b};
}

// Puts an InspectorPane over a reel with one piece of 8000 ms and the given text clips. The
// constructor selects nothing, so a test has to call select() before it asks for the inspector.
// The callbacks capture this, so the object must not move while the pane can call them.
struct Pane {
    EditorFixture fixture;
    ViewHost host;
    qint64 playhead = 2000;
    InspectorPane* pane = nullptr;

    explicit Pane(std::vector<TextClip> texts, const QString& locale = QStringLiteral("en")) : host(locale, 380) {
        ReelDocument d;
        d.texts = std::move(texts);
        EditorController& c = fixture.open(draftOf({piece("s1", 0, 8000)}), std::move(d));
        InspectorPane::Services s;
        // The playhead is read at each call, and seek writes to the same field, so the pane reads
        // back the position it asked for.
        s.playheadMs = [this] { return playhead; };
        s.seek = [this](qint64 ms) { playhead = ms; };
        s.buildInspector = buildCaptionPanelInspector;
        pane = host.add(new InspectorPane(c, std::move(s)));
        pane->setMinimumHeight(700);
        const bool shown = host.show();
        host.root.activateWindow();
        // Keyboard focus needs an active window. A failure gives a warning here and does not stop
        // the test, so if a focus check fails later, this message is the first thing to look for.
        if (!shown || !QTest::qWaitForWindowActive(&host.root)) qWarning("the pane's window did not become active");
    }
    EditorController& controller() { return fixture.controller(); }
    // Settles after selecting, because the pane builds its inspector on a later turn of the event
    // loop. After this call inspector() belongs to the clip just selected.
    void select(const QString& id) {
        controller().select(SelectionRef::item(SelectionKind::text, id));
        settle();
    }
    static void settle() {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    // Gives null when nothing is selected or when the pane shows an inspector of another type.
    TextClipInspector* inspector() { return qobject_cast<TextClipInspector*>(pane->routedInspector()); }
    // Reads the controller's document at each call, so it shows the latest commit and not what the
    // widgets display. The index is the clip's place in the list given to the constructor.
    const TextClip& stored(int index = 0) { return controller().document().texts.at(index); }
};

}  // namespace

class TestTextClipInspector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installReturnKeyActivation(); }

    // Keeps the pointers to the inspector and its text field and compares them after typing and
    // after undo. If a commit rebuilt the field, the cursor and the focus would be lost after the
    // first letter.
    void headerAndTypingInPlace() {
        Pane p({text(QStringLiteral("t1"), QStringLiteral("Hello\nWorld"))});
        p.select(QStringLiteral("t1"));
        TextClipInspector* inspector = p.inspector();
        QVERIFY(inspector);
        QCOMPARE(p.pane->route().kind, InspectorKind::text);
        QCOMPARE(inspector->header()->titleLabel()->text(), QStringLiteral("Text"));
        QCOMPARE(inspector->header()->subtitleLabel()->fullText(), QStringLiteral("Hello World"));
        QPlainTextEdit* field = inspector->textField();
        QCOMPARE(field->objectName(), QStringLiteral("text-t1"));
        QCOMPARE(field->toPlainText(), QStringLiteral("Hello\nWorld"));
        // Typing in the middle: every letter commits, the header follows, and the field, its
        // cursor and the inspector stay.
        field->setFocus();
        QTextCursor cursor = field->textCursor();
        // Position 5 lies after "Hello" and before the line break. Two typed letters move the
        // cursor to 7; a field that had its whole text set again would usually have put it back to
        // the start.
        cursor.setPosition(5);
        field->setTextCursor(cursor);
        QTest::keyClicks(field, QStringLiteral("!!"));
        Pane::settle();
        QCOMPARE(p.stored().text, QStringLiteral("Hello!!\nWorld"));
        QCOMPARE(p.inspector(), inspector);
        QCOMPARE(inspector->textField(), field);
        QCOMPARE(field->textCursor().position(), 7);
        QVERIFY(field->hasFocus());
        QCOMPARE(inspector->header()->subtitleLabel()->fullText(), QStringLiteral("Hello!! World"));
        // Undo shows the old words in the same field.
        p.controller().undo();
        Pane::settle();
        QCOMPARE(p.inspector(), inspector);
        QCOMPARE(field->toPlainText(), QStringLiteral("Hello\nWorld"));
        QCOMPARE(inspector->header()->subtitleLabel()->fullText(), QStringLiteral("Hello World"));
    }

    void lettersWithin800MsAreOneUndoStep_data() {
        // The gap is the time that passes after each letter. At 100 ms the three letters stay
        // within the limit and make one step; at 900 ms each comes too late to join the one
        // before, which makes three.
        QTest::addColumn<qint64>("gapMs");
        QTest::addColumn<int>("steps");
        QTest::newRow("quick letters") << qint64(100) << 1;
        QTest::newRow("letters 900 ms apart") << qint64(900) << 3;
    }
    void lettersWithin800MsAreOneUndoStep() {
        QFETCH(qint64, gapMs);
        QFETCH(int, steps);
        Pane p({text(QStringLiteral("t1"), QStringLiteral("Hi"))});
        p.select(QStringLiteral("t1"));
        QPlainTextEdit* field = p.inspector()->textField();
        field->setFocus();
        // The cursor goes to the end so that the letters are appended and the result is "Hiabc".
        field->moveCursor(QTextCursor::End);
        for (const QChar letter : QStringLiteral("abc")) {
            QTest::keyClick(field, letter.toLatin1());
            Pane::settle();
            // The fixture's clock is moved forward instead of waiting in real time. The settle
            // before it lets the letter be committed at the old time.
            p.fixture.advanceMs(gapMs);
        }
        QCOMPARE(p.stored().text, QStringLiteral("Hiabc"));
        QCOMPARE(int(p.controller().undoList().size()), steps);
        // Undoing exactly as many times as there are steps must lead back to "Hi" in both rows,
        // which shows that no letter was lost or counted twice.
        for (int i = 0; i < steps; ++i) p.controller().undo();
        Pane::settle();
        QCOMPARE(p.stored().text, QStringLiteral("Hi"));
        QCOMPARE(p.inspector()->textField()->toPlainText(), QStringLiteral("Hi"));
    }

    void presetKeepsTheSize() {
        TextClip t = text(QStringLiteral("t1"), QStringLiteral("Big"));
        // The size is set to 96 so that the clip matches no preset at first and so that a preset
        // writing its own size over it would be noticed.
        t.style.size = 96;
        Pane p({t});
        p.select(QStringLiteral("t1"));
        CaptionPresetPicker* picker = p.inspector()->presetPicker();
        QVERIFY(!picker->selectedPreset());
        // Index 4 has to be the neon tile, so the test depends on the order of the tiles.
        CaptionPresetTile* neon = picker->tiles()[4];
        QTest::mouseClick(neon, Qt::LeftButton, {}, neon->rect().center());
        Pane::settle();
        // The expected style is the whole preset with just the size replaced. Comparing complete
        // styles also catches a preset field that was not carried over.
        const CaptionStyle expected = captionPresetStyle(CaptionPreset::neon).copyWith({.size = 96.0});
        QVERIFY(p.stored().style == expected);
        QCOMPARE(p.stored().style.size, 96.0);
        QCOMPARE(p.controller().undoList().size(), size_t(1));
        // The picker shows the preset's other fields; the size differs from the preset's, so no
        // tile is selected.
        QCOMPARE(p.inspector()->styleControls()->style().fontFamily, expected.fontFamily);
    }

    void keyframeHint_data() {
        // The hint needs two things together: keyframes on the clip, and an animation or a loop
        // that is not none. The four rows cover either choice with keyframes, neither choice with
        // keyframes, and an animation without keyframes.
        QTest::addColumn<bool>("keyframes");
        QTest::addColumn<int>("animation");
        QTest::addColumn<int>("loop");
        QTest::addColumn<bool>("shown");
        QTest::newRow("keyframes and fade") << true << int(TextAnimation::fade) << int(TextLoop::none) << true;
        QTest::newRow("keyframes and a loop") << true << int(TextAnimation::none) << int(TextLoop::pulse) << true;
        QTest::newRow("keyframes, both none") << true << int(TextAnimation::none) << int(TextLoop::none) << false;
        QTest::newRow("fade, no keyframes") << false << int(TextAnimation::fade) << int(TextLoop::none) << false;
    }
    void keyframeHint() {
        QFETCH(bool, keyframes);
        QFETCH(int, animation);
        QFETCH(int, loop);
        QFETCH(bool, shown);
        TextClip t = text(QStringLiteral("t1"), QStringLiteral("Hint"), keyframes ? twoKeyframes() : std::vector<Keyframe>{});
        // Setting none explicitly makes the hint start hidden whatever the clip's default
        // animation is, so the first check holds in all four rows.
        t.animation = TextAnimation::none;
        Pane p({t});
        p.select(QStringLiteral("t1"));
        // isVisibleTo asks whether the hint would show if the inspector did, so the result does
        // not depend on the state of the window around it.
        QVERIFY(!p.inspector()->keyframeHint()->isVisibleTo(p.inspector()));
        // Chosen in the inspector's own rows, as a user picks an entry.
        const auto choose = [](QComboBox* box, int index) {
            // Setting the index from code does not emit activated, so the signal is sent by hand.
            // The enum's number serves as the index, which works as long as the rows list their
            // entries in the enum's order; the casts below check this for the values used.
            box->setCurrentIndex(index);
            emit box->activated(index);
        };
        choose(p.inspector()->animationChoice()->comboBox(), animation);
        Pane::settle();
        // The inspector is asked for again after the first choice, in case that commit has
        // replaced it.
        choose(p.inspector()->loopChoice()->comboBox(), loop);
        Pane::settle();
        QCOMPARE(int(p.stored().animation), animation);
        QCOMPARE(int(p.stored().loop), loop);
        QCOMPARE(p.inspector()->keyframeHint()->isVisibleTo(p.inspector()), shown);
    }

    // The reset covers position, rotation and keyframes. The style, the words and the times must
    // stay, and they are compared with t, which still holds the original values because the pane
    // was given a copy.
    void resetPutsTheTextBack() {
        TextClip t = text(QStringLiteral("t1"), QStringLiteral("Moved"), twoKeyframes());
        // A size of its own lets the style comparison show that the reset leaves the text's size
        // alone.
        t.style.size = 120;
        Pane p({t});
        p.select(QStringLiteral("t1"));
        QToolButton* reset = p.pane->transformSection()->transformSection()->resetButton();
        QVERIFY(reset);
        reset->click();
        Pane::settle();
        const TextClip& now = p.stored();
        QCOMPARE(now.x, 0.5);
        QCOMPARE(now.y, 0.2);
        QCOMPARE(now.rotation, 0.0);
        QVERIFY(now.keyframes.empty());
        QVERIFY(now.style == t.style);
        QCOMPARE(now.text, t.text);
        QCOMPARE(now.startMs, t.startMs);
        QCOMPARE(now.endMs, t.endMs);
    }

    void endBeforeStartChangesNothing() {
        Pane p({text(QStringLiteral("t1"), QStringLiteral("Timed"))});
        p.select(QStringLiteral("t1"));
        QLineEdit* end = p.inspector()->rangeFields()->endField();
        end->setFocus();
        end->selectAll();
        // The field takes seconds, so 0.5 means 500 ms, which lies before the clip's start at
        // 1000. The entry is refused whole: the start is not moved to make room, and no undo step
        // is added.
        QTest::keyClicks(end, QStringLiteral("0.5"));
        QTest::keyClick(end, Qt::Key_Return);
        Pane::settle();
        QCOMPARE(p.stored().startMs, qint64(1000));
        QCOMPARE(p.stored().endMs, qint64(4000));
        QVERIFY(p.controller().undoList().empty());
        // A valid entry in the same field follows, to show that the refusal did not leave it
        // blocked. 3.5 becomes 3500 ms.
        end->selectAll();
        QTest::keyClicks(end, QStringLiteral("3.5"));
        QTest::keyClick(end, Qt::Key_Return);
        Pane::settle();
        QCOMPARE(p.stored().endMs, qint64(3500));
    }

    void styleReportsCommitUnderTheirKeys() {
        TextClip t = text(QStringLiteral("t1"), QStringLiteral("Bold"));
        // Bold is switched off first so that one click has to turn it on, whatever the style's
        // default is.
        t.style.bold = false;
        Pane p({t});
        p.select(QStringLiteral("t1"));
        TextStyleControls* style = p.inspector()->styleControls();
        style->boldButton()->click();
        Pane::settle();
        QCOMPARE(p.stored().style.bold, true);
        // The same controls object has to survive the commit, with the button's "on" property
        // following the stored style.
        QCOMPARE(p.inspector()->styleControls(), style);
        QCOMPARE(style->boldButton()->property("on").toBool(), true);
        // A second, other field is its own step; the same field again joins it.
        style->italicButton()->click();
        Pane::settle();
        // The clock was not advanced between the two clicks, so it is the differing keys that keep
        // them apart. The undo below therefore takes back italic and leaves bold on.
        QCOMPARE(p.controller().undoList().size(), size_t(2));
        p.controller().undo();
        Pane::settle();
        QCOMPARE(p.stored().style.italic, false);
        QCOMPARE(p.stored().style.bold, true);
    }

    void anotherClipBuildsANewField() {
        Pane p({text(QStringLiteral("t1"), QStringLiteral("One")), text(QStringLiteral("t2"), QStringLiteral("Two"))});
        p.select(QStringLiteral("t1"));
        // QPointer turns null when the field is deleted, so it can still be looked at after the
        // next selection, where a plain pointer might dangle.
        QPointer<QPlainTextEdit> first = p.inspector()->textField();
        p.select(QStringLiteral("t2"));
        Pane::settle();
        QCOMPARE(p.inspector()->textField()->objectName(), QStringLiteral("text-t2"));
        QCOMPARE(p.inspector()->textField()->toPlainText(), QStringLiteral("Two"));
        // The old field may be gone already or may still await deletion. Both are accepted, as
        // long as it is not the field now shown.
        QVERIFY(first.isNull() || first != p.inspector()->textField());
        // A text clip undone away leaves the pane empty.
        p.controller().select(SelectionRef::item(SelectionKind::text, QStringLiteral("gone")));
        Pane::settle();
        // A selection whose id matches no clip is not an error: the pane falls back to its empty
        // state.
        QCOMPARE(p.pane->route().kind, InspectorKind::empty);
    }

    void arabicMirrors() {
        Pane p({text(QStringLiteral("t1"), QStringLiteral("Hello"))}, QStringLiteral("ar"));
        p.select(QStringLiteral("t1"));
        QVERIFY(p.inspector());
        QCOMPARE(p.inspector()->layoutDirection(), Qt::RightToLeft);
        CaptionPresetPicker* picker = p.inspector()->presetPicker();
        // In a mirrored grid the first tile stands to the right of the second. Both corners are
        // mapped into the pane, so that the two x values share one origin.
        QVERIFY(picker->tiles()[0]->mapTo(p.pane, QPoint()).x() > picker->tiles()[1]->mapTo(p.pane, QPoint()).x());
    }
};

CUTLOOM_TEST_MAIN(TestTextClipInspector)
#include "tst_text_clip_inspector.moc"
