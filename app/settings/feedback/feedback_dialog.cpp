/*
 * Builds a window-modal feedback form around a FeedbackDialogState, which holds the category, the
 * diagnostics choice, the busy flag and the error. Choices made in the form go to that object, and
 * its `changed` signal makes showState() bring the widgets in line. Subject and message stay in
 * their fields until submit() has checked them and passes them on. When the state reports `sent`,
 * the dialog closes and a thank-you appears over the widget it was opened from. Whatever alters
 * the form's texts or visible lines must be followed by fitFormHeight().
 */
#include "app/settings/feedback/feedback_dialog.h"

#include "app/l10n/localizations.h"
#include "app/ui/dialog_buttons.h"
#include "app/ui/dialogs.h"
#include "app/ui/material_icons.h"
#include "app/ui/plain_text.h"
#include "app/ui/theme.h"
#include "app/ui/wrapping_check_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace cutloom {

namespace {
// The form is fixed to this width and fitFormHeight() measures the wrapped text at it, so both
// must go on using the same value.
constexpr int kFormWidth = 520;

// The title's badge: the speech-bubbles icon in white on the brand gradient.
class FeedbackBadge : public QWidget {
public:
    explicit FeedbackBadge(QWidget* parent) : QWidget(parent) { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::accentGradient(QRectF(rect())));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        // Centred in the badge: 8 + 20 + 8 = 36.
        materialIcon(u"forum", Qt::white).paint(&p, QRect(8, 8, 20, 20));
    }
};

// The busy send button's 16 × 16 ring (stroke 2), a quarter turn further at each step.
QIcon progressRing(int step) {
    QPixmap pixmap(32, 32);
    // At ratio 2 the 32 device pixels are 16 logical ones, and the painter below works in logical
    // units.
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt gives arc angles in sixteenths of a degree, counted anticlockwise, so the minus turns the
    // ring clockwise. It moves 30 degrees a step: step 3 starts at -90 degrees and twelve steps
    // make a full turn. The arc spans 270 degrees and leaves a quarter open.
    p.drawArc(QRectF(1.5, 1.5, 13, 13), -step * 30 * 16, 270 * 16);
    return QIcon(pixmap);
}

QLabel* fieldLabel(QWidget* parent) {
    auto* label = plainLabel(parent);
    theme::setTextStyle(label, 13, 600, Qt::white);
    return label;
}

QLabel* requiredLine(QWidget* parent) {
    auto* label = plainLabel(parent);
    theme::setTextStyle(label, 12, 400, theme::error);
    // Hidden explicitly, so that it stays hidden when the dialog is shown, until submit() finds
    // the field blank.
    label->hide();
    return label;
}

QLabel* counterLabel(QWidget* parent) {
    auto* label = plainLabel(parent);
    theme::setTextStyle(label, 12, 400, theme::secondaryText);
    return label;
}
}  // namespace

FeedbackDialog::FeedbackDialog(ProviderContainer& container, FeedbackCategory initial, QWidget* context)
    : QDialog(context != nullptr ? context->window() : nullptr),
      context_(context),
      state_(new FeedbackDialogState(container, initial, this)) {
    setObjectName(QStringLiteral("FeedbackDialog"));
    // Qt deletes the dialog once it is closed, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    // A window does not inherit the layout direction of its parent, so it is copied from the
    // opener.
    if (context != nullptr) setLayoutDirection(context->layoutDirection());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(16);
    auto* head = new QHBoxLayout();
    head->setSpacing(12);
    head->addWidget(new FeedbackBadge(this));
    title_ = plainLabel(this);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setProperty("role", QStringLiteral("subtitle"));
    head->addWidget(title_, 1);
    column->addLayout(head);

    auto* scroll = scroll_ = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes through the form's own fields, which the view scrolls to.
    scroll->setFocusPolicy(Qt::NoFocus);
    // Created without a parent; the scroll area takes ownership in setWidget() below.
    auto* form = new QWidget();
    form->setFixedWidth(kFormWidth);
    auto* body = new QVBoxLayout(form);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    intro_ = plainLabel(form);
    intro_->setWordWrap(true);
    theme::setTextColour(intro_, theme::secondaryText);
    body->addWidget(intro_);
    body->addSpacing(18);

    categoryLabel_ = fieldLabel(form);
    body->addWidget(categoryLabel_);
    body->addSpacing(6);
    category_ = new QComboBox(form);
    category_->setObjectName(QStringLiteral("feedbackCategory"));
    category_->setIconSize(QSize(18, 18));
    // The entries get their icon and value here and their text in retranslate(), which finds the
    // label through the stored value.
    for (FeedbackCategory c : enumValues<FeedbackCategory>()) {
        category_->addItem(materialIcon(feedbackCategoryIcon(c), Qt::white), QString(), int(c));
    }
    // Uses the category's number as the list index, as showState() does too. This holds as long as
    // the values count up from 0 in the order enumValues() gives them.
    category_->setCurrentIndex(int(initial));
    categoryLabel_->setBuddy(category_);
    body->addWidget(category_);
    body->addSpacing(14);

    subjectLabel_ = fieldLabel(form);
    body->addWidget(subjectLabel_);
    body->addSpacing(6);
    subject_ = new QLineEdit(form);
    subject_->setObjectName(QStringLiteral("feedbackSubject"));
    subject_->setMaxLength(FeedbackDialogState::kSubjectMaxLength);
    subjectLabel_->setBuddy(subject_);
    body->addWidget(subject_);
    auto* subjectFoot = new QHBoxLayout();
    subjectRequired_ = requiredLine(form);
    subjectCounter_ = counterLabel(form);
    subjectFoot->addWidget(subjectRequired_, 1);
    subjectFoot->addStretch(0);
    subjectFoot->addWidget(subjectCounter_);
    body->addLayout(subjectFoot);
    body->addSpacing(6);

    messageLabel_ = fieldLabel(form);
    body->addWidget(messageLabel_);
    body->addSpacing(6);
    message_ = new QPlainTextEdit(form);
    message_->setObjectName(QStringLiteral("feedbackMessage"));
    message_->setTabChangesFocus(true);
    const int line = message_->fontMetrics().lineSpacing();
    // Between five and ten text lines high, plus 16 pixels around them: a line spacing of 17 gives
    // 101 to 186 pixels.
    message_->setMinimumHeight(5 * line + 16);
    message_->setMaximumHeight(10 * line + 16);
    messageLabel_->setBuddy(message_);
    body->addWidget(message_);
    auto* messageFoot = new QHBoxLayout();
    messageRequired_ = requiredLine(form);
    messageCounter_ = counterLabel(form);
    messageFoot->addWidget(messageRequired_, 1);
    messageFoot->addWidget(messageCounter_);
    body->addLayout(messageFoot);
    body->addSpacing(6);

    // Its label lists what the report holds; in wordier languages it takes two lines.
    diagnostics_ = new WrappingCheckBox(form);
    diagnostics_->setObjectName(QStringLiteral("feedbackDiagnostics"));
    body->addWidget(diagnostics_);
    // What the report holds (home path, file names, the log's last lines) is seen before it goes:
    // the very text the send carries, read-only, a few lines high and scrolling.
    report_ = new QPlainTextEdit(form);
    report_->setObjectName(QStringLiteral("feedbackDiagnosticsReport"));
    report_->setReadOnly(true);
    report_->setLineWrapMode(QPlainTextEdit::NoWrap);
    report_->setTabChangesFocus(true);
    {
        QFont mono(QStringLiteral("monospace"));
        mono.setStyleHint(QFont::Monospace);
        // One point smaller than the dialog's font but at least 7: 10 becomes 9, and 7.5 becomes
        // 7. A font sized in pixels reports -1 here and so gets 7 as well.
        mono.setPointSizeF(std::max(7.0, font().pointSizeF() - 1));
        report_->setFont(mono);
        const int reportLine = QFontMetrics(mono).lineSpacing();
        report_->setFixedHeight(4 * reportLine + 14);
    }
    // Paths and log lines read left to right in right-to-left languages too.
    report_->setLayoutDirection(Qt::LeftToRight);
    report_->hide();
    body->addWidget(report_);
    body->addSpacing(6);
    // The service's or the network's words: shown as they are, never as markup.
    error_ = plainLabel(form);
    error_->setObjectName(QStringLiteral("feedbackError"));
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    theme::setTextColour(error_, theme::error);
    error_->hide();
    body->addWidget(error_);
    body->addStretch(1);
    scroll->setWidget(form);
    form_ = form;
    // The scroll bar, when it shows, takes no form width.
    const int bar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
    scroll->setMinimumWidth(kFormWidth + bar + 4);
    column->addWidget(scroll, 1);

    const DialogButtons buttons = addDialogButtons(this, column, "sendButton");
    cancel_ = buttons.cancel;
    send_ = buttons.confirm;
    send_->setIconSize(QSize(18, 18));
    // Push buttons in a QDialog are auto-default, and Enter in the subject field would otherwise
    // press this one.
    send_->setAutoDefault(false);

    spinner_ = new QTimer(this);
    // Twelve steps of 80 ms turn the ring once in just under a second.
    spinner_->setInterval(80);
    connect(spinner_, &QTimer::timeout, this, [this] {
        spinnerStep_ = (spinnerStep_ + 1) % 12;
        send_->setIcon(progressRing(spinnerStep_));
    });

    connect(send_, &QPushButton::clicked, this, &FeedbackDialog::submit);
    // `activated` fires for the user's choices and not for setCurrentIndex(), so showState() can
    // set the index without calling back into the state.
    connect(category_, &QComboBox::activated, this, [this](int index) {
        state_->selectCategory(FeedbackCategory(category_->itemData(index).toInt()));
    });
    connect(diagnostics_, &QCheckBox::toggled, state_, &FeedbackDialogState::setIncludeDiagnostics);
    connect(subject_, &QLineEdit::textChanged, this, [this] {
        updateCounters();
        // Before the first attempt to send, an empty field is no error. Afterwards the line
        // follows the typing.
        if (validated_) subjectRequired_->setVisible(subject_->text().trimmed().isEmpty());
    });
    connect(message_, &QPlainTextEdit::textChanged, this, [this] {
        // Cut first, then count, so that the counter does not show a length above the limit.
        keepMessageWithinLimit();
        updateCounters();
        if (validated_) messageRequired_->setVisible(message_->toPlainText().trimmed().isEmpty());
    });
    connect(state_, &FeedbackDialogState::changed, this, &FeedbackDialog::showState);
    connect(state_, &FeedbackDialogState::sent, this, [this] {
        // The text and the opener are fetched before accept(), because closing leads to the
        // dialog's deletion. The opener may itself be gone by then, hence the guarded pointer.
        const QString thanks = AppLocalizations::of(this)->feedbackSentThanks();
        QPointer<QWidget> context = context_;
        accept();
        if (context) showSnack(context, thanks);
    });

    // The texts go in first, because the heights measured from here on depend on them.
    retranslate();
    showState();
    updateCounters();
    subject_->setFocus();
}

void FeedbackDialog::submit() {
    // Set before the checks, so that from this attempt on the text handlers keep the required
    // lines up to date.
    validated_ = true;
    const bool subjectBlank = subject_->text().trimmed().isEmpty();
    const bool messageBlank = message_->toPlainText().trimmed().isEmpty();
    subjectRequired_->setVisible(subjectBlank);
    messageRequired_->setVisible(messageBlank);
    if (subjectBlank || messageBlank) {
        (subjectBlank ? static_cast<QWidget*>(subject_) : message_)->setFocus();
        return;
    }
    // The texts are passed as typed; trimming served the blank check alone.
    state_->submit(subject_->text(), message_->toPlainText());
}

// QPlainTextEdit has no maximum length of its own, unlike the subject's line edit, so the limit is
// enforced after each change.
void FeedbackDialog::keepMessageWithinLimit() {
    const QString text = message_->toPlainText();
    if (text.size() <= FeedbackDialogState::kMessageMaxLength) return;
    // What was typed or pasted past the limit is dropped where it went in.
    QTextCursor cursor = message_->textCursor();
    // New text ends at the cursor, so the excess is taken from just before it. With 12 characters
    // too many and the cursor at 40, characters 28 to 40 go and the text on both sides stays.
    const int excess = int(text.size()) - FeedbackDialogState::kMessageMaxLength;
    const int end = cursor.position();
    const int start = std::max(0, end - excess);
    // The edits below would emit textChanged and enter this method again.
    QSignalBlocker block(message_);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // Still too long when the cursor stood nearer to the start than the excess: at position 5 with
    // 12 too many, 5 are removed and 7 remain. The end of the text is then cut off instead.
    if (message_->toPlainText().size() > FeedbackDialogState::kMessageMaxLength) {
        message_->setPlainText(message_->toPlainText().left(FeedbackDialogState::kMessageMaxLength));
        message_->moveCursor(QTextCursor::End);
    } else {
        message_->setTextCursor(cursor);
    }
}

void FeedbackDialog::updateCounters() {
    subjectCounter_->setText(QStringLiteral("%1/%2").arg(subject_->text().size()).arg(FeedbackDialogState::kSubjectMaxLength));
    // size() counts UTF-16 units, as the limit check does, so one emoji can count as two.
    messageCounter_->setText(
        QStringLiteral("%1/%2").arg(message_->toPlainText().size()).arg(FeedbackDialogState::kMessageMaxLength));
}

// Can be called at any time and repeatedly: it compares before changing the category, the report
// and the visible lines, so an unchanged state disturbs nothing there.
void FeedbackDialog::showState() {
    const bool busy = state_->busy();
    if (category_->currentIndex() != int(state_->category())) {
        category_->setCurrentIndex(int(state_->category()));
    }
    {
        // Without the block, writing the state's value into the box would send it straight back to
        // the state.
        QSignalBlocker block(diagnostics_);
        diagnostics_->setChecked(state_->includeDiagnostics());
    }
    const std::optional<QString> report = state_->diagnosticsReport();
    // Setting the text again would lose the reader's scroll position and selection, so equal text
    // is left alone.
    if (report_->toPlainText() != report.value_or(QString())) report_->setPlainText(report.value_or(QString()));
    // isVisibleTo() tells whether the report would show inside the dialog. isVisible() would be
    // false for everything until the dialog itself is open.
    if (report_->isVisibleTo(this) != state_->includeDiagnostics()) {
        report_->setVisible(state_->includeDiagnostics());
        fitFormHeight();
    }
    // Send loses the keyboard while it is disabled; it gets it back when the sending ends (a retry
    // is then one key away).
    if (busy && send_->hasFocus()) sendHadFocus_ = true;
    cancel_->setEnabled(!busy);
    send_->setEnabled(!busy);
    // Comes after the button is enabled again, since a disabled widget cannot take the focus.
    if (!busy && sendHadFocus_) {
        sendHadFocus_ = false;
        send_->setFocus(Qt::OtherFocusReason);
    }
    if (busy) {
        // Drawn at once; the timer's first step comes 80 ms later.
        send_->setIcon(progressRing(spinnerStep_));
        spinner_->start();
    } else {
        spinner_->stop();
        send_->setIcon(materialIcon(u"send", Qt::white));
    }
    const std::optional<QString> error = state_->errorText(*AppLocalizations::of(this));
    error_->setText(error.value_or(QString()));
    if (error_->isVisibleTo(this) != error.has_value()) {
        error_->setVisible(error.has_value());
        // The line is part of the form: the dialog grows to show it when the screen allows.
        fitFormHeight();
    }
    if (error) {
        // Below the box, maybe out of view: brought into view once laid out.
        QTimer::singleShot(0, this, [this] { scroll_->ensureWidgetVisible(error_, 0, 8); });
    }
}

void FeedbackDialog::fitFormHeight() {
    // Measured with the texts in place and at the form's own width (the wrapped lines' height):
    // the whole form fits when the screen allows.
    QLayout* layout = form_->layout();
    // The wrapped labels grow taller as they get narrower, so the height is asked for at the real
    // width. The plain size hint serves a layout without that dependency.
    const int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(kFormWidth) : form_->sizeHint().height();
    // A form of 400 pixels gets a minimum of 404 and shows whole. One of 700 is held at 560 and
    // scrolls.
    scroll_->setMinimumHeight(std::min(height + 4, 560));
}

// Replaces labels, hints and item texts but leaves what the user typed or chose, so it can run
// while the form is being filled in.
void FeedbackDialog::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->sendFeedback());
    title_->setText(l10n->sendFeedback());
    intro_->setText(l10n->tellAboutProblemFeature());
    categoryLabel_->setText(l10n->feedbackType());
    for (int i = 0; i < category_->count(); ++i) {
        category_->setItemText(i, feedbackCategoryLabel(FeedbackCategory(category_->itemData(i).toInt()), *l10n));
    }
    subjectLabel_->setText(l10n->subject());
    subject_->setPlaceholderText(l10n->feedbackSubjectHint());
    messageLabel_->setText(l10n->description());
    message_->setPlaceholderText(l10n->feedbackBodyHint());
    subjectRequired_->setText(l10n->required());
    messageRequired_->setText(l10n->required());
    diagnostics_->setText(l10n->includeDiagnosticInfo());
    report_->setAccessibleName(l10n->includeDiagnosticInfo());
    cancel_->setText(l10n->cancel());
    send_->setText(l10n->send());
    // Another language wraps into a different number of lines.
    fitFormHeight();
}

// The keypad's Enter carries its own modifier, which is masked out so that both keys count.
// Auto-repeat is ignored, so holding the key down does not press again and again.
void FeedbackDialog::keyPressEvent(QKeyEvent* event) {
    // Neither button is the dialog's default (Enter in the subject sends nothing); Enter on the
    // button that has the keyboard presses that one.
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() &&
                       (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    for (QPushButton* button : {send_, cancel_}) {
        if (enter && button->hasFocus() && button->isEnabled()) {
            button->click();
            event->accept();
            // Returns before QDialog sees the key, so that one press has one effect.
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void FeedbackDialog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

// The future finishes when the dialog closes, whether by sending or by cancelling, and does not
// tell which.
QFuture<void> showFeedbackDialog(QWidget* context, ProviderContainer& container, FeedbackCategory category) {
    auto* dialog = new FeedbackDialog(container, category, context);
    // Shared between this function and the handler. If the dialog is destroyed without `finished`,
    // the handler goes with it, and the promise's destructor then ends the future as cancelled.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QObject::connect(dialog, &QDialog::finished, dialog, [promise] {
        if (!promise->future().isFinished()) promise->finish();
    });
    // open() returns at once without a nested event loop, so the caller goes on while the dialog
    // is up.
    dialog->open();
    return promise->future();
}

}  // namespace cutloom
