// The decoding of the vendor feed on arbitrary bytes: the answer's list shape with NewsItem.fromJson
// and Banner.fromJson, the cache texts, the dismissed ids, the cache time and tryParseDateTime.
// Every reader either succeeds or fails with ValidationFailure (the caches' readers give none
// instead, and never throw); what succeeds survives the cache's round trip unchanged.

#include "app/core/app_failure.h"
#include "app/model/json_io.h"
#include "app/settings/news/news_feed.h"
#include "fuzz/support/fuzz_checks.h"

#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;

namespace {
QCoreApplication* application = nullptr;

template <typename F>
void expectReadOrShapeError(F read) {
    try {
        read();
    } catch (const ValidationFailure&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    expectReadOrShapeError([&] {
        const std::optional<QList<FeedObject>> objects = feedDataObjects(text);
        if (!objects) return;
        QList<NewsItem> items;
        QList<Banner> banners;
        for (const FeedObject& object : *objects) {
            try {
                items.append(NewsItem::fromJson(object, QStringLiteral("http://127.0.0.1:1")));
            } catch (const ValidationFailure&) {
            }
            try {
                banners.append(Banner::fromJson(object));
            } catch (const ValidationFailure&) {
            }
        }
        if (decodeNewsCache(encodeNewsCache(items)) != std::optional(items)) fault("news cache round trip changed an item");
        if (decodeBannersCache(encodeBannersCache(banners)) != std::optional(banners)) {
            fault("banner cache round trip changed a banner");
        }
    });
    // A cache that does not read gives none and is fetched again; it never fails the list.
    (void)decodeNewsCache(text);
    (void)decodeBannersCache(text);
    expectReadOrShapeError([&] {
        const QStringList ids = decodeDismissedIds(text);
        if (decodeDismissedIds(encodeDismissedIds(ids)) != ids) fault("dismissed ids round trip changed");
    });
    (void)isFreshCacheStamp(text, 1767000000000, 3600000);
    (void)tryParseDateTime(text);
    return 0;
}
