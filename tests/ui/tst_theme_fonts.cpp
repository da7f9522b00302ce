// The application font's fallback: a font added after the text font draws the characters the text
// font lacks (emoji in project names), in widgets under the theme's stylesheet too; a family that is
// not installed changes nothing; with the colour emoji font of the set-up step installed, the theme
// draws emoji from it.

#include "app/ui/theme.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace cutloom;

namespace {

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

}  // namespace

class TestThemeFonts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void missingFamilyChangesNothing();
    void fallbackDrawsWhatTheTextFontLacks();
    void colourEmojiFromTheSetUpFont();
};

void TestThemeFonts::missingFamilyChangesNothing() {
    const QFont before = QApplication::font();
    QVERIFY(!theme::addApplicationFontFallback(QStringLiteral("No Such Font Family 7f3a")));
    QCOMPARE(QApplication::font().families(), before.families());
}

void TestThemeFonts::fallbackDrawsWhatTheTextFontLacks() {
    // A symbol font of the set-up step stands in for the emoji font: the text font has no black
    // star, the system's own fallback draws it from another font.
    const QString symbols = QStringLiteral("Noto Sans Symbols2");
    if (!QFontDatabase::hasFamily(symbols)) QSKIP("Noto Sans Symbols2 is not installed");
    const QString star = QString::fromUtf8("\u2605");
    QVERIFY(!drawingFamilies(QApplication::font(), star).contains(symbols));

    QVERIFY(theme::addApplicationFontFallback(symbols));
    QVERIFY(theme::addApplicationFontFallback(symbols));  // once is enough
    QCOMPARE(QApplication::font().families().count(symbols), 1);
    ThemedLabel themed(star);
    QCOMPARE(themed.label->font().pixelSize(), 13);  // the stylesheet's size, with the fallback kept
    QCOMPARE(drawingFamilies(themed.label->font(), star), QStringList{symbols});
    // Latin text still comes from the text font.
    QVERIFY(!drawingFamilies(themed.label->font(), QStringLiteral("Demo")).contains(symbols));
}

void TestThemeFonts::colourEmojiFromTheSetUpFont() {
    const QString emoji = QString::fromLatin1(theme::colourEmojiFamily);
    if (!QFontDatabase::hasFamily(emoji)) QSKIP("fonts-noto-color-emoji is not installed");
    const QString party = QString::fromUtf8("\U0001F973");
    ThemedLabel themed(QStringLiteral("Demo ") + party);
    QVERIFY(QApplication::font().families().contains(emoji));
    QCOMPARE(drawingFamilies(themed.label->font(), party), QStringList{emoji});
}

CUTLOOM_TEST_MAIN(TestThemeFonts)
#include "tst_theme_fonts.moc"
