/*
 * Builds and installs the audio filter of a preview player, and computes a clip's gain and file
 * position at a timeline time. A filter text passes three gates before it is sent: the set of
 * refused texts, the text remembered on the engine, and a trial build of its graph. The engine's
 * answer comes later, and a refusal can show as an error, a dropped filter or a separate signal.
 * The clip functions use none of this state.
 */
#include "app/editor/preview/preview_audio.h"

#include "app/core/logging.h"
#include "app/player/audio_filter_check.h"
#include "app/player/media_player.h"
#include "app/render/audio_filters.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <algorithm>

namespace cutloom {

namespace {

// The filter text last sent to an engine lives on the engine object itself, so it goes with it.
constexpr const char* kLastFilterProperty = "cutloom.previewAudioFilter";
// Set once the engine's refusals are followed.
constexpr const char* kWatchedProperty = "cutloom.previewAudioFilterWatched";

const Logger& logger() {
    static const Logger log(QStringLiteral("PreviewAudio"));
    return log;
}

// One set for the whole process, so a text refused by one player is withheld from the others too.
// It has no lock, which is why its users must stay on one thread.
QSet<QString>& rejectedAudioFilters() {
    static QSet<QString> rejected;
    return rejected;
}

// An engine that was never given a filter has no such property and reads as empty text, the same
// as one whose filter was cleared.
QString lastFilterOf(const MediaPlayer* player) { return player->property(kLastFilterProperty).toString(); }

void rememberFilter(MediaPlayer* player, const QString& text) { player->setProperty(kLastFilterProperty, text); }

QFuture<bool> answer(bool value) { return QtFuture::makeReadyFuture(value); }

// The engine will not play `text`: it is never sent again in this process.
void reject(const QString& text, const QString& reason) {
    if (text.isEmpty() || rejectedAudioFilters().contains(text)) return;
    rejectedAudioFilters().insert(text);
    logger().warning(QStringLiteral("audio filter refused, the preview plays without it: %1 (%2)").arg(text, reason));
}

// A filter the engine took but could not build (its error line comes later): rejected, and the
// engine's "af" cleared so what it holds is what it plays.
void followRefusals(MediaPlayer* player) {
    // The flag lives on the player, so repeated calls connect once; a second connection would
    // handle the same failure twice.
    if (player->property(kWatchedProperty).toBool()) return;
    player->setProperty(kWatchedProperty, true);
    QObject::connect(player, &MediaPlayer::audioFilterFailed, player, [player](const QString& reason) {
        const QString current = lastFilterOf(player);
        if (current.isEmpty()) return;
        reject(current, reason);
        rememberFilter(player, QString());
        player->setAudioFilter(QString()).onFailed([] {});
    });
}

}  // namespace

QString previewAudioFilter(const VoiceEffect& effect, double pan) {
    QStringList parts;
    if (effect.preset != VoicePreset::normal) {
        parts << QStringLiteral("aresample=48000") << voiceEffectFilters(effect);
    }
    if (const std::optional<QString> panFilter = stereoPanFilter(pan)) parts << *panFilter;
    if (parts.isEmpty()) return {};
    return QStringLiteral("lavfi=[") + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

bool isRejectedAudioFilter(const QString& filter) { return rejectedAudioFilters().contains(filter); }

QFuture<bool> applyPreviewAudioFilter(MediaPlayer* player, const VoiceEffect& effect, double pan) {
    return applyAudioFilterText(player, previewAudioFilter(effect, pan));
}

QFuture<bool> applyAudioFilterText(MediaPlayer* player, const QString& wanted) {
    QString text = rejectedAudioFilters().contains(wanted) ? QString() : wanted;
    if (player == nullptr) return answer(wanted.isEmpty());
    // A wanted text that was refused earlier became empty above, so this answers false for it when
    // the engine is already without a filter.
    if (lastFilterOf(player) == text) return answer(text == wanted);
    followRefusals(player);
    if (!text.isEmpty()) {
        // A graph libavfilter cannot build from the player's audio is never sent.
        const std::optional<QString> graph = lavfiGraphOf(text);
        const std::optional<QString> refusal =
            graph ? checkAudioFilterGraph(*graph, player->audioInput().value_or(AudioFilterInput{})) : std::nullopt;
        if (refusal) {
            reject(text, *refusal);
            text.clear();
            // The engine holds no filter, so there is nothing to clear; otherwise the empty text
            // goes on to replace the old filter.
            if (lastFilterOf(player).isEmpty()) return answer(false);
        }
    }
    // Stored before the engine answers, so that a failure signal arriving meanwhile can be matched
    // to this text and an equal second call is not sent again.
    rememberFilter(player, text);
    QPointer<MediaPlayer> engine(player);
    return player->setAudioFilter(text)
        .then(player,
              [engine, text, wanted] {
                  if (!engine) return false;
                  if (text.isEmpty()) return wanted.isEmpty();
                  // Refused meanwhile (the engine's error line came before its answer).
                  if (lastFilterOf(engine) != text) return false;
                  if (!engine->audioFilter().isEmpty()) return true;
                  // The engine dropped the filter: it could not build it.
                  reject(text, QStringLiteral("dropped by the player"));
                  rememberFilter(engine, QString());
                  return false;
              })
        .onFailed(player,
                  [engine, text](const std::exception& error) {
                      // The engine answered the setting with an error.
                      if (engine && !text.isEmpty() && lastFilterOf(engine) == text) {
                          reject(text, QString::fromUtf8(error.what()));
                          rememberFilter(engine, QString());
                          engine->setAudioFilter(QString()).onFailed([] {});
                      }
                      return false;
                  })
        .onFailed([] { return false; })
        .onCanceled([] { return false; });
}

double volumeEnvelopeAt(const AudioClip& clip, qint64 offsetMs) {
    const std::vector<VolumePoint>& points = clip.volumeKeyframes;
    if (points.empty()) return 1.0;
    if (offsetMs <= points.front().timeMs) return points.front().gain;
    // The points are expected in rising time order. The search leaves a before the offset and b at
    // or after it: with points (0, 1.0) and (1000, 0.5), offset 250 gives 1.0 - 0.5 × 0.25 =
    // 0.875.
    const auto b = std::find_if(points.begin() + 1, points.end(),
                                [offsetMs](const VolumePoint& p) { return p.timeMs >= offsetMs; });
    if (b == points.end()) return points.back().gain;
    const VolumePoint& a = *(b - 1);
    if (b->timeMs == a.timeMs) return b->gain;
    return a.gain + (b->gain - a.gain) * double(offsetMs - a.timeMs) / double(b->timeMs - a.timeMs);
}

double gainAt(const AudioClip& clip, qint64 t, const AudioMix& mix) {
    const qint64 end = clip.startMs + clip.durationMs;
    if (t < clip.startMs || t >= end) return 0;
    const qint64 into = t - clip.startMs;
    double g = clip.volume * volumeEnvelopeAt(clip, into);
    // Both fades may apply at once and then multiply. 125 ms into a 500 ms fade-in the factor is
    // 0.25.
    if (clip.fadeInMs > 0 && into < clip.fadeInMs) g *= double(into) / double(clip.fadeInMs);
    if (clip.fadeOutMs > 0 && end - t < clip.fadeOutMs) g *= double(end - t) / double(clip.fadeOutMs);
    if (clip.role == AudioRole::music && mix.ducking) g *= kMusicDuckGain;
    // Clamping comes last: a product of 3.0 ducked by 0.35 ends at 1.05, not at 0.7.
    return std::clamp(g, 0.0, 2.0);
}

qint64 sourcePositionAt(const AudioClip& clip, qint64 t) {
    const qint64 off = std::clamp<qint64>(t - clip.startMs, 0, std::max<qint64>(clip.durationMs, 0));
    if (clip.remixRanges.empty()) return clip.sourceOffsetMs + off;
    qint64 acc = 0;
    const std::size_t last = clip.remixRanges.size() - 1;
    for (std::size_t i = 0; i <= last; ++i) {
        const RemixRange& range = clip.remixRanges[i];
        // With ranges 0..1000 and 5000..6000 the first counts for 880 ms, so offset 900 falls 20
        // ms into the second and gives 5020.
        const qint64 length = range.endMs - range.startMs - (i < last ? kRemixCrossfadeMs : 0);
        if (off < acc + length || i == last) return range.startMs + (off - acc);
        acc += length;
    }
    return clip.remixRanges.back().startMs;  // not reached: the last range answers
}

}  // namespace cutloom
