// Voice-overs from Gemini's speech model, against a stand-in of the API on 127.0.0.1: the WAV
// wrapping of raw PCM, the cache key, the request, the library entry (probed with the real
// ffprobe) and its reuse while the file exists.

#include "app/ai/voice_over.h"
#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/data/app_database.h"
#include "app/l10n/localizations.h"
#include "app/tools/tool_locator.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/language_probe.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QScopeGuard>
#include <QtEndian>

#include <limits>
#include <stdexcept>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The model name in this path must match the one set in gemini(), or the request misses the
// registered route.
const QString kSpeak = QStringLiteral("/v1beta/models/tts-model:generateContent");

// Wraps sound as the API does: base64 text beside a MIME type. The type is passed separately, so a
// test can send bytes that do not match it.
HttpResponse speechAnswer(const QByteArray& bytes, const char* mimeType) {
    const GeminiJson body = {
        {"candidates",
         {{{"content", {{"parts", {{{"inlineData", {{"mimeType", mimeType}, {"data", bytes.toBase64().toStdString()}}}}}}}}}}}};
    return HttpResponse::json(QByteArray::fromStdString(body.dump()));
}

// Neither reader checks bounds: `at` plus 4, or plus 2 for le16(), must lie within the data. The
// tests compare the size first.
quint32 le32(const QByteArray& bytes, int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }
quint16 le16(const QByteArray& bytes, int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); }

// A second of a quiet 440 Hz tone as 16-bit mono PCM at `rate`.
QByteArray tone(int rate) {
    // Two bytes a sample, so 24000 Hz gives 48000 bytes. They may start uninitialised because the
    // loop writes each pair.
    QByteArray pcm(rate * 2, Qt::Uninitialized);
    for (int i = 0; i < rate; ++i) {
        // The peak of 3000 stays well inside the 16-bit range of 32767. Starting with the
        // floating-point factor keeps the product out of integer arithmetic, and the explicit byte
        // order gives the same bytes on any machine.
        qToLittleEndian<qint16>(qint16(3000 * std::sin(2 * M_PI * 440 * i / rate)), pcm.data() + 2 * i);
    }
    return pcm;
}

// A file that cannot be opened reads as empty, so comparing it with expected sound fails instead
// of stopping the run.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Each test registers an answer on the local server and calls generateVoiceOver() with a service
// from library() and a client from gemini(). It then checks the returned row, the file on disk,
// the table through entries() and the request that was sent. The header, rate, key and title tests
// call their functions directly and need none of this.
class TestVoiceOver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void wavHeader();
    void sampleRates_data();
    void sampleRates();
    void headerLimits_data();
    void headerLimits();
    void unusableRateIsRefused_data();
    void unusableRateIsRefused();
    void cacheKey();
    void titles_data();
    void titles();
    void pcmSpeechBecomesALibraryEntryAndIsReused();
    void wavSpeechIsStoredUnchanged();
    void unreadableSpeechAddsNothing();
    void speechThatCannotBeWrittenNamesTheFolder_data();
    void speechThatCannotBeWrittenNamesTheFolder();

private:
    Gemini gemini() const;
    AudioLibraryService library() const;
    QList<AudioLibraryRow> entries() const;
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<AppDatabase> db_;
    // Built on the raw pointer of db_, so it must be released before the database is.
    std::shared_ptr<AudioLibraryRepository> repo_;
    std::shared_ptr<FfmpegService> ffmpeg_;
    std::unique_ptr<FakeHttpServer> server_;
    std::unique_ptr<QNetworkAccessManager> http_;
};

// The folder comes first because the database file lies in it. A new database for every row also
// means that no earlier voice-over can answer from the cache.
void TestVoiceOver::init() {
    dir_ = std::make_unique<TempDir>();
    db_ = std::make_unique<AppDatabase>(dir_->filePath("app.sqlite"));
    repo_ = std::make_shared<AudioLibraryRepository>(db_.get());
    ffmpeg_ = std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {})));
    server_ = std::make_unique<FakeHttpServer>();
    QVERIFY(server_->listen());
    http_ = std::make_unique<QNetworkAccessManager>();
}

// Takes things down against the order of use: the repository before the database it points to, and
// the database before the folder holding its file.
void TestVoiceOver::cleanup() {
    http_.reset();
    server_.reset();
    repo_.reset();
    db_.reset();
    dir_.reset();
}

Gemini TestVoiceOver::gemini() const {
    AiModelSet models;
    models.speech = "tts-model";
    return geminiOn(*server_, http_.get(), models);
}

// Each call makes a new service over the same repository and folder. When a second request is
// answered without the network, the entry must therefore come from the database and not from the
// service's memory.
AudioLibraryService TestVoiceOver::library() const {
    // Not there yet: the first voice-over makes it.
    return AudioLibraryService(repo_, ffmpeg_, dir_->filePath("support/audio"));
}

QList<AudioLibraryRow> TestVoiceOver::entries() const {
    AppDatabase* db = db_.get();
    return await(db->run([db](Connection& c) { return c.selectRows(db->audioLibrary); }));
}

void TestVoiceOver::wavHeader() {
    const QByteArray samples(48000, '\x01');
    const QByteArray wav = pcmToWav(samples, 24000);
    // 44 bytes of header and 48000 of sound. The size field that follows leaves out the first 8
    // bytes of the file: 48044 - 8 = 48036.
    QCOMPARE(wav.size(), 48044);
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    QCOMPARE(le32(wav, 4), 48036u);
    QCOMPARE(wav.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(le32(wav, 16), 16u);
    QCOMPARE(le16(wav, 20), quint16(1));
    QCOMPARE(le16(wav, 22), quint16(1));
    QCOMPARE(le32(wav, 24), 24000u);
    // Bytes per second: 24000 samples of one channel at 2 bytes each. The next two fields give the
    // same sample as 2 bytes and as 16 bits.
    QCOMPARE(le32(wav, 28), 48000u);
    QCOMPARE(le16(wav, 32), quint16(2));
    QCOMPARE(le16(wav, 34), quint16(16));
    QCOMPARE(wav.mid(36, 4), QByteArray("data"));
    QCOMPARE(le32(wav, 40), 48000u);
    QCOMPARE(wav.mid(44), samples);
}

// Rates from 8000 to 192000 are taken as they stand. One that is missing, unreadable or outside
// that range becomes 24000 and is not moved to the nearest limit: 192001 gives 24000, not 192000.
void TestVoiceOver::sampleRates_data() {
    QTest::addColumn<QString>("mimeType");
    QTest::addColumn<int>("rate");
    QTest::newRow("L16 at 16000") << "audio/L16;codec=pcm;rate=16000" << 16000;
    QTest::newRow("no rate") << "audio/L16;codec=pcm" << 24000;
    QTest::newRow("first rate counts") << "audio/pcm;rate=44100;rate=8000" << 44100;
    QTest::newRow("rate without digits") << "audio/pcm;rate=fast" << 24000;
    QTest::newRow("too large for a rate") << "audio/pcm;rate=99999999999" << 24000;
    QTest::newRow("zero") << "audio/pcm;rate=0" << 24000;
    QTest::newRow("lowest") << "audio/pcm;rate=8000" << 8000;
    QTest::newRow("below the lowest") << "audio/pcm;rate=7999" << 24000;
    QTest::newRow("highest") << "audio/pcm;rate=192000" << 192000;
    QTest::newRow("above the highest") << "audio/pcm;rate=192001" << 24000;
    QTest::newRow("largest int") << "audio/pcm;rate=2147483647" << 24000;
    // One more than the largest int, so it already fails as a number; the row above fits an int
    // and fails on the range.
    QTest::newRow("byte rate past 32 bits") << "audio/pcm;rate=2147483648" << 24000;
}

// The limit is on the whole file: 4294967252 bytes of sound and 44 of header make exactly 4 GiB.
// One byte more is refused although the size field, data plus 36, would still fit 32 bits. Zero
// bytes of sound are allowed.
void TestVoiceOver::headerLimits_data() {
    QTest::addColumn<qint64>("dataBytes");
    QTest::addColumn<int>("rate");
    QTest::addColumn<bool>("written");
    QTest::newRow("no sound") << qint64(0) << 24000 << true;
    QTest::newRow("largest data") << qint64(4294967252) << 24000 << true;  // 4 GiB - 44
    QTest::newRow("one byte past") << qint64(4294967253) << 24000 << false;
    QTest::newRow("4 GiB") << qint64(4294967296) << 24000 << false;
    QTest::newRow("negative size") << qint64(-1) << 24000 << false;
    QTest::newRow("largest rate") << qint64(2) << 192000 << true;
    QTest::newRow("lowest rate") << qint64(2) << 8000 << true;
    QTest::newRow("rate past the highest") << qint64(2) << 192001 << false;
    QTest::newRow("rate below the lowest") << qint64(2) << 7999 << false;
    QTest::newRow("largest int rate") << qint64(2) << std::numeric_limits<int>::max() << false;
    QTest::newRow("negative rate") << qint64(2) << -24000 << false;
}

void TestVoiceOver::headerLimits() {
    QFETCH(qint64, dataBytes);
    QFETCH(int, rate);
    QFETCH(bool, written);
    const std::optional<QByteArray> header = pcmWavHeader(dataBytes, rate);
    QCOMPARE(header.has_value(), written);
    // A refused header has no fields to read, so the row ends here.
    if (!header) return;
    QCOMPARE(header->size(), 44);
    // Widened to 64 bits because the largest row expects 4294967288, which a signed 32-bit number
    // cannot hold.
    QCOMPARE(qint64(le32(*header, 4)), dataBytes + 36);  // the whole file less 8 bytes
    QCOMPARE(le32(*header, 24), quint32(rate));
    QCOMPARE(le32(*header, 28), quint32(rate) * 2);
    QCOMPARE(qint64(le32(*header, 40)), dataBytes);
}

void TestVoiceOver::unusableRateIsRefused_data() {
    QTest::addColumn<int>("rate");
    QTest::newRow("largest int") << std::numeric_limits<int>::max();
    // 268435457 times 16 is 4294967312, just past what 32 bits hold, though the rate itself fits
    // an int.
    QTest::newRow("bytes per second past 32 bits") << (1 << 28) + 1;  // times 16 bits
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -1;
}

void TestVoiceOver::unusableRateIsRefused() {
    QFETCH(int, rate);
    // Where pcmWavHeader() answers with no value, pcmToWav() throws. The four bytes of sound are
    // acceptable, so only the rate can be the cause.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, pcmToWav(QByteArray(4, '\x01'), rate));
}

void TestVoiceOver::sampleRates() {
    QFETCH(QString, mimeType);
    QFETCH(int, rate);
    QCOMPARE(parsePcmSampleRate(mimeType), rate);
}

// Equal input must give an equal key, or a stored voice-over would never be found again. The last
// three checks change one argument each, so style, voice and model each count.
void TestVoiceOver::cacheKey() {
    const QString key = ttsCacheKey("m", "Kore", "ceria", "Halo semua");
    QCOMPARE(key.size(), 64);
    QCOMPARE(key, key.toLower());
    QCOMPARE(ttsCacheKey("m", "Kore", "ceria", "Halo semua"), key);
    QVERIFY(ttsCacheKey("m", "Kore", "tenang", "Halo semua") != key);
    QVERIFY(ttsCacheKey("m", "Puck", "ceria", "Halo semua") != key);
    QVERIFY(ttsCacheKey("other", "Kore", "ceria", "Halo semua") != key);
}

void TestVoiceOver::titles_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    const QString forty = QString(40, QLatin1Char('a'));
    QTest::newRow("40 characters") << forty << forty;
    QTest::newRow("41 characters") << forty + "b" << forty + "…";
    // Emoji take two UTF-16 units; the cut counts characters and never splits one.
    const QString smiles = QString::fromUtf8("😀").repeated(41);
    // 41 emoji are 82 UTF-16 units. The title keeps 40 of them, 80 units, where a cut after 40
    // units would leave only 20.
    QTest::newRow("41 emoji") << smiles << QString::fromUtf8("😀").repeated(40) + "…";
}

void TestVoiceOver::titles() {
    QFETCH(QString, text);
    QFETCH(QString, title);
    QCOMPARE(voiceOverTitle(text), title);
}

void TestVoiceOver::pcmSpeechBecomesALibraryEntryAndIsReused() {
    const QByteArray pcm = tone(24000);
    server_->on("POST", kSpeak, speechAnswer(pcm, "audio/L16;codec=pcm;rate=24000"));
    const AudioLibraryRow row = await(generateVoiceOver(library(), gemini(), "Bicara dengan ceria", "Halo semua", "Puck"));

    // The key takes model, voice, style and text, while generateVoiceOver() above takes style,
    // text and voice. Only the first 12 characters of the key go into the file name; the entry
    // stores all 64.
    const QString key = ttsCacheKey("tts-model", "Puck", "Bicara dengan ceria", "Halo semua");
    QCOMPARE(row.path, dir_->filePath("support/audio/tts_" + key.left(12) + ".wav"));
    const QByteArray file = readAll(row.path);
    QCOMPARE(file, pcmToWav(pcm, 24000));
    // One second of tone should measure 1000 ms; 50 ms either way are allowed for the probe.
    QVERIFY2(qAbs(row.durationMs - 1000) <= 50, qPrintable(QString::number(row.durationMs)));
    QCOMPARE(row.kind, QString("voiceOver"));
    QCOMPARE(row.title, QString("Halo semua"));
    QCOMPARE(row.license, QString("AI (Gemini TTS)"));
    QCOMPARE(row.cacheKey, std::optional<QString>(key));
    QVERIFY(row.aiGenerated);

    const GeminiJson request = GeminiJson::parse(server_->requests().last().body.toStdString());
    QCOMPARE(request["contents"][0]["parts"][0]["text"].get<std::string>(),
             std::string("Bicara dengan ceria:\nHalo semua"));
    QCOMPARE(request["generationConfig"]["responseModalities"], GeminiJson::array({"AUDIO"}));
    QCOMPARE(request["generationConfig"]["speechConfig"]["voiceConfig"]["prebuiltVoiceConfig"]["voiceName"]
                 .get<std::string>(),
             std::string("Puck"));

    // The same request again: the stored entry, no request. With its file gone: asked again.
    QCOMPARE(await(generateVoiceOver(library(), gemini(), "Bicara dengan ceria", "Halo semua", "Puck")).id, row.id);
    QCOMPARE(server_->requestCount(kSpeak), 1);
    // The entry stays in the database with its key, but without its file it no longer counts as a
    // hit, so the request count goes to 2.
    QVERIFY(QFile::remove(row.path));
    const AudioLibraryRow again = await(generateVoiceOver(library(), gemini(), "Bicara dengan ceria", "Halo semua", "Puck"));
    QCOMPARE(server_->requestCount(kSpeak), 2);
    QVERIFY(QFileInfo(again.path).isFile());
}

void TestVoiceOver::wavSpeechIsStoredUnchanged() {
    // 16000 Hz differs from the fallback of 24000, so a second wrapping or a rewritten header
    // would show in the byte comparison.
    const QByteArray wav = pcmToWav(tone(16000), 16000);
    server_->on("POST", kSpeak, speechAnswer(wav, "audio/wav"));
    const AudioLibraryRow row = await(generateVoiceOver(library(), gemini(), "", "Tanpa gaya", "Kore"));
    QCOMPARE(readAll(row.path), wav);
    QVERIFY2(qAbs(row.durationMs - 1000) <= 50, qPrintable(QString::number(row.durationMs)));
    // No style: the text alone.
    const GeminiJson request = GeminiJson::parse(server_->requests().last().body.toStdString());
    QCOMPARE(request["contents"][0]["parts"][0]["text"].get<std::string>(), std::string("Tanpa gaya"));
}

void TestVoiceOver::unreadableSpeechAddsNothing() {
    server_->on("POST", kSpeak, speechAnswer("not a sound at all", "audio/wav"));
    QVERIFY(failureOf<AppFailure>(generateVoiceOver(library(), gemini(), "", "Rusak", "Kore")));
    QVERIFY(entries().isEmpty());
    // Holds whether the folder was never made or the rejected file was taken out again, so no
    // stray sound may remain.
    QVERIFY(QDir(dir_->filePath("support/audio")).isEmpty());

    // A proper answer holding text but no sound. It takes the place of the earlier route and must
    // end in a different failure, one that names the missing media.
    server_->on("POST", kSpeak, HttpResponse::json(R"({"candidates":[{"content":{"parts":[{"text":"no"}]}}]})"));
    const auto failure = failureOf<GeminiFailure>(generateVoiceOver(library(), gemini(), "", "Kosong", "Kore"));
    QVERIFY(failure);
    QCOMPARE(failure->message(), lookupAppLocalizations("id")->geminiReturnedNoMedia());
    QVERIFY(entries().isEmpty());
}

void TestVoiceOver::speechThatCannotBeWrittenNamesTheFolder_data() {
    QTest::addColumn<QString>("language");  // of the services, which word the failure
    QTest::newRow("ar") << "ar";
    QTest::newRow("fr") << "fr";
}

// A file where the audio library's folder belongs: the failure names that folder, with the
// system's reason in the chosen language and the exact path in the detail; nothing is added.
void TestVoiceOver::speechThatCannotBeWrittenNamesTheFolder() {
    QFETCH(QString, language);
    const auto l10n = lookupAppLocalizations(language);
    // The object has a name so that it lives to the end of the function; an unnamed one would be
    // gone before the voice-over is made.
    const cutloom::test::RunLanguage runLanguage(language);
    server_->on("POST", kSpeak, speechAnswer(pcmToWav(tone(16000), 16000), "audio/wav"));
    const QString folder = dir_->filePath("support/audio");
    // Clears the way for a file of the same name. Only an empty folder can be removed like this,
    // and a folder that does not exist is no problem.
    QDir().rmdir(folder);
    dir_->writeFile("support/audio", "a file");
    const auto failure = failureOf<FileFailure>(generateVoiceOver(library(), gemini(), "", "Tanpa gaya", "Kore"));
    QVERIFY(failure);
    QCOMPARE(failure->message(), l10n->fileWriteFailedFolder(displayPath(folder), l10n->fileReasonNotFound()));
    // The detail is optional, so its presence is tested before its text; the message falls back to
    // an empty string for the same reason.
    QVERIFY2(failure->detail() && failure->detail()->startsWith(QDir::toNativeSeparators(folder) + ": "),
             qPrintable(failure->detail().value_or(QString())));
    QVERIFY(entries().isEmpty());
}

CUTLOOM_TEST_MAIN(TestVoiceOver)
#include "tst_voice_over.moc"
