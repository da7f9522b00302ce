// The library tile: taps against double taps with and without a tap action, the pointer crossing a
// row of tiles (enter and leave in order, never two hovered), the border read back from the painted
// tile (accent while hovered or selected, twice as wide when selected, faint otherwise), the long
// label cut after two lines, the add button's label and its showing only under the pointer.

#include "app/editor/panels/asset_tile.h"
#include "app/ui/line_clamp_label.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>

using namespace cutloom;
using namespace cutloom::test;

namespace {

const QColor kPreviewColour(0x22, 0x44, 0x88);

QWidget* makePreview(const QColor& colour = kPreviewColour) {
    auto* preview = new QWidget;
    QPalette palette = preview->palette();
    palette.setColor(QPalette::Window, colour);
    preview->setPalette(palette);
    preview->setAutoFillBackground(true);
    return preview;
}

struct Counts {
    int taps = 0;
    int adds = 0;
};

AssetTileInput inputWith(Counts* counts, bool withTap, const QString& label = QStringLiteral("Warm"),
                         bool selected = false) {
    AssetTileInput input;
    if (withTap) input.onTap = [counts] { ++counts->taps; };
    input.onAdd = [counts] { ++counts->adds; };
    input.label = label;
    input.selected = selected;
    return input;
}

// A window holding tiles side by side, under the theme and a catalogue.
struct TileRow {
    ViewHost host;
    QWidget* row;
    QHBoxLayout* layout;
    explicit TileRow(const QString& locale = QStringLiteral("en")) : host(locale, 520) {
        row = host.add(new QWidget);
        layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
    }
    AssetTile* add(AssetTile* tile) {
        tile->setFixedSize(AssetTile::kDefaultWidth, tile->heightForWidth(AssetTile::kDefaultWidth));
        layout->addWidget(tile);
        return tile;
    }
    // Shown with the pointer resting on the row's empty end, away from every tile.
    bool show() {
        layout->addStretch(1);
        row->setMinimumWidth(row->sizeHint().width() + 60);
        // Where the last window left the pointer, a tile of this one could open under it.
        QCursor::setPos(QPoint(5000, 5000));
        if (!host.show()) return false;
        settleLayouts();
        QTest::mouseMove(&host.root, away());
        QCoreApplication::processEvents();
        return true;
    }
    // The empty end of the row: after the last tile in the reading direction.
    QPoint away() const { return row->mapTo(&host.root, QPoint(row->isRightToLeft() ? 4 : row->width() - 4, 4)); }
    QWindow* window() { return host.root.windowHandle(); }
    QPoint at(QWidget* target, QPoint local) { return target->mapTo(&host.root, local); }
};

// The pointer moved to a point of `tile` through the window, as a real pointer would arrive.
void pointTo(QWidget* window, QWidget* target, QPoint local) {
    QTest::mouseMove(window, target->mapTo(window, local));
    QCoreApplication::processEvents();
}

bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

QString describe(const QColor& c) { return c.name(QColor::HexRgb); }

// The colours of the card's two outermost pixel rows in the middle of its top edge.
std::pair<QColor, QColor> topEdge(AssetTile* tile) {
    const QImage image = tile->grab().toImage();
    const int x = tile->card()->width() / 2;
    return {image.pixelColor(x, 0), image.pixelColor(x, 1)};
}

// The faint border painted over the preview colour.
QColor faintOverPreview() {
    const QColor faint = AssetTile::faintBorderColour();
    const double a = faint.alphaF();
    return QColor::fromRgbF(float(faint.redF() * a + kPreviewColour.redF() * (1 - a)),
                            float(faint.greenF() * a + kPreviewColour.greenF() * (1 - a)),
                            float(faint.blueF() * a + kPreviewColour.blueF() * (1 - a)));
}

void waitForBorder(AssetTile* tile, const QColor& colour, double width) {
    QTRY_VERIFY2(tile->borderColour() == colour && tile->borderWidth() == width,
                 qPrintable(QStringLiteral("border %1 %2").arg(describe(tile->borderColour())).arg(tile->borderWidth())));
}

}  // namespace

class TestAssetTile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tapAndDoubleTap_data();
    void tapAndDoubleTap();
    void addButtonShowsOnlyUnderPointer();
    void keyboardTapsAndAdds();
    void pointerCrossingTilesHoversOneAtATime();
    void borderFollowsHoverAndSelection_data();
    void borderFollowsHoverAndSelection();
    void selectedKeepsWideBorderAfterLeave();
    void longLabelIsCutAfterTwoLines();
    void selectedLabelTakesAccent();
    void screenshots_data();
    void screenshots();
};

void TestAssetTile::tapAndDoubleTap_data() {
    QTest::addColumn<bool>("withTap");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<int>("taps");
    QTest::addColumn<int>("adds");
    QTest::newRow("tap action, click") << true << false << 1 << 0;
    // The double tap is no gesture of a tile with a tap action: both clicks tap.
    QTest::newRow("tap action, double click") << true << true << 2 << 0;
    QTest::newRow("no tap action, click") << false << false << 0 << 0;
    QTest::newRow("no tap action, double click") << false << true << 0 << 1;
}

void TestAssetTile::tapAndDoubleTap() {
    QFETCH(bool, withTap);
    QFETCH(bool, doubleClick);
    QFETCH(int, taps);
    QFETCH(int, adds);
    TileRow row;
    Counts counts;
    AssetTile* tile = row.add(new AssetTile(makePreview(), inputWith(&counts, withTap)));
    QVERIFY(row.show());
    // Away from the add button in the corner.
    // Through the window, so that the double click comes out of the toolkit's own detection.
    const QPoint at = row.at(tile, QPoint(12, 12));
    if (doubleClick) {
        QTest::mouseDClick(row.window(), Qt::LeftButton, {}, at);
    } else {
        QTest::mouseClick(row.window(), Qt::LeftButton, {}, at);
    }
    QCOMPARE(counts.taps, taps);
    QCOMPARE(counts.adds, adds);
}

void TestAssetTile::addButtonShowsOnlyUnderPointer() {
    TileRow row;
    Counts counts;
    AssetTile* tile = row.add(new AssetTile(makePreview(), inputWith(&counts, true)));
    QVERIFY(row.show());
    QWidget* window = &row.host.root;
    QVERIFY(!tile->addButton()->isVisible());
    QCOMPARE(tile->addButton()->accessibleName(), QStringLiteral("Add"));

    pointTo(window, tile, QPoint(12, 12));
    QVERIFY(tile->hovered());
    QVERIFY(tile->addButton()->isVisible());
    // In the card's bottom trailing corner.
    const QRect button = tile->addButton()->geometry();
    QVERIFY(button.right() > tile->card()->width() / 2);
    QVERIFY(button.bottom() > tile->card()->height() / 2);
    QVERIFY(button.bottom() < tile->card()->height());

    QTest::mouseClick(tile->addButton(), Qt::LeftButton, {}, tile->addButton()->rect().center());
    QCOMPARE(counts.adds, 1);
    QCOMPARE(counts.taps, 0);
    // Still on the tile while on its button.
    QVERIFY(tile->hovered());

    QTest::mouseMove(window, row.away());
    QVERIFY(!tile->hovered());
    QTRY_VERIFY(!tile->addButton()->isVisible());
}

void TestAssetTile::keyboardTapsAndAdds() {
    TileRow row;
    Counts withTap;
    Counts withoutTap;
    AssetTile* first = row.add(new AssetTile(makePreview(), inputWith(&withTap, true, QStringLiteral("One"))));
    AssetTile* second = row.add(new AssetTile(makePreview(), inputWith(&withoutTap, false, QStringLiteral("Two"))));
    QVERIFY(row.show());
    const QList<QWidget*> chain = tabChain(first);
    QVERIFY2(notInOrder(chain, {first, second}).isEmpty(), qPrintable(notInOrder(chain, {first, second})));

    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    QTest::keyClick(first, Qt::Key_Space);
    QCOMPARE(withTap.taps, 2);
    QCOMPARE(withTap.adds, 0);
    QTest::keyClick(first, Qt::Key_Plus);
    QCOMPARE(withTap.adds, 1);

    // Without a tap action the key does what the double tap does.
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Return);
    QCOMPARE(withoutTap.adds, 1);

    // The focus mark shows for the keyboard's focus only.
    first->setFocus(Qt::TabFocusReason);
    QVERIFY(first->showsFocusRing());
    QTest::mouseClick(row.window(), Qt::LeftButton, {}, row.at(second, QPoint(12, 12)));
    QVERIFY(second->hasFocus());
    QVERIFY(!second->showsFocusRing());
    QVERIFY(!first->showsFocusRing());
    QCOMPARE(withoutTap.adds, 1);
}

void TestAssetTile::pointerCrossingTilesHoversOneAtATime() {
    TileRow row;
    QStringList events;
    QList<AssetTile*> tiles;
    for (int i = 0; i < 3; ++i) {
        AssetTileInput input;
        input.label = QStringLiteral("Tile %1").arg(i);
        input.onTap = [] {};
        input.onHover = [&events, i](bool in) { events << QStringLiteral("%1:%2").arg(i).arg(in ? "in" : "out"); };
        tiles << row.add(new AssetTile(makePreview(), input));
    }
    QVERIFY(row.show());
    QWidget* window = &row.host.root;
    const auto hoveredCount = [&] {
        int n = 0;
        for (AssetTile* t : tiles) n += t->hovered() ? 1 : 0;
        return n;
    };

    QCOMPARE(hoveredCount(), 0);
    events.clear();
    // Straight from one tile into the next: the first one's leave comes before the next one's enter.
    for (int i = 0; i < 3; ++i) {
        pointTo(window, tiles[i], QPoint(20, 20));
        QVERIFY2(tiles[i]->hovered(), qPrintable(events.join(' ')));
        QCOMPARE(hoveredCount(), 1);
        // Moving within the tile reports nothing more.
        pointTo(window, tiles[i], QPoint(40, 30));
    }
    QTest::mouseMove(window, row.away());
    QCOMPARE(hoveredCount(), 0);
    QCOMPARE(events, QStringList({"0:in", "0:out", "1:in", "1:out", "2:in", "2:out"}));
}

void TestAssetTile::borderFollowsHoverAndSelection_data() {
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("outerAccent");
    QTest::addColumn<bool>("innerAccent");
    QTest::newRow("idle") << false << false << false << false;
    QTest::newRow("hovered") << false << true << true << false;
    QTest::newRow("selected") << true << false << true << true;
    QTest::newRow("selected and hovered") << true << true << true << true;
}

void TestAssetTile::borderFollowsHoverAndSelection() {
    QFETCH(bool, selected);
    QFETCH(bool, hovered);
    QFETCH(bool, outerAccent);
    QFETCH(bool, innerAccent);
    TileRow row;
    Counts counts;
    AssetTile* tile = row.add(new AssetTile(makePreview(), inputWith(&counts, true, QStringLiteral("Look"), selected)));
    QVERIFY(row.show());
    if (hovered) pointTo(&row.host.root, tile, QPoint(20, 20));
    QCOMPARE(tile->hovered(), hovered);
    waitForBorder(tile, outerAccent ? theme::accent : AssetTile::faintBorderColour(),
                  selected ? 2.0 * AssetTile::kBorderWidth : double(AssetTile::kBorderWidth));

    const auto [outer, inner] = topEdge(tile);
    if (outerAccent) {
        QVERIFY2(near(outer, theme::accent), qPrintable(describe(outer)));
    } else {
        QVERIFY2(near(outer, faintOverPreview()), qPrintable(describe(outer)));
    }
    if (innerAccent) {
        QVERIFY2(near(inner, theme::accent), qPrintable(describe(inner)));
    } else {
        QVERIFY2(near(inner, kPreviewColour), qPrintable(describe(inner)));
    }
}

void TestAssetTile::selectedKeepsWideBorderAfterLeave() {
    TileRow row;
    Counts counts;
    AssetTile* plain = row.add(new AssetTile(makePreview(), inputWith(&counts, true, QStringLiteral("Plain"))));
    AssetTile* chosen = row.add(new AssetTile(makePreview(), inputWith(&counts, true, QStringLiteral("Chosen"), true)));
    QVERIFY(row.show());
    QWidget* window = &row.host.root;

    pointTo(window, plain, QPoint(20, 20));
    waitForBorder(plain, theme::accent, AssetTile::kBorderWidth);
    QVERIFY(near(topEdge(plain).first, theme::accent));
    QTest::mouseMove(window, row.away());
    waitForBorder(plain, AssetTile::faintBorderColour(), AssetTile::kBorderWidth);
    QVERIFY2(near(topEdge(plain).first, faintOverPreview()), qPrintable(describe(topEdge(plain).first)));

    pointTo(window, chosen, QPoint(20, 20));
    QVERIFY(chosen->hovered());
    QTest::mouseMove(window, row.away());
    QVERIFY(!chosen->hovered());
    waitForBorder(chosen, theme::accent, 2.0 * AssetTile::kBorderWidth);
    const auto [outer, inner] = topEdge(chosen);
    QVERIFY2(near(outer, theme::accent) && near(inner, theme::accent),
             qPrintable(describe(outer) + QLatin1Char(' ') + describe(inner)));

    // Unselecting through the owner brings the faint border back.
    AssetTileInput input = chosen->input();
    input.selected = false;
    chosen->setInput(input);
    waitForBorder(chosen, AssetTile::faintBorderColour(), AssetTile::kBorderWidth);
    QVERIFY(near(topEdge(chosen).second, kPreviewColour));
}

void TestAssetTile::longLabelIsCutAfterTwoLines() {
    TileRow row;
    Counts counts;
    const QString longText = QStringLiteral("Cinematic teal and orange with lifted shadows and soft highlights");
    AssetTile* cut = row.add(new AssetTile(makePreview(), inputWith(&counts, true, longText)));
    AssetTile* whole = row.add(new AssetTile(makePreview(), inputWith(&counts, true, QStringLiteral("Warm"))));
    QVERIFY(row.show());
    settleLayouts();

    LineClampLabel* label = cut->label();
    QVERIFY(label->isElided());
    QCOMPARE(label->fullText(), longText);
    QCOMPARE(label->text().count(QLatin1Char('\n')), 1);
    QVERIFY2(label->text().endsWith(QChar(0x2026)), qPrintable(label->text()));
    // Both lines fit the tile's width and the label's box.
    for (const QString& line : label->text().split(QLatin1Char('\n'))) {
        QVERIFY(label->fontMetrics().horizontalAdvance(line) <= label->width());
    }
    QVERIFY(label->geometry().bottom() < cut->height());
    QVERIFY(2 * label->fontMetrics().lineSpacing() <= label->height());

    QVERIFY(!whole->label()->isElided());
    QCOMPARE(whole->label()->text(), QStringLiteral("Warm"));
    // Tiles of one row keep one height whatever their label.
    QCOMPARE(cut->height(), whole->height());
    // The card keeps its 1.45 proportion.
    QCOMPARE(cut->card()->height(), qRound(cut->card()->width() / 1.45));
}

void TestAssetTile::selectedLabelTakesAccent() {
    TileRow row;
    Counts counts;
    AssetTile* tile = row.add(new AssetTile(makePreview(), inputWith(&counts, true, QStringLiteral("Look"), true)));
    QVERIFY(row.show());
    QCOMPARE(tile->label()->palette().color(QPalette::WindowText), theme::accent);
    AssetTileInput input = tile->input();
    input.selected = false;
    tile->setInput(input);
    QVERIFY(tile->label()->palette().color(QPalette::WindowText) != theme::accent);
}

void TestAssetTile::screenshots_data() {
    QTest::addColumn<QString>("locale");
    QTest::newRow("en") << QStringLiteral("en");
    QTest::newRow("ar") << QStringLiteral("ar");
}

void TestAssetTile::screenshots() {
    QFETCH(QString, locale);
    TileRow row(locale);
    Counts counts;
    const bool arabic = locale == QLatin1String("ar");
    const QString warm = arabic ? QStringLiteral("دافئ") : QStringLiteral("Warm");
    const QString longName = arabic ? QStringLiteral("سينمائي بالأزرق المخضر والبرتقالي مع ظلال مرفوعة وإضاءة ناعمة")
                                    : QStringLiteral("Cinematic teal and orange with lifted shadows");
    const QString chosen = arabic ? QStringLiteral("مختار") : QStringLiteral("Chosen");
    AssetTile* idle = row.add(new AssetTile(makePreview(QColor(0x3A, 0x2A, 0x55)), inputWith(&counts, true, warm)));
    AssetTile* hovered = row.add(new AssetTile(makePreview(QColor(0x1E, 0x4A, 0x3C)), inputWith(&counts, true, longName)));
    row.add(new AssetTile(makePreview(QColor(0x55, 0x33, 0x22)), inputWith(&counts, true, chosen, true)));
    QVERIFY(row.show());
    pointTo(&row.host.root, hovered, QPoint(20, 20));
    QVERIFY(hovered->hovered());
    waitForBorder(hovered, theme::accent, AssetTile::kBorderWidth);
    QTRY_COMPARE(static_cast<QWidget*>(hovered->addButton())->isVisible(), true);
    QTest::qWait(AssetTile::kFadeMs + 50);
    const QStringList faults = layoutFaults(&row.host.root);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
    QVERIFY(hovered->label()->isElided());
    if (arabic) {
        // Mirrored: the add button sits in the card's bottom left corner.
        QVERIFY(hovered->addButton()->geometry().left() < hovered->card()->width() / 2);
        QCOMPARE(hovered->addButton()->accessibleName(), QStringLiteral("إضافة"));
        QVERIFY(idle->x() > hovered->x());
    }
    saveScreenshot(&row.host.root, QStringLiteral("asset_tiles"), locale);
}

CUTLOOM_TEST_MAIN(TestAssetTile)
#include "tst_asset_tile.moc"
