// The suggestion card and the copyable text tile: total length, score colours, the optional lines,
// the range tags, which actions the buttons run with and without a pick action, keyboard reach, and
// copying to the clipboard with its notice.

#include "app/l10n/localizations.h"
#include "app/ai/reel_suggestion_card.h"
#include "app/ui/button_keys.h"
#include "app/ui/dialogs.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// The ranges here are inputs to several expected values: a 5 s hook plus clips of 10 s and 5 s
// make the 20 s total, and the range tags spell out each start and end. Changing one number means
// changing those tests too.
ReelSuggestion sample(int score = 80, const QString& hookText = "Nobody tells you this") {
    ReelSuggestion s;
    s.title = "Why most startups fail";
    s.hook = {5000, 10000};
    s.clips = {{20000, 30000}, {60000, 65000}};
    s.reason = "A strong opening question and a complete story.";
    s.viralScore = score;
    s.hookText = hookText;
    return s;
}

struct Host : ViewHost {
    explicit Host(const QString& locale = QStringLiteral("en")) : ViewHost(locale, 480, false) {}
};
}  // namespace

class TestReelSuggestionCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test. A plain push button answers Space by itself but not Return,
    // so the Return press in actions() depends on this call.
    void initTestCase() { installReturnKeyActivation(); }

    void totalLength() {
        // Hook and clips are added up: 5000 + 10000 + 5000 = 20000 ms, which the tag then shows as
        // 00:20.
        QCOMPARE(suggestionTotalMs(sample()), qint64(20000));
        Host host;
        auto* card = host.add(new ReelSuggestionCard(sample(), std::nullopt, ReelSuggestionCardActions{}));
        QVERIFY(host.show());
        QCOMPARE(card->lengthTag()->label(), QStringLiteral("00:20"));
        ReelSuggestion hookOnly = sample();
        // With no clips left the hook still counts, so the total is its 5000 ms and not zero.
        hookOnly.clips.clear();
        QCOMPARE(suggestionTotalMs(hookOnly), qint64(5000));
    }

    // Rows sit on both sides of each limit: 75 is the lowest green score and 74 is amber, 50 is
    // the lowest amber and 49 has no colour. The ends of the range, 0 and 100, are covered as
    // well.
    void scoreColour_data() {
        QTest::addColumn<int>("score");
        QTest::addColumn<QColor>("expected");  // invalid: the tag's neutral colour
        QTest::newRow("75 green") << 75 << QColor(0x34, 0xC7, 0x59);
        QTest::newRow("74 amber") << 74 << QColor(0xFF, 0x9F, 0x0A);
        QTest::newRow("50 amber") << 50 << QColor(0xFF, 0x9F, 0x0A);
        QTest::newRow("49 none") << 49 << QColor();
        QTest::newRow("100 green") << 100 << QColor(0x34, 0xC7, 0x59);
        QTest::newRow("0 none") << 0 << QColor();
    }
    void scoreColour() {
        QFETCH(int, score);
        QFETCH(QColor, expected);
        QCOMPARE(suggestionScoreColour(score), expected);
        Host host;
        auto* card = host.add(new ReelSuggestionCard(sample(score), std::nullopt, ReelSuggestionCardActions{}));
        QVERIFY(host.show());
        QCOMPARE(card->scoreTag()->label(), AppLocalizations::of(card)->score(score));
        // The function reports "no colour" as an invalid QColor, but the tag must still be
        // painted, so the card is expected to swap in its neutral colour for scores such as 49.
        QCOMPARE(card->scoreTag()->colour(), expected.isValid() ? expected : ReelSuggestionCard::neutralTagColour());
    }

    void optionalLines_data() {
        QTest::addColumn<QString>("hookText");
        QTest::addColumn<bool>("withSource");
        QTest::newRow("hook text and source") << "Nobody tells you this" << true;
        QTest::newRow("empty hook text") << "" << true;
        // Three spaces are not an empty string, so this row fails if the card tests only for
        // emptiness and forgets to trim.
        QTest::newRow("blank hook text, no source") << "   " << false;
    }
    void optionalLines() {
        QFETCH(QString, hookText);
        QFETCH(bool, withSource);
        Host host;
        // A missing source is nullopt, and then the card has no source label at all, which the
        // null check further down relies on.
        const std::optional<QString> source = withSource ? std::optional<QString>("[1] Interview • 12:30") : std::nullopt;
        auto* card = host.add(new ReelSuggestionCard(sample(80, hookText), source, ReelSuggestionCardActions{}));
        QVERIFY(host.show());
        const bool quoted = !hookText.trimmed().isEmpty();
        // Blank hook text must leave the accessor null, not pointing at an empty label, so code
        // using this accessor has to check it first.
        QCOMPARE(card->hookTextLabel() != nullptr, quoted);
        if (quoted) QCOMPARE(card->hookTextLabel()->text(), "“" + hookText + "”");
        // No other label carries quotes.
        for (QLabel* label : card->findChildren<QLabel*>())
            if (label != card->hookTextLabel()) QVERIFY(!label->text().contains(QStringLiteral("“")));
        QCOMPARE(card->sourceLabel() != nullptr, withSource);
        if (withSource) QCOMPARE(card->sourceLabel()->fullText(), *source);
    }

    void longSourceLineIsCutToTwoLines() {
        Host host;
        QString longSource;
        // Each word ends with a space, so the last one leaves a trailing space. It is trimmed both
        // when passed in and when compared.
        for (int i = 0; i < 40; ++i) longSource += QStringLiteral("word%1 ").arg(i);
        auto* card = host.add(new ReelSuggestionCard(sample(), longSource.trimmed(), ReelSuggestionCardActions{}));
        // The width is fixed before the host is shown, so that forty words cannot fit in two lines
        // when the label is laid out.
        host.root.setFixedWidth(360);
        QVERIFY(host.show());
        QCOMPARE(card->sourceLabel()->fullText(), longSource.trimmed());
        const QString shown = card->sourceLabel()->text();
        QVERIFY(shown.endsWith(QStringLiteral("…")));
        // One line break means exactly two lines. The cut is made in text(), while fullText()
        // still returns the whole source.
        QCOMPARE(shown.count(QLatin1Char('\n')), 1);
    }

    void rangeTags() {
        Host host;
        auto* card = host.add(new ReelSuggestionCard(sample(), std::nullopt, ReelSuggestionCardActions{}));
        QVERIFY(host.show());
        // One hook tag comes first, then one per clip in order, so two clips give three tags. Clip
        // numbers start at 1, and 60000 ms reads 01:00.
        const QList<TagChip*>& tags = card->rangeTags();
        QCOMPARE(tags.size(), 3);
        QCOMPARE(tags.at(0)->label(), QStringLiteral("HOOK 00:05–00:10"));
        QCOMPARE(tags.at(0)->colour(), QColor(0xFF, 0xB0, 0x20));
        QCOMPARE(tags.at(1)->label(), QStringLiteral("CLIP 1 00:20–00:30"));
        QCOMPARE(tags.at(2)->label(), QStringLiteral("CLIP 2 01:00–01:05"));
        QCOMPARE(tags.at(2)->colour(), QColor(0x3D, 0xA5, 0xF4));
        // Every tag is inside the card.
        for (TagChip* tag : tags) QVERIFY(card->rect().contains(tag->mapTo(card, tag->rect().bottomRight())));
    }

    // The same two buttons have different jobs: with a pick action they append or replace, without
    // one they save and open or just save. Dismiss is tried with a pick action and play without.
    void actions_data() {
        QTest::addColumn<bool>("withPick");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pick: append") << true << "secondary" << "pick(false)";
        QTest::newRow("pick: replace") << true << "primary" << "pick(true)";
        QTest::newRow("pick: dismiss") << true << "dismiss" << "dismiss";
        QTest::newRow("save and open") << false << "secondary" << "saveAndOpen";
        QTest::newRow("save") << false << "primary" << "save";
        QTest::newRow("play") << false << "play" << "play";
    }
    void actions() {
        QFETCH(bool, withPick);
        QFETCH(QString, button);
        QFETCH(QString, expected);
        // Declared ahead of the host because the callbacks hold a reference to it: locals are
        // destroyed in reverse order, so the list outlives the card.
        QStringList calls;
        ReelSuggestionCardActions acts{
            .play = [&] { calls << "play"; },
            .save = [&] { calls << "save"; },
            .saveAndOpen = [&] { calls << "saveAndOpen"; },
            .dismiss = [&] { calls << "dismiss"; },
        };
        // Setting this one callback is what switches the card to its picking mode; save and
        // saveAndOpen stay set, so a button wired to the wrong one shows up in the list.
        if (withPick) acts.pick = [&](bool replace) { calls << QStringLiteral("pick(%1)").arg(replace ? "true" : "false"); };
        Host host;
        auto* card = host.add(new ReelSuggestionCard(sample(), std::nullopt, acts));
        QVERIFY(host.show());
        const auto l10n = AppLocalizations::of(card);
        // "&&" shows as "&" on a button.
        const auto shown = [](QPushButton* b) { return b->text().replace("&&", "&"); };
        // Once the doubled ampersands are gone, a single one left over would be read by Qt as a
        // shortcut marker and vanish from the label. text() returns a copy, so the button itself
        // is not altered.
        QVERIFY(!card->secondaryButton()->text().remove("&&").contains('&'));
        QCOMPARE(shown(card->secondaryButton()), withPick ? l10n->addToReel() : l10n->saveAndOpen());
        QCOMPARE(shown(card->primaryButton()), withPick ? l10n->replaceSegments() : l10n->saveAction());
        QPushButton* target = button == "secondary" ? card->secondaryButton()
                              : button == "primary" ? card->primaryButton()
                              : button == "dismiss" ? card->dismissButton()
                                                    : card->playButton();
        QTest::mouseClick(target, Qt::LeftButton);
        QCOMPARE(calls, QStringList{expected});
        // The keyboard presses it too.
        target->setFocus();
        // Return and Space each have to add exactly one call. With the mouse click that makes
        // three entries, so a key that fires twice fails as surely as one that does nothing.
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Space);
        QCOMPARE(calls, (QStringList{expected, expected, expected}));
    }

    void tabReachesEveryButton() {
        Host host;
        auto* card = host.add(new ReelSuggestionCard(sample(), std::nullopt, ReelSuggestionCardActions{}));
        QVERIFY(host.show());
        // Keyboard focus is only given in an active window, and activation may arrive later, hence
        // the retrying check after setFocus().
        host.root.activateWindow();
        card->playButton()->setFocus();
        QTRY_VERIFY(card->playButton()->hasFocus());
        // The list starts with the play button, so three Tab presses complete the four. Each press
        // goes to whichever widget holds focus at that moment, which makes the list the real tab
        // order.
        QList<QWidget*> order{QApplication::focusWidget()};
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget();
        }
        QCOMPARE(order, (QList<QWidget*>{card->playButton(), card->dismissButton(), card->secondaryButton(),
                                         card->primaryButton()}));
    }

    void copyTile() {
        Host host;
        auto* tile = host.add(new CopyableTextTile("Caption", "Three habits that changed my mornings #productivity"));
        QVERIFY(host.show());
        // Puts other text on the clipboard first, so the later comparison can only pass if the
        // tile really copied.
        QGuiApplication::clipboard()->setText("something else");
        QCOMPARE(tile->copyButton()->toolTip(), AppLocalizations::of(tile)->copyAction());
        QVERIFY(tile->textLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        tile->copyButton()->setFocus();
        QTest::keyClick(tile->copyButton(), Qt::Key_Space);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Three habits that changed my mornings #productivity"));
        SnackHost* snacks = SnackHost::find(tile);
        // current() is checked for null here because the next line reads its text. The notice is
        // built around the tile's title, "Caption".
        QVERIFY(snacks != nullptr && snacks->current() != nullptr);
        QCOMPARE(snacks->current()->text(), QStringLiteral("Caption copied"));
    }

    void screenshots_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << "en";
        QTest::newRow("ar") << "ar";
    }
    void screenshots() {
        QFETCH(QString, locale);
        Host host(locale);
        // The pick callback does nothing; it is there so the first card is drawn with its picking
        // buttons. The second card has no hook text, source or pick, showing the shortest form.
        host.add(new ReelSuggestionCard(sample(), QString("[1] Interview with a founder about the first year • 42:10"),
                                        ReelSuggestionCardActions{.pick = [](bool) {}}));
        host.add(new ReelSuggestionCard(sample(62, ""), std::nullopt, ReelSuggestionCardActions{}));
        host.add(new CopyableTextTile(locale == "ar" ? "التعليق" : "Caption", "Three habits that changed my mornings"));
        QVERIFY(host.show());
        const QImage image = host.root.grab().toImage();
        QVERIFY(!image.isNull());
        const QString folder = qEnvironmentVariable("CUTLOOM_SCREENSHOTS");
        // The picture is rendered and checked on every run but written only when the variable
        // names a folder. With a folder set, a failed save fails the test.
        if (!folder.isEmpty()) QVERIFY(image.save(QDir(folder).filePath("segrows_card_" + locale + ".png")));
    }
};

CUTLOOM_TEST_MAIN(TestReelSuggestionCard)
#include "tst_reel_suggestion_card.moc"
