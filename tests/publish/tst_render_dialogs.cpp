// The render options dialog and the preset editor: the summary values for a reel, the segments and
// entries they offer, choosing with the mouse and with the keyboard alone (Tab, Space, Enter,
// Escape), confirm and cancel; and askRenderOptions around the render options dialog with the
// remembered `render_options` setting (read, stored on confirm, untouched on cancel, a failed write).

#include "app/core/app_failure.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/publish/export_preset_dialog.h"
#include "app/render/render_options_dialog.h"
#include "app/render/render_options.h"
#include "app/render/render_options_prompt.h"
#include "app/ui/segmented_choice.h"
#include "app/ui/theme.h"
#include "tests/support/bidi_probe.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

// The data tables below hold these enums as columns, so QTest must be able to store them by
// metatype. The macro specialises a Qt template, which is why it stands at global scope and not in
// the unnamed namespace.
Q_DECLARE_METATYPE(ReelAspect)
Q_DECLARE_METATYPE(OutputResolution)
Q_DECLARE_METATYPE(RenderQuality)

namespace {
// A window with a localisation scope, as the application's root view is.
struct Host {
    QWidget root;
    LocalizationScope* scope;
    explicit Host(const QString& code = QStringLiteral("en")) : scope(new LocalizationScope(&root)) {
        scope->setLocale(AppLocale{code, QString(), QString()});
        root.resize(900, 700);
        theme::applyDarkTheme(&root);
        root.show();
        // A failed check here leaves only this constructor: the failure is recorded, and the test
        // function that made the Host goes on.
        QVERIFY(QTest::qWaitForWindowExposed(&root));
    }
};

// The segments' texts without the invisible marks that keep their reading order.
QStringList segmentTexts(SegmentedChoice* choice) {
    QStringList out;
    // U+2066 opens a left-to-right isolate and U+2069 closes it. text() returns a copy, so the
    // buttons keep their marks.
    for (auto* b : choice->buttons()) out << b->text().remove(QChar(0x2066)).remove(QChar(0x2069));
    return out;
}

QStringList entryTexts(QComboBox* box) {
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

// Only the aspect varies between tests; it decides the picture's size and, through its pixel
// count, the bit rate. Fields not set here keep the defaults of ReelDraft.
ReelDraft draftWith(ReelAspect aspect) {
    ReelDraft d;
    d.id = QStringLiteral("reel-1");
    d.title = QStringLiteral("Hook");
    d.aspect = aspect;
    return d;
}

// Saves a picture only if CUTLOOM_SCREENSHOTS names a folder; an ordinary run returns before
// grabbing anything. The events are processed first so that pending layout and paint work is in
// the picture. The result of save() does not affect the test.
void shoot(QWidget* w, const QString& name) {
    const QString folder = qEnvironmentVariable("CUTLOOM_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QCoreApplication::processEvents();
    w->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Finds a dialog that the tested code opened itself, when the test holds no pointer to it. It
// looks through the top-level widgets until a visible one of type D appears, and returns null if
// the wait runs out, so callers check the result before using it. With several visible dialogs of
// that type the last in the list wins.
template <typename D>
D* openDialog() {
    D* found = nullptr;
    waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<D*>(w); d && d->isVisible()) found = d;
        }
        return found != nullptr;
    }, 5000);
    return found;
}
}  // namespace

// QTest runs each private slot as a test, in the order declared, except that a slot ending in
// _data fills the table for its namesake, which then runs once per row. Tests build their own Host
// and container, so no row depends on what an earlier one left behind.
class TestRenderDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mbps_data();
    void mbps();
    void summary_data();
    void summary();
    void renderDialogOffersTheFourChoices();
    void renderDialogFollowsTheChoices();
    void renderDialogByKeyboard();
    void renderDialogEscapeGivesNothing();
    void presetDialogEntriesAndSave();
    void presetDialogByKeyboard();
    void presetIdsFollowTheClock();
    void askRenderOptions_data();
    void askRenderOptions();
    void askRenderOptionsFailedWrite();
    void askRenderOptionsFollowsThePage_data();
    void askRenderOptionsFollowsThePage();
    void screenshots_data();
    void screenshots();
};

// Rates below 10 Mbps show one decimal, rates from 10 up show none. The rows stand on both sides
// of that limit.
void TestRenderDialogs::mbps_data() {
    QTest::addColumn<int>("kbps");
    QTest::addColumn<QString>("text");
    // The number of decimals is chosen before rounding: 9.96 is below 10, so it keeps one decimal
    // and rounds to "10.0", while exactly 10000 kbps gives "10".
    QTest::newRow("9.96 keeps one decimal") << 9960 << "10.0";
    QTest::newRow("10.4 has none") << 10400 << "10";
    QTest::newRow("2.965") << 2965 << "3.0";
    QTest::newRow("exactly 10") << 10000 << "10";
    QTest::newRow("54.583") << 54583 << "55";
}

void TestRenderDialogs::mbps() {
    QFETCH(int, kbps);
    QFETCH(QString, text);
    QCOMPARE(formatMbps(kbps), text);
}

// The first rows change one setting at a time from 9:16, 1080p, 30 fps, standard, H.264, so a
// failing row points at one factor. The later rows combine several.
void TestRenderDialogs::summary_data() {
    QTest::addColumn<ReelAspect>("aspect");
    QTest::addColumn<OutputResolution>("resolution");
    QTest::addColumn<int>("fps");
    QTest::addColumn<RenderQuality>("quality");
    QTest::addColumn<bool>("hevc");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("warns");
    const auto p = ReelAspect::portrait9x16;
    const auto r = OutputResolution::r1080;
    const auto s = RenderQuality::standard;
    // A 1080×1920 picture has the reference pixel count: the standard base rate of 10 Mbps.
    QTest::newRow("9:16 1080p 30 standard") << p << r << 30 << s << false << "1080×1920 • 9:16 • ±10 Mbps" << false;
    // Rates below 30 fps get no discount: 24 and 25 keep the full 10 Mbps.
    QTest::newRow("24 fps as 30") << p << r << 24 << s << false << "1080×1920 • 9:16 • ±10 Mbps" << false;
    QTest::newRow("25 fps as 30") << p << r << 25 << s << false << "1080×1920 • 9:16 • ±10 Mbps" << false;
    // 50 and 60 fps share one factor: 10 × 1.5 = 15 for both, not a rate proportional to the
    // frames.
    QTest::newRow("50 fps raises by half") << p << r << 50 << s << false << "1080×1920 • 9:16 • ±15 Mbps" << false;
    QTest::newRow("60 fps raises by half") << p << r << 60 << s << false << "1080×1920 • 9:16 • ±15 Mbps" << false;
    // 10 × 0.7 = 7, which is below 10 and therefore printed with a decimal, as "7.0".
    QTest::newRow("HEVC lowers to 70 %") << p << r << 30 << s << true << "1080×1920 • 9:16 • ±7.0 Mbps" << false;
    // The rate falls more slowly than the pixel count. 1080×1350 has 0.703 of the reference
    // pixels, and the draft base is 4 Mbps; in proportion that would be 2.8, but the expected
    // figure is 3.0, in agreement with 4 × 0.703^0.85 = 2.965.
    QTest::newRow("4:5 draft") << ReelAspect::portrait4x5 << r << 30 << RenderQuality::draft << false
                               << "1080×1350 • 4:5 • ±3.0 Mbps" << false;
    // 720×1280 has 0.444 of the reference pixels: 4 × 0.444^0.85 = 2.008, shown as 2.0.
    QTest::newRow("720p draft") << p << OutputResolution::r720 << 30 << RenderQuality::draft << false
                                << "720×1280 • 9:16 • ±2.0 Mbps" << false;
    // Three factors at once: 4 × 0.5625^0.85 × 0.7 = 1.717, shown as 1.7. The 25 fps change
    // nothing.
    QTest::newRow("1:1 draft HEVC") << ReelAspect::square1x1 << r << 25 << RenderQuality::draft << true
                                    << "1080×1080 • 1:1 • ±1.7 Mbps" << false;
    // The first resolution that warns; the rows at 720p and 1080p do not. With 1.78 times the
    // reference pixels the rate is 10 × 1.78^0.85 = 16.3, shown without a decimal.
    QTest::newRow("2K warns") << p << OutputResolution::r1440 << 30 << s << false << "1440×2560 • 9:16 • ±16 Mbps" << true;
    // Landscape puts the longer side first. The high base of 16 Mbps with four times the pixels
    // gives 16 × 4^0.85 × 1.5 × 0.7 = 54.583, the same value that the mbps rows round to 55.
    QTest::newRow("4K landscape high HEVC 60") << ReelAspect::landscape16x9 << OutputResolution::r2160 << 60
                                               << RenderQuality::high << true << "3840×2160 • 16:9 • ±55 Mbps" << true;
}

// Checks each row twice: on the plain state, without any widget, and then on a dialog opened with
// the options made from that state. A difference between the two shows that the dialog does not
// carry the options through to its summary.
void TestRenderDialogs::summary() {
    QFETCH(ReelAspect, aspect);
    QFETCH(OutputResolution, resolution);
    QFETCH(int, fps);
    QFETCH(RenderQuality, quality);
    QFETCH(bool, hevc);
    QFETCH(QString, line);
    QFETCH(bool, warns);
    const ExportSettingsDialogState state{resolution, fps, quality, hevc};
    // line() is compared as it is, while the label's text further down first has its isolate marks
    // taken out, because the label adds them for display.
    QCOMPARE(state.summary(aspect).line(), line);
    QCOMPARE(state.warnsUpscale(), warns);

    // The dialog shows the same for the reel.
    Host host;
    RenderOptions initial = state.options();
    RenderOptionsDialog dialog(draftWith(aspect), initial, &host.root);
    // The dialog must be shown before the warning is checked: isVisible() is false for any child
    // of a hidden window, so the rows that warn would fail.
    dialog.show();
    QCOMPARE(withoutIsolates(dialog.summaryLabel()->text()), line);
    QCOMPARE(dialog.upscaleWarning()->isVisible(), warns);
    // On a page of either direction each part reads whole: the rate before its unit, the width
    // before the height; on an Arabic page the size stands first, at the right.
    const QString text = dialog.summaryLabel()->text();
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // The sign is searched together with its number, so "±10" must stay in one piece to the
        // left of "Mbps" in both directions.
        QVERIFY2(standsLeftOf(text, QStringLiteral("±") + state.summary(aspect).mbps, QStringLiteral("Mbps"), direction),
                 qPrintable(text));
        QVERIFY(standsLeftOf(text, QString::number(state.summary(aspect).width), QStringLiteral("×"), direction));
        // The two parts swap places with the page. Read left to right, the size comes first and
        // the rate is not left of it; read right to left, the size is at the right and the rate is
        // left of it. Comparing with the direction covers both cases.
        QCOMPARE(standsLeftOf(text, QStringLiteral("Mbps"), QString::number(state.summary(aspect).width) + QStringLiteral("×"), direction),
                 direction == Qt::RightToLeft);
    }
}

// All four initial values differ from the defaults (1080p, 30 fps, standard, H.264), so a row that
// ignored the given options would fail here.
void TestRenderDialogs::renderDialogOffersTheFourChoices() {
    Host host;
    RenderOptions initial;
    initial.resolution = OutputResolution::r720;
    initial.fps = 50;
    initial.quality = RenderQuality::high;
    initial.hevc = true;
    RenderOptionsDialog dialog(draftWith(ReelAspect::portrait9x16), initial, &host.root);
    dialog.show();
    // The order matters as well as the texts: the other tests click segments by index, such as 0
    // for 720p and 3 for 4K. A new or moved segment needs those indexes changed too.
    QCOMPARE(segmentTexts(dialog.resolutionChoice()), (QStringList{"720p", "1080p", "2K", "4K"}));
    QCOMPARE(segmentTexts(dialog.fpsChoice()), (QStringList{"24 fps", "25 fps", "30 fps", "50 fps", "60 fps"}));
    QCOMPARE(segmentTexts(dialog.qualityChoice()), (QStringList{"Draft", "Standard", "High"}));
    QCOMPARE(segmentTexts(dialog.codecChoice()), (QStringList{"H.264", "HEVC (H.265)"}));
    // The initial options are the ones checked.
    QCOMPARE(dialog.resolutionChoice()->value().toInt(), int(OutputResolution::r720));
    QCOMPARE(dialog.fpsChoice()->value().toInt(), 50);
    QCOMPARE(dialog.qualityChoice()->value().toInt(), int(RenderQuality::high));
    QCOMPARE(dialog.codecChoice()->value().toBool(), true);
    QCOMPARE(dialog.windowTitle(), dialog.confirmButton()->text());
    // Confirming without a change gives the four choices shown, the rest at the defaults.
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
    RenderOptions expected = initial;
    // chosenOptions() is an optional, empty until the dialog is confirmed. The expected value is
    // wrapped because QCOMPARE wants the same type on both sides.
    QCOMPARE(dialog.chosenOptions(), std::optional<RenderOptions>(expected));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// Each click must show at once in the summary, the codec note and the warning, before anything is
// confirmed.
void TestRenderDialogs::renderDialogFollowsTheChoices() {
    Host host;
    RenderOptionsDialog dialog(draftWith(ReelAspect::portrait9x16), RenderOptions{}, &host.root);
    dialog.show();
    const auto l10n = AppLocalizations::of(&dialog);
    QCOMPARE(dialog.codecNote()->text(), l10n->h264MostCompatible());
    QVERIFY(!dialog.upscaleWarning()->isVisible());
    QTest::mouseClick(dialog.resolutionChoice()->buttons()[3], Qt::LeftButton);  // 4K
    QTest::mouseClick(dialog.codecChoice()->buttons()[1], Qt::LeftButton);       // HEVC
    QTest::mouseClick(dialog.fpsChoice()->buttons()[4], Qt::LeftButton);         // 60
    // Portrait 4K has four times the reference pixels: 10 × 4^0.85 × 1.5 × 0.7 = 34.1, so "±34".
    QCOMPARE(withoutIsolates(dialog.summaryLabel()->text()), QStringLiteral("2160×3840 • 9:16 • ±34 Mbps"));
    QCOMPARE(dialog.codecNote()->text(), l10n->hevcSmallerFiles());
    QVERIFY(dialog.upscaleWarning()->isVisible());
    // The warning names the resolution by its long label, not by the short "4K" of the segment.
    QCOMPARE(dialog.upscaleWarning()->text(), l10n->sourcesSmallerUpscaled(QStringLiteral("4K (2160p)")));
    QTest::mouseClick(dialog.resolutionChoice()->buttons()[1], Qt::LeftButton);  // back to 1080p
    QVERIFY(!dialog.upscaleWarning()->isVisible());
    QTest::mouseClick(dialog.confirmButton(), Qt::LeftButton);
    // Resolution and quality are left at their defaults: the last click went back to 1080p, and
    // the quality was never touched.
    RenderOptions expected;
    expected.fps = 60;
    expected.hevc = true;
    QCOMPARE(dialog.chosenOptions(), std::optional<RenderOptions>(expected));
}

// Walks through the whole dialog by keys sent to whichever widget has the focus, so a wrong Tab
// order fails at the next focus check instead of going unnoticed.
void TestRenderDialogs::renderDialogByKeyboard() {
    Host host;
    auto* dialog = new RenderOptionsDialog(draftWith(ReelAspect::portrait9x16), RenderOptions{}, &host.root);
    // open() returns at once, unlike exec(), which would hold the test in its own event loop
    // before any key could be sent.
    dialog->open();
    // The focus exists only in an active window; before that QApplication::focusWidget() can be
    // null, and the key clicks need a widget.
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // The dialog opens on the checked resolution. Each row is one stop of Tab; the arrows choose
    // within the row, as in a group of radio buttons.
    QCOMPARE(QApplication::focusWidget(), dialog->resolutionChoice()->buttons()[1]);
    // From 1080p at index 1, two steps to the right go over 2K to 4K at index 3. The arrow moves
    // the focus and the choice together.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(QApplication::focusWidget(), dialog->resolutionChoice()->buttons()[3]);
    QCOMPARE(dialog->state().resolution, OutputResolution::r2160);
    QVERIFY(dialog->upscaleWarning()->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->fpsChoice()->buttons()[2]);  // the checked 30 fps
    // From 30 at index 2, two steps to the left go over 25 to 24.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QCOMPARE(dialog->state().fps, 24);
    // Enter on a segment chooses it; it does not confirm the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->state().fps, 24);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->qualityChoice()->buttons()[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->codecChoice()->buttons()[0]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QVERIFY(dialog->state().hevc);
    // Back-Tab enters the row before on its chosen segment too.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), dialog->qualityChoice()->buttons()[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->codecChoice()->buttons()[1]);
    // Tab on to the confirm button and press it.
    for (int i = 0; i < 5 && QApplication::focusWidget() != dialog->confirmButton(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(QApplication::focusWidget(), dialog->confirmButton());
    // The spy must exist before the key is pressed, since it records only signals sent after it
    // was made.
    QSignalSpy finished(dialog, &QDialog::finished);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Accepted));
    // The quality stays at its default: Tab and Back-Tab passed through that row twice without
    // changing it.
    RenderOptions expected;
    expected.resolution = OutputResolution::r2160;
    expected.fps = 24;
    expected.hevc = true;
    QCOMPARE(dialog->chosenOptions(), std::optional<RenderOptions>(expected));
    delete dialog;
}

void TestRenderDialogs::renderDialogEscapeGivesNothing() {
    Host host;
    auto* dialog = new RenderOptionsDialog(draftWith(ReelAspect::portrait9x16), RenderOptions{}, &host.root);
    dialog->open();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    // A choice is changed first, so the test shows that Escape drops a real change and not just an
    // untouched dialog.
    QTest::mouseClick(dialog->qualityChoice()->buttons()[2], Qt::LeftButton);
    QSignalSpy finished(dialog, &QDialog::finished);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QVERIFY(!dialog->chosenOptions());
    delete dialog;
}

// The third argument replaces the clock from which the preset's id is made, so the expected id can
// be written out. The value does not fit in 32 bits, hence qint64.
void TestRenderDialogs::presetDialogEntriesAndSave() {
    Host host;
    ExportPresetDialog dialog(QStringLiteral("Hemat"), &host.root, [] { return qint64(1765432100123); });
    dialog.show();
    QCOMPARE(dialog.windowTitle(), AppLocalizations::of(&dialog)->presetWithName(QStringLiteral("Hemat")));
    QCOMPARE(entryTexts(dialog.resolutionBox()), (QStringList{"720p", "1080p", "2K (1440p)", "4K (2160p)"}));
    QCOMPARE(entryTexts(dialog.fpsBox()), (QStringList{"24", "25", "30", "50", "60"}));
    // The figures are the base rates for the 1080×1920 reference picture. They do not depend on
    // the resolution chosen in the box above.
    QCOMPARE(entryTexts(dialog.qualityBox()), (QStringList{"draft (4 Mbps)", "standard (10 Mbps)", "high (16 Mbps)"}));
    QCOMPARE(entryTexts(dialog.codecBox()), (QStringList{"H.264", "HEVC (H.265)"}));
    // Starts at 1080p, 30, standard, H.264.
    QCOMPARE(dialog.state(), RenderPresetDialogState{});
    QCOMPARE(dialog.resolutionBox()->currentText(), QStringLiteral("1080p"));
    // Moves every box away from its default: 720p, 25 fps, high and HEVC. A box that was not
    // connected to the state would leave its default in the saved preset.
    dialog.resolutionBox()->setCurrentIndex(0);
    dialog.fpsBox()->setCurrentIndex(1);
    dialog.qualityBox()->setCurrentIndex(2);
    dialog.codecBox()->setCurrentIndex(1);
    QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
    // The initialiser follows the order of the struct's members: resolution, id, name, fps,
    // quality, codec.
    const ExportPreset expected{OutputResolution::r720, QStringLiteral("custom_1765432100123"), QStringLiteral("Hemat"), 25,
                                RenderQuality::high, VideoCodec::hevc};
    QCOMPARE(dialog.chosenPreset(), std::optional<ExportPreset>(expected));
}

void TestRenderDialogs::presetDialogByKeyboard() {
    Host host;
    auto* dialog = new ExportPresetDialog(QStringLiteral("K"), &host.root, [] { return qint64(5); });
    dialog->open();
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    QCOMPARE(QApplication::focusWidget(), dialog->resolutionBox());
    // On the closed box Down goes to the next entry: from 1080p to 2K.
    QTest::keyClick(dialog->resolutionBox(), Qt::Key_Down);  // 2K
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dialog->fpsBox());
    // Up goes to the entry before: from 30 to 25.
    QTest::keyClick(dialog->fpsBox(), Qt::Key_Up);  // 25
    QCOMPARE(dialog->state().resolution, OutputResolution::r1440);
    QCOMPARE(dialog->state().fps, 25);
    // Enter saves (the save button is the default).
    QSignalSpy finished(dialog, &QDialog::finished);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(dialog->chosenPreset()->id, QStringLiteral("custom_5"));
    QCOMPARE(dialog->chosenPreset()->resolution, OutputResolution::r1440);
    delete dialog;

    // No clock is passed, as no id is looked at: after Escape there must be no preset at all.
    auto* cancelled = new ExportPresetDialog(QStringLiteral("K"), &host.root);
    cancelled->open();
    QVERIFY(QTest::qWaitForWindowActive(cancelled));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!cancelled->chosenPreset());
    delete cancelled;
}

// The id is "custom_" and the clock value passed in. Different values give different ids, which
// can be checked here without waiting for time to pass.
void TestRenderDialogs::presetIdsFollowTheClock() {
    const RenderPresetDialogState s;
    QCOMPARE(s.preset(QStringLiteral("A"), 1000).id, QStringLiteral("custom_1000"));
    QVERIFY(s.preset(QStringLiteral("A"), 1000).id != s.preset(QStringLiteral("A"), 1001).id);
}

// "stored" is the setting before the dialog opens, and a null string means that there is none.
// "shownFps" proves what the dialog read, "afterwards" what the setting holds once it has closed.
void TestRenderDialogs::askRenderOptions_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<int>("shownFps");
    QTest::addColumn<QString>("afterwards");
    // The result of clicking 720p and 25 fps on the defaults. The texts are compared exactly, so
    // the order of the keys and the absence of spaces count.
    const QString chosen = QStringLiteral(R"({"res":"r720","fps":25,"q":"standard","hevc":false})");
    QTest::newRow("nothing stored, confirmed") << QString() << true << 30 << chosen;
    // Only resolution and frame rate are clicked, so the stored "high" and HEVC must survive into
    // the new value.
    QTest::newRow("stored value shown") << QStringLiteral(R"({"res":"r1080","fps":60,"q":"high","hevc":true})") << true
                                        << 60 << QStringLiteral(R"({"res":"r720","fps":25,"q":"high","hevc":true})");
    // A value that cannot be read counts as none: the dialog opens at 30 fps, and the text stored
    // afterwards has the default quality and codec.
    QTest::newRow("broken value, defaults") << QStringLiteral(R"({"fps":30.0})") << true << 30 << chosen;
    QTest::newRow("cancel stores nothing") << QStringLiteral(R"({"res":"r1080","fps":50,"q":"draft","hevc":false})")
                                           << false << 50 << QStringLiteral(R"({"res":"r1080","fps":50,"q":"draft","hevc":false})");
}

void TestRenderDialogs::askRenderOptions() {
    QFETCH(QString, stored);
    QFETCH(bool, confirm);
    QFETCH(int, shownFps);
    QFETCH(QString, afterwards);
    Host host;
    ProviderContainer container;
    QHash<QString, QString> map;
    // isNull() tells "no setting" from an empty text, which would be put into the map as a value.
    if (!stored.isNull()) map.insert(QStringLiteral("render_options"), stored);
    int writes = 0;
    container.overrideWith(shellSettingsProvider,
                           std::make_shared<ShellSettings>(map, [&writes](const QString&, const std::optional<QString>&) {
                               // Stands in for the storage: it only counts the calls and reports
                               // success. The new value read back below therefore comes from what
                               // ShellSettings itself holds.
                               ++writes;
                               return QtFuture::makeReadyFuture();
                           }));
    // The namespace must be written out: inside this slot the bare name finds the slot itself,
    // which hides the free function.
    const auto answer = cutloom::askRenderOptions(&host.root, container, draftWith(ReelAspect::portrait9x16));
    auto* dialog = openDialog<RenderOptionsDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->state().fps, shownFps);
    // The answer stays open as long as the dialog does; it completes only after confirm or cancel.
    QVERIFY(!answer.isFinished());
    if (confirm) {
        QTest::mouseClick(dialog->resolutionChoice()->buttons()[0], Qt::LeftButton);
        QTest::mouseClick(dialog->fpsChoice()->buttons()[1], Qt::LeftButton);
        QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    } else {
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    }
    const std::optional<RenderOptions> result = await(answer);
    QCOMPARE(result.has_value(), confirm);
    // Exactly one write on confirm, and none on cancel, not even of the unchanged value.
    QCOMPARE(writes, confirm ? 1 : 0);
    QCOMPARE(container.read(shellSettingsProvider)->value(QStringLiteral("render_options")), afterwards);
    // The options handed to the caller and the stored text must agree.
    if (confirm) QCOMPARE(renderOptionsText(*result), afterwards);
}

// When the setting cannot be written, the answer fails with the writer's own AppFailure, although
// the dialog was confirmed. The options are confirmed unchanged, so this also shows that
// confirming the defaults still writes.
void TestRenderDialogs::askRenderOptionsFailedWrite() {
    Host host;
    ProviderContainer container;
    container.overrideWith(shellSettingsProvider,
                           std::make_shared<ShellSettings>(QHash<QString, QString>{}, [](const QString&, const std::optional<QString>&) {
                               return QtFuture::makeExceptionalFuture(AppFailure(QStringLiteral("disk full")));
                           }));
    const auto answer = cutloom::askRenderOptions(&host.root, container, draftWith(ReelAspect::portrait9x16));
    auto* dialog = openDialog<RenderOptionsDialog>();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    const auto failure = failureOf<AppFailure>(answer);
    QVERIFY(failure);
    QCOMPARE(failure->message(), QStringLiteral("disk full"));
}

void TestRenderDialogs::askRenderOptionsFollowsThePage_data() {
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("Arabic page") << true;
    QTest::newRow("English page") << false;
}

// The dialog is asked for by the page and must take its direction from there, not from the window
// around it.
void TestRenderDialogs::askRenderOptionsFollowsThePage() {
    QFETCH(bool, rightToLeft);
    // As in the application: the host's window reads left to right, the page inside it in the
    // language's direction.
    Host host(rightToLeft ? QStringLiteral("ar") : QStringLiteral("en"));
    auto* page = new QWidget(&host.root);
    page->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    auto* column = new QVBoxLayout(&host.root);
    column->addWidget(page);
    ProviderContainer container;
    // No writer is given: the dialog is cancelled at the end, so nothing is stored.
    container.overrideWith(shellSettingsProvider, std::make_shared<ShellSettings>(QHash<QString, QString>{}));
    const auto answer = cutloom::askRenderOptions(page, container, draftWith(ReelAspect::portrait9x16));
    auto* dialog = openDialog<RenderOptionsDialog>();
    QVERIFY(dialog);
    // Positions are compared below, so the dialog must be on the screen and laid out first.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->isRightToLeft(), rightToLeft);
    // Mirrored: the confirm button is the outer one on the reading end, the first choice of a row
    // stands at the reading start.
    const auto xOf = [dialog](QWidget* w) { return w->mapTo(dialog, QPoint(w->width() / 2, 0)).x(); };
    // True only when mirrored: confirm stands left of cancel on the Arabic page and right of it on
    // the English one. One comparison thus checks both rows.
    QCOMPARE(xOf(dialog->confirmButton()) < xOf(dialog->cancelButton()), rightToLeft);
    const auto segments = dialog->resolutionChoice()->buttons();
    QCOMPARE(xOf(segments.first()) > xOf(segments.last()), rightToLeft);
    // A frame rate reads "30 fps" in both directions.
    const QString rate = dialog->fpsChoice()->buttons()[2]->text();
    QVERIFY(standsLeftOf(rate, QStringLiteral("30"), QStringLiteral("fps"), dialog->layoutDirection()));
    shoot(dialog, rightToLeft ? QStringLiteral("render_options_dialog_ar") : QStringLiteral("render_options_dialog_en_page"));
    // Closing the dialog lets the answer complete while the container and the page still exist.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QVERIFY(!await(answer).has_value());
}

void TestRenderDialogs::screenshots_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << "en";
    QTest::newRow("id") << "id";
}

void TestRenderDialogs::screenshots() {
    QFETCH(QString, language);
    Host host(language);
    RenderOptions options;
    // 2K is chosen so that the upscale warning is in the picture.
    options.resolution = OutputResolution::r1440;
    RenderOptionsDialog render(draftWith(ReelAspect::portrait9x16), options, &host.root);
    render.show();
    QVERIFY(QTest::qWaitForWindowExposed(&render));
    // Runs without a screenshot folder too, so an ordinary run still checks that the dialog can be
    // drawn.
    QVERIFY(!render.grab().isNull());
    shoot(&render, QStringLiteral("render_options_dialog_") + language);
    ExportPresetDialog preset(QStringLiteral("Hemat"), &host.root);
    preset.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preset));
    shoot(&preset, QStringLiteral("export_preset_dialog_") + language);
}

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc generates for it has to
// be included here, after the definition.
CUTLOOM_TEST_MAIN(TestRenderDialogs)
#include "tst_render_dialogs.moc"
