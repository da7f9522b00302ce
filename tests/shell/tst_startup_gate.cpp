// The start-up gate's stage rules, the set-up rule over the tools, and the first-run language
// proposal (country, system locale, time zone) with the 2 s country lookup against a local server.

#include "app/shell/language_proposal.h"
#include "app/shell/startup_gate_rules.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_environment.h"

#include <QNetworkAccessManager>

using namespace cutloom;
using namespace cutloom::test;

// Most cases are tables run against plain functions: flags go in and a stage comes out, tool
// findings give a yes or no, and country, locale and zone give a language. The rows matter as a
// set, because together they fix which input wins when several disagree. Two cases go further: one
// reads the locale from a hand-made environment, the other sends a real HTTP request to a fake
// server. Declaring the metatype lets StartupStage serve as a column type in the stage table.
Q_DECLARE_METATYPE(cutloom::StartupStage)

class TestStartupGate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void stages_data();
    void stages();
    void setupNeeded_data();
    void setupNeeded();
    void proposal_data();
    void proposal();
    void splitLocale_data();
    void splitLocale();
    void systemLocaleTz();
    void geoLookup_data();
    void geoLookup();
};

// The rows fix the order language, intro, setup, app. A finished onboarding outranks a missing
// language flag, so such a user goes on to setup and is not asked for the language again.
void TestStartupGate::stages_data() {
    QTest::addColumn<bool>("onboarding");
    QTest::addColumn<bool>("language");
    QTest::addColumn<bool>("setup");
    QTest::addColumn<bool>("needsSetup");
    QTest::addColumn<StartupStage>("expected");
    QTest::newRow("fresh") << false << false << false << false << StartupStage::language;
    QTest::newRow("language chosen") << false << true << false << false << StartupStage::intro;
    QTest::newRow("onboarded without language flag") << true << false << false << false << StartupStage::setup;
    QTest::newRow("all done") << true << true << true << false << StartupStage::app;
    // The setup flag alone does not open the app: needsSetup sends a user who had finished
    // everything back to setup.
    QTest::newRow("tools missing again") << true << true << true << true << StartupStage::setup;
    // Missing tools do not cut the intro short; setup gets its turn once onboarding is done.
    QTest::newRow("tools missing during intro") << false << true << false << true << StartupStage::intro;
}

void TestStartupGate::stages() {
    QFETCH(bool, onboarding);
    QFETCH(bool, language);
    QFETCH(bool, setup);
    QFETCH(bool, needsSetup);
    QFETCH(StartupStage, expected);
    QCOMPARE(chooseStartupStage(onboarding, language, setup, needsSetup), expected);
}

// A missing tool asks for setup whatever the probe says, as the model row shows with the probe
// still running. With all tools present, a running probe does not ask for setup, and the encoder
// count matters once the probe is done: 0 needs setup, 1 is enough.
void TestStartupGate::setupNeeded_data() {
    QTest::addColumn<QString>("missing");  // one of ffmpeg, whisper, ytdlp, model, or empty
    QTest::addColumn<int>("probe");        // 0 running, 1 failed, 2 done
    QTest::addColumn<int>("encoders");
    QTest::addColumn<bool>("expected");
    QTest::newRow("ready with x264 only") << "" << 2 << 1 << false;
    QTest::newRow("no working encoder") << "" << 2 << 0 << true;
    QTest::newRow("probe failed") << "" << 1 << 0 << true;
    QTest::newRow("probe running") << "" << 0 << 0 << false;
    QTest::newRow("yt-dlp missing") << "ytdlp" << 2 << 1 << true;
    QTest::newRow("model missing") << "model" << 0 << 0 << true;
    QTest::newRow("ffmpeg missing") << "ffmpeg" << 2 << 2 << true;
    QTest::newRow("whisper missing") << "whisper" << 2 << 1 << true;
}

void TestStartupGate::setupNeeded() {
    QFETCH(QString, missing);
    QFETCH(int, probe);
    QFETCH(int, encoders);
    QFETCH(bool, expected);
    ToolReadiness tools;
    // At most one tool is missing per row. A misspelt name in the table would match none of these
    // and leave all four found.
    tools.ffmpegFound = missing != QLatin1String("ffmpeg");
    tools.whisperFound = missing != QLatin1String("whisper");
    tools.ytDlpFound = missing != QLatin1String("ytdlp");
    tools.modelInstalled = missing != QLatin1String("model");
    tools.probe = probe == 0 ? ToolReadiness::Probe::running : probe == 1 ? ToolReadiness::Probe::failed : ToolReadiness::Probe::done;
    tools.workingEncoders = encoders;
    // The namespace is required: inside the class the plain name finds the test slot, which takes
    // no arguments and hides the free function.
    QCOMPARE(cutloom::setupNeeded(tools), expected);
}

// A known country is looked at first. ID settles the language at once, while another country
// switches off the Indonesian zone rule and leaves the choice to the locale: MY with en_US in
// Asia/Jakarta gives en. Without a country, an Indonesian locale or zone gives id, then the
// locale's own language counts, and en is the last resort.
void TestStartupGate::proposal_data() {
    QTest::addColumn<QString>("country");  // "-": none
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("expected");
    QTest::newRow("lower-case id country") << "id" << "en_US" << "Europe/Berlin" << "id";
    QTest::newRow("MY with ms_MY") << "MY" << "ms_MY" << "Asia/Kuala_Lumpur" << "ms";
    QTest::newRow("MY beats Jakarta zone") << "MY" << "en_US" << "Asia/Jakarta" << "en";
    QTest::newRow("en_ID") << "-" << "en_ID" << "UTC" << "id";
    QTest::newRow("id alone") << "-" << "id" << "UTC" << "id";
    // Here id comes from the language part of the locale. The region is SG, and splitLocale checks
    // that this pair does not count as Indonesian.
    QTest::newRow("id_SG") << "-" << "id_SG" << "UTC" << "id";
    QTest::newRow("Makassar zone") << "-" << "en_US" << "Asia/Makassar" << "id";
    QTest::newRow("WITA with blanks") << "-" << "en_US" << "  WITA " << "id";
    // German is not among the offered languages and Berlin is no Indonesian zone, so the proposal
    // falls to en.
    QTest::newRow("de_DE Berlin") << "-" << "de_DE" << "Europe/Berlin" << "en";
    QTest::newRow("pt_BR") << "-" << "pt_BR" << "America/Sao_Paulo" << "pt";
    QTest::newRow("zh-Hant-TW") << "-" << "zh-Hant-TW" << "Asia/Taipei" << "zh";
    QTest::newRow("empty locale") << "-" << "" << "UTC" << "en";
    QTest::newRow("empty locale, Jakarta") << "-" << "" << "Asia/Jakarta" << "id";
    // If an empty country counted as known, it would block the locale rule as MY does, and en_ID
    // would no longer lead to id.
    QTest::newRow("empty country counts as none") << "" << "en_ID" << "UTC" << "id";
}

void TestStartupGate::proposal() {
    QFETCH(QString, country);
    QFETCH(QString, locale);
    QFETCH(QString, zone);
    QFETCH(QString, expected);
    // An empty cell stays an optional holding an empty string; only "-" becomes no value at all.
    // The last row depends on that difference.
    const std::optional<QString> c = country == QLatin1String("-") ? std::nullopt : std::optional<QString>(country);
    QCOMPARE(resolveUiLanguage(c, locale, zone), expected);
}

void TestStartupGate::splitLocale_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("country");
    QTest::newRow("en_US.UTF-8") << "en_US.UTF-8" << "en" << "US";
    // The script part in the middle is skipped, so Hans is not mistaken for the country.
    QTest::newRow("zh-Hans-CN") << "zh-Hans-CN" << "zh" << "CN";
    QTest::newRow("id") << "id" << "id" << "";
    // Both extras at once: the script Latn is skipped and the modifier after @ is cut off, leaving
    // sr and RS.
    QTest::newRow("sr_Latn_RS@latin") << "sr_Latn_RS@latin" << "sr" << "RS";
}

void TestStartupGate::splitLocale() {
    QFETCH(QString, name);
    QFETCH(QString, language);
    QFETCH(QString, country);
    // The parentheses around LocaleParts keep the preprocessor from reading the comma inside the
    // braces as a separator between macro arguments.
    QCOMPARE(splitLocaleName(name), (LocaleParts{language, country}));
    QVERIFY(!isIndonesianLocaleOrZone(QStringLiteral("id_SG"), QStringLiteral("UTC")));
}

void TestStartupGate::systemLocaleTz() {
    // The environment starts out empty, so the TZ the suite itself runs with is not in it.
    QProcessEnvironment env;
    // POSIX allows a colon before the zone name; it has to be removed, or the name would not match
    // a known zone.
    env.insert(QStringLiteral("TZ"), QStringLiteral(":Asia/Makassar"));
    QCOMPARE(readSystemLocale(env).timeZoneName, QStringLiteral("Asia/Makassar"));
    env.insert(QStringLiteral("TZ"), QString());
    // An empty TZ falls back to another source. The result depends on the machine, so only its
    // presence is checked.
    QVERIFY(!readSystemLocale(env).timeZoneName.isEmpty());
}

void TestStartupGate::geoLookup_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");  // "-": none
    QTest::newRow("plain") << 200 << QByteArray(R"({"country":"id"})") << "ID";
    QTest::newRow("inside data") << 200 << QByteArray(R"({"data":{"country":"MY"}})") << "MY";
    QTest::newRow("three letters") << 200 << QByteArray(R"({"country":"IDN"})") << "-";
    QTest::newRow("not ASCII letters") << 200 << QByteArray(R"({"country":"I1"})") << "-";
    // The body is valid in this row and in the 404 row, so it is the status alone that rules the
    // answer out.
    QTest::newRow("server error") << 500 << QByteArray(R"({"country":"ID"})") << "-";
    QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "-";
    QTest::newRow("number") << 200 << QByteArray(R"({"country":12})") << "-";
    QTest::newRow("not found") << 404 << QByteArray(R"({"country":"ID"})") << "-";
    // A null data member does not hide the country beside it, and the code is returned in upper
    // case: nl becomes NL.
    QTest::newRow("data null") << 200 << QByteArray(R"({"data":null,"country":"nl"})") << "NL";
    QTest::newRow("data not an object") << 200 << QByteArray(R"({"data":"x"})") << "-";
}

void TestStartupGate::geoLookup() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    FakeHttpServer server;
    QVERIFY(server.listen());
    // The lookup is given the base address ending in /api and appends /v1/geo itself.
    server.on("GET", QStringLiteral("/api/v1/geo"), HttpResponse::json(body, status));
    QNetworkAccessManager client;
    auto future = lookupGeoCountry(&client, server.url(QStringLiteral("/api")));
    // Waiting this way keeps the event loop turning, which the network reply needs; asking for the
    // result at once would block this thread. The limit lies well above the lookup's own 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 5000);
    QCOMPARE(future.result().value_or(QStringLiteral("-")), expected);
    // One request in every row: an error status or an unusable body is not tried again.
    QCOMPARE(server.requestCount(QStringLiteral("/api/v1/geo")), 1);
}

CUTLOOM_TEST_MAIN(TestStartupGate)
#include "tst_startup_gate.moc"
