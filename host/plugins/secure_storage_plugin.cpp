/*
 * Runs each keychain request as an asynchronous qtkeychain job and hands its outcome back through
 * a QFuture. The three methods share one shape: start a promise, set up a job under service_,
 * connect the handler that settles the promise, then start the job. A job's error becomes a
 * PluginError carried by the future, so callers meet it there and not as a throw from the call
 * itself.
 */
#include "host/plugins/secure_storage_plugin.h"

#include "app/platform/plugin_error.h"

#include <QPromise>
#include <memory>
#include <qt6keychain/keychain.h>

QtSecureStorage::QtSecureStorage(QString service) : service_(std::move(service)) {}

QFuture<std::optional<QString>> QtSecureStorage::read(const QString& key) {
    // Shared with the handler below, which keeps the promise alive after this method returns; the
    // future is settled from there.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* j) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
        if (read->error() == QKeychain::NoError) {
            promise->addResult(std::optional<QString>(read->textData()));
        } else if (read->error() == QKeychain::EntryNotFound) {
            // A missing key is an answer, not a failure: the empty optional tells it apart from a
            // stored empty string.
            promise->addResult(std::optional<QString>());
        } else {
            promise->setException(cutloom::PluginError(QStringLiteral("secure storage: ") + read->errorString()));
        }
        promise->finish();
    });
    job->start();
    return promise->future();
}

QFuture<void> QtSecureStorage::write(const QString& key, const QString& value) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* j) {
        if (j->error() != QKeychain::NoError) {
            promise->setException(cutloom::PluginError(QStringLiteral("secure storage: ") + j->errorString()));
        }
        promise->finish();
    });
    job->start();
    return promise->future();
}

QFuture<void> QtSecureStorage::remove(const QString& key) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* j) {
        // Deleting a key that is not there counts as success, so remove() can be repeated.
        if (j->error() != QKeychain::NoError && j->error() != QKeychain::EntryNotFound) {
            promise->setException(cutloom::PluginError(QStringLiteral("secure storage: ") + j->errorString()));
        }
        promise->finish();
    });
    job->start();
    return promise->future();
}
