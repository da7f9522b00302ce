#include "app/model/enums.h"

#include "app/model/caption_track.h"

#include <array>

namespace cutloom {

namespace {
template <typename E, typename T, std::size_t N>
const T& row(const std::array<T, N>& table, E value) {
    static_assert(N == EnumTraits<E>::count, "one row per value");
    return table[std::size_t(value)];
}
QString text(const char* latin) { return QString::fromUtf8(latin); }

// --- Reels ---
constexpr std::array<ReelAspectInfo, 4> kAspects{{
    {"9:16", 1080, 1920}, {"1:1", 1080, 1080}, {"4:5", 1080, 1350}, {"16:9", 1920, 1080}}};
constexpr std::array<const char*, 6> kReframe{
    "Crop tengah", "Crop manual", "Fit + blur", "Fit + hitam", "Crop otomatis (wajah)", "Crop otomatis (multi wajah)"};
constexpr std::array<PlatformLimitInfo, 6> kLimits{{{"YouTube Shorts", 180}, {"Instagram Reels", 180},
                                                     {"TikTok", 600}, {"60 detik", 60}, {"90 detik", 90},
                                                     {"Tanpa batas", 0}}};
constexpr std::array<const char*, 3> kPostPlatforms{"TikTok", "Instagram Reels", "YouTube Shorts"};
constexpr std::array<const char*, 5> kClipStyles{"Edukasi / tips", "Lucu / menghibur", "Motivasi", "Storytelling",
                                                 "Opini berani"};

// --- Timeline ---
constexpr std::array<const char*, 5> kTrackKinds{"Video", "Stiker", "Teks", "Audio", "Efek"};
constexpr std::array<TrimToolInfo, 5> kTrimTools{
    {{"Pilih", "Esc"}, {"Ripple", "B"}, {"Roll", "N"}, {"Slip", "Y"}, {"Slide", "U"}}};
constexpr std::array<TransitionTypeInfo, 20> kTransitions{{
    {"Cut", nullptr},
    {"Fade", "fade"},
    {"Dissolve", "dissolve"},
    {"Fade hitam", "fadeblack"},
    {"Fade putih", "fadewhite"},
    {"Slide kiri", "slideleft"},
    {"Slide kanan", "slideright"},
    {"Slide atas", "slideup"},
    {"Slide bawah", "slidedown"},
    {"Halus kiri", "smoothleft"},
    {"Halus atas", "smoothup"},
    {"Wipe", "wipeleft"},
    {"Wipe atas", "wipeup"},
    {"Lingkaran", "circleopen"},
    {"Lingkaran tutup", "circleclose"},
    {"Radial", "radial"},
    {"Piksel", "pixelize"},
    {"Blur", "hblur"},
    {"Remas", "squeezeh"},
    {"Zoom", "zoomin"},
}};
constexpr std::array<const char*, 4> kOverlayAnimations{"Tidak ada", "Fade", "Pop", "Slide"};
constexpr std::array<OverlayBlendInfo, 12> kBlends{{
    {"Normal", nullptr},
    {"Layar", "screen"},
    {"Perkalian", "multiply"},
    {"Overlay", "overlay"},
    {"Gelapkan", "darken"},
    {"Terangkan", "lighten"},
    {"Tambah", "addition"},
    {"Cahaya lembut", "softlight"},
    {"Cahaya keras", "hardlight"},
    {"Selisih", "difference"},
    {"Dodge warna", "dodge"},
    {"Burn warna", "burn"},
}};
constexpr std::array<const char*, 20> kEffects{
    "Goyang", "Zoom denyut", "Flash", "Blur", "Glitch", "RGB split", "Vignette", "Film grain", "Hitam putih", "Cermin",
    "Sepia", "Negatif", "Posterisasi", "Piksel", "VHS", "Strobo", "Zoom masuk", "Mata ikan", "Sketsa", "Bar sinema"};
constexpr std::array<FilterPresetInfo, 10> kFilters{{
    {"Asli", 1.0, 0.0, 1.0, 1.0, 1.0, 1.0},
    {"Sinematik", 1.15, -0.03, 0.85, 1.0, 0.98, 1.06},
    {"Hangat", 1.05, 0.02, 1.1, 1.1, 1.0, 0.88},
    {"Dingin", 1.05, 0.0, 0.95, 0.9, 1.0, 1.12},
    {"Vintage", 0.9, 0.04, 0.75, 1.08, 1.0, 0.85},
    {"Cerah", 1.12, 0.02, 1.35, 1.0, 1.0, 1.0},
    {"Pudar", 0.8, 0.06, 0.8, 1.0, 1.0, 1.0},
    {"Hitam putih", 1.1, 0.0, 0.0, 1.0, 1.0, 1.0},
    {"Teal & oranye", 1.1, 0.0, 1.1, 1.08, 0.98, 0.95},
    {"Dramatis", 1.35, -0.05, 0.9, 1.0, 1.0, 1.0},
}};
const std::array<SpeedCurveInfo, 6>& speedCurves() {
    static const std::array<SpeedCurveInfo, 6> curves{{
        {"Konstan", {{0, 1}, {1, 1}}},
        {"Montase", {{0, 1}, {0.3, 3}, {0.5, 0.4}, {0.7, 3}, {1, 1}}},
        {"Hero", {{0, 1.5}, {0.4, 1.5}, {0.5, 0.3}, {0.6, 1.5}, {1, 1.5}}},
        {"Bullet", {{0, 3}, {0.4, 0.3}, {0.6, 0.3}, {1, 3}}},
        {"Flash in", {{0, 4}, {0.5, 1}, {1, 1}}},
        {"Flash out", {{0, 1}, {0.5, 1}, {1, 4}}},
    }};
    return curves;
}
constexpr std::array<EasePresetInfo, 5> kEases{{{"lin"}, {"in"}, {"out"}, {"io"}, {"cb"}}};
constexpr std::array<const char*, 3> kMasks{"Persegi", "Lingkaran", "Garis (setengah)"};
constexpr std::array<const char*, 3> kRoles{"Musik", "SFX", "Voice-over"};

// --- Captions ---
constexpr std::array<const char*, 4> kHighlights{"Karaoke (isi bertahap)", "Kata aktif saja", "Kata aktif + pop",
                                                 "Tanpa highlight"};
struct PresetRow {
    const char* label;
    const char* font;
    double size;
    bool bold, italic;
    quint32 color, highlight, outline;
    double outlineWidth;
    quint32 shadow;
    double shadowDistance;
    std::optional<quint32> box;
    bool upper;
};
const std::array<PresetRow, 10>& presets() {
    static const std::array<PresetRow, 10> rows{{
        {"Clean", "Arial", 72, true, false, 0xFFFFFFFF, 0xFFFFD60A, 0xFF000000, 6, 0x80000000, 2, std::nullopt, false},
        {"Bold kuning", "Arial Black", 80, true, false, 0xFFFFFFFF, 0xFFFFD60A, 0xFF000000, 8, 0x80000000, 2,
         std::nullopt, true},
        {"Hijau pop", "Arial", 80, true, false, 0xFFFFFFFF, 0xFF34C759, 0xFF000000, 7, 0x80000000, 2, std::nullopt,
         false},
        {"Kotak hitam", "Arial", 64, true, false, 0xFFFFFFFF, 0xFFFF4D6D, 0xFF000000, 12, 0x80000000, 0, 0xCC000000u,
         false},
        {"Neon", "Arial", 76, true, false, 0xFFE8FFFF, 0xFF00F0FF, 0xFF0050FF, 5, 0xCC00C8FF, 3, std::nullopt, false},
        {"Impact", "Impact", 90, false, false, 0xFFFFFFFF, 0xFFFF3B30, 0xFF000000, 6, 0x80000000, 2, std::nullopt,
         true},
        {"Pastel", "Arial", 70, true, false, 0xFF3A2E5C, 0xFFE0559A, 0xFFFFF4FB, 8, 0x80000000, 0, std::nullopt, false},
        {"Kotak kuning", "Arial", 66, true, false, 0xFF111111, 0xFFD7263D, 0xFF000000, 12, 0x80000000, 0, 0xFFFFD60Au,
         false},
        {"Minimal kecil", "Arial", 52, false, false, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 3, 0x80000000, 1,
         std::nullopt, false},
        {"Ungu tebal", "Arial Black", 78, true, false, 0xFFFFFFFF, 0xFFB66DFF, 0xFF000000, 8, 0x80000000, 2,
         std::nullopt, true},
    }};
    return rows;
}
constexpr std::array<const char*, 6> kTextAnimations{"Tidak ada", "Fade", "Pop", "Naik", "Ketik per kata",
                                                     "Pop per kata"};
constexpr std::array<const char*, 3> kTextLoops{"Tidak ada", "Denyut", "Goyang"};

// --- Grading ---
constexpr std::array<HueRangeInfo, 8> kHues{{{"Merah", 0},
                                             {"Oranye", 30},
                                             {"Kuning", 60},
                                             {"Hijau", 120},
                                             {"Cyan", 180},
                                             {"Biru", 240},
                                             {"Ungu", 275},
                                             {"Magenta", 315}}};

// --- Jobs and tools ---
constexpr std::array<JobKindInfo, 4> kJobKinds{
    {{false, "Download", 2}, {false, "Analisis media", 2}, {false, "Transkrip", 1}, {true, "Render", 1}}};
constexpr std::array<ToolInfo, 6> kTools{{{"ffmpeg", "CUTLOOM_FFMPEG"},
                                          {"ffprobe", "CUTLOOM_FFPROBE"},
                                          {"whisper-cli", "CUTLOOM_WHISPER"},
                                          {"yt-dlp", "CUTLOOM_YTDLP"},
                                          {"facetrack", "CUTLOOM_FACETRACK"},
                                          {"segment", "CUTLOOM_SEGMENT"}}};
constexpr std::array<VideoEncoderInfo, 7> kEncoders{{
    {"h264_videotoolbox", "VideoToolbox (Apple)", true},
    {"h264_nvenc", "NVIDIA NVENC", true},
    {"h264_qsv", "Intel Quick Sync", true},
    {"h264_amf", "AMD AMF", true},
    {"h264_mf", "Media Foundation (Windows)", false},
    {"libopenh264", "OpenH264 (software)", false},
    {"libx264", "x264 (software)", false},
}};
constexpr std::array<const char*, 2> kCodecs{"H.264", "HEVC (H.265)"};
constexpr std::array<RenderQualityInfo, 3> kQualities{{{4000}, {10000}, {16000}}};
constexpr std::array<OutputResolutionInfo, 4> kResolutions{
    {{"720p", 720}, {"1080p", 1080}, {"2K (1440p)", 1440}, {"4K (2160p)", 2160}}};
constexpr std::array<HwDecodeInfo, 3> kHwDecodes{{{"vaapi"}, {"cuda"}, {"qsv"}}};

// --- Transcription ---
constexpr std::array<TranscriptFormatInfo, 3> kFormats{{{"txt"}, {"srt"}, {"vtt"}}};
// Published SHA-256 digests of the ggml model files of whisper.cpp.
constexpr std::array<WhisperModelInfo, 3> kModels{{
    {"base", "Base", 148, "60ed5bc3dd14eea856493d334349b405782ddcaf0028d4b5df4088345fba2efe"},
    {"small", "Small", 488, "1be3a9b2063867b937e64e2ec7483364a79917e157fa98c5d94b5c1fffea987b"},
    {"medium", "Medium", 1533, "6c14d5adee5f86394037b4e4e8b59f1673b6cee10e3cf0b11bbdbee79c156208"},
}};
constexpr std::array<const char*, 3> kSegmentEngines{"Otomatis", "Apple Vision (bawaan macOS)", "MODNet"};
constexpr std::array<const char*, 4> kDownloadQualities{"Terbaik", "1080p", "720p", "Audio saja"};
constexpr std::array<const char*, 6> kSocial{"YouTube", "Instagram", "Facebook", "TikTok", "X / Twitter",
                                             "Situs lain"};

// --- Publishing ---
constexpr std::array<SchedulePlatformInfo, 4> kSchedule{{
    {"TikTok", 0xFF25F4EE, "https://www.tiktok.com/upload"},
    {"Instagram", 0xFFE1306C, "https://www.instagram.com/"},
    {"YouTube Shorts", 0xFFFF0000, "https://studio.youtube.com/"},
    {"Lainnya", 0xFF8E8E93, nullptr},
}};
constexpr std::array<IconInfo, 4> kFeedbackIcons{
    {{"tools-report-bug"}, {"starred"}, {"help-about"}, {"mail-message"}}};
constexpr std::array<IconInfo, 9> kLibraryIcons{{{"video-x-generic"},
                                                 {"audio-x-generic"},
                                                 {"insert-text"},
                                                 {"face-smile"},
                                                 {"applications-graphics"},
                                                 {"media-playlist-shuffle"},
                                                 {"color-management"},
                                                 {"preferences-system"},
                                                 {"preferences-color"}}};
}  // namespace

const ReelAspectInfo& info(ReelAspect v) { return row(kAspects, v); }
const PlatformLimitInfo& info(PlatformLimit v) { return row(kLimits, v); }
QString label(ReelAspect v) { return text(info(v).label); }
QString label(ReframeMode v) { return text(row(kReframe, v)); }
QString label(PlatformLimit v) { return text(info(v).label); }
QString label(PostPlatform v) { return text(row(kPostPlatforms, v)); }
QString label(ClipStyle v) { return text(row(kClipStyles, v)); }

QString platformLimitChoiceText(PlatformLimit value, const QString& displayName) {
    const int seconds = info(value).maxSeconds;
    if (seconds == 0) {
        return displayName;
    }
    return displayName + QStringLiteral(" (") + QString::number(seconds) + QStringLiteral("s)");
}

const TrimToolInfo& info(TrimTool v) { return row(kTrimTools, v); }
const TransitionTypeInfo& info(TransitionType v) { return row(kTransitions, v); }
const OverlayBlendInfo& info(OverlayBlend v) { return row(kBlends, v); }
const FilterPresetInfo& info(FilterPreset v) { return row(kFilters, v); }
const SpeedCurveInfo& info(SpeedCurve v) { return row(speedCurves(), v); }
const EasePresetInfo& info(EasePreset v) { return row(kEases, v); }
QString label(TrackKind v) { return text(row(kTrackKinds, v)); }
QString label(TrimTool v) { return text(info(v).label); }
QString label(TransitionType v) { return text(info(v).label); }
QString label(OverlayAnimation v) { return text(row(kOverlayAnimations, v)); }
QString label(OverlayBlend v) { return text(info(v).label); }
QString label(EffectType v) { return text(row(kEffects, v)); }
QString label(FilterPreset v) { return text(info(v).label); }
QString label(SpeedCurve v) { return text(info(v).label); }
QString label(MaskShape v) { return text(row(kMasks, v)); }
QString label(AudioRole v) { return text(row(kRoles, v)); }

std::optional<QString> ffmpegName(TransitionType v) {
    if (const char* name = info(v).ffmpegName) return QString::fromLatin1(name);
    return std::nullopt;
}
std::optional<QString> ffmpegMode(OverlayBlend v) {
    if (const char* mode = info(v).ffmpegMode) return QString::fromLatin1(mode);
    return std::nullopt;
}

QString label(CaptionHighlight v) { return text(row(kHighlights, v)); }
QString label(CaptionPreset v) { return text(row(presets(), v).label); }
QString label(TextAnimation v) { return text(row(kTextAnimations, v)); }
QString label(TextLoop v) { return text(row(kTextLoops, v)); }

CaptionStyle captionPresetStyle(CaptionPreset value) {
    const PresetRow& p = row(presets(), value);
    CaptionStyle style;
    style.fontFamily = QString::fromLatin1(p.font);
    style.size = p.size;
    style.bold = p.bold;
    style.italic = p.italic;
    style.color = p.color;
    style.highlightColor = p.highlight;
    style.outlineColor = p.outline;
    style.outlineWidth = p.outlineWidth;
    style.shadowColor = p.shadow;
    style.shadowDistance = p.shadowDistance;
    style.boxColor = p.box;
    style.upperCase = p.upper;
    return style;
}

const HueRangeInfo& info(HueRange v) { return row(kHues, v); }
QString label(HueRange v) { return text(info(v).label); }

const JobKindInfo& info(JobKind v) { return row(kJobKinds, v); }
const ToolInfo& info(Tool v) { return row(kTools, v); }
const VideoEncoderInfo& info(VideoEncoder v) { return row(kEncoders, v); }
const RenderQualityInfo& info(RenderQuality v) { return row(kQualities, v); }
const OutputResolutionInfo& info(OutputResolution v) { return row(kResolutions, v); }
const HwDecodeInfo& info(HwDecode v) { return row(kHwDecodes, v); }
QString label(JobKind v) { return text(info(v).label); }
QString label(VideoEncoder v) { return text(info(v).label); }
QString label(VideoCodec v) { return text(row(kCodecs, v)); }
QString label(OutputResolution v) { return text(info(v).label); }

std::optional<VideoEncoder> videoEncoderFromFfmpegName(QStringView encoder) {
    for (VideoEncoder v : enumValues<VideoEncoder>()) {
        if (encoder == QLatin1String(info(v).encoder)) return v;
    }
    return std::nullopt;
}

const TranscriptFormatInfo& info(TranscriptFormat v) { return row(kFormats, v); }
const WhisperModelInfo& info(WhisperModel v) { return row(kModels, v); }
QString label(WhisperModel v) { return text(info(v).label); }
QString label(SegmentEngine v) { return text(row(kSegmentEngines, v)); }
QString label(DownloadQuality v) { return text(row(kDownloadQualities, v)); }
QString label(SocialPlatform v) { return text(row(kSocial, v)); }
QString whisperModelFileName(WhisperModel v) {
    return QStringLiteral("ggml-") + QString::fromLatin1(info(v).fileStem) + QStringLiteral(".bin");
}

const SchedulePlatformInfo& info(SchedulePlatform v) { return row(kSchedule, v); }
const IconInfo& info(FeedbackCategory v) { return row(kFeedbackIcons, v); }
const IconInfo& info(LibraryTab v) { return row(kLibraryIcons, v); }
QString label(SchedulePlatform v) { return text(info(v).label); }

const QStringList& models(ModelKind value) {
    static const std::array<QStringList, 5> lists{{
        {QStringLiteral("gemini-2.5-flash"), QStringLiteral("gemini-2.5-flash-lite"), QStringLiteral("gemini-2.0-flash")},
        {QStringLiteral("gemini-2.5-pro"), QStringLiteral("gemini-2.5-flash")},
        {QStringLiteral("gemini-2.5-flash-preview-tts"), QStringLiteral("gemini-2.5-pro-preview-tts")},
        {QStringLiteral("gemini-2.5-flash-image"), QStringLiteral("imagen-4.0-generate-001"),
         QStringLiteral("imagen-4.0-fast-generate-001")},
        {QStringLiteral("veo-3.0-fast-generate-001"), QStringLiteral("veo-3.0-generate-001"),
         QStringLiteral("veo-2.0-generate-001")},
    }};
    return row(lists, value);
}

}  // namespace cutloom
