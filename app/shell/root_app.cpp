#include "app/shell/root_app.h"
#include "app/data/app_settings.h"
#include "app/tools/tool_providers.h"

#include "app/l10n/localizations.h"
#include "app/l10n/toolkit_translations.h"
#include "app/shell/app_shell.h"
#include "app/shell/navigation_sidebar.h"
#include "app/shell/providers.h"
#include "app/shell/shell_navigator.h"
#include "app/data/shell_settings.h"
#include "app/shell/startup_stages.h"
#include "app/ui/button_keys.h"
#include "app/ui/focus_keeper.h"
#include "app/ui/dialogs.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStackedLayout>
#include <QTimer>

namespace cutloom {

RootApp::RootApp(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), container_(container), settings_(container.read(shellSettingsProvider)) {
    setObjectName(QStringLiteral("RootApp"));
    theme::applyDarkTheme(this);
    installReturnKeyActivation();
    installModalDialogFocus();
    installFocusKeeper();
    // The notice area of the start-up stages (the shell's pages have their own).
    new SnackHost(this);
    scope_ = new LocalizationScope(this);
    router_ = new AppRouter(QStringLiteral("/"), this);
    // Screens show notices and move through this, never through the shell itself.
    container_.overrideWith<AppNavigator>(appNavigatorProvider, std::make_shared<ShellNavigator>(this));
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    applyLocale();
    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String("locale")) {
            applyLocale();
        } else if (key == QLatin1String("onboarding_done") || key == QLatin1String("language_chosen") ||
                   key == QLatin1String("setup_done")) {
            updateStage();
        }
    });
    updateStage();
    followPowerHold();
}

RootApp::~RootApp() {
    // What the locale set for the whole application goes with the view that set it.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    clearToolkitTranslations();
}

void RootApp::followPowerHold() {
    // The battery watch lives as long as the root view; a change of its setting disposes of it (its
    // own watch runs first) and it is made again here, after that change has been handled.
    powerHold_ = container_.read(powerHoldProvider);
    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String(setting_keys::renderPauseOnBattery)) {
            QTimer::singleShot(0, this, [this] { powerHold_ = container_.read(powerHoldProvider); });
        }
    });
}

void RootApp::applyLocale() {
    const QString code = settings_->locale();
    if (code == appliedLocale_) {
        return;
    }
    appliedLocale_ = code;
    const Qt::LayoutDirection direction = code == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight;
    // Code outside the widget tree follows at once: notices and labels made from now on use it.
    setDefaultLocalizations(lookupAppLocalizations(code));
    // Windows of their own (file dialogs, menus, the tray's menu, message boxes) take the
    // application's direction, not their parent's; Qt's own texts in them come from Qt's files.
    QGuiApplication::setLayoutDirection(direction);
    applyToolkitTranslations(code);
    scope_->setLocale(AppLocale{code, QString(), QString()});
    setLayoutDirection(direction);
}

void RootApp::setToolReadiness(const ToolReadiness& readiness) {
    const bool before = tools_ ? setupNeeded(*tools_) : false;
    tools_ = readiness;
    if (setupNeeded(readiness) != before) {
        updateStage();
    }
}

QWidget* RootApp::buildStageScreen(StartupStage stage) {
    const QString key = stage == StartupStage::language ? QStringLiteral("language_chosen")
                        : stage == StartupStage::intro  ? QStringLiteral("onboarding_done")
                                                        : QStringLiteral("setup_done");
    QPointer<RootApp> self(this);
    return buildStageScreenFor(stage, [self, key] {
        if (self) {
            // A write that fails (a read-only or full disk) leaves the stage where it is and says why.
            runWithErrorNotice(self.data(), [self, key] { return self->settings_->set(key, QStringLiteral("true")); });
        }
    }, container_);
}

void RootApp::updateStage() {
    const bool needsSetup = tools_ ? setupNeeded(*tools_) : false;
    const StartupStage next = chooseStartupStage(settings_->flag(QStringLiteral("onboarding_done")),
                                                 settings_->flag(QStringLiteral("language_chosen")),
                                                 settings_->flag(QStringLiteral("setup_done")), needsSetup);
    if (!firstStage_ && next == stage_) {
        return;
    }
    firstStage_ = false;
    stage_ = next;
    QWidget* old = stack_->currentWidget();
    QWidget* now = nullptr;
    if (next == StartupStage::app) {
        shell_ = new AppShell(container_, router_, this);
        now = shell_;
        stageScreen_ = nullptr;
    } else {
        stageScreen_ = buildStageScreen(next);
        now = stageScreen_;
    }
    stack_->addWidget(now);
    stack_->setCurrentWidget(now);
    // A screen reads its texts when it is made, before it is in the tree and can see the locale:
    // tell it once it is (a stage chosen with a language other than the last one shows in it).
    QEvent languageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(now, &languageChange);
    focusFirstControl(now);
    if (old != nullptr) {
        stack_->removeWidget(old);
        old->deleteLater();
    }
    Q_EMIT stageChanged(next);
}

}  // namespace cutloom
