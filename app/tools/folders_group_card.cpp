/*
 * Shows two folder settings as rows and writes the user's choices back to the shell settings. A
 * choose method asks the chooser, store writes the path, and the settings' changed signal leads to
 * refresh, which rereads both settings and fills the rows. The rows are not given a chosen path
 * directly; what they show comes from the settings. The language, parent and show events go
 * through refresh as well, since it also sets the texts.
 */
#include "app/tools/folders_group_card.h"

#include "app/core/core_providers.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/tools/media_files.h"
#include "app/ui/dialogs.h"

#include <QDir>
#include <QEvent>

namespace cutloom {

FoldersGroupCard::FoldersGroupCard(ProviderContainer& container, QWidget* parent, FolderPathRow::FreeSpaceLookup freeSpace)
    : SettingsGroupCard(QStringLiteral("folder"), QString(), QString(), {}, parent) {
    setObjectName(QStringLiteral("foldersCard"));
    settings_ = container.read(shellSettingsProvider);
    defaultWorkDir_ = container.read(appPathsProvider)->defaultWorkDir;
    chooser_ = systemPathChooser(this);
    if (!freeSpace) freeSpace = [](const QString& path) { return freeDiskBytes(path); };
    // Both rows start without texts or paths and must exist before the first refresh, which fills
    // them through these pointers.
    work_ = new FolderPathRow(QString(), std::nullopt, QString(), [this] { chooseWorkFolder(); }, {}, freeSpace, this);
    work_->setObjectName(QStringLiteral("folder-work_dir"));
    export_ = new FolderPathRow(QString(), std::nullopt, QString(), [this] { chooseExportFolder(); }, {}, freeSpace, this);
    export_->setObjectName(QStringLiteral("folder-export_dir"));
    addRow(work_);
    addRow(export_);
    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String(setting_keys::workDir) || key == QLatin1String(setting_keys::exportDir)) refresh();
    });
    refresh();
}

// A stored text of nothing but spaces counts as none and gives the default; any other text is
// returned as stored, untrimmed.
QString FoldersGroupCard::workFolder() const {
    const QString stored = settings_->value(setting_keys::workDir);
    return stored.trimmed().isEmpty() ? defaultWorkDir_ : stored;
}

void FoldersGroupCard::refresh() {
    const auto l10n = AppLocalizations::of(this);
    setTitle(l10n->storageLocation());
    setDescription(l10n->chooseWhereProjectsExports());
    work_->setTitle(l10n->workFolder());
    work_->setPath(workFolder());
    const QString exports = settings_->value(setting_keys::exportDir);
    export_->setTitle(l10n->exportFolder());
    export_->setPlaceholder(l10n->projectRendersFolder());
    // The empty text stands for "not set" in the settings, so the row gets no path instead of an
    // empty one.
    export_->setPath(exports.isEmpty() ? std::nullopt : std::optional<QString>(exports));
    // Clearing is offered only while there is something to clear.
    if (exports.isEmpty()) export_->setOnReset({});
    else export_->setOnReset([this] { clearExportFolder(); });
}

void FoldersGroupCard::store(const char* key, const QString& value) {
    // The write captures its own share of the settings and copies of the name and value, so it
    // does not reach back into the card.
    std::shared_ptr<ShellSettings> settings = settings_;
    const QString name = QLatin1String(key);
    // A setting that cannot be written (read-only or full disk) is said, not dropped.
    runWithErrorNotice(this, [settings, name, value] { return settings->set(name, value); });
}

void FoldersGroupCard::chooseWorkFolder() {
    const auto folder = chooser_(PathPick::folder, work_->titleLabel()->text(), chooserStartFolder(workFolder()));
    // A chooser that returns no folder leaves the setting as it was.
    if (folder) store(setting_keys::workDir, *folder);
}

void FoldersGroupCard::chooseExportFolder() {
    const QString exports = settings_->value(setting_keys::exportDir);
    // With no export folder set, the chooser starts from the work folder.
    const auto folder = chooser_(PathPick::folder, export_->titleLabel()->text(),
                                 chooserStartFolder(exports.isEmpty() ? workFolder() : exports));
    if (folder) store(setting_keys::exportDir, *folder);
}

void FoldersGroupCard::clearExportFolder() { store(setting_keys::exportDir, QString()); }

void FoldersGroupCard::changeEvent(QEvent* event) {
    // The texts are looked up through this widget, so a new parent can change them just as a new
    // language can.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) refresh();
    SettingsGroupCard::changeEvent(event);
}

void FoldersGroupCard::showEvent(QShowEvent* event) {
    refresh();  // the language of the page it was placed in
    SettingsGroupCard::showEvent(event);
}

}  // namespace cutloom
