// Whole numbers from outside input: values that fit come back made whole as asked, values that do
// not (beyond the limit, beyond 64 bits, NaN, infinities) come back as none, never as a wrapped
// or undefined number.

#include "app/core/checked_number.h"
#include "tests/support/test_environment.h"

#include <cmath>
#include <limits>

using namespace cutloom;

// Covers two ways of handling a number that does not fit: checkedInteger and secondsToMs return an
// empty optional, while the saturating functions stop at the nearer end of the range. Qt Test runs
// each _data slot first and then the slot it belongs to, once per row. Optional results are
// compared as text, with "none" for empty, so one column can hold both outcomes. Declaring the
// metatype is what lets Rounding be a column of its own.
Q_DECLARE_METATYPE(Rounding)

namespace {
// Used as the limit where only the 64-bit range should matter. Limits count in both directions, so
// even this one shuts out the most negative integer, whose magnitude is one larger.
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();
}

class TestCheckedNumber : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void realToInteger_data();
    void realToInteger();
    void integerWithinLimit_data();
    void integerWithinLimit();
    void secondsToMilliseconds_data();
    void secondsToMilliseconds();
    void saturatingSum_data();
    void saturatingSum();
    void saturatingProduct_data();
    void saturatingProduct();
    void saturatingConversion_data();
    void saturatingConversion();
};

void TestCheckedNumber::realToInteger_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<Rounding>("rounding");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("expected");  // the whole number, or "none"
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("truncated toward zero") << 2.9 << Rounding::towardZero << kInt64Max << "2";
    QTest::newRow("negative truncated toward zero") << -2.9 << Rounding::towardZero << kInt64Max << "-2";
    // Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. Rounding to even
    // would give 2 and -2, and adding 0.5 and taking the floor would give -2 for the negative one.
    QTest::newRow("half rounded away from zero") << 2.5 << Rounding::nearest << kInt64Max << "3";
    QTest::newRow("negative half rounded away from zero") << -2.5 << Rounding::nearest << kInt64Max << "-3";
    QTest::newRow("1e19 beyond 64 bits") << 1e19 << Rounding::towardZero << kInt64Max << "none";
    QTest::newRow("-1e19 beyond 64 bits") << -1e19 << Rounding::nearest << kInt64Max << "none";
    // One more than the largest qint64. That largest value itself becomes 2^63 when converted to
    // double, so a test of the form value <= double(max) would let this through to an undefined
    // cast.
    QTest::newRow("2^63 itself") << 9223372036854775808.0 << Rounding::towardZero << kInt64Max << "none";
    // Doubles just below 2^63 lie 1024 apart, so this is 2^63 - 1024, the last one that still
    // converts. Together with the row above it pins the upper edge from both sides.
    QTest::newRow("largest double below 2^63") << 9223372036854774784.0 << Rounding::towardZero << kInt64Max
                                               << "9223372036854774784";
    QTest::newRow("1e300") << 1e300 << Rounding::nearest << kInt64Max << "none";
    QTest::newRow("NaN") << std::nan("") << Rounding::nearest << kInt64Max << "none";
    QTest::newRow("infinity") << inf << Rounding::towardZero << kInt64Max << "none";
    QTest::newRow("minus infinity") << -inf << Rounding::towardZero << kInt64Max << "none";
    // 9007199254740992 is 2^53. From there on doubles are 2 apart, so the value ending in 994 in
    // the next rows is the closest one that can be tried past this limit.
    QTest::newRow("at the limit") << 9007199254740992.0 << Rounding::nearest << kLargestExactInteger
                                  << "9007199254740992";
    QTest::newRow("beyond the limit") << 9007199254740994.0 << Rounding::nearest << kLargestExactInteger << "none";
    QTest::newRow("below minus the limit") << -9007199254740994.0 << Rounding::nearest << kLargestExactInteger
                                           << "none";
    // The limit applies to the rounded number, not to the input: 10.5 becomes 11 and is refused
    // here, but becomes 10 and passes in the next row.
    QTest::newRow("rounding up past a limit of 10") << 10.5 << Rounding::nearest << qint64(10) << "none";
    QTest::newRow("truncating stays within a limit of 10") << 10.5 << Rounding::towardZero << qint64(10) << "10";
    // 0.4 rounds to 0, which must pass although the limit is -3. A plain test of -limit <= value
    // <= limit would read 3 <= 0 <= -3 and refuse it.
    QTest::newRow("negative limit admits only zero") << 0.4 << Rounding::nearest << qint64(-3) << "0";
}

void TestCheckedNumber::realToInteger() {
    QFETCH(double, value);
    QFETCH(Rounding, rounding);
    QFETCH(qint64, limit);
    QFETCH(QString, expected);
    const std::optional<qint64> result = checkedInteger(value, rounding, limit);
    QCOMPARE(result ? QString::number(*result) : QStringLiteral("none"), expected);
}

void TestCheckedNumber::integerWithinLimit_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("inside") << qint64(-7) << qint64(10) << "-7";
    QTest::newRow("at the limit") << qint64(10) << qint64(10) << "10";
    QTest::newRow("above") << qint64(11) << qint64(10) << "none";
    QTest::newRow("below") << qint64(-11) << qint64(10) << "none";
    // The magnitude of this value is 2^63, which qint64 cannot hold, so negating it or taking its
    // absolute value to compare with the limit would overflow. It is refused because the accepted
    // range ends at minus the largest integer.
    QTest::newRow("most negative integer") << std::numeric_limits<qint64>::min() << kInt64Max << "none";
    QTest::newRow("largest integer") << kInt64Max << kInt64Max << QString::number(kInt64Max);
}

void TestCheckedNumber::integerWithinLimit() {
    QFETCH(qint64, value);
    QFETCH(qint64, limit);
    QFETCH(QString, expected);
    const std::optional<qint64> result = checkedInteger(value, limit);
    QCOMPARE(result ? QString::number(*result) : QStringLiteral("none"), expected);
}

void TestCheckedNumber::secondsToMilliseconds_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");
    // 12.3456 s is 12345.6 ms, which rounds to 12346; truncation would give 12345.
    QTest::newRow("to the nearest ms") << 12.3456 << "12346";
    QTest::newRow("negative") << -2.25 << "-2250";
    QTest::newRow("1e19 s") << 1e19 << "none";
    QTest::newRow("-1e19 s") << -1e19 << "none";
    // The input is finite, but 1e306 × 1000 exceeds the largest double, about 1.8e308, and becomes
    // infinity. Checking only the seconds would miss it.
    QTest::newRow("product overflows to infinity") << 1e306 << "none";
    QTest::newRow("NaN") << std::nan("") << "none";
    QTest::newRow("thousands of years") << 9007199254740.0 << "9007199254740000";
}

void TestCheckedNumber::secondsToMilliseconds() {
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    const std::optional<qint64> result = secondsToMs(seconds);
    QCOMPARE(result ? QString::number(*result) : QStringLiteral("none"), expected);
}

void TestCheckedNumber::saturatingSum_data() {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<qint64>("sum");
    QTest::newRow("small") << qint64(2) << qint64(-5) << qint64(-3);
    // The sum lands exactly on the largest value without overflowing, so this row guards against
    // clamping one step too early.
    QTest::newRow("up to the largest") << max - 1 << qint64(1) << max;
    QTest::newRow("past the largest") << max << max << max;
    QTest::newRow("past the smallest") << min << qint64(-1) << min;
    // Operands of opposite sign cannot overflow, however large they are, so the exact sum of -1 is
    // expected and no clamping.
    QTest::newRow("extremes cancel") << max << min << qint64(-1);
}

void TestCheckedNumber::saturatingSum() {
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(qint64, sum);
    QCOMPARE(saturatingAdd(a, b), sum);
}

void TestCheckedNumber::saturatingProduct_data() {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<qint64>("product");
    QTest::newRow("small") << qint64(-7) << qint64(6) << qint64(-42);
    QTest::newRow("zero times the largest") << qint64(0) << max << qint64(0);
    // 2^53 ms on a 60 fps grid doubled (ms × fps × 2) still fits; its frame in samples does not.
    QTest::newRow("2^53 by 120") << (qint64(1) << 53) << qint64(120) << qint64(1080863910568919040LL);
    // The true product is about 2.6e19, past the 64-bit maximum of about 9.2e18. The next two rows
    // change the signs: one negative factor must end at the smallest value, two at the largest.
    QTest::newRow("frame by 96000") << qint64(270215977642230LL) << qint64(96000) << max;
    QTest::newRow("negative beyond") << qint64(-270215977642230LL) << qint64(96000) << min;
    QTest::newRow("two negatives beyond") << qint64(-270215977642230LL) << qint64(-96000) << max;
    // The true result is 2^63, one more than the largest value. Dividing the smallest integer by
    // -1 overflows as well, so an overflow test built on division has to treat this pair
    // separately.
    QTest::newRow("smallest by minus one") << min << qint64(-1) << max;
    QTest::newRow("smallest by one") << min << qint64(1) << min;
}

void TestCheckedNumber::saturatingProduct() {
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(qint64, product);
    QCOMPARE(saturatingMul(a, b), product);
    // The swapped call makes sure that the overflow check does not depend on which factor comes
    // first, which matters for uneven pairs such as the smallest integer and -1.
    QCOMPARE(saturatingMul(b, a), product);
}

void TestCheckedNumber::saturatingConversion_data() {
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    constexpr double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("nearest");
    QTest::addColumn<qint64>("whole");
    QTest::addColumn<int>("asInt");
    QTest::newRow("half away up") << 2.5 << true << qint64(3) << 3;
    QTest::newRow("half away down") << -2.5 << true << qint64(-3) << -3;
    QTest::newRow("truncated") << -2.9 << false << qint64(-2) << -2;
    QTest::newRow("huge") << 1e300 << true << max << std::numeric_limits<int>::max();
    QTest::newRow("huge negative") << -1e300 << false << min << std::numeric_limits<int>::min();
    QTest::newRow("2^63 exactly") << 9223372036854775808.0 << true << max << std::numeric_limits<int>::max();
    QTest::newRow("infinity") << inf << true << max << std::numeric_limits<int>::max();
    QTest::newRow("minus infinity") << -inf << true << min << std::numeric_limits<int>::min();
    // NaN has no nearer end to stop at, so both conversions must give 0.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << true << qint64(0) << 0;
    // Separates the two result columns: 3e9 fits in 64 bits and stays exact, but exceeds the int
    // maximum of 2147483647 and is clamped there.
    QTest::newRow("beyond int") << 3e9 << true << qint64(3000000000LL) << std::numeric_limits<int>::max();
    QTest::newRow("tiny") << 1e-300 << true << qint64(0) << 0;
}

void TestCheckedNumber::saturatingConversion() {
    QFETCH(double, value);
    QFETCH(bool, nearest);
    QFETCH(qint64, whole);
    QFETCH(int, asInt);
    const Rounding rounding = nearest ? Rounding::nearest : Rounding::towardZero;
    QCOMPARE(saturatingInteger(value, rounding), whole);
    QCOMPARE(saturatingInt(value, rounding), asInt);
}

CUTLOOM_TEST_MAIN(TestCheckedNumber)
#include "tst_checked_number.moc"
