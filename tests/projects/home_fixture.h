#pragma once
// What the projects home suites share: a container over a real database in a temporary folder with
// no project, the work folder <dir>/work in the settings, the real media import over the FFmpeg and
// ffprobe on PATH (in place, no transcription), a navigator that records where the application was
// sent, the home page in a dark window with a localisation scope and a notice host, and helpers
// that answer the dialogs the home opens.

#include "app/core/app_paths.h"
#include "app/core/core_providers.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/projects/projects_home_page.h"
#include "app/tools/job_queue.h"
#include "app/tools/tool_providers.h"
#include "app/ui/app_navigator.h"
#include "app/ui/dialogs.h"
#include "app/ui/theme.h"
#include "app/captions/whisper_model_store.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/projects/project_screen_container.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace cutloom::test {

class HomeNavigator : public AppNavigator {
public:
    QStringList locations;
    void showNotice(const QString&, bool) override {}
    void go(const QString& location) override { locations.append(location); }
    QString location() const override { return locations.isEmpty() ? QString() : locations.last(); }
};

// The dialog now open whose class name ends in `className` (any dialog without one).
inline QDialog* visibleDialog(const char* objectName = nullptr) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        if (!d || !d->isVisible()) continue;
        if (objectName && d->objectName() != QLatin1String(objectName)) continue;
        return d;
    }
    return nullptr;
}

// Types `text` into the open text prompt and confirms it; false when no prompt opened.
inline bool answerPrompt(const QString& text) {
    if (!waitUntil([] { return visibleDialog() && visibleDialog()->findChild<QLineEdit*>("promptField"); }, 5000)) {
        return false;
    }
    QDialog* dialog = visibleDialog();
    dialog->findChild<QLineEdit*>("promptField")->setText(text);
    dialog->findChild<QPushButton*>("confirmButton")->click();
    return true;
}

// Presses `button` (by object name) in the open dialog; false when there is none.
inline bool pressInDialog(const char* button, const char* dialogName = nullptr) {
    if (!waitUntil([dialogName] { return visibleDialog(dialogName) != nullptr; }, 5000)) return false;
    auto* b = visibleDialog(dialogName)->findChild<QPushButton*>(button);
    if (!b) return false;
    b->click();
    return true;
}

struct HomeRig {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<HomeNavigator> navigator = std::make_shared<HomeNavigator>();
    std::unique_ptr<QWidget> root;
    QString work;

    void makeContainer() {
        work = dir->mkdir("work");
        QHash<QString, QString> settings{{"copy_imports", "false"}, {"auto_transcribe", "false"}, {"work_dir", work}};
        container = makeProjectScreenContainer(*dir, dir->filePath("default"), settings,
                                               std::static_pointer_cast<AppNavigator>(navigator), database);
    }

    // A projects row written straight into the database.
    Project insert(const QString& id, const QString& name, const QString& rootPath, const QDateTime& created,
                   const QDateTime& updated) const {
        const Project p{.id = id, .name = name, .rootPath = rootPath, .storageTarget = "local",
                        .createdAt = created, .updatedAt = updated};
        AppDatabase* db = database.get();
        await(db->run([db, p](Connection& c) { c.insert(db->projects, p); }));
        return p;
    }

    QList<Project> projects() const {
        AppDatabase* db = database.get();
        return await(db->run([db](Connection& c) { return c.selectRows(db->projects); }));
    }
    QList<MediaAsset> assetsOf(const QString& projectId) const {
        return await(container->read(projectRepositoryProvider)->assetsOf(projectId));
    }

    // A tiny clip made by ffmpeg in <dir>/input, under exactly `fileName` (extension case kept).
    QString clip(const QString& fileName) const {
        const QFileInfo info(fileName);
        ClipSpec shape;
        shape.container = info.suffix().toLower();
        QString error;
        const QString folder = dir->mkdir("input");
        const QString made = makeClip(folder, info.completeBaseName() + "_made", shape, &error);
        if (made.isEmpty()) qFatal("clip: %s", qPrintable(error));
        const QString path = QDir(folder).filePath(fileName);
        QFile::remove(path);
        if (!QFile::rename(made, path)) qFatal("cannot name %s", qPrintable(path));
        return path;
    }

    ProjectsHomePage* page = nullptr;

    // The home in a dark window (language `locale`), shown; null when the window never showed.
    ProjectsHomePage* show(const QString& locale = QStringLiteral("en"), QSize size = QSize(1100, 800)) {
        QVBoxLayout* layout = makeScreenRoot(root, locale);
        page = new ProjectsHomePage(*container);
        layout->addWidget(page);
        new SnackHost(root.get());
        root->resize(size);
        theme::applyDarkTheme(root.get());
        root->show();
        return QTest::qWaitForWindowExposed(root.get()) ? page : nullptr;
    }

    QLabel* notice() const { return root ? root->findChild<QLabel*>(QStringLiteral("snack")) : nullptr; }

    bool waitForJobs(int timeoutMs = 30000) const {
        int quiet = 0;
        auto queue = container->read(jobQueueProvider);
        return waitUntil(
            [&] {
                const auto all = queue->snapshots();
                quiet = std::any_of(all.begin(), all.end(), isJobActive) ? 0 : quiet + 1;
                return quiet >= 5;
            },
            timeoutMs);
    }

    void tearDown() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        }
        if (container) waitForJobs(10000);
        root.reset();
        page = nullptr;
        if (container) {
            container->read(jobQueueProvider)->dispose();
            container->dispose();
        }
        for (int i = 0; database && i < 3; ++i) QCoreApplication::processEvents();
        container.reset();
        database.reset();
        dir.reset();
    }
};

}  // namespace cutloom::test
