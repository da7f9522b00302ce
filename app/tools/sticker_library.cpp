/*
 * Keeps two sticker folders under one root: copies of the application's emoji images and the
 * images a user imports. The emoji list yields the file names, which extractStickers copies and
 * the path methods build on; ensureBuiltInsExtracted guards that copy with a mutex and a flag
 * shared by copies of the library. An import checks the image, picks a free name and writes
 * through QSaveFile, all while other imports wait from the choice of name onward. Listing reads
 * the folder afresh each time, and deletion first passes through isImported.
 */
#include "app/tools/sticker_library.h"

#include "app/tools/image_file_check.h"

#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/asset_copy.h"
#include "app/core/core_providers.h"
#include "app/core/file_failure.h"
#include "app/core/logging.h"
#include "app/core/private_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QtConcurrent>
#include <algorithm>
#include <cerrno>

namespace cutloom {

namespace {

// Lower case and without the dot; callers lower the suffix before they compare.
const QStringList& stickerExtensions() {
    static const QStringList list{QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("webp"),
                                  QStringLiteral("jpg"), QStringLiteral("jpeg")};
    return list;
}

const Logger& logger() {
    static const Logger log(QStringLiteral("StickerLibrary"));
    return log;
}

// Two imports at once would pick the same free name; they take turns.
QMutex& importTurn() {
    // One mutex for the process, not one per library: importFile works on a copy, and separate
    // libraries can share a folder.
    static QMutex mutex;
    return mutex;
}

// The folder with a trailing separator, links and ".." resolved; empty when it does not exist.
QString canonicalFolder(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + QLatin1Char('/');
}

}  // namespace

const QList<BuiltInSticker>& builtInStickers() {
    static const QList<BuiltInSticker> stickers = [] {
        const QString all = QStringLiteral(
            "😂 🤣 😍 🥰 😎 🤔 😱 😭 😡 🥳 🤯 😴 🤑 😅 🤩 😬 🫣 🤫 🙄 😇 🔥 💯 ✨ ⭐ ❤️ 💔 👍 👎 👏 🙏 💪 👀 🙌 🤝 👉 👈 👆 👇 "
            "✌️ 🫶 🎉 🚀 💡 💰 💸 📈 📉 ⚡ ✅ ❌ ⚠️ ❗ ❓ 💥 🎯 🏆 📌 📣 🔔 ⏰ 🎁 ☕");
        QList<BuiltInSticker> list;
        for (const QString& emoji : all.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Only the first code point names the file. 😂 gives "1f602.png", and ❤️, which is
            // U+2764 followed by a variation selector, gives "2764.png".
            const uint first = emoji.toUcs4().value(0);
            list.append({emoji, QString::number(first, 16) + QStringLiteral(".png")});
        }
        return list;
    }();
    return stickers;
}

void extractStickers(const QString& stickersDir, const QString& assetsDir) {
    const QString folder = stickersDir + QStringLiteral("/twemoji");
    // The error number is zero on success; any other value stops the extraction before the first
    // copy.
    if (const int error = makeUserOnlyFolder(folder)) throw FileFailure(FileFailure::Action::createFolder, folder, error);
    for (const auto& sticker : builtInStickers()) {
        copyAssetIfChanged(assetsDir + QStringLiteral("/stickers/twemoji/") + sticker.fileName,
                      folder + QLatin1Char('/') + sticker.fileName);
    }
}

// Copies of a library share builtIns_, so an extraction done through one counts for the others.
StickerLibrary::StickerLibrary(QString root, QString assetsDir)
    : root_(std::move(root)), assetsDir_(std::move(assetsDir)), builtIns_(std::make_shared<BuiltInCopy>()) {}

bool StickerLibrary::ensureBuiltInsExtracted() const {
    // Held during the whole copy, so a second caller waits and then finds it done instead of
    // writing the same files.
    QMutexLocker lock(&builtIns_->mutex);
    if (builtIns_->done) return true;
    try {
        extractStickers(root_, assetsDir_);
        // Reached only when every sticker was copied. After a failure the flag stays false and the
        // next call starts over.
        builtIns_->done = true;
    } catch (...) {
        logger().warning(QStringLiteral("cannot extract stickers"), describeCurrentError());
    }
    return builtIns_->done;
}

QString StickerLibrary::twemojiFolder() const { return root_ + QStringLiteral("/twemoji"); }

QString StickerLibrary::importedFolder() const { return root_ + QStringLiteral("/imported"); }

QString StickerLibrary::builtInPath(const BuiltInSticker& sticker) const {
    return twemojiFolder() + QLatin1Char('/') + sticker.fileName;
}

// The source extractStickers copies from, so this path does not depend on the extraction having
// run, unlike builtInPath.
QString StickerLibrary::builtInAssetPath(const BuiltInSticker& sticker) const {
    return assetsDir_ + QStringLiteral("/stickers/twemoji/") + sticker.fileName;
}

QStringList StickerLibrary::listImported() const {
    const QDir folder(importedFolder());
    if (!folder.exists()) return {};
    QFileInfoList files;
    // Hidden files are asked for too, because an import keeps the name of its source and that may
    // start with a dot.
    for (const QFileInfo& info : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!info.isFile()) continue;
        if (stickerExtensions().contains(info.suffix().toLower())) files << info;
    }
    // Files with the same modification time are ordered by name, which keeps the list steady
    // between calls.
    std::stable_sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ma = a.lastModified(), mb = b.lastModified();
        if (ma != mb) return ma > mb;
        return a.fileName() < b.fileName();
    });
    QStringList paths;
    for (const QFileInfo& info : std::as_const(files)) paths << info.absoluteFilePath();
    return paths;
}

QString StickerLibrary::importFileNow(const QString& sourcePath, const std::optional<QString>& ffmpeg) const {
    QFile source(sourcePath);
    // Opened before the image check, so a source that cannot be read fails as a FileFailure naming
    // it. A refused image leaves before the folder is made.
    if (!source.open(QIODevice::ReadOnly)) throw FileFailure(FileFailure::Action::read, sourcePath, errno);
    // A file that does not decode never reaches the folder: it would be an empty tile and a clip
    // the render cannot draw.
    requireReadableImage(sourcePath, ffmpeg);
    const QString folder = importedFolder();
    if (const int error = makeUserOnlyFolder(folder)) throw FileFailure(FileFailure::Action::createFolder, folder, error);

    const QFileInfo info(sourcePath);
    // Only the last suffix is split off: "cat.v2.PNG" becomes "cat.v2" and ".png", and if that is
    // taken the copy is "cat.v2-2.png".
    const QString base = info.completeBaseName();
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix().toLower();
    // Held until the function returns. The target appears only at commit, so letting go after the
    // name is chosen would let another import find the same name free.
    QMutexLocker turn(&importTurn());
    QString target = folder + QLatin1Char('/') + base + extension;
    for (int n = 2; QFileInfo::exists(target); ++n) {
        target = folder + QLatin1Char('/') + base + QLatin1Char('-') + QString::number(n) + extension;
    }
    // Written under a temporary name and renamed into place only once complete. A failure names
    // the library's folder, with the reason the system gave at that step.
    const auto writeFailed = [&](int error) { return FileFailure(FileFailure::Action::write, target, error); };
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) throw writeFailed(errno);
    while (!source.atEnd()) {
        // Reads at most 1 MiB at a time, so a large image is not held in memory whole; 2.5 MiB
        // takes three reads.
        const QByteArray chunk = source.read(1 << 20);
        if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
            // errno is saved first because cancelWriting makes system calls that can overwrite it.
            const int error = errno;
            out.cancelWriting();
            throw FileFailure(FileFailure::Action::read, sourcePath, error);
        }
        if (out.write(chunk) != chunk.size()) {
            const int error = errno;
            out.cancelWriting();
            throw writeFailed(error);
        }
    }
    // Renames the temporary file to the target; until then no file has that name.
    if (!out.commit()) throw writeFailed(errno);
    return target;
}

QFuture<QString> StickerLibrary::importFile(const QString& sourcePath, const std::optional<QString>& ffmpeg) const {
    // The task owns its copy, so this library may be destroyed while the import runs. An exception
    // in the task is stored in the future and rethrown to whoever asks for the result.
    const StickerLibrary copy = *this;
    return QtConcurrent::run([copy, sourcePath, ffmpeg] { return copy.importFileNow(sourcePath, ffmpeg); });
}

bool StickerLibrary::isImported(const QString& path) const {
    const QString folder = canonicalFolder(importedFolder());
    // Without an imported folder no path can be inside it; an empty prefix would match every path
    // below.
    if (folder.isEmpty()) return false;
    const QFileInfo info(path);
    // The file's own folder resolved, so that "imported/../x" and a link out of the folder count
    // as outside; a prefix of the name ("imported-old") is not the folder.
    const QString parent = canonicalFolder(info.absolutePath());
    // Subfolders count as inside, since only the start of the resolved parent is compared.
    if (parent.isEmpty() || !parent.startsWith(folder)) return false;
    // Removing a link inside the folder removes the link, never what it points to.
    return info.isFile() || info.isSymLink();
}

bool StickerLibrary::deleteSticker(const QString& path) const {
    if (!isImported(path)) return false;
    // False here means the system refused the removal, which a caller cannot tell from a path
    // outside the folder.
    return QFile::remove(path);
}

const Provider<StickerLibrary> stickerLibraryProvider(QStringLiteral("stickerLibraryProvider"), [](ProviderRef& ref) {
    // The assetsDir() called here is a free function, not the member of StickerLibrary.
    return std::make_shared<StickerLibrary>(ref.watch(appPathsProvider)->stickersDir(), assetsDir());
});

}  // namespace cutloom
