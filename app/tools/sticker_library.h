#pragma once
// The sticker library: a folder pair under the application-support folder. "twemoji" holds the 62
// built-in emoji images (copied there from the application's assets at start-up), "imported" the
// user's own images. Imports copy through a temporary file renamed into place, so a failed copy
// (a full disk) leaves nothing half-written in the list; deletes touch only files inside "imported".

#include "app/core/provider_container.h"

#include <QFuture>
#include <QMutex>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace cutloom {

// The 62 sticker file names ("1f602.png" …) in the sticker panel's order, and their emoji.
struct BuiltInSticker {
    QString emoji;
    QString fileName;
};
const QList<BuiltInSticker>& builtInStickers();

// Copies the 62 stickers into <stickersDir>/twemoji (skipping files of the same length and time,
// app/core/asset_copy.h). Throws at the first failure.
void extractStickers(const QString& stickersDir, const QString& assetsDir);

class StickerLibrary {
public:
    // `root` is <support>/stickers; `assetsDir` the application's assets folder.
    explicit StickerLibrary(QString root, QString assetsDir = QString());

    const QString& root() const { return root_; }
    const QString& assetsDir() const { return assetsDir_; }
    QString twemojiFolder() const;
    QString importedFolder() const;
    // The path in the twemoji folder of a built-in sticker's file, and of its picture in the assets.
    QString builtInPath(const BuiltInSticker& sticker) const;
    QString builtInAssetPath(const BuiltInSticker& sticker) const;
    // Copies the built-in stickers into the twemoji folder once per library (start-up asks after
    // the first frame; whatever inserts one asks first). False, logged, when they cannot be; a
    // later call tries again. Any thread.
    bool ensureBuiltInsExtracted() const;

    // The images of the imported folder (png, gif, webp, jpg, jpeg in any case; direct entries,
    // regular files only), newest modification first; empty when the folder is missing.
    QStringList listImported() const;

    // Copies the image into the imported folder as <base><.ext in lower case>, or <base>-2<.ext>,
    // -3 … when the name is taken; the path of the copy. Runs off the calling thread; fails with
    // FileFailure (nothing is left behind) when the folder cannot be made, the image read or the
    // copy written, and with
    // ValidationFailure when the image check (app/tools/image_file_check.h, with `ffmpeg` as the
    // render's FFmpeg) refuses the file.
    QFuture<QString> importFile(const QString& sourcePath, const std::optional<QString>& ffmpeg) const;
    // The same, synchronously (throws as the future fails); not on the UI thread.
    QString importFileNow(const QString& sourcePath, const std::optional<QString>& ffmpeg) const;

    // Whether the path names a file inside the imported folder (after resolving links and "..").
    bool isImported(const QString& path) const;
    // Deletes the file when it lies inside the imported folder; anything else is left alone.
    // True when a file was deleted.
    bool deleteSticker(const QString& path) const;

private:
    struct BuiltInCopy {
        QMutex mutex;
        bool done = false;
    };
    QString root_;
    QString assetsDir_;
    std::shared_ptr<BuiltInCopy> builtIns_;
};

// The sticker library of this run (<support>/stickers); start-up overrides it with its own.
extern const Provider<StickerLibrary> stickerLibraryProvider;

}  // namespace cutloom
