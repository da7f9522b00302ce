// The captions inspector of the host program on a real X desktop (Xvfb with openbox), with the Gemini
// stand-in on 127.0.0.1 and the API key in a keyring of the run's own session bus: the caption lane
// picked on the timeline, captions switched off and on and the Impact preset chosen by the keyboard
// (the preview draws letters), keywords typed and submitted, the keyword action answered, failing
// with 500 and then answered again, in English and mirrored in Arabic; and a translation made in the
// translation panel by the keyboard. Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/desktop_keyring.h"
#include "tests/host/host_waits.h"

#include "app/data/transcript_repository.h"
#include "app/ai/gemini.h"
#include "app/model/enums.h"
#include "tests/support/fake_http_server.h"

namespace {

const QString kGenerate = QStringLiteral("/v1beta/models/text-model:generateContent");

HttpResponse keywordAnswer(const QStringList& keywords) {
    cutloom::GeminiJson list = cutloom::GeminiJson::array();
    for (const QString& k : keywords) list.push_back(k.toStdString());
    const cutloom::GeminiJson text = {{"keywords", list}};
    const cutloom::GeminiJson body = {{"candidates", {{{"content", {{"parts", {{{"text", text.dump()}}}}}}}}},
                                 {"usageMetadata", {{"promptTokenCount", 10}, {"candidatesTokenCount", 5}}}};
    return HttpResponse::json(QByteArray::fromStdString(body.dump()));
}

cutloom::Word walkWord(qint64 s, qint64 e, const QString& t) { return cutloom::Word{s, e, t, std::nullopt}; }

// Captions on over the teal reel, from a transcript of its clip; the AI pointed at the stand-in.
bool seedCaptions(Desktop& desktop, const CanvasReel& reel, const FakeHttpServer& server) {
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    cutloom::Transcript transcript;
    transcript.language = QStringLiteral("id");
    transcript.segments = {cutloom::TranscriptSegment{
        0, 2900, {walkWord(0, 500, "Hello"), walkWord(600, 1200, "World"), walkWord(1300, 2000, "sambal"), walkWord(2100, 2900, "pedas")}}};
    await(cutloom::TranscriptRepository(&db).upsert(reel.assetId, transcript));
    cutloom::SettingsRepository settings(&db);
    await(settings.put(QStringLiteral("gemini_base_url"), server.url(QStringLiteral("/v1beta")).toString()));
    await(settings.put(QStringLiteral("gemini_model_text"), QStringLiteral("text-model")));
    cutloom::ReelRepository reels(&db);
    const std::optional<cutloom::ReelDraft> draft = await(reels.loadDraft(reel.reelId));
    if (!draft) return false;
    cutloom::ReelDocument document = await(reels.loadReelDocument(reel.reelId));
    document.images.clear();
    document.captions.enabled = true;
    document.captions.y = 0.5;
    await(reels.saveEdit(*draft, document));
    return true;
}

// The texts of the lines one translation request carries.
QStringList batchTexts(const QByteArray& body) {
    const cutloom::GeminiJson request = cutloom::GeminiJson::parse(body.toStdString());
    const QString prompt = QString::fromStdString(request["contents"][0]["parts"].back()["text"].get<std::string>());
    const qsizetype at = prompt.indexOf(QStringLiteral("Lines (JSON):\n"));
    QStringList texts;
    if (at < 0) return texts;
    for (const auto& line : cutloom::GeminiJson::parse(prompt.mid(at + 14).toStdString())) {
        texts << QString::fromStdString(line["text"].get<std::string>());
    }
    return texts;
}

// "JA " + every line's text.
HttpResponse translationAnswer(const QStringList& texts, int delayMs = 0) {
    cutloom::GeminiJson lines = cutloom::GeminiJson::array();
    for (int i = 0; i < texts.size(); ++i) lines.push_back({{"id", i}, {"text", ("JA " + texts[i]).toStdString()}});
    const cutloom::GeminiJson text = {{"lines", lines}};
    const cutloom::GeminiJson body = {{"candidates", {{{"content", {{"parts", {{{"text", text.dump()}}}}}}}}},
                                      {"usageMetadata", {{"promptTokenCount", 10}, {"candidatesTokenCount", 5}}}};
    HttpResponse r = HttpResponse::json(QByteArray::fromStdString(body.dump()));
    r.delayMs = delayMs;
    return r;
}

// The caption lane's item as the timeline draws it, and picked.
const QColor kCaptionItem{7, 89, 83};
const QColor kCaptionItemPicked{2, 130, 119};

// The box around `p` shows mostly `colour` (the item's label takes the rest).
bool itemAt(const QPoint& p, const QColor& colour) {
    return colourBox(grabScreen(QRect(p - QPoint(15, 6), QSize(30, 12))), colour, 8).second >= 120;
}

// Keys typed into the window that has the keyboard (the editor, or the translation panel over it),
// one after the other in one run of xdotool.
void keysHere(const QStringList& keys) { tool(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys); }

// 41 one-word lines over the clip's first 2.5 s: two batches (40 and 1).
bool seedLines(Desktop& desktop, const CanvasReel& reel) {
    cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
    cutloom::Transcript transcript;
    transcript.language = QStringLiteral("id");
    for (int i = 0; i < 41; ++i) {
        const qint64 start = i * 60;
        transcript.segments.push_back(
            cutloom::TranscriptSegment{start, start + 50, {walkWord(start, start + 50, QStringLiteral("w%1").arg(i))}});
    }
    await(cutloom::TranscriptRepository(&db).upsert(reel.assetId, transcript));
    return true;
}

}  // namespace

class TestHostEditorCaptions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void captionsInspector_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("English") << QStringLiteral("en");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }
    void captionsInspector() {
        QFETCH(QString, locale);
        FakeHttpServer server;
        QVERIFY(server.listen());
        Desktop desktop(false);
        Keyring keyring;
        QVERIFY(keyring.start(desktop));
        desktop.extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), keyring.address);
        const std::optional<CanvasReel> reel = seedCanvasReel(desktop, false, locale);
        QVERIFY(reel.has_value());
        QVERIFY(seedCaptions(desktop, *reel, server));
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("captions-") + locale;
        keepLog(desktop, name);
        const QString reelId = reel->reelId;
        const auto keys = [&](const QString& k) { keysHere({k}); };
        const auto captions = [&] { return storedDocument(desktop, reelId).captions; };
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        const bool mirrored = locale == QLatin1String("ar");

        // The caption lane's item on the timeline (which runs left to right in both directions;
        // in a mirrored page the app bar stands on the right, so the timeline starts further left).
        const QPoint item = origin + QPoint(mirrored ? 254 : 340, 695);
        QVERIFY2(spinUntil([&] { return itemAt(item, kCaptionItem); }, 20000), "the caption lane's item did not show on the timeline");
        screenshot(desktop.home, name + QStringLiteral("-start"));
        desktop.clickAt(item);
        QVERIFY2(spinUntil([&] { return itemAt(item, kCaptionItemPicked); }, 15000), "the caption lane's item was not picked");
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-selected"));
        // The inspector column: on the right, on the left in a mirrored page.
        const auto at = [&](int x, int y) { return origin + QPoint(mirrored ? 1359 - x : x, y); };
        // The header's switch: a click turns the captions off, Space on again.
        desktop.clickAt(at(1320, 91));
        QVERIFY2(spinUntil([&] { return !captions().enabled; }, 15000), "captions were not switched off");
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-off"));
        // The switch keeps the focus: Space turns the captions on again (and plays nothing).
        keys(QStringLiteral("space"));
        QVERIFY2(spinUntil([&] { return captions().enabled; }, 15000), "captions were not switched on");

        // Tab over the presets' header to the sixth tile, Impact; Enter chooses it.
        QImage before = pictureBefore();
        keysHere(repeated(QStringLiteral("Tab"), 7));
        QVERIFY2(screenFollowed(before), "the focus did not move on to the Impact tile");
        screenshot(desktop.home, name + QStringLiteral("-impact-focused"));
        keys(QStringLiteral("Return"));
        const cutloom::CaptionStyle impact = cutloom::captionPresetStyle(cutloom::CaptionPreset::impact);
        QVERIFY2(spinUntil([&] { return captions().style == impact; }, 15000), qPrintable(captions().style.fontFamily));
        screenStill();
        before = keptShot(desktop.home, name + QStringLiteral("-impact"));

        // On over the other tiles and rows to the keywords field; a list with an empty part.
        keysHere(repeated(QStringLiteral("Tab"), 13));
        QVERIFY2(screenFollowed(before), "the focus did not move on to the keywords field");
        screenshot(desktop.home, name + QStringLiteral("-keywords-focused"));
        tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"),
                                         QStringLiteral("Hello, , World ,foo bar")});
        keys(QStringLiteral("Return"));
        QVERIFY2(spinUntil([&] { return captions().keywords == QStringList{"hello", "world", "foo bar"}; }, 15000),
                 qPrintable(captions().keywords.join(QLatin1Char('|'))));
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-keywords"));

        // The keyword action: Shift+Tab to its button, Enter; the stand-in's answer replaces the list.
        server.on("POST", kGenerate, keywordAnswer({"Sambal", "pedas"}));
        keysHere({QStringLiteral("shift+Tab"), QStringLiteral("Return")});
        QVERIFY2(spinUntil([&] { return captions().keywords == QStringList{"sambal", "pedas"}; }, 15000),
                 qPrintable(captions().keywords.join(QLatin1Char('|'))));
        QCOMPARE(server.requestCount(kGenerate), 1);
        screenStill();
        before = keptShot(desktop.home, name + QStringLiteral("-suggested"));
        // The stand-in failing (four attempts, the client's retries told not to wait): an error
        // notice, the list kept; the next press works.
        server.on("POST", kGenerate,
                  HttpResponse::json(R"({"error":{"code":500,"message":"backend down"}})", 500).withHeader("retry-after", "0"));
        keys(QStringLiteral("Return"));
        QVERIFY2(spinUntil([&] { return server.requestCount(kGenerate) == 5; }, 15000),
                 qPrintable(QString::number(server.requestCount(kGenerate))));
        QVERIFY2(screenFollowed(before), "the failed suggestion showed nothing");
        screenshot(desktop.home, name + QStringLiteral("-failed"));
        QCOMPARE(captions().keywords, (QStringList{"sambal", "pedas"}));
        server.on("POST", kGenerate, keywordAnswer({"gratis"}));
        const int asked = server.requestCount(kGenerate);
        keys(QStringLiteral("Return"));
        QVERIFY2(spinUntil([&] { return captions().keywords == QStringList{"gratis"}; }, 20000),
                 qPrintable(captions().keywords.join(QLatin1Char('|'))));
        QCOMPARE(server.requestCount(kGenerate), asked + 1);
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-retried"));
    }

    // Translation by the keyboard: the panel from the inspector's translation section, another
    // language typed and a glossary, in Tab order; the second batch failing (the panel's error)
    // and sent alone the second time, after which the preview shows the second line.
    void translationByKeyboard() {
        FakeHttpServer server;
        QVERIFY(server.listen());
        Desktop desktop(false);
        Keyring keyring;
        QVERIFY(keyring.start(desktop));
        desktop.extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), keyring.address);
        const std::optional<CanvasReel> reel = seedCanvasReel(desktop, false, QStringLiteral("en"));
        QVERIFY(reel.has_value());
        QVERIFY(seedCaptions(desktop, *reel, server));
        QVERIFY(seedLines(desktop, *reel));
        // Batches as the test scripts them: each request takes the next reply.
        QList<std::function<HttpResponse(const QStringList&)>> replies;
        QList<QStringList> sent;
        server.on("POST", kGenerate, [&](const HttpRequest& request) {
            const QStringList texts = batchTexts(request.body);
            sent << texts;
            if (replies.isEmpty()) return translationAnswer(texts);
            return replies.takeFirst()(texts);
        });
        const auto good = [](const QStringList& t) { return translationAnswer(t); };
        const auto failing = [](const QStringList&) {
            return HttpResponse::json(R"({"error":{"code":500,"message":"backend down"}})", 500).withHeader("retry-after", "0");
        };
        QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
        const QString name = QStringLiteral("translate");
        keepLog(desktop, name);
        const QString reelId = reel->reelId;
        const auto keys = [&](const QString& k) { keysHere({k}); };
        const auto typeText = [&](const QString& text) {
            tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
        };
        const auto captions = [&] { return storedDocument(desktop, reelId).captions; };
        const QPoint origin = desktop.mainWindow().geometry.topLeft();
        // The translation panel, opened by `open` (a key or a click): mapped and taking the keys.
        const auto openPanel = [&](const std::function<void()>& open) -> std::optional<XWindow> {
            const QList<XWindow> windows = desktop.appWindows();
            open();
            const std::optional<XWindow> panel = openedWindow(desktop, windows, QSize(200, 150));
            if (!panel || !windowActive(panel->id)) return std::nullopt;
            screenStill(panel->geometry);
            return panel;
        };
        // The panel gone and the editor taking the keys again.
        const auto panelClosed = [&](const XWindow& panel) { return windowGone(desktop, panel.id) && mainWindowActive(desktop); };
        const QPoint item = origin + QPoint(340, 695);
        QVERIFY2(spinUntil([&] { return itemAt(item, kCaptionItem); }, 20000), "the caption lane's item did not show on the timeline");
        desktop.clickAt(item);
        QVERIFY2(spinUntil([&] { return itemAt(item, kCaptionItemPicked); }, 15000), "the caption lane's item was not picked");
        // From the switch over the presets, the rows and the keywords to the translate button.
        desktop.clickAt(origin + QPoint(1320, 91));
        QVERIFY(spinUntil([&] { return !captions().enabled; }, 15000));
        keys(QStringLiteral("space"));
        QVERIFY(spinUntil([&] { return captions().enabled; }, 15000));
        QImage before = pictureBefore();
        keysHere(repeated(QStringLiteral("Tab"), 22));
        QVERIFY2(screenFollowed(before), "the focus did not move on to the translate button");
        screenshot(desktop.home, name + QStringLiteral("-button-focused"));
        std::optional<XWindow> panel = openPanel([&] { keys(QStringLiteral("Return")); });
        QVERIFY2(panel, "the translation panel did not open");
        screenshot(desktop.home, name + QStringLiteral("-panel"));
        // The language list has the focus: End picks "Other language…" (its name field shows at
        // once); then the name, the mode (bilingual, as it starts), the glossary, and Enter for the
        // default button.
        keysHere({QStringLiteral("End"), QStringLiteral("Tab")});
        typeText(QStringLiteral("Japanese"));
        keysHere({QStringLiteral("Tab"), QStringLiteral("Tab")});
        typeText(QStringLiteral("Clipvane Pro, clipvane; Pro"));
        replies = {good, failing, failing, failing, failing};
        screenStill(panel->geometry);
        before = keptShot(desktop.home, name + QStringLiteral("-filled")).copy(panel->geometry);
        keys(QStringLiteral("Return"));
        QVERIFY2(spinUntil([&] { return sent.size() == 5; }, 20000), qPrintable(QString::number(sent.size())));
        QVERIFY2(screenFollowed(before, panel->geometry), "the panel showed nothing of the failed batch");
        screenshot(desktop.home, name + QStringLiteral("-batch-failed"));
        QVERIFY(!captions().translation.has_value());
        QCOMPARE(sent.first().size(), 40);
        // Again: the first batch comes from the log, only the second is sent. The run left the
        // focus on its Cancel, now Close (the one control it kept enabled), where Enter would close
        // the panel: Tab goes on to Translate, and Enter presses it.
        keys(QStringLiteral("Tab"));
        keys(QStringLiteral("Return"));
        QVERIFY2(spinUntil([&] { return captions().translation.has_value(); }, 20000), "no translation stored");
        QCOMPARE(sent.size(), 6);
        QCOMPARE(sent.last(), QStringList{QStringLiteral("w40")});
        const cutloom::CaptionTranslation stored = *captions().translation;
        QCOMPARE(stored.language, QStringLiteral("Japanese"));
        QCOMPARE(stored.mode, cutloom::CaptionTranslationMode::bilingual);
        // Done, the panel closes itself.
        QVERIFY2(panelClosed(*panel), "the translation panel did not close after the translation");
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-bilingual"));

        // Again for another language, each batch slow: Cancel (Tab over the name, the mode and
        // the glossary, Space) returns the panel to idle and stores nothing.
        panel = openPanel([&] { desktop.clickAt(origin + QPoint(1298, 506)); });
        QVERIFY2(panel, "the translation panel did not open again");
        screenshot(desktop.home, name + QStringLiteral("-reopened"));
        keysHere({QStringLiteral("Tab"), QStringLiteral("ctrl+a")});
        typeText(QStringLiteral("Korean"));
        const auto slow = [](const QStringList& t) { return translationAnswer(t, 20000); };
        replies = {slow, slow};
        const int sentBefore = sent.size();
        before = pictureBefore(panel->geometry);
        keys(QStringLiteral("Return"));
        QVERIFY(spinUntil([&] { return sent.size() > sentBefore; }, 15000));
        // Its progress moves while it runs: a change, not stillness, tells that the panel shows it.
        QVERIFY2(screenChanged(before, panel->geometry), "the panel did not show the running translation");
        before = keptShot(desktop.home, name + QStringLiteral("-running")).copy(panel->geometry);
        keysHere(repeated(QStringLiteral("Tab"), 3) + QStringList{QStringLiteral("space")});
        QVERIFY2(screenFollowed(before, panel->geometry), "the panel did not follow the cancel");
        screenshot(desktop.home, name + QStringLiteral("-cancelled"));
        QCOMPARE(captions().translation->language, QStringLiteral("Japanese"));
        keys(QStringLiteral("Escape"));
        QVERIFY2(panelClosed(*panel), "the translation panel did not close on Escape");
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-closed"));
        QCOMPARE(captions().translation->language, QStringLiteral("Japanese"));

        // The focus is back on the section's button: Tab to the mode, Down picks replace.
        keysHere({QStringLiteral("Tab"), QStringLiteral("Down")});
        QVERIFY2(spinUntil([&] { return captions().translation->mode == cutloom::CaptionTranslationMode::replace; }, 15000),
                 "the mode did not change");
        screenStill();
        before = keptShot(desktop.home, name + QStringLiteral("-replace"));
        keys(QStringLiteral("Tab"));
        QVERIFY2(screenFollowed(before), "the focus did not move on to the remove button");
        screenshot(desktop.home, name + QStringLiteral("-remove-focused"));
        keys(QStringLiteral("space"));
        QVERIFY2(spinUntil([&] { return !captions().translation.has_value(); }, 15000), "the translation was not removed");
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-removed"));
        keys(QStringLiteral("ctrl+z"));
        QVERIFY2(spinUntil([&] { return captions().translation.has_value(); }, 15000), "undo did not bring it back");
        QCOMPARE(captions().translation->language, QStringLiteral("Japanese"));
        QCOMPARE(captions().translation->mode, cutloom::CaptionTranslationMode::replace);
        screenStill();
        screenshot(desktop.home, name + QStringLiteral("-undone"));
    }
};

CUTLOOM_TEST_MAIN(TestHostEditorCaptions)
#include "tst_host_editor_captions.moc"
