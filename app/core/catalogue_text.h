#pragma once
// A text the user reads that is made again in whichever catalogue reads it: a function of the
// catalogue (a message with its parameters bound), or a text from outside (a file name, a video's
// title, a program's own reason) kept exactly as given. What outlives a change of language (a job's
// title, its running words, its outcome, its failure) keeps one of these, not the words of the
// language it happened to be made in.
//
// A plain value: immutable once made, copies share the function, readable from any thread. The
// function must only read what it captured (copies) and the catalogue it is given.

#include <QString>
#include <functional>
#include <memory>

namespace cutloom {

class AppLocalizations;

class CatalogueText {
public:
    using Make = std::function<QString(const AppLocalizations&)>;

    // The empty outside text.
    CatalogueText() = default;
    explicit CatalogueText(Make make);
    // Outside text, shown unchanged in every language.
    static CatalogueText verbatim(QString text);

    // The text in `l10n`'s language.
    QString in(const AppLocalizations& l10n) const;
    // True for a text made from the catalogue; false for outside text.
    bool isMessage() const { return make_ != nullptr; }

private:
    std::shared_ptr<const Make> make_;
    QString text_;
};

}  // namespace cutloom
