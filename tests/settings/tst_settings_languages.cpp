// Every section of the settings screen, with the application's own groups, shows only its page's
// language: each section is opened after another one (its groups are built before they sit in the
// page), in English and in Arabic, and no text of the other languages of the catalogue shows.

#include "app/core/core_providers.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/platform/secure_store.h"
#include "app/publish/notifications.h"
#include "app/settings/ai_settings_section.h"
#include "app/settings/download_settings.h"
#include "app/settings/drive_settings.h"
#include "app/settings/general_settings.h"
#include "app/settings/render_settings.h"
#include "app/settings/settings_screen.h"
#include "app/settings/transcription_settings.h"
#include "app/tools/tool_providers.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/language_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QPromise>

using namespace cutloom;
using namespace cutloom::test;

// Opens each section of the settings screen with the registered groups and searches the shown
// widgets for texts from other languages. The groups are registered once for the run, and each row
// then builds its own container, window and screen, selects a neighbouring section first and the
// tested one second. The detour matters because the tested groups are then built while the screen
// is already on show. Storage, notifications, probe and tool lookup are replaced, so the texts do
// not depend on the machine.
class TestSettingsLanguages : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void sectionOpenedAfterAnotherShowsOnlyItsLanguage_data();
    void sectionOpenedAfterAnotherShowsOnlyItsLanguage();
};

void TestSettingsLanguages::initTestCase() {
    // The table of groups is shared by the whole process, so one registration serves all rows;
    // cleanupTestCase empties it.
    registerGeneralSettings();
    registerAiSettingsSection();
    registerRenderAndToolsSettings();
    registerTranscriptionSettings();
    registerDownloadSettings();
    registerDriveSettings();
}

void TestSettingsLanguages::cleanupTestCase() {
    for (int i = 0; i < kSettingsSectionCount; ++i) setSettingsGroups(SettingsSectionId(i), {});
}

void TestSettingsLanguages::sectionOpenedAfterAnotherShowsOnlyItsLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("before");
    for (const char* language : {"en", "ar"}) {
        for (int section = 0; section < kSettingsSectionCount; ++section) {
            // The next section, wrapping at the end: with seven sections, 2 is opened after 3, and
            // 6 after 7 % 7 = 0. The two are never the same, so the second selection is a real
            // change.
            const int before = (section + 1) % kSettingsSectionCount;
            QTest::addRow("%s section %d after %d", language, section, before) << QString::fromLatin1(language) << section << before;
        }
    }
}

void TestSettingsLanguages::sectionOpenedAfterAnotherShowsOnlyItsLanguage() {
    QFETCH(QString, language);
    QFETCH(int, section);
    QFETCH(int, before);
    TempDir dir;
    // This and the notifications are handed over by address, so they are declared before the
    // container and outlive it. The host comes later still, so the screen goes before the
    // container.
    FakeSecureStorage storage;
    FakeNotifications shown;
    ProviderContainer container;
    container.overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{dir.filePath("support"), dir.filePath("work")}));
    container.overrideWith(databaseProvider, std::make_shared<AppDatabase>(dir.filePath("cutloom.sqlite")));
    container.overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(SettingsMap{{"locale", language}}));
    container.overrideWith(secureStoreProvider, std::make_shared<SecureStore>(&storage));
    container.overrideWith(notificationsProvider, std::make_shared<Notifications>(&shown));
    // Left unfinished during the checks, so the probe cannot change the texts halfway through.
    auto pending = std::make_shared<QPromise<FfmpegCapabilities>>();
    pending->start();
    container.overrideWith(ffmpegCapabilitiesProvider, std::make_shared<FfmpegCapabilitiesState>([pending] { return pending->future(); }));
    container.overrideWith(latestYtDlpVersionProvider,
                           std::make_shared<QFuture<std::optional<QString>>>(QtFuture::makeReadyFuture(std::optional<QString>())));
    container.overrideRecipe(toolLocatorProvider, [](ProviderRef&) {
        ToolLocator::Config c;
        // No file counts as present, so the tool rows look the same whatever is installed.
        c.exists = [](const QString&) { return false; };
        return std::make_shared<ToolLocator>(c);
    });

    const LanguageProbe probe(language);
    // A probe with few texts would find nothing foreign and let each row pass, so its size is
    // checked first.
    QVERIFY(probe.size() > 1000);
    // As in the application, the language of code outside the view tree is the page's.
    const RunLanguage run(language);
    // Drops the section remembered from the row before, so each screen starts the same way.
    forgetSettingsSection();
    ViewHost host(language, 1100);
    auto* screen = host.add(new SettingsScreen(container));
    host.root.resize(1100, 900);
    QVERIFY(host.show());
    screen->selectSection(before);
    QCoreApplication::processEvents();
    screen->selectSection(section);
    QCoreApplication::processEvents();
    QVERIFY(screen->sectionBody());
    QCOMPARE(screen->selectedSection(), section);
    // The speech models go by their own names ("Base", "Small", "Medium") in every language.
    const QStringList foreign = probe.foreignTexts(&host.root, {"Base", "Small", "Medium"});
    // Prints one text per line for reading; the failure message below joins them into a single
    // line.
    if (!foreign.isEmpty()) qWarning().noquote() << foreign.join(QStringLiteral("\n"));
    QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(QStringLiteral("; "))));
    // Finished only after the checks, so the future ends with a result instead of being cancelled
    // with its promise.
    pending->addResult(FfmpegCapabilities{});
    pending->finish();
}

CUTLOOM_TEST_MAIN(TestSettingsLanguages)
#include "tst_settings_languages.moc"
