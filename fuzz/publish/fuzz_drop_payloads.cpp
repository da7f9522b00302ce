// What a drag or a drop carries, on arbitrary bytes: the input is a list of formats separated by a
// line "--"; each one's first line names the MIME type ("schedule", "reel", "asset" and "uris" stand
// for the schedule row's, the reel row's, the library drag's and "text/uri-list"), the rest is its
// data. The readers take it from a plain QMimeData as another program's drop would bring it, and the
// library drag's tag also on a library drag of this process:
// - scheduleRowFromMimeData: a row with an id and a valid time, that reads back as itself once put on
//   a drag again (scheduleRowMimeData);
// - reelRowFromMimeData: a reel that reads back as itself from reelRowMimeData;
// - assetDropOf: never from a plain QMimeData; from a library drag only while its tag names this
//   process;
// - localFilesOf and localFilePaths: non-empty paths of local files.

#include "app/editor/preview/asset_drag.h"
#include "app/publish/schedule_entry_chip.h"
#include "app/publish/schedule_reel_list.h"
#include "app/ui/tile_grid.h"
#include "fuzz/support/fuzz_checks.h"

#include <QApplication>
#include <QMimeData>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace cutloom;
using cutloom::fuzz::fault;

namespace {

QApplication* application = nullptr;

QString mimeTypeNamed(const QByteArray& name) {
    if (name == "schedule") return QString::fromLatin1(kScheduleRowMimeType);
    if (name == "reel") return QString::fromLatin1(kReelRowMimeType);
    if (name == "asset") return QString::fromLatin1(kAssetDropMimeType);
    if (name == "uris") return QStringLiteral("text/uri-list");
    return QString::fromLatin1(name);
}

void checkFiles(const QMimeData& mime) {
    for (const QStringList& paths : {localFilesOf(&mime), localFilePaths(&mime)}) {
        for (const QString& path : paths) {
            if (path.isEmpty()) fault("an empty dropped path");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new QApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QMimeData plain;
    auto library = std::make_unique<AssetDropMimeData>(AssetDrop::mediaFile(QStringLiteral("/tmp/clip.mp4"), false));
    qsizetype start = 0;
    while (start <= input.size()) {
        qsizetype end = input.indexOf("\n--\n", start);
        if (end < 0) end = input.size();
        const QByteArray part = input.mid(start, end - start);
        const qsizetype lineEnd = part.indexOf('\n');
        const QString type = mimeTypeNamed(lineEnd < 0 ? part : part.left(lineEnd));
        const QByteArray bytes = lineEnd < 0 ? QByteArray() : part.mid(lineEnd + 1);
        if (!type.isEmpty()) {
            plain.setData(type, bytes);
            library->setData(type, bytes);
        }
        start = end + 4;
    }

    if (const std::optional<ScheduleRow> row = scheduleRowFromMimeData(&plain)) {
        if (row->id.isEmpty() || !row->scheduledAt.isValid()) fault("a schedule row that cannot be moved");
        const std::unique_ptr<QMimeData> again(scheduleRowMimeData(*row));
        if (scheduleRowFromMimeData(again.get()) != row) fault("a schedule row that reads back different", row->toString());
    }
    if (const std::optional<ReelRow> reel = reelRowFromMimeData(&plain)) {
        const std::unique_ptr<QMimeData> again(reelRowMimeData(*reel));
        if (reelRowFromMimeData(again.get()) != reel) fault("a reel row that reads back different", reel->toString());
    }

    if (assetDropOf(&plain)) fault("a library payload from a plain drop");
    const QByteArray tag = library->data(QString::fromLatin1(kAssetDropMimeType));
    const bool ours = tag.startsWith(QByteArray::number(QCoreApplication::applicationPid()) + ':');
    const std::optional<AssetDrop> payload = assetDropOf(library.get());
    if (payload.has_value() != ours) fault("a library drag taken or refused against its tag", QString::fromLatin1(tag));
    if (payload && !payload->as<MediaFileDrop>()) fault("a library drag with another payload");

    checkFiles(plain);
    checkFiles(*library);
    return 0;
}
