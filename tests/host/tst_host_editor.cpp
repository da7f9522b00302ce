// The editor of the host program on a real X desktop (Xvfb with the openbox window manager), driven
// by keys and the mouse as a user drives it: an edit that a SIGTERM interrupts before its autosave;
// the preview showing a reel, whose overlay image the mouse moves, scales and turns on the picture,
// each drag one undo step; the format menu and the mixer; an empty reel filled by a library drop; and
// the inspector's edits of an overlay.

#include "tests/host/host_waits.h"

class TestHostEditor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A desktop logout (SIGTERM) 100 ms after an edit, well inside the editor's 600 ms autosave
    // delay: the page goes before the database closes, so the edit is written all the same.
    void editorEditSurvivesATerminate() {
        Desktop desktop(false);
        const QString support = desktop.support();
        QVERIFY(seedFinishedSetUp(desktop, QStringLiteral("en")));
        const QString clip = makeClip(desktop.home.path(), QStringLiteral("clip"), ClipSpec{.durationMs = 3000});
        QVERIFY(!clip.isEmpty());
        QString reelId;
        {
            cutloom::AppDatabase db(support + QStringLiteral("/cutloom.sqlite"));
            cutloom::ProjectRepository projects(&db);
            const cutloom::Project project = await(projects.createProject(QStringLiteral("Quit"), desktop.home.filePath(QStringLiteral("work"))));
            const cutloom::MediaAsset asset = await(projects.addAsset({.localPath = clip, .projectId = project.id, .sourceRef = clip,
                                                                       .sourceType = QStringLiteral("local"), .title = QStringLiteral("clip")}));
            await(projects.updateAsset(asset.id, cutloom::MediaAssetsCompanion{.durationMs = 3000, .width = 320, .height = 240,
                                                                               .hasAudio = true}));
            cutloom::ReelRepository reels(&db);
            cutloom::ReelDraft draft = await(reels.createReel(project.id, QStringLiteral("Quit reel"), cutloom::ReelAspect::portrait9x16,
                                                              cutloom::ReelKind::video));
            draft.segments = {cutloom::ReelSegment{.id = QStringLiteral("s1"), .assetId = asset.id, .startMs = 0, .endMs = 3000}};
            await(reels.saveDraft(draft));
            reelId = draft.id;
            // The previous run "crashed" in the editor: the start offers to reopen it.
            desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/last_route.txt"),
                                   cutloom::reelEditorPath(project.id, reelId).toUtf8());
            desktop.home.writeFile(QStringLiteral(".local/share/Velmora Digital/Clipvane/session.lock"), "earlier");
        }
        // Reopen the editor (the offer's default button), then wait until the reel is loaded and drawn.
        QVERIFY2(openEditor(desktop, reelId), qPrintable(desktop.log()));
        QVERIFY2(screenStill(), "the editor did not settle after it opened");
        // One second on (Shift+Right: 30 frames): the playhead and its time move.
        QImage shot = pictureBefore();
        typeKeys(desktop, {QStringLiteral("shift+Right")});
        QVERIFY2(screenFollowed(shot), "the editor did not step one second on");
        // Split there, and end the session as soon as the split shows: well inside the 600 ms autosave.
        shot = pictureBefore();
        typeKeys(desktop, {QStringLiteral("s")});
        QVERIFY2(screenChanged(shot), "the split did not show");
        desktop.host.terminate();
        QVERIFY(desktop.host.waitForFinished(20000));
        QCOMPARE(desktop.host.exitCode(), 0);

        cutloom::AppDatabase db(support + QStringLiteral("/cutloom.sqlite"));
        const std::optional<cutloom::ReelDraft> stored = await(cutloom::ReelRepository(&db).loadDraft(reelId));
        QVERIFY(stored.has_value());
        QCOMPARE(int(stored->segments.size()), 2);
        // The cut is where the player stood after the step (the frame nearest one second).
        const qint64 cut = stored->segments[0].endMs;
        QVERIFY2(cut > 900 && cut <= 1000, qPrintable(QString::number(cut)));
        QCOMPARE(stored->segments[1].startMs, cut);
        QCOMPARE(stored->segments[1].endMs, 3000);
    }

    // A video reel of one teal clip with a magenta image over it: the preview shows both; dragging
    // the image with the mouse moves it, dragging its corner scales it, and each drag is one undo
    // step (Ctrl+Z), all written to the database by the autosave. Its rotation handle, turned a
    // quarter round the image's centre, shows the angle above the box while held and stores 90°.
    void editorPreviewMovesAndScalesAnOverlay() {
        Desktop desktop(false);
        const std::optional<CanvasReel> reel = seedCanvasReel(desktop);
        QVERIFY(reel.has_value());
        const QColor teal = CanvasReel::teal;
        const QColor magenta = CanvasReel::magenta;
        const QString reelId = reel->reelId;
        const auto storedImage = [&]() -> std::optional<cutloom::ImageClip> {
            const cutloom::ReelDocument d = storedDocument(desktop, reelId);
            if (d.images.empty()) return std::nullopt;
            return d.images.front();
        };
        QVERIFY2(openEditor(desktop, reelId), qPrintable(desktop.log()));
        const auto key = [&](const QString& keys) { desktop.key(keys); };

        // The preview shows the reel: the teal picture with the magenta image on it.
        QImage shot;
        std::pair<QRect, int> image, picture;
        const bool shown = spinUntil([&] {
                     shot = screenshot(desktop.home, QStringLiteral("editor-preview"));
                     image = colourBox(shot, magenta, 40);
                     picture = colourBox(shot, teal, 40);
                     return image.second > 2000 && picture.second > 20000;
                 }, 20000);
        keepLog(desktop, QStringLiteral("editor-preview"));
        QVERIFY2(shown, qPrintable(QStringLiteral("magenta %1 px, teal %2 px").arg(image.second).arg(picture.second)));
        // The image stands inside the picture, in its upper half.
        QVERIFY(picture.first.contains(image.first.center()));
        QVERIFY(image.first.center().y() < picture.first.center().y());
        // The source picture spans the frame's width (it is at least as wide as 9:16).
        const int frameWidth = picture.first.width();
        const double frameHeight = frameWidth * 16.0 / 9.0;
        const QRect before = image.first;
        // 40 % of the frame's width, square.
        QVERIFY2(std::abs(before.width() - 0.4 * frameWidth) < 4, qPrintable(QString::number(before.width())));

        // Drag the image by its middle: down and to the right.
        const QPoint shift(frameWidth / 6, int(std::lround(frameHeight / 8)));
        mouseDrag(before.center(), before.center() + shift);
        std::optional<cutloom::ImageClip> moved;
        QVERIFY(spinUntil([&] {
            moved = storedImage();
            return moved && moved->x > 0.55;
        }, 10000));
        QVERIFY2(std::abs(moved->x - (0.5 + shift.x() / double(frameWidth))) < 0.02, qPrintable(QString::number(moved->x)));
        QVERIFY2(std::abs(moved->y - (0.35 + shift.y() / frameHeight)) < 0.02, qPrintable(QString::number(moved->y)));
        QCOMPARE(moved->width, 0.4);

        // Its bottom right corner handle, dragged outwards, scales it.
        QRect afterMove;
        QVERIFY(spinUntil([&] {
            afterMove = colourBox(screenshot(desktop.home, QStringLiteral("editor-preview-moved")), magenta, 40).first;
            return std::abs(afterMove.center().x() - (before.center().x() + shift.x())) < 12;
        }, 5000));
        mouseDrag(afterMove.bottomRight(), afterMove.bottomRight() + QPoint(frameWidth / 8, frameWidth / 8));
        std::optional<cutloom::ImageClip> scaled;
        QVERIFY(spinUntil([&] {
            scaled = storedImage();
            return scaled && scaled->width > 0.45;
        }, 10000));
        screenshot(desktop.home, QStringLiteral("editor-preview-scaled"));

        // One Ctrl+Z takes back the whole corner drag, the next one the whole move.
        key(QStringLiteral("ctrl+z"));
        std::optional<cutloom::ImageClip> undone;
        QVERIFY(spinUntil([&] {
            undone = storedImage();
            return undone && undone->width == 0.4;
        }, 10000));
        QCOMPARE(undone->x, moved->x);
        QCOMPARE(undone->y, moved->y);
        key(QStringLiteral("ctrl+z"));
        QVERIFY(spinUntil([&] {
            undone = storedImage();
            return undone && undone->x == 0.5;
        }, 10000));
        QCOMPARE(undone->y, 0.35);
        QCOMPARE(undone->width, 0.4);
        QRect back;
        QVERIFY(spinUntil([&] {
            back = colourBox(screenshot(desktop.home, QStringLiteral("editor-preview-undone")), magenta, 40).first;
            return std::abs(back.center().x() - before.center().x()) < 6 && std::abs(back.width() - before.width()) < 6;
        }, 5000));

        // The rotation handle: a white circle 26 px below the selected image's lower edge.
        const QPointF centre((back.left() + back.right() + 1) / 2.0, (back.top() + back.bottom() + 1) / 2.0);
        const double radius = back.height() / 2.0 + 26;
        const QPoint handle = (centre + QPointF(0, radius)).toPoint();
        const QImage held = screenshot(desktop.home, QStringLiteral("editor-rotate-before"));
        QVERIFY2(colourBox(held.copy(QRect(handle - QPoint(6, 6), QSize(13, 13))), Qt::white, 40).second > 40,
                 "no rotation handle under the image");
        // Pressed there and carried a quarter turn round the image's centre, three degrees past it.
        tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(handle.x()), QString::number(handle.y()),
                                         QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousedown"),
                                         QStringLiteral("1")});
        QStringList arc;
        const int steps = 12;
        for (int i = 1; i <= steps; ++i) {
            const double angle = (90.0 + 93.0 * i / steps) * M_PI / 180.0;
            const QPoint p = (centre + radius * QPointF(std::cos(angle), std::sin(angle))).toPoint();
            arc << QStringLiteral("sleep") << QStringLiteral("0.04") << QStringLiteral("mousemove") << QString::number(p.x())
                << QString::number(p.y());
        }
        tool(QStringLiteral("xdotool"), arc);
        // While held, the angle stands in a dark pill with white text above the box (over the black
        // band above the fitted picture, its white text is what shows); the picture follows the
        // pointer at its frame rate.
        const QRect above(int(centre.x()) - 30, back.top() - 50, 61, 38);
        int changed = 0;
        int white = 0;
        spinUntil([&] {
            const QImage turning = screenshot(desktop.home, QStringLiteral("editor-rotating"));
            if (turning.isNull()) return false;
            changed = 0;
            for (int y = above.top(); y <= above.bottom(); ++y) {
                for (int x = above.left(); x <= above.right(); ++x) {
                    const QRgb a = held.pixel(x, y);
                    const QRgb b = turning.pixel(x, y);
                    if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 90) ++changed;
                }
            }
            white = colourBox(turning.copy(above), Qt::white, 60).second;
            return changed > 40 && white > 15;
        }, 10000);
        tool(QStringLiteral("xdotool"), {QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mouseup"), QStringLiteral("1")});
        QVERIFY2(changed > 40 && white > 15 && colourBox(held.copy(above), Qt::white, 60).second == 0, qPrintable(QStringLiteral("%1 px changed, %2 white").arg(changed).arg(white)));
        // Let go 93° round, it is stored snapped to a quarter turn.
        std::optional<cutloom::ImageClip> rotated;
        QVERIFY(spinUntil([&] {
            rotated = storedImage();
            return rotated && rotated->rotation != 0;
        }, 10000));
        QCOMPARE(rotated->rotation, 90.0);
        QCOMPARE(rotated->x, 0.5);
        QCOMPARE(rotated->width, 0.4);
        screenshot(desktop.home, QStringLiteral("editor-rotated"));
    }

    // The format button of the transport bar opens the reel's format menu: 16:9 chosen from it with
    // the keyboard makes the reel and its picture wide, and Ctrl+Z takes it back. The tune button
    // above the level meter opens the mixer under the preview, whose main fader dragged with the
    // mouse changes the source volume as one undo step.
    void editorFormatMenuAndMixer() {
        Desktop desktop(false);
        const std::optional<CanvasReel> reel = seedCanvasReel(desktop, false, QStringLiteral("en"), true);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        QImage shot;
        QRect picture;
        QVERIFY(spinUntil([&] {
            shot = screenshot(desktop.home, QStringLiteral("format-before"));
            picture = colourBox(shot, CanvasReel::teal, 40).first;
            return picture.width() > 150;
        }, 20000));
        keepLog(desktop, QStringLiteral("format"));
        // The window's client area sits where the window manager put it; the editor's controls are
        // laid out from there (the library, the preview column with its level strip, the properties).
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        const QPoint formatButton = origin + QPoint(952, 552);
        const QPoint mixerToggle = origin + QPoint(988, 76);
        // Both controls draw light glyphs on the dark column.
        const auto glyphAt = [](const QImage& image, const QPoint& at) {
            int light = 0;
            for (int y = -10; y <= 10; ++y)
                for (int x = -10; x <= 10; ++x)
                    if (qGray(image.pixel(at + QPoint(x, y))) > 150) ++light;
            return light;
        };
        QVERIFY2(glyphAt(shot, formatButton) > 15, "no format button");
        QVERIFY2(glyphAt(shot, mixerToggle) > 15, "no mixer button");
        QVERIFY2(picture.height() > picture.width() * 1.5, "the picture is not upright at 9:16");

        const QList<XWindow> beforeMenu = desktop.appWindows();
        desktop.clickAt(formatButton);
        const std::optional<XWindow> menu = openedWindow(desktop, beforeMenu);
        QVERIFY2(menu, "the format menu did not open");
        screenshot(desktop.home, QStringLiteral("format-menu"));
        // The menu's entries: the aspect header, then 9:16, 1:1, 4:5, 16:9.
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                                         QStringLiteral("Down"), QStringLiteral("Return")});
        QVERIFY(spinUntil([&] {
            const auto d = storedDraft(desktop, reel->reelId);
            return d && d->aspect == cutloom::ReelAspect::landscape16x9;
        }, 10000));
        QRect wide;
        QVERIFY(spinUntil([&] {
            wide = colourBox(screenshot(desktop.home, QStringLiteral("format-wide")), CanvasReel::teal, 40).first;
            return wide.width() > wide.height() * 1.5;
        }, 5000));
        QVERIFY(std::abs(wide.center().x() - picture.center().x()) < 8);
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY(spinUntil([&] {
            const auto d = storedDraft(desktop, reel->reelId);
            return d && d->aspect == cutloom::ReelAspect::portrait9x16;
        }, 10000));

        // The mixer (220 px high) opens under the picture, which gets shorter by as much.
        desktop.clickAt(mixerToggle);
        QRect above;
        QVERIFY(spinUntil([&] {
            above = colourBox(screenshot(desktop.home, QStringLiteral("mixer-open")), CanvasReel::teal, 40).first;
            return above.height() < picture.height() - 150;
        }, 5000));
        // The main strip's fader knob stands at 0 dB; pushed up it raises the source volume.
        const QPoint fader = origin + QPoint(656, 404);
        // (the knob, with the fader's pink fill under it)
        QVERIFY2(colourBox(screenshot(desktop.home, QStringLiteral("mixer-fader")).copy(QRect(fader + QPoint(-4, 8), QSize(9, 12))),
                           QColor(0xFF, 0x73, 0x8C), 40)
                         .second > 10,
                 "no fader knob");
        mouseDrag(fader, fader - QPoint(0, 20));
        double gain = 1;
        QVERIFY(spinUntil([&] {
            gain = storedDocument(desktop, reel->reelId).mix.sourceVolume;
            return gain > 1.2;
        }, 10000));
        screenshot(desktop.home, QStringLiteral("mixer-raised"));
        // The whole drag is one step.
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY2(spinUntil([&] { return storedDocument(desktop, reel->reelId).mix.sourceVolume == 1.0; }, 10000),
                 qPrintable(QString::number(storedDocument(desktop, reel->reelId).mix.sourceVolume)));
    }

    // A reel without a cut shows the empty placeholder in place of the picture; the library's tile
    // dragged onto it with the mouse puts the asset on the main track.
    void emptyReelTakesALibraryDrop() {
        Desktop desktop(false);
        const std::optional<CanvasReel> reel = seedCanvasReel(desktop, true);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->emptyReelId), qPrintable(desktop.log()));
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        // The first media tile, under the library's tab rail and import button.
        const QPoint tile = origin + QPoint(158, 215);
        const QPoint placeholder = origin + QPoint(813, 293);
        // The black box with the title, framed by a faint border, where the picture would be.
        QVERIFY(spinUntil([&] {
            const QImage shot = screenshot(desktop.home, QStringLiteral("empty-placeholder"));
            const auto [box, black] = colourBox(shot.copy(QRect(placeholder - QPoint(80, 150), QSize(161, 301))), Qt::black, 4);
            const int title = colourBox(shot.copy(QRect(placeholder - QPoint(80, 0), QSize(161, 20))), Qt::white, 30).second;
            return black > 20000 && title > 40;
        }, 10000));
        QVERIFY(storedDraft(desktop, reel->emptyReelId)->segments.empty());
        // A drag between windows of the drag-and-drop protocol: it starts once the pointer has
        // left the press by the drag distance, and the target needs a motion over it before the drop.
        QStringList drag{QStringLiteral("mousemove"), QString::number(tile.x()), QString::number(tile.y()), QStringLiteral("sleep"),
                         QStringLiteral("0.2"), QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int i = 1; i <= 8; ++i) {
            drag << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove") << QString::number(tile.x() + 2 * i)
                 << QString::number(tile.y());
        }
        drag << QStringLiteral("sleep") << QStringLiteral("0.4");
        const int steps = 20;
        for (int i = 1; i <= steps; ++i) {
            const QPoint p = tile + (placeholder - tile) * i / steps;
            drag << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove") << QString::number(p.x())
                 << QString::number(p.y());
        }
        drag << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mousemove") << QString::number(placeholder.x() + 4)
             << QString::number(placeholder.y() + 4);
        const QRect placeholderBox(placeholder - QPoint(80, 150), QSize(161, 301));
        const QImage resting = pictureBefore(placeholderBox);
        tool(QStringLiteral("xdotool"), drag);
        // The placeholder answers the drag over it (its drop mark) before the release.
        QVERIFY2(screenFollowed(resting, placeholderBox),
                 "the placeholder showed no drop mark under the dragged tile");
        screenshot(desktop.home, QStringLiteral("empty-hover"));
        tool(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
        std::optional<cutloom::ReelDraft> filled;
        QVERIFY(spinUntil([&] {
            filled = storedDraft(desktop, reel->emptyReelId);
            return filled && !filled->segments.empty();
        }, 10000));
        QCOMPARE(int(filled->segments.size()), 1);
        QCOMPARE(filled->segments.front().assetId, reel->assetId);
        // The placeholder gives way to the asset's teal picture.
        QVERIFY(spinUntil([&] {
            return colourBox(screenshot(desktop.home, QStringLiteral("empty-filled")), CanvasReel::teal, 40).second > 20000;
        }, 10000));
    }
    // The inspector as a user works it: the selected image shows its header, time range and
    // transform rows; a size drag is one undo step; "12,5" typed as X moves it; align left; the
    // keyframe diamond adds keyframes at the playhead, the keyframe section appears with the
    // second, and removing the last one leaves the image where it showed; a keyframe dragged in
    // the graph, ease out and apply to all; with nothing selected, a .cube chosen in the file
    // dialog is the reel's LUT, and Ctrl+Z brings back the old one.
    void editorInspectorEditsAnOverlay() {
        Desktop desktop(false);
        const std::optional<CanvasReel> reel = seedCanvasReel(desktop);
        QVERIFY(reel.has_value());
        const QString cube = desktop.home.filePath(QStringLiteral("warm.cube"));
        desktop.home.writeFile(QStringLiteral("warm.cube"),
                               "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
        // The reel starts with another LUT, so that undo has one to bring back; a file that reads, as
        // the inspector marks a missing one (and the mark moves the button down).
        desktop.home.writeFile(QStringLiteral("old.cube"),
                               "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
        {
            cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
            cutloom::ReelRepository reels(&db);
            const std::optional<cutloom::ReelDraft> draft = await(reels.loadDraft(reel->reelId));
            QVERIFY(draft.has_value());
            cutloom::ReelDocument document = await(reels.loadReelDocument(reel->reelId));
            document.lutPath = desktop.home.filePath(QStringLiteral("old.cube"));
            await(reels.saveEdit(*draft, document));
        }
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        keepLog(desktop, QStringLiteral("inspector"));
        const QString reelId = reel->reelId;
        const auto stored = [&]() -> std::optional<cutloom::ImageClip> {
            const cutloom::ReelDocument d = storedDocument(desktop, reelId);
            if (d.images.empty()) return std::nullopt;
            return d.images.front();
        };
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        const auto at = [&](int x, int y) { return origin + QPoint(x, y); };
        const auto typeText = [&](const QString& text) {
            tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
        };
        // The white knob of a slider in the row at `y` of the pane.
        const auto knobIn = [&](const QImage& shot, int y) -> std::optional<QPoint> {
            const QRect row(at(1110, y - 6), QSize(130, 13));
            const auto [box, count] = colourBox(shot.copy(row), Qt::white, 12);
            if (count < 20) return std::nullopt;
            return row.topLeft() + box.center();
        };

        // Select the image on the preview: the pane shows its inspector.
        QRect image;
        QVERIFY(spinUntil([&] {
            image = colourBox(screenshot(desktop.home, QStringLiteral("inspector-start")), CanvasReel::magenta, 40).first;
            return image.width() > 80;
        }, 20000));
        QImage shot;
        std::optional<QPoint> knob;
        // A click that a busy desktop delivers before the canvas takes it selects nothing: click again.
        for (int attempt = 0; attempt < 3 && !knob; ++attempt) {
            desktop.clickAt(image.center());
            spinUntil([&] {
                shot = screenshot(desktop.home, QStringLiteral("inspector-image"));
                knob = knobIn(shot, 216);
                return knob.has_value();
            }, 10000);
        }
        QVERIFY(knob.has_value());

        // The size slider dragged to the right: wider, and one Ctrl+Z takes the whole drag back.
        mouseDrag(*knob, *knob + QPoint(40, 0));
        std::optional<cutloom::ImageClip> clip;
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->width > 0.5;
        }, 10000));
        screenshot(desktop.home, QStringLiteral("inspector-sized"));
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->width == 0.4;
        }, 10000));

        // "12,5" typed as X: 12.5 px right of the centre of the 1080-px frame.
        desktop.clickAt(at(1186, 300));
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
        typeText(QStringLiteral("12,5"));
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->x != 0.5;
        }, 10000));
        QCOMPARE(clip->x, 0.5 + 12.5 / 1080);

        // Align left: its centre half its width from the left edge.
        desktop.clickAt(at(1046, 380));
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && std::abs(clip->x - 0.2) < 1e-9;
        }, 10000));
        screenshot(desktop.home, QStringLiteral("inspector-aligned"));

        // A keyframe at the playhead (0 ms); X typed there writes the keyframe; removing the only
        // keyframe leaves the image where it showed.
        const QPoint diamond = at(1306, 216);
        desktop.clickAt(diamond);
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->keyframes.size() == 1;
        }, 10000));
        desktop.clickAt(at(1186, 300));
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
        typeText(QStringLiteral("100"));
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->keyframes.size() == 1 && clip->keyframes.front().x != 0.2;
        }, 10000));
        QCOMPARE(clip->x, 0.2);
        screenshot(desktop.home, QStringLiteral("inspector-keyframed"));
        desktop.clickAt(diamond);
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->keyframes.empty();
        }, 10000));
        QCOMPARE(clip->x, 0.5 + 100.0 / 1080);

        // Keyframes at 0, 1 and 2 s (Shift+Right: one second on); the keyframe section comes with
        // the second.
        desktop.clickAt(diamond);
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->keyframes.size() == 1;
        }, 10000));
        for (int second = 1; second <= 2; ++second) {
            shot = pictureBefore();
            desktop.key(QStringLiteral("shift+Right"));
            QVERIFY2(screenFollowed(shot), qPrintable(QStringLiteral("the playhead did not step to %1 s").arg(second)));
            screenshot(desktop.home, QStringLiteral("inspector-step") + QString::number(second));
            desktop.clickAt(diamond);
            const bool added = spinUntil([&] {
                clip = stored();
                return clip && int(clip->keyframes.size()) == second + 1;
            }, 10000);
            screenshot(desktop.home, QStringLiteral("inspector-stepped") + QString::number(second));
            QStringList times;
            clip = stored();
            for (const cutloom::Keyframe& k : clip->keyframes) times << QString::number(k.timeMs) + QLatin1Char('/') + QString::number(k.x);
            QVERIFY2(added, qPrintable(times.join(QLatin1Char(' '))));
        }
        screenshot(desktop.home, QStringLiteral("inspector-keyframes"));

        // The transform section folded away by its header: the keyframe section comes into view.
        shot = pictureBefore();
        desktop.clickAt(at(1086, 181));
        QVERIFY2(screenFollowed(shot), "the transform section did not fold");
        shot = keptShot(desktop.home, QStringLiteral("inspector-graph"));
        desktop.clickAt(at(1086, 218));
        QVERIFY2(screenFollowed(shot), "the keyframe section did not open");
        screenshot(desktop.home, QStringLiteral("inspector-graph"));

        // Ease out on the current span (the one under the playhead: from 1 s to 2 s), then to every
        // span: all keyframes but the last ease out.
        desktop.clickAt(at(1196, 421));
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->keyframes.size() == 3 && clip->keyframes[1].easing.preset == cutloom::EasePreset::easeOut;
        }, 10000));
        QCOMPARE(clip->keyframes[0].easing.preset, cutloom::EasePreset::linear);
        desktop.clickAt(at(1088, 482));
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->keyframes[0].easing.preset == cutloom::EasePreset::easeOut;
        }, 10000));
        QCOMPARE(clip->keyframes[1].easing, cutloom::Easing::forPreset(cutloom::EasePreset::easeOut));
        QCOMPARE(clip->keyframes[2].easing.preset, cutloom::EasePreset::linear);
        screenshot(desktop.home, QStringLiteral("inspector-eased"));

        // The middle keyframe dragged in the graph (about 105 px a second): later, and one Ctrl+Z
        // takes the whole drag back.
        mouseDrag(at(1138, 330), at(1180, 330));
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->keyframes.size() == 3 && clip->keyframes[1].timeMs > 1200;
        }, 10000));
        QVERIFY2(clip->keyframes[1].timeMs < 1999, qPrintable(QString::number(clip->keyframes[1].timeMs)));
        screenshot(desktop.home, QStringLiteral("inspector-dragged"));
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY(spinUntil([&] {
            clip = stored();
            return clip && clip->keyframes[1].timeMs == 1000;
        }, 10000));

        // Nothing selected (a click beside the picture): the reel's inspector.
        shot = pictureBefore();
        desktop.clickAt(at(776, 127));
        QVERIFY2(screenFollowed(shot), "the reel's inspector did not show");
        screenshot(desktop.home, QStringLiteral("inspector-reel"));

        // Its LUT button (in the Look section, under the scene tools and the canvas fill) opens the
        // file dialog; the generated .cube typed into it becomes the reel's LUT, and Ctrl+Z brings
        // back the old one.
        const QList<XWindow> beforeDialog = desktop.appWindows();
        desktop.clickAt(at(1183, 500));
        const std::optional<XWindow> dialog = activeNewWindow(desktop, beforeDialog);
        QVERIFY2(dialog, "the LUT button opened no file dialog holding the keyboard");
        screenshot(desktop.home, QStringLiteral("inspector-lut-dialog"));
        typeText(cube);
        tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(spinUntil([&] { return storedDocument(desktop, reelId).lutPath == std::optional<QString>(cube); }, 10000));
        QVERIFY2(windowGone(desktop, dialog->id), "the file dialog stayed open");
        QVERIFY2(mainWindowActive(desktop), "the keyboard did not come back to the editor");
        screenStill();
        screenshot(desktop.home, QStringLiteral("inspector-lut"));
        desktop.key(QStringLiteral("ctrl+z"));
        QVERIFY(spinUntil([&] {
            return storedDocument(desktop, reelId).lutPath == std::optional<QString>(desktop.home.filePath(QStringLiteral("old.cube")));
        }, 10000));
    }
};

CUTLOOM_TEST_MAIN(TestHostEditor)
#include "tst_host_editor.moc"
