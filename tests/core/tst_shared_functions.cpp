// Byte counts as text (kept left to right in any page); rounding of reals to whole numbers.

#include "app/core/shared_functions.h"
#include "tests/support/bidi_probe.h"
#include "tests/support/test_environment.h"

#include <limits>

using namespace cutloom;
using namespace cutloom::test;

class TestSharedFunctions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void byteSize_data();
    void byteSize();
    void rounding_data();
    void rounding();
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
    // Number and unit in one left-to-right run, so that "4.7 MB" does not read "MB 4.7" in Arabic.
    const QString shown = formatByteSize(bytes);
    QCOMPARE(shown, QChar(0x2066) + expected + QChar(0x2069));
    // The number's last digit and the space, then the space and the unit's first letter.
    const QString number = expected.section(' ', 0, 0);
    const QString unit = expected.section(' ', 1);
    QVERIFY2(standsLeftOf(shown, number.right(1) + ' ', ' ' + unit.left(1), Qt::RightToLeft), qPrintable(shown));
}

void TestSharedFunctions::rounding_data() {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    constexpr double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("rounded");
    QTest::addColumn<QString>("percent");  // of the value as a fraction
    QTest::newRow("half left below itself") << 0.285 * 100 << qint64(29) << "2850%";
    QTest::newRow("negative half") << -12.5 << qint64(-13) << "-1250%";
    QTest::newRow("fraction") << 0.125 << qint64(0) << "13%";
    QTest::newRow("huge") << 1e300 << max << "9223372036854775807%";
    QTest::newRow("huge negative") << -1e300 << min << "-9223372036854775808%";
    QTest::newRow("beyond the grid") << 1e303 << max << "9223372036854775807%";
    QTest::newRow("tiny") << 1e-300 << qint64(0) << "0%";
    QTest::newRow("infinity") << inf << max << "9223372036854775807%";
    QTest::newRow("minus infinity") << -inf << min << "-9223372036854775808%";
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << qint64(0) << "0%";
}

void TestSharedFunctions::rounding() {
    QFETCH(double, value);
    QFETCH(qint64, rounded);
    QFETCH(QString, percent);
    QCOMPARE(roundHalfAway(value), rounded);
    QCOMPARE(formatPercent(value), percent);
}

CUTLOOM_TEST_MAIN(TestSharedFunctions)
#include "tst_shared_functions.moc"
