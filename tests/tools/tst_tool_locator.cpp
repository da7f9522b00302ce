// ToolLocator: the lookup order of the candidates, what counts as found, and the missing-tool failure.

#include "app/core/app_failure.h"
#include "app/tools/tool_locator.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

// Checks how a ToolLocator turns its Config into an ordered list of candidate paths and picks the
// first that exists. An override comes first, then the tool's environment variable, the app's bin
// folder for yt-dlp, the folders beside the program, its library folder when installed, and PATH.
// candidates() gives the list, find() the first hit or nothing, and require() throws instead. Most
// tests pass an exists function that answers from a list, so their paths need not be real; two use
// real files and forApplication().
class TestToolLocator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void candidateOrder_data();
    void candidateOrder();
    void findFirstExisting_data();
    void findFirstExisting();
    void requireNamesBaseName();
    void overrideParsing_data();
    void overrideParsing();
    void realFilesAndFolders();
    void workingFolderIsNeverSearched();
    void installedProgramFindsItsOwnTools_data();
    void installedProgramFindsItsOwnTools();
};

namespace {
// Nothing exists by default; tests that look for a hit put in their own exists. PATH holds an
// empty entry between its two colons, which a shell reads as the working folder; the expected
// lists have no candidate for it.
ToolLocator::Config baseConfig() {
    ToolLocator::Config c;
    c.environment = {{"PATH", "/usr/local/bin::/usr/bin"}};
    c.executablePath = "/opt/cv/cutloom";
    c.appBinFolder = "/home/u/.local/share/Clipvane/bin";
    c.exists = [](const QString&) { return false; };
    return c;
}
}  // namespace

void TestToolLocator::candidateOrder_data() {
    // The tool travels as an int, which a test column takes without a metatype declaration, and is
    // cast back in the test.
    QTest::addColumn<int>("tool");
    QTest::addColumn<QString>("overrideValue");  // "-" for no entry
    QTest::addColumn<QString>("envValue");
    QTest::addColumn<QStringList>("expected");
    // The program is /opt/cv/cutloom, so bin and third_party/linux/bin are looked for under
    // /opt/cv; PATH then adds its two named folders.
    QTest::newRow("ffmpeg, nothing set")
        << int(Tool::ffmpeg) << "-" << ""
        << QStringList{"/opt/cv/bin/ffmpeg", "/opt/cv/third_party/linux/bin/ffmpeg", "/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg"};
    QTest::newRow("yt-dlp looks in the app's bin folder")
        << int(Tool::ytDlp) << "-" << ""
        << QStringList{"/home/u/.local/share/Clipvane/bin/yt-dlp", "/opt/cv/bin/yt-dlp",
                       "/opt/cv/third_party/linux/bin/yt-dlp", "/usr/local/bin/yt-dlp", "/usr/bin/yt-dlp"};
    // The override and the variable give whole paths and are listed as they are, while the later
    // candidates are a folder joined with the file name whisper-cli.
    QTest::newRow("override and environment first")
        << int(Tool::whisper) << "/x/w" << "/env/whisper"
        << QStringList{"/x/w", "/env/whisper", "/opt/cv/bin/whisper-cli", "/opt/cv/third_party/linux/bin/whisper-cli",
                       "/usr/local/bin/whisper-cli", "/usr/bin/whisper-cli"};
    QTest::newRow("empty override still listed, empty variable not")
        << int(Tool::ffprobe) << "" << ""
        << QStringList{"", "/opt/cv/bin/ffprobe", "/opt/cv/third_party/linux/bin/ffprobe", "/usr/local/bin/ffprobe",
                       "/usr/bin/ffprobe"};
}

void TestToolLocator::candidateOrder() {
    QFETCH(int, tool);
    QFETCH(QString, overrideValue);
    QFETCH(QString, envValue);
    QFETCH(QStringList, expected);
    auto c = baseConfig();
    // An empty string is itself an override under test, so "-" has to stand for no entry.
    if (overrideValue != "-") c.overrides[Tool(tool)] = overrideValue;
    c.environment.insert(toolEnvironmentVariable(Tool(tool)), envValue);
    QCOMPARE(ToolLocator(c).candidates(Tool(tool)), expected);
}

void TestToolLocator::findFirstExisting_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("found");  // "" for none
    QTest::newRow("override to a missing file is skipped") << QStringList{"/usr/bin/ffmpeg"} << "/usr/bin/ffmpeg";
    QTest::newRow("environment wins over later candidates")
        << QStringList{"/env/ffmpeg", "/opt/cv/bin/ffmpeg", "/usr/bin/ffmpeg"} << "/env/ffmpeg";
    QTest::newRow("override wins") << QStringList{"/o/ffmpeg", "/env/ffmpeg"} << "/o/ffmpeg";
    // The app's bin folder is a candidate for yt-dlp but not for ffmpeg, so a file there is not
    // found.
    QTest::newRow("app bin folder is not for ffmpeg") << QStringList{"/home/u/.local/share/Clipvane/bin/ffmpeg"} << "";
    QTest::newRow("nothing") << QStringList{} << "";
}

void TestToolLocator::findFirstExisting() {
    QFETCH(QStringList, existing);
    QFETCH(QString, found);
    auto c = baseConfig();
    // Every row has both an override and a variable; the row's list decides which of them exists.
    c.overrides[Tool::ffmpeg] = "/o/ffmpeg";
    c.environment.insert("CUTLOOM_FFMPEG", "/env/ffmpeg");
    QStringList checked;
    c.exists = [&](const QString& p) {
        checked << p;
        return existing.contains(p);
    };
    const auto result = ToolLocator(c).find(Tool::ffmpeg);
    QCOMPARE(result.value_or(QString()), found);
    // With /env/ffmpeg present, /o/ffmpeg and /env/ffmpeg are asked about and the search ends,
    // although /opt/cv/bin/ffmpeg exists as well.
    if (!found.isEmpty()) QCOMPARE(checked.last(), found);  // stops at the first hit
}

void TestToolLocator::requireNamesBaseName() {
    auto c = baseConfig();
    c.environment.remove("PATH");
    try {
        // Nothing exists in the base configuration, so this has to throw; QFAIL below ends the
        // test if it returns.
        ToolLocator(c).require(Tool::whisper);
        QFAIL("no failure");
    } catch (const BinaryNotFoundFailure& f) {
        QVERIFY(f.message().contains("whisper-cli"));
        QVERIFY(!f.message().contains(".exe"));
    }
    // Neither PATH nor Path: no search-path candidates.
    QCOMPARE(ToolLocator(c).candidates(Tool::ffmpeg).size(), 2);
    // Windows usually spells the variable this way; it is read here with PATH gone.
    c.environment.insert("Path", "/p");
    QCOMPARE(ToolLocator(c).candidates(Tool::ffmpeg).last(), QString("/p/ffmpeg"));
}

void TestToolLocator::overrideParsing_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("pairs");
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("two tools") << "ffmpeg=/a/ffmpeg\nytDlp=/b/yt dlp" << QStringList{"ffmpeg=/a/ffmpeg", "ytDlp=/b/yt dlp"};
    // The first whisper line gives way to /3. "=x" has no name, "nope" is no tool and "facetrack"
    // has no equals sign, so each is dropped without spoiling the rest.
    QTest::newRow("later wins, unknown and bad lines skipped")
        << "whisper=/1\n=x\nnope=/2\nwhisper=/3\nfacetrack" << QStringList{"whisper=/3"};
    // The leading space makes " ffmpeg" an unknown name. The segment line is split at its first
    // equals sign, so its path keeps the second one and both spaces.
    QTest::newRow("nothing trimmed, = in path") << " ffmpeg=/x\nsegment= /a=b " << QStringList{"segment= /a=b "};
    // The names are those of toolName(), matched with their case; the program's file name yt-dlp
    // is not one of them.
    QTest::newRow("exact names only") << "yt-dlp=/x\nFFmpeg=/y" << QStringList{};
}

void TestToolLocator::overrideParsing() {
    QFETCH(QString, value);
    QFETCH(QStringList, pairs);
    QStringList got;
    for (const auto& [tool, path] : parseBinaryOverrides(value)) got << toolName(tool) + "=" + path;
    QCOMPARE(got, pairs);
}

void TestToolLocator::realFilesAndFolders() {
    TempDir dir;
    const QString file = dir.writeFile("ffmpeg", "x");
    const QString folder = dir.mkdir("ffprobe");
    QVERIFY(ToolLocator::fileExists(file));
    QVERIFY(!ToolLocator::fileExists(folder));
    QVERIFY(!ToolLocator::fileExists(dir.filePath("none")));
    auto locator = ToolLocator::forApplication({{Tool::ffprobe, folder}}, dir.path());
    QVERIFY(locator.find(Tool::ffmpeg).has_value());  // Debian's, on PATH
    // The override names a folder, which does not count as a program, so the search goes on. If
    // nothing were found, value_or would give the folder back and the check would fail.
    QVERIFY(locator.find(Tool::ffprobe).value_or(folder) != folder);
}

// A program in the folder the application was started from is never run: whoever controls that
// folder (a downloaded project, a shared drive) would choose the program.
void TestToolLocator::workingFolderIsNeverSearched() {
    TempDir dir;
    // The file lies at the same relative place that is looked for beside the program, and is made
    // executable, so a search of the working folder would find it.
    const QString planted = dir.writeFile("third_party/linux/bin/ffmpeg", "#!/bin/sh\n");
    QFile::setPermissions(planted, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const ToolLocator locator = ToolLocator::forApplication({}, QString());
    // The locator had to be built while the temporary folder was current. The old folder is
    // restored before the checks, which can return early, and before TempDir goes.
    QDir::setCurrent(before);
    for (const QString& candidate : locator.candidates(Tool::ffmpeg)) {
        QVERIFY2(!candidate.startsWith(dir.path()), qPrintable(candidate));
    }
    // value_or(planted) makes "nothing found" fail too: another ffmpeg has to be found.
    QVERIFY(locator.find(Tool::ffmpeg).value_or(planted) != planted);
}

// Installed under a prefix, the program's own tools lie beside its library in <prefix>/lib/cutloom,
// looked at after the folders beside the program and before PATH; a build folder never looks there.
void TestToolLocator::installedProgramFindsItsOwnTools_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("found");  // "" for none
    QTest::newRow("installed") << QStringList{"/opt/cv/lib/cutloom/libapp.so", "/opt/cv/lib/cutloom/facetrack",
                                              "/usr/bin/facetrack"}
                               << "/opt/cv/lib/cutloom/facetrack";
    // The program's folder is /opt/cv/bin here, so the bin folder beside it is /opt/cv/bin/bin.
    QTest::newRow("beside the program still first")
        << QStringList{"/opt/cv/lib/cutloom/libapp.so", "/opt/cv/bin/bin/facetrack", "/opt/cv/lib/cutloom/facetrack"}
        << "/opt/cv/bin/bin/facetrack";
    // data/libapp.so beside the program marks a build folder. It outweighs the library under
    // lib/cutloom, so the tool there is passed over for the one on PATH.
    QTest::newRow("build folder wins") << QStringList{"/opt/cv/bin/data/libapp.so", "/opt/cv/lib/cutloom/libapp.so",
                                                      "/opt/cv/lib/cutloom/facetrack", "/usr/bin/facetrack"}
                                       << "/usr/bin/facetrack";
    // The tool alone does not make an installation: without libapp.so next to it the folder is not
    // searched.
    QTest::newRow("no library there") << QStringList{"/opt/cv/lib/cutloom/facetrack"} << "";
}

void TestToolLocator::installedProgramFindsItsOwnTools() {
    QFETCH(QStringList, existing);
    QFETCH(QString, found);
    auto c = baseConfig();
    // Replaces the base program path with one in a bin folder, which makes /opt/cv the prefix.
    c.executablePath = "/opt/cv/bin/cutloom";
    c.exists = [&](const QString& p) { return existing.contains(p); };
    QCOMPARE(ToolLocator(c).find(Tool::facetrack).value_or(QString()), found);
}

CUTLOOM_TEST_MAIN(TestToolLocator)
#include "tst_tool_locator.moc"
