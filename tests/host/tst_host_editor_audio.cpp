// The editor's tools panel of the host program on a real X desktop (Xvfb with openbox) and a
// PulseAudio server of the run's own, whose fake microphone hears a tone played into it: the
// library pane's audio tab, the microphone tile, a take recorded and stopped by the keyboard alone
// (Enter records, Enter stops) that becomes a voice-over clip at the playhead; with the server
// stopped the dialog says there is no microphone, and once it is back the take records and Escape
// throws it away. In English and mirrored in Arabic. Screenshots are kept under
// CUTLOOM_KEEP_SCREENSHOTS.

#include "tests/host/host_desktop.h"

#include "app/model/enums.h"
#include "tests/support/private_pulse.h"

namespace {

// Where the editor lays out the library pane in its 1360 × 860 window (left to right; mirrored in
// Arabic): its tab rail, and the tools panel's microphone tile under it.
constexpr int kTabY = 80;
constexpr int kAudioTabX = 171;
constexpr int kTileX = 200;
constexpr int kMicTileY = 249;

// The dialog: the program's new window in front of the main one.
std::optional<XWindow> newDialog(const Desktop& desktop, const QList<XWindow>& before) {
    std::optional<XWindow> dialog;
    spinUntil([&] {
        for (const XWindow& w : desktop.appWindows()) {
            const bool known = std::any_of(before.begin(), before.end(), [&](const XWindow& b) { return b.id == w.id && b.viewable; });
            if (w.viewable && !known && w.geometry.width() > 200 && w.geometry.height() > 120) {
                dialog = w;
                return true;
            }
        }
        return false;
    }, 15000);
    return dialog;
}

bool dialogGone(const Desktop& desktop, const XWindow& dialog) {
    return spinUntil([&] {
        for (const XWindow& w : desktop.appWindows()) {
            if (w.id == dialog.id && w.viewable) return false;
        }
        return true;
    }, 15000);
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

}  // namespace

class TestHostEditorAudio : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recordVoiceOverByKeyboard_data();
    void recordVoiceOverByKeyboard();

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
    // (the first click may only bring the window forward)
    desktop.clickAt(audioTab);
    QTest::qWait(800);
    desktop.clickAt(audioTab);
    QTest::qWait(1500);
    screenshot(desktop.home, QStringLiteral("audio-tab-") + locale);

    // The server is down: the dialog says there is no microphone.
    pulse_.stop();
    QList<XWindow> before = desktop.appWindows();
    desktop.clickAt(micTile);
    std::optional<XWindow> dialog = newDialog(desktop, before);
    QVERIFY2(dialog, "no recorder dialog");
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
    QTest::qWait(1200);
    screenshot(desktop.home, QStringLiteral("recorder-recording-") + locale);
    keyInto(*dialog, QStringLiteral("Escape"));
    QVERIFY(dialogGone(desktop, *dialog));
    QVERIFY(spinUntil([&] { return takesIn(desktop).isEmpty(); }, 10000));
    QVERIFY(storedDocument(desktop, reel->reelId).audio.empty());

    // A take of two seconds, recorded and stopped by Enter: a voice-over clip at the playhead.
    before = desktop.appWindows();
    desktop.clickAt(micTile);
    dialog = newDialog(desktop, before);
    QVERIFY2(dialog, "no recorder dialog");
    keyInto(*dialog, QStringLiteral("Return"));
    QVERIFY(spinUntil([&] { return takesIn(desktop).size() == 1; }, 15000));
    QTest::qWait(2000);
    keyInto(*dialog, QStringLiteral("Return"));
    QVERIFY(dialogGone(desktop, *dialog));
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

CUTLOOM_TEST_MAIN(TestHostEditorAudio)
#include "tst_host_editor_audio.moc"
