// The Google Drive section of the settings screen against a stand-in Google and Drive: the row in
// each state (being read, failed, not connected, an account with and without a display name or an
// e-mail address), connecting through the browser, cancelling a sign-in that waits for the browser
// (its listener closed), a refused consent as an error notice, disconnecting, signing out from the
// failed row, and the section in English and Arabic.

#include "app/core/provider_container.h"
#include "app/l10n/localizations.h"
#include "app/publish/google_auth.h"
#include "app/settings/drive_settings.h"
#include "app/settings/settings_rows.h"
#include "app/settings/settings_screen.h"
#include "app/ui/async_content.h"
#include "app/ui/dialogs.h"
#include "app/ui/theme.h"
#include "tests/support/future_wait.h"
#include "tests/support/google_drive_stand_in.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpSocket>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

Q_DECLARE_METATYPE(DriveSettingsGroup::State)

namespace {

// Makes a real TCP connection to the loopback port and waits for it to settle either way. Only a
// socket that fell back to unconnected counts as refused; one still connecting after 3000 ms gives
// false.
bool portRefused(int port) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState || s.state() == QAbstractSocket::UnconnectedState; },
              3000);
    return s.state() == QAbstractSocket::UnconnectedState;
}

// The redirect address sits percent-encoded inside the consent URL's query, so it is fully decoded
// before being parsed as a URL of its own: a value ending in %3A5000 becomes :5000 and gives 5000.
// A missing parameter or a missing port gives -1.
int redirectPort(const QUrl& consent) {
    return QUrl(QUrlQuery(consent).queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)).port();
}

// An empty result means that no notice is up, but also that the root has no SnackHost, so a check
// for silence only means something on a root that was given one.
QString snackText(QWidget* root) {
    SnackHost* host = SnackHost::find(root);
    return host && host->current() ? host->current()->text() : QString();
}

}  // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around every test and every
// data row. A slot ending in _data supplies the rows for the slot of the same name.
class TestDriveSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void rowStates_data();
    void rowStates();
    void readingShowsAProgressBar();
    void connectThroughTheBrowser();
    void cancelWhileWaitingForTheBrowser();
    void refusedConsentIsAnErrorNotice();
    void disconnectForgetsTheAccount();
    void failedRowSignsOut();
    void sectionInTheSettingsScreen_data();
    void sectionInTheSettingsScreen();

private:
    // The returned group belongs to root_. It stays valid until root_ is reset or show() runs
    // again and replaces it.
    DriveSettingsGroup* show(const QString& locale = QStringLiteral("en"));

    std::unique_ptr<GoogleDriveStandIn> google_;
    std::unique_ptr<ProviderContainer> container_;
    std::unique_ptr<QWidget> root_;
};

void TestDriveSettings::init() {
    google_ = std::make_unique<GoogleDriveStandIn>();
    container_ = std::make_unique<ProviderContainer>();
    google_->install(*container_);
}

void TestDriveSettings::cleanup() {
    root_.reset();
    container_.reset();
    google_.reset();
}

DriveSettingsGroup* TestDriveSettings::show(const QString& locale) {
    root_ = std::make_unique<QWidget>();
    auto* scope = new LocalizationScope(root_.get());
    scope->setLocale(AppLocale{locale, QString(), QString()});
    root_->setLayoutDirection(locale == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    theme::applyDarkTheme(root_.get());
    // A child of the root, so snackText(root_) can find it; it must be there before a sign-in can
    // fail.
    new SnackHost(root_.get());
    auto* layout = new QVBoxLayout(root_.get());
    // Created without a parent; addWidget below hands it to root_, which then deletes it.
    auto* group = new DriveSettingsGroup(*container_);
    layout->addWidget(group);
    layout->addStretch(1);
    root_->resize(760, 260);
    root_->show();
    // Delivers the pending show events, so visibility checks hold on return. The account may still
    // be loading then, which is why most callers poll the state.
    QCoreApplication::processEvents();
    return group;
}

// An empty optional means the account lacks that value, which differs from a blank string. Both
// are tried for the name and must give the same row.
void TestDriveSettings::rowStates_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<std::optional<QString>>("email");
    QTest::addColumn<std::optional<QString>>("name");
    QTest::addColumn<DriveSettingsGroup::State>("state");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("button");
    using S = DriveSettingsGroup::State;
    QTest::newRow("signed out") << false << std::optional<QString>() << std::optional<QString>() << S::none
                                << "Not signed in" << "Sign in to import videos from Google Drive." << "Sign in with Google";
    QTest::newRow("an account") << true << std::optional<QString>("ana@example.com") << std::optional<QString>("Ana Lima")
                                << S::account << "Ana Lima" << "ana@example.com" << "Log out / switch account";
    QTest::newRow("no display name: the e-mail address twice")
        << true << std::optional<QString>("ana@example.com") << std::optional<QString>() << S::account << "ana@example.com"
        << "ana@example.com" << "Log out / switch account";
    QTest::newRow("a blank display name") << true << std::optional<QString>("ana@example.com") << std::optional<QString>("  ")
                                          << S::account << "ana@example.com" << "ana@example.com"
                                          << "Log out / switch account";
    // Signed in with nothing to show is still the account state: each label falls back to a dash
    // and the log out button stays.
    QTest::newRow("neither") << true << std::optional<QString>() << std::optional<QString>() << S::account << "-" << "-"
                             << "Log out / switch account";
}

void TestDriveSettings::rowStates() {
    QFETCH(bool, signedIn);
    QFETCH(std::optional<QString>, email);
    QFETCH(std::optional<QString>, name);
    QFETCH(DriveSettingsGroup::State, state);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(QString, button);
    // Credentials and user are both set before show(), because showing the group starts the read
    // that depends on them.
    if (signedIn) google_->storeSignedIn();
    google_->drive->setUser(email, name);
    DriveSettingsGroup* group = show();
    // Polled, since the row passes through reading first; the label checks below are only valid
    // once the final state is reached.
    QTRY_COMPARE(group->state(), state);
    QCOMPARE(group->row()->titleLabel()->text(), title);
    QCOMPARE(group->row()->subtitleLabel()->text(), subtitle);
    QVERIFY(group->actionButton()->isVisible());
    QCOMPARE(group->actionButton()->text(), button);
    QVERIFY(!group->cancelButton()->isVisible());
    QVERIFY(!group->readingBar()->isVisible());
    // Connect is the filled button, disconnect an outlined one.
    QCOMPARE(group->actionButton()->property("role").toString(), state == DriveSettingsGroup::State::none ? "filled" : "");
}

void TestDriveSettings::readingShowsAProgressBar() {
    google_->storeSignedIn();
    HttpResponse slow = HttpResponse::json(R"({"user":{"emailAddress":"late@example.com","displayName":"Late"}})");
    // Holds the answer back long enough for the checks after show() to find the read still
    // running.
    slow.delayMs = 600;
    // Despite its name, failNext here queues a successful answer for the next matching request;
    // only the delay is unusual.
    google_->drive->failNext("GET", "/drive/v3/about", slow);
    DriveSettingsGroup* group = show();
    // Not polled: the group must already be reading when show() returns.
    QCOMPARE(group->state(), DriveSettingsGroup::State::reading);
    QVERIFY(group->readingBar()->isVisible());
    QCOMPARE(group->readingBar()->maximum(), 0);  // indeterminate
    QVERIFY(!group->row()->isVisible());
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::account);
    // The name comes from the queued answer, which shows that the delayed response filled the row.
    QCOMPARE(group->row()->titleLabel()->text(), QStringLiteral("Late"));
    QVERIFY(!group->readingBar()->isVisible());
}

void TestDriveSettings::connectThroughTheBrowser() {
    DriveSettingsGroup* group = show();
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::none);
    group->actionButton()->setFocus();
    QTest::keyClick(group->actionButton(), Qt::Key_Space);
    // keyClick delivers press and release before returning, so the state must have changed within
    // the click itself.
    QCOMPARE(group->state(), DriveSettingsGroup::State::connecting);
    QCOMPARE(group->row()->titleLabel()->text(), QStringLiteral("Waiting for the browser…"));
    QVERIFY(group->cancelButton()->isVisible());
    QVERIFY(!group->actionButton()->isVisible());
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::account);
    QCOMPARE(group->row()->titleLabel()->text(), QStringLiteral("Test User"));
    QCOMPARE(group->row()->subtitleLabel()->text(), QStringLiteral("user@example.com"));
    QVERIFY(google_->signedIn());
    // One press leads to exactly one exchange of an authorization code.
    QCOMPARE(google_->google->codeExchanges(), 1);
    QVERIFY(snackText(root_.get()).isEmpty());
    // Every Drive feature follows: the connection is there now.
    auto connection = container_->read(driveConnectionProvider);
    // The provider yields a future, so it has to finish before its result is read. A null result
    // stands for no connection, as the disconnect test checks.
    QVERIFY(waitForFuture(*connection));
    QVERIFY(connection->result() != nullptr);
}

void TestDriveSettings::cancelWhileWaitingForTheBrowser() {
    google_->browser.consent = StandInBrowser::Consent::stay;
    DriveSettingsGroup* group = show();
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::none);
    QTest::mouseClick(group->actionButton(), Qt::LeftButton);
    // The launch may come after the click returns, and the launched URL is the only source of the
    // listener's port.
    QTRY_COMPARE(google_->browser.launched.size(), 1);
    const int port = redirectPort(google_->browser.launched.first());
    QVERIFY(port > 0);
    QVERIFY(!portRefused(port));  // the sign-in listens
    // The probe above opened a connection and dropped it without sending anything; the sign-in
    // must go on waiting regardless.
    QCOMPARE(group->state(), DriveSettingsGroup::State::connecting);
    group->cancelButton()->setFocus();
    QTest::keyClick(group->cancelButton(), Qt::Key_Space);
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::none);
    // The row returning to none does not prove that the listener is gone, so the port is probed
    // again.
    QVERIFY(portRefused(port));
    // A cancel is not a failure: no error notice, nothing stored.
    QVERIFY(snackText(root_.get()).isEmpty());
    QVERIFY(!google_->signedIn());
    // The connect button works again.
    google_->browser.consent = StandInBrowser::Consent::follow;
    // Completing a second sign-in shows that the cancelled one left nothing behind that blocks it.
    QTest::mouseClick(group->actionButton(), Qt::LeftButton);
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::account);
}

void TestDriveSettings::refusedConsentIsAnErrorNotice() {
    google_->google->refuseConsent = true;
    DriveSettingsGroup* group = show();
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::none);
    QTest::mouseClick(group->actionButton(), Qt::LeftButton);
    // The notice and the return to none are awaited separately, so the test does not depend on the
    // moment at which each appears.
    QTRY_VERIFY(!snackText(root_.get()).isEmpty());
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::none);
    // Relies on the wait above having seen a notice, since current() is null when there is none.
    QCOMPARE(SnackHost::find(root_.get())->current()->property("error").toBool(), true);
    QVERIFY(!google_->signedIn());
}

void TestDriveSettings::disconnectForgetsTheAccount() {
    google_->storeSignedIn();
    DriveSettingsGroup* group = show();
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::account);
    // The same button that connects in the none state; here a single click signs out, with no
    // question in between.
    QTest::mouseClick(group->actionButton(), Qt::LeftButton);
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::none);
    QVERIFY(!google_->signedIn());
    auto connection = container_->read(driveConnectionProvider);
    QVERIFY(waitForFuture(*connection));
    QVERIFY(connection->result() == nullptr);
}

void TestDriveSettings::failedRowSignsOut() {
    // Stored credentials that Google no longer accepts: an expired token, a revoked refresh token.
    google_->storeSignedIn(QStringLiteral("expired"), QStringLiteral("revoked"));
    google_->google->revokeRefreshToken(QStringLiteral("revoked"));
    // Rewrites the stored credentials with an expiry 60 seconds in the past. The access token can
    // then no longer be used as it is, and refreshing it meets the revoked refresh token, which
    // drives the row into failed. This has to happen before show() starts the read.
    GoogleCredentials stale = credentialsFromJson(google_->storage.values.value(QString::fromLatin1(kGoogleCredentialsKey)));
    stale.expiry = QDateTime::currentDateTimeUtc().addSecs(-60);
    google_->storage.values.insert(QString::fromLatin1(kGoogleCredentialsKey), credentialsToJson(stale));
    DriveSettingsGroup* group = show();
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::failed);
    // Only the presence of a message is required, so its wording can change without touching this
    // test.
    QVERIFY(!group->row()->titleLabel()->text().isEmpty());
    // The failed row has its own button, a flat one with a shorter label than the account row's.
    QCOMPARE(group->actionButton()->text(), QStringLiteral("Log out"));
    QVERIFY(group->actionButton()->property("flat").toBool());
    QTest::mouseClick(group->actionButton(), Qt::LeftButton);
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::none);
    // Signing out must clear the storage even though Google no longer accepts these credentials.
    QVERIFY(!google_->signedIn());
}

void TestDriveSettings::sectionInTheSettingsScreen_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
}

void TestDriveSettings::sectionInTheSettingsScreen() {
    QFETCH(QString, locale);
    // As the root view does: services word their failures in the interface's language.
    setDefaultLocalizations(lookupAppLocalizations(locale));
    // Has to come before the screen opens its Drive section, as this puts the group there; the
    // empty list near the end takes it out again.
    registerDriveSettings();
    root_ = std::make_unique<QWidget>();
    auto* scope = new LocalizationScope(root_.get());
    scope->setLocale(AppLocale{locale, QString(), QString()});
    root_->setLayoutDirection(locale == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    theme::applyDarkTheme(root_.get());
    new SnackHost(root_.get());
    auto* layout = new QVBoxLayout(root_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new SettingsScreen(*container_);
    layout->addWidget(screen);
    root_->resize(1180, 560);
    root_->show();
    screen->selectSection(int(SettingsSectionId::drive));
    // The body can be null or still without the group just after the selection, so both are polled
    // before the pointer is taken.
    QTRY_VERIFY(screen->sectionBody() && screen->sectionBody()->findChild<DriveSettingsGroup*>());
    auto* group = screen->sectionBody()->findChild<DriveSettingsGroup*>();
    // Expected texts come from the same locale lookup, so one set of checks serves both languages.
    const auto l10n = lookupAppLocalizations(locale);
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::none);
    QCOMPARE(group->actionButton()->text(), l10n->signInWithGoogle());
    // Layouts must be at rest before positions are measured or a screenshot is taken.
    settleLayouts();
    QStringList faults = layoutFaults(root_.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    // Checks mirroring by the button's left edge in group coordinates. In a group 800 wide, x = 40
    // passes for Arabic and x = 650 for English.
    if (locale == QLatin1String("ar")) {
        QVERIFY(group->actionButton()->mapTo(group, QPoint()).x() < group->width() / 2);
    } else {
        QVERIFY(group->actionButton()->mapTo(group, QPoint()).x() > group->width() / 2);
    }
    saveScreenshot(root_.get(), "settings_drive_signed_out", locale);

    // Connecting, by keyboard: Tab reaches the connect button, Space presses it.
    google_->browser.consent = StandInBrowser::Consent::stay;
    // The focus chain is followed from the first section tile and must hold the tile and then the
    // connect button. Focus is set directly afterwards, as the chain already proves that Tab gets
    // there.
    const QList<QWidget*> chain = tabChain(screen->tiles().first());
    QVERIFY2(notInOrder(chain, {screen->tiles().first(), group->actionButton()}).isEmpty(), "connect not reached");
    group->actionButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(group->actionButton(), Qt::Key_Space);
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::connecting);
    QCOMPARE(group->row()->titleLabel()->text(), l10n->waitingForBrowser());
    settleLayouts();
    faults = layoutFaults(root_.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    saveScreenshot(root_.get(), "settings_drive_connecting", locale);
    // Ends the waiting sign-in first, so that the next one starts from none.
    group->cancelConnect();
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::none);

    // Signed in.
    google_->browser.consent = StandInBrowser::Consent::follow;
    group->connectDrive();
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::account);
    settleLayouts();
    faults = layoutFaults(root_.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    saveScreenshot(root_.get(), "settings_drive_signed_in", locale);

    // Failed reading of the account.
    google_->drive->failNext("GET", "/drive/v3/about", HttpResponse::json(R"({"error":{"code":500,"message":"backend"}})", 500));
    // Drops the account read earlier, so that reload() sends a new request and meets the queued
    // 500 answer. The credentials stay valid; only this read fails.
    container_->invalidate(googleAccountProvider.name());
    group->reload();
    QTRY_COMPARE(group->state(), DriveSettingsGroup::State::failed);
    settleLayouts();
    saveScreenshot(root_.get(), "settings_drive_failed", locale);

    // Being read.
    HttpResponse slow = HttpResponse::json(R"({"user":{"emailAddress":"user@example.com"}})");
    // Long enough to keep the row reading while layouts settle and the screenshot is taken. The
    // test ends without waiting for the answer.
    slow.delayMs = 3000;
    google_->drive->failNext("GET", "/drive/v3/about", slow);
    container_->invalidate(googleAccountProvider.name());
    group->reload();
    QCOMPARE(group->state(), DriveSettingsGroup::State::reading);
    settleLayouts();
    saveScreenshot(root_.get(), "settings_drive_reading", locale);
    // The section's groups, the remembered section and the default localizations live outside the
    // fixture, so cleanup() does not reset them and the next row or test would inherit them.
    setSettingsGroups(SettingsSectionId::drive, {});
    forgetSettingsSection();
    setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id")));
}

CUTLOOM_TEST_MAIN(TestDriveSettings)

#include "tst_drive_settings.moc"
