// The launcher and the AppStream entry the build writes: their names, generic names, comments,
// summaries and descriptions are the catalogue's in each of its languages, the launcher opens the
// application only (no file types, no file arguments), one id names component and launcher, the
// icon is there at every size it names, and the screenshot the entry describes is the checked-in
// picture at the stated size.

#include "app/l10n/localizations.h"
#include "app/platform/install_layout.h"
#include "tests/support/test_environment.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

using namespace cutloom;
using namespace cutloom::test;

namespace {
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The keys of the launcher's [Desktop Entry] group and their values (escapes left as written).
QMap<QString, QString> launcherKeys() {
    QMap<QString, QString> keys;
    bool inEntry = false;
    for (const QString& line : QString::fromUtf8(readAll(QStringLiteral(CUTLOOM_LAUNCHER_FILE))).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
        } else if (inEntry && line.contains(QLatin1Char('='))) {
            keys.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
        }
    }
    return keys;
}

// A text of the catalogue that only the desktop shows (app/l10n/messages/*.json, "desktop": true).
QJsonObject desktopText(const QString& key) {
    const QDir folder(sourceDir() + QStringLiteral("/app/l10n/messages"));
    for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QJsonObject entry = QJsonDocument::fromJson(readAll(folder.filePath(name))).object().value(key).toObject();
        if (entry.value(QStringLiteral("desktop")).toBool()) return entry;
    }
    return {};
}

// A localised key as a launcher reads it for `language`: Key[language], else Key.
QString localised(const QMap<QString, QString>& keys, const QString& key, const QString& language) {
    return keys.value(key + QLatin1Char('[') + language + QLatin1Char(']'), keys.value(key));
}
}  // namespace

class TestLauncherFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void launcherSpeaksTheCatalogue_data();
    void launcherSpeaksTheCatalogue();
    void launcherOpensOnlyTheApplication();
    void oneIdForComponentAndLauncher();
    void iconAtEverySize();
    void metainfoSpeaksTheCatalogue();
    void screenshotIsTheCheckedInPicture();
};

void TestLauncherFiles::launcherSpeaksTheCatalogue_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("message");
    QTest::newRow("Name") << QStringLiteral("Name") << QStringLiteral("launcherName");
    QTest::newRow("GenericName") << QStringLiteral("GenericName") << QStringLiteral("launcherGenericName");
    QTest::newRow("Comment") << QStringLiteral("Comment") << QStringLiteral("launcherComment");
}

void TestLauncherFiles::launcherSpeaksTheCatalogue() {
    QFETCH(QString, key);
    QFETCH(QString, message);
    const QJsonObject texts = desktopText(message);
    QVERIFY2(!texts.isEmpty(), qPrintable(message));
    const auto keys = launcherKeys();
    QVERIFY2(!keys.isEmpty(), CUTLOOM_LAUNCHER_FILE);
    QCOMPARE(keys.value(key), texts.value(QStringLiteral("en")).toString());
    QCOMPARE(supportedLanguageCodes().size(), 10);
    for (const QString& language : supportedLanguageCodes()) {
        const QString text = texts.value(language).toString();
        QVERIFY2(!text.isEmpty(), qPrintable(language));
        QCOMPARE(localised(keys, key, language), text);
    }
}

// The program takes no file arguments, so the launcher hands it none and offers it for no file type;
// the keys are of the format version the launcher states (1.4), which Debian 12's validator knows.
void TestLauncherFiles::launcherOpensOnlyTheApplication() {
    const auto keys = launcherKeys();
    QVERIFY2(!keys.isEmpty(), CUTLOOM_LAUNCHER_FILE);
    QCOMPARE(keys.value(QStringLiteral("Exec")), QStringLiteral("cutloom"));
    QCOMPARE(keys.value(QStringLiteral("Version")), QStringLiteral("1.4"));
    for (const char* absent : {"MimeType", "SingleMainWindow", "TryExec"}) {
        QVERIFY2(!keys.contains(QLatin1String(absent)), absent);
    }
    QCOMPARE(keys.value(QStringLiteral("X-GNOME-SingleWindow")), QStringLiteral("true"));
}

// One id names the component, the launcher's file and the application towards the desktop; the
// entry lists this version among its releases and claims no media types.
void TestLauncherFiles::oneIdForComponentAndLauncher() {
    const QString id = QLatin1String(kDesktopId);
    QCOMPARE(QFileInfo(QStringLiteral(CUTLOOM_LAUNCHER_FILE)).fileName(), id + QStringLiteral(".desktop"));
    QCOMPARE(QLatin1String(kLauncherFileName), id + QStringLiteral(".desktop"));
    QCOMPARE(QFileInfo(QStringLiteral(CUTLOOM_METAINFO_FILE)).fileName(), id + QStringLiteral(".metainfo.xml"));
    QXmlStreamReader xml(readAll(QStringLiteral(CUTLOOM_METAINFO_FILE)));
    QString componentId;
    QString launchable;
    QStringList releases;
    int mediaTypes = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("release")) releases << xml.attributes().value(QStringLiteral("version")).toString();
        if (xml.name() == QLatin1String("mediatype")) ++mediaTypes;
        if (xml.name() == QLatin1String("id")) componentId = xml.readElementText();
        if (xml.name() == QLatin1String("launchable")) launchable = xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(componentId, id);
    QCOMPARE(launchable, id + QStringLiteral(".desktop"));
    QCOMPARE(releases, QStringList{QStringLiteral(CUTLOOM_PROJECT_VERSION)});
    QCOMPARE(mediaTypes, 0);
}

void TestLauncherFiles::iconAtEverySize() {
    const QString theme = binaryDir() + QStringLiteral("/data/share/icons/hicolor");
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString file = QStringLiteral("%1/%2x%2/apps/cutloom.png").arg(theme).arg(size);
        const QImage icon(file);
        QVERIFY2(!icon.isNull(), qPrintable(file));
        QCOMPARE(icon.size(), QSize(size, size));
        // The mark is drawn, not a transparent square: its centre is opaque.
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }
    QCOMPARE(readAll(theme + QStringLiteral("/scalable/apps/cutloom.svg")),
             readAll(sourceDir() + QStringLiteral("/assets/brand/logo.svg")));
    QCOMPARE(launcherKeys().value(QStringLiteral("Icon")), QStringLiteral("cutloom"));
}

void TestLauncherFiles::metainfoSpeaksTheCatalogue() {
    QXmlStreamReader xml(readAll(QStringLiteral(CUTLOOM_METAINFO_FILE)));
    QMap<QString, QString> summaries;  // language ("" untranslated) -> text
    QMap<QString, QString> paragraphs;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        const QString language = xml.attributes().value(QStringLiteral("xml:lang")).toString();
        if (xml.name() == QLatin1String("summary")) summaries.insert(language, xml.readElementText());
        if (xml.name() == QLatin1String("p")) paragraphs.insert(language, xml.readElementText());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    for (const QString& language : supportedLanguageCodes()) {
        const AppLocalizationsPtr l10n = lookupAppLocalizations(language);
        const QString key = language == QLatin1String("en") ? QString() : language;
        QCOMPARE(summaries.value(key, summaries.value(QString())), desktopText(QStringLiteral("launcherComment")).value(language).toString());
        QCOMPARE(paragraphs.value(key, paragraphs.value(QString())), l10n->aboutDescription());
    }
}

void TestLauncherFiles::screenshotIsTheCheckedInPicture() {
    QXmlStreamReader xml(readAll(QStringLiteral(CUTLOOM_METAINFO_FILE)));
    QSize stated;
    QString url;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("image")) {
            stated = QSize(xml.attributes().value(QStringLiteral("width")).toInt(),
                           xml.attributes().value(QStringLiteral("height")).toInt());
            url = xml.readElementText();
        }
    }
    QVERIFY(url.startsWith(QLatin1String("https://")));
    const QImage picture(sourceDir() + QStringLiteral("/desktop/screenshots/") + QUrl(url).fileName());
    QVERIFY2(!picture.isNull(), qPrintable(url));
    QCOMPARE(picture.size(), stated);
}

CUTLOOM_TEST_MAIN(TestLauncherFiles)
#include "tst_launcher_files.moc"
