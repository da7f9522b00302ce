#pragma once
// The smaller desktop plug-ins: file drop, file selector, secure storage, desktop notifications,
// media player libraries, media player video output, screen metrics and URL launcher.

#include <QFuture>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

namespace cutloom {

class FileDropPlugin {
public:
    virtual ~FileDropPlugin() = default;
    // Local paths dropped onto the window, with the drop position in window coordinates.
    virtual void setDropListener(std::function<void(const QStringList& paths, QPointF position)> listener) = 0;
    virtual void setHoverListener(std::function<void(bool inside, QPointF position)> listener) = 0;
};

struct FileTypeFilter {
    QString label;
    QStringList extensions;  // without dots
};

class FileSelectorPlugin {
public:
    virtual ~FileSelectorPlugin() = default;
    // Empty list when the dialog was cancelled.
    virtual QFuture<QStringList> openFiles(const QString& title, const QList<FileTypeFilter>& filters,
                                           const QString& initialFolder, bool multiple) = 0;
    virtual QFuture<std::optional<QString>> saveFile(const QString& title, const QString& suggestedName,
                                                     const QList<FileTypeFilter>& filters,
                                                     const QString& initialFolder) = 0;
    virtual QFuture<std::optional<QString>> chooseFolder(const QString& title, const QString& initialFolder) = 0;
};

class SecureStoragePlugin {
public:
    virtual ~SecureStoragePlugin() = default;
    virtual QFuture<std::optional<QString>> read(const QString& key) = 0;
    virtual QFuture<void> write(const QString& key, const QString& value) = 0;
    virtual QFuture<void> remove(const QString& key) = 0;
};

class NotificationsPlugin {
public:
    virtual ~NotificationsPlugin() = default;
    // Connects to the desktop's notification service under the application's name; fails when no
    // service answers.
    virtual QFuture<void> setUp(const QString& appName) = 0;
    // `tag` comes back to the listeners; `actions` are button texts in order.
    virtual QFuture<void> show(const QString& tag, const QString& title, const QString& body,
                               const QStringList& actions = {}) = 0;
    // As show(), in place of the notification shown under `replacedTag` while that one is still on
    // the desktop (the desktop updates it instead of adding a second); nothing more comes for
    // `replacedTag`. A plug-in that cannot replace shows a new one.
    virtual QFuture<void> showReplacing(const QString& tag, const QString& replacedTag, const QString& title,
                                        const QString& body, const QStringList& actions = {}) {
        (void)replacedTag;
        return show(tag, title, body, actions);
    }
    // A click on the notification itself.
    virtual void setClickListener(std::function<void(const QString& tag)> listener) = 0;
    // A press on the button at `index` of the notification's actions.
    virtual void setActionListener(std::function<void(const QString& tag, int index)> listener) = 0;
    // The notification went away (expired, dismissed, or closed after a click); nothing more comes
    // for its tag. A plug-in that cannot tell never calls it.
    virtual void setClosedListener(std::function<void(const QString& tag)> listener) { (void)listener; }
};

class PlayerLibrariesPlugin {
public:
    virtual ~PlayerLibrariesPlugin() = default;
    // Prepares the process for the native playback library (numeric locale, library presence).
    virtual QFuture<void> ensureInitialized() = 0;
    virtual bool isAvailable() const = 0;
};

class VideoOutputPlugin {
public:
    virtual ~VideoOutputPlugin() = default;
    // A widget that can carry an OpenGL video surface, owned by `parent`.
    virtual QWidget* createSurface(QWidget* parent) = 0;
    virtual bool supportsOpenGl() const = 0;
};

struct ScreenInfo {
    QString name;
    QRect geometry;      // logical pixels
    QRect availableGeometry;
    double scaleFactor = 1.0;
    bool primary = false;
};

class ScreenMetricsPlugin {
public:
    virtual ~ScreenMetricsPlugin() = default;
    virtual QFuture<QList<ScreenInfo>> screens() = 0;
};

class UrlLauncherPlugin {
public:
    virtual ~UrlLauncherPlugin() = default;
    // true when the desktop accepted the URL; fails for an address that is not isWebAddress
    // (app/core/web_address.h).
    virtual QFuture<bool> launch(const QUrl& url) = 0;
};

}  // namespace cutloom
