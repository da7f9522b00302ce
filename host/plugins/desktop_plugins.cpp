/*
 * Connects the app's small desktop interfaces to Qt: file drops, file dialogs, the player library,
 * the video surface, the screen list and web links. Drops reach the listeners through an event
 * filter on the window. Dialogs open without blocking and answer through a future that completes
 * when the dialog closes. The remaining methods work out their answer before they return, as a
 * completed future where the interface asks for one.
 */
#include "host/plugins/desktop_plugins.h"

#include "app/core/web_address.h"
#include "app/platform/plugin_error.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLibrary>
#include <QMimeData>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPromise>
#include <QScreen>
#include <QWidget>
#include <clocale>
#include <memory>

namespace pf = cutloom::plugin_future;

// ---------------------------------------------------------------- file drop

QtFileDrop::QtFileDrop(QWidget* window, QObject* parent) : QObject(parent), window_(window) {
    // A widget gets no drag events unless it accepts drops. The filter installed next sees those
    // events before the window's own handlers do.
    window->setAcceptDrops(true);
    window->installEventFilter(this);
}

// Replaces the earlier listener. An empty function turns the reports off, because eventFilter
// tests it before each call.
void QtFileDrop::setDropListener(std::function<void(const QStringList&, QPointF)> listener) {
    dropListener_ = std::move(listener);
}

void QtFileDrop::setHoverListener(std::function<void(bool, QPointF)> listener) { hoverListener_ = std::move(listener); }

namespace {
// A drag holding one web link and one file gives one path. Null data or data without local files
// gives an empty list, which eventFilter takes as nothing to accept.
QStringList localPaths(const QMimeData* mime) {
    QStringList paths;
    if (mime == nullptr) {
        return paths;
    }
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    return paths;
}
}  // namespace

// Returning true ends the event here, while false passes it on to the window. The hover listener
// hears true on enter and move, and false on leave and drop.
bool QtFileDrop::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        // A drag without local files is left to the window, and the hover listener hears nothing
        // of it.
        if (localPaths(e->mimeData()).isEmpty()) {
            return false;
        }
        e->acceptProposedAction();
        if (hoverListener_) {
            hoverListener_(true, e->position());
        }
        return true;
    }
    case QEvent::DragMove: {
        // Qt sends moves only to a widget that accepted the drag enter, so the paths are not
        // examined again.
        auto* e = static_cast<QDragMoveEvent*>(event);
        e->acceptProposedAction();
        if (hoverListener_) {
            hoverListener_(true, e->position());
        }
        return true;
    }
    case QEvent::DragLeave:
        if (hoverListener_) {
            // A leave event carries no position, so the point passed here has no meaning.
            hoverListener_(false, QPointF());
        }
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const QStringList paths = localPaths(e->mimeData());
        if (paths.isEmpty()) {
            return false;
        }
        e->acceptProposedAction();
        // Qt sends no leave event after a drop, so the hover state has to be ended here. It ends
        // before the paths are delivered.
        if (hoverListener_) {
            hoverListener_(false, e->position());
        }
        if (dropListener_) {
            dropListener_(paths, e->position());
        }
        return true;
    }
    default:
        return false;
    }
}

// ---------------------------------------------------------------- file selector

namespace {
// Builds the filter text QFileDialog expects. The label "Video" with the extensions mp4 and mkv
// gives "Video (*.mp4 *.mkv)", and several entries are joined by ";;". Extensions must come
// without their dot. No filters give an empty string.
QString nameFilters(const QList<cutloom::FileTypeFilter>& filters) {
    QStringList parts;
    for (const auto& filter : filters) {
        QStringList patterns;
        for (const QString& extension : filter.extensions) {
            patterns.append(QStringLiteral("*.") + extension);
        }
        parts.append(QStringLiteral("%1 (%2)").arg(filter.label, patterns.join(QLatin1Char(' '))));
    }
    return parts.join(QStringLiteral(";;"));
}

// Runs a dialog window-modally without blocking, and completes the promise when it closes.
template <typename T>
QFuture<T> runDialog(QFileDialog* dialog, std::function<T(QFileDialog*, bool accepted)> result) {
    // QPromise cannot be copied and must outlive this call, so the handler shares ownership of it.
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    // The dialog is also the context of this connection. If its window destroys it before it
    // closes, the handler goes with it and the unfinished promise cancels the future.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, promise, result](int code) {
        promise->addResult(result(dialog, code == QDialog::Accepted));
        promise->finish();
        // Deletion is deferred because the dialog is still emitting the signal. The result above
        // is read while the dialog still exists.
        dialog->deleteLater();
    });
    dialog->open();
    return promise->future();
}
}  // namespace

QtFileSelector::QtFileSelector(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}

QFuture<QStringList> QtFileSelector::openFiles(const QString& title, const QList<cutloom::FileTypeFilter>& filters,
                                               const QString& initialFolder, bool multiple) {
    auto* dialog = new QFileDialog(window_, title, initialFolder, nameFilters(filters));
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Cancelling gives an empty list, not a failed future.
    return runDialog<QStringList>(dialog, [](QFileDialog* d, bool ok) { return ok ? d->selectedFiles() : QStringList(); });
}

QFuture<std::optional<QString>> QtFileSelector::saveFile(const QString& title, const QString& suggestedName,
                                                         const QList<cutloom::FileTypeFilter>& filters,
                                                         const QString& initialFolder) {
    auto* dialog = new QFileDialog(window_, title, initialFolder, nameFilters(filters));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Fills in the name field. The file need not exist, since the dialog keeps its default mode,
    // which takes any name.
    dialog->selectFile(suggestedName);
    return runDialog<std::optional<QString>>(dialog, [](QFileDialog* d, bool ok) -> std::optional<QString> {
        // The empty check guards first(), which must not be called on an empty list.
        if (!ok || d->selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return d->selectedFiles().first();
    });
}

QFuture<std::optional<QString>> QtFileSelector::chooseFolder(const QString& title, const QString& initialFolder) {
    auto* dialog = new QFileDialog(window_, title, initialFolder);
    dialog->setFileMode(QFileDialog::Directory);
    // This option takes effect only together with the Directory mode set above.
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    return runDialog<std::optional<QString>>(dialog, [](QFileDialog* d, bool ok) -> std::optional<QString> {
        if (!ok || d->selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return d->selectedFiles().first();
    });
}

// ---------------------------------------------------------------- player libraries, video output

QFuture<void> QtPlayerLibraries::ensureInitialized() {
    // libmpv parses numbers with the C library: it refuses to start under a locale with a decimal comma.
    std::setlocale(LC_NUMERIC, "C");
    // The number is the library's major version, so on Linux this looks for libmpv.so.2. The
    // library stays loaded after this object goes out of scope, since QLibrary unloads only on an
    // explicit unload().
    QLibrary mpv(QStringLiteral("mpv"), 2);
    available_ = mpv.load();
    if (!available_) {
        return pf::failed(QStringLiteral("libmpv cannot be loaded: ") + mpv.errorString());
    }
    return pf::done();
}

// The parent owns the returned widget. With a null parent that falls to the caller.
QWidget* QtVideoOutput::createSurface(QWidget* parent) { return new QOpenGLWidget(parent); }

// Finds out by creating a throwaway context, which is destroyed on return. The application object
// must already exist.
bool QtVideoOutput::supportsOpenGl() const {
    QOpenGLContext context;
    return context.create();
}

// ---------------------------------------------------------------- screen metrics, URL launcher

QFuture<QList<cutloom::ScreenInfo>> QtScreenMetrics::screens() {
    QList<cutloom::ScreenInfo> result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        cutloom::ScreenInfo info;
        info.name = screen->name();
        info.geometry = screen->geometry();
        info.availableGeometry = screen->availableGeometry();
        info.scaleFactor = screen->devicePixelRatio();
        // Screens are told apart by pointer, so at most one entry is marked as primary.
        info.primary = screen == primary;
        result.append(info);
    }
    return pf::value(result);
}

// An address of another kind fails the future, while a refusal by the desktop completes it with
// false.
QFuture<bool> QtUrlLauncher::launch(const QUrl& url) {
    if (!cutloom::isWebAddress(url)) {
        // Only scheme and host: the query of a sign-in or picker address carries a token.
        return pf::failed<bool>(QStringLiteral("not a web address: ") +
                                url.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                                             QUrl::RemoveFragment));
    }
    // True means that the request was handed over, not that a page was opened.
    return pf::value(QDesktopServices::openUrl(url));
}
