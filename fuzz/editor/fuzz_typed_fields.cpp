// What a person types into a field, or a setting stores as text, on arbitrary text, read by the
// whole text and by each of its lines: decimal numbers (parseDecimalText: finite or none), times
// (tryParseTimecode: what readTimecode accepts, never negative, and a time shown by formatTimeLabel
// reads back as itself), pasted links (parseLinks: accepted links, each once), caption keywords
// (parseCaptionKeywords: trimmed, lower case, never empty, no comma), schedule platforms
// (parseSchedulePlatform) and the tool overrides setting (parseBinaryOverrides: what it reads, written
// back with formatBinaryOverrides, reads the same). The first four lines are also an export's name
// pattern, project, reel and preset (buildExportFileName: a name without "/" or "#", within the
// file system's length).

#include "app/core/timecode.h"
#include "app/data/app_settings.h"
#include "app/editor/panels/captions/captions_inspector.h"
#include "app/editor/panels/decimal_field.h"
#include "app/publish/publish_service.h"
#include "app/publish/schedule_times.h"
#include "app/render/render_options.h"
#include "app/sources/url_import_dialog.h"
#include "fuzz/support/fuzz_checks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSet>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;

namespace {

QCoreApplication* application = nullptr;

void readOne(const QString& text) {
    if (const std::optional<double> number = parseDecimalText(text)) {
        if (!std::isfinite(*number)) fault("a decimal that is not finite", text);
    }

    const std::variant<qint64, TimecodeRefusal> read = readTimecode(text);
    const std::optional<qint64> time = tryParseTimecode(text);
    if (time.has_value() != std::holds_alternative<qint64>(read)) fault("the two time readers disagree", text);
    if (time) {
        if (*time < 0) fault("a negative typed time", text);
        if (std::get<qint64>(read) != *time) fault("the two time readers read other times", text);
        const QString shown = formatTimeLabel(*time);
        if (tryParseTimecode(shown) != time) fault("a time label that does not read back", shown);
    }

    const QStringList links = parseLinks(text);
    if (QSet<QString>(links.cbegin(), links.cend()).size() != links.size()) fault("a link given twice", text);
    for (const QString& link : links) {
        if (!isAcceptedLink(link)) fault("a link that is not accepted", link);
    }

    for (const QString& keyword : parseCaptionKeywords(text)) {
        if (keyword.isEmpty() || keyword != keyword.trimmed() || keyword != keyword.toLower() || keyword.contains(QLatin1Char(','))) {
            fault("a keyword as it was not to be", keyword);
        }
    }

    (void)parseSchedulePlatform(text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    readOne(text);
    for (const QString& line : lines) readOne(line);

    const std::map<Tool, QString> overrides = parseBinaryOverrides(text);
    const std::optional<QString> stored = formatBinaryOverrides(overrides);
    if (stored.has_value() == overrides.empty()) fault("an override setting written for no overrides, or none for some");
    if (stored && parseBinaryOverrides(*stored) != overrides) fault("the overrides read back different", *stored);

    const QDateTime time(QDate(2026, 3, 5), QTime(9, 7), Qt::UTC);
    const QString name = buildExportFileName(lines.value(0), time, lines.value(3), lines.value(1), lines.value(2));
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('#'))) fault("an export name with a separator or a hash", name);
    if (name.toUtf8().size() > kMaxFileNameBytes) fault("an export name too long for a file system", name);
    return 0;
}
