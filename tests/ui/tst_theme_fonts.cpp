// Emoji in names and titles: with the colour emoji font of the set-up step installed, a label under
// the theme's stylesheet draws an emoji from it, in colour (not from a black-and-white symbol font
// the system's fallback finds first), while its Latin text, digits and spaces keep the text font
// and their width.

#include "app/ui/theme.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace cutloom;

namespace {

const QString kEmojiFamily = QString::fromLatin1(theme::colourEmojiFamily);

// The families that draw `text` in `font`, in order.
QStringList drawingFamilies(const QFont& font, const QString& text) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList families;
    for (const QGlyphRun& run : layout.glyphRuns()) families << run.rawFont().familyName();
    return families;
}

// A label inside a themed window, as the screens have them.
struct ThemedLabel {
    QWidget root;
    QLabel* label = new QLabel(&root);
    explicit ThemedLabel(const QString& text) {
        auto* column = new QVBoxLayout(&root);
        column->addWidget(label);
        label->setText(text);
        theme::applyDarkTheme(&root);
        root.ensurePolished();
        label->ensurePolished();
    }
};

// Pixels of the image whose red, green and blue differ clearly: colour, not grey text.
int colouredPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int spread = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
            if (spread > 80) ++count;
        }
    }
    return count;
}

}  // namespace

class TestThemeFonts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { original_ = QApplication::font(); }
    void missingFamilyChangesNothing();
    void symbolsKeepTheirColour_data();
    void symbolsKeepTheirColour();
    void emojiComeFromTheColourFont_data();
    void emojiComeFromTheColourFont();

private:
    QFont original_;  // the application font before the theme ran
};

void TestThemeFonts::missingFamilyChangesNothing() {
    const QStringList before = QApplication::font().families();
    QVERIFY(!theme::useEmojiFallback(QStringLiteral("No Such Font Family 7f3a")));
    QCOMPARE(QApplication::font().families(), before);
}

// Status ticks and shuttle arrows are glyphs in the text's colour: with the emoji fallback in place
// they would come from the colour emoji font (which has them too) and lose their colour.
void TestThemeFonts::symbolsKeepTheirColour_data() {
    QTest::addColumn<QString>("symbol");
    QTest::newRow("done tick") << QString::fromUtf8("\u2714");
    QTest::newRow("failed cross") << QString::fromUtf8("\u2716");
    QTest::newRow("paused") << QString::fromUtf8("\u23F8");
    QTest::newRow("queued") << QString::fromUtf8("\u23F1");
    QTest::newRow("shuttle arrow") << QString::fromUtf8("\u25B6");
}

void TestThemeFonts::symbolsKeepTheirColour() {
    QFETCH(QString, symbol);
    ThemedLabel themed(symbol);  // the theme puts the emoji font in the application font
    QVERIFY(QApplication::font().families().contains(kEmojiFamily));
    const QStringList families = drawingFamilies(theme::symbolFont(themed.label->font()), symbol);
    QVERIFY2(!families.isEmpty() && !families.contains(kEmojiFamily), qPrintable(families.join(u',')));
    // Drawn in red, the glyph is red.
    QLabel label(symbol);
    label.setFont(theme::symbolFont(themed.label->font()));
    label.setStyleSheet(QStringLiteral("color: #FF0000;"));  // as the job rows colour their status
    label.resize(label.sizeHint());
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    int red_ = 0, other = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 100 && c.green() < 40 && c.blue() < 40) ++red_;
            else if (c.green() > 60 || c.blue() > 60) ++other;
        }
    }
    QVERIFY2(red_ > 10 && other == 0, qPrintable(QStringLiteral("red %1, other %2").arg(red_).arg(other)));
}

void TestThemeFonts::emojiComeFromTheColourFont_data() {
    QTest::addColumn<QString>("emoji");
    QTest::newRow("face (astral plane)") << QString::fromUtf8("\U0001F973");
    QTest::newRow("fire") << QString::fromUtf8("\U0001F525");
    QTest::newRow("heart (text symbol with an emoji form)") << QString::fromUtf8("\u2764");
    QTest::newRow("flag (a pair of regional letters)") << QString::fromUtf8("\U0001F1EE\U0001F1E9");
}

void TestThemeFonts::emojiComeFromTheColourFont() {
    QFETCH(QString, emoji);
    // The set-up step installs it; without it every emoji is a box.
    QVERIFY2(QFontDatabase::hasFamily(kEmojiFamily), "fonts-noto-color-emoji is not installed");

    const QString latin = QStringLiteral("Demo 2026 #1");
    ThemedLabel plain(QStringLiteral("Demo"));
    ThemedLabel themed(QStringLiteral("Demo ") + emoji);
    QVERIFY(QApplication::font().families().contains(kEmojiFamily));
    QCOMPARE(drawingFamilies(themed.label->font(), emoji), QStringList{kEmojiFamily});
    const QStringList latinFamilies = drawingFamilies(themed.label->font(), latin);
    QVERIFY2(!latinFamilies.contains(kEmojiFamily), qPrintable(latinFamilies.join(u',')));
    // The emoji font changes nothing of the Latin text's width.
    QFont before = original_;
    before.setPixelSize(themed.label->font().pixelSize());
    QCOMPARE(QFontMetrics(themed.label->font()).horizontalAdvance(latin), QFontMetrics(before).horizontalAdvance(latin));

    // Drawn, the emoji is in colour.
    QLabel* label = themed.label;
    label->resize(label->sizeHint());
    QImage image(label->size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    label->render(&image);
    QVERIFY2(colouredPixels(image) > 20, qPrintable(QString::number(colouredPixels(image))));
    // The same word alone has no colour: the count above is the emoji's.
    QLabel* word = plain.label;
    word->resize(word->sizeHint());
    QImage wordImage(word->size(), QImage::Format_ARGB32);
    wordImage.fill(Qt::black);
    word->render(&wordImage);
    QCOMPARE(colouredPixels(wordImage), 0);
}

CUTLOOM_TEST_MAIN(TestThemeFonts)
#include "tst_theme_fonts.moc"
