// The dialogs that start new reels: the new-reel dialog's answers (kind, aspect, title) by mouse and
// keyboard, the mode dialog's rows by whether the source is transcribed (followed while it is
// open) and its close button, and the several-reels choice.

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/data/transcript_repository.h"
#include "app/l10n/localizations.h"
#include "app/projects/new_reel_dialog.h"
#include "app/projects/new_reel_mode_dialog.h"
#include "app/ui/action_prompt_card.h"
#include "app/ui/next_step_action.h"
#include "app/ui/reel_kind_option.h"
#include "app/ui/segmented_choice.h"
#include "app/ui/shared_cards.h"
#include "tests/support/future_wait.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

// Drives the dialogs with mouse clicks and key presses and checks the values their futures
// deliver. A show function returns a future straight away; the test then finds the dialog under
// the host, acts on it and waits for the future, which holds an empty optional when the dialog was
// dismissed. The mode dialog also reads a container backed by a database, so its tests start a
// SourceRig first, keep the host in an inner block and stop the rig once that block has ended. The
// metatype declarations let the optional answers travel as data columns.
Q_DECLARE_METATYPE(std::optional<NewReelAnswer>)
Q_DECLARE_METATYPE(std::optional<Way>)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {
// Polls for up to three seconds, because a dialog may appear only after the event loop has run.
// Callers must check the pointer before using it: it is null when the last lookup found no widget
// of type D under the host.
template <class D>
D* shownDialog(QWidget* host) {
    D* dialog = nullptr;
    // The lookup is repeated and stored on each poll, so the pointer is the latest one found.
    // findChild searches the whole subtree, so the dialog need not be a direct child of the host.
    // Visibility is asked for as well, since a dialog exists before it is shown.
    waitUntil([&] { return (dialog = host->findChild<D*>()) != nullptr && dialog->isVisible(); }, 3000);
    return dialog;
}

// A container over a real database with project "p" and its source "a".
struct SourceRig {
    // Declared first and so destroyed last: the database file lies in this directory, and the
    // members below it go away before it does.
    TempDir dir;
    // Null before start() and again after stop().
    std::unique_ptr<ProviderContainer> container;
    // Also given to the container as its database, so what the rig writes is what an open dialog
    // can see.
    std::shared_ptr<AppDatabase> database;
    // The same values as the stored row; tests hand it to the mode dialog, and its id says where
    // transcribe() puts the transcript.
    MediaAsset asset;

    // Sets up the container first and then the rows, and returns only when both rows are stored,
    // so a dialog opened afterwards finds its source. The title ends up in the mode dialog's
    // subtitle, which is why a test can pass a long one.
    void start(const QString& title = QStringLiteral("Talk A")) {
        container = std::make_unique<ProviderContainer>();
        database = std::make_shared<AppDatabase>(dir.filePath("cutloom.sqlite"));
        container->overrideWith(databaseProvider, database);
        container->overrideWith(appPathsProvider,
                                std::make_shared<AppPaths>(AppPaths{dir.filePath("support"), dir.filePath("work")}));
        // Both kinds of settings start from empty maps, so the tests do not depend on preferences
        // stored on the machine.
        container->overrideWith(initialSettingsProvider, std::make_shared<SettingsMap>());
        container->overrideWith(shellSettingsProvider, std::make_shared<ShellSettings>(SettingsMap{}));
        // A fixed time keeps the stored rows the same on each run.
        const QDateTime t = QDateTime::fromSecsSinceEpoch(1);
        asset = MediaAsset{.id = "a", .projectId = "p", .sourceType = "file", .sourceRef = "/x/a", .title = title,
                           .localPath = dir.filePath("a.mp4"), .durationMs = 60000, .createdAt = t};
        // A plain pointer is enough for the lambda: the member keeps the database alive, and
        // await() holds this function until the work is done.
        AppDatabase* db = database.get();
        const QString root = dir.mkdir("projects/p");
        // A local copy, because naming the member inside the lambda would capture the rig itself
        // instead of the value.
        const MediaAsset row = asset;
        await(db->run([db, root, t, row](Connection& c) {
            // The project goes in before the asset, so the asset's project id "p" already names a
            // stored row when the asset is inserted.
            c.insert(db->projects, Project{.id = "p", .name = "P", .rootPath = root, .storageTarget = "local",
                                          .createdAt = t, .updatedAt = t});
            c.insert(db->mediaAssets, row);
        }));
    }
    // Stores a transcript with one segment and one word, which is enough for the source to count
    // as transcribed. It can be called before the dialog opens or while it is open; start() must
    // have run, since it needs the database and the asset's id.
    void transcribe() {
        Transcript transcript;
        transcript.segments = {TranscriptSegment{0, 1000, {Word{0, 1000, QStringLiteral("halo"), {}}}}};
        // The temporary repository lives until the end of the full statement, so it is still there
        // while await() waits for the write.
        await(TranscriptRepository(database.get()).upsert(asset.id, transcript));
    }
    // Disposes the container before letting go of the database that its providers use. Call it
    // after the view host is gone, because the mode dialog was given this container. The null
    // check makes a call without start(), or a second call, harmless.
    void stop() {
        if (container) container->dispose();
        container.reset();
        database.reset();
    }
};
}  // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data", so each row
// gets a fresh host and dialog.
class NewReelDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Values in a row are streamed in the order of the columns, with matching types. A row pairs
    // what the user does with the answer expected from it.
    void newReelAnswers_data() {
        QTest::addColumn<bool>("video");
        // Segments count from 0 in the order 9:16, 1:1, 4:5, 16:9, which newReelKindsAndAspects
        // checks; 3 therefore means 16:9, and -1 leaves the preselected 9:16.
        QTest::addColumn<int>("aspect");  // the segment to click; -1: none
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<std::optional<NewReelAnswer>>("expected");
        // Returns the optional and not the bare answer, because the streamed type has to be
        // exactly that of the "expected" column.
        const auto answer = [](ReelAspect aspect, ReelKind kind, const char* title) {
            return std::optional<NewReelAnswer>(NewReelAnswer{aspect, kind, QString::fromUtf8(title)});
        };
        QTest::newRow("untouched, Enter") << false << -1 << "" << "enter"
                                          << answer(ReelAspect::portrait9x16, ReelKind::reel, "Reel 4");
        // Outer spaces are dropped and inner ones stay: "  Trip to Bali  " is answered as "Trip to
        // Bali".
        QTest::newRow("video, 16:9, typed, button") << true << 3 << "  Trip to Bali  " << "button"
                                                    << answer(ReelAspect::landscape16x9, ReelKind::video, "Trip to Bali");
        // Three spaces leave nothing after trimming, so the answer falls back to the suggested
        // "Reel 4", as if the field had been left empty.
        QTest::newRow("only spaces: the default title") << false << 1 << "   " << "enter"
                                                        << answer(ReelAspect::square1x1, ReelKind::reel, "Reel 4");
        QTest::newRow("4:5 by Enter in the field") << false << 2 << "Hook" << "enter"
                                                   << answer(ReelAspect::portrait4x5, ReelKind::reel, "Hook");
        // The kind, the aspect and the title have all been changed by then, yet the answer must be
        // empty and not a partly filled one.
        QTest::newRow("Escape") << true << 3 << "Trip" << "escape" << std::optional<NewReelAnswer>();
        QTest::newRow("cancel") << false << -1 << "Trip" << "cancel" << std::optional<NewReelAnswer>();
    }
    void newReelAnswers() {
        QFETCH(bool, video);
        QFETCH(int, aspect);
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(std::optional<NewReelAnswer>, expected);
        ViewHost host("en");
        QVERIFY(host.show());
        // The second argument is the suggested title: it shows as the field's placeholder and
        // becomes the answer when nothing is typed.
        auto answer = showNewReelDialog(&host.root, QStringLiteral("Reel 4"));
        auto* dialog = shownDialog<NewReelDialog>(&host.root);
        QVERIFY(dialog);
        QCOMPARE(dialog->width(), 520);
        QVERIFY(dialog->isModal());
        QLineEdit* field = dialog->titleField();
        QCOMPARE(field->objectName(), QStringLiteral("new-title"));
        QCOMPARE(field->placeholderText(), QStringLiteral("Reel 4"));
        // Retried, since the focus may reach the field only after the event loop has run.
        QTRY_COMPARE(dialog->focusWidget(), field);
        if (video) QTest::mouseClick(dialog->videoOption(), Qt::LeftButton);
        if (aspect >= 0) QTest::mouseClick(dialog->aspectChoice()->buttons().at(aspect), Qt::LeftButton);
        // The clicks above may have moved the focus, so it is put back before typing; Enter and
        // Escape are then pressed in the field, as a user would do it.
        field->setFocus();
        QTest::keyClicks(field, typed);
        if (how == QLatin1String("enter")) {
            QTest::keyClick(field, Qt::Key_Return);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(field, Qt::Key_Escape);
        } else {
            (how == QLatin1String("button") ? dialog->submitButton() : dialog->cancelButton())->click();
        }
        QVERIFY(waitForFuture(answer, 3000));
        // Dismissing the dialog also delivers exactly one result, an empty optional, so a caller
        // can read the result without first asking whether there is one.
        QCOMPARE(answer.resultCount(), 1);
        QCOMPARE(answer.result(), expected);
        // The dialog has to go away by itself after answering. This is retried because the
        // deletion may come a little later than the answer.
        QTRY_VERIFY(!host.root.findChild<NewReelDialog*>());
    }

    // Takes one dialog through kind changes by mouse, then the tab order and a choice by keyboard,
    // then its layout. The steps build on each other: the reel card is chosen again before the
    // keyboard part, so that Space on the video card makes a real change.
    void newReelKindsAndAspects() {
        const auto en = lookupAppLocalizations(QStringLiteral("en"));
        ViewHost host("en");
        QVERIFY(host.show());
        auto answer = showNewReelDialog(&host.root, QStringLiteral("Reel 1"));
        auto* dialog = shownDialog<NewReelDialog>(&host.root);
        QVERIFY(dialog);
        // The aspects in their order with their display labels, the first chosen.
        QStringList labels;
        for (QAbstractButton* b : dialog->aspectChoice()->buttons()) labels << b->text();
        QCOMPARE(labels, (QStringList{"9:16", "1:1", "4:5", "16:9"}));
        QVERIFY(dialog->aspectChoice()->buttons().first()->isChecked());
        // The submit label follows the kind, and back.
        QVERIFY(dialog->reelOption()->isSelected());
        QVERIFY(!dialog->videoOption()->isSelected());
        QCOMPARE(dialog->submitButton()->text(), en->openClipper());
        QTest::mouseClick(dialog->videoOption(), Qt::LeftButton);
        QVERIFY(dialog->videoOption()->isSelected());
        QVERIFY(!dialog->reelOption()->isSelected());
        QCOMPARE(dialog->submitButton()->text(), en->openEditor());
        QTest::mouseClick(dialog->reelOption(), Qt::LeftButton);
        QCOMPARE(dialog->submitButton()->text(), en->openClipper());
        // The dialog's state must agree with the cards and the label, not just the widgets with
        // each other.
        QCOMPARE(dialog->state().kind(), ReelKind::reel);
        // By keyboard: Tab walks the cards, the field, the aspects, cancel and submit in reading
        // order; Space on the video card chooses it.
        dialog->activateWindow();
        // Activation is only a request to the window system, so the test waits for it before
        // working with the keyboard focus.
        QTRY_VERIFY(dialog->isActiveWindow());
        // The chain starts at the reel card, the first widget in reading order. notInOrder gives a
        // text to report, and an empty one means that the order holds.
        const QList<QWidget*> chain = tabChain(dialog->reelOption());
        const QString order = notInOrder(chain, {dialog->reelOption(), dialog->videoOption(), dialog->titleField(),
                                                 dialog->aspectChoice()->buttons().first(), dialog->cancelButton(),
                                                 dialog->submitButton()});
        QVERIFY2(order.isEmpty(), qPrintable(order));
        dialog->videoOption()->setFocus();
        QTest::keyClick(dialog->videoOption(), Qt::Key_Space);
        QCOMPARE(dialog->state().kind(), ReelKind::video);
        QVERIFY2(layoutFaults(dialog).isEmpty(), qPrintable(layoutFaults(dialog).join('\n')));
        // The cards are as high as their wrapped descriptions need.
        for (ReelKindOption* card : {dialog->reelOption(), dialog->videoOption()}) {
            QLabel* text = card->subtitleLabel();
            QVERIFY2(text->height() >= text->heightForWidth(text->width()), qPrintable(text->text()));
        }
        saveScreenshot(dialog, QStringLiteral("new_reel_dialog"), QStringLiteral("en"));
        // Rejecting ends the open future, here with an empty answer even though a kind had been
        // chosen.
        dialog->reject();
        QVERIFY(waitForFuture(answer, 3000));
        QVERIFY(!answer.result().has_value());
    }

    void newReelMirrorsInArabic() {
        ViewHost host("ar");
        QVERIFY(host.show());
        auto answer = showNewReelDialog(&host.root, QStringLiteral("Reel 1"));
        auto* dialog = shownDialog<NewReelDialog>(&host.root);
        QVERIFY(dialog);
        QVERIFY(dialog->isRightToLeft());
        // The reel card comes first in reading order, so right to left puts it at the larger x;
        // submit follows cancel and so stands to its left.
        QVERIFY(dialog->reelOption()->x() > dialog->videoOption()->x());
        QVERIFY(dialog->submitButton()->x() < dialog->cancelButton()->x());
        saveScreenshot(dialog, QStringLiteral("new_reel_dialog"), QStringLiteral("ar"));
        dialog->reject();
        QVERIFY(waitForFuture(answer, 3000));
    }

    // As in the application: the window keeps the application's direction and only the page
    // inside it reads right to left; the dialogs follow the page.
    void dialogsFollowThePageInsideTheWindow() {
        SourceRig rig;
        // Only the mode dialog needs the source; the other two are opened without a container.
        rig.start();
        {
            ViewHost host("ar", 900);
            auto* page = host.add(new QWidget);
            page->setMinimumHeight(200);
            // With the "ar" locale the host itself would read right to left, as
            // newReelMirrorsInArabic shows. Forcing the root to left to right leaves the page as
            // the only source of the direction, so a dialog that followed the window would fail
            // here.
            host.root.setLayoutDirection(Qt::LeftToRight);
            page->setLayoutDirection(Qt::RightToLeft);
            QVERIFY(host.show());

            auto reel = showNewReelDialog(page, QStringLiteral("Reel 1"));
            // The search begins at the root and not at the page, so it finds the dialog wherever
            // in the window it is parented.
            auto* reelDialog = shownDialog<NewReelDialog>(&host.root);
            QVERIFY(reelDialog);
            QVERIFY(reelDialog->isRightToLeft());
            QVERIFY(reelDialog->reelOption()->x() > reelDialog->videoOption()->x());
            reelDialog->reject();
            // Each dialog is closed and its future awaited before the next one opens, so they
            // never overlap.
            QVERIFY(waitForFuture(reel, 3000));

            auto mode = showNewReelModeDialog(page, *rig.container, rig.asset);
            auto* modeDialog = shownDialog<NewReelModeDialog>(&host.root);
            QVERIFY(modeDialog);
            QVERIFY(modeDialog->isRightToLeft());
            // The close button stands at the left end of the header, the title to its right.
            QVERIFY(modeDialog->closeButton()->mapTo(modeDialog, QPoint()).x() <
                    modeDialog->titleLabel()->mapTo(modeDialog, QPoint()).x());
            modeDialog->reject();
            QVERIFY(waitForFuture(mode, 3000));

            auto several = showSeveralReelsChoice(page);
            auto* choice = shownDialog<SeveralReelsChoiceDialog>(&host.root);
            QVERIFY(choice);
            QVERIFY(choice->isRightToLeft());
            choice->reject();
            QVERIFY(waitForFuture(several, 3000));
        }
        rig.stop();
    }

    // Without a transcript the expected answer is the whole-video way in both rows, because the
    // test taps that row after the refused one.
    void modeRowsFollowTranscript_data() {
        QTest::addColumn<bool>("transcribed");
        QTest::addColumn<QString>("tap");  // the row tapped first
        QTest::addColumn<std::optional<Way>>("expected");
        QTest::newRow("no transcript: AI refused, whole taken") << false << "ai" << std::optional<Way>(Way::whole);
        QTest::newRow("no transcript: manual refused") << false << "manual" << std::optional<Way>(Way::whole);
        QTest::newRow("transcript: AI") << true << "ai" << std::optional<Way>(Way::ai);
        QTest::newRow("transcript: manual") << true << "manual" << std::optional<Way>(Way::manual);
    }
    void modeRowsFollowTranscript() {
        QFETCH(bool, transcribed);
        QFETCH(QString, tap);
        QFETCH(std::optional<Way>, expected);
        const auto en = lookupAppLocalizations(QStringLiteral("en"));
        SourceRig rig;
        rig.start();
        // Stored before the dialog opens, so this test covers the state at opening;
        // modeTranscriptArrivingEnablesRows covers a change while it is open.
        if (transcribed) rig.transcribe();
        {
            ViewHost host("en", 900);
            QVERIFY(host.show());
            auto answer = showNewReelModeDialog(&host.root, *rig.container, rig.asset);
            auto* dialog = shownDialog<NewReelModeDialog>(&host.root);
            QVERIFY(dialog);
            // Retried because the dialog may learn about the transcript only after it is shown.
            QTRY_COMPARE(dialog->hasTranscript(), transcribed);
            for (Way way : {Way::ai, Way::manual}) {
                QTRY_COMPARE(dialog->row(way)->isEnabledCard(), transcribed);
                NextStepAction* row = dialog->row(way);
                auto* note = row->findChild<QLabel*>(QStringLiteral("nextStepNote"));
                // isVisibleTo asks whether the note would show if its row did, so the result
                // depends on the note's own state and not on the window.
                QCOMPARE(note->isVisibleTo(row), !transcribed);
                if (!transcribed) QCOMPARE(note->text(), en->videoHasNoTranscript());
                QCOMPARE(row->hasChevron(), transcribed);
            }
            // Taking the whole video needs no transcript, so this row must be usable in both
            // cases. The AI row stays highlighted even while it is disabled.
            QVERIFY(dialog->row(Way::whole)->isEnabledCard());
            QVERIFY(dialog->row(Way::ai)->highlighted());
            // A disabled row does nothing; an enabled one closes with its way.
            QTest::mouseClick(dialog->row(tap == QLatin1String("ai") ? Way::ai : Way::manual), Qt::LeftButton);
            if (!transcribed) {
                // That nothing happens cannot be polled for, so the event loop runs briefly to let
                // a wrong close come through before the checks.
                QTest::qWait(20);
                QVERIFY(!answer.isFinished());
                QVERIFY(dialog->isVisible());
                QTest::mouseClick(dialog->row(Way::whole), Qt::LeftButton);
            }
            QVERIFY(waitForFuture(answer, 3000));
            QCOMPARE(answer.resultCount(), 1);
            QCOMPARE(answer.result(), expected);
        }
        rig.stop();
    }

    // The test changes only the database while the dialog is open and never tells the dialog, so
    // the rows can become enabled only if the dialog follows the stored transcript.
    void modeTranscriptArrivingEnablesRows() {
        SourceRig rig;
        rig.start();
        {
            ViewHost host("en", 900);
            QVERIFY(host.show());
            auto answer = showNewReelModeDialog(&host.root, *rig.container, rig.asset);
            auto* dialog = shownDialog<NewReelModeDialog>(&host.root);
            QVERIFY(dialog);
            // While the other rows are disabled the focus starts on the whole-video row. The
            // dialog's own focusWidget is accepted too, because hasFocus() is false as long as the
            // window is not active.
            QTRY_VERIFY(dialog->row(Way::whole)->hasFocus() || dialog->focusWidget() == dialog->row(Way::whole));
            QVERIFY(!dialog->row(Way::ai)->isEnabledCard());
            rig.transcribe();
            QTRY_VERIFY(dialog->row(Way::ai)->isEnabledCard());
            QVERIFY(dialog->row(Way::manual)->isEnabledCard());
            // The keyboard stays in the rows, on the first one now enabled; Enter chooses it.
            QTRY_COMPARE(dialog->focusWidget(), static_cast<QWidget*>(dialog->row(Way::ai)));
            QTest::keyClick(dialog->row(Way::ai), Qt::Key_Return);
            QVERIFY(waitForFuture(answer, 3000));
            QCOMPARE(answer.result(), std::optional<Way>(Way::ai));
        }
        rig.stop();
    }

    void modeClosesWithoutChoice_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("escape");
        // The dialog is 560 wide unless the page less 48 is narrower: 1000 gives min(560, 952) =
        // 560, and 408 gives min(560, 360) = 360.
        QTest::addColumn<int>("pageWidth");
        QTest::newRow("close button") << "en" << false << 1000;
        QTest::newRow("Escape, narrow page") << "en" << true << 408;
        QTest::newRow("close button, Arabic") << "ar" << false << 1000;
    }
    void modeClosesWithoutChoice() {
        QFETCH(QString, locale);
        QFETCH(bool, escape);
        QFETCH(int, pageWidth);
        const auto l10n = lookupAppLocalizations(locale);
        // Long enough to be cut even at the full dialog width, since the ellipsis is expected in
        // each row.
        const QString title = QStringLiteral("A very long recording of the whole weekly podcast with all guests, part one");
        SourceRig rig;
        rig.start(title);
        {
            ViewHost host(locale, pageWidth);
            QVERIFY(host.show());
            // The size is set before the dialog opens, so that the dialog takes its width from
            // this page.
            host.root.resize(pageWidth, 720);  // a page's size
            auto answer = showNewReelModeDialog(&host.root, *rig.container, rig.asset);
            auto* dialog = shownDialog<NewReelModeDialog>(&host.root);
            QVERIFY(dialog);
            // The full width on a wide page, narrower on a narrow one.
            QCOMPARE(dialog->width(), std::min(560, pageWidth - 48));
            QCOMPARE(dialog->titleLabel()->text(), l10n->makeClips());
            // The source's title on one line, cut with an ellipsis.
            QCOMPARE(dialog->subtitleLabel()->text(), l10n->fromName(title));
            // text() still holds the whole string, as compared above; only shownText() is
            // shortened to the room there is.
            QVERIFY(dialog->subtitleLabel()->shownText().endsWith(QChar(0x2026)));
            QCOMPARE(dialog->closeButton()->toolTip(), l10n->closeTooltip());
            // Header and rows mirror in Arabic: the close button at the left.
            const bool rtl = locale == QLatin1String("ar");
            // One comparison serves both directions: the button is left of the title exactly when
            // the locale is Arabic.
            QCOMPARE(dialog->closeButton()->x() < dialog->titleLabel()->x(), rtl);
            // Every text fits: the rows are as high as their wrapped texts need.
            for (Way way : {Way::ai, Way::manual, Way::whole}) {
                NextStepAction* row = dialog->row(way);
                QVERIFY(row->height() >= row->heightForWidth(row->width()));
            }
            const QStringList faults = layoutFaults(dialog);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
            // The page width is part of the name, so the two English rows do not write over each
            // other's picture.
            saveScreenshot(dialog, QStringLiteral("new_reel_mode_dialog_%1").arg(pageWidth), locale);
            if (escape) {
                // The key goes to a row and not to the dialog, so it must close the dialog from
                // where the keyboard focus would be.
                QTest::keyClick(dialog->row(Way::whole), Qt::Key_Escape);
            } else {
                QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
            }
            QVERIFY(waitForFuture(answer, 3000));
            QCOMPARE(answer.resultCount(), 1);
            QVERIFY(!answer.result().has_value());
        }
        rig.stop();
    }

    // The answer has three states: true for AI, false for by hand, and empty for no choice. A
    // caller must therefore test for a value first, as false is a real choice.
    void severalReelsChoice_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<std::optional<bool>>("expected");
        QTest::newRow("AI card") << "ai" << std::optional<bool>(true);
        QTest::newRow("by-hand card") << "hand" << std::optional<bool>(false);
        QTest::newRow("by hand, keyboard") << "hand key" << std::optional<bool>(false);
        QTest::newRow("Escape") << "escape" << std::optional<bool>();
        QTest::newRow("window closed") << "close" << std::optional<bool>();
    }
    void severalReelsChoice() {
        QFETCH(QString, how);
        QFETCH(std::optional<bool>, expected);
        const auto en = lookupAppLocalizations(QStringLiteral("en"));
        ViewHost host("en");
        QVERIFY(host.show());
        auto answer = showSeveralReelsChoice(&host.root);
        auto* dialog = shownDialog<SeveralReelsChoiceDialog>(&host.root);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), en->bulkClip());
        QCOMPARE(dialog->aiCard()->titleLabel()->text(), en->withAi());
        QCOMPARE(dialog->byHandCard()->titleLabel()->text(), en->manual());
        // bottom() in Qt is the last row inside a rectangle, hence the extra 1. A card at y 100
        // with height 80 has its bottom at 179, so the next card at 188 gives 188 - 179 - 1 = 8.
        QCOMPARE(dialog->byHandCard()->y() - dialog->aiCard()->geometry().bottom() - 1, 8);
        // Taken in one row only, and before the click, which closes the dialog.
        if (how == QLatin1String("ai")) saveScreenshot(dialog, QStringLiteral("several_reels_choice"), QStringLiteral("en"));
        if (how == QLatin1String("ai")) {
            QTest::mouseClick(dialog->aiCard(), Qt::LeftButton);
        } else if (how == QLatin1String("hand")) {
            // Clicks the description inside the card, so a click on a child label has to count as
            // a click on the card.
            QTest::mouseClick(dialog->byHandCard()->descriptionLabel(), Qt::LeftButton);
        } else if (how == QLatin1String("hand key")) {
            // Waiting for the first card to hold the focus matters: a Tab sent earlier would start
            // from another place and might not lead to the by-hand card.
            QTRY_COMPARE(dialog->focusWidget(), static_cast<QWidget*>(dialog->aiCard()));
            QTest::keyClick(dialog->aiCard(), Qt::Key_Tab);
            QTRY_COMPARE(dialog->focusWidget(), static_cast<QWidget*>(dialog->byHandCard()));
            QTest::keyClick(dialog->byHandCard(), Qt::Key_Space);
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(dialog->aiCard(), Qt::Key_Escape);
        } else {
            // Closes the window without a key or a card, which must count as no choice, just as
            // Escape does.
            dialog->close();
        }
        QVERIFY(waitForFuture(answer, 3000));
        QCOMPARE(answer.resultCount(), 1);
        QCOMPARE(answer.result(), expected);
    }
};

// The moc file is included below because the Q_OBJECT class is defined in this source file and not
// in a header; without it the class's meta-object code would be missing at link time.
CUTLOOM_TEST_MAIN(NewReelDialogsTest)
#include "tst_new_reel_dialogs.moc"
