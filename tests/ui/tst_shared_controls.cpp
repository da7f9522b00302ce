// The shared controls that many screens use: setting a field's text, time labels and typed timecodes, the time field, the
// resizable pane with its window cap, the asynchronous content, the option card, the gradient button
// and the video-encoder line of the set-up screen.

#include "app/l10n/localizations.h"
#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/ui/async_content.h"
#include "app/ui/button_keys.h"
#include "app/ui/field_text.h"
#include "app/ui/line_clamp_label.h"
#include "app/tools/ffmpeg_capabilities_view.h"
#include "app/ui/next_step_action.h"
#include "app/ui/plain_text.h"
#include "app/ui/resizable_pane.h"
#include "app/ui/segmented_choice.h"
#include "app/ui/shared_controls.h"
#include "app/core/timecode.h"
#include "app/ui/theme.h"
#include "app/ui/timecode_field.h"
#include "tests/support/test_environment.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPromise>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPalette>
#include <QScreen>
#include <QScopeGuard>

using namespace cutloom;

// Checks a range of small controls and helpers, from time labels and typed timecodes to panes,
// cards, buttons and labels, through returned values, sent events and the pixels of grabbed
// images. Tables in the _data slots feed the slot of the same name, one run per row. Expected
// messages come from the Indonesian texts, which the code gives when no LocalizationScope says
// otherwise. Two things outlive a test: the remembered pane sizes, which cleanup() empties, and
// the application's layout direction, which the tests that change it restore through a scope
// guard. Layouts, focus and futures settle in the event loop, hence the QTRY checks.
Q_DECLARE_METATYPE(EncoderLineState)

namespace {
// Expected sentences are looked up here and not written out, so a reworded translation does not
// break the tests, while a wrong choice of message does.
AppLocalizationsPtr indonesian() { return lookupAppLocalizations(QStringLiteral("id")); }

// Types `text` into the field as a user would and presses Enter.
void typeAndEnter(QLineEdit* field, const QString& text) {
    // With the whole text selected, one Backspace empties the field whatever it held; without this
    // the new text would be inserted into the old.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    // Return is the commit that the timecode tests rely on; it ends the edit while the focus stays
    // in the field.
    QTest::keyClick(field, Qt::Key_Return);
}

// Gives a table row the exact type of its column. A bare braced list cannot be streamed into a
// row.
QList<VideoEncoder> encoders(std::initializer_list<VideoEncoder> list) { return QList<VideoEncoder>(list); }
}  // namespace

// A window of white text on black in `direction`, so that a label's ink can be found in a grab.
void paintWhiteOnBlack(QWidget& window, Qt::LayoutDirection direction) {
    // Widgets placed in the window inherit the direction and the palette unless they set their
    // own, so a label inside draws white ink on black. The tests that grab it tell ink from ground
    // by brightness alone.
    window.setLayoutDirection(direction);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    window.setPalette(palette);
}

// Qt Test finds the tests as private slots and runs them in the order of their declaration. It
// calls cleanup() and the _data slots itself, around the tests they belong to.
class SharedControlsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void setFieldTextReplacesWhole() {
        QLineEdit field;
        field.setText(QStringLiteral("old text"));
        // Part of the old text is selected first, so that a selection surviving the replacement
        // would be noticed.
        field.setSelection(0, 3);
        QSignalSpy changed(&field, &QLineEdit::textChanged);
        setFieldText(&field, QStringLiteral("01:05.000"));
        QCOMPARE(field.text(), QStringLiteral("01:05.000"));
        QVERIFY(!field.hasSelectedText());
        // One signal means the text is exchanged in a single step: clearing and then inserting
        // would report twice, the first time with an empty field.
        QCOMPARE(changed.count(), 1);
    }

    // Runs after each test function and after each row of a table. A dragged size is remembered
    // under the pane's key, so without this a row that ends at 470 would make the next one start
    // at 470 instead of the pane's own 440.
    void cleanup() { paneSizes().clear(); }

    void timeLabel_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("withMillis");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << true << "00:00.000";
        // 65'250 ms is one minute (60'000) and 5'250 ms, so the label reads 01:05.250.
        QTest::newRow("minute and millis") << qint64(65'250) << true << "01:05.250";
        // 3'723'000 ms is 3'600'000 + 120'000 + 3'000. The hour appears without a leading zero,
        // while the minutes keep two digits.
        QTest::newRow("an hour appears") << qint64(3'723'000) << true << "1:02:03.000";
        QTest::newRow("just under an hour") << qint64(3'599'999) << true << "59:59.999";
        // The milliseconds are cut off and not rounded: 65'999 stays 01:05.
        QTest::newRow("without millis") << qint64(65'999) << false << "01:05";
        // The sign stands in front of the label, and the parts are those of the absolute value
        // 1'500.
        QTest::newRow("negative") << qint64(-1'500) << true << "-00:01.500";
        QTest::newRow("many hours") << qint64(100LL * 3'600'000) << false << "100:00:00";
        // The absolute value of this number does not fit in a qint64, so a formatter that simply
        // negates its input would overflow here.
        QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << true
                                       << "-2562047788015:12:55.808";
    }
    void timeLabel() {
        QFETCH(qint64, ms);
        QFETCH(bool, withMillis);
        QFETCH(QString, expected);
        QCOMPARE(formatTimeLabel(ms, withMillis), expected);
    }

    void parseTimecode_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");  // -1: refused
        QTest::addColumn<int>("refusal");      // the TimecodeRefusal of a refused text
        const int none = -1;
        // The refusal is kept as an int because the accepted rows need a value outside the enum,
        // which is -1.
        const int format = int(TimecodeRefusal::notATime);
        QTest::newRow("seconds alone") << "90" << qint64(90'000) << none;
        QTest::newRow("minutes:seconds") << "1:05" << qint64(65'000) << none;
        // Fraction digits are padded on the right: .2 means 200 ms, and ,25 in the next row means
        // 250 ms.
        QTest::newRow("fraction padded") << "1:05.2" << qint64(65'200) << none;
        QTest::newRow("comma fraction") << "0:01,25" << qint64(1'250) << none;
        QTest::newRow("hours") << "1:02:03.000" << qint64(3'723'000) << none;
        QTest::newRow("blanks trimmed") << "  12.5 " << qint64(12'500) << none;
        // Minutes above 59 are accepted while the hours are missing or zero: 75 * 60'000 =
        // 4'500'000. Once there is an hour, as in 1:60:00 below, they are refused.
        QTest::newRow("minutes over 59 without hours") << "75:00" << qint64(4'500'000) << none;
        QTest::newRow("minutes over 59 under zero hours") << "0:75:00" << qint64(4'500'000) << none;
        QTest::newRow("seconds 60 with minutes") << "1:75" << qint64(-1) << int(TimecodeRefusal::secondsTooLarge);
        QTest::newRow("minutes 60 with an hour") << "1:60:00" << qint64(-1) << int(TimecodeRefusal::minutesTooLarge);
        // Both parts are too large here, and the seconds must be the ones reported. The outer
        // blanks also show that the message quotes the trimmed text.
        QTest::newRow("seconds are checked before minutes")
            << " 1:60:60 " << qint64(-1) << int(TimecodeRefusal::secondsTooLarge);
        // Three fraction digits, whole milliseconds, are the limit; a fourth is refused and not
        // rounded.
        QTest::newRow("four fraction digits") << "1.2345" << qint64(-1) << format;
        QTest::newRow("empty") << "" << qint64(-1) << format;
        QTest::newRow("letters") << "abc" << qint64(-1) << format;
        QTest::newRow("negative") << "-5" << qint64(-1) << format;
        QTest::newRow("too many parts") << "1:2:3:4" << qint64(-1) << format;
        // Twenty digits exceed a qint64. The text must be refused and not wrapped round to some
        // other time.
        QTest::newRow("overflowing digits") << "99999999999999999999" << qint64(-1) << format;
        // The number cannot be read at all, so the refusal is notATime and not secondsTooLarge:
        // the conversion has to fail before the limit of 60 is compared.
        QTest::newRow("overflowing seconds after minutes") << "1:99999999999999999999" << qint64(-1) << format;
    }
    // Three functions read the same text and must agree: tryParseTimecode gives an optional,
    // readTimecode a time or the reason for refusing, and parseTimecode a time or a raised
    // ValidationFailure with a message.
    void parseTimecode() {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        QFETCH(int, refusal);
        const auto parsed = tryParseTimecode(text);
        const auto read = readTimecode(text);
        if (expected < 0) {
            QVERIFY(!parsed.has_value());
            // std::get would throw on the other alternative, so the kind of the result is checked
            // before the refusal is taken out.
            QVERIFY(std::holds_alternative<TimecodeRefusal>(read));
            QCOMPARE(int(std::get<TimecodeRefusal>(read)), refusal);
            const QString trimmed = text.trimmed();
            // The reason picks the sentence, and the sentence quotes the trimmed text: " 1:60:60 "
            // must yield the message about seconds with 1:60:60 in it.
            const QString message = refusal == int(TimecodeRefusal::secondsTooLarge)
                                        ? indonesian()->secondsMustBeUnder60(trimmed)
                                    : refusal == int(TimecodeRefusal::minutesTooLarge)
                                        ? indonesian()->minutesMustBeUnder60(trimmed)
                                        : indonesian()->invalidTimeFormat(trimmed);
            try {
                // The namespace is spelled out because this slot has the same name and would hide
                // the function.
                cutloom::parseTimecode(text);
                // Reached when the call returned without raising; QFAIL then records the failure
                // and leaves the test.
                QFAIL("a refused text must raise");
            } catch (const ValidationFailure& failure) {
                QCOMPARE(failure.message(), message);
            }
        } else {
            QCOMPARE(parsed, std::optional<qint64>(expected));
            QVERIFY(read == (std::variant<qint64, TimecodeRefusal>(expected)));
            QCOMPARE(cutloom::parseTimecode(text), expected);
        }
    }

    void timecodeFieldCommit_data() {
        QTest::addColumn<qint64>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shownAfter");
        // The values handed to the callback, in order. An empty list means that the commit must
        // not be reported.
        QTest::addColumn<QList<qint64>>("calls");
        QTest::addColumn<QString>("error");
        const auto l10n = indonesian();
        QTest::newRow("seconds become a label") << qint64(0) << "90" << "01:30.000" << QList<qint64>{90'000} << "";
        // A refused text stays as typed so that the user can correct it; the callback is not
        // called and the value stays 5'000.
        QTest::newRow("invalid keeps the text")
            << qint64(5'000) << "1:75" << "1:75" << QList<qint64>{} << l10n->secondsMustBeUnder60("1:75");
        QTest::newRow("minutes over 59 after an hour")
            << qint64(5'000) << "1:60:00" << "1:60:00" << QList<qint64>{} << l10n->minutesMustBeUnder60("1:60:00");
        QTest::newRow("no time") << qint64(5'000) << "1:5x" << "1:5x" << QList<qint64>{} << l10n->invalidTimeFormat("1:5x");
        // 65 is the time the field already holds, so nothing is reported, yet the text is still
        // rewritten as 01:05.000.
        QTest::newRow("same time written differently") << qint64(65'000) << "65" << "01:05.000" << QList<qint64>{}
                                                       << "";
        QTest::newRow("hours") << qint64(0) << "1:02:03.5" << "1:02:03.500" << QList<qint64>{3'723'500} << "";
    }
    // One commit is checked from its four sides: the text shown afterwards, the calls made, the
    // error and the value held.
    void timecodeFieldCommit() {
        QFETCH(qint64, start);
        QFETCH(QString, typed);
        QFETCH(QString, shownAfter);
        QFETCH(QList<qint64>, calls);
        QFETCH(QString, error);
        // Declared before the field, whose callback refers to it, so it is still there for as long
        // as the field can call.
        QList<qint64> received;
        TimecodeField field(QStringLiteral("Start"), start, [&](qint64 ms) { received.append(ms); });
        QCOMPARE(field.field()->text(), formatTimeLabel(start));
        typeAndEnter(field.field(), typed);
        QCOMPARE(field.field()->text(), shownAfter);
        QCOMPARE(received, calls);
        QCOMPARE(field.errorText(), error);
        // The value follows the last reported time; with nothing reported it must still be the
        // start value.
        QCOMPARE(field.value(), calls.isEmpty() ? start : calls.last());
    }

    void timecodeFieldErrorFollowsTheLanguage() {
        QWidget root;
        auto* scope = new LocalizationScope(&root);
        // The field is created under the same root as the scope, which is how it comes to speak
        // the scope's language and not the default one.
        scope->setLocale(AppLocale{QStringLiteral("id"), {}, {}});
        auto* field = new TimecodeField(QStringLiteral("Start"), 0, {}, &root);
        typeAndEnter(field->field(), QStringLiteral("1:60:00"));
        QCOMPARE(field->errorText(), indonesian()->minutesMustBeUnder60(QStringLiteral("1:60:00")));
        // Nothing is typed again after this. The field has to word its standing error anew by
        // itself, so it must keep the reason and the typed text and not merely a finished
        // sentence.
        scope->setLocale(AppLocale{QStringLiteral("en"), {}, {}});
        QCOMPARE(field->errorText(),
                 lookupAppLocalizations(QStringLiteral("en"))->minutesMustBeUnder60(QStringLiteral("1:60:00")));
    }

    void timecodeFieldErrorClearsOnNextGoodCommit() {
        TimecodeField field(QStringLiteral("End"), 0, {});
        typeAndEnter(field.field(), QStringLiteral("x"));
        QVERIFY(!field.errorText().isEmpty());
        // The next accepted commit must take the old error away and show the new time: 2 becomes
        // 00:02.000.
        typeAndEnter(field.field(), QStringLiteral("2"));
        QVERIFY(field.errorText().isEmpty());
        QCOMPARE(field.field()->text(), QStringLiteral("00:02.000"));
    }

    void timecodeFieldOutsideValueWaitsForFocus() {
        QWidget window;
        auto* other = new QLineEdit(&window);
        auto* field = new TimecodeField(QStringLiteral("Start"), 1'000, {}, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(field);
        window.show();
        // Waits for an active window and not just an exposed one, since a widget gets the keyboard
        // focus in the active window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->field()->setFocus();
        QTRY_VERIFY(field->field()->hasFocus());
        field->field()->setText(QStringLiteral("4"));  // the user is typing
        // A value set from outside must not overwrite a text that is being edited, so the field
        // keeps showing 4.
        field->setValue(9'000);
        QCOMPARE(field->field()->text(), QStringLiteral("4"));
        // The typed 4 is committed as 4'000 ms when the focus leaves; the 9'000 that came in
        // meanwhile does not replace it.
        other->setFocus();  // leaving commits what was typed
        QTRY_COMPARE(field->field()->text(), QStringLiteral("00:04.000"));
        // The same call takes effect at once now that the field has no focus.
        field->setValue(9'000);
        QCOMPARE(field->field()->text(), QStringLiteral("00:09.000"));
    }

    void paneCap_data() {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("expected");
        // The cap is the smaller of the pane's maximum and 60 % of the window, but not below the
        // minimum. A window of 500 would give 300, so the minimum of 340 stands; one of 2000 would
        // give 1200, so the maximum of 900 stands.
        QTest::newRow("60 % of 1000") << 340.0 << 900.0 << 1000.0 << 600.0;
        QTest::newRow("minimum wins over 60 % of 500") << 340.0 << 900.0 << 500.0 << 340.0;
        QTest::newRow("maximum below 60 %") << 340.0 << 900.0 << 2000.0 << 900.0;
    }
    void paneCap() {
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(double, window);
        QFETCH(double, expected);
        QCOMPARE(paneEffectiveMaximum(minimum, maximum, window), expected);
    }

    void paneDragDirection_data() {
        // An index into the specs array of paneDragDirection: 0 is the clipping reel, 1 the editor
        // library and 3 the editor timeline.
        QTest::addColumn<int>("which");
        QTest::addColumn<double>("delta");
        QTest::addColumn<double>("expected");
        // Window 1600 × 1000: every pane's cap is its own maximum or 60 % of the window.
        QTest::newRow("left edge: dragging left enlarges") << 0 << -30.0 << 470.0;
        // The reel starts at 440 and its handle is on the left edge, so the movement counts in
        // reverse: 30 to the right gives 410. The library, with its handle on the right, grows
        // from 520 to 550 by the same movement.
        QTest::newRow("left edge: dragging right shrinks") << 0 << 30.0 << 410.0;
        QTest::newRow("right edge: dragging right enlarges") << 1 << 30.0 << 550.0;
        QTest::newRow("top edge: dragging up enlarges") << 3 << -40.0 << 320.0;
        // 440 - 500 would be negative, so the pane stops at its minimum of 340.
        QTest::newRow("clamped at the minimum") << 0 << 500.0 << 340.0;
        // 280 + 1000 would be 1280; 60 % of the window's height of 1000 stops it at 600.
        QTest::newRow("clamped at the window cap") << 3 << -1000.0 << 600.0;
    }
    void paneDragDirection() {
        QFETCH(int, which);
        QFETCH(double, delta);
        QFETCH(double, expected);
        // The table picks from this array by position, so its order must match the numbers in the
        // which column.
        const PaneSpec specs[] = {clippingReelPane(), editorLibraryPane(), editorPropertiesPane(), editorTimelinePane()};
        QWidget window;
        // The cap is taken from the window along the pane's own axis: the 1600 for panes sized in
        // width, the 1000 for the timeline, which is sized in height.
        window.resize(1600, 1000);
        auto* pane = new ResizablePane(specs[which], new QWidget, &window);
        window.show();
        pane->dragBy(delta);
        QCOMPARE(pane->currentSize(), expected);
        // The clamped size is what gets remembered, not the size the movement asked for.
        QCOMPARE(paneSizes().value(specs[which].layoutKey), expected);
    }

    void paneDraggedWithTheMouse() {
        QWidget window;
        window.resize(1600, 900);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QWidget, 1);
        auto* pane = new ResizablePane(editorPropertiesPane(), new QWidget, &window);
        row->addWidget(pane);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The content alone measures 340; the 7 px of the handle come on top of it.
        QTRY_COMPARE(pane->child()->width(), 340);
        QWidget* handle = pane->handle();
        QCOMPARE(handle->width(), 7);
        QCOMPARE(handle->cursor().shape(), Qt::SizeHorCursor);
        const QPoint mid(3, handle->height() / 2);
        QTest::mousePress(handle, Qt::LeftButton, {}, mid);
        // Built by hand to look like a real drag: no button changes during the move, but the left
        // one is held. Local and global positions agree, so the handle may work with either of
        // them.
        QMouseEvent move(QEvent::MouseMove, QPointF(mid) + QPointF(-60, 0), handle->mapToGlobal(QPointF(mid) + QPointF(-60, 0)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, mid + QPoint(-60, 0));
        // The handle is on the pane's left edge, so 60 px to the left enlarge it from 340 to 400.
        QCOMPARE(pane->currentSize(), 400.0);
        QTRY_COMPARE(pane->child()->width(), 400);
        QCOMPARE(paneSizes().value(QStringLiteral("editor.properties")), 400.0);

        // Another pane with the same key (the screen opened again) starts at the dragged size.
        ResizablePane again(editorPropertiesPane(), new QWidget);
        QCOMPARE(again.currentSize(), 400.0);

        // A double click brings the default size back and removes the stored entry instead of
        // storing 340. A missing key is what stands for the default.
        QTest::mouseDClick(handle, Qt::LeftButton, {}, mid);
        QCOMPARE(pane->currentSize(), 340.0);
        QVERIFY(!paneSizes().contains(QStringLiteral("editor.properties")));
    }

    void paneFollowsTheWindowWithoutForgetting() {
        // Stored before the pane is built, because a new pane takes its starting size from here.
        paneSizes().insert(QStringLiteral("clipping.reel"), 800);
        QWidget window;
        window.resize(1600, 900);
        auto* row = new QHBoxLayout(&window);
        auto* pane = new ResizablePane(clippingReelPane(), new QWidget, &window);
        row->addWidget(pane);
        row->addWidget(new QWidget, 1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // 60 % of 1600 is 960, so the remembered 800 fits and is shown in full.
        QCOMPARE(pane->shownSize(), 800.0);
        window.resize(1000, 900);
        // 60 % of 1000 is 600. This limits the shown size alone; the two checks below make sure
        // that the chosen 800 survives in the pane and in the store.
        QTRY_COMPARE(pane->shownSize(), 600.0);
        QTRY_COMPARE(pane->child()->width(), 600);
        QCOMPARE(pane->currentSize(), 800.0);
        QCOMPARE(paneSizes().value(QStringLiteral("clipping.reel")), 800.0);
        // With room again the pane returns to 800 without a new drag, which works because
        // narrowing the window did not overwrite the chosen size.
        window.resize(1600, 900);
        QTRY_COMPARE(pane->child()->width(), 800);
    }

    void topPaneStacksHandleAbove() {
        QWidget window;
        window.resize(1200, 1000);
        auto* column = new QVBoxLayout(&window);
        column->addWidget(new QWidget, 1);
        auto* pane = new ResizablePane(editorTimelinePane(), new QWidget, &window);
        column->addWidget(pane);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A handle on the top edge moves up and down, so the cursor and the stacking turn with it:
        // the handle lies wholly above the content.
        QCOMPARE(pane->handle()->cursor().shape(), Qt::SizeVerCursor);
        QTRY_COMPARE(pane->child()->height(), 280);
        QVERIFY(pane->handle()->geometry().bottom() < pane->child()->geometry().top());
    }

    // Follows one widget through a first load, a refresh, a recomputation and a failure. Each
    // watch() call replaces the future that the widget listens to.
    void asyncContentFollowsTheFuture() {
        AsyncContent content;
        QPromise<int> promise;
        // An unfinished future is needed to see the spinner, so the promise is started and its
        // result held back.
        promise.start();
        content.watch<int>(promise.future(), [](const int& v) { return new QLabel(QString::number(v)); });
        QCOMPARE(content.shown(), AsyncContent::Shown::spinner);
        promise.addResult(42);
        promise.finish();
        // The end of a future is reported through the event loop, so the page changes a little
        // later than finish().
        QTRY_COMPARE(content.shown(), AsyncContent::Shown::data);
        auto* label = qobject_cast<QLabel*>(content.dataView());
        QVERIFY(label != nullptr);
        QCOMPARE(label->text(), QStringLiteral("42"));

        // A refresh keeps the data; a recomputation shows the spinner.
        QPromise<int> refresh;
        refresh.start();
        content.watch<int>(refresh.future(), [](const int& v) { return new QLabel(QString::number(v)); },
                           AsyncContent::Reload::refresh);
        QCOMPARE(content.shown(), AsyncContent::Shown::data);
        QCOMPARE(qobject_cast<QLabel*>(content.dataView())->text(), QStringLiteral("42"));
        QPromise<int> recompute;
        recompute.start();
        // Without the refresh argument the same call gives up the earlier data for the spinner. It
        // also takes the place of the refresh, which is still running.
        content.watch<int>(recompute.future(), [](const int& v) { return new QLabel(QString::number(v)); });
        QCOMPARE(content.shown(), AsyncContent::Shown::spinner);

        // The superseded refresh finishing late changes nothing.
        refresh.addResult(7);
        refresh.finish();
        // The state should stay as it is, so there is no change to wait for; the pause gives a
        // late notice from the old future time to do harm if it is still heard.
        QTest::qWait(20);
        QCOMPARE(content.shown(), AsyncContent::Shown::spinner);

        // The failure travels inside the future as an exception and must end on the error page,
        // with the general title and the failure's own message.
        recompute.setException(std::make_exception_ptr(NetworkFailure(QStringLiteral("no connection"))));
        recompute.finish();
        QTRY_COMPARE(content.shown(), AsyncContent::Shown::error);
        QCOMPARE(content.errorView()->title(), indonesian()->somethingWentWrong());
        QCOMPARE(content.errorView()->message(), QStringLiteral("no connection"));
        // The earlier data view must be gone, not merely covered by the error page.
        QVERIFY(content.dataView() == nullptr);
    }

    void asyncContentTakesTheRoomOfTheShownPage() {
        QWidget window;
        window.resize(600, 600);
        auto* column = new QVBoxLayout(&window);
        auto* content = new AsyncContent;
        column->addWidget(content);
        // The stretch takes the spare height, so the content gets the height it asks for and a
        // change in that wish can be seen.
        column->addStretch(1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The error page stands taller than the short data view; the data is not stretched to it.
        content->setError(std::make_exception_ptr(NetworkFailure(QStringLiteral("no connection"))));
        // More than twice the 30 px row used below, so a height left over from the error page
        // could not pass for the row's own.
        QTRY_VERIFY(content->errorView()->height() > 60);
        const int errorHeight = content->height();
        auto* row = new QLabel(QStringLiteral("one short row"));
        row->setFixedHeight(30);
        content->setData(row);
        // If the widget kept room for its tallest page, it would stay at the error's height here.
        QTRY_COMPARE(content->height(), 30);
        QCOMPARE(row->height(), 30);
        // Back to the error: its own room again.
        content->setError(std::make_exception_ptr(NetworkFailure(QStringLiteral("no connection"))));
        QTRY_COMPARE(content->height(), errorHeight);
    }

    void optionCardLooks_data() {
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<bool>("hover");
        QTest::addColumn<bool>("emphasised");
        QTest::addColumn<double>("backgroundAlpha");
        QTest::addColumn<double>("borderAlpha");
        // 20 / 255 is the border's alpha as a byte turned into a fraction, about 0.08; the other
        // rows give theirs as fractions.
        QTest::newRow("plain") << true << false << false << false << 1.0 << 20 / 255.0;
        QTest::newRow("hovered") << true << false << true << true << 0.14 << 0.80;
        QTest::newRow("highlighted") << true << true << false << true << 0.08 << 0.45;
        // Hovering outweighs highlighting: the looks are those of the hovered row, 0.14 and 0.80,
        // and not 0.08 and 0.45.
        QTest::newRow("highlighted and hovered") << true << true << true << true << 0.14 << 0.80;
        QTest::newRow("no action ignores hover") << false << false << true << false << 1.0 << 20 / 255.0;
        // Emphasis needs an action as well as highlighting or hovering, so a card without one
        // keeps the plain looks in both of these rows.
        QTest::newRow("no action is never emphasised") << false << true << false << false << 1.0 << 20 / 255.0;
    }
    void optionCardLooks() {
        QFETCH(bool, withAction);
        QFETCH(bool, highlighted);
        QFETCH(bool, hover);
        QFETCH(bool, emphasised);
        QFETCH(double, backgroundAlpha);
        QFETCH(double, borderAlpha);
        int taps = 0;
        NextStepAction card(shellIcon(QStringLiteral("info")), QStringLiteral("Title"), QStringLiteral("Sub"), QString(),
                            withAction ? std::function<void()>([&] { ++taps; }) : std::function<void()>(), highlighted);
        card.resize(400, 80);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QEvent leave(QEvent::Leave);  // wherever the pointer was left by earlier tests
        QApplication::sendEvent(&card, &leave);
        if (hover) {
            // The event is sent straight to the card, so the result does not hang on where the
            // real pointer is.
            QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), card.mapToGlobal(QPointF(10, 10)));
            QApplication::sendEvent(&card, &enter);
        }
        QCOMPARE(card.emphasised(), emphasised);
        QCOMPARE(card.hovered(), hover && withAction);
        // Compared with a tolerance, because a colour stores its alpha in whole steps: 0.14 does
        // not come back exactly.
        QVERIFY(qAbs(card.targetBackground().alphaF() - backgroundAlpha) < 0.01);
        QVERIFY(qAbs(card.targetBorder().alphaF() - borderAlpha) < 0.01);
        QCOMPARE(card.hasChevron(), withAction);
        QCOMPARE(card.cursor().shape(), withAction ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // The same click runs on a card without an action, where it must neither count nor call
        // the empty function.
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(taps, withAction ? 1 : 0);
    }

    void optionCardNoteRow() {
        NextStepAction withNote(shellIcon(QStringLiteral("info")), QStringLiteral("T"), QStringLiteral("S"),
                                QStringLiteral("needs FFmpeg"), [] {});
        NextStepAction without(shellIcon(QStringLiteral("info")), QStringLiteral("T"), QStringLiteral("S"));
        // The cards are not shown in this test, so isVisible() would be false for both notes.
        // isVisibleTo() asks whether the label would appear if its card did.
        QVERIFY(withNote.findChild<QLabel*>(QStringLiteral("nextStepNote"))->isVisibleTo(&withNote));
        QCOMPARE(withNote.findChild<QLabel*>(QStringLiteral("nextStepNote"))->text(), QStringLiteral("needs FFmpeg"));
        // The note label exists without a note too and is merely hidden, so findChild still finds
        // it.
        QVERIFY(!without.findChild<QLabel*>(QStringLiteral("nextStepNote"))->isVisibleTo(&without));
    }

    // Enter and Return press the focused button once, in a page as in a dialog; never a disabled one.
    void returnPressesTheFocusedButton_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("expected");
        QTest::newRow("page, Return") << "page" << int(Qt::Key_Return) << true << 1;
        QTest::newRow("page, keypad Enter") << "page" << int(Qt::Key_Enter) << true << 1;
        QTest::newRow("page, disabled") << "page" << int(Qt::Key_Return) << false << 0;
        QTest::newRow("dialog, Return") << "dialog" << int(Qt::Key_Return) << true << 1;
        // The check box makes sure that the key works for other buttons than push buttons.
        QTest::newRow("check box, Return") << "checkbox" << int(Qt::Key_Return) << true << 1;
    }
    void returnPressesTheFocusedButton() {
        QFETCH(QString, where);
        QFETCH(int, key);
        QFETCH(bool, enabled);
        QFETCH(int, expected);
        // Called again for each row in the same process, so installing it repeatedly must not make
        // one key press count twice.
        installReturnKeyActivation();
        // A dialog handles Return by itself and may press a default button. The row with the
        // dialog shows that this does not add a second click or press the other button.
        std::unique_ptr<QWidget> window(where == QLatin1String("dialog") ? new QDialog : new QWidget);
        auto* layout = new QVBoxLayout(window.get());
        auto* other = new QPushButton(QStringLiteral("Other"), window.get());
        // The cast gives both branches of the conditional a common type, which a QCheckBox* and a
        // QPushButton* lack.
        QAbstractButton* button = where == QLatin1String("checkbox") ? static_cast<QAbstractButton*>(new QCheckBox(QStringLiteral("Box")))
                                                                      : new QPushButton(QStringLiteral("Go"));
        // The other button comes first in the window. Its spy must stay at 0, so the key has to go
        // to the focused button and not to the first one.
        layout->addWidget(other);
        layout->addWidget(button);
        button->setEnabled(enabled);
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QSignalSpy otherClicked(other, &QAbstractButton::clicked);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        button->setFocus();
        // A disabled button cannot take the focus, so in that row the key goes to the window,
        // where it must not reach the button either.
        QTest::keyClick(enabled ? static_cast<QWidget*>(button) : window.get(), Qt::Key(key));
        QCOMPARE(clicked.count(), expected);
        QCOMPARE(otherClicked.count(), 0);
    }

    void gradientButtonKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("Return") << int(Qt::Key_Return) << 1;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("Space") << int(Qt::Key_Space) << 1;
        // The letter makes sure that the button answers to its own keys and not to whatever key
        // arrives.
        QTest::newRow("a letter") << int(Qt::Key_A) << 0;
    }
    void gradientButtonKeys() {
        QFETCH(int, key);
        QFETCH(int, expected);
        int taps = 0;
        QWidget page;
        auto* layout = new QVBoxLayout(&page);
        auto* before = new QPushButton(QStringLiteral("Before"), &page);
        auto* button = new GradientActionButton(QStringLiteral("Continue"), QIcon(), [&taps] { ++taps; }, &page);
        layout->addWidget(before);
        layout->addWidget(button);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        before->setFocus();
        // Tab reaches it.
        QTest::keyClick(before, Qt::Key_Tab);
        // Tab stops at the button because it has an action; the end of the test takes the action
        // away and expects the stop to go with it.
        QVERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key(key));
        QCOMPARE(taps, expected);
        // Without an action it is not a stop of the Tab order.
        button->setAction({});
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    }

    void directionLabelFollowsTheReadingDirection() {
        QWidget page;
        auto* label = new DirectionLabel(&page);
        label->setText(QStringLiteral("/home/user/Clipvane"));
        QVERIFY(label->alignment() & Qt::AlignLeft);
        // The direction is set on the page and not on the label, so the label has to notice a
        // change that it inherits.
        page.setLayoutDirection(Qt::RightToLeft);
        QVERIFY(label->alignment() & Qt::AlignRight);
        // Without AlignAbsolute Qt mirrors left and right in a right-to-left widget, and a label
        // aligned right would be drawn at the left.
        QVERIFY(label->alignment() & Qt::AlignAbsolute);
        // Made outside the page, it lines up once it is inside it.
        auto* later = new DirectionLabel;
        later->setParent(&page);
        // No direction was set after the label joined the page, so the change of parent alone has
        // to line it up.
        QVERIFY(later->alignment() & Qt::AlignRight);
    }

    void gradientButtonWithoutActionIgnoresClicks() {
        int taps = 0;
        GradientActionButton button(QStringLiteral("Go"), QIcon());
        // The button is not shown, so no layout sizes it; its own hint gives the clicks a proper
        // rectangle to land in.
        button.resize(button.sizeHint());
        // Calling an empty std::function throws, so a button without an action has to check for
        // one before it calls.
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        QCOMPARE(taps, 0);
        button.setAction([&] { ++taps; });
        QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
        QCOMPARE(taps, 1);
    }

    // The state follows from two facts, whether a run is going and what list is known. A list with
    // entries means found, an empty one failed, and without a list a running check means probing
    // and a finished one failed.
    void encoderLine_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("hasList");
        QTest::addColumn<QList<VideoEncoder>>("list");
        QTest::addColumn<EncoderLineState>("state");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("trailing");
        const auto l10n = indonesian();
        QTest::newRow("first run in progress") << true << false << QList<VideoEncoder>{} << EncoderLineState::probing
                                               << l10n->checkingVideoEncoder() << "";
        QTest::newRow("only Media Foundation")
            << false << true << encoders({VideoEncoder::mediaFoundation}) << EncoderLineState::found
            << l10n->renderingExportUse(isolated(QStringLiteral("Media Foundation (Windows)"))) << "ready";
        // With several working encoders the line names the first of the list, so the order of the
        // list matters.
        QTest::newRow("NVENC and AMF name the first")
            << false << true << encoders({VideoEncoder::nvenc, VideoEncoder::amf}) << EncoderLineState::found
            << l10n->renderingExportUse(isolated(QStringLiteral("NVIDIA NVENC"))) << "ready";
        QTest::newRow("software x264") << false << true << encoders({VideoEncoder::x264}) << EncoderLineState::found
                                       << l10n->renderingExportUse(isolated(QStringLiteral("x264 (software)"))) << "ready";
        QTest::newRow("empty list") << false << true << QList<VideoEncoder>{} << EncoderLineState::failed
                                    << l10n->noWorkingH264() << "retry";
        QTest::newRow("failed run without list") << false << false << QList<VideoEncoder>{} << EncoderLineState::failed
                                                 << l10n->noWorkingH264() << "retry";
        // A new run does not take a known answer off the screen: while it goes on, the earlier
        // encoder is still shown as ready.
        QTest::newRow("new run keeps the earlier list")
            << true << true << encoders({VideoEncoder::qsv}) << EncoderLineState::found
            << l10n->renderingExportUse(isolated(QStringLiteral("Intel Quick Sync"))) << "ready";
        // An empty list is an answer too, so the line stays at failed with its retry button
        // instead of going back to probing.
        QTest::newRow("new run after an empty list") << true << true << QList<VideoEncoder>{} << EncoderLineState::failed
                                                     << l10n->noWorkingH264() << "retry";
    }
    void encoderLine() {
        QFETCH(bool, running);
        QFETCH(bool, hasList);
        QFETCH(QList<VideoEncoder>, list);
        QFETCH(EncoderLineState, state);
        QFETCH(QString, status);
        QFETCH(QString, trailing);
        // No list and an empty list are different things: nullopt means that none was ever
        // obtained, an empty one that nothing in it works.
        HardwareEncoderResult result{running, hasList ? std::optional(list) : std::nullopt};
        int retries = 0;
        FfmpegCapabilitiesView view(result, [&] { ++retries; });
        QCOMPARE(view.state(), state);
        QCOMPARE(view.statusText(), status);
        QCOMPARE(view.trailing(), trailing);
        // The retry button is touched in the rows that expect one; the other rows end with the
        // trailing text.
        if (trailing == QLatin1String("retry")) {
            QCOMPARE(view.retryButton()->text(), indonesian()->tryAgainLabel());
            view.retryButton()->click();
            QCOMPARE(retries, 1);
        }
    }

    void encoderLineFollowsANewResult() {
        int retries = 0;
        FfmpegCapabilitiesView view(HardwareEncoderResult{false, QList<VideoEncoder>{}}, [&] { ++retries; });
        // The click merely calls back. The test then plays the owner and hands in the new results,
        // a running check first and its outcome after it.
        view.retryButton()->click();
        QCOMPARE(retries, 1);
        // The running result carries no list, so the earlier empty list is given up and the line
        // goes from failed to probing.
        view.setResult(HardwareEncoderResult{true, std::nullopt});
        QCOMPARE(view.state(), EncoderLineState::probing);
        QCOMPARE(view.trailing(), QString());
        view.setResult(HardwareEncoderResult{false, encoders({VideoEncoder::nvenc})});
        QCOMPARE(view.trailing(), QStringLiteral("ready"));
    }

    // A multi-line field (a clip list, a prompt) shows the keyboard's place as a one-line field does:
    // the accent border while it has the focus, none without.
    void textAreaShowsItsFocus() {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* before = new QLineEdit(&window);
        auto* area = new QPlainTextEdit(&window);
        column->addWidget(before);
        column->addWidget(area);
        theme::applyDarkTheme(&window);
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Takes a new grab at each call, so a QTRY check that repeats it sees the border as soon
        // as it is painted.
        const auto accentPixels = [&] {
            const QImage shot = area->grab().toImage();
            int count = 0;
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    // Ranges and not one exact colour, so that blended pixels at the border's
                    // edges count too: strong red, little green and a middling blue.
                    if (c.red() > 200 && c.green() < 110 && c.blue() > 80 && c.blue() < 140) ++count;
                }
            }
            return count;
        };
        before->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(before->hasFocus());
        // The zero without focus shows that nothing else in the field has the accent colour, so
        // what is counted later must come from the focus.
        QCOMPARE(accentPixels(), 0);
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(area->hasFocus());
        // A frame one pixel wide has about 2 * (width + height) pixels. For a field of 280 by 150
        // more than 860 are needed, so a thin line or a single accented side is not enough.
        QTRY_VERIFY2(accentPixels() > 2 * (area->width() + area->height()), qPrintable(QString::number(accentPixels())));
    }

    // The chosen segment draws its label bold: it still fits inside the segment's padding, in any
    // language, and choosing another segment does not resize the row.
    void chosenSegmentFitsItsBoldLabel_data() {
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("English") << QStringList{QStringLiteral("Draft"), QStringLiteral("Standard"), QStringLiteral("High")};
        QTest::newRow("Arabic") << QStringList{QString::fromUtf8("مسودة"), QString::fromUtf8("قياسية"), QString::fromUtf8("عالية")};
    }
    void chosenSegmentFitsItsBoldLabel() {
        QFETCH(QStringList, labels);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* choice = new SegmentedChoice(&window);
        column->addWidget(choice, 0, Qt::AlignLeft);
        QList<SegmentedChoice::Segment> segments;
        // The segment's value is its index, so setValue(chosen) and buttons().at(chosen) below
        // speak of the same segment.
        for (int i = 0; i < labels.size(); ++i) segments.append({i, labels[i]});
        choice->setSegments(segments, 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Empty on the first pass, when there is no earlier width to compare with.
        std::optional<int> rowWidth;
        for (int chosen = 0; chosen < labels.size(); ++chosen) {
            choice->setValue(chosen);
            // The change of weight and the layout that follows are handled before the button is
            // measured.
            QCoreApplication::processEvents();
            QAbstractButton* button = choice->buttons().at(chosen);
            // The weight is set on a copy of the font, so the measure is that of the bold label
            // even where button->font() does not report the bold.
            QFont bold = button->font();
            bold.setWeight(QFont::DemiBold);
            // 12 px of padding at each end around the bold label.
            const int needed = QFontMetrics(bold).horizontalAdvance(button->text()) + 24;
            QVERIFY2(button->width() >= needed,
                     qPrintable(QStringLiteral("%1: %2 < %3").arg(button->text()).arg(button->width()).arg(needed)));
            // Compared with the width at the previous choice, so a row that grows or shrinks by a
            // single pixel between two choices fails.
            if (rowWidth) QCOMPARE(choice->width(), *rowWidth);
            rowWidth = choice->width();
        }
    }

    // The back arrow's head (its tallest column of ink) points the way the page reads from: left in
    // English, right in Arabic.
    void backArrowPointsWhereThePageReadsFrom_data() {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("English") << Qt::LeftToRight;
        QTest::newRow("Arabic") << Qt::RightToLeft;
    }
    void backArrowPointsWhereThePageReadsFrom() {
        QFETCH(Qt::LayoutDirection, direction);
        // A fixed image format with an alpha channel, so that the ink can be found by opacity
        // whatever colour the icon is drawn in.
        const QImage image = backArrowIcon(direction).pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
        int tallest = -1, tallestInk = 0, inkLeft = image.width(), inkRight = -1;
        for (int x = 0; x < image.width(); ++x) {
            int ink = 0;
            // Pixels that are more than half opaque count as ink; the faint edge left by smoothing
            // does not widen the shape.
            for (int y = 0; y < image.height(); ++y) ink += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
            if (ink > 0) inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
            // The strict comparison keeps the first of several equally tall columns.
            if (ink > tallestInk) tallest = x, tallestInk = ink;
        }
        // Without ink the bounds stay at the image's width and -1, so an empty icon fails here and
        // does not reach the comparison with the middle.
        QVERIFY(inkRight > inkLeft);
        const int middle = (inkLeft + inkRight) / 2;
        const QString where = QStringLiteral("head at %1, ink %2-%3").arg(tallest).arg(inkLeft).arg(inkRight);
        // With ink on columns 8 to 40 the middle is 24: a tallest column at 16 points left, one at
        // 32 points right.
        QVERIFY2(direction == Qt::LeftToRight ? tallest < middle : tallest > middle, qPrintable(where));
    }

    // A plain label stands at the page's reading side whatever its text's script: an English line or
    // a number on an Arabic page at the right (it sat at the left, away from the page's lines), an
    // Arabic one on an English page at the left, word-wrapped or not, also after the direction turns;
    // an alignment the owner chose stays.
    void plainLabelStandsAtThePagesReadingSide_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::LayoutDirection>("page");
        QTest::addColumn<bool>("wrapped");
        // In a turned row the window starts left to right and gets the page's direction after it
        // is shown, so the label must follow a change and not just read the direction when it is
        // made.
        QTest::addColumn<bool>("turned");
        QTest::addColumn<bool>("centred");
        QTest::addColumn<QString>("side");
        const QString arabic = QString::fromUtf8("مسودة عالية");
        QTest::newRow("number on an Arabic page") << QStringLiteral("1080×1920 • 9:16 • ±8 Mbps") << Qt::RightToLeft << false << false << false << "right";
        QTest::newRow("English wrapped on an Arabic page") << QStringLiteral("Everything at once") << Qt::RightToLeft << true << false << false << "right";
        QTest::newRow("Arabic on an English page") << arabic << Qt::LeftToRight << false << false << false << "left";
        QTest::newRow("Arabic wrapped on an English page") << arabic << Qt::LeftToRight << true << false << false << "left";
        QTest::newRow("English, page turned to Arabic") << QStringLiteral("Everything at once") << Qt::RightToLeft << false << true << false << "right";
        QTest::newRow("centred by its owner") << QStringLiteral("Everything") << Qt::RightToLeft << false << false << true << "centre";
    }
    void plainLabelStandsAtThePagesReadingSide() {
        QFETCH(QString, text);
        QFETCH(Qt::LayoutDirection, page);
        QFETCH(bool, wrapped);
        QFETCH(bool, turned);
        QFETCH(bool, centred);
        QFETCH(QString, side);
        QWidget window;
        paintWhiteOnBlack(window, turned ? Qt::LeftToRight : page);
        auto* column = new QVBoxLayout(&window);
        QLabel* label = plainLabel(text, &window);
        label->setWordWrap(wrapped);
        // Set after plainLabel() has chosen its own alignment, so this tests that the label leaves
        // the later choice alone.
        if (centred) label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        column->addWidget(label);
        // Much wider than the texts, so the side on which a label stands is plain to see.
        window.resize(600, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (turned) window.setLayoutDirection(page);
        QCoreApplication::processEvents();
        const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) > 128) left = std::min(left, x), right = std::max(right, x);
            }
        }
        // Holds when some ink was found; the starting bounds, the width and -1, fail it.
        QVERIFY(right > left);
        const QString where = QStringLiteral("ink %1-%2 of %3").arg(left).arg(right).arg(image.width());
        // In an image 600 wide the ink must reach column 588 or beyond and start after column 200.
        // The second condition rules out a text that touches both sides.
        if (side == QLatin1String("right")) QVERIFY2(image.width() - 1 - right < 12 && left > image.width() / 3, qPrintable(where));
        if (side == QLatin1String("left")) QVERIFY2(left < 12 && right < image.width() * 2 / 3, qPrintable(where));
        // The middle of the ink is compared with the middle of the image, within 12 px, so neither
        // reading side satisfies it.
        if (side == QLatin1String("centre")) QVERIFY2(std::abs((left + right) / 2 - image.width() / 2) < 12, qPrintable(where));
    }

    // A label's sentence reads in the page's direction whatever script it begins with: on an Arabic
    // page a line that starts with a Latin name ("H.264: …", a company's name) ends at the left, its
    // full stop the leftmost mark (it was drawn at the right, after the Arabic words, as in an English
    // line); an Arabic line on an English page ends at the right. Plain, rich and clamped labels, also
    // after the page turns; the text itself is unchanged.
    void labelSentenceEndsAtThePagesFarSide_data() {
        // The kind picks the widget and its settings: clamped builds a LineClampLabel, while
        // plain, wrapped and rich are variants of plainLabel().
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Qt::LayoutDirection>("page");
        QTest::addColumn<bool>("turned");
        QTest::addColumn<bool>("centred");
        const QString latinFirst = QString::fromUtf8("H.264: الأكثر توافقًا.");
        const QString arabicFirst = QString::fromUtf8("الأكثر توافقًا: H.264.");
        QTest::newRow("plain, Latin first, Arabic page") << "plain" << latinFirst << Qt::RightToLeft << false << false;
        QTest::newRow("wrapped, Latin first, Arabic page") << "wrapped" << QString::fromUtf8("H.264: الأكثر توافقًا مع معظم المحررات والمنصات.") << Qt::RightToLeft << false << false;
        QTest::newRow("wrapped, Arabic first, English page") << "wrapped" << QString::fromUtf8("الأكثر توافقًا مع معظم المحررات: H.264 and HEVC, the same everywhere.") << Qt::LeftToRight << false << false;
        QTest::newRow("plain, Arabic first, English page") << "plain" << arabicFirst << Qt::LeftToRight << false << false;
        QTest::newRow("plain, Arabic first, Arabic page") << "plain" << arabicFirst << Qt::RightToLeft << false << false;
        QTest::newRow("plain, page turned to Arabic") << "plain" << latinFirst << Qt::RightToLeft << true << false;
        QTest::newRow("centred, Latin first, Arabic page") << "plain" << latinFirst << Qt::RightToLeft << false << true;
        QTest::newRow("clamped, Latin first, Arabic page") << "clamped" << latinFirst << Qt::RightToLeft << false << false;
        QTest::newRow("rich, Latin first, Arabic page") << "rich" << QString::fromUtf8("<b>H.264</b>: الأكثر توافقًا.") << Qt::RightToLeft << false << false;
        QTest::newRow("rich, page turned to Arabic") << "rich" << QString::fromUtf8("<b>H.264</b>: الأكثر توافقًا.") << Qt::RightToLeft << true << false;
    }
    void labelSentenceEndsAtThePagesFarSide() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(Qt::LayoutDirection, page);
        QFETCH(bool, turned);
        QFETCH(bool, centred);
        QWidget window;
        paintWhiteOnBlack(window, turned ? Qt::LeftToRight : page);
        QFont font = window.font();
        // A fixed pixel size keeps the full stop under the limit of 6 px used below, independent
        // of the platform's default font size.
        font.setPixelSize(22);
        window.setFont(font);
        auto* column = new QVBoxLayout(&window);
        QLabel* label = kind == QLatin1String("clamped") ? new LineClampLabel(text, 2, &window) : plainLabel(text, &window);
        // The format is changed after the label has its text, so the label must work out the
        // sentence's direction for the new format as well.
        if (kind == QLatin1String("rich")) label->setTextFormat(Qt::RichText);
        if (kind == QLatin1String("wrapped")) label->setWordWrap(true);
        if (centred) label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        column->addWidget(label);
        // A wrapped label is narrow enough for two lines.
        window.resize(kind == QLatin1String("wrapped") ? 220 : 640, kind == QLatin1String("wrapped") ? 110 : 70);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (turned) window.setLayoutDirection(page);
        QCoreApplication::processEvents();
        // Whatever the label does to turn the sentence must not show in the text that it gives
        // back. A clamped label is asked for its full text, as it may be showing a shortened one.
        QCOMPARE(kind == QLatin1String("clamped") ? static_cast<LineClampLabel*>(label)->fullText() : label->text(), text);
        const QImage image = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The last line: a line's height above the lowest ink (a wrapped text stands on two lines).
        int inkTop = image.height(), inkBottom = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) > 100) inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
            }
        }
        const int lineHeight = QFontMetrics(label->font()).height();
        if (kind == QLatin1String("wrapped")) {
            // Makes sure that the wrapped text really takes two lines: with a line height of 26
            // the ink must span more than 39 rows. On one line the test would say nothing about
            // wrapping.
            QVERIFY2(inkBottom - inkTop > lineHeight * 3 / 2, qPrintable(QStringLiteral("ink on rows %1-%2, a line %3 high").arg(inkTop).arg(inkBottom).arg(lineHeight)));
        }
        // The ink of the last line in runs of columns; the full stop is the small run at one end.
        struct Run { int first, last, top, bottom; };
        QList<Run> runs;
        for (int x = 0; x < image.width(); ++x) {
            int top = image.height(), bottom = -1;
            // Starts four fifths of a line above the lowest ink, so that the line above stays out:
            // with a line height of 30 and the lowest ink on row 60, from row 36. The lower bound
            // of 0 keeps the row inside the image.
            for (int y = std::max(0, inkBottom - lineHeight * 4 / 5); y < image.height(); ++y) {
                if (qGray(image.pixel(x, y)) > 100) top = std::min(top, y), bottom = std::max(bottom, y);
            }
            // A column without ink is skipped, and that ends a run: the next inked column no
            // longer follows directly on the last one.
            if (bottom < 0) continue;
            if (!runs.isEmpty() && runs.last().last == x - 1) {
                Run& run = runs.last();
                // Joins a neighbouring column to the run and widens the run's rows, so a run
                // becomes the bounding box of one connected stretch of columns.
                run.last = x, run.top = std::min(run.top, top), run.bottom = std::max(run.bottom, bottom);
            } else {
                runs.append({x, x, top, bottom});
            }
        }
        // Checked before the first and last runs are read, since an empty list has neither. A
        // handful of runs also shows that a sentence was drawn; joined Arabic letters make fewer
        // runs than letters.
        QVERIFY2(runs.size() > 4, qPrintable(QStringLiteral("%1 runs of ink").arg(runs.size())));
        // Both sides must be small, because a letter such as an alef is as narrow as a full stop
        // but far taller.
        const auto small = [](const Run& run) { return run.last - run.first < 6 && run.bottom - run.top < 6; };
        // The runs are ordered from left to right, so the sentence ends at the first run on a
        // right-to-left page and at the last run on an English one.
        const Run end = page == Qt::RightToLeft ? runs.first() : runs.last();
        const Run start = page == Qt::RightToLeft ? runs.last() : runs.first();
        const QString where = QStringLiteral("mark at the far end: columns %1-%2, rows %3-%4; at the near end: columns %5-%6, rows %7-%8")
                                  .arg(end.first).arg(end.last).arg(end.top).arg(end.bottom)
                                  .arg(start.first).arg(start.last).arg(start.top).arg(start.bottom);
        QVERIFY2(small(end), qPrintable(where));
        // The near end must not be a small mark as well. A full stop drawn on the wrong side turns
        // up here.
        QVERIFY2(!small(start), qPrintable(where));
    }

    // A segmented row rounds its two outer ends and keeps the joins between segments square, in either
    // reading direction, also when the direction changes after the row was built (style sheet corners
    // are physical: mirrored, the first segment's rounding once sat inside the row).
    void segmentRowRoundsItsOuterEnds_data() {
        // The direction while the row is built and the one in which it is shown; where they
        // differ, the rounding has to move to the other ends.
        QTest::addColumn<Qt::LayoutDirection>("builtIn");
        QTest::addColumn<Qt::LayoutDirection>("shownIn");
        QTest::newRow("English") << Qt::LeftToRight << Qt::LeftToRight;
        QTest::newRow("Arabic") << Qt::RightToLeft << Qt::RightToLeft;
        QTest::newRow("turned to Arabic") << Qt::LeftToRight << Qt::RightToLeft;
        QTest::newRow("turned to English") << Qt::RightToLeft << Qt::LeftToRight;
    }
    void segmentRowRoundsItsOuterEnds() {
        QFETCH(Qt::LayoutDirection, builtIn);
        QFETCH(Qt::LayoutDirection, shownIn);
        QGuiApplication::setLayoutDirection(builtIn);
        // A failing check returns early, so the guard and not a last line puts the direction back;
        // otherwise the later tests would run right to left.
        const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
        // In the application's dark theme, on a black page.
        QWidget window;
        theme::applyDarkTheme(&window);
        window.setAutoFillBackground(true);
        QPalette black = window.palette();
        black.setColor(QPalette::Window, Qt::black);
        window.setPalette(black);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        auto* choice = new SegmentedChoice(&window);
        column->addWidget(choice);
        // The middle segment is the chosen one, so both outer ends are drawn in their unchosen
        // state.
        choice->setSegments({{0, QStringLiteral("Draft")}, {1, QStringLiteral("Standard")}, {2, QStringLiteral("High")}}, 1);
        QGuiApplication::setLayoutDirection(shownIn);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Neither the window nor the row was given a direction of its own, so both must have
        // followed the application's.
        QCOMPARE(choice->layoutDirection(), shownIn);
        QCoreApplication::processEvents();
        const QImage image = window.grab(choice->geometry()).toImage().convertToFormat(QImage::Format_RGB32);
        // A corner pixel of the row: dark where the corner is rounded away, the border's grey where it
        // is square.
        const auto inked = [&image](int x, int y) {
            const QColor c = image.pixelColor(x, y);
            return c.red() + c.green() + c.blue() > 100;
        };
        const int bottom = image.height() - 1;
        for (QAbstractButton* b : choice->buttons()) {
            // The grab starts at the row's corner and counts device pixels, so the button's place
            // is mapped to the row and scaled: at a ratio of 2, a button at 40 starts at column
            // 80.
            const QRect r(b->mapTo(choice, QPoint(0, 0)) * image.devicePixelRatio(), b->size() * image.devicePixelRatio());
            // An outer end is recognised by its place in the image and not by the segment's index,
            // which changes sides with the direction.
            const bool outerLeft = r.left() == 0;
            const bool outerRight = r.right() >= image.width() - 1;
            const QString where = QStringLiteral("%1 at %2-%3 of %4").arg(b->text()).arg(r.left()).arg(r.right()).arg(image.width());
            // A corner must be inked exactly when it is not an outer one. The middle segment needs
            // ink at its four corners; the leftmost needs dark corners on its left and square ones
            // on its right.
            QVERIFY2(inked(r.left(), 0) != outerLeft && inked(r.left(), bottom) != outerLeft, qPrintable(where + " (left)"));
            QVERIFY2(inked(r.right(), 0) != outerRight && inked(r.right(), bottom) != outerRight, qPrintable(where + " (right)"));
        }
        // The first segment stands at the reading direction's start.
        QCOMPARE(choice->buttons().first()->x() == 0, shownIn == Qt::LeftToRight);
    }

    // A chip's label keeps its padding at both ends in either reading direction (an Arabic label once
    // touched the chip's right end and lost its first letter there); the icon stands at the leading end.
    void tagChipPadsItsLabelInBothDirections_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<bool>("withIcon");
        QTest::newRow("English") << QStringLiteral("Draft") << false << false;
        QTest::newRow("Arabic") << QString::fromUtf8("مسودة") << true << false;
        QTest::newRow("Arabic with icon") << QString::fromUtf8("مسودة") << true << true;
        QTest::newRow("English with icon") << QStringLiteral("Local") << false << true;
    }
    void tagChipPadsItsLabelInBothDirections() {
        QFETCH(QString, label);
        QFETCH(bool, rightToLeft);
        QFETCH(bool, withIcon);
        // A blue icon and a red label can be told apart by colour alone, so their columns are
        // measured separately from one image.
        QPixmap blue(12, 12);
        blue.fill(QColor(0, 0, 255));
        // As in the application: the whole application reads right to left.
        QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        const auto restore = qScopeGuard([] { QGuiApplication::setLayoutDirection(Qt::LeftToRight); });
        // Shown and taken from the screen, as the application paints it (not through render()).
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette black = window.palette();
        black.setColor(QPalette::Window, Qt::black);
        window.setPalette(black);
        auto& chip = *new TagChip(label, QColor(255, 0, 0), withIcon ? QIcon(blue) : QIcon(), &window);
        QCOMPARE(chip.layoutDirection(), rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        // The chip gets exactly the size it asks for. Spare width would hide a hint that is too
        // small for the label and its padding.
        chip.resize(chip.sizeHint());
        // The window is exactly as large as the chip, so a column of the grabbed window is a
        // column of the chip.
        window.resize(chip.size());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage image = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        // The distances to the edges mean something when the image covers the chip and nothing
        // more, so its size is checked first, in device pixels.
        QCOMPARE(image.size(), chip.size() * window.devicePixelRatio());
        // The columns of the label's ink (bright red; the chip's own fill is a dim red) and of the icon.
        int textLeft = image.width(), textRight = -1, iconLeft = image.width(), iconRight = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The limit on blue keeps the icon out of the label's columns, and the limit on
                // red keeps the chip's fill out.
                if (c.red() > 120 && c.blue() < 60) {
                    textLeft = std::min(textLeft, x);
                    textRight = std::max(textRight, x);
                }
                if (c.blue() > 150) {
                    iconLeft = std::min(iconLeft, x);
                    iconRight = std::max(iconRight, x);
                }
            }
        }
        // A label that was not drawn leaves textRight at -1 and stops here.
        QVERIFY(textRight >= 0);
        const QString where = QStringLiteral("label %1-%2, icon %3-%4 of %5")
                                  .arg(textLeft).arg(textRight).arg(iconLeft).arg(iconRight).arg(image.width());
        // The last column is width - 1: in an image 60 wide, ink on columns 8 to 51 leaves 8 free
        // at the left and 59 - 51 = 8 at the right.
        QVERIFY2(textLeft >= 6 && image.width() - 1 - textRight >= 6, qPrintable(where));
        if (withIcon) {
            // Needed before the comparison below. Without any blue found the icon's bounds keep
            // their starting values, the width and -1, and would satisfy the condition in either
            // direction.
            QVERIFY(iconRight >= 0);
            // Leading: left of the label in English, right of it in Arabic.
            QVERIFY2(rightToLeft ? iconLeft > textRight : iconRight < textLeft, qPrintable(where));
        }
    }

    // A chip paints its label itself; assistive technology reads it as the chip's name, also after
    // the label changes.
    void tagChipNamesItsLabelToAssistiveTechnology() {
        QWidget window;
        auto* chip = new TagChip(QStringLiteral("Ctrl+L"), QColor(255, 0, 0), QIcon(), &window);
        // Qt keeps and owns this interface, so the test does not delete it. It is fetched once and
        // read twice.
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(chip);
        QVERIFY(read != nullptr);
        QCOMPARE(read->text(QAccessible::Name), QStringLiteral("Ctrl+L"));
        chip->setLabel(QString::fromUtf8("مسودة"));
        // The same interface must give the new label, so the name has to be taken from the chip
        // when it is asked for, or be updated by setLabel().
        QCOMPARE(read->text(QAccessible::Name), QString::fromUtf8("مسودة"));
    }
};

// The moc include stays below the class, since the generated code needs the full declaration from
// this .cpp file.
CUTLOOM_TEST_MAIN(SharedControlsTest)
#include "tst_shared_controls.moc"
