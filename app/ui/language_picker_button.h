#pragma once
// The compact choice of the interface language (the intro's header, the settings screen): a
// dropdown without underline whose menu lists the ten languages by their native names, in their
// fixed order. The value is normalised, so an old or unknown code shows Indonesian. Choosing an
// entry calls back with its code; a menu dismissed without a choice calls nothing.

#include "app/ui/choice_dropdown.h"

#include <functional>

namespace cutloom {

class LanguagePickerButton : public ChoiceDropdown {
    Q_OBJECT
public:
    LanguagePickerButton(const QString& code, std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);

    // The owner's current value (normalised as shown).
    void setLanguage(const QString& code);
    QString language() const { return currentValue().toString(); }
};

}  // namespace cutloom
