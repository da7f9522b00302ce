// The licence notices of the about page: the entries in their order over the real shipped assets,
// asset texts read once, production stopping with the listener, and a missing asset ending the list
// with the entries before it kept.

#include "app/core/app_failure.h"
#include "app/settings/component_notices.h"
#include "app/shell/providers.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {
// The folder is worked out again on each call from where the test binary lies, so nothing depends
// on the current directory.
QString shippedAssets() { return binaryDir() + QStringLiteral("/data/assets"); }

// A file that cannot be opened gives an empty text and no error. Tests that compare against the
// result therefore first check that it is not empty or is long enough.
QString readAsset(const QString& relative) {
    QFile file(shippedAssets() + QLatin1Char('/') + relative);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Gathers what a collector hands over. A throw ends the run but keeps the entries received so far,
// and the exception goes to the caller through error. With a null error it is dropped, so the
// entry count is then what tells.
QList<NoticeEntry> run(const NoticeCollector& collector, std::exception_ptr* error = nullptr, int stopAfter = -1) {
    QList<NoticeEntry> entries;
    try {
        collector([&](const NoticeEntry& entry) {
            entries.append(entry);
            // False asks the collector to stop. The entry is appended first, so with stopAfter 3
            // the answers are true, true, false and the third entry is kept. A negative value
            // takes the whole list.
            return stopAfter < 0 || entries.size() < stopAfter;
        });
    } catch (...) {
        if (error != nullptr) {
            *error = std::current_exception();
        }
    }
    return entries;
}

// A copy of the shipped notice assets, so that a test can take one away.
void copyNoticeAssets(const TempDir& dir) {
    const QString twemoji = QStringLiteral("stickers/twemoji/LICENSE-GRAPHICS.txt");
    dir.writeFile(twemoji, readAsset(twemoji).toUtf8());
    // The paths come from the same font table that the expected entries are built from, so a font
    // added there is copied as well.
    for (const FontNotice& font : fontNotices()) {
        const QString path = QStringLiteral("fonts/licenses/") + QLatin1String(font.licenceFile);
        dir.writeFile(path, readAsset(path).toUtf8());
    }
}
}  // namespace

class ComponentNoticesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The registry is global to the process. Without this, a collector left by one test would add
    // to the counts of the next.
    void cleanup() { LicenseRegistry::clearForTests(); }

    void entriesOverTheShippedAssets() {
        auto assets = std::make_shared<AssetTextCache>([] { return shippedAssets(); });
        std::exception_ptr error;
        const auto entries = run(componentNoticesCollector(assets), &error);
        QVERIFY(!error);
        // Four fixed texts, the emoji graphics and twenty fonts: 4 + 1 + 20.
        QCOMPARE(entries.size(), 25);
        QCOMPARE(entries.first().components, QStringList{QStringLiteral("FFmpeg")});
        // What this build ships: the distribution's GPL build, not an LGPL-only one.
        QVERIFY(entries.first().text.contains(QLatin1String("GNU General Public License")));
        QVERIFY(entries.first().text.contains(QLatin1String("libx264")));
        QCOMPARE(entries[1].components, (QStringList{QStringLiteral("whisper.cpp"), QStringLiteral("ggml")}));
        QCOMPARE(entries[2].components, QStringList{QStringLiteral("yt-dlp")});
        QCOMPARE(entries[3].components, QStringList{QStringLiteral("Whisper models (OpenAI)")});
        QCOMPARE(entries[4].components, QStringList{QStringLiteral("Twemoji (stiker emoji)")});
        const QString sticker = readAsset(QStringLiteral("stickers/twemoji/LICENSE-GRAPHICS.txt"));
        QVERIFY(!sticker.isEmpty());
        // The entry is a short introduction, a blank line and then the whole licence file, so its
        // start and end are checked separately.
        QVERIFY(entries[4].text.endsWith(QStringLiteral("\n\n") + sticker));
        QVERIFY(entries[4].text.startsWith(QLatin1String("Twemoji graphics by Twitter")));
        QVERIFY(entries[4].text.contains(QLatin1String("CC-BY 4.0")));
        QCOMPARE(entries.last().components, QStringList{QStringLiteral("Font: Titan One")});
        for (int i = 0; i < fontNotices().size(); ++i) {
            const FontNotice& font = fontNotices()[i];
            // Fonts follow the five other entries in table order, so font 0 is entry 5 and font 19
            // is entry 24.
            const NoticeEntry& entry = entries[5 + i];
            QCOMPARE(entry.components, QStringList{QStringLiteral("Font: ") + QLatin1String(font.displayName)});
            const QString licence = readAsset(QStringLiteral("fonts/licenses/") + QLatin1String(font.licenceFile));
            QVERIFY2(licence.size() > 200, font.licenceFile);  // the published licence, not a placeholder
            QCOMPARE(entry.text, licence);
        }
    }

    void openingTwiceReadsEachAssetOnce() {
        TempDir copy;
        copyNoticeAssets(copy);
        auto assets = std::make_shared<AssetTextCache>([&] { return copy.path(); });
        const NoticeCollector collector = componentNoticesCollector(assets);
        const auto first = run(collector);
        QCOMPARE(first.size(), 25);
        // One read for the emoji licence and twenty for the fonts. The four fixed texts need no
        // file.
        QCOMPARE(assets->fileReads(), 21);
        // The second opening is served from memory: even a file gone since then is still listed.
        QVERIFY(QFile::remove(copy.filePath(QStringLiteral("fonts/licenses/rubik-OFL.txt"))));
        std::exception_ptr error;
        const auto second = run(collector, &error);
        QVERIFY(!error);
        QCOMPARE(second, first);
        QCOMPARE(assets->fileReads(), 21);
    }

    void productionStopsWithTheListener_data() {
        QTest::addColumn<int>("stopAfter");
        QTest::addColumn<int>("reads");
        // Entries 1 to 4 read nothing, entry 5 reads the emoji licence and each font after it
        // reads one file. Stopping after 7 thus gives 1 + 2 = 3 reads.
        QTest::newRow("within the fixed texts") << 3 << 0;
        QTest::newRow("after the emoji entry") << 5 << 1;
        QTest::newRow("after two fonts") << 7 << 3;
    }
    void productionStopsWithTheListener() {
        QFETCH(int, stopAfter);
        QFETCH(int, reads);
        auto assets = std::make_shared<AssetTextCache>([] { return shippedAssets(); });
        const auto entries = run(componentNoticesCollector(assets), nullptr, stopAfter);
        QCOMPARE(entries.size(), stopAfter);
        // The exact count also shows that no asset is read ahead of the entry that needs it.
        QCOMPARE(assets->fileReads(), reads);
    }

    void missingAssetEndsTheList() {
        TempDir copy;
        copyNoticeAssets(copy);
        // The files of the later fonts stay in place, so a list that skipped the gap would be
        // longer than the expected one.
        QVERIFY(QFile::remove(copy.filePath(QStringLiteral("fonts/licenses/inter-OFL.txt"))));
        auto assets = std::make_shared<AssetTextCache>([&] { return copy.path(); });
        std::exception_ptr error;
        const auto entries = run(componentNoticesCollector(assets), &error);
        QVERIFY(error);
        QVERIFY(describeError(error).contains(QLatin1String("fonts/licenses/inter-OFL.txt")));
        QCOMPARE(entries.size(), 11);  // four fixed texts, the emoji graphics and six fonts before Inter
        QCOMPARE(entries.last().components, QStringList{QStringLiteral("Font: Fredoka")});
    }

    void registeredCollectorReadsOnlyWhenListed() {
        // Registering happens before the start-up names the assets folder.
        setAssetsDir(QStringLiteral("/nonexistent/assets"));
        // The collector is registered while the folder is still wrong. The full list below is
        // possible only if the folder is asked for at listing time.
        registerNotices();
        QCOMPARE(LicenseRegistry::collectorCount(), 1);
        setAssetsDir(shippedAssets());
        const auto listing = LicenseRegistry::collect();
        QVERIFY(!listing.error);
        QCOMPARE(listing.entries.size(), 25);
    }

    void registryKeepsEntriesBeforeAFailure() {
        TempDir empty;
        // The folder has no assets, so this collector fails at the emoji entry, after its four
        // fixed texts. The folder is captured by reference, which holds because the listing is
        // made while it is in scope.
        LicenseRegistry::addCollector(componentNoticesCollector(std::make_shared<AssetTextCache>([&] { return empty.path(); })));
        LicenseRegistry::addCollector([](const NoticeSink& sink) { sink(NoticeEntry{{QStringLiteral("Other")}, QStringLiteral("text")}); });
        const auto listing = LicenseRegistry::collect();
        QVERIFY(listing.error);
        QCOMPARE(listing.entries.size(), 5);  // four fixed texts, then the next collector's entry
        QCOMPARE(listing.entries.last().components, QStringList{QStringLiteral("Other")});
    }
};

CUTLOOM_TEST_MAIN(ComponentNoticesTest)
#include "tst_component_notices.moc"
