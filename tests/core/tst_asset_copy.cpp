// copyAssetIfChanged: a copy with the asset's size and time is left as it is (its bytes are not
// even compared), any other copy is written again with the asset's bytes and time, and a missing
// asset or an unwritable target is an error.

#include "app/core/app_failure.h"
#include "app/core/asset_copy.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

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

void TestAssetCopy::missingAssetOrFolderFails() {
    TempDir dir;
    QVERIFY_THROWS_EXCEPTION(AppFailure, copyAssetIfChanged(dir.filePath(QStringLiteral("none.png")),
                                                            dir.filePath(QStringLiteral("none.png.copy"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("none.png.copy"))));
    const QString asset = dir.writeFile(QStringLiteral("a.png"), kAsset);
    // The target's folder is a file: nothing can be written there.
    dir.writeFile(QStringLiteral("blocked"), "x");
    QVERIFY_THROWS_EXCEPTION(AppFailure, copyAssetIfChanged(asset, dir.filePath(QStringLiteral("blocked/a.png"))));
}

CUTLOOM_TEST_MAIN(TestAssetCopy)
#include "tst_asset_copy.moc"
