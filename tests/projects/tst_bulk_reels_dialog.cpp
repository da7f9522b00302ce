// The bulk reels dialog and its rows: the source field and the clip-list hint by the number of
// sources, numbered source lines and the default source in the plan, the remove buttons by the
// number of rows, the create button's count following the typing, invalid rows keeping the dialog
// open with their messages under the right row, the default titles from the start number, and the
// keyboard (Escape cancels, Enter in a title moves on instead of closing).

#include "app/l10n/localizations.h"
#include "app/projects/bulk_reel_row.h"
#include "app/projects/bulk_reels_dialog.h"
#include "app/ui/button_keys.h"
#include "app/ui/theme.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// Without a path the asset gets one made from its id, such as /media/a.mp4. A path matters only
// where the shown title is to come from the file name.
MediaAsset source(const QString& id, const QString& title, qint64 durationMs, const QString& localPath = QString()) {
    MediaAsset asset;
    asset.id = id;
    asset.projectId = QStringLiteral("p");
    asset.sourceType = QStringLiteral("file");
    asset.title = title;
    asset.localPath = localPath.isEmpty() ? QStringLiteral("/media/") + id + QStringLiteral(".mp4") : localPath;
    asset.durationMs = durationMs;
    return asset;
}

const QList<MediaAsset> kOne{source("a", "Interview", 600000)};
// The second title is a web address, so the dialog shows the file's title instead, without the
// extension and the bracketed part: "Podcast Episode 7". Its length of one minute is what makes
// 1:10 invalid in the tests below.
const QList<MediaAsset> kTwo{source("a", "Interview", 600000),
                             source("b", "https://www.youtube.com/watch?v=x1", 60000, "/media/Podcast Episode 7 [abc123].mp4")};

// Compares channel by channel with the tolerance included, and leaves alpha out. Grabbed pixels
// can differ slightly from computed ones through rounding.
bool near(const QColor& a, const QColor& b, int tolerance) {
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}
// The opaque colour that results from painting top over below at the given alpha. A channel of 20
// under 60 at 0.30 gives 14 + 18 = 32.
QColor over(const QColor& below, const QColor& top, double alpha) {
    const auto mix = [&](int b, int t) { return int(std::lround(b * (1 - alpha) + t * alpha)); };
    return QColor(mix(below.red(), top.red()), mix(below.green(), top.green()), mix(below.blue(), top.blue()));
}
}  // namespace

// Every widget test builds a fresh root and a dialog under it, then works through the real fields
// and buttons. The fixture keeps only the root and the English texts, so nothing typed in one test
// reaches the next.
class TestBulkReelsDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt Test calls this after each test function and each data row. Deleting the root also
    // deletes a dialog still open under it, which is why no test has to close its own.
    void cleanup() { root_.reset(); }
    void sourcesAndHints_data();
    void sourcesAndHints();
    void numberedLinesAndDefaultSource();
    void removeButtonsFollowRowCount();
    void createCountFollowsTyping();
    void invalidRowsKeepTheDialogOpen();
    void emptyRowsCreateNothing();
    void defaultTitlesFromStartNumber();
    void rowLook();
    void escapeCancels();
    void enterInTitleMovesOn();
    void stateFallsBackToFirstSource();
    void screenshots();

private:
    // Returns null if the window is not exposed in time, so callers check the pointer before using
    // it.
    BulkReelsDialog* open(const QList<MediaAsset>& sources, int startNumber = 0,
                          const QString& locale = QStringLiteral("en"));
    void makeRoot(const QString& locale = QStringLiteral("en"));
    // Types the text into the field; each line break as a press of Return.
    static void type(QWidget* field, const QString& text) {
        // Key events are sent to the field directly, but the focus is moved first as it would be
        // for a user. Text goes in at the cursor, so a second call continues what is there; a
        // leading line break gives an empty first piece and thus starts with Return.
        field->setFocus();
        const QStringList lines = text.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClicks(field, lines[i]);
        }
    }

    // Owns the localization scope and, as parent, the dialogs opened on it.
    std::unique_ptr<QWidget> root_;
    AppLocalizationsPtr en_ = lookupAppLocalizations(QStringLiteral("en"));
};

void TestBulkReelsDialog::initTestCase() {
    // Must run before the tests that press Return on a focused button, such as the add and create
    // buttons.
    installReturnKeyActivation();
    // The clip-list reader's own messages follow the process-wide catalogue, which the root view
    // keeps at the interface language.
    setDefaultLocalizations(en_);
}

void TestBulkReelsDialog::makeRoot(const QString& locale) {
    // Assigning a new root destroys the previous one with all its children. The language,
    // direction and theme are set here before a dialog is created, so that the dialog is built
    // with them from the start.
    root_ = std::make_unique<QWidget>();
    auto* scope = new LocalizationScope(root_.get());
    scope->setLocale(AppLocale{locale, QString(), QString()});
    root_->setLayoutDirection(locale == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    theme::applyDarkTheme(root_.get());
    root_->resize(800, 700);
    root_->show();
}

// Constructs the dialog directly, without the callback of the static BulkReelsDialog::open().
// Tests using this helper watch the planned signal instead.
BulkReelsDialog* TestBulkReelsDialog::open(const QList<MediaAsset>& sources, int startNumber, const QString& locale) {
    makeRoot(locale);
    auto* dialog = new BulkReelsDialog(sources, startNumber, root_.get());
    dialog->show();
    if (!QTest::qWaitForWindowExposed(dialog)) return nullptr;
    return dialog;
}

void TestBulkReelsDialog::sourcesAndHints_data() {
    QTest::addColumn<int>("sources");
    QTest::addColumn<QStringList>("entries");  // empty: no source field
    QTest::newRow("one source") << 1 << QStringList{};
    QTest::newRow("two sources") << 2 << QStringList{"[1] Interview", "[2] Podcast Episode 7"};
}
void TestBulkReelsDialog::sourcesAndHints() {
    QFETCH(int, sources);
    QFETCH(QStringList, entries);
    auto* dialog = open(sources == 1 ? kOne : kTwo);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), en_->manualBulkClip());
    QCOMPARE(dialog->content()->width(), BulkReelsDialog::kContentWidth);
    // With a single source there is nothing to choose or to number, so both accessors return null.
    // Other code has to check them before use, as the tab order check in screenshots() does.
    QCOMPARE(dialog->sourceBox() != nullptr, !entries.isEmpty());
    QCOMPARE(dialog->numberingHint() != nullptr, !entries.isEmpty());
    if (!entries.isEmpty()) {
        QStringList shown;
        for (int i = 0; i < dialog->sourceBox()->count(); ++i) shown << dialog->sourceBox()->itemText(i);
        QCOMPARE(shown, entries);
        // The entry carries the asset id as its data; the number in brackets is only for reading
        // and for writing "@2".
        QCOMPARE(dialog->sourceBox()->itemData(1).toString(), QStringLiteral("b"));
        QCOMPARE(dialog->sourceBox()->currentData().toString(), QStringLiteral("a"));
        QCOMPARE(dialog->numberingHint()->text(), en_->write2SegmentLine());
        QVERIFY(dialog->numberingHint()->isVisible());
    }
    QCOMPARE(dialog->rows().size(), 2);
    for (BulkReelRow* row : dialog->rows()) {
        // The example text mentions "@2" only when a second source exists, since that number would
        // be an error with one.
        QCOMPARE(row->textField()->placeholderText().contains("@2"), sources > 1);
        QVERIFY(row->textField()->placeholderText().startsWith("Hook 05:00 - 05:05\nClip 1 01:12 - 01:40\nClip 2 "));
        QVERIFY(row->titleField()->text().isEmpty() && row->textField()->toPlainText().isEmpty());
    }
    QCOMPARE(dialog->createButton()->text(), en_->createReels(0));
}

void TestBulkReelsDialog::numberedLinesAndDefaultSource() {
    auto* dialog = open(kTwo);
    QVERIFY(dialog);
    // The spy has to exist before the click, because it records only what is emitted after it was
    // made.
    QSignalSpy planned(dialog, &BulkReelsDialog::planned);
    // Both lines carry a number, so the later change of the default source must leave this row
    // alone: it stays "a", "b".
    type(dialog->rows()[0]->textField(), "Hook @1 0:01 - 0:05\nClip 1 @2 0:10 - 0:20");
    // The second source becomes the default: lines without "@" now come from it.
    dialog->sourceBox()->setFocus();
    QTest::keyClick(dialog->sourceBox(), Qt::Key_Down);
    QCOMPARE(dialog->state().defaultSource(), QStringLiteral("b"));
    // The first line has no number and takes the new default "b"; the second names source 1. The
    // expected order is therefore "b", "a", the reverse of the first row.
    type(dialog->rows()[1]->textField(), "Clip 0:30 - 0:40\n@1 1:00 - 1:30");
    QCOMPARE(dialog->createButton()->text(), en_->createReels(2));
    dialog->createButton()->click();
    QCOMPARE(planned.size(), 1);
    const auto plan = planned.first().first().value<BulkReelPlan>();
    QCOMPARE(int(plan.reels.size()), 2);
    const auto sourcesOf = [](const std::vector<ReelSegment>& segments) {
        QStringList ids;
        for (const ReelSegment& s : segments) ids << s.assetId;
        return ids;
    };
    QCOMPARE(sourcesOf(plan.reels[0].first), (QStringList{"a", "b"}));
    QCOMPARE(sourcesOf(plan.reels[1].first), (QStringList{"b", "a"}));
    QCOMPARE(plan.reels[0].first[1].startMs, 10000);
    QCOMPARE(plan.reels[0].second, en_->reelLabel(1));
    QCOMPARE(plan.reels[1].second, en_->reelLabel(2));
    // A valid plan is sent and the dialog then closes as accepted.
    QVERIFY(!dialog->isVisible());
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
}

void TestBulkReelsDialog::removeButtonsFollowRowCount() {
    auto* dialog = open(kOne);
    QVERIFY(dialog);
    for (BulkReelRow* row : dialog->rows()) QVERIFY(row->removeButton()->isEnabled());
    QCOMPARE(dialog->rows()[0]->removeButton()->toolTip(), en_->removeRow());
    // Only the second row is filled, so the texts left after the removal show which row really
    // went.
    type(dialog->rows()[1]->titleField(), "Kept");
    type(dialog->rows()[1]->textField(), "Clip 0:01 - 0:05");
    // Removing the first row: the second one's texts move up with it.
    dialog->rows()[0]->removeButton()->click();
    QCOMPARE(dialog->rows().size(), 1);
    BulkReelRow* only = dialog->rows()[0];
    QCOMPARE(only->titleField()->text(), QStringLiteral("Kept"));
    QCOMPARE(only->textField()->toPlainText(), QStringLiteral("Clip 0:01 - 0:05"));
    // Object names carry the row's index, so they have to be renumbered when a row above is
    // removed.
    QCOMPARE(only->titleField()->objectName(), QStringLiteral("bulk-title-0"));
    QCOMPARE(only->textField()->objectName(), QStringLiteral("bulk-text-0"));
    // One row must always remain. A click on a disabled button does nothing, which the next lines
    // confirm by the unchanged count.
    QVERIFY(!only->removeButton()->isEnabled());
    only->removeButton()->click();
    QCOMPARE(dialog->rows().size(), 1);
    // A new row brings the button back on both.
    dialog->addRowButton()->setFocus();
    QTest::keyClick(dialog->addRowButton(), Qt::Key_Return);
    QCOMPARE(dialog->rows().size(), 2);
    QVERIFY(dialog->isVisible());
    for (BulkReelRow* row : dialog->rows()) QVERIFY(row->removeButton()->isEnabled());
    QCOMPARE(dialog->rows()[0]->titleField()->text(), QStringLiteral("Kept"));
    QVERIFY(dialog->rows()[1]->titleField()->text().isEmpty());
    // Polled rather than checked at once, as the focus may reach the new row only after events
    // have been handled.
    QTRY_VERIFY(dialog->rows()[1]->titleField()->hasFocus());
    QCOMPARE(dialog->rows()[1]->rowLabel()->text(), en_->reelLabel(2));
}

void TestBulkReelsDialog::createCountFollowsTyping() {
    auto* dialog = open(kTwo);
    QVERIFY(dialog);
    QCOMPARE(dialog->createButton()->text(), en_->createReels(0));
    // Stops one digit short on purpose, to see the count in the middle of typing.
    type(dialog->rows()[0]->textField(), "Clip 0:01 - 0:0");
    QCOMPARE(dialog->createButton()->text(), en_->createReels(0));  // 0:01 - 0:00 is no clip yet
    QTest::keyClicks(dialog->rows()[0]->textField(), "5");
    QCOMPARE(dialog->createButton()->text(), en_->createReels(1));
    type(dialog->rows()[1]->textField(), "@2 0:10 - 0:20");
    QCOMPARE(dialog->createButton()->text(), en_->createReels(2));
    // Past the second source's minute: that row no longer counts.
    type(dialog->rows()[1]->textField(), "\n@2 0:50 - 1:10");
    QCOMPARE(dialog->createButton()->text(), en_->createReels(1));
    dialog->addRow();
    // A title without clips is an error on creating, so it must not raise the count either.
    type(dialog->rows()[2]->titleField(), "Only a title");
    QCOMPARE(dialog->createButton()->text(), en_->createReels(1));
}

void TestBulkReelsDialog::invalidRowsKeepTheDialogOpen() {
    auto* dialog = open(kTwo);
    QVERIFY(dialog);
    QSignalSpy planned(dialog, &BulkReelsDialog::planned);
    // Three rows for three cases: one valid, one with a title but no clips, and one with bad
    // lines. The valid row must not be created on its own while others fail.
    dialog->addRow();
    type(dialog->rows()[0]->textField(), "Clip 0:01 - 0:05");
    type(dialog->rows()[1]->titleField(), "Only a title");
    type(dialog->rows()[2]->textField(), "@3 0:01 - 0:05\nsomething");
    dialog->createButton()->click();
    QVERIFY(dialog->isVisible());
    QCOMPARE(planned.size(), 0);
    const auto texts = [](BulkReelRow* row) {
        QStringList shown;
        for (QLabel* label : row->errorLabels()) shown << label->text();
        return shown;
    };
    QCOMPARE(texts(dialog->rows()[0]), QStringList{});
    QCOMPARE(texts(dialog->rows()[1]), QStringList{en_->reelHasNoClips()});
    // Only the unreadable second line is expected here, although the first names source 3 of two.
    QCOMPARE(texts(dialog->rows()[2]), QStringList{en_->lineError(2, en_->formatNotRecognizedExample())});
    // Each message stands under its own row's clip list, inside the row.
    QLabel* message = dialog->rows()[1]->errorLabels().first();
    QTRY_VERIFY(message->isVisible());
    // Polled because the new label gets its place only when the layout has run. Both geometries
    // are compared in the row's coordinates.
    QTRY_VERIFY(message->geometry().top() >= dialog->rows()[1]->textField()->geometry().bottom());
    QVERIFY(dialog->rows()[1]->rect().contains(message->geometry()));
    // The card of a row with errors has the error colour as its border; the others none.
    const QImage bad = dialog->rows()[1]->grab().toImage();
    const QImage good = dialog->rows()[0]->grab().toImage();
    const QColor page = good.pixelColor(0, 0);
    // The fill is translucent, so the expected colour is the surface colour at 30 % over the page
    // colour just read. It must be the same with and without errors.
    const QColor inside = over(page, theme::surfaceHigh, 0.30);
    QVERIFY2(near(good.pixelColor(good.width() / 2, 6), inside, 3), qPrintable(good.pixelColor(good.width() / 2, 6).name()));
    const QColor goodEdge = good.pixelColor(good.width() / 2, 0);
    QVERIFY2(qAbs(goodEdge.red() - goodEdge.green()) <= 4, qPrintable(goodEdge.name()));  // no red line
    const QColor edge = bad.pixelColor(bad.width() / 2, 0);
    // The error colour is recognized by red standing well above green, which needs no exact value.
    // On the valid row the two may differ by 4 at most.
    QVERIFY2(edge.red() - edge.green() > 60, qPrintable(edge.name()));
    QVERIFY(near(bad.pixelColor(bad.width() / 2, 6), inside, 3));
    // Typing keeps the messages; removing a row clears them all.
    QTest::keyClicks(dialog->rows()[1]->titleField(), "!");
    QCOMPARE(texts(dialog->rows()[1]), QStringList{en_->reelHasNoClips()});
    // The rows move up: the one with only a title is now row 0 and the one with bad lines row 1.
    // Messages kept by index would stand under the wrong row, so none may remain.
    dialog->rows()[0]->removeButton()->click();
    QCOMPARE(dialog->rows().size(), 2);
    for (BulkReelRow* row : dialog->rows()) QVERIFY(row->errorLabels().isEmpty());
    QVERIFY(dialog->state().errors().empty());
    // Fixed, the rows are created.
    dialog->rows()[0]->textField()->setPlainText("Clip 0:02 - 0:04");
    dialog->rows()[1]->textField()->setPlainText("@2 0:01 - 0:05");
    dialog->createButton()->click();
    QCOMPARE(planned.size(), 1);
    QCOMPARE(planned.first().first().value<BulkReelPlan>().reels[0].second, QStringLiteral("Only a title!"));
}

void TestBulkReelsDialog::emptyRowsCreateNothing() {
    auto* dialog = open(kOne);
    QVERIFY(dialog);
    QSignalSpy planned(dialog, &BulkReelsDialog::planned);
    // Blanks count as no title, so this row is skipped as empty and gets no "no clips" message,
    // unlike a row with a real title.
    type(dialog->rows()[0]->titleField(), "   ");
    dialog->createButton()->click();
    // Without any reel there is nothing to hand over, so the dialog stays open silently.
    QVERIFY(dialog->isVisible());
    QCOMPARE(planned.size(), 0);
    for (BulkReelRow* row : dialog->rows()) QVERIFY(row->errorLabels().isEmpty());
}

void TestBulkReelsDialog::defaultTitlesFromStartNumber() {
    // The start number is the count already used: 4 makes the first default title number 5.
    auto* dialog = open(kOne, 4);
    QVERIFY(dialog);
    // The placeholder shows the title that an unnamed row will really get, so it has to agree with
    // the plan below.
    QCOMPARE(dialog->rows()[0]->titleField()->placeholderText(), en_->reelLabel(5));
    QCOMPARE(dialog->rows()[1]->titleField()->placeholderText(), en_->reelLabel(6));
    // The row labels count the rows of the dialog.
    QCOMPARE(dialog->rows()[0]->rowLabel()->text(), en_->reelLabel(1));
    QSignalSpy planned(dialog, &BulkReelsDialog::planned);
    // Only the second row is filled: the empty first row keeps its number.
    type(dialog->rows()[1]->textField(), "Clip 0:01 - 0:05");
    dialog->createButton()->click();
    QCOMPARE(planned.size(), 1);
    const auto plan = planned.first().first().value<BulkReelPlan>();
    QCOMPARE(int(plan.reels.size()), 1);
    // The second row gets 4 + 2 = 6, just as its placeholder promised.
    QCOMPARE(plan.reels[0].second, en_->reelLabel(6));
}

void TestBulkReelsDialog::rowLook() {
    auto* dialog = open(kOne);
    QVERIFY(dialog);
    QPlainTextEdit* field = dialog->rows()[0]->textField();
    // QFontInfo describes the font actually in use, not the one asked for, so a missing family
    // that falls back to a proportional one is noticed.
    const QFontInfo font(field->font());
    QVERIFY2(font.fixedPitch(), qPrintable(font.family()));
    QCOMPARE(font.pixelSize(), 13);
    const int line = QFontMetrics(field->font()).lineSpacing();
    const int empty = field->height();
    // An empty field is three lines high plus some room for its frame and margins.
    QVERIFY(empty >= 3 * line && empty < 4 * line + 12);
    field->setPlainText("1\n2\n3\n4\n5");
    QVERIFY(field->height() > empty);
    const int five = field->height();
    // Twenty line breaks make 21 lines, the last one empty. The field grows with its text but
    // stops between eight and nine lines, leaving the rest to scrolling.
    field->setPlainText(QStringLiteral("x\n").repeated(20));
    QVERIFY(field->height() > five);
    QVERIFY(field->height() < 9 * line);
    QVERIFY(field->height() >= 8 * line);
    // Tab leaves the clip list instead of typing a tab.
    field->setPlainText(QString());
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Tab);
    QVERIFY(!field->hasFocus());
    QVERIFY(field->toPlainText().isEmpty());
}

void TestBulkReelsDialog::escapeCancels() {
    makeRoot();
    // Declared before the dialog opens, since the callback writes to it by reference.
    QList<BulkReelPlan> plans;
    // A QPointer turns null when the dialog is deleted, so the test can tell a deleted dialog from
    // one that is merely hidden.
    QPointer<BulkReelsDialog> dialog = BulkReelsDialog::open(root_.get(), kOne, 0, [&](BulkReelPlan plan) { plans << plan; });
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QTRY_VERIFY(dialog->rows()[0]->titleField()->hasFocus());
    QTest::keyClicks(dialog->rows()[0]->titleField(), "Half");
    // A valid clip makes sure that Escape alone is the reason no plan arrives.
    dialog->rows()[0]->textField()->setPlainText("Clip 0:01 - 0:05");
    QTest::keyClick(dialog->rows()[0]->titleField(), Qt::Key_Escape);
    QTRY_VERIFY(!dialog);  // closed and gone
    QVERIFY(plans.isEmpty());
}

void TestBulkReelsDialog::enterInTitleMovesOn() {
    makeRoot();
    QList<BulkReelPlan> plans;
    QPointer<BulkReelsDialog> dialog = BulkReelsDialog::open(root_.get(), kOne, 0, [&](BulkReelPlan plan) { plans << plan; });
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QLineEdit* title = dialog->rows()[0]->titleField();
    QPlainTextEdit* text = dialog->rows()[0]->textField();
    text->setPlainText("Clip 0:01 - 0:05");  // the row would be valid already
    QTRY_VERIFY(title->hasFocus());
    QTest::keyClicks(title, "Launch");
    QTest::keyClick(title, Qt::Key_Return);
    // The pointer is tested first, because a dialog closed by Return could already be deleted.
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(plans.isEmpty());
    QVERIFY(text->hasFocus());
    // In the clip list Enter starts a new line.
    text->moveCursor(QTextCursor::End);
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, "Clip 0:10 - 0:12");
    QVERIFY(dialog->isVisible());
    QCOMPARE(text->toPlainText(), QStringLiteral("Clip 0:01 - 0:05\nClip 0:10 - 0:12"));
    // Two clips in one row still make one reel.
    QCOMPARE(dialog->createButton()->text(), en_->createReels(1));
    // Enter on the create button creates.
    dialog->createButton()->setFocus();
    QTRY_VERIFY(dialog->createButton()->hasFocus());
    QTest::keyClick(dialog->createButton(), Qt::Key_Return);
    // The plan arrives during the key press, while the deletion of the dialog is waited for
    // afterwards.
    QCOMPARE(plans.size(), 1);
    QCOMPARE(plans[0].reels[0].second, QStringLiteral("Launch"));
    QCOMPARE(int(plans[0].reels[0].first.size()), 2);
    QTRY_VERIFY(!dialog);
}

void TestBulkReelsDialog::stateFallsBackToFirstSource() {
    // The state works without widgets, so its rules are checked here directly. An id that is not
    // among the sources, and no id at all, both lead back to the first source rather than keeping
    // the previous choice.
    BulkReelsDialogState state(kTwo, 0);
    QCOMPARE(state.defaultSource(), QStringLiteral("a"));
    state.setDefaultSource(QStringLiteral("b"));
    QCOMPARE(state.defaultSource(), QStringLiteral("b"));
    state.setDefaultSource(QStringLiteral("gone"));
    QCOMPARE(state.defaultSource(), QStringLiteral("a"));
    state.setDefaultSource(QStringLiteral("b"));
    state.setDefaultSource(std::nullopt);
    QCOMPARE(state.defaultSource(), QStringLiteral("a"));
    // A web-address title anywhere in the title gives way to the file's title; an empty one does not.
    QCOMPARE(bulkSourceTitle(source("c", "Live: http://example.com/x", 1, "/m/Live Show.mp4")), QStringLiteral("Live Show"));
    // "/m/.mp4" has no name before its extension, so there is no file title to use and the address
    // stays.
    QCOMPARE(bulkSourceTitle(source("d", "https://example.com/y", 1, "/m/.mp4")), QStringLiteral("https://example.com/y"));
    QCOMPARE(bulkSourceTitle(source("e", "Plain", 1, "/m/Other.mp4")), QStringLiteral("Plain"));
}

void TestBulkReelsDialog::screenshots() {
    for (const QString locale : {"en", "id", "ar"}) {
        // Qt Test runs cleanup() only after the whole function, so the previous language's dialog
        // is removed here by hand.
        cleanup();
        makeRoot(locale);
        // No callback is needed: the second row is invalid, so no plan is ever sent.
        auto* dialog = BulkReelsDialog::open(root_.get(), kTwo, 0, {});
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        const auto l10n = lookupAppLocalizations(locale);
        QCOMPARE(dialog->createButton()->text(), l10n->createReels(0));
        QCOMPARE(dialog->isRightToLeft(), locale == "ar");
        dialog->addRow();
        QCOMPARE(dialog->rows().size(), 3);
        dialog->rows()[0]->titleField()->setText("Sambal");
        dialog->rows()[0]->textField()->setPlainText("Hook @1 0:01 - 0:05\nClip 1 @2 0:10 - 0:20");
        // One unreadable line makes the row fail, so the picture shows a message as well as valid
        // rows, and the count is 2 of 3.
        dialog->rows()[1]->textField()->setPlainText("Clip 0:30 - 0:40\nsomething");
        dialog->rows()[2]->textField()->setPlainText("@2 0:05 - 0:15");
        dialog->createButton()->click();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->rows()[1]->errorLabels().size(), 1);
        QTRY_VERIFY(dialog->rows()[1]->errorLabels().first()->isVisible());
        // Brings the first row back into view, so that the picture and the layout checks start
        // from the top of the list.
        dialog->scrollArea()->ensureWidgetVisible(dialog->rows()[0]->titleField());
        QCOMPARE(dialog->createButton()->text(), l10n->createReels(2));
        saveScreenshot(dialog, QStringLiteral("bulk_reels_dialog"), locale);
        const QStringList faults = layoutFaults(dialog);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // The actions read from the start edge: cancel before create, add on the far side.
        const auto x = [dialog](QWidget* w) { return w->mapTo(dialog, QPoint(w->width() / 2, 0)).x(); };
        BulkReelRow* row = dialog->rows()[0];
        if (locale == "ar") {
            QVERIFY(x(dialog->cancelButton()) > x(dialog->createButton()));
            QVERIFY(x(row->titleField()) > x(row->removeButton()));
            QVERIFY(x(dialog->addRowButton()) > x(dialog->cancelButton()));
        } else {
            QVERIFY(x(dialog->cancelButton()) < x(dialog->createButton()));
            QVERIFY(x(row->titleField()) < x(row->removeButton()));
        }
        // Tab walks the dialog in reading order.
        QList<QWidget*> controls;
        if (dialog->sourceBox()) controls << dialog->sourceBox();
        // The remove button comes before the clip list, as it stands beside the title. A new
        // control in a row has to be added here at its place in the reading order.
        for (BulkReelRow* r : dialog->rows()) controls << r->titleField() << r->removeButton() << r->textField();
        controls << dialog->addRowButton() << dialog->cancelButton() << dialog->createButton();
        // An empty string means that the order holds; otherwise the text is shown as the reason
        // for the failure.
        const QString order = notInOrder(tabChain(dialog->sourceBox()), controls);
        QVERIFY2(order.isEmpty(), qPrintable(order));
    }
}

CUTLOOM_TEST_MAIN(TestBulkReelsDialog)
#include "tst_bulk_reels_dialog.moc"
