// The refused answer of the feedback request on arbitrary bodies: feedbackReplyReason never throws,
// and gives at most the service's 200 characters (and the ellipsis) on one line, never an error
// page's markup.

#include "app/settings/feedback/vendor_api_client.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString reason = feedbackReplyReason(body);
    const bool said = !reason.isEmpty();
    if (reason.size() > 201 || reason.contains(QLatin1Char('\n')) || (said && !QJsonDocument::fromJson(body).isObject())) {
        std::fprintf(stderr, "bad reply reason: %s\n", qPrintable(reason));
        std::abort();
    }
    return 0;
}
