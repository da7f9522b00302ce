/*
 * Builds the window-modal dialogs and the floating notices, and ties asynchronous actions to them.
 * Both dialogs start from makeDialog, add their own fields and buttons, and answer through a
 * shared QPromise that the dialog's finished signal completes, so the calling code gets its future
 * while the dialog is still open. The action runners catch a failure whether it is thrown at once
 * or carried by the future, and send its text through showSnack to the nearest SnackHost above the
 * context.
 */
#include "app/ui/dialogs.h"

#include "app/l10n/localizations.h"
#include "app/core/app_failure.h"
#include "app/core/logging.h"
#include "app/ui/plain_text.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace cutloom {

namespace {
// Returns the frame both dialogs share, with `body` and `actions` set to empty layouts inside it
// for the caller to fill. Both already belong to the dialog, so widgets created without a parent
// become its children when they are added.
QDialog* makeDialog(QWidget* context, const QString& title, QVBoxLayout*& body, QHBoxLayout*& actions) {
    auto* dialog = new QDialog(context != nullptr ? context->window() : nullptr);
    // The dialog deletes itself once closed, so nobody holds on to it after the answer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // A window takes the application's reading direction, not its parent's: follow the page.
    if (context != nullptr) dialog->setLayoutDirection(context->layoutDirection());
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    auto* heading = plainLabel(title);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    heading->setProperty("role", QStringLiteral("subtitle"));
    column->addWidget(heading);
    body = new QVBoxLayout();
    column->addLayout(body);
    actions = new QHBoxLayout();
    // The stretch comes first and pushes the buttons added later to the end of the row.
    actions->addStretch(1);
    column->addLayout(actions);
    return dialog;
}
}  // namespace

QFuture<bool> showConfirmDialog(QWidget* context, const QString& title, const QString& message,
                                const QString& confirmLabel, bool destructive) {
    const auto l10n = AppLocalizations::of(context);
    QVBoxLayout* body = nullptr;
    QHBoxLayout* actions = nullptr;
    QDialog* dialog = makeDialog(context, title, body, actions);
    auto* text = plainLabel(message);
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("dialogMessage"));
    text->setMinimumWidth(380);
    body->addWidget(text);
    auto* cancel = new QPushButton(l10n->cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("flat", true);
    auto* confirm = new QPushButton(buttonText(confirmLabel));
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setProperty("role", destructive ? QStringLiteral("destructive") : QStringLiteral("filled"));
    // A question whose yes destroys or overwrites something answers Enter with no: the user has to
    // choose the destructive button on purpose.
    (destructive ? cancel : confirm)->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    if (destructive) {
        // Focus goes to Cancel as well, so Space also answers no.
        cancel->setFocus();
    }

    // Shared because QPromise can only be moved while a slot's lambda is copied. After this
    // function returns, the connection holds the promise; if the dialog is destroyed without
    // finishing, the promise goes with it and the future ends cancelled.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [promise](int result) {
        if (promise->future().isFinished()) return;  // the first end counts
        // Escape and the window's close button reject the dialog, so they answer false just as
        // Cancel does.
        promise->addResult(result == QDialog::Accepted);
        promise->finish();
    });
    // open() returns at once, unlike exec(), so the future is handed out before there is an
    // answer.
    dialog->open();
    return promise->future();
}

// The answer is set aside by the confirm button and delivered by the finished signal, so
// cancelling and closing need no code of their own. Without `check`, confirming an empty field
// answers with an empty text, which differs from the missing value of a cancelled prompt.
QFuture<std::optional<QString>> showTextPrompt(QWidget* context, const QString& title, const QString& label,
                                               const QString& initialText, const std::optional<QString>& confirmLabel,
                                               TextPromptCheck check) {
    const auto l10n = AppLocalizations::of(context);
    QVBoxLayout* body = nullptr;
    QHBoxLayout* actions = nullptr;
    QDialog* dialog = makeDialog(context, title, body, actions);
    if (!label.isEmpty()) {
        auto* caption = plainLabel(label);
        caption->setProperty("role", QStringLiteral("secondary"));
        body->addWidget(caption);
    }
    auto* field = new QLineEdit(initialText);
    field->setObjectName(QStringLiteral("promptField"));
    field->setFixedWidth(420);
    field->setPlaceholderText(label);
    body->addWidget(field);
    auto* refusal = new QLabel();
    refusal->setObjectName(QStringLiteral("promptRefusal"));
    refusal->setTextFormat(Qt::PlainText);
    refusal->setWordWrap(true);
    refusal->setFixedWidth(420);
    theme::setTextColour(refusal, theme::error);
    refusal->hide();
    body->addWidget(refusal);
    auto* cancel = new QPushButton(l10n->cancel());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setProperty("flat", true);
    auto* confirm = new QPushButton(buttonText(confirmLabel.value_or(l10n->save())));
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setProperty("role", QStringLiteral("filled"));
    // The default button: Enter in the field confirms through it, exactly once. (Answering the
    // field's returnPressed as well would confirm twice, and with another default button Enter
    // would also press that one.)
    confirm->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(confirm);

    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    // Stays without a value until a text is accepted; whatever it holds when the dialog finishes
    // is the answer.
    auto answer = std::make_shared<std::optional<QString>>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [dialog, field, answer, refusal, check] {
        // The check sees the same trimmed text that is returned: "  Clip 1 " is checked and
        // answered as "Clip 1".
        const QString text = field->text().trimmed();
        if (check) {
            const QString reason = check(text);
            if (!reason.isEmpty()) {
                // Refused: the text stays as typed, the reason says what to change.
                refusal->setText(reason);
                refusal->show();
                dialog->adjustSize();  // room for the reason's lines
                field->setFocus();
                return;
            }
        }
        *answer = text;
        dialog->accept();
    });
    QObject::connect(field, &QLineEdit::textChanged, dialog, [dialog, refusal, check](const QString& text) {
        // Typing is checked only while a reason is on show, so nobody is told off before the first
        // confirm. Once the text fits, the reason goes and the next check waits for the next
        // confirm.
        if (!refusal->isVisible() || !check) return;
        const QString reason = check(text.trimmed());
        refusal->setText(reason);
        refusal->setVisible(!reason.isEmpty());
        dialog->adjustSize();
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [promise, answer](int) {
        if (promise->future().isFinished()) return;  // the first end counts
        promise->addResult(*answer);
        promise->finish();
    });
    dialog->open();
    field->setFocus();
    return promise->future();
}

// The host is a direct child of the widget it covers and carries a fixed object name; find()
// relies on both.
SnackHost::SnackHost(QWidget* covered) : QObject(covered), covered_(covered), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("SnackHost"));
    timer_->setSingleShot(true);
    timer_->setInterval(4000);
    connect(timer_, &QTimer::timeout, this, [this] {
        // The pointer is guarded: it turns null by itself when the label is deleted, here or
        // together with the covered widget.
        if (current_) {
            current_->deleteLater();
        }
    });
    covered->installEventFilter(this);
}

void SnackHost::show(const QString& text, bool error) {
    if (current_) {
        // Deleted at once rather than later, so the old and the new notice are never on screen
        // together.
        delete current_.data();
    }
    auto* label = plainLabel(text, covered_);
    label->setObjectName(QStringLiteral("snack"));
    label->setProperty("error", error);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; border-radius: 8px; padding: 12px 18px; }")
                             .arg(error ? theme::error.name() : theme::surfaceHigh.name()));
    label->setMaximumWidth(560);
    // Set before place(), which works on the current notice and does nothing without one.
    current_ = label;
    place();
    label->show();
    label->raise();
    // Starting a running timer begins its interval again, so a notice that replaces one after 3
    // seconds still gets its full 4.
    timer_->start();
}

void SnackHost::place() {
    if (!current_) {
        return;
    }
    // Centres the notice 24 px above the bottom edge, at most 560 by 400. On a widget of 1000 by
    // 700, a notice of 300 by 44 lands at x 350, y 632.
    current_->adjustSize();
    const QSize size = current_->sizeHint().boundedTo(QSize(560, 400));
    current_->setGeometry((covered_->width() - size.width()) / 2, covered_->height() - size.height() - 24, size.width(),
                          size.height());
}

bool SnackHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == covered_ && event->type() == QEvent::Resize) {
        // The position is worked out from the covered widget's size, so it has to be redone when
        // that changes.
        place();
    }
    return false;
}

SnackHost* SnackHost::find(QWidget* context) {
    // Walks from the context up through its parents, so the innermost host wins.
    for (QWidget* w = context; w != nullptr; w = w->parentWidget()) {
        if (auto* host = w->findChild<SnackHost*>(QStringLiteral("SnackHost"), Qt::FindDirectChildrenOnly)) {
            return host;
        }
    }
    return nullptr;
}

void showSnack(QWidget* context, const QString& text, bool error) {
    // With no host above the context, or a null context, the notice is dropped silently.
    if (SnackHost* host = SnackHost::find(context)) {
        host->show(text, error);
    }
}

namespace {
// True when `running` completed; its failure goes to `report` (inside the catch, so the report can
// read the current exception). An action whose work was abandoned (its promise dropped, say when
// its dialog went away) answers false without a notice.
template <class Report>
QFuture<bool> finishedOrReported(QFuture<void> running, Report report) {
    // The application object as context makes the continuation run in its thread, where the report
    // may touch widgets.
    return running.then(QCoreApplication::instance(), [report](QFuture<void> done) {
        try {
            // Rethrows the exception stored in the future, which brings a late failure into the
            // catch below.
            done.waitForFinished();
        } catch (...) {
            return report();
        }
        return !done.isCanceled();
    }).onCanceled(QCoreApplication::instance(), [] { return false; });
}
}  // namespace

QFuture<bool> runWithErrorNotice(QWidget* context, const std::function<QFuture<void>()>& action) {
    // The context may be deleted while the action runs; the guard then turns null and the notice
    // is skipped.
    QPointer<QWidget> guard(context);
    const auto report = [guard] {
        const QString text = describeCurrentError();
        if (guard) {
            showSnack(guard, text, true);
        }
        return false;
    };
    QFuture<void> running;
    try {
        running = action();
    } catch (...) {
        // The action threw before it returned a future. The report runs inside the catch, while
        // the exception is still current, and its false is wrapped as a finished future.
        return QtFuture::makeReadyFuture(report());
    }
    return finishedOrReported(running, report);
}

QFuture<bool> runLoggingErrors(QWidget* context, const std::function<QFuture<void>()>& action) {
    QPointer<QWidget> guard(context);
    // Taken before the action starts: a late failure surfaces in a continuation, where the stack
    // no longer shows who started it.
    const QString startedAt = currentStackTrace();
    const auto report = [guard, startedAt] {
        const std::exception_ptr error = std::current_exception();
        // Logged before the guard is looked at, so the failure is recorded even when the context
        // is gone.
        logUncaughtError(error, startedAt);
        if (guard) {
            showSnack(guard, describeError(error), true);
        }
        return false;
    };
    QFuture<void> running;
    try {
        running = action();
    } catch (...) {
        return QtFuture::makeReadyFuture(report());
    }
    return finishedOrReported(running, report);
}

}  // namespace cutloom
