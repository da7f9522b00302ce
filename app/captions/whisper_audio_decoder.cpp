/*
 * Decodes the first audio stream of a media file into 16 kHz mono 16-bit samples, using FFmpeg
 * libraries that are loaded at run time. Packets are read one at a time, their frames pass through
 * a resampler, and the result goes both to a WAV file and, when a descriptor is given, to a
 * socket. The table of library functions is filled once per process and shared by all calls. The
 * WAV begins with placeholder lengths that are replaced only after decoding has ended and its
 * checks have passed, so a file still carrying them is unfinished.
 */
#include "app/captions/whisper_audio_decoder.h"

#include <QFile>
#include <QLibrary>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/version.h>
#include <libavformat/avformat.h>
#include <libavformat/version.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/version.h>
#include <libswresample/swresample.h>
#include <libswresample/version.h>
}

namespace cutloom {

namespace {

// The functions the decoding calls, each of the exact type of its declaration, from the files of
// the major versions the headers are of.
struct AvApi {
    QString error;  // empty when every function resolved
    // decltype does not evaluate its operand, so naming the function here takes only its type and
    // creates no link-time dependency on the library.
    decltype(&::avformat_open_input) avformat_open_input = nullptr;
    decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
    decltype(&::avformat_close_input) avformat_close_input = nullptr;
    decltype(&::av_read_frame) av_read_frame = nullptr;
    decltype(&::avcodec_find_decoder) avcodec_find_decoder = nullptr;
    decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
    decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
    decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
    decltype(&::avcodec_open2) avcodec_open2 = nullptr;
    decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
    decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
    decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
    decltype(&::av_packet_free) av_packet_free = nullptr;
    decltype(&::av_packet_unref) av_packet_unref = nullptr;
    decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
    decltype(&::av_frame_free) av_frame_free = nullptr;
    decltype(&::av_frame_unref) av_frame_unref = nullptr;
    decltype(&::av_strerror) av_strerror = nullptr;
    decltype(&::av_channel_layout_default) av_channel_layout_default = nullptr;
    decltype(&::av_channel_layout_copy) av_channel_layout_copy = nullptr;
    decltype(&::av_channel_layout_compare) av_channel_layout_compare = nullptr;
    decltype(&::av_channel_layout_uninit) av_channel_layout_uninit = nullptr;
    decltype(&::swr_alloc_set_opts2) swr_alloc_set_opts2 = nullptr;
    decltype(&::swr_init) swr_init = nullptr;
    decltype(&::swr_convert) swr_convert = nullptr;
    decltype(&::swr_get_out_samples) swr_get_out_samples = nullptr;
    decltype(&::swr_free) swr_free = nullptr;
};

// Stops at the first library that fails to load. The QLibrary objects die on return, but their
// destructor does not unload, so the resolved pointers stay valid.
AvApi openAvApi() {
    AvApi av;
    struct File {
        QString name;
        QLibrary library;
    };
    // libavutil is loaded first because the other three are built on it.
    File util, codec, format, resample;
    util.name = QStringLiteral("libavutil.so.%1").arg(LIBAVUTIL_VERSION_MAJOR);
    codec.name = QStringLiteral("libavcodec.so.%1").arg(LIBAVCODEC_VERSION_MAJOR);
    format.name = QStringLiteral("libavformat.so.%1").arg(LIBAVFORMAT_VERSION_MAJOR);
    resample.name = QStringLiteral("libswresample.so.%1").arg(LIBSWRESAMPLE_VERSION_MAJOR);
    for (File* file : {&util, &codec, &format, &resample}) {
        file->library.setFileName(file->name);
        if (!file->library.load()) {
            av.error = QStringLiteral("%1 cannot be loaded: %2").arg(file->name, file->library.errorString());
            return av;
        }
    }
    // The type of each function is deduced from the member passed in, so the cast cannot drift
    // from the declaration. Only the first missing name is kept as the error; the later lookups
    // still run.
    const auto resolve = [&av](File& file, auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(file.library.resolve(name));
        if (function == nullptr && av.error.isEmpty()) {
            av.error = QStringLiteral("%1 has no function %2").arg(file.name, QString::fromLatin1(name));
        }
    };
// Uses one name for both the member and the symbol: (codec, avcodec_open2) becomes resolve(codec,
// av.avcodec_open2, "avcodec_open2"). A member added to AvApi needs its own line below, otherwise
// it stays null while error stays empty.
#define CUTLOOM_RESOLVE(file, name) resolve(file, av.name, #name)
    CUTLOOM_RESOLVE(format, avformat_open_input);
    CUTLOOM_RESOLVE(format, avformat_find_stream_info);
    CUTLOOM_RESOLVE(format, avformat_close_input);
    CUTLOOM_RESOLVE(format, av_read_frame);
    CUTLOOM_RESOLVE(codec, avcodec_find_decoder);
    CUTLOOM_RESOLVE(codec, avcodec_alloc_context3);
    CUTLOOM_RESOLVE(codec, avcodec_free_context);
    CUTLOOM_RESOLVE(codec, avcodec_parameters_to_context);
    CUTLOOM_RESOLVE(codec, avcodec_open2);
    CUTLOOM_RESOLVE(codec, avcodec_send_packet);
    CUTLOOM_RESOLVE(codec, avcodec_receive_frame);
    CUTLOOM_RESOLVE(codec, av_packet_alloc);
    CUTLOOM_RESOLVE(codec, av_packet_free);
    CUTLOOM_RESOLVE(codec, av_packet_unref);
    CUTLOOM_RESOLVE(util, av_frame_alloc);
    CUTLOOM_RESOLVE(util, av_frame_free);
    CUTLOOM_RESOLVE(util, av_frame_unref);
    CUTLOOM_RESOLVE(util, av_strerror);
    CUTLOOM_RESOLVE(util, av_channel_layout_default);
    CUTLOOM_RESOLVE(util, av_channel_layout_copy);
    CUTLOOM_RESOLVE(util, av_channel_layout_compare);
    CUTLOOM_RESOLVE(util, av_channel_layout_uninit);
    CUTLOOM_RESOLVE(resample, swr_alloc_set_opts2);
    CUTLOOM_RESOLVE(resample, swr_init);
    CUTLOOM_RESOLVE(resample, swr_convert);
    CUTLOOM_RESOLVE(resample, swr_get_out_samples);
    CUTLOOM_RESOLVE(resample, swr_free);
#undef CUTLOOM_RESOLVE
    return av;
}

// Initialization of a local static is thread-safe: the first caller does the loading and callers
// arriving meanwhile wait for it.
const AvApi& avApi() {
    static const AvApi api = openAvApi();
    return api;
}

// Call only after AvApi::error was found empty, since av_strerror is itself one of the resolved
// pointers.
QString avError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    avApi().av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

constexpr int kSampleRate = 16000;
constexpr qsizetype kWavHeaderSize = 44;
// Converted frames are small, so they are gathered up to this size to keep the number of send
// calls low.
constexpr qsizetype kStreamChunk = 64 * 1024;

// Writes the lowest byte first whatever the host's byte order: 16000 is 0x3E80 and is stored as 80
// 3E 00 00. The four bytes from `at` must already exist.
void putU32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// The 44-byte header of a 16 kHz mono 16-bit PCM WAV holding `dataBytes` of samples; none (the
// lengths left at 0xFFFFFFFF, as FFmpeg writes them into a pipe) for a stream.
QByteArray wavHeader(std::optional<quint32> dataBytes) {
    // The length is passed explicitly because the literal contains zero bytes, at which the
    // constructor would otherwise stop. Fixed here are the format block's length 16, PCM as 1, one
    // channel, 2 bytes per sample frame and 16 bits per sample.
    QByteArray header("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\0\0\0\0\0\0\0\0\x02\0\x10\0data\0\0\0\0",
                      kWavHeaderSize);
    // The RIFF length counts what follows its own first 8 bytes, so 44 - 8 = 36 is added. One
    // second of sound is 32000 data bytes, which gives 32036 here and 32000 at offset 40.
    putU32(header, 4, dataBytes ? *dataBytes + 36 : 0xffffffffu);
    putU32(header, 24, kSampleRate);
    putU32(header, 28, kSampleRate * 2);
    putU32(header, 40, dataBytes ? *dataBytes : 0xffffffffu);
    return header;
}

// Writes into the stream until its reader goes away; then (or at the end) closes it.
class StreamOut {
public:
    // Takes ownership of the descriptor; a negative one means that no stream is wanted. It has to
    // be a blocking socket: send() fails on anything else than a socket, and a full buffer on a
    // non-blocking one would be taken for a lost reader.
    explicit StreamOut(int descriptor) : descriptor_(descriptor) {}
    ~StreamOut() { close(); }
    // A copy would close the same descriptor a second time.
    StreamOut(const StreamOut&) = delete;
    StreamOut& operator=(const StreamOut&) = delete;

    void write(const char* data, qsizetype size) {
        // Without a reader the samples are dropped silently, so losing it does not stop the WAV
        // from being written.
        if (descriptor_ < 0) return;
        pending_.append(data, size);
        if (pending_.size() >= kStreamChunk) flush();
    }
    void flush() {
        qsizetype at = 0;
        while (descriptor_ >= 0 && at < pending_.size()) {
            // A socket's send: a reader that is gone gives EPIPE, not a signal that ends the program.
            const ssize_t sent =
                ::send(descriptor_, pending_.constData() + at, size_t(pending_.size() - at), MSG_NOSIGNAL);
            // A signal interrupted the call before anything was sent; the same bytes are tried
            // again.
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) {
                close();
                break;
            }
            // send() may take only part of the data, so the loop goes on from where it stopped.
            at += sent;
        }
        pending_.clear();
    }
    // Does not flush: whatever is still pending is lost unless flush() ran before. The descriptor
    // becomes -1, so a second call, such as the destructor's, cannot close a number that has been
    // reused since.
    void close() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }

private:
    int descriptor_;
    QByteArray pending_;
};

// Owns what the decoding opened.
struct Decoding {
    const AvApi& av = avApi();
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* resampler = nullptr;
    // The input format the present resampler was built for; each frame is compared with these
    // three fields to see whether it still fits.
    AVChannelLayout inLayout{};
    int inFormat = -1;
    int inRate = 0;
    ~Decoding() {
        if (resampler) av.swr_free(&resampler);
        av.av_channel_layout_uninit(&inLayout);
        if (frame) av.av_frame_free(&frame);
        if (packet) av.av_packet_free(&packet);
        if (codec) av.avcodec_free_context(&codec);
        if (format) av.avformat_close_input(&format);
    }
};

}  // namespace

// The first call starts the loading on a thread of the global pool, and later calls get the same
// future. An empty result means that the libraries are usable.
QFuture<QString> whisperAudioLibrariesError() {
    static const QFuture<QString> loaded = QtConcurrent::run([] { return avApi().error; });
    return loaded;
}

// Runs to the end on the calling thread, where onDecoded is called too. A failure before the WAV
// is opened leaves an earlier file at wavPath untouched; a later one leaves the partial file in
// place.
WhisperAudioOutcome decodeWhisperAudio(const QString& sourcePath, const QString& wavPath, int streamDescriptor,
                                       const std::atomic<bool>& stop,
                                       const std::function<void(qint64)>& onDecoded) {
    using Kind = WhisperAudioOutcome::Kind;
    // Comes first so that the early returns below close the descriptor too and the reader is not
    // left waiting.
    StreamOut stream(streamDescriptor);
    Decoding d;
    const AvApi& av = d.av;
    if (!av.error.isEmpty()) return {Kind::librariesMissing, av.error};
    const auto unreadable = [](const QString& what, int code) {
        return WhisperAudioOutcome{Kind::unreadable, what + QStringLiteral(": ") + avError(code)};
    };

    int rc = av.avformat_open_input(&d.format, QFile::encodeName(sourcePath).constData(), nullptr, nullptr);
    if (rc < 0) return unreadable(QStringLiteral("opening the file"), rc);
    // Some containers do not describe their streams fully in a header; this reads ahead to fill in
    // the codec parameters used below.
    rc = av.avformat_find_stream_info(d.format, nullptr);
    if (rc < 0) return unreadable(QStringLiteral("reading its streams"), rc);
    // The first audio stream, as "-map 0:a:0" picks it; the others are not even read.
    int index = -1;
    for (unsigned i = 0; i < d.format->nb_streams; ++i) {
        AVStream* s = d.format->streams[i];
        if (index < 0 && s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            index = int(i);
        } else {
            s->discard = AVDISCARD_ALL;
        }
    }
    if (index < 0) return {Kind::noAudio, QStringLiteral("no audio stream")};
    AVStream* audio = d.format->streams[index];
    const AVCodec* decoder = av.avcodec_find_decoder(audio->codecpar->codec_id);
    if (!decoder) return {Kind::unreadable, QStringLiteral("no decoder for the audio stream")};
    d.codec = av.avcodec_alloc_context3(decoder);
    d.packet = av.av_packet_alloc();
    d.frame = av.av_frame_alloc();
    if (!d.codec || !d.packet || !d.frame) return unreadable(QStringLiteral("allocating"), AVERROR(ENOMEM));
    rc = av.avcodec_parameters_to_context(d.codec, audio->codecpar);
    if (rc < 0) return unreadable(QStringLiteral("setting up the decoder"), rc);
    // Tells the decoder the unit of the packets' timestamps, which it cannot know from the codec
    // parameters.
    d.codec->pkt_timebase = audio->time_base;
    rc = av.avcodec_open2(d.codec, decoder, nullptr);
    if (rc < 0) return unreadable(QStringLiteral("opening the decoder"), rc);

    // The permissions given to open() apply only to a file it creates. Removing the old one first
    // makes sure that the new file is readable and writable by its owner alone.
    QFile::remove(wavPath);
    QFile file(wavPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(wavHeader(std::nullopt)) != kWavHeaderSize) {
        return {Kind::notWritten, file.errorString(), errno};
    }
    stream.write(wavHeader(std::nullopt).constData(), kWavHeaderSize);

    // Some streams do not start at zero; this offset is subtracted so that progress counts from
    // the start of the audio.
    const qint64 startTs = audio->start_time == AV_NOPTS_VALUE ? 0 : audio->start_time;
    const AVRational tb = audio->time_base;
    quint64 dataBytes = 0;
    std::vector<int16_t> out;
    QString writeError;
    int writeErrno = 0;
    // Passes the first `samples` entries of `out` to both outputs, 2 bytes each: 160 samples are
    // 320 bytes. After the first failed write it does nothing more; the error is kept and the
    // packet loop turns it into the outcome.
    const auto put = [&](int samples) {
        if (samples <= 0 || !writeError.isEmpty()) return;
        const auto* bytes = reinterpret_cast<const char*>(out.data());
        const qsizetype size = qsizetype(samples) * 2;
        if (file.write(bytes, size) != size) {
            writeErrno = errno;
            writeError = file.errorString();
        }
        stream.write(bytes, size);
        dataBytes += quint64(size);
    };
    // Everything the converter still holds (the end of the stream, or a change of input format).
    const auto drain = [&]() {
        while (d.resampler) {
            // The estimate may be zero or a negative error code; at least 256 samples of room let
            // the loop run until the converter itself reports that nothing is left.
            const int room = std::max(256, av.swr_get_out_samples(d.resampler, 0));
            out.resize(size_t(room));
            auto* target = reinterpret_cast<uint8_t*>(out.data());
            // A null input tells the converter that no more is coming, so it hands out the samples
            // its filter held back.
            const int made = av.swr_convert(d.resampler, &target, room, nullptr, 0);
            if (made <= 0) break;
            put(made);
        }
    };
    // The converter follows the decoder's output; an unknown layout counts as the usual one of its
    // channel count, as FFmpeg guesses it.
    const auto convert = [&](AVFrame* f) -> int {
        AVChannelLayout layout{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            av.av_channel_layout_default(&layout, f->ch_layout.nb_channels);
        } else if (const int copied = av.av_channel_layout_copy(&layout, &f->ch_layout); copied < 0) {
            return copied;
        }
        if (!d.resampler || f->format != d.inFormat || f->sample_rate != d.inRate ||
            av.av_channel_layout_compare(&layout, &d.inLayout) != 0) {
            // A new format starts a new converter: FFmpeg's program rebuilds its filter graph.
            if (d.resampler) av.swr_free(&d.resampler);
            av.av_channel_layout_uninit(&d.inLayout);
            // Hands the layout over to d.inLayout. Clearing the local one keeps the uninit below
            // from freeing a channel map that d.inLayout now owns.
            d.inLayout = layout;
            layout = {};
            d.inFormat = f->format;
            d.inRate = f->sample_rate;
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            const int made = av.swr_alloc_set_opts2(&d.resampler, &mono, AV_SAMPLE_FMT_S16, kSampleRate, &d.inLayout,
                                                    AVSampleFormat(d.inFormat), d.inRate, 0, nullptr);
            if (made < 0) return made;
            if (const int ready = av.swr_init(d.resampler); ready < 0) return ready;
        }
        av.av_channel_layout_uninit(&layout);
        // An upper bound that includes samples buffered from earlier frames; the count really made
        // is what swr_convert returns.
        const int room = av.swr_get_out_samples(d.resampler, f->nb_samples);
        if (room < 0) return room;
        out.resize(size_t(std::max(room, 1)));
        auto* target = reinterpret_cast<uint8_t*>(out.data());
        // extended_data rather than data, because planar audio with more than 8 channels has more
        // plane pointers than data can hold.
        const int made = av.swr_convert(d.resampler, &target, room, const_cast<const uint8_t**>(f->extended_data),
                                        f->nb_samples);
        if (made < 0) return made;
        put(made);
        return 0;
    };

    int decodeErrors = 0;
    int decoded = 0;
    qint64 reportedMs = -1;
    const auto receive = [&]() -> int {
        while (true) {
            const int got = av.avcodec_receive_frame(d.codec, d.frame);
            // EAGAIN means that the decoder wants another packet, EOF that it has been drained;
            // both are the normal way out.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return 0;
            if (got < 0) {
                ++decodeErrors;  // as FFmpeg's program, a frame that does not decode is passed over
                return 0;
            }
            ++decoded;
            const int converted = convert(d.frame);
            // Read before the unref, which resets the frame's fields. The unref in turn comes
            // before the error check so that the frame is released either way.
            const int64_t pts = d.frame->best_effort_timestamp;
            av.av_frame_unref(d.frame);
            if (converted < 0) return converted;
            if (pts != AV_NOPTS_VALUE && onDecoded && tb.den > 0) {
                // With a time base of 1/48000, a start of 48000 and a timestamp of 96000, this
                // gives 48000 * 1000 / 48000 = 1000 ms.
                const qint64 ms = (pts - startTs) * 1000 * tb.num / tb.den;
                // Reports only ever rise: repeated or backward timestamps, and those before the
                // start, are skipped. Starting at -1 lets 0 ms through.
                if (ms > reportedMs) {
                    reportedMs = ms;
                    onDecoded(ms);
                }
            }
        }
    };

    while (true) {
        // Looked at once per packet, so a cancel takes effect after the packet in hand, including
        // any wait for the socket's reader.
        if (stop.load()) return {Kind::cancelled, QString()};
        rc = av.av_read_frame(d.format, d.packet);
        if (rc == AVERROR_EOF) break;
        if (rc < 0) return unreadable(QStringLiteral("reading"), rc);
        // Discarding is a request to the demuxer; this check keeps packets of other streams away
        // from the decoder in any case.
        if (d.packet->stream_index == index) {
            // A rejected packet only counts as an error, and decoding goes on with the next one.
            if (av.avcodec_send_packet(d.codec, d.packet) < 0) ++decodeErrors;
            if (const int failed = receive(); failed < 0) {
                av.av_packet_unref(d.packet);
                return unreadable(QStringLiteral("converting"), failed);
            }
        }
        av.av_packet_unref(d.packet);
        if (!writeError.isEmpty()) return {Kind::notWritten, writeError, writeErrno};
    }
    // A null packet marks the end of the input and makes the decoder release the frames it held
    // back. They must pass through the converter before drain() ends it.
    av.avcodec_send_packet(d.codec, nullptr);
    if (const int failed = receive(); failed < 0) return unreadable(QStringLiteral("converting"), failed);
    drain();
    // Sends the last part, which is shorter than a chunk. The reader sees the end here, before the
    // checks below, so the end of the stream does not tell it that decoding succeeded.
    stream.flush();
    stream.close();
    if (stop.load()) return {Kind::cancelled, QString()};
    // FFmpeg's program gives up on a stream of which more than two thirds did not decode.
    if (decodeErrors > 0 && decodeErrors * 3 > (decoded + decodeErrors) * 2) {
        return {Kind::unreadable,
                QStringLiteral("%1 of %2 frames did not decode").arg(decodeErrors).arg(decoded + decodeErrors)};
    }
    if (!writeError.isEmpty()) return {Kind::notWritten, writeError, writeErrno};
    // The RIFF length is 32 bits wide and includes the 36 header bytes, so at most 4294967259 data
    // bytes fit, about 37 hours at 32000 bytes a second. Checking first keeps the cast below from
    // cutting the number off.
    if (dataBytes > 0xffffffffull - 36) return {Kind::notWritten, QStringLiteral("more than a WAV file holds")};
    // Puts the real lengths over the placeholders. QFile buffers its writes, so the flush is
    // needed to learn of a failure, such as a full disk, before success is reported.
    if (!file.seek(0) || file.write(wavHeader(quint32(dataBytes))) != kWavHeaderSize || !file.flush()) {
        return {Kind::notWritten, file.errorString(), errno};
    }
    file.close();
    return {Kind::done, QString()};
}

}  // namespace cutloom
