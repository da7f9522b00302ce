// The audio mixer: the gain and pan readouts, the channels a reel gets (main first, then its audio
// and video tracks in order, labelled by name or kind), a fader drag that is one undo step however
// slowly it goes, the pan rounded to two decimals and its reset, mute and solo as single steps, and
// a gain stored above the fader's range.

#include "app/editor/panels/mixer_panel.h"
#include "app/editor/preview/level_meter.h"
#include "app/render/overlay_filters.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QLabel>
#include <QSlider>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

TimelineTrack track(const QString& id, TrackKind kind, const QString& name = QString()) {
    TimelineTrack t;
    t.id = id;
    t.kind = kind;
    t.name = name;
    return t;
}

// Main track plus an audio, a text, a video (unnamed) and an effect track.
ReelDocument mixedTracks() {
    ReelDocument d;
    d.tracks = {track("au1", TrackKind::audio, "Music"), track("tx1", TrackKind::text, "Titles"),
                track("v1", TrackKind::video), track("fx1", TrackKind::effect, "Looks")};
    return d;
}

struct Mixer {
    EditorFixture fixture;
    ViewHost host{QStringLiteral("en"), 600};
    MixerPanel* panel = nullptr;

    explicit Mixer(ReelDocument document = mixedTracks(), QHash<QString, StereoLevel> levels = {}) {
        EditorController& c = fixture.open(draftOf({piece("s1", 0, 4000)}), std::move(document));
        panel = host.add(new MixerPanel(&c, std::move(levels)));
        panel->setFixedHeight(MixerPanel::kHeight);
    }
    EditorController& controller() { return fixture.controller(); }
    MixerChannelStrip* strip(const QString& trackId) const {
        for (MixerChannelStrip* s : panel->strips()) {
            if (s->config().track.id == trackId) return s;
        }
        return nullptr;
    }
};

// A drag as the slider reports one: pressed, moved through the positions, released.
void drag(QSlider* slider, const QList<int>& positions, const std::function<void()>& between = {}) {
    slider->setSliderDown(true);
    for (int p : positions) {
        slider->setSliderPosition(p);
        if (between) between();
    }
    slider->setSliderDown(false);
}

}  // namespace

class TestMixerPanel : public QObject {
    Q_OBJECT
private slots:
    void gainReadout_data();
    void gainReadout();
    void panReadout_data();
    void panReadout();
    void channelsOfTheReel();
    void faderDragIsOneUndoStep_data();
    void faderDragIsOneUndoStep();
    void panRoundsAndResets();
    void muteAndSoloAreSingleSteps();
    void gainAboveTheRange();
};

void TestMixerPanel::gainReadout_data() {
    QTest::addColumn<double>("gain");
    QTest::addColumn<QString>("text");
    QTest::newRow("unity") << 1.0 << "+0.0";
    QTest::newRow("double") << 2.0 << "+6.0";
    QTest::newRow("half") << 0.5 << "-6.0";
    QTest::newRow("silence") << 0.0 << "-∞";
    QTest::newRow("at the floor") << 0.001 << "-∞";
    QTest::newRow("just above the floor") << 0.0011 << "-59.2";
    QTest::newRow("just below unity keeps its sign") << 0.999 << "-0.0";
    QTest::newRow("above the fader") << 3.0 << "+9.5";
}

void TestMixerPanel::gainReadout() {
    QFETCH(double, gain);
    QFETCH(QString, text);
    QCOMPARE(formatGainDb(gain), text);
}

void TestMixerPanel::panReadout_data() {
    QTest::addColumn<double>("pan");
    QTest::addColumn<QString>("text");
    QTest::newRow("centre") << 0.0 << "C";
    QTest::newRow("almost centre") << 0.004 << "C";
    QTest::newRow("half a step rounds away from zero") << 0.005 << "R1";
    QTest::newRow("half a step left") << -0.005 << "L1";
    QTest::newRow("quarter left") << -0.25 << "L25";
    QTest::newRow("hard right") << 1.0 << "R100";
    QTest::newRow("hard left") << -1.0 << "L100";
}

void TestMixerPanel::panReadout() {
    QFETCH(double, pan);
    QFETCH(QString, text);
    QCOMPARE(formatPanLabel(pan), text);
}

void TestMixerPanel::channelsOfTheReel() {
    StereoLevel music{0.5, 0.25, 0.2, 0.1};
    Mixer m(mixedTracks(), {{QStringLiteral("au1"), music}});
    QVERIFY(m.host.show());
    QStringList ids, labels;
    for (MixerChannelStrip* s : m.panel->strips()) {
        ids << s->config().track.id;
        labels << s->label()->toolTip();
    }
    // Text and effect tracks get no channel; the unnamed video track is named by its kind.
    QCOMPARE(ids, QStringList({"__main__", "au1", "v1"}));
    QCOMPARE(labels, QStringList({"Main video", "Music", "Video"}));
    QCOMPARE(m.strip("__main__")->objectName(), QStringLiteral("mix-__main__"));
    QCOMPARE(m.strip("au1")->fader()->objectName(), QStringLiteral("fader-au1"));
    QCOMPARE(m.strip("au1")->panSlider()->objectName(), QStringLiteral("pan-au1"));
    // The reading of a track, silence for a track without one.
    QCOMPARE(m.strip("au1")->meter()->level().peakLeft, 0.5);
    QCOMPARE(m.strip("v1")->meter()->level().peakLeft, 0.0);
    QCOMPARE(m.panel->title()->text(), QStringLiteral("Mixer"));

    // Only text and effect tracks: just the main channel.
    ReelDocument onlyText;
    onlyText.tracks = {track("tx1", TrackKind::text), track("fx1", TrackKind::effect)};
    Mixer plain(onlyText);
    QCOMPARE(plain.panel->strips().size(), size_t(1));
    QCOMPARE(plain.panel->strips().front()->config().track.id, QStringLiteral("__main__"));
}

void TestMixerPanel::faderDragIsOneUndoStep_data() {
    QTest::addColumn<QString>("trackId");
    QTest::addColumn<qint64>("pauseMs");
    QTest::newRow("main, quick") << "__main__" << qint64(0);
    QTest::newRow("main, pausing longer than the merge window") << "__main__" << qint64(1200);
    QTest::newRow("audio track, quick") << "au1" << qint64(0);
    QTest::newRow("video track, pausing") << "v1" << qint64(1200);
}

void TestMixerPanel::faderDragIsOneUndoStep() {
    QFETCH(QString, trackId);
    QFETCH(qint64, pauseMs);
    Mixer m;
    QVERIFY(m.host.show());
    const auto gainOf = [&m, &trackId] {
        const ReelDocument& d = m.controller().document();
        return trackId == kMainTrackId ? d.mix.sourceVolume : layerById(d, trackId)->gain;
    };
    QCOMPARE(gainOf(), 1.0);
    MixerChannelStrip* strip = m.strip(trackId);
    drag(strip->fader(), {1100, 1300, 1500, 1750}, [&m, pauseMs] { m.fixture.advanceMs(pauseMs); });
    QCOMPARE(gainOf(), 1.75);
    QCOMPARE(m.controller().undoList().size(), size_t(1));
    QCOMPARE(m.controller().activeGestureKey(), std::nullopt);
    // The panel shows the committed value.
    QCOMPARE(m.strip(trackId)->gainReadout()->text(), formatGainDb(1.75) + QStringLiteral(" dB"));
    m.controller().undo();
    QCOMPARE(gainOf(), 1.0);
    QCOMPARE(m.strip(trackId)->fader()->value(), 1000);

    // A second drag after the first is a step of its own.
    m.fixture.advanceMs(100);
    drag(m.strip(trackId)->fader(), {800, 600});
    QCOMPARE(gainOf(), 0.6);
    QCOMPARE(m.controller().undoList().size(), size_t(1));
    QVERIFY(m.controller().canRedo() == false);
}

void TestMixerPanel::panRoundsAndResets() {
    Mixer m;
    QVERIFY(m.host.show());
    QSlider* pan = m.strip("au1")->panSlider();
    drag(pan, {120, 250, 337});
    QCOMPARE(layerById(m.controller().document(), "au1")->pan, 0.34);
    QCOMPARE(m.strip("au1")->panReadout()->text(), QStringLiteral("R34"));
    QCOMPARE(m.controller().undoList().size(), size_t(1));

    // A double click centres it as a step of its own, even right after the drag.
    QTest::mouseDClick(m.strip("au1")->panSlider(), Qt::LeftButton);
    QCOMPARE(layerById(m.controller().document(), "au1")->pan, 0.0);
    QCOMPARE(m.strip("au1")->panReadout()->text(), QStringLiteral("C"));
    QCOMPARE(m.controller().undoList().size(), size_t(2));
    m.controller().undo();
    QCOMPARE(layerById(m.controller().document(), "au1")->pan, 0.34);
}

void TestMixerPanel::muteAndSoloAreSingleSteps() {
    Mixer m;
    QVERIFY(m.host.show());
    QToolButton* mute = m.strip("v1")->muteButton();
    QCOMPARE(mute->toolTip(), QStringLiteral("Mute track"));
    mute->click();
    QVERIFY(layerById(m.controller().document(), "v1")->muted);
    QVERIFY(m.strip("v1")->muteButton()->isChecked());
    QCOMPARE(m.strip("v1")->muteButton()->toolTip(), QStringLiteral("Unmute track"));
    m.strip("v1")->muteButton()->click();
    QVERIFY(!layerById(m.controller().document(), "v1")->muted);
    // Two quick taps are two steps (no key).
    QCOMPARE(m.controller().undoList().size(), size_t(2));

    m.strip("__main__")->soloButton()->click();
    QVERIFY(m.controller().document().mainTrack.solo);
    QCOMPARE(m.strip("__main__")->soloButton()->toolTip(), QStringLiteral("Unsolo"));
    QCOMPARE(m.controller().undoList().size(), size_t(3));
    m.controller().undo();
    QVERIFY(!m.controller().document().mainTrack.solo);
    QCOMPARE(m.strip("__main__")->soloButton()->toolTip(), QStringLiteral("Solo track (the preview plays only soloed tracks)"));
}

void TestMixerPanel::gainAboveTheRange() {
    ReelDocument d = mixedTracks();
    d.tracks[0].gain = 3.0;
    Mixer m(d);
    QVERIFY(m.host.show());
    MixerChannelStrip* strip = m.strip("au1");
    QCOMPARE(strip->fader()->value(), strip->fader()->maximum());
    QCOMPARE(strip->gainReadout()->text(), QStringLiteral("+9.5 dB"));
    drag(strip->fader(), {1900});
    const double stored = layerById(m.controller().document(), "au1")->gain;
    QCOMPARE(stored, 1.9);
}

CUTLOOM_TEST_MAIN(TestMixerPanel)
#include "tst_mixer_panel.moc"
