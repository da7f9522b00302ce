// Byte counts as text.

#include "app/core/shared_functions.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

class TestSharedFunctions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void byteSize_data();
    void byteSize();
};

void TestSharedFunctions::byteSize_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("1023") << qint64(1023) << "1023 B";
    QTest::newRow("1024") << qint64(1024) << "1.0 KB";
    QTest::newRow("1536") << qint64(1536) << "1.5 KB";
    QTest::newRow("just under a MB") << qint64(1048575) << "1024.0 KB";
    QTest::newRow("1 MB") << qint64(1048576) << "1.0 MB";
    QTest::newRow("2.5 GB") << qint64(2684354560LL) << "2.5 GB";
    QTest::newRow("1024 TB") << qint64(1125899906842624LL) << "1024.0 TB";
    QTest::newRow("negative") << qint64(-5000) << "-5000 B";
}

void TestSharedFunctions::byteSize() {
    QFETCH(qint64, bytes);
    QFETCH(QString, expected);
    QCOMPARE(formatByteSize(bytes), expected);
}

CUTLOOM_TEST_MAIN(TestSharedFunctions)
#include "tst_shared_functions.moc"
