/*
 * Turns an audio-library row into the values that a reel's document holds: one audio clip, and for
 * a spoken text a series of text clips over the same stretch of time. Both builders only fill in
 * and return values; adding them to the document and committing is left to the caller. The reel's
 * length bounds music alone, so an effect or voice-over may run past it.
 */
#include "app/editor/panels/audio/audio_entry_clip.h"

#include "app/model/transcript.h"

#include <QStringList>
#include <algorithm>

namespace cutloom {

namespace {
constexpr qint64 kShortestMusicMs = 1000;
constexpr qint64 kEffectWithoutDurationMs = 3000;
}  // namespace

AudioClip audioClipFromEntry(const AudioLibraryRow& entry, AudioRole role, qint64 playheadMs, qint64 reelLengthMs,
                             const QString& id) {
    AudioClip clip;
    clip.id = id;
    clip.path = entry.path;
    clip.role = role;
    clip.label = entry.title;
    clip.sourceOffsetMs = 0;
    if (role == AudioRole::music) {
        clip.startMs = 0;
        // Zero and negative both count as no duration. On a 20000 ms reel an entry of 400 ms comes
        // out at 1000 ms and one of 30000 ms at 20000 ms; on an 800 ms reel both give 800 ms.
        if (entry.durationMs <= 0) {
            clip.durationMs = reelLengthMs;
        } else {
            // On a reel shorter than the shortest music the reel's length wins: the clip never
            // outlasts the reel.
            clip.durationMs = std::min(std::max(entry.durationMs, kShortestMusicMs), reelLengthMs);
        }
        clip.volume = 0.35;
        clip.fadeInMs = 500;
        clip.fadeOutMs = 1500;
    } else {
        clip.startMs = playheadMs;
        clip.durationMs = entry.durationMs > 0 ? entry.durationMs : kEffectWithoutDurationMs;
        clip.volume = 1.0;
    }
    return clip;
}

std::vector<TextClip> wordTextClips(const AudioLibraryRow& entry, const QString& text, qint64 playheadMs,
                                    const CaptionTrack& captions, const std::function<QString()>& newId) {
    // A negative duration is raised to 0, so the span cannot end before the playhead it starts
    // from.
    const std::vector<Word> words = spreadWordsOverSpan(text, playheadMs, playheadMs + std::max<qint64>(entry.durationMs, 0));
    std::vector<TextClip> clips;
    for (std::size_t first = 0; first < words.size(); first += 4) {
        // Nine words give the groups 0 to 3, 4 to 7 and 8 alone. The loop condition keeps `first`
        // inside the list, so `last` is at least `first`; an empty word list makes no clip and
        // asks for no id.
        const std::size_t last = std::min(first + 4, words.size()) - 1;
        QStringList group;
        for (std::size_t i = first; i <= last; ++i) group << words[i].text;
        TextClip clip;
        clip.id = newId();
        clip.text = group.join(QLatin1Char(' '));
        clip.startMs = words[first].startMs;
        clip.endMs = words[last].endMs;
        clip.style = captions.style;
        clip.x = 0.5;
        clip.y = captions.y;
        clip.rotation = 0;
        clip.animation = TextAnimation::none;
        clip.loop = TextLoop::none;
        clips.push_back(clip);
    }
    return clips;
}

AudioRole audioRoleOfKind(const QString& kind) {
    if (kind == QLatin1String("sfx")) return AudioRole::sfx;
    if (kind == QLatin1String("voiceOver")) return AudioRole::voiceOver;
    return AudioRole::music;
}

}  // namespace cutloom
