// The reel's track list as the track headers change it: a track's flags, name and mix, removing a
// track with everything on it, and moving a track within the list. The lock of a track governs
// the clips on its lane, not the track itself, so none of these consult it.

#include "app/editor/edits/editor_controller.h"

#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {

template <typename Clip>
void takeClipsOf(std::vector<Clip>& clips, const QString& trackId, QSet<QString>& removed) {
    std::erase_if(clips, [&](const Clip& c) {
        if (c.trackId != trackId) return false;
        removed.insert(c.id);
        return true;
    });
}

// The groups without the removed ids; a group left with fewer than two members goes.
std::vector<QStringList> groupsAfterRemoval(const std::vector<QStringList>& groups, const QSet<QString>& removed) {
    std::vector<QStringList> out;
    for (const QStringList& group : groups) {
        QStringList kept;
        for (const QString& id : group) {
            if (!removed.contains(id)) kept << id;
        }
        if (kept.size() >= 2) out.push_back(kept);
    }
    return out;
}

}  // namespace

bool EditorController::updateTrack(const TimelineTrack& track, const std::optional<QString>& key) {
    if (disposed_) return false;
    // A NaN would make the document unwritable.
    if (!std::isfinite(track.gain) || !std::isfinite(track.pan)) return false;
    TimelineTrack value = track;
    value.gain = std::clamp(value.gain, 0.0, 2.0);
    value.pan = std::clamp(value.pan, -1.0, 1.0);

    ReelDocument doc;
    if (value.id == kMainTrackId) {
        value.kind = document().mainTrack.kind;
        if (value == document().mainTrack) return false;
        doc = document().copyWith({.mainTrack = value});
    } else {
        std::vector<TimelineTrack> tracks = document().tracks;
        bool found = false;
        for (TimelineTrack& t : tracks) {
            if (t.id != value.id) continue;
            // The clips on a track were placed for its kind: a header never changes it.
            value.kind = t.kind;
            t = value;
            found = true;
        }
        if (!found || tracks == document().tracks) return false;
        doc = document().copyWith({.tracks = std::move(tracks)});
    }
    commitFromDocument(std::move(doc), key);
    return true;
}

bool EditorController::deleteTrack(const QString& trackId) {
    if (disposed_) return false;
    std::vector<TimelineTrack> tracks = document().tracks;
    if (!std::erase_if(tracks, [&](const TimelineTrack& t) { return t.id == trackId; })) return false;

    const ReelDocument& doc = document();
    QSet<QString> removed;
    std::vector<TextClip> texts = doc.texts;
    std::vector<ImageClip> images = doc.images;
    std::vector<VideoClip> videos = doc.videos;
    std::vector<AudioClip> audio = doc.audio;
    std::vector<EffectClip> effects = doc.effects;
    takeClipsOf(texts, trackId, removed);
    takeClipsOf(images, trackId, removed);
    takeClipsOf(videos, trackId, removed);
    takeClipsOf(audio, trackId, removed);
    takeClipsOf(effects, trackId, removed);

    ReelDocument next = doc.copyWith({.groups = groupsAfterRemoval(doc.groups, removed),
                                      .texts = std::move(texts),
                                      .images = std::move(images),
                                      .tracks = std::move(tracks),
                                      .videos = std::move(videos),
                                      .effects = std::move(effects),
                                      .audio = std::move(audio)});
    // The selection lets go of the removed clips before the one notice of the commit.
    const auto removedEntry = [&](const SelectionRef& r) { return r.id && removed.contains(*r.id); };
    if (primary_ && removedEntry(*primary_)) primary_.reset();
    std::erase_if(additional_, removedEntry);
    if (!primary_ && !additional_.empty()) {
        primary_ = additional_.front();
        additional_.erase(additional_.begin());
    }
    commitFromDocument(std::move(next));
    return true;
}

bool EditorController::moveTrack(const QString& trackId, int newIndex) {
    if (disposed_) return false;
    std::vector<TimelineTrack> tracks = document().tracks;
    const auto it = std::find_if(tracks.begin(), tracks.end(), [&](const TimelineTrack& t) { return t.id == trackId; });
    if (it == tracks.end()) return false;
    const int from = int(it - tracks.begin());
    const int to = std::clamp(newIndex, 0, int(tracks.size()) - 1);
    if (to == from) return false;
    TimelineTrack moving = std::move(*it);
    tracks.erase(it);
    tracks.insert(tracks.begin() + to, std::move(moving));
    commitFromDocument(document().copyWith({.tracks = std::move(tracks)}));
    return true;
}

}  // namespace cutloom
