// The transport row under the editor's preview, shown at its widths: which time text it shows, the
// compact flag its extra controls are built with, the 300-px row drawn scaled below 300 px (and the
// pointer and the keyboard still reaching its buttons there), the tooltips of the play and
// full-screen states, and the left-to-right row in Arabic.

#include "app/editor/preview/transport_bar.h"
#include "app/l10n/localizations.h"
#include "app/ui/theme.h"
#include "tests/support/test_environment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

using namespace cutloom;

namespace {

struct Rig {
    std::unique_ptr<QWidget> root = std::make_unique<QWidget>();
    TransportBar* bar = nullptr;
    int toStart = 0;
    int playPause = 0;
    int maximise = 0;
    QList<bool> builds;  // the compact flag of every build of the extra controls

    explicit Rig(int width, const QString& locale = QStringLiteral("en")) {
        auto* scope = new LocalizationScope(root.get());
        scope->setLocale(AppLocale{locale, QString(), QString()});
        root->setLayoutDirection(locale == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        theme::applyDarkTheme(root.get());
        auto* column = new QVBoxLayout(root.get());
        column->setContentsMargins(0, 0, 0, 0);
        TransportBar::Actions actions;
        actions.onToStart = [this] { ++toStart; };
        actions.onPlayPause = [this] { ++playPause; };
        actions.onToggleMaximised = [this] { ++maximise; };
        bar = new TransportBar(actions, [this](bool compact) {
            builds << compact;
            auto* source = new QLabel(compact ? QStringLiteral("Src") : QStringLiteral("Source: main"));
            source->setObjectName(QStringLiteral("sourceMenu"));
            return source;
        });
        column->addWidget(bar);
        bar->setTimes(QStringLiteral("00:05.000"), QStringLiteral("00:30"));
        root->setFixedSize(width, 48);
    }
    bool show() {
        root->show();
        return QTest::qWaitForWindowExposed(root.get());
    }
    // A click where the bar shows `rowPoint` of its row, delivered as the window would: to the widget
    // under the pointer.
    void clickRowPoint(const QPointF& rowPoint) {
        const QPoint at = bar->barPointOfRow(rowPoint).toPoint();
        QWidget* target = bar->childAt(at);
        if (target == nullptr) target = bar;
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(bar, at));
    }
    QPointF rowCentreOf(QWidget* w) const { return QRectF(w->geometry()).center(); }
};

bool nearAccent(QColor c) {
    const QColor a = theme::accent;
    return std::abs(c.red() - a.red()) < 40 && std::abs(c.green() - a.green()) < 40 && std::abs(c.blue() - a.blue()) < 40;
}

}  // namespace

class TestTransportBar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void widths_data();
    void widths();
    void editorTimecodesAreShownWhole_data();
    void editorTimecodesAreShownWhole();
    void extrasRebuiltOnlyWhenCompactChanges();
    void scaledRowKeepsTheKeyboard();
    void tooltipsFollowTheState();
    void readsLeftToRightInArabic();
};

void TestTransportBar::widths_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("compact");
    QTest::addColumn<bool>("scaled");
    QTest::newRow("250: the 300-px row scaled") << 250 << "00:05.000" << true << true;
    QTest::newRow("350: position alone") << 350 << "00:05.000" << true << false;
    QTest::newRow("450: both times, compact") << 450 << "00:05.000 / 00:30" << true << false;
    QTest::newRow("600: both times, full") << 600 << "00:05.000 / 00:30" << false << false;
}

void TestTransportBar::widths() {
    QFETCH(int, width);
    QFETCH(QString, time);
    QFETCH(bool, compact);
    QFETCH(bool, scaled);
    Rig rig(width);
    QVERIFY(rig.show());
    TransportBar* bar = rig.bar;
    QCOMPARE(bar->width(), width);
    QCOMPARE(bar->timeText(), time);
    // The row leaves the time room enough: nothing is cut at these widths.
    QCOMPARE(bar->shownTimeText(), time);
    QCOMPARE(bar->extraControlsCompact(), std::optional<bool>(compact));
    QCOMPARE(rig.builds.last(), compact);
    QCOMPARE(bar->scaled(), scaled);
    QCOMPARE(bar->row()->width(), scaled ? 300 : width);
    QCOMPARE(bar->scale(), scaled ? width / 300.0 : 1.0);
    // The row's buttons in order, all inside the row.
    QVERIFY(bar->toStartButton()->geometry().left() > bar->timeLabel()->geometry().left());
    QVERIFY(bar->playPauseButton()->geometry().left() > bar->toStartButton()->geometry().right());
    QVERIFY(bar->fullScreenButton()->geometry().right() <= bar->row()->width());

    // What is painted: the play button's accent disc where the bar draws the row's button.
    const QImage picture = bar->grab().toImage();
    const QRect play = bar->playPauseButton()->geometry();
    const QPointF inDisc(play.left() + 5, play.center().y());
    const QPoint drawn = bar->barPointOfRow(inDisc).toPoint();
    QVERIFY2(nearAccent(picture.pixelColor(drawn)), qPrintable(picture.pixelColor(drawn).name()));
    if (scaled) {
        // Not at its unscaled place: the row really is drawn smaller, from the left edge.
        QVERIFY(!nearAccent(picture.pixelColor(inDisc.toPoint())));
    }

    // The pointer reaches the buttons where they are drawn.
    rig.clickRowPoint(rig.rowCentreOf(bar->playPauseButton()));
    QCOMPARE(rig.playPause, 1);
    rig.clickRowPoint(rig.rowCentreOf(bar->toStartButton()));
    QCOMPARE(rig.toStart, 1);
    rig.clickRowPoint(rig.rowCentreOf(bar->fullScreenButton()));
    QCOMPARE(rig.maximise, 1);
    // A click on the time text runs nothing.
    rig.clickRowPoint(rig.rowCentreOf(bar->timeLabel()));
    QCOMPARE(rig.playPause + rig.toStart + rig.maximise, 3);
}

void TestTransportBar::editorTimecodesAreShownWhole_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("time");
    QTest::newRow("360: the position alone") << 360 << "00:00:10:20";
    QTest::newRow("380: both, whole") << 380 << "00:00:10:20 / 00:00:27:00";
    QTest::newRow("397, the editor's pane at its first width") << 397 << "00:00:10:20 / 00:00:27:00";
    QTest::newRow("480: both, whole") << 480 << "00:00:10:20 / 00:00:27:00";
    QTest::newRow("560: both, whole beside the full extras") << 560 << "00:00:10:20 / 00:00:27:00";
}

void TestTransportBar::editorTimecodesAreShownWhole() {
    QFETCH(int, width);
    QFETCH(QString, time);
    Rig rig(width);
    // The editor's timecodes: eleven characters each.
    rig.bar->setTimes(QStringLiteral("00:00:10:20"), QStringLiteral("00:00:27:00"));
    QVERIFY(rig.show());
    TransportBar* bar = rig.bar;
    QCOMPARE(bar->timeText(), time);
    // Painted whole: the extras give way to the time, never the time to them.
    QCOMPARE(bar->shownTimeText(), time);
    QVERIFY(bar->toStartButton()->geometry().left() > bar->timeLabel()->geometry().right());
    QVERIFY(bar->extraControls() != nullptr);
    QVERIFY(bar->fullScreenButton()->geometry().right() <= bar->row()->width());
}

void TestTransportBar::extrasRebuiltOnlyWhenCompactChanges() {
    Rig rig(600);
    QVERIFY(rig.show());
    QCOMPARE(rig.builds.last(), false);
    const int before = rig.builds.size();
    QPointer<QWidget> wide = rig.bar->extraControls();
    QVERIFY(wide);
    rig.root->setFixedSize(550, 48);
    QTRY_COMPARE(rig.bar->width(), 550);
    QCOMPARE(rig.builds.size(), before);  // still wide: the same controls
    QCOMPARE(rig.bar->extraControls(), wide.data());
    rig.root->setFixedSize(450, 48);
    QTRY_COMPARE(rig.bar->width(), 450);
    QCOMPARE(rig.builds.size(), before + 1);
    QCOMPARE(rig.builds.last(), true);
    QVERIFY(!wide);  // the wide controls are gone
    QCOMPARE(rig.bar->extraControls()->objectName(), QStringLiteral("sourceMenu"));
    QVERIFY(rig.bar->extraControls()->isVisibleTo(rig.bar));
}

void TestTransportBar::scaledRowKeepsTheKeyboard() {
    Rig rig(250);
    QVERIFY(rig.show());
    QVERIFY(rig.bar->scaled());
    rig.root->activateWindow();
    rig.bar->toStartButton()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(rig.bar->toStartButton()->hasFocus());
    QTest::keyClick(rig.bar->toStartButton(), Qt::Key_Space);
    QCOMPARE(rig.toStart, 1);
    QTest::keyClick(rig.bar->toStartButton(), Qt::Key_Tab);
    QVERIFY(rig.bar->playPauseButton()->hasFocus());
    QTest::keyClick(rig.bar->playPauseButton(), Qt::Key_Space);
    QCOMPARE(rig.playPause, 1);
}

void TestTransportBar::tooltipsFollowTheState() {
    Rig rig(600);
    QVERIFY(rig.show());
    TransportBar* bar = rig.bar;
    QCOMPARE(bar->toStartButton()->toolTip(), QStringLiteral("Go to start"));
    QCOMPARE(bar->playPauseButton()->toolTip(), QStringLiteral("Play (space)"));
    QCOMPARE(bar->fullScreenButton()->toolTip(), QStringLiteral("Full screen"));
    const qint64 playIcon = bar->playPauseButton()->icon().cacheKey();
    bar->setPlaying(true);
    bar->setMaximised(true);
    QCOMPARE(bar->playPauseButton()->toolTip(), QStringLiteral("Pause (space)"));
    QCOMPARE(bar->fullScreenButton()->toolTip(), QStringLiteral("Exit full screen"));
    QVERIFY(bar->playPauseButton()->icon().cacheKey() != playIcon);
    bar->setPlaying(false);
    bar->setMaximised(false);
    QCOMPARE(bar->playPauseButton()->toolTip(), QStringLiteral("Play (space)"));
    QCOMPARE(bar->fullScreenButton()->toolTip(), QStringLiteral("Full screen"));
}

void TestTransportBar::readsLeftToRightInArabic() {
    Rig rig(600, QStringLiteral("ar"));
    QVERIFY(rig.show());
    TransportBar* bar = rig.bar;
    QCOMPARE(bar->layoutDirection(), Qt::LeftToRight);
    // Time first on the left, full screen last on the right, as in every language.
    QVERIFY(bar->timeLabel()->geometry().right() < bar->toStartButton()->geometry().left());
    QVERIFY(bar->playPauseButton()->geometry().right() < bar->fullScreenButton()->geometry().left());
    QCOMPARE(bar->timeText(), QStringLiteral("00:05.000 / 00:30"));
    // The catalogue's Arabic texts.
    const auto ar = lookupAppLocalizations(QStringLiteral("ar"));
    QCOMPARE(bar->playPauseButton()->toolTip(), ar->playSpace());
}

CUTLOOM_TEST_MAIN(TestTransportBar)
#include "tst_transport_bar.moc"
