// The caption style sample (words and colours, upper case, the outline stroke and its clamps, no
// shadow without an outline, the box) read from the pixels it paints, and the preset picker: which
// tile a style selects (any changed field selects none), taps by mouse and by keyboard, and a
// tile that draws its sample once per style.

#include "app/editor/panels/captions/caption_preset_picker.h"
#include "app/editor/panels/captions/caption_style_preview.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QPainter>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Each part that can be painted gets a pure colour of its own (white text, green highlight, blue
// outline, red shadow), so a pixel count can tell which parts were drawn. Fields not set here keep
// their CaptionStyle defaults, so a test that depends on the outline width or shadow distance sets
// it itself.
CaptionStyle plain() {
    CaptionStyle s;
    s.color = 0xFFFFFFFF;
    s.highlightColor = 0xFF00FF00;
    s.outlineColor = 0xFF0000FF;
    s.shadowColor = 0xFFFF0000;
    s.boxColor.reset();
    s.upperCase = false;
    return s;
}

// The black ground matches none of the colours the tests count. The painter is ended before the
// image is returned, so none is still active on it.
QImage painted(const CaptionStyle& style, const QString& sample, QSize size = QSize(220, 60)) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    paintCaptionPreview(p, QRectF(QPointF(), QSizeF(size)), style, sample);
    p.end();
    return image;
}

// Pixels that are (nearly) the colour.
int countOf(const QImage& image, QColor colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel may differ by at most 7: for green, (7, 248, 7) counts and a
            // half-covered edge pixel such as (0, 128, 0) does not. The result measures solid
            // strokes and leaves out blended edges, so very thin shapes can count as nothing.
            if (std::abs(c.red() - colour.red()) < 8 && std::abs(c.green() - colour.green()) < 8 &&
                std::abs(c.blue() - colour.blue()) < 8) {
                ++n;
            }
        }
    }
    return n;
}

}  // namespace

class TestCaptionPresetPicker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void words_data() {
        QTest::addColumn<bool>("upper");
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("highlighted");  // index of the highlighted word, -1 for none
        QTest::newRow("capitals") << true << "make it pop" << QStringList{"MAKE", "IT", "POP"} << 1;
        QTest::newRow("two words") << false << "Hello world" << QStringList{"Hello", "world"} << 1;
        QTest::newRow("one word") << false << "Hello" << QStringList{"Hello"} << -1;
        // The two spaces must not yield an empty word between them, or the highlight at index 1
        // would fall on that instead of on "b".
        QTest::newRow("double space") << false << "a  b" << QStringList{"a", "b"} << 1;
    }
    void words() {
        QFETCH(bool, upper);
        QFETCH(QString, sample);
        QFETCH(QStringList, words);
        QFETCH(int, highlighted);
        CaptionStyle style = plain();
        style.upperCase = upper;
        const std::vector<CaptionPreviewWord> got = captionPreviewWords(style, sample);
        // The sizes are compared first because a failed QCOMPARE leaves the method, which keeps
        // got[i] below within range.
        QCOMPARE(int(got.size()), words.size());
        for (int i = 0; i < words.size(); ++i) {
            QCOMPARE(got[i].text, words[i]);
            QCOMPARE(got[i].color, i == highlighted ? style.highlightColor : style.color);
        }
        // The highlighted word is drawn in the highlight colour; a lone word shows none of it.
        const int green = countOf(painted(style.copyWith({.outlineWidth = 0.0}), sample), Qt::green);
        // Both sides are booleans: the single word "Hello" has index -1 and must give exactly zero
        // green pixels, while the other rows need at least one.
        QCOMPARE(green > 0, highlighted >= 0);
    }

    // The second word takes the highlight: on the right of a left-to-right sample, on the left of
    // a right-to-left one.
    void wordOrderFollowsTheSample_data() {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<bool>("highlightOnTheLeft");
        QTest::newRow("Latin") << QStringLiteral("Hello world") << false;
        QTest::newRow("Arabic") << QStringLiteral("هذا نص") << true;
    }
    void wordOrderFollowsTheSample() {
        QFETCH(QString, sample);
        QFETCH(bool, highlightOnTheLeft);
        const QImage image = painted(plain().copyWith({.outlineWidth = 0.0}), sample);
        // The halves split the default 220 px width of painted(), so a change to that size has to
        // be made here too. The counts are compared with each other, not with zero, because the
        // highlighted word may reach across the middle.
        const int left = countOf(image.copy(0, 0, 110, 60), Qt::green);
        const int right = countOf(image.copy(110, 0, 110, 60), Qt::green);
        QVERIFY2(highlightOnTheLeft ? left > right : right > left, qPrintable(QStringLiteral("%1 / %2").arg(left).arg(right)));
    }

    // The rows fit half the outline width held between 1 and 6: 6 gives 3, 20 gives 10 and is cut
    // to 6, 1 gives 0.5 and is raised to 1. Zero is a case of its own and stays zero, not raised
    // to 1.
    void strokes_data() {
        QTest::addColumn<double>("outline");
        QTest::addColumn<double>("stroke");
        QTest::newRow("6 draws 3") << 6.0 << 3.0;
        QTest::newRow("20 is clamped to 6") << 20.0 << 6.0;
        QTest::newRow("1 is raised to 1") << 1.0 << 1.0;
        QTest::newRow("none") << 0.0 << 0.0;
    }
    void strokes() {
        QFETCH(double, outline);
        QFETCH(double, stroke);
        CaptionStyle style = plain().copyWith({.outlineWidth = outline, .shadowDistance = 0.0});
        QCOMPARE(captionPreviewStrokeWidth(style), stroke);
        // The outline colour shows only with a stroke, and more of it with a wider one.
        const int blue = countOf(painted(style, QStringLiteral("Wide words")), Qt::blue);
        QCOMPARE(blue > 0, stroke > 0);
        // Checks in pixels that the width reaches the painting: outline 20 strokes at 6 and
        // outline 6 at 3, so the first must leave more blue. Only this row has a thinner one to
        // compare with.
        if (outline == 20.0) {
            const int thinner = countOf(painted(plain().copyWith({.outlineWidth = 6.0, .shadowDistance = 0.0}),
                                                QStringLiteral("Wide words")),
                                        Qt::blue);
            QVERIFY2(blue > thinner, qPrintable(QStringLiteral("%1 vs %2").arg(blue).arg(thinner)));
        }
    }

    void shadowOnlyUnderAnOutline() {
        // The shadow distance is not zero here, so the missing outline alone has to suppress the
        // shadow.
        const CaptionStyle bare = plain().copyWith({.outlineWidth = 0.0, .shadowDistance = 2.0});
        QVERIFY(!captionPreviewDrawsShadow(bare));
        QCOMPARE(countOf(painted(bare, QStringLiteral("Shadow test")), Qt::red), 0);
        const CaptionStyle outlined = plain().copyWith({.outlineWidth = 6.0, .shadowDistance = 8.0});
        QVERIFY(captionPreviewDrawsShadow(outlined));
        // A distance of 8 in the style comes out as an offset of 2 in the sample.
        QCOMPARE(captionPreviewShadowOffset(outlined), 2.0);
        QVERIFY(countOf(painted(outlined, QStringLiteral("Shadow test")), Qt::red) > 0);
    }

    void boxUnderTheLines() {
        CaptionStyle boxed = plain().copyWith({.outlineWidth = 0.0, .boxColor = std::optional<quint32>(0xFFFFFF00)});
        const QImage image = painted(boxed, QStringLiteral("Boxed"));
        const QSizeF size = captionPreviewSize(boxed, QStringLiteral("Boxed"), 220);
        // This style keeps the default outline width while the boxed one has none, so the exact
        // differences below also rely on the outline adding nothing to the measured size.
        const QSizeF bare = captionPreviewSize(plain(), QStringLiteral("Boxed"), 220);
        // 5.4 px each side and 1.8 px above and below.
        QVERIFY(qAbs(size.width() - bare.width() - 10.8) < 0.01);
        QVERIFY(qAbs(size.height() - bare.height() - 3.6) < 0.01);
        QVERIFY(countOf(image, Qt::yellow) > 100);
    }

    void wrapsBetweenWords() {
        const QString sample = QStringLiteral("one two three four five six");
        const QSizeF wide = captionPreviewSize(plain(), sample, 1000);
        const QSizeF narrow = captionPreviewSize(plain(), sample, 80);
        // At 1000 px all six words fit on one line of 18 * 1.1 = 19.8 px. At 80 px the height must
        // exceed 39.6 px, which takes at least three lines.
        QVERIFY(qAbs(wide.height() - 18 * 1.1) < 0.01);
        QVERIFY(narrow.height() > 2 * 18 * 1.1);
        QVERIFY(narrow.width() <= 80);
    }

    void selection_data() {
        QTest::addColumn<int>("changed");  // 0 none, 1 size, 2 shadow colour
        QTest::addColumn<bool>("selected");
        QTest::newRow("the preset itself") << 0 << true;
        QTest::newRow("another size") << 1 << false;
        QTest::newRow("another shadow colour") << 2 << false;
    }
    void selection() {
        QFETCH(int, changed);
        QFETCH(bool, selected);
        CaptionStyle current = captionPresetStyle(CaptionPreset::neon);
        if (changed == 1) current = current.copyWith({.size = current.size + 1});
        // Flips the lowest bit of the red channel, a change too small to see. XOR makes the value
        // differ whatever the preset holds, so the row shows that styles are matched exactly and
        // not by likeness.
        if (changed == 2) current.shadowColor ^= 0x00010000;
        ViewHost host("en", 360);
        auto* picker = host.add(new CaptionPresetPicker(current, {}));
        QVERIFY(host.show());
        QCOMPARE(int(picker->tiles().size()), 10);
        QCOMPARE(picker->selectedPreset().has_value(), selected);
        // The guard keeps an empty optional from being dereferenced in the rows where no preset
        // matches.
        if (selected) QCOMPARE(*picker->selectedPreset(), CaptionPreset::neon);
        // Neon is the fifth tile, index 4. In the changed rows every tile has to be unselected,
        // including that one.
        for (CaptionPresetTile* tile : picker->tiles()) QCOMPARE(tile->isSelected(), selected && tile == picker->tiles()[4]);
    }

    void tapsByMouseAndKeyboard() {
        ViewHost host("en", 360);
        std::vector<CaptionStyle> reported;
        const CaptionStyle clean = captionPresetStyle(CaptionPreset::clean);
        auto* picker = host.add(new CaptionPresetPicker(clean, [&](const CaptionStyle& s) { reported.push_back(s); }));
        QVERIFY(host.show());
        host.root.activateWindow();
        // QApplication::focusWidget() is null until the application has an active window, and the
        // key clicks below are sent to that widget.
        QVERIFY(QTest::qWaitForWindowActive(&host.root));
        CaptionPresetTile* first = picker->tiles()[0];
        QCOMPARE(first->label(), QStringLiteral("Clean"));
        // The selected tile reports too.
        QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
        QCOMPARE(int(reported.size()), 1);
        QVERIFY(reported.back() == clean);
        // Tab walks the tiles in order; Enter and Space pick.
        first->setFocus(Qt::TabFocusReason);
        // Keys go to whichever widget holds the focus, not to a chosen tile, so the picks below
        // also prove where Tab went.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), picker->tiles()[1]);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(reported.back() == captionPresetStyle(CaptionPreset::korvel));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        // One click, one Return and one Space make three reports, so no key press reported twice
        // and moving the focus reported nothing.
        QCOMPARE(int(reported.size()), 3);
        QVERIFY(reported.back() == captionPresetStyle(CaptionPreset::greenPop));
        // Showing the new current style moves the selection and nothing else.
        picker->setCurrent(reported.back());
        QCOMPARE(*picker->selectedPreset(), CaptionPreset::greenPop);
    }

    void drawsItsSampleOncePerStyle() {
        ViewHost host("en", 360);
        auto* picker = host.add(new CaptionPresetPicker(captionPresetStyle(CaptionPreset::clean), {}));
        QVERIFY(host.show());
        CaptionPresetTile* tile = picker->tiles()[5];
        // The first paint arrives through the event loop after the window is shown, so this waits
        // for it before counting.
        QTRY_COMPARE(tile->previewRenders(), 1);
        for (int i = 0; i < 5; ++i) {
            // Alternates clean and impact over five rounds, moving the picker's selection while
            // this tile's own style stays the same. repaint() paints at once, so the count below
            // already includes every round.
            picker->setCurrent(captionPresetStyle(i % 2 ? CaptionPreset::impact : CaptionPreset::clean));
            tile->repaint();
        }
        QCOMPARE(tile->previewRenders(), 1);
        // This style has to differ from the one the tile started with, or the count would stay at
        // 1. Setting an equal style again further down must keep the drawn sample.
        tile->setStyle(captionPresetStyle(CaptionPreset::purple));
        tile->repaint();
        QCOMPARE(tile->previewRenders(), 2);
        tile->setStyle(captionPresetStyle(CaptionPreset::purple));
        tile->repaint();
        QCOMPARE(tile->previewRenders(), 2);
    }

    void arabicMirrorsTheGrid() {
        ViewHost host("ar", 360);
        auto* picker = host.add(new CaptionPresetPicker(captionPresetStyle(CaptionPreset::clean), {}));
        QVERIFY(host.show());
        // Relies on the first two tiles sharing a row at 360 px; stacked in one column, their left
        // edges would be equal and the check would fail.
        QVERIFY(picker->tiles()[0]->geometry().left() > picker->tiles()[1]->geometry().left());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included after it, under
// a name that follows this file's own.
CUTLOOM_TEST_MAIN(TestCaptionPresetPicker)
#include "tst_caption_preset_picker.moc"
