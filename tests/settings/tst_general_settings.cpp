// The general section: launching at login (stored only once the autostart entry is written; a
// read-only folder is an error notice and the switch stays off), the update row's refusal shown as
// an error notice, support opening the feedback form for a bug, replaying the introduction without
// touching other settings, the crash-report switch, the licence list with a failing collector, the
// test notification, and both groups in the settings screen.

#include "app/core/app_failure.h"
#include "app/core/core_providers.h"
#include "app/data/data_providers.h"
#include "app/data/settings_repository.h"
#include "app/data/shell_settings.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/platform/launch_at_login.h"
#include "app/publish/notifications.h"
#include "app/settings/component_notices.h"
#include "app/settings/feedback/feedback_dialog.h"
#include "app/settings/general_settings.h"
#include "app/settings/settings_rows.h"
#include "app/settings/settings_screen.h"
#include "app/ui/shared_controls.h"
#include "tests/support/fake_plugins.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// Empty when there is no notice host or no current notice, which noUpdatesInABuildWithoutAHost()
// uses as its sign that nothing was shown.
QString snackText(QWidget* root) {
    SnackHost* host = SnackHost::find(root);
    return host && host->current() ? host->current()->text() : QString();
}
// Reads the "error" property of the current notice. A notice without that property counts as no
// error, as does having no notice at all.
bool snackIsError(QWidget* root) {
    SnackHost* host = SnackHost::find(root);
    return host && host->current() && host->current()->property("error").toBool();
}
}  // namespace

// init() prepares only the folder and the environment; a case calls make() itself, so it can first
// set up what the widgets read while they are built, such as a fake update check, licence
// collectors or stored settings. The case then works the rows of the two groups and checks the
// result in the database, on disk, in the fake notifications or in the notice on screen.
class TestGeneralSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void launchAtLoginStoresAfterTheEntry();
    void launchAtLoginReadOnlyFolder();
    void updateRefusalIsAnErrorNotice();
    void noUpdatesInABuildWithoutAHost();
    void supportOpensABugReport();
    void replayKeepsOtherSettings();
    void crashReportsSwitch();
    void licencesListEntriesThenFailure();
    void testNotification();
    void shortcutTexts_data();
    void shortcutTexts();
    void shortcutsDialogFromTheRow();
    void bothGroupsInTheScreen();

private:
    void make(const SettingsMap& initial = {});
    // Reads the database and not the settings held in memory, so a match proves that the value was
    // written. It waits for the reading to finish.
    QHash<QString, QString> stored() { return await(container_->read(settingsRepositoryProvider)->loadAll()); }
    QString entryPath() const { return autostartEntryPath(); }

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<ViewHost> host_;
    // Held by value because make() passes its address to the Notifications object. cleanup() drops
    // the container while this member lives on.
    FakeNotifications notifications_;
    // Both groups live in the view of host_ and are set by make(), so they may be used from there
    // until cleanup() resets the host.
    GeneralSettingsGroup* general_ = nullptr;
    SystemSettingsGroup* system_ = nullptr;
};

void TestGeneralSettings::init() {
    dir_ = std::make_unique<TempDir>();
    // The suite's own config home: the real autostart entry goes there.
    qputenv("XDG_CONFIG_HOME", dir_->filePath("config").toUtf8());
    // Assigning a fresh object clears what an earlier case recorded and keeps the address the
    // same.
    notifications_ = FakeNotifications();
}

void TestGeneralSettings::cleanup() {
    // The hook and the licence registry outlast a case, so they are emptied here.
    // updateRefusalIsAnErrorNotice() installs a function that refers to its own local counter,
    // which must not be called once that case has returned.
    setUpdateCheckForTests({});
    LicenseRegistry::clearForTests();
    host_.reset();
    container_.reset();
    dir_.reset();
}

// Builds the container and then the two groups. The overrides come first, because the groups are
// given the container when they are constructed. A failed QVERIFY in here marks the case as failed
// but returns only from make(), so the case itself runs on.
void TestGeneralSettings::make(const SettingsMap& initial) {
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(appPathsProvider,
                             std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    container_->overrideWith(databaseProvider, std::make_shared<AppDatabase>(dir_->filePath("cutloom.sqlite")));
    // The initial settings go to two places, the database and the in-memory start map below, so
    // that both agree as they would after a normal start. Each write is awaited before the widgets
    // exist.
    auto repository = std::make_shared<SettingsRepository>(container_->read(databaseProvider).get());
    for (auto it = initial.begin(); it != initial.end(); ++it) await(repository->put(it.key(), it.value()));
    container_->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>(initial));
    container_->overrideWith(notificationsProvider, std::make_shared<Notifications>(&notifications_));
    host_ = std::make_unique<ViewHost>(QStringLiteral("en"), 760);
    general_ = host_->add(new GeneralSettingsGroup(*container_));
    system_ = host_->add(new SystemSettingsGroup(*container_));
    host_->root.resize(760, 900);
    QVERIFY(host_->show());
}

void TestGeneralSettings::launchAtLoginStoresAfterTheEntry() {
    make();
    ToggleSwitch* toggle = system_->loginRow()->toggle();
    QVERIFY(!toggle->isChecked());
    toggle->click();
    // The switch turns on after the entry has been written, so its state is polled for; the file
    // and the stored value can then be checked at once.
    QTRY_VERIFY(toggle->isChecked());
    QVERIFY(QFile::exists(entryPath()));
    QCOMPARE(stored().value("launch_at_login"), QStringLiteral("true"));
    QFile entry(entryPath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // The line break after the option shows that it ends its line in the entry, with nothing
    // following it.
    QVERIFY(entry.readAll().contains(" --hidden\n"));
    toggle->click();
    QTRY_VERIFY(!toggle->isChecked());
    QVERIFY(!QFile::exists(entryPath()));
    // Switching off stores "false" rather than removing the key; only a setting that was never
    // changed is absent.
    QCOMPARE(stored().value("launch_at_login"), QStringLiteral("false"));
}

void TestGeneralSettings::launchAtLoginReadOnlyFolder() {
    make();
    // The folder cannot take the entry: read-only for a user, a file in the way for anyone.
    dir_->writeFile("config/autostart", "in the way");
    ToggleSwitch* toggle = system_->loginRow()->toggle();
    toggle->click();
    // The plain file named autostart stands where the folder should be, so the entry cannot be
    // created, even for a user whom read-only permissions would not stop.
    QTRY_VERIFY(snackIsError(&host_->root));
    QVERIFY2(snackText(&host_->root).contains(QStringLiteral("autostart")), qPrintable(snackText(&host_->root)));
    QVERIFY(!toggle->isChecked());
    // The key must be missing, not "false": a failed attempt leaves no trace in the settings.
    QVERIFY(!stored().contains("launch_at_login"));
    // Writable again: on works.
    QVERIFY(QFile::remove(dir_->filePath("config/autostart")));
    // The same switch is used again after the failure, so the failure must not leave it stuck or
    // disabled.
    toggle->click();
    QTRY_VERIFY(toggle->isChecked());
    QCOMPARE(stored().value("launch_at_login"), QStringLiteral("true"));
    QVERIFY(QFile::exists(entryPath()));
}

// An updater that is there but refuses (its feed, its host) answers the press with an error notice.
void TestGeneralSettings::updateRefusalIsAnErrorNotice() {
    int checks = 0;
    // Installed before make(), since the row is built according to whether updates are available:
    // here it takes the focus, while without an updater it does not.
    setUpdateCheckForTests([&checks] {
        ++checks;
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(AppFailure(QStringLiteral("the feed refused"))));
    });
    make();
    auto* row = general_->updatesRow();
    QCOMPARE(row->focusPolicy(), Qt::StrongFocus);
    row->setFocus();
    QTest::keyClick(row, Qt::Key_Return);
    QTRY_VERIFY(snackIsError(&host_->root));
    QVERIFY2(snackText(&host_->root).contains(QStringLiteral("the feed refused")), qPrintable(snackText(&host_->root)));
    // One press asks once; a row that reacted to both key press and release would count 2.
    QCOMPARE(checks, 1);
}

// This build names no update host and registers no updater here: the row says updates are not
// available in this build (not that they are on) and takes no press, by mouse or key.
void TestGeneralSettings::noUpdatesInABuildWithoutAHost() {
    make();
    auto* row = general_->updatesRow();
    const auto l10n = AppLocalizations::of(row);
    QTRY_COMPARE(row->titleLabel()->text(), l10n->updatesNotInThisBuild());
    QVERIFY(row->subtitleLabel()->isHidden());
    QCOMPARE(row->focusPolicy(), Qt::NoFocus);
    QTest::keyClick(row, Qt::Key_Return);
    QTest::mouseClick(row, Qt::LeftButton);
    // Lets events that are already queued run before the check, so that a notice caused by the key
    // or the click could appear.
    QCoreApplication::processEvents();
    QVERIFY2(snackText(&host_->root).isEmpty(), qPrintable(snackText(&host_->root)));
}

void TestGeneralSettings::supportOpensABugReport() {
    make();
    QTest::mouseClick(general_->supportRow(), Qt::LeftButton);
    FeedbackDialog* dialog = nullptr;
    // The assignment stands inside the polled expression, so each try looks again and the pointer
    // is ready once one is found.
    QTRY_VERIFY((dialog = host_->root.findChild<FeedbackDialog*>()) != nullptr);
    QCOMPARE(dialog->state()->category(), FeedbackCategory::bug);
    QVERIFY(dialog->diagnosticsBox()->isChecked());
    // The dialog was given the container, so it is removed here, before cleanup() takes the host
    // and the container down.
    delete dialog;
}

void TestGeneralSettings::replayKeepsOtherSettings() {
    // The values mix "true", "false" and a language, so resetting everything to defaults or to one
    // value would show up in the comparison.
    const SettingsMap initial{{"onboarding_done", "true"}, {"locale", "fr"}, {"close_to_tray", "false"}, {"crash_reports", "true"}};
    make(initial);
    general_->replayRow()->setFocus();
    QTest::keyClick(general_->replayRow(), Qt::Key_Space);
    QTRY_COMPARE(stored().value("onboarding_done"), QStringLiteral("false"));
    // The whole table is compared without the one key that may change. A setting that was lost,
    // altered or added would each make it differ.
    QHash<QString, QString> rest = stored();
    rest.remove("onboarding_done");
    SettingsMap expected = initial;
    expected.remove("onboarding_done");
    QCOMPARE(rest, expected);
}

void TestGeneralSettings::crashReportsSwitch() {
    make();
    ToggleSwitch* toggle = general_->crashReportsRow()->toggle();
    QVERIFY(!toggle->isChecked());
    toggle->click();
    QTRY_COMPARE(stored().value("crash_reports"), QStringLiteral("true"));
    QTRY_VERIFY(toggle->isChecked());
}

void TestGeneralSettings::licencesListEntriesThenFailure() {
    // Collectors registered elsewhere would add their own entries to the exact list expected
    // below.
    LicenseRegistry::clearForTests();
    LicenseRegistry::addCollector([](const NoticeSink& sink) {
        sink(NoticeEntry{{"Inter"}, "SIL Open Font License <b>1.1</b>"});
        sink(NoticeEntry{{"FFmpeg", "ffprobe"}, "LGPL 2.1"});
    });
    // Comes second on purpose: the entries of the first collector must survive the exception, with
    // the failure shown beside them.
    LicenseRegistry::addCollector([](const NoticeSink&) { throw AppFailure(QStringLiteral("whisper licence missing")); });
    make();
    QTest::mouseClick(general_->licencesRow(), Qt::LeftButton);
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = host_->root.findChild<QDialog*>("licencesDialog")) != nullptr);
    QStringList names;
    for (QLabel* l : dialog->findChildren<QLabel*>("licenceComponents")) names << l->text();
    // An entry for several components shows as one line, its names joined by a comma, in the order
    // in which they were reported.
    QCOMPARE(names, (QStringList{"Inter", "FFmpeg, ffprobe"}));
    // value(0) gives a null pointer for an empty list, which the next check reports; an index
    // would stop the whole test program.
    QLabel* text = dialog->findChildren<QLabel*>("licenceText").value(0);
    QVERIFY(text);
    QCOMPARE(text->textFormat(), Qt::PlainText);
    QLabel* failure = dialog->findChild<QLabel*>("licencesFailure");
    QVERIFY(failure);
    QCOMPARE(failure->text(), QStringLiteral("Some licences could not be read: whisper licence missing"));
    QTest::keyClick(dialog, Qt::Key_Escape);
}

void TestGeneralSettings::testNotification() {
    make();
    system_->findChild<QPushButton*>("testNotificationButton")->click();
    // The press may reach the fake through the event loop, so the count is polled before the first
    // entry is read.
    QTRY_COMPARE(notifications_.shown.size(), 1);
    QCOMPARE(notifications_.shown[0].title, QStringLiteral("Clipvane"));
    QCOMPARE(notifications_.shown[0].body, QStringLiteral("Notifications work ✅"));
}

void TestGeneralSettings::shortcutTexts_data() {
    QTest::addColumn<bool>("macOS");
    QTest::addColumn<QString>("eighth");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("alongTrack");
    QTest::addColumn<QString>("acrossTracks");
    // The two halves of a pair differ: for the arrows the modifier is written once and covers
    // both, while undo and redo each carry their own. On macOS the command sign replaces Ctrl and
    // Shift stays a word.
    QTest::newRow("Ctrl elsewhere") << false << "Ctrl+L" << "Ctrl+Z / Ctrl+Shift+Z" << "Ctrl+\u2190 / \u2192"
                                    << "Ctrl+\u2191 / \u2193";
    QTest::newRow("command key on macOS") << true << "\u2318+L" << "\u2318+Z / \u2318+Shift+Z"
                                          << "\u2318+\u2190 / \u2192" << "\u2318+\u2191 / \u2193";
}

void TestGeneralSettings::shortcutTexts() {
    QFETCH(bool, macOS);
    QFETCH(QString, eighth);
    QFETCH(QString, last);
    QFETCH(QString, alongTrack);
    QFETCH(QString, acrossTracks);
    make();
    const AppLocalizations& l10n = *AppLocalizations::of(general_);
    // The platform is an argument, so both spellings can be checked on any machine.
    const QList<ShortcutRow> rows = keyboardShortcutRows(l10n, macOS);
    // Checked before the rows are read by number, since an index past the end would abort the
    // program. Inserting a row moves the later numbers, here and in the dialog's case.
    QCOMPARE(rows.size(), 16);
    QCOMPARE(rows[0].keys, QStringLiteral("Space"));
    QCOMPARE(rows[7].keys, eighth);
    QCOMPARE(rows[15].keys, last);
    // The timeline's selection keys follow Delete, each with what it does.
    QCOMPARE(rows[10].description, l10n.deleteSelectedItemEditor());
    QCOMPARE(rows[11].keys, alongTrack);
    QCOMPARE(rows[11].description, l10n.selectPreviousNextClipTrack());
    QCOMPARE(rows[12].keys, acrossTracks);
    QCOMPARE(rows[12].description, l10n.selectClipTrackAboveBelow());
    QCOMPARE(rows[13].keys, QStringLiteral("Esc"));
    QCOMPARE(rows[13].description, l10n.clearSelectionTimeline());
    QCOMPARE(rows[14].keys, QStringLiteral("Menu / Shift+F10"));
    QCOMPARE(rows[14].description, l10n.openSelectedClipMenu());
    for (const ShortcutRow& row : rows) QVERIFY2(!row.description.isEmpty(), qPrintable(row.keys));
    // Two different keys do the same thing, so their rows carry the same description.
    QCOMPARE(rows[4].description, rows[1].description);
}

void TestGeneralSettings::shortcutsDialogFromTheRow() {
    make();
    general_->shortcutsRow()->setFocus();
    // Enter on the keypad is a key of its own in Qt, apart from the Return key that the other
    // cases press.
    QTest::keyClick(general_->shortcutsRow(), Qt::Key_Enter);
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = host_->root.findChild<QDialog*>("shortcutsDialog")) != nullptr);
    const QList<TagChip*> chips = dialog->findChildren<TagChip*>("shortcutKeys");
    QCOMPARE(chips.size(), 16);
    // The dialog spells the keys for the platform it runs on, so this expects a system other than
    // macOS.
    QCOMPARE(chips.last()->label(), QStringLiteral("Ctrl+Z / Ctrl+Shift+Z"));
    QCOMPARE(dialog->findChildren<QLabel*>("shortcutDescription").last()->text(), QStringLiteral("Undo / redo"));
    QPointer<QDialog> guard = dialog;
    // Sent to the widget that has the focus inside the dialog, as a real key press would be; the
    // dialog must therefore open with its focus on something that closes it on Return.
    QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
    QTRY_VERIFY(guard.isNull());
}

void TestGeneralSettings::bothGroupsInTheScreen() {
    make();
    registerGeneralSettings();
    // The checks look in the body of the section the screen opens on, so a section remembered from
    // earlier use must be dropped first.
    forgetSettingsSection();
    SettingsScreen screen(*container_);
    QVERIFY(screen.sectionBody()->findChild<GeneralSettingsGroup*>());
    QVERIFY(screen.sectionBody()->findChild<SystemSettingsGroup*>());
    // The registered groups belong to the whole program and not to this screen, so the general
    // section is emptied again.
    setSettingsGroups(SettingsSectionId::general, {});
}

CUTLOOM_TEST_MAIN(TestGeneralSettings)
#include "tst_general_settings.moc"
