// The introduction and the about page of the real application on a real X desktop, driven by the
// keyboard alone in English and in Arabic: a fresh home with the language chosen shows the intro's
// first step; the next key of the reading direction (right, or left in Arabic) walks the seven steps
// and Enter on the last stores `onboarding_done`; the about page, reopened after a run that did not
// end cleanly, takes Enter and shows the brand hero.

#include "tests/host/host_desktop.h"
#include "tests/support/test_environment.h"

namespace {
std::optional<QString> storedSetting(const Desktop& desktop, const QString& key) {
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    return await(cutloom::SettingsRepository(&db).getSettingValue(key));
}

bool seed(Desktop& desktop, const QString& locale, bool introDone) {
    // Every tool in place (a small model, whisper-cli of the set-up step), so no set-up stage comes.
    if (!QDir().mkpath(desktop.support() + QStringLiteral("/models")) ||
        !writeSyntheticWhisperModel(desktop.support() + QStringLiteral("/models/ggml-base.bin"))) {
        return false;
    }
    desktop.extra.insert(QStringLiteral("CUTLOOM_WHISPER"), depsDir() + QStringLiteral("/bin/whisper-cli"));
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    cutloom::SettingsRepository settings(&db);
    await(settings.put(QStringLiteral("language_chosen"), QStringLiteral("true")));
    await(settings.put(QStringLiteral("setup_done"), QStringLiteral("true")));
    if (introDone) await(settings.put(QStringLiteral("onboarding_done"), QStringLiteral("true")));
    await(settings.put(QStringLiteral("locale"), locale));
    return true;
}

// The pixels of the first-run pink (the intro's primary button, the hero's "CLIP" card).
int pinkPixels(const QImage& shot) { return colourBox(shot, QColor(0xFF, 0x4D, 0x6D), 12).second; }
// The pixels of the about page's hero card where its fill starts (dark rose).
int heroPixels(const QImage& shot) { return colourBox(shot, QColor(0x26, 0x16, 0x1F), 8).second; }
}  // namespace

class TestHostBrand : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void introByKeyboard_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("nextKey");
        QTest::newRow("en") << "en" << "Right";
        QTest::newRow("ar") << "ar" << "Left";
    }

    void introByKeyboard() {
        QFETCH(QString, locale);
        QFETCH(QString, nextKey);
        Desktop desktop(false);
        QVERIFY(seed(desktop, locale, false));
        desktop.start({});
        QVERIFY2(desktop.started(), qPrintable(desktop.log()));
        QVERIFY(spinUntil([&] { return desktop.mainWindow().viewable; }));
        QTest::qWait(800);
        const QImage first = screenshot(desktop.home, QStringLiteral("intro_step0_") + locale);
        QVERIFY(pinkPixels(first) > 400);
        for (int i = 0; i < 6; ++i) {
            desktop.key(nextKey);
            QTest::qWait(150);
        }
        QTest::qWait(600);
        screenshot(desktop.home, QStringLiteral("intro_step6_") + locale);
        // Walking the steps completes nothing; Enter on the last step does.
        QCOMPARE(storedSetting(desktop, QStringLiteral("onboarding_done")).value_or(QString()) == QLatin1String("true"), false);
        desktop.key(QStringLiteral("Return"));
        QVERIFY(spinUntil([&] { return storedSetting(desktop, QStringLiteral("onboarding_done")) == QStringLiteral("true"); }, 10000));
        QTest::qWait(500);
        screenshot(desktop.home, QStringLiteral("intro_after_") + locale);
        keepLog(desktop, QStringLiteral("intro_") + locale);
    }

    void aboutPage_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }

    void aboutPage() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        QVERIFY(seed(desktop, locale, true));
        desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"), "/about");
        desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
        desktop.start({});
        QVERIFY2(desktop.started(), qPrintable(desktop.log()));
        QVERIFY(spinUntil([&] { return desktop.mainWindow().viewable; }));
        QVERIFY(spinUntil([&] { return desktop.log().contains(QLatin1String("previous run did not end cleanly")); }));
        // The shell starts on the projects home and offers the page of the last run, which it has
        // read by now: the file is marked, so the page it records next shows.
        const QString routeFile = desktop.support() + QStringLiteral("/last_route.txt");
        const auto route = [&] {
            QFile file(routeFile);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
        };
        QTest::qWait(1500);
        desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"), "read");
        const int before = heroPixels(screenshot(desktop.home, QStringLiteral("about_before_") + locale));
        // The offer takes Enter.
        desktop.key(QStringLiteral("Return"));
        QVERIFY(spinUntil([&] { return route() == QLatin1String("/about"); }, 15000));
        QTest::qWait(800);
        const QImage shot = screenshot(desktop.home, QStringLiteral("about_") + locale);
        // The brand hero's dark rose fill, which the home page does not have.
        QVERIFY2(heroPixels(shot) > before + 2000, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(heroPixels(shot))));
        keepLog(desktop, QStringLiteral("about_") + locale);
    }
};

CUTLOOM_TEST_MAIN(TestHostBrand)
#include "tst_host_brand.moc"
