/*
 * A push button whose text, tool tip and style sheet are all worked out in refresh() from the
 * stored label, key letter, optional mark and colour. The setters store their value and then
 * refresh, and so do a language change and showing the button. Clicks go to the callback given at
 * construction.
 */
#include "app/projects/in_out_mark_button.h"

#include "app/core/timecode.h"
#include "app/l10n/localizations.h"

#include <QEvent>

namespace cutloom {

InOutMarkButton::InOutMarkButton(const QString& label, QChar keyLetter, std::optional<qint64> markMs, QColor colour,
                                 std::function<void()> onPress, QWidget* parent)
    : QPushButton(parent), label_(label), keyLetter_(keyLetter), markMs_(markMs), colour_(std::move(colour)),
      onPress_(std::move(onPress)) {
    setObjectName(QStringLiteral("inOutMark"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a button made without a callback ignores its
        // clicks.
        if (onPress_) {
            onPress_();
        }
    });
    refresh();
}

void InOutMarkButton::setMark(std::optional<qint64> markMs) {
    // An equal mark, or none after none, skips building the style sheet again.
    if (markMs == markMs_) {
        return;
    }
    markMs_ = markMs;
    refresh();
}

void InOutMarkButton::setLabel(const QString& label) {
    label_ = label;
    refresh();
}

void InOutMarkButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        refresh();
    }
    QPushButton::changeEvent(event);
}

void InOutMarkButton::showEvent(QShowEvent* event) {
    refresh();
    QPushButton::showEvent(event);
}

void InOutMarkButton::refresh() {
    // Tests whether a mark exists, not its value: a mark at 0 ms still shows its time after the
    // label.
    setText(markMs_ ? label_ + QLatin1Char(' ') + formatTimeLabel(*markMs_) : label_);
    setToolTip(AppLocalizations::of(this)->markCurrentPosition(label_, QString(keyLetter_)));
    // HexArgb keeps the colour's alpha in the style sheet; arg() fills both %1 places, border and
    // text.
    const QString colour = colour_.name(QColor::HexArgb);
    // Outlined: transparent face, a faint border until a mark is set, then the mark's colour.
    setStyleSheet(markMs_ ? QStringLiteral("QPushButton#inOutMark { background: transparent; border: 1px solid %1;"
                                           " color: %1; border-radius: 8px; padding: 6px 12px; }"
                                           "QPushButton#inOutMark:focus { border: 2px solid rgba(255,255,255,230); }")
                                .arg(colour)
                          : QStringLiteral("QPushButton#inOutMark { background: transparent;"
                                           " border: 1px solid rgba(255,255,255,61); color: white;"
                                           " border-radius: 8px; padding: 6px 12px; }"
                                           "QPushButton#inOutMark:focus { border: 2px solid rgba(255,255,255,230); }"));
}

}  // namespace cutloom
