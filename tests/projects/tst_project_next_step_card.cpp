// The next-step card of the project page over a real database and the real job queue: the step and
// the action for each state of the project's sources, reels and transcriptions, following the
// watched lists live, and the import action going through the real media import with FFmpeg.

#include "app/l10n/localizations.h"
#include "app/projects/new_reel_mode_dialog.h"
#include "app/projects/project_next_step_card.h"
#include "app/ui/dialogs.h"
#include "tests/projects/transcription_status_fixture.h"
#include "tests/support/clip_generator.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QLabel>

using namespace cutloom;
using namespace cutloom::test;

// Each test fills the rig's database and job queue first, then lets show() build the card over the
// same container, and reads the result back through shown(), badges(), actionButton() and
// progressLabel(). steps() checks one settled state per table row, while the other tests change
// the data under an open card or press through the import. Answers from the lists come in later
// turns of the event loop, so a first check after a change waits with QTRY_ and the ones that
// follow it in the same state compare at once.
class TestProjectNextStepCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The host goes first because the card in it was built on the rig's container. The fresh rig
    // then gives the next row or test an empty start, with no sources or held jobs carried over.
    void cleanup() {
        host_.reset();
        rig_.tearDown();
        rig_ = StatusRig();
    }
    void steps_data();
    void steps();
    void followsTheListsLive();
    void importsThePickedFiles();
    void pickedFilesOfNoMediaTypeAreTold();

private:
    // Needs rig_.makeContainer() to have run, since the container is dereferenced here. Returns
    // null when the window does not come up, so callers verify the pointer before using it. The
    // stretch below the card takes the spare height, which leaves the card at its own size in the
    // screenshots and layout checks.
    ProjectNextStepCard* show(const QString& locale = QStringLiteral("en"), int width = 980) {
        host_ = std::make_unique<ViewHost>(locale, width);
        auto* card = host_->add(new ProjectNextStepCard(*rig_.container, rig_.project()));
        host_->column->addStretch(1);
        if (!host_->show()) return nullptr;
        host_->root.resize(width, 160);
        return card;
    }

    // Declared before host_, so that without cleanup() the members would still be destroyed in the
    // right order, the widgets before the container.
    StatusRig rig_;
    std::unique_ptr<ViewHost> host_;
};

namespace {
// "hidden" means the card takes no space at all. "none" means it is visible with neither a button
// nor a progress text, as while a source has no length yet.
enum class Act { hidden, none, import, transcribe, ai, progress };
}
// Lets QTest keep an Act in a table column and QFETCH read it back. The macro specializes a Qt
// template, so it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Act)

void TestProjectNextStepCard::steps_data() {
    // Sources "a", "b", … in that order: "probed", "unprobed", "silent" (probed, no audio) or
    // "transcribed"; the transcription jobs: "<source>:queued", "<source>:running:<progress>",
    // "<source>:failed".
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QStringList>("jobs");
    QTest::addColumn<bool>("reel");
    QTest::addColumn<Act>("action");
    // Counts from 0 and is both the index of the active badge and the number of badges done: step
    // 2 means two done and the third active.
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("text");   // the button's label or the progress text
    QTest::addColumn<QString>("source");  // what the action works on

    QTest::newRow("no source: import") << QStringList{} << QStringList{} << false << Act::import << 0 << "Import" << "";
    QTest::newRow("probe running: no action") << QStringList{"unprobed"} << QStringList{} << false << Act::none << 1 << ""
                                              << "";
    QTest::newRow("probed: transcribe it") << QStringList{"probed"} << QStringList{} << false << Act::transcribe << 1
                                           << "Transcribe" << "a";
    QTest::newRow("the first probed source is transcribed")
        << QStringList{"unprobed", "probed", "probed"} << QStringList{} << false << Act::transcribe << 1 << "Transcribe"
        << "b";
    QTest::newRow("a failed transcription offers it again")
        << QStringList{"probed"} << QStringList{"a:failed"} << false << Act::transcribe << 1 << "Transcribe" << "a";
    QTest::newRow("queued transcription: 0 %")
        << QStringList{"probed"} << QStringList{"a:queued"} << false << Act::progress << 1 << "Transcribing… 0%" << "";
    // 0.455 is 45.5 percent, so rounding shows 46 where cutting off the fraction would show 45.
    QTest::newRow("running transcription: rounded percentage")
        << QStringList{"probed"} << QStringList{"a:running:0.455"} << false << Act::progress << 1 << "Transcribing… 46%"
        << "";
    // The job of "b" is listed first so that it takes the only running place and "a" has to stay
    // queued. The card must then show the 0 percent of "a", the first source, and not the 70
    // percent of "b".
    QTest::newRow("the first source's transcription counts")
        << QStringList{"probed", "probed"} << QStringList{"b:running:0.7", "a:queued"} << false << Act::progress << 1
        << "Transcribing… 0%" << "";
    QTest::newRow("transcribed: AI clipping") << QStringList{"transcribed"} << QStringList{} << false << Act::ai << 2
                                              << "Make reels with AI" << "a";
    QTest::newRow("no audio counts as ready") << QStringList{"silent"} << QStringList{} << false << Act::ai << 2
                                              << "Make reels with AI" << "a";
    // One ready source is enough for step 2, even while "a" is still being transcribed. "c" and
    // "d" are both ready, and "c" wins because it comes earlier in the project.
    QTest::newRow("AI clipping starts on the first ready source")
        << QStringList{"probed", "unprobed", "transcribed", "silent"} << QStringList{"a:running:0.3"} << false << Act::ai
        << 2 << "Make reels with AI" << "c";
    // For the rows with a reel the step, text and source columns are placeholders: steps() returns
    // before it compares them.
    QTest::newRow("a reel hides the card") << QStringList{"transcribed"} << QStringList{} << true << Act::hidden << 0 << ""
                                           << "";
    QTest::newRow("a reel hides the card of an empty project")
        << QStringList{} << QStringList{} << true << Act::hidden << 0 << "" << "";
}

void TestProjectNextStepCard::steps() {
    QFETCH(QStringList, sources);
    QFETCH(QStringList, jobs);
    QFETCH(bool, reel);
    QFETCH(Act, action);
    QFETCH(int, step);
    QFETCH(QString, text);
    QFETCH(QString, source);
    rig_.makeContainer();
    for (int i = 0; i < sources.size(); ++i) {
        // The index becomes the id, 0 giving "a" and 1 giving "b", which is how the jobs and
        // source columns name a source.
        const QString id(QChar('a' + i));
        // A length of 0 is what makes a source count as not yet probed. Only "silent" is stored
        // without audio, and it still gets a length.
        rig_.addAsset(id, sources[i] == "unprobed" ? 0 : 60000, sources[i] != "silent");
        if (sources[i] == "transcribed") rig_.setTranscribed(id);
    }
    if (reel) rig_.addReel();
    // One transcription runs at a time: a job of no source of the project holds the place first,
    // so that the ones below stay queued unless they are told to run.
    const bool someRun = std::any_of(jobs.begin(), jobs.end(), [](const QString& j) { return j.contains(":running"); });
    // Stays empty when a row asks for a running job, because the blocker would otherwise occupy
    // the place which that job needs.
    HeldJob blocker;
    if (!someRun) blocker = rig_.hold(JobKind::transcribe, "elsewhere");
    for (const QString& entry : jobs) {
        const QStringList parts = entry.split(':');
        if (parts[1] == "failed") {
            // A job has to run before it can fail, so the blocker gives up the place for a moment.
            // It is taken again afterwards, to keep any later entry of the row queued.
            blocker.finish();
            rig_.failJob(JobKind::transcribe, parts[0]);
            blocker = rig_.hold(JobKind::transcribe, "elsewhere");
        } else {
            const HeldJob job = rig_.hold(JobKind::transcribe, parts[0]);
            if (parts[1] == "running") {
                // Progress is reported only once the queue has really started the job, so that the
                // value belongs to a running job and not to a queued one.
                QTRY_COMPARE(rig_.jobs().snapshot(job.id)->status, JobStatus::running);
                job.report(parts[2].toDouble());
            }
        }
    }
    auto* card = show();
    QVERIFY(card);
    if (action == Act::hidden) {
        // Once the lists have their first answers the card still takes no space.
        QTRY_VERIFY(projectReelSummariesProvider(*rig_.container, "p")->hasValue());
        QTRY_VERIFY(projectAssetsProvider(*rig_.container, "p")->hasValue());
        QTRY_VERIFY(transcribedAssetIdsProvider(*rig_.container, "p")->hasValue());
        // A hidden card is also what a late update would look like, so events still pending are
        // handled before the checks that nothing is shown.
        QCoreApplication::processEvents();
        QVERIFY(card->isHidden());
        // A layout item reports itself empty when its widget is hidden, which proves that the
        // column keeps no gap for the card.
        QVERIFY(host_->column->itemAt(0)->isEmpty());
        QVERIFY(card->badges().isEmpty());
        return;
    }
    QTRY_VERIFY(card->isVisible());
    // The card may be visible before all its lists have answered, so the step is waited for. The
    // comparisons below then run once, on the settled state.
    QTRY_COMPARE(card->shown().step, step);
    QCOMPARE(card->badges().size(), 4);
    const QStringList labels{"Import", "Transcribe", "Make clips", "Export"};
    for (int w = 0; w < 4; ++w) {
        StepBadge* badge = card->badges()[w];
        QCOMPARE(badge->index(), w + 1);
        QCOMPARE(badge->label(), labels[w]);
        // With step 2, badges 0 and 1 are done, badge 2 is active and badge 3 is neither. The
        // badge's own index() counts from 1.
        QCOMPARE(badge->isDone(), w < step);
        QCOMPARE(badge->isActive(), w == step);
    }
    // A connector counts only when it is both visible and marked as lit. One is lit for each
    // finished step, so step 0 has none and step 2 has two.
    int lit = 0;
    for (QWidget* connector : card->findChildren<QWidget*>("nextStepConnector")) {
        if (connector->isVisible() && connector->property("lit").toBool()) ++lit;
    }
    QCOMPARE(lit, step);
    // Button and progress text exclude each other, and for Act::none both pointers must be null.
    QCOMPARE(card->actionButton() != nullptr, action == Act::import || action == Act::transcribe || action == Act::ai);
    QCOMPARE(card->progressLabel() != nullptr, action == Act::progress);
    if (card->actionButton()) QCOMPARE(card->actionButton()->label(), text);
    if (card->progressLabel()) QCOMPARE(card->progressLabel()->text(), text);
    const QStringList faults = layoutFaults(&host_->root);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    saveScreenshot(&host_->root, QStringLiteral("next_step_card_%1").arg(QTest::currentDataTag()).replace(' ', '_'),
                   "en");
    if (action == Act::ai) {
        // The AI-clipping flow asks how reels are made, from the first ready source.
        QTest::mouseClick(card->actionButton(), Qt::LeftButton);
        NewReelModeDialog* dialog = nullptr;
        // The assignment inside the condition keeps the dialog found by the last try for use after
        // the wait.
        QTRY_VERIFY((dialog = host_->root.findChild<NewReelModeDialog*>()) != nullptr);
        QCOMPARE(dialog->asset().id, source);
        dialog->reject();
    } else if (action == Act::transcribe) {
        // With a model installed the press transcribes the first probed source.
        rig_.installModel(WhisperModel::base);
        // Frees the single transcription place, so that the job queued by the press does not have
        // to wait behind the blocker.
        blocker.finish();
        // The row with a failed transcription already has one job for its source, so the press is
        // measured as one more than before and not as a total of one.
        const qsizetype before = rig_.jobs().snapshotsFor(source).size();
        QTest::mouseClick(card->actionButton(), Qt::LeftButton);
        QTRY_COMPARE(rig_.jobs().snapshotsFor(source).size(), before + 1);
        QCOMPARE(rig_.jobs().snapshotsFor(source).first().kind, JobKind::transcribe);
        // As a model is already installed, the press must not put a job under this id into the
        // queue.
        QCOMPARE(rig_.jobs().snapshotsFor("whisper-models").size(), 0);
    }
}

void TestProjectNextStepCard::followsTheListsLive() {
    rig_.makeContainer();
    auto* card = show("ar");
    QVERIFY(card);
    QTRY_COMPARE(card->shown().action, ProjectNextStepCard::Shown::Action::import);
    QCOMPARE(card->actionButton()->label(), lookupAppLocalizations("ar")->importStep());
    // Right to left: the heading stands on the right, the action on the left.
    QVERIFY(card->actionButton()->x() < card->badges().first()->x());
    // Length 0 leaves the source unprobed: the card moves on to step 1 but has nothing to offer
    // yet.
    rig_.addAsset("a", 0);
    QTRY_COMPARE(card->shown().step, 1);
    QVERIFY(!card->actionButton());
    // Writing the length stands in for the probe. The card must notice the change of an existing
    // row, not only rows being added.
    await(rig_.container->read(projectRepositoryProvider)->updateAsset("a", MediaAssetsCompanion{.durationMs = qint64(5000)}));
    QTRY_VERIFY(card->actionButton());
    QCOMPARE(card->shown().action, ProjectNextStepCard::Shown::Action::transcribe);
    const HeldJob job = rig_.hold(JobKind::transcribe, "a");
    QTRY_VERIFY(card->progressLabel());
    // Kept so that the check below can tell an updated label from one that was built again.
    QLabel* progress = card->progressLabel();
    // 51.4 percent is rounded down to 51 here, the other direction from the 0.455 row of the
    // table.
    job.report(0.514);
    QTRY_COMPARE(progress->text(), lookupAppLocalizations("ar")->transcribingPercent(51));
    QCOMPARE(card->progressLabel(), progress);  // a new percentage is only a new text
    // The held job writes no transcript when it ends, so the rig stores one separately. Step 2
    // follows from the transcript.
    job.finish();
    rig_.setTranscribed("a");
    QTRY_COMPARE(card->shown().step, 2);
    rig_.addReel();
    QTRY_VERIFY(card->isHidden());
    // The last reel gone, the card is back.
    rig_.removeReels();
    QTRY_VERIFY(card->isVisible());
    // The step is worked out again from the sources, so the card returns to AI clipping and not to
    // the import step.
    QCOMPARE(card->shown().step, 2);
    saveScreenshot(&host_->root, "next_step_card_ai", "ar");
}

void TestProjectNextStepCard::importsThePickedFiles() {
    // Settings are stored as text, hence the quoted booleans. They must be in place before the
    // import reads them.
    rig_.makeContainer({{"copy_imports", "false"}, {"auto_transcribe", "false"}});
    QString error;
    ClipSpec shape;
    shape.durationMs = 800;
    const QString clip = makeClip(rig_.dir->mkdir("picked"), "Interview", shape, &error);
    QVERIFY2(!clip.isEmpty(), qPrintable(error));
    auto* card = show();
    QVERIFY(card);
    QTRY_COMPARE(card->shown().action, ProjectNextStepCard::Shown::Action::import);
    QStringList offered;
    // Takes the place of the file dialog and notes which widget it was given as parent. The lambda
    // refers to locals of this test, so it may be called only while the test is running.
    card->setMediaFilePicker([&](QWidget* parent) {
        offered << parent->objectName();
        return QStringList{clip};
    });
    // Keyboard only: the button takes the focus and Return presses it.
    card->actionButton()->setFocus();
    // Focus can arrive later than the call that asks for it, and a key sent too early would not
    // test the keyboard path.
    QTRY_VERIFY(card->actionButton()->hasFocus());
    QTest::keyClick(card->actionButton(), Qt::Key_Return);
    QTRY_COMPARE(offered, QStringList{"projectNextStepCard"});
    // The probe of the real import gives the source its length, and the card moves on to it.
    QTRY_VERIFY_WITH_TIMEOUT(card->shown().action == ProjectNextStepCard::Shown::Action::transcribe, 20000);
    QCOMPARE(card->shown().asset->localPath, clip);  // linked, as copy_imports says
    QCOMPARE(card->shown().asset->title, QStringLiteral("Interview"));
    QVERIFY(card->shown().asset->durationMs > 0);
    // Success shows no notice, and auto_transcribe off queued no transcription.
    QVERIFY(!host_->root.findChild<QLabel*>("snack"));
    // The import may have queued jobs of other kinds, so the kinds are checked and not an empty
    // queue.
    for (const JobSnapshot& s : rig_.jobs().snapshots()) QVERIFY(s.kind != JobKind::transcribe);
}

void TestProjectNextStepCard::pickedFilesOfNoMediaTypeAreTold() {
    rig_.makeContainer({{"copy_imports", "true"}});
    const QString notes = rig_.dir->writeFile("picked/notes.txt", "hello");
    auto* card = show();
    QVERIFY(card);
    QTRY_COMPARE(card->shown().action, ProjectNextStepCard::Shown::Action::import);
    card->setMediaFilePicker([&](QWidget*) { return QStringList{notes}; });
    // Called directly instead of through the button, because the returned future tells when the
    // import has ended. The notice can then be looked up without a further wait.
    QVERIFY(waitForFuture(pickAndImportMedia(card)));
    QLabel* notice = host_->root.findChild<QLabel*>("snack");
    QVERIFY(notice);
    // The arguments are 0 files imported and 1 skipped.
    QCOMPARE(notice->text(), lookupAppLocalizations("en")->filesImportedSkipped(0, 1));
    QCOMPARE(rig_.jobs().snapshots().size(), 0);
    QCOMPARE(card->shown().step, 0);
    // Nothing picked: nothing happens.
    card->setMediaFilePicker([](QWidget*) { return QStringList{}; });
    // An empty pick must still complete the future, or this wait would fail.
    QVERIFY(waitForFuture(pickAndImportMedia(card)));
    QCOMPARE(rig_.jobs().snapshots().size(), 0);
}

CUTLOOM_TEST_MAIN(TestProjectNextStepCard)
#include "tst_project_next_step_card.moc"
