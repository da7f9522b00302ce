// The number box: what a typed text reports on Enter and on leaving the box (a comma or a point;
// the current value again reports nothing; letters, and "inf", "nan" or "1e999", which would put a
// value into the document that it could never save, put the rounded value back and report nothing),
// the typed text that stays until the host gives a different value while the box has no focus, one
// report for Enter followed by leaving, a reading that does not follow the user's locale, and the
// rounding (halves away from zero, no "-0").

#include "app/editor/panels/decimal_field.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// A window with the field and a second box to take the focus away.
struct Box {
    ViewHost host;
    QList<double> reports;
    DecimalField* field;
    QLineEdit* elsewhere;
    explicit Box(double value, const QString& label = QString(), const QString& suffix = QString()) {
        field = host.add(new DecimalField(value, [this](double v) { reports << v; }, label, suffix));
        elsewhere = host.add(new QLineEdit);
    }
    bool show() {
        if (!host.show()) return false;
        host.root.activateWindow();
        return QTest::qWaitForWindowActive(&host.root);
    }
    QLineEdit* edit() const { return field->lineEdit(); }
    // Replaces the text as a user does: focus, select all, type.
    void type(const QString& text) {
        edit()->setFocus(Qt::MouseFocusReason);
        edit()->selectAll();
        if (text.isEmpty()) {
            QTest::keyClick(edit(), Qt::Key_Backspace);
        } else {
            QTest::keyClicks(edit(), text);
        }
    }
    void leave() { elsewhere->setFocus(Qt::TabFocusReason); }
};

}  // namespace

class TestDecimalField : public QObject {
    Q_OBJECT

private slots:
    void commit_data();
    void commit();
    void typedTextStaysUntilAnUnfocusedNewValue();
    void enterThenLeavingReportsOnce();
    void parse_data();
    void parse();
    void parseIgnoresTheUsersLocale();
    void rounded_data();
    void rounded();
    void labelAndSuffix();
};

void TestDecimalField::commit_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("byLeaving");  // else by Enter
    QTest::addColumn<QList<double>>("reports");
    QTest::addColumn<QString>("shown");
    const QList<double> nothing;
    // The current value is 10.
    for (const bool byLeaving : {false, true}) {
        const char* how = byLeaving ? "leaving" : "enter";
        QTest::addRow("comma, %s", how) << "12,5" << byLeaving << QList<double>{12.5} << "12,5";
        QTest::addRow("point with blanks, %s", how) << " 7.25 " << byLeaving << QList<double>{7.25} << " 7.25 ";
        QTest::addRow("negative, %s", how) << "-3" << byLeaving << QList<double>{-3} << "-3";
        QTest::addRow("letters, %s", how) << "abc" << byLeaving << nothing << "10";
        QTest::addRow("the same value, %s", how) << "10" << byLeaving << nothing << "10";
        QTest::addRow("the same value written otherwise, %s", how) << "10,0" << byLeaving << nothing << "10,0";
        QTest::addRow("inf, %s", how) << "inf" << byLeaving << nothing << "10";
        QTest::addRow("nan, %s", how) << "nan" << byLeaving << nothing << "10";
        QTest::addRow("-inf, %s", how) << "-inf" << byLeaving << nothing << "10";
        QTest::addRow("1e999, %s", how) << "1e999" << byLeaving << nothing << "10";
        QTest::addRow("empty, %s", how) << "" << byLeaving << nothing << "10";
    }
}

void TestDecimalField::commit() {
    QFETCH(QString, typed);
    QFETCH(bool, byLeaving);
    QFETCH(QList<double>, reports);
    QFETCH(QString, shown);
    Box box(10);
    QVERIFY(box.show());
    QCOMPARE(box.edit()->text(), QStringLiteral("10"));
    box.type(typed);
    QVERIFY(box.reports.isEmpty());
    if (byLeaving) {
        box.leave();
        QVERIFY(!box.edit()->hasFocus());
    } else {
        QTest::keyClick(box.edit(), Qt::Key_Return);
    }
    QCOMPARE(box.reports, reports);
    QCOMPARE(box.edit()->text(), shown);
}

void TestDecimalField::typedTextStaysUntilAnUnfocusedNewValue() {
    Box box(10);
    QVERIFY(box.show());
    box.type(QStringLiteral("12,5"));
    QTest::keyClick(box.edit(), Qt::Key_Return);
    QCOMPARE(box.reports, QList<double>{12.5});
    // The host's value while the user is still in the box leaves their text.
    box.field->setValue(99);
    QCOMPARE(box.edit()->text(), QStringLiteral("12,5"));
    box.field->setValue(12.5);
    QCOMPARE(box.edit()->text(), QStringLiteral("12,5"));
    box.leave();
    QCOMPARE(box.reports, QList<double>{12.5});
    // The same value again changes nothing; a different one shows rounded.
    box.field->setValue(12.5);
    QCOMPARE(box.edit()->text(), QStringLiteral("12,5"));
    box.field->setValue(13.4);
    QCOMPARE(box.edit()->text(), QStringLiteral("13"));
    box.field->setValue(-0.4);
    QCOMPARE(box.edit()->text(), QStringLiteral("0"));
    QCOMPARE(box.reports.size(), 1);
}

void TestDecimalField::enterThenLeavingReportsOnce() {
    // A host that has not yet given the new value back: leaving the box after Enter does not send
    // the same edit a second time.
    Box box(10);
    QVERIFY(box.show());
    box.type(QStringLiteral("4"));
    QTest::keyClick(box.edit(), Qt::Key_Return);
    box.leave();
    QCOMPARE(box.reports, QList<double>{4});
    // A new edit after coming back is read again.
    box.type(QStringLiteral("5"));
    box.leave();
    QCOMPARE(box.reports, (QList<double>{4, 5}));
}

void TestDecimalField::parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");
    QTest::newRow("comma") << "1,5" << true << 1.5;
    QTest::newRow("point") << "1.5" << true << 1.5;
    QTest::newRow("blanks around") << "\t -2,25  " << true << -2.25;
    QTest::newRow("plus sign") << "+3" << true << 3.0;
    QTest::newRow("a finite exponent") << "1e3" << true << 1000.0;
    QTest::newRow("two separators") << "1,5.3" << false << 0.0;
    QTest::newRow("letters after") << "12px" << false << 0.0;
    QTest::newRow("blank") << "   " << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("-inf") << "-inf" << false << 0.0;
    QTest::newRow("INF") << "INF" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("overflowing exponent") << "1e999" << false << 0.0;
    QTest::newRow("negative overflow") << "-1e400" << false << 0.0;
}

void TestDecimalField::parse() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    const std::optional<double> parsed = parseDecimalText(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid) QCOMPARE(*parsed, value);
}

void TestDecimalField::parseIgnoresTheUsersLocale() {
    // In German "." groups thousands and "," is the decimal separator; the box reads both as decimal.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::optional<double> point = parseDecimalText(QStringLiteral("1.5"));
    const std::optional<double> comma = parseDecimalText(QStringLiteral("2,5"));
    const QString rounded = formatRoundedValue(1234567.0);
    QLocale::setDefault(before);
    QCOMPARE(point, std::optional<double>(1.5));
    QCOMPARE(comma, std::optional<double>(2.5));
    QCOMPARE(rounded, QStringLiteral("1234567"));
}

void TestDecimalField::rounded_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("half up") << 12.5 << "13";
    QTest::newRow("half away from zero") << -12.5 << "-13";
    QTest::newRow("below half") << 2.49 << "2";
    QTest::newRow("small negative is 0, not -0") << -0.4 << "0";
    QTest::newRow("large, no exponent") << 1.0e7 << "10000000";
}

void TestDecimalField::rounded() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatRoundedValue(value), text);
}

void TestDecimalField::labelAndSuffix() {
    Box box(42.6, QStringLiteral("X"), QStringLiteral("px"));
    QVERIFY(box.show());
    QCOMPARE(box.edit()->text(), QStringLiteral("43"));
    QCOMPARE(box.field->labelView()->text(), QStringLiteral("X "));
    QCOMPARE(box.field->suffixView()->text(), QStringLiteral("px"));
    QVERIFY(box.field->labelView()->x() < box.edit()->x());
    QVERIFY(box.edit()->x() < box.field->suffixView()->x());
    QVERIFY(box.edit()->alignment() & Qt::AlignRight);
    Box plain(1);
    QVERIFY(plain.field->labelView() == nullptr && plain.field->suffixView() == nullptr);
}

CUTLOOM_TEST_MAIN(TestDecimalField)
#include "tst_decimal_field.moc"
