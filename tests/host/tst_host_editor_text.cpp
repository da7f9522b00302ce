// The text clip inspector of the host program on a real X desktop (Xvfb with openbox), driven as a
// user drives it: a text clip picked on the preview, two lines typed into its text field (the
// header shows them on one line while the cursor stays), a style preset chosen by Tab and Enter
// that keeps the clip's size, bold switched by the keyboard; and the same inspector mirrored in
// Arabic. Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_waits.h"

#include "app/model/enums.h"

namespace {

// A box in a colour nothing else on the screen has, so the text can be found on the preview.
const QColor kBox{0x00, 0xFF, 0x80};

bool addTextClip(Desktop& desktop, const QString& reelId) {
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    cutloom::ReelRepository reels(&db);
    const std::optional<cutloom::ReelDraft> draft = await(reels.loadDraft(reelId));
    if (!draft) return false;
    cutloom::ReelDocument document = await(reels.loadReelDocument(reelId));
    cutloom::TimelineTrack texts;
    texts.id = QStringLiteral("t1");
    texts.kind = cutloom::TrackKind::text;
    document.tracks.push_back(texts);
    cutloom::TextClip clip;
    clip.id = QStringLiteral("txt1");
    clip.trackId = QStringLiteral("t1");
    clip.text = QStringLiteral("Hi");
    clip.startMs = 0;
    clip.endMs = 3000;
    clip.x = 0.5;
    clip.y = 0.75;
    clip.animation = cutloom::TextAnimation::none;
    clip.style.fontFamily = QStringLiteral("Impact");
    clip.style.size = 96;
    clip.style.bold = false;
    clip.style.boxColor = 0xFF00FF80;
    document.texts = {clip};
    document.images.clear();
    await(reels.saveEdit(*draft, document));
    return true;
}

std::optional<cutloom::TextClip> storedText(const Desktop& desktop, const QString& reelId) {
    const cutloom::ReelDocument d = storedDocument(desktop, reelId);
    if (d.texts.empty()) return std::nullopt;
    return d.texts.front();
}

}  // namespace

class TestHostEditorText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void textClipInspector_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    void textClipInspector() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const std::optional<CanvasReel> reel = seedCanvasReel(desktop, false, locale);
        QVERIFY(reel.has_value());
        QVERIFY(addTextClip(desktop, reel->reelId));
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("text-") + locale;
        keepLog(desktop, name);
        const QString reelId = reel->reelId;
        const auto typeText = [&](const QString& text) {
            tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
        };
        const auto keys = [&](const QString& k) { tool(QStringLiteral("xdotool"), {QStringLiteral("key"), k}); };

        // The text's box on the preview; a click on it shows the text clip inspector.
        QRect box;
        QVERIFY(spinUntil([&] {
            box = colourBox(screenshot(desktop.home, name + QStringLiteral("-start")), kBox, 30).first;
            return box.width() > 4;
        }, 20000));
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        const bool mirrored = locale == QLatin1String("ar");
        // The inspector's column: on the right, on the left in a mirrored page.
        const auto at = [&](int x, int y) { return origin + QPoint(mirrored ? 1359 - x : x, y); };
        QImage shot = pictureBefore();
        desktop.clickAt(box.center());
        QVERIFY2(screenFollowed(shot), "the text clip inspector did not show");
        screenshot(desktop.home, name + QStringLiteral("-selected"));

        // Two lines typed into the text field: the header shows them on one line.
        desktop.clickAt(at(1184, 171));
        keys(QStringLiteral("ctrl+a"));
        typeText(QStringLiteral("Hello"));
        keys(QStringLiteral("Return"));
        typeText(QStringLiteral("World"));
        std::optional<cutloom::TextClip> clip;
        QVERIFY2(spinUntil([&] {
            clip = storedText(desktop, reelId);
            return clip && clip->text == QStringLiteral("Hello\nWorld");
        }, 15000), qPrintable(clip ? clip->text : QStringLiteral("-")));
        screenshot(desktop.home, name + QStringLiteral("-typed"));

        // Tab from the field over the time range and the presets' header to the tiles; Enter on
        // the sixth, Impact: its style, the clip's size kept.
        for (int i = 0; i < 9; ++i) keys(QStringLiteral("Tab"));
        screenshot(desktop.home, name + QStringLiteral("-tile-focused"));
        keys(QStringLiteral("Return"));
        const cutloom::CaptionStyle impact = cutloom::captionPresetStyle(cutloom::CaptionPreset::impact);
        QVERIFY2(spinUntil([&] {
            clip = storedText(desktop, reelId);
            return clip && clip->style.fontFamily == impact.fontFamily && clip->style.outlineWidth == impact.outlineWidth;
        }, 15000), qPrintable(clip ? clip->style.fontFamily : QStringLiteral("-")));
        QCOMPARE(clip->style.size, 96.0);
        QCOMPARE(clip->text, QStringLiteral("Hello\nWorld"));
        screenshot(desktop.home, name + QStringLiteral("-preset"));
        // Space presses a tile too (the editor's Space plays only elsewhere): Neon, then Impact.
        const cutloom::CaptionStyle neon = cutloom::captionPresetStyle(cutloom::CaptionPreset::neon);
        keys(QStringLiteral("shift+Tab"));
        keys(QStringLiteral("space"));
        QVERIFY2(spinUntil([&] {
            clip = storedText(desktop, reelId);
            return clip && clip->style == neon.copyWith({.size = 96.0});
        }, 15000), qPrintable(clip ? clip->style.fontFamily : QStringLiteral("-")));
        keys(QStringLiteral("Tab"));
        keys(QStringLiteral("space"));
        QVERIFY(spinUntil([&] {
            clip = storedText(desktop, reelId);
            return clip && clip->style == impact.copyWith({.size = 96.0});
        }, 15000));
        tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at(1184, 500).x()),
                                         QString::number(at(1184, 500).y())});
        shot = pictureBefore();
        for (int i = 0; i < 12; ++i) tool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("5")});
        QVERIFY2(screenFollowed(shot), "the inspector did not scroll");
        screenshot(desktop.home, name + QStringLiteral("-scrolled"));

        // Bold by the keyboard: from the font choice (its list opened and closed), Tab over the
        // import button and the size slider to the bold button, and Space.
        const bool boldBefore = clip->style.bold;
        QList<XWindow> before = desktop.appWindows();
        desktop.clickAt(at(1210, 314));
        std::optional<XWindow> list = openedWindow(desktop, before);
        QVERIFY2(list, "the font choice's list did not open");
        keys(QStringLiteral("Escape"));
        QVERIFY2(windowGone(desktop, list->id), "the font choice's list did not close on Escape");
        for (int i = 0; i < 3; ++i) keys(QStringLiteral("Tab"));
        screenshot(desktop.home, name + QStringLiteral("-bold-focused"));
        keys(QStringLiteral("space"));
        QVERIFY2(spinUntil([&] {
            clip = storedText(desktop, reelId);
            return clip && clip->style.bold != boldBefore;
        }, 15000), "bold did not change");
        QCOMPARE(clip->style.size, 96.0);
        QCOMPARE(clip->style.fontFamily, impact.fontFamily);
        screenshot(desktop.home, name + QStringLiteral("-bold"));

        // A font file through the real file dialog: back over the size slider to the import
        // button, Space, the file's path typed into the dialog and Enter. A copy of a font of
        // this machine applies at once; a file that is no font leaves the style and says so.
        if (locale != QLatin1String("en")) return;
        const QString fontCopy = desktop.home.filePath(QStringLiteral("Serif Copy.ttf"));
        QVERIFY(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"), fontCopy));
        const QString broken = desktop.home.filePath(QStringLiteral("broken.ttf"));
        desktop.home.writeFile(QStringLiteral("broken.ttf"), QByteArray(4096, 'x'));
        const auto importFont = [&](const QString& path, const QString& shot) {
            const QList<XWindow> before = desktop.appWindows();
            keys(QStringLiteral("shift+Tab"));
            keys(QStringLiteral("shift+Tab"));
            keys(QStringLiteral("space"));
            const std::optional<XWindow> dialog = activeNewWindow(desktop, before);
            if (!dialog) return false;
            screenshot(desktop.home, shot + QStringLiteral("-dialog"));
            keys(QStringLiteral("ctrl+a"));
            typeText(path);
            keys(QStringLiteral("Return"));
            if (!windowGone(desktop, dialog->id) || !mainWindowActive(desktop)) return false;
            screenshot(desktop.home, shot);
            return true;
        };
        QVERIFY2(importFont(fontCopy, name + QStringLiteral("-font")), "the font dialog did not open, take the font and close");
        QVERIFY2(spinUntil([&] {
            clip = storedText(desktop, reelId);
            return clip && clip->style.fontFamily == QStringLiteral("DejaVu Serif");
        }, 15000), qPrintable(clip ? clip->style.fontFamily : QStringLiteral("-")));
        QVERIFY(QFile::exists(desktop.support() + QStringLiteral("/fonts/Serif Copy.ttf")));
        // The focus came back to the import button: Tab twice to the bold button again first.
        keys(QStringLiteral("Tab"));
        keys(QStringLiteral("Tab"));
        QVERIFY2(errorNoticeGone(desktop.mainWindow().geometry), "an error notice stood on the screen before the broken font");
        QVERIFY2(importFont(broken, name + QStringLiteral("-font-broken")), "the font dialog did not open, take the file and close");
        // It says so: an error notice.
        QVERIFY2(errorNoticeShown(desktop.mainWindow().geometry).isValid(), "no notice said the file is no font");
        screenshot(desktop.home, name + QStringLiteral("-font-broken-notice"));
        clip = storedText(desktop, reelId);
        QCOMPARE(clip->style.fontFamily, QStringLiteral("DejaVu Serif"));
        QVERIFY(!QFile::exists(desktop.support() + QStringLiteral("/fonts/broken.ttf")));

        // A keyframe from the position's diamond, then a loop chosen: the hint says that a text
        // with keyframes keeps only its fade.
        desktop.clickAt(at(1308, 149));
        QVERIFY2(spinUntil([&] {
            clip = storedText(desktop, reelId);
            return clip && !clip->keyframes.empty();
        }, 15000), "no keyframe was added");
        before = desktop.appWindows();
        desktop.clickAt(at(1230, 61));
        list = openedWindow(desktop, before);
        QVERIFY2(list, "the loop choice's list did not open");
        keys(QStringLiteral("Down"));
        keys(QStringLiteral("Return"));
        QVERIFY2(windowGone(desktop, list->id), "the loop choice's list did not close on Enter");
        QVERIFY2(spinUntil([&] {
            clip = storedText(desktop, reelId);
            return clip && clip->loop != cutloom::TextLoop::none;
        }, 15000), "the loop did not change");
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-keyframe-hint"));
    }
};

CUTLOOM_TEST_MAIN(TestHostEditorText)
#include "tst_host_editor_text.moc"
