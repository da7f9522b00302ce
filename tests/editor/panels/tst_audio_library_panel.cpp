// The audio library dialog over a real database and the real import (ffprobe on generated clips):
// the kinds and the search (a query of spaces does not filter), play/stop with one playing entry, a
// file the player cannot open, tags, delete (the file stays), a title with markup shown as text,
// three imports with an unreadable second, and the pick with the role of the kind shown. By the
// keyboard: the kind shown is marked, Enter in the search keeps it, Tab goes through the list, and
// the focus stays with its entry when the list is made anew.

#include "app/data/app_database.h"
#include "app/data/query_families.h"
#include "app/editor/panels/audio/audio_library_panel.h"
#include "app/tools/audio_library_service.h"
#include "app/tools/tool_locator.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_media_player.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QApplication>
#include <QFileInfo>
#include <QThread>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

using namespace cutloom;
using namespace cutloom::test;

namespace {

struct Library {
    TempDir dir;
    std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(dir.filePath("app.sqlite"));
    // Each entry a second newer than the one before, so that "newest first" has one order.
    std::shared_ptr<qint64> seconds = std::make_shared<qint64>(1700000000);
    std::shared_ptr<AudioLibraryRepository> repo = std::make_shared<AudioLibraryRepository>(
        db.get(), [s = seconds] { return QDateTime::fromSecsSinceEpoch(++*s); });
    ViewHost host;
    std::shared_ptr<FfmpegService> ffmpeg =
        std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {})));
    AudioLibraryService service{repo, ffmpeg, dir.filePath("audio")};
    QStringList picked;
    QStringList errors;
    std::optional<QString> tagAnswer;
    QPointer<FakeMediaPlayer> player;
    std::unique_ptr<AudioLibraryPanel> panel;

    AudioLibraryRow add(const QString& title, const QString& kind, const QString& tags = QString()) {
        const QString path = dir.writeFile("audio/" + title.toUtf8().toHex() + ".wav", "RIFF");
        AudioLibraryRow row = await(repo->addEntry(65000, kind, path, title));
        if (!tags.isEmpty()) await(repo->updateTags(row.id, tags));
        return row;
    }
    void open() {
        AudioLibraryPanel::Services s;
        s.repository = repo;
        s.pickAudioFiles = [this] { return QtFuture::makeReadyFuture(picked); };
        s.importFiles = [this](const QStringList& paths, const QString& kind) {
            return importAudioFiles(service, paths, kind);
        };
        s.runWithErrorNotice = [this](std::function<QFuture<void>()> action) {
            return action()
                .then([](QFuture<void> f) {
                    f.waitForFinished();
                    return true;
                })
                .onFailed([this](const std::exception& e) {
                    errors << describeError(e);
                    return false;
                });
        };
        s.editTags = [this](QWidget*, const AudioLibraryRow& entry) -> QFuture<bool> {
            if (!tagAnswer) return QtFuture::makeReadyFuture(false);
            return repo->updateTags(entry.id, *tagAnswer).then([](qint64) { return true; });
        };
        s.makePlayer = [this] {
            auto p = std::make_unique<FakeMediaPlayer>();
            player = p.get();
            return p;
        };
        host.show();
        panel = std::make_unique<AudioLibraryPanel>(std::move(s), &host.root);
        panel->show();
        settle();
    }
    void settle() {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
    }
    QStringList titles() const {
        QStringList out;
        for (const QString& id : panel->listedIds()) out << panel->entryRow(id).title->text();
        return out;
    }
    // The entries are listed and on screen: a list made anew is shown on the next turn of the event
    // loop (its rows join the layout then), and until then Tab skips over its buttons.
    bool rowsShown() const {
        const QStringList ids = panel->listedIds();
        return std::all_of(ids.begin(), ids.end(), [this](const QString& id) { return panel->entryRow(id).row->isVisible(); });
    }
    bool shows(const QStringList& wanted) {
        return waitUntil([&] { return titles() == wanted && rowsShown(); }, 5000);
    }
};

}  // namespace

class TestAudioLibraryPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void kindsAndSearch_data();
    void kindsAndSearch();
    void kindShownIsMarked();
    void enterInTheSearchKeepsTheKind();
    void playSwitchesAndStops();
    void unreadableFileIsToldAndNotMarked();
    void tagsAndDelete();
    void markupTitleIsText();
    void importStopsAtTheUnreadableSecond();
    void pickGivesTheEntryAndRole();
    void keyboardFocusFollowsTheEntry();
};

void TestAudioLibraryPanel::kindsAndSearch_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("music, no query") << "music" << "" << QStringList{"Rain song", "Morning theme"};
    QTest::newRow("spaces do not filter") << "music" << "   " << QStringList{"Rain song", "Morning theme"};
    QTest::newRow("title, any case") << "music" << "  rAIN " << QStringList{"Rain song"};
    QTest::newRow("tag") << "music" << "calm" << QStringList{"Morning theme"};
    QTest::newRow("effects") << "sfx" << "" << QStringList{"Door knock"};
    QTest::newRow("voice-overs") << "voiceOver" << "" << QStringList{};
}

void TestAudioLibraryPanel::kindsAndSearch() {
    QFETCH(QString, kind);
    QFETCH(QString, query);
    QFETCH(QStringList, expected);
    Library lib;
    lib.add("Morning theme", "music", "calm, piano");
    lib.add("Door knock", "sfx");
    lib.add("Rain song", "music");
    lib.open();
    QVERIFY(lib.shows({"Rain song", "Morning theme"}));
    lib.panel->kindButton(kind)->click();
    QTest::keyClicks(lib.panel->searchField(), query);
    QVERIFY2(lib.shows(expected), qPrintable(lib.titles().join(", ")));
    QTRY_COMPARE(lib.panel->emptyView()->isVisible(), expected.isEmpty());
    QVERIFY2(lib.shows(expected), qPrintable(lib.titles().join(", ")));
    QVERIFY(lib.panel->kindButton(kind)->isChecked());
}

// The kind shown is the one segment drawn in the accent, also after the arrow keys move the choice.
void TestAudioLibraryPanel::kindShownIsMarked() {
    Library lib;
    lib.open();
    const auto accentPixels = [](QWidget* w) {
        const QImage face = w->grab().toImage();
        int n = 0;
        for (int y = 0; y < face.height(); ++y) {
            for (int x = 0; x < face.width(); ++x) {
                const QColor c = face.pixelColor(x, y);
                n += c.red() > 200 && c.green() < 110 && c.blue() > 80 && c.blue() < 140 ? 1 : 0;
            }
        }
        return n;
    };
    const QStringList kinds{"music", "sfx", "voiceOver"};
    const auto marked = [&] {
        QStringList out;
        for (const QString& kind : kinds) {
            if (accentPixels(lib.panel->kindButton(kind)) > 20) out << kind;
        }
        return out;
    };
    QCOMPARE(marked(), QStringList{"music"});
    lib.panel->kindButton("voiceOver")->click();
    QCOMPARE(lib.panel->kind(), QStringLiteral("voiceOver"));
    QCOMPARE(marked(), QStringList{"voiceOver"});
    lib.panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(lib.panel.get()));
    lib.panel->kindButton("voiceOver")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QCOMPARE(lib.panel->kind(), QStringLiteral("sfx"));
    QCOMPARE(marked(), QStringList{"sfx"});
}

void TestAudioLibraryPanel::enterInTheSearchKeepsTheKind() {
    Library lib;
    lib.add("Rain song", "music");
    lib.open();
    lib.panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(lib.panel.get()));
    lib.panel->kindButton("sfx")->click();
    lib.panel->searchField()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(lib.panel->searchField(), "rain");
    QTest::keyClick(lib.panel->searchField(), Qt::Key_Return);
    QTest::keyClick(lib.panel->searchField(), Qt::Key_Enter, Qt::KeypadModifier);
    lib.settle();
    QCOMPARE(lib.panel->kind(), QStringLiteral("sfx"));
    QVERIFY(lib.panel->isVisible());
    QVERIFY(lib.shows({}));
    QCOMPARE(lib.panel->searchField()->text(), QStringLiteral("rain"));
}

void TestAudioLibraryPanel::playSwitchesAndStops() {
    Library lib;
    const AudioLibraryRow a = lib.add("A", "music");
    const AudioLibraryRow b = lib.add("B", "music");
    lib.open();
    QVERIFY(lib.shows({"B", "A"}));
    lib.panel->entryRow(a.id).play->click();
    QTRY_COMPARE(lib.panel->playingId(), std::optional<QString>(a.id));
    lib.panel->entryRow(b.id).play->click();
    QTRY_COMPARE(lib.panel->playingId(), std::optional<QString>(b.id));
    QVERIFY(lib.panel->entryRow(b.id).play->property("playing").toBool());
    QVERIFY(!lib.panel->entryRow(a.id).play->property("playing").toBool());
    QCOMPARE(lib.player->log, QStringList({"open " + a.path, "pause no", "open " + b.path, "pause no"}));
    lib.panel->entryRow(b.id).play->click();
    QTRY_VERIFY(!lib.panel->playingId());
    QVERIFY(lib.player->paused);
    QVERIFY(!lib.panel->entryRow(b.id).play->property("playing").toBool());
    // Closing the dialog releases the player.
    QPointer<FakeMediaPlayer> player = lib.player;
    lib.panel.reset();
    QVERIFY(!player);
}

void TestAudioLibraryPanel::unreadableFileIsToldAndNotMarked() {
    Library lib;
    const AudioLibraryRow a = lib.add("A", "music");
    lib.open();
    QVERIFY(lib.shows({"A"}));
    lib.player->unreadable << a.path;
    lib.panel->entryRow(a.id).play->click();
    QTRY_COMPARE(lib.errors, QStringList{"unrecognized file format"});
    QTRY_VERIFY(!lib.panel->playingId());
}

void TestAudioLibraryPanel::tagsAndDelete() {
    Library lib;
    const AudioLibraryRow a = lib.add("A", "music");
    lib.open();
    QVERIFY(lib.shows({"A"}));
    QCOMPARE(lib.panel->entryRow(a.id).subtitle->text(), QStringLiteral("01:05"));
    lib.tagAnswer = QStringLiteral("upbeat");
    lib.panel->entryRow(a.id).tags->click();
    QVERIFY(waitUntil([&] { return lib.panel->entryRow(a.id).subtitle &&
                                   lib.panel->entryRow(a.id).subtitle->text() == QStringLiteral("01:05 • upbeat"); }, 5000));
    lib.tagAnswer.reset();  // cancelled: unchanged
    lib.panel->entryRow(a.id).tags->click();
    lib.settle();
    QCOMPARE(lib.panel->entryRow(a.id).subtitle->text(), QStringLiteral("01:05 • upbeat"));

    lib.panel->entryRow(a.id).remove->click();
    QVERIFY(lib.shows({}));
    QVERIFY(QFileInfo(a.path).isFile());
    QVERIFY(lib.errors.isEmpty());
}

void TestAudioLibraryPanel::markupTitleIsText() {
    Library lib;
    const QString title = QStringLiteral("<img src=\"x.png\"><b>Loud</b>");
    const AudioLibraryRow a = lib.add(title, "music", "<i>tag</i>");
    QFile::remove(a.path);
    lib.open();
    QVERIFY(lib.shows({title}));
    QLabel* label = lib.panel->entryRow(a.id).title;
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(lib.panel->entryRow(a.id).subtitle->textFormat(), Qt::PlainText);
    QCOMPARE(lib.panel->entryRow(a.id).subtitle->text(), QStringLiteral("01:05 • <i>tag</i> • File missing"));
}

void TestAudioLibraryPanel::importStopsAtTheUnreadableSecond() {
    Library lib;
    lib.open();
    lib.panel->kindButton("sfx")->click();
    ClipSpec tone;
    tone.content = ClipContent::Audio;
    tone.durationMs = 300;
    tone.container = QStringLiteral("wav");
    const QString first = makeClip(lib.dir.mkdir("in"), "knock", tone);
    QByteArray noise(4096, '\0');
    for (int i = 0; i < noise.size(); ++i) noise[i] = char((i * 31337 + 11) % 256);
    const QString second = lib.dir.writeFile("in/noise.mp3", noise);
    const QString third = makeClip(lib.dir.mkdir("in"), "bell", tone);
    lib.picked = {first, second, third};
    QVERIFY(waitForFuture(lib.panel->pickAudioFiles()));
    QCOMPARE(lib.errors.size(), 1);
    QVERIFY(lib.shows({"knock"}));
    // Stored under the kind shown, and nothing under another kind.
    const auto all = lib.repo->watchSearch(std::nullopt, QString());
    QVERIFY(waitUntil([&] { return all->hasValue(); }, 5000));
    QCOMPARE(all->value()->size(), 1);
    QCOMPARE(all->value()->first().kind, QStringLiteral("sfx"));
}

void TestAudioLibraryPanel::pickGivesTheEntryAndRole() {
    Library lib;
    const AudioLibraryRow knock = lib.add("Knock", "sfx");
    lib.open();
    lib.panel->kindButton("sfx")->click();
    QVERIFY(lib.shows({"Knock"}));
    lib.panel->entryRow(knock.id).pick->click();
    QVERIFY(lib.panel->choice());
    QCOMPARE(lib.panel->choice()->entry.id, knock.id);
    QCOMPARE(lib.panel->choice()->role, AudioRole::sfx);
    QCOMPARE(lib.panel->result(), int(QDialog::Accepted));
}

// Tab goes from the search field into the list; a list made anew after a tag or a delete gives the
// focus back to the same button of the same entry, or of the one now in its place.
void TestAudioLibraryPanel::keyboardFocusFollowsTheEntry() {
    Library lib;
    const AudioLibraryRow a = lib.add("A", "music");
    const AudioLibraryRow b = lib.add("B", "music");
    const AudioLibraryRow c = lib.add("C", "music");
    lib.open();
    QVERIFY(lib.shows({"C", "B", "A"}));
    lib.panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(lib.panel.get()));
    const auto focused = [&] { return QApplication::focusWidget(); };
    lib.panel->searchField()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), lib.panel->entryRow(c.id).play);
    for (int i = 0; i < 3; ++i) QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), lib.panel->entryRow(c.id).pick);
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), lib.panel->entryRow(b.id).play);
    lib.panel->entryRow(a.id).pick->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), lib.panel->importButton());
    QTest::keyClick(focused(), Qt::Key_Backtab);
    QCOMPARE(focused(), lib.panel->entryRow(a.id).pick);

    // A tag stored by Space on B's tags button: the focus is on B's (new) tags button.
    lib.panel->entryRow(b.id).tags->setFocus(Qt::TabFocusReason);
    lib.tagAnswer = QStringLiteral("drums");
    QTest::keyClick(focused(), Qt::Key_Space);
    QVERIFY(waitUntil([&] { return lib.panel->entryRow(b.id).subtitle->text() == QStringLiteral("01:05 • drums") && lib.rowsShown(); }, 5000));
    QCOMPARE(focused(), lib.panel->entryRow(b.id).tags);

    // Deleted: the focus is on the delete button of the entry in its place, or of the one before
    // at the end of the list; with the list empty, in the search field.
    QTest::keyClick(focused(), Qt::Key_Tab);
    QCOMPARE(focused(), lib.panel->entryRow(b.id).remove);
    QTest::keyClick(focused(), Qt::Key_Space);
    QVERIFY(lib.shows({"C", "A"}));
    QCOMPARE(focused(), lib.panel->entryRow(a.id).remove);
    QTest::keyClick(focused(), Qt::Key_Space);
    QVERIFY(lib.shows({"C"}));
    QCOMPARE(focused(), lib.panel->entryRow(c.id).remove);
    QTest::keyClick(focused(), Qt::Key_Space);
    QVERIFY(lib.shows({}));
    QCOMPARE(focused(), lib.panel->searchField());
    QVERIFY(lib.errors.isEmpty());
}

CUTLOOM_TEST_MAIN(TestAudioLibraryPanel)
#include "tst_audio_library_panel.moc"
