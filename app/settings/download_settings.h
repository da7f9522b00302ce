#pragma once
// The downloads section of the settings screen: ImportSettingsGroup (copying or linking imported
// files, editing proxies, the subject-segmentation engine) and YtDlpSettingsGroup (the installed
// yt-dlp with its update job, and the browser whose cookies yt-dlp may read). Every control stores
// its value at once through the shell's settings and follows later changes; the groups hold no
// state of their own. UI thread only.

#include "app/core/catalogue_text.h"
#include "app/core/provider_container.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace cutloom {

class JobQueue;
class ProjectJobsStrip;
class SettingsGroupView;
class SettingsListRow;
class SettingsSwitchRow;
class ShellSettings;
class ToolVersionFamily;
class YtDlpUpToDate;

// The reference key of the yt-dlp update job (the set-up screen uses the same).
inline constexpr char kYtDlpUpdateJobKey[] = "ytdlp-update";

// Enqueues the yt-dlp update: a download job that fetches the newest release and then makes the
// tools be found again, so that the new version shows. A failed or cancelled update ends its job
// that way and changes nothing. `title` is the job's title.
void updateYtDlp(ProviderContainer& container, const CatalogueText& title);

class ImportSettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit ImportSettingsGroup(ProviderContainer& container, QWidget* parent = nullptr);
    SettingsSwitchRow* copyRow() const { return copy_; }
    SettingsSwitchRow* proxyRow() const { return proxy_; }
    SettingsListRow* engineRow() const { return engineRow_; }
    QComboBox* engineBox() const { return engine_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    std::shared_ptr<ShellSettings> settings_;
    SettingsGroupView* group_ = nullptr;
    SettingsSwitchRow* copy_ = nullptr;
    SettingsSwitchRow* proxy_ = nullptr;
    SettingsListRow* engineRow_ = nullptr;
    QComboBox* engine_ = nullptr;
};

class YtDlpSettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit YtDlpSettingsGroup(ProviderContainer& container, QWidget* parent = nullptr);
    SettingsListRow* versionRow() const { return versionRow_; }
    QPushButton* updateButton() const { return update_; }
    ProjectJobsStrip* jobsStrip() const { return strip_; }
    QComboBox* cookiesBox() const { return cookies_; }
    QLabel* cookiesLabel() const { return cookiesLabel_; }
    // The stored value of each entry of the cookies list, in order ("" first).
    QStringList cookiesValues() const;

    void startUpdate();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void scheduleRefresh();
    void followProviders();
    bool updateBusy() const;
    void rebuildCookies();

    ProviderContainer& container_;
    std::shared_ptr<ShellSettings> settings_;
    std::shared_ptr<JobQueue> jobs_;
    QPointer<ToolVersionFamily> versions_;
    QPointer<YtDlpUpToDate> upToDate_;
    SettingsGroupView* group_ = nullptr;
    SettingsListRow* versionRow_ = nullptr;
    QPushButton* update_ = nullptr;
    ProjectJobsStrip* strip_ = nullptr;
    QLabel* cookiesLabel_ = nullptr;
    QComboBox* cookies_ = nullptr;
    QLabel* cookiesHint_ = nullptr;
    bool refreshQueued_ = false;
};

// Registers both groups as the downloads section of the settings screen.
void registerDownloadSettings();

}  // namespace cutloom
