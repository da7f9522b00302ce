#pragma once
// What a screen asks of the application around it: show a notice, move to another place. The shell
// implements it and puts it in the container, so screens never reach for the shell itself.

#include "app/core/provider_container.h"

#include <QString>

namespace cutloom {

class AppNavigator {
public:
    virtual ~AppNavigator() = default;
    // A floating notice over the current page (an error notice when `error`), in place of the one shown.
    virtual void showNotice(const QString& text, bool error = false) = 0;
    // Replaces the current location ("/projects/p1/reels/r1"); an unknown one opens "/projects".
    virtual void go(const QString& location) = 0;
    // The current location, path and query.
    virtual QString location() const = 0;
};

// Supplied by the shell; reading it from a container without the shell fails.
extern const Provider<AppNavigator> appNavigatorProvider;

// The locations of the places screens link to.
QString projectPath(const QString& projectId);
QString reelPath(const QString& projectId, const QString& reelId);
QString reelEditorPath(const QString& projectId, const QString& reelId);

}  // namespace cutloom
