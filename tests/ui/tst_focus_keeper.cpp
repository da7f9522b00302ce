// The focus after the focused control goes away: a window laid out as the application's pages are
// (a rail of entries, a page with a search field and a list of rows of actions, the rail after the
// page in the focus chain), the focused action hidden, disabled, deleted, or its row built again as
// the queue does; the focus lands in the same pane, never on the rail, and a focus given on purpose
// stays where it was given.

#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "app/ui/focus_keeper.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPromise>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QtTest>

using namespace cutloom;

namespace {

struct Page {
    QWidget window;
    QWidget* list = nullptr;
    QVBoxLayout* rows = nullptr;
    QList<QWidget*> rail;

    explicit Page(int rowCount = 3) {
        auto* line = new QHBoxLayout(&window);
        auto* page = new QWidget(&window);
        page->setObjectName(QStringLiteral("page"));
        auto* column = new QVBoxLayout(page);
        auto* search = new QLineEdit(page);
        search->setObjectName(QStringLiteral("search"));
        column->addWidget(search);
        list = new QWidget(page);
        list->setObjectName(QStringLiteral("list"));
        rows = new QVBoxLayout(list);
        column->addWidget(list);
        buildRows(rowCount);
        // The rail is made after the page, so the window's focus chain runs from the page's last
        // control to the rail's first entry, as the shell's does.
        auto* railBox = new QWidget(&window);
        auto* railColumn = new QVBoxLayout(railBox);
        for (int i = 0; i < 3; ++i) {
            auto* entry = new QToolButton(railBox);
            entry->setObjectName(QStringLiteral("rail-%1").arg(i));
            entry->setFocusPolicy(Qt::StrongFocus);
            railColumn->addWidget(entry);
            rail << entry;
        }
        line->addWidget(railBox);
        line->addWidget(page, 1);
        window.resize(600, 400);
    }

    void buildRows(int count, const QString& label = QStringLiteral("job")) {
        for (int r = 0; r < count; ++r) {
            auto* row = new QWidget(list);
            row->setObjectName(QStringLiteral("row-%1").arg(r));
            auto* actions = new QHBoxLayout(row);
            actions->addWidget(new QLabel(label, row), 1);
            for (const char* name : {"a", "b"}) {
                auto* action = new QToolButton(row);
                action->setObjectName(QStringLiteral("row-%1-%2").arg(r).arg(QLatin1String(name)));
                action->setFocusPolicy(Qt::StrongFocus);
                actions->addWidget(action);
            }
            rows->addWidget(row);
        }
    }

    // As the queue rebuilds its list: every row hidden and deleted later, new rows in their places.
    void rebuildRows() {
        while (QLayoutItem* item = rows->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        buildRows(3, QStringLiteral("again"));
    }

    QWidget* named(const QString& name) const {
        // The newest of that name: rows built again take the old names.
        const auto all = window.findChildren<QWidget*>(name);
        for (auto it = all.crbegin(); it != all.crend(); ++it) {
            if (!(*it)->isHidden()) return *it;
        }
        return nullptr;
    }
};

}  // namespace

class TestFocusKeeper : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installFocusKeeper(); }
    void focusStaysInThePane_data();
    void focusStaysInThePane();
    void focusGivenOnPurposeStays();
    void queueRowKeepsTheFocus();
};

void TestFocusKeeper::focusStaysInThePane_data() {
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    QTest::newRow("hidden: the row's other action") << "row-1-a" << "hide" << "row-1-b";
    QTest::newRow("last action hidden: the row, not the rail") << "row-2-b" << "hide" << "row-2-a";
    QTest::newRow("disabled: the row's other action") << "row-2-b" << "disable" << "row-2-a";
    QTest::newRow("deleted: the row's other action") << "row-1-b" << "delete" << "row-1-a";
    QTest::newRow("deleted later") << "row-0-a" << "deleteLater" << "row-0-b";
    QTest::newRow("row deleted: the list's next row") << "row-1-a" << "delete row" << "list";
    QTest::newRow("rows built again: the same place") << "row-1-b" << "rebuild" << "row-1-b";
    QTest::newRow("list emptied: the page's first control") << "row-0-a" << "delete list" << "search";
}

void TestFocusKeeper::focusStaysInThePane() {
    QFETCH(QString, focused);
    QFETCH(QString, change);
    QFETCH(QString, expected);
    Page page;
    page.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&page.window));
    QPointer<QWidget> gone = page.named(focused);
    QVERIFY(gone);
    gone->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(gone->hasFocus());

    if (change == "hide") {
        gone->hide();
    } else if (change == "disable") {
        gone->setEnabled(false);
    } else if (change == "delete") {
        delete gone.data();
    } else if (change == "deleteLater") {
        gone->deleteLater();
    } else if (change == "delete row") {
        delete gone->parentWidget();
    } else if (change == "rebuild") {
        page.rebuildRows();
    } else if (change == "delete list") {
        delete page.list;
    }

    // Qt's own choice comes at once (the rail's first entry, or nothing); the page's comes after.
    const auto inPage = [&] {
        QWidget* w = QApplication::focusWidget();
        return w != nullptr && w != gone.data() && !page.rail.contains(w);
    };
    QTRY_VERIFY(inPage());
    QWidget* now = QApplication::focusWidget();
    if (expected == "list") {
        // Either neighbouring row, whichever stands nearer.
        QVERIFY2(page.list->isAncestorOf(now), qPrintable(now->objectName()));
        QVERIFY2(!now->objectName().startsWith("row-1-"), qPrintable(now->objectName()));
    } else {
        QCOMPARE(now->objectName(), expected);
        QCOMPARE(now, page.named(expected));
    }
}

void TestFocusKeeper::focusGivenOnPurposeStays() {
    Page page;
    page.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&page.window));
    QWidget* gone = page.named("row-2-b");
    gone->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(gone->hasFocus());
    // The screen hides the button and chooses the focus itself: the rail's last entry.
    gone->hide();
    page.rail.last()->setFocus(Qt::OtherFocusReason);
    // Once the posted work has run the choice still holds.
    QPointer<QObject> marker = new QObject;
    marker->deleteLater();
    QTRY_VERIFY(marker.isNull());
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), page.rail.last());
    // A row's action deleted after the screen had focused another of the page stays untouched as well.
    page.named("search")->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(page.named("search")->hasFocus());
    delete page.named("row-0-a");
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), page.named("search"));
}

void TestFocusKeeper::queueRowKeepsTheFocus() {
    // The queue page beside a rail made after it: cancel a waiting render by the keyboard, then
    // render it again; each time its row is built anew.
    QWidget window;
    auto* line = new QHBoxLayout(&window);
    JobQueue queue;
    std::vector<std::shared_ptr<QPromise<void>>> running;
    const JobBody body = [&running](JobContext) {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        running.push_back(promise);
        return promise->future();
    };
    auto* screen = new JobsScreen(&queue, &window);
    auto* rail = new QToolButton(&window);
    rail->setObjectName(QStringLiteral("rail-0"));
    rail->setFocusPolicy(Qt::StrongFocus);
    line->addWidget(rail);
    line->addWidget(screen, 1);
    window.resize(900, 600);
    queue.enqueue(JobKind::render, QStringLiteral("render one"), QStringLiteral("p"), body);
    queue.enqueue(JobKind::render, QStringLiteral("render two"), QStringLiteral("p"), body);  // waits
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const auto rowOf = [screen](const QString& title) -> JobRowView* {
        for (JobRowView* row : screen->rows()) {
            if (row->snapshot().title == title && row->isVisible()) return row;
        }
        return nullptr;
    };
    QTRY_VERIFY(rowOf(QStringLiteral("render two")) != nullptr);
    QToolButton* cancel = rowOf(QStringLiteral("render two"))->button(QStringLiteral("cancel"));
    QVERIFY(cancel != nullptr);
    cancel->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(cancel->hasFocus());
    QTest::keyClick(cancel, Qt::Key_Space);
    const auto statusOf = [&queue](const QString& title) {
        for (const JobSnapshot& job : queue.snapshots()) {
            if (job.title == title) return job.status;
        }
        return JobStatus::done;
    };
    QTRY_COMPARE(statusOf(QStringLiteral("render two")), JobStatus::cancelled);
    // The focus goes to the built-again row's own action, "Render again".
    QTRY_VERIFY(QApplication::focusWidget() != nullptr && QApplication::focusWidget() != rail &&
                QApplication::focusWidget()->objectName() == QLatin1String("retry"));
    QToolButton* again = rowOf(QStringLiteral("render two"))->button(QStringLiteral("retry"));
    QCOMPARE(QApplication::focusWidget(), again);
    QTest::keyClick(again, Qt::Key_Space);
    QTRY_VERIFY(rowOf(QStringLiteral("render two")) != nullptr &&
                rowOf(QStringLiteral("render two"))->snapshot().status == JobStatus::queued);
    // Waiting again: the focus stays on the queue page.
    QTRY_VERIFY(QApplication::focusWidget() != nullptr && QApplication::focusWidget() != rail &&
                screen->isAncestorOf(QApplication::focusWidget()));
    for (const auto& promise : running) promise->finish();
}

QTEST_MAIN(TestFocusKeeper)
#include "tst_focus_keeper.moc"
