/*
 * Takes one voice recording from the record button to a library entry through chained futures
 * whose continuations run on the dialog's thread. Starting a take sets the path, stopping it
 * passes that path through probing and storing, and a stored entry becomes the result just before
 * the dialog accepts. Cancelling discards the take and rejects instead. The busy and closing flags
 * keep these three operations from overlapping, so each checks them before it touches the
 * recorder. What is on screen is worked out again from the recorder and the busy flag on each
 * timer tick and each busy change.
 */
#include "app/editor/panels/audio/mic_recorder_dialog.h"

#include "app/core/app_failure.h"
#include "app/core/provider_container.h"
#include "app/core/timecode.h"
#include "app/data/data_providers.h"
#include "app/l10n/localizations.h"
#include "app/tools/audio_library_service.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/mic_recorder.h"
#include "app/tools/tool_providers.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

namespace cutloom {

namespace {

// The already finished future handed back when a call is refused or there is nothing to wait for.
QFuture<void> ready() { return QtFuture::makeReadyFuture(); }

}  // namespace

// The lambdas keep a plain pointer to the container, so it must outlive the returned services and
// the dialog using them. The folder is read once, here, while the recorder, the probe and the
// repository are looked up at each call.
MicRecorderDialog::Services MicRecorderDialog::applicationServices(ProviderContainer& container) {
    ProviderContainer* c = &container;
    Services s;
    s.makeRecorder = [c] { return std::make_unique<MicRecorder>(c->read(toolLocatorProvider)); };
    s.folder = c->read(audioLibraryServiceProvider)->folder();
    s.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    s.probeDurationMs = [c](const QString& path) {
        // No context object is given, so this step may run on whichever thread finishes the probe;
        // it must not touch widgets.
        return c->read(ffmpegServiceProvider)->probe(path).then([](const ProbeInfo& info) { return info.durationMs; });
    };
    s.addEntry = [c](qint64 durationMs, const QString& path, const QString& title) {
        return c->read(audioLibraryRepositoryProvider)->addEntry(durationMs, QStringLiteral("voiceOver"), path, title);
    };
    return s;
}

MicRecorderDialog::MicRecorderDialog(Services services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("micRecorderDialog"));
    // Qt does not pass a layout direction down to child windows, so a right-to-left parent has to
    // be copied by hand.
    if (parent) setLayoutDirection(parent->layoutDirection());
    setModal(true);
    setMinimumWidth(380);
    ticker_.setInterval(200);
    connect(&ticker_, &QTimer::timeout, this, &MicRecorderDialog::refresh);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(10);
    icon_ = new QLabel(this);
    icon_->setAlignment(Qt::AlignCenter);
    column->addWidget(icon_);
    time_ = new QLabel(this);
    time_->setObjectName(QStringLiteral("micRecorderTime"));
    time_->setTextFormat(Qt::PlainText);
    time_->setAlignment(Qt::AlignCenter);
    // Figures of one width, so the count does not jump.
    QFont figures = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    figures.setPointSizeF(figures.pointSizeF() * 2.2);
    time_->setFont(figures);
    // Times read left to right in every language.
    time_->setLayoutDirection(Qt::LeftToRight);
    column->addWidget(time_);
    hint_ = plainLabel(this);
    hint_->setWordWrap(true);
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::secondaryText.name()));
    column->addWidget(hint_);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("micRecorderProgress"));
    // A range of 0 to 0 turns the bar into a moving busy indicator, as the length of the work is
    // not known.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(4);
    progress_->hide();
    column->addWidget(progress_);
    errorLabel_ = plainLabel(this);
    errorLabel_->setObjectName(QStringLiteral("micRecorderError"));
    errorLabel_->setWordWrap(true);
    errorLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::error.name()));
    errorLabel_->hide();
    column->addWidget(errorLabel_);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("micRecorderCancel"));
    connect(cancel_, &QPushButton::clicked, this, [this] { cancelRecording(); });
    record_ = new QPushButton(this);
    record_->setObjectName(QStringLiteral("micRecorderRecord"));
    record_->setIcon(shellIcon(QStringLiteral("fiber_manual_record"), theme::error));
    record_->setDefault(true);
    connect(record_, &QPushButton::clicked, this, [this] { startRecording(); });
    stop_ = new QPushButton(this);
    stop_->setObjectName(QStringLiteral("micRecorderStop"));
    stop_->setIcon(shellIcon(QStringLiteral("stop")));
    connect(stop_, &QPushButton::clicked, this, [this] { stopRecording(); });
    actions->addWidget(cancel_);
    actions->addWidget(record_);
    actions->addWidget(stop_);
    column->addLayout(actions);

    // Both calls dereference the widgets made above, so they have to stay last.
    retranslate();
    refresh();
}

MicRecorderDialog::~MicRecorderDialog() {
    ticker_.stop();
    // A take still running when the dialog goes is ended by its recorder and not kept.
    if (recorder_ && recorder_->isRecording() && path_) {
        const QString path = *path_;
        // The recorder is destroyed before the file is removed, because some platforms refuse to
        // delete a file that is still open.
        recorder_.reset();
        QFile::remove(path);
    }
}

QFuture<std::optional<AudioLibraryRow>> MicRecorderDialog::ask(QWidget* context, Services services) {
    auto* dialog = new MicRecorderDialog(std::move(services), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // Shared because a QPromise can be moved but not copied. If the dialog is destroyed without
    // finishing, the promise goes with the connection and its future is cancelled.
    auto promise = std::make_shared<QPromise<std::optional<AudioLibraryRow>>>();
    promise->start();
    connect(dialog, &QDialog::finished, dialog, [dialog, promise](int) {
        // This is the dialog's own result(), which hides the integer code of QDialog. It is empty
        // unless a stop stored an entry, so accept and reject can share this handler.
        promise->addResult(dialog->result());
        promise->finish();
    });
    dialog->open();
    return promise->future();
}

bool MicRecorderDialog::isRecording() const { return recorder_ && recorder_->isRecording(); }

// One recorder serves all takes of the dialog. The factory may throw, which is why startRecording
// calls this inside its try block.
MicRecorder& MicRecorderDialog::ensureRecorder() {
    if (!recorder_) recorder_ = services_.makeRecorder();
    return *recorder_;
}

// A failed start is shown on the dialog and not passed on, so a finished future does not mean that
// recording began; isRecording() tells.
QFuture<void> MicRecorderDialog::startRecording() {
    if (busy_ || closing_ || isRecording() || !services_.makeRecorder) return ready();
    setBusy(true);
    showError(std::nullopt);
    const qint64 now = services_.nowMs ? services_.nowMs() : QDateTime::currentMSecsSinceEpoch();
    const QString path = cutloom::recordingPath(services_.folder, now);
    QPointer<MicRecorderDialog> self(this);
    QFuture<void> started;
    try {
        started = ensureRecorder().start(path);
    } catch (...) {
        // An exception thrown directly becomes a failed future, so both kinds of failure reach the
        // one handler below.
        started = QtFuture::makeExceptionalFuture<void>(std::current_exception());
    }
    return started
        .then(this,
              [self, path](QFuture<void> done) {
                  if (!self) return;
                  try {
                      // The future is already finished here, so this does not block; it rethrows a
                      // stored failure into the catch below.
                      done.waitForFinished();
                      // An earlier take whose stop failed was never added to the library.
                      if (self->path_ && *self->path_ != path) QFile::remove(*self->path_);
                      // Set only after a successful start. A failed one leaves the earlier path in
                      // place, so cancel can still delete that take.
                      self->path_ = path;
                      self->ticker_.start();
                  } catch (...) {
                      self->showError(describeCurrentError());
                  }
                  self->setBusy(false);
              });
}

// Stop, probe and store run in this order, and a failure in one skips the rest up to the last
// continuation, which takes the future itself and shows the error.
QFuture<void> MicRecorderDialog::stopRecording() {
    if (busy_ || closing_ || !isRecording() || !path_) return ready();
    ticker_.stop();
    setBusy(true);
    const QString path = *path_;
    QPointer<MicRecorderDialog> self(this);
    return recorder_->stop()
        .then(this, [self, path] { return self ? self->services_.probeDurationMs(path) : QtFuture::makeReadyFuture<qint64>(0); })
        .unwrap()
        .then(this,
              [self, path](qint64 durationMs) -> QFuture<AudioLibraryRow> {
                  // Without the dialog the chain fails here, so no entry is added.
                  if (!self) return QtFuture::makeExceptionalFuture<AudioLibraryRow>(
                      std::make_exception_ptr(CancelledFailure(QString())));
                  const QString title =
                      AppLocalizations::of(self.data())->recordingWithDuration(formatTimeLabel(durationMs, false));
                  return self->services_.addEntry(durationMs, path, title);
              })
        .unwrap()
        .then(this,
              [self](QFuture<AudioLibraryRow> added) {
                  if (!self) return;
                  try {
                      self->result_ = added.result();
                  } catch (...) {
                      // The take stays on disk; cancel removes it.
                      self->showError(describeCurrentError());
                      // The path is kept, so the user can cancel, or record again, which deletes
                      // this take once the new one has started.
                      self->setBusy(false);
                      return;
                  }
                  self->busy_ = false;
                  // The result must be set before this call, since accepting emits finished and
                  // ask() reads the entry there.
                  self->accept();
              });
}

QFuture<void> MicRecorderDialog::cancelRecording() {
    if (closing_ || busy_) return ready();
    // Never cleared again: from here on start, stop and a second cancel return at once.
    closing_ = true;
    ticker_.stop();
    setBusy(true);
    const std::optional<QString> path = path_;
    QPointer<MicRecorderDialog> self(this);
    QFuture<void> stopped = recorder_ ? recorder_->discard() : ready();
    return stopped.then(this, [self, path] {
        if (path) QFile::remove(*path);
        if (!self) return;
        self->path_.reset();
        self->result_.reset();
        self->busy_ = false;
        // The base version is named on purpose. The override would call cancelRecording again,
        // which returns early because closing_ is set, and the dialog would stay open.
        self->QDialog::reject();
    });
}

void MicRecorderDialog::reject() {
    // While busy nothing closes the dialog: the take is starting or being stored.
    cancelRecording();
}

// Changes of the flag go through here so the buttons follow; the two places that assign it
// directly are about to close the dialog.
void MicRecorderDialog::setBusy(bool busy) {
    busy_ = busy;
    refresh();
}

void MicRecorderDialog::showError(const std::optional<QString>& text) {
    error_ = text;
    errorLabel_->setText(text.value_or(QString()));
    errorLabel_->setVisible(text.has_value());
}

// Works before a recorder exists, showing time 0 and the record button. While a take is starting,
// for example, recording is false and busy is true: the record button stays visible but disabled,
// and the progress bar runs.
void MicRecorderDialog::refresh() {
    const bool recording = isRecording();
    icon_->setPixmap(shellIcon(recording ? QStringLiteral("mic") : QStringLiteral("mic_none"),
                               recording ? theme::error : theme::secondaryText, recording)
                         .pixmap(56, 56));
    time_->setText(formatTimeLabel(recorder_ ? recorder_->elapsed() : 0));
    progress_->setVisible(busy_);
    record_->setVisible(!recording);
    stop_->setVisible(recording);
    // Enter presses the button shown: record, then stop.
    record_->setDefault(!recording);
    stop_->setDefault(recording);
    record_->setEnabled(!busy_);
    stop_->setEnabled(!busy_);
    cancel_->setEnabled(!busy_);
}

void MicRecorderDialog::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->recordVoice());
    hint_->setText(l10n->micRecorderHint());
    cancel_->setText(l10n->cancel());
    record_->setText(l10n->startRecording());
    stop_->setText(buttonText(l10n->stopAndAdd()));
}

void MicRecorderDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

}  // namespace cutloom
