/*
 * Fills the two hooks with lambdas that each capture a shared_ptr to one repository, so a
 * repository lives at least as long as any copy of its hook.
 */
#include "app/captions/whisper_storage.h"

#include "app/data/project_repository.h"
#include "app/data/transcript_repository.h"

namespace cutloom {

WhisperService::Storage whisperStorage(std::shared_ptr<const ProjectRepository> projects,
                                       std::shared_ptr<const TranscriptRepository> transcripts) {
    WhisperService::Storage storage;
    storage.projectRoot = [projects](const QString& projectId) {
        // The continuation copies only the root path out of the row; no row gives nullopt rather
        // than an empty path.
        return projects->projectById(projectId).then([](const std::optional<Project>& project) {
            return project ? std::optional<QString>(project->rootPath) : std::optional<QString>();
        });
    };
    storage.upsertTranscript = [transcripts](const QString& assetId, std::shared_ptr<const Transcript> transcript) {
        return transcripts->upsert(assetId, std::move(transcript));
    };
    return storage;
}

}  // namespace cutloom
