// The reel list beside the upload calendar: its empty state, one row per reel with the rendered or
// draft line, and the drag payload, which reads back as the very row (and nothing else reads as
// one).

#include "app/l10n/localizations.h"
#include "app/publish/schedule_reel_list.h"
#include "app/ui/shared_controls.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QDateTime>
#include <QLabel>
#include <QMimeData>
#include <memory>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// Builds a row whose two instants carry odd milliseconds (…123 and …456), so the equality check in
// dragPayloadIsTheRow would catch a payload that rounded times to whole seconds. Optional fields
// stay unset unless a test fills them.
ReelRow reel(const QString& id, const QString& title, const QString& status) {
    ReelRow row{.id = id, .projectId = "p", .title = title, .aspectRatio = "portrait9x16", .reframe = "center",
                .createdAt = QDateTime::fromMSecsSinceEpoch(1700000000123), .updatedAt = QDateTime::fromMSecsSinceEpoch(1700000500456)};
    row.status = status;
    row.kind = QStringLiteral("reel");
    return row;
}
}  // namespace

// Tests the list and its tiles as widgets, with no database behind them: rows go in through the
// constructor or setReels(), and the tests read back what the tiles show and what they hand to a
// drag.
class ScheduleReelListTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyShowsHeadingAndEmptyState() {
        const auto en = lookupAppLocalizations(QStringLiteral("en"));
        ViewHost host("en", 320);
        auto* list = host.add(new ScheduleReelList);
        list->setMinimumHeight(360);
        QVERIFY(host.show());
        QCOMPARE(list->heading()->text(), en->reelsLabel());
        QCOMPARE(list->heading()->contentsMargins(), QMargins(12, 12, 12, 12));
        QVERIFY(list->emptyState()->isVisible());
        QCOMPARE(list->emptyState()->title(), en->noReelsYet());
        QVERIFY(list->rows().isEmpty());
        // Reels arrive: rows in place of the empty state; and gone again.
        list->setReels({reel("r1", "One", "draft")});
        QCOMPARE(list->rows().size(), 1);
        QVERIFY(!list->emptyState()->isVisible());
        QVERIFY(list->rows().first()->isVisible());
        // An empty list must bring the empty state back and drop the old row, so the switch is
        // tested in both directions on the same widget.
        list->setReels({});
        QVERIFY(list->rows().isEmpty());
        QVERIFY(list->emptyState()->isVisible());
    }

    void rowsInOrderWithTheirState() {
        const auto en = lookupAppLocalizations(QStringLiteral("en"));
        ViewHost host("en", 320);
        const QList<ReelRow> reels{reel("r1", "Hook of the week", "rendered"), reel("r2", "Second take", "draft"),
                                   reel("r3", "Third", "rendering")};
        auto* list = host.add(new ScheduleReelList(reels));
        list->setMinimumHeight(360);
        QVERIFY(host.show());
        QCOMPARE(list->rows().size(), 3);
        // The third reel is "rendering", yet its line is expected to read as a draft: of the three
        // statuses here, "rendered" alone gets the rendered line.
        const QStringList subtitles{en->renderedState(), en->draft(), en->draft()};
        for (int i = 0; i < 3; ++i) {
            ScheduleReelTile* tile = list->rows()[i];
            QCOMPARE(tile->reel(), reels[i]);
            QCOMPARE(tile->titleLabel()->text(), reels[i].title);
            QCOMPARE(tile->subtitleLabel()->text(), subtitles[i]);
            // Both positions are mapped into the list because a widget's own y() counts from its
            // direct parent, which need not be the list.
            if (i > 0) QVERIFY(tile->mapTo(list, QPoint(0, 0)).y() > list->rows()[i - 1]->mapTo(list, QPoint(0, 0)).y());
        }
        QVERIFY(!list->emptyState()->isVisible());
    }

    void dragPayloadIsTheRow() {
        // The non-ASCII letters, the quotes and, further down, the line break in the caption are
        // what careless escaping or encoding would damage on the way through the payload.
        ReelRow full = reel("r9", QString::fromUtf8("Ünal's \"best\" clip — 1/2"), "rendered");
        full.lastRenderPath = QStringLiteral("/renders/r9.mp4");
        full.postCaption = QStringLiteral("line one\nline two");
        full.facePan = true;
        ScheduleReelTile tile(full);
        // The caller owns the returned payload, as no drag takes it over here.
        std::unique_ptr<QMimeData> data(tile.dragData());
        QVERIFY(data->hasFormat(QString::fromLatin1(kReelRowMimeType)));
        const std::optional<ReelRow> back = reelRowFromMimeData(data.get());
        QVERIFY(back.has_value());
        QCOMPARE(*back, full);
        // An unset optional must come back unset, not as an empty text.
        QVERIFY(!back->hashtags.has_value());
        // The card under the pointer shows the title.
        const QPixmap card = tile.dragCard();
        QVERIFY(!card.isNull());
        QVERIFY(card.width() > 20 && card.height() > 16);
    }

    void foreignPayloadsAreNoReel_data() {
        QTest::addColumn<QByteArray>("payload");
        // Decides how the payload is stored: true puts it under the reel type, so the reader has
        // to reject the content itself; false leaves that type out altogether.
        QTest::addColumn<bool>("typed");
        QTest::newRow("plain text only") << QByteArray("r1") << false;
        QTest::newRow("not JSON") << QByteArray("{r1") << true;
        // This one parses as an object and even has an id; it fails for the fields that are
        // absent.
        QTest::newRow("JSON, not a reel row") << QByteArray(R"({"id":"r1"})") << true;
        QTest::newRow("a list") << QByteArray("[1,2]") << true;
    }
    void foreignPayloadsAreNoReel() {
        QFETCH(QByteArray, payload);
        QFETCH(bool, typed);
        QMimeData data;
        if (typed) data.setData(QString::fromLatin1(kReelRowMimeType), payload);
        else data.setText(QString::fromUtf8(payload));
        QVERIFY(!reelRowFromMimeData(&data).has_value());
        QVERIFY(!reelRowFromMimeData(nullptr).has_value());
    }
};

CUTLOOM_TEST_MAIN(ScheduleReelListTest)
#include "tst_schedule_reel_list.moc"
