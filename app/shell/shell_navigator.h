#pragma once
// The shell's side of AppNavigator: notices land in the snack area of the page shown (the shell's
// page area, else the start-up stage, else the root), moves go through the root's router.

#include "app/ui/app_navigator.h"

#include <QPointer>

namespace cutloom {

class RootApp;

class ShellNavigator : public AppNavigator {
public:
    explicit ShellNavigator(RootApp* root);
    void showNotice(const QString& text, bool error = false) override;
    void go(const QString& location) override;
    QString location() const override;

private:
    QPointer<RootApp> root_;
};

}  // namespace cutloom
