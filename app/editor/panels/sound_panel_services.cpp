/*
 * Builds the notice for a sound that could not be decoded, joining the described error to the last
 * line of an AppFailure's detail.
 */
#include "app/editor/panels/sound_panel_services.h"

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/l10n/localizations.h"

#include <QStringList>

namespace cutloom {

QString unreadableSoundText(const QString& title, const std::exception& error) {
    QString reason = describeError(error);
    if (const auto* failure = dynamic_cast<const AppFailure*>(&error); failure && failure->detail()) {
        // Trimming before the split drops closing newlines: "a\nb\n" gives "b" as the last line,
        // not an empty one.
        const QStringList lines = failure->detail()->trimmed().split(QLatin1Char('\n'));
        // The program's English line reads left to right in a mirrored page too.
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) {
            reason += QStringLiteral(" (") + leftToRightIsolate(lines.last().trimmed()) + QLatin1Char(')');
        }
    }
    return defaultLocalizations()->angleSoundUnreadable(title, reason);
}

}  // namespace cutloom
