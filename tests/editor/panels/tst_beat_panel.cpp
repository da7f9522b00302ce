// The beat panel over a fixture controller with a stand-in decoder: beats marked in the clip's
// placed range (twice adds nothing), cuts snapped onto markers (400/401 ms, ties, a marker on the
// cut, a locked main track, a source's end, one undo step), the typed fit length ("2,9", "12,5",
// "inf"), fitting (jumps, a single cut with its fade-out, an edit made during the analysis kept, a
// clip deleted meanwhile), restore, a failing decode and its retry, and the view's enabled states.

#include "app/core/app_failure.h"
#include "app/analysis/beat_grid.h"
#include "app/core/timecode.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/beats/beat_panel.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/cut_builders.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

using namespace cutloom;
using namespace cutloom::test;

Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::vector<qint64>)

namespace {

// Clicks (10 ms of decaying noise) every 60000 / bpm ms from 250 ms on, at 11,025 Hz.
std::vector<float> clicks(double bpm, double seconds) {
    std::vector<float> out(static_cast<std::size_t>(seconds * kBeatSampleRate), 0.0f);
    std::uint32_t state = 17;
    for (double t = 250; t < seconds * 1000; t += 60000.0 / bpm) {
        const auto start = std::size_t(std::llround(t * kBeatSampleRate / 1000.0));
        for (std::size_t i = 0; i < 110 && start + i < out.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            out[start + i] = float((double(state >> 8) / double(1u << 24) * 2 - 1) * 0.8 * std::exp(-double(i) / 30.0));
        }
    }
    return out;
}

AudioClip music(qint64 startMs, qint64 durationMs, qint64 offsetMs = 0) {
    AudioClip clip;
    clip.id = QStringLiteral("m1");
    clip.path = QStringLiteral("/music/clicks.wav");
    clip.trackId = QStringLiteral("au1");
    clip.startMs = startMs;
    clip.durationMs = durationMs;
    clip.sourceOffsetMs = offsetMs;
    return clip;
}

ReelDocument documentWith(const AudioClip& clip, std::vector<qint64> markers = {}) {
    ReelDocument doc;
    doc.tracks = everyTrack();
    doc.audio = {clip};
    doc.beatMarkers = std::move(markers);
    return doc;
}

struct Panel {
    EditorFixture fixture;
    ViewHost host;
    std::vector<float> sound = clicks(120, 20);
    bool broken = false;
    int decodes = 0;
    std::shared_ptr<QPromise<std::vector<float>>> pending;
    QStringList notices;
    std::optional<QString> typed;
    QHash<QString, qint64> durations;
    BeatPanel* panel = nullptr;

    Panel(ReelDraft draft, ReelDocument doc) : host(QStringLiteral("en"), 420) {
        EditorController& c = fixture.open(std::move(draft), std::move(doc));
        BeatPanelState::Services s;
        s.sound.decodePcm = [this](const QString&, int rate) -> QFuture<std::vector<float>> {
            ++decodes;
            if (rate != kBeatSampleRate) qFatal("beats decode at 11025 Hz");
            if (broken) {
                return QtFuture::makeExceptionalFuture<std::vector<float>>(
                    std::make_exception_ptr(BinaryNotFoundFailure(QStringLiteral("FFmpeg was not found"))));
            }
            if (pending) return pending->future();
            return QtFuture::makeReadyFuture(sound);
        };
        s.sound.assetDuration = [this](const QString& id) -> std::optional<qint64> {
            if (!durations.contains(id)) return std::nullopt;
            return durations.value(id);
        };
        s.runWithErrorNotice = [this](std::function<QFuture<void>()> work) {
            return work().then([] { return true; }).onFailed([this](const std::exception& e) {
                notices << describeError(e);
                return false;
            });
        };
        s.askLength = [this](const QString&) { return QtFuture::makeReadyFuture(typed); };
        panel = host.add(new BeatPanel(c, QStringLiteral("m1"), std::move(s)));
        if (!host.show()) qWarning("the panel's window was not shown");
    }
    EditorController& controller() { return fixture.controller(); }
    BeatPanelState& state() { return *panel->state(); }
    AudioClip clip() { return *state().clip(); }
    // The run is over for a test once the panel shows it, not as soon as the state says so: the
    // panel is made anew on a later turn of the event loop, and its controls until then are the
    // ones of the busy panel. What the loop was asked to do next runs first (that rebuild among
    // it), then the panel without its progress bar is the one of the finished run.
    bool run(QFuture<void> future) {
        return waitForFuture(future) && waitUntil([this] {
            if (state().busy()) return false;
            QCoreApplication::sendPostedEvents();
            return panel->progressBar() == nullptr;
        });
    }
};

ReelDraft twoPieces() {
    return draftOf({piece("p1", 0, 5000, SegmentType::clip, "a1"), piece("p2", 0, 5000, SegmentType::clip, "a2")});
}

}  // namespace

class TestBeatPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placedBeats_data();
    void placedBeats();
    void markBeatsOnTheReel();
    void snapCuts_data();
    void snapCuts();
    void snapThatShortensTheReelSaysWhatItCut();
    void snapThatLengthensTheReelSaysTheMusicEndsShort_data();
    void snapThatLengthensTheReelSaysTheMusicEndsShort();
    void snapIsOneUndoStep();
    void typedLength_data();
    void typedLength();
    void fitWithJumps();
    void fitToASingleCut();
    void editDuringFittingIsKept();
    void clipGoneDuringFittingIsDropped();
    void failingDecodeAndRetry();
    void viewFollowsTheReel();
    void keyboardKeepsItsPlace_data();
    void keyboardKeepsItsPlace();
    void resultLineScrolledIntoSight();
};

void TestBeatPanel::placedBeats_data() {
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<std::vector<qint64>>("beats");
    QTest::addColumn<std::vector<qint64>>("reel");
    using T = std::vector<qint64>;
    // The clip plays source 1000-4000 from reel 10000.
    QTest::newRow("in range") << qint64(1000) << T{500, 1000, 2500, 3999, 4000} << T{10000, 11500, 12999};
    QTest::newRow("none in range") << qint64(1000) << T{100, 5000} << T{};
}

void TestBeatPanel::placedBeats() {
    QFETCH(qint64, offset);
    QFETCH(std::vector<qint64>, beats);
    QFETCH(std::vector<qint64>, reel);
    QCOMPARE(beatsInPlacedRange(music(10000, 3000, offset), beats), reel);
    // With sections (0-2000, 1000-3000): the first plays 1880 ms, the second from there on.
    AudioClip remixed = music(10000, 3000);
    remixed.remixRanges = {{0, 2000}, {1000, 3000}};
    QCOMPARE(beatsInPlacedRange(remixed, {500, 1500, 2900}), (std::vector<qint64>{10500, 11500, 12380}));
}

void TestBeatPanel::markBeatsOnTheReel() {
    Panel p(draftOf({piece("p1", 0, 20000)}), documentWith(music(1000, 8000, 2000)));
    QVERIFY(p.run(p.state().markBeats(1)));
    const std::vector<qint64> markers = p.controller().document().beatMarkers;
    // 120 BPM clicks from 250 ms: source beats 2250 ... 9750 play at reel 1250 ... 8750.
    QCOMPARE(int(markers.size()), 16);
    for (std::size_t i = 0; i < markers.size(); ++i) QVERIFY(std::abs(markers[i] - qint64(1250 + 500 * i)) <= 25);
    QCOMPARE(*p.state().status(), defaultLocalizations()->beatMarkersAdded(16));
    QVERIFY(p.run(p.state().markBeats(1)));
    QCOMPARE(p.controller().document().beatMarkers, markers);
    QCOMPARE(*p.state().status(), defaultLocalizations()->beatMarkersAdded(0));
    QTRY_VERIFY(p.panel->snapButton() && p.panel->snapButton()->isEnabled());
}

void TestBeatPanel::snapCuts_data() {
    QTest::addColumn<std::vector<qint64>>("markers");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<qint64>("sourceLength");
    QTest::addColumn<int>("moved");
    QTest::addColumn<qint64>("firstEnd");
    using T = std::vector<qint64>;
    // The cut lies at 5000.
    QTest::newRow("400 ms later snaps") << T{5400} << false << qint64(0) << 1 << qint64(5400);
    QTest::newRow("401 ms later stays") << T{5401} << false << qint64(0) << 0 << qint64(5000);
    QTest::newRow("400 ms earlier snaps") << T{4600} << false << qint64(0) << 1 << qint64(4600);
    QTest::newRow("equal distances: the earliest") << T{4800, 5200} << false << qint64(0) << 1 << qint64(4800);
    QTest::newRow("marker on the cut is no move") << T{5000} << false << qint64(0) << 0 << qint64(5000);
    QTest::newRow("locked main track") << T{5400} << true << qint64(0) << 0 << qint64(5000);
    QTest::newRow("not past the source's end") << T{5400} << false << qint64(5200) << 1 << qint64(5200);
}

void TestBeatPanel::snapCuts() {
    QFETCH(std::vector<qint64>, markers);
    QFETCH(bool, locked);
    QFETCH(qint64, sourceLength);
    QFETCH(int, moved);
    QFETCH(qint64, firstEnd);
    ReelDocument doc = documentWith(music(0, 8000), markers);
    doc.mainTrack.locked = locked;
    Panel p(twoPieces(), doc);
    if (sourceLength > 0) p.durations.insert("a1", sourceLength);
    QCOMPARE(p.state().snapCuts(), moved);
    QCOMPARE(p.controller().draft().segments[0].endMs, firstEnd);
    QCOMPARE(*p.state().status(), defaultLocalizations()->clipCutsMovedOntoBeats(moved));
}

// Music fitted to the reel's 10 s: a snap that pulls the cut 400 ms earlier ends the music with the
// picture, and the status says so after the count of moved cuts.
void TestBeatPanel::snapThatShortensTheReelSaysWhatItCut() {
    Panel p(twoPieces(), documentWith(music(0, 10000), {4600}));
    QCOMPARE(p.state().snapCuts(), 1);
    const AudioClip after = p.clip();
    QCOMPARE(after.startMs + after.durationMs, qint64(9600));
    QCOMPARE(p.controller().mainTrack().durationMs(), qint64(9600));
    const auto l10n = defaultLocalizations();
    QCOMPARE(*p.state().status(), l10n->clipCutsMovedOntoBeats(1) + QLatin1Char(' ') +
                                      l10n->clipsCutAtReelEnd(1, QStringLiteral("00:09.600"), QStringLiteral("clicks.wav")));
}

void TestBeatPanel::snapThatLengthensTheReelSaysTheMusicEndsShort_data() {
    QTest::addColumn<qint64>("musicStart");
    QTest::addColumn<qint64>("musicLength");
    QTest::addColumn<qint64>("marker");  // the cut lies at 5000, the reel's end at 10000
    QTest::addColumn<QString>("said");   // after the count: "short by <time>", "cut at <time>" or nothing
    QTest::newRow("fitted to the end, reel 400 ms longer") << qint64(0) << qint64(10000) << qint64(5400)
                                                           << "short by 00:00.400";
    QTest::newRow("fitted to the end from 2 s on") << qint64(2000) << qint64(8000) << qint64(5250)
                                                   << "short by 00:00.250";
    QTest::newRow("ending before the reel did") << qint64(0) << qint64(8000) << qint64(5400) << "";
    // A shorter reel is the tail rule's: the music is cut with the picture, and that is what is said.
    QTest::newRow("fitted to the end, reel shorter") << qint64(0) << qint64(10000) << qint64(4600)
                                                     << "cut at 00:09.600";
}

// Music fitted to the reel's end: a snap that makes the reel longer leaves it ending before the new
// end, and the status says by how much after the count of moved cuts.
void TestBeatPanel::snapThatLengthensTheReelSaysTheMusicEndsShort() {
    QFETCH(qint64, musicStart);
    QFETCH(qint64, musicLength);
    QFETCH(qint64, marker);
    QFETCH(QString, said);
    Panel p(twoPieces(), documentWith(music(musicStart, musicLength), {marker}));
    QCOMPARE(p.state().snapCuts(), 1);
    QCOMPARE(p.controller().mainTrack().durationMs(), 5000 + marker);
    const auto l10n = defaultLocalizations();
    QString expected = l10n->clipCutsMovedOntoBeats(1);
    const QString time = said.section(QLatin1Char(' '), -1);
    if (said.startsWith(QLatin1String("short by"))) {
        expected += QLatin1Char(' ') + l10n->musicEndsBeforeReelEnd(QStringLiteral("clicks.wav"), time);
    } else if (said.startsWith(QLatin1String("cut at"))) {
        expected += QLatin1Char(' ') + l10n->clipsCutAtReelEnd(1, time, QStringLiteral("clicks.wav"));
    }
    QCOMPARE(*p.state().status(), expected);
}

void TestBeatPanel::snapIsOneUndoStep() {
    Panel p(draftOf({piece("p1", 0, 5000), piece("p2", 0, 5000), piece("p3", 0, 5000)}),
            documentWith(music(0, 8000), {5300, 10700}));
    QCOMPARE(p.state().snapCuts(), 2);
    QCOMPARE(p.controller().draft().segments[0].endMs, qint64(5300));
    QCOMPARE(p.controller().draft().segments[1].endMs, qint64(5400));
    QCOMPARE(p.controller().undoList().size(), std::size_t(1));
    p.controller().undo();
    QCOMPARE(p.controller().draft().segments[0].endMs, qint64(5000));
}

void TestBeatPanel::typedLength_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<qint64>>("ms");
    QTest::newRow("2,9 is under 3 s") << "2,9" << std::optional<qint64>();
    QTest::newRow("decimal comma") << "12,5" << std::optional<qint64>(12500);
    QTest::newRow("decimal point") << " 12.5 " << std::optional<qint64>(12500);
    QTest::newRow("3 s") << "3" << std::optional<qint64>(3000);
    QTest::newRow("inf") << "inf" << std::optional<qint64>();
    QTest::newRow("nan") << "nan" << std::optional<qint64>();
    QTest::newRow("too many milliseconds") << "1e300" << std::optional<qint64>();
    QTest::newRow("no number") << "abc" << std::optional<qint64>();
}

void TestBeatPanel::typedLength() {
    QFETCH(QString, text);
    QFETCH(std::optional<qint64>, ms);
    QCOMPARE(fitLengthFromText(text), ms);
    // Asked in the panel: only a usable length starts a fit.
    Panel p(draftOf({piece("p1", 0, 20000)}), documentWith(music(0, 20000)));
    p.typed = text;
    QVERIFY(p.run(p.state().askFitLength()));
    QCOMPARE(p.decodes, ms ? 1 : 0);
    if (ms) QCOMPARE(p.clip().durationMs, *ms);
}

void TestBeatPanel::fitWithJumps() {
    Panel p(draftOf({piece("p1", 0, 20000)}), documentWith(music(0, 20000)));
    QVERIFY(p.run(p.state().fitMusicToLength(12500)));
    const AudioClip fitted = p.clip();
    QVERIFY(fitted.remixRanges.size() >= 2);
    QCOMPARE(totalWithOverlaps(fitted.remixRanges), qint64(12500));
    QCOMPARE(fitted.durationMs, qint64(12500));
    QCOMPARE(fitted.sourceOffsetMs, qint64(0));
    QCOMPARE(fitted.fadeOutMs, qint64(0));
    QVERIFY2(p.state().status()->contains("120") && p.state().status()->contains("BPM"), qPrintable(*p.state().status()));
    QCOMPARE(p.controller().undoList().size(), std::size_t(1));
    QVERIFY(waitUntil([&] { return p.panel->restoreButton() != nullptr; }));
    QTest::mouseClick(p.panel->restoreButton(), Qt::LeftButton);
    QVERIFY(p.clip().remixRanges.empty());
    QCOMPARE(p.clip().durationMs, qint64(12500));
    QVERIFY(!p.state().status());
}

void TestBeatPanel::fitToASingleCut() {
    // Ten beats are too few for a jump: the music is cut at the target with a fade-out.
    Panel p(draftOf({piece("p1", 0, 20000)}), documentWith(music(0, 5000, 700)));
    p.sound = clicks(120, 5);
    QVERIFY(p.run(p.state().fitMusicToLength(4000)));
    const AudioClip fitted = p.clip();
    QVERIFY(fitted.remixRanges.empty());
    QCOMPARE(fitted.sourceOffsetMs, qint64(0));
    QCOMPARE(fitted.durationMs, qint64(4000));
    QCOMPARE(fitted.fadeOutMs, qint64(1500));
    QCOMPARE(*p.state().status(), defaultLocalizations()->noSmoothJoinFound(120));
}

void TestBeatPanel::editDuringFittingIsKept() {
    AudioClip clip = music(0, 20000);
    clip.fadeOutMs = 800;
    Panel p(draftOf({piece("p1", 0, 20000)}), documentWith(clip));
    p.pending = std::make_shared<QPromise<std::vector<float>>>();
    QFuture<void> fit = p.state().fitMusicToLength(12500);
    QVERIFY(p.state().busy());
    // Meanwhile the clip gets quieter and moves.
    p.controller().replaceAudioClip(p.clip().copyWith({.startMs = 300, .volume = 0.4}));
    p.pending->start();
    p.pending->addResult(p.sound);
    p.pending->finish();
    QVERIFY(p.run(fit));
    const AudioClip fitted = p.clip();
    QCOMPARE(fitted.volume, 0.4);
    QCOMPARE(fitted.startMs, qint64(300));
    QCOMPARE(fitted.fadeOutMs, qint64(800));
    QCOMPARE(fitted.durationMs, qint64(12500));
}

void TestBeatPanel::clipGoneDuringFittingIsDropped() {
    Panel p(draftOf({piece("p1", 0, 20000)}), documentWith(music(0, 20000)));
    p.pending = std::make_shared<QPromise<std::vector<float>>>();
    QFuture<void> fit = p.state().fitMusicToLength(12500);
    p.controller().commitFromDocument(p.controller().document().copyWith({.audio = std::vector<AudioClip>{}}));
    p.pending->start();
    p.pending->addResult(p.sound);
    p.pending->finish();
    QVERIFY(p.run(fit));
    QVERIFY(p.controller().document().audio.empty());
    QCOMPARE(p.controller().undoList().size(), std::size_t(1));
    QVERIFY(p.notices.isEmpty());
}

void TestBeatPanel::failingDecodeAndRetry() {
    Panel p(draftOf({piece("p1", 0, 20000)}), documentWith(music(0, 8000)));
    p.broken = true;
    QVERIFY(p.run(p.state().markBeats(4)));
    // The notice names the clip (its file, as it has no label) and says why.
    QCOMPARE(p.notices, QStringList{defaultLocalizations()->angleSoundUnreadable(QStringLiteral("clicks.wav"),
                                                                             QStringLiteral("FFmpeg was not found"))});
    QVERIFY(p.controller().document().beatMarkers.empty());
    QVERIFY(waitUntil([&] { return p.panel->markEveryBeatButton() && p.panel->markEveryBeatButton()->isEnabled(); }));
    p.broken = false;
    QVERIFY(p.run(p.state().markBeats(4)));
    QCOMPARE(int(p.controller().document().beatMarkers.size()), 4);
}

void TestBeatPanel::viewFollowsTheReel() {
    // The clip starts 2.5 s before the reel's end: too little to fit to the reel.
    Panel p(draftOf({piece("p1", 0, 5000)}), documentWith(music(2500, 2000)));
    QVERIFY(!p.panel->fitToReelButton()->isEnabled());
    QVERIFY(p.panel->fitToLengthButton()->isEnabled());
    QVERIFY(!p.panel->snapButton()->isEnabled());
    QVERIFY(p.panel->restoreButton() == nullptr);
    QCOMPARE(layoutFaults(p.panel), QStringList());
    p.controller().commitReel(draftOf({piece("p1", 0, 5500)}));
    QVERIFY(waitUntil([&] { return p.panel->fitToReelButton() && p.panel->fitToReelButton()->isEnabled(); }));
    QCOMPARE(p.panel->fitToReelButton()->text(), QStringLiteral("Fit to the end of the reel (%1)").arg(formatTimeLabel(3000, false)));
}

void TestBeatPanel::keyboardKeepsItsPlace_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("broken");
    QTest::addColumn<QString>("after");  // the button with the focus once the panel is done
    QTest::newRow("mark every beat") << "markEveryBeat" << false << "markEveryBeat";
    QTest::newRow("mark every beat, failing") << "markEveryBeat" << true << "markEveryBeat";
    QTest::newRow("fit to the reel") << "fitToReel" << false << "fitToReel";
    QTest::newRow("fit to a length") << "fitToLength" << false << "fitToLength";
    QTest::newRow("restore, which goes") << "restoreRemix" << false << "fitToLength";
}

// Space on a button of the panel, by the keyboard: while the run lasts the disabled controls do not
// hand the focus to the next control outside the panel, and afterwards the same button has it (or,
// for restore, which is gone, the fit button before it).
void TestBeatPanel::keyboardKeepsItsPlace() {
    QFETCH(QString, button);
    QFETCH(bool, broken);
    QFETCH(QString, after);
    AudioClip clip = music(0, 20000);
    if (button == QLatin1String("restoreRemix")) clip.remixRanges = {{0, 6000}, {8000, 14000}};
    Panel p(draftOf({piece("p1", 0, 20000)}), documentWith(clip));
    p.typed = QStringLiteral("12,5");
    auto* next = p.host.add(new QPushButton(QStringLiteral("next")));
    p.host.root.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&p.host.root));
    QVERIFY(waitUntil([&] { return p.panel->findChild<QPushButton*>(button) != nullptr; }));
    QPushButton* pressed = p.panel->findChild<QPushButton*>(button);
    pressed->setFocus(Qt::TabFocusReason);
    p.broken = broken;
    p.pending = std::make_shared<QPromise<std::vector<float>>>();
    p.pending->start();
    // A failing check leaves no run open behind it.
    const auto finish = qScopeGuard([&] {
        if (!p.pending->future().isFinished()) {
            p.pending->addResult(p.sound);
            p.pending->finish();
        }
        waitUntil([&] { return !p.state().busy(); });
    });
    QTest::keyClick(pressed, Qt::Key_Space);
    if (button != QLatin1String("restoreRemix") && !broken) {
        QVERIFY(p.state().busy());
        QVERIFY(waitUntil([&] { return !p.panel->markEveryBeatButton()->isEnabled(); }));
        QVERIFY(!next->hasFocus());
        QVERIFY(p.panel->hasFocus());
        p.pending->addResult(p.sound);
        p.pending->finish();
    }
    QVERIFY(waitUntil([&] { return !p.state().busy(); }));
    QVERIFY(waitUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr && focus->objectName() == after && p.panel->isAncestorOf(focus);
    }));
    QCOMPARE(p.notices.size(), broken ? 1 : 0);
}

// In an inspector scrolled to show the buttons, the count that marking gives comes into sight.
void TestBeatPanel::resultLineScrolledIntoSight() {
    Panel p(draftOf({piece("p1", 0, 20000)}), documentWith(music(0, 8000)));
    auto* scroll = p.host.add(new QScrollArea);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(260);
    auto* inside = new QWidget;
    auto* column = new QVBoxLayout(inside);
    auto* above = new QWidget;
    above->setFixedHeight(600);
    column->addWidget(above);
    column->addWidget(p.panel);
    scroll->setWidget(inside);
    QVERIFY(waitUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    scroll->ensureWidgetVisible(p.panel->markEveryBeatButton(), 0, 0);
    QVERIFY(p.run(p.state().markBeats(1)));
    QVERIFY(waitUntil([&] { return p.panel->statusHint() != nullptr; }));
    const auto shown = [&] {
        const QWidget* hint = p.panel->statusHint();
        const QRect at(hint->mapTo(scroll->viewport(), QPoint(0, 0)), hint->size());
        return scroll->viewport()->rect().contains(at);
    };
    QVERIFY(waitUntil(shown));
}

CUTLOOM_TEST_MAIN(TestBeatPanel)
#include "tst_beat_panel.moc"
