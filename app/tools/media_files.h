#pragma once
// What every floor knows of media files on disk: the importable formats, a source's title, the free
// space of a drive and a copy with progress that never leaves a half-written target. The import
// itself (MediaImport, app/sources/media_import.h) is built over these.
//
// Pure functions, any thread; copyWithProgress runs its chunks on the UI thread's event loop.

#include "app/data/rows.h"

#include <QFile>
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
// Moves `finished` to `target` only when nothing is there (RENAME_NOREPLACE, or a hard link and an
// unlink where the file system lacks that flag). False with errno set when it cannot.
bool moveWithoutReplacing(const QString& finished, const QString& target);

// Writes one chunk to the copy's sink; gives the bytes written, or -1 with the sink's error set.
using CopyChunkWriter = std::function<qint64(QFile& sink, const QByteArray& chunk)>;

// Copies `source` to `target` through "<target>.part" (the caller's reservation, made by
// reserveCopyTarget, or created here), chunk by chunk; the cancel check runs before each chunk. The
// finished copy is flushed to the disk and then moved to `target`, which must not exist: the target
// name never holds a half-written file. On any failure the .part file is deleted and the failure
// names the file and the reason (no space left, cancelled, …). `writeChunk` replaces the plain write
// (tests make it fail as a full disk would).
QFuture<void> copyWithProgress(const QString& source, const QString& target, std::function<bool()> isCancelled,
                               std::function<void(double)> onProgress, CopyChunkWriter writeChunk = {});

}  // namespace cutloom
