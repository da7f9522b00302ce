#pragma once
// The typed, immutable snapshot of the settings table: one field per preference key, each with its
// default when the row is missing or its text does not parse. Built only by AppSettings::fromMap,
// which never fails. Preferences change through SettingsController::set, never on a snapshot.

#include "app/model/enums.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <map>
#include <optional>

namespace cutloom {
class AppLocalizations;
}

namespace cutloom {

// The keys of the settings table that the snapshot reads.
namespace setting_keys {
inline constexpr char workDir[] = "work_dir";
inline constexpr char videoEncoder[] = "video_encoder";
inline constexpr char renderQuality[] = "render_quality";
inline constexpr char whisperModel[] = "whisper_model";
inline constexpr char whisperLanguage[] = "whisper_language";
inline constexpr char binaryOverrides[] = "binary_overrides";
inline constexpr char copyImports[] = "copy_imports";
inline constexpr char autoTranscribe[] = "auto_transcribe";
inline constexpr char autoProxy[] = "auto_proxy";
inline constexpr char segmentEngine[] = "segment_engine";
inline constexpr char ytdlpCookiesBrowser[] = "ytdlp_cookies_browser";
inline constexpr char aiEnabled[] = "ai_enabled";
inline constexpr char geminiModelText[] = "gemini_model_text";
inline constexpr char geminiModelPro[] = "gemini_model_pro";
inline constexpr char geminiModelTts[] = "gemini_model_tts";
inline constexpr char geminiModelImage[] = "gemini_model_image";
inline constexpr char geminiModelVideo[] = "gemini_model_video";
inline constexpr char geminiUsePro[] = "gemini_use_pro";
inline constexpr char exportNamePattern[] = "export_name_pattern";
inline constexpr char exportDir[] = "export_dir";
inline constexpr char launchAtLogin[] = "launch_at_login";
inline constexpr char closeToTray[] = "close_to_tray";
inline constexpr char onboardingDone[] = "onboarding_done";
inline constexpr char languageChosen[] = "language_chosen";
inline constexpr char setupDone[] = "setup_done";
inline constexpr char locale[] = "locale";
inline constexpr char crashReports[] = "crash_reports";
inline constexpr char exportPresets[] = "export_presets";
inline constexpr char editorMainMagnet[] = "editor_main_magnet";
inline constexpr char editorSnapping[] = "editor_snapping";
inline constexpr char editorLinkage[] = "editor_linkage";
inline constexpr char editorSkimming[] = "editor_skimming";
inline constexpr char renderPriority[] = "render_priority";
inline constexpr char renderEco[] = "render_eco";
inline constexpr char renderPauseOnBattery[] = "render_pause_on_battery";
// Kept in the same table by their owners (read with getSettingValue, written with put).
inline constexpr char renderOptions[] = "render_options";
inline constexpr char announcementsCache[] = "announcements_cache";
inline constexpr char announcementsCacheAt[] = "announcements_cache_at";
inline constexpr char bannersCache[] = "banners_cache";
inline constexpr char bannersCacheAt[] = "banners_cache_at";
inline constexpr char bannersDismissed[] = "banners_dismissed";
// The address of Google's generative-language API, version included (read with getSettingValue);
// the public endpoint when unset. Tests and the stand-in server point it at 127.0.0.1.
inline constexpr char geminiBaseUrl[] = "gemini_base_url";
// Where whisper.cpp models are downloaded from ("ggml-<id>.bin" is appended; read with
// getSettingValue); the public model repository when unset. Tests point it at 127.0.0.1.
inline constexpr char whisperModelBaseUrl[] = "whisper_model_base_url";
// Google sign-in and Drive addresses (read with getSettingValue); Google's public endpoints when
// unset. Tests and the stand-in server point them at 127.0.0.1.
inline constexpr char googleAuthUrl[] = "google_auth_url";            // the consent page
inline constexpr char googleTokenUrl[] = "google_token_url";          // code exchange and refresh
inline constexpr char googleDriveBaseUrl[] = "google_drive_base_url";  // "/drive/v3/..." is appended
inline constexpr char googleUploadBaseUrl[] = "google_upload_base_url";  // "/upload/drive/v3/files"
// The vendor's Drive picker page (full address of "/drive-picker").
inline constexpr char drivePickerUrl[] = "drive_picker_url";
// The vendor's web API (news, banners, country; read with getSettingValue); the build's
// CUTLOOM_VENDOR_API when unset. Tests and the stand-in server point it at 127.0.0.1.
inline constexpr char vendorApiBaseUrl[] = "vendor_api_base_url";
}  // namespace setting_keys

// The five AI model identifiers.
struct AiModelSet {
    QString text = QStringLiteral("gemini-2.5-flash");
    QString pro = QStringLiteral("gemini-2.5-pro");
    QString speech = QStringLiteral("gemini-2.5-flash-preview-tts");
    QString image = QStringLiteral("gemini-2.5-flash-image");
    QString video = QStringLiteral("veo-3.0-fast-generate-001");
    bool operator==(const AiModelSet&) const = default;
};

struct AppSettings {
    QString workDir;
    std::optional<VideoEncoder> videoEncoder;
    RenderQuality renderQuality = RenderQuality::standard;
    WhisperModel whisperModel = WhisperModel::base;
    QString whisperLanguage = QStringLiteral("auto");
    std::map<Tool, QString> binaryOverrides;
    bool copyImports = true;
    bool autoTranscribe = true;
    bool autoProxy = true;
    SegmentEngine segmentEngine = SegmentEngine::auto_;
    std::optional<QString> ytdlpCookiesBrowser;
    bool aiEnabled = true;
    AiModelSet aiModels;
    bool geminiUsePro = false;
    QString exportNamePattern = QStringLiteral("{reel}_{date}");
    std::optional<QString> exportDir;
    bool launchAtLogin = false;
    bool closeToTray = true;
    bool onboardingDone = false;
    bool languageChosen = false;
    bool setupDone = false;
    QString locale = QStringLiteral("id");
    bool crashReports = false;
    std::optional<QString> exportPresets;
    bool editorMainMagnet = true;
    bool editorSnapping = true;
    bool editorLinkage = true;
    bool editorSkimming = false;
    ProcessPriority renderPriority = ProcessPriority::low;
    bool renderEco = false;
    bool renderPauseOnBattery = false;

    bool operator==(const AppSettings&) const = default;

    // Reads every key independently; a missing row or a text that does not parse gives the key's
    // default (`work_dir`: `defaultWorkDir`). Never fails.
    static AppSettings fromMap(const QHash<QString, QString>& map, const QString& defaultWorkDir);
};

// The stored language of the user interface when it is one of the ten, else "id".
QString normalizeUiLanguage(const std::optional<QString>& stored);
// The languages of the user interface in the order the pickers show them: code and native name.
const QList<QPair<QString, QString>>& uiLanguageChoices();
// whisper.cpp's transcription languages: code -> the language's own name (100 rows, by code).
const QList<QPair<QString, QString>>& transcriptionLanguageNames();
// The spoken languages offered for transcription, in the order shown: "auto" (the catalogue's
// auto-detect label, "Deteksi otomatis" in Indonesian), the twelve preferred codes (id, en, ms, jw,
// su, ar, hi, zh, nl, es, fr, pt), then every other code by native name; each label but the first
// is the native name, " · " and the code.
QList<QPair<QString, QString>> transcriptionLanguageLabels(const AppLocalizations& l10n);
// The stored `whisper_language` as the code used for transcription ("jv" -> "jw"; unknown -> "auto").
QString normalizeWhisperLanguage(const std::optional<QString>& stored);
// The `binary_overrides` line form of a map: "name=path" lines joined by "\n"; none for an empty map
// (which deletes the row).
// Parses the `binary_overrides` setting: one "name=path" line per tool; unknown names skipped, a later
// line wins; nothing trimmed.
std::map<Tool, QString> parseBinaryOverrides(const QString& value);
std::optional<QString> formatBinaryOverrides(const std::map<Tool, QString>& overrides);

}  // namespace cutloom
