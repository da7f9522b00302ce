/*
 * Joins a text prompt and the tag update into one future that tells whether an answer was stored.
 */
#include "app/tools/audio_tag_prompt.h"

#include "app/l10n/localizations.h"
#include "app/ui/dialogs.h"

#include <QCoreApplication>

namespace cutloom {

QFuture<bool> editTags(QWidget* context, const AudioLibraryRepository& repository, const AudioLibraryRow& entry) {
    const auto l10n = AppLocalizations::of(context);
    // Repository and id are copied because the caller's references may be gone by the time the
    // user answers.
    const AudioLibraryRepository repo = repository;
    const QString id = entry.id;
    return showTextPrompt(context, l10n->tagLabel(), QString(), entry.tags)
        .then(QCoreApplication::instance(), [repo, id](const std::optional<QString>& answer) -> QFuture<bool> {
            if (!answer) return QtFuture::makeReadyFuture(false);
            return repo.updateTags(id, *answer).then([](qint64) { return true; });
        })
        .unwrap();
}

}  // namespace cutloom
