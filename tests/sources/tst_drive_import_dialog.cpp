// The import from Google Drive: the dialog's panels (loading, failed, sign-in, picker) and their
// buttons, the sign-in from the dialog (success, refused, cancelled while the browser is waited
// for), the pick (picked files queued as download jobs that land in the project, an empty pick, the
// time-out, a client id without a project number, closing while the pick waits), a sign-in whose
// grant Google no longer refreshes (the dialog and the failed download say so and the sign-in is
// offered again; the retry after it goes through), and the panels in English and Arabic with the
// keyboard. Google, Drive and the browser are stand-ins on 127.0.0.1; the
// providers, the picker, the media import and the database are the application's own.

#include "app/captions/whisper_model_store.h"
#include "app/core/app_failure.h"
#include "app/core/future_observer.h"
#include "app/core/provider_container.h"
#include "app/data/app_database.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/l10n/localizations.h"
#include "app/sources/drive_import_dialog.h"
#include "app/publish/drive_picker.h"
#include "app/publish/google_auth.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "app/tools/tool_providers.h"
#include "app/ui/dialogs.h"
#include "app/ui/theme.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/google_drive_stand_in.h"
#include "tests/support/import_stand_ins.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTcpSocket>
#include <QTextLayout>
#include <algorithm>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

namespace {

using Panel = DriveImportDialog::Panel;

bool portRefused(int port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState || s.state() == QAbstractSocket::UnconnectedState; },
              3000);
    return s.state() == QAbstractSocket::UnconnectedState;
}

QString snackText(QWidget* root) {
    SnackHost* host = SnackHost::find(root);
    return host && host->current() ? host->current()->text() : QString();
}

}  // namespace

class TestDriveImportDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void loadingAndFailedPanels();
    void signInPanel();
    void signInFromTheDialog();
    void refusedSignInShowsInThePanel();
    void cancelSignInWhileTheBrowserIsWaitedFor();
    void noClientIdRefusesClearly_data();
    void noClientIdRefusesClearly();
    void pickedFilesAreQueuedAndLand();
    void emptyPickKeepsTheDialog();
    void pickTimesOut();
    void clientIdWithoutProjectNumber();
    void closingEndsTheWaitingPick();
    void panelsInBothLanguages_data();
    void panelsInBothLanguages();
    void expiredSignInOffersSignInAgain_data();
    void expiredSignInOffersSignInAgain();
    void revokedGrantShowsBeforeAnyPick();
    void revokedGrantFailsTheDownloadSayingWhy_data();
    void revokedGrantFailsTheDownloadSayingWhy();

private:
    void makeContainer(bool withClient = true, const QString& clientId = kStandInClientId,
                       QHash<QString, QString> extra = {});
    DriveImportDialog* open(const QString& locale = QStringLiteral("en"));

    std::unique_ptr<GoogleDriveStandIn> google_;
    std::unique_ptr<ProviderContainer> container_;
    std::shared_ptr<AppDatabase> database_;
    std::unique_ptr<QWidget> root_;
    Project project_;
};

void TestDriveImportDialog::init() {
    google_ = std::make_unique<GoogleDriveStandIn>();
    makeContainer();
}

void TestDriveImportDialog::cleanup() {
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id")));
    root_.reset();
    container_.reset();
    database_.reset();
    google_.reset();
    // What the container let go of later (its HTTP client) goes now, not in the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestDriveImportDialog::makeContainer(bool withClient, const QString& clientId, QHash<QString, QString> extra) {
    root_.reset();
    container_ = std::make_unique<ProviderContainer>();
    google_->install(*container_, extra, withClient, clientId);
    database_ = std::make_shared<AppDatabase>(google_->dir.filePath("cutloom.sqlite"));
    container_->overrideWith(databaseProvider, database_);
    installImportStandIns(*container_, google_->dir.filePath("support/models"));
    project_ = await(container_->read(projectRepositoryProvider)->createProject(QStringLiteral("Trip"), google_->dir.mkdir("work")));
}

DriveImportDialog* TestDriveImportDialog::open(const QString& locale) {
    root_ = std::make_unique<QWidget>();
    auto* scope = new LocalizationScope(root_.get());
    scope->setLocale(AppLocale{locale, QString(), QString()});
    root_->setLayoutDirection(locale == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    theme::applyDarkTheme(root_.get());
    new SnackHost(root_.get());
    root_->resize(900, 700);
    root_->show();
    if (!QTest::qWaitForWindowExposed(root_.get())) qWarning("the dialog's window was not shown");
    DriveImportDialog* dialog = openDriveImportDialog(root_.get(), *container_, project_);
    if (!QTest::qWaitForWindowExposed(dialog)) qWarning("the Drive import dialog was not shown");
    return dialog;
}

void TestDriveImportDialog::loadingAndFailedPanels() {
    // The connection as a stand-in: first still read, then failed.
    auto pending = std::make_shared<QPromise<std::shared_ptr<DriveConnection>>>();
    pending->start();
    container_->overrideRecipe(driveConnectionProvider, [pending](ProviderRef&) {
        return std::make_shared<QFuture<std::shared_ptr<DriveConnection>>>(pending->future());
    });
    QPointer<DriveImportDialog> dialog = open();
    QCOMPARE(dialog->panel(), Panel::loading);
    QVERIFY(dialog->panelButton() == nullptr);
    QVERIFY(dialog->autoTranscribeToggle()->isVisible());
    QVERIFY(dialog->autoTranscribeToggle()->isCompact());
    QVERIFY(dialog->closeButton()->isVisible());
    pending->setException(std::make_exception_ptr(NetworkFailure(QStringLiteral("The keyring is locked"))));
    pending->finish();
    QTRY_COMPARE(dialog->panel(), Panel::error);
    QCOMPARE(dialog->panelTitle()->text(), QStringLiteral("Couldn't connect to Google"));
    QCOMPARE(dialog->panelText()->text(), QStringLiteral("The keyring is locked"));
    // Escape closes it.
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(dialog.isNull() || !dialog->isVisible());
}

void TestDriveImportDialog::signInPanel() {
    DriveImportDialog* dialog = open();
    QTRY_COMPARE(dialog->panel(), Panel::signIn);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Import from Google Drive"));
    QCOMPARE(dialog->panelTitle()->text(), QStringLiteral("Connect your Google account"));
    QCOMPARE(dialog->panelText()->text(), QStringLiteral("A browser opens for sign-in. Clipvane only gets access to the "
                                                         "Drive files you pick and the files Clipvane creates."));
    QCOMPARE(dialog->panelButton()->text(), QStringLiteral("Sign in with Google"));
    QVERIFY(dialog->panelButton()->isEnabled());
    QVERIFY(!dialog->cancelSignInButton()->isVisible());
    QCOMPARE(dialog->closeButton()->text(), QStringLiteral("Close"));
    // The toggle sits at the start of the action row, the close button at its end.
    QVERIFY(dialog->autoTranscribeToggle()->x() < dialog->closeButton()->x());
}

void TestDriveImportDialog::signInFromTheDialog() {
    DriveImportDialog* dialog = open();
    QTRY_COMPARE(dialog->panel(), Panel::signIn);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // The panel's button has the keyboard: Enter presses it.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->panelButton()));
    QTest::keyClick(dialog->panelButton(), Qt::Key_Return);
    QVERIFY(dialog->state()->signingIn());
    QVERIFY(dialog->panelButton()->isBusy());
    QVERIFY(!dialog->panelButton()->isEnabled());
    QCOMPARE(dialog->panelButton()->text(), QStringLiteral("Waiting for the browser…"));
    QVERIFY(dialog->cancelSignInButton()->isVisible());
    // The browser consents; the account and the connection are read again: the picker panel.
    QTRY_COMPARE(dialog->panel(), Panel::picker);
    QVERIFY(!dialog->state()->signingIn());
    QVERIFY(!dialog->state()->error());
    QVERIFY(dialog->connection() != nullptr);
    QVERIFY(google_->signedIn());
    QCOMPARE(dialog->panelTitle()->text(), QStringLiteral("Pick files in Google Drive"));
    QCOMPARE(dialog->panelButton()->text(), QStringLiteral("Pick files in Google Drive"));
}

void TestDriveImportDialog::refusedSignInShowsInThePanel() {
    google_->google->refuseConsent = true;
    DriveImportDialog* dialog = open();
    QTRY_COMPARE(dialog->panel(), Panel::signIn);
    QTest::mouseClick(dialog->panelButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog->state()->error().has_value());
    QVERIFY(!dialog->state()->signingIn());
    QCOMPARE(dialog->panel(), Panel::signIn);
    const QString text = dialog->panelText()->text();
    QVERIFY2(text.startsWith(QStringLiteral("A browser opens for sign-in.")) &&
                 text.endsWith(QStringLiteral("\n\n") + *dialog->state()->error()),
             qPrintable(text));
    QVERIFY(dialog->panelButton()->isEnabled());
    QVERIFY(!google_->signedIn());
    // A new attempt clears the failure.
    google_->google->refuseConsent = false;
    QTest::mouseClick(dialog->panelButton(), Qt::LeftButton);
    QVERIFY(!dialog->state()->error());
    QTRY_COMPARE(dialog->panel(), Panel::picker);
}

void TestDriveImportDialog::cancelSignInWhileTheBrowserIsWaitedFor() {
    google_->browser.consent = StandInBrowser::Consent::stay;
    DriveImportDialog* dialog = open();
    QTRY_COMPARE(dialog->panel(), Panel::signIn);
    QTest::mouseClick(dialog->panelButton(), Qt::LeftButton);
    QTRY_COMPARE(google_->browser.launched.size(), 1);
    const int port =
        QUrl(QUrlQuery(google_->browser.launched.first()).queryItemValue("redirect_uri", QUrl::FullyDecoded)).port();
    QVERIFY(!portRefused(port));
    QVERIFY(dialog->cancelSignInButton()->isVisible());
    // The busy button cannot hold the keyboard: the cancel button has it, Enter presses it.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->cancelSignInButton()));
    QTest::keyClick(dialog->cancelSignInButton(), Qt::Key_Return);
    QTRY_VERIFY(!dialog->state()->signingIn());
    QVERIFY(portRefused(port));
    QVERIFY(!dialog->state()->error());
    QVERIFY(!dialog->panelButton()->isBusy());
    QVERIFY(!dialog->cancelSignInButton()->isVisible());
    QCOMPARE(dialog->panel(), Panel::signIn);
    // The keyboard goes back to the sign-in button.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->panelButton()));
}

void TestDriveImportDialog::noClientIdRefusesClearly_data() {
    QTest::addColumn<QString>("locale");
    for (const char* locale : {"en", "fr", "ar", "pt"}) QTest::newRow(locale) << QString::fromLatin1(locale);
}

// The refusal names the set-up guide; the panel shows its path on one line, whatever the language
// wraps the sentence around it.
void TestDriveImportDialog::noClientIdRefusesClearly() {
    QFETCH(QString, locale);
    makeContainer(false);
    DriveImportDialog* dialog = open(locale);
    QTRY_COMPARE(dialog->panel(), Panel::signIn);
    QTest::mouseClick(dialog->panelButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog->state()->error().has_value());
    QCOMPARE(*dialog->state()->error(), lookupAppLocalizations(locale)->googleClientIdMissing());
    if (locale == QLatin1String("en")) {
        QCOMPARE(*dialog->state()->error(),
                 QStringLiteral("This build isn't configured with a GOOGLE_CLIENT_ID. See docs/setup/google-oauth.md."));
    }
    QVERIFY(google_->browser.launched.isEmpty());

    QLabel* text = dialog->panelText();
    QTRY_VERIFY(text->text().contains(QStringLiteral("GOOGLE_CLIENT_ID")));
    // The lines the label wraps its text into at its width, without the invisible joiners.
    QTextLayout layout(text->text(), text->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(text->contentsRect().width());
        lines << text->text().mid(line.textStart(), line.textLength()).remove(QChar(0x2060));
    }
    layout.endLayout();
    const QString path = QStringLiteral("docs/setup/google-oauth.md");
    QVERIFY2(std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.contains(path); }),
             qPrintable(lines.join(QStringLiteral(" | "))));
    QCOMPARE(QString(text->text()).remove(QChar(0x2060)).count(path), 1);
    // The dialog holds every line of it, above the button.
    QTRY_VERIFY2(text->height() >= text->heightForWidth(text->width()),
                 qPrintable(QStringLiteral("%1 < %2").arg(text->height()).arg(text->heightForWidth(text->width()))));
    QVERIFY(text->geometry().bottom() < dialog->panelButton()->geometry().top());
    saveScreenshot(dialog, QStringLiteral("drive_no_client_id"), locale);
}

void TestDriveImportDialog::pickedFilesAreQueuedAndLand() {
    ClipSpec shortClip;
    shortClip.durationMs = 400;
    QString error;
    const QString clipPath = makeClip(google_->dir.mkdir("clips"), "drive", shortClip, &error);
    QVERIFY2(!clipPath.isEmpty(), qPrintable(error));
    QFile clip(clipPath);
    QVERIFY(clip.open(QIODevice::ReadOnly));
    const QString id = google_->drive->addFile(QStringLiteral("Beach day.mp4"), QStringLiteral("root"), clip.readAll(),
                                               QStringLiteral("video/mp4"));
    google_->storeSignedIn();
    // Three entries: one kept, one with a 9-character id, one with a blank name.
    google_->browser.pickedFiles = QStringLiteral(R"([{"id":"%1","name":" Beach day.mp4 "},{"id":"abcdefghi","name":"x.mp4"},)"
                                                  R"({"id":"abcdefghijkl","name":"  "}])")
                                       .arg(id)
                                       .toUtf8();
    QPointer<DriveImportDialog> dialog = open();
    QTRY_COMPARE(dialog->panel(), Panel::picker);
    QTest::mouseClick(dialog->panelButton(), Qt::LeftButton);
    // The dialog closes and says how many went to the queue.
    QTRY_VERIFY(dialog.isNull() || !dialog->isVisible());
    QTRY_COMPARE(snackText(root_.get()), QStringLiteral("1 Drive files added to the download queue"));
    // The browser reads the picker's answer in its own time.
    QTRY_COMPARE(google_->browser.pickerStatus, 200);
    QVERIFY(QString::fromUtf8(google_->browser.pickerPage).contains(QStringLiteral("Files picked ✓")));
    // The picker page got the token, the project number, the port, the state and the language.
    const QUrlQuery query(google_->browser.lastPicker());
    QCOMPARE(query.queryItemValue("app"), QStringLiteral("123456789012"));
    QCOMPARE(query.queryItemValue("lang"), QStringLiteral("en"));
    QVERIFY(google_->accepted.contains(query.queryItemValue("token", QUrl::FullyDecoded)));

    auto jobs = container_->read(jobQueueProvider);
    QList<JobSnapshot> queued = jobs->snapshotsFor(project_.id);
    QVERIFY(!queued.isEmpty());
    QCOMPARE(queued.last().title, QStringLiteral("Beach day.mp4"));
    QCOMPARE(queued.last().kind, JobKind::download);
    QVERIFY(waitUntil([&] {
        for (const JobSnapshot& s : jobs->snapshotsFor(project_.id)) {
            if (s.kind == JobKind::download && s.status != JobStatus::done) return false;
        }
        return true;
    }, 20000));
    const QList<MediaAsset> assets = await(container_->read(projectRepositoryProvider)->assetsOf(project_.id));
    QCOMPARE(assets.size(), 1);
    QCOMPARE(assets.first().sourceType, QStringLiteral("drive"));
    QCOMPARE(assets.first().sourceRef, id);
    QCOMPARE(assets.first().title, QStringLiteral("Beach day"));
    QCOMPARE(QFileInfo(assets.first().localPath).fileName(), id.left(6) + QStringLiteral("_Beach day.mp4"));
    QVERIFY(assets.first().localPath.startsWith(project_.rootPath));
    QCOMPARE(QFileInfo(assets.first().localPath).size(), clip.size());
}

void TestDriveImportDialog::emptyPickKeepsTheDialog() {
    google_->storeSignedIn();
    google_->browser.pickedFiles = QByteArray("[]");
    DriveImportDialog* dialog = open();
    QTRY_COMPARE(dialog->panel(), Panel::picker);
    QTest::mouseClick(dialog->panelButton(), Qt::LeftButton);
    QTRY_COMPARE(google_->browser.pickerStatus, 200);
    QVERIFY(QString::fromUtf8(google_->browser.pickerPage).contains(QStringLiteral("No files picked")));
    QTRY_VERIFY(!dialog->state()->pickerWait());
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->state()->error());
    QVERIFY(dialog->panelButton()->isEnabled());
    QVERIFY(container_->read(jobQueueProvider)->snapshotsFor(project_.id).isEmpty());
}

void TestDriveImportDialog::pickTimesOut() {
    google_->storeSignedIn();
    container_->read(drivePickerProvider)->setTimeoutMs(200);
    DriveImportDialog* dialog = open();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QTRY_COMPARE(dialog->panel(), Panel::picker);
    QTest::mouseClick(dialog->panelButton(), Qt::LeftButton);
    QVERIFY(dialog->panelButton()->isBusy());
    QCOMPARE(dialog->panelButton()->text(), QStringLiteral("Pick your files in the browser, then come back here…"));
    QTRY_VERIFY(dialog->state()->error().has_value());
    QCOMPARE(*dialog->state()->error(), QStringLiteral("Picking files timed out. Try again."));
    QVERIFY(dialog->panelText()->text().endsWith(QStringLiteral("\n\nPicking files timed out. Try again.")));
    QVERIFY(!dialog->panelButton()->isBusy());
    QCOMPARE(container_->read(drivePickerProvider)->openListeners(), 0);
    // The keyboard went to Close while the button was busy and is back on it: Enter tries again.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->panelButton()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(dialog->panelButton()->isBusy());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->closeButton()));
    QVERIFY(!dialog->state()->error());
}

void TestDriveImportDialog::clientIdWithoutProjectNumber() {
    makeContainer(true, QStringLiteral("webapp-abc123.apps.googleusercontent.com"));
    google_->storeSignedIn();
    DriveImportDialog* dialog = open();
    QTRY_COMPARE(dialog->panel(), Panel::picker);
    QTest::mouseClick(dialog->panelButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog->state()->error().has_value());
    // Signed in: what is wrong is the client id, not the sign-in.
    QCOMPARE(*dialog->state()->error(), AppLocalizations::of(dialog)->driveClientIdWithoutProjectNumber());
    // Refused before the browser: no picker page was opened, no listener.
    QVERIFY(google_->browser.lastPicker().isEmpty());
    QCOMPARE(container_->read(drivePickerProvider)->openListeners(), 0);
}

void TestDriveImportDialog::closingEndsTheWaitingPick() {
    google_->storeSignedIn();
    QPointer<DriveImportDialog> dialog = open();
    QTRY_COMPARE(dialog->panel(), Panel::picker);
    QTest::mouseClick(dialog->panelButton(), Qt::LeftButton);
    QTRY_VERIFY(!google_->browser.lastPicker().isEmpty());
    const int port = QUrlQuery(google_->browser.lastPicker()).queryItemValue("port").toInt();
    QVERIFY(!portRefused(port));
    auto picker = container_->read(drivePickerProvider);
    QCOMPARE(picker->openListeners(), 1);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog.isNull() || !dialog->isVisible());
    QTRY_COMPARE(picker->openListeners(), 0);
    QVERIFY(portRefused(port));
    QVERIFY(container_->read(jobQueueProvider)->snapshotsFor(project_.id).isEmpty());
}

void TestDriveImportDialog::panelsInBothLanguages_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
}

void TestDriveImportDialog::panelsInBothLanguages() {
    QFETCH(QString, locale);
    const auto l10n = lookupAppLocalizations(locale);
    // The application's messages follow its language, as the shell sets it.
    setDefaultLocalizations(l10n);
    const auto check = [](QWidget* w, const QString& name, const QString& locale) {
        settleLayouts();
        const QStringList faults = layoutFaults(w);
        QVERIFY2(faults.isEmpty(), qPrintable(name + ": " + faults.join('\n')));
        saveScreenshot(w, name, locale);
    };
    // Loading and failed, through a stand-in connection.
    auto pending = std::make_shared<QPromise<std::shared_ptr<DriveConnection>>>();
    pending->start();
    container_->overrideRecipe(driveConnectionProvider, [pending](ProviderRef&) {
        return std::make_shared<QFuture<std::shared_ptr<DriveConnection>>>(pending->future());
    });
    DriveImportDialog* first = open(locale);
    check(first, "drive_import_loading", locale);
    pending->setException(std::make_exception_ptr(NetworkFailure(l10n->connectionLost())));
    pending->finish();
    QTRY_COMPARE(first->panel(), Panel::error);
    check(first, "drive_import_failed", locale);
    first->done(QDialog::Rejected);

    // Sign-in, waiting for the browser, then the picker.
    makeContainer(true, kStandInClientId, {{"auto_transcribe", "false"}});
    google_->browser.consent = StandInBrowser::Consent::stay;
    DriveImportDialog* dialog = open(locale);
    QTRY_COMPARE(dialog->panel(), Panel::signIn);
    QCOMPARE(dialog->panelButton()->text(), l10n->signInWithGoogle());
    QCOMPARE(dialog->layoutDirection(), locale == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    if (locale == QLatin1String("ar")) {
        // Mirrored: the switch at the right, the close button at the left.
        QVERIFY(dialog->autoTranscribeToggle()->x() > dialog->closeButton()->x());
    } else {
        QVERIFY(dialog->autoTranscribeToggle()->x() < dialog->closeButton()->x());
    }
    // Tab walks the panel's button, the switch, then the close button.
    const QList<QWidget*> chain = tabChain(dialog->panelButton());
    const QString order = notInOrder(chain, {dialog->panelButton(), dialog->autoTranscribeToggle(), dialog->closeButton()});
    QVERIFY2(order.isEmpty(), qPrintable(order));
    check(dialog, "drive_import_sign_in", locale);
    dialog->panelButton()->setFocus();
    QTest::keyClick(dialog->panelButton(), Qt::Key_Return);
    QTRY_VERIFY(dialog->cancelSignInButton()->isVisible());
    check(dialog, "drive_import_sign_in_waiting", locale);
    dialog->state()->cancelSignIn();
    QTRY_VERIFY(!dialog->state()->signingIn());
    google_->google->refuseConsent = true;
    google_->browser.consent = StandInBrowser::Consent::follow;
    dialog->state()->signIn();
    QTRY_VERIFY(dialog->state()->error().has_value());
    check(dialog, "drive_import_sign_in_failed", locale);
    google_->google->refuseConsent = false;
    dialog->state()->signIn();
    QTRY_COMPARE(dialog->panel(), Panel::picker);
    check(dialog, "drive_import_picker", locale);
    container_->read(drivePickerProvider)->setTimeoutMs(400);
    QTest::keyClick(dialog->panelButton(), Qt::Key_Return);
    QTRY_VERIFY(dialog->panelButton()->isBusy());
    check(dialog, "drive_import_picker_waiting", locale);
    QTRY_VERIFY(dialog->state()->error().has_value());
    check(dialog, "drive_import_picker_timed_out", locale);
    QCOMPARE(QUrlQuery(google_->browser.lastPicker()).queryItemValue("lang"), locale);
    // Escape closes the dialog.
    QPointer<DriveImportDialog> guard = dialog;
    QTest::keyClick(dialog, Qt::Key_Escape);
    QTRY_VERIFY(guard.isNull() || !guard->isVisible());
}

void TestDriveImportDialog::expiredSignInOffersSignInAgain_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
}

// The stored token has run out and Google answers its refresh with "invalid_grant": the pick does
// not open the browser; the dialog says the sign-in has expired and offers it again, which mends it.
void TestDriveImportDialog::expiredSignInOffersSignInAgain() {
    QFETCH(QString, locale);
    const auto l10n = lookupAppLocalizations(locale);
    setDefaultLocalizations(l10n);
    GoogleCredentials old;
    old.accessToken = QStringLiteral("token-old");
    old.expiry = QDateTime::currentDateTimeUtc().addSecs(-600);
    old.refreshToken = QStringLiteral("refresh-revoked");  // one the stand-in Google does not know
    old.scopes = {QString::fromLatin1(kDriveFileScope)};
    google_->storage.values.insert(QString::fromLatin1(kGoogleCredentialsKey), credentialsToJson(old));
    google_->browser.pickedFiles = QByteArray("[]");
    QPointer<DriveImportDialog> dialog = open(locale);
    // The account's read meets the refusal (or a pick does, if it comes first): the sign-in panel.
    QTRY_COMPARE(dialog->panel(), Panel::signIn);
    QVERIFY(dialog->signInExpired());
    QCOMPARE(google_->google->refusedTokenRequests(), 1);
    // A pick now opens no browser and asks Google nothing more; the panel stays.
    QVERIFY(waitForFuture(dialog->state()->openPicker()));
    QTRY_COMPARE(dialog->panel(), Panel::signIn);
    QVERIFY(!dialog->state()->error());
    QVERIFY(!dialog->state()->pickerWait());
    QCOMPARE(google_->google->refusedTokenRequests(), 1);
    QVERIFY(google_->browser.launched.isEmpty());
    QCOMPARE(dialog->panelTitle()->text(), l10n->googleSignInAgainTitle());
    QVERIFY2(dialog->panelText()->text().startsWith(l10n->googleSignInExpired()), qPrintable(dialog->panelText()->text()));
    QCOMPARE(dialog->panelButton()->text(), l10n->signInWithGoogle());
    QVERIFY(dialog->panelButton()->isEnabled());
    QCOMPARE(dialog->panelText()->textFormat(), Qt::PlainText);
    settleLayouts();
    QCOMPARE(layoutFaults(dialog), QStringList());
    saveScreenshot(dialog, QStringLiteral("drive_import_sign_in_expired"), locale);

    // Signed in again: the picker, with a token of the new sign-in.
    QTest::mouseClick(dialog->panelButton(), Qt::LeftButton);
    QTRY_COMPARE(dialog->panel(), Panel::picker);
    QVERIFY(!dialog->signInExpired());
    QVERIFY(!dialog->state()->error());
    QCOMPARE(google_->google->codeExchanges(), 1);
    QVERIFY(credentialsFromJson(google_->storage.values.value(QString::fromLatin1(kGoogleCredentialsKey))).refreshToken !=
            old.refreshToken);
    QTest::mouseClick(dialog->panelButton(), Qt::LeftButton);
    QTRY_COMPARE(google_->browser.pickerStatus, 200);
    QCOMPARE(QUrlQuery(google_->browser.lastPicker()).queryItemValue("token", QUrl::FullyDecoded),
             google_->google->lastAccessToken());
}

// Revoked before the dialog opens, its token still within its time: reading the account, Drive turns
// the token down and Google the refresh, and the dialog offers the sign-in before any pick.
void TestDriveImportDialog::revokedGrantShowsBeforeAnyPick() {
    google_->storeSignedIn();
    google_->google->revokeRefreshToken(QStringLiteral("refresh-1"));
    google_->accepted.clear();
    google_->drive->setAcceptedTokens({});
    DriveImportDialog* dialog = open();
    QTRY_COMPARE(dialog->panel(), Panel::signIn);
    QVERIFY(dialog->signInExpired());
    QCOMPARE(dialog->panelTitle()->text(), QStringLiteral("Sign in to Google again"));
    QVERIFY(google_->browser.launched.isEmpty());
    QCOMPARE(google_->google->refusedTokenRequests(), 1);
    // The sign-in panel's button has the keyboard, as when the panel comes first.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(dialog->panelButton()));
}

void TestDriveImportDialog::revokedGrantFailsTheDownloadSayingWhy_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
}

// The grant is revoked while its token has time left: Drive turns the download down (401), the one
// refresh is refused, and the failed row says that the sign-in has expired, not "HTTP 401". A retry
// before signing in again asks Google nothing more; the dialog offers the sign-in; the retry after it
// lands the file.
void TestDriveImportDialog::revokedGrantFailsTheDownloadSayingWhy() {
    QFETCH(QString, locale);
    const auto l10n = lookupAppLocalizations(locale);
    setDefaultLocalizations(l10n);
    ClipSpec shortClip;
    shortClip.durationMs = 400;
    QString error;
    const QString clipPath = makeClip(google_->dir.mkdir("clips"), "drive", shortClip, &error);
    QVERIFY2(!clipPath.isEmpty(), qPrintable(error));
    QFile clip(clipPath);
    QVERIFY(clip.open(QIODevice::ReadOnly));
    const QString id = google_->drive->addFile(QStringLiteral("Beach day.mp4"), QStringLiteral("root"), clip.readAll(),
                                               QStringLiteral("video/mp4"));
    google_->storeSignedIn();
    google_->browser.pickedFiles = QStringLiteral(R"([{"id":"%1","name":"Beach day.mp4"}])").arg(id).toUtf8();
    QPointer<DriveImportDialog> dialog = open(locale);
    QTRY_COMPARE(dialog->panel(), Panel::picker);
    // The account was read while the grant held.
    QVERIFY(waitForFuture(observeFuture(*container_->read(googleAccountProvider), root_.get())));
    // Revoked in the account's settings: Google forgets the grant, Drive the token.
    google_->google->revokeRefreshToken(QStringLiteral("refresh-1"));
    google_->accepted.clear();
    google_->drive->setAcceptedTokens({});
    QTest::mouseClick(dialog->panelButton(), Qt::LeftButton);
    QTRY_VERIFY(dialog.isNull() || !dialog->isVisible());

    auto jobs = container_->read(jobQueueProvider);
    const auto failedJob = [&]() -> std::optional<JobSnapshot> {
        for (const JobSnapshot& s : jobs->snapshotsFor(project_.id)) {
            if (s.kind == JobKind::download && s.status == JobStatus::failed) return s;
        }
        return std::nullopt;
    };
    QTRY_VERIFY_WITH_TIMEOUT(failedJob().has_value(), 20000);
    QCOMPARE(failedJob()->error.value_or(QString()), l10n->googleSignInExpired());
    QCOMPARE(google_->google->refusedTokenRequests(), 1);
    // The project page's strip of jobs, as the page shows it.
    auto* strip = new ProjectJobsStrip(jobs.get(), project_.id, std::nullopt, root_.get());
    strip->setGeometry(20, 20, 620, strip->sizeHint().height() + 80);
    strip->show();
    QTRY_COMPARE(strip->rows().size(), 1);
    QCOMPARE(strip->rows().first()->statusText(), l10n->googleSignInExpired());
    saveScreenshot(root_.get(), QStringLiteral("drive_download_sign_in_expired"), locale);

    // A retry before a new sign-in fails the same, at once: Google is not asked again.
    const QString firstId = failedJob()->id;
    QVERIFY(jobs->retry(firstId));
    QTRY_VERIFY_WITH_TIMEOUT(failedJob().has_value() && failedJob()->id != firstId, 20000);
    QCOMPARE(failedJob()->error.value_or(QString()), l10n->googleSignInExpired());
    QCOMPARE(google_->google->refusedTokenRequests(), 1);

    // The dialog knows it now: it offers the sign-in at once, and the sign-in mends it.
    dialog = openDriveImportDialog(root_.get(), *container_, project_);
    QTRY_COMPARE(dialog->panel(), Panel::signIn);
    QCOMPARE(dialog->panelTitle()->text(), l10n->googleSignInAgainTitle());
    QTest::mouseClick(dialog->panelButton(), Qt::LeftButton);
    QTRY_COMPARE(dialog->panel(), Panel::picker);
    dialog->done(QDialog::Rejected);

    // The job made before the new sign-in goes through with it.
    QVERIFY(jobs->retry(failedJob()->id));
    QVERIFY(waitUntil([&] {
        int done = 0;
        for (const JobSnapshot& s : jobs->snapshotsFor(project_.id)) {
            if (s.kind != JobKind::download) continue;
            if (s.status != JobStatus::done) return false;
            ++done;
        }
        return done == 1;
    }, 20000));
    const QList<MediaAsset> assets = await(container_->read(projectRepositoryProvider)->assetsOf(project_.id));
    QCOMPARE(assets.size(), 1);
    QCOMPARE(QFileInfo(assets.first().localPath).size(), clip.size());
}

CUTLOOM_TEST_MAIN(TestDriveImportDialog)

#include "tst_drive_import_dialog.moc"
