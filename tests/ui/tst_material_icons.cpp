// The Material icon glyphs: the name table (sorted, every name found by the lookup, every code point
// a glyph of the installed font), the pictures drawn in the asked colour, and the screens' icon
// functions taking the glyph where the set has one and drawing by hand where it has none.

#include "app/editor/timeline/timeline_glyphs.h"
#include "app/publish/publish_glyphs.h"
#include "app/ui/material_icons.h"
#include "app/ui/section_card.h"
#include "app/ui/shared_controls.h"
#include "tests/support/test_environment.h"

#include <QFontMetrics>
#include <QImage>

using namespace cutloom;

namespace {

// Each picture is asked for at the same size and turned into the same format, so two of them can
// be compared with == and a pixel's colour can be read apart from its alpha.
QImage pictureOf(const QIcon& icon) { return icon.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32); }

// The share of the picture's pixels that are drawn (alpha above a half), and whether every drawn
// pixel has the colour's hue.
std::pair<double, bool> coverage(const QImage& image, const QColor& colour) {
    int drawn = 0;
    // Stays true when nothing is drawn at all, so a caller has to look at the share as well before
    // it trusts the colour.
    bool sameColour = true;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The soft rim of a shape, below half alpha, counts neither as drawn nor against the
            // colour.
            if (c.alpha() < 128) continue;
            ++drawn;
            // Each channel may be off by up to 8, which leaves room for the rounding of blended
            // pixels.
            if (std::abs(c.red() - colour.red()) > 8 || std::abs(c.green() - colour.green()) > 8 ||
                std::abs(c.blue() - colour.blue()) > 8)
                sameColour = false;
        }
    return {double(drawn) / (image.width() * image.height()), sameColour};
}

}  // namespace

// Glyphs and screen icons are all judged as pictures made by pictureOf(), either by their coverage
// or by comparing two of them, so these tests need the icon font. The lookup rows need only the
// name table, except that a missing name must also give a null icon.
class TestMaterialIcons : public QObject {
    Q_OBJECT
private slots:
    void tableIsSortedAndEveryNameIsAGlyphOfTheFont();
    void lookup_data();
    void lookup();
    void glyphIsDrawnInTheColour();
    void screensTakeTheGlyphWhereTheSetHasOne_data();
    void screensTakeTheGlyphWhereTheSetHasOne();
    void namesTheSetLacksAreDrawnByHand_data();
    void namesTheSetLacksAreDrawnByHand();
};

void TestMaterialIcons::tableIsSortedAndEveryNameIsAGlyphOfTheFont() {
    const QString family = materialIconFamily();
    // Checked before the font is made, since a QFont with an empty family would fall back to
    // another font and the glyph checks below would then measure that one.
    QVERIFY2(!family.isEmpty(), "the Material Icons font is not installed");
    QFont font(family);
    font.setPixelSize(48);
    const QFontMetrics metrics(font);
    const QStringList names = materialIconNames();
    // Without a lower bound an empty table would pass, as the loop would have nothing to check.
    QVERIFY(names.size() > 100);
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Strictly less, so a name listed twice fails just as one out of order does. A prefix
        // comes first: "add" before "add_to_drive".
        if (i > 0) QVERIFY2(names[i - 1] < names[i], qPrintable(names[i - 1] + QStringLiteral(" before ") + names[i]));
        const std::optional<char16_t> codepoint = materialIconCodepoint(names[i]);
        QVERIFY2(codepoint.has_value(), qPrintable(names[i]));
        QVERIFY2(metrics.inFontUcs4(*codepoint), qPrintable(names[i] + QStringLiteral(" is not in the font")));
    }
}

void TestMaterialIcons::lookup_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("codepoint");  // 0: none
    QTest::newRow("first of the table") << "account_circle" << 0xe853;
    // This row and the next hold the lookup to whole names: "add" must not give the code point of
    // "add_to_drive", nor the other way round.
    QTest::newRow("a prefix of another name") << "add" << 0xe145;
    QTest::newRow("the longer name") << "add_to_drive" << 0xe65c;
    QTest::newRow("last letters") << "zoom_out" << 0xe900;
    QTest::newRow("an outlined form the set lacks") << "account_circle_outlined" << 0;
    QTest::newRow("the keyframe diamond is ours") << "diamond" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("case matters") << "Add" << 0;
    QTest::newRow("past the end") << "zzz" << 0;
}

void TestMaterialIcons::lookup() {
    QFETCH(QString, name);
    QFETCH(int, codepoint);
    const std::optional<char16_t> found = materialIconCodepoint(name);
    if (codepoint == 0) {
        QVERIFY(!found.has_value());
        // A name without a code point gives a null icon rather than a blank picture, so a caller
        // can tell the two apart.
        QVERIFY(materialIcon(name, Qt::white).isNull());
    } else {
        // A name that is not found becomes 0 here and fails the comparison, because the rows that
        // reach this branch all expect a code point other than 0.
        QCOMPARE(int(found.value_or(0)), codepoint);
    }
}

void TestMaterialIcons::glyphIsDrawnInTheColour() {
    const QColor orange(0xFF, 0x9F, 0x0A);
    const QImage add = pictureOf(materialIcon(u"add", orange));
    const auto [share, sameColour] = coverage(add, orange);
    // A plus sign: a fair part of the square, all of it orange, the corners empty.
    QVERIFY2(share > 0.08 && share < 0.5, qPrintable(QString::number(share)));
    QVERIFY(sameColour);
    QCOMPARE(add.pixelColor(1, 1).alpha(), 0);
    // The bars of the plus cross at the middle of the 48 pixel square, so this pixel must be
    // nearly opaque.
    QVERIFY(add.pixelColor(24, 24).alpha() > 200);
    // Another glyph draws another picture.
    QVERIFY(pictureOf(materialIcon(u"close", orange)) != add);
}

void TestMaterialIcons::screensTakeTheGlyphWhereTheSetHasOne_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("name");
    QTest::newRow("shell") << "shell" << "smart_display";
    QTest::newRow("shell, filled") << "shell filled" << "check_circle";
    QTest::newRow("import") << "import" << "content_paste";
    QTest::newRow("publish") << "publish" << "drive_folder_upload";
    QTest::newRow("timeline") << "timeline" << "lock_open";
    QTest::newRow("timeline, from the shell's names") << "timeline" << "movie";
}

void TestMaterialIcons::screensTakeTheGlyphWhereTheSetHasOne() {
    QFETCH(QString, function);
    QFETCH(QString, name);
    const QColor colour(0x3D, 0xA5, 0xF4);
    // A row whose function matches none of the names below leaves this icon null, and its empty
    // picture then differs from the glyph's.
    QIcon icon;
    if (function == QLatin1String("shell")) icon = shellIcon(name, colour);
    if (function == QLatin1String("shell filled")) icon = shellIcon(name, colour, true);
    if (function == QLatin1String("import")) icon = importGlyph(name, colour);
    if (function == QLatin1String("publish")) icon = publishGlyph(name, colour);
    if (function == QLatin1String("timeline")) icon = timelineGlyph(name, colour);
    // The expected picture comes from the same materialIcon() call for each function, so the
    // filled form of "check_circle" and the timeline's "movie" must match the plain glyph pixel
    // for pixel.
    QCOMPARE(pictureOf(icon), pictureOf(materialIcon(name, colour)));
}

void TestMaterialIcons::namesTheSetLacksAreDrawnByHand_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("outlined account") << "account_circle_outlined";
    QTest::newRow("outlined cloud") << "cloud_download_outlined";
    QTest::newRow("outlined voice") << "record_voice_over_outlined";
    QTest::newRow("focus mark") << "center_focus";
}

void TestMaterialIcons::namesTheSetLacksAreDrawnByHand() {
    QFETCH(QString, name);
    const QColor colour(Qt::white);
    const QImage drawn = pictureOf(shellIcon(name, colour));
    // What shellIcon() gives for a name it does not know. A picture that differs from it shows
    // that the name has a drawing of its own.
    const QImage dot = pictureOf(shellIcon(QStringLiteral("no-such-glyph"), colour));
    // At least 70 of the 2304 pixels, so a blank picture cannot pass merely by being different
    // from the dot.
    QVERIFY(coverage(drawn, colour).first > 0.03);
    QVERIFY(drawn != dot);
}

CUTLOOM_TEST_MAIN(TestMaterialIcons)
#include "tst_material_icons.moc"
