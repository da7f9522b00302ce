// File failures made by the real file system (a name too long, a folder that is not there, a file
// where a folder should be, a full disk's error number) read in the catalogue's language: the
// reason in that language, the folder the user knows named whole, the exact path and the system's
// own text kept in the detail; placed in a project or output folder, they name that folder.

#include "app/core/app_paths.h"
#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/l10n/file_failure_text.h"
#include "app/l10n/localizations.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <functional>

using namespace cutloom;
using namespace cutloom::test;

namespace {
std::optional<FileFailure> failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileFailure& failure) {
        return failure;
    }
    return std::nullopt;
}
}  // namespace

class TestFileFailureText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void realFailuresReadInTheLanguage_data();
    void realFailuresReadInTheLanguage();
    void placedFailureNamesTheFolderTheUserKnows();
};

void TestFileFailureText::realFailuresReadInTheLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("kind");
    for (const char* language : {"en", "ar", "fr"}) {
        for (const char* kind : {"name too long", "folder not there", "file in the way"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(language, kind))) << language << kind;
        }
    }
}

void TestFileFailureText::realFailuresReadInTheLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, kind);
    TempDir dir;
    const auto l10n = lookupAppLocalizations(language);
    std::optional<FileFailure> failure;
    QString folder;
    QString reason;
    int error = 0;
    if (kind == "name too long") {
        folder = dir.filePath(QString(300, QLatin1Char('a')));
        failure = failureOf([&] { makeFolderPath(folder); });
        reason = l10n->fileReasonNameTooLong();
        error = ENAMETOOLONG;
    } else if (kind == "folder not there") {
        folder = dir.filePath("gone");
        failure = failureOf([&] { reserveCopyTarget(QDir(folder).filePath("clip.mp4")); });
        reason = l10n->fileReasonNotFound();
        error = ENOENT;
    } else {
        folder = dir.writeFile("taken", "a file") + "/sub";
        failure = failureOf([&] { makeFolderPath(folder); });
        reason = l10n->fileReasonNotFound();
        error = ENOTDIR;
    }
    QVERIFY(failure);
    QCOMPARE(failure->errorNumber(), error);
    QCOMPARE(fileFailureText(*failure, *l10n), l10n->fileWriteFailedFolder(displayPath(folder), reason));
    QVERIFY2(failure->detail() && failure->detail()->endsWith(QString::fromLocal8Bit(std::strerror(error))),
             qPrintable(failure->detail().value_or(QString())));
}

void TestFileFailureText::placedFailureNamesTheFolderTheUserKnows() {
    TempDir dir;
    const QString project = dir.mkdir("project");
    const QString runs = QDir(project).filePath("cache/render_runs/1");
    const FileFailure failure(FileFailure::Action::createFolder, runs, ENOSPC);
    const auto ar = lookupAppLocalizations(QStringLiteral("ar"));
    const FileFailure inProject = failure.placedIn(project, FileFailure::Place::project);
    QCOMPARE(fileFailureText(inProject, *ar), ar->fileWriteFailedProject(displayPath(project), ar->fileReasonDiskFull()));
    QCOMPARE(fileFailureText(failure.placedIn(project, FileFailure::Place::output), *ar),
             ar->fileWriteFailedOutput(displayPath(project), ar->fileReasonDiskFull()));
    // A folder the path is not in does not change it.
    const FileFailure elsewhere = failure.placedIn(dir.mkdir("other"), FileFailure::Place::output);
    QCOMPARE(elsewhere.place(), FileFailure::Place::folder);
    QCOMPARE(elsewhere.folder(), runs);
    // The message is made in the services' language, and again when placed.
    QCOMPARE(inProject.message(), fileFailureText(inProject, *defaultLocalizations()));
    QVERIFY(inProject.message() != failure.message());
    QCOMPARE(inProject.detail(), failure.detail());
    QVERIFY(inProject.detail()->startsWith(QDir::toNativeSeparators(runs) + ": "));
}

CUTLOOM_TEST_MAIN(TestFileFailureText)
#include "tst_file_failure_text.moc"
