// The editor's library side panel over a fixture controller: the rail's widths and chevrons, tab
// changes and the insert preview, the media tab's states, the text tiles' payloads, desktop drops,
// sticker imports (a file that does not decode refused), inserts and deletes, and the LUT card's
// commits (a file that does not read refused).
#include "app/core/bidi_text.h"
#include "app/core/app_failure.h"
#include "app/core/provider_container.h"
#include "app/tools/tool_providers.h"
#include "app/data/app_database.h"
#include "app/data/data_providers.h"
#include "app/data/project_repository.h"
#include "app/data/watched_query.h"
#include "app/editor/edits/insert_preview.h"
#include "app/editor/panels/asset_tile.h"
#include "app/editor/panels/grade/scopes_panel.h"
#include "app/editor/panels/side/editor_library_panel.h"
#include "app/editor/panels/side/library_tabs.h"
#include "app/editor/panels/side/side_panel_tiles.h"
#include "app/editor/timeline/editor_focus_frame.h"
#include "app/l10n/localizations.h"
#include "app/player/player_view.h"
#include "app/tools/sticker_library.h"
#include "app/ui/async_content.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/language_probe.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QRandomGenerator>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>

using namespace cutloom;
using namespace cutloom::test;
// Test columns keep their values in a QVariant, so the enum has to be known to the meta-type
// system. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(cutloom::LibraryTab)

namespace {

// The part of a drop that the tests compare, flattened to two texts and a style, so that one list
// can hold drops of different types in the order they came.
struct Inserted {
    QString kind;  // "asset", "file", "sticker", "text"
    QString value;
    std::optional<CaptionStyle> style;
};

// Asks the drop for one type after another and takes the first that matches. A media file splits
// by its sticker flag: the same path comes out as "sticker" or as "file". Only a text carries a
// style, and a drop of none of the three types becomes "look" with an empty value.
Inserted describe(const AssetDrop& drop) {
    if (const auto* a = drop.as<LibraryAssetDrop>()) return {"asset", a->asset.id, std::nullopt};
    if (const auto* f = drop.as<MediaFileDrop>()) return {f->sticker ? "sticker" : "file", f->path, std::nullopt};
    if (const auto* t = drop.as<TextPresetDrop>()) return {"text", t->label, t->style};
    return {"look", QString(), std::nullopt};
}

// A query that failed before giving any list.
class FailedQuery : public WatchedQueryBase {
public:
    // Nothing is given to run and start() does nothing, so the query stays without a result until
    // a test calls fail(). That lets a test see the waiting state first and the failure after it.
    FailedQuery() : WatchedQueryBase(nullptr, {}) {}
    void fail(const QString& text) { finishRun(std::make_exception_ptr(AppFailure(text))); }

protected:
    void start() override {}
};

// One library panel with the surroundings it needs: a controller with a small reel, a temporary
// folder, a database, and services whose dialogs answer from the fields below. A test sets the
// answers, acts on the panel, then reads what was recorded.
struct Panel {
    // Declared before the host, so the controller is destroyed after the window whose panel uses
    // it.
    EditorFixture fixture;
    ViewHost host;
    // Has to come before the database: db's initialiser asks it for a path, and in the reverse
    // order of destruction the database closes before the folder goes.
    TempDir dir;
    // The grade tab's scopes look the playhead's asset up once their debounce has passed, which a
    // slow machine reaches before a test moves on: they have the project's assets to ask (an empty
    // database), while the media tab keeps the assets each test shows it.
    AppDatabase db{dir.filePath(QStringLiteral("cutloom.sqlite"))};
    ProviderContainer container;
    std::vector<Inserted> inserts;
    QStringList errors;
    QStringList notices;
    QStringList picks;           // what the several-files dialog answers
    QStringList pickedTypes;     // the extensions the several-files dialog was last asked to offer
    std::optional<QString> pick; // what the one-file dialog answers
    bool confirmAnswer = true;
    // Title and message of each confirmation, joined to one text, so a test can search both at
    // once.
    QStringList questions;
    EditorLibraryPanel* panel = nullptr;

    // `framed`: inside the editor's focus frame, which orders Tab by the layout.
    explicit Panel(int width = 480, const QString& locale = QStringLiteral("en"), bool framed = false) : host(locale, width) {
        // The reel's only image clip points at the imported sticker used.png. The file is not
        // written here; stickerDeleteAsksFirst creates it at this very path, so that the deletion
        // finds a clip that uses it.
        ImageClip sticker;
        sticker.id = QStringLiteral("st");
        sticker.trackId = QStringLiteral("st1");
        sticker.path = dir.filePath(QStringLiteral("stickers/imported/used.png"));
        sticker.startMs = 0;
        sticker.endMs = 1000;
        ReelDocument d;
        d.images = {sticker};
        fixture.open(draftOf({piece("s1", 0, 8000)}), d);
        // The overrides are made before the panel is built with this container, so it meets the
        // test's repository, library and tool locator from its first lookup on.
        container.overrideWith(projectRepositoryProvider, std::make_shared<ProjectRepository>(&db));
        // Both folders lie in the temporary directory, so imports and deletions stay inside it.
        // The tests look for the files under stickers/imported and stickers/twemoji.
        container.overrideWith(stickerLibraryProvider,
                               std::make_shared<StickerLibrary>(dir.filePath(QStringLiteral("stickers")), dir.filePath(QStringLiteral("assets"))));
        // The image check runs the FFmpeg on PATH.
        container.overrideWith(toolLocatorProvider, std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString())));
        // The callbacks below capture this, so a Panel must not be copied or moved once it is
        // built.
        EditorSidePanelState::Services s;
        s.container = &container;
        s.projectId = QStringLiteral("p1");
        s.controller = [this]() -> EditorController* { return &fixture.controller(); };
        // A fixed playhead at 1.5 s, inside the 8 s piece opened above, so there is a clip under
        // it for the scopes to look up.
        s.currentTime = [] { return qint64(1500); };
        // The two optional arguments of the insert are dropped; the tests compare what was
        // inserted, not where.
        s.onInsert = [this](const AssetDrop& drop, std::optional<qint64>, std::optional<QString>) { inserts.push_back(describe(drop)); };
        // The answer is read from picks when the dialog is asked, so a test may change it between
        // two imports. The extensions are kept because stickerImportChecksTheFile checks that the
        // refused types were on offer.
        s.pickFiles = [this](const QString&, const QStringList& extensions) {
            pickedTypes = extensions;
            return QtFuture::makeReadyFuture(picks);
        };
        // An empty pick stands for a cancelled dialog.
        s.pickFile = [this](const QString&, const QStringList&) { return QtFuture::makeReadyFuture(pick); };
        // Errors and plain notices go to separate lists, so a test can require one message in the
        // first and none in the second.
        s.notice = [this](const QString& text, bool error) { (error ? errors : notices) << text; };
        // The question is recorded before the answer is given, so a declined one can be checked as
        // well. The future is already finished, so whatever waits for it need not wait for the
        // event loop.
        s.confirm = [this](const QString& title, const QString& message, const QString&) {
            questions << title + QStringLiteral(" | ") + message;
            return QtFuture::makeReadyFuture(confirmAnswer);
        };
        panel = new EditorLibraryPanel(std::move(s));
        // The panel becomes the frame's only pane; the walk through the sticker tab runs both with
        // and without this frame.
        if (framed) {
            auto* frame = host.add(new EditorFocusFrame);
            (new QVBoxLayout(frame))->addWidget(panel);
            frame->setPanes({panel});
        } else {
            host.add(panel);
        }
        panel->setMinimumHeight(600);
        host.root.resize(width, 700);
        host.show();
        // Set again after show(), so the window has this size whatever showing it did. The events
        // are then run so that the layout is settled before a test measures or clicks.
        host.root.resize(width, 700);
        QCoreApplication::processEvents();
    }
    EditorController& controller() { return fixture.controller(); }
    EditorSidePanelState* state() { return panel->state(); }
    // Goes to the state directly, without the rail's button, and then runs the posted events so
    // that a test can look into the new tab's content at once.
    void choose(LibraryTab tab) {
        state()->chooseTab(tab);
        QCoreApplication::processEvents();
    }
};

// An image file's bytes in a format Qt writes ("PNG", "JPG").
QByteArray imageBytes(const char* format) {
    // RGB32 has no alpha channel, so the same image can be written as PNG and as JPG.
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A fixed run of bytes that is no file format.
QByteArray randomBytes() {
    // The fixed seed gives the same 1000 bytes on each run. The rows can therefore expect exact
    // refusal texts, and a failure can be repeated.
    QRandomGenerator generator(42);
    QByteArray bytes(1000, Qt::Uninitialized);
    for (char& c : bytes) c = char(generator.bounded(256));
    return bytes;
}

// A five-frame GIF made by FFmpeg.
QByteArray animatedGif(const TempDir& dir) {
    // Ten frames a second for half a second make the five frames.
    const QString path = ffmpegOrDie({"-f", "lavfi", "-i", "testsrc2=size=32x32:rate=10", "-t", "0.5",
                                      QDir(dir.mkdir(QStringLiteral("made"))).filePath(QStringLiteral("anim.gif"))});
    QFile file(path);
    // A file that cannot be opened gives an empty array, which stickerImportChecksTheFile reports
    // before it imports anything.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A WebP made by FFmpeg's libwebp encoders: one picture, or five frames.
QByteArray webp(const TempDir& dir, bool animated) {
    const QString folder = dir.mkdir(QStringLiteral("made"));
    // The two cases need different encoders: libwebp_anim keeps all five frames in one file, while
    // the other run stops after one frame with -frames:v 1.
    const QString path = animated ? ffmpegOrDie({"-f", "lavfi", "-i", "testsrc2=size=32x32:rate=10", "-t", "0.5", "-c:v",
                                                 "libwebp_anim", "-loop", "0", QDir(folder).filePath(QStringLiteral("anim.webp"))})
                                  : ffmpegOrDie({"-f", "lavfi", "-i", "testsrc2=size=32x32:rate=10", "-frames:v", "1", "-c:v",
                                                 "libwebp", "-update", "1", QDir(folder).filePath(QStringLiteral("still.webp"))});
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a fixture row names: a valid file of the kind, or random bytes, or the first part of a valid one.
QByteArray fixtureBytes(const QString& fixture, const TempDir& dir) {
    if (fixture == QLatin1String("random")) return randomBytes();
    if (fixture == QLatin1String("png")) return imageBytes("PNG");
    // The first half still begins as a PNG, so a reader recognises the format and fails only when
    // it comes to the picture data.
    if (fixture == QLatin1String("half png")) return imageBytes("PNG").left(imageBytes("PNG").size() / 2);
    if (fixture == QLatin1String("jpg")) return imageBytes("JPG");
    if (fixture == QLatin1String("gif")) return animatedGif(dir);
    // 300 bytes keep the GIF header but no complete frame, so this file too is recognised and then
    // fails to decode.
    if (fixture == QLatin1String("gif head")) return animatedGif(dir).left(300);
    if (fixture == QLatin1String("webp")) return webp(dir, false);
    if (fixture == QLatin1String("animated webp")) return webp(dir, true);
    if (fixture == QLatin1String("svg")) {
        return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><rect width=\"16\" height=\"16\"/></svg>";
    }
    // A misspelt fixture name ends here; the caller checks for empty bytes, so it cannot pass as a
    // refused file.
    return {};
}

// The smallest useful 3D table: size 2 needs 2 × 2 × 2 = 8 rows, with red changing fastest. Each
// row holds its own position, so the look changes no colour.
const QByteArray kLut = "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

// The reel in the preview is an empty document; the test that uses it only asks whether a preview
// is set.
InsertPreview previewOf(const AssetDrop& drop) {
    return InsertPreview{drop, std::make_shared<const ReelDocument>(), 0, 1000};
}

}  // namespace

class TestEditorLibraryPanel : public QObject {
    Q_OBJECT
private slots:
    void railWidths_data();
    void railWidths();
    void narrowRailScrollsWithChevronsAndWheel();
    void wideRailHasNoChevrons();
    void tabLabelsShowWhole_data();
    void tabLabelsShowWhole();
    void arrowsMoveBetweenTabs_data();
    void arrowsMoveBetweenTabs();
    void tabChangeEndsTheInsertPreview();
    void mediaTabShowsLoadingErrorAndAssets();
    void textTilesCarryTheirPresets_data();
    void textTilesCarryTheirPresets();
    void drops_data();
    void drops();
    void remoteDropCountsAsUnsupported();
    void stickerImportNamesAndInserts();
    void stickerImportChecksTheFile_data();
    void stickerImportChecksTheFile();
    void stickerDeleteAsksFirst();
    void stickerTabWalksBackTheWayTabCame_data();
    void stickerTabWalksBackTheWayTabCame();
    void heartStickerInsertsTheLibraryCopy();
    void tabsSpeakThePagesLanguage_data();
    void tabsSpeakThePagesLanguage();
    void everyTabAfterAnotherShowsOnlyThePagesLanguage_data();
    void everyTabAfterAnotherShowsOnlyThePagesLanguage();
    void gradeTabScopesOutlastTheirDebounce();
    void lutChosenAndClearedOneUndoStepEach();
    void unreadableLutIsRefused_data();
    void unreadableLutIsRefused();
};

void TestEditorLibraryPanel::railWidths_data() {
    // Three outcomes follow from the two sums 566 and 533. From 566 up the natural widths are used
    // and the spare shared out; from 533 to 565 the tight widths are used in the same way; below
    // 533 the row keeps its natural widths and scrolls.
    QTest::addColumn<QList<int>>("natural");
    QTest::addColumn<int>("available");
    QTest::addColumn<QList<int>>("tight");
    QTest::addColumn<QList<int>>("widths");
    QTest::addColumn<bool>("scrolls");
    const QList<int> nine{60, 56, 56, 70, 64, 80, 56, 58, 66};  // sum 566
    // Only the three tabs with a natural width of 56 are narrower here, at 41, 44 and 50. They
    // give up 15 + 12 + 6 = 33, the difference between the two sums.
    const QList<int> tight{60, 41, 44, 70, 64, 80, 50, 58, 66};  // sum 533
    // The boundary itself: no spare to share and no need to go to the tight widths.
    QTest::newRow("exactly fits") << nine << 566 << tight << nine << false;
    QTest::newRow("wide: spare in equal shares")
        << nine << 566 + 90 << tight << QList<int>{70, 66, 66, 80, 74, 90, 66, 68, 76} << false;
    // 11 over nine tabs is 1 each with 2 left over, so the first two tabs grow by 2 and the rest
    // by 1: 60 becomes 62, 56 becomes 58, the next 56 becomes 57.
    QTest::newRow("spare not divisible: first ones take the rest")
        << nine << 566 + 11 << tight << QList<int>{62, 58, 57, 71, 65, 81, 57, 59, 67} << false;
    // The spare is counted from the tight sum: 20 over nine is 2 each with 2 left over, so 60 and
    // 41 grow by 3 to 63 and 44, and the 44 after them by 2 to 46.
    QTest::newRow("the labels fit where their 56 would not: tight widths, shared out")
        << nine << 533 + 20 << tight << QList<int>{63, 44, 46, 72, 66, 82, 52, 60, 68} << false;
    QTest::newRow("the labels exactly fit") << nine << 533 << tight << tight << false;
    // One pixel under the tight sum is enough to change over. The tabs then go back to their full
    // natural widths, as a scrolling row has no reason to squeeze them.
    QTest::newRow("narrower than the labels: natural widths scroll") << nine << 532 << tight << nine << true;
    QTest::newRow("narrow: natural widths scroll") << nine << 220 << tight << nine << true;
}

void TestEditorLibraryPanel::railWidths() {
    QFETCH(QList<int>, natural);
    QFETCH(int, available);
    QFETCH(QList<int>, tight);
    QFETCH(QList<int>, widths);
    QFETCH(bool, scrolls);
    const LibraryTabLayout layout = layOutLibraryTabs(natural, available, tight);
    QCOMPARE(layout.widths, widths);
    QCOMPARE(layout.scrolls, scrolls);
    // A row that does not scroll must fill the rail to the pixel, so no remainder may be lost in
    // the division. A scrolling row is 566 wide whatever the rail offers and is left out.
    if (!scrolls) {
        int sum = 0;
        for (int w : layout.widths) sum += w;
        QCOMPARE(sum, available);
    }
}

void TestEditorLibraryPanel::narrowRailScrollsWithChevronsAndWheel() {
    ViewHost host(QStringLiteral("en"), 220);
    auto* tabs = host.add(new LibraryTabs(LibraryTab::media, {}));
    host.show();
    // The host takes 24 of the window's width for itself; the wide test below checks this, where a
    // window of 900 + 24 gives a rail of 900.
    host.root.resize(220 + 24, 120);
    QCoreApplication::processEvents();
    QVERIFY(tabs->scrolls());
    QVERIFY(tabs->backChevron()->isVisible());
    QVERIFY(tabs->forwardChevron()->isVisible());
    // At an end of the row the chevron that leads nowhere stays visible but is disabled.
    QVERIFY(!tabs->backChevron()->isEnabled());
    QVERIFY(tabs->forwardChevron()->isEnabled());
    QVERIFY(tabs->maxOffset() > 0);
    // The tabs keep their natural widths.
    for (int i = 0; i < kLibraryTabCount; ++i) {
        QCOMPARE(tabs->buttons()[i]->width(), naturalLibraryTabWidth(tabs->buttons()[i]->text(), libraryTabFont(tabs->font())));
    }
    const int viewport = tabs->scrollArea()->viewport()->width();
    // One chevron press moves by 80 percent of the visible width, so part of the old view stays in
    // sight. A viewport of 180, for example, gives a step of 144.
    const int step = int(std::lround(0.8 * viewport));
    tabs->forwardChevron()->click();
    // The chevron's move may go on after the click returns, so the offset is waited for; the wheel
    // below is checked at once. The minimum covers a row that ends before a full step.
    QTRY_COMPARE(tabs->offset(), std::min(step, tabs->maxOffset()));
    QVERIFY(tabs->backChevron()->isEnabled());
    // The wheel jumps by its delta, clamped to the row.
    tabs->wheelBy(QPoint(0, 10000));
    QCOMPARE(tabs->offset(), 0);
    QVERIFY(!tabs->backChevron()->isEnabled());
    // A sideways delta counts as well, and negative means forward: -30 takes the offset from 0 to
    // 30, or to the end if that is nearer.
    tabs->wheelBy(QPoint(-30, 0));
    QCOMPARE(tabs->offset(), std::min(30, tabs->maxOffset()));
    tabs->wheelBy(QPoint(0, -100000));
    QCOMPARE(tabs->offset(), tabs->maxOffset());
    QVERIFY(!tabs->forwardChevron()->isEnabled());
    // Back again, clamped at the start.
    tabs->backChevron()->click();
    // Starting from the far end, one step back lands at maxOffset minus the step, or at 0 when the
    // whole way is shorter than a step.
    QTRY_COMPARE(tabs->offset(), std::max(0, tabs->maxOffset() - step));
}

void TestEditorLibraryPanel::wideRailHasNoChevrons() {
    ViewHost host(QStringLiteral("en"), 900);
    auto* tabs = host.add(new LibraryTabs(LibraryTab::media, {}));
    host.show();
    host.root.resize(900 + 24, 120);
    QCoreApplication::processEvents();
    QVERIFY(!tabs->scrolls());
    QVERIFY(!tabs->backChevron()->isVisible());
    QVERIFY(!tabs->forwardChevron()->isVisible());
    // Together the buttons take up the full rail, so the shared-out spare leaves no gap at the
    // end.
    int sum = 0;
    for (LibraryTabButton* b : tabs->buttons()) sum += b->width();
    QCOMPARE(sum, tabs->width());
    QCOMPARE(tabs->width(), 900);
}

// Every tab's label, as its tab draws it, fits its tab; at the editor's usual panel width the nine
// tabs fit without scrolling (a scrolling rail leaves the tab at its end cut by the edge), and a rail
// too narrow for the labels scrolls with every label whole.
void TestEditorLibraryPanel::tabLabelsShowWhole_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("width");
    // An expected result, not an input. It follows from the length of the labels in that language,
    // so a longer translation can turn a row at 520 into a scrolling one.
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("French, the editor's panel") << "fr" << 520 << false;
    QTest::newRow("Arabic, the editor's panel") << "ar" << 520 << false;
    QTest::newRow("English, the editor's panel") << "en" << 520 << false;
    QTest::newRow("French, wide") << "fr" << 700 << false;
    QTest::newRow("French, narrow") << "fr" << 300 << true;
    QTest::newRow("Arabic, narrow") << "ar" << 300 << true;
}

void TestEditorLibraryPanel::tabLabelsShowWhole() {
    QFETCH(QString, locale);
    QFETCH(int, width);
    QFETCH(bool, scrolls);
    ViewHost host(locale, width);
    auto* tabs = host.add(new LibraryTabs(LibraryTab::media, {}));
    host.show();
    host.root.resize(width + 24, 120);
    QCoreApplication::processEvents();
    // Makes sure the row tests the width it names, since the rail only gets what the host leaves
    // of the window.
    QCOMPARE(tabs->width(), width);
    QCOMPARE(tabs->scrolls(), scrolls);
    const QRect visible = tabs->scrollArea()->viewport()->rect();
    for (LibraryTabButton* button : tabs->buttons()) {
        // Measured in the font the tab draws with, which libraryTabFont derives from the button's
        // own; the plain widget font could give another width.
        const int text = QFontMetrics(libraryTabFont(button->font())).horizontalAdvance(button->text());
        // 4 px of the button do not count as room for the label, so a text that only just touches
        // both edges already fails.
        QVERIFY2(button->width() - 4 >= text,
                 qPrintable(QStringLiteral("\"%1\": %2 px for %3 px of text").arg(button->text()).arg(button->width() - 4).arg(text)));
        // Not scrolling: every tab lies whole in the row's visible part.
        const QRect place(button->mapTo(tabs->scrollArea()->viewport(), QPoint(0, 0)), button->size());
        // In a scrolling row tabs outside the visible part are expected, so there only the width
        // check above applies.
        if (!scrolls) QVERIFY2(visible.contains(place), qPrintable(button->text()));
    }
}

// On a focused tab the arrows go to the neighbouring tab on their side of the screen and choose it;
// the editor's own arrow keys around the rail (frame steps) do not run. At the row's ends they stay.
void TestEditorLibraryPanel::arrowsMoveBetweenTabs_data() {
    QTest::addColumn<QString>("locale");
    // The key that leads to the next tab in the row's order. In Arabic the row is mirrored and the
    // next tab lies to the left.
    QTest::addColumn<int>("forwardKey");
    QTest::newRow("English") << QStringLiteral("en") << int(Qt::Key_Right);
    QTest::newRow("Arabic") << QStringLiteral("ar") << int(Qt::Key_Left);
}

void TestEditorLibraryPanel::arrowsMoveBetweenTabs() {
    QFETCH(QString, locale);
    QFETCH(int, forwardKey);
    const int backKey = forwardKey == Qt::Key_Right ? Qt::Key_Left : Qt::Key_Right;
    ViewHost host(locale, 260);
    QList<LibraryTab> chosen;
    // Counts arrow presses that get past the rail. The handler around it binds both arrows, as the
    // editor does for its frame steps, so a key the rail did not consume would end up here.
    int frameSteps = 0;
    auto* tabs = new LibraryTabs(LibraryTab::media, [&](LibraryTab tab) { chosen << tab; });
    host.add(new PlayerKeyHandler({{{Qt::Key_Left, Qt::NoModifier}, [&] { ++frameSteps; }},
                                   {{Qt::Key_Right, Qt::NoModifier}, [&] { ++frameSteps; }}},
                                  tabs));
    QVERIFY(host.show());
    host.root.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&host.root));
    const QList<LibraryTabButton*> buttons = tabs->buttons();
    buttons.first()->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(buttons.first()->hasFocus());
    // The focus moves along with the choice, so each press is sent to the widget that holds the
    // focus at that moment and not to a fixed button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(forwardKey));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(forwardKey));
    // Each press reports the tab it reached, once and in order; the first tab, which only had the
    // focus, is not reported.
    QCOMPARE(chosen, (QList<LibraryTab>{buttons[1]->tab(), buttons[2]->tab()}));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(buttons[2]));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(backKey));
    QCOMPARE(chosen.last(), buttons[1]->tab());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(buttons[1]));
    // The last tab, scrolled into view, and no further.
    buttons.last()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(forwardKey));
    // Two steps forward and one back make three reports; the press at the last tab adds none, and
    // the row does not wrap round to the first.
    QCOMPARE(chosen.size(), 3);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(buttons.last()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(backKey));
    QCOMPARE(chosen.last(), buttons[buttons.size() - 2]->tab());
    // The rail is too narrow for the whole row, so the tab just chosen has to be scrolled to.
    // Being partly visible is enough here.
    QVERIFY(tabs->scrollArea()->viewport()->rect().intersects(
        QRect(buttons[buttons.size() - 2]->mapTo(tabs->scrollArea()->viewport(), QPoint(0, 0)), buttons[buttons.size() - 2]->size())));
    // Still zero after the press at the end of the row as well: the rail has to consume that key
    // although nothing moves.
    QCOMPARE(frameSteps, 0);
}

void TestEditorLibraryPanel::tabChangeEndsTheInsertPreview() {
    Panel p;
    QCOMPARE(p.state()->tab(), LibraryTab::media);
    QCOMPARE(p.panel->content()->objectName(), QStringLiteral("libraryMediaTab"));
    // The kind of drop is of no importance; all that counts is that the controller holds a preview
    // when the tab changes.
    p.controller().setInsertPreview(previewOf(AssetDrop::filterPreset(FilterPreset::none)));
    // The tab already shown: the preview stays.
    p.choose(LibraryTab::media);
    QVERIFY(p.controller().insertPreview().has_value());
    // Another tab: it ends, and the rail marks the new tab.
    p.panel->tabs()->buttons()[2]->click();
    QCoreApplication::processEvents();
    // The third button of the rail is the text tab. It was clicked through the rail itself, which
    // also covers the way from the button to the state that choose() skips.
    QCOMPARE(p.state()->tab(), LibraryTab::text);
    QVERIFY(!p.controller().insertPreview().has_value());
    QVERIFY(p.panel->tabs()->buttons()[2]->selectedTab());
    QVERIFY(!p.panel->tabs()->buttons()[0]->selectedTab());
    QCOMPARE(p.panel->content()->objectName(), QStringLiteral("libraryTextTab"));
    // Another tab shows its own content.
    p.choose(LibraryTab::effect);
    QCOMPARE(p.panel->content()->objectName(), QStringLiteral("libraryEffectTab"));
}

// Goes through the tab's states by handing showAssets a query, a list, or neither part filled:
// waiting, failed, a list with tiles, and a list that leaves nothing to show.
void TestEditorLibraryPanel::mediaTabShowsLoadingErrorAndAssets() {
    Panel p;
    AsyncContent* media = p.panel->mediaContent();
    QVERIFY(media);
    FailedQuery query;
    p.panel->showAssets(&query, std::nullopt);
    // The query has neither a list nor a failure yet, and this must not be taken for an empty
    // project.
    QCOMPARE(media->shown(), AsyncContent::Shown::spinner);
    query.fail(QStringLiteral("disk I/O error"));
    // The same query is handed over again, now with a failure and still without a list, so the
    // error takes the spinner's place.
    p.panel->showAssets(&query, std::nullopt);
    QCOMPARE(media->shown(), AsyncContent::Shown::error);
    // The error's own text, not the empty media state.
    QVERIFY(p.panel->findChild<QWidget*>(QStringLiteral("libraryMediaEmpty")) == nullptr);

    MediaAsset video;
    video.id = QStringLiteral("v1");
    // The markup in the title is there for the text format check further down.
    video.title = QStringLiteral("<img src=x> Talk");
    video.durationMs = 65000;
    video.width = 1080;
    video.createdAt = QDateTime::fromSecsSinceEpoch(200);
    // A copy without a width, which is what makes the tile show the music icon and not the film
    // icon. Its creation time of 100 lies before the video's 200, so it has to come first although
    // it is handed over last.
    MediaAsset song = video;
    song.id = QStringLiteral("a1");
    song.title = QStringLiteral("Song");
    song.width.reset();
    song.durationMs = 3000;
    song.createdAt = QDateTime::fromSecsSinceEpoch(100);
    MediaAsset still = video;
    still.id = QStringLiteral("zero");
    // Same times and width as the video; the zero length alone keeps it off the list.
    still.durationMs = 0;
    p.panel->showAssets(nullptr, QList<MediaAsset>{video, still, song});
    QCOMPARE(media->shown(), AsyncContent::Shown::data);
    const QList<MediaBinTile*> tiles = p.panel->mediaTiles();
    QCOMPARE(tiles.size(), 2);  // the zero-length asset is left out; oldest first
    QCOMPARE(tiles[0]->asset().id, QStringLiteral("a1"));
    QCOMPARE(tiles[0]->kindIcon(), QStringLiteral("music_note"));
    QCOMPARE(tiles[1]->kindIcon(), QStringLiteral("movie"));
    QVERIFY(!tiles[1]->showsThumbnail());
    // 65000 ms are 65 seconds, that is 1 minute and 5 seconds.
    QCOMPARE(tiles[1]->durationLabel()->text(), QStringLiteral("01:05"));
    // With QLabel's default format, which guesses, the <img> in the title would be read as rich
    // text. Plain text shows it letter for letter.
    QCOMPARE(tiles[1]->titleLabel()->textFormat(), Qt::PlainText);
    // The add button inserts without a position; it starts no drag.
    tiles[1]->addButton()->click();
    QCOMPARE(p.inserts.size(), std::size_t(1));
    QCOMPARE(p.inserts[0].kind, QStringLiteral("asset"));
    QCOMPARE(p.inserts[0].value, QStringLiteral("v1"));
    QCOMPARE(tiles[1]->dragsStarted(), 0);
    // No assets at all: the empty state.
    p.panel->showAssets(nullptr, QList<MediaAsset>{still});
    // The list handed over holds one asset, but it is the zero-length one, so emptiness has to be
    // judged after such assets are left out.
    QVERIFY(p.panel->findChild<QWidget*>(QStringLiteral("libraryMediaEmpty")) != nullptr);
}

void TestEditorLibraryPanel::textTilesCarryTheirPresets_data() {
    // A new text reads in the page's language.
    QTest::addColumn<QString>("locale");
    for (const char* locale : {"en", "ar", "id"}) QTest::newRow(locale) << QString::fromLatin1(locale);
}

void TestEditorLibraryPanel::textTilesCarryTheirPresets() {
    QFETCH(QString, locale);
    Panel p(480, locale);
    p.choose(LibraryTab::text);
    auto* fresh = p.panel->content()->findChild<AssetTile*>(QStringLiteral("textTile-new"));
    auto* neon = p.panel->content()->findChild<AssetTile*>(QStringLiteral("textTile-neon"));
    QVERIFY(fresh && neon);
    // The new-text tile and the preset tiles together; the number has to follow when a tile is
    // added or removed.
    QCOMPARE(p.panel->content()->findChildren<AssetTile*>().size(), 11);
    // Calls the tile's add action directly, so the test depends on what the tile carries and not
    // on how the mouse reaches its button.
    fresh->input().onAdd();
    neon->input().onAdd();
    QCOMPARE(p.inserts.size(), std::size_t(2));
    QCOMPARE(p.inserts[0].value, lookupAppLocalizations(locale)->sideNewText());
    // The new text goes in without a style of its own, while a preset tile takes its caption
    // preset's style along.
    QVERIFY(!p.inserts[0].style);
    QCOMPARE(p.inserts[1].value, neon->input().label);
    QCOMPARE(p.inserts[1].style, std::optional<CaptionStyle>(captionPresetStyle(CaptionPreset::neon)));
    QVERIFY(p.panel->content()->findChild<AddCaptionsCard*>() != nullptr);
}

void TestEditorLibraryPanel::drops_data() {
    // The names are written as real files before the drop. The second column is what must be
    // placed, in that order.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("placed");
    QTest::addColumn<int>("errors");
    QTest::addColumn<QString>("refused");  // the file an error names; empty: the generic notice
    // Written under the panel's folder: "a.png" and "b.JPG" are images, "broken.png" random bytes.
    QTest::newRow("two images and a text file") << QStringList{"a.png", "notes.txt", "b.JPG"}
                                                << QStringList{"a.png", "b.JPG"} << 0 << QString();
    // An unsupported file is mentioned only when nothing in the drop can be used: alone it gives
    // one error, beside the two images above it gives none.
    QTest::newRow("a text file alone") << QStringList{"notes.txt"} << QStringList{} << 1 << QString();
    // The refusal expected here is the generic one, not the one that names a file, so the bmp is
    // turned away by its ending before anything is decoded.
    QTest::newRow("a bmp is not an image here") << QStringList{"paint.bmp"} << QStringList{} << 1 << QString();
    // The ending is accepted and the content is not. The good image beside it is still placed, and
    // the error names only the broken one.
    QTest::newRow("an image that does not decode") << QStringList{"a.png", "broken.png"} << QStringList{"a.png"} << 1
                                                   << QStringLiteral("broken.png");
}

void TestEditorLibraryPanel::drops() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, placed);
    QFETCH(int, errors);
    QFETCH(QString, refused);
    Panel p;
    QMimeData mime;
    QList<QUrl> urls;
    const auto write = [&p](const QString& name) {
        // "broken.png" is asked for first because it also ends in .png and would otherwise get a
        // valid picture. Names that match nothing, among them the bmp, get plain text.
        const QByteArray bytes = name == QLatin1String("broken.png") ? randomBytes()
                                 : name.endsWith(QLatin1String(".JPG")) ? imageBytes("JPG")
                                 : name.endsWith(QLatin1String(".png")) ? imageBytes("PNG")
                                                                        : QByteArray("text");
        return p.dir.writeFile(QStringLiteral("m/") + name, bytes);
    };
    for (const QString& f : files) urls << QUrl::fromLocalFile(write(f));
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p.panel, &enter);
    // Sending the enter event alone has to raise the hover state and its layer; the drop then has
    // to clear both at once, without waiting for the image check.
    QVERIFY(p.state()->dropHover());
    QVERIFY(p.panel->dropLayer()->isVisible());
    QDropEvent drop(QPointF(10, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p.panel, &drop);
    QVERIFY(!p.state()->dropHover());
    QVERIFY(!p.panel->dropLayer()->isVisible());
    const auto got = [&p] {
        QStringList names;
        // Any kind other than a plain file is added to the name, so an image placed as a sticker
        // reads "a.png as sticker" and fails the comparison.
        for (const Inserted& i : p.inserts) names << QFileInfo(i.value).fileName() + (i.kind == QLatin1String("file") ? "" : " as " + i.kind);
        return names;
    };
    // The images are placed, in order and as images (not stickers), once the image check took them.
    QTRY_COMPARE(got(), placed);
    // Waited for separately: where nothing is to be placed, the comparison above is already true
    // before any check has answered.
    QTRY_COMPARE(p.errors.size(), errors);
    if (errors && refused.isEmpty()) QCOMPARE(p.errors.first(), defaultLocalizations()->sideNoSupportedFiles());
    if (!refused.isEmpty()) {
        QCOMPARE(p.errors.first(), defaultLocalizations()->importRefusedImage(refused, QStringLiteral("Unsupported image format")));
    }
    QVERIFY(p.notices.isEmpty());
}

void TestEditorLibraryPanel::remoteDropCountsAsUnsupported() {
    Panel p;
    QMimeData mime;
    // The ending would be accepted, so the one thing that sets this drop apart is that its address
    // is not a local file.
    mime.setUrls({QUrl(QStringLiteral("https://example.com/a.png"))});
    QDragEnterEvent enter(QPoint(10, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p.panel, &enter);
    QDropEvent drop(QPointF(10, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(p.panel, &drop);
    QVERIFY(p.inserts.empty());
    // Checked without waiting, so the refusal has to come within the drop event itself.
    QCOMPARE(p.errors.size(), 1);
}

void TestEditorLibraryPanel::stickerImportNamesAndInserts() {
    Panel p;
    p.choose(LibraryTab::sticker);
    // With nothing imported yet, the section for the user's own stickers is not there at all.
    QVERIFY(p.panel->content()->findChild<QWidget*>(QStringLiteral("libraryImportedStickers")) == nullptr);
    // The upper-case ending is deliberate: the stored copy is expected with a lower-case one.
    const QString logo = p.dir.writeFile(QStringLiteral("in/logo.PNG"), imageBytes("PNG"));
    p.picks = {logo};
    // The same file is imported twice. The second copy must not replace the first but takes the
    // next free name, logo-2.png.
    await(p.state()->importFiles(true));
    await(p.state()->importFiles(true));
    const QString folder = p.dir.filePath(QStringLiteral("stickers/imported"));
    QCOMPARE(p.inserts.size(), std::size_t(2));
    QCOMPARE(p.inserts[0].kind, QStringLiteral("sticker"));
    QCOMPARE(QFileInfo(p.inserts[0].value).fileName(), QStringLiteral("logo.png"));
    QCOMPARE(QFileInfo(p.inserts[1].value).fileName(), QStringLiteral("logo-2.png"));
    // The tab lists the new files. It is built again on a later turn of the event loop after each
    // import, so the first import's listing may stand for a while: wait for the tiles themselves.
    const auto deletable = [&p] {
        QStringList labels;
        // Only the user's own stickers have a delete button, so this leaves the built-in ones out.
        for (StickerTile* tile : p.panel->stickerTiles()) {
            if (tile->deleteButton()) labels << tile->label();
        }
        // Sorted so that the order of the tiles does not matter here. "logo-2.png" comes first
        // because "-" sorts before ".".
        labels.sort();
        return labels;
    };
    QTRY_COMPARE(deletable(), (QStringList{"logo-2.png", "logo.png"}));
    QVERIFY(p.panel->content()->findChild<QWidget*>(QStringLiteral("libraryImportedStickers")) != nullptr);

    // A copy that fails shows its error and places nothing more.
    p.picks = {p.dir.filePath(QStringLiteral("in/missing.png"))};
    // The dialog's answer names a file that was never written, so the copy itself has to fail. The
    // two stickers from before must stay.
    await(p.state()->importFiles(true));
    QCOMPARE(p.inserts.size(), std::size_t(2));
    QCOMPARE(p.errors.size(), 1);
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/logo.png")));
}

void TestEditorLibraryPanel::stickerImportChecksTheFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fixture");
    // The reason is compared word for word as part of the message, so these rows depend on the
    // exact texts of the reader and of FFmpeg.
    QTest::addColumn<QString>("reason");  // the reader's reason of the refusal; empty: taken
    QTest::newRow("png") << "logo.png" << "png" << QString();
    QTest::newRow("jpeg") << "photo.jpg" << "jpg" << QString();
    QTest::newRow("animated gif") << "wave.gif" << "gif" << QString();
    QTest::newRow("still webp") << "badge.webp" << "webp" << QString();
    // The render's FFmpeg decodes still WebP only.
    QTest::newRow("animated webp") << "moving.webp" << "animated webp"
                                   << defaultLocalizations()->animatedWebpUnsupported();
    QTest::newRow("random bytes as png") << "noise.png" << "random" << "Unsupported image format";
    QTest::newRow("random bytes as gif") << "noise.gif" << "random" << "Unsupported image format";
    // The two cut files still start like their format and fail only at decoding, so they give a
    // different reason from the random bytes, which are not recognised as an image at all.
    QTest::newRow("png cut in half") << "half.png" << "half png" << "Unable to read image data";
    QTest::newRow("gif cut in its first frame") << "cut.gif" << "gif head" << "Unable to read image data";
    // Qt's reader takes it, the render's FFmpeg does not.
    QTest::newRow("svg named .png") << "vector.png" << "svg" << "Invalid PNG signature 0x3C73766720786D6C.";
}

void TestEditorLibraryPanel::stickerImportChecksTheFile() {
    QFETCH(QString, name);
    QFETCH(QString, fixture);
    QFETCH(QString, reason);
    Panel p;
    p.choose(LibraryTab::sticker);
    const QByteArray bytes = fixtureBytes(fixture, p.dir);
    // Guards against a fixture that could not be made, which would otherwise look like a refused
    // file.
    QVERIFY(!bytes.isEmpty());
    p.picks = {p.dir.writeFile(QStringLiteral("in/") + name, bytes)};
    await(p.state()->importFiles(true));
    // The dialog offers the file's type: what is refused here is refused after the user chose it.
    QVERIFY2(p.pickedTypes.contains(QFileInfo(name).suffix()), qPrintable(p.pickedTypes.join(QLatin1Char(' '))));
    // Hidden files are listed too, so a partial copy left under a dotted name would be found. A
    // folder that does not exist gives an empty list, which suits the refused rows.
    const QStringList stored = QDir(p.dir.filePath(QStringLiteral("stickers/imported"))).entryList(QDir::Files | QDir::Hidden);
    if (reason.isEmpty()) {
        QVERIFY2(p.errors.isEmpty(), qPrintable(p.errors.join(QLatin1Char('\n'))));
        QCOMPARE(p.inserts.size(), std::size_t(1));
        QCOMPARE(QFileInfo(p.inserts[0].value).fileName(), name);
        QCOMPARE(stored, QStringList{name});
        // The tab shows the copy with its picture drawn, not an empty tile.
        const auto drawn = [&p, &name] {
            // False also while the tile is not listed yet, so the wait covers both the rebuilding
            // of the tab and the loading of the picture.
            for (StickerTile* tile : p.panel->stickerTiles()) {
                if (tile->label() == name) return tile->hasImage();
            }
            return false;
        };
        QTRY_VERIFY(drawn());
        // Screenshots are saved only when this variable names a folder; without it the step is
        // skipped.
        const QString folder = qEnvironmentVariable("CUTLOOM_SCREENSHOTS");
        if (!folder.isEmpty()) {
            const QString shot = QStringLiteral("sticker_import_%1.png").arg(QString::fromUtf8(QTest::currentDataTag()));
            // The row's name becomes part of the file name with blanks replaced, so "animated gif"
            // is saved as sticker_import_animated_gif.png.
            QVERIFY(p.host.root.grab().save(QDir(folder).filePath(QString(shot).replace(QLatin1Char(' '), QLatin1Char('_')))));
        }
        return;
    }
    // Refused where it was picked, by its name and the reader's reason: no clip, no tile, no copy.
    QCOMPARE(p.errors, QStringList{defaultLocalizations()->importRefusedImage(name, reason)});
    QVERIFY(p.inserts.empty());
    QCOMPARE(stored, QStringList());
}

void TestEditorLibraryPanel::stickerDeleteAsksFirst() {
    Panel p;
    // Written before the tab is chosen, so the tab finds it when it lists the folder. It goes
    // straight into the library, so the import check does not meet its content, which is no
    // picture.
    const QString used = p.dir.writeFile(QStringLiteral("stickers/imported/used.png"), "png");
    p.choose(LibraryTab::sticker);
    StickerTile* tile = nullptr;
    for (StickerTile* t : p.panel->stickerTiles()) {
        // Found by its full path, the same one the reel's image clip holds.
        if (t->file() == used) tile = t;
    }
    QVERIFY(tile && tile->deleteButton());
    // Declined: the file stays; the question names the reel's use.
    p.confirmAnswer = false;
    tile->deleteButton()->click();
    QCOMPARE(p.questions.size(), 1);
    // The count is 1 because the reel built in Panel has one image clip with this path.
    QVERIFY2(p.questions[0].contains(defaultLocalizations()->sideStickerUsedInReel(1)), qPrintable(p.questions[0]));
    QVERIFY(QFileInfo::exists(used));
    p.confirmAnswer = true;
    tile->deleteButton()->click();
    // Checked without waiting: the answer's future is already finished, so the file is gone when
    // click() returns.
    QVERIFY(!QFileInfo::exists(used));
    // It was the only imported sticker, so the whole section has to go. The tab is built again on
    // a later turn, hence the wait.
    QTRY_VERIFY(p.panel->content()->findChild<QWidget*>(QStringLiteral("libraryImportedStickers")) == nullptr);
    // Built-in stickers have no delete button.
    for (StickerTile* t : p.panel->stickerTiles()) QVERIFY(!t->deleteButton());
}

void TestEditorLibraryPanel::heartStickerInsertsTheLibraryCopy() {
    Panel p;
    p.choose(LibraryTab::sticker);
    const QList<StickerTile*> tiles = p.panel->stickerTiles();
    // A fresh folder has no imports, so this counts the built-in stickers alone and has to follow
    // when their set changes.
    QCOMPARE(tiles.size(), 62);
    StickerTile* heart = nullptr;
    for (StickerTile* t : tiles) {
        if (t->file().endsWith(QStringLiteral("/2764.png"))) heart = t;
    }
    QVERIFY(heart);
    // The label carries the variation selector U+FE0F after the heart, while the file is named
    // after the code point 2764 alone. The two must not be derived from each other by plain
    // comparison.
    QCOMPARE(heart->label(), QString::fromUcs4(U"\u2764\uFE0F"));
    QTest::mouseClick(heart, Qt::LeftButton, Qt::NoModifier, heart->rect().center());
    QCOMPARE(p.inserts.size(), std::size_t(1));
    QCOMPARE(p.inserts[0].kind, QStringLiteral("sticker"));
    // The path lies in the library folder that Panel set up, so the reel refers to a file the
    // library keeps.
    QCOMPARE(p.inserts[0].value, p.dir.filePath(QStringLiteral("stickers/twemoji/2764.png")));
}

void TestEditorLibraryPanel::tabsSpeakThePagesLanguage_data() {
    QTest::addColumn<LibraryTab>("tab");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    // "None" is, among others, what the LUT section in this tab shows while no LUT is chosen.
    QTest::newRow("filter en") << LibraryTab::filter << QStringLiteral("en") << QStringLiteral("None");
    QTest::newRow("grade en") << LibraryTab::grade << QStringLiteral("en") << lookupAppLocalizations(QStringLiteral("en"))->gradeWholeReel();
    QTest::newRow("grade ar") << LibraryTab::grade << QStringLiteral("ar") << lookupAppLocalizations(QStringLiteral("ar"))->resetAction();
}

void TestEditorLibraryPanel::tabsSpeakThePagesLanguage() {
    // A tab's content is made for the page it shows on, not in the default language.
    QFETCH(LibraryTab, tab);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    Panel p(480, locale);
    p.choose(tab);
    QStringList texts;
    // Labels and buttons are both collected, as the expected text may stand on either: the
    // whole-reel and reset texts need not be of the same kind.
    for (const QLabel* label : p.panel->content()->findChildren<QLabel*>()) texts << label->text();
    for (const QAbstractButton* button : p.panel->content()->findChildren<QAbstractButton*>()) texts << button->text();
    QVERIFY2(texts.contains(text), qPrintable(texts.join(QStringLiteral(" | "))));
}

void TestEditorLibraryPanel::everyTabAfterAnotherShowsOnlyThePagesLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<LibraryTab>("tab");
    QTest::addColumn<LibraryTab>("before");
    const QList<LibraryTab>& tabs = allLibraryTabs();
    for (const char* locale : {"en", "ar"}) {
        for (qsizetype i = 0; i < tabs.size(); ++i) {
            // Each tab is reached from the one after it in the list, and the last from the first
            // by the remainder. The two therefore differ in each row, and nine tabs in two
            // languages make 18 rows.
            const LibraryTab before = tabs[(i + 1) % tabs.size()];
            // addRow formats like printf and needs texts that end in a zero, which a string view
            // does not promise; hence the detour through std::string.
            QTest::addRow("%s %s after %s", locale, std::string(enumNameView(tabs[i])).c_str(), std::string(enumNameView(before)).c_str())
                << QString::fromLatin1(locale) << tabs[i] << before;
        }
    }
}

void TestEditorLibraryPanel::everyTabAfterAnotherShowsOnlyThePagesLanguage() {
    // Each tab's content is built anew on every visit; whatever it is built from, it shows no text
    // of another language than its page's.
    QFETCH(QString, locale);
    QFETCH(LibraryTab, tab);
    QFETCH(LibraryTab, before);
    const LanguageProbe probe(locale);
    // Tests the probe itself: one that had loaded hardly any texts would find nothing foreign and
    // let each row pass.
    QVERIFY(probe.size() > 1000);
    // As in the application, the language of code outside the view tree is the page's.
    const RunLanguage run(locale);
    Panel p(480, locale);
    // The other tab is shown first, so that text it leaves behind would be found after the change.
    p.choose(before);
    p.choose(tab);
    QCOMPARE(p.state()->tab(), tab);
    QVERIFY(p.panel->content());
    // Searches the whole panel, so the rail's labels are covered along with the tab's content.
    const QStringList foreign = probe.foreignTexts(p.panel);
    QVERIFY2(foreign.isEmpty(), qPrintable(foreign.join(QStringLiteral("; "))));
}

void TestEditorLibraryPanel::gradeTabScopesOutlastTheirDebounce() {
    // Once their debounce has passed the scopes look the playhead's clip up; its file is not in
    // the project, and they say so.
    Panel p;
    p.choose(LibraryTab::grade);
    auto* scopes = p.panel->content()->findChild<ScopesPanel*>();
    QVERIFY(scopes);
    // The wait carries the test past the debounce. The lookup then goes to Panel's empty database,
    // which answers that there is no such asset.
    QTRY_COMPARE(scopes->boxText(), defaultLocalizations()->scopesNoFrame());
}

void TestEditorLibraryPanel::lutChosenAndClearedOneUndoStepEach() {
    Panel p;
    p.choose(LibraryTab::filter);
    auto* lut = p.panel->content()->findChild<LutSection*>();
    QVERIFY(lut);
    QCOMPARE(lut->nameLabel()->text(), QStringLiteral("None"));
    // isHidden() asks about the button's own state, so the answer does not depend on whether its
    // surroundings are visible.
    QVERIFY(lut->clearButton()->isHidden());
    // Cancelled: nothing changes.
    p.pick.reset();
    lut->chooseButton()->click();
    QCoreApplication::processEvents();
    // Cancelling must leave no undo step either, not even one without an effect.
    QVERIFY(!p.controller().canUndo());
    // The blank and the "&" have to reach the document's path and the label unchanged.
    const QString chosen = p.dir.writeFile(QStringLiteral("looks/teal & orange.cube"), kLut);
    p.pick = chosen;
    lut->chooseButton()->click();
    // The document takes the path only after the file has been read and accepted, so the change is
    // waited for.
    QTRY_COMPARE(p.controller().document().lutPath, std::optional<QString>(chosen));
    QCOMPARE(lut->nameLabel()->text(), QStringLiteral("teal & orange.cube"));
    QCOMPARE(p.controller().undoList().size(), std::size_t(1));
    QVERIFY(!lut->clearButton()->isHidden());
    lut->clearButton()->click();
    QVERIFY(!p.controller().document().lutPath);
    // Clearing is a step of its own and does not take back the earlier one, so undoing it once
    // would bring the LUT back.
    QCOMPARE(p.controller().undoList().size(), std::size_t(2));
    QVERIFY(lut->clearButton()->isHidden());
}

void TestEditorLibraryPanel::unreadableLutIsRefused_data() {
    QTest::addColumn<QByteArray>("content");  // the picked file's bytes
    QTest::addColumn<QString>("refusal");
    // The name and the reason pass through displayPath and isolated before they are put into the
    // message, because the test compares the full text of what the panel shows.
    const auto unreadable = [](const QString& reason) {
        return defaultLocalizations()->importRefusedLut(displayPath(QStringLiteral("bad look.cube")), isolated(reason));
    };
    // No size line was read, so the size in the message is 0; the random bytes below end the same
    // way.
    QTest::newRow("empty") << QByteArray() << unreadable("Not a 3D .cube LUT (size 0)");
    QTest::newRow("random bytes") << randomBytes() << unreadable("Not a 3D .cube LUT (size 0)");
    // The 30 bytes are the size line (14), two whole rows (6 each) and "0 1 " of the third. The
    // size is therefore known as 2, but the eight rows are not there.
    QTest::newRow("cut short") << kLut.left(30) << unreadable("Not a 3D .cube LUT (size 2)");
    // This table is also seven rows short, yet the message has to name the word, which tells the
    // user more than the missing rows would.
    QTest::newRow("a word among the numbers") << QByteArray("LUT_3D_SIZE 2\n0 0 zero\n")
                                              << unreadable("Not a number in .cube LUT: \"zero\"");
    QTest::newRow("1D") << QByteArray("LUT_1D_SIZE 2\n0 0 0\n1 1 1\n")
                        << defaultLocalizations()->importRefusedOneDimensionalLut(displayPath(QStringLiteral("bad look.cube")));
    // The 3D part is complete: after the two shaper rows come its eight rows. The file is still
    // refused as a whole, since using the table without its shaper would give another look.
    QTest::newRow("1D shaper before a 3D table")
        << QByteArray("LUT_1D_SIZE 2\nLUT_3D_SIZE 2\n0 0 0\n1 1 1\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n")
        << defaultLocalizations()->importRefusedShaperLut(displayPath(QStringLiteral("bad look.cube")));
}

void TestEditorLibraryPanel::unreadableLutIsRefused() {
    QFETCH(QByteArray, content);
    QFETCH(QString, refusal);
    Panel p;
    p.choose(LibraryTab::filter);
    auto* lut = p.panel->content()->findChild<LutSection*>();
    QVERIFY(lut);
    // A good LUT is set first, so there is a grade to lose and one undo step to compare with.
    const QString before = p.dir.writeFile(QStringLiteral("looks/before.cube"), kLut);
    p.pick = before;
    lut->chooseButton()->click();
    QTRY_COMPARE(p.controller().document().lutPath, std::optional<QString>(before));
    // Taken only after the good LUT has arrived; the refused one must leave the document equal to
    // this copy.
    const ReelDocument graded = p.controller().document();

    p.pick = p.dir.writeFile(QStringLiteral("looks/bad look.cube"), content);
    lut->chooseButton()->click();
    // The refusal names the file and why; the grade stays as it was.
    QTRY_COMPARE(p.errors, QStringList{refusal});
    QCOMPARE(p.controller().document(), graded);
    QCOMPARE(p.controller().undoList().size(), std::size_t(1));
    QCOMPARE(lut->nameLabel()->text(), QStringLiteral("before.cube"));
}

// Tab and Shift+Tab walk the sticker tab's stops (the import button, the user's stickers, the
// emoji) in one order and back, one stop at a time, in the panel alone and inside the editor's
// focus frame, in either reading direction.
void TestEditorLibraryPanel::stickerTabWalksBackTheWayTabCame_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("framed");
    QTest::newRow("English") << "en" << false;
    QTest::newRow("Arabic") << "ar" << false;
    QTest::newRow("English, in the editor's frame") << "en" << true;
    QTest::newRow("Arabic, in the editor's frame") << "ar" << true;
}

void TestEditorLibraryPanel::stickerTabWalksBackTheWayTabCame() {
    QFETCH(QString, locale);
    QFETCH(bool, framed);
    Panel p(480, locale, framed);
    // Two files, so the walk has to pass from one of the user's stickers to the next and not only
    // into and out of their section.
    p.picks = {p.dir.writeFile(QStringLiteral("in/one.png"), imageBytes("PNG")), p.dir.writeFile(QStringLiteral("in/two.png"), imageBytes("PNG"))};
    p.choose(LibraryTab::sticker);
    await(p.state()->importFiles(true));
    // The tab is built again after the import. The walk may start only when the imported tiles
    // stand at the front, or the focus could sit on a widget about to be replaced.
    QTRY_COMPARE(p.panel->stickerTiles().size() > 2 && p.panel->stickerTiles().front()->deleteButton() != nullptr, true);
    QCoreApplication::processEvents();
    auto* import = p.panel->content()->findChild<QPushButton*>(QStringLiteral("libraryImportStickers"));
    QVERIFY(import != nullptr);
    import->setFocus(Qt::TabFocusReason);
    QCOMPARE(QApplication::focusWidget(), import);
    const auto name = [](QWidget* w) {
        // Tiles go by their label, other widgets by object name and class, and a lost focus by
        // "nothing", so a failed comparison shows where the walk went astray.
        if (auto* tile = qobject_cast<StickerTile*>(w)) return tile->label();
        return w == nullptr ? QStringLiteral("nothing") : w->objectName() + QLatin1Char('/') + QString::fromLatin1(w->metaObject()->className());
    };
    // The button where the walk starts, followed by twelve Tab presses, makes 13 entries.
    QStringList forward{name(import)};
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << name(QApplication::focusWidget());
    }
    // The way back starts at the last stop reached and also makes 13 entries. Turned round, it
    // must equal the way there; a stop that is skipped or needs two presses in one direction
    // shifts the list and fails.
    QStringList back{forward.last()};
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        back << name(QApplication::focusWidget());
    }
    std::reverse(back.begin(), back.end());
    QCOMPARE(back, forward);
    // The walk went through the user's stickers into the emoji.
    QVERIFY2(forward.contains(QStringLiteral("one.png")) && forward.contains(QStringLiteral("two.png")), qPrintable(forward.join(", ")));
}

CUTLOOM_TEST_MAIN(TestEditorLibraryPanel)
#include "tst_editor_library_panel.moc"
