#include "app/editor/timeline/timeline_lanes.h"

#include "app/editor/edits/editor_controller.h"
#include "app/editor/timeline/lane_geometry.h"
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
    QString text = QString::number(speed, 'f', QLocale::FloatingPointShortest);
    if (std::isfinite(speed) && !text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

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

LaneItem pieceItem(const MainTrackPlacement& p, const ReelDocument& document, const EditorController& controller,
                   const QHash<QString, MediaAsset>* assets, const QString& defaultLabel) {
    const ReelSegment& s = p.segment;
    LaneItem item;
    // The pieces' own sound is silent when the mix mutes the sources or the main track is muted:
    // then no piece shows a waveform.
    if (!document.mix.muteSources && !document.mainTrack.muted && assets) {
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
    if (first == lines.end()) return std::nullopt;
    const auto last = std::find_if(lines.rbegin(), lines.rend(), [](const CaptionLine& l) { return !l.words.empty(); });

    LaneItem item;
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

bool TimelineLane::locked() const {
    if (isMain) return mainTrack && mainTrack->locked;
    return track && track->locked;
}

std::optional<QString> TimelineLane::trackId() const {
    if (isMain) return kMainTrackId;
    if (track) return track->id;
    return std::nullopt;
}

QString fileNameOf(const QString& path) {
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

std::vector<qint64> marksInSpan(const LaneItem& item) {
    std::vector<qint64> marks;
    std::copy_if(item.markTimes.begin(), item.markTimes.end(), std::back_inserter(marks),
                 [&](qint64 t) { return item.startMs <= t && t <= item.endMs; });
    return marks;
}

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

QString mainPieceLabel(const MainTrackPlacement& placement, bool compound, const QString& defaultLabel) {
    QStringList parts;
    if (placement.segment.type == SegmentType::hook) parts << QStringLiteral("HOOK");
    if (compound) parts << placement.segment.label;
    const double speed = placement.adjustments.speed;
    if (speed != 1) parts << speedText(speed) + QLatin1Char('x');
    return parts.isEmpty() ? defaultLabel : parts.join(QStringLiteral(" · "));
}

TimelineLane buildTrackLane(const ReelDocument& document, const TimelineTrack& track) {
    TimelineLane lane;
    lane.label = !track.name.isEmpty() ? track.name : enumLabel(track.kind).value_or(enumName(track.kind));
    lane.icon = trackKindIcon(track.kind);
    lane.height = kLaneHeight;
    lane.track = track;
    std::vector<LaneItem>& items = lane.items;

    for (const VideoClip& v : document.videos) {
        if (v.trackId != track.id) continue;
        LaneItem item;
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
        items.push_back(std::move(item));
    }
    for (const ImageClip& m : document.images) {
        if (m.trackId != track.id) continue;
        LaneItem item;
        item.markTimes = keyframeTimes(m.startMs, m.keyframes);
        item.id = m.id;
        item.kind = SelectionKind::image;
        item.startMs = m.startMs;
        item.endMs = m.endMs;
        item.label = fileNameOf(m.path);
        item.colour = colourOf(track.kind == TrackKind::sticker ? kStickerImage : kImage);
        item.trimmable = item.movable = true;
        items.push_back(std::move(item));
    }
    for (const TextClip& t : document.texts) {
        if (t.trackId != track.id) continue;
        LaneItem item;
        item.id = t.id;
        item.kind = SelectionKind::text;
        item.startMs = t.startMs;
        item.endMs = t.endMs;
        item.label = t.text;
        item.colour = colourOf(kText);
        item.trimmable = item.movable = true;
        items.push_back(std::move(item));
    }
    for (const AudioClip& a : document.audio) {
        if (a.trackId != track.id) continue;
        LaneItem item;
        item.waveformPath = a.path;
        item.centredWaveform = true;
        item.markTimes.reserve(a.volumeKeyframes.size());
        for (const VolumePoint& point : a.volumeKeyframes) item.markTimes.push_back(a.startMs + point.timeMs);
        item.id = a.id;
        item.kind = SelectionKind::audio;
        item.startMs = a.startMs;
        item.endMs = a.startMs + a.durationMs;
        item.label = a.label.isEmpty() ? fileNameOf(a.path) : a.label;
        item.colour = audioRoleColour(a.role);
        item.trimmable = item.movable = true;
        item.sourceInMs = a.sourceOffsetMs;
        items.push_back(std::move(item));
    }
    for (const EffectClip& e : document.effects) {
        if (e.trackId != track.id) continue;
        LaneItem item;
        item.id = e.id;
        item.kind = SelectionKind::effect;
        item.startMs = e.startMs;
        item.endMs = e.startMs + e.durationMs;
        item.label = effectTypeLabel(e.type);
        item.colour = colourOf(kEffect);
        item.trimmable = item.movable = true;
        items.push_back(std::move(item));
    }
    return lane;
}

std::vector<TimelineLane> buildLanes(const EditorController& controller, const LaneInputs& inputs) {
    const ReelDocument& document = controller.document();
    const AppLocalizationsPtr l10n = defaultLocalizations();
    std::vector<TimelineLane> lanes;

    // Above the main track: every track but the audio ones, the last document track on top.
    for (auto t = document.tracks.rbegin(); t != document.tracks.rend(); ++t) {
        if (t->kind != TrackKind::audio) lanes.push_back(buildTrackLane(document, *t));
    }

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
    const QString defaultLabel = l10n->clipRole();
    const MainTrack& track = controller.mainTrack();
    main.items.reserve(track.placements.size());
    for (const MainTrackPlacement& p : track.placements) {
        main.items.push_back(pieceItem(p, document, controller, inputs.assets.get(), defaultLabel));
    }
    lanes.push_back(std::move(main));

    // Below it: the audio tracks in document order.
    for (const TimelineTrack& t : document.tracks) {
        if (t.kind == TrackKind::audio) lanes.push_back(buildTrackLane(document, t));
    }
    return lanes;
}

// ---- drop targets ----

bool laneAccepts(const TimelineLane& lane, const LaneItem& item, const EditorController& controller,
                 const QHash<QString, MediaAsset>& assets) {
    if (lane.isMain) {
        return item.kind == SelectionKind::video && !controller.isMainTrackLocked() && item.assetId &&
               assets.contains(*item.assetId);
    }
    if (!lane.track) return false;  // the captions lane
    return lane.track->kind == TrackKind::video && !lane.track->locked;
}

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
    const double f = (y - geometry.laneTop(j)) / geometry.laneHeight(j);
    if (f < 0.3 && j <= mainIndex) return DropTarget{.insertionIndex = j, .lane = std::nullopt};
    if (f > 0.7 && j + 1 <= mainIndex) return DropTarget{.insertionIndex = j + 1, .lane = std::nullopt};
    if (laneAccepts(lanes[std::size_t(j)], item, controller, assets)) {
        return DropTarget{.insertionIndex = std::nullopt, .lane = j};
    }
    return {};
}

std::optional<qint64> itemEdge(const EditorController& controller, const LaneItem& item, bool start) {
    if (!item.id) return std::nullopt;
    const std::optional<DocumentItem> found = controller.findItem(*item.id);
    if (!found) return std::nullopt;
    return std::visit(
        [start](const auto& clip) -> qint64 {
            if (start) return clip.startMs;
            if constexpr (requires { clip.endMs; }) return clip.endMs;
            else return clip.startMs + clip.durationMs;
        },
        *found);
}

}  // namespace cutloom
