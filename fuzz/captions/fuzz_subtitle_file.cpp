// A subtitle file as the transcription reads it from disk, on arbitrary bytes: the bytes are written
// to an ".srt" and a ".vtt" file, read back with readSubtitleFileBytes and decoded and parsed by
// parseSubtitleFile. Bytes that are not UTF-8 fail with the AppFailure that says so, never with
// another failure or a transcript; UTF-8 gives a transcript of well-formed segments or the
// ValidationFailure of a file without subtitles.

#include "app/captions/whisper_service.h"
#include "app/core/app_failure.h"
#include "fuzz/support/fuzz_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;

namespace {

QCoreApplication* application = nullptr;
QTemporaryDir* folder = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    folder = fuzz::newScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    (void)decoded;
    const bool valid = !utf8.hasError();
    for (const char* name : {"clip.en.srt", "clip.id.vtt"}) {
        const QString path = folder->filePath(QString::fromLatin1(name));
        {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) fault("cannot write", path);
        }
        const SubtitleFileBytes read = readSubtitleFileBytes(path);
        if (read.error || read.bytes != bytes) fault("the file reads back different", path);
        try {
            const Transcript transcript = parseSubtitleFile(path, read, TranscriptSource::sourceSubtitle);
            if (!valid) fault("a transcript from bytes that are not UTF-8");
            for (const TranscriptSegment& segment : transcript.segments) {
                if (segment.endMs <= segment.startMs && segment.words.empty()) fault("a segment that ends before it starts");
                for (const Word& word : segment.words) {
                    if (word.text.isEmpty() || word.endMs < word.startMs) fault("a word as it was not to be", word.text);
                }
            }
        } catch (const ValidationFailure&) {
            if (!valid) fault("bytes that are not UTF-8 taken for a file without subtitles");
        } catch (const AppFailure&) {
            if (valid) fault("UTF-8 refused as something else");
        }
    }
    return 0;
}
