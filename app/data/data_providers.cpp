/*
 * Wires the data layer together as providers: the database feeds the repositories and the query
 * families, and the settings repository feeds the controller, which in turn feeds the shell's
 * settings view. Each factory names its inputs through ref.watch, and these lookups happen when
 * the factory runs, so the order in which the constants are initialized does not matter. The
 * functions taking a container fetch one member of the shared QueryFamilies. The last two
 * functions let other code read settings in typed form and tie a provider to a setting.
 */
#include "app/data/data_providers.h"

#include "app/core/app_failure.h"
#include "app/core/core_providers.h"
#include "app/core/shared_qobject.h"

#include <QPointer>

namespace cutloom {

const Provider<SettingsMap> initialSettingsProvider(QStringLiteral("initialSettingsProvider"),
                                                    [](ProviderRef&) { return std::make_shared<SettingsMap>(); });


const Provider<AppDatabase> databaseProvider = mustBeOverridden<AppDatabase>(QStringLiteral("databaseProvider"));

const Provider<SettingsRepository> settingsRepositoryProvider(QStringLiteral("settingsRepositoryProvider"),
                                                              [](ProviderRef& ref) {
    // The repository receives a plain pointer to the database; the other repositories and the
    // query families below are built the same way.
    return std::make_shared<SettingsRepository>(ref.watch(databaseProvider).get());
});

const Provider<SettingsController> settingsControllerProvider(QStringLiteral("settingsControllerProvider"),
                                                              [](ProviderRef& ref) {
    // The controller copies the start-up map; later changes touch only its own copy.
    auto controller = new SettingsController(ref.watch(settingsRepositoryProvider), *ref.watch(initialSettingsProvider),
                                             ref.watch(appPathsProvider)->defaultWorkDir);
    // The controller is created with a bare new, so it must pass through sharedQObject before it
    // leaves the factory.
    return sharedQObject(controller);
});

const Provider<ProjectRepository> projectRepositoryProvider(QStringLiteral("projectRepositoryProvider"),
                                                            [](ProviderRef& ref) {
    return std::make_shared<ProjectRepository>(ref.watch(databaseProvider).get());
});

const Provider<TranscriptRepository> transcriptRepositoryProvider(QStringLiteral("transcriptRepositoryProvider"),
                                                                  [](ProviderRef& ref) {
    return std::make_shared<TranscriptRepository>(ref.watch(databaseProvider).get());
});

const Provider<GenerationsRepository> generationsRepositoryProvider(QStringLiteral("generationsRepositoryProvider"),
                                                                    [](ProviderRef& ref) {
    return std::make_shared<GenerationsRepository>(ref.watch(databaseProvider).get());
});

const Provider<ReelRepository> reelRepositoryProvider(QStringLiteral("reelRepositoryProvider"), [](ProviderRef& ref) {
    return std::make_shared<ReelRepository>(ref.watch(databaseProvider).get());
});

const Provider<AudioLibraryRepository> audioLibraryRepositoryProvider(QStringLiteral("audioLibraryRepositoryProvider"),
                                                                      [](ProviderRef& ref) {
    return std::make_shared<AudioLibraryRepository>(ref.watch(databaseProvider).get());
});

// The functions below all go through this one object, so callers using the same container ask the
// same store for their members.
const Provider<QueryFamilies> queryFamiliesProvider(QStringLiteral("queryFamiliesProvider"), [](ProviderRef& ref) {
    return std::make_shared<QueryFamilies>(ref.watch(databaseProvider).get());
});

// Takes the container instead of a ProviderRef and so uses read, not watch. The caller gets shared
// ownership of the member itself. The functions that follow work alike and differ only in the
// family and its argument.
std::shared_ptr<QueryFamilies::Assets> projectAssetsProvider(ProviderContainer& container, const QString& projectId) {
    return container.read(queryFamiliesProvider)->projectAssets(projectId);
}

std::shared_ptr<QueryFamilies::AssetIds> transcribedAssetIdsProvider(ProviderContainer& container,
                                                                     const QString& projectId) {
    return container.read(queryFamiliesProvider)->transcribedAssetIds(projectId);
}

std::shared_ptr<QueryFamilies::TranscriptQuery> transcriptByAssetProvider(ProviderContainer& container,
                                                                          const QString& assetId) {
    return container.read(queryFamiliesProvider)->transcriptByAsset(assetId);
}

std::shared_ptr<QueryFamilies::ProjectQuery> projectProvider(ProviderContainer& container, const QString& projectId) {
    return container.read(queryFamiliesProvider)->project(projectId);
}

std::shared_ptr<QueryFamilies::Projects> projectsProvider(ProviderContainer& container) {
    return container.read(queryFamiliesProvider)->allProjects();
}

std::shared_ptr<QueryFamilies::AssetQuery> mediaAssetProvider(ProviderContainer& container, const QString& assetId) {
    return container.read(queryFamiliesProvider)->mediaAsset(assetId);
}

std::shared_ptr<QueryFamilies::ReelSummaries> projectReelSummariesProvider(ProviderContainer& container,
                                                                           const QString& projectId) {
    return container.read(queryFamiliesProvider)->reelSummaries(projectId);
}

std::shared_ptr<QueryFamilies::Generations> projectGenerationsProvider(ProviderContainer& container,
                                                                       const QString& projectId) {
    return container.read(queryFamiliesProvider)->projectGenerations(projectId);
}

// Both arguments go to the family together: a search is asked for by kind and text, and kind may
// be absent.
std::shared_ptr<QueryFamilies::AudioSearch> audioLibrarySearchProvider(ProviderContainer& container,
                                                                       const std::optional<QString>& kind,
                                                                       const QString& search) {
    return container.read(queryFamiliesProvider)->audioLibrarySearch(kind, search);
}

const Provider<ShellSettings> shellSettingsProvider(QStringLiteral("shellSettingsProvider"), [](ProviderRef& ref) {
    // The shell's view of the settings store: writes go through the controller (row first, then its
    // map), and every change the controller publishes, from the shell or elsewhere, reaches the shell.
    std::shared_ptr<SettingsController> controller = ref.watch(settingsControllerProvider);
    // The lambdas hold a QPointer instead of the shared pointer, so the shell settings do not keep
    // the controller alive through them. It turns null once the controller is destroyed, which
    // both lambdas check before use.
    QPointer<SettingsController> store(controller.get());
    auto* settings = new ShellSettings(controller->map(), [store](const QString& key, const std::optional<QString>& value) {
        if (!store) {
            // A write after the controller is gone is reported as a failed future, so callers
            // handle it in the same place as any other failed write.
            return QtFuture::makeExceptionalFuture(AppFailure(QStringLiteral("The settings store is closed.")));
        }
        return store->set(key, value);
    });
    // With settings as the context object, Qt drops this connection when settings is destroyed, so
    // the captured raw pointer is not used after that.
    QObject::connect(controller.get(), &SettingsController::changed, settings,
                     [settings, store] {
                         if (store) {
                             // The controller's whole map is passed on, whichever key changed, so
                             // the shell's copy is brought level with the store in one step.
                             settings->replaceAll(store->map());
                         }
                     });
    return sharedQObject(settings);
});

// Builds a small map of just the listed keys and lets AppSettings interpret it. A listed key with
// a null value is left out, while an empty but non-null string is kept: with keys a and b where
// only a has a value, fromMap sees one entry. A setting the caller forgets to list looks unset to
// fromMap even when the store has it.
AppSettings typedSettings(const ShellSettings& settings, std::initializer_list<const char*> keys) {
    QHash<QString, QString> map;
    for (const char* key : keys) {
        const QString value = settings.value(QLatin1String(key));
        if (!value.isNull()) map.insert(QLatin1String(key), value);
    }
    return AppSettings::fromMap(map, QString());
}

// Meant to be called from a provider's factory. The connection lasts until that provider is
// disposed of, so the factory has to call this again on each run to keep watching.
void invalidateOnSetting(ProviderRef& ref, const std::shared_ptr<ShellSettings>& settings, const char* key,
                         const QString& name) {
    // The handler runs long after the factory has returned, so it captures the container's address
    // and its own copies of the strings, not ref or the caller's arguments. The container must
    // outlive the connection.
    ProviderContainer* container = &ref.container();
    const QString watched = QLatin1String(key);
    auto connection = QObject::connect(settings.get(), &ShellSettings::changed, settings.get(),
                                       [container, watched, name](const QString& changed) {
                                           // ShellSettings reports each changed key through one
                                           // signal, so other keys are filtered out here.
                                           if (changed == watched) container->invalidate(name);
                                       });
    // Without this, each rebuild of the provider would leave another live handler behind, and one
    // change would invalidate several times.
    ref.onDispose([connection] { QObject::disconnect(connection); });
}

}  // namespace cutloom
