// The face-tracking document: its exact error texts, the numbers it accepts and refuses, the
// compact text it writes and reads back, range cutting and cache file names.

#include "app/analysis/face_track.h"
#include "app/core/checked_number.h"
#include "app/model/format_error.h"
#include "tests/support/test_environment.h"

using namespace cutloom;

// Feeds JSON text to FaceTrack::parseToolOutput and compares the resulting value or error message
// with an exact expectation, then checks the way back through toJsonText, slice and the cache file
// name. Many inputs are the one valid document with a single edit, so that a row passes or fails
// for that edit alone. Qt Test fills each table from the slot with the same name plus _data before
// it runs the test slot for every row. The test class keeps no state, so the tests don't depend on
// each other. Declaring FaceTrack as a metatype lets whole tracks serve as table columns.
Q_DECLARE_METATYPE(cutloom::FaceTrack)

namespace {

// A valid document with one sample of one face, in the layout the application writes.
const QByteArray kBase =
    R"({"version":1,"detector":"haar","width":1920,"height":1080,"startMs":0,"endMs":60000,"fps":3.0,)"
    R"("samples":[{"tMs":1000,"faces":[{"x":0.25,"y":0.5,"w":0.125,"h":0.25,"score":0.9}]}]})";

// Works on a copy, so kBase stays intact for the next row. Every occurrence of `from` is replaced,
// so a pattern has to be long enough to match one place: the quotes and colon in "width":1920 see
// to that.
QByteArray replaced(const char* from, const char* to) {
    QByteArray text = kBase;
    // Without this check a pattern that no longer matches would hand back the valid document
    // unchanged, and a row would test something other than its name says.
    Q_ASSERT(text.contains(from));
    return text.replace(from, to);
}

// The message of the format error that reading `text` raises; empty when it reads.
QString errorOf(const QByteArray& text) {
    try {
        // The value is dropped because the message is what counts here. An exception of another
        // type isn't caught and so can't pass for a format error.
        FaceTrack::parseToolOutput(text);
    } catch (const FaceTrackFormatError& error) {
        return error.message();
    }
    return {};
}

// Builds five samples, at 5000, 10000, 15000, 20000 and 25000 ms. The slice test relies on these
// times and positions, so changing them here changes what it must expect.
FaceTrack sampleTrack() {
    FaceTrack t;
    t.width = 1280;
    t.height = 720;
    t.startMs = 5000;
    t.endMs = 25000;
    t.fps = 3.0;
    t.detector = QStringLiteral("haar");
    for (qint64 ms = 5000; ms <= 25000; ms += 5000) {
        t.samples.push_back({ms, {{0.1, 0.2, 0.3, 0.4, 1.0}}});
    }
    // Sample 1 (10000 ms) ends up with no face and sample 2 (15000 ms) with two, while the others
    // keep one. Writing and slicing thus meet an empty, a single and a longer face list.
    t.samples[1].faces.clear();
    t.samples[2].faces.push_back({0.5, 0.25, 0.125, 0.2, 0.75});
    return t;
}

}  // namespace

class TestFaceTrack : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsTheBaseDocument();
    void formatErrors_data();
    void formatErrors();
    void notJson_data();
    void notJson();
    void lenientReading_data();
    void lenientReading();
    void writesCompactText();
    void roundTrip_data();
    void roundTrip();
    void refusesNonFiniteOnWrite();
    void sliceKeepsBothEnds();
    void aspect();
    void cacheFile();
};

void TestFaceTrack::readsTheBaseDocument() {
    const FaceTrack t = FaceTrack::parseToolOutput(kBase);
    QCOMPARE(t.width, 1920);
    QCOMPARE(t.height, 1080);
    QCOMPARE(t.startMs, 0);
    QCOMPARE(t.endMs, 60000);
    QCOMPARE(t.fps, 3.0);
    QCOMPARE(t.detector, QStringLiteral("haar"));
    QCOMPARE(t.samples.size(), size_t(1));
    QCOMPARE(t.samples[0].tMs, 1000);
    // Exact equality holds even for 0.9, which has no exact binary form: the text and the literal
    // both round to the same nearest double.
    QVERIFY(t.samples[0].faces == std::vector<FaceBox>({{0.25, 0.5, 0.125, 0.25, 0.9}}));
}

void TestFaceTrack::formatErrors_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    // The placeholder takes the refused value as JSON text, so 2, 2.0 and "1" in quotes give three
    // different messages.
    const QString unknown = QStringLiteral("facetrack: versi output tidak dikenal (%1)");
    const QString incomplete = QStringLiteral("facetrack: output tidak lengkap (%1)");

    QTest::newRow("version 2") << replaced(R"("version":1)", R"("version":2)") << unknown.arg("2");
    QTest::newRow("version 2.0") << replaced(R"("version":1)", R"("version":2.0)") << unknown.arg("2.0");
    QTest::newRow("version as text") << replaced(R"("version":1)", R"("version":"1")") << unknown.arg("\"1\"");
    // A missing version and a null one are reported alike, as null.
    QTest::newRow("version missing") << replaced(R"("version":1,)", "") << unknown.arg("null");
    QTest::newRow("version null") << replaced(R"("version":1)", R"("version":null)") << unknown.arg("null");
    // The message shows 1e+300 where the input says 1e300: the number is written out anew after
    // reading, not copied from the input.
    QTest::newRow("version huge") << replaced(R"("version":1)", R"("version":1e300)") << unknown.arg("1e+300");
    // The version is checked before anything else is read.
    QTest::newRow("version before width") << replaced(R"("version":1,)", R"("width":"x",)") << unknown.arg("null");

    // Well-formed JSON of the wrong kind has its own message, apart from the one for text that
    // can't be decoded, which notJson covers.
    QTest::newRow("array") << QByteArray("[1,2]") << QStringLiteral("facetrack: output bukan objek JSON");
    QTest::newRow("string") << QByteArray(R"("text")") << QStringLiteral("facetrack: output bukan objek JSON");

    QTest::newRow("width missing") << replaced(R"("width":1920,)", "")
                                   << incomplete.arg(R"("width" is missing)");
    // For a required field null counts as missing, not as a wrong type.
    QTest::newRow("width null") << replaced(R"("width":1920)", R"("width":null)")
                                << incomplete.arg(R"("width" is missing)");
    QTest::newRow("width text") << replaced(R"("width":1920)", R"("width":"1920")")
                                << incomplete.arg(R"("width" is not a number but string)");
    QTest::newRow("fps missing") << replaced(R"("fps":3.0,)", "") << incomplete.arg(R"("fps" is missing)");
    QTest::newRow("detector number") << replaced(R"("detector":"haar")", R"("detector":7)")
                                     << incomplete.arg(R"("detector" is not a text but number)");
    // Cutting just before the samples key also removes the document's last brace, so one is added
    // to keep the text valid JSON.
    QTest::newRow("samples missing") << QByteArray(kBase.left(kBase.indexOf(",\"samples\"")) + "}")
                                     << incomplete.arg(R"("samples" is missing)");
    // The array moves into an object under "a". The old final brace now closes that object, and
    // the appended one closes the document.
    QTest::newRow("samples object") << replaced(R"("samples":[)", R"("samples":{"a":[)").append('}')
                                    << incomplete.arg(R"("samples" is not an array but object)");
    // The number goes in ahead of the valid sample, which becomes sample 1. Positions in messages
    // count from zero.
    QTest::newRow("sample not object") << replaced(R"("samples":[)", R"("samples":[3,)")
                                       << incomplete.arg("sample 0 is not an object");
    QTest::newRow("sample without tMs") << replaced(R"("tMs":1000,)", "")
                                        << incomplete.arg(R"("tMs" of sample 0 is missing)");
    // Both ends of the list have to change together: the opening gains a key "f", and the bracket
    // that closed the faces becomes a brace.
    QTest::newRow("faces not array") << replaced(R"("faces":[{)", R"("faces":{"f":{)").replace("}]}]}", "}}}]}")
                                     << incomplete.arg(R"("faces" of sample 0 is not an array but object)");
    QTest::newRow("face not object") << replaced(R"("faces":[)", R"("faces":[true,)")
                                     << incomplete.arg("face 0 of sample 0 is not an object");

    // Face numbers report their own text, without the incomplete-output wrapping.
    QTest::newRow("score text") << replaced(R"("score":0.9)", R"("score":"0.9")")
                                << QStringLiteral("facetrack: \"score\" bukan angka");
    // Unlike width, a face number that is null, missing or text gets one and the same message.
    QTest::newRow("score null") << replaced(R"("score":0.9)", R"("score":null)")
                                << QStringLiteral("facetrack: \"score\" bukan angka");
    QTest::newRow("x missing") << replaced(R"("x":0.25,)", "") << QStringLiteral("facetrack: \"x\" bukan angka");

    // Whole numbers outside what the application keeps are refused, never converted blindly.
    QTest::newRow("negative width") << replaced(R"("width":1920)", R"("width":-1920)")
                                    << incomplete.arg(R"("width" is out of range: -1920)");
    // This is 2 to the power 32. Cut down to 32 bits it would become 0 and slip through as a
    // plausible value.
    QTest::newRow("height beyond int") << replaced(R"("height":1080)", R"("height":4294967296)")
                                       << incomplete.arg(R"("height" is out of range: 4294967296)");
    // One more than the largest unsigned 64-bit integer, so it is held as a real, which is why the
    // message shows it with an exponent.
    QTest::newRow("width beyond uint64") << replaced(R"("width":1920)", R"("width":18446744073709551616)")
                                         << incomplete.arg(R"("width" is out of range: 1.8446744073709552e+19)");
    QTest::newRow("startMs 1e300") << replaced(R"("startMs":0)", R"("startMs":1e300)")
                                   << incomplete.arg(R"("startMs" is out of range: 1e+300)");
    // This is 2^53 + 1, the first whole number a double can't hold. The message repeats it digit
    // for digit, so it mustn't pass through a double on the way, where it would become
    // 9007199254740992.
    QTest::newRow("endMs beyond 2^53") << replaced(R"("endMs":60000)", R"("endMs":9007199254740993)")
                                       << incomplete.arg(R"("endMs" is out of range: 9007199254740993)");
    QTest::newRow("negative tMs") << replaced(R"("tMs":1000)", R"("tMs":-5)")
                                  << incomplete.arg(R"("tMs" of sample 0 is out of range: -5)");
    QTest::newRow("negative fps") << replaced(R"("fps":3.0)", R"("fps":-3.0)")
                                  << incomplete.arg(R"("fps" is out of range: -3.0)");
}

void TestFaceTrack::formatErrors() {
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    QCOMPARE(errorOf(text), message);
    // The error belongs to the application's failure family, so the service can pass it on.
    try {
        // The text is read a second time to catch the error by its base class, which the first
        // check can't show. If nothing is thrown, QFAIL ends the test instead of letting it pass.
        FaceTrack::parseToolOutput(text);
        QFAIL("read");
    } catch (const AppFailure& failure) {
        QCOMPARE(failure.name(), QStringLiteral("FaceTrackFormatError"));
        // describeError has to return the message as it is, with nothing added around it.
        QCOMPARE(describeError(failure), message);
    }
}

void TestFaceTrack::notJson_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blank") << QByteArray(" \n");
    // Forty bytes end after the first digit of the width, so the object is never closed.
    QTest::newRow("cut off") << kBase.left(40);
    // A complete document followed by anything but blanks is refused as a whole, not read up to
    // its last brace.
    QTest::newRow("trailing text") << kBase + " progress";
    QTest::newRow("invalid utf-8 in text") << replaced("haar", "ha\xff");
    // Numbers beyond double range are refused by the decoder itself.
    QTest::newRow("face number beyond double") << replaced(R"("h":0.25)", R"("h":1e400)");
    // Compare the 1e300 rows of formatErrors_data: that number fits a double and fails the range
    // check, while this one already fails in decoding.
    QTest::newRow("time beyond double") << replaced(R"("endMs":60000)", R"("endMs":-1e400)");
}

void TestFaceTrack::notJson() {
    QFETCH(QByteArray, text);
    const QString message = errorOf(text);
    QVERIFY2(message.startsWith(QStringLiteral("facetrack: output bukan JSON (")), qPrintable(message));
    QVERIFY(message.endsWith(QLatin1Char(')')));
    // The decoder's own message sits between the parentheses.
    QVERIFY2(message.size() > int(strlen("facetrack: output bukan JSON ()")) + 10, qPrintable(message));
}

void TestFaceTrack::lenientReading_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<FaceTrack>("expected");
    // The expected tracks are built from a parsed document, so these rows lean on
    // readsTheBaseDocument for its actual values.
    const FaceTrack base = FaceTrack::parseToolOutput(kBase);

    QTest::newRow("version 1.0") << replaced(R"("version":1)", R"("version":1.0)") << base;
    FaceTrack noDetector = base;
    // An absent detector and a null one both become an empty text, whereas a number is refused in
    // formatErrors_data.
    noDetector.detector.clear();
    QTest::newRow("no detector") << replaced(R"("detector":"haar",)", "") << noDetector;
    QTest::newRow("detector null") << replaced(R"("detector":"haar")", R"("detector":null)") << noDetector;
    FaceTrack noFaces = base;
    noFaces.samples[0].faces.clear();
    QTest::newRow("faces null") << replaced(R"([{"x":0.25,"y":0.5,"w":0.125,"h":0.25,"score":0.9}])", "null")
                                << noFaces;
    QTest::newRow("faces absent") << replaced(R"(,"faces":[{"x":0.25,"y":0.5,"w":0.125,"h":0.25,"score":0.9}])", "")
                                  << noFaces;
    // Fractional whole-number fields are cut toward zero; integers are fine for real fields.
    FaceTrack cut = base;
    // 1919.9 becomes 1919, 2.5 becomes 2 and 999.99 becomes 999. Rounding to nearest would give
    // 1920 and 1000 for the first and last.
    cut.width = 1919;
    cut.startMs = 2;
    cut.samples[0].tMs = 999;
    QByteArray fractional = replaced(R"("width":1920)", R"("width":1919.9)");
    fractional.replace(R"("startMs":0)", R"("startMs":2.5)").replace(R"("tMs":1000)", R"("tMs":999.99)");
    QTest::newRow("fractional integers") << fractional << cut;
    FaceTrack whole = base;
    whole.samples[0].faces[0].score = 1;
    QTest::newRow("integer score") << replaced(R"("score":0.9)", R"("score":1)") << whole;
    // Replacing every comma and colon is harmless because none occurs inside a text value of
    // kBase.
    QTest::newRow("any layout") << QByteArray(kBase).replace(",", " ,\n\t").replace(":", " : ") << base;
}

void TestFaceTrack::lenientReading() {
    QFETCH(QByteArray, text);
    QFETCH(FaceTrack, expected);
    QVERIFY(FaceTrack::parseToolOutput(text) == expected);
}

// Pins down the written form byte by byte: key order, whole numbers without a point, reals with
// one even when they are whole (3.0, 1.0), an empty detector as "" and an empty face list as [].
void TestFaceTrack::writesCompactText() {
    FaceTrack t;
    t.width = 640;
    t.height = 360;
    t.startMs = 0;
    t.endMs = 2000;
    t.fps = 3;
    t.samples.push_back({0, {{0.5, 0.25, 1, 0.1, 1}}});
    t.samples.push_back({333, {}});
    QCOMPARE(t.toJsonText(),
             QByteArray(R"({"version":1,"detector":"","width":640,"height":360,"startMs":0,"endMs":2000,"fps":3.0,)"
                        R"("samples":[{"tMs":0,"faces":[{"x":0.5,"y":0.25,"w":1.0,"h":0.1,"score":1.0}]},)"
                        R"({"tMs":333,"faces":[]}]})"));
}

void TestFaceTrack::roundTrip_data() {
    QTest::addColumn<FaceTrack>("track");
    QTest::newRow("sample track") << sampleTrack();
    FaceTrack awkward = sampleTrack();
    awkward.detector = QStringLiteral("détecteur \"quoted\"");
    // The closest double below 3. Written with fewer digits it would read back as 3.0.
    awkward.fps = 2.9999999999999996;
    // Covers a tiny number, one that needs 17 digits (0.30000000000000004) and a negative zero. As
    // doubles -0.0 and 0.0 compare equal, so a sign lost in reading shows in the second written
    // text.
    awkward.samples[0].faces[0] = {1e-7, 0.1 + 0.2, -0.0, 123456.789, 0.6};
    // The end time and the width sit on the largest values that are accepted, the counterpart of
    // the range rows in formatErrors_data.
    awkward.endMs = kLargestExactInteger;
    awkward.width = std::numeric_limits<int>::max();
    QTest::newRow("awkward numbers") << awkward;
    QTest::newRow("empty") << FaceTrack{};
}

void TestFaceTrack::roundTrip() {
    QFETCH(FaceTrack, track);
    const QByteArray text = track.toJsonText();
    // Compact text holds no blanks. The one exception is the row whose detector contains a blank,
    // recognised by its escaped quotes.
    QVERIFY(!text.contains(' ') || text.contains("\"quoted\\\""));
    const FaceTrack back = FaceTrack::parseToolOutput(text);
    QVERIFY(back == track);
    // Writing the reread track has to give identical bytes, which catches differences that
    // equality of the values would miss.
    QCOMPARE(back.toJsonText(), text);
}

void TestFaceTrack::refusesNonFiniteOnWrite() {
    FaceTrack t = sampleTrack();
    t.fps = std::numeric_limits<double>::quiet_NaN();
    QVERIFY_THROWS_EXCEPTION(ArgumentError, t.toJsonText());
    // A fresh track is needed: with the NaN rate still in place, the call would throw whether or
    // not the face numbers are checked.
    t = sampleTrack();
    t.samples[0].faces[0].w = std::numeric_limits<double>::infinity();
    QVERIFY_THROWS_EXCEPTION(ArgumentError, t.toJsonText());
}

void TestFaceTrack::sliceKeepsBothEnds() {
    FaceTrack t = sampleTrack();
    t.startMs = 0;
    t.endMs = 60000;
    // Samples lie exactly on both bounds and both are kept: 10000, 15000 and 20000 ms stay, 5000
    // and 25000 go. The sample at 10000 stays although it has no faces.
    const FaceTrack s = t.slice(10000, 20000);
    QCOMPARE(s.startMs, 10000);
    QCOMPARE(s.endMs, 20000);
    QCOMPARE(s.width, t.width);
    QCOMPARE(s.height, t.height);
    QCOMPARE(s.fps, t.fps);
    QCOMPARE(s.detector, t.detector);
    QCOMPARE(s.samples.size(), size_t(3));
    QVERIFY(s.samples[0] == t.samples[1]);
    QVERIFY(s.samples[1] == t.samples[2]);
    QVERIFY(s.samples[2] == t.samples[3]);
    // This range falls between the samples at 10000 and 15000 ms. The result is empty; the nearest
    // sample isn't pulled in.
    QCOMPARE(t.slice(11000, 14000).samples.size(), size_t(0));
}

void TestFaceTrack::aspect() {
    FaceTrack t;
    t.width = 1080;
    t.height = 1920;
    QCOMPARE(t.aspect(), 0.5625);
    t.height = 0;
    // With a height of zero there is nothing to divide by, and 16:9 is returned instead.
    QCOMPARE(t.aspect(), 1.7777777777777777);
}

void TestFaceTrack::cacheFile() {
    QCOMPARE(faceCacheFile(QStringLiteral("/p/cache"), QStringLiteral("a1"), 0, 2000),
             QStringLiteral("/p/cache/a1_face_v1_0_2000.json"));
    // A folder that ends in a slash doesn't get a second one, and the end time goes beyond 32 bits
    // without being cut.
    QCOMPARE(faceCacheFile(QStringLiteral("/p/cache/"), QStringLiteral("a1"), 10000, 123456789012),
             QStringLiteral("/p/cache/a1_face_v1_10000_123456789012.json"));
    // The id becomes part of a file name, so one with a path separator is refused; "../x" would
    // otherwise name a file outside the cache folder.
    QVERIFY_THROWS_EXCEPTION(ArgumentError, faceCacheFile(QStringLiteral("/p/cache"), QStringLiteral("../x"), 0, 1));
    QVERIFY_THROWS_EXCEPTION(ArgumentError, faceCacheFile(QStringLiteral("/p/cache"), QStringLiteral("a\\b"), 0, 1));
}

CUTLOOM_TEST_MAIN(TestFaceTrack)
#include "tst_face_track.moc"
