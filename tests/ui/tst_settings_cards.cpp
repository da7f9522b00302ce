// The logo, the settings group card and the folder row: the logo's name sizes and colours (and the
// shipped mark over its drawn stand-in), the card's optional description and full-width rows, and the
// folder row's placeholder, its free-space line (absent while unknown, after a failure and for a path
// that changed meanwhile) and its buttons from the keyboard.

#include "app/core/bidi_text.h"
#include "app/core/core_providers.h"
#include "app/core/shared_functions.h"
#include "app/l10n/localizations.h"
#include "app/ui/brand_logo.h"
#include "app/ui/folder_path_row.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/settings_group_card.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <stdexcept>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// The tests size a widget by its hint or show it in a ViewHost, then check its accessors, its
// geometry or the pixels it paints. Pixel checks go through render() and count(), with colour
// tests that leave room for smoothing. Two things need care: the assets directory is shared by the
// whole process, so cleanup() resets it, and a folder row's free space arrives later, so tests
// wait for freeSpaceLookedUp before they read the line.
bool isWhite(QRgb c) { return qRed(c) > 235 && qGreen(c) > 235 && qBlue(c) > 235 && qAlpha(c) > 200; }
// No pixel can pass both colour tests, since this one needs green below 110 and isWhite needs it
// above 235. For example, (255, 77, 109) is pink, while a strongly blended glyph edge counts as
// neither.
bool isPink(QRgb c) {
    return qAlpha(c) > 200 && qRed(c) > 230 && qGreen(c) > 50 && qGreen(c) < 110 && qBlue(c) > 80 && qBlue(c) < 140;
}
// How many pixels of the part of `image` inside `box` pass `test`.
int count(const QImage& image, const QRectF& box, bool (*test)(QRgb)) {
    int n = 0;
    // toAlignedRect() rounds outwards, so partly covered pixels at the edge are included. The
    // intersection keeps pixel() inside the image, and a box entirely outside it counts 0.
    const QRect r = box.toAlignedRect().intersected(image.rect());
    // QRect's bottom() and right() are the last row and column inside it, hence <= in both loops.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += test(image.pixel(x, y)) ? 1 : 0;
    return n;
}
// Paints the widget and its children over black, without the window background, so untouched
// pixels stay black. The image takes the widget's current size, so resize the widget first.
QImage render(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}
}  // namespace

class SettingsCardsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also when a check has ended
    // the test early, so a directory set by one test does not reach the next.
    void cleanup() { setAssetsDir(QString()); }

    void logoSizesTheName_data() {
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("showName");
        QTest::addColumn<double>("fontSize");
        QTest::addColumn<double>("gap");
        // Both values scale with the size: 44 × 0.62 = 27.28 for the font and 44 × 0.3 = 13.2 for
        // the gap. For 36 the same factors give 22.32 and 10.8.
        QTest::newRow("44 with the name") << 44.0 << true << 27.28 << 13.2;
        QTest::newRow("36 with the name") << 36.0 << true << 22.32 << 10.8;
        QTest::newRow("44 alone") << 44.0 << false << 0.0 << 0.0;
    }
    void logoSizesTheName() {
        QFETCH(double, size);
        QFETCH(bool, showName);
        QFETCH(double, fontSize);
        QFETCH(double, gap);
        BrandLogo logo(size, showName);
        // qFuzzyCompare is relative and of no use when one side is 0, as in the row without a
        // name; adding 1 to both sides avoids that.
        QVERIFY(qFuzzyCompare(1.0 + logo.nameFontSize(), 1.0 + fontSize));
        QVERIFY(qFuzzyCompare(1.0 + logo.nameGap(), 1.0 + gap));
        logo.resize(logo.sizeHint());
        if (!showName) {
            // The image alone.
            QCOMPARE(logo.sizeHint(), QSize(int(size), int(size)));
            QVERIFY(logo.nameRect().isEmpty());
            return;
        }
        // The name starts the gap after the image and is centred with it.
        QCOMPARE(logo.markRect(), QRectF(0, 0, size, size));
        QVERIFY(qFuzzyCompare(logo.nameRect().left(), size + gap));
        QVERIFY(qAbs(logo.nameRect().center().y() - logo.markRect().center().y()) < 0.01);
        QVERIFY(logo.nameRect().right() <= logo.width());
        // A lower bound that does not depend on the exact font: at size 44 it is 44 + 13.2 + 3 ×
        // 27.28 = 139.04.
        QVERIFY(logo.sizeHint().width() > size + gap + fontSize * 3);  // "Clipvane" is eight letters
    }

    void logoPaintsClipWhiteAndVanePink() {
        BrandLogo logo(44, true);
        logo.resize(logo.sizeHint());
        const QImage image = render(logo);
        const QRectF name = logo.nameRect();
        // "Clip" takes a bit less than half of the name: the first two fifths are white, the last
        // two fifths pink, never the other way round.
        const QRectF first(name.left(), name.top(), name.width() * 0.4, name.height());
        // The middle fifth is not checked, because the colour changes somewhere in it. In a name
        // 100 wide, 0 to 40 and 60 to 100 are examined.
        const QRectF second(name.left() + name.width() * 0.6, name.top(), name.width() * 0.4, name.height());
        // Without this minimum, a name that was not painted at all would pass the two checks for
        // 0.
        QVERIFY(count(image, first, isWhite) > 20);
        QCOMPARE(count(image, first, isPink), 0);
        QVERIFY(count(image, second, isPink) > 20);
        QCOMPARE(count(image, second, isWhite), 0);
    }

    void logoDrawsTheShippedMark() {
        TempDir assets;
        QImage blue(64, 64, QImage::Format_ARGB32);
        blue.fill(QColor(0, 0, 255));
        QDir().mkpath(assets.filePath("brand"));
        QVERIFY(blue.save(assets.filePath("brand/logo_mark.png")));
        // Set before the logo is created, so the mark can be found whether it is loaded at
        // construction or at the first paint.
        setAssetsDir(assets.path());
        BrandLogo logo(36, false);
        logo.resize(logo.sizeHint());
        // The centre of the 36 px mark, away from any edge that scaling could blend.
        QCOMPARE(render(logo).pixelColor(18, 18), QColor(0, 0, 255));
        // Without the image the mark is drawn from its vector source: the brand gradient.
        setAssetsDir(assets.filePath("missing"));
        // A new logo, so the result does not depend on whether the first one holds on to its
        // image.
        BrandLogo drawn(36, false);
        drawn.resize(drawn.sizeHint());
        const QColor corner = render(drawn).pixelColor(6, 8);
        // The blue from before fails both bounds, and an unpainted black pixel fails the one on
        // red.
        QVERIFY2(corner.red() > 200 && corner.blue() < 150, qPrintable(corner.name()));
    }

    void logoMirrorsInRightToLeft() {
        ViewHost host("ar", 300);
        auto* logo = host.add(new BrandLogo(30, true));
        QVERIFY(host.show());
        // Checked first, because the positions below mean nothing if the locale did not turn the
        // layout round.
        QVERIFY(logo->isRightToLeft());
        // markRect() is a QRectF, whose right() is x plus width, so flush with the edge means
        // equal to the width with no 1 taken off.
        QCOMPARE(logo->markRect().right(), double(logo->width()));
        QVERIFY(logo->nameRect().right() <= logo->markRect().left() - logo->nameGap() + 0.01);
        // The name itself still reads "Clip" then "vane": the pink part is on the name's right.
        const QImage image = logo->grab().toImage();
        const QRectF name = logo->nameRect();
        QVERIFY(count(image, QRectF(name.left() + name.width() * 0.6, name.top(), name.width() * 0.4, name.height()), isPink) > 10);
    }

    void groupCardDescriptionAndRows_data() {
        QTest::addColumn<QString>("description");
        QTest::newRow("with a description") << "Where the files go";
        QTest::newRow("without") << "";
    }
    void groupCardDescriptionAndRows() {
        QFETCH(QString, description);
        ViewHost host("en", 420);
        auto* first = new QLabel("one");
        auto* second = new QPushButton("two");
        auto* card = host.add(new SettingsGroupCard("folder", "Storage", description, {first, second}));
        QVERIFY(host.show());
        QCOMPARE(card->titleLabel()->text(), QString("Storage"));
        // isVisibleTo() asks whether the label would show along with the card, so the answer does
        // not depend on the state of the window.
        QCOMPARE(card->descriptionLabel()->isVisibleTo(card), !description.isEmpty());
        // The extra parentheses are needed: the preprocessor would take the comma inside the
        // braces as separating two macro arguments.
        QCOMPARE(card->rows(), (QList<QWidget*>{first, second}));
        // The rows stand under the header (and the description), across the card inside its 20 px.
        const QWidget* above = description.isEmpty() ? static_cast<QWidget*>(card->titleLabel()) : card->descriptionLabel();
        // bottom() is the header's last pixel row, so a difference of 12 leaves at least 11 free
        // rows between the two.
        QVERIFY(first->geometry().top() >= above->geometry().bottom() + 12);
        QVERIFY(second->geometry().top() > first->geometry().bottom());
        for (QWidget* row : {static_cast<QWidget*>(first), static_cast<QWidget*>(second)}) {
            QCOMPARE(row->parentWidget(), card);
            QCOMPARE(row->geometry().left(), 20);
            // 20 px on each side make the 40.
            QCOMPARE(row->width(), card->width() - 40);
        }
        // The description can also be taken away later. In the row that started without one, this
        // checks that the label stays hidden.
        card->setDescription(QString());
        QVERIFY(!card->descriptionLabel()->isVisibleTo(card));
    }

    void folderRowShowsPathOrPlaceholder_data() {
        QTest::addColumn<QString>("path");      // empty: none
        QTest::addColumn<int>("answer");        // the lookup's answer in MiB; -1 none, -2 throws
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("freeLine");
        QTest::addColumn<int>("lookups");
        QTest::newRow("no path: placeholder, no lookup") << "" << 512 << "Not set" << false << 0;
        // A path of blanks only must not reach the lookup, just like no path.
        QTest::newRow("blank path counts as none") << "   " << 512 << "Not set" << false << 0;
        QTest::newRow("path with free space") << "/media/clips" << 512 << "/media/clips" << true << 1;
        QTest::newRow("free space unknown") << "/media/clips" << -1 << "/media/clips" << false << 1;
        QTest::newRow("lookup fails") << "/media/clips" << -2 << "/media/clips" << false << 1;
    }
    void folderRowShowsPathOrPlaceholder() {
        QFETCH(QString, path);
        QFETCH(int, answer);
        QFETCH(QString, shown);
        QFETCH(bool, freeLine);
        QFETCH(int, lookups);
        // The counter is atomic and held by value in the lambda, so it stays valid for any copy of
        // the lookup, even one that runs on another thread.
        auto calls = std::make_shared<std::atomic<int>>(0);
        FolderPathRow::FreeSpaceLookup lookup = [calls, answer](const QString&) -> std::optional<qint64> {
            ++*calls;
            // A failed lookup must look like an unknown one: no line, but the signal still comes,
            // as the wait below expects one for this row too.
            if (answer == -2) throw std::runtime_error("statfs failed");
            if (answer < 0) return std::nullopt;
            return qint64(answer) * 1024 * 1024;
        };
        ViewHost host("en", 480);
        auto* row = host.add(new FolderPathRow("Export folder", path.isEmpty() ? std::nullopt : std::optional<QString>(path),
                                               "Not set", [] {}, {}, lookup));
        // Connected before the event loop gets to run, so that an early answer is not missed.
        QSignalSpy answered(row, &FolderPathRow::freeSpaceLookedUp);
        QVERIFY(host.show());
        QCOMPARE(row->shownText(), shown);
        // Contains and not equals, because the label may wrap the path in invisible direction
        // marks.
        QVERIFY(row->pathLabel()->text().contains(shown));
        // Where a lookup is due, the test waits for its answer. Where none is, the short pause
        // gives an unwanted one time to show up in the counter.
        if (lookups > 0) QTRY_COMPARE(answered.count(), 1);
        else QTest::qWait(50);
        QCOMPARE(calls->load(), lookups);
        QCOMPARE(row->freeSpaceLabel()->isVisibleTo(row), freeLine);
        if (freeLine) {
            QCOMPARE(row->freeSpaceLabel()->text(),
                     AppLocalizations::of(row)->freeSpace(formatByteSize(qint64(answer) * 1024 * 1024)));
            // 512 × 1024 × 1024 bytes read as 512.0 MB, so the units are steps of 1024. The
            // isolate keeps number and unit in order within right-to-left text.
            QCOMPARE(row->freeSpaceLabel()->text(), leftToRightIsolate(QStringLiteral("512.0 MB")) + QStringLiteral(" free"));
        }
        // Taking the path away takes the line away with it.
        row->setPath(std::nullopt);
        QCOMPARE(row->shownText(), QString("Not set"));
        QVERIFY(!row->freeSpaceLabel()->isVisibleTo(row));
    }

    void folderRowDropsAnAnswerForAnEarlierPath() {
        // The first path's drive answers late; by then the row shows another path.
        FolderPathRow::FreeSpaceLookup lookup = [](const QString& path) -> std::optional<qint64> {
            // The two answers differ, 1 against 2048, so the checks can tell which lookup supplied
            // the value.
            if (path == "/slow") {
                QThread::msleep(300);
                return 1;
            }
            return 2048;
        };
        ViewHost host("en", 480);
        auto* row = host.add(new FolderPathRow("Work folder", QString("/slow"), QString(), [] {}, {}, lookup));
        QSignalSpy answered(row, &FolderPathRow::freeSpaceLookedUp);
        // The path changes while the first lookup is still outstanding, which is the overlap this
        // test needs.
        row->setPath(QString("/fast"));
        QVERIFY(answered.wait(2000));
        QCOMPARE(row->freeBytes(), std::optional<qint64>(2048));
        // Longer than the 300 ms the slow lookup sleeps, so its answer has had time to arrive and
        // do harm.
        QTest::qWait(450);  // the slow answer has come back meanwhile
        // An outdated answer is dropped without a signal, so listeners hear only of the path now
        // shown.
        QCOMPARE(answered.count(), 1);
        QCOMPARE(row->freeBytes(), std::optional<qint64>(2048));
        // 2048 / 1024 = 2.0, so the line belongs to the second path.
        QCOMPARE(row->freeSpaceLabel()->text(), leftToRightIsolate(QStringLiteral("2.0 KB")) + QStringLiteral(" free"));
    }

    void folderRowButtonsFromTheKeyboard() {
        // Captured by reference, and declared before the host so that they outlive the row that
        // changes them.
        int changes = 0, resets = 0;
        ViewHost host("en", 480);
        auto* before = host.add(new QPushButton("before"));
        auto* row = host.add(new FolderPathRow("Export folder", QString("/srv/exports"), "Not set", [&] { ++changes; },
                                               [&] { ++resets; }));
        QVERIFY(host.show());
        QCOMPARE(row->changeButton()->text(), AppLocalizations::of(row)->changeAction());
        QCOMPARE(row->resetButton()->text(), AppLocalizations::of(row)->resetAction());
        host.root.activateWindow();
        // focusWidget() is null while no window of the application is active, so the checks below
        // depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&host.root));
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        // The tab order puts the reset button ahead of the change button.
        QCOMPARE(QApplication::focusWidget(), row->resetButton());
        QTest::keyClick(row->resetButton(), Qt::Key_Space);
        QCOMPARE(resets, 1);
        QTest::keyClick(row->resetButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), row->changeButton());
        QTest::keyClick(row->changeButton(), Qt::Key_Return);
        QTest::keyClick(row->changeButton(), Qt::Key_Enter);
        // The main Return key and the keypad's Enter are separate key codes, and each must trigger
        // the button once.
        QCOMPARE(changes, 2);
        QCOMPARE(resets, 1);
        // Without a reset callback there is no reset button to stop at.
        row->setOnReset({});
        // Clearing the callback hides the button, which also takes it out of the tab order: the
        // next Tab goes straight to the change button.
        QVERIFY(!row->resetButton()->isVisibleTo(row));
        before->setFocus(Qt::TabFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), row->changeButton());
    }

    void folderRowCutsALongPathToTwoLines() {
        ViewHost host("en", 320);
        // 11 + 12 × 22 + 7 = 282 characters, far more than two lines of a row in a host 320 wide
        // can hold.
        const QString deep = "/home/user/" + QString("very-long-folder-name/").repeated(12) + "exports";
        auto* row = host.add(new FolderPathRow("Export folder", deep, QString(), [] {}));
        QVERIFY(host.show());
        QVERIFY(row->pathLabel()->isElided());
        // One line break in the text means exactly two lines.
        QCOMPARE(row->pathLabel()->text().count('\n'), 1);
        QVERIFY(row->pathLabel()->text().contains(QChar(0x2026)));
        QString tip = row->pathLabel()->toolTip();
        // The tooltip holds the whole path. The direction marks U+2066 and U+2069 are removed
        // before comparing, and remove() alters the string itself, so tip cannot be const.
        QCOMPARE(tip.remove(QChar(0x2066)).remove(QChar(0x2069)), deep);
        // The buttons keep their labels whole.
        QVERIFY(row->changeButton()->width() >= row->changeButton()->sizeHint().width());
    }
};

CUTLOOM_TEST_MAIN(SettingsCardsTest)
#include "tst_settings_cards.moc"
