// The framed notice: its fill and border with and without a tint, read from the pixels it paints
// over black, its rounded corners and the room around its child.

#include "app/ui/notice_card.h"
#include "tests/support/test_environment.h"

#include <QImage>
#include <QLabel>
#include <QPainter>

using namespace cutloom;

namespace {
QImage paintedOverBlack(NoticeCard& card) {
    card.resize(200, 80);
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // Only the card's own paint: no window background, no children.
    card.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}
int near(int value, int expected) { return std::abs(value - expected) <= 3; }
}  // namespace

class TestNoticeCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pixels_data() {
        QTest::addColumn<bool>("tinted");
        QTest::addColumn<QColor>("fill");    // over black
        QTest::addColumn<QColor>("border");  // over the fill, over black
        // White at 5 %, and the faint white border of alpha 20/255.
        QTest::newRow("no tint") << false << QColor(13, 13, 13) << QColor(32, 32, 32);
        // The tint at 5 % inside, at 40 % on the border.
        QTest::newRow("amber tint") << true << QColor(13, 9, 2) << QColor(110, 76, 14);
    }
    void pixels() {
        QFETCH(bool, tinted);
        QFETCH(QColor, fill);
        QFETCH(QColor, border);
        NoticeCard card(nullptr, tinted ? std::optional<QColor>(QColor(0xFF, 0xB0, 0x20)) : std::nullopt);
        const QImage image = paintedOverBlack(card);
        const QColor inside = image.pixelColor(100, 40);
        QVERIFY2(near(inside.red(), fill.red()) && near(inside.green(), fill.green()) && near(inside.blue(), fill.blue()),
                 qPrintable(inside.name()));
        // The top edge, away from the corners: one pixel of border, the fill right under it.
        const QColor edge = image.pixelColor(100, 0);
        QVERIFY2(near(edge.red(), border.red()) && near(edge.green(), border.green()) && near(edge.blue(), border.blue()),
                 qPrintable(edge.name()));
        const QColor under = image.pixelColor(100, 2);
        QVERIFY2(near(under.red(), fill.red()), qPrintable(under.name()));
        // The corner outside the radius of 12 stays black.
        QCOMPARE(image.pixelColor(1, 1), QColor(Qt::black));
        QCOMPARE(image.pixelColor(198, 78), QColor(Qt::black));
    }
    void childHasRoomOnEverySide() {
        auto* label = new QLabel(QStringLiteral("Keywords: free, secret"));
        NoticeCard card(label);
        card.resize(300, 100);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.child(), label);
        QCOMPARE(label->geometry().left(), NoticeCard::kPadding);
        QCOMPARE(label->geometry().top(), NoticeCard::kPadding);
        QCOMPARE(card.width() - label->geometry().right() - 1, NoticeCard::kPadding);
        QCOMPARE(card.height() - label->geometry().bottom() - 1, NoticeCard::kPadding);
    }
};

CUTLOOM_TEST_MAIN(TestNoticeCard)
#include "tst_notice_card.moc"
