// The import option card: the active look of a highlighted card without the pointer, the lift only
// under the pointer, the tap by mouse and by key, and the texts cut to four lines.

#include "app/ui/import_option_card.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/shared_controls.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QEnterEvent>
#include <QLabel>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The count is written through the caller's pointer, so the int has to stay alive for as long as
// the card can be tapped.
ImportOptionCard* makeCard(bool highlighted, int* taps, const QString& description = QStringLiteral("A line")) {
    return new ImportOptionCard([](const QColor& c) { return shellIcon(QStringLiteral("upload_file"), c); },
                                QStringLiteral("Title"), description, [taps] { ++*taps; }, highlighted);
}

// The event goes straight to the widget and is handled before sendEvent returns, so a caller can
// check isHovered() on its next line, wherever the real pointer stands. The enter event also
// carries the global place of the local point (10, 10).
void hover(QWidget* w, bool in) {
    if (in) {
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), w->mapToGlobal(QPointF(10, 10)));
        QApplication::sendEvent(w, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w, &leave);
    }
}

}  // namespace

class TestImportOptionCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookFollowsPointerAndHighlight_data();
    void lookFollowsPointerAndHighlight();
    void tapByMouseAndKey();
    void longDescriptionIsCut();
};

void TestImportOptionCard::lookFollowsPointerAndHighlight_data() {
    QTest::addColumn<bool>("highlighted");
    QTest::newRow("highlighted") << true;
    QTest::newRow("plain") << false;
}

void TestImportOptionCard::lookFollowsPointerAndHighlight() {
    QFETCH(bool, highlighted);
    ViewHost host;
    int taps = 0;
    ImportOptionCard* card = host.add(makeCard(highlighted, &taps));
    QVERIFY(host.show());
    // Before the pointer comes, the look equals the highlight flag and the lift is zero for both
    // rows, which shows that a highlight alone does not raise the card.
    QCOMPARE(card->isActiveLook(), highlighted);
    QCOMPARE(card->lift(), 0.0);
    hover(card, true);
    QVERIFY(card->isHovered());
    QVERIFY(card->isActiveLook());
    // The hover flag and the look are checked at once, but the lift is polled until it arrives.
    // The cast gives QCOMPARE the same type on both sides.
    QTRY_COMPARE(card->lift(), double(ImportOptionCard::kLift));
    hover(card, false);
    QVERIFY(!card->isHovered());
    // A highlighted card keeps its active look away from the pointer but comes back down.
    QCOMPARE(card->isActiveLook(), highlighted);
    QTRY_COMPARE(card->lift(), 0.0);
    // Entering and leaving must not count as a tap.
    QCOMPARE(taps, 0);
}

void TestImportOptionCard::tapByMouseAndKey() {
    ViewHost host;
    int taps = 0;
    ImportOptionCard* card = host.add(makeCard(false, &taps));
    QVERIFY(host.show());
    QTest::mouseClick(card, Qt::LeftButton, {}, card->rect().center());
    QCOMPARE(taps, 1);
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    QTest::keyClick(card, Qt::Key_Space);
    // One tap from the mouse, then one each from Return and Space.
    QCOMPARE(taps, 3);
    QCOMPARE(card->focusPolicy(), Qt::StrongFocus);
    QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
}

void TestImportOptionCard::longDescriptionIsCut() {
    ViewHost host(QStringLiteral("en"), 260);
    int taps = 0;
    // 120 times five characters less the trimmed last space: 599 characters.
    const QString text = QStringLiteral("word ").repeated(120).trimmed();
    ImportOptionCard* card = host.add(makeCard(false, &taps, text));
    QVERIFY(host.show());
    QVERIFY(card->descriptionLabel()->isElided());
    // U+2026 is the ellipsis. text() holds the cut form, while fullText() still gives all 599
    // characters.
    QVERIFY(card->descriptionLabel()->text().endsWith(QChar(0x2026)));
    QCOMPARE(card->descriptionLabel()->fullText(), text);
}

CUTLOOM_TEST_MAIN(TestImportOptionCard)
#include "tst_import_option_card.moc"
