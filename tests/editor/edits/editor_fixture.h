#pragma once
// A controller over a real temporary database for the editor suites: a project, its media assets
// and one reel row, a hand-driven monotonic clock, predictable ids ("id-1", "id-2", ...) and the
// consistency check after every commit, undo and redo (its findings fail the test at cleanup).

#include "app/data/app_database.h"
#include "app/data/reel_repository.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/edits/snapshot_consistency.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"

#include <QSignalSpy>
#include <QtTest/QtTest>
#include <memory>

// The consistency check found nothing since the fixture was made.
#define CHECK_FIXTURE_CONSISTENT(f) \
    QVERIFY2((f).problems().isEmpty(), qPrintable((f).problems().join(QStringLiteral("; "))))

// A refused request: the very same snapshot, no undo step, no notice, and a consistent edit.
#define CHECK_NOTHING_COMMITTED(f, c, before, changed) \
    do {                                               \
        QVERIFY((c).current().isSameAs(before));       \
        QVERIFY((c).undoList().empty());               \
        QCOMPARE((changed).count(), 0);                \
        CHECK_FIXTURE_CONSISTENT(f);                   \
    } while (false)

namespace cutloom::test {

// Builders of small pieces and clips.
inline ReelSegment piece(const QString& id, qint64 startMs, qint64 endMs, SegmentType type = SegmentType::clip,
                         const QString& assetId = QStringLiteral("a1")) {
    ReelSegment s;
    s.id = id;
    s.assetId = assetId;
    s.type = type;
    s.startMs = startMs;
    s.endMs = endMs;
    s.label = id;
    return s;
}

inline ReelDraft draftOf(std::vector<ReelSegment> segments, ReelKind kind = ReelKind::reel) {
    ReelDraft d;
    d.kind = kind;
    d.id = QStringLiteral("r1");
    d.projectId = QStringLiteral("p1");
    d.title = QStringLiteral("Reel");
    d.segments = std::move(segments);
    return d;
}

class EditorFixture {
public:
    EditorFixture() {
        db_ = std::make_unique<AppDatabase>(dir_.filePath(QStringLiteral("editor.sqlite")));
        AppDatabase* db = db_.get();
        const QDateTime t = QDateTime::fromSecsSinceEpoch(1700000000);
        QFuture<void> made = db->transaction([db, t, root = dir_.path()](Connection& c) {
            c.insert(db->projects, Project{.id = QStringLiteral("p1"), .name = QStringLiteral("P"), .rootPath = root,
                                          .storageTarget = QStringLiteral("local"), .createdAt = t, .updatedAt = t});
            for (const char* id : {"a1", "a2", "a3"}) {
                c.insert(db->mediaAssets,
                         MediaAsset{.id = QString::fromLatin1(id), .projectId = QStringLiteral("p1"),
                                    .sourceType = QStringLiteral("local"), .sourceRef = QStringLiteral("/m/") + id,
                                    .title = QString::fromLatin1(id), .localPath = QStringLiteral("/m/") + id,
                                    .durationMs = 60000, .width = 1920, .height = 1080, .createdAt = t});
            }
            c.insert(db->reels, ReelRow{.id = QStringLiteral("r1"), .projectId = QStringLiteral("p1"),
                                        .title = QStringLiteral("Reel"), .aspectRatio = QStringLiteral("portrait9x16"),
                                        .reframe = QStringLiteral("center"), .kind = QStringLiteral("reel"),
                                        .status = QStringLiteral("draft"),
                                        .createdAt = t, .updatedAt = t});
        });
        if (!waitForFuture(made) || futureError(made)) qFatal("editor fixture: database set-up failed");
        // Let the set-up's change notice arrive before a test starts counting writes.
        QSignalSpy setUpNotice(db, &AppDatabase::tablesChanged);
        setUpNotice.wait(2000);
        EditorController::setConsistencyHandler([this](const QStringList& found) { problems_ << found; });
    }
    ~EditorFixture() {
        EditorController::setConsistencyHandler({});
        controller_.reset();
        db_.reset();
    }

    // The controller of a reel made of `draft` and `document`.
    EditorController& open(ReelDraft draft, ReelDocument document = ReelDocument()) {
        controller_.reset();
        EditorController::Options options;
        options.clock = [this] { return nowUs_; };
        options.ids = [this] { return QStringLiteral("id-") + QString::number(++nextId_); };
        controller_ = std::make_unique<EditorController>(EditorSnapshot::create(std::move(draft), std::move(document)),
                                                         ReelRepository(db_.get()), options);
        return *controller_;
    }
    EditorController& controller() { return *controller_; }
    IdGenerator ids() {
        return [this] { return QStringLiteral("new-") + QString::number(++nextId_); };
    }

    void advanceUs(qint64 us) { nowUs_ += us; }
    void advanceMs(qint64 ms) { nowUs_ += ms * 1000; }

    // Generates a clip as `wanted` under the fixture's folder and stores it as asset `assetId` of "p1"
    // named `title`; its path. A clip FFmpeg cannot make ends the suite.
    QString addGeneratedAsset(const QString& assetId, const ClipSpec& wanted, const QString& title) {
        QString error;
        const QString clip = makeClip(dir_.mkdir(QStringLiteral("media")), assetId, wanted, &error);
        if (clip.isEmpty()) qFatal("%s", qPrintable(error));
        AppDatabase* db = db_.get();
        const MediaAsset asset{.id = assetId, .projectId = QStringLiteral("p1"), .sourceType = QStringLiteral("local"),
                               .sourceRef = clip, .title = title, .localPath = clip,
                               .durationMs = wanted.durationMs, .width = wanted.width, .height = wanted.height,
                               .hasAudio = wanted.content != ClipContent::Video, .createdAt = QDateTime::fromSecsSinceEpoch(1700000000)};
        QFuture<void> stored = db->run([db, asset](Connection& c) { c.insert(db->mediaAssets, asset); });
        if (!waitForFuture(stored) || futureError(stored)) qFatal("the clip's row was not stored");
        return clip;
    }

    AppDatabase* database() const { return db_.get(); }
    QString databasePath() const { return dir_.filePath(QStringLiteral("editor.sqlite")); }
    // Destroys the controller (which must have been disposed) and then the database, which runs
    // every job already sent before it closes. No event loop runs in between.
    void closeDatabase() {
        controller_.reset();
        db_.reset();
    }
    const TempDir& dir() const { return dir_; }
    // What the consistency check found since the fixture was made.
    const QStringList& problems() const { return problems_; }

private:
    TempDir dir_;
    std::unique_ptr<AppDatabase> db_;
    std::unique_ptr<EditorController> controller_;
    qint64 nowUs_ = 1'000'000'000;
    int nextId_ = 0;
    QStringList problems_;
};

}  // namespace cutloom::test
