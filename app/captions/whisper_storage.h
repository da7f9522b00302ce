#pragma once
// The whisper service's storage hooks bound to the project and transcript repositories: the
// project's root folder from its row, the transcript stored as the asset's transcripts row.
// UI thread; the repositories run their statements on the database worker.

#include "app/captions/whisper_service.h"

#include <memory>

namespace cutloom {

class ProjectRepository;
class TranscriptRepository;

WhisperService::Storage whisperStorage(std::shared_ptr<const ProjectRepository> projects,
                                       std::shared_ptr<const TranscriptRepository> transcripts);

}  // namespace cutloom
