#include "app/render/reel_lut_watch.h"

#include "app/render/lut_file_check.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace cutloom {

namespace {

// A folder that is rewritten file by file (a copy, a sync) sends many changes: one check after they
// settle.
constexpr int kSettleMs = 150;

}  // namespace

ReelLutWatch::ReelLutWatch(bool checks, QObject* parent)
    : QObject(parent), checks_(checks), watcher_(new QFileSystemWatcher(this)), settle_(new QTimer(this)) {
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(settle_, &QTimer::timeout, this, [this] {
        watch();
        Q_EMIT fileChanged();
        check();
    });
    // A removed or replaced file leaves the watch list: the folder's change brings it back.
    connect(watcher_, &QFileSystemWatcher::fileChanged, settle_, qOverload<>(&QTimer::start));
    connect(watcher_, &QFileSystemWatcher::directoryChanged, settle_, qOverload<>(&QTimer::start));
}

ReelLutWatch::~ReelLutWatch() = default;

void ReelLutWatch::setPath(const std::optional<QString>& path) {
    const std::optional<QString> given = path && !path->isEmpty() ? path : std::nullopt;
    if (given == path_ && generation_ > 0) return;
    path_ = given;
    warning_.reset();
    settle_->stop();
    watch();
    check();
}

void ReelLutWatch::watch() {
    if (const QStringList files = watcher_->files(); !files.isEmpty()) watcher_->removePaths(files);
    if (const QStringList folders = watcher_->directories(); !folders.isEmpty()) watcher_->removePaths(folders);
    if (!path_) return;
    const QFileInfo file(*path_);
    if (file.exists()) watcher_->addPath(file.absoluteFilePath());
    if (const QString folder = file.absolutePath(); QFileInfo(folder).isDir()) watcher_->addPath(folder);
}

void ReelLutWatch::check() {
    const quint64 generation = ++generation_;
    if (!path_ || !checks_) {
        checking_ = false;
        warning_.reset();
        Q_EMIT checked();
        return;
    }
    checking_ = true;
    // A watcher that is our child: it goes with this object and takes itself off the future first.
    auto* done = new QFutureWatcher<std::optional<CatalogueText>>(this);
    connect(done, &QFutureWatcherBase::finished, this, [this, done, generation] {
        done->deleteLater();
        if (generation != generation_) return;
        warning_ = done->result();
        checking_ = false;
        Q_EMIT checked();
    });
    done->setFuture(QtConcurrent::run([path = path_] { return reelLutWarning(path); }));
}

}  // namespace cutloom
