// Looking up a key of a parsed object: the value itself for a key that is there, none for a key that
// is absent or null and for a value that is not an object, whatever keys share the asked key's length
// or first letters. The parser for large texts gives the tree nlohmann's own gives, keys given twice
// and failures alike.

#include "app/model/json_io.h"
#include "app/model/json_tree.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

class TestJsonIo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void find_data();
    void find();
    void largeParseGivesTheSameTree_data();
    void largeParseGivesTheSameTree();
    void nulByteIsNoJson_data();
    void nulByteIsNoJson();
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

void TestJsonIo::largeParseGivesTheSameTree_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("nested") << QByteArray(R"({"a":[1,-2,3.5,{"b":[[],{}]}],"c":{"d":{"e":null}},"f":true,"g":false})");
    QTest::newRow("numbers") << QByteArray(R"([0,-0,-0.0,18446744073709551615,-9223372036854775808,1e400,5e-324,1.5E+3])");
    QTest::newRow("texts") << QByteArray(R"({"k\"\u00e9":"a\nb\u0000\ud83d\ude00","":""})");
    QTest::newRow("a key twice") << QByteArray(R"({"a":1,"b":2,"a":3})");
    QTest::newRow("a key twice, object then number") << QByteArray(R"({"a":{"x":[1,2]},"b":0,"a":7})");
    QTest::newRow("a key twice, nested") << QByteArray(R"([{"s":{"t":1,"t":{"u":2}},"s":{"v":3}}])");
    QTest::newRow("keys alike in length and ends") << QByteArray(R"({"axb":1,"ayb":2,"azb":3,"ayb":4})");
    QByteArray many = "{";
    for (int i = 0; i < 100; ++i) many += "\"k" + QByteArray::number(i % 70) + "\":" + QByteArray::number(i) + ",";
    many += "\"end\":[]}";
    QTest::newRow("a hundred members, thirty keys twice") << many;
    QTest::newRow("a number alone") << QByteArray("42");
    QTest::newRow("a text alone") << QByteArray(R"("x")");
    QTest::newRow("white space around") << QByteArray(" \n{ \"a\" : [ 1 , 2 ] }\t");
    // Not one JSON value: both refuse it.
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("unclosed") << QByteArray(R"({"a":[1,2)");
    QTest::newRow("trailing text") << QByteArray(R"({"a":1} x)");
    QTest::newRow("two values") << QByteArray("1 2");
    QTest::newRow("bad escape") << QByteArray(R"(["\ud800"])");
    QTest::newRow("comment") << QByteArray("[1 /* no */]");
}

void TestJsonIo::largeParseGivesTheSameTree() {
    QFETCH(QByteArray, text);
    const std::string_view view(text.constData(), std::size_t(text.size()));
    QString ownError, largeError;
    json::Json own, large;
    try {
        own = json::parse(view);
    } catch (const FormatError& e) {
        ownError = e.message();
    }
    try {
        large = json::parseLarge(view);
    } catch (const FormatError& e) {
        largeError = e.message();
    }
    QCOMPARE(largeError, ownError);
    QCOMPARE(QByteArray::fromStdString(json::dump(large)), QByteArray::fromStdString(json::dump(own)));
    QVERIFY(large == own);
    if (ownError.isEmpty()) QCOMPARE(large.type_name(), own.type_name());
}

// JSON has no raw NUL byte; the reader underneath stops at one, which made a value followed by a NUL
// and anything at all read as that value.
void TestJsonIo::nulByteIsNoJson_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("an object, a NUL and more") << QByteArray(R"({"message":"x"})" "\0" "garbage", 23);
    QTest::newRow("an object and NULs") << QByteArray(R"({"a":1})" "\0\0\0", 10);
    QTest::newRow("a NUL alone") << QByteArray("\0", 1);
    QTest::newRow("a NUL inside a text") << QByteArray("[\"a\0b\"]", 7);
}

void TestJsonIo::nulByteIsNoJson() {
    QFETCH(QByteArray, text);
    const std::string_view view(text.constData(), std::size_t(text.size()));
    QVERIFY_THROWS_EXCEPTION(FormatError, json::parse(view));
    QVERIFY_THROWS_EXCEPTION(FormatError, json::parseLarge(view));
    QVERIFY(!json::tryParse(text).has_value());
}

CUTLOOM_TEST_MAIN(TestJsonIo)
#include "tst_json_io.moc"
