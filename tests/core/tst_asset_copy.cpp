// copyAssetIfChanged: a copy with the asset's size and time is left as it is (its bytes are not
// even compared), any other copy is written again with the asset's bytes and time, and a missing
// asset or an unwritable target is an error.

#include "app/core/app_failure.h"
#include "app/core/asset_copy.h"
#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/l10n/localizations.h"
#include "tests/support/language_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <optional>

using namespace cutloom;
using namespace cutloom::test;

namespace {
const QByteArray kAsset = "asset bytes, version 2";

void stamp(const QString& path, const QDateTime& time) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}
}  // namespace

class TestAssetCopy : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void copyRule_data();
    void copyRule();
    void missingAssetOrFolderFails_data();
    void missingAssetOrFolderFails();
};

void TestAssetCopy::copyRule_data() {
    QTest::addColumn<bool>("copyExists");
    QTest::addColumn<QByteArray>("copyBytes");
    QTest::addColumn<bool>("copyHasAssetTime");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QByteArray>("after");

    const QByteArray sameLength = QByteArray(kAsset.size(), 'z');
    QTest::newRow("no copy yet") << false << QByteArray() << false << true << kAsset;
    QTest::newRow("same size and time") << true << kAsset << true << false << kAsset;
    // The rule is size and time: a copy that matches both is trusted without reading it.
    QTest::newRow("same size and time, other bytes") << true << sameLength << true << false << sameLength;
    QTest::newRow("same size, other time") << true << sameLength << false << true << kAsset;
    QTest::newRow("other size, same time") << true << QByteArray("short") << true << true << kAsset;
    QTest::newRow("empty copy") << true << QByteArray() << false << true << kAsset;
}

void TestAssetCopy::copyRule() {
    QFETCH(bool, copyExists);
    QFETCH(QByteArray, copyBytes);
    QFETCH(bool, copyHasAssetTime);
    QFETCH(bool, written);
    QFETCH(QByteArray, after);

    TempDir dir;
    const QString asset = dir.writeFile(QStringLiteral("assets/a.ttf"), kAsset);
    const QDateTime assetTime(QDate(2024, 5, 6), QTime(7, 8, 9, 120));
    stamp(asset, assetTime);
    const QString target = dir.filePath(QStringLiteral("copies/a.ttf"));
    dir.mkdir(QStringLiteral("copies"));
    if (copyExists) {
        dir.writeFile(QStringLiteral("copies/a.ttf"), copyBytes);
        stamp(target, copyHasAssetTime ? assetTime : assetTime.addSecs(-3600));
    }

    QCOMPARE(copyAssetIfChanged(asset, target), written);
    QCOMPARE(dir.readFile(QStringLiteral("copies/a.ttf")), after);
    // Whatever was written carries the asset's time, so the next call leaves it alone.
    QCOMPARE(QFileInfo(target).lastModified(), assetTime);
    QCOMPARE(copyAssetIfChanged(asset, target), false);
}

void TestAssetCopy::missingAssetOrFolderFails_data() {
    QTest::addColumn<QString>("language");  // of the services, which word the failure
    QTest::addColumn<bool>("assetThere");
    QTest::newRow("ar, missing asset") << "ar" << false;
    QTest::newRow("ar, folder is a file") << "ar" << true;
    QTest::newRow("fr, missing asset") << "fr" << false;
    QTest::newRow("fr, folder is a file") << "fr" << true;
}

// Either failure reads in the chosen language, naming the asset or the folder of the copy, with
// the exact path in the detail; no copy is left.
void TestAssetCopy::missingAssetOrFolderFails() {
    QFETCH(QString, language);
    QFETCH(bool, assetThere);
    TempDir dir;
    const auto l10n = lookupAppLocalizations(language);
    const cutloom::test::RunLanguage runLanguage(language);
    QString asset = dir.filePath(QStringLiteral("none.png"));
    QString target = dir.filePath(QStringLiteral("none.png.copy"));
    QString expected = l10n->fileReadFailed(displayPath(QStringLiteral("none.png")), l10n->fileReasonNotFound());
    QString path = asset;
    if (assetThere) {
        asset = dir.writeFile(QStringLiteral("a.png"), kAsset);
        // The target's folder is a file: nothing can be written there.
        dir.writeFile(QStringLiteral("blocked"), "x");
        target = dir.filePath(QStringLiteral("blocked/a.png"));
        expected = l10n->fileWriteFailedFolder(displayPath(dir.filePath(QStringLiteral("blocked"))), l10n->fileReasonNotFound());
        path = target;
    }
    std::optional<FileFailure> failure;
    try {
        copyAssetIfChanged(asset, target);
    } catch (const FileFailure& f) {
        failure = f;
    }
    QVERIFY(failure);
    QCOMPARE(failure->message(), expected);
    QVERIFY2(failure->detail() && failure->detail()->startsWith(QDir::toNativeSeparators(path) + QStringLiteral(": ")),
             qPrintable(failure->detail().value_or(QString())));
    QVERIFY(!QFileInfo::exists(target));
}

CUTLOOM_TEST_MAIN(TestAssetCopy)
#include "tst_asset_copy.moc"
