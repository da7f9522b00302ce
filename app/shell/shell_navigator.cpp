/*
 * Puts notices on the widget in view and passes route changes to the root's router. The root is
 * held weakly, so once it is destroyed notices and moves do nothing and the location reads as an
 * empty string.
 */
#include "app/shell/shell_navigator.h"

#include "app/shell/app_shell.h"
#include "app/shell/navigation_sidebar.h"
#include "app/shell/root_app.h"
#include "app/ui/dialogs.h"

namespace cutloom {

ShellNavigator::ShellNavigator(RootApp* root) : root_(root) {}

void ShellNavigator::showNotice(const QString& text, bool error) {
    if (!root_) {
        return;
    }
    QWidget* context = root_;
    // A shell that exists but is hidden is passed over in favour of the stage.
    if (AppShell* shell = root_->shell(); shell != nullptr && shell->isVisible()) {
        context = shell->sidebar()->page() != nullptr ? shell->sidebar()->page() : shell->sidebar();
    } else if (QWidget* stage = root_->stageScreen()) {
        context = stage;
    }
    if (SnackHost::find(context) == nullptr) {
        // A page without a notice area of its own (a start-up stage): the root gets one.
        new SnackHost(root_);
    }
    showSnack(context, text, error);
}

void ShellNavigator::go(const QString& location) {
    if (root_) {
        root_->router()->go(location);
    }
}

QString ShellNavigator::location() const { return root_ ? root_->router()->location() : QString(); }

}  // namespace cutloom
