// Saved edit templates in the database: every readable row newest first, a row that is no template
// listed as unreadable (not failing the whole list), capture stored under a new id, and deletion.

#include "app/data/app_database.h"
#include "app/editor/panels/templates/edit_template_repository.h"
#include "tests/data/db_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

using namespace cutloom;
using namespace cutloom::test;

namespace {
// Rows get made-up creation times, so that the newest-first order does not depend on how fast they
// are inserted.
QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds); }
// The anchor names a clip that the look does not have, and the row is still readable.
const QString kGood = QStringLiteral(R"({"tpl":1,"look":{"v":3},"anchors":{"tpl-a":"end"},"ref":9000})");
}  // namespace

// insert writes rows straight to the table, past the repository, which is how data that is no
// template gets in. Each test starts with an empty database.
class TestEditTemplateRepository : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void loadAllListsUnreadableRows();
    void saveFromReelStoresTheCapture();
    void deleteRemovesTheRow();

private:
    void insert(const QString& id, const QString& name, const QString& data, qint64 seconds);
    // Declared in order of dependence: the database file lies in the directory, and the repository
    // holds a plain pointer to the database.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<AppDatabase> db_;
    std::unique_ptr<EditTemplateRepository> repo_;
};

void TestEditTemplateRepository::init() {
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_unique<AppDatabase>(dir_->filePath("templates.sqlite"));
    repo_ = std::make_unique<EditTemplateRepository>(db_.get());
}

// Releases in the reverse order of init, so the repository goes before the database it points to,
// and the database before its directory.
void TestEditTemplateRepository::cleanup() {
    repo_.reset();
    db_.reset();
    dir_.reset();
}

void TestEditTemplateRepository::insert(const QString& id, const QString& name, const QString& data, qint64 seconds) {
    AppDatabase* db = db_.get();
    // The lambda holds copies of its arguments, and await waits for the insert to finish, so the
    // row is there when the next call runs.
    await(db->run([db, id, name, data, seconds](Connection& c) {
        c.insert(db->templates, TemplateRow{.id = id, .name = name, .data = data, .createdAt = at(seconds)});
    }));
}

void TestEditTemplateRepository::loadAllListsUnreadableRows() {
    // The legacy form with a background: 4278190335 is 0xFF0000FF, the colour checked below.
    insert("legacy", "Old", R"({"v":3,"bg":4278190335})", 1000);
    insert("broken", "Broken", "{", 2000);
    insert("good", "Good", kGood, 3000);
    // Valid JSON, but the reference does not fit a qint64. It is unreadable for another reason
    // than the broken text above.
    insert("huge", "Huge", R"({"tpl":1,"look":{"v":3},"ref":18446744073709551615})", 4000);
    const SavedTemplates saved = await(repo_->loadAll());
    QStringList ids;
    for (const EditTemplate& t : saved.templates) ids << t.id;
    QCOMPARE(ids, (QStringList{"good", "legacy"}));
    QCOMPARE(saved.templates[0].referenceMs, qint64(9000));
    QCOMPARE(saved.templates[1].look.backgroundColor, 0xFF0000FFu);
    QStringList bad;
    for (const UnreadableTemplate& t : saved.unreadable) bad << t.id + QLatin1Char('/') + t.name;
    // Unreadable rows are newest first as well: 4000 comes before 2000. They keep the id, which
    // deleteTemplate needs, and the name.
    QCOMPARE(bad, (QStringList{"huge/Huge", "broken/Broken"}));
    QVERIFY(!saved.unreadable[0].error.isEmpty());
}

void TestEditTemplateRepository::saveFromReelStoresTheCapture() {
    ReelDocument d;
    TextClip title;
    title.id = QStringLiteral("t");
    title.text = QStringLiteral("{judul}");
    // The text ends at 900 in a reel of 5000, so it is captured with a start anchor.
    title.endMs = 900;
    d.texts = {title};
    ReelDraft draft;
    ReelSegment s;
    s.id = QStringLiteral("s");
    s.endMs = 5000;
    draft.segments = {s};
    const EditTemplate saved = await(repo_->saveFromReel(QStringLiteral("Promo"), d, draft));
    QCOMPARE(saved.name, QStringLiteral("Promo"));
    QVERIFY(!saved.id.isEmpty());
    QCOMPARE(saved.look.texts.size(), size_t(1));
    const SavedTemplates all = await(repo_->loadAll());
    QCOMPARE(all.templates.size(), size_t(1));
    // What saveFromReel returns has to equal what is read back from the stored row, including the
    // id.
    QCOMPARE(all.templates[0], saved);
    // A second save gets its own row.
    const EditTemplate again = await(repo_->saveFromReel(QStringLiteral("Promo"), d, draft));
    // The name is no key: two templates may both be called "Promo".
    QVERIFY(again.id != saved.id);
    QCOMPARE(await(repo_->loadAll()).templates.size(), size_t(2));
}

void TestEditTemplateRepository::deleteRemovesTheRow() {
    insert("a", "A", kGood, 1000);
    insert("broken", "Broken", "{", 2000);
    // Deleting goes by id and does not read the data, so a row that cannot be parsed can still be
    // removed.
    await(repo_->deleteTemplate(QStringLiteral("broken")));
    await(repo_->deleteTemplate(QStringLiteral("missing")));  // no error
    const SavedTemplates saved = await(repo_->loadAll());
    QVERIFY(saved.unreadable.empty());
    QCOMPARE(saved.templates.size(), size_t(1));
}

CUTLOOM_TEST_MAIN(TestEditTemplateRepository)
#include "tst_edit_template_repository.moc"
