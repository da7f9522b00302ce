// The backup archive on arbitrary text: ProjectArchive::parse, its accessors (the times through the
// archive's own date-time reader), and the restore's checks (checkedRows) against a database that
// holds another project. Nothing crashes; every refusal is a FormatError or a ValidationFailure.
// Rows that pass the checks belong to the archive's project, have UUIDs, carry no derived files and
// name no file of a copied asset outside the project folder. They write, and the archive built from
// what they wrote, as the text a backup uploads, reads back and passes the same checks (the writing
// is rolled back, so every input meets the same database). Every reel that passes is read back as
// the editor and the render read it (its draft from its segment rows, its document) and laid out on
// its main track and its render command, whatever times it stores, without an overflow on the way.

#include "app/core/app_failure.h"
#include "app/data/app_database.h"
#include "app/model/format_error.h"
#include "app/model/main_track.h"
#include "app/publish/project_archive.h"
#include "app/render/reel_command.h"
#include "fuzz/support/fuzz_checks.h"

#include <QCoreApplication>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

using namespace cutloom;
using cutloom::fuzz::fault;

namespace {

QCoreApplication* application = nullptr;
QTemporaryDir* folder = nullptr;
AppDatabase* database = nullptr;
QString root;

const QString kOther = QStringLiteral("0f0f0f0f-0000-4000-8000-0000000000ff");

struct RolledBack {};

bool isUuid(const QString& id) {
    return id.size() == 36 && !QUuid::fromString(id).isNull() && QUuid::fromString(id).toString(QUuid::WithoutBraces) == id.toLower();
}

bool inside(const QString& path) { return path == root || path.startsWith(root + QLatin1Char('/')); }

void checkRows(const ArchiveRows& rows, const QString& projectId) {
    if (rows.project.id != projectId || rows.project.rootPath != root) fault("a restored project with another id or folder");
    for (const MediaAsset& asset : rows.assets) {
        if (!isUuid(asset.id) || asset.projectId != projectId) fault("a restored asset of another project:", asset.id);
        if (asset.thumbnailPath || asset.waveformPath || asset.stripPath || asset.proxyPath) fault("a restored derived file");
        if (!QDir::isAbsolutePath(asset.localPath) && !asset.linked) fault("a relative path restored:", asset.localPath);
        if (!asset.linked && !inside(QDir::cleanPath(asset.localPath))) fault("a copy outside the project:", asset.localPath);
        if (asset.subtitlePath && !inside(QDir::cleanPath(*asset.subtitlePath))) {
            fault("a subtitle file outside the project:", *asset.subtitlePath);
        }
    }
    for (const ReelRow& reel : rows.reels) {
        if (!isUuid(reel.id) || reel.projectId != projectId) fault("a restored reel of another project:", reel.id);
    }
    for (const ReelSegmentRow& segment : rows.segments) {
        if (!isUuid(segment.id)) fault("a restored segment without a UUID:", segment.id);
    }
}

void renderReels(const ArchiveRows& rows) {
    for (const ReelRow& reel : rows.reels) {
        QList<ReelSegmentRow> segments;
        for (const ReelSegmentRow& segment : rows.segments) {
            if (segment.reelId == reel.id) segments.append(segment);
        }
        std::stable_sort(segments.begin(), segments.end(),
                         [](const ReelSegmentRow& a, const ReelSegmentRow& b) { return a.position < b.position; });
        ReelCommandInputs in;
        try {
            in.draft = ReelDraft::fromRows(reel, segments);
        } catch (const ArgumentError&) {
            continue;  // an aspect or reframe name the program does not know: the reel does not open
        }
        in.document = ReelDocument::decode(reel.composition);
        for (const MediaAsset& asset : rows.assets) in.sources.push_back({asset.id, SourceMedia{asset.localPath, asset.hasAudio}});
        in.videoEncoderArgs = {QStringLiteral("-c:v"), QStringLiteral("libx264")};
        in.outputPath = QStringLiteral("/out/reel.mp4");
        const MainTrack track = MainTrack::build(in.draft, in.document);
        if (track.durationMs() < track.placedEndMs() || track.placedEndMs() < 0) fault("a main track that ends before it starts");
        try {
            if (buildReelCommand(in).durationMs < 1) fault("a render command of no length");
        } catch (const ArgumentError&) {
        }
    }
}

void restore(const ProjectArchive& archive) {
    QString projectId;
    try {
        projectId = archive.projectId();
    } catch (const FormatError&) {
    }
    QFuture<void> job = database->run([archive, projectId](Connection& c) {
        ArchiveRows rows;
        try {
            rows = archive.checkedRows(c, *database, root);
        } catch (const ValidationFailure&) {
            return;
        } catch (const FormatError&) {
            return;
        }
        checkRows(rows, projectId);
        renderReels(rows);
        try {
            c.transaction([&] {
                ProjectArchive::writeRows(c, *database, rows);
                // Backed up again, as the text a backup uploads.
                const ProjectArchive built = ProjectArchive::build(c, *database, projectId);
                const ProjectArchive again = ProjectArchive::parse(built.toPrettyJson());
                if (again.json() != built.json()) fault("a backup's text reads back different");
                try {
                    (void)again.checkedRows(c, *database, root);
                } catch (const AppFailure& refusal) {
                    fault("the backup of a restored project is refused:", refusal.message());
                }
                throw RolledBack{};
            });
        } catch (const RolledBack&) {
        } catch (const DatabaseException& e) {
            fault("checked rows that do not write:", e.message());
        }
    });
    job.waitForFinished();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    folder = fuzz::newScratchFolder();
    root = folder->filePath(QStringLiteral("work/Bali"));
    QDir().mkpath(root);
    database = new AppDatabase(folder->filePath(QStringLiteral("fuzz.sqlite")));
    // Another project, which no archive may take rows from.
    const QString otherRoot = folder->filePath(QStringLiteral("work/Other"));
    database
        ->run([otherRoot](Connection& c) {
            const QDateTime at(QDate(2024, 5, 1), QTime(9, 0), Qt::LocalTime);
            c.insert(database->projects, Project{.id = kOther, .name = "Other", .rootPath = otherRoot,
                                                 .storageTarget = "local", .createdAt = at, .updatedAt = at});
            c.insert(database->mediaAssets,
                     MediaAsset{.id = QStringLiteral("0f0f0f0f-0000-4000-8000-000000000a01"), .projectId = kOther,
                                .sourceType = "local", .sourceRef = "x", .title = "Other clip",
                                .localPath = otherRoot + "/source/x.mp4", .createdAt = at});
            c.insert(database->reels, ReelRow{.id = QStringLiteral("0f0f0f0f-0000-4000-8000-000000000b01"),
                                              .projectId = kOther, .title = "Other reel", .aspectRatio = "9:16",
                                              .reframe = "center", .kind = "reel", .status = "draft",
                                              .createdAt = at, .updatedAt = at});
        })
        .waitForFinished();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    ProjectArchive archive;
    try {
        archive = ProjectArchive::parse(text);
    } catch (const FormatError&) {
        return 0;
    }
    try {
        const QDateTime updated = archive.updatedAt();
        const int micro = archive.updatedAtMicroseconds();
        if (!updated.isValid() || micro < 0 || micro > 999) fault("an update time out of range");
        (void)formatRestoreTime(updated, micro);
    } catch (const FormatError&) {
    }
    for (const char* key : {"assets", "transcripts", "reels", "segments"}) {
        try {
            (void)archive.listOf(QString::fromLatin1(key));
        } catch (const FormatError&) {
        }
    }
    restore(archive);
    return 0;
}
