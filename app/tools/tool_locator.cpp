/*
 * Turns a Tool value into its names and then into an ordered list of paths where its executable
 * may lie. ToolLocator works on a Config taken at construction: candidates() builds the list,
 * find() returns the first path that passes config_.exists, and require() turns an empty answer
 * into an exception. The order of the list is the priority, so moving a line in candidates()
 * changes which program runs. No result is cached, so a program installed later is found by the
 * same locator on the next call.
 */
#include "app/tools/tool_locator.h"

#include "app/core/app_failure.h"
#include "app/platform/install_layout.h"
#include "app/l10n/catalogue_texts.h"
#include "app/tools/tool_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace cutloom {

// toolFromName() compares against these strings, so a changed spelling here also changes which
// names it accepts.
QString toolName(Tool tool) {
    switch (tool) {
    case Tool::ffmpeg: return QStringLiteral("ffmpeg");
    case Tool::ffprobe: return QStringLiteral("ffprobe");
    case Tool::whisper: return QStringLiteral("whisper");
    case Tool::ytDlp: return QStringLiteral("ytDlp");
    case Tool::facetrack: return QStringLiteral("facetrack");
    case Tool::segment: return QStringLiteral("segment");
    }
    return {};
}

// Searches through toolName(), so both directions share one table. The match is exact: "ytDlp" is
// found, "ytdlp" gives nullopt.
std::optional<Tool> toolFromName(const QString& name) {
    for (Tool t : kAllTools) {
        if (toolName(t) == name) {
            return t;
        }
    }
    return std::nullopt;
}

// Differs from toolName() for two tools: "whisper-cli" and "yt-dlp".
QString toolBaseName(Tool tool) {
    switch (tool) {
    case Tool::ffmpeg: return QStringLiteral("ffmpeg");
    case Tool::ffprobe: return QStringLiteral("ffprobe");
    case Tool::whisper: return QStringLiteral("whisper-cli");
    case Tool::ytDlp: return QStringLiteral("yt-dlp");
    case Tool::facetrack: return QStringLiteral("facetrack");
    case Tool::segment: return QStringLiteral("segment");
    }
    return {};
}

QString toolExecutableName(Tool tool) { return toolBaseName(tool); }

QString toolEnvironmentVariable(Tool tool) {
    switch (tool) {
    case Tool::ffmpeg: return QStringLiteral("CUTLOOM_FFMPEG");
    case Tool::ffprobe: return QStringLiteral("CUTLOOM_FFPROBE");
    case Tool::whisper: return QStringLiteral("CUTLOOM_WHISPER");
    case Tool::ytDlp: return QStringLiteral("CUTLOOM_YTDLP");
    case Tool::facetrack: return QStringLiteral("CUTLOOM_FACETRACK");
    case Tool::segment: return QStringLiteral("CUTLOOM_SEGMENT");
    }
    return {};
}

bool ToolLocator::fileExists(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

ToolLocator::ToolLocator(Config config) : config_(std::move(config)) {
    // find() calls config_.exists without a check, and calling an empty std::function throws.
    if (!config_.exists) {
        config_.exists = &ToolLocator::fileExists;
    }
}

ToolLocator ToolLocator::forApplication(std::map<Tool, QString> overrides, const QString& appBinFolder) {
    Config c;
    c.overrides = std::move(overrides);
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : env.keys()) {
        c.environment.insert(key, env.value(key));
    }
    // applicationFilePath() needs an application object; without one the path stays empty and
    // candidates() leaves out the folders beside the program.
    c.executablePath = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    c.appBinFolder = appBinFolder;
    return ToolLocator(std::move(c));
}

// Puts one slash between parts: "/opt/app", "bin", "ffmpeg" becomes "/opt/app/bin/ffmpeg", and
// "/usr/" with "x" becomes "/usr/x".
static QString joinPath(std::initializer_list<QString> parts) {
    QString out;
    for (const QString& p : parts) {
        if (out.isEmpty()) {
            out = p;
        } else {
            if (!out.endsWith(QLatin1Char('/'))) {
                out += QLatin1Char('/');
            }
            out += p;
        }
    }
    return out;
}

QStringList ToolLocator::candidates(Tool tool) const {
    QStringList out;
    const QString exe = toolExecutableName(tool);
    // The override is listed unchecked; when its file is gone, find() moves on to the next
    // candidate.
    if (auto it = config_.overrides.find(tool); it != config_.overrides.end()) {
        out << it->second;
    }
    const QString envValue = config_.environment.value(toolEnvironmentVariable(tool));
    if (!envValue.isEmpty()) {
        out << envValue;
    }
    // toolLocatorProvider passes the same folder that YtDlpUpdater is given, so a downloaded
    // yt-dlp comes before one on PATH.
    if (tool == Tool::ytDlp && !config_.appBinFolder.isEmpty()) {
        out << joinPath({config_.appBinFolder, exe});
    }
    // Beside the executable only: the folder the program was started from is anybody's, and a
    // program found there would run with the user's rights.
    if (!config_.executablePath.isEmpty()) {
        const QString programFolder = QFileInfo(config_.executablePath).absolutePath();
        out << joinPath({programFolder, QStringLiteral("bin"), exe});
        out << joinPath({programFolder, QStringLiteral("third_party"), QStringLiteral("linux"), QStringLiteral("bin"), exe});
        // Installed: our own programs lie beside the app library, in <prefix>/lib/cutloom.
        const InstallLayout layout = installLayoutFor(config_.executablePath, config_.exists);
        if (layout.installed) {
            out << joinPath({layout.toolsDir, exe});
        }
    }
    QString searchPath;
    // A PATH that is present but empty still wins over "Path".
    if (config_.environment.contains(QStringLiteral("PATH"))) {
        searchPath = config_.environment.value(QStringLiteral("PATH"));
    } else {
        searchPath = config_.environment.value(QStringLiteral("Path"));
    }
    // An empty PATH entry conventionally means the working folder. Skipping it keeps that folder
    // out: "/usr/bin::/bin" gives two candidates.
    for (const QString& entry : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        out << joinPath({entry, exe});
    }
    return out;
}

std::optional<QString> ToolLocator::find(Tool tool) const {
    for (const QString& c : candidates(tool)) {
        if (config_.exists(c)) {
            return c;
        }
    }
    return std::nullopt;
}

QString ToolLocator::require(Tool tool) const {
    if (auto path = find(tool)) {
        return *path;
    }
    throw failureIn<BinaryNotFoundFailure>(
        catalogueText(&AppLocalizations::programNotFound, toolBaseName(tool)));
}

}  // namespace cutloom
