#pragma once
// The application's enumerations: every closed set of named choices, with its values in declared
// order and the constant data each value carries. Values are stored by name (enumName) and read
// back with enumFromName; their text form is enumToString ("JobKind.render"). The data of a value
// is reached with info(value) (a struct per enumeration) and, where there is one, label(value):
// the built-in display text in Indonesian, the application's source language. Screens show the
// localised display name when there is one and fall back to label().

#include "app/model/enum_traits.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace cutloom {

struct CaptionStyle;

// --- Reels, segments, validation and AI reel picking --------------------------------------------

CUTLOOM_ENUM(ReelKind, "ReelKind", reel, video)
CUTLOOM_ENUM(SegmentType, "SegmentType", hook, clip)
CUTLOOM_ENUM(IssueLevel, "IssueLevel", error, warning)
CUTLOOM_ENUM(ReelAspect, "ReelAspect", portrait9x16, square1x1, portrait4x5, landscape16x9)
CUTLOOM_ENUM(ReframeMode, "ReframeMode", center, manual, fitBlur, fitBlack, autoFace, autoFaceMulti)
CUTLOOM_ENUM(PlatformLimit, "PlatformLimit", shorts, reels, tiktok, classic60, classic90, unlimited)
CUTLOOM_ENUM(PostPlatform, "PostPlatform", tiktok, reels, shorts)
CUTLOOM_ENUM(ClipStyle, "ClipStyle", edukasi, lucu, motivasi, cerita, kontroversial)

struct ReelAspectInfo { const char* label; int width; int height; };
struct PlatformLimitInfo { const char* label; int maxSeconds; };
const ReelAspectInfo& info(ReelAspect value);
const PlatformLimitInfo& info(PlatformLimit value);
QString label(ReelAspect value);
QString label(ReframeMode value);
QString label(PlatformLimit value);
QString label(PostPlatform value);
QString label(ClipStyle value);
// The choice text: the display name, then " (" seconds "s)" unless the limit is unlimited.
QString platformLimitChoiceText(PlatformLimit value, const QString& displayName);

// --- Timeline, clips and effects ----------------------------------------------------------------

CUTLOOM_ENUM(TrackKind, "TrackKind", video, sticker, text, audio, effect)
CUTLOOM_ENUM(SelectionKind, "SelectionKind", segment, text, image, audio, captions, video, effect)
CUTLOOM_ENUM(TrimTool, "TrimTool", select, ripple, roll, slip, slide)
CUTLOOM_ENUM(TransitionType, "TransitionType", cut, fade, dissolve, fadeBlack, fadeWhite, slideLeft, slideRight,
             slideUp, slideDown, smoothLeft, smoothUp, wipeLeft, wipeUp, circleOpen, circleClose, radial, pixelize,
             hBlur, squeeze, zoomIn)
CUTLOOM_ENUM(TransitionShape, "TransitionShape", mix, throughColor, horizontal, vertical, circle, sweep, slide, squeeze,
             zoom)
CUTLOOM_ENUM(OverlayAnimation, "OverlayAnimation", none, fade, pop, slide)
CUTLOOM_ENUM(OverlayBlend, "OverlayBlend", normal, screen, multiply, overlay, darken, lighten, add, softLight,
             hardLight, difference, colorDodge, colorBurn)
CUTLOOM_ENUM(EffectType, "EffectType", shake, zoomPulse, flash, blur, glitch, rgbSplit, vignette, filmGrain,
             blackWhite, mirror, sepia, invert, posterize, pixelate, vhs, strobe, zoomIn, fisheye, sketch, letterbox)
CUTLOOM_ENUM(FilterPreset, "FilterPreset", none, cinematic, warm, cool, vintage, vivid, faded, mono, tealOrange,
             dramatic)
CUTLOOM_ENUM(SpeedCurve, "SpeedCurve", none, montage, hero, bullet, flashIn, flashOut)
CUTLOOM_ENUM(EasePreset, "EasePreset", linear, easeIn, easeOut, easeInOut, custom)
CUTLOOM_ENUM(MaskShape, "MaskShape", rect, ellipse, line)
CUTLOOM_ENUM(CanvasFill, "CanvasFill", color, blur, image)
CUTLOOM_ENUM(AudioRole, "AudioRole", music, sfx, voiceOver)
CUTLOOM_ENUM(VoicePreset, "VoicePreset", normal, chipmunk, deep, robot, telephone, radio, cave, megaphone)
CUTLOOM_ENUM(TemplateAnchor, "TemplateAnchor", start, end, whole)

struct TrimToolInfo { const char* label; const char* shortcut; };
struct TransitionTypeInfo { const char* label; const char* ffmpegName; };  // ffmpegName null for cut
struct OverlayBlendInfo { const char* label; const char* ffmpegMode; };    // ffmpegMode null for normal
struct FilterPresetInfo {
    const char* label;
    double contrast, brightness, saturation, redGain, greenGain, blueGain;
};
struct SpeedPoint { double position; double factor; };
struct SpeedCurveInfo { const char* label; std::vector<SpeedPoint> points; };
struct EasePresetInfo { const char* code; };

const TrimToolInfo& info(TrimTool value);
const TransitionTypeInfo& info(TransitionType value);
const OverlayBlendInfo& info(OverlayBlend value);
const FilterPresetInfo& info(FilterPreset value);
const SpeedCurveInfo& info(SpeedCurve value);
const EasePresetInfo& info(EasePreset value);
QString label(TrackKind value);
QString label(TrimTool value);
QString label(TransitionType value);
QString label(OverlayAnimation value);
QString label(OverlayBlend value);
QString label(EffectType value);
QString label(FilterPreset value);
QString label(SpeedCurve value);
QString label(MaskShape value);
QString label(AudioRole value);
std::optional<QString> ffmpegName(TransitionType value);
std::optional<QString> ffmpegMode(OverlayBlend value);

// --- Captions and text --------------------------------------------------------------------------

CUTLOOM_ENUM(CaptionHighlight, "CaptionHighlight", karaoke, activeWord, popWord, none)
CUTLOOM_ENUM(CaptionPreset, "CaptionPreset", clean, korvel, greenPop, boxed, neon, impact, pastel, yellowBox, minimal,
             purple)
CUTLOOM_ENUM(TextAnimation, "TextAnimation", none, fade, pop, slideUp, typewriter, wordPop)
CUTLOOM_ENUM(TextLoop, "TextLoop", none, pulse, wiggle)
CUTLOOM_ENUM(CaptionTranslationMode, "CaptionTranslationMode", replace, bilingual)

QString label(CaptionHighlight value);
QString label(CaptionPreset value);
QString label(TextAnimation value);
QString label(TextLoop value);
// The complete caption style a preset stands for (clean is the default caption style).
CaptionStyle captionPresetStyle(CaptionPreset value);

// --- Colour grading -----------------------------------------------------------------------------

CUTLOOM_ENUM(HueRange, "HueRange", red, orange, yellow, green, cyan, blue, purple, magenta)
CUTLOOM_ENUM(CurveChannel, "CurveChannel", master, red, green, blue)

struct HueRangeInfo { const char* label; double hueCenter; };
const HueRangeInfo& info(HueRange value);
QString label(HueRange value);

// --- Jobs, outside programs and rendering -------------------------------------------------------

CUTLOOM_ENUM(JobKind, "JobKind", download, analyze, transcribe, render)
CUTLOOM_ENUM(JobStatus, "JobStatus", queued, running, done, failed, cancelled)
CUTLOOM_ENUM(JobPause, "JobPause", user, hold)
CUTLOOM_ENUM(Tool, "Tool", ffmpeg, ffprobe, whisper, ytDlp, facetrack, segment)
CUTLOOM_ENUM(ProcessPriority, "ProcessPriority", normal, low)
// x264 is the Linux build's software encoder (Debian's FFmpeg has no OpenH264).
CUTLOOM_ENUM(VideoEncoder, "VideoEncoder", videotoolbox, nvenc, qsv, amf, mediaFoundation, openh264, x264)
CUTLOOM_ENUM(VideoCodec, "VideoCodec", h264, hevc)
CUTLOOM_ENUM(RenderQuality, "RenderQuality", draft, standard, high)
CUTLOOM_ENUM(OutputResolution, "OutputResolution", r720, r1080, r1440, r2160)
CUTLOOM_ENUM(HwDecode, "HwDecode", d3d11va, cuda, qsv)

struct JobKindInfo { bool pausable; const char* label; int maxRunning; };
struct ToolInfo { const char* executable; const char* envVar; };
struct VideoEncoderInfo { const char* encoder; const char* label; bool hardware; };
struct RenderQualityInfo { int bitrateKbps; };
struct OutputResolutionInfo { const char* label; int height; };
struct HwDecodeInfo { const char* hwaccel; };
const JobKindInfo& info(JobKind value);
const ToolInfo& info(Tool value);
const VideoEncoderInfo& info(VideoEncoder value);
const RenderQualityInfo& info(RenderQuality value);
const OutputResolutionInfo& info(OutputResolution value);
const HwDecodeInfo& info(HwDecode value);
QString label(JobKind value);
QString label(VideoEncoder value);
QString label(VideoCodec value);
QString label(OutputResolution value);
// The encoder named by a stored `video_encoder` setting; "libx264" reads as x264.
std::optional<VideoEncoder> videoEncoderFromFfmpegName(QStringView encoder);

// --- Transcription, analysis and AI -------------------------------------------------------------

CUTLOOM_ENUM(TranscriptSource, "TranscriptSource", sourceSubtitle, imported, whisper)
CUTLOOM_ENUM(TranscriptFormat, "TranscriptFormat", txt, srt, vtt)
CUTLOOM_ENUM(WhisperModel, "WhisperModel", base, small, medium)
CUTLOOM_ENUM(ModelState, "ModelState", installed, missing)
CUTLOOM_ENUM(SegmentEngine, "SegmentEngine", auto_, vision, modnet)
CUTLOOM_ENUM(DownloadQuality, "DownloadQuality", best, p1080, p720, audioOnly)
CUTLOOM_ENUM(SocialPlatform, "SocialPlatform", youtube, instagram, facebook, tiktok, x, other)

struct TranscriptFormatInfo { const char* extension; };
struct WhisperModelInfo { const char* fileStem; const char* label; int sizeMb; const char* sha256; };
const TranscriptFormatInfo& info(TranscriptFormat value);
const WhisperModelInfo& info(WhisperModel value);
QString label(WhisperModel value);
QString label(SegmentEngine value);
QString label(DownloadQuality value);
QString label(SocialPlatform value);
// "ggml-" + fileStem + ".bin"
QString whisperModelFileName(WhisperModel value);

// --- Projects, publishing and the rest of the application ---------------------------------------

CUTLOOM_ENUM(ProjectSort, "ProjectSort", updated, name, created)
CUTLOOM_ENUM(SchedulePlatform, "SchedulePlatform", tiktok, instagram, youtube, other)
CUTLOOM_ENUM(ReminderKind, "ReminderKind", early, due, snooze)
CUTLOOM_ENUM(FeedbackCategory, "FeedbackCategory", bug, feature, question, other)
CUTLOOM_ENUM(AnnouncementKind, "AnnouncementKind", announcement, video)
CUTLOOM_ENUM(VideoSource, "VideoSource", none, youtube, upload)
CUTLOOM_ENUM(BannerTone, "BannerTone", info, promo, warning)
CUTLOOM_ENUM(LibraryTab, "LibraryTab", media, audio, text, sticker, effect, transition, filter, adjust, grade)
CUTLOOM_ENUM(PaneEdge, "PaneEdge", left, right, top)

struct SchedulePlatformInfo { const char* label; quint32 color; const char* uploadPage; };  // page null for other
// Icons are theme icon names (freedesktop naming) the screens look up.
struct IconInfo { const char* icon; };
const SchedulePlatformInfo& info(SchedulePlatform value);
const IconInfo& info(FeedbackCategory value);
const IconInfo& info(LibraryTab value);
QString label(SchedulePlatform value);

// --- Screen-local enumerations (their text forms begin with an underscore) ----------------------

CUTLOOM_ENUM(Way, "_Way", ai, manual, whole)
CUTLOOM_ENUM(Drag, "_Drag", none, scrub, trimStart, trimEnd)
CUTLOOM_ENUM(Mode, "_Mode", move, scale, rotate, captions)
CUTLOOM_ENUM(ScopeMode, "_ScopeMode", histogram, waveform, vectorscope)
CUTLOOM_ENUM(View, "_View", month, week, list)
CUTLOOM_ENUM(ModelKind, "_ModelKind", text, pro, tts, image, video)
CUTLOOM_ENUM(Stage, "_Stage", language, intro, setup, app)

// The offered model identifiers of a task; the first is the setting's default.
const QStringList& models(ModelKind value);

}  // namespace cutloom
