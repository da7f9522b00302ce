#pragma once
// The render and tools sections of the settings screen. Render: FfmpegRenderGroup (what the
// installed FFmpeg can do, the encoder and the quality of renders), RenderPerformanceGroup (process
// priority, eco mode, holding renders on battery) and FolderSettingsGroup (work and export folders).
// Tools: ToolPathsGroup (where each outside program was found, its version, a path override) and
// LogsGroup (the logs and data folders). Each group reads the settings and services it needs from
// the container, stores a change at once, and follows later changes. UI thread only.

#include "app/core/provider_container.h"
#include "app/model/enums.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace cutloom {

class FfmpegCapabilitiesState;
class SettingsGroupView;
class SettingsListRow;
class SettingsSwitchRow;
class ShellSettings;
class ToolVersionFamily;

// Registers the groups of the render and tools sections with the settings screen.
void registerRenderAndToolsSettings();

// Asks for a folder (folder true) or a file; none when cancelled. `startIn` is where the dialog opens.
using SettingsPathChooser =
    std::function<std::optional<QString>(QWidget* parent, bool folder, const QString& title, const QString& startIn)>;
// Opens a folder in the file manager (openInFileExplorer unless a test replaces it).
using FolderOpener = std::function<QFuture<void>(const QString& path)>;

class FfmpegRenderGroup : public QWidget {
    Q_OBJECT
public:
    explicit FfmpegRenderGroup(ProviderContainer& container, QWidget* parent = nullptr);
    QToolButton* refreshButton() const { return refresh_; }
    QComboBox* encoderBox() const { return encoder_; }
    QComboBox* qualityBox() const { return quality_; }
    QProgressBar* probingBar() const { return probing_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* versionLabel() const { return version_; }
    // The texts of the tags now shown, in order.
    QStringList tagTexts() const;

protected:
    void changeEvent(QEvent* event) override;
    // Built before it joins the page: the page's language is known once shown.
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    ProviderContainer& container_;
    std::shared_ptr<ShellSettings> settings_;
    std::shared_ptr<FfmpegCapabilitiesState> capabilities_;
    SettingsGroupView* group_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QProgressBar* probing_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* result_ = nullptr;
    QLabel* version_ = nullptr;
    QWidget* tags_ = nullptr;
    QStringList tagTexts_;
    QLabel* encoderLabel_ = nullptr;
    QLabel* qualityLabel_ = nullptr;
    QComboBox* encoder_ = nullptr;
    QComboBox* quality_ = nullptr;
};

class RenderPerformanceGroup : public QWidget {
    Q_OBJECT
public:
    explicit RenderPerformanceGroup(ProviderContainer& container, QWidget* parent = nullptr);
    QComboBox* priorityBox() const { return priority_; }
    SettingsSwitchRow* ecoRow() const { return eco_; }
    SettingsSwitchRow* batteryRow() const { return battery_; }

protected:
    void changeEvent(QEvent* event) override;
    // Built before it joins the page: the page's language is known once shown.
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    std::shared_ptr<ShellSettings> settings_;
    SettingsGroupView* group_ = nullptr;
    SettingsListRow* priorityRow_ = nullptr;
    QComboBox* priority_ = nullptr;
    SettingsSwitchRow* eco_ = nullptr;
    SettingsSwitchRow* battery_ = nullptr;
};

class FolderSettingsGroup : public QWidget {
    Q_OBJECT
public:
    explicit FolderSettingsGroup(ProviderContainer& container, QWidget* parent = nullptr);
    void setChooser(SettingsPathChooser chooser) { chooser_ = std::move(chooser); }
    void setOpener(FolderOpener opener) { opener_ = std::move(opener); }
    SettingsListRow* workRow() const { return work_; }
    SettingsListRow* exportRow() const { return export_; }
    QPushButton* workOpenButton() const { return workOpen_; }
    QPushButton* workChangeButton() const { return workChange_; }
    QPushButton* exportResetButton() const { return exportReset_; }
    QPushButton* exportChangeButton() const { return exportChange_; }
    QString workFolder() const;

protected:
    void changeEvent(QEvent* event) override;
    // Built before it joins the page: the page's language is known once shown.
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void choose(const char* key, const QString& title, const QString& startIn);
    ProviderContainer& container_;
    std::shared_ptr<ShellSettings> settings_;
    SettingsPathChooser chooser_;
    FolderOpener opener_;
    SettingsGroupView* group_ = nullptr;
    SettingsListRow* work_ = nullptr;
    SettingsListRow* export_ = nullptr;
    QPushButton* workOpen_ = nullptr;
    QPushButton* workChange_ = nullptr;
    QPushButton* exportReset_ = nullptr;
    QPushButton* exportChange_ = nullptr;
};

class ToolPathsGroup : public QWidget {
    Q_OBJECT
public:
    explicit ToolPathsGroup(ProviderContainer& container, QWidget* parent = nullptr);
    void setChooser(SettingsPathChooser chooser) { chooser_ = std::move(chooser); }
    SettingsListRow* row(Tool tool) const { return rows_.value(int(tool)).row; }
    QPushButton* chooseButton(Tool tool) const { return rows_.value(int(tool)).choose; }
    QPushButton* resetButton(Tool tool) const { return rows_.value(int(tool)).reset; }
    // Asks for the tool's executable and stores it as the tool's override. A path holding a line
    // break is refused with a notice (one line per tool is stored).
    void chooseToolPath(Tool tool);

protected:
    void changeEvent(QEvent* event) override;
    // Built before it joins the page: the page's language is known once shown.
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        SettingsListRow* row = nullptr;
        QPushButton* reset = nullptr;
        QPushButton* choose = nullptr;
    };
    void refresh();
    ProviderContainer& container_;
    std::shared_ptr<ShellSettings> settings_;
    std::shared_ptr<ToolVersionFamily> versions_;
    QMetaObject::Connection versionsConnection_;
    SettingsPathChooser chooser_;
    SettingsGroupView* group_ = nullptr;
    QMap<int, Row> rows_;
    bool refreshPending_ = false;
};

class LogsGroup : public QWidget {
    Q_OBJECT
public:
    explicit LogsGroup(ProviderContainer& container, QWidget* parent = nullptr);
    void setOpener(FolderOpener opener) { opener_ = std::move(opener); }
    SettingsListRow* logsRow() const { return logs_; }
    SettingsListRow* dataRow() const { return data_; }
    QPushButton* logsOpenButton() const { return logsOpen_; }
    QPushButton* dataOpenButton() const { return dataOpen_; }

protected:
    void changeEvent(QEvent* event) override;
    // Built before it joins the page: the page's language is known once shown.
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    FolderOpener opener_;
    SettingsGroupView* group_ = nullptr;
    SettingsListRow* logs_ = nullptr;
    SettingsListRow* data_ = nullptr;
    QPushButton* logsOpen_ = nullptr;
    QPushButton* dataOpen_ = nullptr;
};

}  // namespace cutloom
