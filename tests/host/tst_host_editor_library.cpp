// The editor's side panel of the host program on a real X desktop (Xvfb with openbox), by the
// keyboard alone: the tab rail reached with F6, each of the nine tabs chosen with Tab and Space
// (Space does not start the playback there), a LUT chosen through the real file dialog that the
// preview shows at once and Ctrl+Z takes back, and an emoji sticker inserted from its tile with
// Enter, and random bytes named .png refused by the sticker import; in English and in Arabic
// (mirrored). Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_waits.h"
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
        const QRect preview = previewRect(desktop);
        const auto tealInPreview = [&](const QString& shot) {
            return colourBox(screenshot(desktop.home, name + QLatin1Char('-') + shot).copy(preview), CanvasReel::teal, 12).second;
        };
        // The editor is up when its preview shows the teal clip.
        QVERIFY2(spinUntil([&] { return tealInPreview(QStringLiteral("opened")) > 2000; }), "the preview did not show the teal clip");
        // F6 lands on the rail's first tab; every tab is reached by Tab and chosen by Space.
        QImage before = pictureBefore();
        desktop.key(QStringLiteral("F6"));
        QVERIFY2(screenFollowed(before), "F6 did not move the focus to the tab rail");
        before = keptShot(desktop.home, name + QStringLiteral("-media"));
        static const char* const tabs[] = {"audio", "text", "sticker", "effects", "transitions", "filter", "adjust", "grade"};
        for (const char* tab : tabs) {
            typeKeys(desktop, {QStringLiteral("Tab"), QStringLiteral("space")});
            QVERIFY2(screenFollowed(before), qPrintable(QStringLiteral("the %1 tab did not show").arg(QLatin1String(tab))));
            before = keptShot(desktop.home, name + QLatin1Char('-') + QLatin1String(tab));
        }
        // A LUT through the real file dialog, from the filter tab (Shift+Tab past two tabs) past the
        // last two tabs and the ten filter tiles to the LUT's choose button: the preview takes its
        // look at once, and Ctrl+Z takes it back in one step.
        QVERIFY(tealInPreview(QStringLiteral("before-lut")) > 2000);
        const QString lut = desktop.home.filePath(QStringLiteral("swap.cube"));
        desktop.home.writeFile(QStringLiteral("swap.cube"), channelSwapCube());
        typeKeys(desktop, {QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("space")});
        QVERIFY2(screenFollowed(before), "the filter tab did not show");
        const QList<XWindow> windows = desktop.appWindows();
        typeKeys(desktop, repeated(QStringLiteral("Tab"), 13) + QStringList{QStringLiteral("space")});
        // The dialog mapped and taking the keys.
        const std::optional<XWindow> dialog = openedWindow(desktop, windows, QSize(300, 200));
        QVERIFY2(dialog, "the file dialog did not open");
        QVERIFY2(windowActive(dialog->id), "the file dialog did not take the keys");
        screenStill(dialog->geometry);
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
        // Back to the sticker tab (Shift+Tab past three more tabs), Space, then past the rail's last five
        // tabs and the import button to the first emoji, which Enter inserts at the playhead.
        before = pictureBefore();
        typeKeys(desktop, repeated(QStringLiteral("shift+Tab"), 13 + 3) + QStringList{QStringLiteral("space")});
        QVERIFY2(screenFollowed(before), "the sticker tab did not show");
        before = pictureBefore();
        typeKeys(desktop, repeated(QStringLiteral("Tab"), 7));
        QVERIFY2(screenFollowed(before), "the focus did not move on to the first emoji");
        // Tab on through the emoji and Shift+Tab back: each step back shows the focus where the same
        // step forward did (the library pane as it was then), and ends on the first emoji again.
        const QRect pane = desktop.mainWindow().geometry;
        QList<QImage> forward{keptShot(desktop.home, name + QStringLiteral("-sticker-focus"))};
        for (int i = 1; i <= 6; ++i) {
            desktop.key(QStringLiteral("Tab"));
            QVERIFY2(screenFollowed(forward.last(), pane), qPrintable(QStringLiteral("Tab %1 in the emoji showed no move").arg(i)));
            forward << keptShot(desktop.home, name + QStringLiteral("-sticker-tab-%1").arg(i));
        }
        for (int i = 5; i >= 0; --i) {
            desktop.key(QStringLiteral("shift+Tab"));
            QVERIFY2(spinUntil([&] {
                         const QImage back = screenshot(desktop.home, name + QStringLiteral("-sticker-back-%1").arg(i));
                         return differingPixels(back.copy(pane), forward[i].copy(pane)) < 60;
                     }, 10000),
                     qPrintable(QStringLiteral("Shift+Tab back to stop %1 of the emoji showed another place than Tab did").arg(i)));
        }
        desktop.key(QStringLiteral("Return"));
        QVERIFY2(spinUntil([&] { return storedDocument(desktop, reel->reelId).images.size() == 2; }),
                 qPrintable(desktop.log()));
        const cutloom::ImageClip inserted = storedDocument(desktop, reel->reelId).images.back();
        QVERIFY2(inserted.path.endsWith(QLatin1String(".png")), qPrintable(inserted.path));
        QVERIFY(inserted.path.contains(QLatin1String("twemoji")));
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-sticker-inserted"));
        // Random bytes named .png through the import button (Shift+Tab from the emoji) and the real
        // file dialog: refused with a notice, no clip and no sticker of the user's added.
        const QString noise = desktop.home.filePath(QStringLiteral("noise.png"));
        desktop.home.writeFile(QStringLiteral("noise.png"), QByteArray(2048, '\x5a'));
        QVERIFY2(errorNoticeGone(desktop.mainWindow().geometry), "an error notice stood on the screen before the import");
        const QList<XWindow> beforeImport = desktop.appWindows();
        typeKeys(desktop, {QStringLiteral("shift+Tab"), QStringLiteral("space")});
        const std::optional<XWindow> picker = openedWindow(desktop, beforeImport, QSize(300, 200));
        QVERIFY2(picker, "the sticker import's file dialog did not open");
        QVERIFY2(windowActive(picker->id), "the sticker import's file dialog did not take the keys");
        screenStill(picker->geometry);
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
        tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), noise});
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY2(windowGone(desktop, picker->id), "the sticker import's file dialog did not close");
        QVERIFY2(errorNoticeShown(desktop.mainWindow().geometry).isValid(), "no notice said the file is no picture");
        screenshot(desktop.home, name + QStringLiteral("-sticker-refused"));
        QCOMPARE(storedDocument(desktop, reel->reelId).images.size(), std::size_t(2));
        QVERIFY(QDir(desktop.support() + QStringLiteral("/stickers")).entryList(QDir::Files).isEmpty());
        keepLog(desktop, name);
    }
};

CUTLOOM_TEST_MAIN(TestHostEditorLibrary)
#include "tst_host_editor_library.moc"
