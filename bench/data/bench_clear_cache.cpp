// Clears a project cache of 20,000 small files in a tree (ProjectRepository::clearCache) and, on an
// identical tree in the same run, `find DIR -type f -printf '%s\n' -delete`, which walks, measures
// and deletes the same files. Prints both times and their ratio; the goal is at most 1.5.

#include "app/data/app_database.h"
#include "app/data/project_repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

using namespace cutloom;

namespace {

// Equals the product of the loop bounds in makeTree, 20 * 10 * 100. A smaller value ends the loops
// early, while a larger one adds no files unless those bounds grow too.
constexpr int kFiles = 20000;

// 20 folders of 10 sub-folders of 100 files (1 to 4096 bytes each); gives the bytes written.
qint64 makeTree(const QString& top) {
    qint64 bytes = 0;
    int made = 0;
    for (int a = 0; a < 20 && made < kFiles; ++a) {
        for (int b = 0; b < 10 && made < kFiles; ++b) {
            const QString folder = QStringLiteral("%1/s%2/t%3").arg(top).arg(a).arg(b);
            QDir().mkpath(folder);
            for (int c = 0; c < 100 && made < kFiles; ++c, ++made) {
                QFile f(QStringLiteral("%1/f%2.jpg").arg(folder).arg(c));
                if (!f.open(QIODevice::WriteOnly)) {
                    std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
                    std::exit(1);
                }
                // The size depends only on the running number, so every call makes the same tree.
                // File 0 gets 1 byte, file 1 gets 38 and file 111 gets 1 + 4107 % 4096 = 12; no
                // file is empty.
                const int size = 1 + (made * 37) % 4096;
                f.write(QByteArray(size, 'x'));
                bytes += size;
            }
        }
    }
    return bytes;
}

// Keeps the event loop running until the future ends, then returns its result. The signal is
// connected before setFuture, so the end cannot be missed, and a future that is already finished
// skips the loop.
template <class T>
T wait(QFuture<T> future) {
    QFutureWatcher<T> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
    return future.result();
}

// Writes pending data to disk without evicting any pages, so this cost falls outside both timings.
void dropCaches() {
    // Both runs start from the same page cache state: the files were just written.
    ::sync();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Declared after the temporary folder, so the database is destroyed before its folder is
    // removed.
    AppDatabase db(dir.filePath(QStringLiteral("bench.sqlite")));
    ProjectRepository projects(&db);
    const QString root = dir.filePath(QStringLiteral("project"));
    const QDateTime now = QDateTime::currentDateTime();
    wait(db.run([&](Connection& c) {
        c.insert(db.projects, Project{.id = "p", .name = "Bench", .rootPath = root, .storageTarget = "local",
                                      .createdAt = now, .updatedAt = now});
        for (int i = 0; i < 50; ++i) {
            c.insert(db.mediaAssets, MediaAsset{.id = QStringLiteral("a%1").arg(i), .projectId = "p", .sourceType = "local",
                                                .sourceRef = "/s", .title = "T", .localPath = "/l",
                                                .thumbnailPath = QStringLiteral("/t%1.jpg").arg(i), .createdAt = now});
        }
        // wait() returns a value, so the lambda needs one too; a void future has no result() to
        // give.
        return 0;
    }));

    // Text that is not a number converts to 0, which is raised to 1 round.
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    qint64 bestOurs = -1;
    qint64 bestFind = -1;
    for (int round = 0; round < rounds; ++round) {
        // Each round deletes its files, so the tree is made again, before the timer starts.
        const qint64 written = makeTree(root + QStringLiteral("/cache"));
        dropCaches();
        QElapsedTimer timer;
        timer.start();
        const qint64 freed = wait(projects.clearCache(QStringLiteral("p")));
        const qint64 ours = timer.nsecsElapsed();
        // Comparing the byte counts keeps a run that skipped files from passing as a fast one.
        if (freed != written) {
            std::fprintf(stderr, "clearCache freed %lld bytes of %lld\n", static_cast<long long>(freed),
                         static_cast<long long>(written));
            return 1;
        }

        // find removes only files here, so the empty folders stay and the next round fills them
        // again.
        const QString reference = dir.filePath(QStringLiteral("reference"));
        makeTree(reference);
        dropCaches();
        QProcess find;
        find.setStandardOutputFile(QProcess::nullDevice());
        // Restarted before the process starts, so find's time includes its launch.
        timer.restart();
        find.start(QStringLiteral("find"), {reference, QStringLiteral("-type"), QStringLiteral("f"),
                                            QStringLiteral("-printf"), QStringLiteral("%s\\n"), QStringLiteral("-delete")});
        if (!find.waitForFinished(120000) || find.exitCode() != 0) {
            std::fprintf(stderr, "find failed\n");
            return 1;
        }
        const qint64 theirs = timer.nsecsElapsed();
        std::printf("round %d: clearCache %.1f ms, find %.1f ms\n", round + 1, ours / 1e6, theirs / 1e6);
        // Keeps the fastest time of each side, which may come from different rounds; -1 means no
        // round has been measured yet.
        bestOurs = bestOurs < 0 ? ours : std::min(bestOurs, ours);
        bestFind = bestFind < 0 ? theirs : std::min(bestFind, theirs);
    }
    std::printf("files: %d\nclearCache: %.1f ms\nfind -delete: %.1f ms\nratio: %.2f (goal <= 1.5)\n", kFiles,
                bestOurs / 1e6, bestFind / 1e6, static_cast<double>(bestOurs) / static_cast<double>(bestFind));
    return 0;
}
