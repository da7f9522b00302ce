// The transcript panel in a window over a real database and a player controller with a fake
// engine: clicks hit-tested on the painted words (also mirrored right-to-left), the search field's
// counter and hit buttons, the selection bar, segments handed to the clip callback or added to a
// reel, edits stored once, exports read back by the subtitle readers, the replace entry, failures
// shown as error notices, repaints limited to the rows that change, and the keyboard alone.

#include "app/captions/subtitle_files.h"
#include "app/captions/transcript_panel.h"
#include "app/captions/transcript_word_list.h"
#include "app/captions/whisper_service.h"
#include "app/core/bidi_text.h"
#include "app/data/project_repository.h"
#include "app/l10n/localizations.h"
#include "app/ui/dialogs.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"
#include "tests/support/language_probe.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

using namespace cutloom;
using namespace cutloom::test;

// The tests drive one transcript panel through simulated clicks and keys and check its state, its
// notices, the pixels it paints and what reaches the database or a file. init() builds the
// database, one project with one asset, the player with its fake engine and an empty window;
// makePanel() then stores a transcript, opens the panel on it and starts the count of stores from
// zero. The service callbacks that makePanel() hands over stand between panel and test: savePath_
// answers the save dialog and suggested_ records what was asked. The two enums are declared as
// metatypes so that they can be columns of the test data tables.
Q_DECLARE_METATYPE(cutloom::TranscriptFormat)
Q_DECLARE_METATYPE(cutloom::TranscriptSource)

namespace {
// Word k of the transcript runs from k*1000 to k*1000+800 ms; each segment spans its words.
Transcript transcriptOf(const std::vector<QStringList>& segments, TranscriptSource source = TranscriptSource::whisper) {
    // Takes one list of words per segment and runs a single clock through them all. {{"a", "b"},
    // {"c"}} gives segments 0–1800 and 2000–2800, with "c" as word 2. The tests count on this to
    // turn a flat word index into a time.
    Transcript t;
    t.source = source;
    t.language = QStringLiteral("en");
    qint64 at = 0;
    for (const QStringList& texts : segments) {
        TranscriptSegment segment;
        segment.startMs = at;
        for (const QString& text : texts) {
            segment.words.push_back(Word{at, at + 800, text, 0.9});
            at += 1000;
        }
        // The clock already stands at the next word's start, 200 ms past the end of the last word.
        // Each list therefore needs at least one word: an empty one would end 200 ms before it
        // starts.
        segment.endMs = at - 200;
        t.segments.push_back(segment);
    }
    return t;
}

// One joined string per segment, so a whole transcript compares against a plain list.
QStringList texts(const Transcript& t) {
    QStringList out;
    for (const auto& s : t.segments) out << s.text();
    return out;
}

// Text of the notice now on screen. It is empty when no notice is up and also when no host is
// found, so a check for silence relies on the host that init() creates.
QString shownNotice(QWidget* root) {
    SnackHost* host = SnackHost::find(root);
    return host && host->current() ? host->current()->text() : QString();
}

// Polls the visible top-level widgets for up to 5 s, because a dialog opens some time after the
// call that asks for it. Returns null on timeout, which callers must check. Without a name any
// visible dialog of type D matches, so leave the name out only when a single one can be open.
template <typename D>
D* openDialog(const char* name = nullptr) {
    D* found = nullptr;
    waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<D*>(w);
            if (d && d->isVisible() && (!name || d->objectName() == QLatin1String(name))) found = d;
        }
        return found != nullptr;
    }, 5000);
    return found;
}

// Null when the dialog has no button of that object name; the callers click the result directly.
QPushButton* buttonNamed(QWidget* dialog, const char* name) {
    return dialog->findChild<QPushButton*>(QLatin1String(name));
}
}  // namespace

// One object serves all tests. QTest calls init() and cleanup() around each test function and, for
// those with data, around each row, so no test sees the panel or the database of another.
class TestTranscriptPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    // QTest pairs a slot with the slot of the same name plus _data and runs it once per row;
    // renaming one of them alone breaks the pair.
    void engineTag_data();
    void engineTag();
    void clicksHitThePaintedWords_data();
    void clicksHitThePaintedWords();
    void wordsReadInTheirOwnDirection_data();
    void wordsReadInTheirOwnDirection();
    void arrowKeysFollowTheRowsDirection();
    void searchCounterAndHitButtons();
    void missTakesTheHighlightOff();
    void selectionBarShowsTheSpan();
    void clipCallbackGetsTheLabel_data();
    void clipCallbackGetsTheLabel();
    void failedClipCallbackKeepsTheSelection();
    void selectionGoesToAChosenReel();
    void newReelWithoutATitleCreatesNothing();
    void newReelTakesTheTypedTitle();
    void closedPanelEndsTheReelChoice();
    void editIsStoredOnce();
    void escapeStoresNothing();
    void failedStoreIsShown();
    void exportsReadBack_data();
    void exportsReadBack();
    void failedExportShowsNoSuccess_data();
    void failedExportShowsNoSuccess();
    void replaceEntryDeletesAfterConfirming();
    void menuEntries();
    void highlightRepaintsOnlyItsRows();
    void keyboardAlone();
    void screenshots();

private:
    TranscriptPanel* makePanel(const Transcript& transcript, TranscriptPanel::ClipCallback onClip = {});
    void clickWord(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    qint64 transcriptStores() const;

    // Holds the database file and the exported files, so it has to outlive database_.
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<AppDatabase> database_;
    std::unique_ptr<ProjectRepository> projects_;
    std::unique_ptr<TranscriptRepository> transcripts_;
    std::unique_ptr<ReelRepository> reels_;
    std::unique_ptr<WhisperService> whisper_;
    // Records the database's notices of changed tables; transcriptStores() counts in it.
    std::unique_ptr<QSignalSpy> changes_;
    // Handed to the panel when it is built, so a test that wants another title changes it before
    // makePanel().
    MediaAsset asset_;
    // Points into player_, which owns the engine; valid only as long as player_ lives.
    FakeMediaPlayer* engine_ = nullptr;
    std::unique_ptr<PlayerController> player_;
    std::unique_ptr<QWidget> root_;
    LocalizationScope* scope_ = nullptr;
    // Owned by root_ as its child widget. One test deletes the panel itself and sets this to null.
    TranscriptPanel* panel_ = nullptr;
    QStringList suggested_;
    std::optional<QString> savePath_;
};

void TestTranscriptPanel::init() {
    dir_ = std::make_unique<TempDir>();
    database_ = std::make_unique<AppDatabase>(dir_->filePath(QStringLiteral("app.db")));
    // A fixed time keeps the project row the same on every run.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1700000000);
    // The asset added further down names p1 as its project, so this row has to be there first.
    await(database_->run([this, now](Connection& c) {
        c.insert(database_->projects, Project{.id = "p1", .name = "P", .rootPath = dir_->path(),
                                              .storageTarget = "local", .createdAt = now, .updatedAt = now});
    }));
    projects_ = std::make_unique<ProjectRepository>(database_.get());
    transcripts_ = std::make_unique<TranscriptRepository>(database_.get());
    reels_ = std::make_unique<ReelRepository>(database_.get());
    whisper_ = std::make_unique<WhisperService>(ProcessPriority::low, WhisperService::Storage{}, nullptr, nullptr,
                                                nullptr, nullptr);
    asset_ = await(projects_->addAsset({.localPath = dir_->filePath("talk.mp4"),
                                        .projectId = "p1",
                                        .sourceRef = "talk.mp4",
                                        .sourceType = "local",
                                        .title = "Talk 1"}));
    changes_ = std::make_unique<QSignalSpy>(database_.get(), &AppDatabase::tablesChanged);
    // The plain pointer is taken before the move, since the local unique_ptr is empty once the
    // player owns the engine.
    auto engine = std::make_unique<FakeMediaPlayer>();
    engine_ = engine.get();
    player_ = std::make_unique<PlayerController>(std::move(engine));
    await(player_->openSource(asset_.localPath));
    root_ = std::make_unique<QWidget>();
    scope_ = new LocalizationScope(root_.get());
    scope_->setLocale(AppLocale{"en", QString(), QString()});
    // The panel's notices appear here, and shownNotice() looks for the host from root_ downwards.
    new SnackHost(root_.get());
    root_->resize(640, 480);
    theme::applyDarkTheme(root_.get());
    // The test object lives on from one test to the next, so suggestions and the chosen path would
    // otherwise carry over.
    suggested_.clear();
    savePath_.reset();
}

void TestTranscriptPanel::cleanup() {
    // The window goes first, because it takes the panel with it and the panel holds plain pointers
    // to the player and the repositories. After that the repositories go before the database they
    // use, and the database before the folder its file lies in.
    root_.reset();
    // Deleting root_ has already deleted the panel; only the stale pointer is left to clear.
    panel_ = nullptr;
    player_.reset();
    changes_.reset();
    whisper_.reset();
    reels_.reset();
    transcripts_.reset();
    projects_.reset();
    database_.reset();
    dir_.reset();
}

// Stores the transcript, builds the panel on it and returns once the window is active. Call it
// once per init(), since it gives root_ its layout. Anything the panel reads while it is built,
// such as the layout direction or asset_, must be set before.
TranscriptPanel* TestTranscriptPanel::makePanel(const Transcript& transcript, TranscriptPanel::ClipCallback onClip) {
    TranscriptPanel::Services services;
    services.transcripts = transcripts_.get();
    services.reels = reels_.get();
    WhisperService* whisper = whisper_.get();
    // Exports run through the real service, so the tests read real files and see real write
    // errors.
    services.writeFile = [whisper](const Transcript& t, TranscriptFormat format, const QString& path) {
        return whisper->writeTranscriptFile(t, format, path);
    };
    // Answers at once in place of a file dialog. savePath_ is read at the time of the call, so a
    // test may set or clear it after the panel is built.
    services.chooseSavePath = [this](const QString& name, const FileTypeFilter& filter) {
        suggested_ << name + QLatin1Char('|') + filter.label + QLatin1Char('|') + filter.extensions.join(',');
        return QtFuture::makeReadyFuture(savePath_);
    };
    await(transcripts_->upsert(asset_.id, transcript));
    // The notice of that store comes after the commit: let it pass before counting stores.
    if (!waitUntil([this] { return transcriptStores() >= 1; }, 5000)) qFatal("the first store was not noticed");
    // From here transcriptStores() counts only what the panel itself stores.
    changes_->clear();
    panel_ = new TranscriptPanel(asset_, transcript, player_.get(), services, std::move(onClip), root_.get());
    auto* layout = new QVBoxLayout(root_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel_);
    root_->show();
    root_->activateWindow();
    // The focus and keyboard tests need an active window. qFatal is used here because QVERIFY
    // returns without a value and so does not compile in a function that returns a pointer.
    if (!QTest::qWaitForWindowActive(root_.get())) qFatal("window not active");
    QCoreApplication::processEvents();
    return panel_;
}

// Clicks the middle of the word's rectangle in viewport coordinates, so the list has to find the
// word from the point alone. The index is flat and runs on across segments.
void TestTranscriptPanel::clickWord(int index, Qt::KeyboardModifiers modifiers) {
    const QRect box = panel_->list()->wordRect(index);
    // A failure here leaves only this helper; the test that called it is marked as failed but runs
    // on.
    QVERIFY(!box.isEmpty());
    QTest::mouseClick(panel_->list()->viewport(), Qt::LeftButton, modifiers, box.center());
}

// Counts the notices since makePanel() whose set of tables includes transcripts. Notices about
// other tables, such as those for reels, are passed over.
qint64 TestTranscriptPanel::transcriptStores() const {
    qint64 count = 0;
    for (const auto& call : *changes_) {
        if (call.at(0).value<QSet<QString>>().contains(QStringLiteral("transcripts"))) ++count;
    }
    return count;
}

void TestTranscriptPanel::engineTag_data() {
    QTest::addColumn<TranscriptSource>("source");
    QTest::addColumn<QString>("label");
    QTest::newRow("whisper") << TranscriptSource::whisper << "whisper.cpp";
    QTest::newRow("chosen subtitle file") << TranscriptSource::imported << "Subtitle file";
    QTest::newRow("downloaded subtitles") << TranscriptSource::sourceSubtitle << "Source subtitles";
}

void TestTranscriptPanel::engineTag() {
    QFETCH(TranscriptSource, source);
    QFETCH(QString, label);
    makePanel(transcriptOf({{"hi"}}, source));
    QCOMPARE(panel_->engineLabel(), label);
    QCOMPARE(panel_->tags().size(), 2);  // engine and language
    Transcript noLanguage = transcriptOf({{"hi"}}, source);
    // Without a language the tag for it disappears and the engine tag stays alone; setTranscript()
    // has to rebuild the tags and not just their text.
    noLanguage.language.reset();
    panel_->setTranscript(noLanguage);
    QCOMPARE(panel_->tags().size(), 1);
}

void TestTranscriptPanel::clicksHitThePaintedWords_data() {
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("left to right") << false;
    QTest::newRow("right to left") << true;
}

void TestTranscriptPanel::clicksHitThePaintedWords() {
    QFETCH(bool, rightToLeft);
    root_->setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    // Words of the page's own script.
    makePanel(rightToLeft ? transcriptOf({{"أول", "ثاني", "ثالث"}, {"رابع", "خامس"}})
                          : transcriptOf({{"alpha", "beta", "gamma"}, {"delta", "epsilon"}}));
    TranscriptWordList* list = panel_->list();
    // The words flow in reading order: rightwards, or leftwards when mirrored.
    QCOMPARE(list->wordRect(1).center().x() > list->wordRect(0).center().x(), !rightToLeft);
    // The time column stands before the words in reading direction: on their left, or on their
    // right when mirrored.
    QCOMPARE(list->timeRect(0).center().x() < list->wordRect(0).center().x(), !rightToLeft);
    // A round trip for all five words of both rows: the middle of each rectangle must lead back to
    // the same index.
    for (int i = 0; i < 5; ++i) QCOMPARE(list->wordAt(list->wordRect(i).center()), i);
    // Past the end of a row's words, and on its time, there is no word.
    const QRect last = list->wordRect(2);
    // 20 pixels beyond the outer edge of the row's last word, which is its right edge, or its left
    // one when mirrored.
    QCOMPARE(list->wordAt(QPoint(rightToLeft ? last.left() - 20 : last.right() + 20, last.center().y())), -1);
    QCOMPARE(list->wordAt(list->timeRect(0).center()), -1);

    clickWord(1);
    QCOMPARE(panel_->state()->selection(), (std::optional<WordRange>(WordRange{1, 1})));
    // A click also seeks to the word's start; word 1 begins at 1000 ms.
    QCOMPARE(player_->position(), qint64(1000));
    clickWord(4, Qt::ShiftModifier);
    // Shift keeps word 1 as the anchor and extends to word 4, across the segment border between
    // words 2 and 3.
    QCOMPARE(panel_->state()->selection(), (std::optional<WordRange>(WordRange{1, 4})));
    QCOMPARE(panel_->state()->anchor(), std::optional<int>(1));

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->timeRect(1).center());
    // Three words of 1000 ms each come before it.
    QCOMPARE(player_->position(), qint64(3000));  // the second segment's start
}

// Page direction and word direction vary independently, as the order of the words depends on the
// text and not on the page. In the mixed row {3, 1, 2, 0} the sentence runs from the right, while
// "hello" (1) and "world" (2) keep their left-to-right order in the middle.
void TestTranscriptPanel::wordsReadInTheirOwnDirection_data() {
    QTest::addColumn<bool>("arabicPage");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QList<int>>("leftToRight");  // the flat indices as they stand from left to right
    const QStringList english{"one", "two", "three", "four"};
    const QStringList arabic{"واحد", "اثنان", "ثلاثة", "أربعة"};
    QTest::newRow("English on an English page") << false << english << QList<int>{0, 1, 2, 3};
    QTest::newRow("English on an Arabic page") << true << english << QList<int>{0, 1, 2, 3};
    QTest::newRow("Arabic on an Arabic page") << true << arabic << QList<int>{3, 2, 1, 0};
    QTest::newRow("Arabic on an English page") << false << arabic << QList<int>{3, 2, 1, 0};
    // An English phrase inside an Arabic sentence reads left to right in its place.
    QTest::newRow("English phrase in Arabic") << true << QStringList{"قال", "hello", "world", "ثم"}
                                              << QList<int>{3, 1, 2, 0};
    // A number between Arabic words goes with them; "2024," keeps its place before the next word.
    QTest::newRow("number in Arabic") << true << QStringList{"عام", "2024,", "جديد"} << QList<int>{2, 1, 0};
    // The sentence runs left to right, but the two Arabic words inside it swap places: word 3
    // stands to the left of word 2.
    QTest::newRow("Arabic name in English") << true << QStringList{"I", "met", "سامي", "علي", "today"}
                                            << QList<int>{0, 1, 3, 2, 4};
}

void TestTranscriptPanel::wordsReadInTheirOwnDirection() {
    QFETCH(bool, arabicPage);
    QFETCH(QStringList, words);
    QFETCH(QList<int>, leftToRight);
    root_->setLayoutDirection(arabicPage ? Qt::RightToLeft : Qt::LeftToRight);
    makePanel(transcriptOf({words}));
    TranscriptWordList* list = panel_->list();
    QList<int> byPosition;
    // The flat indices, sorted by the middle of each word's rectangle, give the order in which the
    // words stand on screen.
    for (int i = 0; i < words.size(); ++i) byPosition << i;
    std::sort(byPosition.begin(), byPosition.end(),
              [&](int a, int b) { return list->wordRect(a).center().x() < list->wordRect(b).center().x(); });
    QCOMPARE(byPosition, leftToRight);
    // The page stays mirrored: the time stands at the page's start side, the words never over it.
    const QRect time = list->timeRect(0);
    for (int i = 0; i < words.size(); ++i) {
        QVERIFY(!list->wordRect(i).intersects(time));
        // Only the page decides the side of the time, even when the row's words run the other way.
        QCOMPARE(list->timeRect(0).center().x() > list->wordRect(i).center().x(), arabicPage);
        QCOMPARE(list->wordAt(list->wordRect(i).center()), i);
    }
    // A row of left-to-right text starts at the left of the words' band, one of right-to-left
    // text at its right.
    const bool rowRtl = words.first().isRightToLeft();
    // band and end are the left and right limits of the space for words. On an English page it
    // lies between the time and the edit button; on an Arabic page the two change sides.
    const int band = arabicPage ? list->editButtonRect(0).right() : time.right();
    const int end = arabicPage ? time.left() : list->editButtonRect(0).left();
    const QRect first = list->wordRect(0);
    // The first word has to start within 30 pixels of its side of the band. An English row on an
    // Arabic page thus starts at the left, next to the edit button and away from the time.
    if (rowRtl) {
        QVERIFY2(end - first.right() < 30, qPrintable(QStringLiteral("%1 %2").arg(end).arg(first.right())));
    } else {
        QVERIFY2(first.left() - band < 30, qPrintable(QStringLiteral("%1 %2").arg(band).arg(first.left())));
    }

    // What is painted agrees: the amber box of the spoken word moves in reading order.
    const auto amberColumns = [&](int word) {
        // 100 ms into the word: word 2 gets 2100, which lies inside its 2000–2800.
        engine_->reportPosition(qint64(word) * 1000 + 100);
        waitUntil([&] { return panel_->state()->activeWord() == word; }, 2000);
        QCoreApplication::processEvents();
        const QImage shot = list->viewport()->grab().toImage();
        // Starting values for an empty range. If no pixel matches, right stays below left, and the
        // caller reports the word as not highlighted.
        int left = shot.width(), right = -1;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                // Each channel may be off by up to 7 from the amber colour. The whole viewport is
                // scanned, so a second amber spot elsewhere would widen the range and fail the
                // check against the word's rectangle.
                if (qAbs(c.red() - 0xFF) < 8 && qAbs(c.green() - 0xB0) < 8 && qAbs(c.blue() - 0x20) < 8) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        return std::pair<int, int>(left, right);
    };
    std::vector<int> painted;
    for (int i = 0; i < words.size(); ++i) {
        const auto [left, right] = amberColumns(i);
        QVERIFY2(right > left, qPrintable(QStringLiteral("word %1 is not highlighted").arg(i)));
        // The box may reach one pixel past the rectangle on either side, but not into a
        // neighbouring word.
        QVERIFY(left >= list->wordRect(i).left() - 1 && right <= list->wordRect(i).right() + 1);
        painted.push_back(left);
    }
    // For {3, 1, 2, 0} this asks that the box of word 3 starts left of word 1's, that one left of
    // word 2's, and that one left of word 0's.
    for (int k = 1; k < leftToRight.size(); ++k) {
        QVERIFY(painted[std::size_t(leftToRight[k - 1])] < painted[std::size_t(leftToRight[k])]);
    }
}

void TestTranscriptPanel::arrowKeysFollowTheRowsDirection() {
    // The page is mirrored for both rows, so the different keys below can only come from the
    // direction of each row's text.
    root_->setLayoutDirection(Qt::RightToLeft);
    makePanel(transcriptOf({{"one", "two", "three"}, {"واحد", "اثنان"}}));
    TranscriptWordList* list = panel_->list();
    // The keys need a list that holds the focus; the wait is there because the focus may arrive
    // later than the call.
    list->setFocus();
    QVERIFY(waitUntil([&] { return list->hasFocus(); }, 2000));
    clickWord(0);
    // In the English row Right goes on to the word standing on the right.
    QTest::keyClick(list, Qt::Key_Right);
    QCOMPARE(panel_->state()->selection(), (std::optional<WordRange>(WordRange{1, 1})));
    QVERIFY(list->wordRect(1).center().x() > list->wordRect(0).center().x());
    // In the Arabic row Left goes on.
    clickWord(3);
    // Word 4 follows word 3 in the text but stands on its left, so here Left is the key that moves
    // forward.
    QTest::keyClick(list, Qt::Key_Left);
    QCOMPARE(panel_->state()->selection(), (std::optional<WordRange>(WordRange{4, 4})));
    QVERIFY(list->wordRect(4).center().x() < list->wordRect(3).center().x());
}

void TestTranscriptPanel::searchCounterAndHitButtons() {
    // Read as one line, the words are "na na na batman". The query "na na" matches words 0–1 and
    // 1–2: hits may overlap and may cross a segment border.
    makePanel(transcriptOf({{"na", "na"}, {"na", "batman"}}));
    QLineEdit* field = panel_->searchField();
    QVERIFY(!panel_->previousButton()->isEnabled());
    QVERIFY(!panel_->nextButton()->isEnabled());
    QTest::keyClicks(field, QStringLiteral("na na"));
    QVERIFY(panel_->hitCounter()->isHidden());  // typing alone does not search
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(panel_->hitCounter()->isVisible());
    QCOMPARE(panel_->hitCounter()->text(), QStringLiteral("1/2"));
    QVERIFY(panel_->nextButton()->isEnabled());
    QTest::mouseClick(panel_->nextButton(), Qt::LeftButton);
    QCOMPARE(panel_->hitCounter()->text(), QStringLiteral("2/2"));
    // The jump to a hit also selects it. The second hit joins the last word of the first segment
    // to the first word of the second.
    QCOMPARE(panel_->state()->selection(), (std::optional<WordRange>(WordRange{1, 2})));
    // From the last hit the next button wraps round to the first, and below the previous button
    // wraps from the first to the last.
    QTest::mouseClick(panel_->nextButton(), Qt::LeftButton);
    QCOMPARE(panel_->hitCounter()->text(), QStringLiteral("1/2"));
    QTest::mouseClick(panel_->previousButton(), Qt::LeftButton);
    QCOMPARE(panel_->hitCounter()->text(), QStringLiteral("2/2"));

    // A new transcript with fewer hits brings the counter back into range.
    panel_->setTranscript(transcriptOf({{"na", "na"}, {"no", "batman"}}));
    // No new Enter is needed: the query runs again on the new words. The counter stood at 2/2, and
    // only words 0–1 still match.
    QCOMPARE(panel_->hitCounter()->text(), QStringLiteral("1/1"));

    field->clear();
    // A query of blanks counts as none, so Enter takes the old counter away and disables both
    // buttons.
    QTest::keyClicks(field, QStringLiteral("   "));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(panel_->hitCounter()->isHidden());
    QVERIFY(!panel_->nextButton()->isEnabled());
    QVERIFY(!panel_->previousButton()->isEnabled());
}

// What the list paints where the first search's hit was: after Enter on a query that finds nothing
// that word looks like any word never found.
void TestTranscriptPanel::missTakesTheHighlightOff() {
    makePanel(transcriptOf({{"¿Qué", "tal?", "muy"}, {"bien,", "gracias."}}));
    TranscriptWordList* list = panel_->list();
    // A spot of a word's background that its text does not reach.
    const auto backgroundOf = [list](int word) {
        // Two pixels in from the left edge at half the height.
        const QRect box = list->wordRect(word);
        return list->viewport()->grab().toImage().pixelColor(box.left() + 2, box.top() + box.height() / 2);
    };
    // "muy" matches neither query, so its background serves as the measure for a word without
    // highlight.
    const QColor plain = backgroundOf(2);
    QLineEdit* field = panel_->searchField();
    field->setText(QStringLiteral("qué tal"));  // QTest types ASCII only
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(panel_->hitCounter()->text(), QStringLiteral("1/1"));
    // The query has neither the marks nor the capital of "¿Qué tal?" and still finds it. The hit
    // becomes the selection, which brings up the bar.
    QVERIFY(panel_->selectionBar()->isVisible());
    QVERIFY2(backgroundOf(0) != plain && backgroundOf(1) != plain, qPrintable(backgroundOf(0).name()));
    field->setText(QStringLiteral("adiós"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(panel_->hitCounter()->isHidden());
    // A miss also drops the selection that the earlier hit had made, not just the counter.
    QVERIFY(panel_->selectionBar()->isHidden());
    // Repainting may come after the key press is handled, so the colour is polled for and not read
    // once.
    QTRY_COMPARE(backgroundOf(0), plain);
    QCOMPARE(backgroundOf(1), plain);
}

void TestTranscriptPanel::selectionBarShowsTheSpan() {
    makePanel(transcriptOf({{"one", "two", "three"}}));
    QVERIFY(panel_->selectionBar()->isHidden());
    clickWord(1);
    clickWord(2, Qt::ShiftModifier);
    QVERIFY(panel_->selectionBar()->isVisible());
    // Word 1 starts at 1000 and word 2 ends at 2800, which gives the 1.8 s. The gap between the
    // two words is part of the span.
    QCOMPARE(panel_->selectionText()->text(),
             QStringLiteral("00:01.000 \u2013 00:02.800 (1.8 s)\nShift+click another word to extend the selection"));
    // The click on word 1 has already sought to 1.000. Emptying the log makes sure that the seek
    // found below comes from the play button.
    engine_->takeLog();
    // The buttons are found by their place in the bar: first is play, last is close. A new button
    // at either end would make this test press the wrong one.
    panel_->selectionBar()->findChildren<QToolButton*>().first()->click();  // play
    // Playback is to stop where the last selected word ends.
    QCOMPARE(player_->outPoint(), std::optional<qint64>(2800));
    QVERIFY(engine_->takeLog().contains(QStringLiteral("seek 1.000")));
    panel_->selectionBar()->findChildren<QToolButton*>().last()->click();  // close
    QVERIFY(panel_->selectionBar()->isHidden());
    // Closing the bar drops the anchor as well, so a later Shift+click has no old word to extend
    // from.
    QCOMPARE(panel_->state()->anchor(), std::nullopt);
}

void TestTranscriptPanel::clipCallbackGetsTheLabel_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QString>("label");
    // "abcdefghi" words joined: 9 + 1 + 9 + 1 + 9 + 1 + 10 = 40 characters.
    QTest::newRow("40 characters stay whole") << QStringList{"abcdefghi", "abcdefghi", "abcdefghi", "abcdefghij"}
                                              << "abcdefghi abcdefghi abcdefghi abcdefghij";
    // The cut keeps the first 40 characters and puts the ellipsis after them, so the "k" goes and
    // the label is 41 characters long in the end.
    QTest::newRow("41 characters are shortened")
        << QStringList{"abcdefghi", "abcdefghi", "abcdefghi", "abcdefghijk"}
        << QStringLiteral("abcdefghi abcdefghi abcdefghi abcdefghij\u2026");
}

void TestTranscriptPanel::clipCallbackGetsTheLabel() {
    QFETCH(QStringList, words);
    QFETCH(QString, label);
    QStringList calls;
    // The future stays open until the test finishes it, which lets the test look at the panel
    // while the host is still at work. QPromise cannot be copied, so test and callback share it
    // through a pointer.
    auto pending = std::make_shared<QPromise<void>>();
    pending->start();
    makePanel(transcriptOf({words}), [&calls, pending](SegmentType type, qint64 start, qint64 end, const QString& text) {
        calls << QStringLiteral("%1 %2 %3 %4").arg(enumName(type)).arg(start).arg(end).arg(text);
        return pending->future();
    });
    clickWord(0);
    clickWord(3, Qt::ShiftModifier);
    auto done = panel_->clipFromSelection(SegmentType::hook);
    // The callback has run by the time clipFromSelection() returns, as nothing is awaited before
    // this line. Words 0 to 3 span 0 to 3800 ms.
    QCOMPARE(calls, QStringList{QStringLiteral("hook 0 3800 ") + label});
    QVERIFY(panel_->state()->selection().has_value());  // kept until the host is done
    pending->finish();
    await(done);
    // Only success clears the selection; the next test covers the failure.
    QCOMPARE(panel_->state()->selection(), std::nullopt);
}

void TestTranscriptPanel::failedClipCallbackKeepsTheSelection() {
    // The callback returns a future that has already failed, and the text of its AppFailure is
    // what the notice must show.
    makePanel(transcriptOf({{"a", "b"}}), [](SegmentType, qint64, qint64, const QString&) -> QFuture<void> {
        return QtFuture::makeExceptionalFuture(std::make_exception_ptr(AppFailure(QStringLiteral("The reel is gone"))));
    });
    clickWord(0);
    await(panel_->clipFromSelection(SegmentType::clip));
    QCOMPARE(shownNotice(root_.get()), QStringLiteral("The reel is gone"));
    // After a failure the words stay selected, so the same clip can be tried again without a new
    // selection.
    QVERIFY(panel_->state()->selection().has_value());
}

void TestTranscriptPanel::selectionGoesToAChosenReel() {
    // With two reels in the project the test can show that the segment goes to the chosen one and
    // leaves the other empty.
    const ReelDraft older = await(reels_->createReel("p1", "Older"));
    const ReelDraft target = await(reels_->createReel("p1", "Target"));
    makePanel(transcriptOf({{"make", "it", "short"}}));
    clickWord(1);
    clickWord(2, Qt::ShiftModifier);
    // The span is passed in directly and matches words 1 to 2, 1000 to 2800 ms. The call returns
    // while the dialog is open; its future ends after the choice.
    auto result = panel_->addSelectionToReel(SegmentType::clip, 1000, 2800, QStringLiteral("it short"));
    auto* dialog = openDialog<QDialog>("reelChoiceDialog");
    QVERIFY(dialog);
    auto* choices = dialog->findChild<QListWidget*>();
    QCOMPARE(choices->count(), 3);  // new reel, then the reels
    QCOMPARE(choices->item(0)->text(), QStringLiteral("+  New reel"));
    // Either place is accepted, so the test does not depend on the order of the two reels.
    QVERIFY(choices->item(1)->text().startsWith(QStringLiteral("Target \u00B7 0 segments")) ||
            choices->item(2)->text().startsWith(QStringLiteral("Target \u00B7 0 segments")));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Clip 00:01.000 \u2013 00:02.800"));
    // The row is found by the reel id that each item carries in its user role, not by its text or
    // place.
    for (int i = 0; i < choices->count(); ++i) {
        if (choices->item(i)->data(Qt::UserRole).toString() == target.id) {
            choices->setCurrentRow(i);
            QTest::keyClick(choices, Qt::Key_Return);
        }
    }
    QCOMPARE(await(result), std::optional<QString>(target.id));
    const ReelDraft stored = *await(reels_->loadDraft(target.id));
    QCOMPARE(stored.segments.size(), std::size_t(1));
    const ReelSegment& segment = stored.segments[0];
    QCOMPARE(segment.assetId, asset_.id);
    QCOMPARE(segment.type, SegmentType::clip);
    QCOMPARE(segment.startMs, qint64(1000));
    QCOMPARE(segment.endMs, qint64(2800));
    QCOMPARE(segment.label, QStringLiteral("it short"));
    // The new segment starts with its crop in the middle.
    QCOMPARE(segment.cropX, 0.5);
    QVERIFY(!segment.id.isEmpty());
    QVERIFY(await(reels_->loadDraft(older.id))->segments.empty());
    QCOMPARE(shownNotice(root_.get()), QStringLiteral("Added to \"Target\""));
    // Unlike clipFromSelection(), adding to a reel does not clear the selection.
    QVERIFY(panel_->state()->selection().has_value());  // the selection stays
}

void TestTranscriptPanel::newReelWithoutATitleCreatesNothing() {
    makePanel(transcriptOf({{"a", "b"}}));
    auto result = panel_->addSelectionToReel(SegmentType::hook, 0, 800, QString());
    auto* dialog = openDialog<QDialog>("reelChoiceDialog");
    QVERIFY(dialog);
    // The project has no reels yet, so the entry for a new one stands alone. No row is set before
    // Return, which means it has to be the current row from the start.
    QCOMPARE(dialog->findChild<QListWidget*>()->count(), 1);
    QTest::keyClick(dialog->findChild<QListWidget*>(), Qt::Key_Return);  // the new-reel entry
    // The title prompt is told apart from the choice dialog by its field, because a plain search
    // for any visible QDialog could return the wrong one.
    QDialog* prompt = nullptr;
    QVERIFY(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QDialog*>(w);
            if (d && d->isVisible() && d->findChild<QLineEdit*>(QStringLiteral("promptField"))) prompt = d;
        }
        return prompt != nullptr;
    }, 5000));
    auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("promptField"));
    QCOMPARE(field->text(), QStringLiteral("Reel 1"));  // no label: the default name
    field->clear();
    // An empty title counts as no answer, even though the prompt is confirmed.
    buttonNamed(prompt, "confirmButton")->click();
    QCOMPARE(await(result), std::nullopt);
    const auto reels = reels_->watchReelSummaries("p1");
    // The watched list starts without a value. Waiting for the first one keeps "not loaded yet"
    // from passing as "no reels".
    QVERIFY(waitUntil([&] { return reels->hasValue(); }, 5000));
    QVERIFY(reels->value()->isEmpty());
}

void TestTranscriptPanel::newReelTakesTheTypedTitle() {
    makePanel(transcriptOf({{"a", "b"}}));
    // The third text is the label; it becomes the suggested title here, where the test before
    // passed none and got the numbered default.
    auto result = panel_->addSelectionToReel(SegmentType::hook, 0, 1800, QStringLiteral("a b"));
    auto* dialog = openDialog<QDialog>("reelChoiceDialog");
    QVERIFY(dialog);
    QTest::keyClick(dialog->findChild<QListWidget*>(), Qt::Key_Return);
    QDialog* prompt = nullptr;
    QVERIFY(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QDialog*>(w);
            if (d && d->isVisible() && d->findChild<QLineEdit*>(QStringLiteral("promptField"))) prompt = d;
        }
        return prompt != nullptr;
    }, 5000));
    auto* field = prompt->findChild<QLineEdit*>(QStringLiteral("promptField"));
    QCOMPARE(field->text(), QStringLiteral("a b"));  // the label
    field->setText(QStringLiteral("Opening"));
    buttonNamed(prompt, "confirmButton")->click();
    const std::optional<QString> id = await(result);
    QVERIFY(id.has_value());
    // A single call creates the reel and puts the segment in it, so the draft loaded by the
    // returned id already holds both.
    const ReelDraft stored = *await(reels_->loadDraft(*id));
    QCOMPARE(stored.title, QStringLiteral("Opening"));
    QCOMPARE(stored.segments.size(), std::size_t(1));
    QCOMPARE(stored.segments[0].type, SegmentType::hook);
    QCOMPARE(shownNotice(root_.get()), QStringLiteral("Added to \"Opening\""));
}

void TestTranscriptPanel::closedPanelEndsTheReelChoice() {
    const ReelDraft reel = await(reels_->createReel("p1", "Only"));
    makePanel(transcriptOf({{"a", "b"}}));
    auto result = panel_->addSelectionToReel(SegmentType::clip, 0, 800, QStringLiteral("a"));
    auto* dialog = openDialog<QDialog>("reelChoiceDialog");
    QVERIFY(dialog);
    // The panel goes away while its dialog is still open. The dialog is used after this, so it
    // must not be a child of the panel.
    delete panel_;
    panel_ = nullptr;
    auto* choices = dialog->findChild<QListWidget*>();
    // Row 0 is the entry for a new reel; row 1 is the only existing one.
    choices->setCurrentRow(1);
    QTest::keyClick(choices, Qt::Key_Return);  // the reel is chosen after the panel went away
    // The future has to end even without its panel, with no value, so that nobody waits for ever.
    // The choice is then dropped: no segment is stored and no notice appears.
    QCOMPARE(await(result, 5000), std::nullopt);
    QVERIFY(await(reels_->loadDraft(reel.id))->segments.empty());
    QVERIFY(shownNotice(root_.get()).isEmpty());
}

void TestTranscriptPanel::editIsStoredOnce() {
    makePanel(transcriptOf({{"helo", "wrld"}, {"next", "line"}}));
    TranscriptWordList* list = panel_->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->editButtonRect(0).center());
    QPlainTextEdit* editor = list->editor();
    QVERIFY(editor);
    QCOMPARE(editor->toPlainText(), QStringLiteral("helo wrld"));
    // The field must hold the focus first; otherwise it could not lose it on Enter, and that loss
    // is the point of the test.
    QVERIFY(waitUntil([&] { return editor->hasFocus(); }, 2000));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("hello world"));
    // Enter submits; the field then loses the focus, which must not store a second time.
    QTest::keyClick(editor, Qt::Key_Return);
    QVERIFY(waitUntil([&] { return transcriptStores() >= 1; }, 5000));
    // The first store is in by now; the extra 50 ms give a second one the time to show up in the
    // count.
    QTest::qWait(50);
    QCOMPARE(transcriptStores(), qint64(1));
    QVERIFY(!list->editor());
    const Transcript stored = *await(transcripts_->load(asset_.id));
    QCOMPARE(texts(stored), (QStringList{"hello world", "next line"}));
    // The second word still starts at 1000 ms after the edit, as "wrld" did.
    QCOMPARE(stored.segments[0].words[1].startMs, qint64(1000));

    // A click outside the field keeps what was typed.
    panel_->setTranscript(stored);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->editButtonRect(1).center());
    QVERIFY(list->editor());
    list->editor()->selectAll();
    QTest::keyClicks(list->editor(), QStringLiteral("next lines"));
    // The click lands on a word in the other row. It ends the edit through the loss of focus,
    // without Enter.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->wordRect(0).center());
    QVERIFY(waitUntil([&] { return transcriptStores() >= 2; }, 5000));
    QTest::qWait(50);
    // The count runs on from makePanel(): one store from the first edit and one from this.
    QCOMPARE(transcriptStores(), qint64(2));
    QCOMPARE(texts(*await(transcripts_->load(asset_.id))), (QStringList{"hello world", "next lines"}));
}

void TestTranscriptPanel::escapeStoresNothing() {
    makePanel(transcriptOf({{"keep", "this"}}));
    TranscriptWordList* list = panel_->list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->editButtonRect(0).center());
    QVERIFY(list->editor());
    // Text is typed first, so that there is a change for Escape to throw away.
    QTest::keyClicks(list->editor(), QStringLiteral(" changed"));
    QTest::keyClick(list->editor(), Qt::Key_Escape);
    QVERIFY(!list->editor());
    // Nothing signals that a store did not happen, so the test waits a little before it reads the
    // count of zero.
    QTest::qWait(50);
    QCOMPARE(transcriptStores(), qint64(0));
    QCOMPARE(panel_->state()->editedSegment(), std::nullopt);
}

void TestTranscriptPanel::failedStoreIsShown() {
    makePanel(transcriptOf({{"gone", "soon"}}));
    // The asset is deleted while the panel is open: its transcript has nowhere to go.
    await(database_->run([this](Connection& c) {
        c.executeRaw(QStringLiteral("DELETE FROM media_assets WHERE id = '%1'").arg(asset_.id));
    }));
    // The edit is started on the state and saved by a direct call, without the field, so that the
    // test can await the save itself.
    panel_->state()->startEdit(0);
    await(panel_->saveEditedSegment(0, QStringLiteral("gone now")));
    // Only the presence of a notice is checked, not its wording.
    QVERIFY(!shownNotice(root_.get()).isEmpty());
    // The edit mode ends even though the store failed.
    QCOMPARE(panel_->state()->editedSegment(), std::nullopt);
}

void TestTranscriptPanel::exportsReadBack_data() {
    QTest::addColumn<TranscriptFormat>("format");
    // In the form that makePanel() records: file name, filter label and extensions, parted by
    // bars.
    QTest::addColumn<QString>("suggested");
    QTest::newRow("srt") << TranscriptFormat::srt << "Talk 1.srt|SRT|srt";
    QTest::newRow("vtt") << TranscriptFormat::vtt << "Talk 1.vtt|VTT|vtt";
    QTest::newRow("txt") << TranscriptFormat::txt << "Talk 1.txt|TXT|txt";
}

void TestTranscriptPanel::exportsReadBack() {
    QFETCH(TranscriptFormat, format);
    QFETCH(QString, suggested);
    const Transcript transcript = transcriptOf({{"first", "line"}, {"second", "one", "here"}});
    makePanel(transcript);
    // The part before the first bar is the suggested file name, so the export goes where a user
    // who accepts it would put it.
    savePath_ = dir_->filePath(suggested.section('|', 0, 0));
    await(panel_->exportToFile(format));
    QCOMPARE(suggested_, QStringList{suggested});
    QCOMPARE(shownNotice(root_.get()), QStringLiteral("Transcript exported"));
    QFile file(*savePath_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    if (format == TranscriptFormat::txt) {
        // Plain text carries no times: one line per segment is all that can be compared.
        QCOMPARE(text.split('\n', Qt::SkipEmptyParts), texts(transcript));
        return;
    }
    const std::vector<TranscriptSegment> back = format == TranscriptFormat::srt ? parseSrt(text) : parseVtt(text);
    QCOMPARE(back.size(), transcript.segments.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        QCOMPARE(back[i].text(), transcript.segments[i].text());
        // SRT and VTT both write milliseconds, so the times must come back exactly: 0–1800 for the
        // first segment and 2000–4800 for the second.
        QCOMPARE(back[i].startMs, transcript.segments[i].startMs);
        QCOMPARE(back[i].endMs, transcript.segments[i].endMs);
    }
}

void TestTranscriptPanel::failedExportShowsNoSuccess_data() {
    QTest::addColumn<QString>("language");  // of the services, which word the failure
    QTest::newRow("ar") << "ar";
    QTest::newRow("fr") << "fr";
}

void TestTranscriptPanel::failedExportShowsNoSuccess() {
    QFETCH(QString, language);
    const auto l10n = lookupAppLocalizations(language);
    // Sets the language for as long as this object lives, so it has to stay in scope during the
    // export. The window keeps the English that init() gave it; a notice in Arabic or French
    // therefore shows that the failure was worded outside the window's own locale.
    const cutloom::test::RunLanguage runLanguage(language);
    // Set before makePanel(), since the panel receives the asset when it is built.
    asset_.title = QStringLiteral("News: A/B");
    makePanel(transcriptOf({{"a"}}));
    // The folders in this path do not exist, so opening the file for writing fails.
    savePath_ = dir_->filePath(QStringLiteral("missing/folder/out.srt"));
    await(panel_->exportToFile(TranscriptFormat::srt));
    // A title taken from a link may hold characters no file name can.
    QCOMPARE(suggested_, QStringList{"News AB.srt|SRT|srt"});
    // The chosen folder is named, with the system's reason in the chosen language.
    QCOMPARE(shownNotice(root_.get()), l10n->fileWriteFailedFolder(displayPath(dir_->filePath(QStringLiteral("missing/folder"))),
                                                                   l10n->fileReasonNotFound()));
    // No place chosen: nothing is written and nothing is said.
    savePath_.reset();
    // The failure notice is still up and would be found again below, so it is removed before the
    // silent case.
    delete SnackHost::find(root_.get())->current();
    await(panel_->exportToFile(TranscriptFormat::vtt));
    QVERIFY(shownNotice(root_.get()).isEmpty());
}

void TestTranscriptPanel::replaceEntryDeletesAfterConfirming() {
    makePanel(transcriptOf({{"old", "words"}}));
    auto declined = panel_->deleteTranscript();
    // No name is given, as the question is the only dialog open at this point.
    QDialog* dialog = openDialog<QDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Replace the transcript?"));
    dialog->reject();
    await(declined);
    QVERIFY(await(transcripts_->load(asset_.id)).has_value());

    auto confirmed = panel_->deleteTranscript();
    QVERIFY(waitUntil([&] {
        // Cleared on every pass, so that the pointer to the declined dialog cannot count as the
        // new one.
        dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) dialog = d;
        }
        return dialog != nullptr;
    }, 5000));
    buttonNamed(dialog, "confirmButton")->click();
    await(confirmed);
    QCOMPARE(await(transcripts_->load(asset_.id)), std::nullopt);
}

void TestTranscriptPanel::menuEntries() {
    makePanel(transcriptOf({{"a"}}));
    QStringList entries;
    for (QAction* action : panel_->menu()->actions()) {
        // Joins each entry's text with the data it carries, so one comparison covers wording,
        // order, separator and the key behind each entry.
        entries << (action->isSeparator() ? QStringLiteral("--") : action->text() + "=" + action->data().toString());
    }
    QCOMPARE(entries, (QStringList{"Export .srt=srt", "Export .vtt=vtt", "Export .txt=txt", "--",
                                   QStringLiteral("Change transcript source\u2026=replace")}));
    QCOMPARE(panel_->followButton()->toolTip(), QStringLiteral("Follow playback: on"));
    QTest::mouseClick(panel_->followButton(), Qt::LeftButton);
    // One click must change three things together: the state, the button's checked look and its
    // tooltip.
    QVERIFY(!panel_->state()->followPlayback());
    QVERIFY(!panel_->followButton()->isChecked());
    QCOMPARE(panel_->followButton()->toolTip(), QStringLiteral("Follow playback: off"));
}

void TestTranscriptPanel::highlightRepaintsOnlyItsRows() {
    std::vector<QStringList> segments;
    // Three words per row, so row r holds words 3r to 3r + 2. Forty rows are enough to fill the
    // viewport.
    for (int s = 0; s < 40; ++s) segments.push_back({"some", "words", "here"});
    makePanel(transcriptOf(segments));
    TranscriptWordList* list = panel_->list();
    // A full repaint comes first, so that its rows are counted and taken before the measuring
    // starts; they would otherwise be added to the first result below.
    list->viewport()->update();
    QTest::qWait(100);
    const int visibleRows = list->takePaintedRows();
    // With at least 8 rows in view, the counts of 1 and 2 below prove partial repaints and not
    // merely a short list.
    QVERIFY2(visibleRows >= 8, qPrintable(QString::number(visibleRows)));
    const auto paintedAfter = [&](qint64 ms) {
        // The position moves the highlight, the wait lets the paint events run, and the count
        // taken covers the time since the last take.
        engine_->reportPosition(ms);
        QTest::qWait(100);
        return list->takePaintedRows();
    };
    QCOMPARE(paintedAfter(4100), 1);  // word 4 in the second row
    QCOMPARE(paintedAfter(5100), 1);  // word 5, the same row
    QCOMPARE(paintedAfter(6100), 2);  // on to the third row: the row left and the row reached
    // Word 6 ends at 6800 and word 7 starts at 7000, so at 6900 no word is being spoken.
    QCOMPARE(paintedAfter(6900), 1);  // into the gap: only the row that loses the highlight
}

void TestTranscriptPanel::keyboardAlone() {
    makePanel(transcriptOf({{"one", "two", "three"}, {"four"}}));
    TranscriptWordList* list = panel_->list();
    list->setFocus();
    QVERIFY(waitUntil([&] { return list->hasFocus(); }, 2000));
    QTest::keyClick(list, Qt::Key_Right);  // no selection: the first word
    QCOMPARE(panel_->state()->selection(), (std::optional<WordRange>(WordRange{0, 0})));
    QTest::keyClick(list, Qt::Key_Right);
    QCOMPARE(panel_->state()->selection(), (std::optional<WordRange>(WordRange{1, 1})));
    QTest::keyClick(list, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Right, Qt::ShiftModifier);
    // Word 1 stays the anchor while the other end moves from 2 to 3, into the second segment.
    QCOMPARE(panel_->state()->selection(), (std::optional<WordRange>(WordRange{1, 3})));
    QTest::keyClick(list, Qt::Key_Left, Qt::ShiftModifier);
    // Shift+Left moves that same end back, so the selection shrinks and does not grow to the left.
    QCOMPARE(panel_->state()->selection(), (std::optional<WordRange>(WordRange{1, 2})));
    QTest::keyClick(list, Qt::Key_Space);
    // Space plays the selection: the stop is the end of word 2, at 2800.
    QCOMPARE(player_->outPoint(), std::optional<qint64>(2800));
    QTest::keyClick(list, Qt::Key_F2);
    QVERIFY(list->editor());
    // Escape works in steps: the first one closes the editor, and the selection remains until the
    // next one reaches the list.
    QTest::keyClick(list->editor(), Qt::Key_Escape);
    QVERIFY(!list->editor());
    QTest::keyClick(list, Qt::Key_Escape);
    QCOMPARE(panel_->state()->selection(), std::nullopt);
    // Tab reaches the header's controls from the search field on.
    panel_->searchField()->setFocus();
    // Only the departure of the focus is checked, not which control receives it.
    QTest::keyClick(panel_->searchField(), Qt::Key_Tab);
    QVERIFY(waitUntil([&] { return QApplication::focusWidget() != panel_->searchField(); }, 2000));
}

void TestTranscriptPanel::screenshots() {
    // Makes pictures for people to look at and is skipped in a normal run. The folder has to
    // exist, because saving a picture does not create one.
    const QString folder = qEnvironmentVariable("CUTLOOM_SCREENSHOTS");
    if (folder.isEmpty()) QSKIP("CUTLOOM_SCREENSHOTS names no folder");
    struct Shot {
        // Serves as the window's locale, the transcript's language and part of the picture's name.
        QString code;
        std::vector<QStringList> words;
        QString query;  // found
        QString found;  // found by Enter alone, then not found
        QString miss;
    };
    // The found queries differ from the transcript in marks or capitals: "video's" has a straight
    // apostrophe where the text has a curly one, and "bonjour à" lacks the quotation marks and the
    // capital.
    const std::vector<Shot> shots{
        {"en",
         {{"Welcome", "back", "to", "the", "show,", "today", "we", "talk", "about", "editing."},
          {"Short", "clips", "need", "a", "strong", "hook", "in", "the", "first", "seconds."},
          {"Here", "is", "how", "we", "find", "one", "in", "a", "long", "talk."},
          {"Search", "the", "video’s", "transcript", "and", "cut", "right", "there."}},
         "the", "video's transcript", "zebra"},
        {"ar",
         {{"مرحبا", "بكم", "من", "جديد", "في", "البرنامج،", "اليوم", "نتحدث", "عن", "المونتاج."},
          {"المقاطع", "القصيرة", "تحتاج", "إلى", "بداية", "قوية", "في", "الثواني", "الأولى", "منها."},
          {"هكذا", "نجد", "واحدة", "في", "حديث", "طويل؟"},
          {"ابحث", "في", "النص", "واقطع", "هناك."}},
         "في", "حديث طويل", "حمار"},
        {"fr",
         {{"«Bonjour»", "à", "tous,", "aujourd’hui", "on", "parle", "de", "montage."},
          {"Les", "clips", "courts", "ont", "besoin", "d’une", "accroche", "forte."},
          {"Voici", "comment", "en", "trouver", "une", "dans", "l’émission."},
          {"Cherchez", "dans", "la", "transcription", "et", "coupez", "là."}},
         "dans", "bonjour à", "zèbre"},
        {"es",
         {{"¡Hola!", "¿Qué", "tal?", "Hoy", "hablamos", "de", "edición."},
          {"Los", "clips", "cortos", "necesitan", "un", "gancho", "fuerte."},
          {"¿Cómo", "se", "encuentra", "uno", "en", "una", "charla", "larga?"},
          {"Busca", "en", "la", "transcripción", "y", "corta", "ahí."}},
         "en", "qué tal", "cebra"},
    };
    for (const Shot& shot : shots) {
        // QTest calls init() only once for this function, but each language needs a fresh window.
        // The cleanup that QTest runs at the end takes care of the last one.
        cleanup();
        init();
        scope_->setLocale(AppLocale{shot.code, QString(), QString()});
        root_->setLayoutDirection(shot.code == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
        root_->resize(560, 520);
        Transcript t = transcriptOf(shot.words);
        t.language = shot.code;
        // One word gets a much lower confidence than the 0.9 of the others, so the pictures
        // include such a word. Each language needs a second segment of at least two words for
        // this.
        t.segments[1].words[1].confidence = 0.3;
        makePanel(t);
        // Gives transcript_panel_en.png, transcript_panel_en_hit.png and so on, and false when the
        // file cannot be written.
        const auto save = [&](const QString& name) {
            return panel_->grab().save(QDir(folder).filePath(QStringLiteral("transcript_panel_%1.png").arg(name)));
        };
        panel_->searchField()->setText(shot.query);
        QTest::keyClick(panel_->searchField(), Qt::Key_Return);
        // The same indices fall differently in each language. English and Arabic have ten words in
        // the first row, so 14 to 16 lie within the second; in French they run from the second row
        // into the third.
        clickWord(14);
        clickWord(16, Qt::ShiftModifier);
        engine_->reportPosition(2100);  // the word being spoken
        // Gives the window time to paint the selection and the spoken word before the picture is
        // taken.
        QTest::qWait(300);
        QVERIFY(save(shot.code));
        // The jump to a hit found through the language's marks, then a query that finds nothing.
        panel_->searchField()->setText(shot.found);
        QTest::keyClick(panel_->searchField(), Qt::Key_Return);
        QVERIFY(panel_->hitCounter()->isVisible());
        QVERIFY(save(shot.code + QStringLiteral("_hit")));
        panel_->searchField()->setText(shot.miss);
        QTest::keyClick(panel_->searchField(), Qt::Key_Return);
        QVERIFY(panel_->hitCounter()->isHidden());
        QVERIFY(save(shot.code + QStringLiteral("_miss")));
    }
}

// The class with Q_OBJECT is declared in this .cpp, so its generated code has to be included here,
// below the class.
CUTLOOM_TEST_MAIN(TestTranscriptPanel)
#include "tst_transcript_panel.moc"
