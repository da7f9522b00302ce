// The segment program's standard error on arbitrary bytes: every line read as a progress line gives
// nothing or a fraction within 0..1, and the failure message of the whole text is one of the two
// forms, quoting a trimmed "segment:" line of the input when it quotes one.

#include "app/analysis/subject_segmentation.h"
#include "app/l10n/localizations.h"

#include <cstdint>
#include <cstdlib>

using namespace cutloom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        setDefaultLocalizations(lookupAppLocalizations("en"));
        return true;
    }();
    (void)ready;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        for (const auto& [start, duration] : {std::pair<qint64, qint64>{4000, 8000}, {0, 1}, {0, 0}}) {
            const std::optional<double> fraction = parseSegmentProgress(line, start, duration);
            if (fraction && !(*fraction >= 0 && *fraction <= 1)) std::abort();
        }
    }
    const QString message = segmentFailureMessage(text);
    const QString generic = QStringLiteral("Separating the subject failed");
    if (message != generic) {
        const QString prefix = generic + QStringLiteral(": ");
        if (!message.startsWith(prefix)) std::abort();
        const QString quoted = message.mid(prefix.size());
        if (!quoted.startsWith(QLatin1String("segment:")) || quoted != quoted.trimmed() || !text.contains(quoted)) std::abort();
    }
    return 0;
}
