#pragma once
// What copies, analyses and transcriptions of an earlier run left unfinished when that run was
// killed: a copy's "<name>.part" beside the name it never reached (and the empty placeholder an
// older version put under that name); sources whose analysis never gave them a length or a derived
// file they should have (the thumbnail and strip of a video, the waveform of a sound), and the part
// files of those ("<id>_thumb.partial.jpg", "<id>_strip.partial.jpg", "<id>.partial.wave",
// "<id>.partial.wave.pcm", "<id>_proxy.partial.mp4") in the project's cache folder; and the sound a
// transcription extracted ("<id>_16k.wav" there), which its job removes however it ends. The
// start's sweep removes those files and marks the sources in AssetActivity, so their tiles show the
// failure with a retry instead of spinning; a source whose transcription was cut short has no
// transcript and so shows as not transcribed, with its action to transcribe. A copy that failed on
// a file call (a read-only folder, a full disk) keeps that reason, which its tile shows again, not
// only that the file was not copied. A source whose
// analysis ended on a reason it keeps (a file that is not media, a derived file that could not be
// made) is not marked: its tile shows that reason, with its retry, at every start.
//
// Files are only ever removed inside the project's own "source" and "cache" folders; the file work
// runs on the thread pool, the marking on the UI thread.

#include "app/core/provider_container.h"
#include "app/data/rows.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QStringList>

namespace cutloom {

struct ImportLeftovers {
    QStringList unfinishedCopies;    // asset ids whose copy into the project never finished
    QHash<QString, QString> copyFailures;  // of those, the ones whose copy failed: id -> the reason it keeps
    QStringList unfinishedAnalyses;  // asset ids never probed, or missing a derived file, whose file is there
    QStringList unfinishedTranscriptions;  // asset ids whose extracted sound was left in the cache
    int removedFiles = 0;
};

// Looks at each asset's files (any thread) and removes the leftovers of its copy. `rootsByProject`
// gives each project's root folder; an asset of an unknown project is left alone.
ImportLeftovers removeImportLeftovers(const QList<MediaAsset>& assets, const QHash<QString, QString>& rootsByProject);

// Reads every project and source, removes the leftovers and marks the sources that have no state of
// this run yet. Completes when done; never fails (a failure is logged).
QFuture<void> sweepImportLeftovers(ProviderContainer& container);

// The sweep, started once per container on first read (the start-up reads it).
extern const Provider<QFuture<void>> importLeftoverSweepProvider;

}  // namespace cutloom
