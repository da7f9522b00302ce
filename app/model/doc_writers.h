#pragma once
// Writing helpers of the reel document's JSON form (the counterpart of doc_json.h): each part
// written straight into a json::Writer, in the order and form its toJson() tree has. Defined next
// to each part's reader; for the model's own sources.

#include "app/model/json_writer.h"
#include "app/model/reel_document.h"
#include "app/model/transcript.h"

#include <string_view>

namespace cutloom {

void writeJson(json::Writer& out, const CaptionStyle& style);
void writeJson(json::Writer& out, const CaptionTranslation& translation);
void writeJson(json::Writer& out, const CaptionTrack& captions);
void writeJson(json::Writer& out, const Keyframe& keyframe);
void writeJson(json::Writer& out, const ClipMask& mask);
void writeJson(json::Writer& out, const SubjectMask& mask);
void writeJson(json::Writer& out, const ChromaKeySettings& key);
void writeJson(json::Writer& out, const EffectEntry& effect);
void writeJson(json::Writer& out, const VideoClip& clip);
void writeJson(json::Writer& out, const ImageClip& clip);
void writeJson(json::Writer& out, const TextClip& clip);
void writeJson(json::Writer& out, const AudioClip& clip);
void writeJson(json::Writer& out, const EffectClip& clip);
void writeJson(json::Writer& out, const ColorStats& stats);
void writeJson(json::Writer& out, const GradeMatch& match);
void writeJson(json::Writer& out, const ColorGrade& grade);
void writeJson(json::Writer& out, const AudioMix& mix);
void writeJson(json::Writer& out, const TimelineTrack& track);
void writeJson(json::Writer& out, const ReelDocument& document);
void writeJson(json::Writer& out, const BeautySettings& beauty);
void writeJson(json::Writer& out, const StabilizationTrack& track);
void writeJson(json::Writer& out, const CanvasBackground& background);
void writeJson(json::Writer& out, const SourceAdjustments& adjustments);
void writeJson(json::Writer& out, const ReelSegment& segment);
void writeJson(json::Writer& out, const CompoundClip& compound);
void writeJson(json::Writer& out, const MulticamSync& sync);
void writeJson(json::Writer& out, const Word& word);
void writeJson(json::Writer& out, const TranscriptSegment& segment);

// The member `key` of the open object, written only when the value has a form (not linear, not
// normal); an empty key writes the bare value.
void writeJsonField(json::Writer& out, std::string_view key, const Easing& easing);
void writeJsonField(json::Writer& out, std::string_view key, const VoiceEffect& effect);

// The adjustments by segment as one object, a segment given twice merged as a tree merges it.
void writeAdjustments(json::Writer& out, const AdjustmentsMap& map);

}  // namespace cutloom
