#pragma once
// The root view: the application's one dark look, the UI language of the `locale` setting (applied
// to the widget tree and to defaultLocalizations at once), the router, and the start-up gate, which
// shows a first-run stage or, once everything is set up, the app shell with the routed page.

#include "app/shell/app_router.h"
#include "app/shell/startup_gate_rules.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QStackedLayout;

namespace cutloom {

class AppShell;
class LocalizationScope;
class ProviderContainer;
class PowerHold;
class ShellSettings;

class RootApp : public QWidget {
    Q_OBJECT
public:
    RootApp(ProviderContainer& container, QWidget* parent = nullptr);
    ~RootApp() override;

    AppRouter* router() const { return router_; }
    StartupStage stage() const { return stage_; }
    AppShell* shell() const { return shell_; }
    QWidget* stageScreen() const { return stageScreen_; }
    // The tools' readiness the gate watches (the tools subsystem reports it).
    void setToolReadiness(const ToolReadiness& readiness);

Q_SIGNALS:
    void stageChanged(cutloom::StartupStage stage);

private:
    void applyLocale();
    void followPowerHold();
    void updateStage();
    QWidget* buildStageScreen(StartupStage stage);

    ProviderContainer& container_;
    std::shared_ptr<ShellSettings> settings_;
    LocalizationScope* scope_;
    AppRouter* router_;
    QStackedLayout* stack_;
    QPointer<AppShell> shell_;
    QPointer<QWidget> stageScreen_;
    StartupStage stage_ = StartupStage::app;
    bool firstStage_ = true;
    std::optional<ToolReadiness> tools_;
    QString appliedLocale_;
    std::shared_ptr<PowerHold> powerHold_;
};

}  // namespace cutloom
