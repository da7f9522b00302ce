#pragma once
// Texts that follow the language (CatalogueText, app/core/catalogue_text.h) made from catalogue
// members, failures whose message follows the language, and the notice that the process-wide
// catalogue (defaultLocalizations) changed. Any thread, except the notice (UI thread).
//
//     catalogueText(&AppLocalizations::renderJobTitle, draft.title)   // the title is outside text
//     throw failureIn<ProcessFailure>(catalogueText(&AppLocalizations::programNotFound, name));

#include "app/core/catalogue_text.h"
#include "app/l10n/localizations.h"

#include <QObject>
#include <utility>

namespace cutloom {

// The message `member` with `args` (copied now; text arguments are inserted unchanged), made in the
// language of whichever catalogue reads it.
template <typename... Params, typename... Args>
CatalogueText catalogueText(QString (AppLocalizations::*member)(Params...) const, Args... args) {
    return CatalogueText([member, ... values = std::move(args)](const AppLocalizations& l10n) {
        return (l10n.*member)(values...);
    });
}

// The text in the process-wide catalogue's language now.
inline QString currentText(const CatalogueText& text) { return text.in(*defaultLocalizations()); }

// A failure whose message is `text` in the current language and reads in the language of whoever
// shows it later (AppFailure::messageText). `rest` are the kind's arguments after the message.
template <typename Failure, typename... Rest>
Failure failureIn(CatalogueText text, Rest&&... rest) {
    Failure failure(currentText(text), std::forward<Rest>(rest)...);
    failure.setMessageText(std::move(text));
    return failure;
}

// Emits changed() on the UI thread each time setDefaultLocalizations stores a catalogue of another
// language, after storing it: what shows texts kept as CatalogueText makes them again.
class DefaultLocalizationsNotice : public QObject {
    Q_OBJECT
public:
    static DefaultLocalizationsNotice& instance();

Q_SIGNALS:
    void changed();

private:
    DefaultLocalizationsNotice() = default;
};

}  // namespace cutloom
