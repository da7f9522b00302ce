// The properties pane over a fixture controller: which inspector a selection gets (a removed clip
// leaves it empty), an image's header, time range and transform rows, the commits of those rows
// (a key-by-key size change is one undo step, a typed "12,5" moves the image, aligning, uniform and
// separate vertical sizes, clamped typed sizes), the keyframe diamond and the keyframe section that
// appears with the second keyframe, the time range fields' refusals and the LUT choice as one undo
// step.

#include "app/core/bidi_text.h"
#include "app/editor/panels/audio_mix_controls.h"
#include "app/editor/panels/decimal_field.h"
#include "app/editor/panels/inspector_frame.h"
#include "app/editor/panels/inspector_pane.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/panels/transform_section.h"
#include "app/l10n/localizations.h"
#include "app/render/reel_lut_watch.h"
#include "app/ui/button_keys.h"
#include "app/ui/line_clamp_label.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/future_wait.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The literals in the tests rest on these numbers: a start of 1000 ms turns playhead 2000 into
// keyframe time 1000, x 0.5 shows as 0, y 0.35 as -288 and width 0.25 as 25 %. Change one and the
// expected texts have to follow.
ImageClip image() {
    ImageClip i;
    i.id = QStringLiteral("img");
    i.trackId = QStringLiteral("st1");
    i.path = QStringLiteral("/media/logo.png");
    i.startMs = 1000;
    i.endMs = 5000;
    i.x = 0.5;
    i.y = 0.35;
    i.width = 0.25;
    return i;
}

// Without keyframes by default, the state in which a text's size and opacity rows are absent.
TextClip text(std::vector<Keyframe> keyframes = {}) {
    TextClip t;
    t.id = QStringLiteral("txt");
    t.trackId = QStringLiteral("tx1");
    t.text = QStringLiteral("Hello\nWorld");
    t.startMs = 0;
    t.endMs = 3000;
    t.keyframes = std::move(keyframes);
    return t;
}

// One clip of each selectable kind under its own id (img, txt, au, fx), so routing can look one up
// under the right kind, the wrong kind or an id that isn't there.
ReelDocument document() {
    ReelDocument d;
    d.images = {image()};
    d.texts = {text()};
    AudioClip a;
    a.id = QStringLiteral("au");
    a.trackId = QStringLiteral("a1");
    a.path = QStringLiteral("/m/song.mp3");
    a.startMs = 0;
    a.durationMs = 4000;
    d.audio = {a};
    EffectClip e;
    e.id = QStringLiteral("fx");
    e.trackId = QStringLiteral("fx1");
    e.startMs = 500;
    e.durationMs = 1000;
    d.effects = {e};
    return d;
}

// The smallest full table: two steps per axis, so 2 × 2 × 2 = 8 rows. The first 40 bytes, used as
// the damaged file, hold the 14 bytes of the size line, four whole rows and the start of a fifth;
// the size can still be read but rows are missing.
const QByteArray kLut = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

// Ends the run with qFatal because QVERIFY returns without a value and so can't be used in a
// function that returns one. The file is closed on return, so the path can be read at once.
QString writeLut(const QTemporaryDir& folder, const QString& name, const QByteArray& content) {
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Builds the pane over a fixture controller and answers its services from plain fields, which
// tests set beforehand or read afterwards. The service lambdas capture this, so a Pane has to stay
// where it was built. The fixture is declared before the host and is therefore destroyed after it,
// which keeps the controller alive for longer than the host.
struct Pane {
    EditorFixture fixture;
    ViewHost host;
    // Read by the pane through a service, so a test that changes it calls pane->refresh()
    // afterwards. 2000 lies 1000 ms into the image and also inside the text clip.
    qint64 playhead = 2000;
    std::vector<qint64> seeks;
    // What the file picker answers; empty stands for a cancelled pick.
    std::optional<QString> picked;
    QStringList pickedLabels;
    QStringList errors;
    QStringList notices;
    QTemporaryDir support;
    InspectorPane* pane = nullptr;

    // The reel gets a single piece of 8 seconds, long enough to cover each clip of document().
    explicit Pane(ReelDocument d = document(), const QString& locale = QStringLiteral("en")) : host(locale, 380) {
        EditorController& c = fixture.open(draftOf({piece("s1", 0, 8000)}), std::move(d));
        InspectorPane::Services s;
        s.playheadMs = [this] { return playhead; };
        // Moves the playhead as well as noting the call, so the next refresh() finds the pane at
        // the place it asked for.
        s.seek = [this](qint64 ms) {
            seeks.push_back(ms);
            playhead = ms;
        };
        s.pickFile = [this](const QString& label, const QStringList&) {
            pickedLabels << label;
            // Already finished, so there is no dialog to wait for; what the pane does with the
            // path may still end later.
            return QtFuture::makeReadyFuture(picked);
        };
        s.runWithErrorNotice = [this](std::function<QFuture<void>()> action) {
            // The continuation takes the future itself, so it runs for a failed action too.
            // waitForFinished() then throws the stored exception again, which skips the true and
            // lands in onFailed, where the text is kept and the answer is false.
            return action().then([](QFuture<void> f) { f.waitForFinished(); return true; })
                .onFailed([this](const std::exception& e) {
                    errors << describeError(e);
                    return false;
                });
        };
        s.notice = [this](const QString& t) { notices << t; };
        pane = host.add(new InspectorPane(c, std::move(s)));
        pane->setMinimumHeight(700);
        const bool shown = host.show();
        host.root.activateWindow();
        // Focus and Tab work only in the active window. A failure here is only a warning, since
        // QVERIFY in a constructor would leave a half-built Pane and let the test go on.
        const bool active = QTest::qWaitForWindowActive(&host.root);
        if (!shown || !active) qWarning("the pane's window did not become active");
    }
    EditorController& controller() { return fixture.controller(); }
    void select(std::optional<SelectionRef> entry) {
        controller().select(entry);
        settle();

    }
    // Several rounds, because events handled in one round can queue more work for the next. It
    // waits for no timer or other thread; tests that need that use QTRY_ or qWait.
    static void settle() {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    // Asks the controller anew on each call. Call it again after a commit instead of keeping the
    // reference.
    const ImageClip& stored() { return controller().document().images.front(); }
    TransformSection* transform() { return pane->transformSection(); }
    // Selecting everything first makes the typed text replace the old one. Return submits it and
    // the focus isn't moved away, which matters because a focused box keeps the typed text.
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settle();
    }
};

}  // namespace

// Tests share no reel: those on the pane build a Pane of their own, so undo lists, selection and
// playhead start afresh in each data row.
class TestInspectorPane : public QObject {
    Q_OBJECT
private slots:
    // As the application does: Enter presses the focused button.
    void initTestCase() { installReturnKeyActivation(); }
    // Captions, pieces and the empty selection are routed by kind alone; images and texts must
    // also exist in the document. The last two columns tell which routes carry time range fields
    // and transform rows.
    void routing_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("route");
        QTest::addColumn<bool>("ranged");
        QTest::addColumn<bool>("transformed");
        // Not a SelectionKind: routing() turns any negative number into no selection at all.
        const int none = -1;
        // With nothing selected the pane shows the reel's own inspector, which is not the same as
        // the empty route.
        QTest::newRow("nothing") << none << QString() << int(InspectorKind::reel) << false << false;
        QTest::newRow("captions whatever the id") << int(SelectionKind::captions) << "x" << int(InspectorKind::captions) << false << false;
        QTest::newRow("a removed image") << int(SelectionKind::image) << "gone" << int(InspectorKind::empty) << false << false;
        // The id isn't looked up for a piece, so an unknown one still gets the segment inspector.
        QTest::newRow("an unknown piece") << int(SelectionKind::segment) << "zz" << int(InspectorKind::segment) << false << false;
        QTest::newRow("image") << int(SelectionKind::image) << "img" << int(InspectorKind::image) << true << true;
        QTest::newRow("text") << int(SelectionKind::text) << "txt" << int(InspectorKind::text) << true << true;
        QTest::newRow("audio") << int(SelectionKind::audio) << "au" << int(InspectorKind::audio) << true << false;
        QTest::newRow("effect") << int(SelectionKind::effect) << "fx" << int(InspectorKind::effect) << true << false;
        // The id exists, but among the images; the lookup goes by the selection's own kind and
        // finds no such text.
        QTest::newRow("an image id as text") << int(SelectionKind::text) << "img" << int(InspectorKind::empty) << false << false;
    }
    void routing() {
        QFETCH(int, kind);
        QFETCH(QString, id);
        QFETCH(int, route);
        QFETCH(bool, ranged);
        QFETCH(bool, transformed);
        Pane p;
        p.select(kind < 0 ? std::nullopt : std::optional<SelectionRef>(SelectionRef{SelectionKind(kind), id}));
        QCOMPARE(int(p.pane->route().kind), route);
        // Only the empty route has no inspector, so code that uses inspector() has to expect null
        // there.
        QCOMPARE(p.pane->inspector() == nullptr, route == int(InspectorKind::empty));
        QCOMPARE(p.pane->rangeFields() != nullptr, ranged);
        QCOMPARE(p.pane->transformSection() != nullptr, transformed);
    }

    // Building an inspector never opens a window of its own (a control shown before it has its
    // parent would): the editor's window stays the active one, so typing goes on where it was.
    void inspectorsOpenNoWindow() {
        Pane p;
        // Lists the visible top-level widgets by class. The host's root is a plain QWidget, so
        // exactly one such entry means that no other window is open.
        const auto windows = [] {
            QStringList shown;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->isVisible()) shown << QString::fromLatin1(w->metaObject()->className());
            }
            return shown;
        };
        for (const SelectionRef& entry : {SelectionRef::item(SelectionKind::image, QStringLiteral("img")),
                                          SelectionRef::item(SelectionKind::text, QStringLiteral("txt")),
                                          SelectionRef::item(SelectionKind::audio, QStringLiteral("au"))}) {
            p.select(entry);
            QCOMPARE(windows(), QStringList{QStringLiteral("QWidget")});
            QCOMPARE(QApplication::activeWindow(), &p.host.root);
        }
        p.select(std::nullopt);
        QCOMPARE(windows(), QStringList{QStringLiteral("QWidget")});
        // Starts without a parent, the state in which a widget that shows itself becomes a window
        // of its own.
        auto* tile = new EditorToolTile(QIcon(), QStringLiteral("Tool"), QStringLiteral("What it does"), QIcon(), [] {});
        p.host.add(tile);
        Pane::settle();
        QCOMPARE(windows(), QStringList{QStringLiteral("QWidget")});
    }

    // Deleting the selected clip (here: undoing its arrival) empties the pane; redo brings it back.
    void undoingTheSelectedClipAwayEmptiesThePane() {
        ReelDocument d = document();
        // The reel opens without the image, so its arrival is an edit that undo can take back.
        d.images.clear();
        Pane p(d);
        std::vector<ImageClip> images = {image()};
        p.controller().commitFromDocument(p.controller().document().copyWith({.images = images}));
        p.select(SelectionRef::item(SelectionKind::image, QStringLiteral("img")));
        QVERIFY(p.pane->transformSection());
        // The selection isn't touched by the test: the route turns empty because the image is
        // gone, and after redo it comes back without another select().
        p.controller().undo();
        Pane::settle();
        QCOMPARE(p.pane->route().kind, InspectorKind::empty);
        QVERIFY(!p.pane->inspector());
        p.controller().redo();
        Pane::settle();
        QCOMPARE(p.pane->route().kind, InspectorKind::image);
    }

    void imageShowsHeaderRangeAndTransform() {
        Pane p;
        p.select(SelectionRef::item(SelectionKind::image, QStringLiteral("img")));
        QVERIFY(p.pane->header());
        QVERIFY(p.pane->header()->findChildren<QLabel*>().size() >= 2);
        // Title and file name may stand in any of the header's labels; their order isn't checked.
        bool titled = false, subtitled = false;
        for (QLabel* l : p.pane->header()->findChildren<QLabel*>()) {
            titled |= l->text() == QStringLiteral("Image");
            subtitled |= l->text() == QStringLiteral("logo.png");
        }
        QVERIFY(titled && subtitled);
        // Times show as minutes, seconds and three digits of milliseconds: 1000 ms is 00:01.000.
        QCOMPARE(p.pane->rangeFields()->startField()->text(), QStringLiteral("00:01.000"));
        QCOMPARE(p.pane->rangeFields()->endField()->text(), QStringLiteral("00:05.000"));
        QVERIFY(p.transform()->sizeSlider());
        QCOMPARE(p.transform()->sizeSlider()->field()->lineEdit()->text(), QStringLiteral("25"));
        QCOMPARE(p.transform()->yField()->lineEdit()->text(), QStringLiteral("-288"));  // (0.35 − 0.5) × 1920
        QVERIFY(p.transform()->appearanceSection());
        QVERIFY(p.transform()->blendChoice());
        // The image has no keyframes; the section needs two.
        QVERIFY(!p.transform()->keyframeSection());
        // Every text in the page's language (the catalogue's default would be Indonesian).
        QCOMPARE(p.transform()->transformSection()->title(), QStringLiteral("Transform"));
        // Takes the first labelled row found among the range fields; a row added before it would
        // change what is compared.
        QCOMPARE(p.pane->rangeFields()->findChild<LabeledControlRow*>()->label()->fullText(), QStringLiteral("Time"));
        QCOMPARE(p.transform()->uniformSwitch()->titleLabel()->text(), QStringLiteral("Uniform scale"));
    }

    // Arrow keys on the size slider, each soon after the last, make one undo step; the rotation
    // changed right after is a step of its own (another key).
    void sizeStepsAreOneUndoStep() {
        Pane p;
        p.select(SelectionRef::item(SelectionKind::image, QStringLiteral("img")));
        // Steps are counted relative to this, so the checks hold whatever the list holds at the
        // start.
        const size_t before = p.controller().undoList().size();
        QSlider* size = p.transform()->sizeSlider()->findChild<QSlider*>();
        QVERIFY(size);
        size->setFocus();
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(size, Qt::Key_Right);
            // Moves the fixture's clock instead of waiting. The 120 ms between presses must stay
            // short enough for the edits to be joined into one step.
            p.fixture.advanceMs(120);
            Pane::settle();
        }
        QVERIFY2(p.stored().width > 0.25, qPrintable(QString::number(p.stored().width)));
        QCOMPARE(p.controller().undoList().size(), before + 1);
        QSlider* rotation = p.transform()->rotationSlider()->findChild<QSlider*>();
        rotation->setFocus();
        QTest::keyClick(rotation, Qt::Key_Right);
        Pane::settle();
        QVERIFY(p.stored().rotation != 0);
        QCOMPARE(p.controller().undoList().size(), before + 2);
        // The first undo takes back the rotation, the second all five size presses together, so
        // the width is exactly the one the image opened with.
        p.controller().undo();
        p.controller().undo();
        QCOMPARE(p.stored().width, 0.25);
    }

    // Positions are typed in pixels from the centre of a 1080 × 1920 frame and stored as a share
    // of it: -540 / 1080 + 0.5 = 0 and 960 / 1920 + 0.5 = 1.
    void typedPositionsMoveTheImage_data() {
        QTest::addColumn<bool>("xField");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("expected");
        QTest::newRow("decimal comma") << true << "12,5" << 12.5 / 1080 + 0.5;
        QTest::newRow("left edge") << true << "-540" << 0.0;
        QTest::newRow("bottom edge") << false << "960" << 1.0;
    }
    void typedPositionsMoveTheImage() {
        QFETCH(bool, xField);
        QFETCH(QString, typed);
        QFETCH(double, expected);
        Pane p;
        p.select(SelectionRef::item(SelectionKind::image, QStringLiteral("img")));
        QLineEdit* field = (xField ? p.transform()->xField() : p.transform()->yField())->lineEdit();
        p.type(field, typed);
        QCOMPARE(xField ? p.stored().x : p.stored().y, expected);
        // The focused box keeps the text as typed; once it has lost the focus, a new value shows
        // rounded (halves away from zero).
        QCOMPARE(field->text(), typed);
        // Only this row has a value that isn't a whole pixel. With the focus elsewhere, undo and
        // redo make the box write the stored value: 0 for x 0.5, then 12.5 rounded to 13.
        if (xField && typed == QStringLiteral("12,5")) {
            p.pane->rangeFields()->startField()->setFocus();
            p.controller().undo();
            Pane::settle();
            QCOMPARE(field->text(), QStringLiteral("0"));
            p.controller().redo();
            Pane::settle();
            QCOMPARE(field->text(), QStringLiteral("13"));
        }
    }

    // A typed position far off the canvas is held ten frames beyond its edge, and shows as such
    // once the box shows the stored value again.
    void hugeTypedPositionIsHeld_data() {
        // The stored value is held between -10 and 10. Back in pixels that is (10 - 0.5) × 1080 =
        // 10260 and (-10 - 0.5) × 1080 = -11340; the two differ in size because 0 stands for the
        // centre, 0.5.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("expected");
        QTest::addColumn<QString>("shown");
        QTest::newRow("huge") << "1e300" << 10.0 << "10260";
        QTest::newRow("huge negative") << "-1e300" << -10.0 << "-11340";
        // Still a finite double, whose largest value is about 1.8e308, so it is held like the
        // others and not refused as unreadable.
        QTest::newRow("largest double") << "1.7e308" << 10.0 << "10260";
    }
    void hugeTypedPositionIsHeld() {
        QFETCH(QString, typed);
        QFETCH(double, expected);
        QFETCH(QString, shown);
        Pane p;
        p.select(SelectionRef::item(SelectionKind::image, QStringLiteral("img")));
        QLineEdit* field = p.transform()->xField()->lineEdit();
        p.type(field, typed);
        QCOMPARE(p.stored().x, expected);
        // The box keeps typed text while it has the focus. Moving away, then undoing and redoing,
        // makes it show the stored value.
        p.pane->rangeFields()->startField()->setFocus();
        p.controller().undo();
        Pane::settle();
        p.controller().redo();
        Pane::settle();
        QCOMPARE(p.transform()->xField()->lineEdit()->text(), shown);
    }

    void sizeTypedPastTheEndIsClamped() {
        Pane p;
        p.select(SelectionRef::item(SelectionKind::image, QStringLiteral("img")));
        p.type(p.transform()->sizeSlider()->field()->lineEdit(), QStringLiteral("1000"));
        // 1000 % would be a width of 10; the stored width stops at 3, which is 300 %.
        QCOMPARE(p.stored().width, 3.0);
    }

    // x and y name the image's centre, so touching an edge means half the image's size away from
    // it: left is 0.25 / 2 = 0.125 and right 1 - 0.125 = 0.875. The height h is 0.140625, so top
    // is about 0.0703. Each button changes one axis and leaves the other at 0.5 or 0.35.
    void alignmentButtons_data() {
        QTest::addColumn<int>("alignment");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        // 25 % wide, square: 0.25 × 1080 / 1920 of the height.
        const double h = 0.25 * 1080 / 1920;
        QTest::newRow("left") << int(TransformAlignment::left) << 0.125 << 0.35;
        QTest::newRow("right") << int(TransformAlignment::right) << 0.875 << 0.35;
        QTest::newRow("top") << int(TransformAlignment::top) << 0.5 << h / 2;
        QTest::newRow("middle") << int(TransformAlignment::verticalCentre) << 0.5 << 0.5;
        QTest::newRow("bottom") << int(TransformAlignment::bottom) << 0.5 << 1 - h / 2;
    }
    void alignmentButtons() {
        QFETCH(int, alignment);
        QFETCH(double, x);
        QFETCH(double, y);
        Pane p;
        p.select(SelectionRef::item(SelectionKind::image, QStringLiteral("img")));
        auto* button = qobject_cast<QToolButton*>(p.transform()->alignButton(TransformAlignment(alignment)));
        QVERIFY(button);
        button->click();
        Pane::settle();
        // Compared with a small tolerance because the position is worked out from the image's size
        // and may differ in the last digits.
        QVERIFY(qAbs(p.stored().x - x) < 1e-9);
        QVERIFY(qAbs(p.stored().y - y) < 1e-9);
    }

    // 1.0000005 counts as proportional: one size row without " X", no vertical row, the switch on;
    // switching it off changes nothing.
    void nearlyUniformScaleIsUniform() {
        ReelDocument d = document();
        // Half a millionth off 1: near enough to count as uniform, yet different enough to notice
        // if the click wrote an exact 1.
        d.images.front().scaleY = 1.0000005;
        Pane p(d);
        p.select(SelectionRef::item(SelectionKind::image, QStringLiteral("img")));
        QVERIFY(!p.transform()->verticalSizeSlider());
        QVERIFY(p.transform()->uniformSwitch());
        const size_t before = p.controller().undoList().size();
        const double scale = p.stored().scaleY;
        QAbstractButton* toggle = p.transform()->uniformSwitch()->findChild<QAbstractButton*>();
        QVERIFY(toggle);
        toggle->click();
        Pane::settle();
        QCOMPARE(p.stored().scaleY, scale);
        QVERIFY(p.transform()->uniformSwitch());
        // Looked up again, since the click may have led to a new set of rows. It is on again
        // because the stored scale still counts as uniform.
        QAbstractButton* after = p.transform()->uniformSwitch()->findChild<QAbstractButton*>();
        QVERIFY(after->isChecked());
        QVERIFY(!p.transform()->verticalSizeSlider());
        // At most the same proportions written again.
        QVERIFY(p.controller().undoList().size() <= before + 1);
    }

    // Vertical scale 2 at 40 % wide: 40 % (" X") and 80 % (" Y"); 60 typed as Y makes it 1.5; the
    // switch turned on makes it 1 again and drops the second row.
    void separateVerticalSize() {
        ReelDocument d = document();
        // The vertical size shown is width times scaleY: 0.4 × 2 = 80 %. Typing 60 therefore
        // stores 60 / 40 = 1.5, and the width stays as it is.
        d.images.front().scaleY = 2;
        d.images.front().width = 0.4;
        Pane p(d);
        p.select(SelectionRef::item(SelectionKind::image, QStringLiteral("img")));
        QVERIFY(p.transform()->verticalSizeSlider());
        QCOMPARE(p.transform()->sizeSlider()->field()->lineEdit()->text(), QStringLiteral("40"));
        QCOMPARE(p.transform()->verticalSizeSlider()->field()->lineEdit()->text(), QStringLiteral("80"));
        p.type(p.transform()->verticalSizeSlider()->field()->lineEdit(), QStringLiteral("60"));
        QCOMPARE(p.stored().scaleY, 1.5);
        // Looked up only after the typed size has been stored, so that it belongs to the rows
        // shown now.
        QAbstractButton* toggle = p.transform()->uniformSwitch()->findChild<QAbstractButton*>();
        QVERIFY(toggle);
        toggle->click();
        Pane::settle();
        QCOMPARE(p.stored().scaleY, 1.0);
        QVERIFY(!p.transform()->verticalSizeSlider());
    }

    // The diamond adds a keyframe at the playhead; with a second one the keyframe section appears,
    // the previous button goes back to the first; removing one hides the section again.
    void keyframeDiamondAndSection() {
        Pane p;
        p.select(SelectionRef::item(SelectionKind::image, QStringLiteral("img")));
        QVERIFY(!p.transform()->navigators().empty());
        // Each navigator works on the same clip's keyframes, so the first one will do.
        KeyframeNavigator* n = p.transform()->navigators().front();
        QVERIFY(n->keyframeButton()->isEnabled());
        n->keyframeButton()->click();
        Pane::settle();
        QCOMPARE(int(p.stored().keyframes.size()), 1);
        // One keyframe alone shows no section; there is nothing to move between yet.
        QVERIFY(!p.transform()->keyframeSection());
        p.playhead = 3500;
        // The pane learns of a new playhead only when asked to look; without this the diamond
        // would still act as if on the first keyframe.
        p.pane->refresh();
        Pane::settle();
        // Fetched again after each commit or refresh, because the pane may have replaced the
        // inspector and the old pointer with it.
        n = p.transform()->navigators().front();
        QVERIFY(!n->navigation().onKeyframe);
        QVERIFY(n->previousButton()->isEnabled());
        n->keyframeButton()->click();
        Pane::settle();
        QCOMPARE(int(p.stored().keyframes.size()), 2);
        QVERIFY(p.transform()->keyframeSection());
        p.transform()->navigators().front()->previousButton()->click();
        // Seeks carry timeline times: clip start 1000 plus keyframe time 1000.
        QCOMPARE(p.seeks, std::vector<qint64>{2000});
        p.pane->refresh();
        Pane::settle();
        QVERIFY(p.transform()->navigators().front()->navigation().onKeyframe);
        // On a keyframe the same button removes it, which leaves one and takes the section away.
        p.transform()->navigators().front()->keyframeButton()->click();
        Pane::settle();
        QCOMPARE(int(p.stored().keyframes.size()), 1);
        QVERIFY(!p.transform()->keyframeSection());
    }

    // An inspector left alone commits nothing: showing values never reports them back, also with
    // the keyframe graph shown and the playhead moving.
    void anInspectorAtRestCommitsNothing() {
        ReelDocument d = document();
        // Two keyframes, so the graph is part of what has to stay quiet. They lie at 1000 and 2000
        // ms on the timeline.
        Keyframe a, b;
        a.timeMs = 0;
        b.timeMs = 1000;
        b.x = 0.8;
        d.images.front().keyframes = {a, b};
        Pane p(d);
        p.select(SelectionRef::item(SelectionKind::image, QStringLiteral("img")));
        QVERIFY(p.transform()->keyframeSection());
        // Set up after the selection, so only what the inspector does at rest is counted.
        QSignalSpy changed(&p.controller(), &EditorController::changed);
        // Two playheads between the keyframes, where the shown x lies between the two stored
        // values, and two after the last one but still inside the clip.
        for (qint64 t : {1200, 1500, 2500, 4000}) {
            p.playhead = t;
            p.pane->refresh();
            for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
        }
        // Gives timers a chance to run too; a delayed commit would otherwise come after the check.
        QTest::qWait(100);
        QCOMPARE(changed.count(), 0);
        QVERIFY(p.controller().undoList().empty());
    }

    // The diamond clicked with the mouse (it takes the focus), while the click's own inspector is
    // replaced by one with the keyframe section: the new keyframe stays, and the focus is on the
    // same diamond of the new inspector (not on a text field that would eat the editor's keys).
    void mouseClickedDiamondKeepsItsKeyframe() {
        Pane p;
        p.select(SelectionRef::item(SelectionKind::image, QStringLiteral("img")));
        QLineEdit* x = p.transform()->xField()->lineEdit();
        // Puts the focus into a text field first, so the click on the diamond has to take it from
        // there.
        p.type(x, QStringLiteral("100"));
        QToolButton* diamond = p.transform()->navigators().front()->keyframeButton();
        QTest::mouseClick(diamond, Qt::LeftButton);
        Pane::settle();
        QCOMPARE(int(p.stored().keyframes.size()), 1);
        p.playhead = 3000;
        p.pane->refresh();
        Pane::settle();
        // The playhead has moved 1000 ms past the first keyframe, far beyond the 40 ms that count
        // as on it, so this click adds instead of removing.
        diamond = p.transform()->navigators().front()->keyframeButton();
        QTest::mouseClick(diamond, Qt::LeftButton);
        // About half a second in all, so that a late rebuild, focus change or second commit would
        // show up in the checks below.
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(50);
            Pane::settle();
        }
        QCOMPARE(int(p.stored().keyframes.size()), 2);
        QVERIFY(p.transform()->keyframeSection());
        // Compares with the button of the navigator shown now, not with the clicked pointer, which
        // may belong to the replaced inspector.
        QCOMPARE(QApplication::focusWidget(), p.transform()->navigators().front()->keyframeButton());
    }

    // In Arabic the pane reads from the right: row labels stand right of their controls, the texts
    // are the Arabic ones, and the keyframe arrows point the way the row reads.
    void arabicMirrors() {
        Pane p(document(), QStringLiteral("ar"));
        p.host.root.resize(364, p.host.root.height());
        p.select(SelectionRef::item(SelectionKind::image, QStringLiteral("img")));
        const auto l10n = AppLocalizations::of(p.pane);
        QCOMPARE(p.transform()->transformSection()->title(), l10n->transform());
        // Guards the line above, which would also hold if both sides had fallen back to English.
        QVERIFY(l10n->transform() != QStringLiteral("Transform"));
        auto* row = qobject_cast<LabeledControlRow*>(p.transform()->sizeSlider()->parentWidget());
        QVERIFY(row);
        // Both corners are mapped to the pane, because a widget's own position counts from its
        // parent and the two need not share one.
        const QPoint label = row->label()->mapTo(p.pane, QPoint(0, 0));
        const QPoint control = row->control()->mapTo(p.pane, QPoint(0, 0));
        QVERIFY2(label.x() > control.x(), qPrintable(QStringLiteral("%1 %2").arg(label.x()).arg(control.x())));
        KeyframeNavigator* n = p.transform()->navigators().front();
        // Previous stands to the right of next, as the row is read from the right.
        QVERIFY(n->previousButton()->mapTo(p.pane, QPoint(0, 0)).x() > n->nextButton()->mapTo(p.pane, QPoint(0, 0)).x());
        // A picture is saved only when this variable names a folder; the checks don't depend on
        // it.
        const QString keep = qEnvironmentVariable("CUTLOOM_KEEP_SCREENSHOTS");
        if (!keep.isEmpty()) p.host.root.grab().save(QDir(keep).filePath(QStringLiteral("inspector-pane-ar.png")));
    }

    // With the keyboard alone: Tab walks the image inspector top to bottom (range, the section
    // header, size, its diamond, position, rotation, alignment, opacity, blend), and Enter on the
    // diamond adds a keyframe.
    void keyboardWalk() {
        Pane p;
        p.select(SelectionRef::item(SelectionKind::image, QStringLiteral("img")));
        p.pane->rangeFields()->startField()->setFocus(Qt::TabFocusReason);
        QStringList visited;
        // Kept to notice when Tab lands on it. The walk only moves the focus and submits nothing,
        // so the same pointer is used again for Enter below.
        QWidget* diamond = p.transform()->navigators().front()->keyframeButton();
        bool diamondReached = false;
        // A limit on the Tab presses: if the blend row were never reached, the loop still ends and
        // the order checks fail with the list of stops.
        for (int i = 0; i < 40; ++i) {
            QWidget* f = QApplication::focusWidget();
            QVERIFY(f);
            // The focused widget is often an unnamed part of a control, so the nearest named
            // ancestor stands for the stop.
            QWidget* named = f;
            while (named && named->objectName().isEmpty()) named = named->parentWidget();
            const QString name = named ? named->objectName() : QString();
            // Several stops in a row inside one named control count as one entry.
            if (visited.isEmpty() || visited.last() != name) visited << name;
            if (f == diamond) diamondReached = true;
            if (name == QStringLiteral("transformBlend")) break;
            QTest::keyClick(f, Qt::Key_Tab);
        }
        // Compares first visits. A missing name has index -1, so either name missing makes the
        // result false.
        const auto order = [&](const QString& a, const QString& b) {
            return visited.indexOf(a) >= 0 && visited.indexOf(a) < visited.indexOf(b);
        };
        QVERIFY2(order(QStringLiteral("rangeStart"), QStringLiteral("rangeEnd")), qPrintable(visited.join(' ')));
        QVERIFY2(order(QStringLiteral("rangeEnd"), QStringLiteral("transformSize")), qPrintable(visited.join(' ')));
        QVERIFY2(order(QStringLiteral("transformSize"), QStringLiteral("transformX")), qPrintable(visited.join(' ')));
        QVERIFY2(order(QStringLiteral("transformX"), QStringLiteral("transformY")), qPrintable(visited.join(' ')));
        QVERIFY2(order(QStringLiteral("transformRotation"), QStringLiteral("align_0")), qPrintable(visited.join(' ')));
        QVERIFY2(order(QStringLiteral("transformOpacity"), QStringLiteral("transformBlend")), qPrintable(visited.join(' ')));
        QVERIFY(diamondReached);
        diamond->setFocus(Qt::TabFocusReason);
        // The playhead is at 2000, inside the image, so the diamond is enabled and a keyframe can
        // be added.
        QTest::keyClick(diamond, Qt::Key_Return);
        QTest::qWait(300);
        Pane::settle();
        QCOMPARE(int(p.stored().keyframes.size()), 1);
    }

    // Checks the 40 ms tolerance at its edge: 40 ms away still counts as on the keyframe, 41 ms
    // doesn't, and the keyframe then becomes the previous one.
    void navigatorAroundThePlayhead_data() {
        QTest::addColumn<qint64>("playhead");
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("inside");
        // One keyframe at 1000 + 500 = 1500 ms on the timeline; the clip runs 1000..5000.
        QTest::newRow("40 ms after") << qint64(1540) << true << false << true;
        QTest::newRow("41 ms after") << qint64(1541) << false << true << true;
        // Outside the clip no keyframe can be set, but going back to the one at 1500 stays
        // possible.
        QTest::newRow("after the clip") << qint64(6000) << false << true << false;
    }
    void navigatorAroundThePlayhead() {
        QFETCH(qint64, playhead);
        QFETCH(bool, on);
        QFETCH(bool, previous);
        QFETCH(bool, inside);
        Keyframe k;
        k.timeMs = 500;
        // Built on its own, without a pane. Keyframe times count from the clip's start, while the
        // range, the playhead and previousMs are timeline times.
        KeyframeNavigator n({k}, 1000, 5000, playhead, [] {}, [](qint64) {});
        QCOMPARE(n.navigation().onKeyframe, on);
        QCOMPARE(n.previousButton()->isEnabled(), previous);
        QCOMPARE(n.keyframeButton()->isEnabled(), inside);
        // The only keyframe lies before each of the playheads tried, or counts as the current one,
        // so there is never a next.
        QVERIFY(!n.nextButton()->isEnabled());
        // previousMs is read only where a previous keyframe is expected, since it may be empty
        // otherwise.
        if (previous) QCOMPARE(*n.navigation().previousMs, qint64(1500));
        // Without a seek target the arrows do nothing.
        KeyframeNavigator blind({k}, 1000, 5000, playhead, [] {}, {});
        QVERIFY(!blind.previousButton()->isEnabled());
        // Without keyframes only the diamond shows.
        KeyframeNavigator empty({}, 1000, 5000, playhead, [] {}, [](qint64) {});
        // isHidden() asks about the widget's own state, so it works although this navigator is
        // never shown.
        QVERIFY(empty.previousButton()->isHidden());
        QVERIFY(empty.nextButton()->isHidden());
    }

    void textWithoutKeyframesHasNoSizeOrAppearance() {
        Pane p;
        p.select(SelectionRef::item(SelectionKind::text, QStringLiteral("txt")));
        QVERIFY(p.transform());
        QVERIFY(!p.transform()->sizeSlider());
        QVERIFY(!p.transform()->appearanceSection());
        QVERIFY(!p.transform()->uniformSwitch());
        // The playhead, 2000, lies inside the text's 0 to 3000. The first keyframe brings the size
        // and opacity rows, which a text lacks without keyframes; a blend choice isn't among them.
        p.transform()->navigators().front()->keyframeButton()->click();
        Pane::settle();
        QVERIFY(p.transform()->sizeSlider());
        QVERIFY(p.transform()->opacitySlider());
        QVERIFY(!p.transform()->blendChoice());
    }

    // Rows that expect 1000 and 5000 are those where nothing may be stored: a range that would be
    // empty or reversed, a time that can't be read, or a text never submitted.
    void timeRangeSubmits_data() {
        QTest::addColumn<bool>("startField");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("submit");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::newRow("end equal to start") << false << "00:01.000" << true << qint64(1000) << qint64(5000);
        // Refused as a text and not read as 60 + 75 = 135 seconds.
        QTest::newRow("seconds of 75") << false << "1:75" << true << qint64(1000) << qint64(5000);
        QTest::newRow("typed, not submitted") << false << "00:04" << false << qint64(1000) << qint64(5000);
        // A number without a colon is in seconds: 4.5 becomes 4500 ms.
        QTest::newRow("a new end") << false << "4.5" << true << qint64(1000) << qint64(4500);
        QTest::newRow("start past the end") << true << "6" << true << qint64(1000) << qint64(5000);
        // The decimal comma is taken like a point: 2.25 s is 2250 ms.
        QTest::newRow("a new start") << true << "0:02,25" << true << qint64(2250) << qint64(5000);
    }
    void timeRangeSubmits() {
        QFETCH(bool, startField);
        QFETCH(QString, typed);
        QFETCH(bool, submit);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        Pane p;
        p.select(SelectionRef::item(SelectionKind::image, QStringLiteral("img")));
        QLineEdit* field = startField ? p.pane->rangeFields()->startField() : p.pane->rangeFields()->endField();
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, typed);
        // Return is the only way to submit; the row without it checks that leaving the field
        // stores nothing.
        if (submit) QTest::keyClick(field, Qt::Key_Return);
        // Leaving the field is not a submit.
        p.pane->rangeFields()->startField() == field ? p.pane->rangeFields()->endField()->setFocus() : p.pane->rangeFields()->startField()->setFocus();
        Pane::settle();
        QCOMPARE(p.stored().startMs, start);
        QCOMPARE(p.stored().endMs, end);
        // Where nothing was stored the field keeps the typed text, so it can be corrected, and no
        // undo step appears.
        if (start == 1000 && end == 5000) {
            QCOMPARE(field->text(), typed);
            QVERIFY(p.controller().undoList().empty());
        }
    }

    // The reel inspector's LUT button: the picked .cube is stored as one step; undo brings back
    // the old path; a cancelled pick changes nothing.
    void lutChoiceIsOneUndoStep() {
        ReelDocument d = document();
        // Only the name of this path matters here; the pane shows the last part, old.cube.
        d.lutPath = QStringLiteral("/looks/old.cube");
        Pane p(d);
        p.select(std::nullopt);
        QVERIFY(p.pane->lutButton());
        QCOMPARE(p.pane->lutName()->text(), QStringLiteral("old.cube"));
        // A real table, because a picked file is read before it is stored.
        const QString chosen = writeLut(p.support, QStringLiteral("new.cube"), kLut);
        p.picked = chosen;
        p.pane->lutButton()->click();
        // Waits, because reading the file may end after the click has returned. The document
        // changes first and the shown name follows.
        QTRY_COMPARE(p.controller().document().lutPath, std::optional<QString>(chosen));
        QCOMPARE(p.pickedLabels, QStringList{QStringLiteral("LUT")});
        QTRY_COMPARE(p.pane->lutName()->text(), QStringLiteral("new.cube"));
        QCOMPARE(int(p.controller().undoList().size()), 1);
        p.controller().undo();
        Pane::settle();
        QCOMPARE(p.controller().document().lutPath, std::optional<QString>(QStringLiteral("/looks/old.cube")));
        QCOMPARE(p.pane->lutName()->text(), QStringLiteral("old.cube"));
        // The picker now answers as if cancelled, which must leave both the path and the name
        // alone.
        p.picked.reset();
        p.pane->lutButton()->click();
        Pane::settle();
        QCOMPARE(p.controller().document().lutPath, std::optional<QString>(QStringLiteral("/looks/old.cube")));
        p.pane->lutClearButton()->click();
        Pane::settle();
        // Clearing removes the path altogether instead of storing an empty one; without a LUT the
        // clear button hides as well.
        QVERIFY(!p.controller().document().lutPath);
        QVERIFY(p.pane->lutClearButton()->isHidden());
    }

    // A picked file that does not read as a .cube table is refused in the error notice by its name,
    // and the reel keeps the LUT it had.
    void unreadableLutIsRefused_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // No size line is found in this content, so the reason names size 0.
        QTest::newRow("not a table") << QByteArray("GIF89a\x01\x02\x03") << "Not a 3D .cube LUT (size 0)";
        // The size line is whole, so the reason names size 2 although the rows after it are
        // incomplete.
        QTest::newRow("cut short") << kLut.left(40) << "Not a 3D .cube LUT (size 2)";
    }
    void unreadableLutIsRefused() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        ReelDocument d = document();
        d.lutPath = QStringLiteral("/looks/old.cube");
        Pane p(d);
        p.select(std::nullopt);
        p.picked = writeLut(p.support, QStringLiteral("broken look.cube"), content);
        p.pane->lutButton()->click();
        // The message arrives through runWithErrorNotice, which collects what the failed action
        // throws. It names only the file, without its folder.
        QTRY_COMPARE(p.errors, QStringList{defaultLocalizations()->importRefusedLut(displayPath(QStringLiteral("broken look.cube")), isolated(reason))});
        QCOMPARE(p.controller().document().lutPath, std::optional<QString>(QStringLiteral("/looks/old.cube")));
        // A refusal comes before anything is committed, so there is nothing to undo.
        QVERIFY(!p.controller().canUndo());
        QCOMPARE(p.pane->lutName()->text(), QStringLiteral("old.cube"));
    }

    // A stored LUT that the render would leave out (gone, or no longer a 3D table) is marked under
    // its name with what is wrong, in the page's language, also when it goes while the reel is
    // shown; a LUT that reads, or one put back, has no mark.
    void lutThatWentBadIsMarked_data() {
        QTest::addColumn<QByteArray>("content");  // the file when the reel opens; empty: not there
        QTest::addColumn<QString>("then");        // "" nothing, "delete", "put back"
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("mark");        // "" none, "gone", "unreadable", "1D"
        QTest::newRow("reads") << kLut << "" << "en" << "";
        QTest::newRow("gone") << QByteArray() << "" << "en" << "gone";
        QTest::newRow("gone, Arabic page") << QByteArray() << "" << "ar" << "gone";
        QTest::newRow("cut short") << kLut.left(40) << "" << "en" << "unreadable";
        // A whole and readable table, but of the wrong kind; it gets wording of its own instead of
        // the general unreadable one.
        QTest::newRow("1D") << QByteArray("LUT_1D_SIZE 2\n0 0 0\n1 1 1\n") << "" << "en" << "1D";
        QTest::newRow("deleted while shown") << kLut << "delete" << "en" << "gone";
        QTest::newRow("put back while shown") << QByteArray() << "put back" << "en" << "";
    }
    void lutThatWentBadIsMarked() {
        QFETCH(QByteArray, content);
        QFETCH(QString, then);
        QFETCH(QString, locale);
        QFETCH(QString, mark);
        // Separate from the Pane's own folder, because the file has to be in place, or missing,
        // before the pane opens the reel.
        QTemporaryDir looks;
        const QString path = looks.filePath(QStringLiteral("look.cube"));
        if (!content.isEmpty()) writeLut(looks, QStringLiteral("look.cube"), content);
        ReelDocument d = document();
        d.lutPath = path;
        Pane p(d, locale);
        p.select(std::nullopt);
        QVERIFY(p.pane->lutMark());
        const auto l10n = lookupAppLocalizations(locale);
        // Written the way the mark writes it; displayPath and isolated keep names and reasons in
        // order inside right-to-left text.
        const QString name = displayPath(QStringLiteral("look.cube"));
        // The file changes only once the check of the reel as opened has ended.
        const auto* watch = p.pane->findChild<ReelLutWatch*>();
        QVERIFY(watch);
        // Both parts matter: the watch has to have taken up this path, and its check has to be
        // over. Otherwise a change made below could fall into the first check and test nothing
        // new.
        QTRY_VERIFY(watch->path() == d.lutPath && !watch->isChecking());
        if (then == QLatin1String("delete")) {
            // No mark yet, so the one expected at the end can only come from the deletion.
            QVERIFY(p.pane->lutMark()->isHidden());
            QVERIFY(QFile::remove(path));
        } else if (then == QLatin1String("put back")) {
            // Without this the row would also pass if a missing file were never marked, since it
            // ends with no mark.
            QCOMPARE(p.pane->lutMarkText()->text(), l10n->reelLutGone(name));
            QVERIFY(!p.pane->lutMark()->isHidden());
            writeLut(looks, QStringLiteral("look.cube"), kLut);
        }
        // Stays empty for rows without a mark, and the mark's text has to become empty too.
        QString expected;
        if (mark == QLatin1String("gone")) expected = l10n->reelLutGone(name);
        if (mark == QLatin1String("unreadable")) expected = l10n->reelLutUnreadable(name, isolated(QStringLiteral("Not a 3D .cube LUT (size 2)")));
        if (mark == QLatin1String("1D")) expected = l10n->reelLutOneDimensional(name);
        // A change on disk is noticed only after a while, so this waits up to 10 seconds instead
        // of the usual 5.
        QTRY_COMPARE_WITH_TIMEOUT(p.pane->lutMarkText()->text(), expected, 10000);
        QCOMPARE(p.pane->lutMark()->isHidden(), expected.isEmpty());
        QCOMPARE(p.pane->lutName()->text(), QStringLiteral("look.cube"));
        // Plain text, so characters such as < in a file name are shown and not read as markup.
        QCOMPARE(p.pane->lutMarkText()->textFormat(), Qt::PlainText);
        // Named after the data row, so the rows don't overwrite each other's picture.
        saveScreenshot(&p.host.root, QStringLiteral("inspector_lut_") + QTest::currentDataTag(), locale);
    }
};

CUTLOOM_TEST_MAIN(TestInspectorPane)
#include "tst_inspector_pane.moc"
