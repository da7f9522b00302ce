/*
 * Builds location strings by joining the ids in unescaped, so "p1" and "r1" give
 * "/projects/p1/reels/r1/edit", and defines a navigator provider that must be overridden before
 * use.
 */
#include "app/ui/app_navigator.h"

namespace cutloom {

const Provider<AppNavigator> appNavigatorProvider = mustBeOverridden<AppNavigator>(QStringLiteral("appNavigatorProvider"));

QString projectPath(const QString& projectId) { return QStringLiteral("/projects/") + projectId; }

QString reelPath(const QString& projectId, const QString& reelId) {
    return QStringLiteral("/projects/") + projectId + QStringLiteral("/reels/") + reelId;
}

QString reelEditorPath(const QString& projectId, const QString& reelId) {
    return reelPath(projectId, reelId) + QStringLiteral("/edit");
}

}  // namespace cutloom
