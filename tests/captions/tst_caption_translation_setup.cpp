// What the caption translation panel shows when it opens, from the reel's translation value: a
// known language is the choice itself, any other goes to the free-text field under the choice
// "__other__"; without a translation English, bilingual and an empty glossary.

#include "app/captions/caption_translation_setup.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

// Drives captionTranslationSetup() from a table: setUp_data() puts each input beside the panel
// values expected for it, and Qt Test runs setUp() once per row. setUp() builds the optional
// translation from the first four columns and compares the result with the rest. The enum is
// declared a meta type because the table stores its cells by type, so this must precede its first
// addColumn or QFETCH.
Q_DECLARE_METATYPE(cutloom::CaptionTranslationMode)

class TestCaptionTranslationSetup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with setUp() by the _data suffix, so the two must be renamed together.
    void setUp_data();
    void setUp();
};

void TestCaptionTranslationSetup::setUp_data() {
    QTest::addColumn<bool>("translated");
    QTest::addColumn<QString>("language");
    // Serves as input and as expected value, so a translated row must give its mode back
    // unchanged.
    QTest::addColumn<CaptionTranslationMode>("mode");
    QTest::addColumn<QStringList>("glossary");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("otherLanguage");
    QTest::addColumn<QString>("glossaryText");
    QTest::newRow("no translation") << false << QString() << CaptionTranslationMode::replace << QStringList()
                                    << "English" << "" << "";
    QTest::newRow("German is typed in") << true << "German" << CaptionTranslationMode::replace << QStringList()
                                        << "__other__" << "German" << "";
    // The glossary list becomes one line joined with a comma and a space: three entries give
    // "Clipvane, reel, B-roll".
    QTest::newRow("a known language with a glossary")
        << true << "Simplified Chinese" << CaptionTranslationMode::replace << QStringList{"Clipvane", "reel", "B-roll"}
        << "Simplified Chinese" << "" << "Clipvane, reel, B-roll";
    QTest::newRow("the list's first language") << true << "Indonesian" << CaptionTranslationMode::bilingual
                                               << QStringList() << "Indonesian" << "" << "";
    QTest::newRow("the list's last language") << true << "Portuguese" << CaptionTranslationMode::replace
                                              << QStringList{"one"} << "Portuguese" << "" << "one";
    // Matching is case-sensitive, and the typed spelling is kept: "french" lands in the free-text
    // field as it is.
    QTest::newRow("the list's case only") << true << "french" << CaptionTranslationMode::bilingual << QStringList{"x"}
                                          << "__other__" << "french" << "x";
    QTest::newRow("auto is no target language") << true << "auto" << CaptionTranslationMode::bilingual
                                                << QStringList() << "__other__" << "auto" << "";
}

void TestCaptionTranslationSetup::setUp() {
    QFETCH(bool, translated);
    QFETCH(QString, language);
    QFETCH(CaptionTranslationMode, mode);
    QFETCH(QStringList, glossary);
    QFETCH(QString, choice);
    QFETCH(QString, otherLanguage);
    QFETCH(QString, glossaryText);
    std::optional<CaptionTranslation> translation;
    if (translated) {
        // The optional needs a value before the assignments below, since -> on an empty one is
        // undefined behaviour.
        translation = CaptionTranslation{};
        translation->language = language;
        translation->mode = mode;
        translation->glossary = glossary;
    }
    const CaptionTranslationSetup setup = captionTranslationSetup(translation);
    // A failed QCOMPARE returns at once, so a wrong choice hides the later comparisons of that
    // row.
    QCOMPARE(setup.choice, choice);
    QCOMPARE(setup.otherLanguage, otherLanguage);
    // Without a translation the mode is bilingual, whatever the row's mode says.
    QCOMPARE(setup.mode, translated ? mode : CaptionTranslationMode::bilingual);
    QCOMPARE(setup.glossary, glossaryText);
}

CUTLOOM_TEST_MAIN(TestCaptionTranslationSetup)
#include "tst_caption_translation_setup.moc"
