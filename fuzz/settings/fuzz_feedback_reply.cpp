// The refused answer of the feedback request on arbitrary bodies: feedbackReplyError never throws,
// always names the status, and keeps the service's words to 200 characters and one line.

#include "app/settings/feedback/vendor_api_client.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int status = 400 + data[0];
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString text = feedbackReplyError(status, body);
    const QString head = QStringLiteral("The feedback could not be sent (HTTP %1)").arg(status);
    if (!text.startsWith(head) || text.size() > head.size() + 2 + 201 || text.contains(QLatin1Char('\n'))) {
        std::fprintf(stderr, "bad reply text: %s\n", qPrintable(text));
        std::abort();
    }
    return 0;
}
