#pragma once
// The folders card of the set-up screen: the work folder (`work_dir`) and the export folder
// (`export_dir`) as two folder rows in a settings group card. Changing a folder opens the folder
// chooser and stores the chosen path; the export folder can be cleared while one is set (it then
// stores the empty text and exports go to each project's renders folder). A write that fails is
// shown as an error notice. Follows the settings; UI thread.

#include "app/tools/path_chooser.h"
#include "app/ui/folder_path_row.h"
#include "app/ui/settings_group_card.h"

#include <memory>

namespace cutloom {

class ProviderContainer;
class ShellSettings;

class FoldersGroupCard : public SettingsGroupCard {
    Q_OBJECT
public:
    // `freeSpace` gives a folder's free bytes (freeDiskBytes unless given).
    explicit FoldersGroupCard(ProviderContainer& container, QWidget* parent = nullptr,
                              FolderPathRow::FreeSpaceLookup freeSpace = {});

    void setChooser(PathChooser chooser) { chooser_ = std::move(chooser); }

    FolderPathRow* workRow() const { return work_; }
    FolderPathRow* exportRow() const { return export_; }
    // The folder shown for `work_dir`: the stored one, or the default work folder when none is stored.
    QString workFolder() const;

    void chooseWorkFolder();
    void chooseExportFolder();
    void clearExportFolder();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void store(const char* key, const QString& value);

    std::shared_ptr<ShellSettings> settings_;
    QString defaultWorkDir_;
    PathChooser chooser_;
    FolderPathRow* work_;
    FolderPathRow* export_;
};

}  // namespace cutloom
