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
// The lit pixels of the intro's step indicator (a bar per step reached, pink to orange), in the band
// between the header and the step's title.
int litBars(const QImage& shot, const QRect& window) {
    const QImage band = shot.copy(QRect(window.left(), window.top() + 120, window.width(), 110));
    int count = 0;
    for (int y = 0; y < band.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(band.constScanLine(y));
        for (int x = 0; x < band.width(); ++x) count += qRed(line[x]) >= 200 && qGreen(line[x]) < 190 ? 1 : 0;
    }
    return count;
}
// The program's dialog in front of its main window (the offer to reopen the last page).
bool dialogShown(const Desktop& desktop) {
    const QList<XWindow> windows = desktop.appWindows();
    return std::any_of(windows.begin(), windows.end(), [](const XWindow& w) {
        return w.viewable && w.geometry.width() > 200 && w.geometry.width() < 1000 && w.geometry.height() > 100;
    });
}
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
        const QRect window = desktop.mainWindow().geometry;
        QImage first;
        QVERIFY2(spinUntil([&] {
            first = screenshot(desktop.home, QStringLiteral("intro_step0_") + locale);
            return pinkPixels(first) > 400;
        }, 15000), "the intro's first step with its pink button did not show");
        QVERIFY(pinkPixels(first) > 400);
        // The first step lights one bar of the indicator; the last lights all seven.
        const int oneBar = litBars(first, window);
        QVERIFY2(oneBar > 100, qPrintable(QStringLiteral("no lit bar of the step indicator: %1").arg(oneBar)));
        // Keys to the one window are handled in order: no pause between them.
        for (int i = 0; i < 6; ++i) desktop.key(nextKey);
        QVERIFY2(spinUntil([&] {
            return litBars(screenshot(desktop.home, QStringLiteral("intro_step6_") + locale), window) >= oneBar * 13 / 2;
        }, 15000), "the indicator did not reach the last step");
        // Walking the steps completes nothing; Enter on the last step does.
        QCOMPARE(storedSetting(desktop, QStringLiteral("onboarding_done")).value_or(QString()) == QLatin1String("true"), false);
        desktop.key(QStringLiteral("Return"));
        QVERIFY(spinUntil([&] { return storedSetting(desktop, QStringLiteral("onboarding_done")) == QStringLiteral("true"); }, 10000));
        screenStill();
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
        QVERIFY2(spinUntil([&] { return dialogShown(desktop); }, 15000), "the offer to reopen the last page did not show");
        desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"), "read");
        // The home page under the offer, drawn.
        screenStill();
        const int before = heroPixels(screenshot(desktop.home, QStringLiteral("about_before_") + locale));
        // The offer takes Enter.
        desktop.key(QStringLiteral("Return"));
        QVERIFY(spinUntil([&] { return route() == QLatin1String("/about"); }, 15000));
        QImage shot;
        QVERIFY2(spinUntil([&] {
            shot = screenshot(desktop.home, QStringLiteral("about_") + locale);
            return heroPixels(shot) > before + 2000;
        }, 15000), "the about page's brand hero did not show");
        // The brand hero's dark rose fill, which the home page does not have.
        QVERIFY2(heroPixels(shot) > before + 2000, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(heroPixels(shot))));
        keepLog(desktop, QStringLiteral("about_") + locale);
    }
};

CUTLOOM_TEST_MAIN(TestHostBrand)
#include "tst_host_brand.moc"
