/*
 * Turns the reel document into the ordered lanes the timeline shows, each with its tiles, and
 * decides where a dragged tile may land. buildLanes first lays out empty lanes, then fills the
 * main one from the controller's placements and the track lanes from the document's five clip
 * lists through the per-kind item functions. When the caller hands in the previous lanes and
 * document, unchanged tiles are moved over instead of made again, which relies on both paths
 * adding the clip kinds in the same order. Nothing is kept here between calls.
 */
#include "app/editor/timeline/timeline_lanes.h"

#include "app/editor/edits/editor_controller.h"
#include "app/editor/timeline/lane_geometry.h"
#include "app/model/doc_json.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace cutloom {

namespace {

// The tile colours.
constexpr QRgb kHookPiece = 0xFFB020;
constexpr QRgb kClipPiece = 0x3DA5F4;
constexpr QRgb kCaptions = 0x009688;
constexpr QRgb kOverlayVideo = 0x0097A7;
constexpr QRgb kStickerImage = 0xFF8F00;
constexpr QRgb kImage = 0x3F51B5;
constexpr QRgb kText = 0x9C27B0;
constexpr QRgb kMusic = 0x388E3C;
constexpr QRgb kSfx = 0x607D8B;
constexpr QRgb kVoiceOver = 0xEF6C00;
constexpr QRgb kEffect = 0xC2185B;

// The constants have no alpha byte. QColor::fromRgb ignores alpha and gives an opaque colour,
// where fromRgba would make every tile fully transparent.
QColor colourOf(QRgb rgb) { return QColor::fromRgb(rgb); }

QColor audioRoleColour(AudioRole role) {
    switch (role) {
    case AudioRole::music: return colourOf(kMusic);
    case AudioRole::sfx: return colourOf(kSfx);
    case AudioRole::voiceOver: return colourOf(kVoiceOver);
    }
    return colourOf(kMusic);
}

// " • ✨ " and the effects' names, after a label; nothing without effects.
QString effectsSuffix(const std::vector<EffectEntry>& effects) {
    if (effects.empty()) return {};
    QStringList names;
    names.reserve(qsizetype(effects.size()));
    for (const EffectEntry& e : effects) names << effectTypeLabel(e.type);
    return QStringLiteral(" • ✨ ") + names.join(QStringLiteral(", "));
}

// A speed as a decimal with at least one digit after the point: 2 -> "2.0", 1.5 -> "1.5".
QString speedText(double speed) {
    // Gives the shortest digits that read back as the same double, so 1.25 stays "1.25". Infinity
    // and NaN have no point either; the finite test keeps ".0" off them.
    QString text = QString::number(speed, 'f', QLocale::FloatingPointShortest);
    if (std::isfinite(speed) && !text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

// Keyframe times count from the clip's start, tile marks from the start of the timeline: a clip at
// 2000 with a keyframe at 500 gets a mark at 2500.
std::vector<qint64> keyframeTimes(qint64 startMs, const std::vector<Keyframe>& keyframes) {
    std::vector<qint64> times;
    times.reserve(keyframes.size());
    for (const Keyframe& k : keyframes) times.push_back(startMs + k.timeMs);
    return times;
}

bool isCompound(const ReelDocument& document, const QString& segmentId) {
    return std::any_of(document.compounds.begin(), document.compounds.end(),
                       [&](const auto& entry) { return entry.first == segmentId; });
}

// The tile of one main track piece. Besides the piece itself it depends on the mix, the track's
// mute, the controller's magnet, the compounds, the assets and the default label, so a change in
// one of these can make an existing tile stale even though the piece is the same.
LaneItem pieceItem(const MainTrackPlacement& p, const ReelDocument& document, const EditorController& controller,
                   const QHash<QString, MediaAsset>* assets, const QString& defaultLabel) {
    const ReelSegment& s = p.segment;
    LaneItem item;
    // The pieces' own sound is silent when the mix mutes the sources or the main track is muted:
    // then no piece shows a waveform.
    if (!document.mix.muteSources && !document.mainTrack.muted && assets) {
        // A piece whose asset is not in the map still gets its tile, only without a waveform.
        const auto asset = assets->constFind(s.assetId);
        if (asset != assets->constEnd()) item.waveformPath = asset->localPath;
    }
    item.speed = p.adjustments.speed;
    item.id = s.id;
    item.kind = SelectionKind::segment;
    item.startMs = p.startMs;
    item.endMs = p.startMs + p.lengthMs;
    item.label = mainPieceLabel(p, isCompound(document, s.id), defaultLabel) + effectsSuffix(p.adjustments.effects);
    item.colour = colourOf(s.type == SegmentType::hook ? kHookPiece : kClipPiece);
    // Edges can be dragged only while the main magnet is off.
    item.trimmable = !controller.mainMagnet();
    item.movable = false;
    item.assetId = s.assetId;
    item.sourceInMs = s.startMs;
    item.sourceOutMs = s.endMs;
    return item;
}

// The captions lane: one item from the first word of the first line to the last word of the last.
std::optional<TimelineLane> captionsLane(const std::vector<CaptionLine>& lines, const QString& label) {
    // Lines are never empty; a stray empty one is passed over rather than read past its end.
    const auto first = std::find_if(lines.begin(), lines.end(), [](const CaptionLine& l) { return !l.words.empty(); });
    // No spoken word means no lane at all. Once a first line is found, the search from the end
    // must succeed too, at the latest on that same line, so its result needs no test. Lines at
    // 1000 to 2000 and 5000 to 6200 give one tile from 1000 to 6200, the pause included.
    if (first == lines.end()) return std::nullopt;
    const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const CaptionLine& l) { return !l.words.empty(); });

    LaneItem item;
    // The tile gets no id and the lane no track; laneAccepts and itemEdge rely on this to turn the
    // captions away.
    item.kind = SelectionKind::captions;
    item.startMs = first->startMs();
    item.endMs = last->endMs();
    item.label = label;
    item.colour = colourOf(kCaptions);

    TimelineLane lane;
    lane.label = label;
    lane.icon = LaneIcon::subtitles;
    lane.height = kLaneHeight;
    lane.items.push_back(std::move(item));
    return lane;
}

}  // namespace

// The captions lane has neither a main track nor a track, so it counts as unlocked here; code that
// must not change it has to test for it separately.
bool TimelineLane::locked() const {
    if (isMain) return mainTrack && mainTrack->locked;
    return track && track->locked;
}

// Empty for the captions lane, which stands for no track.
std::optional<QString> TimelineLane::trackId() const {
    if (isMain) return kMainTrackId;
    if (track) return track->id;
    return std::nullopt;
}

QString fileNameOf(const QString& path) {
    // Both separators count, whichever comes last. Without one, both searches give -1 and mid(0)
    // returns the whole text; a path ending in a separator gives an empty name.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

// Keeps the marks that fall on the tile, both edges included: for a tile from 2000 to 5000, marks
// at 2000 and 5000 stay and one at 5200 goes. The item's own list is left whole.
std::vector<qint64> marksInSpan(const LaneItem& item) {
    std::vector<qint64> marks;
    std::copy_if(item.markTimes.begin(), item.markTimes.end(), std::back_inserter(marks),
                 [&](qint64 t) { return item.startMs <= t && t <= item.endMs; });
    return marks;
}

// Falls back to the enumerator's own name when there is no label for it, so the text need not be
// handled as missing.
QString effectTypeLabel(EffectType type) { return enumLabel(type).value_or(enumName(type)); }

LaneIcon trackKindIcon(TrackKind kind) {
    switch (kind) {
    case TrackKind::video: return LaneIcon::filmStrip;
    case TrackKind::sticker: return LaneIcon::smile;
    case TrackKind::text: return LaneIcon::title;
    case TrackKind::audio: return LaneIcon::musicNote;
    case TrackKind::effect: return LaneIcon::sparkles;
    }
    return LaneIcon::filmStrip;
}

// Joins whichever parts apply, in a fixed order: a hook at speed 1.5 reads "HOOK · 1.5x". The
// default label appears only when the piece is no hook, no compound and runs at exactly speed 1.
// Effects are added by pieceItem, not here.
QString mainPieceLabel(const MainTrackPlacement& placement, bool compound, const QString& defaultLabel) {
    QStringList parts;
    if (placement.segment.type == SegmentType::hook) parts << QStringLiteral("HOOK");
    if (compound) parts << placement.segment.label;
    const double speed = placement.adjustments.speed;
    if (speed != 1) parts << speedText(speed) + QLatin1Char('x');
    return parts.isEmpty() ? defaultLabel : parts.join(QStringLiteral(" · "));
}

// The end is start plus durationMs with no division by the speed, so durationMs is taken as time
// on the timeline. The speed is passed on in the item separately.
LaneItem videoLaneItem(const VideoClip& v) {
    LaneItem item;
    // A clip that contributes no sound shows no waveform.
    if (v.useAudio && v.volume > 0) item.waveformPath = v.path;
    item.speed = v.speed;
    item.markTimes = keyframeTimes(v.startMs, v.keyframes);
    item.id = v.id;
    item.kind = SelectionKind::video;
    item.startMs = v.startMs;
    item.endMs = v.startMs + v.durationMs;
    item.label = fileNameOf(v.path) + effectsSuffix(v.effects);
    item.colour = colourOf(kOverlayVideo);
    item.trimmable = item.movable = true;
    item.assetId = v.assetId;
    item.sourceInMs = v.inPointMs;
    return item;
}

// The track's kind is passed in because the clip alone does not tell a sticker from a picture.
// This makes the colour the one part of an image tile that can change while the clip stays equal,
// which buildLanes must allow for when it takes tiles over.
LaneItem imageLaneItem(const ImageClip& m, TrackKind trackKind) {
    LaneItem item;
    item.markTimes = keyframeTimes(m.startMs, m.keyframes);
    item.id = m.id;
    item.kind = SelectionKind::image;
    item.startMs = m.startMs;
    item.endMs = m.endMs;
    item.label = fileNameOf(m.path);
    item.colour = colourOf(trackKind == TrackKind::sticker ? kStickerImage : kImage);
    item.trimmable = item.movable = true;
    return item;
}

LaneItem textLaneItem(const TextClip& t) {
    LaneItem item;
    item.id = t.id;
    item.kind = SelectionKind::text;
    item.startMs = t.startMs;
    item.endMs = t.endMs;
    item.label = doc::singleLine(t.text);  // a tile shows one line: line breaks read as spaces
    item.colour = colourOf(kText);
    item.trimmable = item.movable = true;
    return item;
}

LaneItem audioLaneItem(const AudioClip& a) {
    LaneItem item;
    // Set whatever the clip's volume, unlike a video tile, which drops its waveform at volume 0.
    item.waveformPath = a.path;
    item.centredWaveform = true;
    item.markTimes.reserve(a.volumeKeyframes.size());
    // Volume points count from the clip's start, as keyframes do, and are shifted to timeline
    // time.
    for (const VolumePoint& point : a.volumeKeyframes) item.markTimes.push_back(a.startMs + point.timeMs);
    item.id = a.id;
    item.kind = SelectionKind::audio;
    item.startMs = a.startMs;
    item.endMs = a.startMs + a.durationMs;
    item.label = a.label.isEmpty() ? fileNameOf(a.path) : a.label;
    item.colour = audioRoleColour(a.role);
    item.trimmable = item.movable = true;
    item.sourceInMs = a.sourceOffsetMs;
    return item;
}

LaneItem effectLaneItem(const EffectClip& e) {
    LaneItem item;
    item.id = e.id;
    item.kind = SelectionKind::effect;
    item.startMs = e.startMs;
    item.endMs = e.startMs + e.durationMs;
    item.label = effectTypeLabel(e.type);
    item.colour = colourOf(kEffect);
    item.trimmable = item.movable = true;
    return item;
}

namespace {

// The header part of a track's lane. An unnamed track shows the label of its kind, or the kind's
// enumerator name when there is no label.
TimelineLane trackLaneWithoutItems(const TimelineTrack& track) {
    TimelineLane lane;
    lane.label = !track.name.isEmpty() ? track.name : enumLabel(track.kind).value_or(enumName(track.kind));
    lane.icon = trackKindIcon(track.kind);
    lane.height = kLaneHeight;
    lane.track = track;
    return lane;
}

// Where each clip of one kind's list shows: its lane among `lanes`, by track id.
template <typename Clip>
int laneOfClip(const QHash<QString, int>& laneByTrack, const Clip& clip) {
    // -1 stands for a track without a lane; appendKind makes no tile for such a clip, just as
    // buildTrackLane finds none.
    return laneByTrack.value(clip.trackId, -1);
}

// Appends the tiles of one kind's clip list to their lanes, taking over the tile of every clip
// that is equal to the previous document's clip it lines up with (same place in the list, or one
// further after a single insertion or removal). `reused` counts the tiles taken over per lane.
template <typename Clip, typename Make>
void appendKind(const std::vector<Clip>& now, const std::vector<Clip>* before, std::vector<TimelineLane>& lanes,
                const QHash<QString, int>& laneByTrack, std::vector<TimelineLane>* oldLanes,
                const QHash<QString, int>& oldLaneByTrack, std::vector<std::size_t>& oldCursor,
                std::vector<std::size_t>& reused, const Make& make) {
    // The previous tile of old clip j, or null when it cannot be taken over; advances the cursor
    // of its old lane (each old clip is visited once, in order).
    std::size_t j = 0;
    auto takeOld = [&](std::size_t index) -> LaneItem* {
        const int lane = laneOfClip(oldLaneByTrack, (*before)[index]);
        if (lane < 0) return nullptr;
        std::vector<LaneItem>& items = (*oldLanes)[std::size_t(lane)].items;
        // The cursor moves on even when the tile is then refused, because each old clip on the
        // lane stands for one tile; missing a step would shift all later matches. The id test
        // refuses a tile that is not where it was expected, and the clip is then made anew.
        const std::size_t at = oldCursor[std::size_t(lane)]++;
        if (at >= items.size() || items[at].id != (*before)[index].id) return nullptr;
        return &items[at];
    };
    const std::size_t oldSize = before ? before->size() : 0;
    // Before [A, B, C], now [A, X, B, C]: A matches; X differs from B but the clip after X is B,
    // so X is made, j stays at 1, and B and C are taken over. Now [A, C]: C differs from B but
    // equals the old clip after it, so B's tile is stepped over and C's taken. Now [A, B', C]: the
    // lengths are equal, so B' is paired with B and made anew, and C is taken over.
    for (std::size_t i = 0; i < now.size(); ++i) {
        const Clip& clip = now[i];
        const int lane = laneOfClip(laneByTrack, clip);
        if (before && j < oldSize && !(clip == (*before)[j])) {
            // One clip inserted before this one, or one removed before it.
            if (now.size() > oldSize && i + 1 < now.size() && now[i + 1] == (*before)[j]) {
                if (lane >= 0) lanes[std::size_t(lane)].items.push_back(make(clip));
                continue;
            }
            if (oldSize > now.size() && j + 1 < oldSize && clip == (*before)[j + 1]) {
                (void)takeOld(j);
                ++j;
            }
        }
        LaneItem* old = nullptr;
        bool same = false;
        if (before && j < oldSize) {
            same = clip == (*before)[j];
            // Called even for a changed clip or one that has no lane now, since the cursor must
            // still pass its old tile.
            old = takeOld(j);
            ++j;
        }
        if (lane < 0) continue;
        if (same && old) {
            // Moving guts the old tile, so it can be handed out only once. The old vector keeps
            // its length, which buildLanes still compares at the end.
            lanes[std::size_t(lane)].items.push_back(std::move(*old));
            ++reused[std::size_t(lane)];
        } else {
            // Clips that no longer line up, as after several insertions at once, also end here and
            // are made from the document.
            lanes[std::size_t(lane)].items.push_back(make(clip));
        }
    }
    // The cursors stay in step for the next kind of clip on the same lanes.
    for (; before && j < oldSize; ++j) (void)takeOld(j);
}

}  // namespace

// Makes all tiles of one track from the document. The kinds come in the order videos, images,
// texts, audio, effects; the appendKind calls in buildLanes must follow the same order, or the
// cursors would point at tiles of another kind.
TimelineLane buildTrackLane(const ReelDocument& document, const TimelineTrack& track) {
    TimelineLane lane = trackLaneWithoutItems(track);
    std::vector<LaneItem>& items = lane.items;
    for (const VideoClip& v : document.videos) {
        if (v.trackId == track.id) items.push_back(videoLaneItem(v));
    }
    for (const ImageClip& m : document.images) {
        if (m.trackId == track.id) items.push_back(imageLaneItem(m, track.kind));
    }
    for (const TextClip& t : document.texts) {
        if (t.trackId == track.id) items.push_back(textLaneItem(t));
    }
    for (const AudioClip& a : document.audio) {
        if (a.trackId == track.id) items.push_back(audioLaneItem(a));
    }
    for (const EffectClip& e : document.effects) {
        if (e.trackId == track.id) items.push_back(effectLaneItem(e));
    }
    return lane;
}

std::vector<TimelineLane> buildLanes(const EditorController& controller, const LaneInputs& inputs) {
    return buildLanes(controller, inputs, LaneReuse{});
}

namespace {

// Track id -> lane index of the track lanes; false when two lanes have one id.
bool indexTrackLanes(const std::vector<TimelineLane>& lanes, QHash<QString, int>& out) {
    out.reserve(qsizetype(lanes.size()));
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        if (lanes[i].isMain || !lanes[i].track) continue;
        // With a repeated id the map could name just one of the lanes, so the caller falls back to
        // buildTrackLane, which fills each lane by its own scan.
        if (out.contains(lanes[i].track->id)) return false;
        out.insert(lanes[i].track->id, int(i));
    }
    return true;
}

}  // namespace

// Lanes run from top to bottom. reuse.lanes is used up: its tiles may be moved out, so the caller
// must not show them afterwards. reuse.previous has to be the document those lanes were built
// from, because clips are compared with it to decide which tiles still hold.
std::vector<TimelineLane> buildLanes(const EditorController& controller, const LaneInputs& inputs,
                                     const LaneReuse& reuse) {
    const ReelDocument& document = controller.document();
    const AppLocalizationsPtr l10n = defaultLocalizations();
    std::vector<TimelineLane> lanes;

    // Above the main track: every track but the audio ones, the last document track on top.
    for (auto t = document.tracks.rbegin(); t != document.tracks.rend(); ++t) {
        // Document tracks [V1, A1, V2], with A1 the audio track, give the lanes V2, V1, captions
        // if present, main, A1.
        if (t->kind != TrackKind::audio) lanes.push_back(trackLaneWithoutItems(*t));
    }

    // This lane must stay directly above the main one; the comparison further down looks for it at
    // mainIndex - 1.
    if (document.captions.enabled && inputs.captionLines) {
        if (std::optional<TimelineLane> lane = captionsLane(*inputs.captionLines, l10n->autoCaptionsAction())) {
            lanes.push_back(std::move(*lane));
        }
    }

    TimelineLane main;
    main.mainTrack = document.mainTrack;
    main.isMain = true;
    main.label = l10n->mainVideoLabel();
    main.icon = LaneIcon::film;
    main.height = kMainLaneHeight;
    // An index rather than a reference, since adding the audio lanes may reallocate the vector.
    // The reference to the main lane's items is taken only after the last lane is in.
    const std::size_t mainIndex = lanes.size();
    lanes.push_back(std::move(main));

    // Below it: the audio tracks in document order.
    for (const TimelineTrack& t : document.tracks) {
        if (t.kind == TrackKind::audio) lanes.push_back(trackLaneWithoutItems(t));
    }

    // The main lane's tiles: those of the previous lanes while the pieces are the same.
    std::vector<LaneItem>& pieces = lanes[mainIndex].items;
    std::vector<TimelineLane>* oldLanes = reuse.lanes;
    // One flag per lane, false until the lane's tiles are shown to equal the old ones.
    std::vector<bool> same(lanes.size(), false);
    // mainItems is the caller's word that no input of pieceItem has changed; nothing is compared
    // here. An old main lane that was empty counts as taken over too, which is why the later test
    // looks at the flag and not at the item count.
    if (reuse.mainItems && oldLanes) {
        for (TimelineLane& old : *oldLanes) {
            if (old.isMain) {
                pieces = std::move(old.items);
                old.items.clear();
                same[mainIndex] = true;
                break;
            }
        }
    }
    // The captions tile is cheap and was already made again; comparing it with the old one only
    // settles its flag.
    if (oldLanes && mainIndex > 0 && lanes[mainIndex - 1].isCaptions()) {
        for (const TimelineLane& old : *oldLanes) {
            if (old.isCaptions()) same[mainIndex - 1] = old.items == lanes[mainIndex - 1].items;
        }
    }
    if (!same[mainIndex]) {
        const QString defaultLabel = l10n->clipRole();
        const MainTrack& track = controller.mainTrack();
        pieces.reserve(track.placements.size());
        for (const MainTrackPlacement& p : track.placements) {
            pieces.push_back(pieceItem(p, document, controller, inputs.assets.get(), defaultLabel));
        }
    }

    // The track lanes' tiles, each list in document order.
    QHash<QString, int> laneByTrack;
    QHash<QString, int> oldLaneByTrack;
    // Tiles are taken over only with the earlier document, the earlier lanes and unique track ids
    // on both sides. Both maps are filled as part of this test.
    const bool canReuse = reuse.previous && oldLanes && indexTrackLanes(lanes, laneByTrack) &&
                          indexTrackLanes(*oldLanes, oldLaneByTrack);
    // Track lanes keep their false flags on this path, while the main and captions flags found
    // above still stand.
    if (!canReuse) {
        for (TimelineLane& lane : lanes) {
            if (!lane.isMain && lane.track) lane.items = buildTrackLane(document, *lane.track).items;
        }
        if (reuse.sameItems) *reuse.sameItems = std::move(same);
        return lanes;
    }
    // An old lane whose track changed its kind shows its images in another colour: none taken over.
    for (auto it = oldLaneByTrack.begin(); it != oldLaneByTrack.end();) {
        const auto now = laneByTrack.constFind(it.key());
        // The first half also drops the lanes of deleted tracks. Without an entry in the map
        // takeOld returns null, so a clip that left such a lane is made anew on its new one.
        if (now == laneByTrack.cend() || lanes[std::size_t(*now)].track->kind != (*oldLanes)[std::size_t(*it)].track->kind) {
            it = oldLaneByTrack.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = oldLaneByTrack.cbegin(); it != oldLaneByTrack.cend(); ++it) {
        // One extra place leaves room for a single inserted clip without reallocating.
        lanes[std::size_t(laneByTrack.value(it.key()))].items.reserve((*oldLanes)[std::size_t(*it)].items.size() + 1);
    }
    const ReelDocument& before = *reuse.previous;
    // The cursors are shared by all five calls, as one lane can hold several kinds. With two
    // videos and a text on an old lane, the video call leaves its cursor at 2, where the text's
    // tile lies.
    std::vector<std::size_t> cursor(oldLanes->size(), 0);
    std::vector<std::size_t> reused(lanes.size(), 0);
    appendKind(document.videos, &before.videos, lanes, laneByTrack, oldLanes, oldLaneByTrack, cursor, reused,
               [](const VideoClip& v) { return videoLaneItem(v); });
    // An image's colour follows its track's kind.
    appendKind(document.images, &before.images, lanes, laneByTrack, oldLanes, oldLaneByTrack, cursor, reused,
               [&](const ImageClip& m) {
                   // Never -1 here: appendKind calls this only for a clip whose lane it has found.
                   const int lane = laneByTrack.value(m.trackId, -1);
                   return imageLaneItem(m, lanes[std::size_t(lane)].track->kind);
               });
    appendKind(document.texts, &before.texts, lanes, laneByTrack, oldLanes, oldLaneByTrack, cursor, reused,
               [](const TextClip& t) { return textLaneItem(t); });
    appendKind(document.audio, &before.audio, lanes, laneByTrack, oldLanes, oldLaneByTrack, cursor, reused,
               [](const AudioClip& a) { return audioLaneItem(a); });
    appendKind(document.effects, &before.effects, lanes, laneByTrack, oldLanes, oldLaneByTrack, cursor, reused,
               [](const EffectClip& e) { return effectLaneItem(e); });
    if (reuse.sameItems) {
        // Every tile taken over, in the old order (the cursors only go forward), and as many.
        for (auto it = laneByTrack.cbegin(); it != laneByTrack.cend(); ++it) {
            const auto old = oldLaneByTrack.constFind(it.key());
            const std::size_t li = std::size_t(*it);
            // Both counts are needed. Three tiles taken over out of an old four means one was
            // removed; four tiles with three taken over means one was made anew. A lane empty
            // before and now counts as the same.
            same[li] = old != oldLaneByTrack.cend() && reused[li] == lanes[li].items.size() &&
                       (*oldLanes)[std::size_t(*old)].items.size() == lanes[li].items.size();
        }
        *reuse.sameItems = std::move(same);
    }
    return lanes;
}

// ---- drop targets ----

bool laneAccepts(const TimelineLane& lane, const LaneItem& item, const EditorController& controller,
                 const QHash<QString, MediaAsset>& assets) {
    // The main track takes only a video whose asset is in the library map, and only while it is
    // unlocked.
    if (lane.isMain) {
        return item.kind == SelectionKind::video && !controller.isMainTrackLocked() && item.assetId &&
               assets.contains(*item.assetId);
    }
    if (!lane.track) return false;  // the captions lane
    // Only the track is tested, not the item's kind.
    return lane.track->kind == TrackKind::video && !lane.track->locked;
}

// Gives a place for a new track, a lane to drop on, or neither. Above the lanes, over the ruler,
// the new track goes to the very top. The item's own lane gives an empty target, even near its
// edges.
DropTarget dropTargetAt(const std::vector<TimelineLane>& lanes, const LaneGeometry& geometry, const LaneItem& item,
                        double y, int originLane, const EditorController& controller,
                        const QHash<QString, MediaAsset>& assets) {
    if (y < kRulerHeight) return DropTarget{.insertionIndex = 0, .lane = std::nullopt};
    const std::optional<int> found = geometry.laneAt(y);
    if (!found || *found >= int(lanes.size())) return {};
    const int j = *found;
    if (j == originLane) return {};

    const auto mainLane = std::find_if(lanes.begin(), lanes.end(), [](const TimelineLane& l) { return l.isMain; });
    // New tracks are proposed only at or above the main lane, where the video tracks are shown.
    const int mainIndex = mainLane == lanes.end() ? -1 : int(mainLane - lanes.begin());
    // How far down the lane the pointer is, from 0 to 1. With lanes video 0, captions 1, main 2,
    // audio 3, the top 30 % of the main lane proposes a track at index 2 and the bottom 30 % of
    // lane 0 one at index 1. The main lane's bottom would give 3, past mainIndex, so the drop
    // falls through to laneAccepts. Without a main lane mainIndex is -1 and neither edge proposes
    // anything.
    const double f = (y - geometry.laneTop(j)) / geometry.laneHeight(j);
    if (f < 0.3 && j <= mainIndex) return DropTarget{.insertionIndex = j, .lane = std::nullopt};
    if (f > 0.7 && j + 1 <= mainIndex) return DropTarget{.insertionIndex = j + 1, .lane = std::nullopt};
    if (laneAccepts(lanes[std::size_t(j)], item, controller, assets)) {
        return DropTarget{.insertionIndex = std::nullopt, .lane = j};
    }
    return {};
}

// Reads the edge from the controller's document rather than from the tile, whose times may be
// older. Empty when the item has no id, as for captions, or the id is not found.
std::optional<qint64> itemEdge(const EditorController& controller, const LaneItem& item, bool start) {
    if (!item.id) return std::nullopt;
    const std::optional<DocumentItem> found = controller.findItem(*item.id);
    if (!found) return std::nullopt;
    return std::visit(
        [start](const auto& clip) -> qint64 {
            // Clip types differ in how they store their end, and the choice is made at compile
            // time: one with endMs returns it, the others add their length, so start 2000 and
            // duration 1500 give 3500.
            if (start) return clip.startMs;
            if constexpr (requires { clip.endMs; }) return clip.endMs;
            else return clip.startMs + clip.durationMs;
        },
        *found);
}

}  // namespace cutloom
