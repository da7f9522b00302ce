// The edits behind the inspector's transform rows and mix controls: the keyframe diamond (adds at the
// playhead, removes everything within 40 ms, and leaves the clip where it showed when the last one
// goes), the keyframe graph's lists, the audio clip put back whole, the percentage texts, and the
// noise model copy that keeps the previous model when it fails halfway.

#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/core/shared_functions.h"
#include "app/editor/edits/clip_keyframe_ops.h"
#include "app/editor/panels/noise_model_import.h"
#include "app/editor/edits/clip_transforms.h"
#include "app/l10n/localizations.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/language_probe.h"
#include "tests/support/future_wait.h"
#include "tests/support/test_environment.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

using namespace cutloom;
using namespace cutloom::test;

namespace {

Keyframe key(qint64 t, double x, double y = 0.5, double width = 0.3, double opacity = 1, double rotation = 0) {
    Keyframe k;
    k.timeMs = t;
    k.x = x;
    k.y = y;
    k.width = width;
    k.opacity = opacity;
    k.rotation = rotation;
    return k;
}

ImageClip image(std::vector<Keyframe> keyframes = {}) {
    ImageClip i;
    i.id = QStringLiteral("img");
    i.trackId = QStringLiteral("st1");
    i.path = QStringLiteral("/media/logo.png");
    i.startMs = 1000;
    i.endMs = 5000;
    i.x = 0.3;
    i.y = 0.4;
    i.width = 0.25;
    i.keyframes = std::move(keyframes);
    return i;
}

ReelDocument withImage(ImageClip clip) {
    ReelDocument d;
    d.images = {std::move(clip)};
    return d;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

}  // namespace

class TestInspectorOps : public QObject {
    Q_OBJECT
private slots:
    void toggleAddsTheLookAtThePlayhead() {
        EditorFixture f;
        EditorController& c = f.open(draftOf({piece("s1", 0, 8000)}), withImage(image()));
        toggleKeyframeAtPlayhead(c, QStringLiteral("img"), 2500);
        const ImageClip& after = c.document().images.front();
        QCOMPARE(int(after.keyframes.size()), 1);
        QCOMPARE(after.keyframes[0].timeMs, qint64(1500));
        QCOMPARE(after.keyframes[0].x, 0.3);
        QCOMPARE(after.keyframes[0].y, 0.4);
        QCOMPARE(after.keyframes[0].width, 0.25);
        CHECK_FIXTURE_CONSISTENT(f);
    }

    // Keyframes 10 ms before and 35 ms after the playhead both go; the far one stays; toggling again
    // adds one keyframe at the playhead.
    void toggleRemovesEveryKeyframeWithin40Ms() {
        EditorFixture f;
        EditorController& c = f.open(draftOf({piece("s1", 0, 8000)}),
                                     withImage(image({key(0, 0.1), key(990, 0.2), key(1035, 0.3), key(3000, 0.9)})));
        toggleKeyframeAtPlayhead(c, QStringLiteral("img"), 2000);
        std::vector<Keyframe> left = c.document().images.front().keyframes;
        QCOMPARE(int(left.size()), 2);
        QCOMPARE(left[0].timeMs, qint64(0));
        QCOMPARE(left[1].timeMs, qint64(3000));
        toggleKeyframeAtPlayhead(c, QStringLiteral("img"), 2000);
        left = c.document().images.front().keyframes;
        QCOMPARE(int(left.size()), 3);
        QCOMPARE(left[1].timeMs, qint64(1000));
        // Each toggle is an undo step of its own, however quickly they follow.
        QCOMPARE(int(c.undoList().size()), 2);
    }

    // The last keyframe removed: the clip keeps what the keyframe showed as its static look.
    void removingTheLastKeyframeKeepsTheLook() {
        EditorFixture f;
        EditorController& c = f.open(draftOf({piece("s1", 0, 8000)}),
                                     withImage(image({key(500, 0.8, 0.7, 0.6, 0.5, 30)})));
        toggleKeyframeAtPlayhead(c, QStringLiteral("img"), 1520);
        const ImageClip& after = c.document().images.front();
        QVERIFY(after.keyframes.empty());
        QCOMPARE(after.x, 0.8);
        QCOMPARE(after.y, 0.7);
        QCOMPARE(after.width, 0.6);
        QCOMPARE(after.opacity, 0.5);
        QCOMPARE(after.rotation, 30.0);
        QCOMPARE(imageClipTransformAt(after, 1520), imageClipTransformAt(image({key(500, 0.8, 0.7, 0.6, 0.5, 30)}), 1520));
    }

    void textKeepsPlaceAndTurnOnly() {
        TextClip t;
        t.id = QStringLiteral("t1");
        t.trackId = QStringLiteral("tx1");
        t.text = QStringLiteral("Hi");
        t.startMs = 0;
        t.endMs = 3000;
        t.keyframes = {key(1000, 0.2, 0.9, 1.5, 0.4, -20)};
        ReelDocument d;
        d.texts = {t};
        EditorFixture f;
        EditorController& c = f.open(draftOf({piece("s1", 0, 8000)}), d);
        toggleKeyframeAtPlayhead(c, QStringLiteral("t1"), 1030);
        const TextClip& after = c.document().texts.front();
        QVERIFY(after.keyframes.empty());
        QCOMPARE(after.x, 0.2);
        QCOMPARE(after.y, 0.9);
        QCOMPARE(after.rotation, -20.0);
    }

    void otherItemsAreLeftAlone() {
        EditorFixture f;
        EditorController& c = f.open(draftOf({piece("s1", 0, 8000)}), withImage(image()));
        toggleKeyframeAtPlayhead(c, QStringLiteral("s1"), 100);
        toggleKeyframeAtPlayhead(c, QStringLiteral("gone"), 100);
        replaceClipKeyframes(c, QStringLiteral("gone"), {key(0, 0.1)}, std::nullopt);
        QVERIFY(c.undoList().empty());
    }

    // The graph's list comes back sorted; its drag key folds the reports of one drag into one step.
    void replacedKeyframesAreSortedAndCoalesce() {
        EditorFixture f;
        EditorController& c = f.open(draftOf({piece("s1", 0, 8000)}), withImage(image({key(0, 0.1), key(2000, 0.9)})));
        replaceClipKeyframes(c, QStringLiteral("img"), {key(1500, 0.9), key(0, 0.1)}, QStringLiteral("kf-graph-time"));
        f.advanceMs(100);
        replaceClipKeyframes(c, QStringLiteral("img"), {key(0, 0.1), key(1200, 0.9)}, QStringLiteral("kf-graph-time"));
        const std::vector<Keyframe>& list = c.document().images.front().keyframes;
        QCOMPARE(list.front().timeMs, qint64(0));
        QCOMPARE(list.back().timeMs, qint64(1200));
        QCOMPARE(int(c.undoList().size()), 1);
        c.undo();
        QCOMPARE(c.document().images.front().keyframes.back().timeMs, qint64(2000));
    }

    void replaceAudioClipPutsTheClipBack() {
        AudioClip a;
        a.id = QStringLiteral("au");
        a.trackId = QStringLiteral("a1");
        a.path = QStringLiteral("/m.wav");
        a.startMs = 0;
        a.durationMs = 2000;
        ReelDocument d;
        d.audio = {a};
        EditorFixture f;
        EditorController& c = f.open(draftOf({piece("s1", 0, 8000)}), d);
        c.replaceAudioClip(a.copyWith({.volume = 0.5}), QStringLiteral("au-vol"));
        QCOMPARE(c.document().audio.front().volume, 0.5);
        // An id no clip has still commits (the list stays as it was).
        AudioClip stranger = a;
        stranger.id = QStringLiteral("other");
        c.replaceAudioClip(stranger);
        QCOMPARE(int(c.undoList().size()), 2);
        QCOMPARE(int(c.document().audio.size()), 1);
        QCOMPARE(c.document().audio.front().volume, 0.5);
    }

    void percentTexts_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("a half percent rounds up") << 0.125 << "13%";
        QTest::newRow("whole") << 1.0 << "100%";
        QTest::newRow("seventy") << 0.7 << "70%";
        QTest::newRow("a half stored below itself") << 0.285 << "29%";
        QTest::newRow("negative half away from zero") << -0.125 << "-13%";
        QTest::newRow("first slider step") << 0.05 << "5%";
        QTest::newRow("zero") << 0.0 << "0%";
    }
    void percentTexts() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(formatPercent(value), text);
    }

    void modelImportReplacesTheModel() {
        QTemporaryDir dir;
        const QString model = dir.filePath(QStringLiteral("models/rnnoise/speech.rnnn"));
        const QString picked = dir.filePath(QStringLiteral("picked.rnnn"));
        writeFile(picked, QByteArray(70000, 'n'));
        // The folder does not exist yet: the import makes it.
        QFuture<void> first = importNoiseModel(picked, model);
        QVERIFY(waitForFuture(first));
        QVERIFY(!futureError(first));
        QCOMPARE(readAll(model), QByteArray(70000, 'n'));
        writeFile(picked, QByteArray(1200, 'm'));
        QFuture<void> again = importNoiseModel(picked, model);
        QVERIFY(waitForFuture(again));
        QVERIFY(!futureError(again));
        QCOMPARE(readAll(model), QByteArray(1200, 'm'));
        QCOMPARE(QDir(QFileInfo(model).absolutePath()).entryList(QDir::Files), QStringList{QStringLiteral("speech.rnnn")});
    }

    // The copy stops halfway (the process may not write files past 16 KB): the previous model is
    // untouched and no half-written file is left beside it. A file-size limit holds for root too,
    // where a read-only folder would not.
    void modelImportFailingHalfwayKeepsThePreviousModel() {
        QTemporaryDir dir;
        const QString model = dir.filePath(QStringLiteral("rnnoise/speech.rnnn"));
        const QString picked = dir.filePath(QStringLiteral("big.rnnn"));
        writeFile(model, QByteArray("previous model"));
        writeFile(picked, QByteArray(200000, 'x'));

        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = 16384;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QFuture<void> copy = importNoiseModel(picked, model);
        const bool finished = waitForFuture(copy);
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(finished);
        // The model's folder is named, the system's reason in the services' language; the exact
        // file is in the detail.
        const auto failure = futureFailure<FileFailure>(copy);
        QVERIFY2(failure, qPrintable(describeError(futureError(copy))));
        const auto l10n = defaultLocalizations();
        QCOMPARE(failure->message(),
                 l10n->fileWriteFailedFolder(displayPath(QFileInfo(model).absolutePath()), l10n->fileReasonDiskFull()));
        QVERIFY2(failure->detail() && failure->detail()->startsWith(model + QStringLiteral(": ")),
                 qPrintable(failure->detail().value_or(QString())));
        QCOMPARE(readAll(model), QByteArray("previous model"));
        QCOMPARE(QDir(QFileInfo(model).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("speech.rnnn")});
    }

    void modelImportIntoAFileFails_data() {
        QTest::addColumn<QString>("language");  // of the services, which word the failure
        QTest::addColumn<bool>("sourceThere");  // false: the picked file is missing
        QTest::newRow("ar, folder is a file") << "ar" << true;
        QTest::newRow("ar, missing source") << "ar" << false;
        QTest::newRow("fr, folder is a file") << "fr" << true;
        QTest::newRow("fr, missing source") << "fr" << false;
    }
    // A folder that cannot be made and a picked file that is not there fail in the chosen language:
    // the folder named, or the file by its name; nothing is left behind.
    void modelImportIntoAFileFails() {
        QFETCH(QString, language);
        QFETCH(bool, sourceThere);
        const auto l10n = lookupAppLocalizations(language);
        const cutloom::test::RunLanguage runLanguage(language);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("rnnoise")), QByteArray("not a folder"));
        QString picked = dir.filePath(QStringLiteral("picked.rnnn"));
        writeFile(picked, QByteArray("model"));
        QString model = dir.filePath(QStringLiteral("rnnoise/speech.rnnn"));
        QString expected = l10n->fileWriteFailedFolder(displayPath(dir.filePath(QStringLiteral("rnnoise"))),
                                                       l10n->fileReasonNotFound());
        if (!sourceThere) {
            // A missing source is a failure too, not an empty model.
            picked = dir.filePath(QStringLiteral("none.rnnn"));
            model = dir.filePath(QStringLiteral("m/speech.rnnn"));
            expected = l10n->fileReadFailed(displayPath(QStringLiteral("none.rnnn")), l10n->fileReasonNotFound());
        }
        QFuture<void> copy = importNoiseModel(picked, model);
        QVERIFY(waitForFuture(copy));
        const auto failure = futureFailure<FileFailure>(copy);
        QVERIFY2(failure, qPrintable(describeError(futureError(copy))));
        QCOMPARE(failure->message(), expected);
        QCOMPARE(readAll(dir.filePath(QStringLiteral("rnnoise"))), QByteArray("not a folder"));
        QVERIFY(!QFileInfo::exists(model));
    }
};

CUTLOOM_TEST_MAIN(TestInspectorOps)
#include "tst_inspector_ops.moc"
