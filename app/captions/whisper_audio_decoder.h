#pragma once
// The transcription's audio made inside the application: the first audio stream of a media file
// decoded with FFmpeg's own libraries (libavformat, libavcodec) and converted by libswresample to
// 16 kHz mono 16-bit PCM with the converter's default settings, which is what the ffmpeg program
// does for "-map 0:a:0 -ac 1 -ar 16000 -c:a pcm_s16le": the same samples, without the program's
// start (most of it the dynamic linker loading libraries it does not need here).
//
// The libraries are opened on first use rather than linked into the app library (they pull in
// over a hundred shared libraries that a start without a transcription does not need) and stay
// loaded. The decoding runs on a worker thread; nothing here touches Qt objects of another thread.

#include <QFuture>
#include <QString>
#include <atomic>
#include <functional>

namespace cutloom {

// Empty when the libraries are usable, else why not (naming the file). The first call opens them,
// on a worker thread; the later ones share its answer.
QFuture<QString> whisperAudioLibrariesError();

struct WhisperAudioOutcome {
    enum class Kind { done, cancelled, unreadable, noAudio, notWritten, librariesMissing };
    Kind kind = Kind::done;
    QString detail;  // the libraries' own words for a failure, for the log and the failure's detail
    int errorNumber = 0;  // for notWritten: the system's reason (errno), 0 when it gave none
};

// Decodes `sourcePath` and writes the WAV both to `wavPath` (a complete file, user-only) and, when
// `streamDescriptor` is not -1, into that descriptor (a pipe or socket; the WAV's lengths are left
// open, as a program writing to a pipe leaves them). The descriptor is closed when the samples end
// or the run stops; a reader that goes away early only ends the writing into it, never the file.
// `stop` is read between packets; `onDecoded` gets the milliseconds of source decoded so far, on
// this thread. Runs on the calling (worker) thread; the libraries must have loaded.
WhisperAudioOutcome decodeWhisperAudio(const QString& sourcePath, const QString& wavPath, int streamDescriptor,
                                       const std::atomic<bool>& stop,
                                       const std::function<void(qint64 decodedMs)>& onDecoded);

}  // namespace cutloom
