/*
 * Holds either a shared function or a fixed text; an empty function counts as none, so in() then
 * returns the text.
 */
#include "app/core/catalogue_text.h"

namespace cutloom {

CatalogueText::CatalogueText(Make make) {
    if (make)
        make_ = std::make_shared<const Make>(std::move(make));
}

CatalogueText CatalogueText::verbatim(QString text) {
    CatalogueText out;
    out.text_ = std::move(text);
    return out;
}

QString CatalogueText::in(const AppLocalizations& l10n) const {
    return make_ ? (*make_)(l10n) : text_;
}

} // namespace cutloom
