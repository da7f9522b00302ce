#include "app/data/app_database.h"

#include "app/data/database_errors.h"
#include "app/data/database_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>
#include <deque>
#include <vector>
#include <fcntl.h>
#include <unistd.h>
#include <mutex>
#include <sqlite3.h>

Q_LOGGING_CATEGORY(lcAppDatabase, "AppDatabase")

namespace cutloom {

namespace {

// SQLite's folder for temporary files, set once per process before the first connection. Empty
// when it was set; otherwise the error every statement then fails with.
QString setUpTemporaryDirectory() {
    static QString error;
    static std::once_flag once;
    std::call_once(once, [] {
        const QString temp = QDir::tempPath();
        if (temp.isEmpty() || !QDir(temp).exists()) {
            error = QStringLiteral("Unable to get temporary directory");
            return;
        }
        sqlite3_temp_directory = sqlite3_mprintf("%s", QDir::toNativeSeparators(temp).toUtf8().constData());
    });
    return error;
}

}  // namespace

void removeDatabaseFiles(const QString& path) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        QFile::remove(path + QLatin1String(suffix));
    }
}

// The worker thread: owns the sqlite3 handle and runs the jobs in order.
class DatabaseWorker {
public:
    DatabaseWorker(AppDatabase* database, QString path, QString setupError)
        : database_(database), path_(std::move(path)), setupError_(std::move(setupError)) {
        thread_.reset(QThread::create([this] { loop(); }));
        thread_->setObjectName(QStringLiteral("AppDatabase"));
        thread_->start();
    }

    ~DatabaseWorker() {
        {
            QMutexLocker lock(&mutex_);
            stopping_ = true;
            wake_.wakeAll();
        }
        thread_->wait();
    }

    void post(AppDatabase::Job job) {
        QMutexLocker lock(&mutex_);
        jobs_.push_back(std::move(job));
        wake_.wakeOne();
    }

private:
    void loop() {
        for (;;) {
            AppDatabase::Job job;
            std::vector<std::shared_ptr<const void>> released;
            {
                QMutexLocker lock(&mutex_);
                while (jobs_.empty() && released_.empty() && !stopping_) {
                    wake_.wait(&mutex_);
                }
                released.swap(released_);
                if (jobs_.empty() && released.empty()) {
                    break;  // stopping, and every job sent has run
                }
                if (!jobs_.empty()) {
                    job = std::move(jobs_.front());
                    jobs_.pop_front();
                }
            }
            released.clear();
            if (!job) {
                continue;
            }
            std::exception_ptr openError;
            try {
                ensureOpen();
            } catch (...) {
                openError = std::current_exception();
            }
            std::shared_ptr<const void> result = job(connection_.get(), openError);
            handBack(std::move(job), std::move(result));
            if (connection_) {
                QList<QSet<QString>> commits = connection_->takeCommittedChanges();
                if (!commits.isEmpty()) {
                    QPointer<AppDatabase> target(database_);
                    QMetaObject::invokeMethod(
                        database_, [target, commits] {
                            if (target) {
                                target->publish(commits);
                            }
                        },
                        Qt::QueuedConnection);
                }
            }
        }
        connection_.reset();
        if (handle_) {
            sqlite3_close_v2(handle_);
            handle_ = nullptr;
        }
    }

    // A job that has run is freed on the database's thread, not here: what the caller's work and
    // the promise's continuations captured may hold the database's owner or the database itself,
    // and destroyed on this worker, the database would wait for itself to stop.
    //
    // Its result is another matter: freeing a 100,000-row list would stall that thread for tens
    // of milliseconds. The worker keeps a share of a shared result, the database's thread drops
    // the job (and with it the promise's store, normally the readers' last share, since the
    // continuations queued there by the job's finish ran before), then gives the worker's share
    // back, and the worker frees whatever no reader kept.
    void handBack(AppDatabase::Job job, std::shared_ptr<const void> result) {
        auto ran = std::make_shared<AppDatabase::Job>(std::move(job));
        QPointer<AppDatabase> database(database_);
        QMetaObject::invokeMethod(
            database_,
            [database, ran, result]() mutable {
                ran.reset();
                // The job may have held the database's last share, and then the worker is gone.
                if (result && database && database->worker_) {
                    database->worker_->release(std::move(result));
                }
            },
            Qt::QueuedConnection);
    }

    void release(std::shared_ptr<const void> result) {
        QMutexLocker lock(&mutex_);
        released_.push_back(std::move(result));
        wake_.wakeOne();
    }

    void ensureOpen() {
        if (connection_) {
            return;
        }
        if (!setupError_.isEmpty()) {
            throw DatabaseException(setupError_);
        }
        // A file this open creates and then cannot finish (a full disk, a folder that refuses the
        // journal) is removed again: the next start must not find an empty, schema-less database.
        const bool existed = QFileInfo::exists(path_);
        if (!existed && !path_.isEmpty() && path_ != QLatin1String(":memory:")) {
            // Made for the user alone before SQLite opens it; its journal and WAL files take the
            // same mode from it.
            const int fd = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) ::close(fd);
        }
        sqlite3* handle = nullptr;
        const int rc = sqlite3_open_v2(path_.toUtf8().constData(), &handle,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close_v2(handle);
            if (!existed) {
                removeDatabaseFiles(path_);
            }
            throw SqliteException(rc, message);
        }
        sqlite3_extended_result_codes(handle, 1);
        // Another reader of the file (a backup, a second look at it) holds its lock only briefly: wait for it
        // instead of failing the start with "database is locked".
        sqlite3_busy_timeout(handle, 5000);
        auto connection = std::make_unique<Connection>(handle);
        try {
            migrate(*connection);
        } catch (...) {
            connection.reset();
            sqlite3_close_v2(handle);
            if (!existed) {
                removeDatabaseFiles(path_);
            }
            throw;
        }
        handle_ = handle;
        connection_ = std::move(connection);
    }

    // Creation or upgrade and the new user version commit together, so a step that fails leaves
    // the file exactly as it was (SQLite rolls back ALTER TABLE and the user version alike).
    void migrate(Connection& c) {
        const qint64 stored = c.queryRaw(QStringLiteral("PRAGMA user_version;")).value(0).value(QStringLiteral("user_version")).integer();
        if (stored > AppDatabase::schemaVersion) {
            // Written by a later version: its tables are used as they are, and its version stays,
            // so that version does not run its upgrades again on columns that already exist.
            qCWarning(lcAppDatabase).noquote()
                << QStringLiteral("Database %1 has schema version %2, newer than %3; opening it without changes")
                       .arg(path_)
                       .arg(stored)
                       .arg(AppDatabase::schemaVersion);
        } else if (stored != AppDatabase::schemaVersion) {
            c.transaction([&] {
                if (stored == 0) {
                    for (const TableBase* table : database_->allTables()) {
                        c.executeRaw(table->createStatement());
                    }
                } else {
                    for (const QString& statement : database_->upgradeStatements(int(stored))) {
                        c.executeRaw(statement);
                    }
                }
                c.executeRaw(QStringLiteral("PRAGMA user_version = %1;").arg(AppDatabase::schemaVersion));
            });
        }
        c.executeRaw(QStringLiteral("PRAGMA foreign_keys = ON"));
        c.takeCommittedChanges();
    }

    AppDatabase* database_;
    QString path_;
    QString setupError_;
    std::unique_ptr<QThread> thread_;
    QMutex mutex_;
    QWaitCondition wake_;
    std::deque<AppDatabase::Job> jobs_;
    std::vector<std::shared_ptr<const void>> released_;  // results the database's thread let go of
    bool stopping_ = false;
    sqlite3* handle_ = nullptr;
    std::unique_ptr<Connection> connection_;
};

AppDatabaseTables::AppDatabaseTables(const AppDatabase* database)
    : settings(database),
      projects(database),
      mediaAssets(database),
      transcripts(database),
      reels(database),
      reelSegments(database),
      templates(database),
      audioLibrary(database),
      generations(database),
      exports(database),
      schedules(database) {}

QList<const TableBase*> AppDatabaseTables::allTables() const {
    return {&settings, &projects, &mediaAssets, &transcripts, &reels, &reelSegments,
            &templates, &audioLibrary, &generations, &exports, &schedules};
}

AppDatabase::AppDatabase(QString path, QObject* parent)
    : QObject(parent), AppDatabaseTables(this), path_(std::move(path)) {
    worker_ = std::make_unique<DatabaseWorker>(this, path_, setUpTemporaryDirectory());
}

AppDatabase::~AppDatabase() { worker_.reset(); }

void AppDatabase::post(Job job) { worker_->post(std::move(job)); }

void AppDatabase::publish(const QList<QSet<QString>>& commits) {
    for (const QSet<QString>& tables : commits) {
        Q_EMIT tablesChanged(tables);
    }
}

QStringList AppDatabase::upgradeStatements(int from) const {
    QStringList statements;
    if (from < 2) {
        statements << reels.addColumnStatement(QStringLiteral("composition"))
                   << reels.addColumnStatement(QStringLiteral("post_title"))
                   << reels.addColumnStatement(QStringLiteral("post_caption"))
                   << reels.addColumnStatement(QStringLiteral("hashtags")) << templates.createStatement()
                   << audioLibrary.createStatement() << generations.createStatement() << exports.createStatement()
                   << schedules.createStatement();
    }
    if (from < 3) {
        statements << reels.addColumnStatement(QStringLiteral("face_pan"));
    }
    if (from < 4) {
        statements << reels.addColumnStatement(QStringLiteral("kind"));
    }
    if (from < 5) {
        statements << reelSegments.addColumnStatement(QStringLiteral("manual_crop"));
    }
    if (from < 6) {
        statements << mediaAssets.addColumnStatement(QStringLiteral("analysis_error"));
    }
    return statements;
}

}  // namespace cutloom
