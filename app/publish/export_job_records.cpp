/*
 * Turns export requests into JSON records on disk and back, so that an export cut off by the end
 * of the application can be offered again. exportRecordWhileQueued writes a record when a job is
 * queued and hands back the callback that deletes it. At the next start
 * exportLeftoverSweepProvider reads the remaining records on a pool thread, then continues on the
 * application's thread, where showStoppedExports adds them to the queue. The keys written by
 * exportRequestToJson and writeExportJobRecord must match the ones the readers look up, because a
 * record that does not decode is dropped.
 */
#include "app/publish/export_job_records.h"

#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/future_observer.h"
#include "app/core/logging.h"
#include "app/l10n/catalogue_texts.h"
#include "app/render/render_files.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

namespace cutloom {

namespace {

using Json = nlohmann::ordered_json;

// Built on the first call, so the providers defined at namespace scope do not depend on its
// initialisation order; C++ guarantees a single construction even when threads race to it.
const Logger& logger() {
    static const Logger log(QStringLiteral("PublishService"));
    return log;
}

// A missing key and a value of another type (0, 1, "true") both give none, so the caller can tell
// a stored false from no usable value.
std::optional<bool> flag(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// The type is tested first because get<std::string>() throws on any other type. An empty string is
// a value here, not none.
std::optional<QString> text(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

}  // namespace

QString exportJobRecordsDir(const QString& supportDir) {
    return QDir(supportDir).filePath(QStringLiteral("running_exports"));
}

Json exportRequestToJson(const ExportRequest& request) {
    Json o = Json::object();
    o["preset"] = request.preset.toJson();
    o["keepLocalCopy"] = request.keepLocalCopy;
    // No folder is written as null and not as "", so an unset outputDir and an empty one stay
    // different after a round trip.
    o["outputDir"] = request.outputDir ? Json(request.outputDir->toStdString()) : Json(nullptr);
    o["uploadToDrive"] = request.uploadToDrive;
    o["deleteLocalAfterUpload"] = request.deleteLocalAfterUpload;
    o["withThumbnail"] = request.withThumbnail;
    o["withSrt"] = request.withSrt;
    o["withCaptionText"] = request.withCaptionText;
    o["namePattern"] = request.namePattern.toStdString();
    return o;
}

// All or nothing: the request is filled step by step, but any refused member discards it whole.
// Only outputDir may be absent.
std::optional<ExportRequest> exportRequestFromJson(const Json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto preset = object.find("preset");
    if (preset == object.end()) return std::nullopt;
    ExportRequest request;
    const std::optional<ExportPreset> decoded = ExportPreset::fromJson(*preset);
    if (!decoded) return std::nullopt;
    request.preset = *decoded;
    // Each key is paired with the address of its member in the local request, and the loop below
    // fills them through these pointers. A new flag needs a row here and a line in
    // exportRequestToJson; since each row is required, records written without the new key would
    // then be refused.
    const std::pair<const char*, bool*> flags[] = {
        {"keepLocalCopy", &request.keepLocalCopy},     {"uploadToDrive", &request.uploadToDrive},
        {"deleteLocalAfterUpload", &request.deleteLocalAfterUpload}, {"withThumbnail", &request.withThumbnail},
        {"withSrt", &request.withSrt},                 {"withCaptionText", &request.withCaptionText},
    };
    for (const auto& [key, target] : flags) {
        const std::optional<bool> value = flag(object, key);
        if (!value) return std::nullopt;
        *target = *value;
    }
    // Absent and null both leave outputDir unset, while a number or an object there refuses the
    // whole request.
    if (const auto dir = object.find("outputDir"); dir != object.end() && !dir->is_null()) {
        if (!dir->is_string()) return std::nullopt;
        request.outputDir = QString::fromStdString(dir->get<std::string>());
    }
    const std::optional<QString> pattern = text(object, "namePattern");
    if (!pattern) return std::nullopt;
    request.namePattern = *pattern;
    return request;
}

QString writeExportJobRecord(const QString& recordsDir, const QString& jobId, const ExportJobRecord& record) {
    return writeJobRecord(recordsDir, jobId,
                          {{"reelId", record.reelId.toStdString()},
                           {"title", record.title.toStdString()},
                           {"request", exportRequestToJson(record.request)}});
}

// Works in two stages: the outer function runs with the job's id when the job is queued, the one
// it returns runs at the job's end. Both hold copies, since they run after this call has returned,
// and the outer one can be called again for another id.
JobQueued exportRecordWhileQueued(const QString& recordsDir, const ExportJobRecord& record) {
    return [recordsDir, record](const QString& jobId) -> JobEnded {
        if (recordsDir.isEmpty()) return {};
        QString path;
        // Whatever is thrown stops here, so a full disk cannot keep the export from being queued.
        // The price is that this export leaves nothing to show after a restart.
        try {
            path = writeExportJobRecord(recordsDir, jobId, record);
        } catch (...) {
            logger().warning(QStringLiteral("cannot keep the record of an export job"), describeCurrentError());
            return {};
        }
        // QFile::remove reports failure by its return value, which is ignored: a file that is
        // already gone does not disturb the end of the job.
        return [path] { QFile::remove(path); };
    };
}

QList<ExportJobRecord> takeStoppedExportJobs(const QString& recordsDir) {
    QList<ExportJobRecord> stopped;
    for (const Json& record : takeEarlierJobRecords(recordsDir)) {
        const std::optional<QString> reelId = text(record, "reelId");
        const auto request = record.find("request");
        // On a JSON value that is not an object find gives end(), so such records are skipped here
        // as well. An empty reel id is refused because the retry would have no reel to export.
        if (!reelId || reelId->isEmpty() || request == record.end()) continue;
        std::optional<ExportRequest> decoded = exportRequestFromJson(*request);
        if (!decoded) continue;
        // The title is only for display, so a missing one becomes empty and does not cost the user
        // the retry.
        stopped << ExportJobRecord{*reelId, text(record, "title").value_or(QString()), std::move(*decoded)};
    }
    return stopped;
}

void showStoppedExports(JobQueue& queue, ProviderContainer& container, const QList<ExportJobRecord>& stopped) {
    // The retry closures keep this plain pointer, so the container has to be alive whenever a
    // retry runs.
    ProviderContainer* c = &container;
    const QString recordsDir = exportJobRecordsDir(container.read(appPathsProvider)->supportDir);
    for (const ExportJobRecord& job : stopped) {
        // The retry closure takes its own copies of the reel id and the request, because the list
        // may be gone by the time the user retries.
        queue.addFailed(
            JobKind::render,
            catalogueText(&AppLocalizations::exportJobTitle, job.title, job.request.preset.name), job.reelId,
            [c, reelId = job.reelId, request = job.request](JobContext context) {
                // The service of the moment of the retry: settings and the Drive
                // connection may have changed since.
                return observeFuture(*c->read(publishServiceProvider))
                    .then(QCoreApplication::instance(),
                          [context, reelId, request](const std::shared_ptr<PublishService>& service) {
                              // This returns a future inside the continuation's future; unwrap()
                              // flattens the two, so the retry finishes with the export and not
                              // with its start.
                              return service->exportAgain(context, reelId, request);
                          })
                    .unwrap();
            },
            catalogueText(&AppLocalizations::renderStoppedWhenAppClosed), exportRecordWhileQueued(recordsDir, job));
    }
}

const Provider<ExportLeftoverSweep> exportLeftoverSweepProvider(QStringLiteral("exportLeftoverSweepProvider"),
                                                                [](ProviderRef& ref) {
    // Dereferenced only after queue.lock() below has given a queue, which serves as the sign that
    // the container still exists.
    ProviderContainer* container = &ref.container();
    // The queue goes with the container; a sweep that ends after that shows nothing.
    const std::weak_ptr<JobQueue> queue = ref.read(jobQueueProvider);
    // The path is read before the pool task starts, so that the task works on its own string and
    // does not touch the container from another thread.
    const QString records = exportJobRecordsDir(ref.read(appPathsProvider)->supportDir);
    QFuture<void> sweep =
        QtConcurrent::run([records] { return takeStoppedExportJobs(records); })
            .then(QCoreApplication::instance(), [container, queue](QFuture<QList<ExportJobRecord>> done) {
                try {
                    // The continuation takes the future itself, not the list, so it also runs when
                    // the pool task threw. The future is already finished: this call does not
                    // block, it rethrows the stored exception into the catch below.
                    done.waitForFinished();
                    const QList<ExportJobRecord> stopped = done.result();
                    if (!stopped.isEmpty()) {
                        logger().info(QStringLiteral("%1 exports stopped when the application closed")
                                          .arg(stopped.size()));
                    }
                    if (const std::shared_ptr<JobQueue> jobs = queue.lock()) showStoppedExports(*jobs, *container, stopped);
                } catch (...) {
                    // The records stay for the next start; exporting goes on.
                    logger().warning(QStringLiteral("cannot read the records of stopped exports"),
                                     describeCurrentError());
                }
            });
    // As the catch above absorbs a failed read, those waiting for this future can go on in that
    // case too.
    return std::make_shared<ExportLeftoverSweep>(std::move(sweep));
});

}  // namespace cutloom
