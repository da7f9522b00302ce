// The look tabs of the editor's side panel in the host program on a real X desktop (Xvfb with
// openbox), on a reel of two clips cut from one recording (0–2 s and 2–4 s of the file), driven as
// a user drives it: the Effects tab chosen, Blur tapped (the preview shows it, the reel keeps no
// effect), tapped again (gone), then added with "+" from the keyboard, which stores it on the first
// clip; the Transitions tab with a tile hovered and tapped; the Filters tab with its none tile
// selected. Tiles dragged with the mouse: Blur onto the second clip of the timeline, Glitch onto
// the picture, Fade onto the timeline next to the cut; each lands on its clip as one undo step. In
// English and mirrored in Arabic. Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_waits.h"

namespace {

// The reel, reopened by the start's offer, of a copy of `recording`; gives its id.
QString seedTwoClipReel(Desktop& desktop, const QString& locale, const QString& recording) {
    const QString support = desktop.support();
    if (!QDir().mkpath(support + QStringLiteral("/models")) ||
        !writeSyntheticWhisperModel(support + QStringLiteral("/models/ggml-base.bin"))) {
        return {};
    }
    const QString clip = desktop.home.filePath(QStringLiteral("recording.mp4"));
    if (!QFile::copy(recording, clip)) return {};
    cutloom::AppDatabase db(support + QStringLiteral("/cutloom.sqlite"));
    cutloom::SettingsRepository settings(&db);
    for (const char* key : {"onboarding_done", "language_chosen", "setup_done"}) {
        await(settings.put(QString::fromLatin1(key), QStringLiteral("true")));
    }
    await(settings.put(QStringLiteral("locale"), locale));
    cutloom::ProjectRepository projects(&db);
    const cutloom::Project project =
        await(projects.createProject(QStringLiteral("Looks"), desktop.home.filePath(QStringLiteral("work"))));
    const cutloom::MediaAsset asset = await(projects.addAsset({.localPath = clip, .projectId = project.id, .sourceRef = clip,
                                                               .sourceType = QStringLiteral("local"),
                                                               .title = QStringLiteral("recording")}));
    await(projects.updateAsset(asset.id, cutloom::MediaAssetsCompanion{.durationMs = 4000, .width = 320, .height = 240,
                                                                       .hasAudio = true}));
    cutloom::ReelRepository reels(&db);
    cutloom::ReelDraft draft = await(reels.createReel(project.id, QStringLiteral("Looks reel"),
                                                      cutloom::ReelAspect::portrait9x16, cutloom::ReelKind::video));
    draft.segments = {cutloom::ReelSegment{.id = QStringLiteral("one"), .assetId = asset.id, .startMs = 0, .endMs = 2000},
                      cutloom::ReelSegment{.id = QStringLiteral("two"), .assetId = asset.id, .startMs = 2000, .endMs = 4000}};
    await(reels.saveEdit(draft, cutloom::ReelDocument()));
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"),
                           cutloom::reelEditorPath(project.id, draft.id).toUtf8());
    desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
    return draft.id;
}

// A library drag with the mouse, as a hand makes it between windows of the drag-and-drop protocol:
// pressed on the tile, moved past the drag distance, carried over in small steps, moved once more
// over the target and released there.
void dragWithMouse(const QPoint& from, const QPoint& to) {
    QStringList drag{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()), QStringLiteral("sleep"),
                     QStringLiteral("0.2"), QStringLiteral("mousedown"), QStringLiteral("1")};
    for (int i = 1; i <= 8; ++i) {
        drag << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove") << QString::number(from.x() + 2 * i)
             << QString::number(from.y());
    }
    drag << QStringLiteral("sleep") << QStringLiteral("0.4");
    const int steps = 20;
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        drag << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove") << QString::number(p.x())
             << QString::number(p.y());
    }
    drag << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mousemove") << QString::number(to.x() + 3)
         << QString::number(to.y() + 2) << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mouseup")
         << QStringLiteral("1");
    tool(QStringLiteral("xdotool"), drag);
}

}  // namespace

class TestHostEditorLooks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The recording of every case, made once.
    void initTestCase() {
        recording_ = makeClip(fixtures_.path(), QStringLiteral("recording"),
                              ClipSpec{.width = 320, .height = 240, .durationMs = 4000, .fps = 25});
        QVERIFY(!recording_.isEmpty());
    }
    void lookTabs_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    void lookTabs() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const QString reelId = seedTwoClipReel(desktop, locale, recording_);
        QVERIFY(!reelId.isEmpty());
        QVERIFY2(openEditor(desktop, reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("looks-") + locale;
        keepLog(desktop, name);
        QVERIFY2(screenStill(), "the editor did not settle after it opened");
        screenshot(desktop.home, name + QStringLiteral("-open"));
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        const bool mirrored = locale == QLatin1String("ar");
        // The side panel's column: on the left, on the right in a mirrored page.
        const auto at = [&](int x, int y) { return origin + QPoint(mirrored ? 1360 - x : x, y); };
        const auto effectsOf = [&](const QString& piece) {
            return storedDocument(desktop, reelId).adjustmentsFor(piece).effects;
        };
        // A tile's box, and how much of the accent colour (the border of a chosen tile) shows in it.
        const auto tileBox = [&](int x, int y) { return QRect(at(x, y) - QPoint(80, 56), QSize(160, 112)); };
        const auto accentIn = [](const QImage& shot, const QRect& box) {
            return colourBox(shot.copy(box), QColor(0xFF, 0x4D, 0x6D), 40).second;
        };
        QImage shot = grabScreen();

        // The Effects tab; Tab goes over the rest of the rail (Transitions to Grading) to the first
        // tile, three more to Blur.
        desktop.clickAt(at(344, 81));
        QVERIFY2(screenFollowed(shot), "the side panel did not show the Effects tab");
        screenshot(desktop.home, name + QStringLiteral("-effects"));
        shot = grabScreen();
        for (int i = 0; i < 8; ++i) desktop.key(QStringLiteral("Tab"));
        QVERIFY2(screenFollowed(shot), "the focus did not move through the panel to the Blur tile");
        screenshot(desktop.home, name + QStringLiteral("-blur-focused"));
        // The tap previews Blur: its tile is marked as the one shown, and the reel keeps no effect.
        const QRect blurTile = tileBox(178, 392);
        const int focusedOnly = accentIn(grabScreen(), blurTile);
        desktop.key(QStringLiteral("Return"));
        QVERIFY2(spinUntil([&] { return accentIn(grabScreen(), blurTile) > focusedOnly + 100; }),
                 "the Blur tile was not marked as previewed after its tap");
        // (the preview plays: nothing else to wait for before its picture)
        screenshot(desktop.home, name + QStringLiteral("-blur-preview"));
        QVERIFY(effectsOf(QStringLiteral("one")).empty());
        // Tapped again, the preview ends.
        desktop.key(QStringLiteral("Return"));
        QVERIFY2(spinUntil([&] { return accentIn(grabScreen(), blurTile) < focusedOnly + 100; }),
                 "the Blur tile was still marked as previewed after the second tap");
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-blur-ended"));
        QVERIFY(effectsOf(QStringLiteral("one")).empty());
        desktop.key(QStringLiteral("plus"));
        QVERIFY2(spinUntil([&] {
            const std::vector<cutloom::EffectEntry> e = effectsOf(QStringLiteral("one"));
            return e.size() == 1 && e.front().type == cutloom::EffectType::blur;
        }, 15000), qPrintable(desktop.log()));
        QVERIFY(effectsOf(QStringLiteral("two")).empty());
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-blur-added"));
        // The clip's inspector ends with its effects list: scrolled down to it.
        const QPoint inspector = at(1110, 400);
        shot = grabScreen();
        tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(inspector.x()), QString::number(inspector.y()),
                                         QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("40"), QStringLiteral("--delay"),
                                         QStringLiteral("15"), QStringLiteral("5")});
        screenFollowed(shot);
        screenshot(desktop.home, name + QStringLiteral("-effects-list"));

        // Transitions: the pointer on the first tile loops it; a tap previews the cut at 2 s.
        shot = grabScreen();
        desktop.clickAt(at(404, 81));
        QVERIFY2(screenFollowed(shot), "the side panel did not show the Transitions tab");
        screenshot(desktop.home, name + QStringLiteral("-transitions"));
        const QRect tile(at(177, 214) - QPoint(70, 45), QSize(140, 90));
        const QImage resting = grabScreen(tile);
        tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at(177, 214).x()), QString::number(at(177, 214).y())});
        // The tile takes the pointer (it changes), and goes on changing under it: it loops.
        QVERIFY2(screenChanged(resting, tile), "the transition tile did not follow the pointer over it");
        const QImage first = screenshot(desktop.home, name + QStringLiteral("-transition-hover1"));
        QImage second;
        const bool looping = spinUntil([&] {
            second = screenshot(desktop.home, name + QStringLiteral("-transition-hover2"));
            return first.copy(tile) != second.copy(tile);
        }, 5000);
        QVERIFY2(looping, "the transition tile under the pointer stood still");
        desktop.clickAt(at(177, 214));
        QVERIFY2(spinUntil([&] { return accentIn(grabScreen(), tileBox(177, 214)) > 100; }),
                 "the Fade tile was not marked as previewed after its tap");
        screenshot(desktop.home, name + QStringLiteral("-transition-preview"));
        QCOMPARE(storedDocument(desktop, reelId).adjustmentsFor(QStringLiteral("two")).transition, cutloom::TransitionType::cut);

        // Filters: the clip has no preset, so the first tile (none) carries the accent border.
        shot = grabScreen();
        desktop.clickAt(at(466, 81));
        QVERIFY2(screenFollowed(shot), "the side panel did not show the Filters tab");
        const QImage filters = screenshot(desktop.home, name + QStringLiteral("-filters"));
        const QRect noneTile(at(177, 214) - QPoint(80, 56), QSize(160, 112));
        QVERIFY(colourBox(filters.copy(noneTile), QColor(0xFF, 0x4D, 0x6D), 40).second > 100);
        const QRect warmTile(at(507, 214) - QPoint(80, 56), QSize(160, 112));
        QCOMPARE(colourBox(filters.copy(warmTile), QColor(0xFF, 0x4D, 0x6D), 40).second, 0);
    }

    // Look tiles dragged with the mouse: Blur onto the second clip of the timeline goes to that clip
    // only; Warm onto the preview goes to the clip it shows (the first, at the playhead's 0 s); Fade
    // onto the timeline near the cut at 2 s becomes the second clip's way in.
    void lookTilesDropped_data() { lookTabs_data(); }
    void lookTilesDropped() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const QString reelId = seedTwoClipReel(desktop, locale, recording_);
        QVERIFY(!reelId.isEmpty());
        QVERIFY2(openEditor(desktop, reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("looks-drop-") + locale;
        keepLog(desktop, name);
        QVERIFY2(screenStill(), "the editor did not settle after it opened");
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        const bool mirrored = locale == QLatin1String("ar");
        const auto at = [&](int x, int y) { return origin + QPoint(mirrored ? 1360 - x : x, y); };
        // The timeline reads left to right in every language; in a mirrored page it starts where the
        // navigation rail ends on the left (88 px further left than in English).
        const auto onTimeline = [&](int x, int y) { return origin + QPoint(mirrored ? x - 88 : x, y); };
        const auto stored = [&](const QString& piece) { return storedDocument(desktop, reelId).adjustmentsFor(piece); };
        QImage shot = screenshot(desktop.home, name + QStringLiteral("-open"));

        desktop.clickAt(at(344, 81));
        QVERIFY2(screenFollowed(shot), "the side panel did not show the Effects tab");
        screenshot(desktop.home, name + QStringLiteral("-effects"));
        // The Blur tile, second row, onto the middle of the second clip.
        dragWithMouse(at(178, 392), onTimeline(438, 690));
        const auto effectsOf = [&](const QString& piece) {
            std::vector<cutloom::EffectType> types;
            for (const cutloom::EffectEntry& e : stored(piece).effects) types.push_back(e.type);
            return types;
        };
        QVERIFY2(spinUntil([&] { return !effectsOf(QStringLiteral("two")).empty(); }, 10000),
                 qPrintable(desktop.log().right(3000)));
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-blur-dropped"));
        QCOMPARE(effectsOf(QStringLiteral("two")), std::vector<cutloom::EffectType>{cutloom::EffectType::blur});
        QVERIFY(effectsOf(QStringLiteral("one")).empty());

        // Glitch onto the picture: the clip it shows at the playhead (0 s), although the second
        // clip is selected now.
        dragWithMouse(at(343, 392), at(791, 315));
        QVERIFY2(spinUntil([&] { return !effectsOf(QStringLiteral("one")).empty(); }, 10000),
                 qPrintable(desktop.log().right(3000)));
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-glitch-dropped"));
        QCOMPARE(effectsOf(QStringLiteral("one")), std::vector<cutloom::EffectType>{cutloom::EffectType::glitch});
        QCOMPARE(effectsOf(QStringLiteral("two")), std::vector<cutloom::EffectType>{cutloom::EffectType::blur});

        // Fade (the first transition tile) onto the timeline a little before the cut at 2 s.
        shot = grabScreen();
        desktop.clickAt(at(404, 81));
        QVERIFY2(screenFollowed(shot), "the side panel did not show the Transitions tab");
        dragWithMouse(at(177, 214), onTimeline(366, 690));
        QVERIFY2(spinUntil([&] { return stored(QStringLiteral("two")).transition == cutloom::TransitionType::fade; }, 10000),
                 qPrintable(desktop.log().right(3000)));
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-fade-dropped"));
        QCOMPARE(stored(QStringLiteral("one")).transition, cutloom::TransitionType::cut);
        // Each drop was one step: three undos leave the reel as it was.
        for (int i = 0; i < 3; ++i) desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY(spinUntil([&] {
            return effectsOf(QStringLiteral("one")).empty() && effectsOf(QStringLiteral("two")).empty() &&
                   stored(QStringLiteral("two")).transition == cutloom::TransitionType::cut;
        }, 10000));
    }

private:
    TempDir fixtures_;
    QString recording_;
};

CUTLOOM_TEST_MAIN(TestHostEditorLooks)
#include "tst_host_editor_looks.moc"
