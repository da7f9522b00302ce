// FfmpegService: progress lines, time text, encoder arguments and bitrates as tables; ffprobe
// parsing on fixtures and on generated clips; the capability probe, frame grabs, filmstrips and PCM
// with the real FFmpeg of this machine.

#include "app/core/app_failure.h"
#include "app/core/bidi_text.h"
#include "app/core/file_failure.h"
#include "app/l10n/localizations.h"
#include "app/tools/ffmpeg_service.h"
#include "app/tools/tool_texts.h"
#include "tests/support/language_probe.h"
#include "tests/support/clip_generator.h"
#include "tests/support/fake_tool.h"
#include "tests/support/future_wait.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QtConcurrent/QtConcurrentMap>
#include <sys/stat.h>

using namespace cutloom;
using namespace cutloom::test;

// Qt Test keeps each table cell by its metatype, and these two enums serve as column types further
// down. The declarations have to stand before the first addColumn or QFETCH that uses them.
Q_DECLARE_METATYPE(VideoEncoder)
Q_DECLARE_METATYPE(RenderQuality)

namespace {
// No tool is given a path here, so FFmpeg is looked up as on a user's machine. The tests that need
// a scripted FFmpeg map Tool::ffmpeg to their own script instead and build a separate service.
std::shared_ptr<const ToolLocator> systemLocator() {
    return std::make_shared<ToolLocator>(ToolLocator::forApplication({}, QString()));
}
// Runs ffmpeg synchronously to make a fixture the clip generator has no option for.
bool runFfmpeg(const QStringList& args) {
    QProcess p;
    // "-y" lets a fixture be written again under a name that exists; without it FFmpeg would ask,
    // or refuse, and the run would fail.
    p.start(ffmpegPath(), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    // The wait comes first: it is false when FFmpeg did not start or took over 30 seconds, and the
    // exit code means something only after the process has ended.
    return p.waitForFinished(30000) && p.exitCode() == 0;
}
// Joins lavfi sources into one file's channels (`join` is the filter over them).
bool makeMixedSource(const QStringList& inputs, const QString& join, const QString& codec, const QString& path) {
    QStringList make;
    // Every source gets its own "-f lavfi -i", so the position in `inputs` is FFmpeg's input
    // number. That is what the [0], [1] labels in `join` refer to; reordering the list reorders
    // the channels.
    for (const QString& input : inputs) make << "-f" << "lavfi" << "-i" << input;
    return runFfmpeg(make << "-filter_complex" << join << "-c:a" << codec << path);
}
// Six different channels: a downmix that took only the front pair, or another matrix, shows.
QStringList fiveOneInputs(int seconds) {
    // One channel of a pure tone at 48 kHz, the rate the noise sources below use too, so amerge
    // gets inputs of one rate.
    const auto sine = [seconds](int hz) {
        return QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=%2").arg(hz).arg(seconds);
    };
    // The list order is the channel order of 5.1, so the 60 Hz tone, fourth here, becomes the
    // low-frequency channel. The fixed noise seeds give the same samples on each run, which the
    // byte for byte comparison in waveformPeaksAsStored depends on.
    return {sine(220), QStringLiteral("anoisesrc=a=0.3:r=48000:d=%1:seed=7").arg(seconds), sine(1000), sine(60),
            QStringLiteral("anoisesrc=a=0.8:r=48000:d=%1:seed=11:c=pink").arg(seconds), sine(3000)};
}
// amerge puts the six one-channel inputs side by side and aformat pins the layout to 5.1, so a
// later downmix treats them as front, centre, low-frequency and rear channels.
const QString kFiveOneJoin = QStringLiteral("[0][1][2][3][4][5]amerge=inputs=6,aformat=channel_layouts=5.1");
}  // namespace

// One object runs all the tests, so the folder and the service are shared by them and by the rows
// of each table. Files of one row are still there for the next: a test either gives its files
// names of their own, overwrites them, or reuses them on purpose. Tests that count runs, watch
// lifetimes or need a tool to be missing build their own service.
class TestFfmpegService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls a `_data` slot once, just before the rows of the test it is named after, so a
    // `_data` slot may also prepare files for its rows, as stillImagesOpenInAnyFolder_data does.
    void progressLines_data();
    void progressLines();
    void secondsArg_data();
    void secondsArg();
    void bitrate_data();
    void bitrate();
    void encoderArgs_data();
    void encoderArgs();
    void preferEncoderOrder_data();
    void preferEncoderOrder();
    void probeFixtures_data();
    void probeFixtures();
    void probeImpossibleValues_data();
    void probeImpossibleValues();
    void probeInvalidOutput_data();
    void probeInvalidOutput();
    void capabilitiesFromText_data();
    void capabilitiesFromText();
    void probeGeneratedClips_data();
    void probeGeneratedClips();
    void probeRejectedFile_data();
    void probeRejectedFile();
    void capabilityProbeListsX264Last();
    void capabilityProbeReleasesItsSteps_data();
    void capabilityProbeReleasesItsSteps();
    void versionIsReadOnce();
    void frameGrabAndFilmstrip();
    void everyDecodableVideoGetsItsWholeStrip_data();
    void everyDecodableVideoGetsItsWholeStrip();
    void stillImageInputOptions_data();
    void stillImageInputOptions();
    void stillImagesOpenInAnyFolder_data();
    void stillImagesOpenInAnyFolder();
    void picturesLandAtTheirNames_data();
    void picturesLandAtTheirNames();
    void waveformAndPcm();
    void pcmUnderTheWorkFolder();
    void pcmWorkFolderThatCannotBeMade_data();
    void pcmWorkFolderThatCannotBeMade();
    void waveformMatchesTheOneStepCommand_data();
    void waveformMatchesTheOneStepCommand();
    void waveformPeaksAsStored_data();
    void waveformPeaksAsStored();
    void progressRunAndCancel();
    void missingTools();

private:
    // Declared before the service, so it is destroyed after it.
    TempDir dir_;
    FfmpegService service_{systemLocator()};
    // Filled by stillImagesOpenInAnyFolder_data and read by the rows of that test; nothing else
    // touches it.
    QHash<QString, QString> stillReads_;  // path -> FFmpeg's error, empty when it read the still
};

void TestFfmpegService::progressLines_data() {
    QTest::addColumn<qint64>("totalMs");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<double>>("reported");
    // Both keys count in microseconds, out_time_ms too in spite of its name: 2500000 is 2500 ms of
    // 10000, so 0.25, and 5000000 is 0.5. The end reports 1.0 whatever the last position was.
    QTest::newRow("blocks and end") << qint64(10000)
                                    << QStringList{"frame=1", "out_time_us=2500000", "progress=continue",
                                                   "out_time_ms=5000000", "progress=continue", "progress=end"}
                                    << QList<double>{0.25, 0.5, 1.0};
    // The position stays at 1000 ms when a block brings no usable time, so the second block
    // reports 0.1 again and the progress does not drop back to 0.
    QTest::newRow("N/A and -1 keep the position") << qint64(10000)
                                                  << QStringList{"out_time_us=1000000", "progress=continue",
                                                                 "out_time_us=N/A", "out_time_us=-1", "progress=continue"}
                                                  << QList<double>{0.1, 0.1};
    // An unknown length must not be divided by: the running blocks report 0.0 and only the end
    // reports 1.0.
    QTest::newRow("total 0") << qint64(0) << QStringList{"out_time_us=1000000", "progress=continue", "progress=end"}
                             << QList<double>{0.0, 1.0};
    // "=x" has no key and "garbage" no "=", so neither counts. The spaces around key and value are
    // trimmed, and 5000 ms of a 1000 ms run is held at 1.0.
    QTest::newRow("clamped, junk ignored") << qint64(1000)
                                           << QStringList{"=x", "garbage", " out_time_us = 5000000 ", "progress=continue"}
                                           << QList<double>{1.0};
}

void TestFfmpegService::progressLines() {
    QFETCH(qint64, totalMs);
    QFETCH(QStringList, lines);
    QFETCH(QList<double>, reported);
    // The state carries the position from one line to the next, so one state belongs to one run
    // and its lines have to be fed in order.
    FfmpegProgressState state{totalMs, 0};
    QList<double> got;
    for (const QString& l : lines) {
        // A line that sets the time gives no value; a report comes with the "progress=" line that
        // closes a block. The first row therefore turns six lines into three reports.
        if (auto p = parseFfmpegProgressLine(state, l)) got << *p;
    }
    QCOMPARE(got, reported);
}

void TestFfmpegService::secondsArg_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("1500") << qint64(1500) << "1.500";
    QTest::newRow("0") << qint64(0) << "0.000";
    // The milliseconds are padded to three digits: 62005 is 62 s and 5 ms, and "62.5" would be
    // almost half a second off.
    QTest::newRow("62005") << qint64(62005) << "62.005";
    QTest::newRow("999") << qint64(999) << "0.999";
    QTest::newRow("1000") << qint64(1000) << "1.000";
    // The sign stands once, in front. Dividing and taking the remainder separately would put a
    // second minus sign after the point, since both are negative in C++.
    QTest::newRow("negative") << qint64(-1500) << "-1.500";
}

void TestFfmpegService::secondsArg() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(formatSecondsArg(ms), text);
}

void TestFfmpegService::bitrate_data() {
    QTest::addColumn<RenderQuality>("quality");
    QTest::addColumn<double>("fps");
    QTest::addColumn<bool>("hevc");
    QTest::addColumn<qint64>("pixels");
    QTest::addColumn<int>("kbps");
    // 2073600 is 1920 × 1080. At this size and 30 fps the standard rate is 10000 kbit/s; doubling
    // the frame rate in the next row gives 15000, half as much again and not twice.
    QTest::newRow("standard 1080p30") << RenderQuality::standard << 30.0 << false << qint64(2073600) << 10000;
    QTest::newRow("standard 1080p60") << RenderQuality::standard << 60.0 << false << qint64(2073600) << 15000;
    // Four times the pixels do not cost four times the bits. The encoder table below has 16000k
    // for high quality at 30 fps, and 51984 is 3.249 times that, which is 4 to the power 0.85.
    QTest::newRow("high 2160p30") << RenderQuality::high << 30.0 << false << qint64(3840 * 2160) << 51984;
    // The same curve downwards: 1280 × 720 is 0.444 of 1080p, 0.444 to the power 0.85 is about
    // 0.502, and 0.502 of the 4000 that draft has in the encoder table rounds to 2008.
    QTest::newRow("draft 720p30") << RenderQuality::draft << 30.0 << false << qint64(1280 * 720) << 2008;
    // HEVC gets 0.7 of the H.264 rate: 7000 for 10000.
    QTest::newRow("standard hevc 1080p30") << RenderQuality::standard << 30.0 << true << qint64(2073600) << 7000;
}

void TestFfmpegService::bitrate() {
    QFETCH(RenderQuality, quality);
    QFETCH(double, fps);
    QFETCH(bool, hevc);
    QFETCH(qint64, pixels);
    QFETCH(int, kbps);
    QCOMPARE(videoBitrateKbps(quality, fps, hevc, pixels), kbps);
}

void TestFfmpegService::encoderArgs_data() {
    QTest::addColumn<VideoEncoder>("encoder");
    QTest::addColumn<RenderQuality>("quality");
    QTest::addColumn<bool>("hevc");
    QTest::addColumn<bool>("fast");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("args");
    // In each row the peak rate is 1.5 times the target, the buffer twice the target, and "-g"
    // twice the frame rate, so a key frame comes at least every two seconds: 4000k, 6000k, 8000k
    // and 60 here.
    QTest::newRow("nvenc draft defaults") << VideoEncoder::nvenc << RenderQuality::draft << false << false << 30
        << "-c:v h264_nvenc -preset p5 -rc vbr -cq 28 -b:v 4000k -maxrate 6000k -bufsize 8000k -profile:v high -g 60";
    // 0.7 of 16000k gives the 11200k, and peak and buffer follow from it. The speed option changes
    // the preset from p5 to p3 but not the rate. The hvc1 tag goes with HEVC; Apple's players want
    // it in an MP4.
    QTest::newRow("nvenc hevc high fast") << VideoEncoder::nvenc << RenderQuality::high << true << true << 30
        << "-c:v hevc_nvenc -preset p3 -rc vbr -cq 19 -b:v 11200k -maxrate 16800k -bufsize 22400k -profile:v main -g 60 -tag:v hvc1";
    // The frame rate acts twice: 60 fps raises the target from 10000k to 15000k and the key frame
    // distance from 60 to 120 frames.
    QTest::newRow("qsv standard 60 fps") << VideoEncoder::qsv << RenderQuality::standard << false << true << 60
        << "-c:v h264_qsv -preset faster -b:v 15000k -maxrate 22500k -bufsize 30000k -profile:v high -g 120";
    QTest::newRow("amf") << VideoEncoder::amf << RenderQuality::standard << false << false << 30
        << "-c:v h264_amf -quality quality -rc vbr_peak -b:v 10000k -maxrate 15000k -bufsize 20000k -profile:v high -g 60";
    QTest::newRow("media foundation has no profile") << VideoEncoder::mediaFoundation << RenderQuality::standard << false << false << 30
        << "-c:v h264_mf -rate_control u_vbr -b:v 10000k -maxrate 15000k -bufsize 20000k -hw_encoding 0 -g 60";
    QTest::newRow("videotoolbox fast") << VideoEncoder::videotoolbox << RenderQuality::draft << false << true << 30
        << "-c:v h264_videotoolbox -b:v 4000k -maxrate 6000k -bufsize 8000k -profile:v high -allow_sw 1 -power_efficient 1 -g 60";
    // This encoder writes H.264 only, so the HEVC option must not lower the rate either: it stays
    // at 16000k, not 11200k, and there is no hvc1 tag.
    QTest::newRow("openh264 ignores hevc") << VideoEncoder::openh264 << RenderQuality::high << true << false << 30
        << "-c:v libopenh264 -rc_mode bitrate -b:v 16000k -maxrate 24000k -bufsize 32000k -profile:v high -g 60";
    // The two software rows, this and the next, fix the pixel format to yuv420p. Without it x264
    // would follow the source's format, and 4:4:4 does not fit the high profile.
    QTest::newRow("x264") << VideoEncoder::x264 << RenderQuality::standard << false << false << 30
        << "-c:v libx264 -preset medium -b:v 10000k -maxrate 15000k -bufsize 20000k -profile:v high -pix_fmt yuv420p -g 60";
    // There is no separate enum value for x265: VideoEncoder::x264 with the HEVC option selects
    // libx265.
    QTest::newRow("x265 fast") << VideoEncoder::x264 << RenderQuality::standard << true << true << 30
        << "-c:v libx265 -preset veryfast -b:v 7000k -maxrate 10500k -bufsize 14000k -profile:v main -pix_fmt yuv420p -g 60 -tag:v hvc1";
}

void TestFfmpegService::encoderArgs() {
    QFETCH(VideoEncoder, encoder);
    QFETCH(RenderQuality, quality);
    QFETCH(bool, hevc);
    QFETCH(bool, fast);
    QFETCH(int, fps);
    QFETCH(QString, args);
    VideoEncoderOptions o;
    o.hevc = hevc;
    o.speedPriority = fast;
    o.fps = fps;
    // The whole list is compared as one text, so a change in the order of the arguments fails as
    // well. What the test leaves unset in the options keeps its default, and the rates in the
    // table hold for those defaults.
    QCOMPARE(videoEncoderArgs(encoder, quality, o).join(' '), args);
}

void TestFfmpegService::preferEncoderOrder_data() {
    // An int because the table needs a value for "none"; the test turns anything below 0 into
    // std::nullopt and casts the rest back to the enum.
    QTest::addColumn<int>("preferred");  // -1 none
    QTest::addColumn<QList<VideoEncoder>>("available");
    QTest::addColumn<QList<VideoEncoder>>("order");
    using E = VideoEncoder;
    QTest::newRow("no preference") << -1 << QList<E>{E::nvenc, E::qsv} << QList<E>{E::nvenc, E::qsv};
    // The preferred encoder moves to the front and is not listed twice; the others keep their
    // order behind it, ready to be tried next.
    QTest::newRow("qsv first") << int(E::qsv) << QList<E>{E::nvenc, E::qsv} << QList<E>{E::qsv, E::nvenc};
    // The result is an order to try, not a filter: a preference the list does not hold is still
    // put first, so even an empty list gives one encoder.
    QTest::newRow("unavailable preference leads") << int(E::openh264) << QList<E>{} << QList<E>{E::openh264};
}

void TestFfmpegService::preferEncoderOrder() {
    QFETCH(int, preferred);
    QFETCH(QList<VideoEncoder>, available);
    QFETCH(QList<VideoEncoder>, order);
    QCOMPARE(preferEncoder(preferred < 0 ? std::nullopt : std::optional<VideoEncoder>(VideoEncoder(preferred)), available),
             order);
}

void TestFfmpegService::probeFixtures_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");  // "duration size WxH fps vcodec acodec audioCount rotation"
    // Milliseconds are rounded (12.3456 s gives 12346) while the size is cut to a whole number
    // (1000). 30000/1001 prints as 29.97, the first audio codec is the one named, both audio
    // streams count, and -90 is brought into 0..359 as 270.
    QTest::newRow("rotate tag -90")
        << QByteArray(R"({"format":{"duration":"12.3456","size":"1000.9"},"streams":[{"codec_type":"video","codec_name":"h264","width":1920,"height":1080,"avg_frame_rate":"30000/1001","tags":{"rotate":"-90"}},{"codec_type":"audio","codec_name":"aac"},{"codec_type":"audio","codec_name":"opus"}]})")
        << "12346 1000 1920x1080 29.97 h264 aac 2 270";
    // The display matrix counts the other way round from the rotate tag, so -90 gives 90 here and
    // 270 in the row above. An average rate of 0/0 means unknown, and the base rate of 25/1 is
    // taken instead.
    QTest::newRow("display matrix -90")
        << QByteArray(R"({"format":{"duration":"1"},"streams":[{"codec_type":"video","codec_name":"hevc","width":640,"height":480,"avg_frame_rate":"0/0","r_frame_rate":"25/1","side_data_list":[{"side_data_type":"Display Matrix","rotation":-90}]}]})")
        << "1000 0 640x480 25 hevc - 0 90";
    // An attached picture is no video stream: its size, its codec and even its rotate tag of 90
    // are left out, so a song with a cover reads as sound only.
    QTest::newRow("cover picture only")
        << QByteArray(R"({"format":{"duration":"3.5"},"streams":[{"codec_type":"audio","codec_name":"mp3"},{"codec_type":"video","codec_name":"png","width":500,"height":500,"disposition":{"attached_pic":1},"tags":{"rotate":"90"}}]})")
        << "3500 0 - - - mp3 1 0";
    // Without a container duration the stream's is used, 2.0004 s giving 2000 ms. With both rates
    // at 0/0 the frame rate is absent, not 0 and not a division by zero.
    QTest::newRow("duration from the video stream, both rates 0/0")
        << QByteArray(R"({"format":{},"streams":[{"codec_type":"video","codec_name":"vp9","width":2,"height":2,"duration":"2.0004","avg_frame_rate":"0/0","r_frame_rate":"0/0"}]})")
        << "2000 0 2x2 - vp9 - 0 0";
    QTest::newRow("nothing") << QByteArray(R"({})") << "0 0 - - - - 0 0";
    // A list for an object, a number for a stream and a text for a width are all skipped without a
    // failure. JSON that parses can still have any shape, and the fields are read one by one.
    QTest::newRow("wrong types read as absent")
        << QByteArray(R"({"format":[],"streams":[7,{"codec_type":"video","width":"wide","avg_frame_rate":30,"codec_name":5}]})")
        << "0 0 - - - - 0 0";
    // Numbers no real file has read as absent (the next duration field is tried), never as a
    // wrapped or undefined value.
    QTest::newRow("size 1e19")
        << QByteArray(R"({"format":{"duration":"1","size":"1e19"}})") << "1000 0 - - - - 0 0";
    // Both this size and the 1e19 of the row above lie outside a signed 64-bit integer, which ends
    // near 9.2e18. Converting such a double is undefined in C++, so the range has to be checked
    // before the cast.
    QTest::newRow("size negative and beyond 64 bits")
        << QByteArray(R"({"format":{"size":-1e300}})") << "0 0 - - - - 0 0";
    // A value out of range counts as missing, so the next duration field gets its turn: 2.5 s of
    // the video stream gives 2500.
    QTest::newRow("huge container duration falls back to the stream's")
        << QByteArray(R"({"format":{"duration":"1e19"},"streams":[{"codec_type":"video","duration":"2.5"}]})")
        << "2500 0 - - - - 0 0";
    QTest::newRow("negative duration falls back to the audio stream's")
        << QByteArray(R"({"format":{"duration":"-3"},"streams":[{"codec_type":"audio","codec_name":"aac","duration":"4"}]})")
        << "4000 0 - - - aac 1 0";
    // "nan" and "inf" can parse as doubles, so a check of the parse alone would let them through.
    // No field is usable here and the duration is 0, while the audio stream still counts.
    QTest::newRow("duration as a number of 1e300, text nan and inf")
        << QByteArray(R"({"format":{"duration":1e300},"streams":[{"codec_type":"video","duration":"nan"},{"codec_type":"audio","duration":"inf"}]})")
        << "0 0 - - - - 1 0";
    QTest::newRow("display matrix rotation 1e300")
        << QByteArray(R"({"streams":[{"codec_type":"video","side_data_list":[{"rotation":1e300}]}]})") << "0 0 - - - - 0 0";
    QTest::newRow("display matrix rotation -1e19")
        << QByteArray(R"({"streams":[{"codec_type":"video","side_data_list":[{"rotation":-1e19}]}]})") << "0 0 - - - - 0 0";
    // Reversing the sign gives 450, and one whole turn less is 90.
    QTest::newRow("display matrix rotation of whole turns")
        << QByteArray(R"({"streams":[{"codec_type":"video","side_data_list":[{"rotation":-450}]}]})") << "0 0 - - - - 0 90";
    // The tag does not fit an integer and is treated as absent, so the matrix decides: 90 the
    // other way round is 270.
    QTest::newRow("rotate tag beyond 64 bits")
        << QByteArray(R"({"streams":[{"codec_type":"video","tags":{"rotate":"99999999999999999999"},"side_data_list":[{"rotation":90}]}]})")
        << "0 0 - - - - 0 270";
    // Numerator and denominator are each valid doubles, but their quotient is infinite. The result
    // has to be checked too, not just the two parts.
    QTest::newRow("frame rate whose quotient overflows")
        << QByteArray(R"({"streams":[{"codec_type":"video","width":2,"height":2,"avg_frame_rate":"1e308/1e-308","r_frame_rate":"25/1"}]})")
        << "0 0 2x2 25 - - 0 0";
    // An impossible value in one field gives way to a usable one in the next.
    QTest::newRow("impossible average rate, usable base rate")
        << QByteArray(R"({"streams":[{"codec_type":"video","width":2,"height":2,"avg_frame_rate":"-30/1","r_frame_rate":"25/1"}]})")
        << "0 0 2x2 25 - - 0 0";
    // 7200000 s is about 83 days, over the limit of 480 hours, yet no failure: a usable value in a
    // later field is enough. The same claim in every field is refused in probeImpossibleValues.
    QTest::newRow("container claims 83 days, the stream 2 s")
        << QByteArray(R"({"format":{"duration":"7200000"},"streams":[{"codec_type":"video","duration":"2"}]})")
        << "2000 0 - - - - 0 0";
    // 1728000 s is exactly 480 hours and is still accepted; one millisecond more is refused in the
    // table of impossible values. The two rows together fix the limit as inclusive.
    QTest::newRow("the longest media") << QByteArray(R"({"format":{"duration":"1728000"}})") << "1728000000 0 - - - - 0 0";
    // The checks against absurd values must leave real extremes alone: 8K and 1000 frames a second
    // pass.
    QTest::newRow("1000 frames a second, 8K") << QByteArray(R"({"streams":[{"codec_type":"video","width":7680,"height":4320,"avg_frame_rate":"1000/1"}]})")
                                             << "0 0 7680x4320 1000 - - 0 0";
}

void TestFfmpegService::probeFixtures() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const cutloom::ProbeInfo p = parseProbeOutput(json);
    // An absent value prints as "-", so it cannot be taken for a 0 or an empty text in the joined
    // line.
    auto opt = [](const auto& v) { return v ? QVariant(*v).toString() : QString("-"); };
    const QString size = p.width ? QStringLiteral("%1x%2").arg(*p.width).arg(p.height.value_or(0)) : QString("-");
    // Two decimals are always printed first, so the pattern finds zeros after a point and leaves
    // the whole number alone: "25.00" becomes "25", "1000.00" becomes "1000" and "29.97" stays.
    const QString fps = p.fps ? QString::number(*p.fps, 'f', 2).remove(QRegularExpression("\\.?0+$")) : QString("-");
    QCOMPARE(QStringList({QString::number(p.durationMs), QString::number(p.sizeBytes), size, fps, opt(p.videoCodec),
                          opt(p.audioCodec), QString::number(p.audioStreamCount), QString::number(p.rotation)})
                 .join(' '),
             expected);
}

// A header with a value no media has is refused as unreadable media, the value named in the detail.
void TestFfmpegService::probeImpossibleValues_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("detail");  // a part of the failure's detail
    // The rest of the header is sound and lasts 2 seconds, so a refusal can come only from the
    // fields a row puts in.
    const auto video = [](const char* fields) {
        return QByteArray(R"({"format":{"duration":"2"},"streams":[{"codec_type":"video",)") + fields + "}]}";
    };
    QTest::newRow("negative size") << video(R"("width":-1920,"height":-1080)") << "-1920 × -1080";
    QTest::newRow("0 x 0") << video(R"("width":0,"height":0)") << "0 × 0";
    QTest::newRow("1 x 10^9") << video(R"("width":1,"height":1000000000)") << "1 × 1000000000";
    // Neither side is absurd by itself; it is the product, 268435456 pixels, that is too much. The
    // 7680 × 4320 accepted above is about an eighth of it.
    QTest::newRow("16384 x 16384, past FFmpeg's limit") << video(R"("width":16384,"height":16384)") << "16384 × 16384";
    // One impossible side is enough to refuse the file, and the missing one is shown as "?" and
    // not as 0.
    QTest::newRow("width 1e300 without a height") << video(R"("width":1e300)") << "1e+300 × ?";
    QTest::newRow("-30 fps") << video(R"("avg_frame_rate":"-30/1")") << "frame rate of -30/1";
    // The base rate of 0/0 counts as unknown, so nothing usable replaces the impossible average
    // rate, and the detail quotes that one as it was written.
    QTest::newRow("1e-300 fps") << video(R"("avg_frame_rate":"1e-300","r_frame_rate":"0/0")") << "frame rate of 1e-300";
    QTest::newRow("1e300 fps") << video(R"("r_frame_rate":"1e300/1")") << "frame rate of 1e300/1";
    // 9007199254740.992 s is 2^53 ms, the point from which a double no longer holds every whole
    // number.
    QTest::newRow("2^53 ms") << QByteArray(R"({"format":{"duration":"9007199254740.992"}})") << "longer than the longest media";
    // Every duration field is impossible here, so there is nothing to fall back to. The detail
    // names the container's value, 7200000.000, and not the stream's, which ends in .5.
    QTest::newRow("83 days in every field")
        << QByteArray(R"({"format":{"duration":"7200000"},"streams":[{"codec_type":"audio","duration":"7200000.5"}]})")
        << "duration of 7200000.000 s";
    QTest::newRow("just over the longest media") << QByteArray(R"({"format":{"duration":"1728000.001"}})") << "480 hours";
}

void TestFfmpegService::probeImpossibleValues() {
    QFETCH(QByteArray, json);
    QFETCH(QString, detail);
    try {
        // The parser throws directly, without a future. If it returned, QFAIL would end the test;
        // a failure of another type is not caught here and fails the test as well. The file name
        // given goes into the message, the odd value into the detail.
        parseProbeOutput(json, "odd.mp4");
        QFAIL("no failure");
    } catch (const ProcessFailure& f) {
        QCOMPARE(f.message(), defaultLocalizations()->notReadableMedia("odd.mp4"));
        QVERIFY2(f.detail().value_or("").contains(detail), qPrintable(f.detail().value_or("")));
    }
}

void TestFfmpegService::probeInvalidOutput_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("hasDetail");
    QTest::newRow("not json") << QByteArray("{oops") << true;
    // An array is valid JSON, just not the object expected, so there is no parser error to keep as
    // the detail. Broken text and an empty output do not parse and have one.
    QTest::newRow("array") << QByteArray("[1,2]") << false;
    QTest::newRow("empty") << QByteArray("") << true;
}

void TestFfmpegService::probeInvalidOutput() {
    QFETCH(QByteArray, json);
    QFETCH(bool, hasDetail);
    try {
        // Called without a file name: output that is not a JSON object is blamed on ffprobe and
        // not on the media file, so the message is a different one from that of the impossible
        // values.
        parseProbeOutput(json);
        QFAIL("no failure");
    } catch (const ProcessFailure& f) {
        QCOMPARE(f.message(), tooltexts::invalidFfprobeOutput());
        QCOMPARE(f.detail().has_value(), hasDetail);
    }
}

void TestFfmpegService::capabilitiesFromText_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("filters");
    QTest::addColumn<bool>("lgpl");
    QTest::addColumn<bool>("subtitles");
    const QString both = " ... ass               V->V       Render ASS subtitles\n ... subtitles         V->V       Render text\n";
    QTest::newRow("gpl build with both filters") << "ffmpeg version 5.1\nconfiguration: --enable-gpl" << both << false << true;
    // Either switch alone rules out an LGPL build; --enable-gpl is not there and the result is
    // still false.
    QTest::newRow("nonfree only") << "ffmpeg version x\n--enable-nonfree" << both << false << true;
    // Both filters are needed: ass alone does not count as subtitle support.
    QTest::newRow("lgpl, ass without subtitles") << "ffmpeg version y\n--enable-shared"
                                                  << " T.. ass               V->V       Render ASS\n T.. assx   V->V\n" << true << false;
    // The filter names have to match as whole words, or "subtitlesx" and "xass" would together
    // pass for the two filters.
    QTest::newRow("name inside another word does not count") << "v" << " ... subtitlesx V->V\n ... xass V->V\n" << true << false;
}

void TestFfmpegService::capabilitiesFromText() {
    QFETCH(QString, version);
    QFETCH(QString, filters);
    QFETCH(bool, lgpl);
    QFETCH(bool, subtitles);
    // The two spaces in front show that the version line is trimmed. It is the first line only;
    // the configuration line is read for the licence.
    const auto c = capabilitiesFromOutputs("  " + version, filters, {VideoEncoder::x264});
    QCOMPARE(c.versionLine, version.section('\n', 0, 0).trimmed());
    QCOMPARE(c.lgplOnly, lgpl);
    QCOMPARE(c.hasSubtitleFilters, subtitles);
}

void TestFfmpegService::probeGeneratedClips_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected");  // "WxH rotation vcodec acodec audioCount"
    QTest::newRow("landscape") << "landscape" << "320x240 0 h264 aac 1";
    QTest::newRow("portrait") << "portrait" << "240x320 0 h264 aac 1";
    QTest::newRow("rotated") << "rotated" << "320x240 90 h264 aac 1";
    QTest::newRow("audio only") << "audio" << "- 0 - aac 1";
    QTest::newRow("cover picture") << "cover" << "- 0 - mp3 1";
}

void TestFfmpegService::probeGeneratedClips() {
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    ClipSpec wanted;
    wanted.durationMs = 600;
    QString path;
    if (kind == "portrait") {
        wanted.width = 240;
        wanted.height = 320;
    }
    if (kind == "audio") {
        wanted.content = ClipContent::Audio;
        wanted.container = "m4a";
    }
    if (kind == "cover") {
        wanted.content = ClipContent::Audio;
        wanted.container = "mp3";
    }
    path = makeClip(dir_.path(), kind, wanted);
    QVERIFY(!path.isEmpty());
    // The streams are copied, not encoded again, so the stored size stays 320x240 and only the
    // rotation is new. The probe reports both as they are and does not swap width and height.
    if (kind == "rotated") {
        const QString out = dir_.filePath("rotated_out.mp4");
        QVERIFY(runFfmpeg({"-i", path, "-c", "copy", "-metadata:s:v:0", "rotate=-90", out}));
        path = out;
    }
    // The picture is mapped after the sound and marked attached_pic. That mark is what the probe
    // goes by; without it the PNG would count as a video stream and give the song a size and a
    // video codec.
    if (kind == "cover") {
        ClipSpec pic;
        pic.container = "png";
        pic.content = ClipContent::Video;
        const QString png = makeClip(dir_.path(), "cover_pic", pic);
        const QString out = dir_.filePath("with_cover.mp3");
        QVERIFY(runFfmpeg({"-i", path, "-i", png, "-map", "0:a", "-map", "1:v", "-c", "copy", "-disposition:v:0",
                           "attached_pic", "-id3v2_version", "3", out}));
        path = out;
    }
    auto f = service_.probe(path);
    QVERIFY(waitForFuture(f));
    QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
    const cutloom::ProbeInfo p = f.result();
    const QString size = p.width ? QStringLiteral("%1x%2").arg(*p.width).arg(*p.height) : QString("-");
    QCOMPARE(QStringList({size, QString::number(p.rotation), p.videoCodec.value_or("-"), p.audioCodec.value_or("-"),
                          QString::number(p.audioStreamCount)})
                 .join(' '),
             expected);
    // The length is compared loosely because encoders work in whole frames and pad the sound, so a
    // clip of 600 ms comes out slightly longer or shorter.
    QVERIFY(qAbs(p.durationMs - 600) < 120);
    QVERIFY(p.sizeBytes > 0);
    if (p.videoCodec) QCOMPARE(qRound(p.fps.value_or(0)), 25);
}

void TestFfmpegService::probeRejectedFile_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("junk") << true << QByteArray(4000, 'j');
    QTest::newRow("empty") << true << QByteArray();
    QTest::newRow("missing") << false << QByteArray();
}

// A file ffprobe opens and cannot read is said to be one; a file it cannot open at all keeps the
// program's failure. Either way the exit code and the error output stay with the failure.
void TestFfmpegService::probeRejectedFile() {
    QFETCH(bool, present);
    QFETCH(QByteArray, content);
    // The rows share one folder: each present file overwrites junk.mp4, and absent.mp4 is a name
    // that this test never creates.
    const QString path = present ? dir_.writeFile("junk.mp4", content) : dir_.filePath("absent.mp4");
    auto f = service_.probe(path);
    QVERIFY(waitForFuture(f));
    auto failure = futureFailure<ProcessFailure>(f);
    QVERIFY(failure.has_value());
    if (present) {
        QCOMPARE(failure->message(), defaultLocalizations()->notReadableMedia("junk.mp4"));
    } else {
        QVERIFY(failure->message().contains("ffprobe"));
    }
    // value_or(0) makes a missing exit code fail the check just as an exit code of 0 would.
    QVERIFY(failure->exitCode().value_or(0) != 0);
    QVERIFY(!failure->detail().value_or("").isEmpty());
}

void TestFfmpegService::capabilityProbeListsX264Last() {
    auto f = service_.probeCapabilities();
    // A longer wait than usual: the probe reads two listings and then tries the encoders, each
    // with an FFmpeg run of its own.
    QVERIFY(waitForFuture(f, 60000));
    QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
    const FfmpegCapabilities c = f.result();
    QVERIFY(c.versionLine.startsWith("ffmpeg version"));
    QVERIFY(!c.lgplOnly);  // Debian builds with --enable-gpl
    QVERIFY(c.hasSubtitleFilters);
    // This check also protects the next line, since last() on an empty list is undefined. In spite
    // of its name the list holds the software encoder too, at the end, after any hardware ones.
    QVERIFY(!c.hardwareEncoders.isEmpty());
    QCOMPARE(c.hardwareEncoders.last(), VideoEncoder::x264);
}

void TestFfmpegService::capabilityProbeReleasesItsSteps_data() {
    QTest::addColumn<QString>("failingListing");  // empty: every step succeeds
    QTest::newRow("version listing fails") << "-version";
    QTest::newRow("filter listing fails") << "-filters";
    QTest::newRow("every step succeeds") << "";
}

// The probe's chained steps hold a copy of the service (and with it the tool locator); once the
// probe has ended, successfully or not, nothing of it may stay alive.
void TestFfmpegService::capabilityProbeReleasesItsSteps() {
    QFETCH(QString, failingListing);
    // A stand-in FFmpeg: the two listings print what the probe reads, every encoder test passes.
    const QString body = QStringLiteral(
        "case \"$2\" in\n"
        "  %1) echo 'listing failed' >&2; exit 1;;\n"
        "  -version) echo 'ffmpeg version 9.9-test'; echo 'configuration: --enable-gpl';;\n"
        "  -filters) echo ' T.. subtitles V->V Render text subtitles'; echo ' T.. ass V->V Render ASS subtitles';;\n"
        "esac\n"
        "exit 0\n").arg(failingListing.isEmpty() ? QStringLiteral("-none-") : failingListing);
    const QString exe = writeFakeTool(dir_.path(), "ffmpeg-probe-stand-in", body);

    // A weak pointer does not keep the locator alive, so it expires exactly when the last owner
    // lets go, a forgotten step of the probe included.
    std::weak_ptr<const ToolLocator> watched;
    {
        // The locator, the service and the future all live in this inner block. Their own
        // references are gone at its end, and whatever still holds the locator afterwards was left
        // behind by the probe.
        auto locator = std::make_shared<const ToolLocator>(ToolLocator::forApplication({{Tool::ffmpeg, exe}}, QString()));
        watched = locator;
        FfmpegService service(locator);
        auto f = service.probeCapabilities();
        QVERIFY(waitForFuture(f));
        if (failingListing.isEmpty()) {
            QVERIFY2(!futureError(f), qPrintable(describeError(futureError(f))));
            QCOMPARE(f.result().versionLine, QString("ffmpeg version 9.9-test"));
            QVERIFY(f.result().hasSubtitleFilters);
            QCOMPARE(f.result().hardwareEncoders, FfmpegService::testedEncoders());
        } else {
            QVERIFY(futureFailure<ProcessFailure>(f).has_value());
        }
    }
    // Polled and not checked once: a finished future says that the result is there, not that the
    // last step has already been destroyed.
    QVERIFY(waitUntil([&] { return watched.expired(); }));
}

// FFmpeg's "-version" output is read once for a service and its copies: the capability probe's
// reading answers later asks, a first ask without a probe is kept, a reading that failed is not.
void TestFfmpegService::versionIsReadOnce() {
    const QString calls = dir_.filePath("version-calls.log");
    const QString failFlag = dir_.filePath("version-fails");
    const QString body = QStringLiteral(
        "echo \"$*\" >> '%1'\n"
        "case \"$2\" in\n"
        "  -version) [ -e '%2' ] && exit 1; echo 'ffmpeg version 7.1 Copyright'; echo 'configuration: --enable-gpl';;\n"
        "  -filters) echo ' T.. subtitles V->V Render text subtitles';;\n"
        "esac\n"
        "exit 0\n").arg(calls, failFlag);
    const QString exe = writeFakeTool(dir_.path(), "ffmpeg-version-stand-in", body);
    const auto locator = std::make_shared<const ToolLocator>(ToolLocator::forApplication({{Tool::ffmpeg, exe}}, QString()));
    const auto readings = [&calls] {
        QFile f(calls);
        // A log that does not exist yet counts as 0 readings. The trailing newline in the pattern
        // ties it to whole "-version" calls, so the filter listing and the encoder tests are not
        // counted.
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("-hide_banner -version\n")) : 0;
    };
    const QString expected = QStringLiteral("ffmpeg version 7.1 Copyright\nconfiguration: --enable-gpl\n");

    const FfmpegService probed(locator);
    // Opening the temporary QFile for writing creates the empty flag file; it is closed again at
    // the end of the statement.
    QVERIFY(QFile(failFlag).open(QIODevice::WriteOnly));
    const QFuture<QString> failed = probed.versionOutput();
    QVERIFY(waitForFuture(failed));
    QVERIFY(futureFailure<ProcessFailure>(failed));
    QVERIFY(QFile::remove(failFlag));
    // The failed reading was the first; as it was not kept, the probe has to read again, which
    // makes two. Had the failure been stored, the probe would have failed with it.
    QCOMPARE(await(probed.probeCapabilities()).versionLine, QStringLiteral("ffmpeg version 7.1 Copyright"));
    QCOMPARE(readings(), 2);
    // A copy taken after the probe answers from the same stored text, and so does the original, so
    // the count stays at 2.
    const FfmpegService copy = probed;
    QCOMPARE(await(copy.versionOutput()), expected);
    QCOMPARE(await(probed.versionOutput()), expected);
    QCOMPARE(readings(), 2);

    // The other way in: no probe, just a first ask. It adds one reading, and the temporary copy on
    // the next line but one adds none, so the log goes from 2 to 3.
    const FfmpegService asked(locator);
    QCOMPARE(await(asked.versionOutput()), expected);
    QCOMPARE(await(FfmpegService(asked).versionOutput()), expected);
    QCOMPARE(readings(), 3);
    // Another service over the same FFmpeg reads for itself.
    QCOMPARE(await(FfmpegService(locator).versionOutput()), expected);
    // The stored text belongs to a service and its copies, not to the locator: a new service over
    // the same locator runs FFmpeg once more.
    QCOMPARE(readings(), 4);
}

void TestFfmpegService::frameGrabAndFilmstrip() {
    ClipSpec wanted;
    wanted.width = 640;
    wanted.height = 360;
    wanted.durationMs = 2000;
    const QString clip = makeClip(dir_.path(), "strip_src", wanted);
    QVERIFY(!clip.isEmpty());
    const QString thumb = dir_.filePath("thumb.jpg");
    auto g = service_.grabFrame(clip, thumb, 1000, 120);
    QVERIFY(waitForFuture(g));
    QVERIFY(!futureError(g));
    // 640 × 120 / 360 is 213.3, which goes to the even number 214.
    QCOMPARE(QImage(thumb).size(), QSize(214, 120));  // aspect kept, even width
    const QString strip = dir_.filePath("strip.jpg");
    auto s = service_.renderFilmstrip(clip, strip, 2000);
    QVERIFY(waitForFuture(s));
    QVERIFY2(!futureError(s), qPrintable(describeError(futureError(s))));
    QCOMPARE(QImage(strip).height(), 72);
    // At a height of 72 a 640 × 360 picture is 128 wide, and the strip always has 40 cells side by
    // side, also for a clip of 2 seconds.
    QCOMPARE(QImage(strip).width(), 128 * 40);
    // 60 s over 40 cells is one picture every 1.5 s. tpad repeats the last picture when the clip
    // gives too few, so no cell stays empty, and tile joins the 40. The filter is the tenth
    // argument; a new argument before it moves this index and the 14 below.
    QCOMPARE(FfmpegService::filmstripArgs("in", "out", 60000).at(9),
             QString("fps=1/1.500:eof_action=pass,tpad=stop_mode=clone:stop=40,scale=-2:72,tile=40x1"));
    // Both write one picture under the very name given.
    QCOMPARE(FfmpegService::filmstripArgs("in", "out", 60000).mid(14), (QStringList{"-update", "1", "out"}));
    // mid(14) takes everything to the end, so this also checks that nothing follows the output
    // name.
    QCOMPARE(FfmpegService::grabFrameArgs("in", "out", 0, 360).mid(14), (QStringList{"-update", "1", "out"}));
}

void TestFfmpegService::everyDecodableVideoGetsItsWholeStrip_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("keyEvery");  // frames between key frames (25 fps)
    // 6 s at 25 fps are 150 frames, fewer than the 1000 between key frames, so only the first
    // frame is one. A strip that skipped to key frames would have a single picture here.
    QTest::newRow("6 s, one key frame") << 6 << 1000;
    QTest::newRow("3 s, one key frame") << 3 << 1000;
    // 50 frames at 25 fps put the key frames at 0, 2, 4, 6 and 8 seconds, far fewer than the 40
    // cells.
    QTest::newRow("9 s, a key frame every 2 s") << 9 << 50;
    // Long enough to be read at its key frames only.
    QTest::newRow("40 s, one key frame") << 40 << 5000;
    // 375 frames are 15 s, so the key frames are at 0, 15 and 30 s, and the last quarter of the
    // strip lies after the last of them.
    QTest::newRow("40 s, a key frame every 15 s") << 40 << 375;
}

void TestFfmpegService::everyDecodableVideoGetsItsWholeStrip() {
    QFETCH(int, seconds);
    QFETCH(int, keyEvery);
    // Equal "-g" and "-keyint_min" together with a scene threshold of 0 keep x264 from adding key
    // frames of its own, so the spacing is the one the row asks for.
    const QString clip = ffmpegOrDie({"-f", "lavfi", "-i", QStringLiteral("testsrc2=s=160x120:r=25:d=%1").arg(seconds),
                                      "-c:v", "libx264", "-preset", "ultrafast", "-g", QString::number(keyEvery),
                                      "-keyint_min", QString::number(keyEvery), "-sc_threshold", "0", "-pix_fmt", "yuv420p",
                                      dir_.filePath(QStringLiteral("keys_%1_%2.mp4").arg(seconds).arg(keyEvery))});
    const QString strip = dir_.filePath(QStringLiteral("keys_%1_%2_strip.jpg").arg(seconds).arg(keyEvery));
    auto s = service_.renderFilmstrip(clip, strip, qint64(seconds) * 1000);
    // The clip is decoded in full for the shorter rows, and a busy machine may need a while, hence
    // the two minutes.
    QVERIFY(waitForFuture(s, 120000));
    QVERIFY2(!futureError(s), qPrintable(describeError(futureError(s))));
    QVERIFY2(QFileInfo(strip).isFile(), "no strip was written");
    const QImage image(strip);
    QCOMPARE(image.height(), 72);
    // 160 × 120 scaled to a height of 72 is 96 wide, times 40 cells.
    QCOMPARE(image.width(), 96 * 40);
    // Every cell holds a picture: testsrc2 is never black, the tile's empty cells are.
    for (int cell : {0, 20, 39}) {
        // The first, middle and last cells are looked at; a strip that ran out of pictures would
        // show it in the last one. Every fourth pixel in both directions is enough for a mean
        // brightness.
        qint64 sum = 0;
        for (int y = 0; y < 72; y += 4) {
            for (int x = cell * 96; x < cell * 96 + 96; x += 4) sum += qGray(image.pixel(x, y));
        }
        // 72 / 4 rows by 96 / 4 columns are 18 × 24 = 432 samples a cell.
        const double mean = double(sum) / (18 * 24);
        QVERIFY2(mean > 30, qPrintable(QStringLiteral("cell %1 is black (mean %2)").arg(cell).arg(mean)));
    }
}

void TestFfmpegService::stillImageInputOptions_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("options");
    // FFmpeg's image reader takes "%d" in a path as a frame number and would look for another
    // file. Naming the reader and switching its patterns off makes it take the path literally. A
    // "%" anywhere in the path, folder included, asks for this.
    const QStringList single{"-f", "image2", "-pattern_type", "none"};
    QTest::newRow("plain png") << "/p/Promo/sticker.png" << QStringList();
    QTest::newRow("plain jpg") << "C:\\Users\\a\\bg.jpg" << QStringList();
    QTest::newRow("%d in folder") << "/p/Promo 50%diskon/sticker.png" << single;
    QTest::newRow("%03d in name") << "/p/frame%03d.jpg" << single;
    QTest::newRow("% and space") << "/p/100% off/bg.webp" << single;
    QTest::newRow("%%") << "/p/a%%b/bg.png" << single;
    QTest::newRow("glob after %") << "/p/x%*/bg.png" << single;
    // A GIF is read by its own demuxer, which has no such patterns; forcing image2 on it would
    // break the animation. The upper-case ending shows that letter case does not matter.
    QTest::newRow("gif keeps its reader") << "/p/Promo 50%diskon/party.GIF" << QStringList();
}

void TestFfmpegService::stillImageInputOptions() {
    QFETCH(QString, path);
    QFETCH(QStringList, options);
    QCOMPARE(stillImageInputArgs(path), options);
}

// The real FFmpeg reads each kind of still from folders whose names hold "%" patterns, with the
// options the render puts before it (and the loop it reads stills with). The reads are independent:
// they run side by side here, and each row checks its own.
void TestFfmpegService::stillImagesOpenInAnyFolder_data() {
    QTest::addColumn<QString>("path");
    // One FFmpeg run: the exit code stays -1 when the run does not finish in time, so it cannot
    // pass for a success.
    struct Read {
        QString path;
        int exitCode = -1;
        QString error;
    };
    // One file of each kind, made once through plain names.
    QHash<QString, QString> made;
    for (const char* file : {"s.png", "s.jpg", "s.bmp"}) {
        QImage img(32, 32, QImage::Format_RGB32);
        img.fill(Qt::blue);
        made[file] = dir_.filePath(QStringLiteral("still_") + file);
        QVERIFY(img.save(made[file]));
    }
    made["s.webp"] = dir_.filePath("still_s.webp");
    made["s.gif"] = dir_.filePath("still_s.gif");
    QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=32x32:r=5:d=0.4", "-frames:v", "1", made["s.webp"]}));
    QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=32x32:r=5:d=0.4", made["s.gif"]}));
    // A PNG named .jpg: without "%" FFmpeg's own reader choice stays, and it goes by the content.
    made["png-content.jpg"] = made["s.png"];
    std::vector<Read> reads;
    QStringList tags;
    for (const char* folder : {"plain", "Promo 50%diskon", "a%%b"}) {
        const QString dir = dir_.mkdir(QStringLiteral("stills/") + folder);
        QVERIFY(!dir.isEmpty());
        for (auto it = made.cbegin(); it != made.cend(); ++it) {
            // In a folder with "%" the options force image2, which picks the decoder by the file's
            // ending, so a PNG named .jpg would fail there. That mix is tried in the plain folder
            // only.
            if (it.key() == QLatin1String("png-content.jpg") && QLatin1String(folder) != QLatin1String("plain")) continue;
            const QString path = dir + '/' + it.key();
            // QFile::copy does not overwrite, so a file left from before has to go first.
            QFile::remove(path);
            QVERIFY(QFile::copy(it.value(), path));
            reads.push_back(Read{path});
            tags << QStringLiteral("%1 %2").arg(folder, it.key());
        }
    }
    // Returns when every read has ended. Each call writes to its own element and the vector does
    // not grow meanwhile, so no lock is needed.
    QtConcurrent::blockingMap(reads, [](Read& r) {
        const bool gif = r.path.endsWith(QLatin1String(".gif"));
        QProcess p;
        // Both loop options repeat the picture without end ("-ignore_loop 0" obeys the GIF's own
        // loop, "-loop 1" repeats a still), so "-t 0.4" is what ends the run. One thread each
        // keeps the parallel runs small, and "-nostdin" keeps them off the terminal.
        p.start(ffmpegPath(), QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-threads", "1"}
                                  << stillImageInputArgs(r.path) << (gif ? "-ignore_loop" : "-loop") << (gif ? "0" : "1")
                                  << "-t" << "0.4" << "-i" << r.path << "-f" << "null" << "-");
        if (p.waitForFinished(30000)) r.exitCode = p.exitCode();
        r.error = QString::fromUtf8(p.readAllStandardError());
    });
    stillReads_.clear();
    for (std::size_t i = 0; i < reads.size(); ++i) {
        // The exit code is part of the text, so a run that failed without a word is still not
        // empty, and empty keeps meaning success.
        stillReads_.insert(reads[i].path, reads[i].exitCode == 0 ? QString() : reads[i].error + " (exit code " +
                                                                                  QString::number(reads[i].exitCode) + ')');
        // The tags were appended in step with `reads`, so one index fits both. The row carries
        // only the path, the key under which the test finds the result.
        QTest::newRow(qPrintable(tags[qsizetype(i)])) << reads[i].path;
    }
}

void TestFfmpegService::stillImagesOpenInAnyFolder() {
    QFETCH(QString, path);
    // Checked first because value() gives an empty string for an unknown path, which would look
    // like a successful read.
    QVERIFY(stillReads_.contains(path));
    const QString error = stillReads_.value(path);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

// Thumbnails and strips land under their own names in folders whose names look like patterns.
void TestFfmpegService::picturesLandAtTheirNames_data() {
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("folder");
    int n = 0;
    for (const char* folder : {"Promo 50%diskon", "x%03d", "a%%b"}) {
        // Each folder gets a numbered parent of its own, so the test can list that parent and find
        // any folder that an expanded name created beside the right one.
        QTest::newRow(folder) << QStringLiteral("pictures/%1").arg(n++) << QString(folder);
    }
}

void TestFfmpegService::picturesLandAtTheirNames() {
    QFETCH(QString, parent);
    QFETCH(QString, folder);
    const QString dir = dir_.mkdir(parent + '/' + folder);
    QVERIFY(!dir.isEmpty());
    QString clip = dir_.filePath(QStringLiteral("pictures_src.mp4"));
    // The first row makes the clip and the later ones find it in the shared folder.
    if (!QFileInfo::exists(clip)) {
        ClipSpec wanted;
        wanted.durationMs = 800;
        clip = makeClip(dir_.path(), QStringLiteral("pictures_src"), wanted);
        QVERIFY(!clip.isEmpty());
    }
    const QString source = dir + QStringLiteral("/src.mp4");
    QVERIFY(QFile::copy(clip, source));
    const QString thumb = dir + QStringLiteral("/a1_thumb.jpg");
    auto g = service_.grabFrame(source, thumb, 100, 120);
    QVERIFY(waitForFuture(g));
    QVERIFY2(!futureError(g), qPrintable(describeError(futureError(g))));
    const QString strip = dir + QStringLiteral("/a1_strip.jpg");
    auto s = service_.renderFilmstrip(source, strip, 800);
    QVERIFY(waitForFuture(s));
    QVERIFY2(!futureError(s), qPrintable(describeError(futureError(s))));
    QCOMPARE(QImage(thumb).height(), 120);
    QCOMPARE(QImage(strip).height(), 72);
    // Nothing was written anywhere else (such as "Promo 501iskon").
    QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name), (QStringList{"a1_strip.jpg", "a1_thumb.jpg", "src.mp4"}));
    // The parent must hold just the one folder: a "%" name expanded by FFmpeg would point to a
    // sibling of it.
    QCOMPARE(QDir(dir_.filePath(parent)).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{folder});
}

void TestFfmpegService::waveformAndPcm() {
    ClipSpec wanted;
    wanted.content = ClipContent::Audio;
    wanted.container = "wav";
    wanted.durationMs = 1000;
    wanted.channels = 1;
    const QString clip = makeClip(dir_.path(), "tone", wanted);
    const QString wave = dir_.filePath("cache/a.wave");
    // The folder for the peaks file is made here, before the service writes into it.
    QDir().mkpath(dir_.filePath("cache"));
    auto w = service_.buildWaveform(clip, wave);
    QVERIFY(waitForFuture(w));
    QVERIFY2(!futureError(w), qPrintable(describeError(futureError(w))));
    const WaveformPeaks peaks = w.result();
    QCOMPARE(peaks.peaksPerSecond, 50);
    // 50 peaks a second for a clip of one second.
    QCOMPARE(peaks.peaks.size(), 50);
    // The generator's sine is at an eighth of full scale: sqrt(1/8) * 255 ≈ 90.
    QVERIFY(qAbs(int(uchar(peaks.peaks.at(25))) - 90) <= 3);
    // What was stored reads back equal to what the future returned, and the raw samples beside it
    // are gone once the peaks are made.
    QCOMPARE(readWaveformFile(wave), std::optional<WaveformPeaks>(peaks));
    QVERIFY(!QFile::exists(wave + ".pcm"));

    auto pcm = service_.extractPcmF32(clip);
    QVERIFY(waitForFuture(pcm));
    QVERIFY(!futureError(pcm));
    // One second at the default 11025 samples a second; 50 samples of slack are less than 5 ms.
    QVERIFY(qAbs(int(pcm.result().size()) - 11025) < 50);

    // A failing run still removes its side file.
    auto bad = service_.buildWaveform(dir_.writeFile("bad.wav", "nope"), dir_.filePath("cache/b.wave"));
    QVERIFY(waitForFuture(bad));
    QVERIFY(futureFailure<ProcessFailure>(bad).has_value());
    QVERIFY(!QFile::exists(dir_.filePath("cache/b.wave.pcm")));
    QVERIFY(!QFile::exists(dir_.filePath("cache/b.wave")));
}

// The samples are written under the folder given (a project's cache), not the system's temporary
// folder. The sound comes through a named pipe, so the decode is still waiting for it while the
// folders are looked at; once done, the cache is left as it was found.
void TestFfmpegService::pcmUnderTheWorkFolder() {
    ClipSpec wanted;
    wanted.content = ClipContent::Audio;
    wanted.container = "wav";
    wanted.durationMs = 1000;
    const QString clip = makeClip(dir_.path(), "pcm-tone", wanted);
    QVERIFY(!clip.isEmpty());
    QFile source(clip);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray sound = source.readAll();
    const QString pipe = dir_.filePath("sound.pipe");
    // Opening a named pipe for reading blocks until someone opens it for writing, which holds
    // FFmpeg still without any timing in the test.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    const QString systemTemp = dir_.filePath("system-temp");
    QVERIFY(QDir().mkpath(systemTemp));
    const QByteArray oldTemp = qgetenv("TMPDIR");
    // Points the system's temporary folder at an empty one, so a file that strayed there would be
    // seen.
    qputenv("TMPDIR", systemTemp.toLocal8Bit());
    // Runs on every way out, a failed check included. A null value means that the variable was not
    // set before, which is not the same as set to nothing.
    const auto restore = qScopeGuard([&] { oldTemp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", oldTemp); });
    const QString cache = dir_.filePath("project/cache");
    const auto entries = [](const QString& folder) { return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };

    // The cache folder does not exist yet. The checks right below run without waiting, so the call
    // itself has to make the folder and its working entry before it returns.
    auto pcm = service_.extractPcmF32(pipe, 8000, cache);
    QCOMPARE(entries(systemTemp), QStringList());
    const QStringList working = entries(cache);
    QVERIFY2(working.size() == 1 && working.front().startsWith(QLatin1String("cutloom_pcm")), qPrintable(working.join(", ")));
    {
        // The block closes the pipe at its end, and that is FFmpeg's end of file; with the writer
        // still open the decode would wait on and the future would never finish.
        QFile writer(pipe);
        QVERIFY(writer.open(QIODevice::WriteOnly));
        QCOMPARE(writer.write(sound), sound.size());
    }
    QVERIFY(waitForFuture(pcm));
    QVERIFY2(!futureError(pcm), qPrintable(describeError(futureError(pcm))));
    QVERIFY2(qAbs(int(pcm.result().size()) - 8000) < 50, qPrintable(QString::number(pcm.result().size())));
    // Retried for up to five seconds, because the working entry may be removed shortly after the
    // result is delivered.
    QTRY_VERIFY_WITH_TIMEOUT(entries(cache).isEmpty(), 5000);
}

void TestFfmpegService::pcmWorkFolderThatCannotBeMade_data() {
    QTest::addColumn<QString>("language");  // of the services, which word the failure
    QTest::addColumn<bool>("readOnly");     // the folder is there, mounted read-only; else a file is in its way
    QTest::newRow("ar, a file in the way") << "ar" << false;
    QTest::newRow("fr, a file in the way") << "fr" << false;
    QTest::newRow("ar, read-only") << "ar" << true;
    QTest::newRow("fr, read-only") << "fr" << true;
}

// A work folder that cannot be made or written in is a failure of that folder, told in the chosen
// language, not one of FFmpeg's.
void TestFfmpegService::pcmWorkFolderThatCannotBeMade() {
    QFETCH(QString, language);
    QFETCH(bool, readOnly);
    // The expected texts come straight from the language of the row, independent of what the
    // services use.
    const auto l10n = lookupAppLocalizations(language);
    const cutloom::test::RunLanguage runLanguage(language);
    TempDir dir;
    const QString work = dir.filePath("project/cache");
    // The content does not matter: the work folder fails before anything is decoded.
    const QString source = dir.writeFile("a.wav", "not read");
    if (readOnly) {
        QVERIFY(QDir().mkpath(work));
        if (!makeFolderReadOnly(work)) QSKIP("no mount namespace of our own (see tests/support/with_small_tmpfs.sh)");
    } else {
        // A plain file named "project" stands where a folder is needed, so "project/cache" cannot
        // be made below it.
        dir.writeFile("project", "a file");
    }
    auto pcm = service_.extractPcmF32(source, 11025, work);
    const bool finished = waitForFuture(pcm);
    // The mount is undone before any check that could leave the test, and so the result of the
    // wait is kept and checked afterwards. Otherwise a failure would leave a read-only folder that
    // TempDir could not remove.
    if (readOnly) QVERIFY(undoReadOnly(work));
    QVERIFY(finished);
    const auto failure = futureFailure<FileFailure>(pcm);
    QVERIFY2(failure, qPrintable(describeError(futureError(pcm))));
    QCOMPARE(failure->message(),
             l10n->fileWriteFailedFolder(displayPath(work), readOnly ? l10n->fileReasonReadOnly() : l10n->fileReasonNotFound()));
    // The message shows the folder in display form, while the detail starts with the plain native
    // path.
    QVERIFY2(failure->detail() && failure->detail()->startsWith(QDir::toNativeSeparators(work) + QStringLiteral(": ")),
             qPrintable(failure->detail().value_or(QString())));
}

void TestFfmpegService::waveformMatchesTheOneStepCommand_data() {
    // Each source: lavfi inputs, the filter that joins them into the channels wanted, the codec.
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("join");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("extension");
    const QString tone = QStringLiteral("sine=frequency=220:sample_rate=48000:duration=4");
    const QString noise = QStringLiteral("anoisesrc=a=0.3:r=48000:d=4:seed=7");
    // A tone on the left and noise on the right, as a camera's AAC track.
    QTest::newRow("stereo 48 kHz AAC") << QStringList{tone, noise} << QStringLiteral("[0][1]amerge=inputs=2")
                                       << QStringLiteral("aac") << QStringLiteral("m4a");
    // 44100 / 4000 is 11.025, not a whole number as the 12 of the 48 kHz sources is, so the
    // resampler takes a different way here.
    QTest::newRow("mono 44.1 kHz noise") << QStringList{QStringLiteral("anoisesrc=a=0.5:r=44100:d=3:seed=3")}
                                         << QStringLiteral("anull") << QStringLiteral("pcm_s16le")
                                         << QStringLiteral("wav");
    QTest::newRow("5.1 48 kHz") << fiveOneInputs(4) << kFiveOneJoin << QStringLiteral("pcm_s16le")
                                << QStringLiteral("wav");
}

// The peaks command mixes down and decimates in its own order; its peaks are those of the plain
// "-ac 1 -ar 4000" command on the same source, to within one step of the 0..255 scale.
void TestFfmpegService::waveformMatchesTheOneStepCommand() {
    QFETCH(QStringList, inputs);
    QFETCH(QString, join);
    QFETCH(QString, codec);
    QFETCH(QString, extension);
    // The row's name is part of the file name, so the rows do not share a source in the common
    // folder.
    const QString source = dir_.filePath(QStringLiteral("mix_%1.%2").arg(QTest::currentDataTag(), extension));
    QVERIFY(makeMixedSource(inputs, join, codec, source));

    const QString raw = dir_.filePath("reference.pcm");
    // The reference is made by FFmpeg in one step, with the same soxr resampler, so differences
    // come from the order of mixing and decimating.
    QVERIFY(runFfmpeg({"-i", source, "-vn", "-ac", "1", "-ar", "4000", "-resampler", "soxr", "-f", "s16le", raw}));
    QFile rawFile(raw);
    QVERIFY(rawFile.open(QIODevice::ReadOnly));
    // Both sides go through the same peak calculation, which leaves FFmpeg's samples as the one
    // thing compared.
    const WaveformPeaks reference = computeWaveformPeaks(rawFile.readAll());
    // The shortest source lasts 3 s, and at 50 peaks a second that is 150; a reference cut short
    // would make the comparison worthless.
    QVERIFY(reference.peaks.size() >= 150);

    auto built = service_.buildWaveform(source, dir_.filePath("mix.wave"));
    QVERIFY(waitForFuture(built));
    QVERIFY2(!futureError(built), qPrintable(describeError(futureError(built))));
    const WaveformPeaks peaks = built.result();
    QCOMPARE(peaks.peaksPerSecond, reference.peaksPerSecond);
    // Equal sizes are needed before the loop, which reads both lists at the same index.
    QCOMPARE(peaks.peaks.size(), reference.peaks.size());
    int differing = 0;
    int loudest = 0;
    for (qsizetype i = 0; i < peaks.peaks.size(); ++i) {
        const int ours = uchar(peaks.peaks.at(i));
        const int theirs = uchar(reference.peaks.at(i));
        QVERIFY2(qAbs(ours - theirs) <= 1, qPrintable(QStringLiteral("peak %1: %2 against %3").arg(i).arg(ours).arg(theirs)));
        // At most one peak in twenty may differ: 10 of 200 for the 4 s sources, 7 of 150 for the 3
        // s one.
        if (ours != theirs) ++differing;
        loudest = std::max(loudest, ours);
    }
    // Rounding moves a few peaks by one step; a different mix or filter moves most of them.
    QVERIFY2(differing * 20 <= peaks.peaks.size(), qPrintable(QStringLiteral("%1 peaks differ").arg(differing)));
    QVERIFY(loudest > 60);  // the sources are loud: equal silence would prove nothing
}

void TestFfmpegService::waveformPeaksAsStored_data() {
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("join");
    // Lower-case hex text as toHex() gives it, so a mismatch can be read in the test's output.
    QTest::addColumn<QByteArray>("stored");
    // Two seconds of 32-bit float sound each, and the peaks the service gave them with the command
    // "-af aresample=ochl=mono:rematrix_maxval=1,aresample=4000:resampler=soxr:osf=s16". Float
    // sources come out of FFmpeg the same on every run; from 16-bit ones soxr dithers its 16-bit
    // output with noise of its own, which moves a peak by a step now and then.
    //
    // A tone near the top of the 2 kHz band on the left, noise on the right: another resampler,
    // another cutoff or another precision of soxr changes peaks here.
    QTest::newRow("stereo 48 kHz")
        << QStringList{QStringLiteral("sine=frequency=1800:sample_rate=48000:duration=2"),
                       QStringLiteral("anoisesrc=a=0.3:r=48000:d=2:seed=7")}
        << QStringLiteral("[0][1]amerge=inputs=2")
        << QByteArray("5c4f55554f525c5950505c53555350515551505457514d50545551535150585357515351535057595c5754536050585655"
                      "554c51535c5155545357505957545955565e54515553575651595f5554584e5f595c58525559545252565359524f5655574f57");
    QTest::newRow("mono 44.1 kHz pink noise")
        << QStringList{QStringLiteral("anoisesrc=a=0.5:r=44100:d=2:seed=3:c=pink")} << QStringLiteral("anull")
        << QByteArray("6e677b807876605e6f727c865f756f7b7b707668787367777b756971645c6c5f7e647e7d727a7675756e8476715c808169"
                      "666f6c84676a7873706a7b737a9376776f61637b7a7b71797270655979645d61616b899a8d69667e90656765626e736d61696f");
    QTest::newRow("5.1 48 kHz")
        << fiveOneInputs(2) << kFiveOneJoin
        << QByteArray("5a5b4e4c5258484e4d494d524b4f4b514f575044494f454949594e514e5450504e51474a50504e524b4a4b504c4f50504d"
                      "4e4c4d55594f4a4a4e574b4d5544584c51504a4f4956534e5452514f4d4d4f4e51494c4e485049594e51494e4543484a515449");
}

// A change to the peaks command keeps its peaks: those of the stored table, byte for byte.
void TestFfmpegService::waveformPeaksAsStored() {
    QFETCH(QStringList, inputs);
    QFETCH(QString, join);
    QFETCH(QByteArray, stored);
    const QString source = dir_.filePath(QStringLiteral("stored_%1.wav").arg(QTest::currentDataTag()));
    // The source is stored as 32-bit float, which the stored table needs: a 16-bit file would
    // bring in soxr's dither and with it peaks that change by a step.
    QVERIFY(makeMixedSource(inputs, join, QStringLiteral("pcm_f32le"), source));
    auto built = service_.buildWaveform(source, dir_.filePath("stored.wave"));
    QVERIFY(waitForFuture(built));
    QVERIFY2(!futureError(built), qPrintable(describeError(futureError(built))));
    QCOMPARE(built.result().peaks.toHex(), stored);
}

void TestFfmpegService::progressRunAndCancel() {
    ClipSpec wanted;
    wanted.durationMs = 2000;
    const QString clip = makeClip(dir_.path(), "encode_src", wanted);
    QList<double> progress;
    auto f = service_.runWithProgress({"-i", clip, "-c:v", "libx264", "-preset", "ultrafast", dir_.filePath("out.mp4")},
                                      makeCancelToken(), 2000, [&](double p) { progress << p; });
    QVERIFY(waitForFuture(f));
    QVERIFY(!futureError(f));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), 1.0);
    // Progress may repeat a value but never goes back.
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));

    auto token = makeCancelToken();
    // The source has no end and "-re" reads it at its own speed, so only the cancel can stop this
    // run. It is given from inside the first progress report, when FFmpeg is certain to be
    // running; a cancel that did nothing would show as a wait of 10 seconds that fails.
    auto endless = service_.runWithProgress({"-re", "-f", "lavfi", "-i", "testsrc2=s=64x64:r=10", "-f", "null", "-"},
                                            token, 0, [&](double) { token->cancel(); });
    QVERIFY(waitForFuture(endless, 10000));
    QVERIFY(futureFailure<CancelledFailure>(endless).has_value());
}

void TestFfmpegService::missingTools() {
    ToolLocator::Config c;
    // No file exists for this locator, so the tools are missing whatever the machine has
    // installed.
    c.exists = [](const QString&) { return false; };
    FfmpegService none(std::make_shared<ToolLocator>(c));
    auto p = none.probe("/x.mp4");
    QVERIFY(waitForFuture(p));
    auto failure = futureFailure<BinaryNotFoundFailure>(p);
    QVERIFY(failure.has_value());
    QVERIFY(failure->message().contains("ffprobe"));
    // An encoder test answers false when FFmpeg is missing, since such an encoder is simply not
    // usable; the capability probe below fails with the missing program instead.
    auto t = none.testEncoder(VideoEncoder::x264);
    QVERIFY(waitForFuture(t));
    QCOMPARE(t.result(), false);
    auto caps = none.probeCapabilities();
    QVERIFY(waitForFuture(caps));
    QVERIFY(futureFailure<BinaryNotFoundFailure>(caps).has_value());
}

CUTLOOM_TEST_MAIN(TestFfmpegService)
#include "tst_ffmpeg_service.moc"
