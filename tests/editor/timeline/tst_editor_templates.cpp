// The editor's Templates menu over a real temporary database: saving the reel's look as "Promo"
// (a name prompt, the row stored, a notice), applying a built-in with a picked logo in one undo
// step, the saved template offered beside the built-ins, and a stored row that is no template listed
// and deleted from the dialog while the others still show.

#include "app/core/provider_container.h"
#include "app/data/app_database.h"
#include "app/data/data_providers.h"
#include "app/data/reel_repository.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/templates/apply_template_dialog.h"
#include "app/editor/timeline/editor_screen.h"
#include "app/player/player_controller.h"
#include "app/ui/dialogs.h"
#include "app/ui/theme.h"
#include "tests/projects/project_screen_container.h"
#include "tests/editor/timeline/editor_screen_rig.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/piece_ranges.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QImage>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Drives a real editor window with clicks and key presses, then checks three places: the template
// rows in the database, the controller's document and the notices the window showed. Both tests go
// through Rig, which seeds a project and a reel before a window exists; show() must succeed before
// the screen, controller or dialog helpers are used. Menu entries then open the name prompt or the
// apply dialog, whose widgets are found by object name. Their effects arrive through the event
// loop, so the tests poll with the QTRY macros and await only the database calls and the setup.
const QDateTime kT = kEditorRigTime;

// Members are destroyed in reverse order, so the temporary folder, declared first, outlives the
// database and the widgets that use files in it.
struct Rig {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    std::shared_ptr<AppDatabase> database;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> root;
    EditorScreen* screen = nullptr;
    QList<QPair<QString, bool>> notices;
    // The file picker's answer. It stays empty until a test sets it, and it is read at the moment
    // the pick button is clicked.
    std::optional<QString> picked;
    QStringList pickedExtensions;

    Rig() {
        // The database pointer is still null here and is filled by this call, so the seeding below
        // has to come after it.
        container = makeScreenContainer(*dir, dir->filePath(QStringLiteral("cutloom.sqlite")), database);
        const QString folder = dir->path();
        seedEditorProject(database.get(), dir->mkdir(QStringLiteral("projects/p1")),
                          {rigVideoAsset(QStringLiteral("a1"), QStringLiteral("A"), folder)}, {QStringLiteral("r1")},
                          QStringLiteral("Morning talk"), QStringLiteral("reel"));
        std::vector<ReelSegment> pieces;
        for (int i = 0; i < 2; ++i) {
            // Gives s1 the source range 0 to 6000 and s2 10000 to 16000. Together they make a
            // 12000 ms reel, the length that the tag text and the logo check rely on.
            pieces.push_back(pieceOf(QStringLiteral("s%1").arg(i + 1), i * 10000, i * 10000 + 6000, QStringLiteral("a1")));
        }
        ReelDraft draft = rigDraft(QStringLiteral("r1"), QStringLiteral("Morning talk"), ReelKind::reel, pieces);
        // Awaited so that the draft is stored before show() opens the editor on it.
        await(ReelRepository(database.get()).saveDraft(draft));
    }
    ~Rig() { endScreenRig(root, container, database); }

    // Returns false when no window was made or the editor view did not appear in time, so callers
    // wrap it in QVERIFY before touching the screen.
    bool show() {
        EditorWindowOptions options;
        // Stands in for the system's file dialog. It captures the rig itself, not a copy of the
        // path, so a test can set the answer after the window is open.
        options.hooks.pickFile = [this](const QString&, const QStringList& extensions) {
            pickedExtensions = extensions;
            return QtFuture::makeReadyFuture(picked);
        };
        options.snacks = true;
        options.made = [this](EditorScreen* made) {
            // The screen is the connection's context object, so the link ends with the screen and
            // cannot write into the rig's list after that.
            QObject::connect(made, &EditorScreen::noticeShown, made,
                             [this](const QString& text, bool error) { notices << qMakePair(text, error); });
        };
        screen = openEditorWindow(root, *container, std::move(options));
        if (screen == nullptr) return false;
        return waitUntil([this] { return screen->view() == EditorScreen::View::editor; });
    }
    EditorController* controller() const { return screen->state()->controller(); }
    ApplyTemplateDialog* dialog() const { return root->findChild<ApplyTemplateDialog*>(); }
    // Reads the table anew on every call, which lets QTRY_COMPARE poll it until a write has
    // landed. A row comes out as id=name, for example "ok=Kelas".
    QStringList storedRows() const {
        AppDatabase* db = database.get();
        return await(db->run([db](Connection& c) {
            QStringList out;
            for (const TemplateRow& row : c.selectRows(db->templates)) out << row.id + QLatin1Char('=') + row.name;
            return out;
        }));
    }
    // Runs one entry of the app bar's template menu, as a click on it does.
    void runMenu(int entry) {
        // Entries are addressed by position: 0 saves and 1 applies. Reordering the menu breaks
        // both tests.
        QMenu* menu = screen->templatesButton()->menu();
        QVERIFY(menu != nullptr);
        menu->actions().at(entry)->trigger();
    }
};

QStringList tileIds(const ApplyTemplateDialog* dialog) {
    QStringList ids;
    for (TemplateTile* t : dialog->tiles()) ids << t->templateId();
    return ids;
}

}  // namespace

class TestEditorTemplates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saveThenApplyFromTheMenu();
    void unreadableRowIsListedAndDeleted();
};

void TestEditorTemplates::saveThenApplyFromTheMenu() {
    Rig rig;
    QVERIFY(rig.show());
    QVERIFY(rig.screen->templatesButton()->isEnabled());
    // A text with a placeholder makes the saved look hold something of its own.
    TextClip tag;
    tag.id = QStringLiteral("tag");
    tag.text = QStringLiteral("{nama}");
    tag.startMs = 0;
    tag.endMs = 12000;
    // Committed before the template is saved or applied, so the tag belongs to the state that the
    // single undo at the end must return to.
    rig.controller()->commitFromDocument(rig.controller()->document().copyWith({.texts = std::vector<TextClip>{tag}}));

    rig.runMenu(0);  // save
    QLineEdit* field = nullptr;
    // The lookup sits inside the macro so that it is repeated until the prompt exists.
    QTRY_VERIFY((field = rig.root->findChild<QLineEdit*>(QStringLiteral("promptField"))) != nullptr);
    QTest::keyClicks(field, QStringLiteral("Promo"));
    QTest::keyClick(field, Qt::Key_Return);
    QTRY_COMPARE(rig.storedRows().size(), 1);
    // Only the name is compared, because the row's id is not known to the test.
    QVERIFY(rig.storedRows().first().endsWith(QStringLiteral("=Promo")));
    QTRY_VERIFY(rig.notices.contains(qMakePair(QStringLiteral("Template \"Promo\" saved"), false)));

    // Taken after the save and before the apply: whatever the template changes has to be measured
    // against this state.
    const ReelDocument before = rig.controller()->document();
    rig.runMenu(1);  // apply
    QTRY_VERIFY(rig.dialog() != nullptr);
    ApplyTemplateDialog* dialog = rig.dialog();
    // Five built-ins plus the saved "Promo". The saved one comes last, and its unknown id is
    // covered by the count alone.
    QCOMPARE(tileIds(dialog).size(), 6);
    QCOMPARE(tileIds(dialog).mid(0, 5), (QStringList{"podcast", "energik", "edukasi", "sinematik", "minimal"}));
    QTest::mouseClick(dialog->tileOf(QStringLiteral("podcast")), Qt::LeftButton);
    // The title slot starts out filled with the reel's own title, so the test applies the template
    // without typing one.
    QCOMPARE(dialog->slotField(QStringLiteral("judul"))->text(), QStringLiteral("Morning talk"));
    // A real picture: a picked image becomes the slot's value only once the image check took it.
    QImage logo(16, 16, QImage::Format_RGB32);
    logo.fill(Qt::darkCyan);
    QVERIFY(logo.save(rig.dir->filePath(QStringLiteral("logo.png")), "PNG"));
    // Has to be set before the click below, since the picker hook reads it then.
    rig.picked = rig.dir->filePath(QStringLiteral("logo.png"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("slotPick-logo")), Qt::LeftButton);
    QTRY_COMPARE(dialog->findChild<QLabel*>(QStringLiteral("slotFile-logo"))->text(), QStringLiteral("Logo: logo.png"));
    QCOMPARE(rig.pickedExtensions, (QStringList{"png", "jpg", "jpeg", "webp", "gif"}));
    QTest::mouseClick(dialog->applyButton(), Qt::LeftButton);

    QTRY_VERIFY(!rig.controller()->document().images.empty());
    const ReelDocument applied = rig.controller()->document();
    QCOMPARE(applied.images.size(), size_t(1));
    QCOMPARE(applied.images[0].path, *rig.picked);
    QCOMPARE(applied.images[0].endMs, qint64(12000));  // over the whole reel
    QStringList texts;
    for (const TextClip& t : applied.texts) texts << t.id + QLatin1Char(':') + t.text;
    // The reel's own text stays first with its placeholder untouched; the template's text is
    // appended with the slot value filled in.
    QCOMPARE(texts, (QStringList{"tag:{nama}", "tpl-judul:Morning talk"}));
    // The name between the quotes is left open; only the wording around it and the missing error
    // flag are checked.
    QTRY_VERIFY(std::any_of(rig.notices.cbegin(), rig.notices.cend(),
                            [](const auto& n) { return !n.second && n.first.startsWith(QStringLiteral("Template \"")) &&
                                                       n.first.endsWith(QStringLiteral("\" applied")); }));
    // One undo step takes the whole template back.
    rig.controller()->undo();
    QCOMPARE(rig.controller()->document(), before);
}

void TestEditorTemplates::unreadableRowIsListedAndDeleted() {
    Rig rig;
    AppDatabase* db = rig.database.get();
    await(db->run([db](Connection& c) {
        // A lone brace is not complete JSON, so this row cannot be parsed. Both rows are written
        // before the window opens.
        c.insert(db->templates, TemplateRow{.id = "bad", .name = "Rusak", .data = "{", .createdAt = kT});
        c.insert(db->templates, TemplateRow{.id = "ok", .name = "Kelas",
                                            .data = R"({"tpl":1,"look":{"v":3},"ref":0})", .createdAt = kT.addSecs(-5)});
    }));
    QVERIFY(rig.show());
    rig.runMenu(1);
    QTRY_VERIFY(rig.dialog() != nullptr);
    ApplyTemplateDialog* dialog = rig.dialog();
    QVERIFY(dialog->tileOf(QStringLiteral("ok")) != nullptr);
    QWidget* row = dialog->findChild<QWidget*>(QStringLiteral("unreadableTemplate"));
    QVERIFY(row != nullptr);
    // The button is looked up inside the unreadable row, so the click cannot land on another
    // template's delete button.
    QTest::mouseClick(row->findChild<QToolButton*>(QStringLiteral("templateDelete")), Qt::LeftButton);
    QTRY_VERIFY(dialog->findChild<QWidget*>(QStringLiteral("unreadableTemplate")) == nullptr);
    // The stored rows are read once, without polling: when the dialog has dropped the row, it must
    // be gone from the table too.
    QCOMPARE(rig.storedRows(), QStringList{QStringLiteral("ok=Kelas")});
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(rig.dialog() == nullptr);
    // Neither the delete nor the cancel may show a notice.
    QVERIFY(rig.notices.isEmpty());
}

CUTLOOM_TEST_MAIN(TestEditorTemplates)
#include "tst_editor_templates.moc"
