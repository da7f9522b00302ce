/*
 * Works as a set of X-macros: a consumer passes its own macro as F, and the list expands it once
 * per column, in order. CUTLOOM_ALL_TABLES goes one level up and hands each list's name on
 * unexpanded as the last argument, so its consumer chooses whether to walk the columns. Each table
 * that has a REFERENCES clause is registered after the tables it refers to, an order that new
 * tables should keep. The primary key is not marked here but passed to the table class in
 * schema.h, which also repeats each table's SQL name, so renaming a table means changing both
 * places.
 */
#pragma once
// The eleven tables' columns, in declared order, as one list per table. Every other piece of the
// schema (creation statements, table objects, row records, change sets, result mapping) is generated
// from these lists, so a column is written down exactly once.
//
// F(field, "sql_name", C++ type, NotNull | Nullable, default literal or nullptr, constraint or nullptr)
// The C++ type gives the SQL type: QString TEXT, qint64 INTEGER, double REAL, bool INTEGER (flag,
// 1 / 0), QDateTime INTEGER (time, whole seconds since 1970 UTC).

#define CUTLOOM_SETTINGS_COLUMNS(F)                     \
    F(key, "key", QString, NotNull, nullptr, nullptr)   \
    F(value, "value", QString, NotNull, nullptr, nullptr)

// Defaults are SQL text, so a text default carries its own single quotes: storage_target becomes
// "storage_target" TEXT NOT NULL DEFAULT 'local'. The other five columns have no default and must
// be in every insert. With only id and name given, checkChangeSet reports the root path, the
// creation time and the update time, in that order. Nothing in the schema moves updated_at
// forward, so the writer must set it with each change.
#define CUTLOOM_PROJECTS_COLUMNS(F)                                     \
    F(id, "id", QString, NotNull, nullptr, nullptr)                     \
    F(name, "name", QString, NotNull, nullptr, nullptr)                 \
    F(rootPath, "root_path", QString, NotNull, nullptr, nullptr)        \
    F(storageTarget, "storage_target", QString, NotNull, "'local'", nullptr) \
    F(createdAt, "created_at", QDateTime, NotNull, nullptr, nullptr)    \
    F(updatedAt, "updated_at", QDateTime, NotNull, nullptr, nullptr)

// A column with a default may be left out of an insert, but an explicit NULL in a NOT NULL column
// is still refused. A duration or size left out therefore reads as 0, while width, height and fps
// stay NULL, which keeps an absent value apart from a real zero. The flags default differently:
// linked to 0, has_audio to 1. Their CHECK keeps the integer column to two values; linked is
// created as "linked" INTEGER NOT NULL DEFAULT 0 CHECK ("linked" IN (0, 1)), so storing 2 fails.
#define CUTLOOM_MEDIA_ASSETS_COLUMNS(F)                                                              \
    F(id, "id", QString, NotNull, nullptr, nullptr)                                                  \
    F(projectId, "project_id", QString, NotNull, nullptr, "REFERENCES projects (id) ON DELETE CASCADE") \
    F(sourceType, "source_type", QString, NotNull, nullptr, nullptr)                                 \
    F(sourceRef, "source_ref", QString, NotNull, nullptr, nullptr)                                   \
    F(title, "title", QString, NotNull, nullptr, nullptr)                                            \
    F(localPath, "local_path", QString, NotNull, nullptr, nullptr)                                   \
    F(linked, "linked", bool, NotNull, "0", "CHECK (\"linked\" IN (0, 1))")                          \
    F(durationMs, "duration_ms", qint64, NotNull, "0", nullptr)                                      \
    F(width, "width", qint64, Nullable, nullptr, nullptr)                                            \
    F(height, "height", qint64, Nullable, nullptr, nullptr)                                          \
    F(fps, "fps", double, Nullable, nullptr, nullptr)                                                \
    F(videoCodec, "video_codec", QString, Nullable, nullptr, nullptr)                                \
    F(audioCodec, "audio_codec", QString, Nullable, nullptr, nullptr)                                \
    F(hasAudio, "has_audio", bool, NotNull, "1", "CHECK (\"has_audio\" IN (0, 1))")                  \
    F(sizeBytes, "size_bytes", qint64, NotNull, "0", nullptr)                                        \
    F(thumbnailPath, "thumbnail_path", QString, Nullable, nullptr, nullptr)                          \
    F(waveformPath, "waveform_path", QString, Nullable, nullptr, nullptr)                            \
    F(stripPath, "strip_path", QString, Nullable, nullptr, nullptr)                                  \
    F(proxyPath, "proxy_path", QString, Nullable, nullptr, nullptr)                                  \
    F(subtitlePath, "subtitle_path", QString, Nullable, nullptr, nullptr)                            \
    F(createdAt, "created_at", QDateTime, NotNull, nullptr, nullptr)                                 \
    F(analysisError, "analysis_error", QString, Nullable, nullptr, nullptr)

// The primary key is asset_id itself, so an asset has at most one transcript, and storing another
// means replacing the row, not adding one. The same column is the foreign key: the transcript goes
// with its asset, and also when the project above that asset is deleted, because the cascades
// chain. A NULL language is accepted, but source and data must be given.
#define CUTLOOM_TRANSCRIPTS_COLUMNS(F)                                                                 \
    F(assetId, "asset_id", QString, NotNull, nullptr, "REFERENCES media_assets (id) ON DELETE CASCADE") \
    F(source, "source", QString, NotNull, nullptr, nullptr)                                            \
    F(language, "language", QString, Nullable, nullptr, nullptr)                                       \
    F(data, "data", QString, NotNull, nullptr, nullptr)                                                \
    F(updatedAt, "updated_at", QDateTime, NotNull, nullptr, nullptr)

// A reel sits in the middle of the cascade: deleting its project deletes it, and deleting it
// deletes its segments, exports and schedules. An insert that leaves out kind and status gets
// 'reel' and 'draft', but aspect_ratio and reframe have no default and must be given. The text
// columns have no CHECK, so the database accepts any word in them and a misspelt status is stored
// as it is. The three post columns' neighbours, composition and last_render_path, are nullable
// too, so readers must handle their absence.
#define CUTLOOM_REELS_COLUMNS(F)                                                                     \
    F(id, "id", QString, NotNull, nullptr, nullptr)                                                  \
    F(projectId, "project_id", QString, NotNull, nullptr, "REFERENCES projects (id) ON DELETE CASCADE") \
    F(title, "title", QString, NotNull, nullptr, nullptr)                                            \
    F(aspectRatio, "aspect_ratio", QString, NotNull, nullptr, nullptr)                               \
    F(reframe, "reframe", QString, NotNull, nullptr, nullptr)                                        \
    F(facePan, "face_pan", bool, NotNull, "0", "CHECK (\"face_pan\" IN (0, 1))")                     \
    F(kind, "kind", QString, NotNull, "'reel'", nullptr)                                             \
    F(status, "status", QString, NotNull, "'draft'", nullptr)                                        \
    F(lastRenderPath, "last_render_path", QString, Nullable, nullptr, nullptr)                       \
    F(composition, "composition", QString, Nullable, nullptr, nullptr)                               \
    F(postTitle, "post_title", QString, Nullable, nullptr, nullptr)                                  \
    F(postCaption, "post_caption", QString, Nullable, nullptr, nullptr)                              \
    F(hashtags, "hashtags", QString, Nullable, nullptr, nullptr)                                     \
    F(createdAt, "created_at", QDateTime, NotNull, nullptr, nullptr)                                 \
    F(updatedAt, "updated_at", QDateTime, NotNull, nullptr, nullptr)

// A segment has two parents and disappears when either the reel or the media asset is deleted, so
// removing an asset can shorten reels that used it. No UNIQUE clause covers position, so two
// segments of a reel may hold the same number and a query sorted by it alone has no fixed order
// between them. manual_crop is the one flag that can be NULL: left out it becomes 0, given as NULL
// it stays NULL, because a CHECK whose result is NULL counts as passed.
#define CUTLOOM_REEL_SEGMENTS_COLUMNS(F)                                                               \
    F(id, "id", QString, NotNull, nullptr, nullptr)                                                    \
    F(reelId, "reel_id", QString, NotNull, nullptr, "REFERENCES reels (id) ON DELETE CASCADE")         \
    F(assetId, "asset_id", QString, NotNull, nullptr, "REFERENCES media_assets (id) ON DELETE CASCADE") \
    F(type, "type", QString, NotNull, nullptr, nullptr)                                                \
    F(position, "position", qint64, NotNull, nullptr, nullptr)                                         \
    F(startMs, "start_ms", qint64, NotNull, nullptr, nullptr)                                          \
    F(endMs, "end_ms", qint64, NotNull, nullptr, nullptr)                                              \
    F(label, "label", QString, NotNull, "''", nullptr)                                                 \
    F(cropX, "crop_x", double, NotNull, "0.5", nullptr)                                                \
    F(cropY, "crop_y", double, NotNull, "0.5", nullptr)                                                \
    F(manualCrop, "manual_crop", bool, Nullable, "0", "CHECK (\"manual_crop\" IN (0, 1))")

// The companion type registered for this table is void, so a macro run over CUTLOOM_ALL_TABLES
// must not use that argument as a complete type without handling this case. Rows are still mapped
// through TemplateRow like those of the other tables. All four columns are required on insert.
#define CUTLOOM_TEMPLATES_COLUMNS(F)                    \
    F(id, "id", QString, NotNull, nullptr, nullptr)     \
    F(name, "name", QString, NotNull, nullptr, nullptr) \
    F(data, "data", QString, NotNull, nullptr, nullptr) \
    F(createdAt, "created_at", QDateTime, NotNull, nullptr, nullptr)

// No column refers to another table, so these rows outlive the deletion of any project. Tags and
// license default to '', an empty text and not NULL, so their readers need no null case; cache_key
// has no default and is NULL when left out. It is not UNIQUE either, so a lookup by cache_key may
// find several rows.
#define CUTLOOM_AUDIO_LIBRARY_COLUMNS(F)                                                        \
    F(id, "id", QString, NotNull, nullptr, nullptr)                                             \
    F(title, "title", QString, NotNull, nullptr, nullptr)                                       \
    F(path, "path", QString, NotNull, nullptr, nullptr)                                         \
    F(kind, "kind", QString, NotNull, nullptr, nullptr)                                         \
    F(tags, "tags", QString, NotNull, "''", nullptr)                                            \
    F(license, "license", QString, NotNull, "''", nullptr)                                      \
    F(durationMs, "duration_ms", qint64, NotNull, "0", nullptr)                                 \
    F(cacheKey, "cache_key", QString, Nullable, nullptr, nullptr)                               \
    F(aiGenerated, "ai_generated", bool, NotNull, "0", "CHECK (\"ai_generated\" IN (0, 1))")    \
    F(createdAt, "created_at", QDateTime, NotNull, nullptr, nullptr)

// project_id is the one nullable foreign key: a row with NULL there belongs to no project, passes
// the reference check and is untouched by project deletion, while a row with an id is deleted with
// its project. The two output columns are independent, so either, both or neither may be filled.
// The token counts and the cost start at zero, which keeps sums free of NULL.
#define CUTLOOM_GENERATIONS_COLUMNS(F)                                                               \
    F(id, "id", QString, NotNull, nullptr, nullptr)                                                  \
    F(projectId, "project_id", QString, Nullable, nullptr, "REFERENCES projects (id) ON DELETE CASCADE") \
    F(kind, "kind", QString, NotNull, nullptr, nullptr)                                              \
    F(model, "model", QString, NotNull, nullptr, nullptr)                                            \
    F(prompt, "prompt", QString, NotNull, nullptr, nullptr)                                          \
    F(outputText, "output_text", QString, Nullable, nullptr, nullptr)                                \
    F(outputPath, "output_path", QString, Nullable, nullptr, nullptr)                                \
    F(inputTokens, "input_tokens", qint64, NotNull, "0", nullptr)                                    \
    F(outputTokens, "output_tokens", qint64, NotNull, "0", nullptr)                                  \
    F(costUsd, "cost_usd", double, NotNull, "0.0", nullptr)                                          \
    F(cacheKey, "cache_key", QString, Nullable, nullptr, nullptr)                                    \
    F(favorite, "favorite", bool, NotNull, "0", "CHECK (\"favorite\" IN (0, 1))")                    \
    F(createdAt, "created_at", QDateTime, NotNull, nullptr, nullptr)

// Unlike in reels and schedules, status has no default here, so each insert must state it. A reel
// may have many exports, even with the same preset, since only id is unique. The cascade from the
// reel deletes rows only; a file named by local_path stays on disk.
#define CUTLOOM_EXPORTS_COLUMNS(F)                                                                \
    F(id, "id", QString, NotNull, nullptr, nullptr)                                               \
    F(reelId, "reel_id", QString, NotNull, nullptr, "REFERENCES reels (id) ON DELETE CASCADE")    \
    F(preset, "preset", QString, NotNull, nullptr, nullptr)                                       \
    F(localPath, "local_path", QString, Nullable, nullptr, nullptr)                               \
    F(driveFileId, "drive_file_id", QString, Nullable, nullptr, nullptr)                          \
    F(driveLink, "drive_link", QString, Nullable, nullptr, nullptr)                               \
    F(status, "status", QString, NotNull, nullptr, nullptr)                                       \
    F(createdAt, "created_at", QDateTime, NotNull, nullptr, nullptr)

// scheduled_at holds an instant without its zone: midnight UTC on 2 January 1970 is stored as
// 86400 whatever zone it was entered in, so time_zone keeps that text separately and is '' when
// left out. snoozed_until uses NULL for no time, because 0 is itself a valid time. An insert
// without a reminder value gets 15, and one without a status gets 'scheduled'.
#define CUTLOOM_SCHEDULES_COLUMNS(F)                                                              \
    F(id, "id", QString, NotNull, nullptr, nullptr)                                               \
    F(reelId, "reel_id", QString, NotNull, nullptr, "REFERENCES reels (id) ON DELETE CASCADE")    \
    F(platform, "platform", QString, NotNull, nullptr, nullptr)                                   \
    F(scheduledAt, "scheduled_at", QDateTime, NotNull, nullptr, nullptr)                          \
    F(timeZone, "time_zone", QString, NotNull, "''", nullptr)                                     \
    F(remindBeforeMinutes, "remind_before_minutes", qint64, NotNull, "15", nullptr)               \
    F(status, "status", QString, NotNull, "'scheduled'", nullptr)                                 \
    F(snoozedUntil, "snoozed_until", QDateTime, Nullable, nullptr, nullptr)                       \
    F(note, "note", QString, NotNull, "''", nullptr)                                              \
    F(createdAt, "created_at", QDateTime, NotNull, nullptr, nullptr)

// X(TableClass, Row, Companion-or-void, "sql_name", member, COLUMNS) for the eleven tables in
// registration order.
#define CUTLOOM_ALL_TABLES(X)                                                                              \
    X(SettingsTable, SettingRow, SettingsCompanion, "settings", settings, CUTLOOM_SETTINGS_COLUMNS)        \
    X(ProjectsTable, Project, ProjectsCompanion, "projects", projects, CUTLOOM_PROJECTS_COLUMNS)           \
    X(MediaAssetsTable, MediaAsset, MediaAssetsCompanion, "media_assets", mediaAssets, CUTLOOM_MEDIA_ASSETS_COLUMNS) \
    X(TranscriptsTable, TranscriptRow, TranscriptsCompanion, "transcripts", transcripts, CUTLOOM_TRANSCRIPTS_COLUMNS) \
    X(ReelsTable, ReelRow, ReelsCompanion, "reels", reels, CUTLOOM_REELS_COLUMNS)                          \
    X(ReelSegmentsTable, ReelSegmentRow, ReelSegmentsCompanion, "reel_segments", reelSegments, CUTLOOM_REEL_SEGMENTS_COLUMNS) \
    X(TemplatesTable, TemplateRow, void, "templates", templates, CUTLOOM_TEMPLATES_COLUMNS)                \
    X(AudioLibraryTable, AudioLibraryRow, AudioLibraryCompanion, "audio_library", audioLibrary, CUTLOOM_AUDIO_LIBRARY_COLUMNS) \
    X(GenerationsTable, GenerationRow, GenerationsCompanion, "generations", generations, CUTLOOM_GENERATIONS_COLUMNS) \
    X(ExportsTable, ExportRow, ExportsCompanion, "exports", exports, CUTLOOM_EXPORTS_COLUMNS)               \
    X(SchedulesTable, ScheduleRow, SchedulesCompanion, "schedules", schedules, CUTLOOM_SCHEDULES_COLUMNS)
