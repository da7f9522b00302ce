// Inserts 100,000 reel segments in one transaction and reads them back while the UI thread runs a
// 1 ms timer (and for 200 ms after the rows arrived); prints the total time and the UI thread's
// longest stall. The goal: no stall of the UI thread above 8 ms (its idle floor here is 4-5 ms),
// whatever the database does, because every statement runs on its worker and the rows are freed
// there too.

#include "app/data/app_database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace cutloom;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    constexpr int kSegments = 100000;
    const QDateTime now = QDateTime::currentDateTime();

    QElapsedTimer sinceTick;
    qint64 longestStallMs = 0;
    qint64 ticks = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longestStallMs = std::max(longestStallMs, sinceTick.elapsed());
        sinceTick.restart();
        ++ticks;
    });

    QElapsedTimer total;
    // The set-up statement (open and schema creation) is measured too: it also runs on the worker.
    auto setup = db.run([&](Connection& c) {
        c.insert(db.projects, Project{.id = "p", .name = "Bench", .rootPath = dir.path(), .storageTarget = "local",
                                      .createdAt = now, .updatedAt = now});
        c.insert(db.mediaAssets, MediaAsset{.id = "a", .projectId = "p", .sourceType = "file", .sourceRef = "/s",
                                            .title = "T", .localPath = "/l", .createdAt = now});
        c.insert(db.reels, ReelsCompanion::insert("r", "p", "Reel", "portrait9x16", "autoFace", now, now));
    });
    total.start();
    sinceTick.start();
    timer.start();

    qint64 insertedAtMs = 0;
    qint64 readAtMs = 0;
    qsizetype readBack = 0;
    setup.then(&app, [&] {
             return db.transaction([&](Connection& c) {
                 for (int i = 0; i < kSegments; ++i) {
                     c.insert(db.reelSegments,
                              ReelSegmentsCompanion::insert(QStringLiteral("s%1").arg(i), "r", "a", "clip", i, i * 1000,
                                                            i * 1000 + 900, QString(), 0.5, 0.5));
                 }
             });
         })
        .unwrap()
        .then(&app, [&] {
            insertedAtMs = total.elapsed();
            return db.run([&](Connection& c) {
                return c.selectRows(db.reelSegments, db.reelSegments.reelId().equals(QStringLiteral("r")),
                                    {OrderTerm::asc(db.reelSegments.position())});
            });
        })
        .unwrap()
        .then(&app, [&](const QList<ReelSegmentRow>& rows) {
            readBack = rows.size();
            readAtMs = total.elapsed();
            // The UI thread keeps ticking a while: whatever the read leaves to it (freeing the
            // rows) counts too.
            QTimer::singleShot(200, &app, &QCoreApplication::quit);
        })
        .onFailed(&app, [&](const std::exception& e) {
            std::fprintf(stderr, "bench failed: %s\n", e.what());
            app.exit(1);
        });
    const int rc = app.exec();
    timer.stop();
    std::printf("reel_segments: %d inserted in one transaction and %lld read back\n", kSegments, qint64(readBack));
    std::printf("total time: %lld ms (open + insert %lld ms, read %lld ms)\n", readAtMs, insertedAtMs,
                readAtMs - insertedAtMs);
    std::printf("UI thread: %lld timer ticks, longest stall %lld ms (goal: under 8 ms)\n", ticks, longestStallMs);
    return rc == 0 && readBack == kSegments ? 0 : 1;
}
