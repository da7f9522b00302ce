// Display names of enumeration values: the fixed table, the none cases and the language switch.
#include "tests/support/test_environment.h"

#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/model/enum_display.h"
#include "app/model/enums.h"

using namespace cutloom;

// Checks the display names of enumeration values, looked up by type and value name or by the typed
// value, in the language that is set as default. That default is shared by the whole process:
// init() puts it back to Indonesian, and a test that needs another language sets it before asking.
// The tests go from single pairs to the whole table, then to the model's displayName(), which
// takes its text from the same catalogue and falls back to the value's own label where there is no
// entry.
class TestEnumLabel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so a language set by one
    // does not leak into the next.
    void init() { setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id"))); }

    void pairs_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");  // null: none
        QTest::newRow("r1440 has a name") << "OutputResolution" << "r1440" << "id" << "2K (1440p)";
        // The right-to-left mark is written as an escape because it would be invisible in the
        // source; without it the comparison fails.
        QTest::newRow("r1440 in Arabic keeps the RLM") << "OutputResolution" << "r1440" << "ar" << "2K \u200F(1440p)";
        QTest::newRow("r1080 has none") << "OutputResolution" << "r1080" << "id" << QString();
        QTest::newRow("TrimTool.select") << "TrimTool" << "select" << "id" << "Pilih";
        QTest::newRow("TrimTool.ripple has none") << "TrimTool" << "ripple" << "id" << QString();
        // This row and the next differ from an existing name only in the case of the first letter
        // or letters, and must find nothing.
        QTest::newRow("type name case matters") << "trackkind" << "video" << "id" << QString();
        QTest::newRow("value name case matters") << "TrackKind" << "Video" << "id" << QString();
        QTest::newRow("empty type") << "" << "video" << "id" << QString();
        QTest::newRow("empty both") << "" << "" << "id" << QString();
        QTest::newRow("unknown enumeration") << "ReelAspect" << "square1x1" << "id" << QString();
        // Run together, the two strings spell TrackKind.video, so a lookup that ignored where the
        // type ends would wrongly find that entry.
        QTest::newRow("dot inside the type") << "TrackKind.vid" << "eo" << "id" << QString();
        QTest::newRow("track kind in English") << "TrackKind" << "sticker" << "en" << "Sticker";
        QTest::newRow("mono filter is black & white") << "FilterPreset" << "mono" << "en" << "Black & white";
        // A value called none still has a label, and the label depends on the type: Original here,
        // Constant for a speed curve, None for a text loop.
        QTest::newRow("none filter is original") << "FilterPreset" << "none" << "en" << "Original";
        QTest::newRow("speed curve none") << "SpeedCurve" << "none" << "en" << "Constant";
        QTest::newRow("pixelize transition") << "TransitionType" << "pixelize" << "en" << "Pixelate";
        QTest::newRow("letterbox effect") << "EffectType" << "letterbox" << "en" << "Cinema bars";
        QTest::newRow("flash effect") << "EffectType" << "flash" << "en" << "Flash";
        QTest::newRow("blur effect in French") << "EffectType" << "blur" << "fr" << "Flou";
        QTest::newRow("glitch effect in Chinese") << "EffectType" << "glitch" << "zh" << "故障";
        QTest::newRow("RGB split effect in Spanish") << "EffectType" << "rgbSplit" << "es" << "Separación RGB";
        QTest::newRow("VHS effect in Arabic") << "EffectType" << "vhs" << "ar" << "شريط VHS";
        QTest::newRow("korvel preset") << "CaptionPreset" << "korvel" << "en" << "Bold yellow";
        QTest::newRow("clean preset in Arabic") << "CaptionPreset" << "clean" << "ar" << "نظيف";
        QTest::newRow("neon preset in Chinese") << "CaptionPreset" << "neon" << "zh" << "霓虹";
        QTest::newRow("vintage filter in Arabic") << "FilterPreset" << "vintage" << "ar" << "عتيق";
        QTest::newRow("fade transition in Arabic") << "TransitionType" << "fade" << "ar" << "تلاشٍ";
        QTest::newRow("fade transition in Indonesian") << "TransitionType" << "fade" << "id" << "Fade";
        QTest::newRow("dissolve transition in French") << "TransitionType" << "dissolve" << "fr" << "Fondu enchaîné";
        QTest::newRow("zoom transition in Hindi") << "TransitionType" << "zoomIn" << "hi" << "ज़ूम";
        QTest::newRow("analyze job") << "JobKind" << "analyze" << "en" << "Media analysis";
        QTest::newRow("classic90 limit") << "PlatformLimit" << "classic90" << "zh" << "90 秒";
        QTest::newRow("shorts limit has none") << "PlatformLimit" << "shorts" << "zh" << QString();
        // Spanish and Portuguese inflect the word by what it refers to (Ninguno for the loop,
        // Ninguna for the animation), so the two types need separate texts even though English has
        // None for both.
        QTest::newRow("text loop none, Spanish") << "TextLoop" << "none" << "es" << "Ninguno";
        QTest::newRow("text animation none, Spanish") << "TextAnimation" << "none" << "es" << "Ninguna";
        QTest::newRow("text loop none, Portuguese") << "TextLoop" << "none" << "pt" << "Nenhum";
        QTest::newRow("text animation none, Portuguese") << "TextAnimation" << "none" << "pt" << "Nenhuma";
        QTest::newRow("text loop none, English") << "TextLoop" << "none" << "en" << "None";
        QTest::newRow("text animation none, English") << "TextAnimation" << "none" << "en" << "None";
    }

    void pairs() {
        QFETCH(QString, type);
        QFETCH(QString, value);
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        setDefaultLocalizations(lookupAppLocalizations(lang));
        const std::optional<QString> label = enumLabel(type, value);
        // Tests for null, not for empty: only a default QString() in the row means that no label
        // may exist.
        if (expected.isNull()) {
            QVERIFY2(!label, qPrintable(label.value_or(QString())));
        } else {
            // Returns from the test when there is no label, so the next line does not dereference
            // an empty optional.
            QVERIFY(label);
            QCOMPARE(*label, expected);
        }
    }

    void languageChangeShowsAtTheNextCall() {
        // Relies on init() having set Indonesian. The same pair is then asked again after each
        // switch, so a label remembered from an earlier call would fail.
        QCOMPARE(enumLabel(u"TrackKind", u"text"), std::optional<QString>(QStringLiteral("Teks")));
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("fr")));
        QCOMPARE(enumLabel(u"TrackKind", u"text"), std::optional<QString>(QStringLiteral("Texte")));
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("hi")));
        QCOMPARE(enumLabel(u"TrackKind", u"text"), std::optional<QString>(QStringLiteral("टेक्स्ट")));
    }

    // 128 keys, sorted by enumeration and then value name, each once, each with a text everywhere.
    void tableIsCompleteAndOrdered() {
        // Adding or removing an entry means changing this number and the one in the uniqueness
        // check below.
        QCOMPARE(enumLabelKeyCount(), 128);
        QStringList keys;
        for (int i = 0; i < enumLabelKeyCount(); ++i) keys << enumLabelKey(i);
        QStringList sorted = keys;
        // Splits at the first dot, so TrackKind.video compares as TrackKind and then video; the
        // value decides only between keys of the same enumeration.
        std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
            const QString ta = a.section(u'.', 0, 0), tb = b.section(u'.', 0, 0);
            return ta != tb ? ta < tb : a.section(u'.', 1) < b.section(u'.', 1);
        });
        QCOMPARE(keys, sorted);
        // The order check alone would let a repeated key through, because equal keys stay side by
        // side when sorted; the set drops repeats and would come out smaller than 128.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 128);
        for (const QString& code : supportedLanguageCodes()) {
            setDefaultLocalizations(lookupAppLocalizations(code));
            for (const QString& key : keys) {
                const std::optional<QString> label = enumLabel(key.section(u'.', 0, 0), key.section(u'.', 1));
                // The message names the language and the key, such as "fr TrackKind.video", since
                // one loop covers all the combinations.
                QVERIFY2(label && !label->isEmpty(), qPrintable(code + u' ' + key));
            }
        }
    }

    // Giving TranscriptSource an entry in the table makes this test fail; it then needs another
    // enumeration without entries.
    void typedValuesUseTheirEnumerationNames() {
        // TranscriptSource has no entries: every value shows its own label.
        for (TranscriptSource value : enumValues<TranscriptSource>()) QVERIFY(!enumLabel(value));
    }

    void twoBlackAndWhiteMembersStayInStep() {
        for (const QString& code : supportedLanguageCodes()) {
            // Reads the catalogue of each language directly, without touching the default.
            const AppLocalizationsPtr l10n = lookupAppLocalizations(code);
            QCOMPARE(l10n->effectBlackWhite(), l10n->blackWhite());
        }
        // The loop compares the catalogue texts; this compares the labels reached through the
        // table, for which the default has to be set.
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("nl")));
        QCOMPARE(enumLabel(u"EffectType", u"blackWhite"), enumLabel(u"FilterPreset", u"mono"));
    }

    void modelDisplayNamesUseTheCatalogue() {
        // Registered when the library loads: no start-up step has run in this test.
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("fr")));
        // The expected text comes from the catalogue itself, so rewording the translation does not
        // break this test.
        QCOMPARE(displayName(EffectType::mirror), lookupAppLocalizations(QStringLiteral("fr"))->mirror());
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("zh")));
        QCOMPARE(displayName(EffectType::mirror), lookupAppLocalizations(QStringLiteral("zh"))->mirror());
        // Chinese is still the default here. A displayName() that merely returned the value's own
        // label would fail.
        QVERIFY(displayName(EffectType::mirror) != label(EffectType::mirror));
        // Every effect and caption preset has a catalogue entry; a trim tool without one keeps its
        // own label.
        for (EffectType value : enumValues<EffectType>()) QVERIFY(enumLabel(value).has_value());
        for (CaptionPreset value : enumValues<CaptionPreset>()) QVERIFY(enumLabel(value).has_value());
        // Counts the tools that take the fallback, so that the loop cannot pass without having
        // checked one. TrimTool.ripple, which has no label in the rows above, is such a tool.
        int withoutEntry = 0;
        for (TrimTool value : enumValues<TrimTool>()) {
            if (enumLabel(value)) continue;
            QCOMPARE(displayName(value), label(value));
            ++withoutEntry;
        }
        QVERIFY(withoutEntry > 0);
    }
};

CUTLOOM_TEST_MAIN(TestEnumLabel)
#include "tst_enum_label.moc"
