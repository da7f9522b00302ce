#pragma once
// Where the program's own files lie, found from the program's path alone, so that the same binaries
// run from the build folder and after `cmake --install`:
//   build folder  <dir>/cutloom, <dir>/data/libapp.so, <dir>/data/assets, <dir>/bin/<tools>,
//                 <dir>/data/share/{applications,icons,metainfo}
//   installed     <prefix>/bin/cutloom, <prefix>/lib/cutloom/{libapp.so,<tools>},
//                 <prefix>/share/cutloom/assets, <prefix>/share/{applications,icons,metainfo}
// The build layout wins when its library is there. Header only: the host program uses it before the
// app library is loaded. A few file-status calls; any thread.

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <functional>

namespace cutloom {

// The desktop's id of the application: the launcher's file name without ".desktop", the AppStream
// component id and the name the windows and notifications give the desktop to find that launcher.
inline constexpr char kDesktopId[] = "app.clipvane.clipvane";
inline constexpr char kLauncherFileName[] = "app.clipvane.clipvane.desktop";

struct InstallLayout {
    bool installed = false;
    QString libraryFile;  // libapp.so
    QString assetsDir;    // brand, tray, fonts, stickers
    QString toolsDir;     // our own programs (facetrack) and their models
    QString shareDir;     // the desktop's folders: applications/, icons/hicolor/, metainfo/
    QString launcherFile() const { return shareDir + QStringLiteral("/applications/") + QLatin1String(kLauncherFileName); }
    QString iconThemeDir() const { return shareDir + QStringLiteral("/icons/hicolor"); }
};

// The layout of the program at `programPath`. `exists` says whether a file exists (tests replace it).
inline InstallLayout installLayoutFor(const QString& programPath,
                                      const std::function<bool(const QString&)>& exists = {}) {
    const auto fileExists = [&exists](const QString& path) { return exists ? exists(path) : QFileInfo(path).isFile(); };
    const QString folder = QFileInfo(programPath).absolutePath();
    InstallLayout build;
    build.libraryFile = folder + QStringLiteral("/data/libapp.so");
    build.assetsDir = folder + QStringLiteral("/data/assets");
    build.toolsDir = folder + QStringLiteral("/bin");
    build.shareDir = folder + QStringLiteral("/data/share");
    if (fileExists(build.libraryFile)) {
        return build;
    }
    const QString prefix = QDir::cleanPath(folder + QStringLiteral("/.."));
    InstallLayout installed;
    installed.installed = true;
    installed.libraryFile = prefix + QStringLiteral("/lib/cutloom/libapp.so");
    installed.assetsDir = prefix + QStringLiteral("/share/cutloom/assets");
    installed.toolsDir = prefix + QStringLiteral("/lib/cutloom");
    installed.shareDir = prefix + QStringLiteral("/share");
    // Neither library present: the build layout, so that the failure names the usual place.
    return fileExists(installed.libraryFile) ? installed : build;
}

}  // namespace cutloom
