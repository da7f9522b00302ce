/*
 * Each clip builder fixes the track id and derives names and "/m/" paths from the clip id, so a
 * test states just ids and times. The clips fit the track list built here: a document needs those
 * tracks for the ids on the clips to resolve. The readers take a controller or a document after an
 * edit and turn its state into pointers or short string lists that compare in one line. A pointer
 * result is null when the id is absent, so check it before use.
 */
#pragma once
// Small builders for the delete, split and linked-audio suites: tracks, clips of every kind, a
// piece's adjustments, and reading pieces and clips back from the controller by id.

#include "tests/editor/edits/editor_fixture.h"

#include <algorithm>

namespace cutloom::test {

inline TimelineTrack track(const QString& id, TrackKind kind, bool locked = false) {
    TimelineTrack t;
    t.id = id;
    t.kind = kind;
    t.name = id;
    t.locked = locked;
    return t;
}

// One track of every kind, ids "v1", "s1", "t1", "au1", "e1".
// A media asset of the project "p1" at "/m/<id>": a 1920 × 1080 video with sound.
inline MediaAsset libraryAsset(const QString& id, qint64 durationMs = 60000) {
    return MediaAsset{.id = id,
                      .projectId = QStringLiteral("p1"),
                      .sourceType = QStringLiteral("local"),
                      .sourceRef = QStringLiteral("/m/") + id,
                      .title = id,
                      .localPath = QStringLiteral("/m/") + id,
                      .durationMs = durationMs,
                      .width = 1920,
                      .height = 1080,
                      .hasAudio = true};
}

// The ids must stay equal to the track ids written into the clip builders below, for example "au1"
// in audioClip and "s1" in imageClip.
inline std::vector<TimelineTrack> everyTrack() {
    return {track(QStringLiteral("v1"), TrackKind::video), track(QStringLiteral("s1"), TrackKind::sticker),
            track(QStringLiteral("t1"), TrackKind::text), track(QStringLiteral("au1"), TrackKind::audio),
            track(QStringLiteral("e1"), TrackKind::effect)};
}

inline AudioClip audioClip(const QString& id, qint64 startMs, qint64 lengthMs, qint64 offsetMs = 0,
                           std::optional<QString> linkId = std::nullopt) {
    AudioClip a;
    a.id = id;
    a.trackId = QStringLiteral("au1");
    a.path = QStringLiteral("/m/") + id + QStringLiteral(".m4a");
    a.role = AudioRole::voiceOver;
    a.label = id;
    a.startMs = startMs;
    a.durationMs = lengthMs;
    a.sourceOffsetMs = offsetMs;
    a.linkId = std::move(linkId);
    return a;
}

// The asset "a2" is one of the 60000 ms rows that EditorFixture stores, so in point plus length
// should stay within that for a plausible clip.
inline VideoClip videoClip(const QString& id, qint64 startMs, qint64 lengthMs, qint64 inPointMs = 0,
                           std::optional<QString> linkId = std::nullopt) {
    VideoClip v;
    v.id = id;
    v.trackId = QStringLiteral("v1");
    v.path = QStringLiteral("/m/") + id + QStringLiteral(".mp4");
    v.assetId = QStringLiteral("a2");
    v.startMs = startMs;
    v.durationMs = lengthMs;
    v.inPointMs = inPointMs;
    v.linkId = std::move(linkId);
    return v;
}

// Text and image clips take an end time, while audio, video and effect clips take a length: (id,
// 500, 3500) here lasts 3000 ms.
inline TextClip textClip(const QString& id, qint64 startMs, qint64 endMs) {
    TextClip t;
    t.id = id;
    t.trackId = QStringLiteral("t1");
    t.text = QStringLiteral("Hello ") + id;
    t.startMs = startMs;
    t.endMs = endMs;
    return t;
}

inline ImageClip imageClip(const QString& id, qint64 startMs, qint64 endMs) {
    ImageClip m;
    m.id = id;
    m.trackId = QStringLiteral("s1");
    m.path = QStringLiteral("/m/") + id + QStringLiteral(".png");
    m.startMs = startMs;
    m.endMs = endMs;
    return m;
}

inline EffectClip effectClip(const QString& id, qint64 startMs, qint64 lengthMs) {
    EffectClip e;
    e.id = id;
    e.trackId = QStringLiteral("e1");
    e.type = EffectType::shake;
    e.startMs = startMs;
    e.durationMs = lengthMs;
    e.strength = 0.7;
    return e;
}

inline SourceAdjustments linked(const QString& linkId) {
    SourceAdjustments a;
    a.linkId = linkId;
    return a;
}

// Only time and x are set; the easing and the other values stay at the Keyframe defaults.
inline Keyframe keyframeAt(qint64 timeMs, double x) {
    Keyframe k;
    k.timeMs = timeMs;
    k.x = x;
    return k;
}

// The result points into the controller's draft, so look the piece up again after an edit instead
// of keeping the pointer.
inline const ReelSegment* segmentById(const EditorController& c, const QString& id) {
    for (const ReelSegment& s : c.draft().segments) {
        if (s.id == id) return &s;
    }
    return nullptr;
}

// The pointer is into d and is valid only as long as d and its audio list stay unchanged.
inline const AudioClip* audioById(const ReelDocument& d, const QString& id) {
    const auto it = std::find_if(d.audio.begin(), d.audio.end(), [&](const AudioClip& a) { return a.id == id; });
    return it == d.audio.end() ? nullptr : &*it;
}

inline QStringList segmentIds(const EditorController& c) {
    QStringList ids;
    for (const ReelSegment& s : c.draft().segments) ids << s.id;
    return ids;
}

// "id@start" for every placement of the current main track, in reel order.
inline QStringList placementStarts(const EditorController& c) {
    QStringList out;
    // A piece "s2" placed at 5000 ms gives "s2@5000".
    for (const MainTrackPlacement& p : c.mainTrack().placements) out << p.segment.id + '@' + QString::number(p.startMs);
    return out;
}

inline QStringList gapList(const ReelDocument& d) {
    QStringList out;
    // A gap of 500 stored under "s1" gives "s1=500"; the order is that of the document's own list.
    for (const auto& [id, gap] : d.gaps) out << id + '=' + QString::number(gap);
    return out;
}

}  // namespace cutloom::test
