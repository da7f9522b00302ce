// The editor's Templates menu of the host program on a real X desktop (Xvfb with openbox), driven
// by the keyboard once the menu button is clicked: the reel's look saved as "Promo" through the name
// prompt, then the apply dialog (the built-ins and Promo), Tab through the tiles, Space chooses one,
// its title slot typed, Enter applies: the title is stored with the reel and shows on the preview.
// The same mirrored in Arabic. Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_waits.h"

#include "app/editor/panels/templates/edit_template_repository.h"

namespace {

QStringList storedTemplates(const Desktop& desktop) {
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    QStringList names;
    for (const cutloom::EditTemplate& t : await(cutloom::EditTemplateRepository(&db).loadAll()).templates) names << t.name;
    return names;
}

}  // namespace

class TestHostEditorTemplates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void templatesMenu_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    void templatesMenu() {
        QFETCH(QString, locale);
        Desktop desktop(false);
        const std::optional<CanvasReel> reel = seedCanvasReel(desktop, false, locale);
        QVERIFY(reel.has_value());
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("templates-") + locale;
        keepLog(desktop, name);
        const auto keys = [&](const QString& k) { tool(QStringLiteral("xdotool"), {QStringLiteral("key"), k}); };
        const auto typeText = [&](const QString& text) {
            tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), text});
        };
        QVERIFY2(screenStill(), "the editor did not settle after it opened");
        screenshot(desktop.home, name + QStringLiteral("-start"));

        const XWindow window = desktop.mainWindow();
        const bool mirrored = locale == QLatin1String("ar");
        // The menu button sits in the app bar beside the title, left of the save status.
        const QPoint button = window.geometry.topLeft() +
                              QPoint(mirrored ? 1359 - kButtonX : kButtonX, kButtonY);
        // The menu opened by the button, its entry chosen by the keyboard; the dialog it opens, once
        // it holds the keyboard.
        const auto openMenuEntry = [&](int entry) -> std::optional<XWindow> {
            const QList<XWindow> before = desktop.appWindows();
            desktop.clickAt(button);
            const std::optional<XWindow> menu = openedWindow(desktop, before, QSize(1, 41));
            if (!menu) {
                qWarning("the Templates menu did not open");
                return std::nullopt;
            }
            const QList<XWindow> withMenu = desktop.appWindows() << *menu;
            for (int i = 0; i <= entry; ++i) keys(QStringLiteral("Down"));
            keys(QStringLiteral("Return"));
            const std::optional<XWindow> dialog = activeNewWindow(desktop, withMenu);
            if (!dialog) qWarning("the dialog of the Templates menu's entry %d did not open", entry);
            return dialog;
        };

        // Save: the name prompt, "Promo" typed, Enter.
        const std::optional<XWindow> prompt = openMenuEntry(0);
        QVERIFY2(prompt, "no name prompt from the menu's Save entry");
        screenStill(prompt->geometry);
        screenshot(desktop.home, name + QStringLiteral("-save-prompt"));
        typeText(QStringLiteral("Promo"));
        keys(QStringLiteral("Return"));
        QVERIFY2(spinUntil([&] { return storedTemplates(desktop) == QStringList{QStringLiteral("Promo")}; }, 15000),
                 qPrintable(storedTemplates(desktop).join(',')));

        // Apply: the dialog opens on the first tile; Tab to the second (energik), Space chooses it,
        // Tab on past the other tiles and Promo's to the title slot, typed, Enter applies.
        QVERIFY2(windowGone(desktop, prompt->id), "the name prompt stayed open after Enter");
        const std::optional<XWindow> dialog = openMenuEntry(1);
        QVERIFY2(dialog, "no apply dialog from the menu's Apply entry");
        screenStill(dialog->geometry);
        screenshot(desktop.home, name + QStringLiteral("-dialog"));
        QImage shot = grabScreen(dialog->geometry);
        keys(QStringLiteral("Tab"));
        keys(QStringLiteral("space"));
        screenFollowed(shot, dialog->geometry);
        screenshot(desktop.home, name + QStringLiteral("-chosen"));
        // energik, edukasi, sinematik, minimal, Promo, Promo's delete, then the title field.
        for (int i = 0; i < 6; ++i) keys(QStringLiteral("Tab"));
        keys(QStringLiteral("ctrl+a"));
        shot = grabScreen(dialog->geometry);
        typeText(QStringLiteral("Hemat"));
        screenFollowed(shot, dialog->geometry);
        screenshot(desktop.home, name + QStringLiteral("-typed"));
        keys(QStringLiteral("Return"));
        cutloom::ReelDocument stored;
        QVERIFY2(spinUntil([&] {
            stored = storedDocument(desktop, reel->reelId);
            return std::any_of(stored.texts.cbegin(), stored.texts.cend(), [](const cutloom::TextClip& t) {
                return t.id == QLatin1String("tpl-judul") && t.text == QLatin1String("Hemat");
            });
        }, 15000), qPrintable(desktop.log().right(2000)));
        // The energik look came with it: its call to action and the zoom-in transition.
        QVERIFY(std::any_of(stored.texts.cbegin(), stored.texts.cend(),
                            [](const cutloom::TextClip& t) { return t.id == QLatin1String("tpl-ajakan"); }));
        QCOMPARE(stored.adjustmentsFor(QStringLiteral("s1")).transition, cutloom::TransitionType::zoomIn);
        QVERIFY2(windowGone(desktop, dialog->id), "the apply dialog stayed open after Enter");
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-applied"));

        // Enter on a focused button presses that button: in the apply dialog again, Space chooses the
        // first tile (podcast, whose slots are a title and a logo), Tab past the other tiles, Promo's
        // two stops and the title field to "Choose image…"; Enter opens the image picker over the
        // dialog and applies nothing.
        const std::optional<XWindow> again = openMenuEntry(1);
        QVERIFY2(again, "no apply dialog from the menu's Apply entry, the second time");
        screenStill(again->geometry);
        shot = grabScreen(again->geometry);
        keys(QStringLiteral("space"));
        screenFollowed(shot, again->geometry);
        for (int i = 0; i < 8; ++i) keys(QStringLiteral("Tab"));
        screenStill(again->geometry);
        screenshot(desktop.home, name + QStringLiteral("-pick-focus"));
        const cutloom::ReelDocument beforePick = storedDocument(desktop, reel->reelId);
        const QList<XWindow> withDialog = desktop.appWindows();
        keys(QStringLiteral("Return"));
        const std::optional<XWindow> picker = openedWindow(desktop, withDialog, QSize(300, 200));
        QVERIFY2(picker, "Enter on Choose image… opened no picker");
        screenStill(picker->geometry);
        screenshot(desktop.home, name + QStringLiteral("-picker"));
        const QList<XWindow> open = desktop.appWindows();
        QVERIFY2(std::any_of(open.cbegin(), open.cend(), [&](const XWindow& w) { return w.id == again->id && w.viewable; }),
                 "the apply dialog closed under the picker");
        keys(QStringLiteral("Escape"));
        QVERIFY2(windowGone(desktop, picker->id), "Escape did not close the picker");
        QVERIFY2(windowActive(again->id), "the apply dialog did not take the keys back from the picker");
        keys(QStringLiteral("Escape"));
        QVERIFY2(windowGone(desktop, again->id), "Escape did not close the apply dialog");
        const cutloom::ReelDocument afterPick = storedDocument(desktop, reel->reelId);
        QCOMPARE(afterPick.texts.size(), beforePick.texts.size());
        QCOMPARE(afterPick.images.size(), beforePick.images.size());
    }

private:
    static constexpr int kButtonX = 1050;
    static constexpr int kButtonY = 27;
};

CUTLOOM_TEST_MAIN(TestHostEditorTemplates)
#include "tst_host_editor_templates.moc"
