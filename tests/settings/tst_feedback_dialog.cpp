// The feedback dialog against a stand-in of the vendor service: the category and its diagnostics
// box, validation and the field limits, the request's members and report, a failure shown as plain
// text with the input kept, the thank-you notice, one request for two quick presses, closing while
// the request runs; and the reading of a refused answer.

#include "app/core/bidi_text.h"
#include "app/core/core_providers.h"
#include "app/data/data_providers.h"
#include "app/settings/feedback/feedback_dialog.h"
#include "app/settings/feedback/vendor_api_client.h"
#include "tests/support/bidi_probe.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace cutloom;
using namespace cutloom::test;

// QTest::addColumn and QFETCH carry column values through Qt's meta-type system, so the enum is
// declared to it here, at global scope, before initialCategory_data() makes a column of it.
Q_DECLARE_METATYPE(FeedbackCategory)

namespace {
// The fake answers are registered under this path and the requests are counted under it, so a
// count of 0 speaks of this path alone.
const QString kFeedbackPath = QStringLiteral("/v1/app/feedback");

// Gives the text of the notice now on screen. No host and no current notice both give an empty
// string, so an empty result means that nothing is shown, not that a host exists.
QString snackText(QWidget* root) {
    SnackHost* host = SnackHost::find(root);
    return host && host->current() ? host->current()->text() : QString();
}
}  // namespace

// Each case gets its own folder, fake server, provider container and host window from init(),
// opens the dialog through showFeedbackDialog() as the app would, and works its widgets through
// the dialog's accessors. It then checks two sides: what the dialog shows or holds, and what the
// server received. Answers come through the event loop, so checks made straight after a press are
// plain ones and checks on the outcome poll with QTRY.
class TestFeedbackDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void initialCategory_data();
    void initialCategory();
    void wholeFormShowsWithoutScrolling_data();
    void wholeFormShowsWithoutScrolling();
    void categoryDecidesTheDiagnostics();
    void blanksAreNotSent_data();
    void blanksAreNotSent();
    void fieldLimits();
    void requestCarriesTheMembersAndTheReport();
    void untickedSendsAnEmptyReport();
    void sendsTheReportItShows();
    void failureShowsLiterallyThenSuccessCloses();
    void keyboardSendsRetriesAndCancels();
    void twoQuickPressesSendOnce();
    void closingWhileSending();
    void noServiceAddress();
    void replyError_data();
    void replyError();
    void failuresInTheDialogsLanguage_data();
    void failuresInTheDialogsLanguage();
    void refusalReasonReadsAsWritten();

private:
    FeedbackDialog* open(FeedbackCategory category = FeedbackCategory::feature);
    void fill(FeedbackDialog* dialog, const QString& subject, const QString& message);

    // The order matters: members are destroyed from the last to the first, so even without
    // cleanup() the window goes before the container its dialogs refer to, and the folder with the
    // database file goes last.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<FakeHttpServer> server_;
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<ViewHost> host_;
};

void TestFeedbackDialog::init() {
    dir_ = std::make_unique<TempDir>();
    // The server listens before its url() goes into the settings map below. If listening fails,
    // QVERIFY leaves init() and the case does not run.
    server_ = std::make_unique<FakeHttpServer>();
    QVERIFY(server_->listen());
    // Success is the default answer. A case that needs a refusal or a delay calls on() again for
    // the same method and path, and the later answer takes the place of this one.
    server_->on("POST", kFeedbackPath, HttpResponse::json(R"({"ok":true})"));
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(appPathsProvider,
                             std::make_shared<AppPaths>(AppPaths{dir_->filePath("support"), dir_->filePath("work")}));
    container_->overrideWith(databaseProvider, std::make_shared<AppDatabase>(dir_->filePath("cutloom.sqlite")));
    // The stored locale is Dutch while the window below is English. This lets
    // requestCarriesTheMembersAndTheReport() tell that the request carries the stored setting
    // ("nl") and not the language the dialog is drawn in.
    container_->overrideWith(initialSettingsProvider,
                             std::make_shared<SettingsMap>(SettingsMap{{"locale", "nl"},
                                                                       {"vendor_api_base_url", server_->url("").toString()}}));
    container_->overrideWith(httpClientProvider, std::make_shared<QNetworkAccessManager>());
    host_ = std::make_unique<ViewHost>(QStringLiteral("en"), 700);
    host_->root.resize(900, 700);
    QVERIFY(host_->show());
}

// Takes the fixture down from the user inward. Dialogs still open, as after initialCategory(), go
// first because they were given a reference to the container; then the window, the container, the
// server and the folder. findChildren() returns its own list, so deleting a dialog does not
// disturb the loop.
void TestFeedbackDialog::cleanup() {
    for (auto* dialog : host_->root.findChildren<FeedbackDialog*>()) delete dialog;
    host_.reset();
    container_.reset();
    server_.reset();
    dir_.reset();
}

// Opens the dialog and waits until the window system has exposed it, since visibility and focus
// checks mean little before that. QVERIFY returns without a value and so cannot stand in this
// function; failure is a null pointer that the caller checks. findChild() gives one dialog, so an
// earlier one must be gone before the next is opened.
FeedbackDialog* TestFeedbackDialog::open(FeedbackCategory category) {
    showFeedbackDialog(&host_->root, *container_, category);
    auto* dialog = host_->root.findChild<FeedbackDialog*>();
    // Not shown: no dialog for the case to use.
    return dialog != nullptr && QTest::qWaitForWindowExposed(dialog) ? dialog : nullptr;
}

// Sets the texts directly, without key events. Typing and its limits are covered by fieldLimits().
void TestFeedbackDialog::fill(FeedbackDialog* dialog, const QString& subject, const QString& message) {
    dialog->subjectField()->setText(subject);
    dialog->messageField()->setPlainText(message);
}

void TestFeedbackDialog::initialCategory_data() {
    QTest::addColumn<FeedbackCategory>("category");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("ticked");
    // Bug is the one category that starts with the diagnostics box ticked; the other three leave
    // it clear.
    QTest::newRow("feature from the rail") << FeedbackCategory::feature << "Feature request" << false;
    QTest::newRow("bug from support") << FeedbackCategory::bug << "Problem / error" << true;
    QTest::newRow("question") << FeedbackCategory::question << "Question" << false;
    QTest::newRow("other") << FeedbackCategory::other << "Other" << false;
}

void TestFeedbackDialog::initialCategory() {
    QFETCH(FeedbackCategory, category);
    QFETCH(QString, shown);
    QFETCH(bool, ticked);
    FeedbackDialog* dialog = open(category);
    QVERIFY(dialog);
    QCOMPARE(dialog->categoryBox()->currentText(), shown);
    QCOMPARE(dialog->diagnosticsBox()->isChecked(), ticked);
    // Any kind of modality passes: the case does not settle whether the dialog blocks its parent
    // window or the whole application.
    QVERIFY(dialog->isModal() || dialog->windowModality() != Qt::NonModal);
}

void TestFeedbackDialog::wholeFormShowsWithoutScrolling_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
    QTest::newRow("fr") << "fr";
    QTest::newRow("es") << "es";
}

void TestFeedbackDialog::wholeFormShowsWithoutScrolling() {
    QFETCH(QString, locale);
    // The language is switched before the dialog opens, so the form is built and measured with the
    // translated texts. Switching afterwards would test a relayout instead of the first size.
    host_->root.findChild<LocalizationScope*>()->setLocale(AppLocale{locale, QString(), QString()});
    // Bug ticks the box, and a ticked box shows the report beneath it, so the form is measured
    // with that part included.
    FeedbackDialog* dialog = open(FeedbackCategory::bug);
    QVERIFY(dialog);
    QTest::qWait(50);
    // The form was measured with its texts in place: nothing of it lies below the view, the
    // diagnostics box least of all.
    QScrollArea* scroll = dialog->formScroll();
    // A scroll bar whose maximum is 0 has nowhere to go, which means the whole form fits the view.
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    // The box's corner is translated into the viewport's coordinates, because its own position is
    // relative to its parent and could not be compared with the viewport's rectangle.
    const QRect box(dialog->diagnosticsBox()->mapTo(scroll->viewport(), QPoint(0, 0)), dialog->diagnosticsBox()->size());
    QVERIFY2(scroll->viewport()->rect().contains(box),
             qPrintable(QStringLiteral("%1 px of view, box at %2").arg(scroll->viewport()->height()).arg(box.bottom())));
    // Every label shows whole: the diagnostics box's long label runs over two lines in French and
    // Spanish rather than past the form's edge.
    saveScreenshot(dialog, QStringLiteral("feedback"), locale);
    // Only faults that name the diagnostics box count here; layout faults of other widgets are
    // filtered out and do not fail this case.
    const QStringList faults = layoutFaults(dialog).filter(QStringLiteral("feedbackDiagnostics"));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void TestFeedbackDialog::categoryDecidesTheDiagnostics() {
    // Without a category the opener picks feature.
    showFeedbackDialog(&host_->root, *container_);
    FeedbackDialog* dialog = host_->root.findChild<FeedbackDialog*>();
    QVERIFY(dialog);
    // The call above bypasses open() to leave the category argument out, which is how the default
    // of showFeedbackDialog() itself gets tested; open() has a default of its own that would hide
    // it.
    QCOMPARE(dialog->state()->category(), FeedbackCategory::feature);
    QComboBox* box = dialog->categoryBox();
    box->setFocus();
    // bug → question → bug, the user unticking in between: the category decides again.
    const auto choose = [&](FeedbackCategory c) {
        // The enum value serves as the index, so the box must list the categories in the order of
        // the enum. setCurrentIndex() does not emit activated(), which Qt keeps for a user's
        // choice, so the signal is emitted by hand to play the user.
        box->setCurrentIndex(int(c));
        Q_EMIT box->activated(int(c));
    };
    choose(FeedbackCategory::bug);
    QVERIFY(dialog->diagnosticsBox()->isChecked());
    // The user's tick is overruled in both directions. Bug ticks the box and the user clears it;
    // question finds it clear and the user ticks it; bug ticks it again. Between the steps the
    // state is read as well as the box, to show that a click reaches both.
    dialog->diagnosticsBox()->click();
    QVERIFY(!dialog->state()->includeDiagnostics());
    choose(FeedbackCategory::question);
    QVERIFY(!dialog->diagnosticsBox()->isChecked());
    dialog->diagnosticsBox()->click();
    QVERIFY(dialog->state()->includeDiagnostics());
    choose(FeedbackCategory::bug);
    QVERIFY(dialog->diagnosticsBox()->isChecked());
    QCOMPARE(dialog->state()->category(), FeedbackCategory::bug);
    // Keyboard: Down on the closed box picks the next category and unticks.
    QTest::keyClick(box, Qt::Key_Down);
    // Feature follows bug in the box, so one step down from bug lands there, and the tick that bug
    // had set is gone.
    QCOMPARE(dialog->state()->category(), FeedbackCategory::feature);
    QVERIFY(!dialog->diagnosticsBox()->isChecked());
}

void TestFeedbackDialog::blanksAreNotSent_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("subjectRequired");
    QTest::addColumn<bool>("messageRequired");
    // Each field is judged by itself: text that is empty or made of spaces, tabs and line breaks
    // counts as missing, and the hint shows at that field and not at the other.
    QTest::newRow("both empty") << "" << "" << true << true;
    QTest::newRow("subject of spaces") << "   " << "It stops." << true << false;
    QTest::newRow("message of blanks") << "Render" << " \n\t " << false << true;
}

void TestFeedbackDialog::blanksAreNotSent() {
    QFETCH(QString, subject);
    QFETCH(QString, message);
    QFETCH(bool, subjectRequired);
    QFETCH(bool, messageRequired);
    FeedbackDialog* dialog = open();
    fill(dialog, subject, message);
    dialog->sendButton()->click();
    // isVisible() is true only if the dialog around the hint is visible too, so this relies on
    // open() having waited for the window.
    QCOMPARE(dialog->subjectRequired()->isVisible(), subjectRequired);
    QCOMPARE(dialog->messageRequired()->isVisible(), messageRequired);
    QCOMPARE(dialog->subjectRequired()->text(), QStringLiteral("Required"));
    // A form that fails validation must not enter the busy state, which would leave the buttons
    // disabled with no answer to come.
    QVERIFY(!dialog->state()->busy());
    // Gives a request sent by mistake the time to reach the server; without the wait the count
    // would be 0 whether or not one was on its way.
    QTest::qWait(50);
    QCOMPARE(server_->requestCount(kFeedbackPath), 0);
    QVERIFY(dialog->isVisible());
}

void TestFeedbackDialog::fieldLimits() {
    FeedbackDialog* dialog = open();
    QLineEdit* subject = dialog->subjectField();
    subject->setFocus();
    // 119 letters leave room for one more: the "t" becomes the 120th and the "u" is refused.
    // Checking the last letter as well as the length shows that the surplus is dropped rather than
    // pushing out earlier text.
    QTest::keyClicks(subject, QString(119, QLatin1Char('s')));
    QTest::keyClicks(subject, QStringLiteral("tu"));
    QCOMPARE(subject->text().size(), 120);
    QVERIFY(subject->text().endsWith(QLatin1Char('t')));
    QPlainTextEdit* message = dialog->messageField();
    // The same edge for the message: 4999 letters are set, "x" is the 5000th and "y" is refused.
    message->setPlainText(QString(4999, QLatin1Char('m')));
    // setPlainText() leaves the cursor at the start. Without this move the typed letters would
    // land in front and the check on the last letter would fail.
    message->moveCursor(QTextCursor::End);
    message->setFocus();
    QTest::keyClicks(message, QStringLiteral("xy"));
    QCOMPARE(message->toPlainText().size(), 5000);
    QVERIFY(message->toPlainText().endsWith(QLatin1Char('x')));
    // A paste in the middle past the limit keeps the text around it.
    message->setPlainText(QStringLiteral("ab"));
    QTextCursor cursor = message->textCursor();
    cursor.setPosition(1);
    message->setTextCursor(cursor);
    // The cursor stands between "a" and "b". Of the 6000 letters inserted, 4998 may stay, since
    // the two around them must be kept: 1 + 4998 + 1 = 5000. Cutting the end of the whole text
    // instead would lose the "b".
    message->insertPlainText(QString(6000, QLatin1Char('p')));
    const QString text = message->toPlainText();
    QCOMPARE(text.size(), 5000);
    QVERIFY(text.startsWith(QLatin1Char('a')) && text.endsWith(QLatin1Char('b')));
}

void TestFeedbackDialog::requestCarriesTheMembersAndTheReport() {
    QByteArray log;
    // 130 entries against a report of the last 100 lines leave entries 31 to 130, so entry 31 must
    // come first and entry 30 must be missing.
    for (int i = 1; i <= 130; ++i) log += "entry " + QByteArray::number(i) + "\n";
    // Two logs, of which the second alone may appear in the report. It is the newer one both by
    // its name and by the time it was written, so the case does not tell which of the two decides.
    dir_->writeFile("support/logs/cutloom-20240101.log", "older\n");
    dir_->writeFile("support/logs/cutloom-20240102.log", log);
    dir_->writeFile("support/logs/last_error.txt", "StateError: boom\n#0 main\n");
    // The log files are in place before the dialog opens, because a ticked box has the report read
    // at that point and not at the press of Send.
    FeedbackDialog* dialog = open(FeedbackCategory::bug);
    // Blanks around both texts are there to be trimmed; the values compared below have lost the
    // spaces and the line breaks.
    fill(dialog, QStringLiteral("  Render stops  "), QStringLiteral("\nAt 90 %.\n"));
    dialog->sendButton()->click();
    QTRY_COMPARE(server_->requestCount(kFeedbackPath), 1);
    const HttpRequest request = server_->requests().constLast();
    QCOMPARE(request.header("content-type"), QByteArray("application/json"));
    QVERIFY(request.header("authorization").isEmpty());
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Seven members, and the loop below finds seven names, so nothing else travels with the
    // feedback.
    QCOMPARE(body.keys().size(), 7);
    // Members in this order (quotes inside values are escaped, so a member's name in quotes and a
    // colon only stands where the member starts).
    qsizetype previous = -1;
    // The order is looked up in the raw bytes because QJsonObject sorts its members by name and
    // would hide it. A missing member gives -1, which is not greater than the starting value of -1
    // either, so the first name is covered too.
    for (const char* key : {"category", "subject", "body", "app_version", "os", "locale", "diagnostics"}) {
        const qsizetype at = request.body.indexOf("\"" + QByteArray(key) + "\":");
        QVERIFY2(at > previous, key);
        previous = at;
    }
    QCOMPARE(body.value("category").toString(), QStringLiteral("bug"));
    QCOMPARE(body.value("subject").toString(), QStringLiteral("Render stops"));
    QCOMPARE(body.value("body").toString(), QStringLiteral("At 90 %."));
    QCOMPARE(body.value("app_version").toString(), QStringLiteral("1.0.1"));
    // The expected prefix ties this case to a Linux run.
    QVERIFY(body.value("os").toString().startsWith(QStringLiteral("linux ")));
    QCOMPARE(body.value("locale").toString(), QStringLiteral("nl"));
    const QString report = body.value("diagnostics").toString();
    QVERIFY2(report.startsWith(QStringLiteral("Clipvane 1.0.1 linux ")), qPrintable(report));
    QVERIFY(report.contains(QStringLiteral("\n--- log (last 100 lines) ---\nentry 31\n")));
    QVERIFY(!report.contains(QStringLiteral("entry 30\n")));
    QVERIFY(!report.contains(QStringLiteral("older")));
    // The end is compared as one piece: the last log entry, a blank line, then the error file with
    // its full trace.
    QVERIFY(report.endsWith(QStringLiteral("entry 130\n\n--- last error (full stack trace) ---\nStateError: boom\n#0 main\n")));
    // The dialog goes once the answer has been handled, so its disappearance is polled for. The
    // notice is then read from the host window, which outlives the dialog.
    QTRY_VERIFY(host_->root.findChild<FeedbackDialog*>() == nullptr);
    QCOMPARE(snackText(&host_->root), QStringLiteral("Thank you! Your feedback was sent."));
}

void TestFeedbackDialog::untickedSendsAnEmptyReport() {
    dir_->writeFile("support/logs/cutloom-20240102.log", "entry\n");
    FeedbackDialog* dialog = open(FeedbackCategory::bug);
    dialog->diagnosticsBox()->click();
    fill(dialog, QStringLiteral("Hi"), QStringLiteral("There"));
    dialog->sendButton()->click();
    QTRY_COMPARE(server_->requestCount(kFeedbackPath), 1);
    const QJsonObject body = QJsonDocument::fromJson(server_->requests().constLast().body).object();
    // The member must be there even when it is empty. The comparison below would not notice its
    // absence, since value() of a missing member also turns into an empty string.
    QVERIFY(body.contains("diagnostics"));
    QCOMPARE(body.value("diagnostics").toString(), QString());
}

// The report shows under the box while it is ticked, and the send carries that very text: a line
// the log gained after it was shown is not sent unseen. Ticking the box again reads the log anew.
void TestFeedbackDialog::sendsTheReportItShows() {
    // writeFile() hands back the path of the file, which is used further down to append to the
    // same log while the dialog is open.
    const QString log = dir_->writeFile("support/logs/cutloom-20240102.log", "INFO run: ffmpeg -i /home/ana/Secret plan.mp4\n");
    FeedbackDialog* dialog = open(FeedbackCategory::bug);
    QVERIFY(dialog);
    QPlainTextEdit* shown = dialog->diagnosticsReport();
    // The report may arrive after the dialog is already on screen, so both its visibility and its
    // content are polled for.
    QTRY_VERIFY(shown->isVisible() && shown->toPlainText().contains(QStringLiteral("Secret plan.mp4")));
    QVERIFY(shown->isReadOnly());
    const QString seen = shown->toPlainText();
    QVERIFY2(seen.startsWith(QStringLiteral("Clipvane 1.0.1 linux ")), qPrintable(seen));
    // Markup in a log line stays text.
    QFile grown(log);
    QVERIFY(grown.open(QIODevice::Append));
    grown.write("INFO <b>written after it was shown</b>\n");
    // Closing the file writes out what QFile still buffers; otherwise the next reading of the log
    // could miss the new line.
    grown.close();

    // Cleared, the report is gone from view; ticked again, it holds the new line, as plain text.
    dialog->diagnosticsBox()->click();
    // Hiding needs no file access and is expected at once, while the check after the second click
    // has to poll for the new reading.
    QVERIFY(!shown->isVisible());
    dialog->diagnosticsBox()->click();
    QTRY_VERIFY(shown->isVisible() && shown->toPlainText().contains(QStringLiteral("<b>written after it was shown</b>")));
    // This is the text the user has in view at the time of sending. The line appended next is in
    // the file but not here.
    const QString shownNow = shown->toPlainText();
    QVERIFY(grown.open(QIODevice::Append));
    grown.write("INFO never shown\n");
    grown.close();

    fill(dialog, QStringLiteral("Hi"), QStringLiteral("There"));
    dialog->sendButton()->click();
    QTRY_COMPARE(server_->requestCount(kFeedbackPath), 1);
    const QJsonObject body = QJsonDocument::fromJson(server_->requests().constLast().body).object();
    // Comparing the whole text rather than searching it also proves that the last line appended
    // was left out.
    QCOMPARE(body.value("diagnostics").toString(), shownNow);
}

void TestFeedbackDialog::failureShowsLiterallyThenSuccessCloses() {
    // The reason holds a heading and an image with a local path. Shown as rich text, it would
    // change the look of the dialog and could make it load a file.
    server_->on("POST", kFeedbackPath, HttpResponse::json(R"({"message":"Gateway error <h1>502</h1> <img src=\"/local/file.png\">"})", 500));
    FeedbackDialog* dialog = open(FeedbackCategory::question);
    fill(dialog, QStringLiteral("Why"), QStringLiteral("Because"));
    dialog->sendButton()->click();
    // The answer cannot be handled before the event loop runs, so the busy state and both disabled
    // buttons can be checked directly after the click.
    QVERIFY(dialog->state()->busy());
    QVERIFY(!dialog->sendButton()->isEnabled());
    QVERIFY(!dialog->cancelButton()->isEnabled());
    QTRY_VERIFY(dialog->errorLine()->isVisible());
    // The format needs its own check, because text() returns the same string whether the label
    // draws it as plain or as rich text.
    QCOMPARE(dialog->errorLine()->textFormat(), Qt::PlainText);
    // Inserted values are wrapped in invisible direction marks; they are stripped so that the
    // visible wording can be compared.
    QCOMPARE(withoutIsolates(dialog->errorLine()->text()),
             QStringLiteral("The feedback could not be sent (HTTP 500): Gateway error <h1>502</h1> <img src=\"/local/file.png\">"));
    QVERIFY(!dialog->state()->busy());
    QVERIFY(dialog->sendButton()->isEnabled());
    QCOMPARE(dialog->subjectField()->text(), QStringLiteral("Why"));
    QCOMPARE(dialog->messageField()->toPlainText(), QStringLiteral("Because"));
    QVERIFY(dialog->isVisible());

    server_->on("POST", kFeedbackPath, HttpResponse::json(R"({"ok":true})"));
    // The QPointer turns null when the dialog is destroyed, so the wait below proves that it was
    // deleted and not merely hidden.
    QPointer<FeedbackDialog> guard = dialog;
    dialog->sendButton()->click();
    // The old error goes as soon as the new attempt starts, before its answer is in.
    QVERIFY(!dialog->errorLine()->isVisible());
    QTRY_VERIFY(guard.isNull());
    // The count runs on across the change of answer: one refused request and one accepted.
    QCOMPARE(server_->requestCount(kFeedbackPath), 2);
    QCOMPARE(snackText(&host_->root), QStringLiteral("Thank you! Your feedback was sent."));
    QCOMPARE(SnackHost::find(&host_->root)->current()->textFormat(), Qt::PlainText);
}

void TestFeedbackDialog::keyboardSendsRetriesAndCancels() {
    server_->on("POST", kFeedbackPath, HttpResponse::text("Gateway error", 502));
    FeedbackDialog* dialog = open(FeedbackCategory::bug);
    QVERIFY(dialog);
    fill(dialog, QStringLiteral("Crash"), QStringLiteral("On export"));
    // hasFocus() is true only inside the active window, so the focus checks below depend on this
    // activation.
    dialog->activateWindow();
    // Enter in the subject sends nothing; on Send it sends.
    QTest::keyClick(dialog->subjectField(), Qt::Key_Return);
    // In a QDialog, Return in a field can press a default button. The pause gives such an unwanted
    // request time to show up in the count.
    QTest::qWait(50);
    QCOMPARE(server_->requestCount(kFeedbackPath), 0);
    dialog->sendButton()->setFocus();
    QTRY_VERIFY(dialog->sendButton()->hasFocus());
    QTest::keyClick(dialog->sendButton(), Qt::Key_Return);
    QVERIFY(dialog->state()->busy());
    // Disabled while it sends, so the keyboard went elsewhere; it is back once the failure shows.
    QVERIFY(!dialog->sendButton()->hasFocus());
    QTRY_VERIFY(dialog->errorLine()->isVisible());
    QTRY_VERIFY(dialog->sendButton()->hasFocus());
    // The dialog grew for the error line: all of the form is in view.
    QTest::qWait(50);
    // The error line takes extra height, and a window that kept its size would have to scroll.
    QCOMPARE(dialog->formScroll()->verticalScrollBar()->maximum(), 0);
    server_->on("POST", kFeedbackPath, HttpResponse::json(R"({"ok":true})"));
    QPointer<FeedbackDialog> guard = dialog;
    // Send has the focus again by itself, so the retry needs no mouse and no extra Tab.
    QTest::keyClick(dialog->sendButton(), Qt::Key_Return);
    QTRY_VERIFY(guard.isNull());
    QCOMPARE(server_->requestCount(kFeedbackPath), 2);
    // Enter on Cancel closes a new one unsent.
    dialog = open();
    guard = dialog;
    fill(dialog, QStringLiteral("Later"), QStringLiteral("Maybe"));
    dialog->cancelButton()->setFocus();
    QTRY_VERIFY(dialog->cancelButton()->hasFocus());
    QTest::keyClick(dialog->cancelButton(), Qt::Key_Return);
    QTRY_VERIFY(guard.isNull());
    // Still the two requests from before: the cancelled dialog added none, although both of its
    // fields were filled.
    QCOMPARE(server_->requestCount(kFeedbackPath), 2);
}

void TestFeedbackDialog::twoQuickPressesSendOnce() {
    HttpResponse slow = HttpResponse::json(R"({"ok":true})");
    // The delay keeps the first request open for 300 ms, long enough for the further attempts to
    // meet it in progress.
    slow.delayMs = 300;
    server_->on("POST", kFeedbackPath, slow);
    FeedbackDialog* dialog = open();
    fill(dialog, QStringLiteral("Idea"), QStringLiteral("Dark mode"));
    dialog->submit();
    dialog->submit();
    // The dialog's own submit() was tried twice; this goes past it to the state, whose false
    // result shows that a second send is refused there too and does not hang on a disabled button.
    QVERIFY(!dialog->state()->submit(QStringLiteral("Idea"), QStringLiteral("Dark mode")));
    QTRY_VERIFY(host_->root.findChild<FeedbackDialog*>() == nullptr);
    QCOMPARE(server_->requestCount(kFeedbackPath), 1);
}

void TestFeedbackDialog::closingWhileSending() {
    HttpResponse slow = HttpResponse::json(R"({"ok":true})");
    slow.delayMs = 300;
    server_->on("POST", kFeedbackPath, slow);
    FeedbackDialog* dialog = open();
    fill(dialog, QStringLiteral("Idea"), QStringLiteral("Dark mode"));
    dialog->submit();
    QPointer<FeedbackDialog> guard = dialog;
    // Escape still closes the dialog during a send, though Cancel is disabled at that time.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(guard.isNull());
    // Closing does not take the request back: it reaches the server all the same.
    QTRY_COMPARE(server_->requestCount(kFeedbackPath), 1);
    // Longer than the 300 ms delay, so the answer has come back after the dialog was destroyed.
    // This is where a handler still bound to the dialog would do harm.
    QTest::qWait(400);
    // Nobody is left to thank: no notice, nothing touched.
    QCOMPARE(snackText(&host_->root), QString());
}

void TestFeedbackDialog::noServiceAddress() {
    // A new container drops the overrides made in init(), the stored service address among them.
    // It must be in place before open(), which hands the dialog a reference to it.
    container_ = std::make_unique<ProviderContainer>();
    container_->overrideWith(vendorApiClientProvider, std::make_shared<VendorApiClient>(nullptr, QUrl()));
    FeedbackDialog* dialog = open();
    fill(dialog, QStringLiteral("Idea"), QStringLiteral("Dark mode"));
    dialog->submit();
    QTRY_VERIFY(dialog->errorLine()->isVisible());
    // This message has no inserted values, so it is compared as it stands, without stripping
    // direction marks.
    QCOMPARE(dialog->errorLine()->text(), QStringLiteral("No address of the Clipvane service is set in this build."));
    QVERIFY(!dialog->state()->busy());
}

void TestFeedbackDialog::replyError_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    // Each expected text starts with this sentence and its status. A usable reason adds a colon
    // and the reason; without one the sentence ends with a full stop.
    const QString head = QStringLiteral("The feedback could not be sent (HTTP %1)");
    QTest::newRow("message member") << 422 << QByteArray(R"({"message":"Subject too long"})") << head.arg(422) + ": Subject too long";
    QTest::newRow("error text") << 429 << QByteArray(R"({"error":"Slow down"})") << head.arg(429) + ": Slow down";
    // A reason nested in an object is found as well, and its whitespace is tidied: the double
    // space becomes one and the line break at the end goes.
    QTest::newRow("error object") << 400 << QByteArray(R"({"error":{"message":"Bad  locale\n"}})") << head.arg(400) + ": Bad locale";
    QTest::newRow("JSON without words") << 500 << QByteArray(R"({"code":7})") << head.arg(500) + ".";
    QTest::newRow("empty body") << 503 << QByteArray() << head.arg(503) + ".";
    // Of 300 letters the first 200 stay, followed by one ellipsis character. The raw string
    // literals around the letters supply the opening and the closing of the JSON.
    QTest::newRow("long text is cut") << 502 << QByteArray(R"({"message":")" + QByteArray(300, 'x') + R"("})")
                                      << head.arg(502) + ": " + QString(200, 'x') + QChar(0x2026);
    // A server's error page, or any other body that is not the service's JSON: only the status.
    QTest::newRow("an HTML error page") << 501 << QByteArray("<!DOCTYPE HTML>\n<html><title>Error response</title></html>")
                                        << head.arg(501) + ".";
    QTest::newRow("plain text") << 502 << QByteArray(300, 'x') << head.arg(502) + ".";
    // The byte 0xFF cannot occur in valid UTF-8, so this body is neither JSON nor readable text.
    QTest::newRow("broken bytes") << 500 << QByteArray("bad \xFF") << head.arg(500) + ".";
}

// The service's answer through the real client, the dialog's error line in its own language.
void TestFeedbackDialog::replyError() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    // The rows set a status and a body and leave the rest of the answer at its defaults, so it is
    // those two that tell the rows apart.
    server_->on("POST", kFeedbackPath, HttpResponse{.status = status, .body = body});
    FeedbackDialog* dialog = open();
    QVERIFY(dialog);
    fill(dialog, QStringLiteral("Idea"), QStringLiteral("Dark mode"));
    dialog->submit();
    QTRY_VERIFY(dialog->errorLine()->isVisible());
    QCOMPARE(withoutIsolates(dialog->errorLine()->text()), expected);
}

// The failures of a send read in the dialog's language, whatever the service or Qt said in English.
void TestFeedbackDialog::failuresInTheDialogsLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("withAddress");
    // The two kinds of failure arise in different places: with an address the server's 501 page
    // comes back, without one the client refuses before anything is sent.
    QTest::newRow("ar: an error page") << "ar" << true;
    QTest::newRow("id: an error page") << "id" << true;
    QTest::newRow("ar: no address") << "ar" << false;
    QTest::newRow("id: no address") << "id" << false;
}

void TestFeedbackDialog::failuresInTheDialogsLanguage() {
    QFETCH(QString, locale);
    QFETCH(bool, withAddress);
    // Replaces the English window from init(). No dialog is open yet, so nothing refers to the old
    // one.
    host_ = std::make_unique<ViewHost>(locale, 700);
    host_->root.resize(900, 700);
    QVERIFY(host_->show());
    // The expected sentence comes from the same translations the dialog uses. The case therefore
    // checks that the right message is chosen in the right language, not how it is worded.
    const auto l10n = lookupAppLocalizations(locale);
    server_->on("POST", kFeedbackPath, HttpResponse{.status = 501, .body = "<!DOCTYPE HTML><html><body>Unsupported method</body></html>"});
    // Done before open(), so that the dialog gets the client without an address. The answer
    // registered above is then not asked for.
    if (!withAddress) container_->overrideWith(vendorApiClientProvider, std::make_shared<VendorApiClient>(nullptr, QUrl()));
    FeedbackDialog* dialog = open();
    QVERIFY(dialog);
    fill(dialog, QStringLiteral("Idea"), QStringLiteral("Dark mode"));
    dialog->submit();
    QTRY_VERIFY(dialog->errorLine()->isVisible());
    // Here the direction marks are left in: the status has to arrive already isolated, as the
    // expected text has it.
    QCOMPARE(dialog->errorLine()->text(),
             withAddress ? l10n->feedbackRefused(isolated(QStringLiteral("HTTP 501"))) : l10n->feedbackNoServiceAddress());
    QVERIFY(!dialog->errorLine()->text().contains(QLatin1Char('<')));
}

// The service's own reason, in English, inside an Arabic sentence: it reads as written, its
// closing dots after its last word rather than at the far end of the line; the HTTP status reads
// whole inside its brackets.
void TestFeedbackDialog::refusalReasonReadsAsWritten() {
    host_ = std::make_unique<ViewHost>(QStringLiteral("ar"), 700);
    host_->root.resize(900, 700);
    QVERIFY(host_->show());
    server_->on("POST", kFeedbackPath, HttpResponse{.status = 500, .body = R"({"message":"Try again later..."})"});
    FeedbackDialog* dialog = open();
    QVERIFY(dialog);
    fill(dialog, QStringLiteral("Idea"), QStringLiteral("Dark mode"));
    dialog->submit();
    QTRY_VERIFY(dialog->errorLine()->isVisible());
    const QString shown = dialog->errorLine()->text();
    // The marks are removed for this search so that they cannot split the phrase; the position
    // checks below use the text with the marks, as shown.
    QVERIFY2(withoutIsolates(shown).contains(QStringLiteral("Try again later...")), qPrintable(shown));
    QCOMPARE(dialog->errorLine()->layoutDirection(), Qt::RightToLeft);
    // Inside a right-to-left line the English words must still run from left to right. Dots at the
    // end of a phrase have no direction of their own and would follow the Arabic line to the left
    // of "later" if the reason were not isolated.
    QVERIFY2(standsLeftOf(shown, QStringLiteral("Try"), QStringLiteral("later"), Qt::RightToLeft), qPrintable(shown));
    QVERIFY2(standsLeftOf(shown, QStringLiteral("later"), QStringLiteral("..."), Qt::RightToLeft), qPrintable(shown));
    // The status is one left-to-right run inside its brackets, apart from the reason's.
    QVERIFY2(shown.contains(QStringLiteral("(") + isolated(QStringLiteral("HTTP 500")) + QStringLiteral(")")), qPrintable(shown));
    QVERIFY2(standsLeftOf(shown, QStringLiteral("HTTP"), QStringLiteral("500"), Qt::RightToLeft), qPrintable(shown));
    // Leaves a picture beside the test program for a look by eye; the test itself checks only that
    // it could be saved.
    QVERIFY(dialog->grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("feedback_refused_ar.png"))));
}

CUTLOOM_TEST_MAIN(TestFeedbackDialog)
#include "tst_feedback_dialog.moc"
