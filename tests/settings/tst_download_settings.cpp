// The downloads section of the settings screen: the copy and proxy switches, the segmentation
// engine list (vision listed only while stored), the yt-dlp row (version or not found, the update
// button's label and state, the update job end to end against a stand-in release site, a failed
// update in the strip), the cookies browser list (safari kept only while stored, the first item
// deleting the key), and the section in the settings screen in English and Arabic.

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/settings/download_settings.h"
#include "app/settings/settings_rows.h"
#include "app/settings/settings_screen.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "app/tools/tool_providers.h"
#include "app/ui/dialogs.h"
#include "app/ui/theme.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/release_signer.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

namespace {

using Writes = QList<QPair<QString, std::optional<QString>>>;

QStringList itemTexts(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}
// The stored values behind the items, as opposed to the translated texts. An item without a value
// comes out as an empty string.
QStringList itemValues(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemData(i).toString();
    return out;
}

// Picks the entry with the value the way a user does (the list's activation).
void choose(QComboBox* box, const QString& value) {
    // The index is -1 when no item has the value. The check then leaves this helper, not the test
    // that called it.
    const int index = box->findData(value);
    QVERIFY2(index >= 0, qPrintable(value));
    // Setting the index from code does not emit activated, which Qt keeps for user choices, so the
    // signal is sent by hand afterwards.
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
}

}  // namespace

// A test builds a container with the settings and tools it needs, hosts a widget on it, acts as
// the user would, and then checks the widget against the recorded writes or the job queue. The
// container must exist before the widget, which is given a reference to it.
class TestDownloadSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void switchesStoreTheirValue_data();
    void switchesStoreTheirValue();
    void engineList_data();
    void engineList();
    void cookiesList_data();
    void cookiesList();
    void safariGoesOnceAnotherIsChosen();
    void ytDlpRow_data();
    void ytDlpRow();
    void updateInstallsTheNewestAndShowsIt();
    void failedUpdateShowsInTheStrip();
    void unsignedUpdateIsRefusedInTheInterfaceLanguage_data();
    void unsignedUpdateIsRefusedInTheInterfaceLanguage();
    void sectionInTheSettingsScreen_data();
    void sectionInTheSettingsScreen();

private:
    // Without a value, installed means that no yt-dlp is found and newest that the latest version
    // is unknown. An empty release site leaves the updater as it is, which suits tests that start
    // no update.
    void makeContainer(QHash<QString, QString> settings = {}, std::optional<QString> installed = std::nullopt,
                       std::optional<QString> newest = std::nullopt, QUrl releaseSite = QUrl());
    QWidget* host(QWidget* child, const QString& locale = QStringLiteral("en"));

    // Members are destroyed in reverse order, so the widgets go before the container and the
    // container before the folder its paths point into.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<ProviderContainer> container_;
    // Each write in order, as key and value; a missing value stands for a deleted key. It is
    // shared because the settings' callback holds it too.
    std::shared_ptr<Writes> writes_;
    std::unique_ptr<QWidget> root_;
    // Signs the stand-in release site's lists; the updaters trust its key.
    std::unique_ptr<ReleaseSigner> signer_;
};

void TestDownloadSettings::initTestCase() {
    // One key pair serves the whole run. Its validity is checked here, so a failure to make keys
    // shows up once with its own message.
    signer_ = std::make_unique<ReleaseSigner>();
    QVERIFY2(signer_->isValid(), qPrintable(signer_->error()));
}

void TestDownloadSettings::init() {
    // This runs before each data row, so rows share no files. Tests that need other settings call
    // makeContainer again, which replaces the container but keeps the folder.
    dir_ = std::make_unique<TempDir>();
    makeContainer();
}

void TestDownloadSettings::cleanup() {
    // Hosting a widget changes the default texts for the whole process, so they are set back to a
    // fixed language after each test.
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id")));
    root_.reset();
    container_.reset();
}

void TestDownloadSettings::makeContainer(QHash<QString, QString> map, std::optional<QString> installed,
                                         std::optional<QString> newest, QUrl releaseSite) {
    // The widgets were given a reference to the old container, so they must be gone before it is
    // replaced.
    root_.reset();
    container_ = std::make_unique<ProviderContainer>();
    writes_ = std::make_shared<Writes>();
    const QString support = dir_->mkdir("support");
    container_->overrideWith(appPathsProvider, std::make_shared<AppPaths>(AppPaths{support, dir_->mkdir("work")}));
    // The same map goes to the initial settings and to the shell settings below, so both start
    // from equal values.
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(map));
    // The callback takes its own share of the list and not this object. A callback from an earlier
    // container then keeps writing to its old list and cannot disturb the new one.
    auto writes = writes_;
    container_->overrideWith(shellSettingsProvider,
                             std::make_shared<ShellSettings>(map, [writes](const QString& key, const std::optional<QString>& v) {
                                 writes->append({key, v});
                                 // The write counts as finished at once. Nothing reaches a
                                 // database; a test sees it through the recorded list.
                                 return QtFuture::makeReadyFuture();
                             }));
    // Started but not finished, so the FFmpeg capabilities stay pending for the whole test. The
    // lambda below keeps the promise alive, because destroying an unfinished QPromise cancels its
    // future.
    auto pending = std::make_shared<QPromise<FfmpegCapabilities>>();
    pending->start();
    container_->overrideWith(ffmpegCapabilitiesProvider,
                             std::make_shared<FfmpegCapabilitiesState>([pending] { return pending->future(); }));
    // yt-dlp is found only when the test installs one, or in the application's own "bin" folder
    // (where an update puts it); the machine's own copy on PATH is never seen.
    std::map<Tool, QString> overrides;
    if (installed) overrides[Tool::ytDlp] = writeFakeTool(dir_->mkdir("tools"), "yt-dlp", "echo " + *installed);
    // The locator and the updater get this same folder. That is how a program put there by an
    // update is found afterwards.
    const QString bin = support + "/bin";
    container_->overrideRecipe(toolLocatorProvider, [overrides, bin](ProviderRef&) {
        ToolLocator::Config c;
        c.overrides = overrides;
        c.appBinFolder = bin;
        c.exists = ToolLocator::fileExists;
        return std::make_shared<ToolLocator>(c);
    });
    // The answer is ready from the start, so the comparison with the installed version needs no
    // network.
    container_->overrideWith(latestYtDlpVersionProvider,
                             std::make_shared<QFuture<std::optional<QString>>>(QtFuture::makeReadyFuture(newest)));
    if (!releaseSite.isEmpty()) {
        // Copied out so that the recipe, which may run later, depends on the path alone and not on
        // this object.
        const QString keyring = signer_->keyringPath();
        container_->overrideRecipe(ytDlpUpdaterProvider, [releaseSite, bin, keyring](ProviderRef& ref) {
            auto updater = std::make_shared<YtDlpUpdater>(ref.read(httpClientProvider).get(), bin, releaseSite);
            updater->setTransferTimeout(5000);
            // Lists signed by signer_ are accepted through this keyring, while one signed by a
            // second ReleaseSigner is not.
            updater->setReleaseKeyring(keyring);
            return updater;
        });
    }
}

QWidget* TestDownloadSettings::host(QWidget* child, const QString& locale) {
    // Replacing the root deletes the widget hosted before it, so pointers from an earlier call are
    // no longer valid.
    root_ = std::make_unique<QWidget>();
    auto* scope = new LocalizationScope(root_.get());
    scope->setLocale(AppLocale{locale, QString(), QString()});
    root_->setLayoutDirection(locale == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    theme::applyDarkTheme(root_.get());
    new SnackHost(root_.get());
    // As the root view does: the services' own texts in the interface's language.
    setDefaultLocalizations(lookupAppLocalizations(locale));
    auto* layout = new QVBoxLayout(root_.get());
    // The caller has already built the child. It joins the tree here, after the language,
    // direction, theme and snack host are in place, and the root owns it from now on.
    layout->addWidget(child);
    layout->addStretch(1);
    root_->resize(760, 600);
    // Mouse clicks, focus and positions need a visible window. The pending events are run once so
    // that the first layout is done before the test goes on.
    root_->show();
    QCoreApplication::processEvents();
    return child;
}

void TestDownloadSettings::switchesStoreTheirValue_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<bool>("shownOn");
    // Both switches are on by default. Only the text "false" turns them off: a missing key and an
    // unreadable value such as "yes" both show as on.
    for (const char* key : {"copy_imports", "auto_proxy"}) {
        QTest::addRow("%s missing", key) << QString::fromLatin1(key) << std::optional<QString>() << true;
        QTest::addRow("%s false", key) << QString::fromLatin1(key) << std::optional<QString>("false") << false;
        QTest::addRow("%s true", key) << QString::fromLatin1(key) << std::optional<QString>("true") << true;
        QTest::addRow("%s unreadable", key) << QString::fromLatin1(key) << std::optional<QString>("yes") << true;
    }
}

void TestDownloadSettings::switchesStoreTheirValue() {
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, stored);
    QFETCH(bool, shownOn);
    QHash<QString, QString> map;
    // Without a stored value the key is left out of the map entirely, which is a different case
    // from storing an empty text.
    if (stored) map.insert(key, *stored);
    makeContainer(map);
    // The cast holds because host returns the very widget it was given.
    auto* group = static_cast<ImportSettingsGroup*>(host(new ImportSettingsGroup(*container_)));
    SettingsSwitchRow* row = key == QLatin1String("copy_imports") ? group->copyRow() : group->proxyRow();
    QCOMPARE(row->toggle()->isChecked(), shownOn);
    QTest::mouseClick(row->toggle(), Qt::LeftButton);
    QTRY_COMPARE(writes_->size(), 1);
    QCOMPARE(writes_->first().first, key);
    // A click stores the opposite of what was shown: a switch shown on writes "false", one shown
    // off writes "true".
    QCOMPARE(writes_->first().second, std::optional<QString>(shownOn ? "false" : "true"));
    // The switch follows the stored value.
    QTRY_COMPARE(row->toggle()->isChecked(), !shownOn);
}

void TestDownloadSettings::engineList_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("shown");
    QTest::newRow("missing") << std::optional<QString>() << QStringList{"auto", "modnet"} << "auto";
    // Vision stands between the other two while it is stored. An unknown name such as "opencv"
    // gets no item of its own and shows as automatic.
    QTest::newRow("vision stored") << std::optional<QString>("vision") << QStringList{"auto", "vision", "modnet"} << "vision";
    QTest::newRow("modnet stored") << std::optional<QString>("modnet") << QStringList{"auto", "modnet"} << "modnet";
    QTest::newRow("unknown name") << std::optional<QString>("opencv") << QStringList{"auto", "modnet"} << "auto";
}

void TestDownloadSettings::engineList() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(QStringList, values);
    QFETCH(QString, shown);
    QHash<QString, QString> map;
    if (stored) map.insert("segment_engine", *stored);
    makeContainer(map);
    auto* group = static_cast<ImportSettingsGroup*>(host(new ImportSettingsGroup(*container_)));
    QComboBox* box = group->engineBox();
    QCOMPARE(itemValues(box), values);
    QCOMPARE(box->currentData().toString(), shown);
    QCOMPARE(box->itemText(0), QStringLiteral("Automatic"));
    // MODNet is the last item whether the list has two or three, so its place is counted from the
    // end.
    QCOMPARE(box->itemText(box->count() - 1), QStringLiteral("MODNet"));
    QCOMPARE(group->engineRow()->titleLabel()->text(), QStringLiteral("Background removal engine (local AI)"));
    // In the row where modnet is already stored this picks the current item again. One write is
    // still expected, because the activation counts and not a change of index.
    choose(box, "modnet");
    QTRY_COMPARE(writes_->size(), 1);
    QCOMPARE(writes_->first(), (QPair<QString, std::optional<QString>>("segment_engine", QString("modnet"))));
    // Once another engine is stored, vision is no longer offered.
    QTRY_COMPARE(itemValues(box), (QStringList{"auto", "modnet"}));
    QCOMPARE(box->currentData().toString(), QStringLiteral("modnet"));
}

void TestDownloadSettings::cookiesList_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<int>("shown");
    // The usual list, with no Safari. The numbers in the rows are positions in it, so Firefox is
    // 2.
    const QStringList five{"None", "Chrome", "Firefox", "Edge", "Brave"};
    QTest::newRow("none stored") << std::optional<QString>() << five << 0;
    QTest::newRow("empty text stored") << std::optional<QString>("") << five << 0;
    QTest::newRow("firefox") << std::optional<QString>("firefox") << five << 2;
    QTest::newRow("safari kept while stored")
        << std::optional<QString>("safari") << QStringList{"None", "Chrome", "Safari", "Firefox", "Edge", "Brave"} << 2;
    QTest::newRow("a browser stored by hand")
        << std::optional<QString>("vivaldi") << (five + QStringList{"vivaldi"}) << 5;
}

void TestDownloadSettings::cookiesList() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(QStringList, texts);
    QFETCH(int, shown);
    QHash<QString, QString> map;
    if (stored) map.insert("ytdlp_cookies_browser", *stored);
    makeContainer(map);
    auto* group = static_cast<YtDlpSettingsGroup*>(host(new YtDlpSettingsGroup(*container_)));
    QCOMPARE(itemTexts(group->cookiesBox()), texts);
    QCOMPARE(group->cookiesBox()->currentIndex(), shown);
    QCOMPARE(group->cookiesLabel()->text(), QStringLiteral("Cookies from browser"));
    // The first item deletes the key rather than storing an empty text.
    choose(group->cookiesBox(), QString());
    // The rows that already show the first item expect a write too, since choosing it again still
    // deletes the key.
    QTRY_COMPARE(writes_->size(), 1);
    QCOMPARE(writes_->first().first, QStringLiteral("ytdlp_cookies_browser"));
    QCOMPARE(writes_->first().second, std::optional<QString>());
}

void TestDownloadSettings::safariGoesOnceAnotherIsChosen() {
    makeContainer({{"ytdlp_cookies_browser", "safari"}});
    auto* group = static_cast<YtDlpSettingsGroup*>(host(new YtDlpSettingsGroup(*container_)));
    QCOMPARE(group->cookiesValues(), (QStringList{"", "chrome", "safari", "firefox", "edge", "brave"}));
    QCOMPARE(group->cookiesBox()->currentText(), QStringLiteral("Safari"));
    choose(group->cookiesBox(), "brave");
    QTRY_COMPARE(writes_->size(), 1);
    QCOMPARE(writes_->first().second, std::optional<QString>("brave"));
    // The list is rebuilt after the write, so this waits. Safari drops out, and the new choice
    // must stay selected although its position has moved from 5 to 4.
    QTRY_COMPARE(group->cookiesValues(), (QStringList{"", "chrome", "firefox", "edge", "brave"}));
    QCOMPARE(group->cookiesBox()->currentText(), QStringLiteral("Brave"));
}

// The button is off only in the row where the installed version equals the newest. If either is
// unknown, the update stays on offer.
void TestDownloadSettings::ytDlpRow_data() {
    QTest::addColumn<std::optional<QString>>("installed");
    QTest::addColumn<std::optional<QString>>("newest");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("not installed: the update is offered")
        << std::optional<QString>() << std::optional<QString>("2025.01.15") << "Version: Not found" << "Update" << true;
    QTest::newRow("not installed, newest unknown")
        << std::optional<QString>() << std::optional<QString>() << "Version: Not found" << "Update" << true;
    QTest::newRow("older than the newest")
        << std::optional<QString>("2024.08.06") << std::optional<QString>("2025.01.15") << "Version: 2024.08.06" << "Update"
        << true;
    QTest::newRow("the newest")
        << std::optional<QString>("2025.01.15") << std::optional<QString>("2025.01.15") << "Version: 2025.01.15"
        << "Up to date" << false;
    QTest::newRow("newest unknown") << std::optional<QString>("2025.01.15") << std::optional<QString>()
                                    << "Version: 2025.01.15" << "Update" << true;
}

void TestDownloadSettings::ytDlpRow() {
    QFETCH(std::optional<QString>, installed);
    QFETCH(std::optional<QString>, newest);
    QFETCH(QString, title);
    QFETCH(QString, button);
    QFETCH(bool, enabled);
    makeContainer({}, installed, newest);
    auto* group = static_cast<YtDlpSettingsGroup*>(host(new YtDlpSettingsGroup(*container_)));
    // While the version is read the not-found text shows; then the version.
    QTRY_COMPARE(group->versionRow()->titleLabel()->text(), title);
    // The label may change after the title, once both versions are known, so it is waited for
    // before the button's state is read.
    QTRY_COMPARE(group->updateButton()->text(), button);
    QCOMPARE(group->updateButton()->isEnabled(), enabled);
    QCOMPARE(group->versionRow()->subtitleLabel()->text(),
             QStringLiteral("Video sites change often; update yt-dlp if a download fails."));
}

void TestDownloadSettings::updateInstallsTheNewestAndShowsIt() {
    FakeHttpServer server;
    QVERIFY(server.listen());
    // The program served is itself a script that prints the new version. Once installed it can be
    // run, and the row reads the version from it.
    const QByteArray script = "#!/bin/sh\necho 2025.01.15\n";
    const QByteArray sha = QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex();
    // A line of the list is the hash in hex, two spaces and the file name. The hash is taken from
    // the served bytes, so the download matches it.
    HttpResponse slow = HttpResponse::text(sha + "  yt-dlp\n");
    slow.delayMs = 300;  // long enough to see the job running
    serveSignedYtDlpList(server, *signer_, slow.body);
    // The list is registered again with the delay, after the signing helper has served it. The
    // bytes are the same, so the signature still fits.
    server.on("GET", "/yt-dlp/yt-dlp/releases/latest/download/SHA2-256SUMS", slow);
    server.serveFile("/yt-dlp/yt-dlp/releases/latest/download/yt-dlp", script);
    makeContainer({}, std::nullopt, QString("2025.01.15"), server.url("/"));
    auto* group = static_cast<YtDlpSettingsGroup*>(host(new YtDlpSettingsGroup(*container_)));
    QTRY_COMPARE(group->versionRow()->titleLabel()->text(), QStringLiteral("Version: Not found"));
    QVERIFY(group->updateButton()->isEnabled());
    group->updateButton()->setFocus();
    // Space on the focused button starts the update from the keyboard; the other update tests use
    // the mouse.
    QTest::keyClick(group->updateButton(), Qt::Key_Space);
    auto jobs = container_->read(jobQueueProvider);
    // Read without waiting: the job is in the queue as soon as the key press has been handled.
    QCOMPARE(jobs->snapshotsFor("ytdlp-update").size(), 1);
    QCOMPARE(jobs->snapshotsFor("ytdlp-update").first().title, QStringLiteral("Update yt-dlp"));
    QCOMPARE(jobs->snapshotsFor("ytdlp-update").first().kind, JobKind::download);
    // Busy: the button is off and a second press queues nothing.
    QTRY_VERIFY(!group->updateButton()->isEnabled());
    // Called directly because a disabled button ignores clicks. This checks that the method itself
    // refuses a second job while one is running.
    group->startUpdate();
    QCOMPARE(jobs->snapshotsFor("ytdlp-update").size(), 1);
    QTRY_COMPARE(group->jobsStrip()->rows().size(), 1);
    QVERIFY(waitUntil([&] { return jobs->snapshotsFor("ytdlp-update").first().status == JobStatus::done; }, 10000));
    // The new copy is found, its version read, and it is the newest.
    QTRY_COMPARE(group->versionRow()->titleLabel()->text(), QStringLiteral("Version: 2025.01.15"));
    QTRY_COMPARE(group->updateButton()->text(), QStringLiteral("Up to date"));
    QVERIFY(!group->updateButton()->isEnabled());
    // The file must be in the application's own folder and have its executable bit set, or the
    // locator's copy could not be started.
    QVERIFY(QFileInfo(dir_->filePath("support/bin/yt-dlp")).isExecutable());
}

void TestDownloadSettings::failedUpdateShowsInTheStrip() {
    FakeHttpServer server;
    QVERIFY(server.listen());
    // The checksum list is the first thing the update needs, so a 404 here fails the job before
    // any program is fetched.
    server.on("GET", "/yt-dlp/yt-dlp/releases/latest/download/SHA2-256SUMS", HttpResponse::text("gone", 404));
    makeContainer({}, QString("2024.08.06"), QString("2025.01.15"), server.url("/"));
    auto* group = static_cast<YtDlpSettingsGroup*>(host(new YtDlpSettingsGroup(*container_)));
    QTRY_COMPARE(group->versionRow()->titleLabel()->text(), QStringLiteral("Version: 2024.08.06"));
    QTest::mouseClick(group->updateButton(), Qt::LeftButton);
    auto jobs = container_->read(jobQueueProvider);
    QVERIFY(waitUntil([&] { return jobs->snapshotsFor("ytdlp-update").first().status == JobStatus::failed; }, 10000));
    QTRY_COMPARE(group->jobsStrip()->rows().size(), 1);
    QCOMPARE(group->jobsStrip()->rows().first()->iconKind(), QStringLiteral("failed"));
    // Nothing changed: the old version, and the update is offered again.
    QTRY_VERIFY(group->updateButton()->isEnabled());
    QCOMPARE(group->versionRow()->titleLabel()->text(), QStringLiteral("Version: 2024.08.06"));
    // The old version lives in the separate tools folder, so this folder stays empty unless the
    // failed update left something behind.
    QVERIFY(!QFileInfo::exists(dir_->filePath("support/bin/yt-dlp")));
    // A lower window leaves less room for the strip with its error text. The layouts must settle
    // before they are checked for faults.
    root_->resize(760, 420);
    settleLayouts();
    const QStringList faults = layoutFaults(root_.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    saveScreenshot(root_.get(), "settings_ytdlp_update_failed", "en");
}

// A list of checksums without its signature, or signed by a key that is not the release key: the
// job fails with the reason in the interface's language and the program in use stays.
void TestDownloadSettings::unsignedUpdateIsRefusedInTheInterfaceLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("signedByAnother");
    QTest::newRow("no signature, en") << "en" << false;
    QTest::newRow("no signature, fr") << "fr" << false;
    QTest::newRow("another key, ar") << "ar" << true;
    QTest::newRow("another key, zh") << "zh" << true;
}

void TestDownloadSettings::unsignedUpdateIsRefusedInTheInterfaceLanguage() {
    QFETCH(QString, locale);
    QFETCH(bool, signedByAnother);
    FakeHttpServer server;
    QVERIFY(server.listen());
    const QByteArray script = "#!/bin/sh\necho 2025.01.15\n";
    const QByteArray list = QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex() + "  yt-dlp\n";
    // A valid signer whose key is not in the updater's keyring, so its signature is well formed
    // but comes from the wrong key.
    ReleaseSigner stranger(QStringLiteral("Somebody else"));
    QVERIFY2(stranger.isValid(), qPrintable(stranger.error()));
    if (signedByAnother) {
        serveSignedYtDlpList(server, stranger, list);
    } else {
        // Only the list gets a route here. The request for its signature is answered with 404, the
        // number that the expected message carries.
        server.on("GET", "/yt-dlp/yt-dlp/releases/latest/download/SHA2-256SUMS", HttpResponse::text(list));
    }
    // The program is on offer with a matching hash, so the refusal can come only from the
    // signature.
    server.serveFile("/yt-dlp/yt-dlp/releases/latest/download/yt-dlp", script);
    makeContainer({}, QString("2024.08.06"), QString("2025.01.15"), server.url("/"));
    auto* group = static_cast<YtDlpSettingsGroup*>(host(new YtDlpSettingsGroup(*container_), locale));
    QTRY_VERIFY(group->updateButton()->isEnabled());
    QTest::mouseClick(group->updateButton(), Qt::LeftButton);
    auto jobs = container_->read(jobQueueProvider);
    QVERIFY(waitUntil([&] { return jobs->snapshotsFor("ytdlp-update").first().status == JobStatus::failed; }, 10000));
    const AppLocalizationsPtr texts = lookupAppLocalizations(locale);
    const QString reason = signedByAnother ? texts->ytDlpChecksumListBadSignature() : texts->ytDlpChecksumListUnsigned(404);
    QTRY_COMPARE(group->jobsStrip()->rows().size(), 1);
    QCOMPARE(group->jobsStrip()->rows().first()->iconKind(), QStringLiteral("failed"));
    // Only the start is compared, since the row may add more after the reason. On failure the full
    // text is printed.
    QVERIFY2(group->jobsStrip()->rows().first()->statusText().startsWith(reason),
             qPrintable(group->jobsStrip()->rows().first()->statusText()));
    QTRY_VERIFY(group->updateButton()->isEnabled());
    QCOMPARE(group->versionRow()->titleLabel()->text(), texts->version("2024.08.06"));
    QVERIFY(!QFileInfo::exists(dir_->filePath("support/bin/yt-dlp")));
    // The signature must be judged before the download starts. The path of the list ends
    // differently, so it does not trip this check.
    for (const HttpRequest& request : server.requests()) {
        QVERIFY2(!request.path.endsWith("/download/yt-dlp"), "the program was fetched");
    }
}

void TestDownloadSettings::sectionInTheSettingsScreen_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
}

void TestDownloadSettings::sectionInTheSettingsScreen() {
    QFETCH(QString, locale);
    makeContainer({{"ytdlp_cookies_browser", "firefox"}, {"auto_proxy", "false"}}, QString("2024.08.06"),
                  QString("2025.01.15"));
    // This fills a global table that the screen builds its sections from, so it comes before the
    // section is selected. The end of the test empties it again.
    registerDownloadSettings();
    auto* screen = new SettingsScreen(*container_);
    host(screen, locale);
    root_->resize(1180, 820);
    screen->selectSection(int(SettingsSectionId::downloads));
    QTRY_VERIFY(screen->sectionBody() != nullptr);
    auto* imports = screen->sectionBody()->findChild<ImportSettingsGroup*>();
    auto* ytDlp = screen->sectionBody()->findChild<YtDlpSettingsGroup*>();
    QVERIFY(imports && ytDlp);
    // In the order of the section: imports above yt-dlp.
    QVERIFY(imports->mapTo(screen, QPoint()).y() < ytDlp->mapTo(screen, QPoint()).y());
    // Looks for the version alone, because the words around it depend on the language.
    QTRY_VERIFY(ytDlp->versionRow()->titleLabel()->text().contains(QStringLiteral("2024.08.06")));
    const auto l10n = lookupAppLocalizations(locale);
    QCOMPARE(ytDlp->updateButton()->text(), l10n->updateAction());
    QCOMPARE(imports->copyRow()->titleLabel()->text(), l10n->copyLocalFilesProject());
    // The positions below mean something only after the new window size and the translated texts
    // have been laid out.
    settleLayouts();
    if (locale == QLatin1String("ar")) {
        // Mirrored: the switches sit at the left, the texts at the right.
        QVERIFY(imports->copyRow()->toggle()->mapTo(imports, QPoint()).x() < imports->width() / 2);
        QVERIFY(ytDlp->updateButton()->mapTo(ytDlp, QPoint()).x() < ytDlp->width() / 2);
    } else {
        QVERIFY(imports->copyRow()->toggle()->mapTo(imports, QPoint()).x() > imports->width() / 2);
    }
    const QStringList faults = layoutFaults(root_.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    // Keyboard: Tab walks the controls in reading order.
    const QList<QWidget*> chain = tabChain(imports->copyRow()->toggle());
    const QString order = notInOrder(chain, {imports->copyRow()->toggle(), imports->proxyRow()->toggle(),
                                             imports->engineBox(), ytDlp->updateButton(), ytDlp->cookiesBox()});
    QVERIFY2(order.isEmpty(), qPrintable(order));
    saveScreenshot(root_.get(), "settings_downloads", locale);
    // The groups and the remembered section outlive the screen, so both are cleared and the next
    // language starts from the same state.
    setSettingsGroups(SettingsSectionId::downloads, {});
    forgetSettingsSection();
}

CUTLOOM_TEST_MAIN(TestDownloadSettings)

#include "tst_download_settings.moc"
