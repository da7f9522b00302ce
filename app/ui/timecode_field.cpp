/*
 * Turns typed text into milliseconds and back for a one-line field. readTimecode answers with
 * either a time or a refusal: parseTimecode throws on a refusal, while TimecodeField::commit shows
 * it under the field and keeps the old value. The field stores the refused text and the reason,
 * from which changeEvent rebuilds the message in a new language.
 */
#include "app/ui/plain_text.h"
#include "app/ui/timecode_field.h"

#include "app/l10n/localizations.h"
#include "app/core/shared_functions.h"
#include "app/ui/theme.h"
#include "app/core/timecode.h"
#include "app/core/app_failure.h"
#include "app/ui/field_text.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace cutloom {

namespace {

// The message of a refused time, quoting the typed text.
QString refusalMessage(const AppLocalizations& l10n, TimecodeRefusal refusal, const QString& text) {
    switch (refusal) {
    case TimecodeRefusal::secondsTooLarge:
        return l10n.secondsMustBeUnder60(text);
    case TimecodeRefusal::minutesTooLarge:
        return l10n.minutesMustBeUnder60(text);
    case TimecodeRefusal::notATime:
        break;
    }
    // notATime leaves the switch and gets this general message.
    return l10n.invalidTimeFormat(text);
}

}  // namespace

qint64 parseTimecode(const QString& text) {
    const auto read = readTimecode(text);
    if (const TimecodeRefusal* refusal = std::get_if<TimecodeRefusal>(&read)) {
        // No widget is at hand to give a language, so the default catalogue is used; the field
        // asks for the one of its own place.
        throw ValidationFailure(refusalMessage(*defaultLocalizations(), *refusal, text.trimmed()));
    }
    return std::get<qint64>(read);
}

TimecodeField::TimecodeField(const QString& label, qint64 valueMs, std::function<void(qint64)> onChanged,
                             QWidget* parent)
    : QWidget(parent), valueMs_(valueMs), onChanged_(std::move(onChanged)), label_(plainLabel(label)),
      field_(new QLineEdit), error_(plainLabel()) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    label_->setProperty("role", QStringLiteral("secondary"));
    column->addWidget(label_);
    field_->setObjectName(QStringLiteral("timecodeText"));
    // Digits of equal width keep the text from jumping while the time changes.
    QFont digits(QStringLiteral("monospace"));
    // The hint steers Qt to a fixed-width font where no family is called "monospace".
    digits.setStyleHint(QFont::TypeWriter);
    digits.setPointSizeF(font().pointSizeF());
    field_->setFont(digits);
    field_->setText(formatTimeLabel(valueMs_));
    column->addWidget(field_);
    error_->setObjectName(QStringLiteral("timecodeError"));
    theme::setTextColour(error_, theme::error);
    error_->setWordWrap(true);
    error_->hide();
    column->addWidget(error_);
    // Enter and the loss of focus both end the editing.
    connect(field_, &QLineEdit::editingFinished, this, &TimecodeField::commit);
}

// Does not call onChanged_. While the field has the focus only the stored value changes, and
// commit() later compares the typed time with that newer value.
void TimecodeField::setValue(qint64 valueMs) {
    valueMs_ = valueMs;
    if (!field_->hasFocus()) {
        setFieldText(field_, formatTimeLabel(valueMs_));
    }
}

void TimecodeField::setLabel(const QString& label) { label_->setText(label); }

// isHidden() reads the label's own flag, so an error is reported even while the window around it
// is not on screen.
QString TimecodeField::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

void TimecodeField::commit() {
    const QString typed = field_->text();
    const auto read = readTimecode(typed);
    if (const TimecodeRefusal* refusal = std::get_if<TimecodeRefusal>(&read)) {
        rejectedText_ = typed.trimmed();
        refusal_ = *refusal;
        error_->setText(refusalMessage(*AppLocalizations::of(this), refusal_, rejectedText_));
        error_->show();
        // The value and the typed text stay as they are, so the user can correct the entry.
        return;
    }
    const qint64 parsed = std::get<qint64>(read);
    rejectedText_.clear();
    error_->clear();
    error_->hide();
    // Enter followed by the loss of focus commits twice; the second time the values are equal and
    // onChanged_ is not called again. The value is stored first, so value() is already new inside
    // the callback.
    if (parsed != valueMs_) {
        valueMs_ = parsed;
        if (onChanged_) {
            onChanged_(parsed);
        }
    }
    // Rewrites the entry in the standard form, also when the time itself did not change.
    setFieldText(field_, formatTimeLabel(parsed));
}

void TimecodeField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && !error_->isHidden()) {
        error_->setText(refusalMessage(*AppLocalizations::of(this), refusal_, rejectedText_));
    }
    QWidget::changeEvent(event);
}

}  // namespace cutloom
