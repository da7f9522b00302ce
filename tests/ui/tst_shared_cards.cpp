// The shared cards: a status card chooses between its action and its progress bar, the action button
// presses from the mouse and the keyboard and wraps a long label whole, and the option card lays out its
// trailing control and footer.

#include "app/ui/shared_cards.h"
#include "tests/support/test_environment.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace cutloom;

// Shows StatusCard, StatusCardAction and SourceOptionCard in real windows and checks what a user
// would meet: which parts exist, where they stand, what they say and how often their callback ran.
// A slot ending in _data fills a table, and Qt Test then runs the slot of the same name once per
// row, which reads its values by column name with QFETCH. Geometry is read after the window is
// exposed, because layouts settle when the window is shown. The widgets are built anew in each
// run, so no result depends on an earlier one. The declaration here lets a table column hold an
// optional progress.
Q_DECLARE_METATYPE(std::optional<double>)

class SharedCardsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void statusCardShowsActionOrProgress_data() {
        QTest::addColumn<std::optional<double>>("progress");
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<int>("barMaximum");  // -1: no bar
        QTest::addColumn<int>("barValue");
        // A card given both a progress and an action must show the action, so the first three rows
        // expect no bar whatever the progress is; their barValue is not read.
        QTest::newRow("action, half done") << std::optional<double>(0.5) << true << -1 << 0;
        QTest::newRow("action, unknown progress") << std::optional<double>() << true << -1 << 0;
        QTest::newRow("action, complete") << std::optional<double>(1.0) << true << -1 << 0;
        // The bar counts in thousandths and clamps its input: 0.25 becomes 250 of 1000, 1.7
        // becomes 1000 and -0.2 becomes 0.
        QTest::newRow("bar, a quarter") << std::optional<double>(0.25) << false << 1000 << 250;
        QTest::newRow("bar, over one is full") << std::optional<double>(1.7) << false << 1000 << 1000;
        QTest::newRow("bar, below zero is empty") << std::optional<double>(-0.2) << false << 1000 << 0;
        // A maximum of 0 is Qt's busy indicator, and -1 is the value of a QProgressBar that has
        // none yet, one below its minimum.
        QTest::newRow("bar, unknown runs indeterminate") << std::optional<double>() << false << 0 << -1;
    }
    void statusCardShowsActionOrProgress() {
        QFETCH(std::optional<double>, progress);
        QFETCH(bool, withAction);
        QFETCH(int, barMaximum);
        QFETCH(int, barValue);
        std::optional<StatusCardActionSpec> action;
        if (withAction) action = StatusCardActionSpec{QStringLiteral("Transcribe"), QStringLiteral("play_arrow"), [] {}, true};
        StatusCard card(QStringLiteral("graphic_eq"), QColor(0x3D, 0xA5, 0xF4), QStringLiteral("Transcribing…"), progress, action);
        card.resize(300, 80);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        // Counting the children also catches a bar that exists but is hidden, which a visibility
        // check would miss.
        QCOMPARE(card.findChildren<QProgressBar*>().size(), barMaximum < 0 ? 0 : 1);
        QCOMPARE(card.action() != nullptr, withAction);
        // A failed QCOMPARE leaves the function, so the action is known to exist in the else
        // branch: the rows with barMaximum -1 are the rows with an action.
        if (barMaximum >= 0) {
            QCOMPARE(card.progressBar()->maximum(), barMaximum);
            QCOMPARE(card.progressBar()->value(), barValue);
            QVERIFY(card.progressBar()->isVisible());
        } else {
            QVERIFY(card.action()->isVisible());
            // bottom() is the last row inside the label, so a label on rows 10 to 29 needs the
            // button to start at row 37 or lower.
            QVERIFY(card.action()->geometry().top() >= card.messageLabel()->geometry().bottom() + 8);
        }
        QCOMPARE(card.messageLabel()->text(), QStringLiteral("Transcribing…"));
    }

    void statusMessageIsCutToOneLine() {
        const QString message = QStringLiteral("The transcription of this long interview is waiting for the model download");
        StatusCard card(QStringLiteral("info"), Qt::white, message, 0.1);
        card.resize(120, 40);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        const QString shown = card.messageLabel()->shownText();
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(shown.size() < message.size());
        // Exactly one font line high: a label that wrapped instead of being cut would be taller.
        QCOMPARE(card.messageLabel()->height(), card.messageLabel()->fontMetrics().height());
        card.resize(900, 40);
        // The whole message must come back when there is room, so the cut has to start from the
        // full text and not from the text shown before.
        QTRY_COMPARE(card.messageLabel()->shownText(), message);
    }

    void actionPresses_data() {
        QTest::addColumn<int>("key");  // 0: a click
        QTest::newRow("click") << 0;
        QTest::newRow("Return") << int(Qt::Key_Return);
        QTest::newRow("Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void actionPresses() {
        QFETCH(int, key);
        int presses = 0;
        StatusCard card(QStringLiteral("error_outline"), Qt::red, QStringLiteral("Transcription failed"), std::nullopt,
                        StatusCardActionSpec{QStringLiteral("Try again"), QStringLiteral("refresh"), [&] { ++presses; }, false});
        card.resize(260, 80);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        StatusCardAction* action = card.action();
        QCOMPARE(action->height(), 36);
        QVERIFY(!action->isFilled());
        if (key == 0) {
            QTest::mouseClick(action, Qt::LeftButton);
        } else {
            // Focus arrives through the window system, so the test waits for it before it sends
            // the key.
            action->setFocus();
            QTRY_VERIFY(action->hasFocus());
            QTest::keyClick(action, Qt::Key(key));
        }
        QTRY_COMPARE(presses, 1);
        action->setEnabled(false);
        QTest::mouseClick(action, Qt::LeftButton);
        // QTRY_COMPARE stops at the first match. This wait gives a doubled press, or one from the
        // disabled button, time to arrive before the count is compared again.
        QTest::qWait(20);
        QCOMPARE(presses, 1);
    }

    // A label wider than the button wraps onto further lines, the button as high as they need, and
    // none of it is cut; on one line the button keeps its 36.
    void actionLabelWrapsWhole_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wraps");
        const QString french = QStringLiteral("Créer des reels avec l’IA");
        const QString arabic = QStringLiteral("إنشاء ريلز بالذكاء الاصطناعي");
        // The French label appears at 400 and at 150, so the width alone decides whether it wraps.
        QTest::newRow("fits on one line") << french << 400 << false;
        QTest::newRow("French, narrow") << french << 150 << true;
        QTest::newRow("Arabic, narrow") << arabic << 150 << true;
        QTest::newRow("long, very narrow") << QStringLiteral("Download the transcription model and transcribe") << 140 << true;
    }
    void actionLabelWrapsWhole() {
        QFETCH(QString, label);
        QFETCH(int, width);
        QFETCH(bool, wraps);
        QWidget holder;
        auto* column = new QVBoxLayout(&holder);
        column->setContentsMargins(0, 0, 0, 0);
        auto* action = new StatusCardAction(label, QStringLiteral("content_cut"), {}, true);
        column->addWidget(action);
        // The stretch takes the height left over from 200, so the button keeps the height it asks
        // for.
        column->addStretch(1);
        holder.resize(width, 200);
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        // The button's height depends on its width, so pending layout requests are handled before
        // either is measured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCOMPARE(action->width(), width);
        QCOMPARE(action->shownLabel(), label);
        const int lines = int(action->shownLines().size());
        QCOMPARE(lines > 1, wraps);
        for (const QString& line : action->shownLines()) {
            // 52 px of the width are not for text: a button 150 wide leaves 98 for a line. The
            // blank at a line break is trimmed, as it takes no visible room.
            QVERIFY2(action->fontMetrics().horizontalAdvance(line.trimmed()) <= width - 52, qPrintable(line));
        }
        // With a line spacing of 17, two lines need 2 * 17 + 12 = 46; a smaller result is raised
        // to 36.
        const int needed = lines == 1 ? 36 : lines * action->fontMetrics().lineSpacing() + 12;
        QCOMPARE(action->height(), qMax(36, needed));
    }

    void optionCardWithAndWithoutFooter_data() {
        QTest::addColumn<bool>("withFooter");
        QTest::newRow("footer") << true;
        QTest::newRow("no footer") << false;
    }
    void optionCardWithAndWithoutFooter() {
        QFETCH(bool, withFooter);
        // The button and the footer start without a parent; the card adopts them, so they are
        // deleted with it.
        auto* button = new QPushButton(QStringLiteral("Transcribe"));
        QWidget* footer = withFooter ? new QComboBox() : nullptr;
        SourceOptionCard card(QStringLiteral("graphic_eq"), QStringLiteral("Transcribe the audio"),
                              QStringLiteral("The model is ready"), button, footer);
        card.resize(420, card.sizeHint().height());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(button->parentWidget(), &card);
        QCOMPARE(card.titleLabel()->text(), QStringLiteral("Transcribe the audio"));
        QCOMPARE(card.subtitleLabel()->text(), QStringLiteral("The model is ready"));
        // The texts take the free width between the icon and the trailing control.
        QVERIFY(card.titleLabel()->geometry().left() > card.iconLabel()->geometry().right());
        QVERIFY(button->geometry().left() > card.titleLabel()->geometry().right());
        QCOMPARE(card.findChildren<QComboBox*>().size(), withFooter ? 1 : 0);
        if (withFooter) {
            // The row ends at the lower of the button and the subtitle: with bottoms at 50 and 44
            // the footer may start at 62. geometry() is relative to the parent, so these
            // comparisons need the parts to share one parent.
            const int rowBottom = qMax(button->geometry().bottom(), card.subtitleLabel()->geometry().bottom());
            QVERIFY(footer->geometry().top() >= rowBottom + 12);
            // Wider than the span from the title to the button, so the footer must also reach
            // under the icon.
            QVERIFY(footer->width() > button->geometry().right() - card.titleLabel()->geometry().left());
        }
    }
};

// The moc include has to follow the class, because a Q_OBJECT class declared in a .cpp file needs
// its generated code in the same file.
CUTLOOM_TEST_MAIN(SharedCardsTest)
#include "tst_shared_cards.moc"
