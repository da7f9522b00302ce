/*
 * Feeds a dropdown with the interface languages as pairs of code and shown name, and passes the
 * code of a chosen entry to the owner's callback as a string. Codes go through
 * normalizeUiLanguageCode both at construction and in setLanguage, so the dropdown's current value
 * is compared with a code in the same form.
 */
#include "app/ui/language_picker_button.h"

#include "app/l10n/ui_languages.h"
#include "app/ui/shared_controls.h"

#include <QMenu>

namespace cutloom {

namespace {
QList<std::pair<QVariant, QString>> languageEntries() {
    QList<std::pair<QVariant, QString>> entries;
    for (const auto& [code, name] : uiLanguageOptions()) {
        entries.append({QVariant(code), name});
    }
    return entries;
}
}  // namespace

LanguagePickerButton::LanguagePickerButton(const QString& code, std::function<void(const QString&)> onChanged, QWidget* parent)
    : ChoiceDropdown(shellIcon(QStringLiteral("language")), QString(), languageEntries(), QVariant(normalizeUiLanguageCode(code)),
                     [onChanged = std::move(onChanged)](const QVariant& value) {
                         // Calling an empty std::function throws, so an owner may pass none.
                         if (onChanged) {
                             onChanged(value.toString());
                         }
                     },
                     parent) {
    setObjectName(QStringLiteral("languagePicker"));
    // Rounded corners need a see-through menu window; the frame is drawn by the style sheet.
    menu()->setWindowFlag(Qt::FramelessWindowHint);
    menu()->setWindowFlag(Qt::NoDropShadowWindowHint);
    menu()->setAttribute(Qt::WA_TranslucentBackground);
    menu()->setStyleSheet(QStringLiteral("QMenu { border-radius: 8px; }"));
}

void LanguagePickerButton::setLanguage(const QString& code) {
    const QString normalised = normalizeUiLanguageCode(code);
    // Setting the language already shown leaves the entries as they are.
    if (normalised != language()) {
        setEntries(languageEntries(), QVariant(normalised));
    }
}

}  // namespace cutloom
