// The transcribe job end to end: the real FFmpeg makes the 16 kHz WAV from a generated clip, a
// scripted stand-in whisper-cli (named by CUTLOOM_WHISPER) gives deterministic JSON for the words,
// the DTW failure and its one retry, progress, cancellation and failures; and the real whisper-cli
// on a synthetic model made by the test produces a stored transcript.

#include "app/captions/caption_messages.h"
#include "app/captions/whisper_cli.h"
#include "app/captions/whisper_service.h"
#include "app/core/app_failure.h"
#include "app/core/app_paths.h"
#include "app/core/bidi_text.h"
#include "app/l10n/localizations.h"
#include "tests/captions/fake_whisper.h"
#include "tests/support/language_probe.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/synthetic_whisper_model.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <nlohmann/json.hpp>

#include <sched.h>

using namespace cutloom;
using namespace cutloom::test;

Q_DECLARE_METATYPE(cutloom::WhisperService::AudioExtraction)

namespace {

// A 16 kHz mono 16-bit WAV written by hand: its data chunk says `dataLength` bytes, `samples`
// bytes of a ramp follow the header, then `tail`.
QByteArray handMadeWav(quint32 dataLength, int samples, const QByteArray& tail = QByteArray()) {
    QByteArray body(samples, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) body[i] = char(i * 7);
    const auto le32 = [](quint32 v) {
        const char bytes[] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(bytes, 4);
    };
    const QByteArray format("\x01\x00\x01\x00\x80\x3e\x00\x00\x00\x7d\x00\x00\x02\x00\x10\x00", 16);
    return "RIFF" + le32(quint32(36 + samples + tail.size())) + "WAVEfmt " + le32(16) + format + "data" + le32(dataLength) +
           body + tail;
}

QString describeWords(const Transcript& transcript) {
    QStringList out;
    for (const TranscriptSegment& segment : transcript.segments) {
        for (const Word& word : segment.words) {
            out.append(QStringLiteral("%1@%2-%3").arg(word.text).arg(word.startMs).arg(word.endMs));
        }
    }
    return out.join(QLatin1Char(' '));
}

// Whisper's full JSON with one segment of the given tokens.
QByteArray whisperOutput(qint64 from, qint64 to, const QByteArray& tokens) {
    return R"({"result":{"language":"en"},"transcription":[{"offsets":{"from":)" + QByteArray::number(from) +
           R"(,"to":)" + QByteArray::number(to) + R"(},"text":"x","tokens":)" + tokens + "}]}";
}

// A second and a half of sound, made once for the whole suite.
QString sharedClip(QString* error) {
    static TempDir folder;
    static QString made;
    static QString failure;
    if (made.isEmpty() && failure.isEmpty()) {
        ClipSpec talk;
        talk.content = ClipContent::Audio;
        talk.durationMs = 1500;
        talk.container = QStringLiteral("wav");
        made = makeClip(folder.path(), QStringLiteral("talk"), talk, &failure);
    }
    *error = failure;
    return made;
}

// A project folder, a generated clip as the asset, a model file, the job queue and the service,
// with whisper-cli found through CUTLOOM_WHISPER.
class Harness {
public:
    explicit Harness(const QString& whisperPath = QString(), const QString& projectFolder = QStringLiteral("project"),
                     WhisperService::AudioExtraction extraction = WhisperService::AudioExtraction::libraries) {
        fake_ = std::make_unique<FakeWhisper>(dir_.mkdir(QStringLiteral("tool")));
        qputenv("CUTLOOM_WHISPER", (whisperPath.isEmpty() ? fake_->path() : whisperPath).toLocal8Bit());
        root_ = dir_.mkdir(projectFolder);
        models_ = dir_.mkdir(QStringLiteral("models"));

        asset_.id = QStringLiteral("asset-1");
        asset_.projectId = QStringLiteral("project-1");
        asset_.title = QStringLiteral("Talk");
        asset_.localPath = sharedClip(&clipError_);
        asset_.durationMs = 1500;

        const auto locator = std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString()));
        WhisperModelStore::Config config;
        config.executableModelsFolder = dir_.filePath(QStringLiteral("none-1"));
        config.supportModelsFolder = models_;
        config.workingModelsFolder = dir_.filePath(QStringLiteral("none-2"));
        WhisperService::Storage storage;
        storage.projectRoot = [this](const QString& projectId) {
            return QtFuture::makeReadyFuture(projectId == asset_.projectId && !projectGone_
                                                 ? std::optional<QString>(root_)
                                                 : std::optional<QString>());
        };
        storage.upsertTranscript = [this](const QString& assetId, std::shared_ptr<const Transcript> transcript) {
            stored_.emplace_back(assetId, *transcript);
            return QtFuture::makeReadyFuture();
        };
        service_ = std::make_shared<WhisperService>(ProcessPriority::normal, storage,
                                                    std::make_shared<FfmpegService>(locator),
                                                    std::make_shared<WhisperCli>(locator),
                                                    std::make_shared<WhisperModelStore>(config), &queue_, extraction);
        QObject::connect(&queue_, &JobQueue::changed, &queue_, [this] {
            for (const JobSnapshot& job : queue_.snapshotsFor(asset_.id)) {
                if (job.progress && (progress_.isEmpty() || progress_.last() != *job.progress)) {
                    progress_.append(*job.progress);
                }
                if (job.message && (messages_.isEmpty() || messages_.last() != *job.message)) {
                    messages_.append(*job.message);
                }
            }
        });
    }
    ~Harness() { qunsetenv("CUTLOOM_WHISPER"); }

    QString clipError() const { return clipError_; }
    const QString& root() const { return root_; }
    void setSource(const QString& path, qint64 durationMs = 1500) {
        asset_.localPath = path;
        asset_.durationMs = durationMs;
    }
    // A stand-in model file: larger than 1 MiB, its weights never read by the stand-in CLI. The job
    // reads its header for the DTW preset; base's shape by default.
    void installPlaceholderModel(const QByteArray& header = baseModelHeader()) const {
        QFile file(QDir(models_).filePath(QStringLiteral("ggml-base.bin")));
        if (file.open(QIODevice::WriteOnly)) file.write(header + QByteArray(1100 * 1024, '\0'));
    }
    // A ggml header: the magic and hyper-parameters of a model of that width, heads and layers.
    static QByteArray modelHeader(qint32 vocabulary, qint32 state, qint32 heads, qint32 layers) {
        QByteArray head;
        for (qint32 field : {0x67676d6c, vocabulary, 1500, state, heads, layers, 448, state, heads, layers, 80, 1}) {
            for (int shift = 0; shift < 32; shift += 8) head.append(char((quint32(field) >> shift) & 0xff));
        }
        return head;
    }
    static QByteArray baseModelHeader() { return modelHeader(51865, 512, 8, 6); }
    QString modelPath() const { return QDir(models_).filePath(QStringLiteral("ggml-base.bin")); }

    QFuture<void> start() { return service_->enqueueTranscription(asset_, QStringLiteral("auto"), WhisperModel::base); }
    JobSnapshot job() const { return queue_.snapshotsFor(asset_.id).value(0); }

    QString wavPath() const {
        return QDir(ProjectFolders::create(root_).cache()).filePath(asset_.id + QStringLiteral("_16k.wav"));
    }
    // Anything left in the cache folder (the WAV, the output JSON).
    QStringList cacheFiles() const {
        return QDir(ProjectFolders::create(root_).cache()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    FakeWhisper& fake() { return *fake_; }
    JobQueue& queue() { return queue_; }
    const std::vector<std::pair<QString, Transcript>>& stored() const { return stored_; }
    const QList<double>& progress() const { return progress_; }
    const QStringList& messages() const { return messages_; }
    void setProjectGone() { projectGone_ = true; }

private:
    TempDir dir_;
    std::unique_ptr<FakeWhisper> fake_;
    QString root_;
    QString models_;
    QString clipError_;
    MediaAsset asset_;
    JobQueue queue_;
    std::shared_ptr<WhisperService> service_;
    std::vector<std::pair<QString, Transcript>> stored_;
    QList<double> progress_;
    QStringList messages_;
    bool projectGone_ = false;
};

// Limits the process (and the children it starts) to its first `count` allowed cores while alive.
class CpuAffinity {
public:
    explicit CpuAffinity(int count) {
        if (sched_getaffinity(0, sizeof(saved_), &saved_) != 0) return;
        cpu_set_t limited;
        CPU_ZERO(&limited);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &limited);
                ++taken;
            }
        }
        restore_ = sched_setaffinity(0, sizeof(limited), &limited) == 0;
    }
    ~CpuAffinity() {
        if (restore_) sched_setaffinity(0, sizeof(saved_), &saved_);
    }

private:
    cpu_set_t saved_{};
    bool restore_ = false;
};

bool hasArguments(const QStringList& call, const QString& name, const QString& value) {
    const qsizetype at = call.indexOf(name);
    return at >= 0 && at + 1 < call.size() && call[at + 1] == value;
}

// The samples of a WAV: what follows the "data" chunk's header (through a pipe FFmpeg cannot write
// the chunk's length, so the rest of the bytes counts).
QByteArray samplesOf(const QByteArray& wav) {
    const qsizetype at = wav.indexOf("data", 12);
    return at < 0 ? QByteArray() : wav.mid(at + 8);
}

// The length a WAV's "data" chunk gives; -1 without one.
qsizetype dataLengthOf(const QByteArray& wav) {
    const qsizetype at = wav.indexOf("data", 12);
    if (at < 0 || at + 8 > wav.size()) return -1;
    quint32 length = 0;
    for (int i = 3; i >= 0; --i) length = length << 8 | quint8(wav[at + 4 + i]);
    return qsizetype(length);
}

// FFmpeg's plain extraction of the source's first sound into `wavPath`, read whole.
QByteArray plainExtraction(const QString& source, const QString& wavPath) {
    QStringList arguments = whisperAudioArguments(source, wavPath);
    arguments.insert(2, QStringLiteral("-map"));
    arguments.insert(3, QStringLiteral("0:a:0"));
    QFile file(ffmpegOrDie(arguments));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The running children of this process that run `program` (by its file name).
QList<qint64> ownChildrenRunning(const QString& program) {
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == QCoreApplication::applicationPid() &&
            QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith(QLatin1Char('/') + program)) {
            found.append(pid);
        }
    }
    return found;
}

}  // namespace

class TestWhisperService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void whisperReadyWav_data();
    void whisperReadyWav();
    void aReadyWavGoesToWhisperAsItIs();
    void storesTheWordsOfTheOutput_data();
    void storesTheWordsOfTheOutput();
    void whisperHearsWhatTheExtractionMakes_data();
    void whisperHearsWhatTheExtractionMakes();
    void retriesOnceWithoutDtw_data();
    void retriesOnceWithoutDtw();
    void dtwPresetComesFromTheModelsHeader_data();
    void dtwPresetComesFromTheModelsHeader();
    void failures_data();
    void failures();
    void aFailedExtractionFailsTheJob_data();
    void aFailedExtractionFailsTheJob();
    void unwritableCacheNamesTheProject_data();
    void unwritableCacheNamesTheProject();
    void reportsProgress();
    void wholeAudioIsReported_data();
    void wholeAudioIsReported();
    void cancelStopsTheChild();
    void cancelStopsBothChildren_data();
    void cancelStopsBothChildren();
    void missingModelOrProject();
    void realWhisperCliOnSyntheticModel();
    void dtwTurnedOffIsRetriedWithout();
    void realWhisperCliGivesDtwTimes();
};

void TestWhisperService::storesTheWordsOfTheOutput_data() {
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("words");
    QTest::newRow("sub-word and punctuation tokens, special tokens skipped")
        << whisperOutput(0, 1500, R"([{"text":"[_BEG_]","offsets":{"from":0,"to":0}},
                                      {"text":" Clip","offsets":{"from":0,"to":300}},
                                      {"text":"vane","offsets":{"from":300,"to":600}},
                                      {"text":",","offsets":{"from":600,"to":620}},
                                      {"text":" fast","offsets":{"from":700,"to":1400}},
                                      {"text":"[_TT_75]","offsets":{"from":1500,"to":1500}}])")
        << "Clipvane,@0-620 fast@700-1400";
    QTest::newRow("dtw times in hundredths, last word cut at the segment end")
        << whisperOutput(0, 1000, R"([{"text":" one","offsets":{"from":0,"to":400},"t_dtw":12},
                                      {"text":" two","offsets":{"from":400,"to":1300},"t_dtw":-1}])")
        << "one@120-400 two@400-1000";
    QTest::newRow("characters split over tokens")
        << whisperOutput(0, 800, QByteArray(R"([{"text":" )") + QStringLiteral("你好").toUtf8().left(4) +
                                     R"(","offsets":{"from":0,"to":300}},{"text":")" +
                                     QStringLiteral("你好").toUtf8().mid(4) + R"(","offsets":{"from":300,"to":800}}])")
        << QStringLiteral("你好@0-800");
}

void TestWhisperService::storesTheWordsOfTheOutput() {
    QFETCH(QByteArray, output);
    QFETCH(QString, words);
    Harness harness;
    QVERIFY2(harness.clipError().isEmpty(), qPrintable(harness.clipError()));
    harness.installPlaceholderModel();
    harness.fake().setOutput(output);

    QVERIFY(waitForFuture(harness.start()));
    const JobSnapshot job = harness.job();
    QVERIFY2(job.status == JobStatus::done, qPrintable(job.error.value_or(QString())));
    QCOMPARE(harness.stored().size(), std::size_t(1));
    QCOMPARE(harness.stored()[0].first, QStringLiteral("asset-1"));
    QCOMPARE(harness.stored()[0].second.source, TranscriptSource::whisper);
    QCOMPARE(harness.stored()[0].second.language, std::optional<QString>(QStringLiteral("en")));
    QCOMPARE(describeWords(harness.stored()[0].second), words);

    // One run, with the exact command line, reading the audio from the pipe; the WAV written
    // beside it is gone afterwards.
    const QList<QStringList> calls = harness.fake().calls();
    QCOMPARE(calls.size(), 1);
    QVERIFY(hasArguments(calls[0], "-m", harness.modelPath()));
    QVERIFY(hasArguments(calls[0], "-f", "-"));
    QVERIFY(hasArguments(calls[0], "-l", "auto"));
    QVERIFY(hasArguments(calls[0], "-dtw", "base"));
    QVERIFY(calls[0].contains("-ojf"));
    QVERIFY(harness.cacheFiles().isEmpty());
}

void TestWhisperService::whisperReadyWav_data() {
    QTest::addColumn<QStringList>("encoding");  // FFmpeg's output options; empty: see `bytes`
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QByteArray>("bytes");     // written as the file when there is no encoding
    QTest::addColumn<bool>("ready");
    QTest::newRow("16 kHz mono 16-bit") << QStringList{"-ac", "1", "-ar", "16000", "-c:a", "pcm_s16le"} << "wav"
                                        << QByteArray() << true;
    QTest::newRow("with a LIST chunk first")
        << QStringList{"-ac", "1", "-ar", "16000", "-c:a", "pcm_s16le", "-metadata", "title=Talk"} << "wav"
        << QByteArray() << true;
    QTest::newRow("stereo") << QStringList{"-ac", "2", "-ar", "16000", "-c:a", "pcm_s16le"} << "wav" << QByteArray()
                            << false;
    QTest::newRow("44.1 kHz") << QStringList{"-ac", "1", "-ar", "44100", "-c:a", "pcm_s16le"} << "wav" << QByteArray()
                              << false;
    QTest::newRow("float samples") << QStringList{"-ac", "1", "-ar", "16000", "-c:a", "pcm_f32le"} << "wav"
                                   << QByteArray() << false;
    QTest::newRow("24-bit") << QStringList{"-ac", "1", "-ar", "16000", "-c:a", "pcm_s24le"} << "wav" << QByteArray()
                            << false;
    QTest::newRow("not a WAV") << QStringList{"-ac", "1", "-ar", "16000", "-c:a", "flac"} << "flac" << QByteArray()
                               << false;
    QTest::newRow("cut off in its header") << QStringList() << "wav" << QByteArray("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0", 22)
                                           << false;
    QTest::newRow("a chunk length past the end") << QStringList() << "wav"
                                                 << QByteArray("RIFF\x24\0\0\0WAVEJUNK\xff\xff\xff\x7f", 20) << false;
    QTest::newRow("empty") << QStringList() << "wav" << QByteArray() << false;
    // The header must agree with the file: whisper reads as many samples as the data chunk says.
    QTest::newRow("by hand, a second of samples") << QStringList() << "wav" << handMadeWav(32000, 32000) << true;
    QTest::newRow("by hand, an odd count and its pad byte") << QStringList() << "wav" << handMadeWav(31999, 32000) << true;
    QTest::newRow("data chunk says 0 bytes, a second follows") << QStringList() << "wav" << handMadeWav(0, 32000) << false;
    QTest::newRow("data chunk says more than the file holds") << QStringList() << "wav" << handMadeWav(64000, 32000)
                                                              << false;
    QTest::newRow("streamed: data chunk says 0xFFFFFFFF") << QStringList() << "wav" << handMadeWav(0xFFFFFFFF, 32000)
                                                          << false;
    QTest::newRow("a chunk after the samples") << QStringList() << "wav"
                                               << handMadeWav(32000, 32000, QByteArray("LIST\x04\0\0\0INFO", 12)) << false;
}

// Only a file whisper can read as it is skips the extraction; anything else, or anything doubtful,
// is converted first.
void TestWhisperService::whisperReadyWav() {
    QFETCH(QStringList, encoding);
    QFETCH(QString, extension);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, ready);
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("sound.") + extension);
    if (encoding.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    } else {
        ffmpegOrDie(QStringList{"-f", "lavfi", "-i", "sine=frequency=300:duration=0.3"} + encoding + QStringList{path});
    }
    QCOMPARE(isWhisperReadyWav(path), ready);
    QVERIFY(!isWhisperReadyWav(dir.filePath(QStringLiteral("missing.wav"))));
}

// A source that already is 16 kHz mono PCM is read by whisper where it lies: no extraction (no
// "preparing audio" step), and the source is still there afterwards.
void TestWhisperService::aReadyWavGoesToWhisperAsItIs() {
    TempDir dir;
    const QString source = ffmpegOrDie({"-f", "lavfi", "-i", "sine=frequency=300:duration=1.5", "-ac", "1", "-ar",
                                        "16000", "-c:a", "pcm_s16le", dir.filePath(QStringLiteral("talk16k.wav"))});
    Harness harness;
    harness.setSource(source);
    harness.installPlaceholderModel();
    harness.fake().setOutput(whisperOutput(0, 900, R"([{"text":" hello","offsets":{"from":100,"to":900}}])"));

    QVERIFY(waitForFuture(harness.start()));
    QVERIFY2(harness.job().status == JobStatus::done, qPrintable(harness.job().error.value_or(QString())));
    QCOMPARE(describeWords(harness.stored().at(0).second), QStringLiteral("hello@100-900"));
    const QList<QStringList> calls = harness.fake().calls();
    QCOMPARE(calls.size(), 1);
    QVERIFY(hasArguments(calls[0], "-f", source));
    QVERIFY(!harness.messages().contains(captionMessages::preparingAudio()));
    QVERIFY(QFileInfo::exists(source));
    QVERIFY2(harness.cacheFiles().isEmpty(), qPrintable(harness.cacheFiles().join(' ')));
}

void TestWhisperService::whisperHearsWhatTheExtractionMakes_data() {
    QTest::addColumn<WhisperService::AudioExtraction>("extraction");
    QTest::addColumn<QStringList>("making");  // FFmpeg's arguments that make the source; empty: the shared clip
    QTest::addColumn<QString>("name");
    const QStringList aac{"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=48000:duration=1.5", "-f", "lavfi", "-i",
                          "anoisesrc=a=0.05:r=48000:d=1.5", "-filter_complex", "[0][1]amerge=inputs=2", "-ac", "2",
                          "-c:a", "aac"};
    const QStringList mp3{"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=44100:duration=1.5", "-ac", "1",
                          "-c:a", "libmp3lame"};
    // A picture first and two sounds: the first sound is the one transcribed, the second (more
    // channels, so FFmpeg's own choice) is not.
    const QStringList video{"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1.5", "-f", "lavfi", "-i",
                            "sine=frequency=300:sample_rate=22050:duration=1.5", "-f", "lavfi", "-i",
                            "sine=frequency=900:sample_rate=48000:duration=1.5", "-map", "0:v", "-map", "1:a",
                            "-map", "2:a", "-ac:a:1", "2", "-c:v", "mpeg4", "-c:a", "aac"};
    using E = WhisperService::AudioExtraction;
    for (const auto& way : {std::pair{E::libraries, "libraries"}, std::pair{E::program, "program"}}) {
        const E extraction = way.first;
        const QLatin1String label(way.second);
        const auto row = [label](const char* what) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(label, QLatin1String(what))));
        };
        *row("48 kHz stereo WAV") << extraction << QStringList() << "talk.wav";
        *row("48 kHz stereo AAC") << extraction << aac << "talk.m4a";
        *row("44.1 kHz mono MP3") << extraction << mp3 << "talk.mp3";
        *row("video and two sounds") << extraction << video << "talk.mp4";
    }
}

// Whisper reads exactly the samples that FFmpeg's plain extraction of the first sound writes to a
// file, whichever makes them.
void TestWhisperService::whisperHearsWhatTheExtractionMakes() {
    QFETCH(WhisperService::AudioExtraction, extraction);
    QFETCH(QStringList, making);
    QFETCH(QString, name);
    TempDir dir;
    QString error;
    const QString source =
        making.isEmpty() ? sharedClip(&error) : ffmpegOrDie(making + QStringList{dir.filePath(name)});
    QVERIFY2(error.isEmpty(), qPrintable(error));
    Harness harness(QString(), QStringLiteral("project"), extraction);
    harness.setSource(source);
    harness.installPlaceholderModel();
    harness.fake().setOutput(whisperOutput(0, 900, R"([{"text":" hi","offsets":{"from":0,"to":900}}])"));
    QVERIFY(waitForFuture(harness.start()));
    QVERIFY2(harness.job().status == JobStatus::done, qPrintable(harness.job().error.value_or(QString())));

    const QByteArray expected = samplesOf(plainExtraction(source, dir.filePath(QStringLiteral("plain.wav"))));
    QVERIFY2(qAbs(expected.size() - qsizetype(1500 * 16 * 2)) < 2 * 1024, qPrintable(QString::number(expected.size())));
    const QByteArray heard = harness.fake().input();
    QVERIFY(heard.startsWith("RIFF"));
    QCOMPARE(samplesOf(heard).size(), expected.size());
    QVERIFY(samplesOf(heard) == expected);
    QVERIFY2(harness.cacheFiles().isEmpty(), qPrintable(harness.cacheFiles().join(' ')));
}

// The file's name says which model the user chose, not what it holds: the DTW preset comes from
// the header, and a model no preset fits runs once, without DTW.
void TestWhisperService::dtwPresetComesFromTheModelsHeader_data() {
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("preset");  // empty: no DTW
    QTest::newRow("base's shape") << Harness::baseModelHeader() << "base";
    QTest::newRow("tiny.en's shape under base's name") << Harness::modelHeader(51864, 384, 6, 4) << "tiny.en";
    QTest::newRow("small's shape under base's name") << Harness::modelHeader(51865, 768, 12, 12) << "small";
    QTest::newRow("a shape no preset fits") << Harness::modelHeader(51864, 64, 8, 4) << "";
    QTest::newRow("no ggml header") << QByteArray(48, '\0') << "";
}

void TestWhisperService::dtwPresetComesFromTheModelsHeader() {
    QFETCH(QByteArray, header);
    QFETCH(QString, preset);
    Harness harness;
    QVERIFY2(harness.clipError().isEmpty(), qPrintable(harness.clipError()));
    harness.installPlaceholderModel(header);
    harness.fake().setOutput(whisperOutput(0, 900, R"([{"text":" once","offsets":{"from":100,"to":900}}])"));
    QVERIFY(waitForFuture(harness.start()));
    QVERIFY2(harness.job().status == JobStatus::done, qPrintable(harness.job().error.value_or(QString())));
    const QList<QStringList> calls = harness.fake().calls();
    QCOMPARE(calls.size(), 1);
    if (preset.isEmpty()) {
        QVERIFY2(!calls[0].contains("-dtw"), qPrintable(calls[0].join(' ')));
    } else {
        QVERIFY2(hasArguments(calls[0], "-dtw", preset), qPrintable(calls[0].join(' ')));
    }
    QCOMPARE(harness.stored().size(), std::size_t(1));
}

void TestWhisperService::retriesOnceWithoutDtw_data() {
    QTest::addColumn<WhisperService::AudioExtraction>("extraction");
    QTest::newRow("libraries") << WhisperService::AudioExtraction::libraries;
    QTest::newRow("program") << WhisperService::AudioExtraction::program;
}

// The first run fails before it reads its input (as whisper does when the DTW heads do not fit):
// the extraction, left with a closed pipe, still writes the whole WAV, and the second run reads
// that file. The project's folder name holds the characters that FFmpeg's list of outputs treats
// specially.
void TestWhisperService::retriesOnceWithoutDtw() {
    QFETCH(WhisperService::AudioExtraction, extraction);
    Harness harness(QString(), QStringLiteral("it's [a] | b"), extraction);
    TempDir dir;
    // Five seconds: more than a pipe's buffer, so the extraction does meet the closed pipe.
    const QString source = ffmpegOrDie({"-f", "lavfi", "-i", "sine=frequency=300:duration=5", "-ac", "2", "-ar",
                                        "44100", dir.filePath(QStringLiteral("talk.wav"))});
    harness.setSource(source, 5000);
    harness.installPlaceholderModel();
    harness.fake().setMode("dtw-fails");
    harness.fake().setOutput(whisperOutput(0, 900, R"([{"text":" again","offsets":{"from":100,"to":900}}])"));

    QVERIFY(waitForFuture(harness.start()));
    QVERIFY2(harness.job().status == JobStatus::done, qPrintable(harness.job().error.value_or(QString())));
    const QList<QStringList> calls = harness.fake().calls();
    QCOMPARE(calls.size(), 2);
    QVERIFY(hasArguments(calls[0], "-dtw", "base"));
    QVERIFY(hasArguments(calls[0], "-f", "-"));
    QVERIFY(!calls[1].contains("-dtw"));
    // Apart from the DTW option and the input, the same command line.
    QStringList first = calls[0];
    first.removeAt(first.indexOf("-dtw") + 1);
    first.removeAll("-dtw");
    first[first.indexOf("-f") + 1] = harness.wavPath();
    QCOMPARE(calls[1], first);
    QCOMPARE(harness.stored().size(), std::size_t(1));
    QCOMPARE(describeWords(harness.stored()[0].second), QStringLiteral("again@100-900"));
    // The file is whole, and its header gives the length of its samples.
    const QByteArray file = harness.fake().fileInput();
    const QByteArray expected = samplesOf(plainExtraction(source, dir.filePath(QStringLiteral("plain.wav"))));
    QCOMPARE(expected.size(), qsizetype(5000 * 16 * 2));
    QVERIFY(samplesOf(file) == expected);
    QCOMPARE(dataLengthOf(file), expected.size());
    QVERIFY(harness.cacheFiles().isEmpty());
}

void TestWhisperService::failures_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<int>("runs");
    QTest::addColumn<QString>("error");  // a part of the job's error text
    QTest::newRow("failing exit code: one retry, then the failure")
        << "fail" << QByteArray() << 2 << "3";
    QTest::newRow("no output file") << "no-output" << QByteArray() << 1 << captionMessages::whisperNoJsonOutput();
    QTest::newRow("malformed output") << "ok" << QByteArray("{\"transcription\": [") << 1 << "whisper";
    QTest::newRow("no speech") << "ok" << QByteArray(R"({"transcription":[]})") << 1
                               << captionMessages::noSpeechDetected();
}

void TestWhisperService::failures() {
    QFETCH(QString, mode);
    QFETCH(QByteArray, output);
    QFETCH(int, runs);
    QFETCH(QString, error);
    Harness harness;
    QVERIFY2(harness.clipError().isEmpty(), qPrintable(harness.clipError()));
    harness.installPlaceholderModel();
    harness.fake().setMode(mode);
    harness.fake().setOutput(output);

    QVERIFY(waitForFuture(harness.start()));
    const JobSnapshot job = harness.job();
    QCOMPARE(job.status, JobStatus::failed);
    QVERIFY(job.error);
    QVERIFY2(job.error->contains(error, Qt::CaseInsensitive), qPrintable(*job.error));
    QCOMPARE(harness.fake().calls().size(), runs);
    // Nothing is stored and nothing is left behind.
    QVERIFY(harness.stored().empty());
    QVERIFY2(harness.cacheFiles().isEmpty(), qPrintable(harness.cacheFiles().join(", ")));
}

void TestWhisperService::aFailedExtractionFailsTheJob_data() {
    QTest::addColumn<WhisperService::AudioExtraction>("extraction");
    QTest::addColumn<QStringList>("making");  // FFmpeg's arguments that make the source; empty: bytes that are no media
    QTest::addColumn<QString>("error");       // a part of the job's error
    using E = WhisperService::AudioExtraction;
    const QStringList silentVideo{"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=10:duration=1", "-c:v", "mpeg4"};
    QTest::newRow("libraries, not media") << E::libraries << QStringList()
                                          << defaultLocalizations()->notReadableMedia(QStringLiteral("broken.mp4"));
    QTest::newRow("libraries, no sound") << E::libraries << silentVideo << defaultLocalizations()->fileHasNoAudio();
    QTest::newRow("program, not media") << E::program << QStringList() << "ffmpeg";
    QTest::newRow("program, no sound") << E::program << silentVideo << "ffmpeg";
}

// A source the extraction cannot read fails the job with the extraction's failure, although
// whisper ended well on the empty input it was given: nothing is stored, nothing is retried,
// nothing is left.
void TestWhisperService::aFailedExtractionFailsTheJob() {
    QFETCH(WhisperService::AudioExtraction, extraction);
    QFETCH(QStringList, making);
    QFETCH(QString, error);
    TempDir dir;
    const QString source = dir.filePath(QStringLiteral("broken.mp4"));
    if (making.isEmpty()) {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, '\x5a'));
    } else {
        ffmpegOrDie(making + QStringList{source});
    }
    Harness harness(QString(), QStringLiteral("project"), extraction);
    harness.setSource(source);
    harness.installPlaceholderModel();
    harness.fake().setOutput(whisperOutput(0, 900, R"([{"text":" ghost","offsets":{"from":0,"to":900}}])"));

    QVERIFY(waitForFuture(harness.start()));
    const JobSnapshot job = harness.job();
    QCOMPARE(job.status, JobStatus::failed);
    QVERIFY2(job.error.value_or(QString()).contains(error), qPrintable(job.error.value_or(QString())));
    QCOMPARE(harness.fake().calls().size(), 1);
    QVERIFY(harness.stored().empty());
    QVERIFY2(harness.cacheFiles().isEmpty(), qPrintable(harness.cacheFiles().join(", ")));
}


void TestWhisperService::unwritableCacheNamesTheProject_data() {
    QTest::addColumn<QString>("language");  // of the services, which word the failure
    QTest::addColumn<QString>("kind");
    for (const char* language : {"ar", "fr"}) {
        for (const char* kind : {"cache is a file", "read-only cache"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(language, kind))) << language << kind;
        }
    }
}

// The audio for whisper goes to the project's cache folder: when it cannot be made or written
// there, the job's failure reads in the chosen language and names the project folder, not the
// source, and the exact path stays in the detail.
void TestWhisperService::unwritableCacheNamesTheProject() {
    QFETCH(QString, language);
    QFETCH(QString, kind);
    const auto l10n = lookupAppLocalizations(language);
    const cutloom::test::RunLanguage runLanguage(language);
    Harness harness;
    QVERIFY2(harness.clipError().isEmpty(), qPrintable(harness.clipError()));
    harness.installPlaceholderModel();
    harness.fake().setOutput(whisperOutput(0, 900, R"([{"text":" hi","offsets":{"from":0,"to":900}}])"));
    const QString cache = ProjectFolders::create(harness.root()).cache();
    QString reason;
    if (kind == "cache is a file") {
        QFile blocker(cache);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        reason = l10n->fileReasonNotFound();
    } else {
        QVERIFY(QDir().mkpath(cache));
        if (!makeFolderReadOnly(cache)) QSKIP("no mount namespace of our own (see tests/support/with_small_tmpfs.sh)");
        reason = l10n->fileReasonReadOnly();
    }
    const bool finished = waitForFuture(harness.start());
    if (kind == "read-only cache") QVERIFY(undoReadOnly(cache));
    QVERIFY(finished);
    const JobSnapshot job = harness.job();
    QCOMPARE(job.status, JobStatus::failed);
    QCOMPARE(job.error.value_or(QString()), l10n->fileWriteFailedProject(displayPath(harness.root()), reason));
    // The row keeps the exact path behind the message: the folder that could not be made, or the file.
    QCOMPARE(job.errorFile, std::optional<QString>(kind == "cache is a file" ? cache : harness.wavPath()));
    QVERIFY(harness.stored().empty());
}

void TestWhisperService::reportsProgress() {
    Harness harness;
    QVERIFY2(harness.clipError().isEmpty(), qPrintable(harness.clipError()));
    harness.installPlaceholderModel();
    harness.fake().setOutput(whisperOutput(0, 900, R"([{"text":" hi","offsets":{"from":0,"to":900}}])"));
    QVERIFY(waitForFuture(harness.start()));
    QCOMPARE(harness.job().status, JobStatus::done);

    // The audio is the first tenth, whisper's percentages the rest: 5 %, 45 %, 100 % of the run.
    const QList<double>& progress = harness.progress();
    QVERIFY(!progress.isEmpty());
    for (qsizetype i = 1; i < progress.size(); ++i) QVERIFY2(progress[i] >= progress[i - 1], "progress went back");
    const auto seen = [&progress](double value) {
        return std::any_of(progress.begin(), progress.end(), [value](double p) { return qAbs(p - value) < 1e-9; });
    };
    QVERIFY(seen(0.1 + 0.9 * 0.05));
    QVERIFY(seen(0.1 + 0.9 * 0.45));
    QVERIFY(seen(1.0));
    QVERIFY(std::all_of(progress.begin(), progress.end(), [](double p) { return p >= 0 && p <= 1; }));
    QVERIFY(harness.messages().contains(captionMessages::preparingAudio()));
    QVERIFY(harness.messages().contains(captionMessages::transcribing()));
    QVERIFY(harness.messages().indexOf(captionMessages::preparingAudio()) <
            harness.messages().indexOf(captionMessages::transcribing()));
}

// The audio made whole is the job's first tenth and its "Transcribing" text, before whisper says
// anything of its own, however the audio is made.
void TestWhisperService::wholeAudioIsReported_data() {
    QTest::addColumn<WhisperService::AudioExtraction>("extraction");
    QTest::newRow("libraries") << WhisperService::AudioExtraction::libraries;
    QTest::newRow("program") << WhisperService::AudioExtraction::program;
}

void TestWhisperService::wholeAudioIsReported() {
    QFETCH(WhisperService::AudioExtraction, extraction);
    Harness harness(QString(), QStringLiteral("project"), extraction);
    QVERIFY2(harness.clipError().isEmpty(), qPrintable(harness.clipError()));
    harness.installPlaceholderModel();
    harness.fake().setMode("hang-quiet");
    const QFuture<void> done = harness.start();
    QVERIFY2(waitUntil([&harness] { return harness.job().message == captionMessages::transcribing(); }),
             qPrintable(harness.job().message.value_or(QStringLiteral("no message"))));
    QCOMPARE(harness.job().progress, std::optional<double>(0.1));
    harness.queue().cancel(harness.job().id);
    QVERIFY(waitForFuture(done, 10000));
    QCOMPARE(harness.job().status, JobStatus::cancelled);
}

void TestWhisperService::cancelStopsTheChild() {
    Harness harness;
    QVERIFY2(harness.clipError().isEmpty(), qPrintable(harness.clipError()));
    harness.installPlaceholderModel();
    harness.fake().setMode("hang");
    const QFuture<void> done = harness.start();
    // Running: whisper reported its 10 %.
    QVERIFY(waitUntil([&harness] { return harness.progress().contains(0.1 + 0.9 * 0.1); }));
    const qint64 pid = harness.fake().lastPid();
    QVERIFY(pid > 0);
    QVERIFY(processAlive(pid));

    harness.queue().cancel(harness.job().id);
    QVERIFY(waitForFuture(done, 10000));
    QCOMPARE(harness.job().status, JobStatus::cancelled);
    QVERIFY(waitUntil([pid] { return !processAlive(pid); }, 5000));
    // Cancelled is not a failure: no retry without DTW, nothing stored, nothing left.
    QCOMPARE(harness.fake().calls().size(), 1);
    QVERIFY(harness.stored().empty());
    QVERIFY(harness.cacheFiles().isEmpty());
}

void TestWhisperService::cancelStopsBothChildren_data() {
    QTest::addColumn<WhisperService::AudioExtraction>("extraction");
    QTest::newRow("libraries") << WhisperService::AudioExtraction::libraries;
    QTest::newRow("program") << WhisperService::AudioExtraction::program;
}

// Cancelled while the extraction still writes into the pipe and whisper has not read it: both
// end (the decoding inside the application, stuck on a full pipe, too: the job ends).
void TestWhisperService::cancelStopsBothChildren() {
    QFETCH(WhisperService::AudioExtraction, extraction);
    const bool program = extraction == WhisperService::AudioExtraction::program;
    TempDir dir;
    const QString source = ffmpegOrDie({"-f", "lavfi", "-i", "sine=frequency=300:duration=20", "-ac", "2", "-ar",
                                        "44100", dir.filePath(QStringLiteral("long.wav"))});
    Harness harness(QString(), QStringLiteral("project"), extraction);
    harness.setSource(source, 20000);
    harness.installPlaceholderModel();
    harness.fake().setMode("hang-unread");
    const QFuture<void> done = harness.start();
    QVERIFY(waitUntil([&harness] { return harness.progress().contains(0.1 + 0.9 * 0.1); }));
    const qint64 whisper = harness.fake().lastPid();
    QList<qint64> ffmpeg;
    if (program) {
        QVERIFY(waitUntil([&ffmpeg] { return !(ffmpeg = ownChildrenRunning(QStringLiteral("ffmpeg"))).isEmpty(); }));
        QCOMPARE(ffmpeg.size(), 1);
        QVERIFY(processAlive(ffmpeg[0]));
    } else {
        QVERIFY(ownChildrenRunning(QStringLiteral("ffmpeg")).isEmpty());
    }
    QVERIFY(processAlive(whisper));
    QVERIFY(!done.isFinished());

    harness.queue().cancel(harness.job().id);
    QVERIFY(waitForFuture(done, 10000));
    QCOMPARE(harness.job().status, JobStatus::cancelled);
    QVERIFY(waitUntil([whisper] { return !processAlive(whisper); }, 5000));
    if (program) QVERIFY(waitUntil([&ffmpeg] { return !processAlive(ffmpeg[0]); }, 5000));
    QCOMPARE(harness.fake().calls().size(), 1);
    QVERIFY(harness.stored().empty());
    QVERIFY2(harness.cacheFiles().isEmpty(), qPrintable(harness.cacheFiles().join(", ")));
}

void TestWhisperService::missingModelOrProject() {
    {
        Harness harness;
        QVERIFY(waitForFuture(harness.start()));
        QCOMPARE(harness.job().status, JobStatus::failed);
        QCOMPARE(harness.job().error.value_or(QString()), captionMessages::modelNotInstalled(label(WhisperModel::base)));
        QVERIFY(harness.fake().calls().isEmpty());
    }
    {
        // The project was deleted while the job waited: nothing runs, nothing is stored.
        Harness harness;
        harness.installPlaceholderModel();
        harness.setProjectGone();
        QVERIFY(waitForFuture(harness.start()));
        QCOMPARE(harness.job().status, JobStatus::done);
        QVERIFY(harness.fake().calls().isEmpty());
        QVERIFY(harness.stored().empty());
    }
}

void TestWhisperService::realWhisperCliOnSyntheticModel() {
    const QString whisper = QDir(depsDir()).filePath(QStringLiteral("bin/whisper-cli"));
    QVERIFY2(QFileInfo(whisper).isExecutable(), qPrintable(whisper + " is missing: run the set-up step"));
    // whisper's worker threads wait for each other by spinning: on a machine busy with other work
    // one thread per core makes a run of a second take tens of seconds. Two cores for this test
    // (whisper then runs with one thread, by the usual rule).
    const CpuAffinity twoCores(2);
    // whisper-cli behind a wrapper that notes each run's arguments.
    TempDir tools;
    const QString calls = tools.filePath(QStringLiteral("calls"));
    const QString wrapper = writeFakeTool(tools.path(), QStringLiteral("whisper-cli"),
                                          QStringLiteral("[ \"$1\" = --help ] || echo \"$*\" >> '%1'\nexec '%2' \"$@\"")
                                              .arg(calls, whisper));
    Harness harness(wrapper);
    QVERIFY2(harness.clipError().isEmpty(), qPrintable(harness.clipError()));
    QString error;
    QVERIFY2(writeSyntheticWhisperModel(harness.modelPath(), {}, &error), qPrintable(error));

    QVERIFY(waitForFuture(harness.start(), 60000));
    const JobSnapshot job = harness.job();
    QVERIFY2(job.status == JobStatus::done, qPrintable(job.error.value_or(QString())));
    QCOMPARE(harness.stored().size(), std::size_t(1));
    const Transcript& transcript = harness.stored()[0].second;
    QCOMPARE(transcript.source, TranscriptSource::whisper);
    // The model always "hears" its script; the words come from whisper's own tokens and times.
    QStringList texts;
    qint64 previousStart = -1;
    for (const TranscriptSegment& segment : transcript.segments) {
        for (const Word& word : segment.words) {
            texts.append(word.text);
            QVERIFY(word.startMs >= previousStart);
            QVERIFY(word.endMs >= word.startMs);
            QVERIFY(word.endMs <= 1500);
            previousStart = word.startMs;
        }
    }
    QCOMPARE(texts.join(' '), QStringLiteral("Clipvane cuts long videos, fast."));
    QVERIFY(harness.cacheFiles().isEmpty());
    QCOMPARE(harness.progress().last(), 1.0);
    // The model has tiny.en's shape under base's file name: one run, with tiny.en's DTW heads.
    const QStringList runs = QString::fromUtf8(tools.readFile(QStringLiteral("calls"))).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(runs.size(), 1);
    QVERIFY2(runs[0].contains(QStringLiteral(" -dtw tiny.en")), qPrintable(runs[0]));
}

// A whisper-cli that turns DTW off (flash attention on, no "-nfa" in its help) has not applied it:
// the run counts as failed with DTW and is made once more without.
void TestWhisperService::dtwTurnedOffIsRetriedWithout() {
    Harness harness;
    QVERIFY2(harness.clipError().isEmpty(), qPrintable(harness.clipError()));
    harness.installPlaceholderModel();
    harness.fake().setMode("flash-attn");
    harness.fake().setOutput(whisperOutput(0, 900, R"([{"text":" again","offsets":{"from":100,"to":900}}])"));
    QVERIFY(waitForFuture(harness.start()));
    QVERIFY2(harness.job().status == JobStatus::done, qPrintable(harness.job().error.value_or(QString())));
    const QList<QStringList> calls = harness.fake().calls();
    QCOMPARE(calls.size(), 2);
    QVERIFY(hasArguments(calls[0], "-dtw", "base"));
    QVERIFY(!calls[0].contains("-nfa"));
    QVERIFY(!calls[1].contains("-dtw"));
    QCOMPARE(harness.stored().size(), std::size_t(1));
}

// The real whisper-cli of the set-up step has flash attention on by default, which turns DTW off:
// the run must still give every token a DTW time ("t_dtw", hundredths of a second; -1 without).
void TestWhisperService::realWhisperCliGivesDtwTimes() {
    const QString whisper = QDir(depsDir()).filePath(QStringLiteral("bin/whisper-cli"));
    QVERIFY2(QFileInfo(whisper).isExecutable(), qPrintable(whisper + " is missing: run the set-up step"));
    const CpuAffinity twoCores(2);
    TempDir dir;
    const QString model = dir.filePath(QStringLiteral("ggml-tiny.bin"));
    QString error;
    QVERIFY2(writeSyntheticWhisperModel(model, {}, &error), qPrintable(error));
    const QString wav = ffmpegOrDie({"-f", "lavfi", "-i", "sine=frequency=300:duration=1.5", "-ac", "1", "-ar", "16000",
                                     "-c:a", "pcm_s16le", dir.filePath(QStringLiteral("talk.wav"))});
    ToolLocator::Config config;
    config.overrides = {{Tool::whisper, whisper}};
    config.exists = ToolLocator::fileExists;
    const WhisperCli cli(std::make_shared<ToolLocator>(config));
    const QString base = dir.filePath(QStringLiteral("talk"));
    // The synthetic model has tiny.en's shape, and its header says so.
    const std::optional<QString> preset = whisperDtwChoiceForFile(model).preset;
    QCOMPARE(preset.value_or(QString()), QStringLiteral("tiny.en"));
    auto run = cli.run(whisper, model, wav, QStringLiteral("en"), base, preset, makeCancelToken(),
                       ProcessPriority::normal, {});
    QVERIFY(waitForFuture(run, 60000));
    if (const auto failure = futureFailure<ProcessFailure>(run)) {
        QFAIL(qPrintable(failure->message() + QStringLiteral(": ") + failure->detail().value_or(QString())));
    }
    QVERIFY(!futureError(run));
    QFile output(base + QStringLiteral(".json"));
    QVERIFY(output.open(QIODevice::ReadOnly));
    const auto root = nlohmann::json::parse(output.readAll().toStdString());
    int tokens = 0;
    for (const auto& segment : root.at("transcription")) {
        for (const auto& token : segment.at("tokens")) {
            const std::string text = token.at("text").get<std::string>();
            if (text.rfind("[_", 0) == 0) continue;  // timestamps and end-of-text
            ++tokens;
            QVERIFY2(token.contains("t_dtw") && token.at("t_dtw").get<qint64>() >= 0, text.c_str());
        }
    }
    QVERIFY(tokens >= 8);
}

CUTLOOM_TEST_MAIN(TestWhisperService)
#include "tst_whisper_service.moc"
