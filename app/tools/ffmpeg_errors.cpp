/*
 * Reads FFmpeg's error output in two ways. For a run that has failed, ffmpegCauseLine searches the
 * whole text for the most telling line and explainedFfmpegFailure puts it into the message shown.
 * For a run still going, FfmpegComplaints takes the lines as they come, learns from the headers
 * which demuxers and decoders belong to which input, and remembers the last line that could be
 * tied to one. That order matters: a decoder's complaint can be traced only after the header that
 * introduced it was fed.
 */
#include "app/tools/ffmpeg_errors.h"

#include "app/core/bidi_text.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>

namespace cutloom {

namespace {

// The kinds of cause, the most telling first: a full disk explains the failed writes that follow
// it, a missing file explains "Error opening input files".
const QList<QStringList>& causeKinds() {
    // The order is the ranking, and the first entry doubles as the list of disk-full signs for
    // ffmpegSaysNoSpace, so it must stay in front.
    static const QList<QStringList> kinds{
        {QStringLiteral("No space left on device"), QStringLiteral("Disk quota exceeded")},
        {QStringLiteral("No such file or directory")},
        {QStringLiteral("Permission denied"), QStringLiteral("Read-only file system")},
        {QStringLiteral("Invalid data found"), QStringLiteral("moov atom not found"), QStringLiteral("Invalid PNG signature"),
         QStringLiteral("does not contain any stream")},
        {QStringLiteral("Unrecognized option"), QStringLiteral("Option not found"), QStringLiteral("Unknown encoder"),
         QStringLiteral("No such filter"), QStringLiteral("Error parsing"), QStringLiteral("Invalid argument")},
        {QStringLiteral("Error opening"), QStringLiteral("Could not open"), QStringLiteral("Error initializing"),
         QStringLiteral("Error while"), QStringLiteral("Cannot allocate memory")},
    };
    return kinds;
}

QStringList linesOf(const QString& text) {
    QStringList out;
    // Carriage returns split too, since FFmpeg rewrites its status line with them.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) out << trimmed;
    }
    return out;
}

const QRegularExpression& inputHeader() {
    static const QRegularExpression re(QStringLiteral("^Input #(\\d+), (.*), from '(.*)':$"));
    return re;
}

const QRegularExpression& streamHeader() {
    static const QRegularExpression re(QStringLiteral("^\\s*Stream #(\\d+):\\d+\\S*: \\w+: (\\w+)"));
    return re;
}

// Takes 2 from "stream #2:0" as well as from a prefix such as "[vist#2:0".
const QRegularExpression& streamNumber() {
    static const QRegularExpression re(QStringLiteral("(?:stream #|\\[\\w+#)(\\d+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& readerPrefix() {
    static const QRegularExpression re(QStringLiteral("^\\[([\\w,]+) @ 0x[0-9a-fA-F]+\\]"));
    return re;
}

}  // namespace

// Goes through the kinds first and the lines second, so rank beats position. With "a.png: No such
// file or directory" followed by "Error opening input files", the first line is returned although
// the other came later.
QString ffmpegCauseLine(const QString& errorOutput) {
    const QStringList lines = linesOf(errorOutput);
    for (const QStringList& kind : causeKinds()) {
        for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
            for (const QString& sign : kind) {
                if (it->contains(sign, Qt::CaseInsensitive)) return *it;
            }
        }
    }
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (*it != QLatin1String("Conversion failed!")) return *it;
    }
    return {};
}

bool ffmpegSaysNoSpace(const QString& errorOutput) {
    return std::any_of(causeKinds().front().cbegin(), causeKinds().front().cend(),
                       [&](const QString& sign) { return errorOutput.contains(sign, Qt::CaseInsensitive); });
}

ProcessFailure explainedFfmpegFailure(const ProcessFailure& failure, const QString& writtenFolder) {
    const QString detail = failure.detail().value_or(QString());
    // A run ended by a signal says so in its message; its last line is only where it was.
    if (!failure.exitCode() || *failure.exitCode() < 0 || detail.trimmed().isEmpty()) return failure;
    if (!writtenFolder.isEmpty() && ffmpegSaysNoSpace(detail)) {
        return failureIn<ProcessFailure>(catalogueText(&AppLocalizations::diskFull, displayPath(writtenFolder)),
                                         failure.exitCode(), failure.detail());
    }
    const QString cause = ffmpegCauseLine(detail);
    if (cause.isEmpty()) return failure;
    // FFmpeg's English line reads left to right in a mirrored page too; the message before it
    // follows the language of whoever reads it.
    const CatalogueText head = failure.messageText();
    const QString isolatedCause = leftToRightIsolate(cause);
    // The text is built when it is read, in the reader's language; only the isolated cause is
    // fixed now.
    return failureIn<ProcessFailure>(CatalogueText([head, isolatedCause](const AppLocalizations& l10n) {
                                         return head.in(l10n) + QStringLiteral(": ") + isolatedCause;
                                     }),
                                     failure.exitCode(), failure.detail());
}

FfmpegComplaints::FfmpegComplaints(QStringList inputs, QString workingFolder)
    : inputs_(std::move(inputs)), workingFolder_(std::move(workingFolder)) {}

QStringList FfmpegComplaints::inputsOf(const QStringList& arguments) {
    QStringList out;
    // Stops one short of the end, so a trailing "-i" without a value is ignored. The inner
    // increment skips the value, which therefore cannot be taken for an option itself.
    for (qsizetype i = 0; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("-i")) out << arguments[++i];
    }
    return out;
}

// Tries the path, then the input number, then the reader's name, from the surest clue to the
// weakest.
std::optional<int> FfmpegComplaints::inputNamedIn(const QString& line) const {
    // By its path (the longest that fits, so "a.png" does not claim a line about "b/a.png").
    std::optional<int> byPath;
    qsizetype longest = 0;
    for (int i = 0; i < inputs_.size(); ++i) {
        const QString& path = inputs_[i];
        // One-character paths are left out because they would match almost any line. Of equally
        // long matches the first input wins.
        if (path.size() > longest && path.size() > 1 && line.contains(path)) {
            byPath = i;
            longest = path.size();
        }
    }
    if (byPath) return byPath;
    if (const QRegularExpressionMatch m = streamNumber().match(line); m.hasMatch()) {
        const int n = m.captured(1).toInt();
        if (n >= 0 && n < inputs_.size()) return n;
    }
    if (const QRegularExpressionMatch m = readerPrefix().match(line); m.hasMatch()) {
        const auto found = readers_.constFind(m.captured(1));
        // A value of -1 marks a name shared by several inputs, which tells nothing about which one
        // is meant.
        if (found != readers_.cend() && *found >= 0) return *found;
    }
    return std::nullopt;
}

void FfmpegComplaints::feed(const QString& rawLine) {
    const QString line = rawLine.trimmed();
    if (line.isEmpty()) return;
    // A name met for a second input turns to -1 and stays there: png for input 1 and then for
    // input 2 gives -1, and a later png for input 1 does not bring it back.
    const auto addReader = [this](const QString& name, int input) {
        const auto found = readers_.constFind(name);
        readers_.insert(name, found == readers_.cend() || *found == input ? input : -1);
    };
    if (const QRegularExpressionMatch m = inputHeader().match(line); m.hasMatch()) {
        const int n = m.captured(1).toInt();
        while (inputs_.size() <= n) inputs_ << QString();
        // The path from the command line is kept if there is one; the header's path only fills a
        // gap.
        if (inputs_[n].isEmpty()) inputs_[n] = m.captured(3);
        for (const QString& name : m.captured(2).split(QLatin1Char(','), Qt::SkipEmptyParts)) addReader(name.trimmed(), n);
        describedInput_ = n;
        return;
    }
    if (const QRegularExpressionMatch m = streamHeader().match(line); m.hasMatch()) {
        const int n = m.captured(1).toInt();
        // Stream lines count only below the input header they belong to. Once the output section
        // begins, describedInput_ is -1 and encoder names are not mistaken for decoders.
        if (n == describedInput_) addReader(m.captured(2), n);
        return;
    }
    if (line.startsWith(QLatin1String("Output #")) || line.startsWith(QLatin1String("Stream mapping"))) describedInput_ = -1;
    // The mapping of streams to outputs ("Stream #1:0 (png) -> overlay") is no complaint.
    if (line.startsWith(QLatin1String("Stream #")) || line.startsWith(QLatin1String("Stream mapping"))) return;
    if (const std::optional<int> input = inputNamedIn(line)) {
        last_ = input;
        lastLine_ = line;
    }
}

std::optional<QString> FfmpegComplaints::lastComplainedInput() const {
    // An input known by number alone has an empty path, so there is nothing to report.
    if (!last_ || *last_ >= inputs_.size() || inputs_[*last_].isEmpty()) return std::nullopt;
    const QString& path = inputs_[*last_];
    return workingFolder_.isEmpty() ? path : QDir(workingFolder_).absoluteFilePath(path);
}

}  // namespace cutloom
