#pragma once
// What every floor knows of media files on disk: the importable formats, a source's title, the free
// space of a drive and a copy with progress that never leaves a half-written target. The import
// itself (MediaImport, app/sources/media_import.h) is built over these.
//
// Pure functions, any thread; copyWithProgress runs its chunks on the UI thread's event loop.

#include "app/data/rows.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace cutloom {

// Whether the extension (lower case, without its point) is one of the importable media formats.
bool isSupportedMediaFile(const QString& path);
// The importable media extensions, lower case without the point, in the order file dialogs list
// them: mp4, mov, mkv, webm, m4v, avi, m4a, mp3, wav, aac, flac, ogg.
const QStringList& supportedMediaExtensions();
// The free bytes of the drive holding `path` (the nearest existing folder decides); none when unknown.
std::optional<qint64> freeDiskBytes(const QString& path);
// The file name without folder and extension, without yt-dlp's trailing " [videoid]", trimmed.
QString titleFromFileName(const QString& path);
// The title to show: a stored web link shows the local file's title instead.
QString displayTitle(const MediaAsset& asset);

// Replaces `target` with `finished` in one step (POSIX rename replaces the target atomically).
bool replaceFile(const QString& finished, const QString& target);

// Copies `source` to `target` through "<target>.part", chunk by chunk; the cancel check runs before
// each chunk. The .part file is deleted on any failure; an existing `target` (the reserved empty
// name) is replaced only by the finished copy.
QFuture<void> copyWithProgress(const QString& source, const QString& target, std::function<bool()> isCancelled,
                               std::function<void(double)> onProgress);

}  // namespace cutloom
