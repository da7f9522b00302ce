// Voice effects and pans played live by the real libmpv (under Xvfb, no sound device): every
// preset's filter text, alone and with a pan, is taken by a player that is playing a generated tone
// (read back non-empty, and built according to mpv's log) and playback goes on. libmpv reads back
// even a graph it failed to build, so the log is the test's witness.

#include "app/player/mpv_player.h"
#include "app/player/player_controller.h"
#include "app/editor/preview/preview_audio.h"
#include "tests/support/clip_generator.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QFile>

Q_DECLARE_METATYPE(cutloom::VoiceEffect)

using namespace cutloom;
using namespace cutloom::test;

class TestPreviewAudioMpv : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void everyPresetIsTaken_data();
    void everyPresetIsTaken();
    void brokenGraphShowsInTheLog();
    void unbuildableGraphAnswersFalseAndIsNeverSent();
    void errorLineOfTheEngineIsReported();

private:
    bool playsOn();
    // Whether mpv built the filter graph of `text` (from its log, once it logged setting it).
    std::optional<bool> graphBuilt(const QString& text) const;
    QString log_;
    std::unique_ptr<TempDir> dir_;
    QString tone_;
    std::unique_ptr<PlayerController> player_;
};

void TestPreviewAudioMpv::initTestCase() {
    qputenv("CUTLOOM_MPV_AO", "null");
    dir_ = std::make_unique<TempDir>();
    log_ = dir_->filePath(QStringLiteral("mpv.log"));
    qputenv("CUTLOOM_MPV_LOG", QFile::encodeName(log_));
    ClipSpec wanted;
    wanted.content = ClipContent::Audio;
    wanted.durationMs = 20000;
    wanted.container = QStringLiteral("wav");
    QString error;
    tone_ = makeClip(dir_->path(), QStringLiteral("tone"), wanted, &error);
    QVERIFY2(!tone_.isEmpty(), qPrintable(error));
}

void TestPreviewAudioMpv::init() {
    player_ = PlayerController::create();
    QVERIFY(static_cast<MpvPlayer*>(player_->player())->isReady());
    QVERIFY(waitForFuture(player_->openSource(tone_), 10000));
    QCOMPARE(player_->duration(), 20000);
    QVERIFY(waitForFuture(player_->play(), 10000));
    QVERIFY(playsOn());
}

void TestPreviewAudioMpv::cleanup() {
    if (player_) waitForFuture(player_->dispose(), 10000);
    player_.reset();
}

std::optional<bool> TestPreviewAudioMpv::graphBuilt(const QString& text) const {
    const QByteArray setting = "Set property: af=\"" + text.toUtf8() + "\"";
    QByteArray log;
    const bool logged = waitUntil(
        [&] {
            QFile file(log_);
            if (!file.open(QIODevice::ReadOnly)) return false;
            log = file.readAll();
            return log.contains(setting);
        },
        10000);
    if (!logged) return std::nullopt;
    // The lines of this setting: from the previous setting of "af" up to its own line.
    const qsizetype end = log.lastIndexOf(setting);
    const qsizetype begin = std::max<qsizetype>(log.lastIndexOf("Set property: af=", end - 1), 0);
    const QByteArray lines = log.mid(begin, end - begin);
    return !lines.contains("Creating filter 'lavfi' failed") && !lines.contains("Audio filter initialized failed");
}

// The position moves on by at least 150 ms.
bool TestPreviewAudioMpv::playsOn() {
    const qint64 from = player_->position();
    return waitUntil([&] { return player_->playing() && player_->position() >= from + 150; }, 10000);
}

void TestPreviewAudioMpv::everyPresetIsTaken_data() {
    QTest::addColumn<VoiceEffect>("effect");
    QTest::addColumn<double>("pan");
    for (VoicePreset preset : enumValues<VoicePreset>()) {
        if (preset == VoicePreset::normal) continue;
        const QByteArray name(EnumTraits<VoicePreset>::names[enumIndex(preset)].data(),
                              qsizetype(EnumTraits<VoicePreset>::names[enumIndex(preset)].size()));
        QTest::newRow(name + ", 0.5") << VoiceEffect{preset, 0.5} << 0.0;
        QTest::newRow(name + ", 0 and panned left") << VoiceEffect{preset, 0.0} << -0.4;
        QTest::newRow(name + ", 1 and panned right") << VoiceEffect{preset, 1.0} << 1.0;
    }
    QTest::newRow("pan alone") << VoiceEffect{} << 0.25;
}

void TestPreviewAudioMpv::everyPresetIsTaken() {
    QFETCH(VoiceEffect, effect);
    QFETCH(double, pan);
    MediaPlayer* engine = player_->player();
    QFuture<bool> done = applyPreviewAudioFilter(engine, effect, pan);
    QVERIFY(waitForFuture(done, 10000));
    QVERIFY2(done.result(), qPrintable(previewAudioFilter(effect, pan)));
    QVERIFY(!engine->audioFilter().isEmpty());
    QVERIFY(!isRejectedAudioFilter(previewAudioFilter(effect, pan)));
    // libmpv reads back even a text it could not build: its log says whether the graph was made.
    QCOMPARE(graphBuilt(previewAudioFilter(effect, pan)), std::optional<bool>(true));
    QVERIFY(playsOn());
    // Back to no filter.
    done = applyPreviewAudioFilter(engine, VoiceEffect{}, 0);
    QVERIFY(waitForFuture(done, 10000));
    QVERIFY(done.result());
    QCOMPARE(engine->audioFilter(), QString());
    QVERIFY(playsOn());
}

void TestPreviewAudioMpv::brokenGraphShowsInTheLog() {
    // libmpv takes a lavfi text it cannot build and even reads it back: only its log tells. The
    // check used above must see such a failure.
    MediaPlayer* engine = player_->player();
    const QString broken = QStringLiteral("lavfi=[volume=nosuchoption=3]");
    QVERIFY(waitForFuture(engine->setAudioFilter(broken), 10000));
    const std::optional<bool> built = graphBuilt(broken);
    QVERIFY(built.has_value());
    QVERIFY(!*built);
}

void TestPreviewAudioMpv::unbuildableGraphAnswersFalseAndIsNeverSent() {
    MediaPlayer* engine = player_->player();
    const QString tempo = QStringLiteral("lavfi=[atempo=0.1]");
    for (int attempt = 0; attempt < 2; ++attempt) {
        QFuture<bool> done = applyAudioFilterText(engine, tempo);
        QVERIFY(waitForFuture(done, 10000));
        QVERIFY(!done.result());
        QVERIFY(isRejectedAudioFilter(tempo));
        QCOMPARE(engine->audioFilter(), QString());
    }
    // A filter set afterwards shows in the log; the refused one never did.
    const QString fine = previewAudioFilter(VoiceEffect{VoicePreset::deep, 0.5}, 0);
    QFuture<bool> done = applyAudioFilterText(engine, fine);
    QVERIFY(waitForFuture(done, 10000));
    QVERIFY(done.result());
    QCOMPARE(graphBuilt(fine), std::optional<bool>(true));
    QFile file(log_);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("atempo=0.1"));
    QVERIFY(playsOn());
}

void TestPreviewAudioMpv::errorLineOfTheEngineIsReported() {
    MediaPlayer* engine = player_->player();
    QSignalSpy failed(engine, &MediaPlayer::audioFilterFailed);
    QVERIFY(waitForFuture(engine->setAudioFilter(QStringLiteral("lavfi=[afir]")), 10000));
    QVERIFY(waitUntil([&] { return failed.count() > 0; }, 10000));
    QVERIFY(!failed.first().first().toString().isEmpty());
    QVERIFY(playsOn());
}

CUTLOOM_TEST_MAIN(TestPreviewAudioMpv)
#include "tst_preview_audio_mpv.moc"
