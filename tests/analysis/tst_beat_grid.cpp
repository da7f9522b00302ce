// Beat detection and music fitting: the tempo and beats of too-short, silent and generated click
// tracks at several tempi (beats dated where the clicks sound), every-n-th beats, and the fitting plan on
// hand-made grids (within a beat, 12 and 13 beats, more than 8 repeats, a skip forward, the excess
// trimmed), with the length of a plan.

#include "app/analysis/beat_grid.h"
#include "tests/support/test_environment.h"

#include <QtTest/QtTest>
#include <cmath>

using namespace cutloom;

Q_DECLARE_METATYPE(std::vector<RemixRange>)
Q_DECLARE_METATYPE(std::optional<std::vector<RemixRange>>)

namespace {

// Clicks (10 ms of decaying noise) every 60000 / bpm ms from `firstMs` on, over `seconds`.
std::vector<float> clickTrack(double bpm, double seconds, double firstMs, std::vector<double>* clickTimes = nullptr) {
    std::vector<float> out(static_cast<std::size_t>(seconds * kBeatSampleRate), 0.0f);
    std::uint32_t state = 17;
    for (double t = firstMs; t < seconds * 1000; t += 60000.0 / bpm) {
        if (clickTimes != nullptr) clickTimes->push_back(t);
        const auto start = std::size_t(std::llround(t * kBeatSampleRate / 1000.0));
        for (std::size_t i = 0; i < 110 && start + i < out.size(); ++i) {
            state = state * 1664525u + 1013904223u;
            const double noise = double(state >> 8) / double(1u << 24) * 2 - 1;
            out[start + i] = float(noise * 0.8 * std::exp(-double(i) / 30.0));
        }
    }
    return out;
}

// A grid of `beats` beats every 500 ms (120 BPM), all sounding alike, lasting beats x 500 ms.
BeatGrid evenGrid(int beats) {
    BeatGrid grid;
    grid.tempo = 120;
    grid.durationMs = qint64(beats) * 500;
    std::array<double, 16> same{};
    same[0] = std::sqrt(0.5);
    same[1] = -std::sqrt(0.5);
    for (int i = 0; i < beats; ++i) {
        grid.beatTimesMs.push_back(qint64(i) * 500);
        grid.timbre.push_back(same);
    }
    return grid;
}

QString describe(const std::optional<std::vector<RemixRange>>& plan) {
    if (!plan) return QStringLiteral("none");
    QStringList parts;
    for (const RemixRange& r : *plan) parts << QStringLiteral("(%1, %2)").arg(r.startMs).arg(r.endMs);
    return parts.join(' ');
}

}  // namespace

class TestBeatGrid : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tooShortAndSilentAudio_data();
    void tooShortAndSilentAudio();
    void clickTrackTempoAndBeats_data();
    void clickTrackTempoAndBeats();
    void everyFourthBeat();
    void sectionLengths();
    void fitting_data();
    void fitting();
    void tempoAndPlanTogether();
};

void TestBeatGrid::tooShortAndSilentAudio_data() {
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("beats");
    QTest::addColumn<qint64>("firstBeat");
    QTest::newRow("under one frame") << 1023 << 0 << qint64(-1);
    QTest::newRow("exactly one frame") << 1024 << 0 << qint64(-1);
    // 3 s of silence (63 frames): beats from the first frame's centre on at the period of 67 BPM.
    QTest::newRow("silence") << 3 * kBeatSampleRate << 4 << qint64(46);
}

void TestBeatGrid::tooShortAndSilentAudio() {
    QFETCH(int, samples);
    QFETCH(int, beats);
    QFETCH(qint64, firstBeat);
    const BeatGrid grid = detectBeats(std::vector<float>(static_cast<std::size_t>(samples), 0.0f));
    // The coarse search keeps 70 BPM (the first candidate); the fine one reports 70 - 3.
    QVERIFY2(std::abs(grid.tempo - 67) < 1e-9, qPrintable(QString::number(grid.tempo, 'f', 12)));
    QCOMPARE(int(grid.beatTimesMs.size()), beats);
    QCOMPARE(grid.timbre.size(), grid.beatTimesMs.size());
    QCOMPARE(grid.durationMs, qint64(std::llround(samples * 1000.0 / kBeatSampleRate)));
    if (beats > 0) {
        QCOMPARE(grid.beatTimesMs.front(), firstBeat);
        QVERIFY(std::abs(double(grid.beatTimesMs[1] - grid.beatTimesMs[0]) - 60000.0 / 67) <= 1);
    }
}

void TestBeatGrid::clickTrackTempoAndBeats_data() {
    QTest::addColumn<double>("bpm");
    QTest::addColumn<double>("seconds");
    QTest::newRow("128 BPM") << 128.0 << 20.0;
    QTest::newRow("100 BPM") << 100.0 << 20.0;
    // Tempi whose beat period falls between whole frames far from either (124 BPM: 10.42 frames):
    // the coarse search lands on a whole-frame lag (129.2 BPM for 124) more than 3 BPM away.
    QTest::newRow("124 BPM") << 124.0 << 20.0;
    QTest::newRow("124 BPM, four minutes") << 124.0 << 240.0;
    QTest::newRow("136.5 BPM") << 136.5 << 20.0;
    QTest::newRow("151.5 BPM") << 151.5 << 20.0;
    QTest::newRow("166 BPM") << 166.0 << 20.0;
}

void TestBeatGrid::clickTrackTempoAndBeats() {
    QFETCH(double, bpm);
    QFETCH(double, seconds);
    std::vector<double> clicks;
    const BeatGrid grid = detectBeats(clickTrack(bpm, seconds, 250, &clicks));
    QVERIFY2(std::abs(grid.tempo - bpm) <= 0.1, qPrintable(QString::number(grid.tempo)));
    // One beat per click, but perhaps the first or the last.
    QVERIFY2(std::abs(double(grid.beatTimesMs.size()) - double(clicks.size())) <= 1,
             qPrintable(QStringLiteral("%1 beats, %2 clicks").arg(grid.beatTimesMs.size()).arg(clicks.size())));
    // Every beat lies within 25 ms of a click (a beat dated at its frame's start falls ~65 ms early).
    for (qint64 beat : grid.beatTimesMs) {
        double nearest = 1e9;
        for (double click : clicks) nearest = std::min(nearest, std::abs(click - double(beat)));
        QVERIFY2(nearest <= 25, qPrintable(QStringLiteral("beat %1 is %2 ms from a click").arg(beat).arg(nearest)));
    }
    for (const auto& v : grid.timbre) {
        double length = 0, sum = 0;
        for (double x : v) {
            length += x * x;
            sum += x;
        }
        QVERIFY(std::abs(std::sqrt(length) - 1) < 1e-9);
        QVERIFY(std::abs(sum) < 1e-9);
    }
}

void TestBeatGrid::everyFourthBeat() {
    const std::vector<float> clicks = clickTrack(128, 10, 250);
    const std::vector<qint64> all = beatsEveryStep(clicks, 1);
    const std::vector<qint64> fourth = beatsEveryStep(clicks, 4);
    QCOMPARE(all, detectBeats(clicks).beatTimesMs);
    QCOMPARE(fourth.size(), (all.size() + 3) / 4);
    for (std::size_t i = 0; i < fourth.size(); ++i) QCOMPARE(fourth[i], all[4 * i]);
}

void TestBeatGrid::sectionLengths() {
    QCOMPARE(totalWithOverlaps({}), qint64(0));
    QCOMPARE(totalWithOverlaps({{0, 1000}}), qint64(1000));
    QCOMPARE(totalWithOverlaps({{0, 1000}, {2000, 2500}, {500, 700}}), qint64(1700 - 240));
}

void TestBeatGrid::fitting_data() {
    QTest::addColumn<int>("beats");
    QTest::addColumn<qint64>("target");
    QTest::addColumn<std::optional<std::vector<RemixRange>>>("plan");
    using Plan = std::optional<std::vector<RemixRange>>;
    // 20 beats = 10 s; a beat is 500 ms.
    QTest::newRow("longer within a beat: cut") << 20 << qint64(9600) << Plan(std::vector<RemixRange>{{0, 9600}});
    QTest::newRow("shorter within a beat: none") << 20 << qint64(10400) << Plan();
    QTest::newRow("12 beats search nothing, shorter: none") << 12 << qint64(9000) << Plan();
    QTest::newRow("12 beats, longer: cut") << 12 << qint64(4000) << Plan(std::vector<RemixRange>{{0, 4000}});
    // 13 beats (6.5 s) to 9 s: beats 8 -> 4 twice, 1260 ms too long, trimmed off the end.
    QTest::newRow("13 beats repeat backwards")
        << 13 << qint64(9000) << Plan(std::vector<RemixRange>{{0, 4000}, {2000, 4000}, {2000, 5240}});
    // 13 beats to 4 s: skip from beat 4 to beat 8, trimmed.
    QTest::newRow("13 beats skip forwards") << 13 << qint64(4000) << Plan(std::vector<RemixRange>{{0, 2000}, {4000, 6120}});
    // Ten repeats of the only passage would be needed: never chosen, and the music is shorter.
    QTest::newRow("over 8 repeats") << 13 << qint64(6500 + 9 * 1880) << Plan();
}

void TestBeatGrid::fitting() {
    QFETCH(int, beats);
    QFETCH(qint64, target);
    QFETCH(std::optional<std::vector<RemixRange>>, plan);
    const std::optional<std::vector<RemixRange>> got = fitMusicSections(evenGrid(beats), target);
    QVERIFY2(got == plan, qPrintable(describe(got) + " / " + describe(plan)));
    if (got && got->size() > 1) QCOMPARE(totalWithOverlaps(*got), target);
}

void TestBeatGrid::tempoAndPlanTogether() {
    const std::vector<float> clicks = clickTrack(120, 16, 200);
    const auto [tempo, plan] = tempoAndFitSections(clicks, 24000);
    QVERIFY2(std::abs(tempo - 120) <= 0.1, qPrintable(QString::number(tempo)));
    QVERIFY(plan.has_value());
    QVERIFY(plan->size() >= 2);
    QCOMPARE(totalWithOverlaps(*plan), qint64(24000));
    // Every join lands on a beat of the grid.
    const BeatGrid grid = detectBeats(clicks);
    for (std::size_t i = 0; i + 1 < plan->size(); ++i) {
        QVERIFY(std::find(grid.beatTimesMs.begin(), grid.beatTimesMs.end(), (*plan)[i].endMs) != grid.beatTimesMs.end());
    }
}

CUTLOOM_TEST_MAIN(TestBeatGrid)
#include "tst_beat_grid.moc"
