#pragma once
// The reel document: everything the editor lays on top of a reel's segment list and the renderer
// needs besides it (tracks, clips, per-piece adjustments, captions, grade, LUT, background, mix,
// markers, groups, compounds, multicam, gaps), and its compact JSON form.
//
// Owns: the document's value types and their JSON. Plain immutable values, readable from any
// thread; encode and decode keep no state and never touch the disk.

#include "app/model/caption_track.h"
#include "app/model/clips.h"
#include "app/model/color_grade.h"
#include "app/model/source_adjustments.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace cutloom {

struct TimelineTrack {
    QString id;
    TrackKind kind = TrackKind::video;
    QString name;
    bool hidden = false;
    bool locked = false;
    bool muted = false;
    bool solo = false;
    double gain = 1;  // 0..2
    double pan = 0;   // -1..1

    bool operator==(const TimelineTrack&) const = default;

    static TimelineTrack defaultMain();
    // Anything that differs from a plain track (hidden, locked, muted, solo, gain not 1, pan not 0).
    bool hasSettings() const;

    struct Changes {
        std::optional<QString> name;
        std::optional<bool> hidden, locked, muted, solo;
        std::optional<double> gain, pan;
    };
    // id and kind are always kept.
    TimelineTrack copyWith(const Changes& changes) const;

    nlohmann::ordered_json toJson() const;
    // gain clamped to 0..2, pan to -1..1; an unknown kind is a FormatError.
    static TimelineTrack fromJson(const nlohmann::ordered_json& object);
};

inline const QString kMainTrackId = QStringLiteral("__main__");

struct ReelDocument {
    TimelineTrack mainTrack = TimelineTrack::defaultMain();
    std::vector<std::pair<QString, qint64>> gaps;        // segment id -> blank ms before it (>= 1)
    std::vector<std::pair<QString, CompoundClip>> compounds;
    std::vector<QStringList> groups;
    std::optional<MulticamSync> multicamSync;
    ColorGrade grade;
    std::vector<qint64> beatMarkers;
    CaptionTrack captions;
    std::vector<TextClip> texts;
    std::vector<ImageClip> images;
    std::vector<TimelineTrack> tracks;
    std::vector<VideoClip> videos;
    std::vector<EffectClip> effects;
    AdjustmentsMap sourceAdjustments;
    std::vector<AudioClip> audio;
    AudioMix mix;
    std::optional<QString> lutPath;
    quint32 backgroundColor = 0xFF000000;
    std::optional<CanvasBackground> canvasBackground;

    bool operator==(const ReelDocument&) const = default;

    static const ReelDocument& defaultDocument();

    // Compact JSON text. Throws FormatError when a real is not finite.
    static QString encode(const ReelDocument& document);
    static QByteArray encodeUtf8(const ReelDocument& document);
    nlohmann::ordered_json toJson() const;

    // None or empty text gives the default document (without tracks). Anything else is read whole
    // and passed through ensureTracks, or fails with FormatError / ArgumentError.
    static ReelDocument decode(const std::optional<QString>& text);
    static ReelDocument decodeUtf8(const QByteArray& utf8);
    // The document in a JSON object (an edit template's "look").
    static ReelDocument fromJson(const nlohmann::ordered_json& object);

    struct Changes {
        std::optional<TimelineTrack> mainTrack;
        std::optional<std::vector<std::pair<QString, qint64>>> gaps;
        std::optional<std::vector<std::pair<QString, CompoundClip>>> compounds;
        std::optional<std::vector<QStringList>> groups;
        std::function<std::optional<MulticamSync>()> multicamSync;  // given: called once, may clear
        std::optional<ColorGrade> grade;
        std::optional<std::vector<qint64>> beatMarkers;
        std::optional<CaptionTrack> captions;
        std::optional<std::vector<TextClip>> texts;
        std::optional<std::vector<ImageClip>> images;
        std::optional<std::vector<TimelineTrack>> tracks;
        std::optional<std::vector<VideoClip>> videos;
        std::optional<std::vector<EffectClip>> effects;
        std::optional<AdjustmentsMap> sourceAdjustments;
        std::optional<std::vector<AudioClip>> audio;
        std::optional<AudioMix> mix;
        std::function<std::optional<QString>()> lutPath;                    // given: called once
        std::optional<quint32> backgroundColor;
        std::function<std::optional<CanvasBackground>()> canvasBackground;  // given: called once
    };
    ReelDocument copyWith(const Changes& changes) const;

    // Every clip on a track of a fitting kind; missing default tracks appended in the order needed.
    ReelDocument ensureTracks() const;

    // The latest end of the enabled text, image, overlay-video and audio clips and of the effect
    // clips of at least 1 ms; 0 when there is none.
    qint64 contentEndMs() const;
    // The text, image, video and audio clip lists without their disabled clips (order kept).
    ReelDocument withoutDisabledClips() const;

    // The adjustments of a segment, or the defaults when it has none.
    SourceAdjustments adjustmentsFor(const QString& segmentId) const;
    // segmentId mapped to adjustments (an existing entry replaced in place, a new one appended).
    ReelDocument withSourceAdjustments(const QString& segmentId, const SourceAdjustments& adjustments) const;
};

// The step of ensureTracks for one clip: keeps a fitting track id, else takes the default id
// (adding that track to `tracks` and `kinds` when it does not exist yet).
class TrackResolver {
public:
    explicit TrackResolver(std::vector<TimelineTrack> tracks);
    QString resolveTrackId(const QString& trackId, std::initializer_list<TrackKind> allowed, const QString& defaultId,
                           TrackKind defaultKind, const QString& defaultName);
    std::vector<TimelineTrack> takeTracks() { return std::move(tracks_); }

private:
    std::vector<TimelineTrack> tracks_;
    std::vector<std::pair<QString, TrackKind>> kinds_;  // later tracks of the same id win
    const TrackKind* kindOf(const QString& id) const;
};

// Any clip of the document.
using DocumentItem = std::variant<VideoClip, ImageClip, TextClip, AudioClip, EffectClip>;

// Puts a changed clip back: every element of its list with the item's id is replaced.
ReelDocument replaceDocumentItem(const ReelDocument& document, const DocumentItem& item);

}  // namespace cutloom
