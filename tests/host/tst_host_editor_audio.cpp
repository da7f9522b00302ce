// The editor's tools panel of the host program on a real X desktop (Xvfb with openbox) and a
// PulseAudio server of the run's own, whose fake microphone hears a tone played into it: the
// library pane's audio tab, the microphone tile, a take recorded and stopped by the keyboard alone
// (Enter records, Enter stops) that becomes a voice-over clip at the playhead; with the server
// stopped the dialog says there is no microphone, and once it is back the take records and Escape
// throws it away. In English and mirrored in Arabic. And the speech tile with the Gemini stand-in
// on 127.0.0.1 and the key in a keyring of the run's own: a typed script, the stand-in failing
// (the dialog tells, the script stays), then answering: a voice-over clip and text clips of 4, 4
// and 1 words. Screenshots are kept under CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/desktop_keyring.h"
#include "tests/host/host_waits.h"

#include "app/ai/gemini.h"
#include "app/model/enums.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/private_pulse.h"

#include <QtEndian>

namespace {

// Where the editor lays out the library pane in its 1360 × 860 window (left to right; mirrored in
// Arabic): its tab rail, and the tools panel's microphone tile under it.
constexpr int kTabY = 80;
constexpr int kAudioTabX = 171;
constexpr int kTileX = 200;
constexpr int kMicTileY = 249;
constexpr int kSpeechTileY = 312;

const QString kSpeak = QStringLiteral("/v1beta/models/tts-model:generateContent");

// Two seconds of a quiet tone as the service's raw PCM answer.
HttpResponse speechAnswer() {
    QByteArray pcm(96000, Qt::Uninitialized);
    for (int i = 0; i < 48000; ++i) {
        qToLittleEndian<qint16>(qint16(3000 * std::sin(2 * M_PI * 440 * i / 24000.0)), pcm.data() + 2 * i);
    }
    const cutloom::GeminiJson body = {
        {"candidates",
         {{{"content",
            {{"parts",
              {{{"inlineData", {{"mimeType", "audio/L16;codec=pcm;rate=24000"}, {"data", pcm.toBase64().toStdString()}}}}}}}}}}}};
    return HttpResponse::json(QByteArray::fromStdString(body.dump()));
}

void keyInto(const XWindow& window, const QString& keys) {
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window.id});
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

// Pixels of the theme's error red (the recording icon, the error text).
int errorRed(const QImage& shot, const QRect& area) { return colourBox(shot.copy(area), QColor(0xFF, 0x5C, 0x5C), 30).second; }

QStringList takesIn(const Desktop& desktop) {
    return QDir(desktop.support() + QStringLiteral("/audio")).entryList({QStringLiteral("rec_*.wav")}, QDir::Files);
}

// The seconds of sound the take being recorded holds so far (FFmpeg writes 48 kHz mono 16-bit).
double takeSeconds(const Desktop& desktop) {
    const QStringList takes = takesIn(desktop);
    if (takes.isEmpty()) return 0;
    const qint64 size = QFileInfo(desktop.support() + QStringLiteral("/audio/") + takes.front()).size();
    return double(std::max<qint64>(0, size - 44)) / (48000 * 2);
}

// The library pane beside the rail (mirrored in Arabic): its tabs and what the chosen one shows.
QRect libraryPane(const XWindow& main, bool rtl) {
    const int width = 450;
    return QRect(rtl ? main.geometry.right() + 1 - width : main.geometry.left(), main.geometry.top() + 40, width, 500);
}

// Shows the audio tab of the library pane by a click on it. A click that only brought the window
// forward, or that came while the pane was still being laid out, is given again until the pane
// shows the other tab.
bool showAudioTab(Desktop& desktop, const XWindow& main, const QPoint& audioTab, bool rtl) {
    const QRect pane = libraryPane(main, rtl);
    screenStill(pane, 10000);
    const QImage mediaTab = grabScreen(pane);
    for (int attempt = 0; attempt < 4; ++attempt) {
        desktop.clickAt(audioTab);
        if (mainWindowActive(desktop) && screenFollowed(mediaTab, pane, 400, 5000)) return true;
    }
    screenshot(desktop.home, QStringLiteral("audio-tab-not-shown"));
    return false;
}

}  // namespace

class TestHostEditorAudio : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordVoiceOverByKeyboard_data();
    void recordVoiceOverByKeyboard();
    void speechWithTextByKeyboard_data();
    void speechWithTextByKeyboard();

private:
    PrivatePulse pulse_;
};

void TestHostEditorAudio::recordVoiceOverByKeyboard_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << "en";
    QTest::newRow("Arabic") << "ar";
}

void TestHostEditorAudio::recordVoiceOverByKeyboard() {
    QFETCH(QString, locale);
    QString error;
    QVERIFY2(pulse_.start(&error), qPrintable(error));
    Desktop desktop(false);
    desktop.extra.insert(QStringLiteral("PULSE_SERVER"), qEnvironmentVariable("PULSE_SERVER"));
    desktop.extra.insert(QStringLiteral("XDG_RUNTIME_DIR"), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    const std::optional<CanvasReel> reel = seedCanvasReel(desktop, false, locale);
    QVERIFY(reel.has_value());
    QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
    keepLog(desktop, QStringLiteral("audio-") + locale);
    const bool rtl = locale == QLatin1String("ar");
    const XWindow main = desktop.mainWindow();
    const QPoint origin = main.geometry.topLeft();
    const int width = main.geometry.width();
    const auto mirrored = [&](const QPoint& p) { return rtl ? QPoint(width - 1 - p.x(), p.y()) : p; };
    // The library pane's tab rail: media, then audio; the tools panel's first tile under it.
    const QPoint audioTab = origin + mirrored(QPoint(kAudioTabX, kTabY));
    const QPoint micTile = origin + mirrored(QPoint(kTileX, kMicTileY));
    QVERIFY2(showAudioTab(desktop, main, audioTab, rtl), "the audio tab did not show its tools");
    screenshot(desktop.home, QStringLiteral("audio-tab-") + locale);

    // The server is down: the dialog says there is no microphone.
    pulse_.stop();
    QList<XWindow> before = desktop.appWindows();
    desktop.clickAt(micTile);
    std::optional<XWindow> dialog = openedWindow(desktop, before);
    QVERIFY2(dialog, "no recorder dialog");
    screenStill(dialog->geometry);
    screenshot(desktop.home, QStringLiteral("recorder-idle-") + locale);
    keyInto(*dialog, QStringLiteral("Return"));
    QVERIFY(spinUntil([&] {
        const QImage shot = screenshot(desktop.home, QStringLiteral("recorder-no-microphone-") + locale);
        return errorRed(shot, dialog->geometry) > 100;
    }, 15000));
    QVERIFY(takesIn(desktop).isEmpty());

    // Back: Enter records a tone from the fake microphone, Escape throws the take away.
    QVERIFY2(pulse_.start(&error), qPrintable(error));
    QVERIFY(pulse_.playTone(440, 30));
    keyInto(*dialog, QStringLiteral("Return"));
    QVERIFY(spinUntil([&] { return takesIn(desktop).size() == 1; }, 15000));
    QVERIFY2(spinUntil([&] { return takeSeconds(desktop) >= 0.5; }, 15000), "the take did not grow: nothing was recorded");
    screenshot(desktop.home, QStringLiteral("recorder-recording-") + locale);
    keyInto(*dialog, QStringLiteral("Escape"));
    QVERIFY(windowGone(desktop, dialog->id));
    QVERIFY(spinUntil([&] { return takesIn(desktop).isEmpty(); }, 10000));
    QVERIFY(storedDocument(desktop, reel->reelId).audio.empty());

    // A take of two seconds, recorded and stopped by Enter: a voice-over clip at the playhead.
    before = desktop.appWindows();
    desktop.clickAt(micTile);
    dialog = openedWindow(desktop, before);
    QVERIFY2(dialog, "no recorder dialog");
    keyInto(*dialog, QStringLiteral("Return"));
    QVERIFY(spinUntil([&] { return takesIn(desktop).size() == 1; }, 15000));
    QVERIFY2(spinUntil([&] { return takeSeconds(desktop) >= 2.0; }, 15000),
             qPrintable(QStringLiteral("the take did not reach two seconds: %1 s").arg(takeSeconds(desktop))));
    keyInto(*dialog, QStringLiteral("Return"));
    QVERIFY(windowGone(desktop, dialog->id));
    std::vector<cutloom::AudioClip> audio;
    QVERIFY(spinUntil([&] {
        audio = storedDocument(desktop, reel->reelId).audio;
        return !audio.empty();
    }, 15000));
    pulse_.stopPlaying();
    QCOMPARE(int(audio.size()), 1);
    QCOMPARE(int(audio.front().role), int(cutloom::AudioRole::voiceOver));
    QCOMPARE(audio.front().startMs, qint64(0));
    QVERIFY2(audio.front().durationMs > 1200 && audio.front().durationMs < 3500,
             qPrintable(QString::number(audio.front().durationMs)));
    QCOMPARE(audio.front().path, desktop.support() + QStringLiteral("/audio/") + takesIn(desktop).value(0));
    screenshot(desktop.home, QStringLiteral("recorder-added-") + locale);
}

void TestHostEditorAudio::speechWithTextByKeyboard_data() { recordVoiceOverByKeyboard_data(); }

void TestHostEditorAudio::speechWithTextByKeyboard() {
    QFETCH(QString, locale);
    FakeHttpServer server;
    QVERIFY(server.listen());
    server.on("POST", kSpeak,
              HttpResponse::json(R"({"error":{"code":500,"message":"backend down"}})", 500).withHeader("retry-after", "0"));
    Desktop desktop(false);
    Keyring keyring;
    QVERIFY(keyring.start(desktop));
    desktop.extra.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), keyring.address);
    const std::optional<CanvasReel> reel = seedCanvasReel(desktop, false, locale);
    QVERIFY(reel.has_value());
    {
        cutloom::AppDatabase db(desktop.support() + QStringLiteral("/cutloom.sqlite"));
        cutloom::SettingsRepository settings(&db);
        await(settings.put(QStringLiteral("gemini_base_url"), server.url(QStringLiteral("/v1beta")).toString()));
        await(settings.put(QStringLiteral("gemini_model_tts"), QStringLiteral("tts-model")));
    }
    QVERIFY2(openEditor(desktop, reel->reelId), qPrintable(desktop.log()));
    keepLog(desktop, QStringLiteral("speech-") + locale);
    const bool rtl = locale == QLatin1String("ar");
    const XWindow main = desktop.mainWindow();
    const QPoint origin = main.geometry.topLeft();
    const auto mirrored = [&](const QPoint& p) { return rtl ? QPoint(main.geometry.width() - 1 - p.x(), p.y()) : p; };
    QVERIFY2(showAudioTab(desktop, main, origin + mirrored(QPoint(kAudioTabX, kTabY)), rtl), "the audio tab did not show its tools");
    const QList<XWindow> before = desktop.appWindows();
    desktop.clickAt(origin + mirrored(QPoint(kTileX, kSpeechTileY)));
    const std::optional<XWindow> dialog = openedWindow(desktop, before);
    QVERIFY2(dialog, "no speech dialog");
    // The script field has the focus; Tab goes on to the voice and the style, where Enter generates.
    keyInto(*dialog, QStringLiteral("ctrl+a"));
    tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("one two three four five six seven eight nine")});
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Tab"), QStringLiteral("Tab")});
    tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("calm")});
    screenStill(dialog->geometry);
    screenshot(desktop.home, QStringLiteral("speech-typed-") + locale);
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    // Four attempts, then the failure on the dialog; the script stays and nothing is added.
    QVERIFY2(spinUntil([&] { return server.requestCount(kSpeak) == 4; }, 20000),
             qPrintable(QString::number(server.requestCount(kSpeak))));
    QVERIFY(spinUntil([&] {
        return errorRed(screenshot(desktop.home, QStringLiteral("speech-failed-") + locale), dialog->geometry) > 60;
    }, 15000));
    QVERIFY(storedDocument(desktop, reel->reelId).audio.empty());
    const cutloom::GeminiJson request = cutloom::GeminiJson::parse(server.requests().last().body.toStdString());
    QCOMPARE(QString::fromStdString(request["contents"][0]["parts"][0]["text"].get<std::string>()),
             QStringLiteral("calm:\none two three four five six seven eight nine"));

    // Answered: Enter again, and the speech and its words are on the reel.
    server.on("POST", kSpeak, speechAnswer());
    keyInto(*dialog, QStringLiteral("Return"));
    QVERIFY(windowGone(desktop, dialog->id));
    cutloom::ReelDocument document;
    QVERIFY(spinUntil([&] {
        document = storedDocument(desktop, reel->reelId);
        return document.audio.size() == 1 && document.texts.size() == 3;
    }, 15000));
    QCOMPARE(int(document.audio.front().role), int(cutloom::AudioRole::voiceOver));
    QVERIFY2(std::abs(document.audio.front().durationMs - 2000) <= 50, qPrintable(QString::number(document.audio.front().durationMs)));
    QStringList texts;
    for (const cutloom::TextClip& t : document.texts) texts << t.text;
    QCOMPARE(texts, (QStringList{"one two three four", "five six seven eight", "nine"}));
    screenStill();
    screenshot(desktop.home, QStringLiteral("speech-added-") + locale);
}

CUTLOOM_TEST_MAIN(TestHostEditorAudio)
#include "tst_host_editor_audio.moc"
