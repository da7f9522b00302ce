/*
 * Declares six plug-ins that stand between the app's interfaces and Qt. Two are QObjects tied to a
 * window: one filters its events, the other makes it the parent of its dialogs. The other four
 * know no window, and of these only the player one keeps state between calls.
 */
#pragma once
// Qt implementations of the small desktop plug-ins.

#include "app/platform/desktop_plugins.h"

#include <QObject>
#include <QPointer>

class QWidget;

// Turns the drag events of one window into listener calls. The listeners are optional and can be
// replaced at any time.
class QtFileDrop : public QObject, public cutloom::FileDropPlugin {
    Q_OBJECT
public:
    explicit QtFileDrop(QWidget* window, QObject* parent = nullptr);
    void setDropListener(std::function<void(const QStringList&, QPointF)> listener) override;
    void setHoverListener(std::function<void(bool, QPointF)> listener) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Not owned. It turns null when the window is destroyed, and eventFilter then matches no
    // object.
    QPointer<QWidget> window_;
    std::function<void(const QStringList&, QPointF)> dropListener_;
    std::function<void(bool, QPointF)> hoverListener_;
};

// Each call creates its own dialog, which deletes itself once it has answered.
class QtFileSelector : public QObject, public cutloom::FileSelectorPlugin {
    Q_OBJECT
public:
    explicit QtFileSelector(QWidget* window, QObject* parent = nullptr);
    QFuture<QStringList> openFiles(const QString& title, const QList<cutloom::FileTypeFilter>& filters,
                                   const QString& initialFolder, bool multiple) override;
    QFuture<std::optional<QString>> saveFile(const QString& title, const QString& suggestedName,
                                             const QList<cutloom::FileTypeFilter>& filters,
                                             const QString& initialFolder) override;
    QFuture<std::optional<QString>> chooseFolder(const QString& title, const QString& initialFolder) override;

private:
    QPointer<QWidget> window_;
};

class QtPlayerLibraries : public cutloom::PlayerLibrariesPlugin {
public:
    QFuture<void> ensureInitialized() override;
    bool isAvailable() const override { return available_; }

private:
    // The outcome of the latest ensureInitialized call, so it stays false until that has run.
    bool available_ = false;
};

class QtVideoOutput : public cutloom::VideoOutputPlugin {
public:
    QWidget* createSurface(QWidget* parent) override;
    bool supportsOpenGl() const override;
};

class QtScreenMetrics : public cutloom::ScreenMetricsPlugin {
public:
    QFuture<QList<cutloom::ScreenInfo>> screens() override;
};

class QtUrlLauncher : public cutloom::UrlLauncherPlugin {
public:
    QFuture<bool> launch(const QUrl& url) override;
};
