// The catalogue lookup, the default catalogue, the widget-tree scope and argument formatting.
#include "tests/support/test_environment.h"

#include "app/l10n/localizations.h"

#include <QDialog>
#include <QWidget>

using namespace cutloom;

namespace {

// Counts the language-change events that reach one widget. The scope test uses it as both root and
// child, to see that a change of locale reaches the whole tree and not only the widget that holds
// the scope.
class LanguageChangeCounter : public QWidget {
public:
    using QWidget::QWidget;
    // Never reset, so a test compares against the running total: 1 after the first change, 2 after
    // the second.
    int changes = 0;

protected:
    // The event goes on to QWidget whatever its type, so counting does not alter how the widget
    // handles its changes.
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::LanguageChange) ++changes;
        QWidget::changeEvent(e);
    }
};

}  // namespace

// Qt Test runs these slots in the order they are declared, in one process, and the default
// catalogue outlives a slot. The tests that store a default therefore end by storing Indonesian
// again, and a new test that stores one has to do the same.
class TestLocalizations : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs first: nothing has stored a default catalogue yet.
    void defaultIsIndonesianBeforeTheRootIsBuilt() {
        // The place of this test matters. Later tests put Indonesian back, so below them this
        // check would still pass but would no longer show what the default is before anything is
        // stored.
        QCOMPARE(defaultLocalizations()->localeName(), QStringLiteral("id"));
        QCOMPARE(defaultLocalizations()->cancelAction(), QStringLiteral("Batalkan"));
    }

    // Each row pairs a locale text with the language code of the catalogue it must give. Script,
    // country and encoding play no part in the choice: "zh_Hant_TW" and "zh" both end at "zh".
    void lookupChoosesTheLanguageClass_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        // "in" is the old ISO code for Indonesian. It has to give the same catalogue as "id", with
        // or without a country.
        QTest::newRow("legacy Indonesian code") << "in" << "id";
        QTest::newRow("legacy code with country") << "in_ID" << "id";
        QTest::newRow("Portuguese of Brazil") << "pt_BR" << "pt";
        QTest::newRow("English of the United States") << "en-US" << "en";
        QTest::newRow("traditional Chinese of Taiwan") << "zh_Hant_TW" << "zh";
        QTest::newRow("system form with encoding") << "fr_FR.UTF-8" << "fr";
        // Adds a row for each supported code, with the code as its own expected result, so a newly
        // supported language is tested without a change to this table.
        for (const QString& code : supportedLanguageCodes())
            QTest::newRow(qPrintable(QStringLiteral("plain ") + code)) << code << code;
    }

    // Checks three ways in against each other: the free lookup, the delegate's isSupported and the
    // delegate's load. If they disagreed, a locale could be reported as supported and then fail to
    // load, or the reverse.
    void lookupChoosesTheLanguageClass() {
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        const AppLocalizationsPtr l10n = lookupAppLocalizations(locale);
        QCOMPARE(l10n->localeName(), expected);
        QVERIFY(AppLocalizationsDelegate().isSupported(AppLocale::fromString(locale)));
        QCOMPARE(AppLocalizationsDelegate().load(AppLocale::fromString(locale))->localeName(), expected);
    }

    // The locale name alone would not show that the right translations stand behind it, so the
    // concrete class is checked too. A dynamic_cast of a pointer gives null for another class,
    // which fails the QVERIFY.
    void lookupGivesTheRightClass() {
        QVERIFY(dynamic_cast<const AppLocalizationsAr*>(lookupAppLocalizations(QStringLiteral("ar")).get()));
        QVERIFY(dynamic_cast<const AppLocalizationsId*>(lookupAppLocalizations(QStringLiteral("in")).get()));
        QVERIFY(dynamic_cast<const AppLocalizationsZh*>(lookupAppLocalizations(QStringLiteral("zh_TW")).get()));
        QCOMPARE(lookupAppLocalizations(QStringLiteral("en"))->saveAction(), QStringLiteral("Save"));
        QCOMPARE(lookupAppLocalizations(QStringLiteral("id"))->saveAction(), QStringLiteral("Simpan"));
    }

    // The second column is the text the error must quote. It equals the input in each row, so the
    // message shows the locale as the caller wrote it: "iw" is quoted as "iw".
    void unsupportedLocaleFails_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("shown");
        QTest::newRow("German") << "de_DE" << "de_DE";
        QTest::newRow("legacy Hebrew becomes he") << "iw" << "iw";
        // "en" is supported and "EN" is not: the language code is matched without folding case.
        QTest::newRow("case matters") << "EN" << "EN";
        QTest::newRow("empty") << "" << "";
    }

    // The delegate must refuse the locale and the lookup must throw. A plain try block is used
    // instead of QVERIFY_THROWS_EXCEPTION because the message of the caught error is examined as
    // well.
    void unsupportedLocaleFails() {
        QFETCH(QString, locale);
        QFETCH(QString, shown);
        QVERIFY(!AppLocalizationsDelegate().isSupported(AppLocale::fromString(locale)));
        try {
            // The result is dropped on purpose: this call has to throw, and reaching the next line
            // is the failure.
            lookupAppLocalizations(locale);
            QFAIL("an unsupported locale was loaded");
        } catch (const LocalizationLoadError& e) {
            // Only the start of the message is fixed, up to and including the space after "tool.",
            // so more text may follow without breaking the test.
            const QString expected =
                QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                               "This is likely an issue with the localizations generation tool. ")
                    .arg(shown);
            // The whole message is handed over as the failure text, since a failed startsWith
            // would otherwise print only the expression.
            QVERIFY2(e.message().startsWith(expected), qPrintable(e.message()));
        }
    }

    // Parsing accepts "-" as well as "_" between the parts, while toString writes "_" only.
    // "zh-Hant-TW" therefore comes back as "zh_Hant_TW", and a round trip need not give the
    // original text.
    void localeTextForm() {
        QCOMPARE(AppLocale::fromString(u"zh-Hant-TW").toString(), QStringLiteral("zh_Hant_TW"));
        // With only a language and a country given, "BR" must land in the third field and leave
        // the middle one empty, not slide into the place where "Hant" goes.
        QCOMPARE(AppLocale::fromString(u"pt_BR"), (AppLocale{"pt", "", "BR"}));
        // The part from "@" on is dropped, so "sr_RS@latin" keeps only its language and country.
        QCOMPARE(AppLocale::fromString(u"sr_RS@latin").toString(), QStringLiteral("sr_RS"));
    }

    // Both catalogues are held at the same time, so different addresses really mean different
    // objects. Were the first released before the second lookup, its memory could be used again
    // and the comparison would prove nothing.
    void everyLookupMakesANewCatalogue() {
        const AppLocalizationsPtr a = lookupAppLocalizations(QStringLiteral("fr"));
        const AppLocalizationsPtr b = lookupAppLocalizations(QStringLiteral("fr"));
        QVERIFY(a.get() != b.get());
        QCOMPARE(a->localeName(), b->localeName());
        QCOMPARE(a->renameAction(), b->renameAction());
    }

    // Stores two catalogues in turn and reads each back, so the second must replace the first
    // rather than being ignored once a default exists.
    void defaultFollowsTheRoot() {
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("fr")));
        QCOMPARE(defaultLocalizations()->localeName(), QStringLiteral("fr"));
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("ar")));
        QCOMPARE(defaultLocalizations()->localeName(), QStringLiteral("ar"));
        QCOMPARE(defaultLocalizations()->readyStatus(), QStringLiteral("جاهز"));
        setDefaultLocalizations(nullptr);  // never cleared
        // Storing null had no effect: the Arabic catalogue stored before it is still the default.
        QCOMPARE(defaultLocalizations()->localeName(), QStringLiteral("ar"));
        // Puts Indonesian back, because the stored default would otherwise carry over into the
        // tests that follow.
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id")));
    }

    // Follows one tree through three states: no scope, a scope without a catalogue, and a scope
    // with Dutch loaded. The same button is asked each time, so only the scope's state can change
    // the answer.
    void ofAndRequireReadTheWidgetTree() {
        QWidget root;
        auto* page = new QWidget(&root);
        auto* button = new QWidget(page);

        // No scope: `of` falls back to Indonesian, `require` fails.
        QCOMPARE(AppLocalizations::of(button)->localeName(), QStringLiteral("id"));
        // This is the difference between the two calls: `of` gives a catalogue even when no scope
        // is found, while `require` reports the missing scope by throwing.
        QVERIFY_THROWS_EXCEPTION(NullValueError, AppLocalizations::require(button));
        QCOMPARE(AppLocalizations::of(nullptr)->localeName(), QStringLiteral("id"));

        // A scope that has loaded nothing yet counts as none.
        auto* scope = new LocalizationScope(&root);
        QCOMPARE(AppLocalizations::of(button)->localeName(), QStringLiteral("id"));
        QVERIFY_THROWS_EXCEPTION(NullValueError, AppLocalizations::require(button));

        // Loading a locale is what makes the scope count. From here it must be found from two
        // levels down, from one level down and from the widget it is parented to.
        scope->setLocale(AppLocale{"nl", "", ""});
        QCOMPARE(AppLocalizations::of(button)->localeName(), QStringLiteral("nl"));
        QCOMPARE(AppLocalizations::require(page)->localeName(), QStringLiteral("nl"));
        QCOMPARE(AppLocalizations::of(&root)->localeName(), QStringLiteral("nl"));
        QCOMPARE(LocalizationScope::find(button), scope);
    }

    void dialogOfTheMainWindowFindsTheRootViewsScope() {
        // As in the application: the host window holds the root view, the root view the scope, and a
        // dialog is parented to the host window.
        QWidget window;
        // The scope hangs on a sibling of the dialog, not on one of its ancestors. Going up from
        // the label passes the dialog and the window only, so a search that looked just at scopes
        // parented directly to those two would miss it.
        auto* rootView = new QWidget(&window);
        auto* scope = new LocalizationScope(rootView);
        scope->setLocale(AppLocale{"en", "", ""});
        // The dialog is on the stack although it has a parent. Declared after the window, it is
        // destroyed first and leaves the window's child list, so the window does not try to delete
        // it.
        QDialog dialog(&window);
        auto* label = new QWidget(&dialog);
        QCOMPARE(AppLocalizations::of(label)->localeName(), QStringLiteral("en"));
        QCOMPARE(LocalizationScope::find(&dialog), scope);
    }

    // Counts both kinds of notice: the scope's signal and the LanguageChange events in the
    // widgets. The counts are exact, so a widget told twice about one change fails as surely as
    // one that is not told.
    void changingTheScopeLocaleNotifiesTheTree() {
        LanguageChangeCounter root;
        auto* child = new LanguageChangeCounter(&root);
        auto* scope = new LocalizationScope(&root);
        // The spy is attached before the first setLocale, because loading the first catalogue must
        // be reported as a change too.
        QSignalSpy changed(scope, &LocalizationScope::localizationsChanged);

        scope->setLocale(AppLocale{"es", "", ""});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(child->changes, 1);
        QCOMPARE(root.changes, 1);
        scope->setLocale(AppLocale{"es", "", ""});  // unchanged: no rebuild
        QCOMPARE(changed.count(), 1);
        scope->setLocale(AppLocale{"zh", "", ""});
        QCOMPARE(changed.count(), 2);
        // The total of 2 also covers the repeated "es" above: had that call sent the child an
        // event, this would be 3.
        QCOMPARE(child->changes, 2);
        QCOMPARE(AppLocalizations::of(child)->cancelAction(), QStringLiteral("取消"));

        // An unsupported locale leaves the scope as it was.
        QVERIFY_THROWS_EXCEPTION(LocalizationLoadError, scope->setLocale(AppLocale{"de", "", ""}));
        // The scope still gives Chinese and has sent no signal, so a failed load must throw before
        // the scope replaces its catalogue or notifies anyone.
        QCOMPARE(AppLocalizations::of(child)->localeName(), QStringLiteral("zh"));
        QCOMPARE(changed.count(), 2);
    }

    // Numbers go in as bare ASCII digits in each language tested, with no grouping: 1234567 stays
    // "1234567" in Arabic. The noun does not follow the number either, so 1 gives "1 files
    // imported".
    void integersArePlainDigits_data() {
        QTest::addColumn<QString>("lang");
        // The rows write qint64(...) because Qt Test requires a value to have exactly its column's
        // type. A plain int literal would be rejected when the table is built.
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("thousand, no separator") << "en" << qint64(1000) << "1000 files imported";
        QTest::newRow("negative") << "en" << qint64(-5) << "-5 files imported";
        QTest::newRow("one keeps the plural") << "en" << qint64(1) << "1 files imported";
        QTest::newRow("Arabic uses ASCII digits") << "ar" << qint64(1234567) << "تم استيراد 1234567 ملفات";
        QTest::newRow("Hindi uses ASCII digits") << "hi" << qint64(42) << "42 फ़ाइलें आयात की गईं";
        QTest::newRow("Chinese puts words around it") << "zh" << qint64(3) << "已导入 3 个文件";
        QTest::newRow("Indonesian") << "id" << qint64(0) << "0 file diimport";
    }

    void integersArePlainDigits() {
        QFETCH(QString, lang);
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        QCOMPARE(lookupAppLocalizations(lang)->filesImported(count), expected);
    }

    // Arguments must be copied in as they are and not searched for placeholders again. Otherwise a
    // file name or size that happened to contain "%1" or "{size}" would change the message around
    // it.
    void textArgumentsAreInsertedUnchanged() {
        const AppLocalizationsPtr en = lookupAppLocalizations(QStringLiteral("en"));
        QCOMPARE(en->cacheClearedRebuilding(QString()), QStringLiteral(" cleared, rebuilding the cache…"));
        // Text that looks like a placeholder or a mark stays as it is.
        QCOMPARE(en->cacheClearedRebuilding(QStringLiteral("{size} \uE001 %1 ")),
                 QStringLiteral("{size} \uE001 %1  cleared, rebuilding the cache…"));
        // The order of the arguments is imported, then skipped. Using 7 and 2 makes a swap
        // visible, which equal numbers would hide.
        QCOMPARE(en->filesImportedSkipped(7, 2),
                 QStringLiteral("7 files imported, 2 skipped (format not supported)"));
        // The Chinese form takes its comma and brackets in full width, so punctuation belongs to
        // each translation and is not added by shared code.
        QCOMPARE(lookupAppLocalizations(QStringLiteral("zh"))->filesImportedSkipped(7, 2),
                 QStringLiteral("已导入 7 个文件，跳过 2 个（格式不受支持）"));
        // Arabic: a right-to-left mark keeps "(" after a number on the right side.
        QCOMPARE(lookupAppLocalizations(QStringLiteral("ar"))->filesImportedSkipped(7, 2),
                 QStringLiteral("تم استيراد 7 ملفات، وتخطي 2\u200F (التنسيق غير مدعوم)"));
    }

    // Messages whose pieces stand in another order, or with other marks, in some languages.
    void languageSpecificForms_data() {
        QTest::addColumn<QString>("lang");
        // The key names the message to build. The test function below turns it into a call with
        // fixed arguments, so the expected texts here must agree with the values passed there,
        // such as "small" or "3 min".
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hi model first") << "hi" << "downloadModel" << "small मॉडल डाउनलोड करें";
        QTest::newRow("en model last") << "en" << "downloadModel" << "Download small model";
        QTest::newRow("nl hyphen") << "nl" << "downloadModel" << "small-model downloaden";
        QTest::newRow("zh wraps") << "zh" << "downloadModel" << "下载 small 模型";
        QTest::newRow("aboutLeft en") << "en" << "aboutLeft" << "about 3 min left";
        QTest::newRow("aboutLeft id") << "id" << "aboutLeft" << "± 3 min lagi";
        QTest::newRow("aboutLeft fr") << "fr" << "aboutLeft" << "encore ~3 min";
        QTest::newRow("aboutLeft hi") << "hi" << "aboutLeft" << "लगभग 3 min बाकी";
        QTest::newRow("aboutLeft ar") << "ar" << "aboutLeft" << "متبقٍ نحو 3 min";
        // The name A"b holds a quotation mark of its own. It is neither escaped nor altered,
        // whichever marks the language puts around it.
        QTest::newRow("fromName fr") << "fr" << "fromName" << "Depuis « A\"b »";
        QTest::newRow("fromName hi") << "hi" << "fromName" << "\"A\"b\" से";
        QTest::newRow("fromName zh") << "zh" << "fromName" << "来自“A\"b”";
        QTest::newRow("loop shortcut zh") << "zh" << "loopInOutRangeShortcut" << "循环播放入点–出点范围（Ctrl+L）";
        QTest::newRow("loop shortcut en") << "en" << "loopInOutRangeShortcut" << "Loop the in–out range (Ctrl+L)";
        QTest::newRow("addedToReel hi title first") << "hi" << "addedToReel" << "\"R\" में जोड़ा गया";
        QTest::newRow("addedToReel fr") << "fr" << "addedToReel" << "Ajouté à « R »";
        QTest::newRow("lineError zh") << "zh" << "lineError" << "第 7 行：bad";
        QTest::newRow("lineError fr") << "fr" << "lineError" << "Ligne 7 : bad";
        QTest::newRow("restore conflict, empty details") << "en" << "replaceLocalDataWithBackup"
                                                         << "\nReplace the local data with the backup?";
        // 1:05 is 65 seconds, over the limit of 60. The length arrives as finished text and the
        // limit as a number, and the right-to-left mark stands between "Shorts" and the bracket.
        QTest::newRow("total over limit, Arabic RLM") << "ar" << "totalOverPlatformLimit"
                                                      << "المدة الإجمالية 1:05 تتجاوز حد Shorts\u200F (60 ثانية)";
        // The call passes only the segment's name, so the 0.3 second limit and its decimal sign
        // come from the catalogue: "0,3" in Spanish, "0.3" in Indonesian.
        QTest::newRow("segment too short, decimal comma") << "es" << "segmentTooShort"
                                                          << "Hook: demasiado corto (mín. 0,3 segundos)";
        QTest::newRow("segment too short, decimal point") << "id" << "segmentTooShort"
                                                          << "Hook: terlalu pendek (min 0.3 detik)";
    }

    // Calls the member that the row's key stands for. A new key in the table needs a branch here
    // as well.
    void languageSpecificForms() {
        QFETCH(QString, lang);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const AppLocalizationsPtr l = lookupAppLocalizations(lang);
        QString actual;
        if (key == u"downloadModel") actual = l->downloadModel(QStringLiteral("small"));
        else if (key == u"aboutLeft") actual = l->aboutLeft(QStringLiteral("3 min"));
        else if (key == u"fromName") actual = l->fromName(QStringLiteral("A\"b"));
        else if (key == u"loopInOutRangeShortcut") actual = l->loopInOutRangeShortcut(QStringLiteral("Ctrl+L"));
        else if (key == u"addedToReel") actual = l->addedToReel(QStringLiteral("R"));
        else if (key == u"lineError") actual = l->lineError(7, QStringLiteral("bad"));
        else if (key == u"replaceLocalDataWithBackup") actual = l->replaceLocalDataWithBackup(QString());
        else if (key == u"totalOverPlatformLimit")
            actual = l->totalOverPlatformLimit(QStringLiteral("1:05"), QStringLiteral("Shorts"), 60);
        else if (key == u"segmentTooShort") actual = l->segmentTooShort(QStringLiteral("Hook"));
        // A key without a branch leaves the text empty, so a misspelt key fails here instead of
        // passing unnoticed.
        QCOMPARE(actual, expected);
    }

    // Rules that the screens' message groups name: fixed texts, order of pieces, marks.
    void variantRules() {
        const AppLocalizationsPtr en = lookupAppLocalizations(QStringLiteral("en"));
        const AppLocalizationsPtr hi = lookupAppLocalizations(QStringLiteral("hi"));
        const AppLocalizationsPtr zh = lookupAppLocalizations(QStringLiteral("zh"));
        const AppLocalizationsPtr nl = lookupAppLocalizations(QStringLiteral("nl"));
        const AppLocalizationsPtr es = lookupAppLocalizations(QStringLiteral("es"));
        const AppLocalizationsPtr ar = lookupAppLocalizations(QStringLiteral("ar"));
        const AppLocalizationsPtr id = lookupAppLocalizations(QStringLiteral("id"));

        // A parameter that every language ignores.
        for (const QString& code : supportedLanguageCodes()) {
            const AppLocalizationsPtr l = lookupAppLocalizations(code);
            // The argument is accepted but has no effect. Comparing 7 with 3 shows that, and the
            // next check rules out a fixed text that happens to contain a 7.
            QCOMPARE(l->threeMinutes(7), l->threeMinutes(3));
            QVERIFY(!l->threeMinutes(7).contains(u'7'));
            // Two line breaks between the two sentences, everywhere.
            QCOMPARE(l->problemReportBody().count(QStringLiteral("\n\n")), 1);
            // Exactly two line breaks in all, together with one "\n\n", means that both belong to
            // that pair and that neither sentence is broken elsewhere.
            QCOMPARE(l->problemReportBody().count(u'\n'), 2);
            // Members with the same English text stay in step where the catalogue says so.
            QCOMPARE(l->music(), l->audioRoleMusic());
            QCOMPARE(l->sfx(), l->audioRoleSfx());
            QCOMPARE(l->cinematic(), l->filterCinematic());
        }
        QCOMPARE(lookupAppLocalizations(QStringLiteral("ar"))->threeMinutes(3), QStringLiteral("3 د"));

        // The arguments are step, then total, in every language. Hindi prints the total first, so
        // the translation sets the order and callers must not swap the values.
        QCOMPARE(en->stepOfTotal(1, 7), QStringLiteral("1 of 7"));
        QCOMPARE(hi->stepOfTotal(1, 7), QStringLiteral("7 में से 1"));
        QCOMPARE(zh->stepOfTotal(1, 7), QStringLiteral("第 1 / 7 步"));
        QCOMPARE(nl->openFolderIn(QStringLiteral("Explorer")), QStringLiteral("Map openen in Explorer"));
        QCOMPARE(hi->openFolderIn(QStringLiteral("Explorer")), QStringLiteral("Explorer में फ़ोल्डर खोलें"));
        QCOMPARE(en->freeSpace(QString()), QStringLiteral(" free"));
        QCOMPARE(en->createReels(1), QStringLiteral("Create 1 reels"));
        QCOMPARE(id->createReels(4), QStringLiteral("Buat 4 reel"));
        QCOMPARE(nl->createReels(4), QStringLiteral("4 reels maken"));
        // Dutch joins the name to the noun with a hyphen and Chinese puts nothing between them. A
        // caller should therefore use this message rather than join the words itself.
        QCOMPARE(nl->track(QStringLiteral("Video")), QStringLiteral("Video-track"));
        QCOMPARE(zh->track(QStringLiteral("视频")), QStringLiteral("视频轨道"));
        QCOMPARE(es->clipAdjustments(12), QStringLiteral("Ajustes del clip 12"));
        QCOMPARE(en->clipAdjustments(12), QStringLiteral("Clip 12 adjustments"));
        // The arrow points left because Arabic is read from the right: 3 is the count before and 5
        // the count after. The English clip message further down uses "→".
        QCOMPARE(ar->segmentsBeforeAfter(3, 5), QStringLiteral("المقاطع: 3 ← 5"));
        // Only the modifier key's name is passed in. The letters S and B are part of the message,
        // so a changed shortcut means changing the catalogue too.
        QCOMPARE(en->splitPlayheadSB(QStringLiteral("Ctrl")), QStringLiteral("Split at playhead (S / Ctrl+B)"));
        QCOMPARE(zh->undoZ(QStringLiteral("Ctrl")), QStringLiteral("撤销（Ctrl+Z）"));
        QCOMPARE(en->templateApplied(QString()), QStringLiteral("Template \"\" applied"));
        QCOMPARE(en->deleteReel(QString()), QStringLiteral("Delete reel \"\"?"));
        QCOMPARE(en->segmentsSummary(QStringLiteral("9:16"), 0, QStringLiteral("0:30")),
                 QStringLiteral("9:16 • 0 segments • 0:30"));
        QCOMPARE(hi->scheduleCount(2), QStringLiteral("2 शेड्यूल करें"));
        QCOMPARE(en->reelsScheduledDaily(1), QStringLiteral("1 reels scheduled daily"));
        QCOMPARE(en->scopeFailed(QString()), QStringLiteral("Scope failed: "));
        // Equal numbers are both still printed: the message does not shorten itself when nothing
        // has changed.
        QCOMPARE(en->clipsFromTo(1000, 1000), QStringLiteral("Clips: 1000 → 1000"));
        QCOMPARE(en->facesSegmentsAnalyzed(0, 0), QStringLiteral("Faces: 0/0 segments analyzed"));
        QCOMPARE(en->manualPosition(QString()), QStringLiteral(" • manual position"));
        // The same English text, two members with their own translations.
        QCOMPARE(en->uploaded(), en->uploadedItems());
        QVERIFY(es->uploaded() != es->uploadedItems());
        QCOMPARE(en->signInToGoogleFirst(), en->signInToGoogleInSettings());
        QVERIFY(es->signInToGoogleFirst() != es->signInToGoogleInSettings());
        QCOMPARE(hi->tryAgainLabel(), QStringLiteral("फिर कोशिश करें"));
        // Here Hindi has two texts where Spanish has one. Whether two members may share a text
        // cannot be judged from a single language.
        QVERIFY(hi->tryAgain() != hi->tryAgainLabel());
        QCOMPARE(es->tryAgain(), es->tryAgainLabel());
        // An overload pair: the plain form and the one that quotes the program's failure.
        QCOMPARE(en->backgroundRemovalFailed(), QStringLiteral("Background removal failed"));
        QCOMPARE(en->backgroundRemovalFailed(QStringLiteral("x")), QStringLiteral("Background removal failed: x"));
    }

    // A bound message belongs to the catalogue it was bound to, not to whichever is the default
    // when it is called. Code that keeps such a function across a language change goes on getting
    // the old language until it binds again.
    void boundMessageKeepsItsLanguage() {
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("hi")));
        const std::function<QString(qint64)> label =
            bindMessage(defaultLocalizations(), &AppLocalizations::reelLabel);
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("zh")));
        // The default is Chinese by now, yet the function still answers in Hindi, while a direct
        // call on the default gives the Chinese text.
        QCOMPARE(label(12), QStringLiteral("रील 12"));
        QCOMPARE(defaultLocalizations()->reelLabel(12), QStringLiteral("短视频 12"));
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id")));
        // The default has been replaced twice since the binding, so the function cannot rely on
        // the default to keep the Hindi catalogue. A freshly made Hindi catalogue must give the
        // same text.
        QCOMPARE(label(3), lookupAppLocalizations(QStringLiteral("hi"))->reelLabel(3));

        // Taken from the Arabic catalogue, it stays Arabic after the language changes.
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("ar")));
        const auto arabic = bindMessage(defaultLocalizations(), &AppLocalizations::reelLabel);
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en")));
        QCOMPARE(arabic(1000), QStringLiteral("ريل 1000"));
        QCOMPARE(defaultLocalizations()->reelLabel(1000), QStringLiteral("Reel 1000"));
        // Indonesian goes back as the default here too, so a test added below starts from the same
        // state as the others.
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id")));
    }
};

// The test class carries Q_OBJECT inside a .cpp file, so the moc output has to be included at the
// end, after the class is complete. Without it the class's meta-object code would be missing at
// link time.
CUTLOOM_TEST_MAIN(TestLocalizations)
#include "tst_localizations.moc"
