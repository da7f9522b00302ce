#pragma once
// The application's one database: the SQLite file with its eleven tables, its migrations and the
// connection that serves every statement.
//
// Threads: the connection lives on one worker thread owned by this object, for the object's whole
// life. Every statement is a job sent to that worker and answered through a QFuture, so the UI
// thread never waits on the file. The first job opens the file (creating or upgrading the schema);
// later jobs run after it. Jobs run one at a time in the order they were sent.
//
// Change notices: after each committed transaction (or auto-committed statement) that changed rows,
// `tablesChanged` is emitted once on the thread that owns this object, naming every table the
// commit touched (cascaded deletes included). A rolled-back transaction emits nothing.

#include "app/data/connection.h"
#include "app/data/schema.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <type_traits>

namespace cutloom {

class DatabaseWorker;

namespace detail {
// Results whose copies share one buffer (Qt's implicitly shared containers): a second share costs a
// reference count, and the buffer is freed by whoever drops the last share.
template <class T>
struct SharesItsData : std::false_type {};
template <class T>
struct SharesItsData<QList<T>> : std::true_type {};
template <class K, class V>
struct SharesItsData<QHash<K, V>> : std::true_type {};
template <class K, class V>
struct SharesItsData<QMap<K, V>> : std::true_type {};
template <class T>
struct SharesItsData<QSet<T>> : std::true_type {};
}  // namespace detail

// The eleven table objects, in registration order.
struct AppDatabaseTables {
    explicit AppDatabaseTables(const AppDatabase* database);
    const SettingsTable settings;
    const ProjectsTable projects;
    const MediaAssetsTable mediaAssets;
    const TranscriptsTable transcripts;
    const ReelsTable reels;
    const ReelSegmentsTable reelSegments;
    const TemplatesTable templates;
    const AudioLibraryTable audioLibrary;
    const GenerationsTable generations;
    const ExportsTable exports;
    const SchedulesTable schedules;
    QList<const TableBase*> allTables() const;
};

class AppDatabase : public QObject, public AppDatabaseTables {
    Q_OBJECT
public:
    static constexpr int schemaVersion = 6;

    // Returns at once; nothing touches the file until the first statement.
    explicit AppDatabase(QString path, QObject* parent = nullptr);
    // Runs every job already sent, then closes the connection.
    ~AppDatabase() override;

    const QString& path() const { return path_; }

    // The statements that bring a file of `from` (1..3) up to the current schema, in order.
    QStringList upgradeStatements(int from) const;

    // Runs `job(Connection&)` on the worker; the future gives its result or its exception.
    // `job` and the future's state (its continuations among it) are freed on the thread that owns
    // this object, never on the worker. A list, hash, map or set that `job` returns is freed on the
    // worker once that thread has let go of it, so a large result costs the reader nothing to free
    // (a reader that keeps a copy frees it itself). Such a result must not own the database or its
    // owner.
    template <class F>
    auto run(F job) -> QFuture<std::invoke_result_t<F&, Connection&>>;
    // Like run, inside one transaction: everything `job` wrote is committed together or not at all.
    template <class F>
    auto transaction(F job) -> QFuture<std::invoke_result_t<F&, Connection&>>;

Q_SIGNALS:
    void tablesChanged(const QSet<QString>& tables);

private:
    friend class DatabaseWorker;
    // Runs one statement's work and returns the worker's own share of its result (or nothing).
    using Job = std::function<std::shared_ptr<const void>(Connection*, std::exception_ptr)>;
    void post(Job job);
    void publish(const QList<QSet<QString>>& commits);

    QString path_;
    std::unique_ptr<DatabaseWorker> worker_;
};

template <class F>
auto AppDatabase::run(F job) -> QFuture<std::invoke_result_t<F&, Connection&>> {
    using R = std::invoke_result_t<F&, Connection&>;
    auto promise = std::make_shared<QPromise<R>>();
    auto body = std::make_shared<F>(std::move(job));
    QFuture<R> future = promise->future();
    promise->start();
    post([promise, body](Connection* connection, std::exception_ptr openError) -> std::shared_ptr<const void> {
        std::shared_ptr<const void> share;
        if (openError) {
            promise->setException(openError);
        } else {
            try {
                if constexpr (std::is_void_v<R>) {
                    (*body)(*connection);
                } else if constexpr (detail::SharesItsData<R>::value) {
                    auto result = std::make_shared<const R>((*body)(*connection));
                    promise->addResult(*result);
                    share = std::move(result);
                } else {
                    promise->addResult((*body)(*connection));
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
        }
        promise->finish();
        return share;
    });
    return future;
}

template <class F>
auto AppDatabase::transaction(F job) -> QFuture<std::invoke_result_t<F&, Connection&>> {
    return run([job = std::move(job)](Connection& c) mutable { return c.transaction([&] { return job(c); }); });
}

}  // namespace cutloom
