/*
 * Brings sound files into the library in a chain: a name is reserved, the file copied, the copy
 * probed and the row written, each step started by the continuation of the one before. One shared
 * promise carries the outcome of a single import, and the first step that fails settles it. The
 * list import calls the single import again with the next index only after the previous one
 * succeeded, so copies never overlap and the rows keep the order of the paths.
 */
#include "app/tools/audio_library_service.h"

#include "app/core/bidi_text.h"
#include "app/data/data_providers.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"
#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/tools/media_files.h"
#include "app/tools/tool_providers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>

namespace cutloom {

namespace {

// Continuations given this object run in the thread that owns it, whichever thread finished the
// future, so the state they share needs no lock.
QObject* uiContext() { return QCoreApplication::instance(); }

}  // namespace

// An empty clock, which is the default argument, is replaced by the system time, so clock_ can be
// called without a check.
AudioLibraryService::AudioLibraryService(std::shared_ptr<AudioLibraryRepository> repository,
                                         std::shared_ptr<const FfmpegService> ffmpeg, QString folder, Clock clock)
    : repository_(std::move(repository)),
      ffmpeg_(std::move(ffmpeg)),
      folder_(std::move(folder)),
      clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentMSecsSinceEpoch(); })) {}

QFuture<AudioLibraryRow> AudioLibraryService::importFile(const QString& path, const QString& kind) const {
    const QString fileName = QFileInfo(path).fileName();
    QString target;
    try {
        // mkpath also succeeds when the folder already exists, so it can run before each import.
        if (!QDir().mkpath(folder_)) {
            throw failureIn<AppFailure>(catalogueText(&AppLocalizations::transcriptFolderNotCreated, displayPath(folder_)));
        }
        // Its ".part" is reserved on disk now: a second import of the same name in the same
        // millisecond gets a name of its own, and the name itself appears with the finished copy.
        target = reserveCopyTarget(
            QDir(folder_).filePath(QString::number(clock_()) + QLatin1Char('_') + fileName));
    } catch (const AppFailure& failure) {
        return QtFuture::makeExceptionalFuture<AudioLibraryRow>(failure);
    }

    // QPromise cannot be copied; the shared pointer lets the nested continuations capture it by
    // value and keeps it alive until the last of them is gone.
    auto promise = std::make_shared<QPromise<AudioLibraryRow>>();
    promise->start();
    // setException only stores the error; finish() is what starts the continuations of whoever
    // waits for the import.
    auto fail = [promise](std::exception_ptr error) {
        promise->setException(error);
        promise->finish();
    };
    // Locals make [=] capture these shared pointers instead of `this`, because the service may be
    // destroyed while the copy is still running.
    const auto repository = repository_;
    const auto ffmpeg = ffmpeg_;
    // Only the last extension is cut, and the name is the source's, not the copy's: "take.01.wav"
    // gets the title "take.01", without the time prefix.
    const QString title = QFileInfo(path).completeBaseName();

    copyWithProgress(path, target, {}, {}).then(uiContext(), [=](QFuture<void> copied) {
        try {
            // The future is already finished here, so this does not block; it rethrows the error
            // of a failed copy.
            copied.waitForFinished();
        } catch (...) {
            // The copy removed its part; nothing is left under the name.
            fail(std::current_exception());
            return;
        }
        ffmpeg->probe(target).then(uiContext(), [=](QFuture<ProbeInfo> probed) {
            ProbeInfo info;
            try {
                info = probed.result();
                // Thrown inside the try so that the catch-all below hands it to the promise like
                // any other error.
                if (info.audioStreamCount < 1) {
                    throw failureIn<ValidationFailure>(catalogueText(&AppLocalizations::fileHasNoAudio));
                }
            } catch (const ProcessFailure& failure) {
                // The probe names the copy; the user picked the file under its own name.
                const QString copyName = QFileInfo(target).fileName();
                // The match is by text: only the message naming the copy, such as
                // "1700000000000_kick.wav", is rebuilt with "kick.wav", keeping exit code and
                // detail. It depends on the probe using this same text and file name.
                if (failure.message() == defaultLocalizations()->notReadableMedia(copyName)) {
                    fail(std::make_exception_ptr(failureIn<ProcessFailure>(catalogueText(&AppLocalizations::notReadableMedia, fileName),
                                                                failure.exitCode(), failure.detail())));
                } else {
                    fail(std::current_exception());
                }
                return;
            } catch (...) {
                fail(std::current_exception());
                return;
            }
            // Reached only with a probed duration and at least one audio stream, so a failure
            // above leaves no row.
            repository->addEntry(info.durationMs, kind, target, title)
                .then(uiContext(), [=](QFuture<AudioLibraryRow> added) {
                    try {
                        promise->addResult(added.result());
                        promise->finish();
                    } catch (...) {
                        fail(std::current_exception());
                    }
                });
        });
    });
    return promise->future();
}

QFuture<QList<AudioLibraryRow>> importAudioFiles(const AudioLibraryService& service, const QStringList& paths,
                                                 const QString& kind) {
    auto promise = std::make_shared<QPromise<QList<AudioLibraryRow>>>();
    promise->start();
    auto imported = std::make_shared<QList<AudioLibraryRow>>();
    // The loop function holds itself only weakly; each pending continuation holds it strongly, so
    // it lives exactly as long as the loop runs. It keeps its own copy of the service, so a provider
    // rebuilt meanwhile does not cut the loop short.
    auto next = std::make_shared<std::function<void(int)>>();
    const std::weak_ptr<std::function<void(int)>> weakNext = next;
    *next = [promise, imported, weakNext, service, paths, kind](int index) {
        // With two paths, indexes 0 and 1 import and index 2 delivers both rows; an empty list
        // delivers an empty result at once.
        if (index >= paths.size()) {
            promise->addResult(*imported);
            promise->finish();
            return;
        }
        // The lock succeeds because the caller holds the function strongly: `next` on the first
        // call, the previous continuation's `again` later.
        const auto again = weakNext.lock();
        service.importFile(paths.at(index), kind)
            .then(uiContext(), [promise, imported, again, index](QFuture<AudioLibraryRow> done) {
                try {
                    imported->append(done.result());
                } catch (...) {
                    // The rows collected so far are not delivered, but their entries stay in the
                    // library.
                    promise->setException(std::current_exception());
                    promise->finish();
                    return;
                }
                (*again)(index + 1);
            });
    };
    (*next)(0);
    return promise->future();
}

QFuture<QList<AudioLibraryRow>> importAudioFiles(ProviderContainer& container, const QStringList& paths,
                                                 const QString& kind) {
    std::shared_ptr<AudioLibraryService> service;
    try {
        service = container.read(audioLibraryServiceProvider);
    } catch (...) {
        return QtFuture::makeExceptionalFuture<QList<AudioLibraryRow>>(std::current_exception());
    }
    // The overload copies the service into its loop, so the local pointer may end here.
    return importAudioFiles(*service, paths, kind);
}

}  // namespace cutloom
