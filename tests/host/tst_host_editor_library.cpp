// The editor's side panel of the host program on a real X desktop (Xvfb with openbox), by the
// keyboard alone: the tab rail reached with F6, each of the nine tabs chosen with Tab and Space
// (Space does not start the playback there), a LUT chosen through the real file dialog that the
// preview shows at once and Ctrl+Z takes back, and an emoji sticker inserted from its tile with
// Enter; in English and in Arabic (mirrored). Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_desktop.h"
#include "tests/support/test_environment.h"

namespace {

// A table that swaps red and blue: the teal clip turns olive.
QByteArray channelSwapCube() {
    QByteArray text = "LUT_3D_SIZE 2\n";
    for (int b = 0; b < 2; ++b) {
        for (int g = 0; g < 2; ++g) {
            for (int r = 0; r < 2; ++r) text += QByteArray::number(b) + ' ' + QByteArray::number(g) + ' ' + QByteArray::number(r) + '\n';
        }
    }
    return text;
}

// The preview's part of the screen, in either reading direction: the middle of the main window's
// upper half.
QRect previewRect(const Desktop& desktop) {
    const QRect window = desktop.mainWindow().geometry;
    return QRect(window.left() + window.width() * 3 / 10, window.top() + window.height() / 8, window.width() * 2 / 5,
                 window.height() / 2);
}

}  // namespace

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
        // A LUT through the real file dialog, from the filter tab (Shift+Tab past two tabs) past the
        // last two tabs and the ten filter tiles to the LUT's choose button: the preview takes its
        // look at once, and Ctrl+Z takes it back in one step.
        const QRect preview = previewRect(desktop);
        const auto tealInPreview = [&](const QString& shot) {
            return colourBox(screenshot(desktop.home, name + QLatin1Char('-') + shot).copy(preview), CanvasReel::teal, 12).second;
        };
        QVERIFY(tealInPreview(QStringLiteral("before-lut")) > 2000);
        const QString lut = desktop.home.filePath(QStringLiteral("swap.cube"));
        desktop.home.writeFile(QStringLiteral("swap.cube"), channelSwapCube());
        desktop.key(QStringLiteral("shift+Tab"));
        desktop.key(QStringLiteral("shift+Tab"));
        desktop.key(QStringLiteral("space"));
        QTest::qWait(600);
        for (int i = 0; i < 13; ++i) desktop.key(QStringLiteral("Tab"));
        desktop.key(QStringLiteral("space"));
        QTest::qWait(1500);
        screenshot(desktop.home, name + QStringLiteral("-lut-dialog"));
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
        tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), lut});
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY2(spinUntil([&] { return storedDocument(desktop, reel->reelId).lutPath == std::optional<QString>(lut); }),
                 qPrintable(desktop.log()));
        QVERIFY(spinUntil([&] { return tealInPreview(QStringLiteral("lut")) < 100; }));
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY(spinUntil([&] { return !storedDocument(desktop, reel->reelId).lutPath.has_value(); }));
        QVERIFY(spinUntil([&] { return tealInPreview(QStringLiteral("lut-undone")) > 2000; }));
        // Back to the tab row: Shift+Tab from the choose button past the filter tiles and the grading
        // tab, to the filter tab.
        for (int i = 0; i < 13; ++i) desktop.key(QStringLiteral("shift+Tab"));

        // Back to the sticker tab (Shift+Tab past three more tabs), Space, then past the rail's last five
        // tabs and the import button to the first emoji, which Enter inserts at the playhead.
        for (int i = 0; i < 3; ++i) desktop.key(QStringLiteral("shift+Tab"));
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

CUTLOOM_TEST_MAIN(TestHostEditorLibrary)
#include "tst_host_editor_library.moc"
