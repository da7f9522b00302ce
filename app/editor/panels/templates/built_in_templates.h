#pragma once
// The five built-in edit templates ("podcast", "energik", "edukasi", "sinematik", "minimal"), built
// in code with the catalogue's names and descriptions; their text styles are caption presets with
// only the size changed. Pure; any thread.

#include "app/editor/panels/templates/edit_template.h"

#include <vector>

namespace cutloom {

class AppLocalizations;

// The track of the built-ins' text clips ("tpl-text", kind text, the catalogue's name).
TimelineTrack builtInTextTrack(const AppLocalizations& l10n);
std::vector<EditTemplate> builtInTemplates(const AppLocalizations& l10n);

}  // namespace cutloom
