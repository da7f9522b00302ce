#pragma once
// ToolLocator finds the executable of each outside program: the `binary_overrides` setting, the
// CUTLOOM_* environment variables, the application's own "bin" folder (yt-dlp only), the "bin" folder
// beside the program, "third_party/linux/bin" beside the program (never in the working folder), the
// installed program's <prefix>/lib/cutloom (only when its app library lies there), then PATH. Immutable: a change
// of the overrides makes a new locator. Never blocks for longer than a few file-status calls.

#include "app/data/app_settings.h"
#include "app/tools/tool.h"

#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

namespace cutloom {

class ToolLocator {
public:
    struct Config {
        std::map<Tool, QString> overrides;
        QMap<QString, QString> environment;
        QString executablePath;
        QString appBinFolder;
        // Whether a path names an existing file (folders do not count).
        std::function<bool(const QString&)> exists;
    };

    explicit ToolLocator(Config config);

    // A locator of the running application: its environment and executable, and the
    // given overrides and application-support "bin" folder.
    static ToolLocator forApplication(std::map<Tool, QString> overrides, const QString& appBinFolder);

    QStringList candidates(Tool tool) const;
    std::optional<QString> find(Tool tool) const;
    // Throws BinaryNotFoundFailure naming the tool's base name.
    QString require(Tool tool) const;

    const std::map<Tool, QString>& overrides() const { return config_.overrides; }

    static bool fileExists(const QString& path);

private:
    Config config_;
};

}  // namespace cutloom
