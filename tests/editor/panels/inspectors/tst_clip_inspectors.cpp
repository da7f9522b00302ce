// The image, video and audio clip inspectors in the properties pane over a fixture controller: the
// video speed rule (steps of 0.05, the source stretch kept, the 100 ms floor) and its slider drag as
// one undo step in the same inspector; a video without sound; the sticker and image titles; chroma
// key switched on through the pane with its chips shown; the mask's rotation; the audio clip's
// volume points (the diamond, a slider drag as one step, clear all), its reset and the fade text;
// the voice effect chosen on an audio clip.

#include "app/captions/auto_transcribe_toggle.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/inspector_pane.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/inspectors/audio_clip_inspector.h"
#include "app/editor/panels/inspectors/clip_panel_inspectors.h"
#include "app/editor/panels/inspectors/keying_controls.h"
#include "app/editor/panels/inspectors/overlay_clip_inspectors.h"
#include "app/editor/panels/inspectors/voice_effect_controls.h"
#include "app/editor/panels/inspectors/volume_keyframes_editor.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "app/ui/button_keys.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Most cases here build a small ReelDocument, open it in a Pane, select a clip and then work the
// real widgets of the inspector the pane shows. The results are read back from the controller's
// document and its undo list, not only from the widgets. Edits reach the document and the pane
// through the event loop, so a case settles before it checks. Some edits refresh the inspector in
// place and others replace it; comparing inspector pointers tells the two apart, and after a
// replacement the pointer must be fetched again. The videoSpeed table alone needs no pane and
// calls the speed rule directly.
VideoClip video(const QString& id, bool sound = true) {
    VideoClip v;
    v.id = id;
    v.trackId = QStringLiteral("v1");
    v.path = QStringLiteral("/m/overlay.mp4");
    v.startMs = 1000;
    v.durationMs = 10000;
    v.useAudio = sound;
    return v;
}

// The track decides which title the inspector shows: "st" is a sticker track and "v1" a video
// track in Pane. The rotation of 20 is deliberately not zero, so a preset that ought to leave it
// alone can be seen to do so.
ImageClip image(const QString& id, const QString& track) {
    ImageClip i;
    i.id = id;
    i.trackId = track;
    i.path = QStringLiteral("/m/smile.png");
    i.startMs = 0;
    i.endMs = 3000;
    i.rotation = 20;
    return i;
}

// The clip starts at 1000 ms, not at 0, so a time on the timeline and a time within the clip
// differ and a mix-up of the two would show in the volume point checks.
AudioClip audio(const QString& id) {
    AudioClip a;
    a.id = id;
    a.trackId = QStringLiteral("au");
    a.path = QStringLiteral("/m/sine.wav");
    a.startMs = 1000;
    a.durationMs = 6000;
    return a;
}

// The service callbacks capture this, so a Pane has to stay where it was constructed. The fixture
// is declared before the host and is therefore destroyed after it, which keeps the controller
// alive while the widgets that were given it go away.
struct Pane {
    EditorFixture fixture;
    ViewHost host;
    qint64 playhead = 2000;
    InspectorPane* pane = nullptr;

    explicit Pane(ReelDocument d) : host(QStringLiteral("en"), 400) {
        // This replaces the tracks of the document passed in, so a case sets only its clips, and
        // their track ids must be among "v1", "st" and "au".
        d.tracks = {TimelineTrack{.id = QStringLiteral("v1"), .kind = TrackKind::video},
                    TimelineTrack{.id = QStringLiteral("st"), .kind = TrackKind::sticker},
                    TimelineTrack{.id = QStringLiteral("au"), .kind = TrackKind::audio}};
        EditorController& c = fixture.open(draftOf({piece("s1", 0, 20000)}), std::move(d));
        InspectorPane::Services s;
        // The callback reads the field at each call, so a case moves the playhead by assigning to
        // it. Nothing is notified by that; a pane already on show needs a refresh() afterwards.
        s.playheadMs = [this] { return playhead; };
        s.seek = [this](qint64 ms) { playhead = ms; };
        s.buildInspector = clipPanelInspectorFactory({});
        pane = host.add(new InspectorPane(c, std::move(s)));
        pane->setMinimumHeight(800);
        if (!host.show()) qWarning("the pane's window was not shown");
    }
    EditorController& controller() { return fixture.controller(); }
    // Settles before returning, so the caller can ask for the routed inspector straight away.
    void select(SelectionKind kind, const QString& id) {
        controller().select(SelectionRef::item(kind, id));
        settle();
    }
    static void settle() {
        // Handling one event may post another, so a single pass could stop halfway through an
        // update. The number of passes is fixed: this does not wait for a condition and does not
        // cover work that finishes later on another thread.
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    // Gives null when the pane shows an inspector of another type, hence the QVERIFY after most
    // calls. The pointer holds only until the pane builds a new inspector.
    template <class T>
    T* inspector() { return qobject_cast<T*>(pane->routedInspector()); }
};

// Moves a slider by `steps` positions, as a drag does, `gapMs` apart on the fixture's clock.
void drag(Pane& p, QSlider* slider, int steps, qint64 gapMs = 50) {
    for (int i = 0; i < steps; ++i) {
        p.fixture.advanceMs(gapMs);
        // One position at a time, settled after each, so every step arrives as an edit of its own
        // and the merging into one undo step is really put to the test. QSlider clamps at its
        // maximum and then emits no change, so a drag needs room to the right.
        slider->setValue(slider->value() + 1);
        Pane::settle();
    }
}

}  // namespace

// Qt Test runs each private slot as a case and feeds it the rows of the slot with the same name
// plus _data. Each case that needs a pane builds its own, so documents and undo lists do not carry
// over from one to the next.
class TestClipInspectors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        installReturnKeyActivation();
        // The enumeration labels follow the application's language.
        setDefaultLocalizations(lookupAppLocalizations("en"));
    }

    // The source stretch is length × old speed, and the new length is that stretch divided by the
    // new speed: 10000 × 1.0 / 2.0 = 5000, and back again 5000 × 2.0 / 1.0 = 10000.
    void videoSpeed_data() {
        QTest::addColumn<qint64>("length");
        QTest::addColumn<double>("oldSpeed");
        QTest::addColumn<double>("slider");
        QTest::addColumn<double>("speed");
        QTest::addColumn<qint64>("newLength");
        QTest::newRow("10 s at 1 → 2") << qint64(10000) << 1.0 << 2.0 << 2.0 << qint64(5000);
        QTest::newRow("and back to 1") << qint64(5000) << 2.0 << 1.0 << 1.0 << qint64(10000);
        QTest::newRow("1.024 is 1.0") << qint64(10000) << 1.0 << 1.024 << 1.0 << qint64(10000);
        // 1.025 / 0.05 is 20.5, which goes up to 21 steps, or 1.05; 1.024 gives 20.48 and falls to
        // 20 steps, or 1.0. The length follows the snapped speed, not the raw slider value: 10500
        // / 1.05 = 10000.
        QTest::newRow("1.025 is 1.05") << qint64(10500) << 1.0 << 1.025 << 1.05 << qint64(10000);
        // The source stretch is only 100 × 0.25 = 25 ms, and at 4× it would last 6.25 ms, so the
        // floor decides the length while the speed is still taken as asked.
        QTest::newRow("100 ms at 0.25 → 4 keeps 100 ms") << qint64(100) << 0.25 << 4.0 << 4.0 << qint64(100);
    }
    void videoSpeed() {
        QFETCH(qint64, length);
        QFETCH(double, oldSpeed);
        QFETCH(double, slider);
        QFETCH(double, speed);
        QFETCH(qint64, newLength);
        const VideoSpeedChange change = videoSpeedChange(length, oldSpeed, slider);
        // QCOMPARE compares doubles with a relative tolerance, so a speed built from steps of 0.05
        // need not match the literal bit for bit.
        QCOMPARE(change.speed, speed);
        QCOMPARE(change.durationMs, newLength);
    }

    void videoSpeedDragInPlace() {
        ReelDocument d;
        d.videos = {video(QStringLiteral("ov"))};
        Pane p(std::move(d));
        p.select(SelectionKind::video, QStringLiteral("ov"));
        auto* inspector = p.inspector<VideoClipInspector>();
        QVERIFY(inspector);
        QCOMPARE(inspector->header()->titleLabel()->text(), QStringLiteral("Video overlay"));
        QSlider* slider = inspector->speedSlider()->inspectorSlider()->slider();
        // Three knob positions to the right of 1×: a few thousandths each, still one step of 0.05
        // apart at most; the source stretch stays 10 s.
        slider->setValue(slider->maximum());
        Pane::settle();
        // 10000 ms of source at 4× last 2500 ms.
        QCOMPARE(p.controller().document().videos[0].speed, 4.0);
        QCOMPARE(p.controller().document().videos[0].durationMs, qint64(2500));
        drag(p, slider, 0);
        // The fixture's clock has not moved since the first jump, so both fall within the merge
        // window. The new length starts from the 2500 ms just stored: 2500 × 4 = 10000 ms of
        // source, and 10000 / 0.25 = 40000.
        slider->setValue(slider->minimum());
        Pane::settle();
        QCOMPARE(p.controller().document().videos[0].speed, 0.25);
        QCOMPARE(p.controller().document().videos[0].durationMs, qint64(40000));
        // Both moves within 800 ms under one key: one undo step; the inspector and its slider stay.
        QCOMPARE(p.controller().undoList().size(), size_t(1));
        QCOMPARE(p.inspector<VideoClipInspector>(), inspector);
        QCOMPARE(inspector->speedSlider()->valueText(), QStringLiteral("0.25×"));
        // A single undo must pass over both jumps and land on the original 10000 ms, not on the
        // 2500 ms in between.
        p.controller().undo();
        Pane::settle();
        QCOMPARE(p.controller().document().videos[0].durationMs, qint64(10000));
        QCOMPARE(inspector->speedSlider()->valueText(), QStringLiteral("1.00×"));
    }

    // Each arrow key moves the speed one step of 0.05, whether or not the pane has shown the last
    // step when the next key comes.
    void videoSpeedByKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<bool>("settleBetween");
        QTest::addColumn<double>("speed");
        // From 1.0, 20 steps of 0.05 give 2.0 and 5 steps down give 0.75. The PageUp row presses
        // more than enough to reach the top and checks that the speed stops at 4.0.
        QTest::newRow("20 × Right, quicker than the pane") << "Right" << 20 << false << 2.0;
        QTest::newRow("20 × Right, the pane shown between") << "Right" << 20 << true << 2.0;
        QTest::newRow("5 × Left, quicker than the pane") << "Left" << 5 << false << 0.75;
        QTest::newRow("PageUp to the top") << "PageUp" << 10 << false << 4.0;
    }
    void videoSpeedByKeys() {
        QFETCH(QString, key);
        QFETCH(int, presses);
        QFETCH(bool, settleBetween);
        QFETCH(double, speed);
        ReelDocument d;
        d.videos = {video(QStringLiteral("ov"))};
        Pane p(std::move(d));
        p.select(SelectionKind::video, QStringLiteral("ov"));
        auto* inspector = p.inspector<VideoClipInspector>();
        QVERIFY(inspector);
        QSlider* slider = inspector->speedSlider()->inspectorSlider()->slider();
        // Any key name other than "Right" and "Left" falls through to PageUp, so a new row with
        // another key needs a branch here.
        const Qt::Key k = key == "Right" ? Qt::Key_Right : key == "Left" ? Qt::Key_Left : Qt::Key_PageUp;
        for (int i = 0; i < presses; ++i) {
            QTest::keyClick(slider, k);
            // Without this the next key comes while the pane may still show the previous speed. If
            // a step were counted from the shown value instead of the latest one, presses would be
            // lost and the final speed would fall short.
            if (settleBetween) Pane::settle();
        }
        Pane::settle();
        QCOMPARE(p.controller().document().videos[0].speed, speed);
        QCOMPARE(p.inspector<VideoClipInspector>()->speedSlider()->valueText(),
                 QString::number(speed, 'f', 2) + QStringLiteral("×"));
    }

    // Both clips sit in one document, so the missing controls must come from the selected clip's
    // own useAudio flag. The accessors return null for a part that was not built, and the
    // findChild check makes sure no voice controls exist elsewhere in the inspector.
    void videoWithoutSound() {
        ReelDocument d;
        d.videos = {video(QStringLiteral("mute"), false), video(QStringLiteral("loud"), true)};
        Pane p(std::move(d));
        p.select(SelectionKind::video, QStringLiteral("mute"));
        auto* silent = p.inspector<VideoClipInspector>();
        QVERIFY(silent);
        QVERIFY(silent->volumeSlider() == nullptr);
        QVERIFY(silent->voiceSection() == nullptr);
        QVERIFY(silent->findChild<VoiceEffectControls*>() == nullptr);
        p.select(SelectionKind::video, QStringLiteral("loud"));
        auto* loud = p.inspector<VideoClipInspector>();
        QVERIFY(loud && loud->volumeSlider() && loud->voiceSection());
        // The voice section of a normal voice starts collapsed.
        if (!InspectorSection::rememberedExpanded(loud->voiceSection()->title())) QVERIFY(!loud->voiceSection()->isExpanded());
    }

    void stickerAndImageTitles() {
        ReelDocument d;
        d.images = {image(QStringLiteral("im"), QStringLiteral("st"))};
        Pane p(std::move(d));
        p.select(SelectionKind::image, QStringLiteral("im"));
        auto* inspector = p.inspector<ImageClipInspector>();
        QVERIFY(inspector);
        QCOMPARE(inspector->header()->titleLabel()->text(), QStringLiteral("Sticker"));
        // The corner preset: x 0.85, y 0.08, 18 % wide at 90 %, rotation kept.
        QPushButton* corner = nullptr;
        // The preset button has no accessor and is found by its visible English text. A changed
        // label leaves the pointer null and fails the QVERIFY below.
        for (QPushButton* b : inspector->findChildren<QPushButton*>()) {
            if (b->text() == QStringLiteral("Corner PiP")) corner = b;
        }
        QVERIFY(corner);
        corner->click();
        Pane::settle();
        // A reference into the controller's document, not a copy. It serves as the base for
        // copyWith below and should not be read once that update has been applied.
        const ImageClip& placed = p.controller().document().images[0];
        QCOMPARE(placed.x, 0.85);
        QCOMPARE(placed.y, 0.08);
        QCOMPARE(placed.width, 0.18);
        QCOMPARE(placed.opacity, 0.9);
        QCOMPARE(placed.rotation, 20.0);
        // Moved to a video track: built anew with the image title.
        p.controller().updateImageClip(placed.copyWith({.trackId = QStringLiteral("v1")}));
        // Settled twice, as in the other cases that expect a new inspector rather than a refreshed
        // one.
        Pane::settle();
        Pane::settle();
        QVERIFY(p.inspector<ImageClipInspector>());
        QCOMPARE(p.inspector<ImageClipInspector>()->header()->titleLabel()->text(), QStringLiteral("Image"));
    }

    void chromaKeyThroughThePane() {
        ReelDocument d;
        d.videos = {video(QStringLiteral("ov"))};
        Pane p(std::move(d));
        p.select(SelectionKind::video, QStringLiteral("ov"));
        auto* inspector = p.inspector<VideoClipInspector>();
        QVERIFY(inspector);
        QVERIFY(inspector->chromaKeyControls()->colorChips().empty());
        inspector->chromaKeyControls()->keyToggle()->toggleSwitch()->click();
        Pane::settle();
        Pane::settle();
        // An absent key is an empty optional, so this checks both that a key now exists and that
        // it carries the complete switch-on settings.
        QCOMPARE(p.controller().document().videos[0].chromaKey, std::optional(chromaKeySwitchOnSettings()));
        // The new rows: built anew, with the pure green chip selected; the blue chip commits.
        auto* rebuilt = p.inspector<VideoClipInspector>();
        QVERIFY(rebuilt);
        QCOMPARE(rebuilt->chromaKeyControls()->colorChips().size(), size_t(3));
        QVERIFY(rebuilt->chromaKeyControls()->colorChips()[0]->isChecked());
        // Chips are picked by position, so their order matters to this case: the first is green
        // and the third is blue.
        rebuilt->chromaKeyControls()->colorChips()[2]->click();
        Pane::settle();
        QCOMPARE(p.controller().document().videos[0].chromaKey->keyColor, 0xFF0047BBu);
        // Changing the colour adds or removes no rows, so the inspector must be the same object,
        // unlike after the switch above.
        QCOMPARE(p.inspector<VideoClipInspector>(), rebuilt);
        QVERIFY(rebuilt->chromaKeyControls()->colorChips()[2]->isChecked());
        // Two one-off commits under different keys: two undo steps.
        QCOMPARE(p.controller().undoList().size(), size_t(2));
    }

    void maskRotationOnAnImage() {
        ReelDocument d;
        d.images = {image(QStringLiteral("im"), QStringLiteral("v1"))};
        Pane p(std::move(d));
        p.select(SelectionKind::image, QStringLiteral("im"));
        auto* inspector = p.inspector<ImageClipInspector>();
        QVERIFY(inspector);
        QComboBox* shape = inspector->maskEditor()->shapeChoice()->comboBox();
        shape->setCurrentIndex(shape->findText(QStringLiteral("Circle")));
        // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex,
        // so the signal is sent by hand to stand for the click.
        emit shape->activated(shape->currentIndex());
        Pane::settle();
        Pane::settle();
        QCOMPARE(p.controller().document().images[0].mask,
                 std::optional(ClipMask{MaskShape::ellipse, 0.5, 0.5, 0.6, 0.6, 0, 0.05, false}));
        auto* withMask = p.inspector<ImageClipInspector>();
        QVERIFY(withMask && withMask->maskEditor()->angleSlider());
        QSlider* angle = withMask->maskEditor()->angleSlider()->inspectorSlider()->slider();
        // A quarter of the way from −180 to 180: −90°.
        angle->setValue(angle->minimum() + (angle->maximum() - angle->minimum()) / 4);
        Pane::settle();
        QCOMPARE(p.controller().document().images[0].mask->angle, -90.0);
        QCOMPARE(withMask->maskEditor()->angleSlider()->valueText(), QStringLiteral("-90°"));
        QCOMPARE(p.inspector<ImageClipInspector>(), withMask);
        // The rest of the drag joins the same step (the shape choice was one of its own).
        drag(p, angle, 3);
        QCOMPARE(p.controller().undoList().size(), size_t(2));
        QVERIFY(p.controller().document().images[0].mask->angle > -90.0);
    }

    void audioVolumePoints() {
        ReelDocument d;
        d.audio = {audio(QStringLiteral("au1"))};
        Pane p(std::move(d));
        p.playhead = 3000;  // 2 s into the clip
        p.select(SelectionKind::audio, QStringLiteral("au1"));
        auto* inspector = p.inspector<AudioClipInspector>();
        QVERIFY(inspector);
        VolumeKeyframesEditor* points = inspector->volumePoints();
        // isHidden() reports the button's own state. isVisible() would also be false when some
        // parent is not shown, and so could not tell the two apart.
        QVERIFY(points->clearButton()->isHidden());
        // The diamond adds a point where the envelope stands (1.0).
        points->diamondButton()->click();
        Pane::settle();
        // Point times count from the start of the clip: playhead 3000 − clip start 1000 = 2000.
        QCOMPARE(p.controller().document().audio[0].volumeKeyframes, (std::vector<VolumePoint>{{2000, 1.0}}));
        QCOMPARE(points->diamondButton()->toolTip(), QStringLiteral("Remove volume keyframe"));
        QVERIFY(!points->clearButton()->isHidden());
        // A drag elsewhere makes one point and moves it: one undo step.
        p.playhead = 5000;
        // Assigning the playhead tells nobody, so without this refresh the editor could still work
        // at the old position, where a point already exists.
        p.pane->refresh();
        Pane::settle();
        const size_t before = p.controller().undoList().size();
        QSlider* gain = points->slider()->slider();
        // Longer than the 800 ms merge window, so the drag cannot join the step made by the
        // diamond and the count below rises by exactly one.
        p.fixture.advanceMs(900);
        drag(p, gain, 5);
        const std::vector<VolumePoint> dragged = p.controller().document().audio[0].volumeKeyframes;
        // The first move adds a point at 5000 − 1000 = 4000 and the other four change its gain. A
        // third point would mean that a move had added instead of updated.
        QCOMPARE(dragged.size(), size_t(2));
        QCOMPARE(dragged[1].timeMs, qint64(4000));
        QVERIFY(dragged[1].gain > 1.0);
        QCOMPARE(p.controller().undoList().size(), before + 1);
        QCOMPARE(p.inspector<AudioClipInspector>(), inspector);
        // Clear all.
        points->clearButton()->click();
        Pane::settle();
        QVERIFY(p.controller().document().audio[0].volumeKeyframes.empty());
        QVERIFY(points->clearButton()->isHidden());
    }

    void audioResetAndFades() {
        ReelDocument d;
        AudioClip a = audio(QStringLiteral("au1"));
        // Every value the reset touches starts away from its neutral value, so a field the reset
        // forgot would show up below.
        a.volume = 1.6;
        a.fadeInMs = 1234;
        a.fadeOutMs = 400;
        a.volumeKeyframes = {{500, 0.2}};
        a.label = QString();
        d.audio = {a};
        Pane p(std::move(d));
        p.select(SelectionKind::audio, QStringLiteral("au1"));
        auto* inspector = p.inspector<AudioClipInspector>();
        QVERIFY(inspector);
        QCOMPARE(inspector->header()->titleLabel()->text(), QStringLiteral("Music"));
        QCOMPARE(inspector->header()->subtitleLabel() != nullptr, true);
        // The text rounds to a tenth of a second, 1234 ms to 1.2 s, while the document keeps the
        // exact value; the drag below must therefore start from 1234 and not from 1200.
        QCOMPARE(inspector->fadeInSlider()->valueText(), QStringLiteral("1.2 s"));
        QCOMPARE(inspector->volumeSlider()->valueText(), QStringLiteral("160%"));
        // A fade drag stores whole milliseconds.
        QSlider* fade = inspector->fadeInSlider()->inspectorSlider()->slider();
        fade->setValue(fade->value() + 1);
        Pane::settle();
        const qint64 stored = p.controller().document().audio[0].fadeInMs;
        QVERIFY(stored > 1234);
        // The slider's own value may have a fraction; what is stored must be that value rounded to
        // the nearest millisecond.
        QCOMPARE(double(stored), std::round(inspector->fadeInSlider()->inspectorSlider()->value()));
        // The reset: volume 1, no fades and no points, one step.
        inspector->volumeSection()->resetButton()->click();
        Pane::settle();
        const AudioClip& reset = p.controller().document().audio[0];
        QCOMPARE(reset.volume, 1.0);
        QCOMPARE(reset.fadeInMs, qint64(0));
        QCOMPARE(reset.fadeOutMs, qint64(0));
        QVERIFY(reset.volumeKeyframes.empty());
    }

    void audioVoiceEffect() {
        ReelDocument d;
        d.audio = {audio(QStringLiteral("au1"))};
        Pane p(std::move(d));
        p.select(SelectionKind::audio, QStringLiteral("au1"));
        auto* inspector = p.inspector<AudioClipInspector>();
        QVERIFY(inspector);
        // Chips are looked up by the preset's enum index, so the row of chips has to keep the
        // order of VoicePreset.
        inspector->voiceControls()->chips()[enumIndex(VoicePreset::robot)]->click();
        Pane::settle();
        Pane::settle();
        QCOMPARE(p.controller().document().audio[0].voiceEffect.preset, VoicePreset::robot);
        // Robot brings the explanation: built anew; deep then brings the slider at 50 %.
        auto* robot = p.inspector<AudioClipInspector>();
        QVERIFY(robot && robot->voiceControls()->explanation());
        // Pressed on the newly fetched inspector, since the one from before the robot choice has
        // been replaced.
        robot->voiceControls()->chips()[enumIndex(VoicePreset::deep)]->click();
        Pane::settle();
        Pane::settle();
        auto* deep = p.inspector<AudioClipInspector>();
        QVERIFY(deep && deep->voiceControls()->intensitySlider());
        QCOMPARE(deep->voiceControls()->intensitySlider()->valueText(), QStringLiteral("50%"));
        deep->voiceSection()->resetButton()->click();
        Pane::settle();
        // Compares the whole effect: the reset restores the intensity of 0.5 along with the normal
        // preset.
        QCOMPARE(p.controller().document().audio[0].voiceEffect, (VoiceEffect{VoicePreset::normal, 0.5}));
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this source file
// and not in a header.
CUTLOOM_TEST_MAIN(TestClipInspectors)
#include "tst_clip_inspectors.moc"
