#pragma once
// The records of running export jobs, and what the start makes of those an earlier run left.
//
// While an export job runs it keeps a record of itself in "running_exports" in the support folder
// (the reel, its title and the whole export request); the record goes when the job ends in any way.
// One that is still there at the next start belongs to an export the end of the application cut
// short: it is shown in the job queue as failed, and its retry runs the same export again.
//
// The record files: any thread. The sweep and the queue: UI thread.

#include "app/core/provider_container.h"
#include "app/publish/publish_service.h"
#include "app/render/render_providers.h"
#include "app/tools/job_queue.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace cutloom {

// The folder of the records of running exports in the application-support folder.
QString exportJobRecordsDir(const QString& supportDir);

// The whole request as one JSON object, and back; none when the object does not describe one (a
// member missing or of the wrong type, a preset ExportPreset::fromJson refuses).
nlohmann::ordered_json exportRequestToJson(const ExportRequest& request);
std::optional<ExportRequest> exportRequestFromJson(const nlohmann::ordered_json& object);

struct ExportJobRecord {
    QString reelId;
    QString title;  // the reel's title when the export was asked for
    ExportRequest request;

    bool operator==(const ExportJobRecord&) const = default;
};

// Writes the record of the job `jobId` into `recordsDir` and gives its path. Throws AppFailure.
QString writeExportJobRecord(const QString& recordsDir, const QString& jobId, const ExportJobRecord& record);
// What an export job does each time it is queued (JobQueued): writes its record into `recordsDir`
// (none when it is empty; a failure is logged, the export still runs) and gives the removal of it
// for the job's end.
JobQueued exportRecordWhileQueued(const QString& recordsDir, const ExportJobRecord& record);
// The records earlier runs of the application left in `recordsDir`, oldest first, removed from the
// folder as they are read; ones that do not decode are removed and skipped. Records of this run stay.
QList<ExportJobRecord> takeStoppedExportJobs(const QString& recordsDir);

// Shows each stopped export in the queue as failed ("stopped when Clipvane closed") under the title
// of its export job; its retry exports the reel again with the same request, through the
// PublishService of that moment, and keeps its record (in the support folder's "running_exports")
// while it is queued.
void showStoppedExports(JobQueue& queue, ProviderContainer& container, const QList<ExportJobRecord>& stopped);

// Takes the stopped exports' records (on the thread pool) and shows them; started once per
// container on first read (start-up reads it). Exports of publishServiceProvider wait for it.
using ExportLeftoverSweep = LeftoverSweep;
extern const Provider<ExportLeftoverSweep> exportLeftoverSweepProvider;

}  // namespace cutloom
