// The canvas fill editor at the reel's level and a segment's: the defaults that are shown but not
// written, the inherit entry hiding the rows, a segment's first background copying the reel's, the
// image pick (only when there is no image yet; cancel changes nothing; a file the render's FFmpeg
// cannot decode refused by its name, the background kept), an amount drag as one undo
// step, the background colour, apply to all, and the keyboard focus kept when a choice changes the
// rows.

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/editor/panels/color_field.h"
#include "app/editor/panels/panel_controls.h"
#include "app/editor/panels/reel/canvas_fill_editor.h"
#include "app/l10n/localizations.h"
#include "app/render/picture_filters.h"
#include "app/tools/image_file_check.h"
#include "app/ui/line_clamp_label.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/clip_generator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPromise>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// A file dialog that answers what the test says, and remembers what it was asked.
struct FakePicker {
    // Empty stands for a cancelled dialog. It is read when the editor asks, not when make() is
    // called, so a test may set it after the editor is built.
    std::optional<QString> answer;
    QStringList labels;
    QList<QStringList> extensions;
    // The returned function holds a pointer to this picker, so the picker must outlive the editor
    // that gets it. The tests declare it ahead of the ViewHost, which is destroyed first.
    CanvasFilePick make() {
        return [this](const QString& label, const QStringList& ext) {
            labels << label;
            extensions << ext;
            // The future is already finished, so no test has to drive a dialog to get the answer.
            return QtFuture::makeReadyFuture(answer);
        };
    }
};

// Runs an action as the editor does and keeps the text of its failure, which the editor shows as an
// error notice.
struct NoticeRecorder {
    QStringList errors;
    // Gives a runner that starts the action at once and turns its outcome into a bool: true when
    // it ended normally, false after its exception was recorded. It points back at this recorder,
    // which must therefore outlive the editor.
    std::function<QFuture<bool>(std::function<QFuture<void>()>)> make() {
        return [this](std::function<QFuture<void>()> action) {
            // The continuation takes the future, not its result, so that it runs for a failed
            // action too. With a continuation without a parameter, Qt would skip it on an
            // exception and pass the exception on.
            return action().then([this](QFuture<void> done) {
                try {
                    // The future has finished by now, so this does not block; it is here because
                    // it rethrows the exception the action stored.
                    done.waitForFinished();
                    return true;
                } catch (...) {
                    errors << describeError(std::current_exception());
                    return false;
                }
            });
        };
    }
};

// Stands in for a user's choice. Qt does not emit activated() for setCurrentIndex(), so it is
// emitted by hand, after the index is set so that a slot reading the combo box sees the new entry.
void choose(ChoiceRow* row, int index) {
    row->comboBox()->setCurrentIndex(index);
    emit row->comboBox()->activated(index);
}

// Two segments, "s" and "t", so that a test can edit one and check the other. Only the reframe
// mode varies, as the reel's default fill depends on it.
ReelDraft draftIn(ReframeMode mode) {
    ReelDraft d = draftOf({piece("s", 0, 5000), piece("t", 0, 4000)});
    d.reframe = mode;
    return d;
}

// The path does not depend on the fill: a blur or a colour can carry the path of an image chosen
// earlier, which is what lets a later switch to the image do without the picker.
CanvasBackground background(CanvasFill fill, double amount, std::optional<QString> path = std::nullopt) {
    return CanvasBackground{fill, amount, std::move(path)};
}

}  // namespace

// The macro specialises a global Qt template, so it stands outside the unnamed namespace. The
// types are used as columns of the test tables.
Q_DECLARE_METATYPE(ReframeMode)
Q_DECLARE_METATYPE(CanvasFill)
Q_DECLARE_METATYPE(CanvasBackground)

class TestCanvasFillEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs these slots by name: the one ending in _data fills the table for the slot
    // without the suffix. Rename both together, or QFETCH finds no data.
    void reelDefaultIsShownNotWritten_data();
    void reelDefaultIsShownNotWritten();
    void segmentWithoutItsOwnShowsInheritOnly();
    void segmentChoiceCopiesTheReels_data();
    void segmentChoiceCopiesTheReels();
    void imageWithoutAPathOpensThePicker_data();
    void imageWithoutAPathOpensThePicker();
    void imageAlreadyChosenSwitchesAtOnce();
    void pickedImageTheRenderCannotReadIsRefused_data();
    void pickedImageTheRenderCannotReadIsRefused();
    void amountDragIsOneUndoStep_data();
    void amountDragIsOneUndoStep();
    void backgroundColourCommits();
    void applyToAll_data();
    void applyToAll();
    void keyboardKeepsItsPlaceAcrossNewRows();
};

// Of the three modes only fitBlur shows a blur; the other two fall back to the colour.
void TestCanvasFillEditor::reelDefaultIsShownNotWritten_data() {
    QTest::addColumn<ReframeMode>("mode");
    QTest::addColumn<CanvasFill>("shown");
    QTest::newRow("fitBlur: blur") << ReframeMode::fitBlur << CanvasFill::blur;
    QTest::newRow("fitBlack: colour") << ReframeMode::fitBlack << CanvasFill::color;
    QTest::newRow("center: colour") << ReframeMode::center << CanvasFill::color;
}

void TestCanvasFillEditor::reelDefaultIsShownNotWritten() {
    QFETCH(ReframeMode, mode);
    QFETCH(CanvasFill, shown);
    EditorFixture f;
    EditorController& c = f.open(draftIn(mode));
    FakePicker picker;
    ViewHost host;
    auto* editor = host.add(new CanvasFillEditor(c, std::nullopt, picker.make()));
    QVERIFY(host.show());
    QCOMPARE(editor->effectiveBackground(), background(shown, 45));
    QCOMPARE(reelCanvasBackground(c.document(), mode), background(shown, 45));
    // The reel's choice has no inherit entry, so the index equals the enum value: colour 0, blur
    // 1, image 2. For a segment each fill sits one place further down.
    QCOMPARE(editor->fillRow()->comboBox()->currentIndex(), int(shown));
    QVERIFY(editor->colorField());
    // An accessor returns null while its row is absent, so the row's presence is compared with
    // what the fill calls for.
    QCOMPARE(bool(editor->amountSlider()), shown == CanvasFill::blur);
    if (editor->amountSlider()) QCOMPARE(editor->amountSlider()->valueText(), QStringLiteral("45"));
    QVERIFY(!editor->imageName());
    // No segment has its own background: nothing to apply to all.
    QVERIFY(!editor->applyToAllButton());
    // Building the editor is only a read: the 45 above is worked out from the mode, and neither a
    // stored background nor an undo step may come of it.
    QVERIFY(!c.document().canvasBackground);
    QVERIFY(!c.canUndo());
}

void TestCanvasFillEditor::segmentWithoutItsOwnShowsInheritOnly() {
    EditorFixture f;
    EditorController& c = f.open(draftIn(ReframeMode::fitBlur),
                                 ReelDocument().copyWith({.canvasBackground = [] {
                                     // An image with an amount would bring both a name and an
                                     // amount row at the reel's level, so their absence below is
                                     // due to the segment inheriting.
                                     return std::optional(background(CanvasFill::image, 70, QStringLiteral("/p/bg.png")));
                                 }}));
    ViewHost host;
    auto* editor = host.add(new CanvasFillEditor(c, QStringLiteral("s"), {}));
    QVERIFY(host.show());
    // The inherit entry and the three fills.
    QCOMPARE(editor->fillRow()->comboBox()->count(), 4);
    QCOMPARE(editor->fillRow()->comboBox()->currentIndex(), 0);  // the reel's setting
    QVERIFY(!editor->imageName());
    QVERIFY(!editor->amountSlider());
    QVERIFY(!editor->colorField());  // one background colour per reel
    QVERIFY(editor->applyToAllButton());
    // The hidden rows do not change what is in effect: the segment still resolves to the reel's
    // image at 70.
    QCOMPARE(editor->effectiveBackground(), background(CanvasFill::image, 70, QStringLiteral("/p/bg.png")));
}

void TestCanvasFillEditor::segmentChoiceCopiesTheReels_data() {
    QTest::addColumn<bool>("reelHasOne");
    QTest::addColumn<int>("index");
    QTest::addColumn<CanvasBackground>("stored");
    // The mode is fitBlack, whose default is a colour at 45. Choosing index 2 changes the fill to
    // blur and keeps the 45, with no path to copy.
    QTest::newRow("blur, no reel background: 45") << false << 2 << background(CanvasFill::blur, 45);
    QTest::newRow("blur copies the reel's amount and image")
        << true << 2 << background(CanvasFill::blur, 70, QStringLiteral("/p/bg.png"));
    QTest::newRow("colour copies the amount too")
        << true << 1 << background(CanvasFill::color, 70, QStringLiteral("/p/bg.png"));
}

// The choice replaces only the fill of the copied background. With the reel at image, 70 and
// /p/bg.png, index 2 stores blur, 70 and /p/bg.png on the segment.
void TestCanvasFillEditor::segmentChoiceCopiesTheReels() {
    QFETCH(bool, reelHasOne);
    QFETCH(int, index);
    QFETCH(CanvasBackground, stored);
    EditorFixture f;
    ReelDocument doc;
    if (reelHasOne) {
        doc = doc.copyWith({.canvasBackground = [] {
            return std::optional(background(CanvasFill::image, 70, QStringLiteral("/p/bg.png")));
        }});
    }
    EditorController& c = f.open(draftIn(ReframeMode::fitBlack), doc);
    FakePicker picker;
    ViewHost host;
    auto* editor = host.add(new CanvasFillEditor(c, QStringLiteral("s"), picker.make()));
    QVERIFY(host.show());
    choose(editor->fillRow(), index);
    // Read without waiting: the document changes within the choice itself, and only the rows
    // follow later.
    QCOMPARE(c.document().adjustmentsFor("s").canvasBackground, std::optional(stored));
    QCOMPARE(c.document().canvasBackground, doc.canvasBackground);
    QVERIFY(picker.labels.isEmpty());
    // Its own background makes the rows editable; the inherit entry takes it away again. The rows are
    // made anew on the next turn of the event loop: what is read is read from that build.
    QCoreApplication::sendPostedEvents();
    // For the colour the slider is missing both before and after the rebuild, so polling alone
    // would pass on the old rows. Sending the posted events first makes sure the new ones are
    // looked at.
    QTRY_COMPARE(bool(editor->amountSlider()), stored.fill == CanvasFill::blur);
    QCOMPARE(editor->fillRow()->comboBox()->currentIndex(), index);
    // The row is fetched again because the rebuild replaced it; a pointer kept from before would
    // be stale. Index 0 empties the segment's background instead of storing another copy.
    choose(editor->fillRow(), 0);
    QVERIFY(!c.document().adjustmentsFor("s").canvasBackground);
    QCoreApplication::sendPostedEvents();
    QTRY_VERIFY(!editor->amountSlider());
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestCanvasFillEditor::imageWithoutAPathOpensThePicker_data() {
    QTest::addColumn<bool>("segment");
    QTest::addColumn<bool>("picked");
    QTest::newRow("reel, picked") << false << true;
    QTest::newRow("reel, cancelled") << false << false;
    QTest::newRow("segment, picked") << true << true;
}

void TestCanvasFillEditor::imageWithoutAPathOpensThePicker() {
    QFETCH(bool, segment);
    QFETCH(bool, picked);
    EditorFixture f;
    EditorController& c = f.open(draftIn(ReframeMode::fitBlur));
    FakePicker picker;
    // The space checks that the name is later shown whole. The file need not exist, since this
    // editor is given no image check.
    if (picked) picker.answer = QStringLiteral("/pics/back ground.webp");
    ViewHost host;
    const std::optional<QString> id = segment ? std::optional<QString>(QStringLiteral("s")) : std::nullopt;
    auto* editor = host.add(new CanvasFillEditor(c, id, picker.make()));
    QVERIFY(host.show());
    // The whole state is kept, so a cancel that touched anything else in it would show up too.
    const EditorSnapshot before = c.current();
    // The image entry is at 2 for the reel and at 3 for a segment, after the inherit entry.
    choose(editor->fillRow(), segment ? 3 : 2);
    QTRY_COMPARE(picker.labels.size(), 1);
    QCOMPARE(picker.extensions[0], (QStringList{"png", "jpg", "jpeg", "webp"}));  // no GIF
    if (!picked) {
        // Gives a late write the chance to happen before the state is compared; otherwise the
        // check could pass too early.
        QCoreApplication::processEvents();
        QVERIFY(c.current() == before);
        // choose() had already moved the combo box to the image, so a cancel has to put it back to
        // the blur that is in effect.
        QCOMPARE(editor->fillRow()->comboBox()->currentIndex(), int(CanvasFill::blur));
        return;
    }
    const CanvasBackground expected = background(CanvasFill::image, 45, QStringLiteral("/pics/back ground.webp"));
    QTRY_COMPARE(segment ? c.document().adjustmentsFor("s").canvasBackground : c.document().canvasBackground,
                 std::optional(expected));
    // The fill and the path land together: one undo takes both back, with no step in between that
    // has an image fill and no path.
    QCOMPARE(c.undoList().size(), std::size_t(1));
    QTRY_VERIFY(editor->imageName());
    // Only the part after the last slash is shown, wrapped in a left-to-right isolate so that it
    // keeps its order inside right-to-left text.
    QCOMPARE(editor->imageName()->text(), leftToRightIsolate(QStringLiteral("back ground.webp")));
    // An image has an amount row as well, and there the amount is labelled as a blur.
    QCOMPARE(editor->amountSlider()->label()->fullText(), AppLocalizations::of(editor)->blurLabel());
}

void TestCanvasFillEditor::imageAlreadyChosenSwitchesAtOnce() {
    EditorFixture f;
    EditorController& c = f.open(draftIn(ReframeMode::fitBlur),
                                 ReelDocument().copyWith({.canvasBackground = [] {
                                     // The blur already carries a path, so index 2 changes the
                                     // fill alone: blur, 30, a.png becomes image, 30, a.png.
                                     return std::optional(background(CanvasFill::blur, 30, QStringLiteral("/p/a.png")));
                                 }}));
    FakePicker picker;
    ViewHost host;
    auto* editor = host.add(new CanvasFillEditor(c, std::nullopt, picker.make()));
    QVERIFY(host.show());
    choose(editor->fillRow(), 2);
    QCOMPARE(c.document().canvasBackground, std::optional(background(CanvasFill::image, 30, QStringLiteral("/p/a.png"))));
    QVERIFY(picker.labels.isEmpty());
    // The folder button picks another one.
    picker.answer = QStringLiteral("C:\\looks\\b.jpg");
    // The button comes with the image rows, which are built after the choice, so it has to be
    // waited for.
    QTRY_VERIFY(editor->imageButton());
    QTest::mouseClick(editor->imageButton(), Qt::LeftButton);
    QTRY_COMPARE(c.document().canvasBackground,
                 std::optional(background(CanvasFill::image, 30, QStringLiteral("C:\\looks\\b.jpg"))));
    // The name is cut at a backslash as well as at a slash, while the path is stored just as it
    // was picked.
    QTRY_COMPARE(editor->imageName()->text(), leftToRightIsolate(QStringLiteral("b.jpg")));
}

void TestCanvasFillEditor::pickedImageTheRenderCannotReadIsRefused_data() {
    QTest::addColumn<bool>("segment");
    QTest::addColumn<QString>("fixture");  // what the picked file holds
    QTest::addColumn<bool>("taken");
    QTest::newRow("reel, random bytes named .png") << false << "random" << false;
    // Qt may draw it; the render's FFmpeg cannot decode it.
    QTest::newRow("reel, svg named .png") << false << "svg" << false;
    // The real PNG rows are the counterpart: they show that the check lets a readable file through
    // and does not simply refuse whatever is picked.
    QTest::newRow("reel, png") << false << "png" << true;
    QTest::newRow("segment, svg named .png") << true << "svg" << false;
    QTest::newRow("segment, png") << true << "png" << true;
}

// Starts from an old image at the tested level and picks a new file with the folder button. A file
// that is taken changes only the path; a refused one leaves a single notice and the old
// background.
void TestCanvasFillEditor::pickedImageTheRenderCannotReadIsRefused() {
    QFETCH(bool, segment);
    QFETCH(QString, fixture);
    QFETCH(bool, taken);
    TempDir dir;
    QString path;
    if (fixture == QLatin1String("png")) {
        // One 64x48 frame of FFmpeg's test pattern. The -update option makes it write to this
        // exact name instead of expecting a numbered sequence.
        path = ffmpegOrDie({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10", "-frames:v", "1", "-update", "1",
                            dir.filePath(QStringLiteral("new back.png"))});
    } else if (fixture == QLatin1String("svg")) {
        path = dir.writeFile(QStringLiteral("new back.png"),
                             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
                             "<rect width=\"40\" height=\"40\" fill=\"red\"/></svg>");
    } else {
        QByteArray bytes;
        // The fixed seed gives the same bytes on each run, so a failure can be repeated.
        QRandomGenerator generator(7);
        for (int i = 0; i < 2000; ++i) bytes.append(char(generator.bounded(256)));
        path = dir.writeFile(QStringLiteral("new back.png"), bytes);
    }
    const CanvasBackground old = background(CanvasFill::image, 30, QStringLiteral("/p/old.png"));
    ReelDocument doc;
    const std::optional<QString> id = segment ? std::optional<QString>(QStringLiteral("s")) : std::nullopt;
    if (segment) {
        // The outer optional says that the field is being set, the inner one is its value, which
        // may itself be absent.
        doc = doc.withSourceAdjustments(
            "s", SourceAdjustments().copyWith({.canvasBackground = std::optional<std::optional<CanvasBackground>>(old)}));
    } else {
        doc = doc.copyWith({.canvasBackground = [old] { return std::optional(old); }});
    }
    EditorFixture f;
    EditorController& c = f.open(draftIn(ReframeMode::fitBlur), doc);
    // Reads the level under test afresh at each call, which the polling checks need in order to
    // see a later change.
    const auto stored = [&c, segment] {
        return segment ? c.document().adjustmentsFor("s").canvasBackground : c.document().canvasBackground;
    };
    QCOMPARE(stored(), std::optional(old));
    FakePicker picker;
    picker.answer = path;
    NoticeRecorder notices;
    ViewHost host;
    // This is the one test that passes an image check, and so the one whose picked files have to
    // exist. The check gets the same FFmpeg that the expected message is made with below.
    auto* editor = host.add(new CanvasFillEditor(c, id, picker.make(), canvasImageCheck(ffmpegPath(), notices.make())));
    QVERIFY(host.show());
    QVERIFY(editor->imageButton());
    QTest::mouseClick(editor->imageButton(), Qt::LeftButton);
    if (taken) {
        QTRY_COMPARE(stored(), std::optional(background(CanvasFill::image, 30, path)));
        QVERIFY2(notices.errors.isEmpty(), qPrintable(notices.errors.join(QLatin1Char('\n'))));
        QTRY_COMPARE(editor->imageName()->text(), leftToRightIsolate(QStringLiteral("new back.png")));
        return;
    }
    // The notice also marks the end of the check, so what is compared after it is the state once
    // the pick was refused.
    QTRY_COMPARE(notices.errors.size(), 1);
    // The reason is asked for again from the same file, so the expected text does not depend on
    // how FFmpeg words its errors.
    const std::optional<QString> problem = imageFileProblem(path, ffmpegPath());
    // Guards the dereference in the next comparison.
    QVERIFY(problem);
    QCOMPARE(notices.errors[0], defaultLocalizations()->importRefusedImage(QStringLiteral("new back.png"), *problem));
    QCoreApplication::processEvents();
    QCOMPARE(stored(), std::optional(old));
    // A refusal is not an edit: there must be no step that an undo would seem to take back.
    QVERIFY(!c.canUndo());
    QCOMPARE(editor->imageName()->text(), leftToRightIsolate(QStringLiteral("old.png")));
}

void TestCanvasFillEditor::amountDragIsOneUndoStep_data() {
    QTest::addColumn<bool>("segment");
    QTest::newRow("reel") << false;
    QTest::newRow("segment") << true;
}

void TestCanvasFillEditor::amountDragIsOneUndoStep() {
    QFETCH(bool, segment);
    EditorFixture f;
    // The segment gets its own background in both rows: it is what the segment case drags and what
    // the reel case checks to be untouched.
    const SourceAdjustments own = SourceAdjustments().copyWith(
        {.canvasBackground = std::optional<std::optional<CanvasBackground>>(background(CanvasFill::blur, 45))});
    EditorController& c = f.open(draftIn(ReframeMode::fitBlur), ReelDocument().withSourceAdjustments("s", own));
    ViewHost host;
    const std::optional<QString> id = segment ? std::optional<QString>(QStringLiteral("s")) : std::nullopt;
    auto* editor = host.add(new CanvasFillEditor(c, id, {}));
    QVERIFY(host.show());
    QSlider* slider = editor->amountSlider()->inspectorSlider()->slider();
    QCOMPARE(slider->value(), 45);
    const EditorSnapshot before = c.current();
    // Three moves with time passing between them, as in a slow drag. They must still merge: 45,
    // 50, 55, 60 becomes one step whose undo goes back to 45, not to 55.
    for (int v : {50, 55, 60}) {
        f.advanceMs(100);
        slider->setValue(v);
    }
    QCOMPARE(c.undoList().size(), std::size_t(1));
    QCOMPARE(editor->effectiveBackground().amount, 60.0);
    QCOMPARE(editor->amountSlider()->valueText(), QStringLiteral("60"));
    // The other level stays as it was.
    if (segment) {
        // The reel showed its default all along, and dragging the segment's amount must not write
        // it.
        QVERIFY(!c.document().canvasBackground);
    } else {
        QCOMPARE(c.document().adjustmentsFor("s").canvasBackground, std::optional(background(CanvasFill::blur, 45)));
    }
    c.undo();
    QVERIFY(c.current() == before);
    CHECK_FIXTURE_CONSISTENT(f);
}

void TestCanvasFillEditor::backgroundColourCommits() {
    EditorFixture f;
    EditorController& c = f.open(draftIn(ReframeMode::fitBlack));
    ViewHost host;
    auto* editor = host.add(new CanvasFillEditor(c, std::nullopt, {}));
    QVERIFY(host.show());
    editor->colorField()->button()->click();
    PaletteSwatch* white = nullptr;
    // The palette opens outside the editor's own widget tree, so the swatch is looked for under
    // the application's top-level widgets, again and again until it is visible.
    QTRY_VERIFY((white = [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            for (PaletteSwatch* s : w->findChildren<PaletteSwatch*>()) {
                if (s->isVisible() && s->colour() == ColorValue(0xFFFFFFFFu)) return s;
            }
        }
        // The cast gives both returns the same type; a bare nullptr would not match the type
        // deduced for the lambda.
        return static_cast<PaletteSwatch*>(nullptr);
    }()));
    white->click();
    QTRY_COMPARE(c.document().backgroundColor, quint32(0xFFFFFFFFu));
    QCOMPARE(c.undoList().size(), std::size_t(1));
    // The colour is a field of its own in the document. Choosing it does not turn the default fill
    // into a stored background.
    QVERIFY(!c.document().canvasBackground);
}

void TestCanvasFillEditor::applyToAll_data() {
    QTest::addColumn<bool>("segment");
    QTest::newRow("from the reel") << false;
    QTest::newRow("from a segment") << true;
}

void TestCanvasFillEditor::applyToAll() {
    QFETCH(bool, segment);
    EditorFixture f;
    const CanvasBackground mine = background(CanvasFill::image, 20, QStringLiteral("/p/s.png"));
    // The volumes are there to show that only the background is cleared: 0.5 has to survive on
    // "s", and "t" has to stay equal as a whole.
    const SourceAdjustments own =
        SourceAdjustments().copyWith({.volume = 0.5, .canvasBackground = std::optional<std::optional<CanvasBackground>>(mine)});
    const SourceAdjustments plain = SourceAdjustments().copyWith({.volume = 0.7});
    EditorController& c = f.open(draftIn(ReframeMode::fitBlur),
                                 ReelDocument().withSourceAdjustments("s", own).withSourceAdjustments("t", plain));
    ViewHost host;
    const std::optional<QString> id = segment ? std::optional<QString>(QStringLiteral("s")) : std::nullopt;
    auto* editor = host.add(new CanvasFillEditor(c, id, {}));
    QVERIFY(host.show());
    QVERIFY(editor->applyToAllButton());
    QTest::mouseClick(editor->applyToAllButton(), Qt::LeftButton);
    // Every segment shows what the panel showed: the segment's own, or the reel's default made explicit.
    const CanvasBackground shown = segment ? mine : background(CanvasFill::blur, 45);
    QCOMPARE(c.document().canvasBackground, std::optional(shown));
    // The background moves up to the reel and the segment goes back to inheriting. From the reel's
    // level this drops the image at 20 in favour of blur at 45.
    QVERIFY(!c.document().adjustmentsFor("s").canvasBackground);
    QCOMPARE(c.document().adjustmentsFor("s").volume, 0.5);
    QCOMPARE(c.document().adjustmentsFor("t"), plain);
    // Writing the reel and clearing the segments is one step, so an undo cannot leave half of it
    // in place.
    QCOMPARE(c.undoList().size(), std::size_t(1));
    // At the reel level nothing is left to apply: the button goes.
    if (!segment) QTRY_VERIFY(!editor->applyToAllButton());
    CHECK_FIXTURE_CONSISTENT(f);
}

// A fill chosen by the keyboard brings other rows: the focus stays on the choice (made anew), and
// a row that goes with an undo hands the focus to the choice, not to whatever comes first.
void TestCanvasFillEditor::keyboardKeepsItsPlaceAcrossNewRows() {
    EditorFixture f;
    EditorController& c = f.open(draftIn(ReframeMode::fitBlack));
    FakePicker picker;
    ViewHost host;
    // A focusable widget ahead of the editor. It is where the focus could land if Qt were left to
    // move it when the focused row disappears.
    auto* before = host.add(new QPushButton(QStringLiteral("before")));
    auto* editor = host.add(new CanvasFillEditor(c, std::nullopt, picker.make()));
    QVERIFY(host.show());
    host.root.activateWindow();
    // Without an active window QApplication::focusWidget() is null, and the focus checks below
    // would mean nothing.
    QVERIFY(QTest::qWaitForWindowActive(&host.root));
    QVERIFY(!editor->amountSlider());

    editor->fillRow()->comboBox()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(editor->fillRow()->comboBox(), Qt::Key_Down);  // colour → blur
    QTRY_VERIFY(editor->amountSlider());
    QCOMPARE(c.document().canvasBackground->fill, CanvasFill::blur);
    // fillRow() is asked again here: the focus must be on the newly built combo box, not on the
    // one that received the key.
    QCOMPARE(QApplication::focusWidget(), editor->fillRow()->comboBox());

    // On the amount, the undo of the fill takes the amount row away.
    QWidget* amount = nullptr;
    for (QWidget* w : editor->amountSlider()->findChildren<QWidget*>()) {
        // Keeps the first child that Tab can reach, as the row itself need not be what takes the
        // focus.
        if (w->focusPolicy() & Qt::TabFocus) amount = amount ? amount : w;
    }
    QVERIFY(amount);
    amount->setFocus(Qt::TabFocusReason);
    c.undo();
    QTRY_VERIFY(!editor->amountSlider());
    QCOMPARE(QApplication::focusWidget(), editor->fillRow()->comboBox());
    QVERIFY(!before->hasFocus());
}

CUTLOOM_TEST_MAIN(TestCanvasFillEditor)
#include "tst_canvas_fill_editor.moc"
