#pragma once
// The files of one render run and what a run that never ended leaves behind.
//
// While a render runs, FFmpeg writes "<name>.part.mp4" beside the target (a name reserved on disk
// by this run alone) and the side files (captions, LUT, noise model, filter script) live in a
// folder of the run, "render_runs/<run id>" in the project's cache folder. A small record in the
// application's support folder names the two, so that a run killed before its end is cleaned up at
// the next start even when it wrote to a folder outside the project. The finished part is checked
// by the caller and then moved to the target, or to "name (2).mp4" … when that is taken: an existing
// file is never replaced.
//
// A queued render also keeps a record of its job (the reel and the options) from the moment it is
// queued until it ends: one that is still there at the next start belongs to a render, running or
// still waiting its turn, that the end of the application cut short, which is then shown as
// stopped, ready to be rendered again.
//
// Leftovers that some process still holds open (an FFmpeg of the earlier run that is still
// writing) are never removed; they stay, with their record, for a later start.
//
// Plain file-system work; any thread.

#include "app/render/render_service.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

namespace cutloom {

class OpenFiles;

inline constexpr char kRenderRunsFolder[] = "render_runs";
inline constexpr char kPartSuffix[] = ".part.mp4";

struct RenderRunFiles {
    QString runId;
    QString cacheDir;
    QString runDir;      // <cache>/render_runs/<run id>
    QString runDirName;  // render_runs/<run id>: the name relative to the cache folder
    QString partPath;    // beside the target
    QString recordPath;  // <records>/<run id>.json; empty without a records folder
};

// The part name of a target: "clip.mp4" -> "clip.part.mp4", "clip (2).part.mp4" … the first one
// that did not exist, created empty by this call so that no other run takes it. Throws AppFailure.
QString reservePartFile(const QString& target);

// Reserves the part, makes the run folder and writes the record (when `recordsDir` is given).
// Throws AppFailure; nothing of the run is left behind then.
RenderRunFiles startRenderRun(const QString& cacheDir, const QString& target, const QString& recordsDir);

// Removes the run folder, the part (when it is still there) and the record.
void endRenderRun(const RenderRunFiles& files);

// Moves `part` to `target`, or to the first free "name (N).ext"; never replaces a file. Gives the
// path it now has. Throws AppFailure when it cannot be moved.
QString publishRenderOutput(const QString& part, const QString& target);

struct RenderLeftoverCount {
    int removed = 0;  // files and folders
    int inUse = 0;    // left alone: a process still holds them open
};

// What earlier runs left behind: every "*.part.mp4" directly in `outputFolders`, every folder under
// "render_runs" of `cacheDirs`, and the part and run folder each record in `recordsDir` names (the
// records go too; a record "<id>.json" names no folder but a ".../render_runs/<id>" one). Records of this run of the application and anything `open` says is in use stay.
RenderLeftoverCount removeRenderLeftovers(const QStringList& outputFolders, const QStringList& cacheDirs,
                                          const QString& recordsDir, const OpenFiles& open);

// Writes the JSON object `record` of the running job `jobId` as "<jobId>.json" into `recordsDir`,
// marked as written by this run of the application ("session"), and gives its path. Throws AppFailure.
QString writeJobRecord(const QString& recordsDir, const QString& jobId, nlohmann::ordered_json record);
// The records in `recordsDir` that earlier runs of the application left (their jobs never ended),
// oldest first, removed from the folder as they are read; files that are no JSON object are removed
// and skipped. Records of this run stay.
QList<nlohmann::ordered_json> takeEarlierJobRecords(const QString& recordsDir);

// The record of a queued render until it ends.
struct RenderJobRecord {
    QString reelId;
    QString title;  // the reel's title when it was queued
    RenderOptions options;

    bool operator==(const RenderJobRecord&) const = default;
};

// Writes the record of the job `jobId` into `recordsDir` and gives its path. Throws AppFailure.
QString writeRenderJobRecord(const QString& recordsDir, const QString& jobId, const RenderJobRecord& record);
// The records in `recordsDir` that earlier runs of the application left (their renders never
// ended), removed from the folder as they are read; unreadable ones are removed and skipped.
// Records of this run stay. Of a record's file name only the last part is kept (none for "", "."
// or ".."), so the render again writes into its output folder.
QList<RenderJobRecord> takeStoppedRenderJobs(const QString& recordsDir);

}  // namespace cutloom
