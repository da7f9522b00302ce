// The grading tab's scopes: the painter's probes (black spike, additive white, waveform cells, the
// vectorscope's circle) and the refresh over fake services (the debounce, the frame key, the
// transition overlap, a missing file with and without earlier data, the clip's matrix, a missing
// LUT, the grade baked only when it changes, and an older refresh that finishes last).
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/grade/scopes_panel.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QImage>
#include <QPainter>
#include <QPromise>
#include <QTimer>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The painter test draws computed scopes into an image and probes single pixels; the others feed a
// state object from a Rig or check the choice of placement. The Rig's services are lambdas that
// note what was asked and answer at once, or, with hold set, when the test finishes the promise.
// Most tests stop the debounce timer and call refresh themselves, so one call gives one
// computation; the debounce test alone lets the timer fire. Fake frames hold three equal bytes per
// pixel without row padding, so the default 4 by 2 frame has 8 pixels in 24 bytes.
RawFrame frameOf(unsigned char level, int width = 4, int height = 2) {
    RawFrame f;
    f.width = width;
    f.height = height;
    f.bytes = QByteArray(width * height * 3, char(level));
    return f;
}

// The background is filled with black first, so a probe that reads pure black means the painter
// left that pixel alone or drew black on it. Mode 0 is the histogram, 1 the waveform and 2 the
// vectorscope.
QImage painted(const ScopeData& data, int mode, QSize size = {256, 128}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    ScopesPainter{std::make_shared<const ScopeData>(data), mode}.paint(p, QSizeF(size));
    return image;
}

// The service lambdas capture this, so a Rig must stay where it was built. The destructor deletes
// the state before the members go, while the fixture and the fields the lambdas use are still
// alive.
struct Rig {
    EditorFixture fixture;
    TempDir dir;
    QString clip;
    std::optional<MediaAsset> asset;
    QStringList grabbed;     // "path@ms" of each grab asked
    QStringList lutsRead;
    std::vector<std::shared_ptr<QPromise<RawFrame>>> pending;  // grabs held back when `hold` is set
    bool hold = false;
    unsigned char level = 0;
    ScopesPanelState* state = nullptr;

    explicit Rig(std::vector<ReelSegment> segments = {piece("s1", 0, 4000)}, ReelDocument d = {}) {
        // One byte is enough: the frames come from the fake grab, so the clip only has to exist on
        // disk.
        clip = dir.writeFile(QStringLiteral("clip.mp4"), "x");
        EditorController& c = fixture.open(draftOf(std::move(segments)), std::move(d));
        ScopesPanelState::Services s;
        // Answers with the asset as it stands at the time of the call, whatever id is asked, so a
        // test can change its path after construction.
        s.findAsset = [this](const QString&) { return QtFuture::makeReadyFuture(asset); };
        s.grab = [this](const QString& path, qint64 ms) -> QFuture<RawFrame> {
            grabbed << path + QLatin1Char('@') + QString::number(ms);
            // The promise is started but has no result yet, so the refresh stays open until the
            // test adds a frame and finishes it. Promises are kept in the order of the grabs.
            if (hold) {
                auto promise = std::make_shared<QPromise<RawFrame>>();
                promise->start();
                pending.push_back(promise);
                return promise->future();
            }
            return QtFuture::makeReadyFuture(frameOf(level));
        };
        s.readLut = [this](const QString& path) -> std::optional<QString> {
            lutsRead << path;
            return std::nullopt;
        };
        MediaAsset a;
        a.id = QStringLiteral("a1");
        a.localPath = clip;
        asset = a;
        state = new ScopesPanelState(&c, std::move(s));
        // Drops a refresh that may have been scheduled during construction, so the counters
        // reflect only what the test asks for.
        state->timer()->stop();
    }
    ~Rig() { delete state; }
    EditorController& controller() { return fixture.controller(); }
    // Moving the playhead starts the debounce timer. It is stopped before the direct refresh, or a
    // second computation could follow and spoil the counts. Events are processed at the end so
    // that queued work of the refresh is done before the caller looks.
    void refreshAt(qint64 ms) {
        state->setPlayheadMs(ms);
        state->timer()->stop();
        await(state->refresh());
        QCoreApplication::processEvents();
    }
};

MainTrackPlacement placed(const QString& id, qint64 start, qint64 length, qint64 overlap) {
    MainTrackPlacement p;
    p.segment = piece(id, 0, length);
    p.startMs = start;
    p.lengthMs = length;
    p.overlapMs = overlap;
    return p;
}

}  // namespace

class TestScopesPanel : public QObject {
    Q_OBJECT
private slots:
    void painterProbes();
    void placementAtATransition_data();
    void placementAtATransition();
    void fourChangesStartOneComputation();
    void framesWithinATenthShareOneGrab_data();
    void framesWithinATenthShareOneGrab();
    void missingFileWithAndWithoutEarlierData();
    void neutralAdjustmentsGiveNoMatrix();
    void missingLutIsIgnoredAndTheGradeBakesOnlyWhenItChanges();
    void olderRefreshFinishingLastIsDropped();
};

void TestScopesPanel::painterProbes() {
    const ScopeData black = computeScopes(QByteArray(4 * 2 * 3, char(0)), 4);
    // Histogram: the three spikes at the left add up to white over the full height; the rest is black.
    // Wide enough that the spike (a triangle from the left edge's full height to bin 1) covers the
    // first column up to half its height.
    const QImage histogram = painted(black, 0, {1020, 128});
    // At about 4 px per level the slope has lost only about an eighth of its height in the middle
    // of column 0, so the probe at half height still lies inside the spike.
    for (const QPoint at : {QPoint(0, 127), QPoint(0, 64)}) {
        const QColor spike(histogram.pixel(at));
        // One channel alone stays below 160; the three together reach near white.
        QVERIFY2(spike.red() > 200 && spike.green() > 200 && spike.blue() > 200, qPrintable(spike.name()));
    }
    QCOMPARE(histogram.pixel(510, 64), qRgb(0, 0, 0));
    // Waveform: only level 0's cells, at the bottom, in green.
    const QImage waveform = painted(black, 1, {200, 100});
    // Row 99 is the last of 100, where level 0 belongs; row 50 would need mid grey, which the
    // frame lacks.
    const QColor cell(waveform.pixel(100, 99));
    QVERIFY(cell.green() > 200 && cell.red() < 150);
    QCOMPARE(waveform.pixel(100, 50), qRgb(0, 0, 0));
    // Vectorscope: the centre cell white, the inscribed circle faint.
    const QImage vector = painted(black, 2, {192, 96});
    // Black has no colour component, so all its pixels fall on the centre, (96, 48) in a 192 by 96
    // image.
    QVERIFY(QColor(vector.pixel(96, 48)).lightness() > 200);
    int ring = 0;
    // The circle's radius is half the height, 48, so its left edge lies at 96 - 48 = 48. The
    // brightest of five neighbouring pixels is taken, since the thin line may fall a little to
    // either side.
    for (int x = 46; x <= 50; ++x) ring = std::max(ring, QColor(vector.pixel(x, 48)).lightness());
    QVERIFY2(ring > 15 && ring < 120, qPrintable(QString::number(ring)));
    QCOMPARE(vector.pixel(10, 10), qRgb(0, 0, 0));
}

// Piece b starts at 3000 and overlaps a by 500, so a is measured until 3000 + 500 = 3500, and b
// from exactly there. A playhead before every start falls back to the first piece.
void TestScopesPanel::placementAtATransition_data() {
    QTest::addColumn<qint64>("playhead");
    QTest::addColumn<QString>("measured");
    QTest::newRow("before the incoming start") << qint64(2900) << "a";
    QTest::newRow("inside the overlap") << qint64(3200) << "a";
    QTest::newRow("start plus the overlap") << qint64(3500) << "b";
    QTest::newRow("before every start") << qint64(-10) << "a";
}

void TestScopesPanel::placementAtATransition() {
    QFETCH(qint64, playhead);
    QFETCH(QString, measured);
    const std::vector<MainTrackPlacement> placements{placed("a", 0, 3500, 0), placed("b", 3000, 3000, 500)};
    QCOMPARE(scopedPlacement(placements, playhead)->segment.id, measured);
    QVERIFY(!scopedPlacement({}, 0));
}

void TestScopesPanel::fourChangesStartOneComputation() {
    Rig rig;
    // No event loop runs between the four calls, so the timer can't fire in the middle and the
    // count is still 0 below.
    for (int i = 0; i < 4; ++i) rig.state->setPlayheadMs(100 * (i + 1));
    QVERIFY(rig.state->timer()->isActive());
    QCOMPARE(rig.state->timer()->interval(), 350);
    QCOMPARE(rig.state->computations(), 0);
    QTRY_COMPARE(rig.state->computations(), 1);
    QTRY_VERIFY(rig.state->data() != nullptr);
    QVERIFY(!rig.state->timer()->isActive());
    QCOMPARE(rig.grabbed.size(), 1);
}

// Frames are shared by the tenth of a second they fall in, not by distance: 1200 and 1299 both lie
// in tenth 12, while 1299 and 1300 are 1 ms apart but lie in tenths 12 and 13.
void TestScopesPanel::framesWithinATenthShareOneGrab_data() {
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("second");
    QTest::addColumn<int>("grabs");
    QTest::newRow("1200 and 1299") << qint64(1200) << qint64(1299) << 1;
    QTest::newRow("1299 and 1300") << qint64(1299) << qint64(1300) << 2;
}

void TestScopesPanel::framesWithinATenthShareOneGrab() {
    QFETCH(qint64, first);
    QFETCH(qint64, second);
    QFETCH(int, grabs);
    Rig rig;
    rig.refreshAt(first);
    rig.refreshAt(second);
    QCOMPARE(rig.grabbed.size(), grabs);
    // Sharing a grab saves the grab alone; the scopes are computed again on each refresh.
    QCOMPARE(rig.state->computations(), 2);
}

void TestScopesPanel::missingFileWithAndWithoutEarlierData() {
    {
        Rig rig;
        rig.asset->localPath = rig.dir.filePath(QStringLiteral("moved.mp4"));
        rig.refreshAt(1000);
        QVERIFY(!rig.state->data());
        QCOMPARE(rig.state->status(), std::optional<QString>(defaultLocalizations()->scopesNoFrame()));
        QVERIFY(rig.grabbed.isEmpty());
    }
    Rig rig;
    rig.refreshAt(1000);
    const auto before = rig.state->data();
    QVERIFY(before);
    QFile::remove(rig.clip);
    // The playhead moves to another tenth, so the frame grabbed at 1000 can't be used again and
    // the removed file is noticed.
    rig.refreshAt(2000);
    // The earlier scopes stay; the status says why nothing new came.
    QCOMPARE(rig.state->data(), before);
    QVERIFY(rig.state->status().has_value());
}

void TestScopesPanel::neutralAdjustmentsGiveNoMatrix() {
    Rig rig;
    rig.refreshAt(500);
    QVERIFY(!rig.state->lastMatrix());
    SourceAdjustments warm;
    warm.temperature = 0.4;
    rig.controller().commitFromDocument(rig.controller().document().copyWith({.sourceAdjustments = AdjustmentsMap{{QStringLiteral("s1"), warm}}}));
    rig.refreshAt(600);
    QVERIFY(rig.state->lastMatrix());
    // The expected matrix is built from the adjustments of the main track's placement, so the edit
    // has to reach the track and not just the document.
    QCOMPARE(*rig.state->lastMatrix(), adjustmentColorMatrix(rig.controller().mainTrack().placements[0].adjustments));
}

void TestScopesPanel::missingLutIsIgnoredAndTheGradeBakesOnlyWhenItChanges() {
    ReelDocument d;
    d.lutPath = QStringLiteral("/nowhere/look.cube");
    Rig rig({piece("s1", 0, 4000)}, d);
    rig.refreshAt(500);
    rig.refreshAt(1500);
    // The LUT's file doesn't exist, so readLut isn't even asked, and the scopes are computed
    // without it.
    QVERIFY(rig.lutsRead.isEmpty());
    QVERIFY(rig.state->data());
    // Two refreshes with an unchanged grade share one bake. The new gain below brings the second,
    // while the computations go on to 3.
    QCOMPARE(rig.state->bakes(), 1);
    ColorGrade lifted;
    lifted.gain = GradeWheel{0.3, 0.3, 0.3};
    rig.controller().commitFromDocument(rig.controller().document().copyWith({.grade = lifted}));
    rig.refreshAt(2500);
    QCOMPARE(rig.state->bakes(), 2);
    QCOMPARE(rig.state->computations(), 3);
}

void TestScopesPanel::olderRefreshFinishingLastIsDropped() {
    Rig rig;
    rig.hold = true;
    rig.state->setPlayheadMs(500);
    rig.state->timer()->stop();
    const QFuture<void> older = rig.state->refresh();
    rig.state->setPlayheadMs(2500);
    rig.state->timer()->stop();
    const QFuture<void> newer = rig.state->refresh();
    // The playheads lie in different tenths, so each refresh asks for its own grab: pending[0]
    // belongs to the older, pending[1] to the newer.
    QCOMPARE(rig.pending.size(), std::size_t(2));
    // The newer grab (white) lands first, the older one (black) after it.
    rig.pending[1]->addResult(frameOf(255));
    rig.pending[1]->finish();
    await(newer);
    QCoreApplication::processEvents();
    QTRY_VERIFY(rig.state->data() != nullptr);
    // All 8 pixels of the white frame count at level 255. Had the late black frame replaced them,
    // this would be 0 and red[0] would be 8.
    QCOMPARE(rig.state->data()->red[255], 8);
    rig.pending[0]->addResult(frameOf(0));
    rig.pending[0]->finish();
    // A dropped refresh must still finish its future, or this wait would not end properly.
    await(older);
    QCoreApplication::processEvents();
    QCOMPARE(rig.state->data()->red[255], 8);
    QCOMPARE(rig.state->data()->red[0], 0);
}

CUTLOOM_TEST_MAIN(TestScopesPanel)
#include "tst_scopes_panel.moc"
