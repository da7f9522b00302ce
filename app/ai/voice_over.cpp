/*
 * Produces a spoken audio library entry for a text, or returns the stored one when the same model,
 * voice, style and text were spoken before. generateVoiceOver builds the cache key, looks it up
 * and, on a miss, asks for speech, wraps raw PCM in a WAV header, saves the file, probes its
 * duration and adds the row. Each step starts from the previous step's result, so a failure on the
 * way ends the chain before a row is added. The continuations run on the application object's
 * thread.
 */
#include "app/ai/voice_over.h"

#include "app/core/app_failure.h"
#include "app/core/file_failure.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtEndian>
#include <cerrno>

#include <stdexcept>
#include <string>

namespace cutloom {

namespace {

void appendLe32(QByteArray& out, quint32 value) {
    char bytes[4];
    // WAV fields are little-endian, so the bytes are laid out in that order whatever the host
    // uses.
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLe16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

}  // namespace

std::optional<QByteArray> pcmWavHeader(qint64 dataBytes, int sampleRate) {
    // Both range checks come before the narrowing to quint32, where a negative or oversized count
    // would wrap into a plausible size.
    if (sampleRate < kMinPcmSampleRate || sampleRate > kMaxPcmSampleRate) return std::nullopt;
    if (dataBytes < 0 || dataBytes > kMaxWavDataBytes) return std::nullopt;
    const auto size = quint32(dataBytes);
    QByteArray out;
    out.reserve(kWavHeaderBytes);
    out.append("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36, plus the
    // samples. 48,000 bytes of samples give 48,036.
    appendLe32(out, size + 36);
    out.append("WAVE", 4);
    out.append("fmt ", 4);
    appendLe32(out, 16);
    appendLe16(out, 1);  // PCM
    appendLe16(out, 1);  // mono
    appendLe32(out, quint32(sampleRate));
    // Bytes per second of one channel at 16 bits: 24,000 Hz gives 48,000.
    appendLe32(out, quint32(sampleRate) * 16 / 8);
    // Bytes per sample frame, then bits per sample. Both must agree with the byte rate above.
    appendLe16(out, 2);
    appendLe16(out, 16);
    out.append("data", 4);
    appendLe32(out, size);
    return out;
}

QByteArray pcmToWav(const QByteArray& samples, int sampleRate) {
    std::optional<QByteArray> out = pcmWavHeader(samples.size(), sampleRate);
    if (!out) {
        throw std::invalid_argument("16-bit mono PCM of " + std::to_string(samples.size()) + " bytes at " +
                                    std::to_string(sampleRate) + " Hz does not fit a WAV header");
    }
    // The header function reserved room for the header alone; this makes room for the samples
    // before they are appended.
    out->reserve(kWavHeaderBytes + samples.size());
    out->append(samples);
    return *out;
}

// Reads the digits after "rate=": "audio/L16;rate=16000" gives 16000. A missing rate, one too
// large for int or one out of range falls back to 24000.
int parsePcmSampleRate(const QString& mimeType) {
    static const QRegularExpression rate(QStringLiteral("rate=(\\d+)"));
    const QRegularExpressionMatch match = rate.match(mimeType);
    if (!match.hasMatch()) return 24000;
    bool ok = false;
    const int value = match.captured(1).toInt(&ok);
    // Outside the range of sound cards and players a rate is a mistake in the answer, and a large
    // one would not fit the header's byte rate.
    return ok && value >= kMinPcmSampleRate && value <= kMaxPcmSampleRate ? value : 24000;
}

// The fields and their order make up the key, so changing either makes stored entries unfindable
// and their speech is generated again.
QString ttsCacheKey(const QString& model, const QString& voice, const QString& style, const QString& text) {
    const QString joined = model + QLatin1Char('|') + voice + QLatin1Char('|') + style + QLatin1Char('|') + text;
    return QString::fromLatin1(QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString voiceOverTitle(const QString& text) {
    // Counted in characters, so that a cut never splits a character written with two UTF-16 units.
    const QList<uint> points = text.toUcs4();
    if (points.size() <= 40) return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), 40) + QStringLiteral("…");
}

QFuture<AudioLibraryRow> generateVoiceOver(const AudioLibraryService& library, const Gemini& gemini,
                                           const QString& style, const QString& text, const QString& voice,
                                           CancelTokenPtr cancel) {
    const QString key = ttsCacheKey(gemini.models().speech, voice, style, text);
    const auto repository = library.repository();
    const auto ffmpeg = library.ffmpeg();
    const QString folder = library.folder();
    // The continuations outlive this call, so they share a copy of the client instead of holding
    // the caller's reference.
    auto client = std::make_shared<Gemini>(gemini);
    QObject* ui = QCoreApplication::instance();
    return repository->findByCacheKey(key)
        .then(ui,
              [=](const std::optional<AudioLibraryRow>& cached) -> QFuture<AudioLibraryRow> {
                  // A row alone is not enough: when its file is gone from disk, the speech is
                  // generated again.
                  if (cached && QFileInfo(cached->path).isFile()) {
                      return QtFuture::makeReadyFuture(*cached);
                  }
                  return client->generateSpeech(text, style, voice, cancel)
                      .then(ui,
                            [=](const GeneratedMedia& media) {
                                const bool isWav = media.mimeType.contains(QLatin1String("wav"), Qt::CaseInsensitive);
                                const int rate = parsePcmSampleRate(media.mimeType);
                                // Tried here first so that unusable speech ends in a GeminiFailure
                                // with a catalogue text, not in the std::invalid_argument of
                                // pcmToWav.
                                if (!isWav && !pcmWavHeader(media.bytes.size(), rate)) {
                                    throw failureIn<GeminiFailure>(catalogueText(&AppLocalizations::aisAnswerWasntValid),
                                                        QStringLiteral("%1 bytes of speech do not fit a WAV file")
                                                            .arg(media.bytes.size()));
                                }
                                const QByteArray bytes = isWav ? media.bytes : pcmToWav(media.bytes, rate);
                                // The first 12 hex digits of the key name the file, so the same
                                // request writes to the same path again.
                                const QString file =
                                    QDir(folder).filePath(QStringLiteral("tts_") + key.left(12) + QStringLiteral(".wav"));
                                makeFolderPath(folder);
                                // QSaveFile writes to a temporary file and replaces the target at
                                // commit, so a failed write leaves no half-written WAV under the
                                // final name.
                                QSaveFile out(file);
                                if (!out.open(QIODevice::WriteOnly)) {
                                    throw FileFailure(FileFailure::Action::createFile, file, errno);
                                }
                                if (out.write(bytes) != bytes.size() || !out.commit()) {
                                    throw FileFailure(FileFailure::Action::write, file, errno);
                                }
                                // Taking the future instead of its value lets this step run after
                                // a failed probe too; result() then rethrows, and the file is
                                // removed because no row will point to it.
                                return ffmpeg->probe(file).then(ui, [=](QFuture<ProbeInfo> probed) {
                                    ProbeInfo info;
                                    try {
                                        info = probed.result();
                                    } catch (...) {
                                        QFile::remove(file);
                                        throw;
                                    }
                                    return repository->addEntry(info.durationMs, QStringLiteral("voiceOver"), file,
                                                                voiceOverTitle(text), QStringLiteral("AI (Gemini TTS)"),
                                                                key, true);
                                }).unwrap();
                            })
                      .unwrap();
              })
        .unwrap();
}

}  // namespace cutloom
