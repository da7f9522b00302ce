/*
 * Shows the signed-in account as one row run by a small state machine. reload() reads the account
 * provider and turns the answer into a state with its texts, and refresh() paints the widgets from
 * that state. The free functions for signing in and out finish by invalidating the provider, after
 * which the group reloads. Overlapping work is kept apart by three members: the read counter drops
 * late answers, the cancel token identifies the current sign-in, and the disconnecting flag blocks
 * a second sign-out.
 */
#include "app/settings/drive_settings.h"

#include "app/core/app_failure.h"
#include "app/core/future_observer.h"
#include "app/l10n/localizations.h"
#include "app/publish/google_auth.h"
#include "app/settings/settings_rows.h"
#include "app/settings/settings_screen.h"
#include "app/ui/async_content.h"
#include "app/ui/dialogs.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace cutloom {

QFuture<bool> connectGoogleDrive(QWidget* context, ProviderContainer& container, CancelTokenPtr cancel) {
    // The sign-in goes on after this call returns, and its continuation runs with the application
    // object as context, not the widget. The container must therefore outlive the sign-in.
    ProviderContainer* c = &container;
    return runWithErrorNotice(context, [c, cancel]() -> QFuture<void> {
        std::shared_ptr<GoogleAuth> auth = c->read(googleAuthProvider);
        // The continuation takes the future itself, not its value, so it also runs when the
        // sign-in failed. Capturing `auth` keeps that object alive until then.
        return auth->signIn(cancel).then(
            QCoreApplication::instance(), [c, cancel, auth](QFuture<std::shared_ptr<AuthorizedClient>> done) {
                const bool cancelledHere = cancel && cancel->isCancelled();
                try {
                    done.waitForFinished();  // rethrows the sign-in's failure
                } catch (...) {
                    // A sign-in the user cancelled ends quietly.
                    if (cancelledHere || (cancel && cancel->isCancelled())) return;
                    throw;
                }
                // A finished sign-in without a client also counts as cancelled. It stays quiet if
                // our token asked for it and otherwise becomes a failure with its own message.
                if (done.resultCount() == 0) {
                    if (cancel && cancel->isCancelled()) return;
                    throw CancelledFailure(defaultLocalizations()->googleSignInCancelled());
                }
                c->invalidate(googleAccountProvider.name());
            });
    });
}

QFuture<void> disconnectGoogleDrive(ProviderContainer& container) {
    ProviderContainer* c = &container;
    std::shared_ptr<GoogleAuth> auth;
    // A provider that throws becomes a failed future, so callers handle errors in one place
    // instead of also catching here.
    try {
        auth = c->read(googleAuthProvider);
    } catch (...) {
        return QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    return auth->signOut().then(QCoreApplication::instance(), [c, auth](QFuture<void> done) {
        // The account is read again whatever the sign-out did, so the row shows what is stored.
        c->invalidate(googleAccountProvider.name());
        // Must come after the invalidation: it throws for a failed sign-out, and the account would
        // then not be read again.
        done.waitForFinished();  // rethrows
    });
}

// Builds the reading bar and the account row once; refresh() later shows one of them. The reload()
// at the end needs every widget to exist, because it paints at once.
DriveSettingsGroup::DriveSettingsGroup(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("driveSettingsGroup"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    group_ = new SettingsGroupView(QStringLiteral("driveSettingsGroupView"), nullptr, this);
    outer->addWidget(group_);
    SettingsCard* card = group_->addCard();

    reading_ = new QProgressBar(card);
    reading_->setObjectName(QStringLiteral("driveAccountReading"));
    // An equal minimum and maximum make Qt draw a moving busy bar, as a read has no measurable
    // progress.
    reading_->setRange(0, 0);
    reading_->setTextVisible(false);
    reading_->setFixedHeight(4);
    auto* readingRow = new QWidget(card);
    readingRow->setObjectName(QStringLiteral("driveReadingRow"));
    auto* readingLayout = new QHBoxLayout(readingRow);
    readingLayout->setContentsMargins(14, 22, 14, 22);
    readingLayout->addWidget(reading_);
    card->column()->addWidget(readingRow);

    row_ = new SettingsListRow(card);
    row_->setObjectName(QStringLiteral("driveAccountRow"));
    spinner_ = new ProgressSpinner(18, 2.2, row_);
    row_->trailing()->addWidget(spinner_, 0, Qt::AlignVCenter);
    action_ = new QPushButton(row_);
    action_->setObjectName(QStringLiteral("driveActionButton"));
    action_->setCursor(Qt::PointingHandCursor);
    row_->trailing()->addWidget(action_);
    cancel_ = settingsButton(QStringLiteral("text"), QStringLiteral("driveCancelConnect"), row_);
    row_->trailing()->addWidget(cancel_);
    card->column()->addWidget(row_);

    // One button serves several states, so the click is decided by the state at that moment. After
    // a failed read it signs out, which leaves the user able to start over.
    connect(action_, &QPushButton::clicked, this, [this] {
        if (state_ == State::none) {
            connectDrive();
        } else if (state_ == State::account || state_ == State::failed) {
            disconnectDrive();
        }
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelConnect(); });
    reload();
}

DriveSettingsGroup::~DriveSettingsGroup() {
    // A sign-in started here ends with the view (its listener closes).
    if (connecting_) connecting_->cancel();
}

void DriveSettingsGroup::reload() {
    // Numbers this read. If a second reload() raises the counter from 1 to 2 before the first has
    // answered, that first answer arrives with 1 and is dropped.
    const int read = ++reads_;
    // A sign-in in progress keeps its row and cancel button; the answer below is ignored for the
    // same reason.
    if (state_ != State::connecting) state_ = State::reading;
    refresh();
    QFuture<std::optional<DriveAccountInfo>> account;
    try {
        account = observeFuture(*container_.read(googleAccountProvider), this);
    } catch (...) {
        account = QtFuture::makeExceptionalFuture<std::optional<DriveAccountInfo>>(std::current_exception());
    }
    account.then(this, [this, read](QFuture<std::optional<DriveAccountInfo>> done) {
        if (read != reads_ || state_ == State::connecting) return;
        try {
            done.waitForFinished();
            // No result and an empty optional both mean that nobody is signed in.
            const std::optional<DriveAccountInfo> info =
                done.resultCount() > 0 ? done.result() : std::optional<DriveAccountInfo>();
            if (!info) {
                state_ = State::none;
            } else {
                state_ = State::account;
                // A blank address is shown as a dash. With a blank name as well, title and
                // subtitle are both "-".
                email_ = info->email.trimmed().isEmpty() ? QStringLiteral("-") : info->email;
                const QString name = info->displayName.value_or(QString()).trimmed();
                // Without a display name the e-mail address is the title too.
                title_ = name.isEmpty() ? email_ : name;
            }
        } catch (...) {
            state_ = State::failed;
            failure_ = describeCurrentError();
        }
        refresh();
    });
}

void DriveSettingsGroup::connectDrive() {
    if (state_ == State::connecting) return;
    state_ = State::connecting;
    auto cancel = makeCancelToken();
    // The token is both the way to cancel and the identity of this attempt: the continuation
    // compares it and ignores an attempt that is no longer current.
    connecting_ = cancel;
    refresh();
    connectGoogleDrive(this, container_, cancel).then(this, [this, cancel](bool) {
        if (connecting_ != cancel) return;
        connecting_.reset();
        // Must leave the connecting state before reload(), which would otherwise keep it and then
        // discard its own answer.
        state_ = State::reading;
        reload();
    });
}

// Only signals the token. The row keeps showing the wait until the sign-in's future settles and
// the continuation in connectDrive() reloads.
void DriveSettingsGroup::cancelConnect() {
    if (connecting_) connecting_->cancel();
}

void DriveSettingsGroup::disconnectDrive() {
    if (disconnecting_) return;
    // Until the sign-out ends, this disables the button through refresh() and keeps showEvent()
    // from reloading.
    disconnecting_ = true;
    refresh();
    ProviderContainer* c = &container_;
    // A refused sign-out (the credential store said no) is said, not lost.
    runWithErrorNotice(this, [c] { return disconnectGoogleDrive(*c); }).then(this, [this](bool) {
        disconnecting_ = false;
        reload();
    });
}

void DriveSettingsGroup::refresh() {
    const auto l10n = AppLocalizations::of(this);
    group_->setTitle(l10n->googleAccountDrive());
    const bool reading = state_ == State::reading;
    // The bar's parent is hidden, not just the bar, so that the margins around it go too.
    reading_->parentWidget()->setVisible(reading);
    row_->setVisible(!reading);
    spinner_->setVisible(state_ == State::connecting);
    cancel_->setVisible(state_ == State::connecting);
    cancel_->setText(l10n->cancel());
    action_->setVisible(!reading && state_ != State::connecting);
    action_->setEnabled(!disconnecting_);

    // One button, dressed as the state's kind: text (sign out), filled (connect), outlined (disconnect).
    const auto dress = [this](const char* role, bool flat) {
        const QVariant r = role ? QVariant(QString::fromLatin1(role)) : QVariant();
        // Style sheet rules that depend on properties are applied when a widget is polished, so a
        // change needs the unpolish and polish below. The comparison spares that work when nothing
        // changed.
        if (action_->property("role") != r || action_->property("flat").toBool() != flat) {
            action_->setProperty("role", r);
            action_->setProperty("flat", flat);
            action_->style()->unpolish(action_);
            action_->style()->polish(action_);
        }
    };
    switch (state_) {
    case State::reading:
        reading_->setAccessibleName(l10n->googleAccountDrive());
        break;
    case State::failed:
        row_->setIcon(shellIcon(QStringLiteral("error_outline"), theme::error));
        row_->setTitle(failure_);
        row_->setSubtitle(QString());
        action_->setText(l10n->logOut());
        dress(nullptr, true);
        break;
    case State::none:
        row_->setIcon(shellIcon(QStringLiteral("account_circle_outlined")));
        row_->setTitle(l10n->notSignedIn());
        row_->setSubtitle(l10n->signInImportFromDrive());
        action_->setText(l10n->signInWithGoogle());
        dress("filled", false);
        break;
    case State::account:
        row_->setIcon(shellIcon(QStringLiteral("account_circle"), QColor(0x3D, 0xA5, 0xF4)));
        row_->setTitle(title_);
        row_->setSubtitle(email_);
        action_->setText(l10n->logOutSwitchAccount());
        dress(nullptr, false);
        break;
    // The action button is hidden in this state, so it gets neither text nor dress.
    case State::connecting:
        row_->setIcon(shellIcon(QStringLiteral("account_circle_outlined")));
        row_->setTitle(l10n->waitingForBrowser());
        row_->setSubtitle(l10n->browserOpensForSignIn());
        break;
    }
}

void DriveSettingsGroup::showEvent(QShowEvent* event) {
    // The account may have changed elsewhere (the import dialog signs in too).
    if (state_ != State::connecting && !disconnecting_) reload();
    QWidget::showEvent(event);
}

void DriveSettingsGroup::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

void registerDriveSettings() {
    // Hands over a factory, so the group is built, and the account first read, when the factory is
    // called.
    setSettingsGroups(SettingsSectionId::drive, {[](ProviderContainer& c) -> QWidget* { return new DriveSettingsGroup(c); }});
}

}  // namespace cutloom
