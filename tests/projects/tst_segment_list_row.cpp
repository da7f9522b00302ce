// The segment list row and the in/out mark button: the kind button's text and its switch, edits
// of the start or end that touch nothing else, the issue lines, the selected look, the menu and
// play actions, the drag handle, and keyboard reach.

#include "app/core/timecode.h"
#include "app/l10n/localizations.h"
#include "app/projects/in_out_mark_button.h"
#include "app/projects/segment_list_row.h"
#include "app/ui/button_keys.h"
#include "app/ui/shared_cards.h"
#include "app/ui/theme.h"
#include "app/ui/timecode_field.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// Checks the segment row and the mark button as widgets in a host, with a recorder in place of
// their owner. A test builds a row from an input and the recorder's actions, shows the host, then
// sends mouse or key events and compares what was recorded. Edits arrive as whole segments in one
// list and plain actions as names in another, so a test can also prove that the other kind did not
// happen. Looks are checked by grabbing the widgets and reading pixels. The sample segments carry
// unusual crop values and a set multicam flag, so an edit that drops a field breaks equality.
ReelSegment segment(SegmentType type, qint64 start, qint64 end, const QString& label = QString()) {
    return ReelSegment{.id = QStringLiteral("s-%1").arg(start), .assetId = QStringLiteral("a1"), .type = type,
                       .startMs = start, .endMs = end, .label = label, .cropX = 0.25, .cropY = 0.75,
                       .multicam = true};
}

// A page-like host: a scope with the language, the dark theme, a black background around the rows.
struct Host : ViewHost {
    explicit Host(const QString& locale = QStringLiteral("en")) : ViewHost(locale, 460, true) {}
};

// Every ReelSegment the change action received.
struct Recorder {
    // Kept apart from the names in calls, so a test can require an edit without a selection, or an
    // action without an edit.
    QList<ReelSegment> changes;
    QStringList calls;
    // The callbacks capture this, so the recorder must stay at the same address for as long as a
    // row may call them.
    SegmentListRowActions actions() {
        return SegmentListRowActions{
            .select = [this] { calls << "select"; },
            .play = [this] { calls << "play"; },
            .setStartFromPlayer = [this] { calls << "setStart"; },
            .setEndFromPlayer = [this] { calls << "setEnd"; },
            .duplicate = [this] { calls << "duplicate"; },
            .remove = [this] { calls << "delete"; },
            .change = [this](const ReelSegment& s) { changes << s; },
        };
    }
};

// Replaces the text through key events, as a user would: the old content is selected and erased,
// the new text typed, and Return commits it. Setting the text directly would skip that editing
// path.
void typeAndEnter(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// The colour at a point inside the card, away from its border and its contents.
QColor cardFill(SegmentListRow* row) {
    // Grabs the row alone, without what lies behind it. Widget coordinates are used directly as
    // image pixels, which holds at a device pixel ratio of 1.
    const QImage image = row->grab().toImage();
    return image.pixelColor(row->width() - 3, row->height() / 2);
}
}  // namespace

class TestSegmentListRow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all tests. Qt buttons normally react to Space, and the tests that press
    // Return on a button rely on this.
    void initTestCase() { installReturnKeyActivation(); }

    void kindText_data() {
        QTest::addColumn<int>("type");  // SegmentType
        QTest::addColumn<int>("clipNumber");  // -1: none
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("hook has no number") << int(SegmentType::hook) << -1 << "HOOK" << QColor(0xFF, 0xB0, 0x20);
        // The input's index is 1 in each of these rows, so "CLIP 2" here and "CLIP 1" below show
        // that the number comes from clipNumber and not from the position in the list.
        QTest::newRow("second clip after a hook") << int(SegmentType::clip) << 2 << "CLIP 2" << QColor(0x3D, 0xA5, 0xF4);
        QTest::newRow("first clip") << int(SegmentType::clip) << 1 << "CLIP 1" << QColor(0x3D, 0xA5, 0xF4);
    }
    void kindText() {
        QFETCH(int, type);
        QFETCH(int, clipNumber);
        QFETCH(QString, expected);
        QFETCH(QColor, colour);
        Host host;
        Recorder rec;
        SegmentListRowInput input{.index = 1, .segment = segment(SegmentType(type), 1000, 6000)};
        // For -1 the optional stays empty, which is how a hook is passed without a number.
        if (clipNumber >= 0) input.clipNumber = clipNumber;
        auto* row = host.add(new SegmentListRow(input, rec.actions()));
        QVERIFY(host.show());
        QCOMPARE(row->kindButton()->text(), expected);
        // Either the requested font or the one actually resolved may report bold, since the two
        // can differ with the fonts installed.
        QVERIFY(row->kindButton()->font().bold() || row->kindButton()->fontInfo().bold());
        // The text is painted in the kind colour: some pixel of the button carries it.
        const QImage face = row->kindButton()->grab().toImage();
        // One matching pixel is enough, and the scan stops there. Smoothed glyph edges blend with
        // the background, so each channel may be off by up to 11.
        bool found = false;
        for (int y = 0; y < face.height() && !found; ++y)
            for (int x = 0; x < face.width() && !found; ++x) {
                const QColor c = face.pixelColor(x, y);
                found = qAbs(c.red() - colour.red()) < 12 && qAbs(c.green() - colour.green()) < 12 &&
                        qAbs(c.blue() - colour.blue()) < 12;
            }
        QVERIFY2(found, qPrintable(expected));
        QCOMPARE(row->kindButton()->toolTip(), AppLocalizations::of(row)->clickSwitchHookClip());
    }

    void kindButtonSwitchesType_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("hook to clip") << int(SegmentType::hook) << int(SegmentType::clip);
        QTest::newRow("clip to hook") << int(SegmentType::clip) << int(SegmentType::hook);
    }
    void kindButtonSwitchesType() {
        QFETCH(int, from);
        QFETCH(int, to);
        Host host;
        Recorder rec;
        const ReelSegment original = segment(SegmentType(from), 2000, 9000, "Intro");
        auto* row = host.add(new SegmentListRow({.segment = original, .clipNumber = 1}, rec.actions()));
        QVERIFY(host.show());
        QTest::mouseClick(row->kindButton(), Qt::LeftButton);
        QCOMPARE(rec.changes.size(), 1);
        // The expected segment is a copy of the original with only its type replaced, so the
        // comparison also covers the id, times, label, crop and multicam flag.
        ReelSegment expected = original;
        expected.type = SegmentType(to);
        QCOMPARE(rec.changes.first(), expected);
        QVERIFY(rec.calls.isEmpty());  // the button does not also select the row
    }

    void fieldEditChangesOnlyThatEnd_data() {
        QTest::addColumn<bool>("start");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("expectedMs");
        // 3 seconds and 500 milliseconds make 3500, which still lies before the end at 9000.
        QTest::newRow("start") << true << "00:03.500" << qint64(3500);
        // Minutes without a leading zero and without a fraction are accepted: 1 × 60000 + 5 × 1000
        // = 65000.
        QTest::newRow("end") << false << "1:05" << qint64(65000);
    }
    void fieldEditChangesOnlyThatEnd() {
        QFETCH(bool, start);
        QFETCH(QString, typed);
        QFETCH(qint64, expectedMs);
        Host host;
        Recorder rec;
        const ReelSegment original = segment(SegmentType::clip, 2000, 9000, "Middle part");
        auto* row = host.add(new SegmentListRow({.segment = original, .clipNumber = 1}, rec.actions()));
        QVERIFY(host.show());
        TimecodeField* field = start ? row->startField() : row->endField();
        // Read before typing, to prove that the chosen field really shows the end of the segment
        // this data row is about to edit.
        QCOMPARE(field->field()->text(), formatTimeLabel(start ? 2000 : 9000));
        typeAndEnter(field->field(), typed);
        // Committing with Return must report the edit once, not a second time for the same text.
        QCOMPARE(rec.changes.size(), 1);
        ReelSegment expected = original;
        (start ? expected.startMs : expected.endMs) = expectedMs;
        QCOMPARE(rec.changes.first(), expected);  // id, source, type, label, crop and "mc" flag kept
    }

    void unchangedOrInvalidTimeSendsNothing() {
        Host host;
        Recorder rec;
        auto* row = host.add(new SegmentListRow({.segment = segment(SegmentType::clip, 2000, 9000)}, rec.actions()));
        QVERIFY(host.show());
        // "2" is read as two seconds, which is the 2000 ms the segment already has, so no change
        // may be reported although the text differs.
        typeAndEnter(row->startField()->field(), "2");  // the same time, written otherwise
        // 99 is not a valid number of seconds. The field keeps an error text and the segment's end
        // is left alone.
        typeAndEnter(row->endField()->field(), "12:99");
        QVERIFY(rec.changes.isEmpty());
        QVERIFY(!row->endField()->errorText().isEmpty());
    }

    void summaryLine_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("source");  // empty: none
        QTest::addColumn<QString>("expected");
        QTest::newRow("length only") << "" << "" << "00:07.250";
        QTest::newRow("source and label") << "Punchline" << "[2] Podcast" << "00:07.250 • [2] Podcast • Punchline";
        QTest::newRow("label without source") << "Punchline" << "" << "00:07.250 • Punchline";
    }
    void summaryLine() {
        QFETCH(QString, label);
        QFETCH(QString, source);
        QFETCH(QString, expected);
        Host host;
        Recorder rec;
        // The length shown is end minus start: 8250 - 1000 = 7250 ms, written as 00:07.250.
        SegmentListRowInput input{.segment = segment(SegmentType::clip, 1000, 8250, label), .clipNumber = 1};
        // An empty source leaves the optional unset, and the summary must then drop that part
        // together with its separator.
        if (!source.isEmpty()) input.sourceLabel = source;
        auto* row = host.add(new SegmentListRow(input, rec.actions()));
        QVERIFY(host.show());
        QCOMPARE(row->summaryLabel()->text(), expected);
    }

    void longSummaryIsCut() {
        Host host;
        Recorder rec;
        // Far wider than the host, so the row has to shorten the text or grow beyond its parent.
        const QString longLabel(200, QLatin1Char('w'));
        auto* row = host.add(new SegmentListRow({.segment = segment(SegmentType::clip, 0, 5000, longLabel),
                                                 .clipNumber = 1},
                                                rec.actions()));
        QVERIFY(host.show());
        QVERIFY(row->width() <= host.root.width());
        // shownText is the text as painted after cutting, whereas the tests above read the full
        // summary through text.
        QVERIFY(row->summaryLabel()->shownText().endsWith(QStringLiteral("…")));
        // The cut has to leave room for the play button; a label running under it would fail here.
        QVERIFY(row->summaryLabel()->geometry().right() < row->playButton()->geometry().left());
    }

    void issueLines() {
        Host host;
        Recorder rec;
        // The ids match the segment built below, because the helper derives "s-1000" from its
        // start of 1000.
        const QList<ClipIssue> issues{{IssueLevel::error, "Clip 1: the start must be before the end", "s-1000"},
                                      {IssueLevel::warning, "Segments Clip 1 and Clip 2 overlap", "s-1000"}};
        auto* row = host.add(new SegmentListRow({.segment = segment(SegmentType::clip, 1000, 500), .clipNumber = 1,
                                                 .issues = issues},
                                                rec.actions()));
        QVERIFY(host.show());
        QCOMPARE(row->issueLabels().size(), 2);
        // Listed in the order of the issues: the error comes first in the theme's error colour,
        // then the warning in amber.
        const QList<QColor> colours{theme::error, QColor(0xFF, 0x9F, 0x0A)};
        for (int i = 0; i < 2; ++i) {
            QLabel* line = row->issueLabels().at(i);
            QCOMPARE(line->text(), issues.at(i).message);
            QVERIFY(line->isVisible());
            QCOMPARE(line->fontInfo().pixelSize(), 12);
            QCOMPARE(line->palette().color(QPalette::WindowText), colours.at(i));
            // Indented under the summary, below the time fields.
            QVERIFY(line->geometry().left() >= row->kindButton()->geometry().left());
            // Compared with the bottom of the start field, so a long message cannot share a line
            // with the time fields.
            QVERIFY(line->geometry().top() > row->startField()->geometry().bottom());
        }
        // Fixed issues disappear when the owner rebuilds the row.
        SegmentListRowInput fixed = row->input();
        // Starts from the row's current input, so clearing the issues is the only difference the
        // row sees.
        fixed.issues.clear();
        row->setInput(fixed);
        QVERIFY(row->issueLabels().isEmpty());
        // No event loop runs between setInput and this search, so labels that were only scheduled
        // for deletion while still children of the row would be found.
        QVERIFY(row->findChildren<QLabel*>("segmentError").isEmpty());
    }

    void selectedLook_data() {
        QTest::addColumn<int>("type");
        QTest::newRow("hook") << int(SegmentType::hook);
        QTest::newRow("clip") << int(SegmentType::clip);
    }
    void selectedLook() {
        QFETCH(int, type);
        Host host;
        Recorder rec;
        // Both rows show the same segment, so any difference in colour comes from the selected
        // flag alone.
        const ReelSegment s = segment(SegmentType(type), 0, 4000);
        auto* plain = host.add(new SegmentListRow({.segment = s, .clipNumber = 1}, rec.actions()));
        auto* selected = host.add(new SegmentListRow({.segment = s, .clipNumber = 1, .selected = true}, rec.actions()));
        QVERIFY(host.show());
        // Showing the host may give a control the focus, and its ring would change the border
        // pixels read below.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();  // no focus ring in the probes
        const QColor kind = type == int(SegmentType::hook) ? theme::amber : theme::blue;
        // Unselected: the surface colour, opaque.
        QCOMPARE(cardFill(plain), theme::surfaceHigh);
        // Selected: the kind colour at 12 % over what lies under the row (black here).
        QImage shot = host.root.grab().toImage();
        // The tint is translucent, so it is read from a grab of the whole host, where the black
        // background lies under the row; a grab of the row alone would lack it.
        const QPoint inside = selected->mapTo(&host.root, QPoint(selected->width() - 3, selected->height() / 2));
        const QColor tint = shot.pixelColor(inside);
        // Over black, each channel is just 12 % of the kind colour: 255 gives 30.6, rounded to 31,
        // and 29 to 33 pass.
        QVERIFY2(qAbs(tint.red() - qRound(kind.red() * 0.12)) <= 2 && qAbs(tint.green() - qRound(kind.green() * 0.12)) <= 2 &&
                     qAbs(tint.blue() - qRound(kind.blue() * 0.12)) <= 2,
                 qPrintable(tint.name()));
        // A 1-pixel border in the kind colour on the selected row only.
        const QPoint edge = selected->mapTo(&host.root, QPoint(0, selected->height() / 2));
        const QColor border = shot.pixelColor(edge);
        // A loose test, since the border pixel may be blended: red must exceed half of the kind's
        // red, and blue may differ by less than 127.5.
        QVERIFY2(border.red() > 0.5 * kind.red() && qAbs(border.blue() - kind.blue()) < 0.5 * 255, qPrintable(border.name()));
        const QPoint plainEdge = plain->mapTo(&host.root, QPoint(0, plain->height() / 2));
        const QColor plainBorder = shot.pixelColor(plainEdge);
        // The hook colour would show in red and the clip colour in blue, so neither channel may be
        // brighter than the plain surface.
        QVERIFY2(plainBorder.red() <= theme::surfaceHigh.red() && plainBorder.blue() <= theme::surfaceHigh.blue(),
                 qPrintable(plainBorder.name()));
        // Selecting later reaches the selected look once the change has animated.
        plain->setInput({.segment = s, .clipNumber = 1, .selected = true});
        // Grabs again on each try until the animation ends. The target is the tint measured on the
        // row that was selected from the start, so both ways of getting selected must end in the
        // same colour.
        QTRY_COMPARE(host.root.grab().toImage().pixelColor(plain->mapTo(&host.root, QPoint(plain->width() - 3,
                                                                                           plain->height() / 2))),
                     tint);
    }

    void actionsReachTheirCallbacks_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("expected");
        QTest::newRow("play") << "play" << "play";
        QTest::newRow("set start") << "setStart" << "setStart";
        QTest::newRow("set end") << "setEnd" << "setEnd";
        // "dup" and "del" are the data values of the menu entries, while the expected names are
        // those the recorder writes.
        QTest::newRow("menu dup") << "dup" << "duplicate";
        QTest::newRow("menu del") << "del" << "delete";
        QTest::newRow("tap on the card") << "card" << "select";
    }
    void actionsReachTheirCallbacks() {
        QFETCH(QString, control);
        QFETCH(QString, expected);
        Host host;
        Recorder rec;
        auto* row = host.add(new SegmentListRow({.segment = segment(SegmentType::clip, 0, 4000), .clipNumber = 1},
                                                rec.actions()));
        QVERIFY(host.show());
        // The card is clicked 4 pixels inside its top right corner, clear of the controls, so the
        // click reaches the row itself.
        if (control == "play") QTest::mouseClick(row->playButton(), Qt::LeftButton);
        else if (control == "setStart") QTest::mouseClick(row->setStartButton(), Qt::LeftButton);
        else if (control == "setEnd") QTest::mouseClick(row->setEndButton(), Qt::LeftButton);
        else if (control == "card") QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 4, 4));
        else {
            QAction* entry = nullptr;
            // The entry is looked up by its data and not by its text, which changes with the
            // language.
            for (QAction* a : row->menu()->actions())
                if (a->data().toString() == control) entry = a;
            QVERIFY(entry != nullptr);
            // Triggered directly, without opening the menu as a popup.
            entry->trigger();
        }
        // The exact list also proves that a press on one of the buttons does not select the row as
        // well.
        QCOMPARE(rec.calls, QStringList{expected});
        QVERIFY(rec.changes.isEmpty());
    }

    void menuEntriesAndTooltips() {
        Host host;
        Recorder rec;
        auto* row = host.add(new SegmentListRow({.segment = segment(SegmentType::clip, 0, 4000), .clipNumber = 1},
                                                rec.actions()));
        QVERIFY(host.show());
        // The order is fixed: the check after the language change reads the first entry as the
        // duplicate action.
        QCOMPARE(row->menu()->actions().size(), 2);
        QCOMPARE(row->menu()->actions().at(0)->text(), QStringLiteral("Duplicate"));
        QCOMPARE(row->menu()->actions().at(1)->text(), QStringLiteral("Delete"));
        QCOMPARE(row->playButton()->toolTip(), QStringLiteral("Play segment"));
        QCOMPARE(row->setStartButton()->toolTip(), QStringLiteral("Start = playhead position"));
        QCOMPARE(row->setEndButton()->toolTip(), QStringLiteral("End = playhead position"));
        QCOMPARE(row->menuButton()->menu(), row->menu());
        // A language change re-reads the texts.
        auto* scope = LocalizationScope::find(&host.root);
        scope->setLocale(AppLocale{QStringLiteral("id"), QString(), QString()});
        // Only the tooltip is waited for. The menu text is then read once, so both must be
        // refreshed in the same update.
        QTRY_COMPARE(row->playButton()->toolTip(), lookupAppLocalizations("id")->playSegment());
        QCOMPARE(row->menu()->actions().at(0)->text(), lookupAppLocalizations("id")->duplicateAction());
    }

    void dragHandleReportsIndex() {
        Host host;
        Recorder rec;
        // Index 3 and clip number 2 differ on purpose, so the signal cannot pass by reporting the
        // clip number.
        auto* row = host.add(new SegmentListRow({.index = 3, .segment = segment(SegmentType::clip, 0, 4000),
                                                 .clipNumber = 2},
                                                rec.actions()));
        QVERIFY(host.show());
        QSignalSpy started(row, &SegmentListRow::dragStarted);
        QWidget* handle = row->dragHandle();
        const QPoint from = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, from);
        // Built by hand so that it carries the left button as held, which is what separates a drag
        // from a hover. Its 30 pixels exceed Qt's default drag distance of 10.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(0, 30)), handle->mapToGlobal(QPointF(from + QPoint(0, 30))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, from + QPoint(0, 30));
        // The whole press, move and release must announce one drag, not one for each event.
        QCOMPARE(started.count(), 1);
        QCOMPARE(started.first().first().toInt(), 3);
        QVERIFY(rec.calls.isEmpty());  // a pull on the handle is no tap on the card
    }

    void keyboardReachesControls_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("enter") << int(Qt::Key_Return);
        QTest::newRow("space") << int(Qt::Key_Space);
    }
    void keyboardReachesControls() {
        QFETCH(int, key);
        Host host;
        Recorder rec;
        auto* row = host.add(new SegmentListRow({.segment = segment(SegmentType::clip, 0, 4000), .clipNumber = 1},
                                                rec.actions()));
        QVERIFY(host.show());
        host.root.activateWindow();
        row->setFocus();
        // Focus arrives only once the window is active, so it is waited for; a key sent earlier
        // would not test the focused row.
        QTRY_VERIFY(row->hasFocus());
        QTest::keyClick(row, Qt::Key(key));
        QCOMPARE(rec.calls, QStringList{"select"});
        // Tab walks through the row's buttons in order; the key presses the focused one.
        QList<QWidget*> reached;
        // Each Tab goes to whichever widget has the focus at that moment. Twelve steps are more
        // than the six controls looked for, which leaves room for other stops in between.
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget();
        }
        QVERIFY(reached.contains(row->kindButton()));
        QVERIFY(reached.contains(row->playButton()));
        QVERIFY(reached.contains(row->menuButton()));
        QVERIFY(reached.contains(row->setStartButton()));
        QVERIFY(reached.contains(row->setEndButton()));
        QVERIFY(reached.contains(row->startField()->field()));
        // This needs the contains checks above: for a missing kind button indexOf returns -1,
        // which would pass as smaller.
        QVERIFY(reached.indexOf(row->kindButton()) < reached.indexOf(row->playButton()));
        row->playButton()->setFocus();
        QTest::keyClick(row->playButton(), Qt::Key(key));
        // The first "select" is still in the list, so the button press must have added "play" and
        // nothing else.
        QCOMPARE(rec.calls, (QStringList{"select", "play"}));
        row->kindButton()->setFocus();
        QTest::keyClick(row->kindButton(), Qt::Key(key));
        // The kind button reports an edited segment, so its press shows up in changes and not in
        // calls.
        QCOMPARE(rec.changes.size(), 1);
    }

    // ---- InOutMarkButton ----

    void markButton_data() {
        QTest::addColumn<qint64>("mark");  // -1: none
        QTest::addColumn<QString>("text");
        QTest::newRow("no mark") << qint64(-1) << "In";
        // 65250 ms is one minute, five seconds and 250 ms, hence 01:05.250 after the label.
        QTest::newRow("mark set") << qint64(65250) << "In 01:05.250";
    }
    void markButton() {
        QFETCH(qint64, mark);
        QFETCH(QString, text);
        Host host;
        int presses = 0;
        const QColor green(0x34, 0xC7, 0x59);
        auto* button = host.add(new InOutMarkButton("In", QLatin1Char('I'),
                                                    mark < 0 ? std::nullopt : std::optional<qint64>(mark), green,
                                                    [&] { ++presses; }));
        QVERIFY(host.show());
        QCOMPARE(button->text(), text);
        QCOMPARE(button->toolTip(), AppLocalizations::of(button)->markCurrentPosition("In", "I"));
        button->clearFocus();  // the focus mark would cover the border
        // While a mark is set, border and text take the colour: the corner of the border shows it.
        const QImage face = button->grab().toImage();
        // The middle of the left edge lies on the border. A distance below 30 in each channel
        // still counts as green, which allows for blending.
        const QColor edge = face.pixelColor(0, face.height() / 2);
        const bool coloured = qAbs(edge.red() - green.red()) < 30 && qAbs(edge.green() - green.green()) < 30 &&
                              qAbs(edge.blue() - green.blue()) < 30;
        // Works in both directions: the border must be green with a mark and must not be green
        // without one.
        QCOMPARE(coloured, mark >= 0);
        QCOMPARE(button->palette().color(QPalette::ButtonText) == green, mark >= 0);
        QTest::mouseClick(button, Qt::LeftButton);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        // One press comes from the mouse and one from Return, which depends on the activation
        // installed in initTestCase.
        QCOMPARE(presses, 2);
        // Clearing the mark brings back the bare label.
        button->setMark(std::nullopt);
        QCOMPARE(button->text(), QStringLiteral("In"));
    }

    void screenshots_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    // Renders the rows and mark buttons together in a left-to-right and a right-to-left language.
    // It compares no pixels: without a folder in the environment it only proves that the page can
    // be shown and grabbed.
    void screenshots() {
        QFETCH(QString, locale);
        Host host(locale);
        Recorder rec;
        host.add(new SegmentListRow({.index = 0, .segment = segment(SegmentType::hook, 5000, 10000, "Did you know?"),
                                     .sourceLabel = "[1] Interview", .selected = true},
                                    rec.actions()));
        host.add(new SegmentListRow({.index = 1, .segment = segment(SegmentType::clip, 20000, 30500, "The story"),
                                     .clipNumber = 1, .sourceLabel = "[2] Podcast episode twelve"},
                                    rec.actions()));
        // The end at 39000 lies before the start at 40000, to go with the error line. The issues
        // are handed in ready-made, and their number makes this the tallest row.
        host.add(new SegmentListRow({.index = 2, .segment = segment(SegmentType::clip, 40000, 39000),
                                     .clipNumber = 2,
                                     .issues = {{IssueLevel::error, "Clip 2: the start must be before the end", "s"},
                                                {IssueLevel::warning, "Segments Clip 1 and Clip 2 overlap", "s"}}},
                                    rec.actions()));
        auto* marks = new QWidget;
        auto* line = new QHBoxLayout(marks);
        // The action is left empty because these buttons are only drawn, not pressed.
        line->addWidget(new InOutMarkButton("In", 'I', 65250, QColor(0x34, 0xC7, 0x59), {}));
        line->addWidget(new InOutMarkButton("Out", 'O', std::nullopt, theme::error, {}));
        // The stretch takes up the spare width, so the two buttons stay together at the leading
        // side.
        line->addStretch(1);
        host.add(marks);
        QVERIFY(host.show());
        const QImage image = host.root.grab().toImage();
        QVERIFY(!image.isNull());
        const QString folder = qEnvironmentVariable("CUTLOOM_SCREENSHOTS");
        // Saving does not create directories, so the folder must already exist or the test fails.
        // The language in the name keeps the two pictures apart.
        if (!folder.isEmpty()) QVERIFY(image.save(QDir(folder).filePath("segrows_rows_" + locale + ".png")));
    }
};

CUTLOOM_TEST_MAIN(TestSegmentListRow)
#include "tst_segment_list_row.moc"
