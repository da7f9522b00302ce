// The files of a project: creating its folder, deleting it (and refusing folders that are not its
// own), clearing its cache, and deleting an asset's files.

#include "app/core/file_name.h"
#include "app/data/project_repository.h"
#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "tests/data/db_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Gives fixed times. The repository's clock is set to 1700000000 while rows inserted by hand carry
// 1600000000, so a time shows which of the two wrote it.
QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }

// Makes a file impossible to delete: a read-only folder for a normal user, the immutable flag for
// root (who ignores folder permissions). Undone by `allowDeleting`.
bool setImmutable(const QString& path, bool on) {
    // The flags are read and set through an open descriptor, and read access is enough for both
    // calls. The path goes through `encodeName` because `open` takes the file system's own
    // encoding.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // Just the immutable bit changes. The flags read above are written back with it, since the
        // second call replaces the whole set.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // This fails where the file system has no such flag or the process may not set it. The
        // caller gets false and can skip its test.
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// For a normal user, deleting a file needs write permission on its folder and not on the file. The
// folder loses that permission as a whole, so its other files become undeletable too. Tests that
// need some files to go keep the stuck one in a folder of its own.
bool forbidDeleting(const QString& file) {
    if (::geteuid() == 0) return setImmutable(file, true);
    return QFile::setPermissions(QFileInfo(file).path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
}

// Call this before the first check that can end the test. A failed check returns at once, and the
// temporary folder could then not be removed.
void allowDeleting(const QString& file) {
    if (::geteuid() == 0) {
        setImmutable(file, false);
    } else {
        QFile::setPermissions(QFileInfo(file).path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

// Lists files at any depth as paths relative to `folder`, including hidden ones and, through
// `QDir::System`, links whose target is missing. Folders are not listed, so an empty one leaves no
// trace here. The result is sorted because the iterator promises no order.
QStringList filesBelow(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) out.append(QDir(folder).relativeFilePath(it.next()));
    out.sort();
    return out;
}

// `QFileInfo::exists` follows links and says false for one whose target is gone. The second test
// makes such a link count as present.
bool exists(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

}  // namespace

// Qt Test calls `init` and `cleanup` around each data row, so a row starts with an empty database
// and fresh folders and cannot see what the one before it left.
class TestProjectFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void createProject_data();
    void createProject();
    void createProjectInUnusableWorkFolder();
    void createProjectWithTooLongName_data();
    void createProjectWithTooLongName();
    void deleteProject_data();
    void deleteProject();
    void deleteProjectRefuses_data();
    void deleteProjectRefuses();
    void clearCacheDeletesEveryCacheFile();
    void clearCacheWithoutCacheFolder_data();
    void clearCacheWithoutCacheFolder();
    void clearCacheOfMissingProject();
    void clearCacheThatStopsHalfWay();
    void deleteAsset_data();
    void deleteAsset();
    void deleteAssetKeepsFilesOfOtherAssets();
    void deleteAssetThatStopsHalfWay();

private:
    // {tmp}, {work}, {root} (the project "p"), {out} (a folder beside the work folder), {home}, {db}
    // (the database's folder).
    QString expand(QString pattern) const;
    void addProject(const QString& id, const QString& root);
    void addAsset(const MediaAsset& asset);
    // Runs the query on a connection of its own, past the repository. The answer is text, so
    // numbers are compared as strings such as "0" and a null shows up as "NULL". It serves for
    // single values as well as for counts.
    QString count(const QString& sql) { return RawDb(db_->path()).value(sql); }

    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<TempDir> dbDir_;
    std::unique_ptr<AppDatabase> db_;
    // Holds a plain pointer to the database in `db_`, so it is declared after it and reset before
    // it.
    std::unique_ptr<ProjectRepository> repo_;
    // The path of the work folder, which `init` does not create. A test makes it where needed, or
    // leaves that to `createProject`.
    QString work_;
    QString root_;
};

void TestProjectFiles::init() {
    dir_ = std::make_unique<TempDir>();
    // The database gets a folder of its own. Inside `dir_` it would lie below {tmp}, and a refusal
    // meant for the work folder could then come from the check for the database.
    dbDir_ = std::make_unique<TempDir>();
    db_ = std::make_unique<AppDatabase>(dbDir_->filePath("cutloom.sqlite"));
    // The clock is passed in, so creation times can be compared exactly.
    repo_ = std::make_unique<ProjectRepository>(db_.get(), [] { return at(1700000000); });
    work_ = dir_->filePath("work");
    root_ = work_ + "/P";
    QVERIFY(QDir().mkpath(dir_->filePath("out")));
}

// The order matters: the repository goes before the database it points to, and the database is
// closed before the folder with its file is removed.
void TestProjectFiles::cleanup() {
    repo_.reset();
    db_.reset();
    dbDir_.reset();
    dir_.reset();
}

// Data functions run before `init`, when the temporary folders do not exist yet, so their rows
// carry placeholders that are filled in here. The result is not cleaned: "{work}/P/../" keeps its
// dots, and the repository has to deal with that spelling. Text without a placeholder comes back
// unchanged.
QString TestProjectFiles::expand(QString pattern) const {
    pattern.replace("{root}", root_);
    pattern.replace("{work}", work_);
    pattern.replace("{out}", dir_->filePath("out"));
    pattern.replace("{tmp}", dir_->path());
    pattern.replace("{home}", QDir::homePath());
    pattern.replace("{db}", dbDir_->path());
    return pattern;
}

// Writes just the row. No folder is made and `root` is not checked, which lets a test store roots
// that are empty, relative or shared with another project.
void TestProjectFiles::addProject(const QString& id, const QString& root) {
    AppDatabase* db = db_.get();
    await(db->run([db, id, root](Connection& c) {
        c.insert(db->projects, Project{.id = id, .name = "P " + id, .rootPath = root, .storageTarget = "local",
                                      .createdAt = at(1600000000), .updatedAt = at(1600000000)});
    }));
}

// Stores the row as given, and the files it names need not exist. The project should be added
// first.
void TestProjectFiles::addAsset(const MediaAsset& asset) {
    AppDatabase* db = db_.get();
    await(db->run([db, asset](Connection& c) { c.insert(db->mediaAssets, asset); }));
}

// ---- creating ------------------------------------------------------------------------------------

void TestProjectFiles::createProject_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taken");    // names already used in the work folder (as plain files)
    QTest::addColumn<QString>("rowName");
    QTest::addColumn<QStringList>("folders");  // the folders of three creations in a row
    QTest::newRow("Demo three times") << "Demo" << QStringList{} << "Demo"
                                      << QStringList{"Demo", "Demo (2)", "Demo (3)"};
    // Trimming leaves nothing of this name, so both the row and the folder fall back to
    // "Untitled".
    QTest::newRow("blank name") << "   " << QStringList{} << "Untitled"
                                << QStringList{"Untitled", "Untitled (2)", "Untitled (3)"};
    // The row keeps the trimmed name with its special characters. The folder drops the slash, the
    // colon and the question mark but keeps the inner space, which turns "a/b: c?" into "ab c".
    QTest::newRow("name trimmed, folder cleaned") << "  a/b: c?  " << QStringList{} << "a/b: c?"
                                                  << QStringList{"ab c", "ab c (2)", "ab c (3)"};
    // The number is the next free one, not a count of projects. "Demo" and "Demo (3)" are taken by
    // files, so the three creations get 2, 4 and 5.
    QTest::newRow("a file takes the name") << "Demo" << QStringList{"Demo", "Demo (3)"} << "Demo"
                                           << QStringList{"Demo (2)", "Demo (4)", "Demo (5)"};
}

void TestProjectFiles::createProject() {
    QFETCH(QString, name);
    QFETCH(QStringList, taken);
    QFETCH(QString, rowName);
    QFETCH(QStringList, folders);
    for (const QString& file : taken) QVERIFY(!dir_->writeFile("work/" + file, "x").isEmpty());

    QSet<QString> ids;
    for (const QString& folder : folders) {
        // The same name is used each time, so that the row name repeats while the folder and the
        // id must differ.
        const Project project = await(repo_->createProject(name, work_));
        QCOMPARE(project.name, rowName);
        QCOMPARE(project.rootPath, work_ + "/" + folder);
        QCOMPARE(project.storageTarget, QStringLiteral("local"));
        QCOMPARE(project.createdAt, at(1700000000));
        QCOMPARE(project.updatedAt, at(1700000000));
        QCOMPARE(project.id.size(), 36);
        ids.insert(project.id);
        for (const char* sub : {"source", "cache", "transcript", "renders"}) {
            QVERIFY2(QFileInfo(project.rootPath + "/" + sub).isDir(), sub);
        }
        // The returned project must equal the stored row in full, not just in the fields checked
        // above.
        QCOMPARE(await(repo_->projectById(project.id)), std::optional(project));
    }
    QCOMPARE(ids.size(), folders.size());
    // The files that held the names must still be plain files, neither replaced nor turned into
    // folders.
    for (const QString& file : taken) QVERIFY(QFileInfo(work_ + "/" + file).isFile());
}

void TestProjectFiles::createProjectInUnusableWorkFolder() {
    // A plain file cannot hold project folders, so creation has to fail, and the message must name
    // the path the user chose.
    const QString file = dir_->writeFile("plain-file", "x");
    const auto failure = failureOf<AppFailure>(repo_->createProject("Demo", file));
    QVERIFY(failure);
    QVERIFY2(failure->message().contains(QDir::toNativeSeparators(file)), qPrintable(failure->message()));
    QVERIFY(failureOf<AppFailure>(repo_->createProject("Demo", "")));
    // Neither failed attempt, the file nor the empty path, may leave a row behind.
    QCOMPARE(count("SELECT COUNT(*) FROM projects"), QStringLiteral("0"));
}

void TestProjectFiles::createProjectWithTooLongName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letter");  // what the folder's name is made of
    QTest::newRow("300 letters") << QString(300, QLatin1Char('a')) << "a";
    // 200 letters look short enough where a name may have 255 bytes, but this letter takes two
    // bytes in UTF-8, which makes 400. Counting characters would let the name through.
    QTest::newRow("200 two-byte letters") << QString(200, QChar(0x00E9)) << QString(QChar(0x00E9));
}

// A name longer than one folder name may be: the folders are cut (after whole letters) to what the
// file system takes, the numbered ones as well; the row keeps the whole name.
void TestProjectFiles::createProjectWithTooLongName() {
    QFETCH(QString, name);
    QFETCH(QString, letter);
    // The folder must exist before its limit is asked for, because the limit belongs to the file
    // system it lies on.
    QVERIFY(QDir().mkpath(work_));
    const int limit = fileNameByteLimit(work_);
    const int perLetter = fileNameBytes(letter);
    // Whole-number division cuts after a complete letter. With a limit of 255 bytes and two bytes
    // per letter this gives 127 letters, or 254 bytes.
    const QString first = QString(letter).repeated(limit / perLetter);
    // The suffix " (2)" takes four bytes, which must come off before the cut. With 255 bytes and
    // two per letter, 251 / 2 gives 125 letters, and the name has 250 + 4 = 254 bytes.
    const QString numbered = QString(letter).repeated((limit - 4) / perLetter) + " (2)";
    QStringList made;
    for (int i = 0; i < 2; ++i) {
        const Project project = await(repo_->createProject(name, work_));
        QCOMPARE(project.name, name);
        made << QFileInfo(project.rootPath).fileName();
        QVERIFY(QFileInfo(project.rootPath + "/source").isDir());
    }
    QCOMPARE(made, (QStringList{first, numbered}));
}

// ---- deleting ------------------------------------------------------------------------------------

void TestProjectFiles::deleteProject_data() {
    QTest::addColumn<bool>("deleteFiles");
    QTest::newRow("with its files") << true;
    QTest::newRow("keeping its files") << false;
}

void TestProjectFiles::deleteProject() {
    QFETCH(bool, deleteFiles);
    const Project project = await(repo_->createProject("Demo", work_));
    // The neighbour's path begins with the same text as the deleted one. Matching paths by their
    // beginning alone would take its files too.
    const Project neighbour = await(repo_->createProject("Demo", work_));  // "Demo (2)", beside it
    dir_->writeFile("work/Demo/source/clip.mp4", "video");
    dir_->writeFile("work/Demo/cache/strips/1.jpg", "jpg");
    dir_->writeFile("work/Demo (2)/source/clip.mp4", "video");
    addAsset(MediaAsset{.id = "a", .projectId = project.id, .sourceType = "local", .sourceRef = "/x", .title = "clip",
                        .localPath = project.rootPath + "/source/clip.mp4", .createdAt = at(1600000000)});

    await(repo_->deleteProject(project.id, deleteFiles));
    QCOMPARE(await(repo_->projectById(project.id)), std::nullopt);
    // The asset rows go with the project in both cases, even when the files are kept.
    QCOMPARE(count("SELECT COUNT(*) FROM media_assets"), QStringLiteral("0"));
    QCOMPARE(QFileInfo::exists(project.rootPath), !deleteFiles);
    QCOMPARE(filesBelow(neighbour.rootPath), QStringList{"source/clip.mp4"});
    QVERIFY(await(repo_->projectById(neighbour.id)));
    // Deleting what is already gone changes nothing and is no failure.
    await(repo_->deleteProject(project.id, true));
    // The folder around the projects must outlast the deletions.
    QVERIFY(QFileInfo(work_).isDir());
}

void TestProjectFiles::deleteProjectRefuses_data() {
    QTest::addColumn<QString>("root");        // the project's stored root
    QTest::addColumn<QString>("linkTo");      // when set, {tmp}/link is made pointing here and is the root
    QTest::addColumn<QString>("otherRoot");   // another project's root, when set
    QTest::addColumn<QString>("reason");      // a part of the message
    QTest::newRow("empty root") << "" << "" << "" << "has no folder";
    // A relative root would be read against the process's current folder, so it is refused before
    // anything is resolved.
    QTest::newRow("root that is no full path") << "work/P" << "" << "" << "not a full path";
    // Through a link: a check that let it pass would delete the link, not what it points at.
    QTest::newRow("file-system root") << "" << "/" << "" << "root of a file system";
    QTest::newRow("home folder") << "{home}" << "" << "" << "is the home folder";
    QTest::newRow("folder holding the home") << "" << "{home}/.." << "" << "holds the home folder";
    QTest::newRow("work folder of the settings") << "{work}" << "" << "" << "is the work folder";
    // This path cleans to {work}, so comparing the stored text as it stands would miss it.
    QTest::newRow("work folder, other spelling") << "{work}/P/../" << "" << "" << "is the work folder";
    QTest::newRow("folder holding the work folder") << "{tmp}" << "" << "" << "holds the work folder";
    QTest::newRow("another project's root") << "{out}/shared" << "" << "{out}/shared" << "another project";
    // The other project lies two levels below this root. Testing for equal roots would not find
    // it, and deleting the folder would take that project along.
    QTest::newRow("root holding another project's") << "{out}" << "" << "{out}/inner/x" << "another project";
    // The database lies outside {tmp}, so the checks for the work folder do not catch this root
    // first.
    QTest::newRow("root holding the database") << "{db}" << "" << "" << "database";
}

void TestProjectFiles::deleteProjectRefuses() {
    QFETCH(QString, root);
    QFETCH(QString, linkTo);
    QFETCH(QString, otherRoot);
    QFETCH(QString, reason);
    AppDatabase* db = db_.get();
    const QString work = work_;
    // `deleteProject` is not told the work folder. It is put into the settings table, where the
    // repository can find it.
    await(db->run([db, work](Connection& c) { c.insert(db->settings, SettingsCompanion::insert("work_dir", work)); }));
    // Besides giving the test files to watch, this makes {work}/P a real folder, so that
    // "{work}/P/../" leads somewhere.
    QVERIFY(QDir().mkpath(root_ + "/source"));
    dir_->writeFile("out/shared/keep.txt", "x");
    dir_->writeFile("out/inner/x/keep.txt", "x");
    QString stored = expand(root);
    if (!linkTo.isEmpty()) {
        const QString target = expand(linkTo);
        // The stored root is the link itself. The checks have to look at where it leads, since its
        // own path inside the temporary folder looks harmless.
        stored = dir_->filePath("link");
        QVERIFY(QFile::link(target, stored));
    }
    addProject("p", stored);
    if (!otherRoot.isEmpty()) addProject("other", expand(otherRoot));
    const QString marker = QDir::homePath() + "/marker.txt";
    // The temporary `QFile` closes at once and leaves an empty file, which shows later whether the
    // home folder was touched.
    QVERIFY(QFile(marker).open(QIODevice::WriteOnly));

    const auto failure = failureOf<ValidationFailure>(repo_->deleteProject("p", true));
    QVERIFY(failure);
    QVERIFY2(failure->message().contains(reason), qPrintable(failure->message()));
    // Nothing was deleted: the row, the files of every folder involved.
    QVERIFY(await(repo_->projectById("p")));
    QVERIFY(QFileInfo(root_ + "/source").isDir());
    QVERIFY(QFileInfo(marker).isFile());
    QVERIFY(QFileInfo(dir_->filePath("out/shared/keep.txt")).isFile());
    QVERIFY(QFileInfo(dir_->filePath("out/inner/x/keep.txt")).isFile());
    QVERIFY(QFileInfo(db_->path()).isFile());
    // The link must survive as well, not just the folder it points to.
    if (!linkTo.isEmpty()) QVERIFY(QFileInfo(stored).isSymLink());
    // Keeping the files is always allowed.
    await(repo_->deleteProject("p", false));
    QCOMPARE(await(repo_->projectById("p")), std::nullopt);
    QVERIFY(QFileInfo(marker).isFile());
}

// ---- clearing the cache ----------------------------------------------------------------------------

void TestProjectFiles::clearCacheDeletesEveryCacheFile() {
    addProject("p", root_);
    // A second project with its own cache and a full set of paths shows that clearing stays within
    // the project asked for.
    addProject("q", work_ + "/Q");
    dir_->writeFile("work/P/cache/thumb.jpg", QByteArray(10, 'a'));
    dir_->writeFile("work/P/cache/strips/a/b/strip.jpg", QByteArray(20, 'b'));
    dir_->writeFile("work/P/cache/.hidden", QByteArray(3, 'c'));
    QVERIFY(QDir().mkpath(root_ + "/cache/empty"));
    dir_->writeFile("work/P/source/clip.mp4", QByteArray(50, 'v'));
    dir_->writeFile("work/Q/cache/thumb.jpg", QByteArray(7, 'q'));
    const QString outside = dir_->writeFile("out/big.bin", QByteArray(1000, 'o'));
    // The link lies inside the cache but its target outside. Clearing must remove the link, leave
    // the target and not count its 1000 bytes.
    QVERIFY(QFile::link(outside, root_ + "/cache/link.bin"));
    for (const QString& project : {QStringLiteral("p"), QStringLiteral("q")}) {
        addAsset(MediaAsset{.id = "a-" + project, .projectId = project, .sourceType = "local", .sourceRef = "/x",
                            .title = "clip", .localPath = "/x.mp4", .thumbnailPath = "/t.jpg", .waveformPath = "/w.bin",
                            .stripPath = "/s.jpg", .proxyPath = "/p.mp4", .subtitlePath = "/c.srt",
                            .createdAt = at(1600000000)});
    }

    // 33 is 10 + 20 + 3: nested and hidden files count, and the link adds nothing.
    QCOMPARE(await(repo_->clearCache("p")), qint64(33));
    // `filesBelow` also reports hidden files and links, so this one entry proves that the cache
    // holds no file any more. The folders in it stay, as the next checks show.
    QCOMPARE(filesBelow(root_), QStringList{"source/clip.mp4"});
    QVERIFY(QFileInfo(root_ + "/cache/strips/a/b").isDir());
    QVERIFY(QFileInfo(root_ + "/cache/empty").isDir());
    QVERIFY(QFileInfo(outside).isFile());  // a link is deleted, never what it points at
    QCOMPARE(filesBelow(work_ + "/Q"), QStringList{"cache/thumb.jpg"});
    RawDb raw(db_->path());
    // The thumbnail, waveform, strip and proxy paths become null for "p". The media file and the
    // subtitle keep theirs, as they are not part of the cache, and the row of "q" is unchanged.
    QCOMPARE(raw.rows("SELECT id, local_path, thumbnail_path, waveform_path, strip_path, proxy_path, subtitle_path "
                      "FROM media_assets ORDER BY id"),
             (QList<QStringList>{{"a-p", "/x.mp4", "NULL", "NULL", "NULL", "NULL", "/c.srt"},
                                 {"a-q", "/x.mp4", "/t.jpg", "/w.bin", "/s.jpg", "/p.mp4", "/c.srt"}}));
}

void TestProjectFiles::clearCacheWithoutCacheFolder_data() {
    QTest::addColumn<QString>("root");
    QTest::newRow("no cache folder") << "{root}";
    QTest::newRow("root missing") << "{tmp}/gone";
    // Would be read against the process's folder, whose "cache" is nobody's cache.
    QTest::newRow("root that is no full path") << "";
    // Resolved against the process's folder this would mean cwd/P/cache, which the test fills with
    // a file that must survive.
    QTest::newRow("relative root") << "P";
}

void TestProjectFiles::clearCacheWithoutCacheFolder() {
    QFETCH(QString, root);
    QVERIFY(QDir().mkpath(root_ + "/source"));
    addProject("p", expand(root));
    addAsset(MediaAsset{.id = "a", .projectId = "p", .sourceType = "local", .sourceRef = "/x", .title = "clip",
                        .localPath = "/x.mp4", .thumbnailPath = "/t.jpg", .proxyPath = "/p.mp4", .createdAt = at(1600000000)});
    // The process's folder has cache folders for both relative readings of the root.
    const QStringList strangers{dir_->writeFile("cwd/cache/someone.jpg", "x"), dir_->writeFile("cwd/P/cache/someone.jpg", "x")};
    // The current folder belongs to the whole process. It is put back before the results are
    // checked, because a failing check would return and leave later tests in a folder that is
    // about to be removed.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_->filePath("cwd")));
    const qint64 freed = await(repo_->clearCache("p"));
    QDir::setCurrent(before);
    QCOMPARE(freed, qint64(0));
    for (const QString& file : strangers) QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
    // The paths are cleared although no file was deleted, so the row does not go on naming cache
    // files that are not there.
    QCOMPARE(count("SELECT COUNT(*) FROM media_assets WHERE thumbnail_path IS NULL AND proxy_path IS NULL"),
             QStringLiteral("1"));
}

void TestProjectFiles::clearCacheOfMissingProject() {
    addProject("p", root_);
    dir_->writeFile("work/P/cache/thumb.jpg", "x");
    addAsset(MediaAsset{.id = "a", .projectId = "p", .sourceType = "local", .sourceRef = "/x", .title = "clip",
                        .localPath = "/x.mp4", .thumbnailPath = "/t.jpg", .createdAt = at(1600000000)});
    // An unknown id frees nothing and is no failure. The file and the row of the existing project
    // must stay as they were.
    QCOMPARE(await(repo_->clearCache("gone")), qint64(0));
    QVERIFY(QFileInfo(root_ + "/cache/thumb.jpg").isFile());
    QCOMPARE(count("SELECT thumbnail_path FROM media_assets"), QStringLiteral("/t.jpg"));
}

void TestProjectFiles::clearCacheThatStopsHalfWay() {
    addProject("p", root_);
    const QString stuck = dir_->writeFile("work/P/cache/stuck/thumb.jpg", "x");
    addAsset(MediaAsset{.id = "a", .projectId = "p", .sourceType = "local", .sourceRef = "/x", .title = "clip",
                        .localPath = "/x.mp4", .thumbnailPath = stuck, .createdAt = at(1600000000)});
    // Returns false where neither permissions nor the flag can be set, and the test is then
    // skipped, since the failure it needs cannot be produced.
    if (!forbidDeleting(stuck)) QSKIP("this file system cannot keep a file from being deleted");
    const auto failure = failureOf<AppFailure>(repo_->clearCache("p"));
    // Undone before the first check, so that a failing one still leaves a folder that can be
    // removed.
    allowDeleting(stuck);
    QVERIFY(failure);
    QVERIFY2(failure->message().contains("thumb.jpg"), qPrintable(failure->message()));
    // The row names no file any more, whether or not the file went.
    QCOMPARE(count("SELECT thumbnail_path FROM media_assets"), QStringLiteral("NULL"));
}

// ---- deleting an asset -----------------------------------------------------------------------------

void TestProjectFiles::deleteAsset_data() {
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QStringList>("derived");  // thumbnail, waveform, strip, proxy, subtitle ("" for none)
    // Together with `kept` this also decides which files the test creates. A path named by the
    // asset but found in neither list is a missing file.
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<QStringList>("kept");
    const QStringList inside{"{root}/cache/t.jpg", "{root}/cache/w.bin", "{root}/cache/s.jpg", "{root}/cache/p.mp4",
                             "{root}/transcript/clip.srt"};
    QTest::newRow("linked: derived files go, the source stays")
        << true << "{out}/clip.mp4" << inside << inside << QStringList{"{out}/clip.mp4"};
    // Lying inside the project folder is not enough to be deleted: a linked source belongs to the
    // user wherever it is.
    QTest::newRow("linked source inside the folder stays")
        << true << "{root}/source/clip.mp4" << QStringList{"{root}/cache/t.jpg"} << QStringList{"{root}/cache/t.jpg"}
        << QStringList{"{root}/source/clip.mp4"};
    QTest::newRow("copied: the copy goes too")
        << false << "{root}/source/clip.mp4" << inside << (QStringList(inside) << "{root}/source/clip.mp4")
        << QStringList{};
    // Being a copy is not enough either: the file must also lie inside the project's folder.
    QTest::newRow("copied, named outside the folder: stays")
        << false << "{out}/clip.mp4" << QStringList{} << QStringList{} << QStringList{"{out}/clip.mp4"};
    // The empty entry stands for no waveform. {work}/s.jpg lies just one level above the root and
    // still counts as outside.
    QTest::newRow("derived file outside the folder stays")
        << false << "{root}/source/clip.mp4" << QStringList{"{out}/t.jpg", "", "{work}/s.jpg"}
        << QStringList{"{root}/source/clip.mp4"} << QStringList{"{out}/t.jpg", "{work}/s.jpg"};
    // Both paths begin with the root's text but leave it. The first climbs from source over P and
    // work to {tmp}, then into out. The second ends in {work}/P2, whose name also starts with "P",
    // so a comparison without the separator would take it for the project's folder.
    QTest::newRow("path climbing out of the folder stays")
        << false << "{root}/source/../../../out/clip.mp4" << QStringList{"{root}/cache/../../P2/t.jpg"}
        << QStringList{} << QStringList{"{out}/clip.mp4", "{work}/P2/t.jpg"};
    // The missing thumbnail comes before a waveform that exists. The second must still be deleted,
    // so a missing file may not end the work.
    QTest::newRow("missing files are no failure")
        << false << "{root}/source/gone.mp4" << QStringList{"{root}/cache/gone.jpg", "{root}/cache/s.jpg"}
        << QStringList{"{root}/cache/s.jpg"} << QStringList{};
}

void TestProjectFiles::deleteAsset() {
    QFETCH(bool, linked);
    QFETCH(QString, local);
    QFETCH(QStringList, derived);
    QFETCH(QStringList, deleted);
    QFETCH(QStringList, kept);
    addProject("p", root_);
    QVERIFY(QDir().mkpath(root_ + "/source"));
    for (const QString& pattern : deleted + kept) {
        // The path is cleaned before the file is created, since the folders a climbing path passes
        // through need not exist yet.
        const QString path = QDir::cleanPath(expand(pattern));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Pads short lists with empty strings, so that the five indexes below are valid. The lambda
    // turns an empty string into no path at all, which is stored as null.
    derived.resize(5);
    auto path = [this](const QString& pattern) { return pattern.isEmpty() ? std::nullopt : std::optional(expand(pattern)); };
    addAsset(MediaAsset{.id = "a", .projectId = "p", .sourceType = "local", .sourceRef = "/x", .title = "clip",
                        .localPath = expand(local), .linked = linked, .thumbnailPath = path(derived[0]),
                        .waveformPath = path(derived[1]), .stripPath = path(derived[2]), .proxyPath = path(derived[3]),
                        .subtitlePath = path(derived[4]), .createdAt = at(1600000000)});

    await(repo_->deleteAsset("a"));
    QCOMPARE(await(repo_->findAsset("a")), std::nullopt);
    // Uses the helper and not `QFileInfo::exists` alone, so that a leftover link with a missing
    // target would be noticed.
    for (const QString& pattern : deleted) QVERIFY2(!exists(expand(pattern)), qPrintable(pattern));
    for (const QString& pattern : kept) QVERIFY2(QFileInfo(QDir::cleanPath(expand(pattern))).isFile(), qPrintable(pattern));
    // The folder stays even when its last file was deleted.
    QVERIFY(QFileInfo(root_ + "/source").isDir());
    // An asset that is gone already is nothing to do.
    await(repo_->deleteAsset("a"));
}

void TestProjectFiles::deleteAssetKeepsFilesOfOtherAssets() {
    addProject("p", root_);
    const QString copy = dir_->writeFile("work/P/source/clip.mp4", "v");
    const QString proxy = dir_->writeFile("work/P/cache/proxy.mp4", "p");
    const QString own = dir_->writeFile("work/P/cache/t1.jpg", "t");
    const QString link = root_ + "/cache/t2.jpg";
    // The link lies in the cache but leads to {out}. Deleting an asset goes by where a path leads,
    // so both link and target stay. Clearing the cache differs, as it removes such a link.
    QVERIFY(QFile::link(dir_->writeFile("out/t2.jpg", "t"), link));
    // The same copied file imported twice, sharing a proxy; the first also names a link that leaves
    // the folder.
    addAsset(MediaAsset{.id = "a", .projectId = "p", .sourceType = "local", .sourceRef = "/x", .title = "clip",
                        .localPath = copy, .thumbnailPath = own, .stripPath = link, .proxyPath = proxy,
                        .createdAt = at(1600000000)});
    // Shares the copy and the proxy with the first asset, but not its thumbnail or its link.
    addAsset(MediaAsset{.id = "b", .projectId = "p", .sourceType = "local", .sourceRef = "/x", .title = "clip",
                        .localPath = copy, .proxyPath = proxy, .createdAt = at(1600000000)});
    await(repo_->deleteAsset("a"));
    QVERIFY(!QFileInfo::exists(own));
    // The second asset still names the copy and the proxy, so deleting the first must leave them.
    // Its own thumbnail had no other user and went.
    QVERIFY(QFileInfo(copy).isFile());
    QVERIFY(QFileInfo(proxy).isFile());
    QVERIFY(QFileInfo(dir_->filePath("out/t2.jpg")).isFile());
    // With the last asset that names them gone, the copy and the proxy are deleted too.
    await(repo_->deleteAsset("b"));
    QCOMPARE(filesBelow(root_), QStringList{"cache/t2.jpg"});  // the link: it points outside the folder
}

void TestProjectFiles::deleteAssetThatStopsHalfWay() {
    addProject("p", root_);
    const QString thumb = dir_->writeFile("work/P/cache/t.jpg", "t");
    // The stuck file has its own folder because a normal user's block covers the whole folder. In
    // cache it would also hold back the thumbnail and the proxy, and the order could not be seen.
    const QString stuck = dir_->writeFile("work/P/stuck/w.bin", "w");
    const QString proxy = dir_->writeFile("work/P/cache/p.mp4", "p");
    // The asset is linked, so its source takes no part. That leaves thumbnail, waveform and proxy,
    // with the failure in the middle.
    addAsset(MediaAsset{.id = "a", .projectId = "p", .sourceType = "local", .sourceRef = "/x", .title = "clip",
                        .localPath = "/x.mp4", .linked = true, .thumbnailPath = thumb, .waveformPath = stuck,
                        .proxyPath = proxy, .createdAt = at(1600000000)});
    if (!forbidDeleting(stuck)) QSKIP("this file system cannot keep a file from being deleted");
    const auto failure = failureOf<AppFailure>(repo_->deleteAsset("a"));
    allowDeleting(stuck);
    QVERIFY(failure);
    QVERIFY2(failure->message().contains("w.bin"), qPrintable(failure->message()));
    // The row went first; the files before the failure are gone, those after it stay.
    QCOMPARE(await(repo_->findAsset("a")), std::nullopt);
    QVERIFY(!QFileInfo::exists(thumb));
    QVERIFY(QFileInfo(stuck).isFile());
    // The proxy could have been deleted, so its presence shows that the work stops at the first
    // failure. With the row gone, a second `deleteAsset` would find nothing to do and not pick up
    // the remaining files.
    QVERIFY(QFileInfo(proxy).isFile());
}

CUTLOOM_TEST_MAIN(TestProjectFiles)
#include "tst_project_files.moc"
