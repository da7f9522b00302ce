// Looking up a key of a parsed object: the value itself for a key that is there, none for a key that
// is absent or null and for a value that is not an object, whatever keys share the asked key's length
// or first letters.

#include "app/model/json_io.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

class TestJsonIo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void find_data();
    void find();
};

void TestJsonIo::find_data() {
    QTest::addColumn<QByteArray>("object");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("found");  // the value's text; empty: none
    const QByteArray keys = R"({"s":1,"sp":2,"sx":3,"":4,"ab":5,"ba":6,"n":null,"long key":7})";
    QTest::newRow("one letter") << keys << QByteArray("s") << QByteArray("1");
    QTest::newRow("two letters after one") << keys << QByteArray("sp") << QByteArray("2");
    QTest::newRow("same first letter") << keys << QByteArray("sx") << QByteArray("3");
    QTest::newRow("same letters, other order") << keys << QByteArray("ba") << QByteArray("6");
    QTest::newRow("the empty key") << keys << QByteArray("") << QByteArray("4");
    QTest::newRow("a longer key") << keys << QByteArray("long key") << QByteArray("7");
    QTest::newRow("absent, same length") << keys << QByteArray("sq") << QByteArray();
    QTest::newRow("absent, a prefix of a key") << keys << QByteArray("long") << QByteArray();
    QTest::newRow("absent, longer than every key") << keys << QByteArray("long keys") << QByteArray();
    QTest::newRow("null") << keys << QByteArray("n") << QByteArray();
    QTest::newRow("empty object") << QByteArray("{}") << QByteArray("s") << QByteArray();
    QTest::newRow("an array") << QByteArray(R"(["s",1])") << QByteArray("s") << QByteArray();
    QTest::newRow("a text") << QByteArray(R"("s")") << QByteArray("s") << QByteArray();
    QTest::newRow("nested values") << QByteArray(R"({"a":{"b":1},"b":[2]})") << QByteArray("b") << QByteArray("[2]");
}

void TestJsonIo::find() {
    QFETCH(QByteArray, object);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, found);
    const json::Json value = json::parse(object);
    const json::Json* hit = json::find(value, std::string_view(key.constData(), std::size_t(key.size())));
    if (found.isEmpty()) {
        QVERIFY(!hit);
        return;
    }
    QVERIFY(hit);
    QCOMPARE(QByteArray::fromStdString(json::dump(*hit)), found);
    // The value inside the object, not a copy.
    QCOMPARE(hit, &value.at(key.toStdString()));
}

CUTLOOM_TEST_MAIN(TestJsonIo)
#include "tst_json_io.moc"
