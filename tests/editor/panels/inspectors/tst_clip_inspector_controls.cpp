// The controls of the clip inspectors on their own: the chroma-key and mask reports (switch-on values
// after other settings, a key colour that matches no chip, `line` keeping the stored size, the
// first-shape mask, the none entry, the angle text), the voice effect chips (the amount carried
// over, which presets show the slider and the explanation, the chips' view keys) and the volume
// point rules (the 40 ms window, a point added where the envelope stands, the playhead at the end,
// the fade text).

#include "app/editor/panels/inspectors/keying_controls.h"
#include "app/editor/panels/inspectors/voice_effect_controls.h"
#include "app/editor/panels/inspectors/volume_keyframes_editor.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QtTest/QtTest>

using namespace cutloom;
using namespace cutloom::test;

Q_DECLARE_METATYPE(std::optional<MaskShape>)

namespace {

struct KeyReport {
    std::optional<ChromaKeySettings> settings;
    QString field;
    int count = 0;
};

struct MaskReport {
    std::optional<ClipMask> mask;
    QString field;
    int count = 0;
};

ClipMask oddMask() { return ClipMask{MaskShape::rect, 0.2, 0.7, 0.9, 0.3, 30, 0.2, true}; }

// Picks an entry as the user does (the row reacts to activation, not to programmatic changes).
void choose(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

}  // namespace

class TestClipInspectorControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { setDefaultLocalizations(lookupAppLocalizations("en")); }

    void keyingSwitchOnStartsFromTheDefaults() {
        // Off, then on again: never the settings the clip had before it was switched off.
        ViewHost host;
        KeyReport got;
        const ChromaKeySettings before{0xFF0047BB, 0.4, 0.25, false};
        auto* on = host.add(new ChromaKeyControls(before, [&](const std::optional<ChromaKeySettings>& s, const QString& f) {
            got = {s, f, got.count + 1};
        }));
        on->keyToggle()->toggleSwitch()->click();
        QCOMPARE(got.count, 1);
        QCOMPARE(got.field, QStringLiteral("on"));
        QVERIFY(!got.settings.has_value());
        auto* off = host.add(new ChromaKeyControls(std::nullopt, [&](const std::optional<ChromaKeySettings>& s, const QString& f) {
            got = {s, f, got.count + 1};
        }));
        QVERIFY(off->colorChips().empty());
        QVERIFY(off->similaritySlider() == nullptr);
        off->keyToggle()->toggleSwitch()->click();
        QCOMPARE(got.count, 2);
        QCOMPARE(got.field, QStringLiteral("on"));
        QCOMPARE(got.settings, std::optional(ChromaKeySettings{0xFF00FF00, 0.12, 0.08, true}));
    }

    void keyingChipsAndSliders() {
        // A colour no preset has: no chip selected, and the sliders still work on it.
        ViewHost host;
        KeyReport got;
        const ChromaKeySettings odd{0xFF123456, 0.3, 0.1, true};
        auto* controls = host.add(new ChromaKeyControls(odd, [&](const std::optional<ChromaKeySettings>& s, const QString& f) {
            got = {s, f, got.count + 1};
        }));
        QCOMPARE(controls->colorChips().size(), size_t(3));
        for (QPushButton* chip : controls->colorChips()) QVERIFY(!chip->isChecked());
        controls->similaritySlider()->inspectorSlider()->slider()->setValue(controls->similaritySlider()->inspectorSlider()->slider()->maximum());
        QCOMPARE(got.field, QStringLiteral("sim"));
        QCOMPARE(got.settings->keyColor, 0xFF123456u);
        QCOMPARE(got.settings->similarity, 0.5);
        QCOMPARE(got.settings->blend, 0.1);
        controls->colorChips()[2]->click();
        QCOMPARE(got.field, QStringLiteral("color"));
        // Built from the value the control was given, not from the previous report.
        QCOMPARE(got.settings, std::optional(ChromaKeySettings{0xFF0047BB, 0.3, 0.1, true}));
        // Shown in place: the blue chip alone is selected.
        QVERIFY(controls->setSettings(ChromaKeySettings{0xFF0047BB, 0.3, 0.1, true}));
        QVERIFY(!controls->colorChips()[0]->isChecked());
        QVERIFY(controls->colorChips()[2]->isChecked());
        // Switching off needs other rows.
        QVERIFY(!controls->setSettings(std::nullopt));
    }

    void maskShapeReports_data() {
        QTest::addColumn<std::optional<ClipMask>>("current");
        QTest::addColumn<std::optional<MaskShape>>("shape");
        QTest::addColumn<std::optional<ClipMask>>("expected");
        QTest::newRow("first shape: ellipse at the defaults")
            << std::optional<ClipMask>() << std::optional(MaskShape::ellipse)
            << std::optional(ClipMask{MaskShape::ellipse, 0.5, 0.5, 0.6, 0.6, 0, 0.05, false});
        QTest::newRow("line keeps the stored size")
            << std::optional(oddMask()) << std::optional(MaskShape::line)
            << std::optional(ClipMask{MaskShape::line, 0.2, 0.7, 0.9, 0.3, 30, 0.2, true});
        QTest::newRow("none removes the mask") << std::optional(oddMask()) << std::optional<MaskShape>() << std::optional<ClipMask>();
    }
    void maskShapeReports() {
        QFETCH(std::optional<ClipMask>, current);
        QFETCH(std::optional<MaskShape>, shape);
        QFETCH(std::optional<ClipMask>, expected);
        QCOMPARE(maskWithShape(current, shape), expected);
    }

    void maskEditorRows() {
        // `line` hides width and height; back on `rect` they show the old values again.
        ViewHost host;
        MaskReport got;
        ClipMask line = oddMask();
        line.shape = MaskShape::line;
        auto* editor = host.add(new MaskEditor(line, [&](const std::optional<ClipMask>& m, const QString& f) {
            got = {m, f, got.count + 1};
        }));
        QVERIFY(editor->widthSlider() == nullptr);
        QVERIFY(editor->heightSlider() == nullptr);
        QVERIFY(editor->xSlider() != nullptr);
        QComboBox* box = editor->shapeChoice()->comboBox();
        QCOMPARE(box->count(), 4);
        choose(box, box->findText(QStringLiteral("Rectangle")));
        QCOMPARE(got.field, QStringLiteral("shape"));
        QCOMPARE(got.mask, std::optional(oddMask()));
        QVERIFY(!editor->setMask(oddMask()));  // the size rows come back: built anew
        auto* rect = host.add(new MaskEditor(oddMask(), {}));
        QCOMPARE(rect->widthSlider()->inspectorSlider()->value(), 0.9);
        QCOMPARE(rect->heightSlider()->inspectorSlider()->value(), 0.3);
        // The none entry removes the mask.
        choose(editor->shapeChoice()->comboBox(), 0);
        QCOMPARE(got.field, QStringLiteral("shape"));
        QVERIFY(!got.mask.has_value());
    }

    void maskAngleText_data() {
        QTest::addColumn<double>("angle");
        QTest::addColumn<QString>("text");
        QTest::newRow("−45.4") << -45.4 << QStringLiteral("-45°");
        QTest::newRow("45.5 rounds away from zero") << 45.5 << QStringLiteral("46°");
        QTest::newRow("−45.5 rounds away from zero") << -45.5 << QStringLiteral("-46°");
        QTest::newRow("−0.3 is 0") << -0.3 << QStringLiteral("0°");
    }
    void maskAngleText() {
        QFETCH(double, angle);
        QFETCH(QString, text);
        QCOMPARE(cutloom::maskAngleText(angle), text);
        // And the slider shows it.
        ViewHost host;
        ClipMask m = oddMask();
        m.angle = angle;
        auto* editor = host.add(new MaskEditor(m, {}));
        QCOMPARE(editor->angleSlider()->valueText(), text);
    }

    // The keyboard turns a mask by whole degrees: from 0°, 45 presses of the left arrow give −45°
    // exactly (a step was 3.6°, so −45° could not be set by keys).
    void maskTurnsByWholeDegreesFromTheKeyboard() {
        ViewHost host;
        MaskReport got;
        ClipMask m = oddMask();
        m.angle = 0;
        auto* editor = host.add(new MaskEditor(m, [&](const std::optional<ClipMask>& mask, const QString& f) {
            got = {mask, f, got.count + 1};
        }));
        QVERIFY(host.show());
        QSlider* slider = editor->angleSlider()->inspectorSlider()->slider();
        slider->setFocus();
        for (int i = 0; i < 45; ++i) QTest::keyClick(slider, Qt::Key_Left);
        QVERIFY(got.mask.has_value());
        QCOMPARE(got.field, QStringLiteral("a"));
        QCOMPARE(got.mask->angle, -45.0);
        QCOMPARE(editor->angleSlider()->valueText(), QStringLiteral("-45°"));
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(got.mask->angle, -44.0);
    }

    void voicePresetSwitchKeepsAmount() {
        ViewHost host;
        std::optional<std::pair<VoiceEffect, QString>> got;
        auto* controls = host.add(new VoiceEffectControls(VoiceEffect{VoicePreset::deep, 0.8}, [&](const VoiceEffect& e, const QString& f) {
            got = std::make_pair(e, f);
        }));
        QCOMPARE(controls->intensitySlider()->valueText(), QStringLiteral("80%"));
        controls->chips()[enumIndex(VoicePreset::robot)]->click();
        QVERIFY(got);
        QCOMPARE(got->first, (VoiceEffect{VoicePreset::robot, 0.8}));
        QCOMPARE(got->second, QStringLiteral("preset"));
        // The selected chip reports again when tapped.
        got.reset();
        controls->chips()[enumIndex(VoicePreset::deep)]->click();
        QCOMPARE(got->first, (VoiceEffect{VoicePreset::deep, 0.8}));
        // The slider reports the amount with the preset kept.
        controls->intensitySlider()->inspectorSlider()->slider()->setValue(0);
        QCOMPARE(got->first, (VoiceEffect{VoicePreset::deep, 0.0}));
        QCOMPARE(got->second, QStringLiteral("intensity"));
        // Robot has no slider: other rows.
        QVERIFY(!controls->setEffect(VoiceEffect{VoicePreset::robot, 0.8}));
        QVERIFY(controls->setEffect(VoiceEffect{VoicePreset::megaphone, 0.3}));
        QVERIFY(controls->chips()[enumIndex(VoicePreset::megaphone)]->isSelected());
        QVERIFY(!controls->chips()[enumIndex(VoicePreset::deep)]->isSelected());
    }

    void voiceRowsByPreset_data() {
        QTest::addColumn<VoicePreset>("preset");
        QTest::addColumn<bool>("slider");
        QTest::addColumn<bool>("explanation");
        QTest::newRow("normal") << VoicePreset::normal << false << false;
        QTest::newRow("chipmunk") << VoicePreset::chipmunk << true << true;
        QTest::newRow("deep") << VoicePreset::deep << true << true;
        QTest::newRow("robot") << VoicePreset::robot << false << true;
        QTest::newRow("telephone") << VoicePreset::telephone << false << true;
        QTest::newRow("radio") << VoicePreset::radio << false << true;
        QTest::newRow("cave") << VoicePreset::cave << true << true;
        QTest::newRow("megaphone") << VoicePreset::megaphone << true << true;
    }
    void voiceRowsByPreset() {
        QFETCH(VoicePreset, preset);
        QFETCH(bool, slider);
        QFETCH(bool, explanation);
        ViewHost host;
        auto* controls = host.add(new VoiceEffectControls(VoiceEffect{preset, 0.5}, {}));
        QCOMPARE(controls->intensitySlider() != nullptr, slider);
        QCOMPARE(controls->explanation() != nullptr, explanation);
    }

    void voiceChipKeysAndKeyboard() {
        ViewHost host;
        std::optional<VoiceEffect> got;
        auto* controls = host.add(new VoiceEffectControls(VoiceEffect{}, [&](const VoiceEffect& e, const QString&) { got = e; }));
        QStringList keys;
        for (VoicePresetChip* chip : controls->chips()) keys.append(chip->objectName());
        QCOMPARE(keys, (QStringList{"voice-normal", "voice-chipmunk", "voice-deep", "voice-robot", "voice-telephone",
                                    "voice-radio", "voice-cave", "voice-megaphone"}));
        QVERIFY(host.show());
        VoicePresetChip* robot = controls->chips()[enumIndex(VoicePreset::robot)];
        robot->setFocus();
        QTest::keyClick(robot, Qt::Key_Return);
        QCOMPARE(got, std::optional(VoiceEffect{VoicePreset::robot, 0.5}));
        got.reset();
        QTest::keyClick(controls->chips()[enumIndex(VoicePreset::radio)], Qt::Key_Space);
        QCOMPARE(got, std::optional(VoiceEffect{VoicePreset::radio, 0.5}));
    }

    void volumePointWindow_data() {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("editsThePoint");
        QTest::newRow("1,039 ms edits the point at 1,000") << qint64(1039) << true;
        QTest::newRow("961 ms edits it too") << qint64(961) << true;
        QTest::newRow("1,040 ms adds a point") << qint64(1040) << false;
        QTest::newRow("960 ms adds a point") << qint64(960) << false;
    }
    void volumePointWindow() {
        QFETCH(qint64, offset);
        QFETCH(bool, editsThePoint);
        const std::vector<VolumePoint> points{{1000, 0.5}};
        const std::vector<VolumePoint> moved = volumePointsMoved(points, offset, 1.7);
        if (editsThePoint) {
            QCOMPARE(moved, (std::vector<VolumePoint>{{1000, 1.7}}));
        } else {
            QCOMPARE(moved.size(), size_t(2));
            QCOMPARE(moved[offset < 1000 ? 1 : 0], (VolumePoint{1000, 0.5}));
            QCOMPARE(moved[offset < 1000 ? 0 : 1], (VolumePoint{offset, 1.7}));
        }
    }

    void volumePointToggle() {
        AudioClip clip;
        clip.startMs = 2000;
        clip.durationMs = 4000;
        clip.volumeKeyframes = {{1000, 0.5}, {3000, 1.5}};
        // The midpoint takes the envelope's 1.0: the sound does not change.
        const std::vector<VolumePoint> added = volumePointsToggled(clip, 2000);
        QCOMPARE(added, (std::vector<VolumePoint>{{1000, 0.5}, {2000, 1.0}, {3000, 1.5}}));
        // At a point the diamond removes it.
        clip.volumeKeyframes = added;
        QCOMPARE(volumePointsToggled(clip, 2020), (std::vector<VolumePoint>{{1000, 0.5}, {3000, 1.5}}));
    }

    void volumeEditorAtTheClipEnd() {
        // The end is outside the clip: slider and diamond disabled, the offset is the length.
        AudioClip clip;
        clip.id = QStringLiteral("au1");
        clip.startMs = 2000;
        clip.durationMs = 4000;
        clip.volumeKeyframes = {{4000, 0.4}};
        QCOMPARE(volumePointOffset(clip, 6000), qint64(4000));
        QCOMPARE(volumePointOffset(clip, 500), qint64(0));
        ViewHost host;
        int reports = 0;
        auto* editor = host.add(new VolumeKeyframesEditor(clip, 6000, [&](const AudioClip&, const QString&) { ++reports; }));
        QVERIFY(!editor->slider()->isEnabled());
        QVERIFY(!editor->diamondButton()->isEnabled());
        QCOMPARE(editor->valueLabel()->text(), QStringLiteral("40%"));
        QVERIFY(!editor->clearButton()->isHidden());
        // Inside, on the point: the diamond is filled and removes it.
        editor->setInputs(clip, 5990);
        QVERIFY(editor->diamondButton()->isEnabled());
        QCOMPARE(editor->diamondButton()->toolTip(), QStringLiteral("Remove volume keyframe"));
        // Without points: no clear-all and the explanation.
        clip.volumeKeyframes.clear();
        editor->setInputs(clip, 3000);
        QVERIFY(editor->clearButton()->isHidden());
        QCOMPARE(editor->hint()->label()->text(), QStringLiteral("Drag to set a volume keyframe at the playhead."));
        QCOMPARE(reports, 0);
    }

    void fadeText_data() {
        QTest::addColumn<double>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("1,234 ms") << 1234.0 << QStringLiteral("1.2 s");
        QTest::newRow("0") << 0.0 << QStringLiteral("0.0 s");
        QTest::newRow("5,000 ms") << 5000.0 << QStringLiteral("5.0 s");
    }
    void fadeText() {
        QFETCH(double, ms);
        QFETCH(QString, text);
        QCOMPARE(fadeSecondsText(ms), text);
    }
};

CUTLOOM_TEST_MAIN(TestClipInspectorControls)
#include "tst_clip_inspector_controls.moc"
