// The dry run of a look tile: which place each look previews and the window the preview plays, on
// a fixture controller (the document is the one the look would commit; the reel stays unchanged).
#include "app/editor/edits/insert_preview.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Pieces of the given lengths, laid one after another from 0 and named s1, s2, ...
ReelDraft piecesOf(const QList<qint64>& lengths) {
    std::vector<ReelSegment> pieces;
    for (qsizetype i = 0; i < lengths.size(); ++i) pieces.push_back(piece(QStringLiteral("s%1").arg(i + 1), 0, lengths[i]));
    return draftOf(std::move(pieces));
}

VideoClip overlay() {
    VideoClip v;
    v.id = QStringLiteral("v1");
    v.trackId = QStringLiteral("tv");
    v.path = QStringLiteral("/m/over.mp4");
    v.startMs = 2000;
    v.durationMs = 3000;
    return v;
}

}  // namespace

Q_DECLARE_METATYPE(AssetDrop)

class TestInsertPreview : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void window_data() {
        QTest::addColumn<QList<qint64>>("lengths");
        QTest::addColumn<AssetDrop>("payload");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<bool>("overlaySelected");
        QTest::addColumn<QString>("changed");  // the piece or overlay that carries the look
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");

        const AssetDrop fade = AssetDrop::transition(TransitionType::fade);
        // Cuts at 4000 and 9000: 6400 is 2400 from the first and 2600 from the second. The fade of
        // 400 ms pulls s2 back to 3600; the window runs a second either side of it.
        QTest::newRow("transition nearest cut") << QList<qint64>{4000, 5000, 3000} << fade << qint64(6400) << false
                                                << "s2" << qint64(2600) << qint64(5000);
        QTest::newRow("transition equally near: the first") << QList<qint64>{4000, 5000, 3000} << fade << qint64(6500)
                                                            << false << "s2" << qint64(2600) << qint64(5000);
        QTest::newRow("transition past the middle") << QList<qint64>{4000, 5000, 3000} << fade << qint64(6600) << false
                                                    << "s3" << qint64(7600) << qint64(10000);
        // A cut at 500 (overlap 250): the window starts at 0, not before the reel.
        QTest::newRow("transition early cut") << QList<qint64>{500, 3000} << fade << qint64(500) << false << "s2"
                                              << qint64(0) << qint64(1500);
        // A filter at 9000 on the piece at 8000..10000: pulled back so 2500 ms would fit.
        QTest::newRow("filter near a piece's end") << QList<qint64>{8000, 2000} << AssetDrop::filterPreset(FilterPreset::warm)
                                                   << qint64(9000) << false << "s2" << qint64(8000) << qint64(10000);
        QTest::newRow("effect inside a long piece") << QList<qint64>{8000} << AssetDrop::effect(EffectType::blur) << qint64(1000)
                                                    << false << "s1" << qint64(1000) << qint64(3500);
        QTest::newRow("negative time counts as 0") << QList<qint64>{8000} << AssetDrop::effect(EffectType::blur) << qint64(-300)
                                                   << false << "s1" << qint64(0) << qint64(2500);
        // The overlay at 2000..5000 is selected; the time lies after it: clamped into the clip.
        QTest::newRow("effect on a selected overlay") << QList<qint64>{12000} << AssetDrop::effect(EffectType::blur)
                                                      << qint64(8000) << true << "v1" << qint64(2500) << qint64(5000);
    }
    void window() {
        QFETCH(QList<qint64>, lengths);
        QFETCH(AssetDrop, payload);
        QFETCH(qint64, time);
        QFETCH(bool, overlaySelected);
        QFETCH(QString, changed);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        EditorFixture f;
        ReelDocument d;
        d.tracks = {TimelineTrack{.id = QStringLiteral("tv"), .kind = TrackKind::video}};
        d.videos = {overlay()};
        EditorController& c = f.open(piecesOf(lengths), d);
        if (overlaySelected) c.select(SelectionRef::item(SelectionKind::video, QStringLiteral("v1")));
        const EditorSnapshot before = c.current();

        const std::optional<InsertPreview> preview = buildInsertPreview(c, payload, time);
        QVERIFY(preview.has_value());
        QCOMPARE(preview->startMs, start);
        QCOMPARE(preview->endMs, end);
        QVERIFY(preview->payload == payload);
        // The previewed document carries the look on the changed item, and only there.
        const ReelDocument& shown = *preview->document;
        if (changed == QLatin1String("v1")) {
            QCOMPARE(shown.videos.front().effects.size(), std::size_t(1));
            QCOMPARE(shown.videos.front().effects.front().type, EffectType::blur);
            QCOMPARE(shown.videos.front().effects.front().strength, 1.0);
        } else {
            const SourceAdjustments a = shown.adjustmentsFor(changed);
            if (payload.as<TransitionDrop>()) QCOMPARE(a.transition, TransitionType::fade);
            if (payload.as<FilterPresetDrop>()) QCOMPARE(a.filter, FilterPreset::warm);
            if (payload.as<EffectDrop>()) QCOMPARE(a.effects.size(), std::size_t(1));
            for (const ReelSegment& s : c.draft().segments) {
                if (s.id != changed) QCOMPARE(shown.adjustmentsFor(s.id), c.document().adjustmentsFor(s.id));
            }
        }
        // Nothing is committed by a dry run.
        QVERIFY(c.current().isSameAs(before));
        QVERIFY(c.undoList().empty());
        CHECK_FIXTURE_CONSISTENT(f);
    }

    void nothingToChange_data() {
        QTest::addColumn<QList<qint64>>("lengths");
        QTest::addColumn<AssetDrop>("payload");
        QTest::newRow("effect on an empty reel") << QList<qint64>{} << AssetDrop::effect(EffectType::blur);
        QTest::newRow("filter on an empty reel") << QList<qint64>{} << AssetDrop::filterPreset(FilterPreset::cool);
        QTest::newRow("transition with one clip") << QList<qint64>{5000} << AssetDrop::transition(TransitionType::fade);
    }
    void nothingToChange() {
        QFETCH(QList<qint64>, lengths);
        QFETCH(AssetDrop, payload);
        EditorFixture f;
        EditorController& c = f.open(piecesOf(lengths));
        QVERIFY(!buildInsertPreview(c, payload, 1000).has_value());
    }
};

CUTLOOM_TEST_MAIN(TestInsertPreview)
#include "tst_insert_preview.moc"
