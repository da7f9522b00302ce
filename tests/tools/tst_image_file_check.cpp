// The one check every picked image passes: Qt's reader and FFmpeg's decoders (read as the render's
// still-image input reads) must both decode it. Fixtures are made by the real FFmpeg or written
// byte for byte; the check runs the real FFmpeg.

#include "app/core/app_failure.h"
#include "app/l10n/localizations.h"
#include "app/tools/image_file_check.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTest>

using namespace cutloom;
using namespace cutloom::test;

class TestImageFileCheck : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void renderDecodesWhatIsTaken_data();
    void renderDecodesWhatIsTaken();
    void refusalNamesTheFile();

private:
    TempDir dir_;
    QString png_, jpeg_, webp_, gif_, animatedWebp_;
};

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

void TestImageFileCheck::initTestCase() {
    const auto still = [this](const QString& name, const QStringList& codec) {
        return ffmpegOrDie(QStringList{"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10", "-frames:v", "1"} << codec
                           << "-update" << "1" << dir_.filePath(name));
    };
    png_ = still(QStringLiteral("real.png"), {});
    jpeg_ = still(QStringLiteral("real.jpg"), {});
    webp_ = still(QStringLiteral("real.webp"), {"-c:v", "libwebp"});
    gif_ = ffmpegOrDie({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=0.5", dir_.filePath(QStringLiteral("real.gif"))});
    animatedWebp_ = ffmpegOrDie({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=0.5", "-c:v", "libwebp_anim", "-loop", "0",
                                 dir_.filePath(QStringLiteral("moving.webp"))});
}

void TestImageFileCheck::renderDecodesWhatIsTaken_data() {
    QTest::addColumn<QString>("name");      // the picked file's name
    QTest::addColumn<QString>("fixture");   // what it holds
    QTest::addColumn<bool>("taken");
    QTest::addColumn<QString>("reason");    // a part of the refusal's reason; empty: any
    QTest::newRow("png") << "logo.png" << "png" << true << QString();
    QTest::newRow("jpeg") << "photo.jpg" << "jpeg" << true << QString();
    QTest::newRow("a jpeg named .png") << "photo.png" << "jpeg" << true << QString();
    QTest::newRow("animated gif") << "wave.gif" << "gif" << true << QString();
    // The same file the render reads as "Promo 500iskon", "Promo 501iskon" … without its reader options.
    QTest::newRow("a % in the name") << "Promo 50%diskon.png" << "png" << true << QString();
    // Qt reads it through the image-format plug-ins the set-up installs (qt6-image-formats-plugins).
    QTest::newRow("webp") << "sticker.webp" << "webp" << true << QString();
    QTest::newRow("random bytes as png") << "noise.png" << "random" << false << "Unsupported image format";
    QTest::newRow("png cut short") << "half.png" << "cut png" << false << QString();
    // Qt draws these; the render's FFmpeg cannot decode them.
    QTest::newRow("svg named .png") << "vector.png" << "svg" << false << "PNG signature";
    // FFmpeg 5.1 decodes still WebP only: the refusal says what to use instead.
    QTest::newRow("animated webp") << "moving.webp" << "animated webp" << false
                                   << defaultLocalizations()->animatedWebpUnsupported();
    QTest::newRow("missing file") << "gone.png" << "none" << false << QString();
}

void TestImageFileCheck::renderDecodesWhatIsTaken() {
    QFETCH(QString, name);
    QFETCH(QString, fixture);
    QFETCH(bool, taken);
    QFETCH(QString, reason);
    QByteArray bytes;
    if (fixture == QLatin1String("png")) bytes = readAll(png_);
    if (fixture == QLatin1String("jpeg")) bytes = readAll(jpeg_);
    if (fixture == QLatin1String("gif")) bytes = readAll(gif_);
    if (fixture == QLatin1String("webp")) bytes = readAll(webp_);
    if (fixture == QLatin1String("animated webp")) bytes = readAll(animatedWebp_);
    if (fixture == QLatin1String("cut png")) bytes = readAll(png_).left(readAll(png_).size() / 2);
    if (fixture == QLatin1String("random")) {
        QRandomGenerator generator(7);
        for (int i = 0; i < 2000; ++i) bytes.append(char(generator.bounded(256)));
    }
    if (fixture == QLatin1String("svg")) {
        bytes = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
                "<rect width=\"40\" height=\"40\" fill=\"red\"/></svg>";
    }
    if (fixture != QLatin1String("none")) QVERIFY(!bytes.isEmpty());
    const QString path = fixture == QLatin1String("none") ? dir_.filePath(QStringLiteral("in/") + name)
                                                          : dir_.writeFile(QStringLiteral("in/") + name, bytes);
    if (fixture == QLatin1String("svg")) {
        // The case only shows the fault where Qt's reader takes the file.
        QImageReader reader(path);
        reader.setDecideFormatFromContent(true);
        if (reader.read().isNull()) QSKIP("Qt's reader has no SVG support here");
    }
    const std::optional<QString> problem = imageFileProblem(path, ffmpegPath());
    QVERIFY2(problem.has_value() != taken, qPrintable(problem.value_or(QStringLiteral("taken"))));
    if (!reason.isEmpty()) QVERIFY2(problem->contains(reason), qPrintable(*problem));
    if (problem) QVERIFY(!problem->isEmpty());
}

void TestImageFileCheck::refusalNamesTheFile() {
    const QString path = dir_.writeFile(QStringLiteral("in/vector logo.png"),
                                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>");
    const auto refused = failureOf<ValidationFailure>(checkPickedImage(path, ffmpegPath()));
    QVERIFY(refused);
    QVERIFY2(refused->message().contains(QStringLiteral("vector logo.png")), qPrintable(refused->message()));
    QVERIFY(!failureOf<AppFailure>(checkPickedImage(png_, ffmpegPath())));
}

CUTLOOM_TEST_MAIN(TestImageFileCheck)
#include "tst_image_file_check.moc"
