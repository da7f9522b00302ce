// Saving an edit into a real database: one write per burst, one more for the edits made during a
// write, draft and composition always from one state, failures shown and kept for the next try,
// and the unsaved edit of a closing editor stored before the database closes.

#include "tests/data/db_test_support.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Version v of the edit: the draft's title and the document's one text both read "v<n>", and the
// draft holds n pieces, so a stored pair from two different states is caught.
EditorSnapshot version(int n) {
    std::vector<ReelSegment> pieces;
    for (int i = 0; i < n; ++i) pieces.push_back(piece("s" + QString::number(i), 0, 1000 + i));
    ReelDraft draft = draftOf(pieces).copyWith({.title = "v" + QString::number(n)});
    TextClip text;
    text.id = QStringLiteral("t");
    text.trackId = QStringLiteral("text-1");
    text.text = "v" + QString::number(n);
    text.endMs = 500;
    ReelDocument doc;
    doc = doc.copyWith({.texts = std::vector<TextClip>{text}});
    return EditorSnapshot::create(draft, doc.ensureTracks());
}

struct Stored {
    QString title;
    int segments = 0;
    QString text;
};

// One statement, so the three values come from one committed state of the file.
Stored stored(const QString& path) {
    RawDb raw(path);
    const auto rows = raw.rows(QStringLiteral(
        "SELECT title, (SELECT COUNT(*) FROM reel_segments WHERE reel_id = 'r1'), composition FROM reels "
        "WHERE id = 'r1'"));
    Stored s;
    if (rows.isEmpty()) return s;
    s.title = rows[0].value(0);
    s.segments = rows[0].value(1).toInt();
    const QString composition = rows[0].value(2);
    if (!composition.isEmpty() && composition != QLatin1String("NULL")) {
        const ReelDocument doc = ReelDocument::decode(composition);
        if (!doc.texts.empty()) s.text = doc.texts[0].text;
    }
    return s;
}

bool waitForState(EditorController& c, EditorController::SaveState state, int timeoutMs = 5000) {
    return waitUntil([&] { return c.saveState() == state; }, timeoutMs);
}

}  // namespace

class TestEditorSaving : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void burstGivesOneWrite();
    void commitDuringAWriteGivesExactlyOneMore();
    void storedDraftAndCompositionAlwaysMatchOneState();
    void failedWriteKeepsTheEditAndStoresItLater_data();
    void failedWriteKeepsTheEditAndStoresItLater();
    void disposeStoresTheUnsavedEditBeforeTheDatabaseCloses();
    void disposeDuringAWriteStoresTheLatestEdit();
    void nothingIsWrittenWithoutAChange();
};

void TestEditorSaving::burstGivesOneWrite() {
    EditorFixture f;
    EditorController& c = f.open(version(1).draft(), version(1).document());
    QSignalSpy writes(f.database(), &AppDatabase::tablesChanged);
    for (int n = 2; n <= 6; ++n) {
        c.commit(version(n));
        QCOMPARE(c.saveState(), EditorController::SaveState::pending);
        QTest::qWait(100);  // well inside the 600 ms of the autosave
    }
    QCOMPARE(writes.count(), 0);
    QVERIFY(waitForState(c, EditorController::SaveState::saved));
    settle();
    QCOMPARE(writes.count(), 1);
    const Stored s = stored(f.databasePath());
    QCOMPARE(s.title, QStringLiteral("v6"));
    QCOMPARE(s.segments, 6);
    QCOMPARE(s.text, QStringLiteral("v6"));
}

void TestEditorSaving::commitDuringAWriteGivesExactlyOneMore() {
    EditorFixture f;
    EditorController& c = f.open(version(1).draft(), version(1).document());
    QSignalSpy writes(f.database(), &AppDatabase::tablesChanged);
    QSignalSpy states(&c, &EditorController::saveStateChanged);
    c.commit(version(2));
    QFuture<void> first = c.saveNow();
    QCOMPARE(c.saveState(), EditorController::SaveState::saving);
    // The write has been sent; its answer reaches the controller only through the event loop.
    c.commit(version(3));
    c.commit(version(4));
    QCOMPARE(c.saveState(), EditorController::SaveState::saving);
    QFuture<void> followUp = c.saveNow();
    QFuture<void> again = c.saveNow();  // still one follow-up
    QVERIFY(waitForFuture(first));
    QVERIFY(waitForFuture(followUp));
    QVERIFY(waitForFuture(again));
    QVERIFY(!futureError(followUp));
    QCOMPARE(c.saveState(), EditorController::SaveState::saved);
    settle();
    QTest::qWait(700);  // no autosave is left over
    QCOMPARE(writes.count(), 2);
    QCOMPARE(stored(f.databasePath()).title, QStringLiteral("v4"));
}

void TestEditorSaving::storedDraftAndCompositionAlwaysMatchOneState() {
    EditorFixture f;
    EditorController& c = f.open(version(1).draft(), version(1).document());
    QStringList mismatches;
    int checked = 0;
    const QString path = f.databasePath();
    connect(f.database(), &AppDatabase::tablesChanged, this, [&] {
        const Stored s = stored(path);
        ++checked;
        if (s.title != s.text || s.title != "v" + QString::number(s.segments)) {
            mismatches << s.title + '/' + s.text + '/' + QString::number(s.segments);
        }
    });
    // Commits land before, during and after writes.
    for (int n = 2; n <= 12; ++n) {
        c.commit(version(n));
        if (n % 3 == 0) (void)c.saveNow();
        QTest::qWait(n % 2 == 0 ? 1 : 15);
    }
    QVERIFY(waitForState(c, EditorController::SaveState::saved));
    settle();
    QVERIFY(checked >= 3);
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(", ")));
    QCOMPARE(stored(path).title, QStringLiteral("v12"));
}

void TestEditorSaving::failedWriteKeepsTheEditAndStoresItLater_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("reel row deleted") << false;
    QTest::newRow("database refuses writes") << true;
}

void TestEditorSaving::failedWriteKeepsTheEditAndStoresItLater() {
    QFETCH(bool, readOnly);
    EditorFixture f;
    EditorController& c = f.open(version(1).draft(), version(1).document());
    AppDatabase* db = f.database();
    RawDb raw(f.databasePath());
    if (readOnly) {
        QVERIFY(waitForFuture(db->run([](Connection& conn) { conn.executeRaw(QStringLiteral("PRAGMA query_only = 1")); })));
    } else {
        raw.exec(QStringLiteral("DELETE FROM reels WHERE id = 'r1'"));
    }
    c.commit(version(2));
    QFuture<void> save = c.saveNow();
    QVERIFY(waitForFuture(save));
    QVERIFY(futureError(save));
    QCOMPARE(c.saveState(), EditorController::SaveState::failed);
    QVERIFY(!c.saveError().isEmpty());
    QCOMPARE(c.draft().title, QStringLiteral("v2"));  // the edit stays

    if (readOnly) {
        QVERIFY(waitForFuture(db->run([](Connection& conn) { conn.executeRaw(QStringLiteral("PRAGMA query_only = 0")); })));
    } else {
        raw.exec(QStringLiteral("INSERT INTO reels (id, project_id, title, aspect_ratio, reframe, created_at, "
                                "updated_at) VALUES ('r1', 'p1', 'x', 'portrait9x16', 'center', 0, 0)"));
    }
    // The next change stores the whole edit.
    c.commit(version(3));
    QCOMPARE(c.saveState(), EditorController::SaveState::pending);
    QVERIFY(c.saveError().isEmpty());
    QVERIFY(waitForState(c, EditorController::SaveState::saved));
    const Stored s = stored(f.databasePath());
    QCOMPARE(s.title, QStringLiteral("v3"));
    QCOMPARE(s.segments, 3);
    QCOMPARE(s.text, QStringLiteral("v3"));
}

void TestEditorSaving::disposeStoresTheUnsavedEditBeforeTheDatabaseCloses() {
    EditorFixture f;
    EditorController& c = f.open(version(1).draft(), version(1).document());
    c.commit(version(2));
    c.commit(version(3));
    c.dispose();
    QVERIFY(c.isDisposed());
    // No event loop runs between the editor closing and the database closing.
    f.closeDatabase();
    const Stored s = stored(f.databasePath());
    QCOMPARE(s.title, QStringLiteral("v3"));
    QCOMPARE(s.segments, 3);
    QCOMPARE(s.text, QStringLiteral("v3"));
}

void TestEditorSaving::disposeDuringAWriteStoresTheLatestEdit() {
    EditorFixture f;
    EditorController& c = f.open(version(1).draft(), version(1).document());
    c.commit(version(2));
    (void)c.saveNow();
    c.commit(version(3));
    c.dispose();
    f.closeDatabase();
    QCOMPARE(stored(f.databasePath()).title, QStringLiteral("v3"));
}

void TestEditorSaving::nothingIsWrittenWithoutAChange() {
    EditorFixture f;
    EditorController& c = f.open(version(1).draft(), version(1).document());
    QSignalSpy writes(f.database(), &AppDatabase::tablesChanged);
    QFuture<void> save = c.saveNow();
    QVERIFY(save.isFinished());
    // A change undone is no change from what is stored.
    c.commit(version(2));
    c.undo();
    QTest::qWait(700);
    settle();
    QCOMPARE(writes.count(), 0);
    // Disposing right after a save writes nothing more.
    c.commit(version(4));
    QVERIFY(waitForFuture(c.saveNow()));
    settle();
    QCOMPARE(writes.count(), 1);
    c.dispose();
    f.closeDatabase();
    QCOMPARE(writes.count(), 1);
    const QString updated = RawDb(f.databasePath()).value(QStringLiteral("SELECT title FROM reels WHERE id = 'r1'"));
    QCOMPARE(updated, QStringLiteral("v4"));
}

CUTLOOM_TEST_MAIN(TestEditorSaving)
#include "tst_editor_saving.moc"
