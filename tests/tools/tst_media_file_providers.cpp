// The waveform-file and strip-image families: none for a missing file, the value once the file
// exists (read again by a new watch or an invalidation), none for a file that does not decode, the
// first frame of an animated picture made by the real FFmpeg, only the newest read counting, and
// members (with their pictures) freed when the last handle goes.

#include "app/core/provider_container.h"
#include "app/tools/media_file_providers.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QBuffer>
#include <QImageReader>
#include <QSignalSpy>
#include <QProcess>
#include <QPromise>

using namespace cutloom;
using namespace cutloom::test;

namespace {

QByteArray waveBytes(int peaksPerSecond, const QByteArray& peaks) { return WaveformPeaks{peaksPerSecond, peaks}.encode(); }

QByteArray pngBytes(const QColor& colour, QSize size = {24, 8}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

template <class Member>
bool settled(const std::shared_ptr<Member>& member) {
    return waitUntil([&] { return !member->isLoading(); }, 10000);
}

}  // namespace

class TestMediaFileProviders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void waveformAppearsLater();
    void stripImageAppearsLater();
    void invalidateRereads();
    void undecodable_data();
    void undecodable();
    void firstFrameOfAnimatedStrip();
    void newestReadWins();
    void freedWhenNoHandleRemains();
};

void TestMediaFileProviders::waveformAppearsLater() {
    TempDir dir;
    ProviderContainer container;
    auto family = container.read(waveformFileProvider);
    QCOMPARE(container.read(waveformFileProvider), family);
    const QString path = dir.filePath(QStringLiteral("a.wave"));

    auto member = family->watch(path);
    QVERIFY(member->isLoading());
    QVERIFY(settled(member));
    QCOMPARE(member->reads(), 1);
    QVERIFY(!member->value());

    dir.writeFile(QStringLiteral("a.wave"), waveBytes(25, QByteArray("\x01\x80\xff", 3)));
    // The same member, read again because its last read found nothing.
    QCOMPARE(family->watch(path), member);
    QVERIFY(settled(member));
    QCOMPARE(member->reads(), 2);
    QVERIFY(member->value());
    QCOMPARE(*member->value(), (WaveformPeaks{25, QByteArray("\x01\x80\xff", 3)}));

    // A member with a value is not read again by another watch: the value stays the same object.
    const auto first = member->value();
    family->watch(path);
    QVERIFY(!member->isLoading());
    QCOMPARE(member->value(), first);
}

void TestMediaFileProviders::stripImageAppearsLater() {
    TempDir dir;
    ProviderContainer container;
    auto family = container.read(stripImageProvider);
    const QString path = dir.filePath(QStringLiteral("strip.png"));
    auto member = family->watch(path);
    QSignalSpy changed(member.get(), &MediaFileMemberBase::changed);
    QVERIFY(settled(member));
    QVERIFY(!member->value());
    QCOMPARE(changed.count(), 1);

    dir.writeFile(QStringLiteral("strip.png"), pngBytes(QColor(200, 30, 10), {24, 8}));
    family->watch(path);
    QVERIFY(settled(member));
    QCOMPARE(changed.count(), 2);
    QVERIFY(member->value());
    QCOMPARE(member->value()->size(), QSize(24, 8));
    QCOMPARE(member->value()->pixelColor(5, 5), QColor(200, 30, 10));
}

void TestMediaFileProviders::invalidateRereads() {
    TempDir dir;
    WaveformFileFamily family(&loadWaveformFile);
    const QString path = dir.writeFile(QStringLiteral("a.wave"), waveBytes(50, "AB"));
    auto member = family.watch(path);
    QVERIFY(settled(member));
    QCOMPARE(member->value()->peaks, QByteArray("AB"));

    dir.writeFile(QStringLiteral("a.wave"), waveBytes(50, "XYZ"));
    family.invalidate(path);
    QVERIFY(member->isLoading());
    // The old value stays while the new read runs.
    QCOMPARE(member->value()->peaks, QByteArray("AB"));
    QVERIFY(settled(member));
    QCOMPARE(member->value()->peaks, QByteArray("XYZ"));

    // A file that went away gives none on the next read.
    QVERIFY(QFile::remove(path));
    family.invalidate(path);
    QVERIFY(settled(member));
    QVERIFY(!member->value());
    // Invalidating a path no one holds makes nothing.
    family.invalidate(dir.filePath(QStringLiteral("other.wave")));
    QVERIFY(!family.isAlive(dir.filePath(QStringLiteral("other.wave"))));
}

void TestMediaFileProviders::undecodable_data() {
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("kind");  // "bytes" writes `content`, "folder" makes a folder
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("hasValue");

    QTest::newRow("image: text") << true << "bytes" << QByteArray("not a picture at all") << false;
    QTest::newRow("image: empty file") << true << "bytes" << QByteArray() << false;
    QTest::newRow("image: cut-off PNG") << true << "bytes" << pngBytes(Qt::red, {64, 64}).left(40) << false;
    QTest::newRow("image: a folder") << true << "folder" << QByteArray() << false;
    QTest::newRow("wave: a folder") << false << "folder" << QByteArray() << false;
    // A waveform file too short for its header is an empty waveform, not an error.
    QTest::newRow("wave: two bytes") << false << "bytes" << QByteArray("\x01\x02", 2) << true;
}

void TestMediaFileProviders::undecodable() {
    QFETCH(bool, image);
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(bool, hasValue);
    TempDir dir;
    const QString path = kind == QLatin1String("folder") ? dir.mkdir(QStringLiteral("file"))
                                                          : dir.writeFile(QStringLiteral("file"), content);
    if (image) {
        StripImageFamily family(&loadStripImage);
        auto member = family.watch(path);
        QVERIFY(settled(member));
        QCOMPARE(bool(member->value()), hasValue);
    } else {
        WaveformFileFamily family(&loadWaveformFile);
        auto member = family.watch(path);
        QVERIFY(settled(member));
        QCOMPARE(bool(member->value()), hasValue);
        if (hasValue) {
            QCOMPARE(member->value()->peaksPerSecond, 50);
            QVERIFY(member->value()->peaks.isEmpty());
        }
    }
}

void TestMediaFileProviders::firstFrameOfAnimatedStrip() {
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("strip.gif"));
    // Two frames: red, then blue.
    QProcess ffmpeg;
    ffmpeg.start(ffmpegPath(), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("color=c=red:s=32x16:r=2:d=0.5"), QStringLiteral("-f"),
                                QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("color=c=blue:s=32x16:r=2:d=0.5"), QStringLiteral("-filter_complex"),
                                QStringLiteral("[0:v][1:v]concat=n=2:v=1"), QStringLiteral("-y"), path});
    QVERIFY(ffmpeg.waitForFinished(20000));
    QCOMPARE(ffmpeg.exitCode(), 0);
    QImageReader frames(path);
    QVERIFY2(frames.imageCount() >= 2 || frames.supportsAnimation(), "the test picture is animated");

    StripImageFamily family(&loadStripImage);
    auto member = family.watch(path);
    QVERIFY(settled(member));
    QVERIFY(member->value());
    QCOMPARE(member->value()->size(), QSize(32, 16));
    const QColor pixel = member->value()->pixelColor(16, 8);
    QVERIFY2(pixel.red() > 200 && pixel.blue() < 60, qPrintable(pixel.name()));
}

void TestMediaFileProviders::newestReadWins() {
    // Reads answered by the test, in the opposite order of their start.
    QList<std::shared_ptr<QPromise<std::optional<WaveformPeaks>>>> reads;
    WaveformFileFamily family([&reads](const QString&) {
        auto promise = std::make_shared<QPromise<std::optional<WaveformPeaks>>>();
        promise->start();
        reads << promise;
        return promise->future();
    });
    auto member = family.watch(QStringLiteral("x.wave"));
    family.invalidate(QStringLiteral("x.wave"));
    QCOMPARE(reads.size(), 2);

    reads[1]->addResult(std::optional<WaveformPeaks>(WaveformPeaks{50, "new"}));
    reads[1]->finish();
    QVERIFY(waitUntil([&] { return !member->isLoading(); }, 5000));
    reads[0]->addResult(std::optional<WaveformPeaks>(WaveformPeaks{50, "old"}));
    reads[0]->finish();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(member->reads(), 1);
    QCOMPARE(member->value()->peaks, QByteArray("new"));

    // A failed read is none, not a crash.
    family.invalidate(QStringLiteral("x.wave"));
    reads[2]->setException(std::make_exception_ptr(std::runtime_error("disk gone")));
    reads[2]->finish();
    QVERIFY(waitUntil([&] { return !member->isLoading(); }, 5000));
    QVERIFY(!member->value());
}

void TestMediaFileProviders::freedWhenNoHandleRemains() {
    TempDir dir;
    ProviderContainer container;
    auto family = container.read(stripImageProvider);
    const QString path = dir.writeFile(QStringLiteral("strip.png"), pngBytes(Qt::green));

    auto first = family->watch(path);
    auto second = family->watch(path);
    QCOMPARE(second, first);
    QVERIFY(settled(first));
    std::weak_ptr<const QImage> picture = first->value();
    QVERIFY(!picture.expired());

    first.reset();
    QVERIFY(family->isAlive(path));
    QVERIFY(!picture.expired());
    second.reset();
    QVERIFY(!family->isAlive(path));
    QVERIFY(picture.expired());

    // A later watch reads the file again, into a new member.
    dir.writeFile(QStringLiteral("strip.png"), pngBytes(Qt::blue));
    auto again = family->watch(path);
    QVERIFY(settled(again));
    QCOMPARE(again->value()->pixelColor(1, 1), QColor(Qt::blue));

    // Letting go while the read still runs: the answer reaches no one.
    auto dropped = family->watch(dir.filePath(QStringLiteral("other.png")));
    QVERIFY(dropped->isLoading());
    dropped.reset();
    QVERIFY(!family->isAlive(dir.filePath(QStringLiteral("other.png"))));
    QTest::qWait(50);
}

CUTLOOM_TEST_MAIN(TestMediaFileProviders)

#include "tst_media_file_providers.moc"
