#pragma once
// The licence notices of what ships with the application, for the about page's licence list: the
// outside programs, the speech models, the emoji graphics and the 20 built-in font families. The
// entries are produced only when the list is opened; asset texts are read once and then served from
// memory. UI thread.

#include <QHash>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>

namespace cutloom {

struct NoticeEntry {
    QStringList components;
    QString text;
    bool operator==(const NoticeEntry&) const = default;
};

// Receives one entry; returns false when it stops listening (production stops then).
using NoticeSink = std::function<bool(const NoticeEntry&)>;
// Hands its entries to the sink one by one; a failure ends the sequence by throwing.
using NoticeCollector = std::function<void(const NoticeSink&)>;

// The application's licence registry: collectors registered at start, run when the list opens.
class LicenseRegistry {
public:
    static void addCollector(NoticeCollector collector);
    static int collectorCount();
    struct Listing {
        QList<NoticeEntry> entries;   // everything produced, up to a failure
        std::exception_ptr error;     // the failure that ended a collector, if any
    };
    // Runs every collector in the order of registration.
    static Listing collect();
    static void clearForTests();
};

// Texts of the application's assets, read as UTF-8 once and kept.
class AssetTextCache {
public:
    explicit AssetTextCache(std::function<QString()> assetsDir);
    // Throws AppFailure when the asset cannot be read.
    QString load(const QString& relativePath);
    int fileReads() const { return reads_; }

private:
    std::function<QString()> assetsDir_;
    QHash<QString, QString> texts_;
    int reads_ = 0;
};

// The display names and licence files of the built-in font families, in the list's order.
struct FontNotice {
    const char* displayName;
    const char* licenceFile;
};
const QList<FontNotice>& fontNotices();

// The collector of this application's notices over the given assets.
NoticeCollector componentNoticesCollector(std::shared_ptr<AssetTextCache> assets);
// Registers componentNoticesCollector over the application's assets folder. Reads nothing.
void registerNotices();

}  // namespace cutloom
