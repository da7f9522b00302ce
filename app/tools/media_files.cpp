/*
 * Handles media files as paths on disk: it judges formats by extension, derives titles from names,
 * measures free space, and moves or copies files into place. The copy is the one operation that
 * outlasts its call. It keeps its files, callbacks and promise in a shared block, advances by
 * timer turns, and ends with moveWithoutReplacing, so past its opening checks it needs a running
 * application event loop to finish.
 */
#include "app/tools/media_files.h"

#include "app/core/app_failure.h"
#include "app/core/file_failure.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"
#include "app/tools/tool_texts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <memory>

namespace cutloom {

namespace {

AppLocalizationsPtr l10n() { return defaultLocalizations(); }

QObject* uiContext() { return QCoreApplication::instance(); }

// Takes what follows the last point, so "talk.part1.MP4" gives "mp4"; a name without a point gives
// an empty text, which matches no listed format.
QString extensionOf(const QString& path) { return QFileInfo(path).suffix().toLower(); }

}  // namespace

// Both paths must lie on the same file system, since rename does not move data between drives.
bool replaceFile(const QString& finished, const QString& target) {
    return std::rename(QFile::encodeName(finished).constData(), QFile::encodeName(target).constData()) == 0;
}

bool moveWithoutReplacing(const QString& finished, const QString& target) {
    const QByteArray from = QFile::encodeName(finished);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
    // EINVAL and ENOSYS mean that the file system or the kernel lacks the flag, so the link is
    // tried. Other errors are final, such as EEXIST for a target that is already there.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // link also refuses an existing target, so the fallback keeps the no-replace rule in the call
    // itself, without a separate existence check.
    if (::link(from.constData(), to.constData()) != 0) return false;
    ::unlink(from.constData());
    return true;
}

const QStringList& supportedMediaExtensions() {
    static const QStringList kinds{"mp4", "mov", "mkv", "webm", "m4v", "avi", "m4a", "mp3", "wav", "aac", "flac", "ogg"};
    return kinds;
}

bool isSupportedMediaFile(const QString& path) { return supportedMediaExtensions().contains(extensionOf(path)); }

std::optional<qint64> freeDiskBytes(const QString& path) {
    QFileInfo info(path);
    QString folder = info.absoluteFilePath();
    // Climbs until a folder exists: for "/media/a/new/clip.mp4" with only "/media/a" present, it
    // tries the file, then "/media/a/new", then stops at "/media/a". The root is its own parent,
    // which ends the climb there.
    while (!folder.isEmpty() && !QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).absolutePath();
        if (parent == folder) break;
        folder = parent;
    }
    const QStorageInfo storage(folder);
    if (!storage.isValid() || !storage.isReady() || storage.bytesAvailable() < 0) return std::nullopt;
    return storage.bytesAvailable();
}

QString titleFromFileName(const QString& path) {
    // The bracketed id must close the name and have at least six characters: "Talk [abc123XYZ_-]"
    // becomes "Talk", while "Talk [live]" stays whole.
    static const QRegularExpression videoId(QStringLiteral("\\s*\\[[\\w-]{6,}\\]$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    // Cuts only the last extension, so "part.1.mp4" keeps "part.1". The id can be matched at the
    // end only once the extension is gone.
    QString base = QFileInfo(path).completeBaseName();
    base.remove(videoId);
    return base.trimmed();
}

QString displayTitle(const MediaAsset& asset) {
    static const QRegularExpression link(QStringLiteral("^https?://"));
    if (link.match(asset.title).hasMatch()) {
        // A link without a local file is shown as it stands, since there is no file name to take a
        // title from.
        return asset.localPath.isEmpty() ? asset.title : titleFromFileName(asset.localPath);
    }
    return asset.title;
}

QFuture<void> copyWithProgress(const QString& source, const QString& target, std::function<bool()> isCancelled,
                               std::function<void(double)> onProgress, CopyChunkWriter writeChunk) {
    struct Copy {
        QFile in;
        QFile out;
        qint64 length = 0;
        qint64 copied = 0;
        QString target;
        std::function<bool()> isCancelled;
        std::function<void(double)> onProgress;
        CopyChunkWriter writeChunk;
        QPromise<void> promise;
    };
    // The steps run after this function has returned, so they share ownership of the open files,
    // the callbacks and the promise.
    auto c = std::make_shared<Copy>();
    c->in.setFileName(source);
    c->out.setFileName(target + QStringLiteral(".part"));
    c->target = target;
    c->isCancelled = std::move(isCancelled);
    c->onProgress = std::move(onProgress);
    c->writeChunk = writeChunk ? std::move(writeChunk)
                               : CopyChunkWriter([](QFile& sink, const QByteArray& chunk) { return sink.write(chunk); });
    c->promise.start();
    QFuture<void> future = c->promise.future();

    const QString shownName = QFileInfo(source).fileName();
    // The failure is passed in ready-made, so the errno it carries was read before closing and
    // deleting the .part file could change it. The .part file goes even when the source could not
    // be opened.
    auto fail = [c](const AppFailure& failure) {
        c->out.close();
        c->out.remove();
        c->promise.setException(failure);
        c->promise.finish();
    };
    // The copy's side failed (the project's disk, its folder): the chosen file itself is intact.
    auto failed = [shownName, part = c->out.fileName()](int error) {
        return FileFailure(FileFailure::Action::copy, part, error, shownName);
    };
    auto unreadable = [shownName](const QString& reason) {
        return failureIn<AppFailure>(catalogueText(&AppLocalizations::subtitleFileUnreadable, shownName), reason);
    };
    if (!c->in.open(QIODevice::ReadOnly)) {
        fail(unreadable(c->in.errorString()));
        return future;
    }
    if (!c->out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(failed(errno));
        return future;
    }
    c->length = c->in.size();
    // One chunk per event-loop turn, so the UI stays live and a cancel is seen between chunks.
    auto step = std::make_shared<std::function<void()>>();
    *step = [c, fail, failed, unreadable, step] {
        if (c->isCancelled && c->isCancelled()) {
            fail(CancelledFailure(tooltexts::cancelled()));
            *step = nullptr;
            return;
        }
        const QByteArray chunk = c->in.read(1 << 20);
        // An empty read means either the end of the source or a read error; the source's error
        // state tells them apart. An empty source comes here on its first turn and still yields an
        // empty target.
        if (chunk.isEmpty()) {
            if (c->in.error() != QFileDevice::NoError) {
                fail(unreadable(c->in.errorString()));
            } else if (!c->out.flush()) {
                fail(failed(errno));
            } else if (::fsync(c->out.handle()) != 0) {
                // A delayed write error (a full disk, a quota) shows here at the latest.
                fail(failed(errno));
            } else {
                // The data has been flushed and synced by now, so the target name appears only
                // after the content has reached the disk.
                c->out.close();
                if (!moveWithoutReplacing(c->out.fileName(), c->target)) {
                    fail(failed(errno));
                } else {
                    c->promise.finish();
                }
            }
            *step = nullptr;
            return;
        }
        // A short write counts as a failure too, because going on would leave a gap in the copy.
        if (c->writeChunk(c->out, chunk) != chunk.size()) {
            fail(failed(errno));
            *step = nullptr;
            return;
        }
        c->copied += chunk.size();
        // A 3 MiB source reports about 0.33, 0.67 and 1.0. A further turn then finds the end and
        // moves the file, so 1.0 does not yet mean finished, and a cancel can still take effect.
        if (c->length > 0 && c->onProgress) c->onProgress(double(c->copied) / double(c->length));
        QTimer::singleShot(0, uiContext(), [step] {
            if (*step) (*step)();
        });
    };
    QTimer::singleShot(0, uiContext(), [step] { (*step)(); });
    return future;
}

}  // namespace cutloom
