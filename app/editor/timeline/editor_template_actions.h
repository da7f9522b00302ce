#pragma once
// The editor's two template commands: saving the reel's look as a template (a name prompt, then
// the repository stores the capture) and applying one (the saved templates are loaded, the apply
// dialog shows them with the built-ins, and the chosen one is laid onto the document in one commit).
// Both confirm with a notice and show failures as error notices; each checks after every wait that
// the screen is still shown. UI thread only.

#include <QFuture>
#include <QString>
#include <QWidget>

#include <functional>

namespace cutloom {

class EditorScreenState;
class ProviderContainer;

using TemplateNotice = std::function<void(const QString& text, bool error)>;

QFuture<void> saveReelAsTemplate(EditorScreenState* state, QWidget* page, ProviderContainer& container,
                                 const TemplateNotice& notice);
QFuture<void> applyTemplateToReel(EditorScreenState* state, QWidget* page, ProviderContainer& container,
                                  const TemplateNotice& notice);
// Gives the state both commands.
void registerTemplateActions(EditorScreenState* state, QWidget* page, ProviderContainer& container,
                             TemplateNotice notice);

}  // namespace cutloom
