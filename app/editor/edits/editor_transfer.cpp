// Moving items between the main track and the video tracks: a piece dragged off the main track
// becomes an overlay video (on an existing video track or a new one), an overlay video moves to
// another video track or becomes a piece; and the new track ids such a move needs.

#include "app/editor/edits/editor_controller.h"

#include "app/l10n/enum_label.h"
#include "app/model/crop_geometry.h"
#include "app/render/overlay_filters.h"

#include <QRegularExpression>
#include <algorithm>

namespace cutloom {

namespace {

bool trackIdTaken(const ReelDocument& document, const QString& id) {
    return id == kMainTrackId || std::any_of(document.tracks.begin(), document.tracks.end(),
                                             [&](const TimelineTrack& t) { return t.id == id; });
}

// The id a new track gets: the given one, or when a track already uses it (two tracks made within
// one microsecond, a clock set back) the next free one: "track-<n>" counts on from n, any other id
// gets "-2", "-3", ... appended.
QString freeTrackId(const ReelDocument& document, const QString& wanted) {
    if (!wanted.isEmpty() && !trackIdTaken(document, wanted)) return wanted;
    static const QRegularExpression numbered(QStringLiteral("^track-(\\d{1,18})$"));
    if (const QRegularExpressionMatch m = numbered.match(wanted); m.hasMatch()) {
        return unusedTrackId(document, m.captured(1).toLongLong());
    }
    const QString base = wanted.isEmpty() ? QStringLiteral("track") : wanted;
    for (int n = 2;; ++n) {
        const QString candidate = base + QLatin1Char('-') + QString::number(n);
        if (!trackIdTaken(document, candidate)) return candidate;
    }
}

const VideoClip* overlayById(const ReelDocument& document, const QString& id) {
    const auto it = std::find_if(document.videos.begin(), document.videos.end(),
                                 [&](const VideoClip& v) { return v.id == id; });
    return it == document.videos.end() ? nullptr : &*it;
}

const ReelSegment* pieceById(const ReelDraft& draft, const QString& id) {
    const auto it = std::find_if(draft.segments.begin(), draft.segments.end(),
                                 [&](const ReelSegment& s) { return s.id == id; });
    return it == draft.segments.end() ? nullptr : &*it;
}

}  // namespace

QString unusedTrackId(const ReelDocument& document, qint64 micros) {
    for (qint64 n = micros;; ++n) {
        const QString candidate = QStringLiteral("track-") + QString::number(n);
        if (!trackIdTaken(document, candidate)) return candidate;
    }
}

// ---- transfers ----

std::optional<SelectionRef> EditorController::transferItem(const QString& itemId, const LaneTarget& target,
                                                           const AssetLookup& assets,
                                                           const std::optional<QString>& key,
                                                           const std::function<QString()>& newTrackId,
                                                           qint64 startMs) {
    if (disposed_) return std::nullopt;
    // A target names either a track or a place for a new one.
    if (target.trackId.has_value() == target.newTrackIndex.has_value()) return std::nullopt;
    const ReelSegment* piece = pieceById(draft(), itemId);
    const VideoClip* overlay = overlayById(document(), itemId);
    if (!piece && !overlay) return std::nullopt;
    if (overlay && isTrackLocked(overlay->trackId)) return std::nullopt;
    const bool toMain = target.trackId == kMainTrackId;
    if ((piece || toMain) && isMainTrackLocked()) return std::nullopt;
    const qint64 start = std::max<qint64>(0, startMs);

    if (toMain) {
        if (!overlay) return std::nullopt;
        return transferOverlayToMain(*overlay, start, assets, key);
    }

    // A piece becomes an overlay only while the reel keeps another piece, and its picture needs
    // the asset.
    std::optional<MediaAsset> asset;
    if (!overlay) {
        if (draft().segments.size() < 2) return std::nullopt;
        asset = assets ? assets(piece->assetId) : std::nullopt;
        if (!asset) return std::nullopt;
    }

    // The target track; a new one exists only in the working document until the move commits.
    ReelDocument working = document();
    QString trackId;
    if (target.trackId) {
        const TimelineTrack* layer = layerById(working, *target.trackId);
        if (!layer || layer->kind != TrackKind::video || layer->locked) return std::nullopt;
        trackId = layer->id;
    } else {
        trackId = freeTrackId(working, newTrackId ? newTrackId() : QString());
        const auto videoTracks = std::count_if(working.tracks.begin(), working.tracks.end(),
                                               [](const TimelineTrack& t) { return t.kind == TrackKind::video; });
        TimelineTrack track;
        track.id = trackId;
        track.kind = TrackKind::video;
        track.name = enumLabel(TrackKind::video).value_or(enumName(TrackKind::video)) + QLatin1Char(' ') +
                     QString::number(videoTracks + 1);
        std::vector<TimelineTrack> tracks = working.tracks;
        const int at = std::clamp(*target.newTrackIndex, 0, int(tracks.size()));
        tracks.insert(tracks.begin() + at, std::move(track));
        working = working.copyWith({.tracks = std::move(tracks)});
    }

    if (overlay) {
        const VideoClip moved = overlay->copyWith({.trackId = trackId, .startMs = start});
        // A new track is empty; on an existing one the clip may only overlap itself.
        if (!isTrackFree(trackId, moved.startMs, moved.startMs + moved.durationMs, overlay->id)) return std::nullopt;
        working = replaceDocumentItem(working, moved);
        if (working == document()) return std::nullopt;  // dropped where it already was
        commitFromDocument(std::move(working), key);
        return SelectionRef::item(SelectionKind::video, itemId);
    }

    const VideoClip clip = overlayClipFromSegment(*piece, *asset, trackId, start);
    if (!isTrackFree(trackId, start, start + clip.durationMs)) return std::nullopt;

    std::vector<ReelSegment> segments = draft().segments;
    std::erase_if(segments, [&](const ReelSegment& s) { return s.id == itemId; });
    ReelDraft newDraft = draft().copyWith({.segments = std::move(segments)});
    // Magnet off: every remaining piece keeps its place (a gap stays where the piece was); magnet on:
    // the later pieces close up. The piece's adjustments stay in the document under its id.
    working = withGapsAfterRemoval(newDraft, working, {itemId});
    std::vector<VideoClip> videos = working.videos;
    videos.push_back(clip);
    working = working.copyWith({.videos = std::move(videos)});
    commit(current().withDraft(std::move(newDraft)).withDocument(std::move(working)), key);
    return SelectionRef::item(SelectionKind::video, itemId);
}

double EditorController::overlayFillFactor(const MediaAsset& asset) const {
    const double target = aspectRatioOf(draft().aspect);
    const qint64 width = asset.width.value_or(0);
    const qint64 height = asset.height.value_or(0);
    const double source = width >= 1 && height >= 1 ? double(width) / double(height) : target;
    const double r = source / target;
    const ReframeMode mode = draft().reframe;
    // Fitted inside the canvas, or filling its height and overflowing its width.
    return mode == ReframeMode::fitBlur || mode == ReframeMode::fitBlack ? std::min(r, 1.0) : std::max(r, 1.0);
}

VideoClip EditorController::overlayClipFromSegment(const ReelSegment& segment, const MediaAsset& asset,
                                                   const QString& trackId, qint64 startMs) const {
    const SourceAdjustments a = document().adjustmentsFor(segment.id);
    const double speed = std::clamp(a.speed, 0.25, 4.0);
    const double fill = overlayFillFactor(asset);
    // A crop centre the user placed keeps showing the same part of the picture.
    const bool framedByHand = draft().reframe == ReframeMode::manual || segment.multicam;
    const double shiftX = framedByHand && fill > 1 ? (0.5 - segment.cropX) * (fill - 1) : 0;

    VideoClip clip;
    clip.id = segment.id;
    clip.trackId = trackId;
    clip.path = asset.localPath;
    clip.startMs = startMs;
    // At least 1 ms: a tiny range at a high speed would round to nothing.
    clip.durationMs = std::max<qint64>(1, qRound64(double(segment.endMs - segment.startMs) / speed));
    clip.inPointMs = segment.startMs;
    clip.speed = speed;
    clip.x = shiftX * a.scale + 0.5 + a.offsetX;
    clip.y = a.offsetY + 0.5;
    clip.width = fill * a.scale;
    clip.rotation = a.rotation;
    clip.opacity = a.opacity;
    clip.volume = std::clamp(a.volume, 0.0, 2.0);
    clip.useAudio = asset.hasAudio;
    clip.assetId = asset.id;
    clip.effects = a.effects;
    clip.scaleY = a.scaleY;
    clip.blend = OverlayBlend::normal;
    clip.disabled = false;
    clip.filter = a.filter;
    clip.animIn = OverlayAnimation::none;
    clip.animOut = OverlayAnimation::none;
    clip.linkId = a.linkId;
    clip.voiceEffect = a.voiceEffect;
    return clip;
}

std::optional<SelectionRef> EditorController::transferOverlayToMain(const VideoClip& clip, qint64 startMs,
                                                                    const AssetLookup& assets,
                                                                    const std::optional<QString>& key) {
    if (disposed_ || isMainTrackLocked()) return std::nullopt;
    // Only an overlay of this document can leave its track, and its id must not name a piece yet.
    const VideoClip* own = overlayById(document(), clip.id);
    if (!own || isTrackLocked(own->trackId) || isSegmentId(clip.id)) return std::nullopt;
    if (!clip.assetId || !assets) return std::nullopt;
    const std::optional<MediaAsset> asset = assets(*clip.assetId);
    if (!asset) return std::nullopt;
    const qint64 start = std::max<qint64>(0, startMs);

    ReelSegment piece;
    piece.id = clip.id;
    piece.assetId = asset->id;
    piece.type = SegmentType::clip;
    piece.startMs = clip.inPointMs;
    piece.endMs = clip.inPointMs + std::max<qint64>(1, qRound64(double(clip.durationMs) * clip.speed));
    piece.label = asset->title;
    piece.cropX = 0.5;
    piece.cropY = 0.5;
    piece.multicam = false;

    std::vector<ReelSegment> hooks;
    std::vector<ReelSegment> clips;
    for (const ReelSegment& s : draft().orderedSegments()) (s.type == SegmentType::hook ? hooks : clips).push_back(s);

    std::size_t position = clips.size();
    const MainTrack& track = mainTrack();
    if (!track.placements.empty() && start < std::max(track.placedEndMs(), track.minLengthMs)) {
        const MainTrackPlacement* under = &track.placements.front();
        for (const MainTrackPlacement& p : track.placements) {
            if (p.startMs <= start) under = &p;
        }
        const auto at = std::find_if(clips.begin(), clips.end(),
                                     [&](const ReelSegment& s) { return s.id == under->segment.id; });
        if (at == clips.end()) {
            position = 0;  // over a hook: the first clip
        } else {
            const std::size_t i = std::size_t(at - clips.begin());
            // Past the middle of the piece it goes after it; up to the middle, before it.
            position = (start - under->startMs) * 2 > under->lengthMs ? i + 1 : i;
        }
    }
    clips.insert(clips.begin() + std::ptrdiff_t(position), piece);
    std::vector<ReelSegment> segments = std::move(hooks);
    segments.insert(segments.end(), clips.begin(), clips.end());

    const double fill = overlayFillFactor(*asset);
    const double scale = fill > 0 ? clip.width / fill : 1;
    const SourceAdjustments adjustments = document().adjustmentsFor(clip.id).copyWith({
        .volume = clip.volume,
        .linkId = std::optional<QString>(clip.linkId),
        .voiceEffect = clip.voiceEffect,
        .scale = scale,
        .scaleY = clip.scaleY,
        .offsetX = clip.x - 0.5,
        .offsetY = clip.y - 0.5,
        .rotation = clip.rotation,
        .opacity = clip.opacity,
        .speed = clip.speed,
        .transition = TransitionType::cut,
        .filter = clip.filter,
        .effects = clip.effects,
    });

    std::vector<VideoClip> videos = document().videos;
    std::erase_if(videos, [&](const VideoClip& v) { return v.id == clip.id; });
    // The gaps stay as they are, whatever the magnet.
    ReelDocument doc = document().copyWith({.videos = std::move(videos)}).withSourceAdjustments(clip.id, adjustments);
    ReelDraft newDraft = draft().copyWith({.segments = std::move(segments)});
    commit(current().withDraft(std::move(newDraft)).withDocument(std::move(doc)), key);
    return SelectionRef::segment(clip.id);
}

}  // namespace cutloom
