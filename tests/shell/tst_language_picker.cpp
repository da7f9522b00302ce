// The first-run language stage under Xvfb, as the gate shows it: the proposal after the first frame
// and its replacement by the country answer, the user's pick outranking any later answer, Continue
// without a pick, a pick the settings store refuses, the tiles' centred rows on the backdrop, and the
// page mirroring at once when Arabic is picked (screenshots in English and Arabic).

#include "app/core/app_failure.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/l10n/ui_languages.h"
#include "app/shell/language_proposal.h"
#include "app/shell/app_shell.h"
#include "app/shell/providers.h"
#include "app/shell/root_app.h"
#include "app/shell/startup_stages.h"
#include "app/ui/animated_backdrop.h"
#include "app/ui/dialogs.h"
#include "app/ui/slide_in.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QLabel>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

using namespace cutloom;
using namespace cutloom::test;

namespace {
struct Fixture {
    TempDir support;
    ProviderContainer container;
    QPromise<std::optional<QString>> country;
    std::shared_ptr<ShellSettings> settings;
    std::unique_ptr<RootApp> root;

    // `refuse`: the settings keys whose writes fail, as on a read-only database.
    Fixture(const QString& localeName, const QString& zone, QHash<QString, QString> initial = {}, QStringList refuse = {}) {
        settings = std::make_shared<ShellSettings>(std::move(initial), [refuse](const QString& key, const std::optional<QString>&) {
            if (refuse.contains(key)) {
                return QtFuture::makeExceptionalFuture(AppFailure(QStringLiteral("attempt to write a readonly database")));
            }
            return QtFuture::makeReadyFuture();
        });
        container.overrideWith(shellSettingsProvider, settings);
        container.overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{support.path(), support.filePath("work")}));
        container.overrideWith(databaseProvider, std::make_shared<AppDatabase>(support.filePath("cutloom.sqlite")));
        container.overrideWith(systemLocaleProvider, std::make_shared<SystemLocale>(SystemLocale{localeName, zone}));
        country.start();
        container.overrideWith(geoCountryProvider, std::make_shared<QFuture<std::optional<QString>>>(country.future()));
    }
    ~Fixture() {
        root.reset();
        setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id")));
    }
    // Builds the root view; shown, it has had its first frame.
    void build(bool show = true) {
        root = std::make_unique<RootApp>(container);
        root->resize(1360, 860);
        if (show) {
            root->show();
            QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        }
    }
    void answer(const std::optional<QString>& code) {
        country.addResult(code);
        country.finish();
    }
    LanguagePickerScreen* screen() const { return qobject_cast<LanguagePickerScreen*>(root->stageScreen()); }
    QAbstractButton* tile(const QString& code) const {
        return root->stageScreen()->findChild<QAbstractButton*>(QStringLiteral("language:") + code);
    }
    QStringList checkedTiles() const {
        QStringList codes;
        for (const auto& option : uiLanguageOptions()) {
            if (tile(option.first)->isChecked()) {
                codes << option.first;
            }
        }
        return codes;
    }
    QString locale() const { return settings->value(QStringLiteral("locale")); }
    // Where a tile stands on the screen (tiles sit inside their entrance wrappers).
    int tileX(const QString& code) const { return tile(code)->mapTo(root->stageScreen(), QPoint(0, 0)).x(); }
};

// Screenshots go to CUTLOOM_SHOTS_DIR when it is set, else to the temporary folder.
QString shotPath(const QString& name) {
    const QString dir = qEnvironmentVariable("CUTLOOM_SHOTS_DIR", QDir::tempPath());
    QDir().mkpath(dir);
    return dir + QStringLiteral("/") + name;
}

// Holds the screen still: the entrance played out, the backdrop at one moment.
void settle(LanguagePickerScreen* screen) {
    screen->entrance()->setCurrentTime(LanguagePickerScreen::kEntranceMs);
    screen->backdrop()->holdAt(0.15);
    QTest::qWait(50);
}
}  // namespace

class TestLanguagePicker : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void indonesianMarkedBeforeTheFirstProposal();
    void proposalThenCountry_data();
    void proposalThenCountry();
    void pickOutranksLateCountry();
    void continueWithoutPick();
    void refusedPickIsShown();
    void countryAfterTheStageIsLeft();
    void tilesInCentredRowsOnTheBackdrop();
    void arabicMirrorsAtOnce();
    void lowWindowScrollsToTheFocus();
};

void TestLanguagePicker::indonesianMarkedBeforeTheFirstProposal() {
    Fixture f(QStringLiteral("de_DE"), QStringLiteral("Europe/Berlin"));
    f.build(false);
    QCOMPARE(f.root->stage(), StartupStage::language);
    // Nothing stored yet: an unset `locale` reads as Indonesian, and its tile is the marked one.
    QVERIFY(f.locale().isEmpty());
    QCOMPARE(f.checkedTiles(), QStringList{"id"});
    // After the first frame the proposal (German is not offered: English) takes over.
    QTRY_COMPARE(f.locale(), QStringLiteral("en"));
    QCOMPARE(f.checkedTiles(), QStringList{"en"});
    QVERIFY(!f.screen()->pickedByUser());
}

void TestLanguagePicker::proposalThenCountry_data() {
    QTest::addColumn<QString>("localeName");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("first");    // after the first frame
    QTest::addColumn<QString>("country");  // "-": no answer; "!": the lookup fails
    QTest::addColumn<QString>("final");
    QTest::newRow("Jakarta zone, no answer") << "en_US.UTF-8" << "Asia/Jakarta" << "id" << "-" << "id";
    QTest::newRow("Malaysia answers") << "ms_MY" << "Asia/Kuala_Lumpur" << "ms" << "MY" << "ms";
    QTest::newRow("US answer outranks the Jakarta zone") << "en_US" << "Asia/Jakarta" << "id" << "US" << "en";
    QTest::newRow("Indonesia answers an English system") << "en_US" << "UTC" << "en" << "ID" << "id";
    QTest::newRow("failed lookup keeps the proposal") << "pt_BR.UTF-8" << "America/Sao_Paulo" << "pt" << "!" << "pt";
}

void TestLanguagePicker::proposalThenCountry() {
    QFETCH(QString, localeName);
    QFETCH(QString, zone);
    QFETCH(QString, first);
    QFETCH(QString, country);
    QFETCH(QString, final);
    Fixture f(localeName, zone);
    f.build();
    QTRY_COMPARE(f.locale(), first);
    if (country == QLatin1String("!")) {
        f.country.setException(std::make_exception_ptr(AppFailure(QStringLiteral("offline"))));
        f.country.finish();
    } else {
        f.answer(country == QLatin1String("-") ? std::nullopt : std::optional<QString>(country));
    }
    QTest::qWait(50);
    QTRY_COMPARE(f.locale(), final);
    QCOMPARE(f.checkedTiles(), QStringList{final});
    QCOMPARE(f.screen()->countryApplied(), country != QLatin1String("-") && country != QLatin1String("!"));
    QCOMPARE(f.root->stage(), StartupStage::language);
}

void TestLanguagePicker::pickOutranksLateCountry() {
    Fixture f(QStringLiteral("en_US"), QStringLiteral("Asia/Jakarta"));
    f.build();
    QTRY_COMPARE(f.locale(), QStringLiteral("id"));
    QTest::mouseClick(f.tile(QStringLiteral("en")), Qt::LeftButton);
    QTRY_COMPARE(f.locale(), QStringLiteral("en"));
    QVERIFY(f.screen()->pickedByUser());
    // The country answer Indonesia comes afterwards: the user's choice stays.
    f.answer(QStringLiteral("ID"));
    QTest::qWait(50);
    QCOMPARE(f.locale(), QStringLiteral("en"));
    QCOMPARE(f.checkedTiles(), QStringList{"en"});
    QVERIFY(!f.screen()->countryApplied());
}

void TestLanguagePicker::continueWithoutPick() {
    Fixture f(QStringLiteral("fr_FR.UTF-8"), QStringLiteral("Europe/Paris"));
    f.build();
    QTRY_COMPARE(f.locale(), QStringLiteral("fr"));
    QTest::mouseClick(f.root->stageScreen()->findChild<QWidget*>(QStringLiteral("stageDone")), Qt::LeftButton);
    QTRY_COMPARE(f.root->stage(), StartupStage::intro);
    QCOMPARE(f.settings->value(QStringLiteral("language_chosen")), QStringLiteral("true"));
    QCOMPARE(f.locale(), QStringLiteral("fr"));
}

void TestLanguagePicker::refusedPickIsShown() {
    // `locale` cannot be stored; the English proposal was stored before the disk went read-only.
    Fixture f(QStringLiteral("en_US"), QStringLiteral("UTC"), {{"locale", "en"}}, {QStringLiteral("locale")});
    f.build();
    QTest::qWait(50);
    QCOMPARE(f.checkedTiles(), QStringList{"en"});
    SnackHost* host = SnackHost::find(f.root->stageScreen());
    QVERIFY(host != nullptr);
    // The proposal's failing write says nothing: the user asked for nothing.
    QVERIFY(host->current() == nullptr || !host->current()->isVisible());
    QTest::mouseClick(f.tile(QStringLiteral("fr")), Qt::LeftButton);
    QTRY_VERIFY(host->current() != nullptr && host->current()->isVisible());
    QVERIFY2(host->current()->text().contains(QStringLiteral("readonly database")), qPrintable(host->current()->text()));
    // Nothing changed: the language in use stays marked, the stage stays.
    QCOMPARE(f.locale(), QStringLiteral("en"));
    QCOMPARE(f.checkedTiles(), QStringList{"en"});
    QCOMPARE(f.root->stage(), StartupStage::language);
}

void TestLanguagePicker::countryAfterTheStageIsLeft() {
    Fixture f(QStringLiteral("en_GB"), QStringLiteral("Europe/London"));
    f.build();
    QTRY_COMPARE(f.locale(), QStringLiteral("en"));
    QPointer<QWidget> screen = f.root->stageScreen();
    QTest::mouseClick(screen->findChild<QWidget*>(QStringLiteral("stageDone")), Qt::LeftButton);
    QTRY_COMPARE(f.root->stage(), StartupStage::intro);
    QTRY_VERIFY(!screen);
    // The answer arrives for a screen that is gone: nothing happens.
    f.answer(QStringLiteral("ID"));
    QTest::qWait(50);
    QCOMPARE(f.locale(), QStringLiteral("en"));
}

void TestLanguagePicker::tilesInCentredRowsOnTheBackdrop() {
    Fixture f(QStringLiteral("en_US"), QStringLiteral("UTC"));
    f.build();
    LanguagePickerScreen* screen = f.screen();
    QVERIFY(screen->backdrop() != nullptr);
    // Painted with the page: the first screen does not wait on the graphics driver.
    QVERIFY(!screen->backdrop()->layeredOnGpu());
    QVERIFY(screen->backdrop()->isRunning());
    QCOMPARE(screen->findChildren<StaggeredSlideIn*>().size(), 10);
    // The entrance plays once, then every tile stands in full.
    QTRY_COMPARE(screen->entrance()->state(), QAbstractAnimation::Stopped);
    QCOMPARE(screen->entrance()->currentTime(), LanguagePickerScreen::kEntranceMs);
    QMap<int, QList<QRect>> rows;
    const QWidget* tiles = screen->findChild<QWidget*>(QStringLiteral("languageTiles"));
    QVERIFY(tiles->width() <= LanguagePickerScreen::kMaxContentWidth);
    for (const auto& option : uiLanguageOptions()) {
        QWidget* t = f.tile(option.first);
        QCOMPARE(t->width(), 200);
        const QRect r(t->mapTo(tiles, QPoint(0, 0)), t->size());
        rows[r.top()].append(r);
    }
    // 680 holds three tiles and two gaps of 12 in a row; each row in the middle.
    QCOMPARE(rows.size(), 4);
    for (const auto& row : rows) {
        const int left = row.first().left();
        const int right = row.last().right();
        QVERIFY(std::abs((left + right) / 2 - tiles->width() / 2) <= 2);
        for (int i = 1; i < row.size(); ++i) {
            QCOMPARE(row[i].left() - row[i - 1].right() - 1, 12);
        }
    }
    const QList<int> tops = rows.keys();
    QCOMPARE(tops[1] - tops[0] - rows.first().first().height(), 12);
}

void TestLanguagePicker::arabicMirrorsAtOnce() {
    Fixture f(QStringLiteral("en_US"), QStringLiteral("UTC"));
    f.build();
    QTRY_COMPARE(f.locale(), QStringLiteral("en"));
    LanguagePickerScreen* screen = f.screen();
    settle(screen);
    const auto title = [&] { return screen->findChild<QLabel*>(QStringLiteral("languageTitle"))->text(); };
    QCOMPARE(title(), lookupAppLocalizations(QStringLiteral("en"))->chooseLanguage());
    QVERIFY(f.tileX(QStringLiteral("id")) < f.tileX(QStringLiteral("en")));
    QVERIFY(f.root->grab().save(shotPath(QStringLiteral("language-en.png"))));

    // Picking Arabic: the same screen turns right to left and speaks Arabic without leaving.
    QTest::mouseClick(f.tile(QStringLiteral("ar")), Qt::LeftButton);
    QTRY_COMPARE(f.locale(), QStringLiteral("ar"));
    QCOMPARE(f.screen(), screen);
    QVERIFY(screen->isRightToLeft());
    QCOMPARE(title(), lookupAppLocalizations(QStringLiteral("ar"))->chooseLanguage());
    QVERIFY(f.tileX(QStringLiteral("id")) > f.tileX(QStringLiteral("en")));
    QCOMPARE(f.checkedTiles(), QStringList{"ar"});
    QTRY_COMPARE(static_cast<LanguageOptionTile*>(f.tile(QStringLiteral("ar")))->selectionLevel(), 1.0);
    QTest::qWait(50);
    QVERIFY(f.root->grab().save(shotPath(QStringLiteral("language-ar.png"))));
}

void TestLanguagePicker::lowWindowScrollsToTheFocus() {
    Fixture f(QStringLiteral("en_US"), QStringLiteral("UTC"));
    f.build();
    f.root->resize(600, 420);
    f.root->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.root.get()));
    LanguagePickerScreen* screen = f.screen();
    auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("languageScroll"));
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
    // Two tiles in a row now, still centred and 200 wide.
    QCOMPARE(f.tile(QStringLiteral("id"))->width(), 200);
    QCOMPARE(f.tileX(QStringLiteral("id")) < f.tileX(QStringLiteral("en")), true);
    QVERIFY(f.tileX(QStringLiteral("ms")) == f.tileX(QStringLiteral("id")));
    // Tab through the tiles to Continue at the bottom: the column follows the keyboard.
    QWidget* done = screen->findChild<QWidget*>(QStringLiteral("stageDone"));
    f.tile(QStringLiteral("id"))->setFocus();
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), done);
    QVERIFY(scroll->verticalScrollBar()->value() > 0);
    const QRect shown = QRect(done->mapTo(scroll->viewport(), QPoint(0, 0)), done->size());
    QVERIFY2(scroll->viewport()->rect().contains(shown), qPrintable(QStringLiteral("%1,%2").arg(shown.top()).arg(shown.bottom())));
    settle(screen);
    QVERIFY(f.root->grab().save(shotPath(QStringLiteral("language-small-en.png"))));
}

CUTLOOM_TEST_MAIN(TestLanguagePicker)
#include "tst_language_picker.moc"
