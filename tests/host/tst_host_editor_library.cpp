// The editor's side panel of the host program on a real X desktop (Xvfb with openbox), by the
// keyboard alone: the tab rail reached with F6, each of the nine tabs chosen with Tab and Space
// (Space does not start the playback there), and an emoji sticker inserted from its tile with
// Enter; in English and in Arabic (mirrored). Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_desktop.h"

class TestHostEditorLibrary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sidePanel_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    void sidePanel() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const std::optional<CanvasReel> reel = seedCanvasReel(desktop, false, locale);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("library-") + locale;
        keepLog(desktop, name);
        QTest::qWait(1000);
        // F6 lands on the rail's first tab; every tab is reached by Tab and chosen by Space.
        desktop.key(QStringLiteral("F6"));
        QTest::qWait(300);
        screenshot(desktop.home, name + QStringLiteral("-media"));
        static const char* const tabs[] = {"audio", "text", "sticker", "effects", "transitions", "filter", "adjust", "grade"};
        for (const char* tab : tabs) {
            desktop.key(QStringLiteral("Tab"));
            desktop.key(QStringLiteral("space"));
            QTest::qWait(600);
            screenshot(desktop.home, name + QLatin1Char('-') + QLatin1String(tab));
        }
        // Back to the sticker tab (Shift+Tab past five tabs), Space, then past the rail's last five
        // tabs and the import button to the first emoji, which Enter inserts at the playhead.
        for (int i = 0; i < 5; ++i) desktop.key(QStringLiteral("shift+Tab"));
        desktop.key(QStringLiteral("space"));
        QTest::qWait(600);
        for (int i = 0; i < 7; ++i) desktop.key(QStringLiteral("Tab"));
        screenshot(desktop.home, name + QStringLiteral("-sticker-focus"));
        desktop.key(QStringLiteral("Return"));
        QVERIFY2(spinUntil([&] { return storedDocument(desktop, reel->reelId).images.size() == 2; }),
                 qPrintable(desktop.log()));
        const cutloom::ImageClip inserted = storedDocument(desktop, reel->reelId).images.back();
        QVERIFY2(inserted.path.endsWith(QLatin1String(".png")), qPrintable(inserted.path));
        QVERIFY(inserted.path.contains(QLatin1String("twemoji")));
        screenshot(desktop.home, name + QStringLiteral("-sticker-inserted"));
        keepLog(desktop, name);
    }
};

QTEST_MAIN(TestHostEditorLibrary)
#include "tst_host_editor_library.moc"
