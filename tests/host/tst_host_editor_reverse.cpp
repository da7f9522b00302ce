// The segment inspector of the host program on a real X desktop (Xvfb with openbox): the main-track
// piece picked on the timeline shows the segment inspector; its reverse switch, turned on by the
// mouse, makes the reversed copy as a job with the real FFmpeg and then stores the flag and the
// copy's path; Ctrl+Z turns it off again. In English and mirrored in Arabic. Screenshots are kept
// under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_desktop.h"

namespace {

// The main-track piece on the timeline: the main track's tile colour below the preview.
std::optional<QPoint> pieceOnTimeline(const Desktop& desktop, const QImage& shot) {
    const QRect window = desktop.mainWindow().geometry;
    const QRect lower(window.left(), window.top() + window.height() * 3 / 5, window.width(), window.height() * 2 / 5);
    const auto [box, count] = colourBox(shot.copy(lower), QColor(41, 98, 142), 6);
    if (count < 50) return std::nullopt;
    return lower.topLeft() + box.center();
}

}  // namespace

class TestHostEditorReverse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reverseAPiece_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    void reverseAPiece() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const std::optional<CanvasReel> reel = seedCanvasReel(desktop, false, locale);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("reverse-") + locale;
        keepLog(desktop, name);
        const QString reelId = reel->reelId;
        const auto adjustments = [&] { return storedDocument(desktop, reelId).adjustmentsFor(QStringLiteral("s1")); };
        QTest::qWait(1500);
        const QImage start = screenshot(desktop.home, name + QStringLiteral("-start"));
        const std::optional<QPoint> piece = pieceOnTimeline(desktop, start);
        QVERIFY2(piece, "the piece was not found on the timeline");
        desktop.clickAt(*piece);
        QTest::qWait(1500);
        screenshot(desktop.home, name + QStringLiteral("-segment"));
        // The speed section under the transform: the pane scrolled by the wheel.
        const QRect window = desktop.mainWindow().geometry;
        const bool mirrored = locale == QLatin1String("ar");
        const QPoint pane = window.topLeft() + QPoint(mirrored ? 200 : window.width() - 200, 400);
        tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(pane.x()), QString::number(pane.y())});
        for (int i = 0; i < 4; ++i) tool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("5")});
        QTest::qWait(800);
        screenshot(desktop.home, name + QStringLiteral("-speed"));
        // The reverse switch's row: a click turns it on, the copy is made by a job of the queue.
        desktop.clickAt(window.topLeft() + QPoint(mirrored ? 1359 - 1076 : 1076, 433));
        QTest::qWait(300);
        screenshot(desktop.home, name + QStringLiteral("-reversing"));
        QVERIFY2(spinUntil([&] { return adjustments().reversed; }, 60000), qPrintable(desktop.log()));
        const std::optional<QString> copy = adjustments().reversedPath;
        QVERIFY(copy && QFileInfo(*copy).isFile());
        QVERIFY2(copy->endsWith(QStringLiteral("/cache/reversed/") + reel->assetId + QStringLiteral("_0_3000.mp4")), qPrintable(*copy));
        QTest::qWait(1000);
        screenshot(desktop.home, name + QStringLiteral("-reversed"));
        // Ctrl+Z turns it off again; the copy stays for the next time.
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY2(spinUntil([&] { return !adjustments().reversed; }, 15000), "undo did not turn reverse off");
        QVERIFY(QFileInfo(*copy).isFile());
        QTest::qWait(800);
        screenshot(desktop.home, name + QStringLiteral("-undone"));
        // The beauty section opened by its header: the three amounts and their hint.
        desktop.clickAt(window.topLeft() + QPoint(mirrored ? 1359 - 1080 : 1080, 271));
        QTest::qWait(800);
        screenshot(desktop.home, name + QStringLiteral("-beauty"));
    }
};

CUTLOOM_TEST_MAIN(TestHostEditorReverse)
#include "tst_host_editor_reverse.moc"
