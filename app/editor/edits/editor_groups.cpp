// Tying things together and splitting a sound off: groups of overlay items, and the detached sound
// of an overlay video or a main-track piece, which becomes an audio clip of its own on a free audio
// track, tied to its muted picture by one link id.

#include "app/editor/edits/detached_audio.h"

#include "app/l10n/enum_label.h"

#include <algorithm>

namespace cutloom {

namespace {

// Tells which selected entries may join a group: main-track pieces and the caption layer can't.
bool namesTimelineItem(SelectionKind kind) {
    return kind != SelectionKind::segment && kind != SelectionKind::captions;
}

}  // namespace

// Returns the document together with the id of the track to use. It commits nothing: the document
// comes back unchanged when an unlocked audio track is free, or as a copy with a new track at the
// end, which the caller has to commit.
std::pair<ReelDocument, QString> withFreeAudioTrack(const ReelDocument& document, qint64 startMs, qint64 endMs,
                                                    const IdGenerator& ids) {
    for (const TimelineTrack& track : document.tracks) {
        if (track.kind != TrackKind::audio || track.locked) continue;
        // Spans that merely touch don't overlap. For a clip at 0-2000, the range 2000-4000 is free
        // because 2000 < 2000 is false, while 1999-4000 is busy.
        const bool busy = std::any_of(document.audio.begin(), document.audio.end(), [&](const AudioClip& clip) {
            return clip.trackId == track.id && startMs < clip.startMs + clip.durationMs && clip.startMs < endMs;
        });
        if (!busy) return {document, track.id};
    }

    const auto taken = [&document](const QString& candidate) {
        return candidate.isEmpty() || candidate == kMainTrackId ||
               std::any_of(document.tracks.begin(), document.tracks.end(),
                           [&](const TimelineTrack& t) { return t.id == candidate; });
    };
    // Track ids stay unique: a generator that repeats itself must not put two tracks under one id.
    QString trackId = ids();
    for (int attempt = 0; taken(trackId) && attempt < 100; ++attempt) trackId = ids();
    // Used when the first id and 100 further tries were all taken or empty. With three tracks the
    // id becomes "audio-4"; if that is taken too, a plus sign is added until it is unique. This
    // ends because the id grows with each pass and the list of tracks is finite.
    if (taken(trackId)) trackId = QStringLiteral("audio-") + QString::number(document.tracks.size() + 1);
    while (taken(trackId)) trackId += QLatin1Char('+');

    // Locked and busy audio tracks count for the number in the name as well: with two audio tracks
    // present, the new one is number 3.
    const auto audioTracks = std::count_if(document.tracks.begin(), document.tracks.end(),
                                           [](const TimelineTrack& t) { return t.kind == TrackKind::audio; });
    TimelineTrack track;
    track.id = trackId;
    track.kind = TrackKind::audio;
    track.name = enumLabel(TrackKind::audio).value_or(enumName(TrackKind::audio)) + QLatin1Char(' ') +
                 QString::number(audioTracks + 1);
    std::vector<TimelineTrack> tracks = document.tracks;
    tracks.push_back(std::move(track));
    return {document.copyWith({.tracks = std::move(tracks)}), trackId};
}

// Cuts at the later of the two kinds of slash, so "clips/a.mp4" gives "Audio: a.mp4". Without a
// slash both searches return -1 and mid(0) keeps the whole path.
QString detachedAudioLabel(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return QStringLiteral("Audio: ") + path.mid(cut + 1);
}

// ---- groups ----

std::vector<QStringList> EditorController::groupsWithout(const QSet<QString>& ids) const {
    // Drops a group completely as soon as one of its members is in `ids`; the other members don't
    // stay grouped. The remaining groups are tidied on the way: repeated ids and ids that
    // findItem() no longer finds are left out.
    std::vector<QStringList> kept;
    for (const QStringList& group : document().groups) {
        if (std::any_of(group.begin(), group.end(), [&](const QString& id) { return ids.contains(id); })) continue;
        QStringList live;
        for (const QString& id : group) {
            if (findItem(id) && !live.contains(id)) live << id;
        }
        // A group needs two members. Of three with one gone, a pair remains; a pair with one gone
        // is dropped.
        if (live.size() >= 2) kept.push_back(std::move(live));
    }
    return kept;
}

// An item belongs to one group at most, so the old groups of the members are dissolved first. With
// a group of a, b and c, grouping c and d gives the group c, d and leaves a and b ungrouped.
bool EditorController::groupSelection() {
    if (disposed_) return false;
    QStringList members;
    for (const SelectionRef& entry : selectionEntries()) {
        if (!entry.id || !namesTimelineItem(entry.kind) || !findItem(*entry.id)) continue;
        // One id twice (an entry listed again) would make a group that holds it twice.
        if (!members.contains(*entry.id)) members << *entry.id;
    }
    // Counted after the filtering: a piece and one overlay item are two selected entries but only
    // one member, and no group is made.
    if (members.size() < 2) return false;

    std::vector<QStringList> groups = groupsWithout(QSet<QString>(members.begin(), members.end()));
    groups.push_back(members);
    commitFromDocument(document().copyWith({.groups = std::move(groups)}));
    return true;
}

bool EditorController::ungroupSelection() {
    if (disposed_) return false;
    QSet<QString> ids;
    for (const SelectionRef& entry : selectionEntries()) {
        if (entry.id) ids.insert(*entry.id);
    }
    const std::vector<QStringList>& groups = document().groups;
    // Checked first because groupsWithout() doesn't tell whether it dropped a group. Without this,
    // a selection outside any group would still cause a commit.
    const bool grouped = std::any_of(groups.begin(), groups.end(), [&](const QStringList& group) {
        return std::any_of(group.begin(), group.end(), [&](const QString& id) { return ids.contains(id); });
    });
    if (!grouped) return false;
    commitFromDocument(document().copyWith({.groups = groupsWithout(ids)}));
    return true;
}

// ---- detached sound ----

std::optional<SelectionRef> EditorController::detachAudio(const QString& id, const AudioPathOfAsset& audioPathOf,
                                                          const IdGenerator& ids) {
    if (disposed_) return std::nullopt;
    // Gives the path, span, source offset, volume and voice effect of the sound, or nothing when
    // there is none to detach; the document then stays as it is.
    const std::optional<DetachableAudio> sound = detachableAudio(id, audioPathOf);
    if (!sound) return std::nullopt;
    const IdGenerator makeId = ids ? ids : IdGenerator([this] { return newId(); });

    const std::optional<DocumentItem> item = findItem(id);
    // A null `overlay` means that `id` is treated as a main-track piece, whose volume and link id
    // live in its source adjustments. The pointer refers into `item`, which has to outlive it.
    const VideoClip* overlay = item ? std::get_if<VideoClip>(&*item) : nullptr;
    const ReelDocument& doc = document();
    // A piece keeps the link id its adjustments carry; an overlay video its own.
    std::optional<QString> existingLink =
        overlay ? overlay->linkId : doc.adjustmentsFor(id).linkId;
    // An empty link id counts as none. Taken over as it is, it would tie the sound to its picture
    // by an empty id.
    if (existingLink && existingLink->isEmpty()) existingLink.reset();
    const QString linkId = existingLink ? *existingLink : makeId();

    // From here on the changes build up in `working`. The track, the muted picture and the sound
    // reach the document in one commit, so there is no state in which the sound plays twice or not
    // at all.
    auto [working, trackId] = withFreeAudioTrack(doc, sound->startMs, sound->endMs, makeId);

    AudioClip clip;
    clip.id = makeId();
    clip.path = sound->path;
    clip.role = AudioRole::sfx;
    clip.trackId = trackId;
    clip.startMs = sound->startMs;
    clip.durationMs = sound->endMs - sound->startMs;
    clip.sourceOffsetMs = sound->inPointMs;
    // Limits the volume to the range 0 to 2: a source volume of 2.5 becomes 2.0. It comes from
    // `sound`, read before the picture is muted below.
    clip.volume = std::clamp(sound->volume, 0.0, 2.0);
    clip.fadeInMs = 0;
    clip.fadeOutMs = 0;
    clip.label = detachedAudioLabel(sound->path);
    clip.linkId = linkId;
    clip.voiceEffect = sound->voiceEffect;

    // Mutes the picture and writes the same link id to it that the audio clip carries. A link id
    // that existed before is written back unchanged.
    if (overlay) {
        working = replaceDocumentItem(
            working, overlay->copyWith({.linkId = std::optional<QString>(linkId), .volume = 0.0}));
    } else {
        working = working.withSourceAdjustments(
            id, working.adjustmentsFor(id).copyWith({.volume = 0.0, .linkId = std::optional<QString>(linkId)}));
    }
    std::vector<AudioClip> audio = working.audio;
    audio.push_back(clip);
    working = working.copyWith({.audio = std::move(audio)});
    commitFromDocument(std::move(working));
    return SelectionRef::item(SelectionKind::audio, clip.id);
}

}  // namespace cutloom
