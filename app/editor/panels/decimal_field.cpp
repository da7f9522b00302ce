#include "app/editor/panels/decimal_field.h"

#include "app/ui/plain_text.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <cmath>

namespace cutloom {


std::optional<double> parseDecimalText(const QString& text) {
    QString normal = text.trimmed();
    normal.replace(QLatin1Char(','), QLatin1Char('.'));
    if (normal.isEmpty()) return std::nullopt;
    bool ok = false;
    // The C locale: the same reading whatever the user's locale; no group separators.
    const double value = QLocale::c().toDouble(normal, &ok);
    // "inf", "nan" and overflowing exponents parse, but such a value could never be saved.
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

DecimalField::DecimalField(double value, std::function<void(double)> onChanged, const QString& label,
                           const QString& suffix, QWidget* parent)
    : QWidget(parent), value_(value), onChanged_(std::move(onChanged)), edit_(new QLineEdit(formatRoundedValue(value))) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (!label.isEmpty()) {
        label_ = plainLabel(label + QLatin1Char(' '));
        label_->setTextFormat(Qt::PlainText);
        theme::setTextStyle(label_, 12, 500, theme::secondaryText);
        row->addWidget(label_, 0, Qt::AlignVCenter);
    }
    edit_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    edit_->setFixedWidth(kBoxWidth);
    edit_->setStyleSheet(QStringLiteral("QLineEdit { padding: 3px 6px; border-radius: 6px; font-size: 12px; }"));
    edit_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    edit_->installEventFilter(this);
    row->addWidget(edit_, 0, Qt::AlignVCenter);
    if (!suffix.isEmpty()) {
        suffix_ = plainLabel(suffix);
        suffix_->setTextFormat(Qt::PlainText);
        theme::setTextStyle(suffix_, 12, 500, theme::secondaryText);
        row->addSpacing(3);
        row->addWidget(suffix_, 0, Qt::AlignVCenter);
    }
    setFocusProxy(edit_);
    connect(edit_, &QLineEdit::returnPressed, this, &DecimalField::commit);
}

void DecimalField::setValue(double value) {
    const bool changed = value != value_;
    value_ = value;
    if (changed && !edit_->hasFocus()) edit_->setText(formatRoundedValue(value));
}

void DecimalField::commit() {
    // Only what the user typed since the last reading: Enter followed by leaving the box reads once,
    // and a box the host updated while it had the focus does not send its old text back.
    if (!edit_->isModified()) return;
    edit_->setModified(false);
    const std::optional<double> typed = parseDecimalText(edit_->text());
    if (!typed) {
        edit_->setText(formatRoundedValue(value_));
        return;
    }
    if (*typed == value_ || !onChanged_) return;
    onChanged_(*typed);
}

bool DecimalField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::FocusOut) commit();
    return QWidget::eventFilter(watched, event);
}

}  // namespace cutloom
