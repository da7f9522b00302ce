/*
 * Builds a test clip from a script whose word times and pauses are known in advance.
 * makeSpokenClip() has espeak-ng speak each part into a WAV, trims it to its heard stretch and
 * joins the stretches with silences of the wanted length. All times are derived from sample
 * positions in that one growing track. The track is then written as a WAV and joined by FFmpeg
 * with a plain colour picture into an MP4. SpokenClip's methods read the stored words and parts
 * back.
 */
#include "tests/support/spoken_clip.h"

#include "tests/support/clip_generator.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>

namespace cutloom::test {

namespace {

constexpr int kRate = 22050;  // espeak-ng's own rate
// A sample counts as heard above about −36 dBFS, just under silencedetect's −35 dB floor.
constexpr int kAudible = 520;
// Silence put before the first part, 4410 samples at kRate. It shifts every word time but is not
// listed as a pause.
constexpr qint64 kLeadInMs = 200;
// A shorter gap is still in the sound but is not listed in the clip's pauses.
constexpr qint64 kShortestPauseMs = 500;

void fail(QString* error, const QString& text) {
    if (error) *error = text;
}

// The 16-bit mono samples of a WAV espeak-ng wrote; none when it is not one.
std::optional<std::vector<qint16>> readWav(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") return std::nullopt;
    qsizetype at = 12;
    // Set by the "fmt " chunk, which must come before "data"; samples of a format not yet known
    // are refused.
    bool mono16 = false;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        // A size that runs past the end (a header written before the length was known) means "the rest".
        const qsizetype length = std::min<qsizetype>(size, bytes.size() - body);
        if (id == "fmt " && length >= 16) {
            const quint16 format = qFromLittleEndian<quint16>(bytes.constData() + body);
            const quint16 channels = qFromLittleEndian<quint16>(bytes.constData() + body + 2);
            const quint32 rate = qFromLittleEndian<quint32>(bytes.constData() + body + 4);
            const quint16 bits = qFromLittleEndian<quint16>(bytes.constData() + body + 14);
            // Format 1 is plain PCM. The rate must match too, because the time conversions below
            // and the written header assume kRate.
            mono16 = format == 1 && channels == 1 && bits == 16 && rate == quint32(kRate);
        } else if (id == "data") {
            if (!mono16) return std::nullopt;
            // Two bytes to a sample; an odd last byte is dropped.
            std::vector<qint16> samples(std::size_t(length / 2));
            for (std::size_t i = 0; i < samples.size(); ++i) {
                samples[i] = qFromLittleEndian<qint16>(bytes.constData() + body + 2 * qsizetype(i));
            }
            return samples;
        }
        // RIFF chunks are padded to an even length and the size field leaves the padding out: a
        // body of 5 bytes moves on by 6.
        at = body + length + (length & 1);
    }
    return std::nullopt;
}

// Writes the plain 44-byte header followed by the samples, all little-endian, in the same format
// that readWav() accepts.
bool writeWav(const QString& path, const std::vector<qint16>& samples) {
    QByteArray out;
    const auto u32 = [&out](quint32 v) {
        char b[4];
        qToLittleEndian<quint32>(v, b);
        out.append(b, 4);
    };
    const auto u16 = [&out](quint16 v) {
        char b[2];
        qToLittleEndian<quint16>(v, b);
        out.append(b, 2);
    };
    const quint32 dataBytes = quint32(samples.size() * 2);
    out.append("RIFF");
    // The RIFF size counts what follows its own field: 4 bytes for "WAVE", 24 for the fmt chunk, 8
    // for the data chunk's head, then the samples.
    u32(36 + dataBytes);
    out.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(kRate);
    // Bytes per second, then bytes per sample frame and bits per sample; with one 16-bit channel a
    // frame is 2 bytes.
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.append("data");
    u32(dataBytes);
    for (qint16 s : samples) u16(quint16(s));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(out) == out.size();
}

// Both conversions round down: 33075 samples are 1500 ms, but 1 ms becomes 22 samples, which
// convert back to 0 ms. Times are therefore best taken from the sample count, not summed from
// rounded values.
qint64 msOfSamples(std::size_t samples) { return qint64(samples) * 1000 / kRate; }
std::size_t samplesOfMs(qint64 ms) { return std::size_t(ms * kRate / 1000); }

// Runs a program to its end, with a limit of 60 s. The reason for a failure is picked in order: a
// timeout leaves the process running, and a failed start must be told apart before the exit code
// is looked at, since no program ran to give one. Both output channels are merged, so the message
// holds whatever the program printed.
bool run(const QString& program, const QStringList& args, QString* error) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        // How it ended, for an FFmpeg told to print errors only that was stopped from outside.
        const QString how = p.state() != QProcess::NotRunning       ? QStringLiteral("still running after 60 s")
                            : p.error() == QProcess::FailedToStart  ? QStringLiteral("did not start: ") + p.errorString()
                            : p.exitStatus() == QProcess::CrashExit ? QStringLiteral("ended by signal %1").arg(p.exitCode())
                                                                     : QStringLiteral("exit code %1").arg(p.exitCode());
        fail(error, program + QStringLiteral(" failed (") + how + QStringLiteral("): ") + QString::fromUtf8(p.readAll()).trimmed());
        return false;
    }
    return true;
}

}  // namespace

// One segment for each part that has words, spanning its first word's start to its last word's
// end. Parts without words are skipped, as front() and back() need at least one.
Transcript SpokenClip::transcript() const {
    Transcript t;
    t.source = TranscriptSource::whisper;
    t.language = QStringLiteral("en");
    for (const std::vector<Word>& words : parts) {
        if (words.empty()) continue;
        t.segments.push_back(TranscriptSegment{words.front().startMs, words.back().endMs, words});
    }
    return t;
}

// Gives the first word whose text matches exactly, case included; a word spoken twice yields its
// earlier place.
std::optional<Word> SpokenClip::word(const QString& text) const {
    const auto it = std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.text == text; });
    return it == words.end() ? std::nullopt : std::optional<Word>(*it);
}

QString espeakPath() { return QStandardPaths::findExecutable(QStringLiteral("espeak-ng")); }

std::optional<SpokenClip> makeSpokenClip(const QString& folder, const QString& baseName, const QList<SpokenPart>& parts,
                                         QString* error, int width, int height) {
    const QString espeak = espeakPath();
    if (espeak.isEmpty()) {
        fail(error, QStringLiteral("espeak-ng is not installed"));
        return std::nullopt;
    }
    const QDir dir(folder);
    SpokenClip clip;
    std::vector<qint16> speech(samplesOfMs(kLeadInMs), 0);
    // Empty until one part has been placed, so the lead-in is not taken for a pause.
    std::optional<qint64> lastHeardEndMs;
    for (int i = 0; i < parts.size(); ++i) {
        const SpokenPart& part = parts.at(i);
        const QString partWav = dir.filePath(baseName + QStringLiteral("-part") + QString::number(i) + QStringLiteral(".wav"));
        // A steady voice and speed, so that the same script always sounds alike.
        if (!run(espeak, {QStringLiteral("-v"), QStringLiteral("en-us"), QStringLiteral("-s"), QStringLiteral("160"),
                          QStringLiteral("-w"), partWav, part.text},
                 error)) {
            return std::nullopt;
        }
        const std::optional<std::vector<qint16>> samples = readWav(partWav);
        // Removed before the samples are checked, so an unreadable part leaves no file behind
        // either.
        QFile::remove(partWav);
        if (!samples) {
            fail(error, QStringLiteral("espeak-ng wrote no 16-bit mono WAV for \"%1\"").arg(part.text));
            return std::nullopt;
        }
        const auto audible = [](qint16 s) { return std::abs(int(s)) > kAudible; };
        const auto first = std::find_if(samples->begin(), samples->end(), audible);
        const auto last = std::find_if(samples->rbegin(), samples->rend(), audible);
        // With nothing audible both searches reach their ends and there is no stretch to cut, so
        // this must come before the offsets are worked out.
        if (first == samples->end()) {
            fail(error, QStringLiteral("espeak-ng spoke nothing audible for \"%1\"").arg(part.text));
            return std::nullopt;
        }
        // Only the heard stretch of the part: espeak-ng's own quiet lead and tail are left out, so
        // the silences between parts are exactly the ones asked for.
        const std::size_t from = std::size_t(first - samples->begin());
        // One past the last heard sample: with 1000 samples and the last heard one at index 899,
        // the reverse search stops after 100 steps and this gives 900.
        const std::size_t to = samples->size() - std::size_t(last - samples->rbegin());
        const qint64 startMs = msOfSamples(speech.size());
        speech.insert(speech.end(), samples->begin() + qsizetype(from), samples->begin() + qsizetype(to));
        const qint64 endMs = msOfSamples(speech.size());
        // A pause is noted when the next part starts, so silence after the last part is not
        // listed. A part ending at 1200 ms followed by one at 1800 ms gives the pause 1200 to
        // 1800; a start at 1500 ms gives none.
        if (lastHeardEndMs && startMs - *lastHeardEndMs >= kShortestPauseMs) {
            clip.pauses.push_back(Silence{*lastHeardEndMs, startMs});
        }
        lastHeardEndMs = endMs;
        // Word times come from the text and the heard span alone; the audio itself is not examined
        // for word boundaries.
        std::vector<Word> words = spreadWordsOverSpan(part.text, startMs, endMs);
        clip.words.insert(clip.words.end(), words.begin(), words.end());
        // The words are moved from here, so they have to be copied into clip.words first.
        clip.parts.push_back(std::move(words));
        // A negative silence counts as none; cast to an unsigned sample count it would become
        // enormous.
        speech.insert(speech.end(), samplesOfMs(std::max<qint64>(part.silenceAfterMs, 0)), 0);
    }
    // Covers the lead-in and the silence after the last part as well.
    clip.durationMs = msOfSamples(speech.size());
    clip.wavPath = dir.filePath(baseName + QStringLiteral(".wav"));
    if (!writeWav(clip.wavPath, speech)) {
        fail(error, QStringLiteral("cannot write ") + clip.wavPath);
        return std::nullopt;
    }
    clip.path = dir.filePath(baseName + QStringLiteral(".mp4"));
    // Three decimals keep the whole millisecond: 4350 ms becomes "4.350".
    const QString seconds = QString::number(double(clip.durationMs) / 1000.0, 'f', 3);
    // The colour source and -t get the same length, so picture and sound are cut at the same
    // point. libx264 with yuv420p needs an even width and height.
    if (!run(ffmpegPath(),
             {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
              QStringLiteral("color=c=0x305878:s=%1x%2:r=25:d=%3").arg(width).arg(height).arg(seconds), QStringLiteral("-i"),
              clip.wavPath, QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
              QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-ar"),
              QStringLiteral("48000"), QStringLiteral("-t"), seconds, clip.path},
             error)) {
        return std::nullopt;
    }
    return clip;
}

}  // namespace cutloom::test
