// Paths and date-times kept in reading order on pages of both directions: what the bidirectional
// algorithm shows of displayPath and leftToRightIsolate, piece before piece.

#include "app/core/bidi_text.h"
#include "tests/support/bidi_probe.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

// Each path row goes through displayPath once, and standsLeftOf then checks the result in a
// left-to-right and in a right-to-left layout. The date and time case works the other way round:
// it first shows that the bare text comes out in the wrong order, so that the same probe passing
// on the isolated text proves something.
class TestBidiText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pathsReadLeftToRight_data();
    void pathsReadLeftToRight();
    void dateBeforeTime();
};

void TestBidiText::pathsReadLeftToRight_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("pieces");  // in the order they must stand, left to right
    QTest::newRow("Latin name") << "/home/u/renders/Talk_20240501-1403.mp4"
                                << QStringList{"home", "renders", "Talk", "20240501", "1403", "mp4"};
    QTest::newRow("Arabic name") << "/home/u/renders/ريل_20240501-1403.mp4"
                                 << QStringList{"home", "renders", "ريل", "20240501", "1403", "mp4"};
    QTest::newRow("Arabic folder") << "/home/u/مشاريع/2024-05-01 13.45/clip.mp4"
                                   << QStringList{"home", "مشاريع", "2024", "05", "01", "13.45", "clip"};
    // The pieces leave out the Arabic name and its "(2)", so this row checks only what stands
    // around them.
    QTest::newRow("numbered copy") << "/v/ريل (2)_20240501-1403.mp4" << QStringList{"/v/", "20240501", "1403", "mp4"};
}

void TestBidiText::pathsReadLeftToRight() {
    QFETCH(QString, path);
    QFETCH(QStringList, pieces);
    const QString shown = displayPath(path);
    QString plain = shown;
    // Works on a copy, because remove changes the string in place. With U+2066 (left-to-right
    // isolate) and U+2069 (its end) taken out, the exact path must remain, so displayPath may add
    // these two marks and nothing else.
    QCOMPARE(plain.remove(QChar(0x2066)).remove(QChar(0x2069)), path);
    for (Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        // Starts at 1 because each piece is compared with the one before it; the neighbouring
        // pairs together fix the order of the whole list.
        for (int i = 1; i < pieces.size(); ++i) {
            QVERIFY2(standsLeftOf(shown, pieces[i - 1], pieces[i], direction),
                     qPrintable(QStringLiteral("%1 before %2 (%3)")
                                    .arg(pieces[i - 1], pieces[i], direction == Qt::RightToLeft ? "rtl" : "ltr")));
        }
    }
}

void TestBidiText::dateBeforeTime() {
    const QString time = QStringLiteral("2024-05-01 13:45");
    // The fault itself: in a right-to-left sentence the time would stand left of the date.
    const QString sentence = QStringLiteral("آخر تصدير %1").arg(time);
    QVERIFY(!standsLeftOf(sentence, QStringLiteral("2024-05-01"), QStringLiteral("13:45"), Qt::RightToLeft));
    const QString fixed = QStringLiteral("آخر تصدير %1").arg(leftToRightIsolate(time));
    QVERIFY(standsLeftOf(fixed, QStringLiteral("2024-05-01"), QStringLiteral("13:45"), Qt::RightToLeft));
    // The isolate must also hold with no sentence around it, when the page direction alone is
    // right-to-left.
    QVERIFY(standsLeftOf(leftToRightIsolate(time), QStringLiteral("2024-05-01"), QStringLiteral("13:45"), Qt::RightToLeft));
}

CUTLOOM_TEST_MAIN(TestBidiText)
#include "tst_bidi_text.moc"
