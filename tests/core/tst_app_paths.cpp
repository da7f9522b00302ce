// Folders and free file names: the default work folder, project sub-folders, uniqueFilePath, which
// must never hand the same name to two callers, reserveCopyTarget, which reserves only the ".part"
// of a name, and the cutting of names to what the file system takes.

#include "app/captions/font_library.h"
#include "app/captions/whisper_model_store.h"
#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/file_name.h"
#include "app/editor/panels/noise_model_import.h"
#include "app/render/render_files.h"
#include "app/render/render_providers.h"
#include "app/tools/sticker_library.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QtConcurrent>
#include <sys/stat.h>

using namespace cutloom;
using namespace cutloom::test;

// Checks where the program puts its folders and how it picks file names that are free, fit the
// file system and stay with one caller. Most tests are tables: a row lists what already lies in a
// fresh temporary folder, the name asked for and the name expected, and the test body makes those
// files before it calls the function. The reservation functions claim a name by leaving an empty
// file on disk, which is why later calls in the same test see the earlier ones. The last test runs
// one maker of folders per row and then walks the support folder to compare permissions. Each test
// that touches files has its own temporary folder, so no test depends on another.
class TestAppPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void resolveUsesApplicationSupport();
    void defaultWorkFolder_data();
    void defaultWorkFolder();
    void projectFoldersCreateRoot();
    void uniqueFilePath_data();
    void uniqueFilePath();
    void uniqueFilePathNeverSharesAName();
    void uniqueFilePathInMissingFolderFails();
    void reserveCopyTarget_data();
    void reserveCopyTarget();
    void limitFileNameBytes_data();
    void limitFileNameBytes();
    void longNamesFitTheFileSystem_data();
    void longNamesFitTheFileSystem();
    void supportFoldersAreTheUsersOwn_data();
    void supportFoldersAreTheUsersOwn();
};

void TestAppPaths::resolveUsesApplicationSupport() {
    // The environment is empty, so no variable of the machine can steer the result. Only the end
    // of the path is compared, since what comes before it differs from user to user.
    const AppPaths paths = AppPaths::resolve(QProcessEnvironment());
    QVERIFY2(paths.supportDir.endsWith(QStringLiteral("/Velmora Digital/Clipvane")), qPrintable(paths.supportDir));
    QCOMPARE(paths.databaseFile(), paths.supportDir + QStringLiteral("/cutloom.sqlite"));
    QCOMPARE(paths.logsDir(), paths.supportDir + QStringLiteral("/logs"));
    QCOMPARE(paths.fontsDir(), paths.supportDir + QStringLiteral("/fonts"));
    QCOMPARE(paths.stickersDir(), paths.supportDir + QStringLiteral("/stickers"));
}

void TestAppPaths::defaultWorkFolder_data() {
    QTest::addColumn<QString>("userProfile");  // "-": not set
    QTest::addColumn<QString>("expectedSuffix");
    QTest::newRow("USERPROFILE set") << "/home/ana" << "/home/ana/Videos/Clipvane";
    QTest::newRow("USERPROFILE missing") << "-" << "/Clipvane";
}

void TestAppPaths::defaultWorkFolder() {
    QFETCH(QString, userProfile);
    QFETCH(QString, expectedSuffix);
    QProcessEnvironment env;
    if (userProfile != QLatin1String("-")) {
        env.insert(QStringLiteral("USERPROFILE"), userProfile);
    }
    // The namespace is needed here and in the tests below: inside a member function the plain name
    // would find the test method of the same name.
    const QString folder = cutloom::defaultWorkFolder(env);
    // The expected column is read in two ways: with the variable set it holds the whole path,
    // without it only the part that follows the system's movies folder.
    if (userProfile != QLatin1String("-")) {
        QCOMPARE(folder, expectedSuffix);
    } else {
        QCOMPARE(folder, QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + expectedSuffix);
    }
}

void TestAppPaths::projectFoldersCreateRoot() {
    TempDir dir;
    const ProjectFolders folders = ProjectFolders::create(dir.filePath(QStringLiteral("new/project")));
    QCOMPARE(folders.renders(), dir.filePath(QStringLiteral("new/project/renders")));
    // create() only works out the paths. Nothing may appear on disk before createAll(), which here
    // also has to make the missing parent "new".
    QVERIFY(!QFileInfo::exists(folders.root));
    folders.createAll();
    for (const QString& f : {folders.source(), folders.cache(), folders.transcript(), folders.renders()}) {
        QVERIFY2(QFileInfo(f).isDir(), qPrintable(f));
    }
    folders.createAll();  // existing folders are fine
}

void TestAppPaths::uniqueFilePath_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList{} << "clip.mp4" << "clip.mp4";
    // Numbers start at 2 and go up to the first free one: "clip.mp4" and "clip (2).mp4" are taken,
    // so the result is "clip (3).mp4".
    QTest::newRow("taken twice") << QStringList{"clip.mp4", "clip (2).mp4"} << "clip.mp4" << "clip (3).mp4";
    QTest::newRow("no extension") << QStringList{"notes"} << "notes" << "notes (2)";
    // Only the last dot starts the extension, so the number goes between "a.b" and ".mp4".
    QTest::newRow("two dots") << QStringList{"a.b.mp4"} << "a.b.mp4" << "a.b (2).mp4";
    // A leading dot does not start an extension; otherwise the number would land in front of
    // ".hidden".
    QTest::newRow("dot file") << QStringList{".hidden"} << ".hidden" << ".hidden (2)";
    QTest::newRow("folder of that name") << QStringList{"dir/"} << "dir" << "dir (2)";
}

void TestAppPaths::uniqueFilePath() {
    QFETCH(QStringList, existing);
    QFETCH(QString, asked);
    QFETCH(QString, expected);
    TempDir dir;
    for (const QString& name : existing) {
        // A slash at the end of a row's entry marks a folder to make instead of a file.
        if (name.endsWith(QLatin1Char('/'))) {
            dir.mkdir(name.chopped(1));
        } else {
            dir.writeFile(name, "x");
        }
    }
    const QString result = cutloom::uniqueFilePath(dir.filePath(asked));
    QCOMPARE(result, dir.filePath(expected));
    // The returned name is already on disk as an empty file. That file is what keeps the next
    // caller away from the name.
    QVERIFY(QFileInfo(result).isFile());  // reserved
    QCOMPARE(QFileInfo(result).size(), 0);
    // Files that were there are untouched.
    for (const QString& name : existing) {
        if (!name.endsWith(QLatin1Char('/'))) {
            QCOMPARE(dir.readFile(name), QByteArray("x"));
        }
    }
}

void TestAppPaths::uniqueFilePathNeverSharesAName() {
    TempDir dir;
    const QString wanted = dir.filePath(QStringLiteral("render.mp4"));
    QList<int> indexes;
    // The numbers themselves are not used; they only make the parallel map below call the function
    // 40 times with the same wanted path. Looking for a free name and creating it in two separate
    // steps could hand one name to two threads.
    for (int i = 0; i < 40; ++i) {
        indexes.append(i);
    }
    const QStringList names = QtConcurrent::blockingMapped<QStringList>(indexes, [&wanted](int) {
        return cutloom::uniqueFilePath(wanted);
    });
    // A set drops duplicates, so it holds 40 entries only if all 40 names differ.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), 40);
}

void TestAppPaths::uniqueFilePathInMissingFolderFails() {
    TempDir dir;
    // The folder "missing" does not exist, and the function has to report that as an AppFailure
    // rather than return a path that was never reserved.
    QVERIFY_THROWS_EXCEPTION(AppFailure, cutloom::uniqueFilePath(dir.filePath(QStringLiteral("missing/a.mp4"))));
}

void TestAppPaths::reserveCopyTarget_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList{} << "clip.mp4" << "clip.mp4";
    QTest::newRow("name taken") << QStringList{"clip.mp4"} << "clip.mp4" << "clip (2).mp4";
    // A copy of that name is under way (or was killed): its name is taken as well.
    QTest::newRow("part taken") << QStringList{"clip.mp4.part"} << "clip.mp4" << "clip (2).mp4";
    // Either file blocks a name: "clip.mp4" is there itself, "clip (2).mp4" only through its part,
    // so 3 is the first number free of both.
    QTest::newRow("both kinds taken") << QStringList{"clip.mp4", "clip (2).mp4.part"} << "clip.mp4" << "clip (3).mp4";
}

void TestAppPaths::reserveCopyTarget() {
    QFETCH(QStringList, existing);
    QFETCH(QString, asked);
    QFETCH(QString, expected);
    TempDir dir;
    for (const QString& name : existing) dir.writeFile(name, "x");
    const QString result = cutloom::reserveCopyTarget(dir.filePath(asked));
    QCOMPARE(result, dir.filePath(expected));
    // Only the part is there; the name itself appears with the finished copy.
    QVERIFY(!QFileInfo::exists(result));
    // The empty part holds the reservation while the copy is being written.
    QVERIFY(QFileInfo(result + ".part").isFile());
    QCOMPARE(QFileInfo(result + ".part").size(), 0);
    for (const QString& name : existing) QCOMPARE(dir.readFile(name), QByteArray("x"));
    // A second reservation of the same name gets another one.
    const QString second = cutloom::reserveCopyTarget(dir.filePath(asked));
    // The first call left its part behind, so its name counts as taken although no file of that
    // very name exists.
    QVERIFY(second != result);
}

void TestAppPaths::limitFileNameBytes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fits") << "Demo" << 10 << "Demo";
    QTest::newRow("ascii cut") << "abcdefghij" << 4 << "abcd";
    // Three bytes would give "ab " with a blank at the end; the blank is dropped too, so the
    // result has two bytes, less than the limit allows.
    QTest::newRow("blank at the cut goes") << "ab cd" << 3 << "ab";
    QTest::newRow("point at the cut goes") << "ab.cd" << 3 << "ab";
    // "é" is two bytes: three of them take six, a seventh byte cannot hold half of the fourth.
    QTest::newRow("two-byte letters") << QString::fromUtf8("éééé") << 7 << QString::fromUtf8("ééé");
    // A letter with a combining accent stays whole: e + U+0301 is three bytes.
    QTest::newRow("combining accent") << QString::fromUtf8("aé") << 3 << "a";
    // An emoji of four bytes is never split into a broken character.
    QTest::newRow("emoji") << QString::fromUtf8("x😀") << 4 << "x";
}

void TestAppPaths::limitFileNameBytes() {
    QFETCH(QString, name);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    const QString cut = cutloom::limitFileNameBytes(name, limit);
    QCOMPARE(cut, expected);
    // The limit counts bytes, not characters, and the result may stay below it when a whole
    // character no longer fits.
    QVERIFY(fileNameBytes(cut) <= limit);
}

void TestAppPaths::longNamesFitTheFileSystem_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("300 letters") << QString(300, QLatin1Char('a'));
    // Only 200 characters, but 400 bytes in UTF-8, so a cut that counted characters would leave
    // the name too long.
    QTest::newRow("200 two-byte letters") << QString(200, QChar(0x00E9));
}

// Names far over the file system's limit: the reserved names are cut to fit and really made, a
// second one gets its number within the limit too.
void TestAppPaths::longNamesFitTheFileSystem() {
    QFETCH(QString, name);
    TempDir dir;
    const int limit = fileNameByteLimit(dir.path());
    QVERIFY(limit >= 14);
    // The name has to be too long even without its extension, or the calls below would have
    // nothing to cut.
    QVERIFY(fileNameBytes(name) > limit);
    const QString first = cutloom::uniqueFilePath(dir.filePath(name + ".mp4"));
    QVERIFY(QFileInfo(first).isFile());
    QVERIFY(first.endsWith(".mp4"));
    QVERIFY(fileNameBytes(QFileInfo(first).fileName()) <= limit);
    // The number takes room as well. With a limit of 255 bytes, ".mp4" leaves 251 for the name and
    // " (2).mp4" leaves 247, so the name has to be cut further instead of losing its number or
    // extension.
    const QString second = cutloom::uniqueFilePath(dir.filePath(name + ".mp4"));
    QVERIFY(second.endsWith(" (2).mp4"));
    QVERIFY(QFileInfo(second).isFile());
    const QString copy = cutloom::reserveCopyTarget(dir.filePath(name + ".mov"));
    QVERIFY(QFileInfo(copy + ".part").isFile());
    // The part's name is the longer one and has to fit too: under a limit of 255 bytes,
    // ".mov.part" takes 9 and leaves 246 for the rest.
    QVERIFY(fileNameBytes(QFileInfo(copy).fileName() + ".part") <= limit);
}

// Whatever part of the program makes a folder inside the support folder makes it for the user
// alone, whatever the umask lets through.
void TestAppPaths::supportFoldersAreTheUsersOwn_data() {
    QTest::addColumn<QString>("maker");
    QTest::addColumn<QString>("made");  // a folder the maker must have made, under the support folder
    QTest::newRow("bundled fonts") << "fonts" << "fonts/bundled";
    QTest::newRow("stickers") << "stickers" << "stickers/twemoji";
    QTest::newRow("render job records") << "job records" << "running_render_jobs";
    QTest::newRow("render run records") << "run records" << "running_renders";
    QTest::newRow("noise model") << "noise model" << "models/rnnoise";
    // This row is handled by the final else of the test, so a row with a new maker needs a branch
    // of its own before that.
    QTest::newRow("whisper model download") << "whisper model" << "models";
}

void TestAppPaths::supportFoldersAreTheUsersOwn() {
    QFETCH(QString, maker);
    QFETCH(QString, made);
    // With this umask a plain mkdir gives 0755, open to group and others. A maker therefore passes
    // only if it asks for narrower permissions itself, whatever umask the test was started with.
    const mode_t umaskBefore = ::umask(022);
    // The umask belongs to the whole process, and a failing check returns early, so a scope guard
    // puts the old value back on every way out.
    const auto restore = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    TempDir home;
    AppPaths paths;
    paths.supportDir = home.filePath(QStringLiteral("Clipvane"));
    // The support folder is made private here by the test, and the walk at the end looks only at
    // the folders inside it.
    QVERIFY(QDir().mkdir(paths.supportDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString assets = binaryDir() + QStringLiteral("/data/assets");
    if (maker == QLatin1String("fonts")) {
        FontLibrary(paths.fontsDir(), assets).extractFonts();
    } else if (maker == QLatin1String("stickers")) {
        extractStickers(paths.stickersDir(), assets);
    } else if (maker == QLatin1String("job records")) {
        writeJobRecord(renderJobRecordsDir(paths.supportDir), QStringLiteral("job-1"), nlohmann::ordered_json::object());
    } else if (maker == QLatin1String("run records")) {
        const QString cache = home.filePath(QStringLiteral("project/cache"));
        // The project lies beside the support folder, not in it, so its ordinary permissions do
        // not enter the check.
        QVERIFY(QDir().mkpath(cache));
        const RenderRunFiles run = startRenderRun(cache, home.filePath(QStringLiteral("project/reel.mp4")),
                                                  renderRunRecordsDir(paths.supportDir));
        // The record has to be looked for before the run ends. The folder that held it must still
        // be there afterwards, because it is checked below.
        QVERIFY(QFileInfo::exists(run.recordPath));
        endRenderRun(run);
    } else if (maker == QLatin1String("noise model")) {
        const QString picked = home.writeFile(QStringLiteral("picked.rnnn"), "model");
        // Neither the models folder nor "rnnoise" exists yet, so the import has to make both, and
        // both are checked.
        auto copied = importNoiseModel(picked, QDir(paths.modelsDir()).filePath(QStringLiteral("rnnoise/speech.rnnn")));
        QVERIFY(waitForFuture(copied, 10000));
        QVERIFY(!futureError(copied));
    } else {
        FakeHttpServer server;
        QVERIFY(server.listen());
        const QByteArray model(2 * 1024 * 1024, 'm');
        // The digest is taken from the very bytes the server hands out and is sent as the etag, so
        // the two agree. Changing the model's content in only one place would break that.
        const QByteArray digest = QCryptographicHash::hash(model, QCryptographicHash::Sha256).toHex();
        server.serveFile(QStringLiteral("/models/ggml-base.bin"), model);
        server.on("HEAD", QStringLiteral("/models/ggml-base.bin"),
                  HttpResponse::text({}).withHeader("x-linked-etag", "\"" + digest + "\""));
        QNetworkAccessManager client;
        WhisperModelStore::Config config;
        config.supportModelsFolder = paths.modelsDir();
        // The config holds a bare pointer, so the client has to outlive the download; the wait
        // below sees to that when the download ends in time.
        config.client = &client;
        config.baseUrl = server.url(QStringLiteral("/models/")).toString();
        auto downloaded = WhisperModelStore(config).download(WhisperModel::base, makeCancelToken(), {});
        QVERIFY(waitForFuture(downloaded, 20000));
        QVERIFY2(!futureError(downloaded), qPrintable(describeError(futureError(downloaded))));
    }
    // Without this check a maker that made nothing would pass, since the loop below would have no
    // folder to look at.
    QVERIFY(QFileInfo(QDir(paths.supportDir).filePath(made)).isDir());
    // Hidden folders and all levels are included, so a parent made on the way, such as "models"
    // above "rnnoise", is held to the same rule.
    QDirIterator folders(paths.supportDir, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (folders.hasNext()) {
        const QString folder = folders.next();
        // Qt also reports what the current user may do, which repeats the owner's bits when that
        // user owns the folder. These bits are masked out, and the rest must be exactly read,
        // write and enter for the owner: 0700 passes, while 0755 keeps group and other bits and
        // fails.
        const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
        QVERIFY2((QFileInfo(folder).permissions() & ~userBits) ==
                     (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner),
                 qPrintable(folder));
    }
}

CUTLOOM_TEST_MAIN(TestAppPaths)
#include "tst_app_paths.moc"
