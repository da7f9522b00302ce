#pragma once
// The general section of the settings screen: GeneralSettingsGroup (interface language, the editor's
// keys, the update check, licences, crash-report consent, support, replaying the introduction) and SystemSettingsGroup
// (closing to the tray, launching at login, a test notification). Rows store through the shell's
// settings and follow later changes; every failure is an error notice. UI thread only.

#include "app/core/provider_container.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QPushButton;

namespace cutloom {

class AppLocalizations;
class LanguagePickerButton;
class SettingsGroupView;
class SettingsListRow;
class SettingsSwitchRow;
class ShellSettings;

// A list row that acts when clicked or on Enter, Return or Space.
class SettingsTapRow;

// Awaits the updater's foreground check of the feed.
QFuture<void> checkForUpdatesNow();

// How the settings rows turn launching at login on or off (tests replace it).
using LaunchAtLoginWriter = std::function<void(bool enabled)>;
void setLaunchAtLoginWriterForTests(LaunchAtLoginWriter writer);
// The update check the row runs (tests replace it).
void setUpdateCheckForTests(std::function<QFuture<void>()> check);

class GeneralSettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsGroup(ProviderContainer& container, QWidget* parent = nullptr);
    LanguagePickerButton* languagePicker() const { return language_; }
    SettingsListRow* shortcutsRow() const;
    SettingsListRow* updatesRow() const;
    SettingsListRow* licencesRow() const;
    SettingsSwitchRow* crashReportsRow() const { return crash_; }
    SettingsListRow* supportRow() const;
    SettingsListRow* replayRow() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    ProviderContainer& container_;
    std::shared_ptr<ShellSettings> settings_;
    SettingsGroupView* group_ = nullptr;
    SettingsListRow* languageRow_ = nullptr;
    LanguagePickerButton* language_ = nullptr;
    SettingsTapRow* shortcuts_ = nullptr;
    SettingsTapRow* updates_ = nullptr;
    SettingsTapRow* licences_ = nullptr;
    SettingsSwitchRow* crash_ = nullptr;
    SettingsTapRow* support_ = nullptr;
    SettingsTapRow* replay_ = nullptr;
};

class SystemSettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit SystemSettingsGroup(ProviderContainer& container, QWidget* parent = nullptr);
    SettingsSwitchRow* trayRow() const { return tray_; }
    SettingsSwitchRow* loginRow() const { return login_; }
    SettingsListRow* notificationRow() const { return notify_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    ProviderContainer& container_;
    std::shared_ptr<ShellSettings> settings_;
    SettingsGroupView* group_ = nullptr;
    SettingsSwitchRow* tray_ = nullptr;
    SettingsSwitchRow* login_ = nullptr;
    SettingsListRow* notify_ = nullptr;
    QPushButton* notifyButton_ = nullptr;
};

// The editor's keys, in the dialog's order: the key text ("Ctrl" or, on macOS, "⌘" as modifier) and
// what it does.
struct ShortcutRow {
    QString keys;
    QString description;
};
QList<ShortcutRow> keyboardShortcutRows(const AppLocalizations& l10n, bool macOS);
// The modal list of the editor's keys.
void showKeyboardShortcuts(QWidget* context);

// The licence list: every registered entry, then the failure that ended the listing, if any.
void showLicencesDialog(QWidget* context);

// Registers both groups for the general section.
void registerGeneralSettings();

}  // namespace cutloom
