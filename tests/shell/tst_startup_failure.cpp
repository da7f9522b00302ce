// What a failed start tells the user: the folder check names the folder and the reason, the notice
// speaks the `locale` setting when it was read (else the system's language) and names the file, and
// the message box is in that language, right to left for Arabic.

#include "app/shell/startup_failure.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QMessageBox>
#include <QPushButton>

using namespace cutloom;
using namespace cutloom::test;

// The cases follow a failed start from the thrown error to the screen. ensureWritableFolder throws
// a StartupFailure, startupNoticeLanguage picks the language, startupNotice turns a caught error
// into a StartupNotice, and makeStartupNoticeBox puts that notice into a message box. Expected
// sentences are taken from the same localizations the code uses, so rewording a translation breaks
// nothing here, while choosing the wrong message does. No state is shared between the cases.
class TestStartupFailure : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writableFolderIsCreatedAndLeftEmpty();
    void folderUnderAFileIsNamed();
    // Qt Test finds the table by its name: the slot with the _data suffix runs first, then the
    // slot without it runs once for each row. Renaming one of the pair means renaming both.
    void noticeLanguage_data();
    void noticeLanguage();
    void noticeNamesTheFileAndTheReason_data();
    void noticeNamesTheFileAndTheReason();
    void boxSpeaksTheNoticeLanguage();
};

void TestStartupFailure::writableFolderIsCreatedAndLeftEmpty() {
    TempDir dir;
    // None of the three levels exists yet, so the parents have to be created too.
    const QString folder = dir.filePath(QStringLiteral("a/b/Clipvane"));
    ensureWritableFolder(folder);
    QVERIFY(QFileInfo(folder).isDir());
    // Hidden entries are listed as well, so a dot file left behind by the check would also fail
    // the case.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    // Every folder it made is the user's alone.
    const auto userBits = QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    for (const char* made : {"a", "a/b", "a/b/Clipvane"}) {
        // Qt reports the current user's rights in the User bits beside the Owner bits; masking
        // them leaves owner, group and others to compare exactly. A folder made with 0755 would
        // keep its group and other read and execute bits and fail.
        QCOMPARE(QFileInfo(dir.filePath(QLatin1String(made))).permissions() & ~userBits,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

void TestStartupFailure::folderUnderAFileIsNamed() {
    TempDir dir;
    // A plain file takes the parent's name, so creating the folder below it cannot succeed.
    dir.writeFile(QStringLiteral("Velmora Digital"), "a file where the folder belongs");
    const QString folder = dir.filePath(QStringLiteral("Velmora Digital/Clipvane"));
    try {
        ensureWritableFolder(folder);
        QFAIL("a folder under a file cannot be made");
    } catch (const StartupFailure& failure) {
        QCOMPARE(failure.subject(), StartupFailure::Subject::folder);
        // The failure names the folder that was asked for, not the file that stands in its way.
        QCOMPARE(failure.path(), folder);
        // This is the system's own English error text, so it relies on the suites running in the C
        // locale. An absent detail becomes an empty string and fails the check.
        QVERIFY2(failure.detail().value_or(QString()).contains(QStringLiteral("Not a directory")), qPrintable(failure.message()));
    }
}

void TestStartupFailure::noticeLanguage_data() {
    QTest::addColumn<bool>("settingsRead");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    // The suites run with LC_ALL=C.UTF-8 and TZ=Asia/Jakarta: the system's language is Indonesian.
    QTest::newRow("setting read") << true << "nl" << "nl";
    // The value is trimmed before it is matched: " ar " gives ar.
    QTest::newRow("setting with blanks") << true << " ar " << "ar";
    QTest::newRow("setting names no language of ours") << true << "de" << "id";
    QTest::newRow("setting empty") << true << "" << "id";
    // The locale column is not used in this row, because no settings map is built.
    QTest::newRow("settings not read") << false << "" << "id";
}

void TestStartupFailure::noticeLanguage() {
    QFETCH(bool, settingsRead);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    // Left unset, this means the settings could not be read, which is a different input from a map
    // whose locale is empty.
    std::optional<QHash<QString, QString>> settings;
    if (settingsRead) {
        settings = QHash<QString, QString>{{QStringLiteral("locale"), locale}};
    }
    QCOMPARE(startupNoticeLanguage(settings), expected);
}

void TestStartupFailure::noticeNamesTheFileAndTheReason_data() {
    // Subjects travel as int because -1 has no enum value.
    QTest::addColumn<int>("subject");  // StartupFailure::Subject, or -1 for an error of no kind of ours
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("why");
    // Must stay equal to the path in the test body, since the expected sentences built here
    // contain it.
    const QString file = QStringLiteral("/home/u/.local/share/Velmora Digital/Clipvane/cutloom.sqlite");
    const auto nl = lookupAppLocalizations(QStringLiteral("nl"));
    const auto zh = lookupAppLocalizations(QStringLiteral("zh"));
    const auto en = lookupAppLocalizations(QStringLiteral("en"));
    QTest::newRow("damaged database")
        << int(StartupFailure::Subject::database) << int(StartupReason::damaged) << "nl" << nl->startupDatabaseUnusable(file)
        << nl->startupReasonDamaged();
    QTest::newRow("full folder") << int(StartupFailure::Subject::folder) << int(StartupReason::diskFull) << "zh"
                                 << zh->startupFolderUnusable(file) << zh->startupReasonDiskFull();
    QTest::newRow("file, other reason") << int(StartupFailure::Subject::file) << int(StartupReason::other) << "en"
                                        << en->startupFileUnusable(file) << en->startupReasonOther(QStringLiteral("boom"));
    // The reason 0 is only a filler: with a negative subject the test body never reads it.
    QTest::newRow("unexpected error") << -1 << 0 << "en" << en->startupUnexpectedError() << en->startupReasonOther(QStringLiteral("boom"));
}

void TestStartupFailure::noticeNamesTheFileAndTheReason() {
    QFETCH(int, subject);
    QFETCH(int, reason);
    QFETCH(QString, language);
    QFETCH(QString, text);
    QFETCH(QString, why);
    const QString file = QStringLiteral("/home/u/.local/share/Velmora Digital/Clipvane/cutloom.sqlite");
    // A negative subject yields a plain std::runtime_error, which carries neither path nor reason,
    // so the notice can only use its what() text.
    const std::exception_ptr error =
        subject < 0 ? std::make_exception_ptr(std::runtime_error("boom"))
                    : std::make_exception_ptr(StartupFailure(StartupFailure::Subject(subject), file, StartupReason(reason),
                                                             QStringLiteral("boom")));
    const auto l10n = lookupAppLocalizations(language);
    const StartupNotice notice = startupNotice(error, *l10n, language);
    QCOMPARE(notice.title, l10n->startupFailedTitle());
    QCOMPARE(notice.text, text);
    QCOMPARE(notice.reason, why);
    // The technical detail is kept in every row, also where the reason is a fixed sentence such as
    // the one for a damaged database.
    QCOMPARE(notice.detail, QStringLiteral("boom"));
    // The prefix stays English whatever the notice language is: the zh row expects it in front of
    // Chinese sentences.
    QCOMPARE(notice.consoleLine(), QStringLiteral("Clipvane cannot start: ") + text + QLatin1Char(' ') + why + QStringLiteral(" (boom)"));
}

void TestStartupFailure::boxSpeaksTheNoticeLanguage() {
    const auto ar = lookupAppLocalizations(QStringLiteral("ar"));
    const QString file = QStringLiteral("/home/u/.local/share/Velmora Digital/Clipvane/cutloom.sqlite");
    const StartupNotice notice = startupNotice(
        std::make_exception_ptr(StartupFailure(StartupFailure::Subject::database, file, StartupReason::damaged,
                                               QStringLiteral("file is not a database"))),
        *ar, QStringLiteral("ar"));
    // The box is created without a parent, so the test owns and deletes it. It is never shown;
    // only its properties are read.
    std::unique_ptr<QMessageBox> box(makeStartupNoticeBox(notice, *ar));
    QCOMPARE(box->windowTitle(), ar->startupFailedTitle());
    // The path is isolated as left-to-right text inside the Arabic sentence.
    QCOMPARE(box->text(), ar->startupDatabaseUnusable(QChar(0x2066) + file + QChar(0x2069)));
    // The reason comes first, then a blank line, then the technical detail wrapped in a translated
    // sentence.
    QCOMPARE(box->informativeText(),
             ar->startupReasonDamaged() + QStringLiteral("\n\n") + ar->startupReasonOther(QStringLiteral("file is not a database")));
    // Detailed text would make QMessageBox add a button of its own, and the single quit button
    // expected below would no longer be alone.
    QVERIFY(box->detailedText().isEmpty());
    QCOMPARE(box->layoutDirection(), Qt::RightToLeft);
    const QList<QAbstractButton*> buttons = box->buttons();
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->text(), ar->quit());
}

// The .moc file is included after the class because a Q_OBJECT class declared in a source file
// needs its generated code in the same translation unit.
CUTLOOM_TEST_MAIN(TestStartupFailure)
#include "tst_startup_failure.moc"
