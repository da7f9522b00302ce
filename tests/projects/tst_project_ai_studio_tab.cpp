// The AI Studio tab of a project: four tabs in order over the three AI tools and the history, each
// page made the first time its tab is shown and given the project, the keyboard on the tab row, and
// the row read from the right in Arabic.

#include "app/ai/ai_history_tab.h"
#include "app/ai/ai_image_panel.h"
#include "app/ai/ai_metadata_panel.h"
#include "app/ai/veo_panel.h"
#include "app/projects/project_ai_studio_tab.h"
#include "app/ui/async_content.h"
#include "app/ui/page_tab_bar.h"
#include "tests/ai/ai_panel_fixture.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"

#include <QLabel>

using namespace cutloom;
using namespace cutloom::test;

class TestProjectAiStudioTab : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        f_ = std::make_unique<AiPanelFixture>();
        QVERIFY(f_->start());
    }
    void cleanup() {
        f_->stop();
        f_.reset();
    }
    void fourTabsInOrder_data();
    void fourTabsInOrder();
    void pagesAreMadeWhenFirstShown();
    void keyboardMovesBetweenTabs();
    void rightToLeftStartsAtTheRight();

private:
    ProjectAiStudioTab* open(const QString& locale = QStringLiteral("en")) {
        return f_->show(new ProjectAiStudioTab(*f_->container, f_->project), 900, locale);
    }
    std::unique_ptr<AiPanelFixture> f_;
};

void TestProjectAiStudioTab::fourTabsInOrder_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("en") << "en" << QStringList{"Copywriting", "Image", "Video", "History"};
    QTest::newRow("id") << "id" << QStringList{"Copywriting", "Gambar", "Video", "Riwayat"};
}

void TestProjectAiStudioTab::fourTabsInOrder() {
    QFETCH(QString, locale);
    QFETCH(QStringList, labels);
    ProjectAiStudioTab* studio = open(locale);
    QVERIFY(studio);
    QCOMPARE(studio->tabBar()->count(), 4);
    QStringList shown;
    for (int i = 0; i < 4; ++i) shown << studio->tabLabel(i)->text();
    QCOMPARE(shown, labels);
    // The row starts at the start edge and the first tab is current.
    QCOMPARE(studio->currentPage(), 0);
    for (int i = 1; i < 4; ++i) QVERIFY(studio->tabBar()->tab(i - 1)->x() < studio->tabBar()->tab(i)->x());
    QVERIFY(studio->tabBar()->tab(0)->mapTo(studio, QPoint()).x() < 40);
}

void TestProjectAiStudioTab::pagesAreMadeWhenFirstShown() {
    // A request of the project, to see that the history is the project's.
    AppDatabase* db = f_->database.get();
    await(db->run([db](Connection& c) {
        c.insert(db->generations, GenerationRow{.id = "g", .projectId = QStringLiteral("p"), .kind = "text",
                                                .model = "m", .prompt = "hooks", .costUsd = 0.002,
                                                .createdAt = QDateTime::currentDateTime()});
    }));
    ProjectAiStudioTab* studio = open();
    QVERIFY(studio);
    // Shown: the first page exists, the others not yet.
    QVERIFY(qobject_cast<AiMetadataPanel*>(studio->builtPage(ProjectAiStudioTab::metadataPage)));
    QVERIFY(studio->builtPage(ProjectAiStudioTab::metadataPage)->isVisible());
    for (int i = 1; i < 4; ++i) QVERIFY(!studio->builtPage(i));

    // A click on each tab makes its page and shows it in place of the one before.
    const auto choose = [&](int index) {
        QTest::mouseClick(studio->tabBar()->tab(index), Qt::LeftButton);
        QCOMPARE(studio->currentPage(), index);
        QVERIFY(studio->builtPage(index));
        QTRY_VERIFY(studio->builtPage(index)->isVisible());
        for (int other = 0; other < 4; ++other) {
            if (other != index && studio->builtPage(other)) QVERIFY(!studio->builtPage(other)->isVisible());
        }
    };
    choose(ProjectAiStudioTab::imagePage);
    QVERIFY(qobject_cast<AiImagePanel*>(studio->builtPage(ProjectAiStudioTab::imagePage)));
    QVERIFY(!studio->builtPage(ProjectAiStudioTab::videoPage));
    choose(ProjectAiStudioTab::videoPage);
    QVERIFY(qobject_cast<VeoPanel*>(studio->builtPage(ProjectAiStudioTab::videoPage)));
    choose(ProjectAiStudioTab::historyPage);
    auto* history = qobject_cast<AiHistoryTab*>(studio->builtPage(ProjectAiStudioTab::historyPage));
    QVERIFY(history);
    QTRY_COMPARE(history->model()->rowCount(), 1);
    QCOMPARE(history->model()->index(0).data(Qt::DisplayRole).toString(), QStringLiteral("hooks"));

    // Back to a page made before: the same page, not a second one.
    QWidget* first = studio->builtPage(ProjectAiStudioTab::metadataPage);
    choose(ProjectAiStudioTab::metadataPage);
    QCOMPARE(studio->builtPage(ProjectAiStudioTab::metadataPage), first);
    QCOMPARE(studio->findChildren<AiMetadataPanel*>().size(), 1);
    QCOMPARE(studio->findChildren<AiHistoryTab*>().size(), 1);
}

void TestProjectAiStudioTab::keyboardMovesBetweenTabs() {
    ProjectAiStudioTab* studio = open();
    QVERIFY(studio);
    QWidget* first = studio->tabBar()->tab(0);
    QVERIFY(first->focusPolicy() & Qt::TabFocus);
    first->setFocus();
    // The arrows choose the neighbouring tab and take the focus along.
    QTest::keyClick(first, Qt::Key_Right);
    QCOMPARE(studio->currentPage(), ProjectAiStudioTab::imagePage);
    QTest::keyClick(studio->tabBar()->tab(1), Qt::Key_Right);
    QCOMPARE(studio->currentPage(), ProjectAiStudioTab::videoPage);
    QTRY_VERIFY(studio->builtPage(ProjectAiStudioTab::videoPage) &&
                studio->builtPage(ProjectAiStudioTab::videoPage)->isVisible());
    QTest::keyClick(studio->tabBar()->tab(2), Qt::Key_Left);
    QCOMPARE(studio->currentPage(), ProjectAiStudioTab::imagePage);
    QVERIFY(studio->builtPage(ProjectAiStudioTab::imagePage)->isVisible());
    QVERIFY(!studio->builtPage(ProjectAiStudioTab::historyPage));
}

void TestProjectAiStudioTab::rightToLeftStartsAtTheRight() {
    ProjectAiStudioTab* studio = open(QStringLiteral("ar"));
    QVERIFY(studio);
    QCOMPARE(studio->tabLabel(3)->text(), QStringLiteral("السجل"));
    const auto x = [studio](int i) { return studio->tabBar()->tab(i)->mapTo(studio, QPoint()).x(); };
    QVERIFY(x(0) > x(1) && x(1) > x(2) && x(2) > x(3));
    QVERIFY(x(0) + studio->tabBar()->tab(0)->width() > studio->width() - 40);
}

CUTLOOM_TEST_MAIN(TestProjectAiStudioTab)
#include "tst_project_ai_studio_tab.moc"
