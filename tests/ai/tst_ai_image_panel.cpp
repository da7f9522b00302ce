// The image panel over a real database and a stand-in of the API on 127.0.0.1: the generate button
// following the prompt and the reference, the reference's bytes in the request, the gallery made of
// the project's image rows whose files exist (newest first), the choice of a source thumbnail, and
// the image placed on a reel (twice gives two clips; a failed store is shown). The file and list
// dialogs are replaced by answers the test gives.

#include "app/ai/ai_image_panel.h"
#include "app/data/project_repository.h"
#include "app/data/reel_repository.h"
#include "app/l10n/localizations.h"
#include "app/model/clips.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/segmented_choice.h"
#include "app/ui/shared_controls.h"
#include "tests/ai/ai_panel_fixture.h"
#include "tests/data/db_test_support.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_environment.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

using namespace cutloom;
using namespace cutloom::test;

namespace {

const QString kGenerate = QStringLiteral("/v1beta/models/image-model:generateContent");
// A real (tiny) PNG, so that the cards can draw it.
QByteArray pngBytes() {
    // cardImageFillsItsSpace relies on these 12 x 20 pixels and on the colour: it uses the ratio
    // in its arithmetic and reads #34c759 back from the screen. Change them together.
    QImage image(12, 20, QImage::Format_RGB32);
    image.fill(QColor("#34C759"));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG keeps pixel values exactly, so the colour can later be compared without a tolerance; a
    // JPEG could shift it.
    image.save(&buffer, "PNG");
    return bytes;
}
// The length is passed because the fifth byte is zero: measured as a C string, the array would
// stop after four bytes. The text is not a picture that can be drawn, which is enough here, since
// the test compares bytes.
const QByteArray kJpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF reference", 20);

// Wraps the image as base64 inside one candidate with one part, next to the token counts. A delay
// above zero holds the reply back, which gives a test time to see the panel while it is busy.
HttpResponse imageAnswer(const QByteArray& bytes, int delayMs = 0) {
    const GeminiJson body = {
        {"candidates",
         {{{"content",
            {{"parts", {{{"inlineData", {{"mimeType", "image/png"}, {"data", bytes.toBase64().toStdString()}}}}}}}}}}},
        {"usageMetadata", {{"promptTokenCount", 300}, {"candidatesTokenCount", 1290}}}};
    HttpResponse r = HttpResponse::json(QByteArray::fromStdString(body.dump()));
    r.delayMs = delayMs;
    return r;
}

// A file that cannot be opened is recorded as a failure, but QVERIFY returns from this helper and
// the calling test carries on. The file is closed when it goes out of scope, so the bytes are on
// disk once the call returns.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

// Each test gets a fresh fixture and empty records from init(), builds its rows and files, and
// then opens the panel with showPanel(). The two dialog callbacks tie the panel to the test: they
// hand out the prepared answers and note what they were asked, so no window has to be operated
// except in choiceListDialog.
class TestAiImagePanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() before and cleanup() after each test function and each of its data rows,
    // so rows do not see each other's database or requests.
    void init();
    void cleanup();
    void referenceFileNames_data();
    void referenceFileNames();
    void generateFollowsThePrompt_data();
    void generateFollowsThePrompt();
    void referenceBytesReachTheRequest();
    void galleryShowsImagesWhoseFilesExist();
    void cardImageFillsItsSpace();
    void fromAVideo_data();
    void fromAVideo();
    void addingTwiceGivesTwoImageClips();
    void withoutReelsTheListIsEmpty();
    void addToReelFailuresAreShown_data();
    void addToReelFailuresAreShown();
    void refusedAccessIsShown();
    void choiceListDialog();
    void screenshots();

private:
    AiImagePanel* showPanel(const QString& locale = QStringLiteral("en"));
    // Writes a row straight into the generations table, without a request. The time in seconds
    // becomes the creation time, which decides the place in the gallery; a path of nullopt leaves
    // the row without a file.
    void insertGeneration(const QString& id, const QString& kind, const std::optional<QString>& path, qint64 seconds,
                          const QString& projectId = QStringLiteral("p"));

    AiPanelFixture f_;
    // The callbacks read the answers below at the moment they are called, so a test may change an
    // answer between two clicks on the same panel.
    AiImagePanelDialogs dialogs_;
    // What the file dialog returns; nullopt means that it was cancelled.
    std::optional<QString> fileAnswer_;
    // What the list dialog returns, whether or not the list offered it. A test that cares about
    // the entries has to look at listsShown_ as well.
    std::optional<QString> entryAnswer_;
    // One item for each list opened, in step with listTitles_: the same index belongs to the same
    // dialog.
    QList<QList<ChoiceListEntry>> listsShown_;
    QStringList listTitles_;
    // Counts file dialogs, since a cancelled one leaves no other trace that a test could wait for.
    int fileDialogs_ = 0;
};

void TestAiImagePanel::init() {
    // The new fixture replaces the old one before start(). Tests that need another start, such as
    // refusedAccessIsShown, stop this one first and repeat the two steps.
    f_ = AiPanelFixture();
    QVERIFY(f_.start());
    fileAnswer_.reset();
    entryAnswer_.reset();
    listsShown_.clear();
    listTitles_.clear();
    fileDialogs_ = 0;
    dialogs_.chooseImageFile = [this](QWidget*, const QString&) {
        // The future is already finished, so the panel has its answer as soon as it asks and
        // nobody has to close a dialog.
        ++fileDialogs_;
        return QtFuture::makeReadyFuture(fileAnswer_);
    };
    dialogs_.chooseEntry = [this](QWidget*, const QString& title, const QList<ChoiceListEntry>& entries) {
        listTitles_ << title;
        listsShown_ << entries;
        return QtFuture::makeReadyFuture(entryAnswer_);
    };
}

void TestAiImagePanel::cleanup() { f_.stop(); }

// The panel is built with the fixture's container and project and with the replaced dialogs.
// Callers check the returned pointer with QVERIFY before they use it.
AiImagePanel* TestAiImagePanel::showPanel(const QString& locale) {
    return f_.show(new AiImagePanel(*f_.container, f_.project, dialogs_), 760, locale);
}

void TestAiImagePanel::insertGeneration(const QString& id, const QString& kind, const std::optional<QString>& path,
                                        qint64 seconds, const QString& projectId) {
    AppDatabase* db = f_.database.get();
    GenerationRow row{.id = id, .kind = kind, .model = "image-model", .prompt = "prompt " + id,
                      .createdAt = QDateTime::fromSecsSinceEpoch(seconds)};
    row.projectId = projectId;
    row.outputPath = path;
    // Waiting here means that the row is stored when the helper returns. The pointer and the row
    // are captured by value, so the work does not refer to locals of this function.
    await(db->run([db, row](Connection& c) { c.insert(db->generations, row); }));
}

// The name is what follows the last separator, be it a slash or a backslash.
void TestAiImagePanel::referenceFileNames_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("slashes") << "/home/a/pics/cat.png" << "cat.png";
    QTest::newRow("backslashes") << "C:\\Users\\a\\dog.jpg" << "dog.jpg";
    // Cutting at the last slash alone would give "x\y.webp"; the backslash comes later in the
    // path, so the name is "y.webp".
    QTest::newRow("both, backslash last") << "/mnt/c/x\\y.webp" << "y.webp";
    QTest::newRow("no folder") << "plain.jpeg" << "plain.jpeg";
}

void TestAiImagePanel::referenceFileNames() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(referenceFileName(path), name);
}

void TestAiImagePanel::generateFollowsThePrompt_data() {
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << "" << false;
    // Blank text counts as no prompt, line breaks included.
    QTest::newRow("spaces and a new line") << "   \n  " << false;
    // Spaces around a word do not disable the button; they are cut off on the way to the request,
    // as referenceBytesReachTheRequest shows with "  hapus latar  ".
    QTest::newRow("text") << "  kucing  " << true;
}

void TestAiImagePanel::generateFollowsThePrompt() {
    QFETCH(QString, prompt);
    QFETCH(bool, enabled);
    auto* panel = showPanel();
    QVERIFY(panel);
    panel->promptField()->setPlainText(prompt);
    QCOMPARE(panel->generateButton()->isEnabled(), enabled);
    // Without a reference the label stays the same whether the button is enabled or not; choosing
    // a reference is what turns it into the edit label.
    QCOMPARE(panel->generateButton()->text(), AppLocalizations::of(panel)->generateAction());
}

// Follows one reference through its whole life: cancelled, chosen, sent, kept after the answer,
// removed, and finally one whose file is missing.
void TestAiImagePanel::referenceBytesReachTheRequest() {
    const QString reference = f_.dir->filePath("ref photo.jpg");
    writeFile(reference, kJpeg);
    // The 300 ms delay keeps the request open long enough for the progress bar to be seen; an
    // immediate answer could end the busy time between two looks.
    f_.server->on("POST", kGenerate, imageAnswer(pngBytes(), 300));
    auto* panel = showPanel();
    QVERIFY(panel);
    const auto l10n = AppLocalizations::of(panel);
    QVERIFY(panel->referenceChip()->isHidden());
    QVERIFY(panel->emptyState()->isVisible());
    QCOMPARE(panel->emptyState()->title(), l10n->noAIImagesYet());

    // Cancelling the file dialog changes nothing.
    panel->chooseImageButton()->click();
    // The click is known to have been handled once the counter moves; checking the state alone
    // would also pass before the dialog was asked.
    QTRY_COMPARE(fileDialogs_, 1);
    QCOMPARE(panel->state()->referenceImage(), std::nullopt);
    // The callback reads this on the next click, so the panel need not be opened again.
    fileAnswer_ = reference;
    panel->chooseImageButton()->click();
    QTRY_COMPARE(panel->state()->referenceImage(), std::optional<QString>(reference));
    QVERIFY(panel->referenceChip()->isVisible());
    QCOMPARE(panel->referenceChipLabel()->text(), QString("ref photo.jpg"));
    QCOMPARE(panel->generateButton()->text(), l10n->editImage());

    panel->promptField()->setPlainText("  hapus latar  ");
    // The third button stands for 16:9, which the state confirms at once and the request repeats
    // further down.
    static_cast<QAbstractButton*>(panel->aspectChoice()->buttons()[2])->click();
    QCOMPARE(panel->state()->aspect(), QString("16:9"));
    panel->generateButton()->click();
    QTRY_VERIFY(panel->progressBar()->isVisible());
    QVERIFY(!panel->generateButton()->isEnabled());
    // A card needs a stored row and an existing file, so its arrival shows that the picture was
    // saved and not merely received.
    QTRY_COMPARE(panel->cards().size(), 1);
    QTRY_VERIFY(!panel->progressBar()->isVisible());
    QVERIFY(panel->generateButton()->isEnabled());

    const GeminiJson request = GeminiJson::parse(f_.server->requests().last().body.toStdString());
    const GeminiJson& parts = request["contents"][0]["parts"];
    // The image goes first and the prompt second. Comparing the base64 text with that of the
    // original bytes shows that the reference was sent as it was, neither scaled nor encoded anew.
    QCOMPARE(QByteArray::fromStdString(parts[0]["inlineData"]["data"].get<std::string>()), kJpeg.toBase64());
    // The spaces typed around the prompt are gone, both here and in the row checked next.
    QCOMPARE(parts[1]["text"].get<std::string>(), std::string("hapus latar"));
    QCOMPARE(request["generationConfig"]["imageConfig"]["aspectRatio"].get<std::string>(), std::string("16:9"));
    // The new row is in the gallery; the reference stays for the next prompt.
    QCOMPARE(panel->cards().first()->row().prompt, QString("hapus latar"));
    QCOMPARE(panel->cards().first()->promptLabel()->fullText(), QString("hapus latar"));
    QTRY_COMPARE(panel->cards().first()->promptLabel()->font().pixelSize(), 11);  // once the new card is polished
    QVERIFY(panel->emptyState()->isHidden());
    QCOMPARE(panel->state()->referenceImage(), std::optional<QString>(reference));

    panel->referenceChipDelete()->click();
    QCOMPARE(panel->state()->referenceImage(), std::nullopt);
    QVERIFY(panel->referenceChip()->isHidden());
    QCOMPARE(panel->generateButton()->text(), l10n->generateAction());

    // A reference that cannot be read: an error notice, nothing sent, not busy.
    fileAnswer_ = f_.dir->filePath("gone.png");
    panel->chooseImageButton()->click();
    // The panel takes the path although no such file exists; reading it, and failing, is left to
    // the generate step.
    QTRY_COMPARE(panel->state()->referenceImage(), fileAnswer_);
    // Drops the request made earlier in this test, so that the final check for an empty list
    // speaks of this attempt alone.
    f_.server->clearRequests();
    panel->generateButton()->click();
    QTRY_VERIFY(f_.notice() && f_.notice()->property("error").toBool());
    QVERIFY(f_.notice()->text().contains("gone.png"));
    // The end of the busy state is awaited apart from the notice, so the test does not depend on
    // which of them comes first.
    QTRY_VERIFY(!panel->state()->busy());
    QVERIFY(f_.server->requests().isEmpty());
}

void TestAiImagePanel::galleryShowsImagesWhoseFilesExist() {
    const QString folder = f_.dir->mkdir("projects/p/generated");
    for (const char* name : {"old.png", "new.png", "other.png"}) writeFile(folder + "/" + name, pngBytes());
    // The row "elsewhere" belongs to this second project, so project q has to exist before that
    // row is inserted.
    insertProject(f_.database.get(), "q", f_.dir->filePath("projects/q"));
    auto* panel = showPanel();
    QVERIFY(panel);
    // Two rows qualify, and each of the other four breaks one condition: the file is missing, the
    // path is missing, the kind is text, or the project is another. These four carry later times,
    // so one let in by mistake would stand at the front.
    insertGeneration("old", "image", folder + "/old.png", 100);
    insertGeneration("new", "image", folder + "/new.png", 200);
    insertGeneration("no-file", "image", folder + "/missing.png", 300);
    insertGeneration("no-path", "image", std::nullopt, 400);
    insertGeneration("words", "text", folder + "/new.png", 500);
    insertGeneration("elsewhere", "image", folder + "/other.png", 600, "q");
    // Collects the ids anew on each call, which lets QTRY_COMPARE follow the gallery while it is
    // being rebuilt.
    const auto ids = [panel] {
        QStringList out;
        for (AiImageResultCard* c : panel->cards()) out << c->row().id;
        return out;
    };
    // Newest first: 200 seconds comes before 100.
    QTRY_COMPARE(ids(), (QStringList{"new", "old"}));
    QVERIFY(panel->cards().first()->maximumWidth() <= AiImagePanel::kTileWidth);
    QVERIFY(panel->cards().first()->maximumHeight() <= AiImagePanel::kTileHeight);

    // Its row stays, but an image deleted from disk leaves the gallery.
    QVERIFY(QFile::remove(folder + "/new.png"));
    // Removing a file changes no row, so a further row is inserted to make the table change; the
    // gallery then looks at the files again. Being text, the row brings no card of its own.
    insertGeneration("later", "text", std::nullopt, 700);
    QTRY_COMPARE(ids(), QStringList{"old"});
    AppDatabase* db = f_.database.get();
    // Six rows from above and "later" make seven, so the row whose file was deleted is still
    // stored.
    QCOMPARE(await(db->run([db](Connection& c) { return c.selectRows(db->generations); })).size(), 7);
}

void TestAiImagePanel::cardImageFillsItsSpace() {
    const QString image = f_.dir->mkdir("projects/p/generated") + "/ai_1.png";
    writeFile(image, pngBytes());  // 12 x 20: taller than the card's picture area
    insertGeneration("g1", "image", image, 100);
    auto* panel = showPanel();
    QVERIFY(panel);
    QTRY_COMPARE(panel->cards().size(), 1);
    QWidget* picture = panel->cards().first()->findChild<QWidget*>("cardImage");
    QVERIFY(picture);
    // The size is meaningful only after the layout has run, hence the wait for a real width before
    // measuring and grabbing.
    QTRY_VERIFY(picture->isVisible() && picture->width() > 100);
    // Fitted inside, the picture would leave the sides empty; cropped to fill, it reaches every edge.
    QVERIFY(picture->width() * 20 > picture->height() * 12);
    // The check above makes sure that the area is wider in proportion than the 12 x 20 image, for
    // otherwise the samples would prove nothing. In an area of 150 x 120, say, a fitted image
    // would be 72 wide and leave 39 empty at each side, where the points at 4 and w - 5 would miss
    // the green.
    const QImage shot = picture->grab().toImage();
    // Taken from the grabbed image and not from the widget: on a screen with a device pixel ratio
    // above 1 the two sizes differ, and the points below are pixels of the image.
    const int w = shot.width(), h = shot.height();
    for (const QPoint& p : {QPoint(w / 2, h / 2), QPoint(4, h / 2), QPoint(w - 5, h / 2), QPoint(w / 2, 4),
                            QPoint(w / 2, h - 5)}) {
        QCOMPARE(QColor(shot.pixel(p)).name(), QString("#34c759"));
    }
}

void TestAiImagePanel::fromAVideo_data() {
    QTest::addColumn<bool>("withThumbnails");
    QTest::newRow("no thumbnails: a notice") << false;
    QTest::newRow("thumbnails: a list") << true;
}

void TestAiImagePanel::fromAVideo() {
    QFETCH(bool, withThumbnails);
    ProjectRepository projects(f_.database.get());
    for (const char* id : {"a1", "a2", "a3"}) {
        // The sources start without a thumbnail path, which is the whole setting of the first data
        // row.
        await(projects.addAsset({.localPath = f_.dir->filePath(QString(id) + ".mp4"), .projectId = "p",
                                 .sourceRef = "x", .sourceType = "local", .title = QString("Video ") + id,
                                 .assetId = QString(id)}));
    }
    if (withThumbnails) {
        // Paths are stored but no picture files are written: the list and the chosen reference
        // depend on the stored path here, not on a readable image.
        for (const char* id : {"a1", "a3"}) {
            MediaAssetsCompanion change;
            change.thumbnailPath = f_.dir->filePath(QString(id) + ".jpg");
            await(projects.updateAsset(id, change));
        }
        // a2 gets a null QString as its path, and the list expected below leaves it out just like
        // a source without a thumbnail.
        MediaAssetsCompanion blank;
        blank.thumbnailPath = QString();
        await(projects.updateAsset("a2", blank));
    }
    entryAnswer_ = f_.dir->filePath("a3.jpg");
    auto* panel = showPanel();
    QVERIFY(panel);
    panel->fromVideoButton()->click();
    const auto l10n = AppLocalizations::of(panel);
    if (!withThumbnails) {
        QTRY_VERIFY(f_.noticeIs(l10n->projectHasNoVideoFrames(), false));
        // With nothing to choose from, the dialog is not opened at all; the notice takes its
        // place. An empty reel list is treated differently, see withoutReelsTheListIsEmpty.
        QVERIFY(listsShown_.isEmpty());
        QCOMPARE(panel->state()->referenceImage(), std::nullopt);
        return;
    }
    QTRY_COMPARE(listsShown_.size(), 1);
    QCOMPARE(listTitles_.first(), l10n->useFrameFromVideo());
    QStringList titles;
    for (const ChoiceListEntry& e : listsShown_.first()) {
        titles << e.title;
        // The value of an entry is its picture's path, so the answer of the dialog can serve as
        // the reference without a lookup.
        QCOMPARE(e.imagePath, std::optional<QString>(e.value));
    }
    QCOMPARE(titles, (QStringList{"Video a1", "Video a3"}));
    QTRY_COMPARE(panel->state()->referenceImage(), entryAnswer_);
    QCOMPARE(panel->referenceChipLabel()->text(), QString("a3.jpg"));
}

void TestAiImagePanel::addingTwiceGivesTwoImageClips() {
    const QString image = f_.dir->mkdir("projects/p/generated") + "/ai_1.png";
    writeFile(image, pngBytes());
    insertGeneration("g1", "image", image, 100);
    // Awaited because its id is the answer given to the reel list; the second reel is there to
    // make the list longer, and the wait on the summaries below covers it.
    const ReelDraft reel = await(ReelRepository(f_.database.get()).createReel("p", "Reel satu"));
    ReelRepository(f_.database.get()).createReel("p", "Reel dua");
    entryAnswer_ = reel.id;
    auto* panel = showPanel();
    QVERIFY(panel);
    QTRY_COMPARE(panel->cards().size(), 1);
    // Waits until both reels have reached the summaries, so that the list opened by the first add
    // holds two entries. Until the provider has a value, the empty list stands in and the
    // comparison is tried again.
    QTRY_COMPARE(projectReelSummariesProvider(*f_.container, "p")->value().value_or(QList<ReelSummary>()).size(), 2);
    AiImageResultCard* card = panel->cards().first();
    // The first add is called directly, which gives a future whose true means that the clip was
    // stored. The second goes through the button, which returns nothing, so the stored clips are
    // counted until there are two.
    QVERIFY(await(card->addToReel()));
    QTRY_VERIFY(f_.noticeIs(AppLocalizations::of(panel)->addedBRollKenBurns(), false));
    card->addToReelButton()->click();
    ReelRepository reels(f_.database.get());
    QTRY_COMPARE(await(reels.loadReelDocument(reel.id)).images.size(), size_t(2));
    QCOMPARE(listTitles_.first(), AppLocalizations::of(panel)->chooseReel());
    QCOMPARE(listsShown_.first().size(), 2);

    const ReelDocument document = await(reels.loadReelDocument(reel.id));
    // Same picture, same place, same time: the id is what tells the two clips apart, so it has to
    // be new for each.
    QVERIFY(document.images[0].id != document.images[1].id);
    // Both clips start at 0 and last 3000 ms, centred at full width with the Ken Burns movement
    // on; the second is neither moved behind the first nor merged with it. The remaining fields
    // are at their neutral values.
    for (const ImageClip& clip : document.images) {
        QCOMPARE(clip.path, image);
        QCOMPARE(clip.startMs, qint64(0));
        QCOMPARE(clip.endMs, qint64(3000));
        QCOMPARE(clip.x, 0.5);
        QCOMPARE(clip.y, 0.5);
        QCOMPARE(clip.width, 1.0);
        QCOMPARE(clip.opacity, 1.0);
        QVERIFY(clip.kenBurns);
        QCOMPARE(clip.rotation, 0.0);
        QCOMPARE(clip.scaleY, 1.0);
        QCOMPARE(clip.blend, OverlayBlend::normal);
        QCOMPARE(clip.animIn, OverlayAnimation::none);
        QCOMPARE(clip.animOut, OverlayAnimation::none);
        QVERIFY(clip.keyframes.empty());
        QVERIFY(!clip.disabled);
        QVERIFY(!clip.chromaKey);
        QVERIFY(!clip.mask);
    }
}

void TestAiImagePanel::withoutReelsTheListIsEmpty() {
    const QString image = f_.dir->mkdir("projects/p/generated") + "/ai_1.png";
    writeFile(image, pngBytes());
    insertGeneration("g1", "image", image, 100);
    auto* panel = showPanel();
    QVERIFY(panel);
    QTRY_COMPARE(panel->cards().size(), 1);
    // The list is still opened, with no entries, and entryAnswer_ is nullopt as after a dismissed
    // dialog. The add then ends with false, and that is no error.
    QVERIFY(!await(panel->cards().first()->addToReel()));
    QCOMPARE(listsShown_.size(), 1);
    QVERIFY(listsShown_.first().isEmpty());
    // Settling first gives a late notice the chance to appear; checked at once, its absence would
    // say little.
    settle();
    QVERIFY(f_.notice() == nullptr);
}

void TestAiImagePanel::addToReelFailuresAreShown_data() {
    QTest::addColumn<bool>("reelGone");
    QTest::newRow("the store refuses") << false;
    QTest::newRow("the reel was deleted") << true;
}

void TestAiImagePanel::addToReelFailuresAreShown() {
    QFETCH(bool, reelGone);
    const QString image = f_.dir->mkdir("projects/p/generated") + "/ai_1.png";
    writeFile(image, pngBytes());
    insertGeneration("g1", "image", image, 100);
    const ReelDraft reel = await(ReelRepository(f_.database.get()).createReel("p", "Reel satu"));
    // The answer keeps naming this reel even in the row where it is deleted below, as if it had
    // vanished while the list was open.
    entryAnswer_ = reel.id;
    auto* panel = showPanel();
    QVERIFY(panel);
    QTRY_COMPARE(panel->cards().size(), 1);
    // Works on the database file by its path, beside the repositories, so the state can be spoiled
    // after the panel has loaded its card.
    RawDb raw(f_.dir->filePath("cutloom.sqlite"));
    if (reelGone) {
        raw.exec("DELETE FROM reels");
    } else {
        // The trigger makes SQLite abort an UPDATE on reels with this message. Placing an image
        // updates the reel's row, so the store fails and the message should come through to the
        // user.
        raw.exec("CREATE TRIGGER refuse BEFORE UPDATE ON reels BEGIN SELECT RAISE(ABORT, 'reels are read-only'); END");
    }
    QVERIFY(!await(panel->cards().first()->addToReel()));
    QVERIFY(f_.notice() && f_.notice()->property("error").toBool());
    // The words of the trigger appear only when the store itself refused; for a missing reel the
    // notice has its own translated text.
    QCOMPARE(f_.notice()->text().contains("read-only"), !reelGone);
    if (reelGone) QCOMPARE(f_.notice()->text(), AppLocalizations::of(panel)->reelNotFound());
}

void TestAiImagePanel::refusedAccessIsShown() {
    // init() has already started a fixture that grants access, so it is stopped before one that
    // refuses takes its place.
    f_.stop();
    f_ = AiPanelFixture();
    // The text given to start() is the reason for the refusal, and the notice has to repeat it
    // word for word.
    QVERIFY(f_.start(QStringLiteral("Isi API key Gemini di Settings.")));
    auto* panel = showPanel();
    QVERIFY(panel);
    panel->promptField()->setPlainText("kucing");
    panel->generateButton()->click();
    QTRY_VERIFY(f_.noticeIs("Isi API key Gemini di Settings.", true));
    settle();
    QVERIFY(!panel->state()->busy());
    QVERIFY(f_.server->requests().isEmpty());
}

// Tests the real list dialog, which the other tests replace with a callback.
void TestAiImagePanel::choiceListDialog() {
    auto* panel = showPanel();
    QVERIFY(panel);
    const QString thumb = f_.dir->filePath("t.png");
    // What matters later is whether the second entry has an icon, so the pixels need no particular
    // content.
    QImage(80, 40, QImage::Format_RGB32).save(thumb);
    const QList<ChoiceListEntry> entries{{"r1", "Reel satu", std::nullopt}, {"r2", "Reel dua", thumb}};
    // The call hands back a future and not the dialog, so the dialog is looked up among the
    // top-level windows by its object name. Asking for a visible one passes over a dialog that has
    // been closed but not yet destroyed.
    const auto openDialog = [] {
        QDialog* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->objectName() == "choiceListDialog") found = d;
        }
        return found;
    };
    // Escape closes without a choice.
    QFuture<std::optional<QString>> dismissed = showChoiceListDialog(panel, "Pilih", entries);
    QTRY_VERIFY(openDialog() != nullptr);
    // The key goes to the list, where the keyboard would be in use, and has to find its way from
    // there to the dialog.
    QTest::keyClick(openDialog()->findChild<QListWidget*>("choiceList"), Qt::Key_Escape);
    QVERIFY(waitForFuture(dismissed, 5000));
    QCOMPARE(dismissed.result(), std::nullopt);
    // Enter on the second entry gives its value.
    QFuture<std::optional<QString>> chosen = showChoiceListDialog(panel, "Pilih", entries);
    QTRY_VERIFY(openDialog() != nullptr);
    auto* list = openDialog()->findChild<QListWidget*>("choiceList");
    QCOMPARE(list->count(), 2);
    QVERIFY(!list->item(1)->icon().isNull());
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(waitForFuture(chosen, 5000));
    QCOMPARE(chosen.result(), std::optional<QString>("r2"));
}

void TestAiImagePanel::screenshots() {
    for (const QString locale : {"en", "id", "ar"}) {
        // init() has already run once for this test; ending and starting again gives each language
        // its own database, files and window.
        cleanup();
        init();
        // Two generated pictures (a PNG and a JPEG) and a reference photo, all real image files.
        const QString folder = f_.dir->mkdir("projects/p/generated");
        // Blends two colours from top to bottom, with t running from 0 to just under 1. For the
        // sunset, 160 high, row 80 has t = 0.5: red is 255 * 0.5 + 94 * 0.5 = 174.5, cut to 174.
        const auto picture = [](QColor from, QColor to, int w, int h) {
            QImage image(w, h, QImage::Format_RGB32);
            for (int y = 0; y < h; ++y) {
                const double t = double(y) / h;
                const QColor c(int(from.red() * (1 - t) + to.red() * t), int(from.green() * (1 - t) + to.green() * t),
                               int(from.blue() * (1 - t) + to.blue() * t));
                for (int x = 0; x < w; ++x) image.setPixelColor(x, y, c);
            }
            return image;
        };
        // One picture is upright and one is wide, so the cards are shown cropping in both
        // directions.
        QVERIFY(picture(QColor("#FF9F0A"), QColor("#5E2B97"), 90, 160).save(folder + "/sunset.png", "PNG"));
        QVERIFY(picture(QColor("#34C759"), QColor("#0A3D62"), 160, 90).save(folder + "/forest.jpg", "JPEG"));
        const QString reference = f_.dir->filePath("my product photo.jpg");
        QVERIFY(picture(QColor("#DDDDDD"), QColor("#444444"), 64, 64).save(reference, "JPEG"));
        // The sunset has the later time and so becomes the first card, on which the comparison of
        // the cards' positions relies.
        insertGeneration("g1", "image", folder + "/forest.jpg", 100);
        insertGeneration("g2", "image", folder + "/sunset.png", 200);
        auto* panel = showPanel(locale);
        QVERIFY(panel);
        QTRY_COMPARE(panel->cards().size(), 2);
        fileAnswer_ = reference;
        panel->chooseImageButton()->click();
        QTRY_VERIFY(panel->referenceChip()->isVisible());
        panel->promptField()->setPlainText("A bowl of sambal on a wooden table, warm light");
        const auto l10n = lookupAppLocalizations(locale);
        QCOMPARE(panel->generateButton()->text(), l10n->editImage());
        QVERIFY(panel->emptyState()->isHidden());
        QWidget* window = panel->window();
        QTRY_VERIFY(panel->cards().last()->isVisible());
        saveScreenshot(window, QStringLiteral("ai_image_panel"), locale);
        const QStringList faults = layoutFaults(window);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        for (AiImageResultCard* card : panel->cards()) {
            QVERIFY(card->addToReelButton()->isVisible() && card->showFileButton()->isVisible());
            // A button can be visible and still be cut off, so its rectangle must also lie inside
            // the card.
            QVERIFY(card->rect().contains(card->addToReelButton()->geometry()));
        }
        QCOMPARE(panel->isRightToLeft(), locale == "ar");
        // Horizontal centre of a widget in the window's coordinates, so that widgets with
        // different parents can be compared.
        const auto x = [window](QWidget* w) { return w->mapTo(window, QPoint(w->width() / 2, 0)).x(); };
        // Rows and the gallery read from the start edge: the newest picture first.
        QCOMPARE(x(panel->chooseImageButton()) > x(panel->fromVideoButton()), locale == "ar");
        // In Arabic the order is mirrored, so the newest card lies to the right; in the other two
        // languages the comparison is false on both sides.
        QCOMPARE(x(panel->cards()[0]) > x(panel->cards()[1]), locale == "ar");
        QCOMPARE(x(panel->referenceChipLabel()) > x(panel->referenceChipDelete()), locale == "ar");
        // Tab reaches every control in reading order.
        QList<QWidget*> controls{panel->promptField(), static_cast<QWidget*>(panel->aspectChoice()->buttons().first()),
                                 panel->chooseImageButton(), panel->fromVideoButton(),
                                 panel->referenceChipDelete(), panel->generateButton()};
        // The cards follow the generate button in the tab order, each with its add button before
        // its file button.
        for (AiImageResultCard* card : panel->cards()) controls << card->addToReelButton() << card->showFileButton();
        // An empty string means that the order holds; otherwise the text is shown as the reason
        // for the failure.
        const QString order = notInOrder(tabChain(panel->promptField()), controls);
        QVERIFY2(order.isEmpty(), qPrintable(order));
    }
}

// The test class stands in a .cpp file, so the moc output is included below; without it the class
// would have no meta-object code to link.
CUTLOOM_TEST_MAIN(TestAiImagePanel)
#include "tst_ai_image_panel.moc"
