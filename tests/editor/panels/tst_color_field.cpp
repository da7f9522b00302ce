// The colour field: the value text of a colour; which swatch is selected (equal alpha included, so
// translucent black is not black; a colour off the palette selects none; none selects the none
// swatch); the none swatch only where none may be chosen; the palette opening under the button,
// 210 wide, a tap that reports (also the selected colour again) and closes, a second tap on the
// button that closes it; the palette by keyboard; the chip clipped to its rounded square.

#include "app/editor/panels/color_field.h"
#include "app/editor/panels/panel_controls.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QImage>
#include <QPainter>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// A window holding one colour field whose reports are recorded.
struct Field {
    ViewHost host;
    QList<ColorValue> reports;
    ColorField* field;
    explicit Field(ColorValue value, bool allowNone, const QString& locale = QStringLiteral("en")) : host(locale, 360) {
        field = host.add(new ColorField(QStringLiteral("Colour"), value, [this](ColorValue v) { reports << v; }, allowNone));
    }
    ColorMenuButton* button() const { return field->button(); }
    // Opens the palette with a click on the button; null when it did not open.
    ColorPalettePopup* open() {
        QTest::mouseClick(button(), Qt::LeftButton);
        return button()->popup();
    }
};

int selectedIndex(const ColorPalettePopup* popup, int* count) {
    int at = -1;
    *count = 0;
    for (int i = 0; i < popup->swatches().size(); ++i) {
        if (popup->swatches()[i]->isSelected()) {
            at = i;
            ++*count;
        }
    }
    return at;
}

}  // namespace

class TestColorField : public QObject {
    Q_OBJECT

private slots:
    void valueText_data();
    void valueText();
    void selection_data();
    void selection();
    void noneSwatchOnlyWhenAllowed();
    void tapReportsAndCloses_data();
    void tapReportsAndCloses();
    void secondTapOnTheButtonCloses();
    void paletteByKeyboard();
    void noneValueOnTheButton();
    void chipClipsTheCheckerboard();
};

void TestColorField::valueText_data() {
    QTest::addColumn<quint32>("argb");
    QTest::addColumn<QString>("text");
    QTest::newRow("yellow") << quint32(0xFFFFD60A) << "#FFD60A";
    QTest::newRow("black at 80") << quint32(0xCC000000) << "#000000 80%";
    QTest::newRow("white at 60") << quint32(0x99FFFFFF) << "#FFFFFF 60%";
    QTest::newRow("transparent black") << quint32(0x00000000) << "#000000 0%";
    QTest::newRow("opaque black, zero-padded") << quint32(0xFF000000) << "#000000";
    QTest::newRow("low bytes padded") << quint32(0xFF00000A) << "#00000A";
    QTest::newRow("upper-case hex") << quint32(0xFFabcdef) << "#ABCDEF";
    // 128 × 100 / 255 = 50.2 and 254 × 100 / 255 = 99.6: rounded, not cut.
    QTest::newRow("half") << quint32(0x80FF0000) << "#FF0000 50%";
    QTest::newRow("nearly opaque rounds up") << quint32(0xFE3DA5F4) << "#3DA5F4 100%";
}

void TestColorField::valueText() {
    QFETCH(quint32, argb);
    QFETCH(QString, text);
    QCOMPARE(colorValueText(argb), text);
}

void TestColorField::selection_data() {
    QTest::addColumn<ColorValue>("value");
    QTest::addColumn<bool>("allowNone");
    QTest::addColumn<int>("selected");  // index among the swatches shown, -1 none
    QTest::newRow("black at 80 is swatch 13, not black") << ColorValue(0xCC000000) << false << 12;
    QTest::newRow("the same after the none swatch") << ColorValue(0xCC000000) << true << 13;
    QTest::newRow("opaque black") << ColorValue(0xFF000000) << false << 1;
    QTest::newRow("white at 60") << ColorValue(0x99FFFFFF) << false << 13;
    QTest::newRow("white at another alpha is not white") << ColorValue(0x98FFFFFF) << false << -1;
    QTest::newRow("off the palette") << ColorValue(0xFF123456) << true << -1;
    QTest::newRow("none selects the none swatch") << ColorValue() << true << 0;
}

void TestColorField::selection() {
    QFETCH(ColorValue, value);
    QFETCH(bool, allowNone);
    QFETCH(int, selected);
    Field f(value, allowNone);
    QVERIFY(f.host.show());
    ColorPalettePopup* popup = f.open();
    QVERIFY(popup != nullptr);
    int count = 0;
    QCOMPARE(selectedIndex(popup, &count), selected);
    QCOMPARE(count, selected < 0 ? 0 : 1);
    if (selected >= 0) QCOMPARE(popup->swatches()[selected]->colour(), value);
    // A value off the palette is still what the button shows.
    QCOMPARE(f.button()->chip()->colour(), value);
    QVERIFY(f.reports.isEmpty());
}

void TestColorField::noneSwatchOnlyWhenAllowed() {
    for (const bool allowNone : {false, true}) {
        Field f(0xFFFFFFFF, allowNone);
        QVERIFY(f.host.show());
        ColorPalettePopup* popup = f.open();
        QVERIFY(popup != nullptr);
        QList<ColorValue> shown;
        for (PaletteSwatch* s : popup->swatches()) shown << s->colour();
        QList<ColorValue> expected;
        if (allowNone) expected << ColorValue();
        for (quint32 c : colorPalette()) expected << c;
        QCOMPARE(shown, expected);
    }
}

void TestColorField::tapReportsAndCloses_data() {
    QTest::addColumn<ColorValue>("value");
    QTest::addColumn<int>("tapped");
    QTest::addColumn<ColorValue>("reported");
    QTest::newRow("another colour") << ColorValue(0xFFFFFFFF) << 9 << ColorValue(0xFF34C759);
    QTest::newRow("the selected one reports again") << ColorValue(0xFFFFD60A) << 3 << ColorValue(0xFFFFD60A);
}

void TestColorField::tapReportsAndCloses() {
    QFETCH(ColorValue, value);
    QFETCH(int, tapped);
    QFETCH(ColorValue, reported);
    Field f(value, false);
    QVERIFY(f.host.show());
    ColorPalettePopup* popup = f.open();
    QVERIFY(popup != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    // A panel 210 wide just below the button, its leading edge on the button's.
    QCOMPARE(popup->width(), ColorPalettePopup::kWidth);
    const QRect button(f.button()->mapToGlobal(QPoint(0, 0)), f.button()->size());
    QVERIFY(popup->geometry().y() > button.bottom() && popup->geometry().y() <= button.bottom() + 10);
    QCOMPARE(popup->geometry().x(), button.x());
    QCOMPARE(layoutFaults(popup), QStringList());
    saveScreenshot(popup, QStringLiteral("color_palette"), QStringLiteral("en"));
    saveScreenshot(&f.host.root, QStringLiteral("color_field"), QStringLiteral("en"));

    QTest::mouseClick(popup->swatches()[tapped], Qt::LeftButton);
    QCOMPARE(f.reports, QList<ColorValue>{reported});
    QVERIFY(!f.button()->isMenuOpen());
    QCOMPARE(f.button()->valueText(), colorValueText(*reported));
}

void TestColorField::secondTapOnTheButtonCloses() {
    Field f(0xFF000000, true);
    QVERIFY(f.host.show());
    ColorPalettePopup* popup = f.open();
    QVERIFY(popup != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    QTest::mouseClick(f.button(), Qt::LeftButton, {}, f.button()->rect().center());
    QCoreApplication::processEvents();
    QVERIFY(!f.button()->isMenuOpen());
    QVERIFY(f.reports.isEmpty());
    // And a third opens it again.
    QVERIFY(f.open() != nullptr);
}

void TestColorField::paletteByKeyboard() {
    Field f(0xFFFFD60A, true);
    QVERIFY(f.host.show());
    f.host.root.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.host.root));
    f.button()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.button(), Qt::Key_Return);
    ColorPalettePopup* popup = f.button()->popup();
    QVERIFY(popup != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(popup));
    // The focus starts on the selected swatch (yellow, after the none swatch).
    QTRY_COMPARE(QApplication::focusWidget(), popup->swatches()[4]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), popup->swatches()[5]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), popup->swatches()[6]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QCOMPARE(QApplication::focusWidget(), popup->swatches()[5]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(f.reports, QList<ColorValue>{ColorValue(0xFFFF9F0A)});
    QVERIFY(!f.button()->isMenuOpen());

    // Escape closes without a report; Space opens as Enter does.
    f.button()->setFocus();
    QTest::keyClick(f.button(), Qt::Key_Space);
    popup = f.button()->popup();
    QVERIFY(popup != nullptr);
    QTRY_VERIFY(QApplication::focusWidget() != nullptr && QApplication::focusWidget()->window() == popup);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!f.button()->isMenuOpen());
    QCOMPARE(f.reports.size(), 1);
}

void TestColorField::noneValueOnTheButton() {
    Field f(std::nullopt, true, QStringLiteral("fr"));
    QVERIFY(f.host.show());
    QCOMPARE(f.button()->valueText(), QStringLiteral("Aucun"));
    QCOMPARE(f.button()->chip()->colour(), ColorValue());
    ColorPalettePopup* popup = f.open();
    QVERIFY(popup != nullptr);
    QTest::mouseClick(popup->swatches()[2], Qt::LeftButton);
    QCOMPARE(f.reports, QList<ColorValue>{ColorValue(0xFF000000)});
    popup = f.open();
    QTest::mouseClick(popup->swatches()[0], Qt::LeftButton);
    QCOMPARE(f.reports.last(), ColorValue());
    QCOMPARE(f.button()->valueText(), QStringLiteral("Aucun"));
}

void TestColorField::chipClipsTheCheckerboard() {
    // Half-transparent red over the checkerboard: light and dark cells show through inside the
    // rounded square; its corner stays clear.
    ColorChip chip(0x80FF0000, 22);
    QImage image(22, 22, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    chip.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    const QColor inLight = image.pixelColor(7, 7);    // cell (1, 1): light grey
    const QColor inDark = image.pixelColor(7, 12);    // cell (1, 2): dark grey
    QVERIFY2(inLight.red() > 200 && inLight.alpha() == 255, qPrintable(inLight.name(QColor::HexArgb)));
    QVERIFY(inLight.green() > inDark.green());
    // An opaque colour is the colour itself.
    ColorChip opaque(0xFF3DA5F4, 22);
    image.fill(Qt::transparent);
    opaque.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    QCOMPARE(image.pixelColor(11, 11), QColor(0x3D, 0xA5, 0xF4));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    // None draws its crossed circle: the bar passes through the centre; the square is otherwise clear.
    ColorChip none(std::nullopt, 22);
    image.fill(Qt::transparent);
    none.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    QVERIFY(qAlpha(image.pixel(11, 11)) > 0);
    QCOMPARE(qAlpha(image.pixel(14, 8)), 0);
}

CUTLOOM_TEST_MAIN(TestColorField)
#include "tst_color_field.moc"
