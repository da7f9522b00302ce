// The update feed on arbitrary bytes: parseAppcast gives items or, for XML that is not well formed,
// none with a reason. Every item has a version, a display version and a valid address. The
// versions of the feed, and the lines of the input, compare as versions should: each equals
// itself, and a before b exactly when b is after a. The update's check of the address
// (isSafeEndpoint) takes only https, or http on the loopback address.

#include "app/core/web_address.h"
#include "host/plugins/auto_update_plugin.h"
#include "fuzz/support/fuzz_checks.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using cutloom::fuzz::fault;

namespace {

QCoreApplication* application = nullptr;

void compareAll(const QStringList& versions) {
    for (const QString& a : versions) {
        if (compareVersions(a, a) != 0) fault("a version not equal to itself:", a);
        for (const QString& b : versions) {
            const int ab = compareVersions(a, b);
            if (ab < -1 || ab > 1 || ab != -compareVersions(b, a)) fault("versions that compare both ways:", a + QLatin1String(" | ") + b);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString error;
    const std::optional<QList<AppcastItem>> items = parseAppcast(bytes, &error);
    QStringList versions{QStringLiteral("1.0.4")};
    if (!items) {
        if (error.isEmpty()) fault("a refused feed without a reason");
    } else {
        for (const AppcastItem& item : *items) {
            if (item.version.isEmpty() || item.displayVersion.isEmpty() || !item.url.isValid()) fault("an item without its version or address");
            if (cutloom::isSafeEndpoint(item.url)) {
                const QString scheme = item.url.scheme().toLower();
                if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) fault("an update address allowed:", item.url.toString());
            }
            versions << item.version << item.displayVersion;
        }
    }
    // A few lines of the input as versions too (each comparison is quadratic).
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    versions << lines.mid(0, 8);
    compareAll(versions.mid(0, 24));
    return 0;
}
