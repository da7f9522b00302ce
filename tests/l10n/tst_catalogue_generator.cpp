// The generator refuses an incomplete or inconsistent catalogue and names the key and the language.
#include "tests/support/test_environment.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace cutloom;

namespace {

// Runs the Python catalogue generator on small made-up message files and checks which ones it
// refuses and what C++ it writes for the others. entry() builds the JSON of one key, a test joins
// such entries into a file, and generate() writes the files, starts the script and hands back its
// exit code, error text and output directory as a Run. An exit code of -1 means the script did not
// finish, which no test accepts. The output lives in the calling test's QTemporaryDir, so it must
// be read before that goes out of scope.
struct Run {
    int exitCode = -1;
    QString errors;
    QString outDir;
};

// Has to match the languages the generator demands: entry() fills in these codes, and a successful
// run is expected to give one .cpp for each of them.
const char* const kLanguages[] = {"ar", "en", "es", "fr", "hi", "id", "ms", "nl", "pt", "zh"};

// One entry with a text in every language; `skip` leaves one language out.
QByteArray entry(const QByteArray& key, const QByteArray& params, const QByteArray& text,
                 const QByteArray& skip = {}) {
    // params and text go in as raw JSON, so a quote inside a text must arrive already escaped. The
    // result has no outer braces, which the caller adds: entry("goodOne", {}, "Fine") gives
    // "goodOne": {"ar": "Fine", "en": "Fine", ...}.
    QByteArray out = "\"" + key + "\": {";
    if (!params.isEmpty()) out += "\"params\": " + params + ", ";
    bool first = true;
    for (const char* lang : kLanguages) {
        if (skip == lang) continue;
        // The comma depends on what has been written, not on the position in the list: with ar
        // skipped, en still comes first without one.
        if (!first) out += ", ";
        first = false;
        out += "\"" + QByteArray(lang) + "\": \"" + text + "\"";
    }
    return out + "}";
}

Run generate(const QMap<QString, QByteArray>& files, QTemporaryDir& dir) {
    const QString messages = dir.filePath(QStringLiteral("messages"));
    QDir().mkpath(messages);
    for (auto it = files.begin(); it != files.end(); ++it) {
        // f is closed at the end of each pass, so its bytes are on disk before the script starts.
        QFile f(messages + u'/' + it.key());
        f.open(QIODevice::WriteOnly);
        f.write(it.value());
    }
    Run run;
    run.outDir = dir.filePath(QStringLiteral("out"));
    QProcess p;
    p.start(QStringLiteral(CUTLOOM_PYTHON3),
            {test::sourceDir() + QStringLiteral("/app/l10n/generate_catalogue.py"), QStringLiteral("--messages"),
             messages, QStringLiteral("--out"), run.outDir});
    // Also false when the interpreter could not be started; the Run then keeps its -1 and has no
    // error text.
    if (!p.waitForFinished(30000)) return run;
    run.exitCode = p.exitCode();
    run.errors = QString::fromUtf8(p.readAllStandardError());
    return run;
}

}  // namespace

class TestCatalogueGenerator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void refusesBadCatalogue_data() {
        QTest::addColumn<QByteArray>("fileA");
        QTest::addColumn<QByteArray>("fileB");
        QTest::addColumn<QString>("expected");

        const QByteArray good = entry("goodOne", {}, "Fine");
        QTest::newRow("missing language")
            << "{" + good + ", " + entry("brandNew", {}, "Hello", "ms") + "}" << QByteArray("{}")
            << QStringLiteral("a.json: brandNew [ms]: missing in this language");
        QTest::newRow("only one language")
            << QByteArray("{\"onlyEnglish\": {\"en\": \"Hello\"}}") << QByteArray("{}")
            << QStringLiteral("a.json: onlyEnglish [ar]: missing in this language");
        QTest::newRow("undeclared parameter")
            << "{" + entry("counted", "[\"count:int\"]", "{count} of {total}") + "}" << QByteArray("{}")
            << QStringLiteral("a.json: counted [ar]: parameter 'total' is not declared by the key");
        // The text uses name but not count. All languages share it, and the test looks for its
        // line anywhere in the errors, so naming en is enough.
        QTest::newRow("dropped parameter")
            << "{" + entry("counted", "[\"count:int\", \"name:text\"]", "{name}") + "}" << QByteArray("{}")
            << QStringLiteral("a.json: counted [en]: drops the declared parameter 'count'");
        QTest::newRow("key in two files")
            << "{" + good + "}" << "{" + good + "}"
            << QStringLiteral("b.json: goodOne: defined twice (also in a.json)");
        QTest::newRow("key twice in one file")
            << "{" + good + ", " + good + "}" << QByteArray("{}")
            << QStringLiteral("a.json: goodOne: defined twice in this file");
        QTest::newRow("bad parameter type")
            << "{" + entry("typed", "[\"count:float\"]", "{count}") + "}" << QByteArray("{}")
            << QStringLiteral("a.json: typed: bad parameter declaration");
        QTest::newRow("key that is no identifier")
            << "{" + entry("Bad-key", {}, "x") + "}" << QByteArray("{}")
            << QStringLiteral("a.json: Bad-key: not a usable member name");
        // replace() changes every opening brace, which works here because the entry has just one:
        // no params and no brace in the text. Both keys then ask for a member failed() without
        // arguments.
        QTest::newRow("two keys, one member, same argument types")
            << "{" + entry("failedPlain", {}, "x").replace("{", "{\"member\": \"failed\", ") + ", " + entry("failed", {}, "y") + "}"
            << QByteArray("{}")
            << QStringLiteral("a.json: failedPlain: same member and argument types as 'failed'");
        // All languages get the same text, but the rule is about Arabic, where the bracket needs a
        // right-to-left mark before it.
        QTest::newRow("Arabic bracket after a parameter without RLM")
            << "{" + entry("counted", "[\"count:int\"]", "{count} (files)") + "}" << QByteArray("{}")
            << QStringLiteral("a.json: counted [ar]: '(' after a parameter needs U+200F");
        QTest::newRow("lone brace")
            << "{" + entry("braced", {}, "a } b") + "}" << QByteArray("{}")
            << QStringLiteral("a.json: braced [ar]: lone '}'");
    }

    void refusesBadCatalogue() {
        QFETCH(QByteArray, fileA);
        QFETCH(QByteArray, fileB);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const Run run = generate({{QStringLiteral("a.json"), fileA}, {QStringLiteral("b.json"), fileB}}, dir);
        // Exactly 1, so a script that timed out or never started (-1) does not pass as a refusal.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(expected), qPrintable(run.errors));
        // A refused catalogue must leave no header behind that a build could pick up.
        QVERIFY(!QFileInfo::exists(run.outDir + QStringLiteral("/app_localizations.h")));
    }

    void generatesOneUnitPerLanguage() {
        QTemporaryDir dir;
        // After C++ unescaping the JSON still holds \" for each quote. Doubled braces stand for
        // literal ones, unlike the lone brace refused above.
        const QByteArray ordered = "{" + entry("plain", {}, "Plain \\\"quoted\\\" {{braces}}") + ", " +
                  entry("reordered", "[\"a:int\", \"b:text\"]", "{b} then {a}") + "}";
        const Run run = generate({{QStringLiteral("a.json"), ordered}}, dir);
        QCOMPARE(run.exitCode, 0);
        for (const char* lang : kLanguages)
            QVERIFY(QFileInfo::exists(run.outDir + QStringLiteral("/app_localizations_%1.cpp").arg(QLatin1String(lang))));
        QFile header(run.outDir + QStringLiteral("/app_localizations.h"));
        QVERIFY(header.open(QIODevice::ReadOnly));
        const QByteArray text = header.readAll();
        QVERIFY(text.contains("QString plain() const;"));
        // The arguments follow the order of params (a, then b), although the text uses b first;
        // int becomes qint64 and text a const QString&.
        QVERIFY(text.contains("QString reordered(qint64 a, const QString& b) const;"));
    }

    void keywordsAndOverloadsGetUsableMembers() {
        QTemporaryDir dir;
        QByteArray plain = entry("failedPlain", {}, "Failed");
        plain.replace("{", "{\"member\": \"failed\", ");
        // or is a reserved word in C++, so its member gets a trailing underscore. The two failed
        // members differ in their arguments, so they may share the name as overloads.
        const QByteArray file = "{" + entry("or", {}, "or") + ", " + plain + ", " +
                                entry("failed", "[\"error:text\"]", "Failed: {error}") + "}";
        const Run run = generate({{QStringLiteral("a.json"), file}}, dir);
        QCOMPARE(run.exitCode, 0);
        QFile header(run.outDir + QStringLiteral("/app_localizations.h"));
        QVERIFY(header.open(QIODevice::ReadOnly));
        const QByteArray text = header.readAll();
        QVERIFY(text.contains("QString or_() const;"));
        QVERIFY(text.contains("QString failed() const;"));
        QVERIFY(text.contains("QString failed(const QString& error) const;"));
    }

    void omitsLetsALanguageLeaveAParameterOut() {
        QTemporaryDir dir;
        // Written by hand because entry() can neither add omits nor give one language its own
        // text. Without omits, the zh text lacking n would be refused like the dropped parameter
        // above.
        QByteArray file = "{\"counted\": {\"params\": [\"n:int\"], \"omits\": {\"zh\": [\"n\"]}";
        // Each pass can start with a comma, since params and omits already stand before it.
        for (const char* lang : kLanguages)
            file += ", \"" + QByteArray(lang) + "\": \"" + (QByteArray(lang) == "zh" ? "many" : "{n} items") + "\"";
        file += "}}";
        QCOMPARE(generate({{QStringLiteral("a.json"), file}}, dir).exitCode, 0);
    }
};

CUTLOOM_TEST_MAIN(TestCatalogueGenerator)
#include "tst_catalogue_generator.moc"
