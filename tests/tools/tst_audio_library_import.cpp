// Audio library import: the copy into the library folder, the real ffprobe on generated clips, the
// failures (no audio, a file ffprobe rejects, a missing file), two copies of one name in the same
// millisecond, the import loop over several paths (directly and through the provider) and the tag
// prompt driven offscreen.

#include "app/data/app_database.h"
#include "app/data/data_providers.h"
#include "app/data/query_families.h"
#include "app/l10n/localizations.h"
#include "app/core/app_failure.h"
#include "app/shell/providers.h"
#include "app/tools/audio_library_service.h"
#include "app/tools/audio_tag_prompt.h"
#include "app/tools/tool_providers.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Imports short generated clips into a library folder with a real database and the real ffprobe,
// all inside a temporary directory made anew for each case. init() sets up the database, the
// repository and the tools, and service() builds an import service on them whose clock is fixed,
// so the names of the copies, which begin with the time in milliseconds, are known beforehand. A
// case makes its sources with clip(), runs the import, and compares the returned row or the
// failure with rows() and libraryFiles(). The tag cases skip the service and drive the dialog
// against the repository.
constexpr qint64 kNowMs = 1700000000123;


// The future once it has finished (the event loop runs meanwhile), for futureError / futureFailure.
template <class T>
QFuture<T> settled(QFuture<T> future) {
    // Stops the whole program, because QVERIFY returns from a function without a value and cannot
    // be used in a helper that must return one.
    if (!waitForFuture(future, 30000)) qFatal("future did not finish");
    return future;
}

QByteArray contentOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

}  // namespace

// Holds what one case works on: init() fills the members and cleanup() releases those tied to the
// temporary directory. The helper methods read these members, so they work only between the two.
class TestAudioLibraryImport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void importCopiesProbesAndAdds_data();
    void importCopiesProbesAndAdds();
    void videoWithoutSoundFailsAndKeepsCopy();
    void failedImports_data();
    void failedImports();
    void sameNameInSameMillisecondKeepsBoth();
    void importLoopStopsAtFirstFailure();
    void importThroughProvider();
    void editTags_data();
    void editTags();

private:
    AudioLibraryService service(AudioLibraryService::Clock clock = [] { return kNowMs; }) const;
    QString clip(const QString& folder, const QString& name, const ClipSpec& wanted);
    QList<AudioLibraryRow> rows();
    QStringList libraryFiles() const;

    // Declared first so that it is destroyed last, after the database whose file lies inside it.
    std::unique_ptr<TempDir> dir_;
    std::shared_ptr<AppDatabase> db_;
    std::shared_ptr<AudioLibraryRepository> repo_;
    std::shared_ptr<FfmpegService> ffmpeg_;
    QString folder_;
};

void TestAudioLibraryImport::init() {
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_shared<AppDatabase>(dir_->filePath("app.sqlite"));
    // The repository gets a bare pointer, which does not keep the database alive; cleanup()
    // therefore drops the repository first.
    repo_ = std::make_shared<AudioLibraryRepository>(db_.get());
    ffmpeg_ = std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {})));
    folder_ = dir_->filePath("support/audio");  // not there yet: the import makes it
}

void TestAudioLibraryImport::cleanup() {
    repo_.reset();
    // The database goes before the directory, so that its file is closed when the directory is
    // removed.
    db_.reset();
    dir_.reset();
}

// Unless a case passes its own clock, every import sees kNowMs. Import services made in one case
// share the same repository and folder.
AudioLibraryService TestAudioLibraryImport::service(AudioLibraryService::Clock clock) const {
    return AudioLibraryService(repo_, ffmpeg_, folder_, std::move(clock));
}

// Makes a clip in a subfolder of the temporary directory and returns its path. The folder is a
// parameter so that two clips can have the same name. A clip that cannot be made ends the program,
// since no check after it would mean anything.
QString TestAudioLibraryImport::clip(const QString& folder, const QString& name, const ClipSpec& wanted) {
    QString error;
    const QString path = makeClip(dir_->mkdir(folder), name, wanted, &error);
    if (path.isEmpty()) qFatal("clip: %s", qPrintable(error));
    return path;
}

QList<AudioLibraryRow> TestAudioLibraryImport::rows() {
    AppDatabase* db = db_.get();
    return await(db->run([db](Connection& c) {
        // Sorted by duration, shortest first, and not by the order of import; the lists the cases
        // expect are written in that order.
        return c.selectRows(db->audioLibrary, std::nullopt, {OrderTerm::asc(db->audioLibrary.durationMs())});
    }));
}

QStringList TestAudioLibraryImport::libraryFiles() const {
    // Hidden files are included so that a leftover temporary file cannot go unnoticed. A folder
    // that does not exist gives an empty list, as when no import got as far as making it.
    QStringList names = QDir(folder_).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

void TestAudioLibraryImport::importCopiesProbesAndAdds_data() {
    QTest::addColumn<QString>("container");
    QTest::addColumn<int>("content");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<QString>("kind");
    QTest::newRow("wav tone as music") << "wav" << int(ClipContent::Audio) << qint64(700) << "music";
    // Silence is still a sound track, so this import must succeed, unlike that of a video without
    // sound.
    QTest::newRow("m4a silence as sfx") << "m4a" << int(ClipContent::Silence) << qint64(400) << "sfx";
    QTest::newRow("video with sound as voice-over") << "mp4" << int(ClipContent::VideoAndAudio) << qint64(600)
                                                    << "voiceOver";
}

void TestAudioLibraryImport::importCopiesProbesAndAdds() {
    QFETCH(QString, container);
    QFETCH(int, content);
    QFETCH(qint64, durationMs);
    QFETCH(QString, kind);
    ClipSpec wanted;
    wanted.content = ClipContent(content);
    wanted.durationMs = durationMs;
    wanted.container = container;
    // The dot inside the name checks that only the last suffix is taken off: ".v2" must stay in
    // both the title and the name of the copy.
    const QString source = clip("input", "Rain on the roof.v2", wanted);

    const AudioLibraryRow row = await(service().importFile(source, kind));

    // For the first row this is "1700000000123_Rain on the roof.v2.wav".
    const QString copyName = QString::number(kNowMs) + "_Rain on the roof.v2." + container;
    QCOMPARE(libraryFiles(), QStringList{copyName});  // no placeholder or .part left beside it
    QCOMPARE(row.path, QDir(folder_).filePath(copyName));
    QCOMPARE(contentOf(row.path), contentOf(source));
    // The import copies and must not move: the user's own file stays where it was.
    QVERIFY(QFile::exists(source));
    QCOMPARE(row.title, QString("Rain on the roof.v2"));
    QCOMPARE(row.kind, kind);
    // The duration is ffprobe's reading of the copy: the generated length, give or take a frame
    // of padding the encoder adds.
    QVERIFY2(qAbs(row.durationMs - durationMs) <= 60, qPrintable(QString::number(row.durationMs)));
    QCOMPARE(row.tags, QString(""));
    QCOMPARE(row.aiGenerated, false);
    // The row handed back must equal the stored one in all its fields, and be the only one.
    QCOMPARE(rows(), QList<AudioLibraryRow>{row});
}

void TestAudioLibraryImport::videoWithoutSoundFailsAndKeepsCopy() {
    ClipSpec wanted;
    wanted.content = ClipContent::Video;
    const QString source = clip("input", "silent film", wanted);

    // Asks for the exact failure type, so an error of another kind, such as a tool that did not
    // run, does not pass.
    const auto failure = futureFailure<ValidationFailure>(settled(service().importFile(source, "music")));

    QVERIFY(failure);
    QCOMPARE(failure->message(), defaultLocalizations()->fileHasNoAudio());
    // The missing sound is found only once the copy has been made. The copy stays in the folder,
    // whole, but no row points to it.
    QCOMPARE(libraryFiles(), QStringList{QString::number(kNowMs) + "_silent film.mp4"});
    QCOMPARE(contentOf(QDir(folder_).filePath(libraryFiles().first())), contentOf(source));
    QVERIFY(rows().isEmpty());
}

void TestAudioLibraryImport::failedImports_data() {
    QTest::addColumn<QByteArray>("content");  // empty: the picked file does not exist
    QTest::addColumn<QStringList>("leftInFolder");
    const QString prefix = QString::number(kNowMs) + "_";
    QTest::addColumn<qsizetype>("keptOfARealWave");  // above 0: the file is the first bytes of a real one
    QTest::newRow("ffprobe rejects the file") << QByteArray("RIFF but not really a wave file")
                                              << QStringList{prefix + "picked.wav"} << qsizetype(0);
    // The word "cut" only keeps the content from being empty; the test replaces it with the first
    // 44 bytes of a generated wave file.
    QTest::newRow("a wave cut after its header") << QByteArray("cut") << QStringList{prefix + "picked.wav"}
                                                 << qsizetype(44);
    // Without a source nothing may be left behind, not even a placeholder for the name.
    QTest::newRow("file is gone") << QByteArray() << QStringList() << qsizetype(0);
}

void TestAudioLibraryImport::failedImports() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, leftInFolder);
    QFETCH(qsizetype, keptOfARealWave);
    if (keptOfARealWave > 0) {
        ClipSpec tone;
        tone.content = ClipContent::Audio;
        tone.container = QStringLiteral("wav");
        QFile real(clip("made", "tone", tone));
        QVERIFY(real.open(QIODevice::ReadOnly));
        // Takes the start of a real file, so ffprobe meets a genuine header with no sound data
        // after it.
        content = real.readAll().left(keptOfARealWave);
    }
    const QString source =
        content.isEmpty() ? dir_->filePath("input/picked.wav") : dir_->writeFile("input/picked.wav", content);

    const std::exception_ptr error = futureError(settled(service().importFile(source, "sfx")));

    QVERIFY(error);
    // The error is thrown again so that it can be caught by the base class: the rows expect
    // different messages, but each must be an AppFailure.
    try {
        std::rethrow_exception(error);
    } catch (const AppFailure& f) {
        QVERIFY(!f.message().isEmpty());
        // A file that cannot be read must not be reported as one without sound, which would
        // mislead the user.
        QVERIFY(f.message() != defaultLocalizations()->fileHasNoAudio());
        // A file that is gone says so by its name, not as a program that could not run.
        if (content.isEmpty()) QCOMPARE(f.message(), defaultLocalizations()->subtitleFileUnreadable("picked.wav"));
        // One FFmpeg cannot read is named as the user picked it, not by its copy's name.
        else QCOMPARE(f.message(), defaultLocalizations()->notReadableMedia("picked.wav"));
    } catch (...) {
        QFAIL("not an application failure");
    }
    QCOMPARE(libraryFiles(), leftInFolder);
    // Whatever is left in the folder, a failed import must not add a row.
    QVERIFY(rows().isEmpty());
}

void TestAudioLibraryImport::sameNameInSameMillisecondKeepsBoth() {
    ClipSpec low;
    low.content = ClipContent::Audio;
    low.container = "wav";
    low.toneHz = 220;
    low.durationMs = 300;
    ClipSpec high = low;
    high.toneHz = 880;
    // The lengths differ as well as the tones, so each copy can be told from the other and rows()
    // has a fixed order.
    high.durationMs = 500;
    const QString first = clip("a", "beep", low);
    const QString second = clip("b", "beep", high);
    const AudioLibraryService s = service();  // every call sees the same millisecond

    // Both started before either copy ends.
    auto one = s.importFile(first, "sfx");
    auto two = s.importFile(second, "sfx");
    const AudioLibraryRow a = await(one);
    const AudioLibraryRow b = await(two);

    const QString prefix = QString::number(kNowMs) + "_beep";
    // The numbered name sorts first because a space comes before a full stop in character order.
    QCOMPARE(libraryFiles(), (QStringList{prefix + " (2).wav", prefix + ".wav"}));
    // The import that was started first gets the plain name and the second one the number.
    QCOMPARE(a.path, QDir(folder_).filePath(prefix + ".wav"));
    QCOMPARE(b.path, QDir(folder_).filePath(prefix + " (2).wav"));
    // Each copy must hold its own source: had both imports taken the same name, one file would
    // have overwritten the other.
    QCOMPARE(contentOf(a.path), contentOf(first));
    QCOMPARE(contentOf(b.path), contentOf(second));
    // The number belongs to the file name only; the title stays as the user knows it.
    QCOMPARE(a.title, QString("beep"));
    QCOMPARE(b.title, QString("beep"));
    QCOMPARE(rows(), (QList<AudioLibraryRow>{a, b}));
}

void TestAudioLibraryImport::importLoopStopsAtFirstFailure() {
    ClipSpec tone;
    tone.content = ClipContent::Audio;
    tone.container = "wav";
    tone.durationMs = 300;
    ClipSpec picture;
    picture.content = ClipContent::Video;
    const QString good = clip("input", "first", tone);
    const QString mute = clip("input", "second", picture);
    const QString never = clip("input", "third", tone);
    qint64 tick = kNowMs;
    // Each reading gives the next millisecond, so the copies are numbered in the order of import
    // and tick counts the readings. It is captured by reference and must outlive the service.
    const AudioLibraryService s = service([&tick] { return tick++; });

    const auto failure = futureFailure<ValidationFailure>(settled(importAudioFiles(s, {good, mute, never}, "music")));

    QVERIFY(failure);
    QCOMPARE(failure->message(), defaultLocalizations()->fileHasNoAudio());
    // The file imported before the failure keeps its row; the loop does not undo earlier work.
    const QList<AudioLibraryRow> stored = rows();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().title, QString("first"));
    // The second file was copied before its probe failed; the third was never touched.
    QCOMPARE(libraryFiles(), (QStringList{QString::number(kNowMs) + "_first.wav",
                                          QString::number(kNowMs + 1) + "_second.mp4"}));
    // Two readings, one for each file tried; a third would mean the loop went on after the
    // failure.
    QCOMPARE(tick, kNowMs + 2);
}

void TestAudioLibraryImport::importThroughProvider() {
    ClipSpec longer;
    longer.content = ClipContent::Audio;
    longer.container = "wav";
    longer.durationMs = 600;
    ClipSpec shorter = longer;
    shorter.durationMs = 300;
    const QString a = clip("input", "long", longer);
    const QString b = clip("input", "short", shorter);
    ProviderContainer container;
    const AppPaths paths{dir_->filePath("support"), dir_->filePath("work")};
    // The replacements are set before anything is read from the container, so the import service
    // is built on the temporary paths and the test's own database.
    container.overrideWith(appPathsProvider, std::make_shared<AppPaths>(paths));
    container.overrideWith(databaseProvider, db_);
    container.overrideWith(ffmpegServiceProvider, ffmpeg_);

    const QList<AudioLibraryRow> imported = await(importAudioFiles(container, {a, b}, "music"));

    // The folder must come from the application's paths, as no folder is passed to the import
    // here.
    QCOMPARE(container.read(audioLibraryServiceProvider)->folder(), paths.audioDir());
    QCOMPARE(imported.size(), 2);
    QCOMPARE(imported.at(0).title, QString("long"));  // in the order of the paths
    QCOMPARE(imported.at(1).title, QString("short"));
    for (const AudioLibraryRow& row : imported) {
        QCOMPARE(QFileInfo(row.path).absolutePath(), QFileInfo(paths.audioDir()).absoluteFilePath());
        QVERIFY(QFile::exists(row.path));
    }
    // The container shares db_ with the test, so rows() sees what it stored: the clip of 300 ms
    // first, then the one of 600 ms, the reverse of the import order.
    QCOMPARE(rows(), (QList<AudioLibraryRow>{imported.at(1), imported.at(0)}));  // by duration
    container.dispose();
}

void TestAudioLibraryImport::editTags_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("confirm stores the trimmed answer") << true << "  rain, calm " << "rain, calm";
    // An empty answer that is confirmed is a real answer and must not be taken for a cancel.
    QTest::newRow("confirm an emptied field clears the tags") << true << "" << "";
    // Something is typed before the cancel, so the row would fail if the field were stored anyway.
    QTest::newRow("cancel leaves the tags") << false << "ignored" << "old";
}

void TestAudioLibraryImport::editTags() {
    QFETCH(bool, confirm);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    // The path need not exist: editing tags concerns the database row only.
    const AudioLibraryRow entry = await(repo_->addEntry(1000, "music", "/lib/x.wav", "x", "licence"));
    await(repo_->updateTags(entry.id, "old"));
    // The entry was returned before its tags were set, so the copy given to the prompt is brought
    // up to date by hand.
    AudioLibraryRow shown = entry;
    shown.tags = "old";
    QWidget window;
    window.resize(400, 300);
    window.show();

    // The full name is needed because the test method of the same name hides the function inside
    // this class.
    QFuture<bool> answered = cutloom::editTags(&window, *repo_, shown);

    QDialog* dialog = nullptr;
    // Keeps trying while the event loop runs, so it does not matter whether the dialog opens at
    // once or a little later.
    QTRY_VERIFY((dialog = window.findChild<QDialog*>()) != nullptr);
    QCOMPARE(dialog->windowTitle(), AppLocalizations::of(&window)->tagLabel());
    auto* field = dialog->findChild<QLineEdit*>("promptField");
    QVERIFY(field);
    // The prompt starts from the present tags, so that the user edits them and does not have to
    // type them again.
    QCOMPARE(field->text(), QString("old"));
    field->setText(typed);
    dialog->findChild<QPushButton*>(confirm ? "confirmButton" : "cancelButton")->click();

    // The future gives true after a confirm and false after a cancel. Waiting for it also makes
    // sure the change is stored before the rows are read.
    QCOMPARE(await(answered), confirm);
    AudioLibraryRow expected = entry;
    expected.tags = stored;
    // Compares the whole row, so a change to any field other than the tags fails too.
    QCOMPARE(rows(), QList<AudioLibraryRow>{expected});
}

CUTLOOM_TEST_MAIN(TestAudioLibraryImport)
#include "tst_audio_library_import.moc"
