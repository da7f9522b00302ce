// The apply-template dialog: the built-ins alone or with the saved templates (and rows that could
// not be read), a chosen template's slots pre-filled and kept across choices, an image picked for a
// media slot, deletions that leave the list only once the row went, the keyboard path (Tab through
// the tiles, Space chooses, a slot typed, Enter applies) and the page's reading direction.

#include "app/editor/panels/templates/apply_template_dialog.h"
#include "app/editor/panels/templates/built_in_templates.h"
#include "app/core/app_failure.h"
#include "app/tools/image_file_check.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QFile>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// Builds a saved template with one text clip of 900 ms. The "{judul}" in its text is what gives
// the template a slot to fill.
EditTemplate saved(const QString& id, const QString& name) {
    EditTemplate t;
    t.id = id;
    t.name = name;
    TextClip c;
    c.id = QStringLiteral("tpl-a");
    c.text = QStringLiteral("{judul}");
    c.endMs = 900;
    t.look.texts = {c};
    return t;
}

// A dialog over a page in `locale`, with its deletions recorded and answered by `deleteResult`.
struct Fixture {
    ViewHost host;
    // An id is noted before the answer is chosen, so deletions that fail are recorded as well.
    QStringList deleted;
    // Read at each deletion, so a test can let one fail and the next succeed on the same dialog.
    bool failDeletes = false;
    // The answer to the next image pick. Empty stands for a pick that was cancelled.
    std::optional<QString> picked;
    ApplyTemplateDialog* dialog = nullptr;

    // The host is shown first, and its page supplies the texts for the built-in templates and the
    // dialog, so `locale` settles the language of both. The arguments to the state are the lists,
    // the reel's title used for pre-filling, and the callbacks for deleting and picking, which
    // both answer at once.
    explicit Fixture(SavedTemplates list = {}, const QString& locale = QStringLiteral("en")) : host(locale) {
        host.show();
        const AppLocalizationsPtr l10n = AppLocalizations::of(&host.root);
        auto* state = new ApplyTemplateDialogState(
            builtInTemplates(*l10n), std::move(list), QStringLiteral("Resep nasi goreng"),
            [this](const QString& id) -> QFuture<void> {
                deleted << id;
                // The failure travels inside the future, as it would from a real deletion, and is
                // not thrown at the caller.
                if (failDeletes) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(AppFailure(QStringLiteral("disk I/O error"))));
                return QtFuture::makeReadyFuture();
            },
            [this] { return QtFuture::makeReadyFuture(picked); }, l10n.get());
        dialog = new ApplyTemplateDialog(state, &host.root);
        // Qt does not pass a layout direction on to a child that is a window, so the dialog would
        // not follow a right-to-left page without this.
        dialog->setLayoutDirection(host.root.layoutDirection());
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
    }
    // The dialog goes before the members do, so the callbacks never see a destroyed list. It also
    // leaves its parent, the host's page, which then does not delete it a second time.
    ~Fixture() { delete dialog; }
    ApplyTemplateDialogState* state() const { return dialog->state(); }
    void click(const QString& id) {
        TemplateTile* tile = dialog->tileOf(id);
        QVERIFY(tile != nullptr);
        QTest::mouseClick(tile, Qt::LeftButton);
    }
    // Finds the label showing a media slot's file by its object name, for example "slotFile-logo".
    QLabel* mediaLabel(const QString& name) const { return dialog->findChild<QLabel*>(QStringLiteral("slotFile-") + name); }
};

// Lists the tiles in order, with a "*" after each that has a delete button. A single comparison
// thus covers the order and which templates may be deleted: "podcast" has none, "s1*" has one.
QStringList tileIds(const ApplyTemplateDialog* dialog) {
    QStringList ids;
    for (TemplateTile* t : dialog->tiles()) ids << t->templateId() + (t->deleteButton() ? QStringLiteral("*") : QString());
    return ids;
}

}  // namespace

// Each test drives a dialog of its own through Fixture, mostly by clicks and keys on the widgets,
// and then reads the result from both the widgets and the state behind them. The two must agree,
// since the state holds the choice and the slot values that the dialog returns.
class TestApplyTemplateDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void builtInsAlone();
    void savedTemplatesListed();
    void podcastPrefillsTheTitle();
    void typedValueCarriesOver();
    void pickedImageShowsItsFileName_data();
    void pickedImageShowsItsFileName();
    void pickedImageIsCheckedFirst_data();
    void pickedImageIsCheckedFirst();
    void deletingTheChosenClearsTheChoice();
    void failedDeleteKeepsTheTile();
    void unreadableRowCanBeDeleted();
    void keyboardAlone();
    void mirroredInArabic();
};

// Nothing is chosen when the dialog opens, so there is nothing to apply and no slot to fill in.
void TestApplyTemplateDialog::builtInsAlone() {
    Fixture f;
    QCOMPARE(tileIds(f.dialog), (QStringList{"podcast", "energik", "edukasi", "sinematik", "minimal"}));
    QVERIFY(!f.dialog->applyButton()->isEnabled());
    QVERIFY(f.dialog->findChild<QLineEdit*>() == nullptr);
    // A chosen template without slots shows no slot section.
    EditTemplate none = saved(QStringLiteral("plain"), QStringLiteral("Plain"));
    // The only "{judul}" goes with the text clip, which leaves a template without slots.
    none.look.texts.clear();
    // Chosen through the state, since this template is in neither list and so has no tile to
    // click.
    f.state()->chooseTemplate(none);
    QVERIFY(f.dialog->applyButton()->isEnabled());
    QVERIFY(f.dialog->findChild<QLineEdit*>() == nullptr);
    QCOMPARE(layoutFaults(f.dialog), QStringList());
}

void TestApplyTemplateDialog::savedTemplatesListed() {
    // The second, empty list is for rows that could not be read.
    Fixture f(SavedTemplates{{saved("s1", "Promo"), saved("s2", "Kelas")}, {}});
    QCOMPARE(tileIds(f.dialog), (QStringList{"podcast", "energik", "edukasi", "sinematik", "minimal", "s1*", "s2*"}));
    // Saved ones can be deleted, by a button that shows its icon and names itself.
    QToolButton* remove = f.dialog->tileOf("s1")->deleteButton();
    QVERIFY(!remove->icon().isNull());
    QCOMPARE(remove->accessibleName(), QStringLiteral("Delete template"));
    f.click("s2");
    QVERIFY(f.dialog->tileOf("s2")->isChosen());
    // Choosing is exclusive: a click on one tile must not leave another marked.
    QVERIFY(!f.dialog->tileOf("s1")->isChosen());
    QCOMPARE(f.state()->chosen()->id, QStringLiteral("s2"));
    QCOMPARE(layoutFaults(f.dialog), QStringList());
    saveScreenshot(f.dialog, QStringLiteral("apply_template_saved"), QStringLiteral("en"));
}

void TestApplyTemplateDialog::podcastPrefillsTheTitle() {
    Fixture f;
    f.click("podcast");
    QLineEdit* judul = f.dialog->slotField(QStringLiteral("judul"));
    QVERIFY(judul != nullptr);
    // The text is the title given to the dialog by the fixture, not one the template brings along.
    QCOMPARE(judul->text(), QStringLiteral("Resep nasi goreng"));
    QVERIFY(f.mediaLabel("logo") != nullptr);
    QCOMPARE(f.mediaLabel("logo")->text(), QStringLiteral("Logo: None"));
    // The logo slot still has no image here, so an empty media slot must not keep the template
    // from being applied.
    QVERIFY(f.dialog->applyButton()->isEnabled());
    QTest::mouseClick(f.dialog->applyButton(), Qt::LeftButton);
    QCOMPARE(f.dialog->result(), int(QDialog::Accepted));
    const auto choice = f.dialog->choice();
    QVERIFY(choice.has_value());
    QCOMPARE(choice->first.id, QStringLiteral("podcast"));
    QCOMPARE(choice->second.value(QStringLiteral("judul")), QStringLiteral("Resep nasi goreng"));
    // Applied without an image, the logo clip is dropped and the title stays.
    ReelDraft draft;
    ReelSegment s;
    s.id = QStringLiteral("s");
    s.endMs = 8000;
    draft.segments = {s};
    // The template is applied to an empty document over a reel of one 8000 ms segment, with the
    // values as the dialog returned them. This checks that an unfilled logo slot leaves no image
    // clip behind.
    const ReelDocument applied = choice->first.applyTo(ReelDocument(), draft, choice->second);
    QVERIFY(applied.images.empty());
    QCOMPARE(applied.texts.size(), size_t(1));
    QCOMPARE(applied.texts[0].text, QStringLiteral("Resep nasi goreng"));
}

void TestApplyTemplateDialog::typedValueCarriesOver() {
    Fixture f;
    f.click("energik");
    QLineEdit* judul = f.dialog->slotField(QStringLiteral("judul"));
    QVERIFY(judul != nullptr);
    // This slot is filled from the template's own default text, unlike the title slot beside it.
    QCOMPARE(f.dialog->slotField(QStringLiteral("ajakan"))->text(), QStringLiteral("Follow for the next part!"));
    // Selecting first makes the typing replace the pre-filled title; otherwise the new text would
    // be added to it.
    judul->selectAll();
    QTest::keyClicks(judul, QStringLiteral("Tips hemat"));
    f.click("edukasi");
    QCOMPARE(f.state()->chosen()->id, QStringLiteral("edukasi"));
    // The value is kept by slot name. Both templates have a "judul", so what was typed for the
    // first wins over the second's pre-filled title.
    QCOMPARE(f.dialog->slotField(QStringLiteral("judul"))->text(), QStringLiteral("Tips hemat"));
    QCOMPARE(f.state()->values().value(QStringLiteral("judul")), QStringLiteral("Tips hemat"));
    // The minimal template asks for other slots only.
    f.click("minimal");
    // A kept value must not bring up a field that the chosen template does not ask for.
    QVERIFY(f.dialog->slotField(QStringLiteral("judul")) == nullptr);
    QVERIFY(f.dialog->slotField(QStringLiteral("nama")) != nullptr);
}

void TestApplyTemplateDialog::pickedImageShowsItsFileName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    // Neither file exists. This test sets no image check, so only the path's text counts, and the
    // backslashes of the second row must be taken as separators on any platform.
    QTest::newRow("posix") << "/home/u/Pictures/logo.png" << "Logo: logo.png";
    QTest::newRow("windows drive") << "C:\\Users\\u\\brand\\logo-dark.webp" << "Logo: logo-dark.webp";
}

void TestApplyTemplateDialog::pickedImageShowsItsFileName() {
    QFETCH(QString, path);
    QFETCH(QString, shown);
    Fixture f;
    f.click("podcast");
    // The pick callback reads this when it is called, so it can be set after the dialog was built.
    f.picked = path;
    QPushButton* pick = f.dialog->findChild<QPushButton*>(QStringLiteral("slotPick-logo"));
    QVERIFY(pick != nullptr);
    QTest::mouseClick(pick, Qt::LeftButton);
    QTRY_COMPARE(f.mediaLabel("logo")->text(), shown);
    QCOMPARE(f.state()->values().value(QStringLiteral("logo")), path);
    // A cancelled pick keeps the image.
    f.picked.reset();
    // The button is looked up again, so the test does not depend on the earlier one having
    // survived the pick.
    QTest::mouseClick(f.dialog->findChild<QPushButton*>(QStringLiteral("slotPick-logo")), Qt::LeftButton);
    // A cancelled pick gives no change to wait for. The short wait lets any late update arrive
    // before the value is checked.
    QTest::qWait(20);
    QCOMPARE(f.state()->values().value(QStringLiteral("logo")), path);
}

void TestApplyTemplateDialog::pickedImageIsCheckedFirst_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");  // empty: a real PNG
    QTest::addColumn<bool>("taken");
    QTest::newRow("a png") << "logo.png" << QByteArray() << true;
    // The name promises an image but the bytes are none, so a check of the extension alone would
    // let it through. The space in the name must also come through whole in the error text.
    QTest::newRow("random bytes") << "brand logo.png" << QByteArray("\x13\x9c\xfa\x07garbage\x01\x02\x03\x04") << false;
    // Qt's reader draws it; the render's FFmpeg reads no SVG behind a ".png".
    QTest::newRow("an svg named .png") << "vector.png"
                                       << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"/>")
                                       << false;
}

void TestApplyTemplateDialog::pickedImageIsCheckedFirst() {
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, taken);
    TempDir dir;
    QString path;
    if (bytes.isEmpty()) {
        // Draws a single 64x48 frame. "-update 1" lets FFmpeg write it to a plain file name
        // without a number pattern.
        path = ffmpegOrDie({"-f", "lavfi", "-i", "testsrc2=s=64x48", "-frames:v", "1", "-update", "1", dir.filePath(name)});
    } else {
        path = dir.writeFile(name, bytes);
    }
    Fixture f;
    const QString ffmpeg = ffmpegPath();
    // Installs the application's own check with the real FFmpeg, before the pick that has to pass
    // it.
    f.state()->setImageCheck([ffmpeg](const QString& picked) { return checkPickedImage(picked, ffmpeg); });
    f.click("podcast");
    f.picked = path;
    // The pick is started on the state and awaited, so the check has finished by the time the
    // values are read. A click would give no future to wait on.
    await(f.state()->pickSlotImage(QStringLiteral("logo")));
    if (taken) {
        QCOMPARE(f.state()->values().value(QStringLiteral("logo")), path);
        QVERIFY(f.state()->errorText().isEmpty());
        // The rest is about a refused file and does not apply to the accepted row.
        return;
    }
    // Refused where it was picked, by its name: the slot keeps no file and the dialog says why.
    QCOMPARE(f.state()->values().value(QStringLiteral("logo")), QString());
    // The message must name the file, so that the user can tell which pick was refused.
    QVERIFY2(f.state()->errorText().contains(name), qPrintable(f.state()->errorText()));
    QLabel* error = f.dialog->findChild<QLabel*>(QStringLiteral("templateError"));
    QVERIFY(error != nullptr);
    QTRY_VERIFY(error->isVisible());
    QCOMPARE(error->text(), f.state()->errorText());
    // The slot's label must not show a file that the state did not take.
    QVERIFY(!f.mediaLabel("logo")->text().contains(name));
    // A good pick afterwards is taken and clears the refusal.
    f.picked = ffmpegOrDie({"-f", "lavfi", "-i", "testsrc2=s=64x48", "-frames:v", "1", "-update", "1", dir.filePath("good.png")});
    await(f.state()->pickSlotImage(QStringLiteral("logo")));
    QCOMPARE(f.state()->values().value(QStringLiteral("logo")), *f.picked);
    // The good pick has to remove the old message too, or the dialog would go on complaining about
    // a file no longer in question.
    QVERIFY(f.state()->errorText().isEmpty());
}

// The chosen template is the one deleted, so the choice has to go with it. Otherwise the apply
// button would stay enabled for a template that is no longer in the list.
void TestApplyTemplateDialog::deletingTheChosenClearsTheChoice() {
    Fixture f(SavedTemplates{{saved("s1", "Promo"), saved("s2", "Kelas")}, {}});
    f.click("s1");
    QVERIFY(f.dialog->applyButton()->isEnabled());
    QTest::mouseClick(f.dialog->tileOf("s1")->deleteButton(), Qt::LeftButton);
    // The tile leaves once the deletion has succeeded, so its absence is polled for.
    QTRY_VERIFY(f.dialog->tileOf("s1") == nullptr);
    QCOMPARE(f.deleted, QStringList{QStringLiteral("s1")});
    QVERIFY(!f.state()->chosen().has_value());
    QVERIFY(!f.dialog->applyButton()->isEnabled());
    // The neighbouring template stays, still with its delete button.
    QCOMPARE(tileIds(f.dialog).last(), QStringLiteral("s2*"));
    QVERIFY(f.dialog->errorLabel()->isHidden());
}

void TestApplyTemplateDialog::failedDeleteKeepsTheTile() {
    Fixture f(SavedTemplates{{saved("s1", "Promo")}, {}});
    // Set before the click, so the deletion below answers with a failed future carrying "disk I/O
    // error".
    f.failDeletes = true;
    f.click("s1");
    QTest::mouseClick(f.dialog->tileOf("s1")->deleteButton(), Qt::LeftButton);
    QTRY_VERIFY(f.dialog->errorLabel()->isVisible());
    QVERIFY(f.dialog->errorLabel()->text().contains(QStringLiteral("disk I/O error")));
    QVERIFY(f.dialog->tileOf("s1") != nullptr);
    // A failed deletion must change nothing: the tile, the choice and the list behind them all
    // stay, with only the message added.
    QCOMPARE(f.state()->chosen()->id, QStringLiteral("s1"));
    QCOMPARE(f.state()->savedList().size(), size_t(1));
    // A later success clears the notice.
    f.failDeletes = false;
    QTest::mouseClick(f.dialog->tileOf("s1")->deleteButton(), Qt::LeftButton);
    QTRY_VERIFY(f.dialog->tileOf("s1") == nullptr);
    QVERIFY(f.dialog->errorLabel()->isHidden());
}

void TestApplyTemplateDialog::unreadableRowCanBeDeleted() {
    // The broken row carries an id, a name and the reason it could not be read. It has no template
    // to choose, yet its id is enough to delete it.
    Fixture f(SavedTemplates{{saved("s1", "Promo")}, {UnreadableTemplate{"bad", "Rusak", "syntax error"}}});
    QWidget* row = f.dialog->findChild<QWidget*>(QStringLiteral("unreadableTemplate"));
    QVERIFY(row != nullptr);
    QLabel* name = row->findChild<QLabel*>();
    QCOMPARE(name->text(), QStringLiteral("Rusak (template can't be read)"));
    // The name comes from the stored row. As plain text, any markup in it is shown as written and
    // not interpreted.
    QCOMPARE(name->textFormat(), Qt::PlainText);
    QTest::mouseClick(row->findChild<QToolButton*>(QStringLiteral("templateDelete")), Qt::LeftButton);
    QTRY_VERIFY(f.dialog->findChild<QWidget*>(QStringLiteral("unreadableTemplate")) == nullptr);
    // The row goes through the same delete callback as a readable template, with its own id.
    QCOMPARE(f.deleted, QStringList{QStringLiteral("bad")});
    QVERIFY(f.dialog->tileOf("s1") != nullptr);
}

void TestApplyTemplateDialog::keyboardAlone() {
    Fixture f(SavedTemplates{{saved("s1", "Promo")}, {}});
    const QList<TemplateTile*> tiles = f.dialog->tiles();
    QList<QWidget*> expected;
    for (TemplateTile* t : tiles) expected << t;
    // The last tile is the saved "s1", the only one here with a delete button, which must follow
    // its tile. The apply button is not listed: nothing is chosen yet, so it is disabled.
    expected << tiles.last()->deleteButton() << f.dialog->cancelButton();
    const QList<QWidget*> chain = tabChain(tiles.first());
    // An empty answer from notInOrder means that the expected widgets come in this order along the
    // chain.
    QCOMPARE(notInOrder(chain, expected), QString());
    // Tab to the second tile, Space chooses it; its slot comes before the buttons in the chain.
    tiles.first()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // One Tab must move from tile to tile, with no stop in between.
    QCOMPARE(QApplication::focusWidget(), tiles[1]);
    QTest::keyClick(tiles[1], Qt::Key_Space);
    QCOMPARE(f.state()->chosen()->id, QStringLiteral("energik"));
    QLineEdit* judul = f.dialog->slotField(QStringLiteral("judul"));
    // The chain is read anew, since the slot fields exist only after the choice. They must come
    // after the last tile and before the cancel button.
    QCOMPARE(notInOrder(tabChain(tiles.first()), {tiles.last(), judul, f.dialog->slotField(QStringLiteral("ajakan")),
                                                  f.dialog->cancelButton()}),
             QString());
    judul->setFocus(Qt::TabFocusReason);
    judul->selectAll();
    QTest::keyClicks(judul, QStringLiteral("Hemat"));
    // Return in a slot field must accept the dialog, so the focus need not be moved to the apply
    // button first.
    QTest::keyClick(judul, Qt::Key_Return);
    QCOMPARE(f.dialog->result(), int(QDialog::Accepted));
    QCOMPARE(f.dialog->choice()->first.id, QStringLiteral("energik"));
    // The text typed just before Return must already be among the returned values.
    QCOMPARE(f.dialog->choice()->second.value(QStringLiteral("judul")), QStringLiteral("Hemat"));
}

void TestApplyTemplateDialog::mirroredInArabic() {
    // The locale gives the page its right-to-left direction, and the fixture hands that on to the
    // dialog.
    Fixture f(SavedTemplates{{saved("s1", "Promo")}, {}}, QStringLiteral("ar"));
    f.click("podcast");
    TemplateTile* tile = f.dialog->tileOf("s1");
    QCOMPARE(f.dialog->layoutDirection(), Qt::RightToLeft);
    // The delete button sits at the tile's left edge in a right-to-left page.
    QVERIFY(tile->deleteButton()->geometry().center().x() < tile->width() / 2);
    QCOMPARE(layoutFaults(f.dialog), QStringList());
    // A built-in template with a text slot and a media slot is chosen, so the picture shows the
    // mirrored slot section as well as the tiles.
    saveScreenshot(f.dialog, QStringLiteral("apply_template"), QStringLiteral("ar"));
}

CUTLOOM_TEST_MAIN(TestApplyTemplateDialog)
#include "tst_apply_template_dialog.moc"
