// The multicam panel over a fixture controller with stand-in sources and decoder: add angles
// (candidates with a picture only, the group written in tick order, replacing the old one, the
// synced status), a failing decode (the angle named in the notice, the group kept, busy cleared,
// the retry that works and decodes nothing twice), the auto-switch from the angles' levels, and the
// view (add angles waits for the sources; chips, their switch at the playhead, ungroup and undo,
// the auto-switch disabled while busy), in English and Arabic.

#include "app/core/app_failure.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/multicam/multicam_panel.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "tests/analysis/multicam_signals.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

MediaAsset camera(const QString& id, const QString& title, bool picture = true) {
    MediaAsset a;
    a.id = id;
    a.projectId = QStringLiteral("p1");
    a.title = title;
    a.localPath = QStringLiteral("/m/") + id;
    a.durationMs = 20000;
    if (picture) a.width = 1920;
    return a;
}

// A project of cameras a1 (A), a2 (B), a4 (D), a soundless camera a5 (E) and an audio-only a3.
QList<MediaAsset> project() {
    return {camera("a1", "A"), camera("a2", "B"), camera("a3", "Mic", false), camera("a4", "D"), camera("a5", "E")};
}

struct Panel {
    EditorFixture fixture;
    ViewHost host;
    qint64 playhead = 2000;
    QList<MediaAsset> assets = project();
    std::shared_ptr<QPromise<QList<MediaAsset>>> assetsPromise;
    QStringList decoded;
    QStringList notices;
    bool decoderBroken = false;
    std::optional<QStringList> picked;
    // When set, the picker's answer instead of `picked` (a window of its own in front, say).
    std::function<QFuture<std::optional<QStringList>>()> pick;
    std::vector<MediaAsset> offered;
    std::shared_ptr<QPromise<std::vector<float>>> pendingDecode;
    QMap<QString, std::vector<float>> sound;
    MulticamPanel* panel = nullptr;

    explicit Panel(ReelDocument doc = ReelDocument(), const QString& locale = QStringLiteral("en"), bool holdAssets = false)
        : host(locale, 420) {
        const std::vector<float> take = burstTake(12);
        sound["/m/a1"] = take;
        sound["/m/a2"] = heardElsewhere(take, 12000);   // +1.50 s
        sound["/m/a4"] = heardElsewhere(take, -2400);   // -0.30 s
        EditorController& c = fixture.open(draftOf({piece("p1", 0, 5000, SegmentType::clip, "a1")}), std::move(doc));
        MulticamPanelState::Services s;
        if (holdAssets) assetsPromise = std::make_shared<QPromise<QList<MediaAsset>>>();
        s.sound.assetsOf = [this](const QString&) {
            if (assetsPromise) {
                assetsPromise->start();
                return assetsPromise->future();
            }
            return QtFuture::makeReadyFuture(assets);
        };
        s.sound.decodePcm = [this](const QString& path, int rate) -> QFuture<std::vector<float>> {
            decoded << path;
            if (rate != 8000) qFatal("multicam decodes at 8000 Hz");
            if (pendingDecode) return pendingDecode->future();
            if (decoderBroken) {
                return QtFuture::makeExceptionalFuture<std::vector<float>>(
                    std::make_exception_ptr(BinaryNotFoundFailure(QStringLiteral("FFmpeg was not found"))));
            }
            if (!sound.contains(path)) {
                return QtFuture::makeExceptionalFuture<std::vector<float>>(std::make_exception_ptr(
                    ProcessFailure(QStringLiteral("FFmpeg failed"), 1, QStringLiteral("Output file #0 does not contain any stream"))));
            }
            return QtFuture::makeReadyFuture(sound.value(path));
        };
        s.runWithErrorNotice = [this](std::function<QFuture<void>()> work) {
            return work().then([] { return true; }).onFailed([this](const std::exception& e) {
                notices << describeError(e);
                return false;
            });
        };
        s.pickAngles = [this](const std::vector<MediaAsset>& candidates) {
            offered = candidates;
            return pick ? pick() : QtFuture::makeReadyFuture(picked);
        };
        // A control before the panel, as the page has (the rail): the first in the window's chain.
        host.add(new QPushButton(QStringLiteral("before")));
        panel = host.add(new MulticamPanel(c, "p1", [this] { return playhead; }, std::move(s)));
        if (!host.show()) qWarning("the panel's window was not shown");
        QCoreApplication::processEvents();
    }
    EditorController& controller() { return fixture.controller(); }
    MulticamPanelState& state() { return *panel->state(); }
    bool settle() {
        return waitUntil([this] { return !state().busy(); }) && waitUntil([this] {
            QCoreApplication::processEvents();
            return true;
        });
    }
};

MulticamSync oldGroup() {
    return MulticamSync{QStringLiteral("a1"), {{QStringLiteral("a5"), 700}}};
}

QStringList ids(const std::vector<MediaAsset>& assets) {
    QStringList out;
    for (const MediaAsset& a : assets) out << a.id;
    return out;
}

}  // namespace

class TestMulticamPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void addAnglesSyncsInTickOrder();
    void failingDecodeKeepsTheGroup_data();
    void failingDecodeKeepsTheGroup();
    void cancelledPickerChangesNothing();
    void autoSwitchFollowsTheLoudestAngle();
    void focusStaysInThePanel();
    void addAnglesWaitsForTheSources();
    void chipsSwitchAtThePlayhead_data();
    void chipsSwitchAtThePlayhead();
};

void TestMulticamPanel::addAnglesSyncsInTickOrder() {
    ReelDocument doc;
    doc.multicamSync = oldGroup();
    Panel p(doc);
    p.picked = QStringList{"a4", "a2"};
    QFuture<void> run = p.state().addAngles();
    QVERIFY(p.state().busy());
    QVERIFY(waitForFuture(run));
    QVERIFY(p.settle());
    QCOMPARE(ids(p.offered), (QStringList{"a2", "a4", "a5"}));
    const MulticamSync expected{"a1", {{"a4", -300}, {"a2", 1500}}};
    QCOMPARE(p.controller().document().multicamSync, std::optional<MulticamSync>(expected));
    QCOMPARE(*p.state().status(), defaultLocalizations()->synced(QStringLiteral("D -0.30 s, B +1.50 s")));
    QVERIFY(p.notices.isEmpty());
    // One undo step brings the old group back.
    p.controller().undo();
    QCOMPARE(p.controller().document().multicamSync, std::optional<MulticamSync>(oldGroup()));
}

void TestMulticamPanel::failingDecodeKeepsTheGroup_data() {
    QTest::addColumn<bool>("decoderBroken");
    QTest::addColumn<QString>("reason");
    QTest::newRow("soundless angle") << false << QStringLiteral("does not contain any stream");
    QTest::newRow("FFmpeg missing") << true << QStringLiteral("FFmpeg was not found");
}

void TestMulticamPanel::failingDecodeKeepsTheGroup() {
    QFETCH(bool, decoderBroken);
    QFETCH(QString, reason);
    ReelDocument doc;
    doc.multicamSync = oldGroup();
    Panel p(doc);
    p.decoderBroken = decoderBroken;
    p.picked = QStringList{"a2", "a5"};
    QVERIFY(waitForFuture(p.state().addAngles()));
    QVERIFY(p.settle());
    QCOMPARE(p.notices.size(), 1);
    const QString failedTitle = decoderBroken ? QStringLiteral("A") : QStringLiteral("E");
    QVERIFY2(p.notices[0].contains(failedTitle) && p.notices[0].contains(reason), qPrintable(p.notices[0]));
    QCOMPARE(p.controller().document().multicamSync, std::optional<MulticamSync>(oldGroup()));
    QVERIFY(p.controller().undoList().empty());
    QVERIFY(!p.state().busy());
    QCOMPARE(p.panel->progressBar(), nullptr);

    // Fixed, the retry works; what was decoded before is not decoded again.
    p.decoderBroken = false;
    p.picked = QStringList{"a2"};
    const int decodedBefore = int(p.decoded.size());
    QVERIFY(waitForFuture(p.state().addAngles()));
    QVERIFY(p.settle());
    QCOMPARE(p.controller().document().multicamSync, std::optional<MulticamSync>(MulticamSync{"a1", {{"a2", 1500}}}));
    QCOMPARE(p.decoded.mid(decodedBefore), decoderBroken ? (QStringList{"/m/a1", "/m/a2"}) : QStringList{});
}

void TestMulticamPanel::cancelledPickerChangesNothing() {
    Panel p;
    p.picked = std::nullopt;
    QVERIFY(waitForFuture(p.state().addAngles()));
    QVERIFY(!p.state().busy());
    QVERIFY(p.controller().undoList().empty());
    QVERIFY(p.decoded.isEmpty());
    p.picked = QStringList{};
    QVERIFY(waitForFuture(p.state().addAngles()));
    QVERIFY(p.controller().undoList().empty());
}

void TestMulticamPanel::autoSwitchFollowsTheLoudestAngle() {
    ReelDocument doc;
    doc.multicamSync = MulticamSync{"a1", {{"a2", 0}}};
    Panel p(doc);
    // A loud except in windows 10-13 (5-7 s), where B is loud.
    std::vector<float> a(80000, 0.5f), b(80000, 0.05f);
    std::fill(a.begin() + 40000, a.begin() + 56000, 0.05f);
    std::fill(b.begin() + 40000, b.begin() + 56000, 0.5f);
    p.sound["/m/a1"] = a;
    p.sound["/m/a2"] = b;
    p.controller().commitReel(draftOf({piece("p1", 0, 10000, SegmentType::clip, "a1")}));
    QVERIFY(waitForFuture(p.state().runAutoSwitch()));
    QVERIFY(p.settle());
    QVERIFY2(p.notices.isEmpty(), qPrintable(p.notices.join('\n')));
    QCOMPARE(*p.state().status(), defaultLocalizations()->angleCutsMade(2));
    QStringList shown;
    for (const MainTrackPlacement& pl : p.controller().mainTrack().placements) {
        shown << QStringLiteral("%1@%2").arg(pl.segment.assetId).arg(pl.startMs);
    }
    QCOMPARE(shown, (QStringList{"a1@0", "a2@5000", "a1@7000"}));
    // A second run decodes nothing again.
    const qsizetype decoded = p.decoded.size();
    QVERIFY(waitForFuture(p.state().runAutoSwitch()));
    QCOMPARE(p.decoded.size(), decoded);
}

void TestMulticamPanel::addAnglesWaitsForTheSources() {
    Panel p(ReelDocument(), QStringLiteral("en"), true);
    QVERIFY(p.panel->addAnglesButton() != nullptr);
    QVERIFY(!p.panel->addAnglesButton()->isEnabled());
    p.assetsPromise->addResult(project());
    p.assetsPromise->finish();
    QVERIFY(waitUntil([&] { return p.panel->addAnglesButton() && p.panel->addAnglesButton()->isEnabled(); }));
    QCOMPARE(p.panel->addAnglesButton()->text(), QStringLiteral("Add another camera…"));
    QVERIFY(p.panel->chips().isEmpty());
}

void TestMulticamPanel::chipsSwitchAtThePlayhead_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << QStringLiteral("en");
    QTest::newRow("ar") << QStringLiteral("ar");
}

void TestMulticamPanel::chipsSwitchAtThePlayhead() {
    QFETCH(QString, locale);
    ReelDocument doc;
    doc.multicamSync = MulticamSync{"a1", {{"a2", 1500}}};
    Panel p(doc, locale);
    QVERIFY(waitUntil([&] { return p.panel->chips().size() == 2; }));
    QCOMPARE(p.panel->chips()[0]->text(), QStringLiteral("1 A"));
    QCOMPARE(p.panel->chips()[1]->text(), QStringLiteral("2 B"));
    QVERIFY(p.panel->chips()[0]->isChecked());
    QVERIFY(!p.panel->chips()[1]->isChecked());
    // The shown angle's chip is marked: its face differs from the other's.
    const auto face = [](QPushButton* chip) { return chip->grab().toImage().pixelColor(chip->width() / 2, 4); };
    QVERIFY2(face(p.panel->chips()[0]) != face(p.panel->chips()[1]), qPrintable(face(p.panel->chips()[0]).name()));
    QCOMPARE(layoutFaults(p.panel), QStringList());
    if (locale == QLatin1String("ar")) {
        QVERIFY(p.panel->chips()[1]->mapTo(p.panel, QPoint(0, 0)).x() < p.panel->chips()[0]->mapTo(p.panel, QPoint(0, 0)).x());
    }

    // Chip 2 shows B from the playhead on, at the same moment of its recording.
    QTest::mouseClick(p.panel->chips()[1], Qt::LeftButton);
    QStringList shown;
    for (const MainTrackPlacement& pl : p.controller().mainTrack().placements) {
        shown << QStringLiteral("%1:%2@%3").arg(pl.segment.assetId).arg(pl.segment.startMs).arg(pl.startMs);
    }
    QCOMPARE(shown, (QStringList{"a1:0@0", "a2:3500@2000"}));

    // While an auto-switch decodes, it is disabled; the chips and ungroup still work.
    p.pendingDecode = std::make_shared<QPromise<std::vector<float>>>();
    QFuture<void> running = p.state().runAutoSwitch();
    QVERIFY(waitUntil([&] { return p.panel->progressBar() != nullptr && p.panel->autoSwitchButton() != nullptr; }));
    QVERIFY(!p.panel->autoSwitchButton()->isEnabled());
    QVERIFY(p.panel->ungroupButton()->isEnabled());
    QVERIFY(p.panel->chips()[0]->isEnabled());
    p.pendingDecode->start();
    p.pendingDecode->addResult(std::vector<float>(8000, 0.1f));
    p.pendingDecode->finish();
    p.pendingDecode.reset();
    QVERIFY(waitForFuture(running));
    QVERIFY(p.settle());
    QVERIFY(waitUntil([&] { return p.panel->autoSwitchButton() && p.panel->autoSwitchButton()->isEnabled(); }));

    // Ungroup removes the group; one undo brings it back.
    QVERIFY(waitUntil([&] { return p.panel->ungroupButton() != nullptr; }));
    QTest::mouseClick(p.panel->ungroupButton(), Qt::LeftButton);
    QCOMPARE(p.controller().document().multicamSync, std::nullopt);
    QVERIFY(waitUntil([&] { return p.panel->addAnglesButton() != nullptr; }));
    p.controller().undo();
    QVERIFY(p.controller().document().multicamSync.has_value());
    QVERIFY(waitUntil([&] { return p.panel->chips().size() == 2; }));
}

// Add angles pressed from the keyboard, its picker (another window) in front while the panel
// rebuilds: once the panel's window is active again the focus is in the panel (on the first chip),
// so the editor's keys 1-9 work at once.
void TestMulticamPanel::focusStaysInThePanel() {
    Panel p;
    QWidget picker;
    picker.resize(200, 100);
    QVERIFY(waitUntil([&] { return p.panel->addAnglesButton() && p.panel->addAnglesButton()->isEnabled(); }));
    QApplication::setActiveWindow(p.panel->window());
    p.panel->addAnglesButton()->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p.panel->addAnglesButton()));
    auto chosen = std::make_shared<QPromise<std::optional<QStringList>>>();
    p.pick = [&] {
        picker.show();
        QApplication::setActiveWindow(&picker);
        chosen->start();
        return chosen->future();
    };
    QTest::keyClick(p.panel->addAnglesButton(), Qt::Key_Space);
    QVERIFY(waitUntil([&] { return QApplication::activeWindow() == &picker; }));
    chosen->addResult(std::optional<QStringList>(QStringList{QStringLiteral("a2")}));
    chosen->finish();
    QVERIFY(waitUntil([&] { return p.panel->chips().size() == 2; }));
    QVERIFY(p.settle());
    picker.hide();
    QApplication::setActiveWindow(p.panel->window());
    // The chip of this moment's build: a rebuild still due replaces the chips and gives the focus on.
    const bool onTheFirstChip = waitUntil([&] {
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr && !p.panel->chips().isEmpty() && focus == p.panel->chips()[0];
    });
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(onTheFirstChip, focus ? qPrintable(focus->objectName()) : "no focus");
    QVERIFY(p.panel->isAncestorOf(focus));
}

CUTLOOM_TEST_MAIN(TestMulticamPanel)
#include "tst_multicam_panel.moc"
