#pragma once
// The application's audio library: sound files the user imports (music, sound effects, voice-overs)
// are copied into the `audio` folder of the application-support folder, probed with ffprobe and
// recorded as `audio_library` rows; the panel edits an entry's tags through a text prompt.
//
// UI thread only. The copy streams chunk by chunk on the event loop, the probe runs as a child
// process and the row is written on the database worker: nothing here blocks the UI thread. A
// copy is never written over an existing file; a failed import leaves no row.

#include "app/data/query_families.h"
#include "app/data/rows.h"
#include "app/core/provider_container.h"
#include "app/tools/ffmpeg_service.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;

namespace cutloom {

class AudioLibraryService {
public:
    // Milliseconds since 1970, the prefix of each copy's file name.
    using Clock = std::function<qint64()>;

    AudioLibraryService(std::shared_ptr<AudioLibraryRepository> repository, std::shared_ptr<const FfmpegService> ffmpeg,
                        QString folder, Clock clock = {});

    // Copies the file into the library folder as "<ms since 1970>_<file name>" (" (2)" and so on
    // before the extension when that name is taken), probes the copy and adds the entry: probed
    // duration, `kind`, the copy's path and the file name without extension as title. A copy without
    // an audio stream fails with ValidationFailure "The file has no audio" and stays in the folder;
    // a probe failure fails with that failure. Neither adds a row.
    QFuture<AudioLibraryRow> importFile(const QString& path, const QString& kind) const;

    const std::shared_ptr<AudioLibraryRepository>& repository() const { return repository_; }
    const std::shared_ptr<const FfmpegService>& ffmpeg() const { return ffmpeg_; }
    const QString& folder() const { return folder_; }

private:
    std::shared_ptr<AudioLibraryRepository> repository_;
    std::shared_ptr<const FfmpegService> ffmpeg_;
    QString folder_;
    Clock clock_;
};

// Imports the paths in order, one after the other, with the same kind; the first failure ends the
// loop (later paths are not imported) and fails the result. The rows of the imported files.
QFuture<QList<AudioLibraryRow>> importAudioFiles(const AudioLibraryService& service, const QStringList& paths,
                                                 const QString& kind);
// The same on the service of audioLibraryServiceProvider.
QFuture<QList<AudioLibraryRow>> importAudioFiles(ProviderContainer& container, const QStringList& paths,
                                                 const QString& kind);

}  // namespace cutloom
