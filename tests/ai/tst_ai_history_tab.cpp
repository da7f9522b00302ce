// The AI request history over a real database: the empty view without a header, the count and the
// total cost (summed once, rounded at the end), the rows' subtitle and kind glyphs, the favourite
// star that changes only when the table's change comes back, a refused write shown as an error
// notice, the reveal button only for an output file that exists, and the copy button.

#include "app/ai/ai_history_tab.h"
#include "app/data/data_providers.h"
#include "app/ui/async_content.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "tests/ai/ai_panel_fixture.h"
#include "tests/data/db_test_support.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QStackedWidget>
#include <QTimeZone>

using namespace cutloom;
using namespace cutloom::test;

namespace {

using Button = GenerationRowDelegate::Button;

// 2025-01-05 09:30 in the suites' time zone (Asia/Jakarta, UTC+7), plus `minutes`.
QDateTime at(int minutes = 0) {
    // The time is held in UTC, 02:30, so a subtitle that reads 09:30 shows the conversion to local
    // time; at(2) reads 09:32 and negative minutes go back.
    return QDateTime(QDate(2025, 1, 5), QTime(2, 30), Qt::UTC).addSecs(minutes * 60);
}

// A row with fixed token counts and no output path. `minutes` sets its place in the newest-first
// list, so tests choose it to fix the row numbers.
GenerationRow generation(const QString& id, const QString& kind, double cost, int minutes,
                         const QString& prompt = QStringLiteral("A prompt")) {
    return GenerationRow{.id = id,
                         .projectId = QStringLiteral("p"),
                         .kind = kind,
                         .model = QStringLiteral("gemini-2.5-flash"),
                         .prompt = prompt,
                         .inputTokens = 120,
                         .outputTokens = 45,
                         .costUsd = cost,
                         .favorite = false,
                         .createdAt = at(minutes)};
}

}  // namespace

// Tests of the view put rows into the table, open() the tab, and wait with QTRY for later changes,
// which come back through the database some time after a click. Clicks go to the list's viewport
// at points from buttonCentre. Results are read from the model by favorite() and from the database
// file by stored(), so the shown and the stored value are checked apart.
class TestAiHistoryTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        f_ = std::make_unique<AiPanelFixture>();
        QVERIFY(f_->start());
        revealed_.clear();
    }
    void cleanup() {
        // The window destroyed in stop() owns the tab, so the pointer is cleared before it
        // dangles.
        tab_ = nullptr;
        f_->stop();
        f_.reset();
    }
    void emptyShowsOnlyTheEmptyView();
    void headerCountsAndTotals();
    void totalIsRoundedOnce_data();
    void totalIsRoundedOnce();
    void kindGlyphs_data();
    void kindGlyphs();
    void favouriteFollowsTheTable();
    void refusedFavouriteIsAnErrorNotice();
    void revealOnlyForAnExistingFile();
    void copyPutsThePromptOnTheClipboard();
    void keyboardActsOnTheCurrentRow();
    void rightToLeftMirrorsTheRow();

private:
    void add(const GenerationRow& row) {
        AppDatabase* db = f_->database.get();
        await(db->run([db, row](Connection& c) { c.insert(db->generations, row); }));
    }
    // Null when the window is not exposed or the data does not appear in time, so callers wrap it
    // in QVERIFY. An empty history counts as data too: the empty view belongs to that state, not
    // to a loading or error state.
    AiHistoryTab* open(const QString& locale = QStringLiteral("en")) {
        tab_ = f_->show(new AiHistoryTab(*f_->container, f_->project,
                                         [this](const QString& path) {
                                             // Records the path in place of opening a file
                                             // manager, so tests can tell which file was asked for
                                             // and how often.
                                             revealed_ << path;
                                             return QtFuture::makeReadyFuture();
                                         }),
                        760, locale);
        if (!tab_) return nullptr;
        if (!QTest::qWaitFor([this] { return tab_->content()->shown() == AsyncContent::Shown::data; })) return nullptr;
        return tab_;
    }
    // The centre of a row's button in the list's viewport.
    QPoint buttonCentre(int row, Button button) const {
        GenerationListView* list = tab_->listView();
        const QModelIndex index = tab_->model()->index(row);
        // The place comes from the delegate's own geometry, which depends on whether the row can
        // reveal a file and on the text direction. A point taken earlier is stale once either
        // changes, and a reveal button that is not there gives an empty rectangle with no useful
        // centre.
        const QRect r = GenerationRowDelegate::buttonRect(list->visualRect(index), button,
                                                          index.data(GenerationListModel::CanRevealRole).toBool(),
                                                          list->layoutDirection());
        return r.center();
    }
    bool favorite(int row) const {
        return tab_->model()->index(row).data(GenerationListModel::FavoriteRole).toBool();
    }
    QString stored(const QString& sql) const { return RawDb(f_->database->path()).value(sql); }

    std::unique_ptr<AiPanelFixture> f_;
    AiHistoryTab* tab_ = nullptr;
    QStringList revealed_;
};

void TestAiHistoryTab::emptyShowsOnlyTheEmptyView() {
    // A request of another project is not this project's history.
    AppDatabase* db = f_->database.get();
    await(db->run([db](Connection& c) {
        c.insert(db->projects, Project{.id = "q", .name = "Q", .rootPath = "/q", .storageTarget = "local",
                                       .createdAt = at(), .updatedAt = at()});
    }));
    GenerationRow other = generation("g-other", "text", 0.5, 0);
    other.projectId = QStringLiteral("q");
    add(other);
    QVERIFY(open());
    QVERIFY(tab_->emptyView());
    QTRY_VERIFY(tab_->emptyView()->isVisible());
    QCOMPARE(tab_->emptyView()->title(), QStringLiteral("No AI history yet"));
    QVERIFY(!tab_->header()->isVisible());
    QVERIFY(!tab_->listView()->isVisible());

    // The first request of the project replaces the empty view with the header and the list.
    add(generation("g1", "text", 0.25, 0));
    // No reload is asked for: the insert itself makes the open tab change views. The count label
    // has no singular form, hence "1 generations" below.
    QTRY_VERIFY(tab_->header()->isVisible());
    QVERIFY(!tab_->emptyView()->isVisible());
    QCOMPARE(tab_->countLabel()->text(), QStringLiteral("1 generations"));
}

void TestAiHistoryTab::headerCountsAndTotals() {
    add(generation("a", "text", 0.0012, 0, "first"));
    // Inserted second but newest: minutes 0, 2 and 1 make the expected order b, c, a differ from
    // both insertion and id order, so an unsorted list would fail.
    add(generation("b", "image", 0.0100, 2, "second"));
    add(generation("c", "clips", 0.0003, 1, "third"));
    QVERIFY(open());
    QTRY_COMPARE(tab_->model()->rowCount(), 3);
    QVERIFY(tab_->header()->isVisible());
    QCOMPARE(tab_->countLabel()->text(), QStringLiteral("3 generations"));
    QCOMPARE(tab_->totalLabel()->text(), QStringLiteral("Total estimated cost: $0.0115"));
    // Newest first, as the provider gives them.
    QStringList prompts;
    for (int i = 0; i < 3; ++i) prompts << tab_->model()->index(i).data(Qt::DisplayRole).toString();
    QCOMPARE(prompts, (QStringList{"second", "third", "first"}));
    // The count and the total sit at the two ends of the header.
    QVERIFY(tab_->countLabel()->x() < tab_->totalLabel()->x());
    QCOMPARE(tab_->model()->index(2).data(GenerationListModel::SubtitleRole).toString(),
             QStringLiteral("gemini-2.5-flash \u2022 120/45 tokens \u2022 $0.0012 \u2022 2025-01-05 09:30"));
    QCOMPARE(tab_->model()->index(0).data(GenerationListModel::SubtitleRole).toString(),
             QStringLiteral("gemini-2.5-flash \u2022 120/45 tokens \u2022 $0.0100 \u2022 2025-01-05 09:32"));
    const QStringList faults = layoutFaults(tab_->window());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
}

void TestAiHistoryTab::totalIsRoundedOnce_data() {
    QTest::addColumn<QList<double>>("costs");
    QTest::addColumn<QString>("total");
    QTest::newRow("three rows") << QList<double>{0.0012, 0.0100, 0.0003} << "$0.0115";
    QTest::newRow("none") << QList<double>{} << "$0.0000";
    // Ten binary tenths sum to 0.9999999999999999.
    QTest::newRow("ten tenths") << QList<double>(10, 0.1) << "$1.0000";
    // Rounded row by row they would make two cents; summed first they make one.
    QTest::newRow("many tiny costs") << QList<double>(200, 0.00005) << "$0.0100";
    QTest::newRow("a thousand small costs") << QList<double>(1000, 0.0001) << "$0.1000";
    // 0.01145 is 114.5 ten-thousandths and goes up to 115; the next row, 114.49, goes down to 114.
    QTest::newRow("half rounds up") << QList<double>{0.01145} << "$0.0115";
    QTest::newRow("below half rounds down") << QList<double>{0.011449} << "$0.0114";
    // This is -0.1 ten-thousandths, which rounds to a negative zero; its sign must not reach the
    // text.
    QTest::newRow("never minus zero") << QList<double>{-0.00001} << "$0.0000";
}

void TestAiHistoryTab::totalIsRoundedOnce() {
    QFETCH(QList<double>, costs);
    QFETCH(QString, total);
    QList<GenerationRow> rows;
    // The list's size before each append serves as a distinct id. The rows never touch the
    // database; totalCostText works on the list alone.
    for (double cost : costs) rows << generation(QString::number(rows.size()), "text", cost, 0);
    QCOMPARE(totalCostText(rows), total);
}

void TestAiHistoryTab::kindGlyphs_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("icon");
    QTest::newRow("image") << "image" << "image_outlined";
    QTest::newRow("video") << "video" << "movie_outlined";
    QTest::newRow("tts") << "tts" << "record_voice_over_outlined";
    QTest::newRow("clips") << "clips" << "content_cut";
    // Post texts and caption translations are logged as "text", which has no glyph of its own.
    QTest::newRow("text") << "text" << "notes";
    // A capital letter and a trailing space: kinds are matched exactly, so this falls back to the
    // same glyph as "text".
    QTest::newRow("unknown") << "Image " << "notes";
}

void TestAiHistoryTab::kindGlyphs() {
    QFETCH(QString, kind);
    QFETCH(QString, icon);
    add(generation("g", kind, 0.001, 0));
    QVERIFY(open());
    QTRY_COMPARE(tab_->model()->rowCount(), 1);
    QCOMPARE(tab_->model()->index(0).data(GenerationListModel::IconNameRole).toString(), icon);
    // The glyph drawn is a real one of the set, not the dot drawn for unknown names.
    const QImage drawn = shellIcon(icon).pixmap(48, 48).toImage();
    // Unknown names still draw something, so checking the name alone would not notice an icon that
    // is missing from the set.
    const QImage dot = shellIcon(QStringLiteral("no-such-glyph")).pixmap(48, 48).toImage();
    QVERIFY(drawn != dot);
}

void TestAiHistoryTab::favouriteFollowsTheTable() {
    add(generation("g", "text", 0.001, 0, "sunset prompt"));
    add(generation("h", "text", 0.001, 1, "other prompt"));
    QVERIFY(open());
    QTRY_COMPARE(tab_->model()->rowCount(), 2);
    // The newer h is row 0, so the clicks below at row 1 must land on g; the order is checked
    // before relying on it.
    QCOMPARE(tab_->model()->index(1).data(GenerationListModel::IdRole).toString(), QStringLiteral("g"));
    GenerationListView* list = tab_->listView();
    const QPoint star = buttonCentre(1, Button::favorite);
    // Reads the drawn pixel at the star's centre, where a filled star shows its colour. Layouts
    // are settled first so that the grab shows the finished row.
    const auto starColour = [&] {
        settleLayouts();
        return list->viewport()->grab().toImage().pixelColor(star);
    };
    // Not yet amber. A pale or grey pixel may have a hue near amber by chance, so low saturation
    // is enough to count as unfilled.
    QVERIFY(qAbs(starColour().hue() - theme::amber.hue()) > 10 || starColour().saturation() < 80);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, star);
    // The tab does not touch its rows: the star fills once the table's change has come back.
    QVERIFY(!favorite(1));
    QTRY_VERIFY(favorite(1));
    QCOMPARE(stored("SELECT favorite FROM generations WHERE id = 'g'"), QStringLiteral("1"));
    QCOMPARE(stored("SELECT favorite FROM generations WHERE id = 'h'"), QStringLiteral("0"));
    QVERIFY(!favorite(0));
    const QColor filled = starColour();
    // Amber is compared channel by channel with a margin of 8, since the grabbed pixel may be
    // slightly off through blending.
    QVERIFY2(qAbs(filled.red() - 0xFF) < 8 && qAbs(filled.green() - 0xB0) < 8 && qAbs(filled.blue() - 0x20) < 8,
             qPrintable(filled.name()));

    // Again: the opposite of the stored value.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, star);
    QTRY_VERIFY(!favorite(1));
    QCOMPARE(stored("SELECT favorite FROM generations WHERE id = 'g'"), QStringLiteral("0"));
    QVERIFY(starColour() != filled);
    QVERIFY(!f_->notice());
}

void TestAiHistoryTab::refusedFavouriteIsAnErrorNotice() {
    add(generation("g", "text", 0.001, 0));
    QVERIFY(open());
    QTRY_COMPARE(tab_->model()->rowCount(), 1);
    // The trigger is added after the insert and the open, and fires on updates alone, so the list
    // loads normally and just the star's write fails. Its message must come through in the notice.
    RawDb(f_->database->path())
        .exec("CREATE TRIGGER refuse BEFORE UPDATE ON generations BEGIN SELECT RAISE(ABORT, 'generations are read-only'); END");
    QTest::mouseClick(tab_->listView()->viewport(), Qt::LeftButton, {}, buttonCentre(0, Button::favorite));
    QTRY_VERIFY(f_->notice() != nullptr);
    QVERIFY2(f_->notice()->property("error").toBool(), qPrintable(f_->notice()->text()));
    QVERIFY2(f_->notice()->text().contains("read-only"), qPrintable(f_->notice()->text()));
    QVERIFY(!favorite(0));
    QCOMPARE(stored("SELECT favorite FROM generations WHERE id = 'g'"), QStringLiteral("0"));
}

void TestAiHistoryTab::revealOnlyForAnExistingFile() {
    const QString file = f_->dir->filePath("projects/p/ai_image.png");
    {
        // The inner scope closes the file, so it is complete on disk before the tab looks for it.
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("png");
    }
    // Minutes 2, 1, 0 and -1 fix the order as with, gone, folder, none, which the list of flags
    // below follows.
    GenerationRow withFile = generation("with", "image", 0.04, 2);
    withFile.outputPath = file;
    GenerationRow gone = generation("gone", "image", 0.04, 1);
    gone.outputPath = f_->dir->filePath("projects/p/deleted.png");
    GenerationRow folder = generation("folder", "video", 0.5, 0);
    folder.outputPath = f_->dir->filePath("projects/p");  // a folder is no output file
    add(withFile);
    add(gone);
    add(folder);
    add(generation("none", "text", 0.001, -1));
    QVERIFY(open());
    QTRY_COMPARE(tab_->model()->rowCount(), 4);
    QList<bool> canReveal;
    for (int i = 0; i < 4; ++i) canReveal << tab_->model()->index(i).data(GenerationListModel::CanRevealRole).toBool();
    QCOMPARE(canReveal, (QList<bool>{true, false, false, false}));
    GenerationListView* list = tab_->listView();
    QVERIFY(GenerationRowDelegate::buttonRect(list->visualRect(tab_->model()->index(1)), Button::reveal, false,
                                              Qt::LeftToRight)
                .isEmpty());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, buttonCentre(0, Button::reveal));
    QTRY_COMPARE(revealed_, QStringList{file});
    // Without a reveal button the favourite takes the row's last place.
    QCOMPARE(buttonCentre(1, Button::favorite).x(), buttonCentre(0, Button::reveal).x());
    // The same x that revealed a file in row 0 now marks row 1 as a favourite, and the count of
    // reveals stays at one: hits follow each row's own layout.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, buttonCentre(1, Button::favorite));
    QTRY_VERIFY(favorite(1));
    QCOMPARE(revealed_.size(), 1);

    // The file deleted: the next build of the rows has no reveal button for it.
    QVERIFY(QFile::remove(file));
    // Deleting a file changes no table, so a write is needed to have the rows built again; the
    // favourite flag then also shows when the new rows have arrived.
    await(f_->container->read(generationsRepositoryProvider)->setFavorite("with", true));
    QTRY_VERIFY(favorite(0));
    QVERIFY(!tab_->model()->index(0).data(GenerationListModel::CanRevealRole).toBool());
}

void TestAiHistoryTab::copyPutsThePromptOnTheClipboard() {
    add(generation("g", "text", 0.001, 0, "Write five hooks about\nslow travel"));
    add(generation("h", "text", 0.001, 1, "newer"));
    QVERIFY(open());
    QTRY_COMPARE(tab_->model()->rowCount(), 2);
    // A known text first, so the comparison cannot pass on something an earlier test left there.
    QGuiApplication::clipboard()->setText("before");
    QTest::mouseClick(tab_->listView()->viewport(), Qt::LeftButton, {}, buttonCentre(1, Button::copy));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Write five hooks about\nslow travel"));
    // Copying tells nothing and stores nothing.
    QTest::qWait(50);
    // The short wait above gives a late notice time to appear; without it these checks could pass
    // too early.
    QVERIFY(!f_->notice());
    QCOMPARE(stored("SELECT count(*) FROM generations WHERE favorite = 1"), QStringLiteral("0"));
}

void TestAiHistoryTab::keyboardActsOnTheCurrentRow() {
    add(generation("g", "text", 0.001, 0, "older"));
    add(generation("h", "text", 0.001, 1, "newer"));
    QVERIFY(open());
    QTRY_COMPARE(tab_->model()->rowCount(), 2);
    GenerationListView* list = tab_->listView();
    QVERIFY(list->focusPolicy() & Qt::TabFocus);
    list->setFocus();
    // Starting from row 0, Down must move to row 1, and the keys after it act on that row, not on
    // the first.
    list->setCurrentIndex(tab_->model()->index(0));
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("older"));
    QTest::keyClick(list, Qt::Key_Space);
    QTRY_VERIFY(favorite(1));
    QVERIFY(!favorite(0));
    // No output file: Enter shows nothing.
    QTest::keyClick(list, Qt::Key_Return);
    // An unwanted reveal may come late, so the event loop runs briefly before the list is checked.
    QTest::qWait(20);
    QVERIFY(revealed_.isEmpty());
}

void TestAiHistoryTab::rightToLeftMirrorsTheRow() {
    add(generation("g", "text", 0.0012, 0, "اكتب خمسة خطافات عن السفر البطيء"));
    QVERIFY(open(QStringLiteral("ar")));
    QTRY_COMPARE(tab_->model()->rowCount(), 1);
    GenerationListView* list = tab_->listView();
    QCOMPARE(list->layoutDirection(), Qt::RightToLeft);
    const QRect row = list->visualRect(tab_->model()->index(0));
    // The buttons stand at the row's left end, the copy button furthest in.
    const QPoint copy = buttonCentre(0, Button::copy);
    const QPoint star = buttonCentre(0, Button::favorite);
    // With no output file the star takes the outermost place, here the left edge, and copy stands
    // to its right.
    QVERIFY(star.x() < row.center().x());
    QVERIFY(star.x() < copy.x());
    QVERIFY(tab_->countLabel()->x() > tab_->totalLabel()->x());
    // The point is the mirrored one, so the click misses the star if the list tests hits as for
    // left-to-right text.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, star);
    QTRY_VERIFY(favorite(0));
}

CUTLOOM_TEST_MAIN(TestAiHistoryTab)
#include "tst_ai_history_tab.moc"
