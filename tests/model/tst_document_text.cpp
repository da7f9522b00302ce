// The reel document's written text, byte for byte: a table of documents (an empty reel, every clip
// kind, texts that need escaping, extreme numbers, keys given twice) against the texts kept in
// tests/model/document_texts, which the writer of the whole document tree produced. Reading a kept
// text and writing it again gives the same text (extreme numbers: the clamped text kept beside it), and a real that is not finite anywhere in the
// document makes the encode fail rather than write something.

#include "app/model/format_error.h"
#include "app/model/json_io.h"
#include "app/model/reel_document.h"
#include "tests/model/document_samples.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <functional>

using namespace cutloom;

Q_DECLARE_METATYPE(std::function<void(ReelDocument&)>)

namespace {
QByteArray storedText(const QString& name) {
    QFile file(test::sourceDir() + QStringLiteral("/tests/model/document_texts/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray text = file.readAll();
    if (text.endsWith('\n')) text.chop(1);
    return text;
}
}  // namespace

class TestDocumentText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writtenTextIsTheStoredOne_data();
    void writtenTextIsTheStoredOne();
    void nonFiniteRealIsRefused_data();
    void nonFiniteRealIsRefused();
};

void TestDocumentText::writtenTextIsTheStoredOne_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<ReelDocument>("document");
    for (auto& [name, document] : samples::storedDocuments()) {
        QTest::newRow(name) << QString::fromLatin1(name) << document;
    }
}

void TestDocumentText::writtenTextIsTheStoredOne() {
    QFETCH(QString, name);
    QFETCH(ReelDocument, document);
    const QByteArray expected = storedText(name);
    QVERIFY2(!expected.isEmpty(), qPrintable(QStringLiteral("no stored text for ") + name));
    const QByteArray written = ReelDocument::encodeUtf8(document);
    QCOMPARE(written, expected);
    QCOMPARE(ReelDocument::encode(document), QString::fromUtf8(expected));
    // The text is nlohmann's own compact form of the values it holds (numbers, escapes, UTF-8).
    QCOMPARE(QByteArray::fromStdString(json::dump(json::parse(written))), written);
    // What is read from it writes the same text again; reading settles only line breaks in the
    // caption font's name.
    const ReelDocument read = ReelDocument::decodeUtf8(written);
    if (name == QLatin1String("odd_texts")) {
        QVERIFY(read.captions.style.fontFamily.startsWith(QLatin1String("font \"q\" \\ /      ")));
        QCOMPARE(read.videos[0].id, QString::fromUtf8(json::parse(written).at("videos")[0].at("id").get<std::string>()));
    } else if (name == QLatin1String("extreme_numbers")) {
        // Reading holds positions, scales, volumes, opacities, rotations and times within their
        // spans: the text read back is the clamped one, and reading that changes nothing more.
        const QByteArray clamped = storedText(QStringLiteral("extreme_numbers_read"));
        QVERIFY(!clamped.isEmpty());
        QCOMPARE(ReelDocument::encodeUtf8(read), clamped);
        QCOMPARE(ReelDocument::encodeUtf8(ReelDocument::decodeUtf8(clamped)), clamped);
    } else {
        QCOMPARE(ReelDocument::encodeUtf8(read), written);
    }
}

void TestDocumentText::nonFiniteRealIsRefused_data() {
    using Change = std::function<void(ReelDocument&)>;
    QTest::addColumn<Change>("change");
    const double nan = std::nan("");
    QTest::newRow("caption style size") << Change([=](ReelDocument& d) { d.captions.style.size = nan; });
    QTest::newRow("translation y") << Change([](ReelDocument& d) { d.captions.translation->y = INFINITY; });
    QTest::newRow("track gain") << Change([=](ReelDocument& d) { d.tracks[1].gain = nan; });
    QTest::newRow("main track pan") << Change([](ReelDocument& d) { d.mainTrack.pan = -INFINITY; });
    QTest::newRow("text clip x") << Change([=](ReelDocument& d) { d.texts[0].x = nan; });
    QTest::newRow("keyframe opacity") << Change([=](ReelDocument& d) { d.texts[0].keyframes[1].opacity = nan; });
    QTest::newRow("custom easing") << Change([=](ReelDocument& d) { d.texts[0].keyframes[1].easing.y2 = nan; });
    QTest::newRow("image mask angle") << Change([=](ReelDocument& d) { d.images[0].mask->angle = nan; });
    QTest::newRow("chroma key blend") << Change([=](ReelDocument& d) { d.images[0].chromaKey->blend = nan; });
    QTest::newRow("video volume") << Change([](ReelDocument& d) { d.videos[0].volume = INFINITY; });
    QTest::newRow("video effect strength") << Change([=](ReelDocument& d) { d.videos[0].effects[0].strength = nan; });
    QTest::newRow("voice amount") << Change([=](ReelDocument& d) { d.videos[0].voiceEffect.amount = nan; });
    QTest::newRow("audio volume point") << Change([=](ReelDocument& d) { d.audio[0].volumeKeyframes[1].gain = nan; });
    QTest::newRow("effect clip strength") << Change([](ReelDocument& d) { d.effects[0].strength = INFINITY; });
    QTest::newRow("adjustment level") << Change([=](ReelDocument& d) { d.sourceAdjustments[0].second.levels[2] = nan; });
    QTest::newRow("stabilisation point") << Change([=](ReelDocument& d) { d.sourceAdjustments[0].second.stabilization->points[0].y = nan; });
    QTest::newRow("adjustment background") << Change([=](ReelDocument& d) { d.sourceAdjustments[0].second.canvasBackground->amount = nan; });
    QTest::newRow("compound segment crop") << Change([=](ReelDocument& d) { d.compounds[0].second.segments[0].cropX = nan; });
    QTest::newRow("compound adjustment") << Change([=](ReelDocument& d) { d.compounds[0].second.adjustments[0].second.zoomEnd = nan; });
    QTest::newRow("grade wheel") << Change([=](ReelDocument& d) { d.grade.gain.blue = nan; });
    QTest::newRow("grade curve point") << Change([=](ReelDocument& d) { d.grade.curves[0].second[1].x = nan; });
    QTest::newRow("grade hsl") << Change([](ReelDocument& d) { d.grade.hsl[0].second.lightness = INFINITY; });
    QTest::newRow("grade match stats") << Change([=](ReelDocument& d) { d.grade.match->target.quantiles[8] = nan; });
    QTest::newRow("mix speech") << Change([](ReelDocument& d) { d.mix.speechEnhance = INFINITY; });
    QTest::newRow("canvas background") << Change([=](ReelDocument& d) { d.canvasBackground->amount = nan; });
}

void TestDocumentText::nonFiniteRealIsRefused() {
    QFETCH(std::function<void(ReelDocument&)>, change);
    ReelDocument document = samples::fullDocument();
    change(document);
    QVERIFY_THROWS_EXCEPTION(FormatError, ReelDocument::encodeUtf8(document));
    QVERIFY_THROWS_EXCEPTION(FormatError, ReelDocument::encode(document));
}

CUTLOOM_TEST_MAIN(TestDocumentText)
#include "tst_document_text.moc"
