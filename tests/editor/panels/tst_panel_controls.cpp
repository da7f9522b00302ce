// The row kit: the slider row's value text (two decimals, or the format's text), a value outside
// the range drawn at the end while every report stays inside, snapping with divisions and a host's
// setValue that reports nothing; the grids' cell widths and rows, mirrored in right-to-left, and the
// tile grid's column count; the drop-down with and without its label column and its none entry; the
// toggle row's switch against a tap elsewhere on the row and without a callback; the header without
// a subtitle; the wrapped action buttons with a disabled one.

#include "app/editor/panels/panel_controls.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/ui/line_clamp_label.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// A cell whose height follows its width (half of it), as a library tile's does.
class HalfHeightCell : public QWidget {
public:
    HalfHeightCell() {
        // QWidget hands its size policy out by value, so the height-for-width flag is set on a
        // local copy and takes effect only through setSizePolicy.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Integer half of the offered width: a grid that gives this cell 100 px gets 50 back, the row
    // height presetGridCellsAndRows expects.
    int heightForWidth(int width) const override { return width / 2; }
    QSize sizeHint() const override { return QSize(80, 40); }
};

// Pins only the height and leaves the width free, so the width a test reads back is the one the
// grid chose. The cell has no parent when it is returned.
QWidget* fixedCell(int height) {
    auto* cell = new QWidget;
    cell->setFixedHeight(height);
    return cell;
}

// Shows `grid` as a window `width` wide (as high as it asks for that width) and lays it out.
bool layOut(QWidget* grid, int width) {
    // The height is asked for at the target width first, because rows and columns depend on it; a
    // height kept from an earlier width would not match the new flow.
    grid->resize(width, grid->heightForWidth(width));
    // Tests call this again with another width on the same grid, so showing and waiting happen
    // only the first time. A window that is not exposed in time gives false, which the callers'
    // QVERIFY turns into a failure.
    if (!grid->isVisible()) {
        grid->show();
        if (!QTest::qWaitForWindowExposed(grid)) return false;
    }
    settleLayouts();
    // The window system may refuse a requested size. Checking the real width here stops a test
    // before it compares exact pixel positions worked out for another width.
    return grid->width() == width;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the table for the slot
// it is named after. A new slot must be declared here to run, and a renamed one needs its _data
// partner renamed with it.
class TestPanelControls : public QObject {
    Q_OBJECT

private slots:
    void labeledSliderText_data();
    void labeledSliderText();
    void sliderOutsideRangeReportsInside_data();
    void sliderOutsideRangeReportsInside();
    void sliderSnapsToDivisions();
    void sliderSetValueReportsNothing();
    void sliderWithoutCallbackIsDisabled();
    void assetTileGridColumns_data();
    void assetTileGridColumns();
    void assetTileGridFlowsIntoRows();
    void presetGridCellsAndRows();
    void presetGridMirrorsInRightToLeft();
    void choiceRowLabelColumn_data();
    void choiceRowLabelColumn();
    void choiceRowReports_data();
    void choiceRowReports();
    void toggleRowReports_data();
    void toggleRowReports();
    void toggleRowWithoutCallbackIgnoresTaps();
    void headerSubtitle_data();
    void headerSubtitle();
    void actionButtonRow();
    void toolTileRunsOnClickAndKeys();
    void kitFitsAndIsReachedByTab_data();
    void kitFitsAndIsReachedByTab();
};

// Formats are given by name and turned into functions in the test. Values streamed into a row must
// have the column's exact type, hence 3.0 and not 3; string literals are taken as QString.
void TestPanelControls::labeledSliderText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("format");  // "" none, "percent", "empty" (a format giving no text)
    QTest::addColumn<QString>("text");
    QTest::newRow("two decimals, cut") << 1.234 << "" << "1.23";
    QTest::newRow("two decimals, padded") << 0.5 << "" << "0.50";
    QTest::newRow("rounded up") << 0.126 << "" << "0.13";
    // The range is 0 to 2, so 3.0 lies beyond it: the text keeps the real value and is not clamped
    // with the handle.
    QTest::newRow("outside the range shows itself") << 3.0 << "" << "3.00";
    QTest::newRow("format") << 0.5 << "percent" << "50%";
    // A format that returns an empty string counts as no format, and the text falls back to two
    // decimals.
    QTest::newRow("format without text") << 0.5 << "empty" << "0.50";
}

void TestPanelControls::labeledSliderText() {
    QFETCH(double, value);
    QFETCH(QString, format);
    QFETCH(QString, text);
    // Stays an empty std::function when the row names no format, which is the case that must give
    // the plain two decimals.
    std::function<QString(double)> formatter;
    if (format == QLatin1String("percent")) formatter = [](double v) { return QStringLiteral("%1%").arg(qRound(v * 100)); };
    if (format == QLatin1String("empty")) formatter = [](double) { return QString(); };
    LabeledSlider slider(QStringLiteral("Volume"), value, 0, 2, [](double) {}, formatter);
    QCOMPARE(slider.valueText(), text);
    QCOMPARE(slider.label()->fullText(), QStringLiteral("Volume"));
    QCOMPARE(slider.label()->width(), LabeledControlRow::kLabelWidth);
    QCOMPARE(slider.valueLabel()->width(), LabeledSlider::kValueWidth);
}

// The slider runs from 0 to 1 and one arrow key moves it by 0.01. From 5.0 the handle stands at 1,
// so Left reports 0.99 and not 4.99; from -3.0 it stands at 0, so Right reports 0.01.
void TestPanelControls::sliderOutsideRangeReportsInside_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("reported");
    // A value above the range stands at the end; the first step down moves from there.
    QTest::newRow("above, step down") << 5.0 << int(Qt::Key_Left) << 0.99;
    QTest::newRow("above, to the start") << 5.0 << int(Qt::Key_Home) << 0.0;
    QTest::newRow("below, step up") << -3.0 << int(Qt::Key_Right) << 0.01;
    QTest::newRow("below, to the end") << -3.0 << int(Qt::Key_End) << 1.0;
}

void TestPanelControls::sliderOutsideRangeReportsInside() {
    QFETCH(double, value);
    QFETCH(int, key);
    QFETCH(double, reported);
    QList<double> reports;
    LabeledSlider row(QStringLiteral("Mix"), value, 0, 1, [&](double v) { reports << v; });
    QSlider* slider = row.inspectorSlider()->slider();
    // Each row starts either above 1 or below 0, so this one test picks the expected end. A row
    // with a value inside the range would need its own expectation.
    QCOMPARE(slider->value(), value > 1 ? slider->maximum() : slider->minimum());
    QCOMPARE(row.inspectorSlider()->shownValue(), value > 1 ? 1.0 : 0.0);
    // Drawing the value at the end is not a change by the user, so building the row must not call
    // back.
    QVERIFY(reports.isEmpty());

    QTest::keyClick(slider, Qt::Key(key));
    QCOMPARE(reports.size(), 1);
    // The slider works in whole positions that are converted to doubles, so the value is compared
    // with a tolerance. The bounds check after it has none: a report may not pass the range even
    // slightly.
    QVERIFY2(qAbs(reports[0] - reported) < 1e-9, qPrintable(QString::number(reports[0])));
    QVERIFY(reports[0] >= 0 && reports[0] <= 1);
    // The value text follows the slider.
    QCOMPARE(row.valueText(), QString::number(reported, 'f', 2));
}

void TestPanelControls::sliderSnapsToDivisions() {
    QList<double> reports;
    // The last argument is the number of divisions: 0 to 10 in 4 parts gives positions 0 to 4,
    // each worth 2.5. The value 3.0 is 1.2 steps, which rounds to position 1.
    InspectorSlider slider(3.0, 0, 10, [&](double v) { reports << v; }, 4);
    QCOMPARE(slider.slider()->maximum(), 4);
    // 3 is nearest to the step 2.5.
    QCOMPARE(slider.shownValue(), 2.5);
    QTest::keyClick(slider.slider(), Qt::Key_Right);
    QTest::keyClick(slider.slider(), Qt::Key_Right);
    QTest::keyClick(slider.slider(), Qt::Key_Left);
    // Every key press moves one division: 2.5 to 5.0, to 7.5, and back to 5.0. These values are
    // exact in binary, so the lists can be compared without a tolerance.
    QCOMPARE(reports, (QList<double>{5.0, 7.5, 5.0}));
}

void TestPanelControls::sliderSetValueReportsNothing() {
    int reports = 0;
    LabeledSlider row(QStringLiteral("Zoom"), 1.0, 1.0, 3.0, [&](double) { ++reports; });
    row.setValue(2.0);
    // 9.0 is beyond the maximum of 3.0: the handle stops at 3.0 while the text shows 9.00, the
    // same split as for a value given at construction.
    row.setValue(9.0);
    QCOMPARE(reports, 0);
    QCOMPARE(row.inspectorSlider()->shownValue(), 3.0);
    QCOMPARE(row.valueText(), QStringLiteral("9.00"));
    // Coming back from a value outside the range must move the handle again. 2.0 is halfway
    // between 1.0 and 3.0, hence half of the continuous steps.
    row.setValue(2.0);
    QCOMPARE(row.inspectorSlider()->slider()->value(), InspectorSlider::kContinuousSteps / 2);
    QCOMPARE(reports, 0);
}

void TestPanelControls::sliderWithoutCallbackIsDisabled() {
    // An empty callback is how a host asks for a read-only row: the slider is disabled, but the
    // value text is still filled in.
    LabeledSlider row(QStringLiteral("Volume"), 0.5, 0, 2, {});
    QVERIFY(!row.inspectorSlider()->slider()->isEnabled());
    QCOMPARE(row.valueText(), QStringLiteral("0.50"));
}

// The step to three columns follows from the tiles and gaps: 3 × 116 + 2 × 8 = 364, so 363 still
// gives two. The count never drops below two, even at width 0, and stops at eight, however wide
// the grid is.
void TestPanelControls::assetTileGridColumns_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    QTest::newRow("240") << 240.0 << 2;
    QTest::newRow("1000") << 1000.0 << 8;
    QTest::newRow("100 still two") << 100.0 << 2;
    QTest::newRow("0 still two") << 0.0 << 2;
    QTest::newRow("363 just under three") << 363.0 << 2;
    QTest::newRow("364 exactly three") << 364.0 << 3;
    QTest::newRow("5000 at most eight") << 5000.0 << 8;
}

void TestPanelControls::assetTileGridColumns() {
    QFETCH(double, width);
    QFETCH(int, columns);
    // The qualifier is needed: inside this class the plain name finds the test slot, which hides
    // the free function.
    QCOMPARE(cutloom::assetTileGridColumns(width), columns);
}

void TestPanelControls::assetTileGridFlowsIntoRows() {
    QList<QWidget*> cells;
    for (int i = 0; i < 10; ++i) cells << fixedCell(60);
    AssetTileGrid grid(cells);
    QVERIFY(layOut(&grid, 1000));
    // Eight columns of (1000 − 7 × 8) / 8 = 118.
    QCOMPARE(cells[0]->geometry(), QRect(0, 0, 118, 60));
    // One cell and one gap: 118 + 8 = 126. The eighth cell starts at 7 × 126 = 882 and ends on
    // pixel 999, since QRect::right() is the last pixel inside.
    QCOMPARE(cells[1]->x(), 126);
    QCOMPARE(cells[7]->geometry().right(), 999);
    QCOMPARE(cells[8]->geometry(), QRect(0, 68, 118, 60));
    // Two rows of 60 with a gap of 8 between them, and no gap after the last row.
    QCOMPARE(grid.heightForWidth(1000), 128);
    // Narrower, the same tiles take three rows of three … and one.
    QVERIFY(layOut(&grid, 364));
    QCOMPARE(cells[3]->pos(), QPoint(0, 68));
    // At 364 px there are three columns, so the tenth cell opens the fourth row: 3 × (60 + 8) =
    // 204.
    QCOMPARE(cells[9]->pos(), QPoint(0, 204));
    QCOMPARE(cells[0]->width(), 116);
}

void TestPanelControls::presetGridCellsAndRows() {
    // Gaps stand only between cells: (320 - 2 × 10) / 3 = 100. With a single column there is no
    // gap to take off, so the full 100 remains.
    QCOMPARE(PresetGrid::cellWidth(320, 3, 10), 100.0);
    QCOMPARE(PresetGrid::cellWidth(100, 1, 10), 100.0);

    QList<QWidget*> cells{fixedCell(40), new HalfHeightCell, fixedCell(30), fixedCell(20)};
    PresetGrid grid(cells, 3, 10);
    QVERIFY(layOut(&grid, 320));
    // The first row is as high as its highest cell: 100 wide gives the half-height cell 50; the
    // lower fixed-height cells stand in the middle of the row.
    QCOMPARE(cells[1]->geometry(), QRect(110, 0, 100, 50));
    // Centred in the 50 px row: (50 - 40) / 2 = 5 here, and (50 - 30) / 2 = 10 for the third cell.
    QCOMPARE(cells[0]->geometry(), QRect(0, 5, 100, 40));
    QCOMPARE(cells[2]->geometry(), QRect(220, 10, 100, 30));
    // The second row starts below the highest cell of the first, 50 + 10 = 60, and has its own
    // height of 20, which makes the whole grid 80 high.
    QCOMPARE(cells[3]->geometry(), QRect(0, 60, 100, 20));
    QCOMPARE(grid.heightForWidth(320), 80);
    // A width that does not divide evenly still fills it: no cell runs past the edge.
    QVERIFY(layOut(&grid, 325));
    // (325 - 2 × 10) / 3 is about 101.67, so the cells cannot all be equally wide in whole pixels.
    // The last one must still end on pixel 324, and the widths may differ by one pixel at most.
    QCOMPARE(cells[2]->geometry().right(), 324);
    QVERIFY(qAbs(cells[0]->width() - cells[2]->width()) <= 1);
}

void TestPanelControls::presetGridMirrorsInRightToLeft() {
    QList<QWidget*> cells{fixedCell(40), fixedCell(40), fixedCell(40)};
    PresetGrid grid(cells, 2, 8);
    grid.setLayoutDirection(Qt::RightToLeft);
    // Two columns of (208 - 8) / 2 = 100. The first cell stands at the right, x = 108, and the
    // third starts the next row there again, at y = 40 + 8 = 48.
    QVERIFY(layOut(&grid, 208));
    QCOMPARE(cells[0]->geometry(), QRect(108, 0, 100, 40));
    QCOMPARE(cells[1]->geometry(), QRect(0, 0, 100, 40));
    QCOMPARE(cells[2]->geometry(), QRect(108, 48, 100, 40));
}

void TestPanelControls::choiceRowLabelColumn_data() {
    QTest::addColumn<QString>("label");
    QTest::newRow("with a label") << "Blend";
    QTest::newRow("without a label") << "";
}

void TestPanelControls::choiceRowLabelColumn() {
    QFETCH(QString, label);
    ViewHost host(QStringLiteral("en"), 360);
    auto* row = host.add(makeChoiceRow<int>(label, 2, {{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}}, [](int) {}));
    QVERIFY(host.show());
    settleLayouts();
    QCOMPARE(row->comboBox()->currentText(), QStringLiteral("Two"));
    const QList<LineClampLabel*> labels = row->findChildren<LineClampLabel*>();
    // An empty label must leave out the whole label column, not just its text; otherwise the box
    // would start after an empty gap instead of filling the row.
    if (label.isEmpty()) {
        QVERIFY(row->labeledRow() == nullptr);
        QVERIFY(labels.isEmpty());
        // The box alone fills the row's width.
        QCOMPARE(row->comboBox()->width(), row->width());
    } else {
        QVERIFY(row->labeledRow() != nullptr);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels[0]->fullText(), label);
        QCOMPARE(row->comboBox()->x(), LabeledControlRow::kLabelWidth + LabeledControlRow::kGap);
        // QRect::right() is the last pixel inside the rectangle, so a box that reaches the row's
        // edge ends at width - 1.
        QCOMPARE(row->comboBox()->geometry().right(), row->width() - 1);
        QVERIFY(row->height() >= LabeledControlRow::kMinHeight);
    }
}

void TestPanelControls::choiceRowReports_data() {
    QTest::addColumn<bool>("admitsNone");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("reported");  // "-" nothing, "none" the none value, else the value
    QTest::addColumn<QString>("shown");
    // Entries: none ("Auto"), 1 ("One"), 2 ("Two"); the current value is 1.
    QTest::newRow("a value") << false << int(Qt::Key_Down) << "2" << "Two";
    QTest::newRow("none admitted") << true << int(Qt::Key_Up) << "none" << "Auto";
    QTest::newRow("none refused, box goes back") << false << int(Qt::Key_Up) << "-" << "One";
}

void TestPanelControls::choiceRowReports() {
    QFETCH(bool, admitsNone);
    QFETCH(int, key);
    QFETCH(QString, reported);
    QFETCH(QString, shown);
    QStringList reports;
    // An invalid QVariant stands for the none entry. It is recorded as a word, because toInt() on
    // it would give 0 and look like a real value.
    const auto record = [&](const QVariant& v) { reports << (v.isValid() ? QString::number(v.toInt()) : QStringLiteral("none")); };
    // The current value is the middle entry, so Up reaches none and Down reaches 2 with one key
    // press each. The last argument decides whether none may be chosen.
    ChoiceRow row(QString(), QVariant(1),
                  {{QVariant(), QStringLiteral("Auto")}, {QVariant(1), QStringLiteral("One")}, {QVariant(2), QStringLiteral("Two")}},
                  record, admitsNone);
    QCOMPARE(row.comboBox()->currentText(), QStringLiteral("One"));
    QTest::keyClick(row.comboBox(), Qt::Key(key));
    // A refused choice must stay silent as well as undone: the host gets no report, and the box
    // shows the old entry again.
    QCOMPARE(reports, reported == QLatin1String("-") ? QStringList() : QStringList{reported});
    QCOMPARE(row.comboBox()->currentText(), shown);
}

void TestPanelControls::toggleRowReports_data() {
    QTest::addColumn<bool>("value");
    QTest::addColumn<QString>("where");  // "switch", "title", "subtitle", "space" (Space on the switch)
    QTest::addColumn<bool>("reported");
    QTest::newRow("switch turns on") << false << "switch" << true;
    QTest::newRow("switch turns off") << true << "switch" << false;
    QTest::newRow("title negates off") << false << "title" << true;
    QTest::newRow("subtitle negates on") << true << "subtitle" << false;
    QTest::newRow("space on the switch") << false << "space" << true;
}

void TestPanelControls::toggleRowReports() {
    QFETCH(bool, value);
    QFETCH(QString, where);
    QFETCH(bool, reported);
    ViewHost host(QStringLiteral("en"), 360);
    QList<bool> reports;
    auto* row = host.add(new ToggleRow(QStringLiteral("Ducking"), QStringLiteral("Lowers music under speech"), QIcon(), value,
                                       [&](bool v) { reports << v; }));
    QVERIFY(host.show());
    if (where == QLatin1String("switch")) {
        QTest::mouseClick(row->toggleSwitch(), Qt::LeftButton);
    } else if (where == QLatin1String("title")) {
        QTest::mouseClick(row->titleLabel(), Qt::LeftButton);
    } else if (where == QLatin1String("subtitle")) {
        QTest::mouseClick(row->subtitleLabel(), Qt::LeftButton);
    } else {
        row->toggleSwitch()->setFocus();
        QTest::keyClick(row->toggleSwitch(), Qt::Key_Space);
    }
    // Exactly one report is expected for each way of tapping. If a click on a label were handled
    // by both the row and the switch, the value would flip twice and two reports would appear
    // here.
    QCOMPARE(reports, QList<bool>{reported});
    QCOMPARE(row->toggleSwitch()->isChecked(), reported);
}

void TestPanelControls::toggleRowWithoutCallbackIgnoresTaps() {
    ViewHost host(QStringLiteral("en"), 360);
    auto* row = host.add(new ToggleRow(QStringLiteral("Mute"), QString(), QIcon(), true, {}));
    QVERIFY(host.show());
    QVERIFY(row->subtitleLabel() == nullptr);
    QTest::mouseClick(row->toggleSwitch(), Qt::LeftButton);
    QTest::mouseClick(row->titleLabel(), Qt::LeftButton);
    // Sent to the row itself, 2 px from its left edge at half its height, to cover taps that land
    // on neither the switch nor a label.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(2, row->height() / 2));
    QVERIFY(row->toggleSwitch()->isChecked());
    QVERIFY(row->value());
}

void TestPanelControls::headerSubtitle_data() {
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("empty") << "";
    QTest::newRow("long") << "A subtitle far too long to fit on one line of this narrow header, so it is cut";
}

void TestPanelControls::headerSubtitle() {
    QFETCH(QString, subtitle);
    ViewHost host(QStringLiteral("en"), 260);
    auto* trailing = new QPushButton(QStringLiteral("Go"));
    auto* header = host.add(new InspectorHeader(QIcon(), QStringLiteral("Text clip"), subtitle, trailing));
    // The width is fixed so that the long subtitle cannot widen the window; with room to grow it
    // might fit and would not be cut.
    host.root.setFixedWidth(260);
    QVERIFY(host.show());
    settleLayouts();
    QCOMPARE(header->titleLabel()->text(), QStringLiteral("Text clip"));
    // The header takes the button as its child, so the button is laid out and destroyed with it.
    QCOMPARE(trailing->parentWidget(), header);
    QVERIFY(trailing->isVisible());
    if (subtitle.isEmpty()) {
        QVERIFY(header->subtitleLabel() == nullptr);
        QCOMPARE(header->findChildren<QLabel*>().size(), 2);  // the icon tile and the title
    } else {
        LineClampLabel* line = header->subtitleLabel();
        QVERIFY(line != nullptr && line->isVisible());
        QVERIFY(line->isElided());
        QVERIFY(!line->text().contains(QLatin1Char('\n')));
        QVERIFY(line->y() > header->titleLabel()->y());
    }
}

void TestPanelControls::actionButtonRow() {
    ViewHost host(QStringLiteral("en"), 200);
    QStringList ran;
    // An empty action, as for the second button, makes a button that is shown but disabled.
    auto* row = host.add(new ActionButtonRow({{QStringLiteral("Split here"), [&] { ran << QStringLiteral("split"); }},
                                              {QStringLiteral("Detach audio"), {}},
                                              {QStringLiteral("Duplicate clip"), [&] { ran << QStringLiteral("dup"); }}}));
    host.root.setFixedWidth(200);
    QVERIFY(host.show());
    settleLayouts();
    const QList<QPushButton*>& buttons = row->buttons();
    QCOMPARE(buttons.size(), 3);
    QVERIFY(buttons[0]->isEnabled());
    QVERIFY(!buttons[1]->isEnabled());
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    // Clicked in the opposite order to the list, so the recorded names prove that each button runs
    // its own action. The disabled button clicked before them must add nothing.
    QTest::mouseClick(buttons[2], Qt::LeftButton);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QCOMPARE(ran, (QStringList{QStringLiteral("dup"), QStringLiteral("split")}));
    // Too narrow for the three on one line: they wrap, 6 px between lines, and all fit.
    QVERIFY(buttons[2]->y() > buttons[0]->y());
    // Stays -1 if no button wraps, which then fails the comparison with the gap. After several
    // wraps it holds the last one.
    int lineGap = -1;
    for (int i = 1; i < buttons.size(); ++i) {
        // A larger y than the previous button's means a new line. QRect::bottom() is the last
        // pixel inside, so 1 is taken off to count only the empty pixels between; the same goes
        // for right() on the next line.
        if (buttons[i]->y() > buttons[i - 1]->y()) lineGap = buttons[i]->y() - buttons[i - 1]->geometry().bottom() - 1;
        if (buttons[i]->y() == buttons[i - 1]->y()) QCOMPARE(buttons[i]->x() - buttons[i - 1]->geometry().right() - 1, 6);
    }
    QCOMPARE(lineGap, ActionButtonRow::kGap);
    QCOMPARE(layoutFaults(&host.root), QStringList());
}

void TestPanelControls::toolTileRunsOnClickAndKeys() {
    ViewHost host(QStringLiteral("en"), 320);
    int taps = 0;
    auto* tile = host.add(new EditorToolTile(QIcon(), QStringLiteral("Auto captions"), QStringLiteral("From the speech"), QIcon(),
                                             [&] { ++taps; }));
    QVERIFY(host.show());
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
    // A click on the title reaches the tile too.
    QTest::mouseClick(tile->titleLabel(), Qt::LeftButton);
    // Key events need the tile to hold the focus. Return and Space add one tap each to the two
    // clicks, which makes four.
    tile->setFocus();
    QTest::keyClick(tile, Qt::Key_Return);
    QTest::keyClick(tile, Qt::Key_Space);
    QCOMPARE(taps, 4);
}

void TestPanelControls::kitFitsAndIsReachedByTab_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
}

void TestPanelControls::kitFitsAndIsReachedByTab() {
    QFETCH(QString, locale);
    ViewHost host(locale, 320);
    host.root.setFixedWidth(320);
    host.add(new InspectorHeader(QIcon(), QStringLiteral("Video clip"), QStringLiteral("clip_0042.mp4 · 00:12")));
    host.add(new PanelSectionTitle(QStringLiteral("Look")));
    auto* slider = host.add(new LabeledSlider(QStringLiteral("Brightness of the picture"), 0.25, -1, 1, [](double) {}));
    auto* choice = host.add(makeChoiceRow<int>(QStringLiteral("Blend"), 1, {{1, QStringLiteral("Normal")}, {2, QStringLiteral("Screen")}},
                                               [](int) {}));
    auto* toggle = host.add(new ToggleRow(QStringLiteral("Ducking"), QStringLiteral("Lower the music under speech"), QIcon(), true,
                                          [](bool) {}));
    auto* buttons = host.add(new ActionButtonRow({{QStringLiteral("Split"), [] {}}, {QStringLiteral("Freeze"), [] {}}}));
    auto* tile = host.add(new EditorToolTile(QIcon(), QStringLiteral("Auto captions"), QStringLiteral("From the speech"), QIcon(), [] {}));
    host.add(new PanelHint(QStringLiteral("Changes apply to the selected clip only.")));
    QVERIFY(host.show());
    QCOMPARE(layoutFaults(&host.root), QStringList());
    // In right-to-left the label column stands on the right.
    const bool rtl = locale == QLatin1String("ar");
    // One comparison serves both directions: the label must be right of the slider in Arabic and
    // must not be in English.
    QCOMPARE(slider->label()->x() > slider->inspectorSlider()->x(), rtl);
    const QList<QWidget*> chain = tabChain(slider->inspectorSlider()->slider());
    // Only the controls a user operates are listed, from top to bottom; the header, section title
    // and hint have no place in the expected order. An empty string means that nothing was out of
    // order.
    QCOMPARE(notInOrder(chain, {slider->inspectorSlider()->slider(), choice->comboBox(), toggle->toggleSwitch(),
                                buttons->buttons()[0], buttons->buttons()[1], tile}),
             QString());
    saveScreenshot(&host.root, QStringLiteral("panel_controls"), locale);
}

CUTLOOM_TEST_MAIN(TestPanelControls)
#include "tst_panel_controls.moc"
