/*
 * Runs the import of files from Google Drive: connect, sign in if needed, pick in the browser,
 * queue the downloads. The dialog shows one of four panels and loads the connection;
 * DriveImportDialogState holds the running sign-in or pick and its error. The state emits changed
 * and the dialog answers with refresh, which rewrites all texts, busy marks and focus from the
 * current state. After a sign-in or an expired grant the state asks for reloadConnection, which
 * chooses the panel anew. Closing cancels what still runs, and late answers are recognised and
 * dropped.
 */
#include "app/sources/drive_import_dialog.h"

#include "app/core/app_failure.h"
#include "app/core/future_observer.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/publish/drive_picker.h"
#include "app/publish/google_auth.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/sources/media_import.h"
#include "app/tools/tool_providers.h"
#include "app/sources/source_providers.h"
#include "app/ui/async_content.h"
#include "app/ui/dialogs.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace cutloom {

QFuture<void> enqueueDriveImport(const MediaImport& mediaImport, const Project& project, const DriveConnection& drive,
                                 const DriveFileEntry& file, bool autoTranscribe) {
    return mediaImport.enqueueDriveDownload(project, drive, file, autoTranscribe);
}

// ---- BusyButton ----

namespace {

// Qt counts arc angles in sixteenths of a degree and anticlockwise, so the negative start makes
// growing angles turn clockwise; the span of 270 degrees leaves a quarter open.
QIcon progressMark(int angle, const QColor& colour) {
    QPixmap pix(48, 48);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(QRectF(8, 8, 32, 32), -angle * 16, 270 * 16);
    p.end();
    return QIcon(pix);
}

}  // namespace

BusyButton::BusyButton(QWidget* parent) : QPushButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(40);
    setIconSize(QSize(18, 18));
    // A step of 30 degrees each 60 ms makes a full turn in 12 steps, 720 ms.
    turn_.setInterval(60);
    connect(&turn_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 30) % 360;
        setIcon(progressMark(angle_, QColor(255, 255, 255, 170)));
    });
}

// Both texts are handed over together, so the button can switch between them later without its
// owner. Applied at once, also while busy, which is how a language change reaches a waiting
// button.
void BusyButton::setTexts(const QIcon& icon, const QString& text, const QString& busyText) {
    icon_ = icon;
    text_ = text;
    busyText_ = busyText;
    apply();
}

void BusyButton::setBusy(bool busy) {
    // Calls with the same value are common, as each refresh passes the current one.
    if (busy_ == busy) return;
    busy_ = busy;
    apply();
}

void BusyButton::apply() {
    // Disabling takes the keyboard focus away from the button; refresh notes the focus beforehand
    // for that reason.
    setEnabled(!busy_);
    setText(busy_ ? busyText_ : text_);
    if (busy_) {
        setIcon(progressMark(angle_, QColor(255, 255, 255, 170)));
        turn_.start();
    } else {
        turn_.stop();
        // The mark has replaced the button's icon, so the kept one must be put back.
        setIcon(icon_);
    }
}

// ---- DriveImportDialogState ----

DriveImportDialogState::DriveImportDialogState(ProviderContainer& container, DriveImportDialog* dialog)
    : QObject(dialog), container_(container), dialog_(dialog) {}

// Does nothing while a sign-in runs or after the dialog has closed. Errors thrown on the way and
// errors from the sign-in itself end in the same continuation, so there is one place that clears
// the busy state.
QFuture<void> DriveImportDialogState::signIn() {
    if (signingIn_ || !shown_) return QtFuture::makeReadyFuture();
    signingIn_ = true;
    error_.reset();
    auto cancel = makeCancelToken();
    // Kept for cancelSignIn and close; the continuation holds its own copy to tell a cancel from a
    // failure, even when the dialog is gone.
    signInCancel_ = cancel;
    Q_EMIT changed();
    QFuture<std::shared_ptr<AuthorizedClient>> running;
    try {
        std::shared_ptr<GoogleAuth> auth = container_.read(googleAuthProvider);
        // Refused in the dialog's own language before any browser opens.
        if (!auth->config().hasClient()) throw ValidationFailure(AppLocalizations::of(dialog_)->googleClientIdMissing());
        running = auth->signIn(cancel);
    } catch (...) {
        // The exception is wrapped in a future instead of being handled here, so that the
        // continuation below reports it.
        running = QtFuture::makeExceptionalFuture<std::shared_ptr<AuthorizedClient>>(std::current_exception());
    }
    // The browser may answer after the dialog is gone, so the state is held weakly. The container
    // is held as a plain pointer and must outlive the sign-in.
    QPointer<DriveImportDialogState> self(this);
    ProviderContainer* container = &container_;
    // Taking the future rather than its value makes the continuation run for an exception or a
    // cancelled future too. The application object is the context, so it runs on the main thread
    // whether or not the dialog still exists.
    return running.then(QCoreApplication::instance(), [self, container, cancel](QFuture<std::shared_ptr<AuthorizedClient>> done) {
        bool signedIn = false;
        std::optional<QString> failure;
        try {
            // Rethrows a stored exception. A cancelled future has no result, so the count is
            // checked before result() is read.
            done.waitForFinished();
            signedIn = done.resultCount() > 0 && done.result() != nullptr;
        } catch (...) {
            // A cancel (here or by closing the dialog) is no failure to show.
            if (!cancel->isCancelled()) failure = describeCurrentError();
        }
        // The new account makes the connection anew.
        if (signedIn) container->invalidate(googleAccountProvider.name());
        // The account was invalidated before this check, so a sign-in that succeeds as the dialog
        // closes still counts; the rest concerns only an open dialog.
        if (!self || !self->shown_) return;
        if (failure) self->error_ = failure;
        self->signingIn_ = false;
        if (self->signInCancel_ == cancel) self->signInCancel_.reset();
        // The busy state ends before the reload, which then switches to the loading panel and
        // reads the connection again.
        Q_EMIT self->changed();
        if (signedIn && self->dialog_) self->dialog_->reloadConnection();
    });
}

void DriveImportDialogState::cancelSignIn() {
    // Only asks for the end. The button stays busy until the sign-in's continuation has run and
    // cleared signingIn_.
    if (signInCancel_) signInCancel_->cancel();
}

// The wait token is also the busy flag: while it is set a second call returns at once, and refresh
// shows the picker button as waiting. The steps are project number, fresh access token, then the
// pick in the browser.
QFuture<void> DriveImportDialogState::openPicker() {
    if (pickerWait_ || !shown_) return QtFuture::makeReadyFuture();
    auto wait = makeCancelToken();
    pickerWait_ = wait;
    error_.reset();
    Q_EMIT changed();
    const auto l10n = AppLocalizations::of(dialog_);
    // Language and message are read now, while the dialog is there; the token may arrive after it
    // has closed.
    const QString language = l10n->localeName();
    ProviderContainer* container = &container_;
    QFuture<QList<DriveFileEntry>> picked;
    try {
        std::shared_ptr<GoogleAuth> auth = container_.read(googleAuthProvider);
        if (!auth->config().hasClient()) throw ValidationFailure(l10n->googleClientIdMissing());
        // The project number comes first: without it the browser is not opened at all.
        const std::optional<QString> number = pickerProjectNumber(auth->config().clientId);
        // Signed in or not, the client id is what lacks it: say so, not that nobody is signed in.
        if (!number) throw ValidationFailure(l10n->driveClientIdWithoutProjectNumber());
        const QString notSignedIn = l10n->signInToGoogleFirst();
        // The pick itself returns a future, so unwrap flattens the two into one that ends with the
        // files. Capturing auth keeps it alive until the token has come.
        picked = auth->freshAccessToken()
                     .then(QCoreApplication::instance(),
                           [container, wait, number, language, notSignedIn, auth](const std::optional<QString>& token) {
                               // Thrown inside the chain, this reaches the last continuation like
                               // a failure of the pick.
                               if (!token || token->isEmpty()) throw ValidationFailure(notSignedIn);
                               return container->read(drivePickerProvider)->pick(wait, *token, *number, language);
                           })
                     .unwrap();
    } catch (...) {
        picked = QtFuture::makeExceptionalFuture<QList<DriveFileEntry>>(std::current_exception());
    }
    QPointer<DriveImportDialogState> self(this);
    // Tells four outcomes apart: files, a failure to show, an expired sign-in, or nothing picked,
    // which just frees the button again.
    return picked.then(QCoreApplication::instance(), [self, wait](QFuture<QList<DriveFileEntry>> done) {
        QList<DriveFileEntry> files;
        std::optional<QString> failure;
        bool expired = false;
        try {
            done.waitForFinished();
            if (done.resultCount() > 0) files = done.result();
        } catch (const SignInExpiredFailure&) {
            // The sign-in panel says it, with the button that mends it.
            expired = true;
        } catch (...) {
            failure = describeCurrentError();
        }
        if (!self || !self->shown_) return;
        // Cleared only if it is still this pick's token.
        if (self->pickerWait_ == wait) self->pickerWait_.reset();
        if (failure) {
            self->error_ = failure;
        } else if (!files.isEmpty()) {
            self->importPicked(files);
            return;
        }
        Q_EMIT self->changed();
        // The reload finds the expired grant through signInExpired and shows the sign-in panel.
        if (expired && self->dialog_) self->dialog_->reloadConnection();
    });
}

void DriveImportDialogState::importPicked(const QList<DriveFileEntry>& files) {
    if (!dialog_ || files.isEmpty()) return;
    // Holding the shared pointer keeps the connection usable for the whole loop, whatever the
    // dialog does with its own.
    const std::shared_ptr<DriveConnection> drive = dialog_->connection();
    if (!drive) return;
    const std::shared_ptr<ShellSettings> settings = container_.read(shellSettingsProvider);
    // Read once, so that the files of one pick share the same choice.
    const bool autoTranscribe = typedSettings(*settings, {setting_keys::autoTranscribe}).autoTranscribe;
    const std::shared_ptr<MediaImport> import = container_.read(mediaImportProvider);
    for (const DriveFileEntry& file : files) {
        // The returned future is not kept: the dialog does not wait for the downloads and closes
        // once they are queued.
        enqueueDriveImport(*import, dialog_->project(), *drive, file, autoTranscribe);
    }
    const QString notice = AppLocalizations::of(dialog_)->driveFilesAddedToQueue(files.size());
    // Text and parent are taken before the dialog closes, since the notice appears on the parent
    // afterwards. The weak pointer covers a parent that goes away during the close.
    QPointer<QWidget> context = dialog_->parentWidget();
    dialog_->done(QDialog::Accepted);
    if (context) showSnack(context, notice);
}

// Called by done and by the destructor; the second call does nothing.
void DriveImportDialogState::close() {
    if (!shown_) return;
    // Set before the cancels, so that a continuation they set off already sees a closed dialog and
    // leaves its widgets alone.
    shown_ = false;
    // The pick ends with nothing and its listener closes; so does a sign-in's.
    if (pickerWait_) pickerWait_->cancel();
    if (signInCancel_) signInCancel_->cancel();
}

// ---- DriveImportDialog ----

DriveImportDialog::DriveImportDialog(ProviderContainer& container, Project project, QWidget* parent)
    : QDialog(parent), container_(container), project_(std::move(project)) {
    setObjectName(QStringLiteral("driveImportDialog"));
    setModal(true);
    // A window of its own: it takes the caller's direction (mirrored in Arabic).
    if (parent) setLayoutDirection(parent->layoutDirection());
    state_ = new DriveImportDialogState(container_, this);
    connect(state_, &DriveImportDialogState::changed, this, [this] { refresh(); });
    // Must come before reloadConnection, whose refresh writes into the widgets made here.
    build();
    reloadConnection();
}

// Covers a dialog destroyed without done, for example along with its parent. The state is a child
// object, deleted only after this body, so it can still be used.
DriveImportDialog::~DriveImportDialog() { state_->close(); }

// Builds the common shape of the error, sign-in and picker panels. The stretches at both ends keep
// the content centred in height; the texts are left to refresh.
DriveImportDialog::PanelView DriveImportDialog::makePanel(const QString& icon, const QString& objectName,
                                                          bool withButton) {
    PanelView v;
    v.root = new QWidget;
    v.root->setObjectName(objectName);
    auto* column = new QVBoxLayout(v.root);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(10);
    column->addStretch(1);
    v.icon = plainLabel();
    v.icon->setAlignment(Qt::AlignCenter);
    v.icon->setPixmap(shellIcon(icon, icon == QLatin1String("cloud_off") ? theme::error : QColor(0x3D, 0xA5, 0xF4))
                          .pixmap(48, 48));
    column->addWidget(v.icon, 0, Qt::AlignHCenter);
    v.title = plainLabel();
    v.title->setObjectName(QStringLiteral("panelTitle"));
    v.title->setAlignment(Qt::AlignCenter);
    v.title->setWordWrap(true);
    v.title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 700;"));
    column->addWidget(v.title);
    v.text = plainLabel();
    v.text->setObjectName(QStringLiteral("panelText"));
    v.text->setAlignment(Qt::AlignCenter);
    v.text->setWordWrap(true);
    v.text->setProperty("role", QStringLiteral("secondary"));
    v.text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(v.text);
    if (withButton) {
        column->addSpacing(6);
        v.button = new BusyButton;
        // The name is derived from the panel's: drivePickerPanel gets drivePickerPanelButton.
        v.button->setObjectName(objectName + QStringLiteral("Button"));
        v.button->setProperty("role", QStringLiteral("filled"));
        v.button->setAutoDefault(true);
        column->addWidget(v.button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return v;
}

void DriveImportDialog::build() {
    theme::applyDarkTheme(this);
    setStyleSheet(styleSheet() + QStringLiteral("QDialog#driveImportDialog { background: #17171C; }"));
    // With the width fixed, longer texts can only make the dialog taller, which event takes care
    // of.
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 18);
    column->setSpacing(14);

    title_ = new DirectionLabel;
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: 700;"));
    column->addWidget(title_);

    stack_ = new QStackedWidget;
    stack_->setMinimumHeight(250);
    loading_ = new QWidget;
    loading_->setObjectName(QStringLiteral("driveLoadingPanel"));
    auto* loadingColumn = new QVBoxLayout(loading_);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(new ProgressSpinner(32, 3), 0, Qt::AlignCenter);
    loadingColumn->addStretch(1);
    stack_->addWidget(loading_);
    error_ = makePanel(QStringLiteral("cloud_off"), QStringLiteral("driveErrorPanel"), false);
    stack_->addWidget(error_.root);
    signIn_ = makePanel(QStringLiteral("add_to_drive"), QStringLiteral("driveSignInPanel"), true);
    // While the browser is waited for, the sign-in can be given up (its listener closes).
    cancelSignIn_ = new QPushButton;
    cancelSignIn_->setObjectName(QStringLiteral("cancelSignInButton"));
    cancelSignIn_->setProperty("flat", true);
    cancelSignIn_->setCursor(Qt::PointingHandCursor);
    // The last item of the panel is its closing stretch, so inserting at count - 1 puts the cancel
    // button directly under the sign-in button: the panel has 7 items here and the new one gets
    // index 6.
    static_cast<QVBoxLayout*>(signIn_.root->layout())->insertWidget(signIn_.root->layout()->count() - 1, cancelSignIn_, 0,
                                                                  Qt::AlignHCenter);
    stack_->addWidget(signIn_.root);
    picker_ = makePanel(QStringLiteral("add_to_drive"), QStringLiteral("drivePickerPanel"), true);
    stack_->addWidget(picker_.root);
    column->addWidget(stack_, 1);

    connect(signIn_.button, &QPushButton::clicked, this, [this] { state_->signIn(); });
    connect(cancelSignIn_, &QPushButton::clicked, this, [this] { state_->cancelSignIn(); });
    connect(picker_.button, &QPushButton::clicked, this, [this] { state_->openPicker(); });

    auto* actions = new QHBoxLayout;
    actions->setSpacing(12);
    autoTranscribe_ = new AutoTranscribeToggle(container_, true);
    actions->addWidget(autoTranscribe_, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    close_ = new QPushButton;
    close_->setObjectName(QStringLiteral("closeButton"));
    close_->setMinimumHeight(36);
    // Kept out of the auto-default buttons, so that Enter is left to the panel's action.
    close_->setAutoDefault(false);
    connect(close_, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(close_);
    column->addLayout(actions);
}

// Null while loading, as that panel has only a spinner; the same holds for panelText.
QLabel* DriveImportDialog::panelTitle() const {
    switch (panel_) {
    case Panel::error: return error_.title;
    case Panel::signIn: return signIn_.title;
    case Panel::picker: return picker_.title;
    case Panel::loading: break;
    }
    return nullptr;
}

QLabel* DriveImportDialog::panelText() const {
    switch (panel_) {
    case Panel::error: return error_.text;
    case Panel::signIn: return signIn_.text;
    case Panel::picker: return picker_.text;
    case Panel::loading: break;
    }
    return nullptr;
}

// Null for the error and loading panels; callers then give the keyboard to the close button.
BusyButton* DriveImportDialog::panelButton() const {
    switch (panel_) {
    case Panel::signIn: return signIn_.button;
    case Panel::picker: return picker_.button;
    case Panel::error:
    case Panel::loading: break;
    }
    return nullptr;
}

// False without a connection or an authorization, so refresh may ask at any time, also while
// loading.
bool DriveImportDialog::signInExpired() const {
    return connection_ && connection_->authorization() && connection_->authorization()->signInExpired();
}

void DriveImportDialog::reloadConnection() {
    // Numbers this load so that only the newest one counts: if load 1 is still open when load 2
    // starts, its answer finds 1 against 2 and is dropped.
    const int read = ++reads_;
    panel_ = Panel::loading;
    connection_.reset();
    // Shows the spinner at once and, with the connection gone, the texts no longer claim an
    // expired sign-in.
    refresh();
    QFuture<std::shared_ptr<DriveConnection>> value;
    try {
        value = observeFuture(*container_.read(driveConnectionProvider), this);
    } catch (...) {
        value = QtFuture::makeExceptionalFuture<std::shared_ptr<DriveConnection>>(std::current_exception());
    }
    // The dialog is the context, so the continuation does not run once it is destroyed and `this`
    // stays valid in it.
    value.then(this, [this, read](QFuture<std::shared_ptr<DriveConnection>> done) {
        if (read != reads_) return;
        try {
            done.waitForFinished();
            // A null connection is a normal answer, not an error: nobody is signed in, and the
            // sign-in panel follows.
            connection_ = done.resultCount() > 0 ? done.result() : nullptr;
            // A sign-in whose grant Google no longer takes picks nothing: it is made again first.
            panel_ = connection_ && !signInExpired() ? Panel::picker : Panel::signIn;
        } catch (...) {
            connectionError_ = describeCurrentError();
            panel_ = Panel::error;
        }
        refresh();
        // Started only once the picker is up, with the same number, so a later reload drops its
        // answer as well.
        if (panel_ == Panel::picker) watchAccount(read);
    });
}

void DriveImportDialog::watchAccount(int read) {
    // The account is read from Drive with the sign-in's token: a grant Google no longer takes shows
    // there first, before any pick, and the dialog then offers the sign-in in place of the picker.
    QFuture<std::optional<DriveAccountInfo>> account;
    try {
        account = observeFuture(*container_.read(googleAccountProvider), this);
    } catch (...) {
        // An account that cannot be read is no reason to hide the picker, so it just stays.
        return;
    }
    // The account itself is not used. What matters is whether reading it, successful or not, has
    // left the authorization marked as expired.
    account.then(this, [this, read](QFuture<std::optional<DriveAccountInfo>>) {
        // A pick under way is not pulled from under the user; if the grant has expired, openPicker
        // reloads the connection itself when the pick ends.
        if (read != reads_ || panel_ != Panel::picker || state_->pickerWait() || !signInExpired()) return;
        panel_ = Panel::signIn;
        refresh();
    });
}

// Brings the whole dialog in line with the current state and can be called at any time after
// build. Hidden panels are written too, so a language change or a panel switch needs nothing
// further. The order matters: focus is noted first, then buttons change, then the panel, and only
// then is the focus placed.
void DriveImportDialog::refresh() {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->importFromGoogleDrive());
    title_->setText(l10n->importFromGoogleDrive());
    close_->setText(l10n->closeTooltip());
    // A failure may name a path (the set-up guide of a build without a client id): kept on one line.
    const QString failure = state_->error() ? QStringLiteral("\n\n") + unbrokenPaths(*state_->error()) : QString();

    error_.title->setText(l10n->couldntConnectGoogle());
    error_.text->setText(unbrokenPaths(connectionError_));

    if (signInExpired()) {
        signIn_.title->setText(l10n->googleSignInAgainTitle());
        signIn_.text->setText(l10n->googleSignInExpired() + QStringLiteral("\n") + l10n->browserOpensForSignIn() + failure);
    } else {
        signIn_.title->setText(l10n->connectGoogleAccount());
        signIn_.text->setText(l10n->browserOpensForSignIn() + failure);
    }
    signIn_.button->setTexts(shellIcon(QStringLiteral("login")), l10n->signInWithGoogle(), l10n->waitingForBrowser());
    // Which button held the keyboard before the busy ones lose it.
    const bool signInHadFocus = signIn_.button->hasFocus();
    const bool pickerHadFocus = picker_.button->hasFocus();
    // Noted before the cancel button may be hidden, which would move the focus elsewhere.
    const bool cancelHadFocus = cancelSignIn_->hasFocus();
    cancelSignIn_->setText(l10n->cancel());
    cancelSignIn_->setVisible(state_->signingIn() && state_->signInCancel() != nullptr);
    signIn_.button->setBusy(state_->signingIn());

    picker_.title->setText(l10n->pickFilesInDrive());
    picker_.text->setText(l10n->googleDriveOpensBrowser() + failure);
    picker_.button->setTexts(shellIcon(QStringLiteral("open_in_new")), l10n->pickFilesInDrive(), l10n->pickFilesInBrowser());
    picker_.button->setBusy(state_->pickerWait() != nullptr);

    QWidget* shown = loading_;
    switch (panel_) {
    case Panel::loading: shown = loading_; break;
    case Panel::error: shown = error_.root; break;
    case Panel::signIn: shown = signIn_.root; break;
    case Panel::picker: shown = picker_.root; break;
    }
    // Compared before the switch, so that only a real change of panel moves the keyboard.
    const bool moved = stack_->currentWidget() != shown;
    stack_->setCurrentWidget(shown);
    // The panel's action takes the keyboard when the panel appears (Enter presses it).
    if (moved && isVisible()) {
        // A button remembered on the old panel must not pull the focus back later.
        focusReturn_.clear();
        if (BusyButton* b = panelButton(); b && b->isEnabled()) {
            b->setFocus(Qt::OtherFocusReason);
        } else {
            close_->setFocus(Qt::OtherFocusReason);
        }
    }
    // A busy button cannot hold the focus; the cancel (sign-in) or close button takes it, and the
    // button takes it back once it is free again.
    if (isVisible()) {
        if (signInHadFocus && !signIn_.button->isEnabled()) {
            // Remembered so that a sign-in that fails or is cancelled, and stays on this panel,
            // ends with the keyboard where it began.
            focusReturn_ = signIn_.button;
            (cancelSignIn_->isVisible() ? static_cast<QWidget*>(cancelSignIn_) : close_)->setFocus(Qt::OtherFocusReason);
        } else if (pickerHadFocus && !picker_.button->isEnabled()) {
            focusReturn_ = picker_.button;
            close_->setFocus(Qt::OtherFocusReason);
        } else if (focusReturn_ && focusReturn_->isEnabled() && focusReturn_->isVisible()) {
            // The focus goes back only if it is still where it was parked or on nothing usable. If
            // the user has meanwhile moved to the transcription toggle, it stays there, and the
            // remembered button is forgotten either way.
            QWidget* f = focusWidget();
            if (!f || f == close_ || cancelHadFocus || !f->isEnabled()) focusReturn_->setFocus(Qt::OtherFocusReason);
            focusReturn_.clear();
        } else if (QWidget* f = focusWidget(); f && !f->isEnabled()) {
            // Last resort: the keyboard would otherwise rest on a disabled widget and keys would
            // do nothing.
            close_->setFocus(Qt::OtherFocusReason);
        }
    }
}

void DriveImportDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Earlier refreshes, starting with the one in the constructor, left the focus alone because
    // the dialog was not visible; the first focus is therefore set here.
    refresh();
    if (BusyButton* b = panelButton(); b && b->isEnabled()) {
        b->setFocus(Qt::OtherFocusReason);
    } else {
        close_->setFocus(Qt::OtherFocusReason);
    }
}

void DriveImportDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QDialog::changeEvent(event);
}

bool DriveImportDialog::event(QEvent* event) {
    // The base class goes first, so that the layout has taken in the new texts before it is
    // measured.
    const bool handled = QDialog::event(event);
    // A window's layout takes no account of how high its wrapped labels are at its width: when the
    // panel's texts change (a failure under the sign-in text), the dialog grows to hold them, or
    // their last line would be cut by the button below.
    if (event->type() == QEvent::LayoutRequest && layout() && layout()->hasHeightForWidth()) {
        // Only grows: a dialog 400 high that needs 440 becomes 440, and one that needs 380 stays
        // at 400, so it does not jump when a message goes away.
        const int needed = layout()->totalHeightForWidth(width());
        if (height() < needed) resize(width(), needed);
    }
    return handled;
}

// Accepting, rejecting, Escape and the window's close button lead here, so running work is
// cancelled in one place, before the dialog reports that it has finished.
void DriveImportDialog::done(int result) {
    state_->close();
    QDialog::done(result);
}

// Returns at once with the dialog open. It deletes itself on closing, so a caller that keeps the
// pointer must hold it weakly.
DriveImportDialog* openDriveImportDialog(QWidget* parent, ProviderContainer& container, const Project& project) {
    // Parented to the caller itself, so that the closing notice finds the caller's notice area.
    auto* dialog = new DriveImportDialog(container, project, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

}  // namespace cutloom
