// The folders card: the work and export folders as rows bound to `work_dir` and `export_dir`; the
// chooser opens where the folder is (or the work folder for an unset export folder) and a cancelled
// chooser stores nothing; clearing the export folder stores the empty text and takes the reset and
// the free-space line away; a write the store refuses is said as an error notice and changes nothing.

#include "app/core/app_failure.h"
#include "app/core/core_providers.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/tools/folders_group_card.h"
#include "app/ui/dialogs.h"
#include "app/ui/line_clamp_label.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QLabel>
#include <QPushButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// One accepted write, as the store function in `make` records it. The value is optional so that a
// stored empty text and an absent value stay distinct; the clearing test depends on that
// difference.
struct Write {
    QString key;
    std::optional<QString> value;
};
}  // namespace

class FoldersGroupCardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before every data row as well, so rows share neither folder nor recorded
    // writes, and a refusal switched on by one row does not reach the next.
    void init() {
        dir_ = std::make_unique<TempDir>();
        writes_.clear();
        failWrites_ = false;
    }
    // The order matters: the card was built on a reference to the container, so the host that
    // shows it goes first, then the container, and the folder last. The null check covers a test
    // that ended before `make` ran.
    void cleanup() {
        host_.reset();
        if (container_) container_->dispose();
        container_.reset();
        dir_.reset();
    }

    void showsTheStoredFolders_data() {
        QTest::addColumn<QString>("work");     // relative to the test folder; empty: unset
        QTest::addColumn<QString>("exports");  // likewise
        QTest::addColumn<QString>("workShown");
        QTest::addColumn<bool>("exportSet");
        QTest::newRow("nothing stored: the default work folder, no export folder") << "" << "" << "default-work" << false;
        QTest::newRow("both stored") << "mine" << "out" << "mine" << true;
        QTest::newRow("only the work folder") << "mine" << "" << "mine" << false;
    }
    // The columns hold relative names because the test folder's path is known only at run time;
    // `mkdir` and `filePath` turn them into the full paths that are stored and compared.
    void showsTheStoredFolders() {
        QFETCH(QString, work);
        QFETCH(QString, exports);
        QFETCH(QString, workShown);
        QFETCH(bool, exportSet);
        QHash<QString, QString> stored;
        // An unset folder is left out of the hash altogether, so the card meets a missing key here
        // and not an empty text.
        if (!work.isEmpty()) stored["work_dir"] = dir_->mkdir(work);
        if (!exports.isEmpty()) stored["export_dir"] = dir_->mkdir(exports);
        FoldersGroupCard* card = make(stored);
        QVERIFY(card);
        const auto l10n = AppLocalizations::of(card);
        QCOMPARE(card->titleLabel()->text(), l10n->storageLocation());
        QCOMPARE(card->workRow()->titleLabel()->text(), l10n->workFolder());
        QCOMPARE(card->workRow()->shownText(), dir_->filePath(workShown));
        QCOMPARE(card->exportRow()->titleLabel()->text(), l10n->exportFolder());
        QCOMPARE(card->exportRow()->shownText(), exportSet ? dir_->filePath(exports) : l10n->projectRendersFolder());
        // The work folder has no reset; the export folder has one only while it is set.
        QVERIFY(!card->workRow()->resetButton()->isVisibleTo(card));
        QCOMPARE(card->exportRow()->resetButton()->isVisibleTo(card), exportSet);
        // The free space shows for a folder that is set (the real lookup on the test's drive).
        QTRY_VERIFY(card->workRow()->freeSpaceLabel()->isVisibleTo(card));
        // The amount differs between machines, so only the ending is compared. It is the English
        // one because `make` uses "en" unless told otherwise.
        QVERIFY(card->workRow()->freeSpaceLabel()->text().endsWith(" free"));
        if (exportSet) QTRY_VERIFY(card->exportRow()->freeSpaceLabel()->isVisibleTo(card));
        else QVERIFY(!card->exportRow()->freeSpaceLabel()->isVisibleTo(card));
    }

    // One stub serves three clicks. It reads `answer` by reference, so assigning to it between
    // clicks decides what the next chooser returns.
    void chooserOpensWhereTheFolderIs() {
        const QString work = dir_->mkdir("Projekte");
        // The last part of this path is never created, so the row holds "Projekte/not yet made"
        // while the expected start is "Projekte".
        FoldersGroupCard* card = make({{"work_dir", work + "/not yet made"}});
        QVERIFY(card);
        QStringList starts;
        std::optional<QString> answer = dir_->mkdir("chosen");
        card->setChooser([&](PathPick pick, const QString& title, const QString& startIn) {
            // The kind of pick is put in front of the start folder, so one string comparison below
            // checks both.
            starts << QString(pick == PathPick::folder ? "folder:" : "file:") + startIn;
            titles_ << title;
            return answer;
        });
        // The work folder does not exist yet: the chooser opens in its nearest existing parent.
        card->workRow()->changeButton()->click();
        // The stub has to run within `click()` itself, as nothing waits here. `value(0)` gives an
        // empty string if it was not called, so the test fails with a message where `[0]` would be
        // out of range.
        QCOMPARE(starts.value(0), "folder:" + work);
        QCOMPARE(titles_.value(0), AppLocalizations::of(card)->workFolder());
        // The store answers with a future, so the new value is waited for before the row's text is
        // compared.
        QTRY_COMPARE(settings()->value("work_dir"), *answer);
        QCOMPARE(card->workRow()->shownText(), *answer);
        // No export folder: its chooser opens in the work folder.
        answer = dir_->mkdir("exports here");
        card->exportRow()->changeButton()->click();
        // The start is "chosen", the work folder stored a moment ago, and no longer "Projekte":
        // the fallback follows the current setting.
        QCOMPARE(starts.value(1), "folder:" + dir_->filePath("chosen"));
        QTRY_COMPARE(settings()->value("export_dir"), *answer);
        QTRY_VERIFY(card->exportRow()->resetButton()->isVisibleTo(card));
        // Then in the export folder itself.
        answer.reset();
        // With `answer` empty this click counts as a cancel, so it checks the start folder without
        // storing anything more.
        card->exportRow()->changeButton()->click();
        QCOMPARE(starts.value(2), "folder:" + dir_->filePath("exports here"));
    }

    void cancelledChooserStoresNothing() {
        FoldersGroupCard* card = make({{"export_dir", dir_->mkdir("out")}});
        QVERIFY(card);
        card->setChooser([](PathPick, const QString&, const QString&) { return std::optional<QString>(); });
        card->workRow()->changeButton()->click();
        card->exportRow()->changeButton()->click();
        // No signal tells that a write did not happen. The wait keeps the event loop running for
        // 50 ms, so a write that comes late would still be counted below.
        QTest::qWait(50);
        QCOMPARE(writes_.size(), 0);
        QCOMPARE(settings()->value("export_dir"), dir_->filePath("out"));
    }

    void clearingTheExportFolderStoresTheEmptyText() {
        FoldersGroupCard* card = make({{"export_dir", dir_->mkdir("out")}});
        QVERIFY(card);
        // The line has to be there first; otherwise the check that it has gone could pass simply
        // because it had not appeared yet.
        QTRY_VERIFY(card->exportRow()->freeSpaceLabel()->isVisibleTo(card));
        card->exportRow()->resetButton()->click();
        QTRY_COMPARE(writes_.size(), 1);
        QCOMPARE(writes_[0].key, QString("export_dir"));
        QCOMPARE(writes_[0].value, std::optional<QString>(QString("")));  // the empty text, not a removal
        QTRY_VERIFY(!card->exportRow()->resetButton()->isVisibleTo(card));
        QCOMPARE(card->exportRow()->shownText(), AppLocalizations::of(card)->projectRendersFolder());
        QVERIFY(!card->exportRow()->freeSpaceLabel()->isVisibleTo(card));
        // The row must drop its path as well as its text, since the shown text is now a
        // description and not a folder.
        QVERIFY(!card->exportRow()->path());
    }

    void refusedWriteIsSaid_data() {
        QTest::addColumn<bool>("clear");
        QTest::newRow("choosing the work folder") << false;
        QTest::newRow("clearing the export folder") << true;
    }
    void refusedWriteIsSaid() {
        QFETCH(bool, clear);
        const QString out = dir_->mkdir("out");
        FoldersGroupCard* card = make({{"export_dir", out}});
        QVERIFY(card);
        // The store function looks at this flag when it is called, so setting it after `make`
        // refuses the write that the click causes.
        failWrites_ = true;
        card->setChooser([this](PathPick, const QString&, const QString&) { return std::optional<QString>(dir_->mkdir("new")); });
        if (clear) card->exportRow()->resetButton()->click();
        else card->workRow()->changeButton()->click();
        SnackHost* snacks = SnackHost::find(card);
        QVERIFY(snacks);
        QTRY_VERIFY(snacks->current());
        // The text comes from the `AppFailure` made in `make`, so this shows that the store's own
        // reason reaches the notice.
        QVERIFY2(snacks->current()->text().contains("disk is full"), qPrintable(snacks->current()->text()));
        QVERIFY(snacks->current()->property("error").toBool());
        // Nothing changed: the rows still show what is stored.
        QCOMPARE(settings()->value("export_dir"), out);
        QCOMPARE(card->exportRow()->shownText(), out);
        QVERIFY(card->exportRow()->resetButton()->isVisibleTo(card));
        QCOMPARE(card->workRow()->shownText(), dir_->filePath("default-work"));
    }

    void followsTheLanguageOfItsPage() {
        FoldersGroupCard* card = make({}, "ar");
        QVERIFY(card);
        const auto ar = AppLocalizations::of(card);
        // The checks below take their expected texts from this same object, so they would also
        // hold in English; this line makes sure that Arabic is being compared.
        QCOMPARE(ar->localeName(), QString("ar"));
        QCOMPARE(card->titleLabel()->text(), ar->storageLocation());
        QCOMPARE(card->exportRow()->changeButton()->text(), ar->changeAction());
        QVERIFY(card->isRightToLeft());
    }

private:
    // Builds the container, the host and the card, and shows them. It returns null when the host
    // does not come up, which is why callers check the pointer before using it.
    FoldersGroupCard* make(QHash<QString, QString> stored, const QString& locale = "en") {
        container_ = std::make_unique<ProviderContainer>();
        // Both overrides are in place before the card is constructed, so the card never works with
        // the real paths or settings.
        container_->overrideWith(appPathsProvider,
                                 std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("default-work")}));
        auto store = [this](const QString& key, const std::optional<QString>& value) -> QFuture<void> {
            // A refused write returns before the append, so `writes_` holds accepted writes and
            // nothing else.
            if (failWrites_) return QtFuture::makeExceptionalFuture(AppFailure("disk is full"));
            writes_.append({key, value});
            return QtFuture::makeReadyFuture();
        };
        container_->overrideWith(shellSettingsProvider, std::make_shared<ShellSettings>(stored, store));
        host_ = std::make_unique<ViewHost>(locale, 560);
        auto* card = new FoldersGroupCard(*container_);
        host_->add(card);
        return host_->show() ? card : nullptr;
    }
    std::shared_ptr<ShellSettings> settings() { return container_->read(shellSettingsProvider); }

    // Members are destroyed in reverse order, so even without `cleanup` the host would go before
    // the container and the container before the folder.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<ViewHost> host_;
    QList<Write> writes_;
    QStringList titles_;
    bool failWrites_ = false;
};

CUTLOOM_TEST_MAIN(FoldersGroupCardTest)
#include "tst_folders_group_card.moc"
