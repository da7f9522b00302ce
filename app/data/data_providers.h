#pragma once
// The providers through which screens and services reach the database: the database itself (only
// the start-up can supply it), the settings repository and controller, the repositories, and the
// watched lists screens show. Each repository is made once per container from the database of
// databaseProvider, which it watches. UI thread only.

#include "app/data/app_settings.h"
#include "app/data/app_database.h"
#include "app/data/project_repository.h"
#include "app/data/query_families.h"
#include "app/data/reel_repository.h"
#include "app/data/settings_controller.h"
#include "app/data/settings_repository.h"
#include "app/data/transcript_repository.h"
#include "app/core/provider_container.h"
#include "app/data/shell_settings.h"

#include <initializer_list>
#include <QHash>
#include <QString>
#include <memory>
#include <optional>

namespace cutloom {

using SettingsMap = QHash<QString, QString>;
// The settings read before the container opened (the start-up overrides it); empty by default.
extern const Provider<SettingsMap> initialSettingsProvider;
// The shell's view of the settings store.
extern const Provider<ShellSettings> shellSettingsProvider;

// The settings as AppSettings reads them (only the keys given are looked at).
AppSettings typedSettings(const ShellSettings& settings, std::initializer_list<const char*> keys);
// Disposes of the provider `name` (and what watched it) whenever the setting `key` changes.
void invalidateOnSetting(ProviderRef& ref, const std::shared_ptr<ShellSettings>& settings, const char* key,
                         const QString& name);

// Fails with "databaseProvider must be overridden" unless the start-up (or a test) supplies it.
extern const Provider<AppDatabase> databaseProvider;
extern const Provider<SettingsRepository> settingsRepositoryProvider;
// Made from the map of initialSettingsProvider and the default work folder of appPathsProvider;
// its state() is the current AppSettings, and `changed` tells every change.
extern const Provider<SettingsController> settingsControllerProvider;
extern const Provider<ProjectRepository> projectRepositoryProvider;
extern const Provider<TranscriptRepository> transcriptRepositoryProvider;
extern const Provider<GenerationsRepository> generationsRepositoryProvider;
extern const Provider<ReelRepository> reelRepositoryProvider;
extern const Provider<AudioLibraryRepository> audioLibraryRepositoryProvider;
// The store of the watched-list families below (one member per argument).
extern const Provider<QueryFamilies> queryFamiliesProvider;

// The watched lists, one member per argument, made on first use. The first three stay for the
// container's life; an audio library search stays only while someone holds it.
std::shared_ptr<QueryFamilies::Assets> projectAssetsProvider(ProviderContainer& container, const QString& projectId);
std::shared_ptr<QueryFamilies::AssetIds> transcribedAssetIdsProvider(ProviderContainer& container,
                                                                     const QString& projectId);
std::shared_ptr<QueryFamilies::TranscriptQuery> transcriptByAssetProvider(ProviderContainer& container,
                                                                          const QString& assetId);
// The project's row as a stream (none when it does not exist), re-read after every change of
// `projects`; the member lives only while someone holds it.
std::shared_ptr<QueryFamilies::ProjectQuery> projectProvider(ProviderContainer& container, const QString& projectId);
// Every project, newest update first, re-emitted after every change of `projects`; the projects
// home lists it.
std::shared_ptr<QueryFamilies::Projects> projectsProvider(ProviderContainer& container);
// The media asset's row as a stream (none when it does not exist); held by the asset viewer.
std::shared_ptr<QueryFamilies::AssetQuery> mediaAssetProvider(ProviderContainer& container, const QString& assetId);
// The project's reel list, newest update first (empty to a reader while it loads).
std::shared_ptr<QueryFamilies::ReelSummaries> projectReelSummariesProvider(ProviderContainer& container,
                                                                           const QString& projectId);
// The project's generations log, newest first (empty to a reader while it loads).
std::shared_ptr<QueryFamilies::Generations> projectGenerationsProvider(ProviderContainer& container,
                                                                       const QString& projectId);
std::shared_ptr<QueryFamilies::AudioSearch> audioLibrarySearchProvider(ProviderContainer& container,
                                                                       const std::optional<QString>& kind,
                                                                       const QString& search);

}  // namespace cutloom
