/*
 * Looks in an appcast feed for a newer version, downloads it and offers it only once its DSA
 * signature matches. A check starts from the timer or from checkForUpdates; runCheck fetches the
 * feed, parseAppcast turns it into items, compareVersions picks the newest, and the file streams
 * to disk while its SHA-1 builds up for verifyDsaSignatureOfSha1. The steps are network callbacks,
 * so the result travels in captured copies and a shared promise. A check that has started ends in
 * finish, which clears the checking_ flag that keeps two checks from overlapping.
 */
#include "host/plugins/auto_update_plugin.h"

#include "app/core/web_address.h"
#include "app/platform/plugin_error.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPromise>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace pf = cutloom::plugin_future;

// Compares part by part from the left and returns -1, 0 or 1 at the first difference. Numeric
// parts compare as numbers, so "1.10" is above "1.9", and a missing part counts as 0: "1.4" equals
// "1.4.0", while "1.4.0+812" is above "1.4.0" because 812 meets a 0.
int compareVersions(const QString& a, const QString& b) {
    static const QRegularExpression separators(QStringLiteral("[.+\\-_ ]"));
    const QStringList pa = a.trimmed().split(separators, Qt::SkipEmptyParts);
    const QStringList pb = b.trimmed().split(separators, Qt::SkipEmptyParts);
    for (int i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        const QString x = i < pa.size() ? pa[i] : QStringLiteral("0");
        const QString y = i < pb.size() ? pb[i] : QStringLiteral("0");
        bool xn = false;
        bool yn = false;
        const qulonglong xv = x.toULongLong(&xn);
        const qulonglong yv = y.toULongLong(&yn);
        int c = 0;
        // Both parts must read as unsigned 64-bit numbers; a word, or a number too large for that,
        // sends the pair to the text comparison.
        if (xn && yn) {
            c = xv < yv ? -1 : (xv > yv ? 1 : 0);
        } else {
            c = QString::compare(x, y, Qt::CaseInsensitive);
            c = c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        if (c != 0) {
            return c;
        }
    }
    return 0;
}

// Reads the feed as a stream, collecting one item at a time and adding it at its end tag. An XML
// error anywhere drops the items already read and returns null, so a truncated feed is not taken
// for a short one; a valid feed with no usable item gives an empty list. The error text is written
// only on failure, and the pointer may be null.
std::optional<QList<AppcastItem>> parseAppcast(const QByteArray& xml, QString* error) {
    QList<AppcastItem> items;
    QXmlStreamReader reader(xml);
    bool inItem = false;
    AppcastItem current;
    QString itemVersion;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const QStringView name = reader.name();
            if (name == QLatin1String("item")) {
                inItem = true;
                current = AppcastItem();
                itemVersion.clear();
            } else if (inItem && name == QLatin1String("enclosure")) {
                const auto attrs = reader.attributes();
                for (const auto& attr : attrs) {
                    // name() leaves out the namespace prefix, so "sparkle:version" and a plain
                    // "version" both match here.
                    const QStringView local = attr.name();
                    if (local == QLatin1String("url")) {
                        current.url = QUrl(attr.value().toString());
                    } else if (local == QLatin1String("version")) {
                        current.version = attr.value().toString();
                    } else if (local == QLatin1String("shortVersionString")) {
                        current.displayVersion = attr.value().toString();
                    } else if (local == QLatin1String("dsaSignature")) {
                        current.dsaSignature = attr.value().toLatin1();
                    } else if (local == QLatin1String("length")) {
                        bool ok = false;
                        const qint64 n = attr.value().toLongLong(&ok);
                        // A length that is not a number becomes -1, which runCheck treats as not
                        // announced.
                        current.length = ok ? n : -1;
                    }
                }
            } else if (inItem && name == QLatin1String("version")) {
                // Kept apart from the enclosure's own version, since the element may come before
                // or after it; the end tag decides which one counts. A child element inside it is
                // a reader error and so fails the whole feed.
                itemVersion = reader.readElementText().trimmed();
            }
        } else if (reader.isEndElement() && reader.name() == QLatin1String("item")) {
            inItem = false;
            // The enclosure's attribute wins, and the separate element only fills in when that is
            // empty. An item still without a version, or without a valid address, is left out
            // silently.
            if (current.version.isEmpty()) {
                current.version = itemVersion;
            }
            if (!current.version.isEmpty() && current.url.isValid()) {
                if (current.displayVersion.isEmpty()) {
                    current.displayVersion = current.version;
                }
                items.append(current);
            }
        }
    }
    if (reader.hasError()) {
        if (error != nullptr) {
            *error = QStringLiteral("the update feed is not valid XML: ") + reader.errorString();
        }
        return std::nullopt;
    }
    return items;
}

bool verifyDsaSignature(const QByteArray& publicKeyPem, const QByteArray& fileBytes, const QByteArray& base64Signature) {
    return verifyDsaSignatureOfSha1(publicKeyPem, QCryptographicHash::hash(fileBytes, QCryptographicHash::Sha1), base64Signature);
}

// Takes the SHA-1 instead of the file, so a download can be hashed while it streams and need not
// be held in memory. Bad base64, an unreadable key, a key that is not DSA and a signature that
// does not match all give false, with no way for the caller to tell them apart.
bool verifyDsaSignatureOfSha1(const QByteArray& publicKeyPem, const QByteArray& fileSha1, const QByteArray& base64Signature) {
    // With this option one illegal character empties the whole result, which the next test
    // refuses; the trim first removes blanks around the feed's value.
    const QByteArray signature = QByteArray::fromBase64(base64Signature.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (signature.isEmpty()) {
        return false;
    }
    // The BIO reads the caller's bytes in place without copying them, so publicKeyPem has to stay
    // alive until BIO_free.
    BIO* bio = BIO_new_mem_buf(publicKeyPem.constData(), int(publicKeyPem.size()));
    if (bio == nullptr) {
        return false;
    }
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (key == nullptr) {
        return false;
    }
    bool ok = false;
    if (EVP_PKEY_base_id(key) == EVP_PKEY_DSA) {
        // EVP_DigestVerify hashes its input again with SHA-1, so the signature covers the SHA-1 of
        // the file's 20-byte SHA-1, not the file's bytes directly. A signing tool has to hash
        // twice in the same way.
        const QByteArray& digest = fileSha1;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        if (ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, key) == 1) {
            ok = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()),
                                  size_t(signature.size()), reinterpret_cast<const unsigned char*>(digest.constData()),
                                  size_t(digest.size())) == 1;
        }
        EVP_MD_CTX_free(ctx);
    }
    EVP_PKEY_free(key);
    return ok;
}

// The timer is only connected here; scheduled checks begin with setScheduledCheckInterval. They
// run as background checks, so finish stays quiet unless there is an update to offer.
QtAutoUpdater::QtAutoUpdater(QByteArray publicKeyPem, QString currentVersion, cutloom::NotificationsPlugin* notifications,
                             QObject* parent)
    : QObject(parent),
      publicKey_(std::move(publicKeyPem)),
      currentVersion_(std::move(currentVersion)),
      notifications_(notifications),
      network_(new QNetworkAccessManager(this)),
      downloadFolder_(QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("updates"))) {
    timer_.setSingleShot(false);
    connect(&timer_, &QTimer::timeout, this, [this] { runCheck(true); });
}

QFuture<void> QtAutoUpdater::setFeedUrl(const QString& url) {
    const QUrl feed(url);
    // A refused address leaves the earlier feed in place.
    if (!cutloom::isSafeEndpoint(feed)) {
        return pf::failed(QStringLiteral("the update feed must be an HTTPS address: ") + url);
    }
    feed_ = feed;
    return pf::done();
}

QFuture<void> QtAutoUpdater::setScheduledCheckInterval(int seconds) {
    if (seconds < 3600) {
        return pf::failed(QStringLiteral("update checks are at most hourly"));
    }
    // Starting a running timer again replaces its interval, and the first check comes one full
    // interval later: 3600 seconds gives 3,600,000 ms. A refused interval leaves the timer as it
    // was.
    timer_.start(seconds * 1000);
    return pf::done();
}

QFuture<void> QtAutoUpdater::checkForUpdates(bool inBackground) {
    if (!feed_.isValid()) {
        return pf::failed(QStringLiteral("no update feed is set"));
    }
    // The returned future says only that the request was accepted. The outcome comes later,
    // through the notification and checkFinished.
    runCheck(inBackground);
    return pf::done();
}

void QtAutoUpdater::finish(const std::shared_ptr<QPromise<UpdateCheckResult>>& promise, UpdateCheckResult result,
                           bool background) {
    // Cleared before anyone is told, so a listener that asks for another check from checkFinished
    // is not turned away as busy.
    checking_ = false;
    if (notifications_ != nullptr) {
        // The outcome is tested as well as the item, because a check that fails after choosing an
        // item still carries it. Failures and "up to date" are shown only for a check the user
        // asked for.
        if (result.outcome == UpdateCheckResult::Outcome::offered && result.item) {
            notifications_->show(QStringLiteral("update"), QStringLiteral("Clipvane %1 is available").arg(result.item->displayVersion),
                                 QStringLiteral("The verified update is ready: %1").arg(result.downloadedFile));
        } else if (!background && result.outcome == UpdateCheckResult::Outcome::upToDate) {
            notifications_->show(QStringLiteral("update"), QStringLiteral("Clipvane is up to date"),
                                 QStringLiteral("You have the newest version, %1.").arg(currentVersion_));
        } else if (!background) {
            notifications_->show(QStringLiteral("update"), QStringLiteral("Update check failed"), result.error);
        }
    }
    promise->addResult(result);
    promise->finish();
    Q_EMIT checkFinished(result);
}

QFuture<UpdateCheckResult> QtAutoUpdater::runCheck(bool inBackground) {
    auto promise = std::make_shared<QPromise<UpdateCheckResult>>();
    promise->start();
    auto future = promise->future();
    // Answers at once without going through finish, which would clear the flag of the check still
    // under way.
    if (checking_) {
        UpdateCheckResult busy;
        busy.error = QStringLiteral("a check is already running");
        promise->addResult(busy);
        promise->finish();
        return future;
    }
    checking_ = true;
    QNetworkRequest request(feed_);
    request.setTransferTimeout(30000);
    // Redirects are followed, but not from HTTPS down to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, promise, inBackground] {
        reply->deleteLater();
        UpdateCheckResult result;
        if (reply->error() != QNetworkReply::NoError) {
            result.error = QStringLiteral("cannot read the update feed: ") + reply->errorString();
            finish(promise, result, inBackground);
            return;
        }
        QString parseError;
        const auto items = parseAppcast(reply->readAll(), &parseError);
        if (!items) {
            result.error = parseError;
            finish(promise, result, inBackground);
            return;
        }
        // Keeps the highest version above the running one, whatever the feed's order. With 1.4.0
        // running, a feed of 1.4.2, 1.5.0 and 1.3.9 gives 1.5.0; of two equal versions the first
        // stays.
        std::optional<AppcastItem> best;
        for (const auto& item : *items) {
            if (compareVersions(item.version, currentVersion_) > 0 &&
                (!best || compareVersions(item.version, best->version) > 0)) {
                best = item;
            }
        }
        if (!best) {
            result.outcome = UpdateCheckResult::Outcome::upToDate;
            finish(promise, result, inBackground);
            return;
        }
        result.item = best;
        if (!cutloom::isSafeEndpoint(best->url) || best->dsaSignature.isEmpty()) {
            result.error = QStringLiteral("the offered update is not signed or not on HTTPS");
            finish(promise, result, inBackground);
            return;
        }
        // An announced length becomes the cap for this download; without one downloadLimit_
        // applies. An announcement above downloadLimit_ is refused before any of the file is
        // requested.
        const qint64 limit = best->length >= 0 ? best->length : downloadLimit_;
        if (limit > downloadLimit_) {
            result.error = QStringLiteral("the offered update is larger than %1 MiB; it was not downloaded").arg(downloadLimit_ >> 20);
            finish(promise, result, inBackground);
            return;
        }
        // The version is shown to the user ("Clipvane 1.4.0 is available") and, for a download
        // address without a file name of its own, names the file: only a plain version ("1.4.0",
        // "1.4.0+812") is offered, whatever the address.
        const QString name = QFileInfo(best->url.path()).fileName();
        static const QRegularExpression plainVersion(
            QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,9}(\\.[0-9]{1,9}){0,5}(\\+[0-9]{1,9})?")));
        // An address ending in "/" has no file name and a name with a leading dot is not used;
        // both fall back to "clipvane-update-" and the version, which has to match plainVersion
        // first.
        const bool ownName = !name.isEmpty() && !name.startsWith(QLatin1Char('.'));
        if (!plainVersion.match(best->version).hasMatch()) {
            result.error = QStringLiteral("the offered update's version is not a version number: ") + best->version.left(80);
            finish(promise, result, inBackground);
            return;
        }
        const QString safeName = ownName ? name : QStringLiteral("clipvane-update-") + best->version;
        // The file streams into its place in the user's own folder; it is kept only once its
        // length and signature hold.
        if (!QDir().mkpath(downloadFolder_) ||
            !QFile::setPermissions(downloadFolder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
            result.error = QStringLiteral("cannot create the folder for updates: ") + downloadFolder_;
            finish(promise, result, inBackground);
            return;
        }
        // QSaveFile writes to a temporary file and puts it under its final name only on commit, so
        // a partial download does not appear there.
        auto out = std::make_shared<QSaveFile>(QDir(downloadFolder_).filePath(safeName));
        if (!out->open(QIODevice::WriteOnly)) {
            result.error = QStringLiteral("cannot store the update: ") + out->errorString();
            finish(promise, result, inBackground);
            return;
        }
        struct Intake {
            QCryptographicHash sha1{QCryptographicHash::Sha1};
            qint64 received = 0;
            bool tooLong = false;
            bool writeFailed = false;
        };
        auto intake = std::make_shared<Intake>();
        QNetworkRequest download(best->url);
        download.setTransferTimeout(60000);
        download.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* file = network_->get(download);
        // Bounds what the reply holds in memory when the disk is slower than the network; take has
        // to keep reading for the transfer to go on.
        file->setReadBufferSize(256 * 1024);
        // Moves what has arrived into the file and the running hash. The count goes up before the
        // test, so exactly limit bytes pass and one more sets tooLong without being written.
        const auto take = [file, out, intake, limit] {
            while (file->bytesAvailable() > 0 && !intake->tooLong && !intake->writeFailed) {
                const QByteArray chunk = file->read(64 * 1024);
                intake->received += chunk.size();
                if (intake->received > limit) {
                    intake->tooLong = true;
                } else {
                    intake->sha1.addData(chunk);
                    intake->writeFailed = out->write(chunk) != chunk.size();
                }
            }
            if (intake->tooLong || intake->writeFailed) file->abort();
        };
        connect(file, &QNetworkReply::metaDataChanged, this, [file, intake, limit] {
            const QVariant announced = file->header(QNetworkRequest::ContentLengthHeader);
            if (announced.isValid() && announced.toLongLong() > limit) {
                // Set before abort, which makes the reply finish with an error of its own; the
                // finished handler then reports the size and not a cancelled transfer.
                intake->tooLong = true;
                file->abort();
            }
        });
        connect(file, &QNetworkReply::readyRead, this, take);
        connect(file, &QNetworkReply::finished, this, [this, file, out, intake, take, promise, result, inBackground]() mutable {
            file->deleteLater();
            // Picks up bytes still in the buffer, so the count and hash are complete before they
            // are judged.
            take();
            const auto discard = [&](const QString& error) {
                out->cancelWriting();
                out->commit();  // removes the part written so far
                result.error = error;
                finish(promise, result, inBackground);
            };
            // Our own reasons for aborting are tested before the reply's error, which would only
            // say that the transfer was cancelled.
            if (intake->tooLong) return discard(QStringLiteral("the update is larger than announced; it was discarded"));
            if (intake->writeFailed) return discard(QStringLiteral("cannot store the update: ") + out->errorString());
            if (file->error() != QNetworkReply::NoError) {
                return discard(QStringLiteral("cannot download the update: ") + file->errorString());
            }
            // The cap already stops a longer file; this also catches a shorter one, such as 990
            // bytes where 1000 were announced. Without an announced length the signature alone
            // decides.
            if ((result.item->length >= 0 && intake->received != result.item->length) ||
                !verifyDsaSignatureOfSha1(publicKey_, intake->sha1.result(), result.item->dsaSignature)) {
                return discard(QStringLiteral("the update's signature does not match; it was discarded"));
            }
            // Commit comes last, so the file gets its final name only after length and signature
            // hold; a failed commit is reported as an error and offers nothing.
            if (!out->commit()) {
                result.error = QStringLiteral("cannot store the update: ") + out->errorString();
                finish(promise, result, inBackground);
                return;
            }
            result.downloadedFile = out->fileName();
            result.outcome = UpdateCheckResult::Outcome::offered;
            finish(promise, result, inBackground);
        });
    });
    return future;
}
