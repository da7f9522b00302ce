// Render options: the stored `render_options` form read leniently (and refused whole on a member of
// the wrong type), its written form, and the default output file name with its length limit.

#include "app/render/render_options.h"
#include "tests/support/test_environment.h"

#include <QDateTime>

using namespace cutloom;

// Checks the pure parts of render options by running tables of inputs through the reader, the
// writer and the name builder; no render is started. Each `_data` slot fills rows that Qt Test
// feeds one at a time to the slot of the same name, which fetches its columns and compares. The
// two enums are declared as meta types so that they can be column types. Both file name tests
// share one fixed time, so their expected suffix is constant.
Q_DECLARE_METATYPE(OutputResolution)
Q_DECLARE_METATYPE(RenderQuality)

namespace {
// An hour and minute below ten, so the suffix also proves zero padding: 9:05 becomes 0905.
const QDateTime kWhen(QDate(2026, 12, 14), QTime(9, 5));
const QString kSuffix = QStringLiteral("_20261214-0905.mp4");
}  // namespace

class TestRenderOptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void storedOptions_data();
    void storedOptions();
    void writtenFormKeepsItsOrderAndReadsBack();
    void outputFileName_data();
    void outputFileName();
    void longTitleIsCutToFitTheFileSystem_data();
    void longTitleIsCutToFitTheFileSystem();
};

void TestRenderOptions::storedOptions_data() {
    // A null string stands for no stored value at all; the test turns it into nullopt.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<OutputResolution>("resolution");
    QTest::addColumn<int>("fps");
    QTest::addColumn<RenderQuality>("quality");
    QTest::addColumn<bool>("hevc");
    // The defaults each row falls back to, along with 30 fps and no HEVC.
    const auto d = OutputResolution::r1080;
    const auto s = RenderQuality::standard;
    QTest::newRow("nothing stored") << QString() << d << 30 << s << false;
    QTest::newRow("all four") << R"({"res":"r720","fps":60,"q":"high","hevc":true})" << OutputResolution::r720 << 60
                              << RenderQuality::high << true;
    // A number of the right type but not an accepted rate costs only itself: the resolution beside
    // it survives.
    QTest::newRow("fps 48 gives 30") << R"({"res":"r2160","fps":48})" << OutputResolution::r2160 << 30 << s << false;
    QTest::newRow("unknown quality") << R"({"q":"ultra","fps":25})" << d << 25 << s << false;
    QTest::newRow("unknown resolution") << R"({"res":"r4k","q":"draft"})" << d << 30 << RenderQuality::draft << false;
    // Unlike the other members, a string here just counts as false and does not discard the rest:
    // fps stays 24.
    QTest::newRow("hevc as a string") << R"({"hevc":"true","fps":24})" << d << 24 << s << false;
    QTest::newRow("null members count as absent") << R"({"res":null,"fps":null,"q":"high"})" << d << 30
                                                  << RenderQuality::high << false;
    // A member of the wrong type throws the whole value away, the good members with it.
    QTest::newRow("fps 30.0") << R"({"res":"r720","fps":30.0,"q":"high"})" << d << 30 << s << false;
    QTest::newRow("res not a string") << R"({"res":720,"q":"high","hevc":true})" << d << 30 << s << false;
    QTest::newRow("q not a string") << R"({"res":"r720","q":1})" << d << 30 << s << false;
    // A valid r720 is lost too, because the text "60" is the wrong type for fps.
    QTest::newRow("fps as text") << R"({"res":"r720","fps":"60"})" << d << 30 << s << false;
    QTest::newRow("an array") << R"([{"res":"r720"}])" << d << 30 << s << false;
    QTest::newRow("not JSON") << R"({"res":"r720",)" << d << 30 << s << false;
}

void TestRenderOptions::storedOptions() {
    QFETCH(QString, stored);
    QFETCH(OutputResolution, resolution);
    QFETCH(int, fps);
    QFETCH(RenderQuality, quality);
    QFETCH(bool, hevc);
    const RenderOptions o = storedRenderOptions(stored.isNull() ? std::nullopt : std::optional<QString>(stored));
    QCOMPARE(o.resolution, resolution);
    QCOMPARE(o.fps, fps);
    QCOMPARE(o.quality, quality);
    QCOMPARE(o.hevc, hevc);
    // Reading never fills the folder or the name, whichever row ran.
    QVERIFY(!o.outputFolder);
    QVERIFY(!o.fileName);
}

void TestRenderOptions::writtenFormKeepsItsOrderAndReadsBack() {
    RenderOptions o;
    o.resolution = OutputResolution::r1440;
    o.fps = 25;
    o.quality = RenderQuality::draft;
    o.hevc = true;
    o.outputFolder = QStringLiteral("/tmp/out");
    o.fileName = QStringLiteral("x.mp4");
    // Compared as exact text, so a change in member order or spacing fails here even if the JSON
    // means the same.
    const QString text = renderOptionsText(o);
    // The folder and the name are never stored.
    QCOMPARE(text, QStringLiteral(R"({"res":"r1440","fps":25,"q":"draft","hevc":true})"));
    // The round trip loses the folder and the name, so the expected value is cleared of them
    // first.
    RenderOptions expected = o;
    expected.outputFolder.reset();
    expected.fileName.reset();
    QCOMPARE(storedRenderOptions(text), expected);
}

void TestRenderOptions::outputFileName_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("name");
    QTest::newRow("number sign removed") << "Hook #1 mantap" << "Hook 1 mantap" + kSuffix;
    // Nothing is left after cleaning, so the fallback title takes over.
    QTest::newRow("only number signs") << "###" << "Untitled" + kSuffix;
    QTest::newRow("spaces, colon, question mark") << "  Tips: kenapa?  " << "Tips kenapa" + kSuffix;
    QTest::newRow("trailing dot and space") << "Akhir. " << "Akhir" + kSuffix;
    // The tab is dropped, not turned into a space.
    QTest::newRow("tab joins the words") << "satu\tdua" << "satudua" + kSuffix;
    QTest::newRow("runs of spaces") << "a   b" << "a b" + kSuffix;
    QTest::newRow("only dots") << "..." << "Untitled" + kSuffix;
    // Forbidden characters vanish without a substitute.
    QTest::newRow("path characters") << "a/b\\c|d*e\"f<g>h" << "abcdefgh" + kSuffix;
}

void TestRenderOptions::outputFileName() {
    QFETCH(QString, title);
    QFETCH(QString, name);
    // Qualified because the slot of the same name hides the free function inside this class.
    QCOMPARE(cutloom::outputFileName(title, kWhen), name);
}

void TestRenderOptions::longTitleIsCutToFitTheFileSystem_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("kept");
    // 255 bytes, less 10 kept for " (NN)" and ".part", less the 18 bytes of the suffix: 227 for the title.
    const QString e = QStringLiteral("é");          // 2 bytes
    const QString clapper = QStringLiteral("🎬");  // 4 bytes, a surrogate pair
    const QString accented = QStringLiteral("e\u0301");  // 3 bytes: a letter and its combining accent
    // 113 letters take 226 bytes; the one byte left cannot hold half a letter.
    QTest::newRow("300 bytes of two-byte letters") << e.repeated(150) << e.repeated(113);
    // One emoji more would make 229 bytes, so none fits.
    QTest::newRow("ascii then four-byte emoji") << QStringLiteral("a").repeated(225) + clapper.repeated(20)
                                                << QStringLiteral("a").repeated(225);
    // 56 emoji take 224 bytes, and a 57th would reach 228.
    QTest::newRow("emoji only") << clapper.repeated(75) << clapper.repeated(56);
    // 75 pairs take 225 bytes. A bare "e" would still fit in the remaining two, but without its
    // accent, so the cut falls before it.
    QTest::newRow("accent stays with its letter") << accented.repeated(100) << accented.repeated(75);
    // The 227-byte cut ends on the space, which must then be trimmed: cleaning has to follow the
    // cut too.
    QTest::newRow("cut before a space is cleaned") << QStringLiteral("a").repeated(226) + QStringLiteral(" ") +
                                                          QStringLiteral("b").repeated(80)
                                                   << QStringLiteral("a").repeated(226);
    // The boundary itself: 227 + 18 + 10 = 255, so nothing is cut.
    QTest::newRow("exactly fits") << QStringLiteral("x").repeated(227) << QStringLiteral("x").repeated(227);
}

void TestRenderOptions::longTitleIsCutToFitTheFileSystem() {
    QFETCH(QString, title);
    QFETCH(QString, kept);
    const QString name = cutloom::outputFileName(title, kWhen);
    QCOMPARE(name, kept + kSuffix);
    const QByteArray bytes = name.toUtf8();
    // The limit counts UTF-8 bytes, not QString characters, hence the conversion before measuring.
    QVERIFY(bytes.size() + kRenderNameReserveBytes <= kMaxFileNameBytes);
    // Valid UTF-8 throughout: nothing was split.
    QCOMPARE(QString::fromUtf8(bytes), name);
}

CUTLOOM_TEST_MAIN(TestRenderOptions)
#include "tst_render_options.moc"
