// Job rows and the project's job strip, built from real queue snapshots.

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/l10n/localizations.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/job_views.h"
#include "app/tools/tool_texts.h"
#include "tests/support/future_wait.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QPromise>
#include <QScopeGuard>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;
using namespace std::chrono_literals;

namespace {
// Jobs that a test drives by hand. Each body stores its context and hands the queue a future that
// stays open until the test finishes the promise of the same name. An entry appears only once the
// queue has run the body, so looking up a job that still waits finds nothing.
struct Open {
    std::map<QString, std::shared_ptr<QPromise<void>>> promises;
    std::map<QString, JobContext> contexts;
    // The returned body keeps a pointer to this object, so the Open must be alive whenever the
    // queue starts the job. Running the same name again replaces both its context and its promise.
    JobBody body(const QString& name) {
        return [this, name](JobContext ctx) {
            contexts.insert_or_assign(name, ctx);
            auto p = std::make_shared<QPromise<void>>();
            // Started but not finished, which makes the future read as running. Finishing it is
            // left to the test.
            p->start();
            promises[name] = p;
            return p->future();
        };
    }
};
// Looks a job up by title and returns the first match, so titles must be unique within a test. An
// unknown title gives a default snapshot instead of failing. The result is a copy of one moment: a
// wait has to call this again on each poll.
JobSnapshot find(JobQueue& q, const QString& title) {
    for (const auto& s : q.snapshots()) if (s.title == title) return s;
    return {};
}
}  // namespace

// Q_OBJECT inside a .cpp file needs the moc output included at the end of the file, or the class
// does not link. Qt Test pairs a slot ending in _data with the slot of the same name and runs that
// one once per row.
class TestJobViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rows_data();
    void rows();
    void pauseButtonActs();
    void outsideTextIsNeverMarkup();
    void stripShowsFiveNeedingAttention();
    void aLaterSuccessEndsTheFailuresBeforeIt();
    void aLongFailureIsCutWithAnEllipsis();
    void aFailureOnAFileShowsItsNameAndTipsItsPath_data();
    void aFailureOnAFileShowsItsNameAndTipsItsPath();
    void stripFollowsTheLanguage();
    void jobsScreenListsAndClears();
    void fileManagerByDesktop_data();
    void fileManagerByDesktop();
};

// One row per state a job row can show. The situation picks the branches in rows(), the status is
// compared as a prefix because a remaining time may follow it, and the controls must match
// exactly, order included.
void TestJobViews::rows_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("statusStart");
    QTest::addColumn<QStringList>("controls");
    QTest::newRow("running render at 42.4 %") << "running" << "running" << "rendering" << QStringList{"percent", "pause", "cancel"};
    QTest::newRow("paused by the user") << "paused" << "paused" << tooltexts::jobPaused() << QStringList{"percent", "resume", "cancel"};
    // A hold on renders looks paused but offers no resume button, unlike the user's own pause in
    // the row above.
    QTest::newRow("held on battery") << "held" << "paused" << tooltexts::jobPausedOnBattery() << QStringList{"percent", "cancel"};
    // A running download can be cancelled but not paused, so it has one control fewer than a
    // running render.
    QTest::newRow("running download") << "download" << "running" << "rendering" << QStringList{"percent", "cancel"};
    QTest::newRow("failed download") << "failed" << "failed" << "offline" << QStringList{"retry"};
    QTest::newRow("failed render") << "failedRender" << "failed" << "ffmpeg said <b>no</b>" << QStringList{"retry"};
    // A finished job says so, not what it was doing.
    QTest::newRow("done with result") << "doneResult" << "done" << tooltexts::jobDone() << QStringList{"show-output"};
    QTest::newRow("done without result") << "done" << "done" << tooltexts::jobDone() << QStringList{};
    QTest::newRow("queued") << "queued" << "queued" << tooltexts::jobQueued() << QStringList{"cancel"};
}

// Brings a real queue into the situation named by the data row, then builds a JobRowView from the
// snapshot and checks its icon, status, controls and the details particular to that state.
void TestJobViews::rows() {
    QFETCH(QString, situation);
    QFETCH(QString, icon);
    QFETCH(QString, statusStart);
    QFETCH(QStringList, controls);
    // The queue reads its time from this variable, so elapsed time is exact and no test run has to
    // wait for it. It is declared before the queue because the clock lambda refers to it.
    Micros now{0};
    JobQueue q(nullptr, [&] { return now; });
    Open o;
    const bool download = situation == "download" || situation == "failed";
    q.enqueue(download ? JobKind::download : JobKind::render, "first", "p", o.body("first"));
    // With a render in front, this second render has to wait and supplies the "queued" row. In the
    // two download situations it has no render ahead of it.
    q.enqueue(JobKind::render, "second", "p", o.body("second"));
    // Depends on enqueue having already run the body: at() throws when the name is not in the map
    // yet.
    const JobContext ctx = o.contexts.at("first");
    // Text and fraction are reported separately. A nullopt leaves the earlier value standing,
    // which is why the status still begins with "rendering" after the two progress reports below.
    ctx.report(QString("rendering"), std::nullopt);
    now = 1500ms;
    // 0.212 in 1.5 s is about 0.1413 per second, and 0.424 in 3 s gives the same rate, so the
    // estimate does not depend on how the two reports are weighted.
    ctx.report(std::nullopt, 0.212);
    now = 3s;
    ctx.report(std::nullopt, 0.424);  // the same rate twice: settled
    QString title = "first";
    // The user's pause applies to one job by its id, while the hold in the next line applies to
    // the queue's renders as a whole.
    if (situation == "paused") q.setUserPaused(find(q, "first").id, true);
    if (situation == "held") q.setRenderHeld(true);
    if (situation == "failed") {
        // setException() only stores the error and cancels the future. The finish() after it is
        // what ends the job.
        o.promises["first"]->setException(std::make_exception_ptr(NetworkFailure("offline")));
        o.promises["first"]->finish();
    }
    if (situation == "failedRender") {
        o.promises["first"]->setException(std::make_exception_ptr(ProcessFailure("ffmpeg said <b>no</b>")));
        o.promises["first"]->finish();
    }
    if (situation == "doneResult" || situation == "done") {
        // The result has to be set while the job still runs. It is what gives the finished row its
        // "show-output" control; the plain "done" case skips it and expects no controls.
        if (situation == "doneResult") ctx.setResult(QString("/renders/reel.mp4"));
        o.promises["first"]->finish();
    }
    if (situation == "queued") title = "second";
    QVERIFY(waitUntil([&] { return find(q, "first").status != JobStatus::queued; }));
    // Gives the event loop one turn, so that a posted notice of the finished future can reach the
    // queue before the snapshot is taken. The wait above does not ensure this, as a running job
    // already satisfies it.
    QTest::qWait(0);

    JobRowView row(&q, find(q, title), false);
    QCOMPARE(row.iconKind(), icon);
    QVERIFY2(row.statusText().startsWith(statusStart), qPrintable(row.statusText()));
    QCOMPARE(row.controls(), controls);
    if (situation == "running") {
        // 0.424 is 42.4 %, shown without decimals.
        QCOMPARE(row.findChild<QLabel*>("percent")->text(), QString("42%"));
        // 0.576 left at 0.1413 per second is 4.0754717 s, and whole microseconds cut that to
        // 4075471.
        QVERIFY(row.statusText().contains(formatEta(Micros(4075471))));  // (1 - 0.424) / (0.424 / 3 s)
        // The buttons' object names join the control and the job's id, so rows of different jobs
        // can be told apart. button() takes the bare control name.
        QVERIFY(row.findChild<QToolButton*>("pause-" + find(q, title).id));
    }
    if (situation == "paused") {
        QVERIFY(row.findChild<QProgressBar*>("progress")->property("muted").toBool());
        QVERIFY(!row.statusText().contains(" · "));  // no remaining time while paused
        QVERIFY(row.findChild<QToolButton*>("resume-" + find(q, title).id));
    }
    if (situation == "failed") {
        QVERIFY(row.findChild<QLabel*>("status")->styleSheet().contains(JobRowView::errorColor().name()));
        // A download's retry button is an icon without text, so the tool tip has to explain it.
        // The failed render below carries words instead.
        QCOMPARE(row.button("retry")->toolTip(), tooltexts::tipResumeOrRetry());
        QCOMPARE(row.button("retry")->text(), QString());
    }
    if (situation == "failedRender") {
        // A render is made again from the start, and the button says so in words.
        QCOMPARE(row.button("retry")->text(), defaultLocalizations()->renderAgainAction());
        QCOMPARE(row.button("retry")->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        // The error quotes an outside program: shown as it is, never as markup.
        QCOMPARE(row.findChild<QLabel*>("status")->textFormat(), Qt::PlainText);
        QCOMPARE(row.findChild<QLabel*>("status")->text(), QString("ffmpeg said <b>no</b>"));
    }
    // Ends what is still open, such as the second render. Promises that already failed or finished
    // are skipped. Inserting into a std::map keeps iterators valid, so a job that starts during
    // the loop does not break it.
    for (auto& [name, p] : o.promises) if (!p->future().isFinished()) p->finish();
}

// A job named after a downloaded file and failed with a server's words: both show as they are.
void TestJobViews::outsideTextIsNeverMarkup() {
    JobQueue q;
    Open o;
    // A QLabel left on automatic format would take this title for rich text and try to load the
    // image from disk.
    const QString title = QStringLiteral("<img src=\"file:///home/user/secret.png\"> clip.mp4");
    q.enqueue(JobKind::download, title, "p", o.body("d"));
    // The promise must exist before it is used: operator[] on a missing name would insert a null
    // pointer, and the next line would dereference it.
    QVERIFY(waitUntil([&] { return o.promises.count("d") == 1; }));
    o.promises["d"]->setException(std::make_exception_ptr(NetworkFailure("<b>refused</b> by <a href=x>host</a>")));
    o.promises["d"]->finish();
    QVERIFY(waitUntil([&] { return find(q, title).status == JobStatus::failed; }));
    JobRowView row(&q, find(q, title), false);
    // The search is recursive and takes labels of any name, so a label added to the row later is
    // held to plain text too.
    const QList<QLabel*> labels = row.findChildren<QLabel*>();
    QVERIFY(!labels.isEmpty());
    for (const QLabel* label : labels) QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(row.findChild<QLabel*>("title")->text(), title);
    // Tool tips are escaped where Qt would read them as markup.
    const QString tip = row.findChild<QLabel*>("title")->toolTip();
    // A tool tip has no plain text setting; Qt guesses the format from the content. Escaping is
    // therefore the way to show such a title literally, and the test looks for the escaped form.
    QVERIFY2(tip.contains(QStringLiteral("&lt;img")) && !tip.contains(QStringLiteral("<img")), qPrintable(tip));
    QVERIFY(!row.findChild<QLabel*>("status")->toolTip().contains(QStringLiteral("<b>")));
    for (auto& [name, p] : o.promises) if (!p->future().isFinished()) p->finish();
}

// Clicks the real buttons and reads the effect back from the queue. A row is built from one
// snapshot, so each step makes a new row from a fresh one to get the buttons of the new state.
// click() works although no row is ever shown.
void TestJobViews::pauseButtonActs() {
    JobQueue q;
    Open o;
    q.enqueue(JobKind::render, "r", "p", o.body("r"));
    JobRowView row(&q, q.snapshots().first(), true);
    row.button("pause")->click();
    QCOMPARE(q.snapshots().first().pause, std::optional<JobPause>(JobPause::user));
    JobRowView paused(&q, q.snapshots().first(), true);
    paused.button("resume")->click();
    QVERIFY(!q.snapshots().first().pause.has_value());
    JobRowView again(&q, q.snapshots().first(), true);
    again.button("cancel")->click();
    // Cancelling sets the token and leaves it to the body to stop. This body ignores it, so the
    // promise still has to be finished by hand.
    QVERIFY(o.contexts.at("r").cancelToken()->isCancelled());
    o.promises["r"]->finish();
}

void TestJobViews::stripShowsFiveNeedingAttention() {
    JobQueue q;
    int attempt = 0;
    for (int i = 0; i < 7; ++i) {
        // The counter is shared by all downloads: calls 0 to 6, the first run of each of the
        // seven, fail, and every later call succeeds. The retries below are calls 7 to 13.
        q.enqueue(JobKind::download, QString("dl%1").arg(i), "project", [&attempt](JobContext) -> QFuture<void> {
            if (attempt++ < 7) return QtFuture::makeExceptionalFuture(NetworkFailure("offline"));
            return QtFuture::makeReadyFuture();
        });
    }
    // Belongs to another project and must not show up in either strip below.
    q.enqueue(JobKind::render, "other project", "elsewhere", [](JobContext) { return QtFuture::makeReadyFuture(); });
    QVERIFY(waitUntil([&] { return find(q, "dl6").status == JobStatus::failed; }));
    ProjectJobsStrip strip(&q, "project", std::set<JobKind>{JobKind::download});
    QStringList titles;
    for (auto* r : strip.rows()) titles << r->snapshot().title;
    // Newest first and cut at five: of seven failures, dl1 and dl0 do not fit.
    QCOMPARE(titles, (QStringList{"dl6", "dl5", "dl4", "dl3", "dl2"}));
    for (auto* r : strip.rows()) QCOMPARE(r->controls(), QStringList{"retry"});
    // Retried and done: they drop out of the strip.
    for (const auto& s : q.snapshotsFor("project")) q.retry(s.id);
    QVERIFY(waitUntil([&] { return strip.rows().isEmpty(); }));
    QVERIFY(strip.isHidden());
    ProjectJobsStrip renders(&q, "project", std::set<JobKind>{JobKind::render});
    QVERIFY(renders.rows().isEmpty());
}

// A render of the reel that succeeds after failed ones: the failures no longer need attention and
// leave the strip (they stayed under the preview beside the good render). A failure after the
// success shows again.
void TestJobViews::aLaterSuccessEndsTheFailuresBeforeIt() {
    JobQueue q;
    // The future is already failed when it is returned, so these jobs end without any help from
    // the test.
    const auto failing = [](JobContext) { return QtFuture::makeExceptionalFuture(AppFailure("No space left on device")); };
    q.enqueue(JobKind::render, "first try", "reel", failing);
    q.enqueue(JobKind::render, "second try", "reel", failing);
    q.enqueue(JobKind::download, "a download", "reel", failing);
    QVERIFY(waitUntil([&] { return find(q, "second try").status == JobStatus::failed; }));
    QVERIFY(waitUntil([&] { return find(q, "a download").status == JobStatus::failed; }));
    ProjectJobsStrip strip(&q, "reel", std::set<JobKind>{JobKind::render, JobKind::download});
    const auto titles = [&strip] {
        QStringList out;
        for (auto* r : strip.rows()) out << r->snapshot().title;
        return out;
    };
    // All three failures stand, newest first, because no job of either kind has succeeded yet.
    QCOMPARE(titles(), (QStringList{"a download", "second try", "first try"}));
    q.enqueue(JobKind::render, "third try", "reel", [](JobContext) { return QtFuture::makeReadyFuture(); });
    QVERIFY(waitUntil([&] { return find(q, "third try").status == JobStatus::done; }));
    // Another kind's failure still stands.
    QVERIFY(waitUntil([&] { return titles() == QStringList{"a download"}; }));
    q.enqueue(JobKind::render, "fourth try", "reel", failing);
    // The order of jobs decides: this failure is newer than the success, so it shows, while the
    // first two tries stay away.
    QVERIFY(waitUntil([&] { return titles() == (QStringList{"fourth try", "a download"}); }));
}

// A failure longer than the row's two lines ends in an ellipsis on the second line, and the whole
// text is the tool tip (it was cut off in the middle of a line, under the preview too).
void TestJobViews::aLongFailureIsCutWithAnEllipsis() {
    JobQueue q;
    QString reason = QStringLiteral("Render failed: ");
    // Forty words run far past two lines at the window's width. The closing "the end" lies in the
    // part that is cut, so finding it in the tool tip proves that the tip holds the whole text.
    for (int i = 0; i < 40; ++i) reason += QStringLiteral("word%1 ").arg(i);
    reason += QStringLiteral("the end");
    q.enqueue(JobKind::render, "render", "reel", [reason](JobContext) { return QtFuture::makeExceptionalFuture(AppFailure(reason)); });
    QVERIFY(waitUntil([&] { return find(q, "render").status == JobStatus::failed; }));
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* strip = new ProjectJobsStrip(&q, "reel", std::set<JobKind>{JobKind::render}, &window);
    column->addWidget(strip);
    window.resize(360, 300);
    window.show();
    // Where the text is cut depends on the label's real width, which is settled once the window is
    // laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(strip->rows().size(), 1);
    auto* status = strip->rows().first()->findChild<QLabel*>(QStringLiteral("status"));
    QVERIFY(status != nullptr);
    // Retried, because the label may cut its text again when a resize reaches it.
    QTRY_VERIFY(status->text().endsWith(QChar(0x2026)));
    QVERIFY(status->text().startsWith(QStringLiteral("Render failed: word0")));
    QVERIFY(status->toolTip().contains(QStringLiteral("the end")));
    // Two lines, each within the row's width, and room for both.
    const QStringList lines = status->text().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 2);
    for (const QString& line : lines) QVERIFY2(status->fontMetrics().horizontalAdvance(line) <= status->contentsRect().width(), qPrintable(line));
    QVERIFY(status->height() >= 2 * status->fontMetrics().lineSpacing());
}

// A render stopped on an unreadable input, in the narrow strip under the editor's preview: the
// row names the file whole (a long folder cut the path to "cannot read /t…"), its tool tip holds
// the whole path, as the failure keeps it.
void TestJobViews::aFailureOnAFileShowsItsNameAndTipsItsPath_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << QStringLiteral("en");
    QTest::newRow("ar") << QStringLiteral("ar");
}

void TestJobViews::aFailureOnAFileShowsItsNameAndTipsItsPath() {
    QFETCH(QString, language);
    // Set before the job is queued, because the body builds its message from the default catalogue
    // when it runs.
    setDefaultLocalizations(lookupAppLocalizations(language));
    // A failing check returns from the function at once. The guard restores English on that path
    // too; the catalogue is global and would otherwise carry over into the next test.
    const auto english = qScopeGuard([] { setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en"))); });
    const QString path = QStringLiteral("/tmp/cutloom-projects/My holiday trip to the mountains 2024/source/"
                                        "stickers and overlays/sticker_20240501-1403.png");
    const QString name = QStringLiteral("sticker_20240501-1403.png");
    JobQueue q;
    q.enqueue(JobKind::render, "Reel 1", "reel", [path, name](JobContext) {
        // The message names just the file, while the full path travels beside it in the failure.
        // The row draws its text from the first and its tool tip from the second.
        return QtFuture::makeExceptionalFuture(
            StalledFailure(defaultLocalizations()->renderStalledOnFile(30, displayPath(name)), path, std::nullopt));
    });
    QVERIFY(waitUntil([&] { return find(q, "Reel 1").status == JobStatus::failed; }));
    QWidget window;
    // The layout direction does not follow from the catalogue, so it is set here by hand. The
    // strip inherits it from the window.
    window.setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    auto* column = new QVBoxLayout(&window);
    auto* strip = new ProjectJobsStrip(&q, "reel", std::set<JobKind>{JobKind::render}, &window);
    column->addWidget(strip);
    column->addStretch(1);
    window.resize(480, 160);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(strip->rows().size(), 1);
    auto* status = strip->rows().first()->findChild<LineClampLabel*>(QStringLiteral("status"));
    QVERIFY(status != nullptr);
    // Taken before the checks below, since the first one that fails would return and leave no
    // picture.
    saveScreenshot(&window, QStringLiteral("job-row-failed-on-file"), language);
    QVERIFY2(!status->isElided(), qPrintable(status->text()));
    // simplified() turns the label's line breaks into spaces. The name has no space of its own, so
    // a break inside it would make this fail: the name has to stand whole on one line.
    QVERIFY2(status->text().simplified().contains(displayPath(name)), qPrintable(status->text()));
    QVERIFY2(status->toolTip().contains(displayPath(path)), qPrintable(status->toolTip()));
}

// A strip that stays on its page while the interface changes language: its rows' own words and
// tips read in the new one.
void TestJobViews::stripFollowsTheLanguage() {
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("en")));
    JobQueue q;
    // Keeps the first render running, which in turn keeps the second one queued. Both states hold
    // still for the whole test, so a change in the rows can come only from the language.
    auto hold = std::make_shared<QPromise<void>>();
    hold->start();
    q.enqueue(JobKind::render, "first", "reel", [hold](JobContext) { return hold->future(); });
    q.enqueue(JobKind::render, "second", "reel", [](JobContext) { return QtFuture::makeReadyFuture(); });
    ProjectJobsStrip strip(&q, "reel");
    // Joins each row's title, status and cancel tip into one string. The cancel button is used
    // without a null check, which works because running and queued rows both have one.
    const auto shown = [&] {
        QStringList out;
        for (JobRowView* row : strip.rows()) {
            out << row->snapshot().title + QStringLiteral(": ") + row->findChild<QLabel*>(QStringLiteral("status"))->text() +
                       QStringLiteral(" / ") +
                       row->button(QStringLiteral("cancel"))->toolTip();
        }
        return out;
    };
    // Newest first. The running job has reported no text of its own, so its row falls back on the
    // catalogue's general word for running.
    const auto expected = [](const AppLocalizations& l10n) {
        return QStringList{QStringLiteral("second: ") + l10n.jobQueuedStatus() + QStringLiteral(" / ") + l10n.cancelAction(),
                           QStringLiteral("first: ") + l10n.jobRunningStatus() + QStringLiteral(" / ") + l10n.cancelAction()};
    };
    QCOMPARE(shown(), expected(*lookupAppLocalizations(QStringLiteral("en"))));
    for (const QString& code : {QStringLiteral("fr"), QStringLiteral("ar")}) {
        // As the root view does: the catalogue of code outside the views first, then the event.
        setDefaultLocalizations(lookupAppLocalizations(code));
        QEvent change(QEvent::LanguageChange);
        // sendEvent() delivers the event before it returns, so the rows can be compared right away
        // without running the event loop.
        QCoreApplication::sendEvent(&strip, &change);
        QCOMPARE(shown(), expected(*lookupAppLocalizations(code)));
    }
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id")));
    hold->finish();
}

void TestJobViews::jobsScreenListsAndClears() {
    JobQueue q;
    Open o;
    // Built on an empty queue and never rebuilt, so every change checked below has to reach it
    // through the queue.
    JobsScreen screen(&q);
    screen.resize(900, 600);
    auto* clear = screen.findChild<QPushButton*>(QStringLiteral("clearFinished"));
    QVERIFY(clear);
    auto* empty = screen.findChild<EmptyStateView*>();
    QVERIFY(empty);
    // No job: the empty state and nothing to clear.
    QVERIFY(!empty->isHidden());
    QVERIFY(!clear->isEnabled());
    QVERIFY(!empty->title().isEmpty());

    q.enqueue(JobKind::render, "render one", "p", o.body("render one"));
    q.enqueue(JobKind::render, "render two", "p", o.body("render two"));  // waits: one render at a time
    q.enqueue(JobKind::download, "download", "p", o.body("download"));
    // Checked without a wait: the screen has to follow enqueue at once. isHidden() reads the
    // view's own flag, whereas isVisible() would be false either way while the screen is not
    // shown.
    QVERIFY(empty->isHidden());
    QCOMPARE(screen.rows().size(), 3);
    // Only queued and running jobs: nothing is finished yet.
    QVERIFY(!clear->isEnabled());

    // The download does not wait behind the renders. It runs beside "render one", so its promise
    // is already in the map, while "render two" has none yet.
    o.promises.at("download")->finish();
    QVERIFY(waitUntil([&] { return find(q, "download").status == JobStatus::done; }));
    QVERIFY(clear->isEnabled());
    // Newest first, each row with the kind's label beside it.
    const QList<JobRowView*> rows = screen.rows();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.first()->snapshot().title, QStringLiteral("download"));
    QStringList kinds;
    // The kind labels are collected from the whole screen. The checks ask only whether each kind
    // is present, because this search does not promise the order of the rows.
    for (auto* label : screen.findChildren<QLabel*>(QStringLiteral("jobKind"))) kinds << label->text();
    QVERIFY(kinds.contains(jobKindLabel(JobKind::download)));
    QVERIFY(kinds.contains(jobKindLabel(JobKind::render)));

    // With this variable set to a folder, the run also saves a picture of the screen there.
    // Without it, the screen is never shown.
    const QString folder = qEnvironmentVariable("CUTLOOM_SCREENSHOTS");
    if (!folder.isEmpty()) {
        theme::applyDarkTheme(&screen);
        screen.show();
        QCoreApplication::processEvents();
        screen.grab().save(QDir(folder).filePath(QStringLiteral("jobs_screen.png")));
    }

    // Removes the finished download and leaves the queued and the running render, after which the
    // button has nothing to clear and is disabled again.
    clear->click();
    QStringList left;
    for (const auto& s : q.snapshots()) left << s.title + "/" + jobStatusName(s.status);
    QCOMPARE(left, (QStringList{"render two/queued", "render one/running"}));
    QCOMPARE(screen.rows().size(), 2);
    QVERIFY(!clear->isEnabled());
    o.promises.at("render one")->finish();
    // Finishing "render one" frees the place for the next render. The second promise appears once
    // its body has run, so the test waits for it before using it.
    QVERIFY(waitUntil([&] { return o.promises.count("render two") == 1; }));
    o.promises.at("render two")->finish();
    QVERIFY(waitUntil([&] { return find(q, "render two").status == JobStatus::done; }));
    // Both renders are done now, so this clears the last rows and the empty state comes back.
    clear->click();
    QVERIFY(q.snapshots().isEmpty());
    QVERIFY(!empty->isHidden());
}

// The desktop strings have the form of XDG_CURRENT_DESKTOP, which may list several names separated
// by colons. An empty name column means that no file manager is known for that desktop.
void TestJobViews::fileManagerByDesktop_data() {
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<QString>("name");
    QTest::newRow("GNOME") << "GNOME" << "Files";
    // The list is searched past its first entry: "ubuntu" decides nothing by itself, and "GNOME"
    // gives Files.
    QTest::newRow("Ubuntu's list, most specific first") << "ubuntu:GNOME" << "Files";
    // Letter case must not matter when names are compared.
    QTest::newRow("KDE in lower case") << "kde" << "Dolphin";
    QTest::newRow("Cinnamon") << "X-Cinnamon" << "Nemo";
    QTest::newRow("unknown desktop") << "sway" << "";
    QTest::newRow("no desktop") << "" << "";
}

void TestJobViews::fileManagerByDesktop() {
    QFETCH(QString, desktop);
    QFETCH(QString, name);
    // The catalogue is passed in explicitly, so the result does not depend on the default language
    // an earlier test left set.
    const auto en = lookupAppLocalizations("en");
    // Without a known desktop the catalogue's word stands in.
    QCOMPARE(tooltexts::fileManagerName(*en, desktop), name.isEmpty() ? en->fileManagerWord() : name);
}

CUTLOOM_TEST_MAIN(TestJobViews)


#include "tst_job_views.moc"
