// The settings store: the snapshot's parse of every key, the repository's writes, and the
// controller's write-then-update-then-publish order.

#include "app/data/app_settings.h"
#include "app/data/settings_controller.h"
#include "app/data/settings_repository.h"
#include "app/l10n/localizations.h"
#include "tests/data/db_test_support.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"

#include <QSignalSpy>

using namespace cutloom;
using namespace cutloom::test;

namespace {
// These tests pin how stored key/value rows become an AppSettings snapshot and how changes travel
// back to the database. Parsing is checked without a database: a map goes through
// AppSettings::fromMap, and field() turns one setting into text for comparison with kDefaults or a
// table row. The language tests fix the contents and order of the lists that the parser's accepted
// codes must match. The last tests use a SQLite file in a temporary folder, first through
// SettingsRepository alone, then through SettingsController, whose state, map and changed signal
// may move only after a successful write.
const QString kDefaultWorkDir = QStringLiteral("/home/u/Videos/Clipvane");

// One field of a snapshot as text, to compare a table of cases in one column.
QString field(const AppSettings& s, const QString& key) {
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    // The marker keeps an absent value apart from a stored empty string, which would otherwise
    // both print as nothing.
    auto opt = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("<none>"); };
    if (key == "work_dir") return s.workDir;
    // The text is the enum value's own name, not the codec name held in the row: a stored
    // "h264_nvenc" shows here as "nvenc".
    if (key == "video_encoder") return s.videoEncoder ? enumName(*s.videoEncoder) : QStringLiteral("<none>");
    if (key == "render_quality") return enumName(s.renderQuality);
    if (key == "whisper_model") return enumName(s.whisperModel);
    if (key == "whisper_language") return s.whisperLanguage;
    if (key == "binary_overrides") {
        QStringList parts;
        for (const auto& [tool, path] : s.binaryOverrides) {
            // The brackets mark where a path begins and ends, so an empty path prints as
            // "segment->[]" and a trailing carriage return stays inside them. Entries come out in
            // the map's Tool order, not in the order of the stored lines.
            parts.append(enumName(tool) + QStringLiteral("->[") + path + QLatin1Char(']'));
        }
        return parts.join(u';');
    }
    if (key == "copy_imports") return flag(s.copyImports);
    if (key == "auto_transcribe") return flag(s.autoTranscribe);
    if (key == "auto_proxy") return flag(s.autoProxy);
    if (key == "segment_engine") return enumName(s.segmentEngine);
    if (key == "ytdlp_cookies_browser") return opt(s.ytdlpCookiesBrowser);
    if (key == "ai_enabled") return flag(s.aiEnabled);
    if (key == "gemini_model_text") return s.aiModels.text;
    if (key == "gemini_model_pro") return s.aiModels.pro;
    if (key == "gemini_model_tts") return s.aiModels.speech;
    if (key == "gemini_model_image") return s.aiModels.image;
    if (key == "gemini_model_video") return s.aiModels.video;
    if (key == "gemini_use_pro") return flag(s.geminiUsePro);
    if (key == "export_name_pattern") return s.exportNamePattern;
    if (key == "export_dir") return opt(s.exportDir);
    if (key == "launch_at_login") return flag(s.launchAtLogin);
    if (key == "close_to_tray") return flag(s.closeToTray);
    if (key == "onboarding_done") return flag(s.onboardingDone);
    if (key == "language_chosen") return flag(s.languageChosen);
    if (key == "setup_done") return flag(s.setupDone);
    if (key == "locale") return s.locale;
    if (key == "crash_reports") return flag(s.crashReports);
    if (key == "export_presets") return opt(s.exportPresets);
    if (key == "editor_main_magnet") return flag(s.editorMainMagnet);
    if (key == "editor_snapping") return flag(s.editorSnapping);
    if (key == "editor_linkage") return flag(s.editorLinkage);
    if (key == "editor_skimming") return flag(s.editorSkimming);
    if (key == "render_priority") return enumName(s.renderPriority);
    if (key == "render_eco") return flag(s.renderEco);
    if (key == "render_pause_on_battery") return flag(s.renderPauseOnBattery);
    // qFatal does not return, so no value is needed after it. A key added to kDefaults without a
    // branch above stops the run here instead of comparing against a made-up text.
    qFatal("unknown key %s", qPrintable(key));
}

// key, default when missing
const QList<QPair<QString, QString>> kDefaults = {
    {"work_dir", kDefaultWorkDir}, {"video_encoder", "<none>"}, {"render_quality", "standard"},
    {"whisper_model", "base"}, {"whisper_language", "auto"}, {"binary_overrides", ""},
    {"copy_imports", "true"}, {"auto_transcribe", "true"}, {"auto_proxy", "true"}, {"segment_engine", "auto"},
    {"ytdlp_cookies_browser", "<none>"}, {"ai_enabled", "true"}, {"gemini_model_text", "gemini-2.5-flash"},
    {"gemini_model_pro", "gemini-2.5-pro"}, {"gemini_model_tts", "gemini-2.5-flash-preview-tts"},
    {"gemini_model_image", "gemini-2.5-flash-image"}, {"gemini_model_video", "veo-3.0-fast-generate-001"},
    {"gemini_use_pro", "false"}, {"export_name_pattern", "{reel}_{date}"}, {"export_dir", "<none>"},
    {"launch_at_login", "false"}, {"close_to_tray", "true"}, {"onboarding_done", "false"},
    {"language_chosen", "false"}, {"setup_done", "false"}, {"locale", "id"}, {"crash_reports", "false"},
    {"export_presets", "<none>"}, {"editor_main_magnet", "true"}, {"editor_snapping", "true"},
    {"editor_linkage", "true"}, {"editor_skimming", "false"}, {"render_priority", "low"}, {"render_eco", "false"},
    {"render_pause_on_battery", "false"},
};
}  // namespace

// Qt Test runs the private slots as tests and pairs fromMap with fromMap_data by the suffix,
// calling fromMap once for each row. A test slot that is declared under another access level is
// not run.
class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fromMap_data();
    void fromMap();
    void everyKeyIsRead();
    void languageTables();
    void transcriptionLabelsOrder();
    void binaryOverridesWriterRoundTrips();
    void repositoryWritesAndDeletes();
    void controllerWritesThenPublishes();
    void controllerKeepsStateWhenTheWriteFails();
};

void TestSettings::fromMap_data() {
    QTest::addColumn<QString>("key");
    // The column's type must match both the streamed values and the QFETCH in fromMap exactly.
    // That is why rows wrap this value in S(...): a bare literal would be streamed as a QString
    // and rejected. S() means no row, while S("") means a row holding an empty text.
    QTest::addColumn<std::optional<QString>>("stored");  // none: no row
    QTest::addColumn<QString>("expected");
    using S = std::optional<QString>;
    // Every key without a row gives its default.
    for (const auto& [key, def] : kDefaults) {
        QTest::addRow("%s missing", qPrintable(key)) << key << S() << def;
    }
    // Booleans: the exact texts only, with either default.
    for (const auto& [key, def] : kDefaults) {
        // Boolean keys are recognised by their default text, so a new flag in kDefaults gets these
        // four rows without further work.
        if (def != "true" && def != "false") continue;
        // The stored text is the opposite of the default, because a row that repeated the default
        // would pass even if the parser ignored it.
        const QString other = def == "true" ? "false" : "true";
        QTest::addRow("%s set", qPrintable(key)) << key << S(other) << other;
        // The variant chosen is the one that would flip the setting under a looser parser. For
        // close_to_tray, default true, the row stores "False" and still expects true; the digit
        // row below does the same with "0".
        QTest::addRow("%s capitalised", qPrintable(key)) << key << S(other == "true" ? "TRUE" : "False") << def;
        QTest::addRow("%s as digit", qPrintable(key)) << key << S(other == "true" ? "1" : "0") << def;
        QTest::addRow("%s empty", qPrintable(key)) << key << S("") << def;
    }
    QTest::newRow("work_dir set") << "work_dir" << S("/data/projects") << "/data/projects";
    // An empty work_dir is a real value and does not fall back to the default folder, unlike
    // export_dir further down, where empty text means none.
    QTest::newRow("work_dir empty stays empty") << "work_dir" << S("") << "";
    QTest::newRow("video_encoder nvenc") << "video_encoder" << S("h264_nvenc") << "nvenc";
    QTest::newRow("video_encoder libx264") << "video_encoder" << S("libx264") << "x264";
    QTest::newRow("video_encoder unknown") << "video_encoder" << S("h264_foo") << "<none>";
    // Only the codec name is accepted in storage. The short name that field() prints is not a
    // valid stored value, so it gives no encoder.
    QTest::newRow("video_encoder by value name") << "video_encoder" << S("nvenc") << "<none>";
    QTest::newRow("render_quality high") << "render_quality" << S("high") << "high";
    QTest::newRow("render_quality unknown") << "render_quality" << S("ultra") << "standard";
    QTest::newRow("whisper_model medium") << "whisper_model" << S("medium") << "medium";
    QTest::newRow("whisper_model file name") << "whisper_model" << S("ggml-small.bin") << "base";
    // Both codes lead to "jw", the one used in the language table, so a row holding "jv" keeps its
    // language instead of dropping to "auto".
    QTest::newRow("whisper_language jv") << "whisper_language" << S("jv") << "jw";
    QTest::newRow("whisper_language jw") << "whisper_language" << S("jw") << "jw";
    QTest::newRow("whisper_language auto") << "whisper_language" << S("auto") << "auto";
    QTest::newRow("whisper_language de") << "whisper_language" << S("de") << "de";
    QTest::newRow("whisper_language haw") << "whisper_language" << S("haw") << "haw";
    QTest::newRow("whisper_language yue") << "whisper_language" << S("yue") << "yue";
    QTest::newRow("whisper_language unknown") << "whisper_language" << S("xx") << "auto";
    QTest::newRow("whisper_language empty") << "whisper_language" << S("") << "auto";
    QTest::newRow("segment_engine modnet") << "segment_engine" << S("modnet") << "modnet";
    // Names are matched with their case: "vision" is accepted, as everyKeyIsRead shows, but
    // "Vision" falls back to auto.
    QTest::newRow("segment_engine Vision") << "segment_engine" << S("Vision") << "auto";
    QTest::newRow("segment_engine auto_") << "segment_engine" << S("auto_") << "auto";
    QTest::newRow("cookies browser") << "ytdlp_cookies_browser" << S("firefox") << "firefox";
    QTest::newRow("gemini_model_text empty stays") << "gemini_model_text" << S("") << "";
    QTest::newRow("export_dir set") << "export_dir" << S("/out") << "/out";
    QTest::newRow("export_dir empty is none") << "export_dir" << S("") << "<none>";
    QTest::newRow("locale en") << "locale" << S("en") << "en";
    // "de" is a valid whisper_language but not one of the interface languages, so the two keys
    // need separate lists of accepted codes.
    QTest::newRow("locale de") << "locale" << S("de") << "id";
    QTest::newRow("locale empty") << "locale" << S("") << "id";
    QTest::newRow("export_presets") << "export_presets" << S("[]") << "[]";
    QTest::newRow("render_priority normal") << "render_priority" << S("normal") << "normal";
    QTest::newRow("render_priority Normal") << "render_priority" << S("Normal") << "low";
    // "high" is valid for render_quality only. Here it is unknown and gives the default, low.
    QTest::newRow("render_priority high") << "render_priority" << S("high") << "low";
    QTest::newRow("overrides empty") << "binary_overrides" << S("") << "";
    // The format is one name=path entry per line, with the tool name spelled exactly as the enum
    // value, including case.
    QTest::newRow("overrides two tools") << "binary_overrides" << S("ffmpeg=/opt/ff\nytDlp=/opt/yt") << "ffmpeg->[/opt/ff];ytDlp->[/opt/yt]";
    QTest::newRow("overrides lower-case ytdlp") << "binary_overrides" << S("ytdlp=/opt/yt") << "";
    // A malformed line is skipped by itself: the ffmpeg line has no equals sign and is lost, while
    // the ffprobe line after it is still read.
    QTest::newRow("overrides no equals") << "binary_overrides" << S("ffmpeg /opt/ff\nffprobe=/p") << "ffprobe->[/p]";
    QTest::newRow("overrides nothing before equals") << "binary_overrides" << S("=/opt/ff") << "";
    // The split is at the first equals sign, so "whisper=/a=b/c=" gives the name "whisper" and the
    // path "/a=b/c=".
    QTest::newRow("overrides equals in path") << "binary_overrides" << S("whisper=/a=b/c=") << "whisper->[/a=b/c=]";
    QTest::newRow("overrides later wins") << "binary_overrides" << S("ffmpeg=/one\nffmpeg=/two") << "ffmpeg->[/two]";
    QTest::newRow("overrides empty path") << "binary_overrides" << S("segment=") << "segment->[]";
    // Lines end at "\n" alone, and nothing is trimmed. The "\r" therefore becomes part of the
    // path, and the empty piece after the final newline adds no entry.
    QTest::newRow("overrides carriage return kept") << "binary_overrides" << S("facetrack=/f\r\n") << "facetrack->[/f\r]";
    QTest::newRow("overrides blank around name") << "binary_overrides" << S(" ffmpeg=/f") << "";
}

void TestSettings::fromMap() {
    QFETCH(QString, key);
    QFETCH(std::optional<QString>, stored);
    QFETCH(QString, expected);
    QHash<QString, QString> map;
    // With no stored value the map stays empty, which is a different case from inserting an empty
    // string under the key.
    if (stored) {
        map.insert(key, *stored);
    }
    QCOMPARE(field(AppSettings::fromMap(map, kDefaultWorkDir), key), expected);
}

void TestSettings::everyKeyIsRead() {
    // Each of the 35 keys is read from its own row, and a row never changes another key.
    QCOMPARE(kDefaults.size(), 35);
    const AppSettings empty = AppSettings::fromMap({}, kDefaultWorkDir);
    // The struct's own member defaults must equal what the parser yields for an empty map. Only
    // workDir is given, since its default comes from the caller; a default changed in one place
    // but not the other fails here.
    QCOMPARE(empty, AppSettings{.workDir = kDefaultWorkDir});
    for (const auto& [key, def] : kDefaults) {
        // Each replacement must be valid for its key, because an unknown enum text falls back to
        // the default and would look like an unread row. "custom" suits free-text keys only, so a
        // new enum key needs its own branch in this chain.
        const QString changed = def == "true" ? "false" : def == "false" ? "true" : key == "render_priority" ? "normal"
                              : key == "locale" ? "en" : key == "render_quality" ? "draft" : key == "whisper_model" ? "small"
                              : key == "segment_engine" ? "vision" : key == "whisper_language" ? "fr"
                              : key == "video_encoder" ? "h264_qsv" : key == "binary_overrides" ? "ffmpeg=/x" : "custom";
        const AppSettings s = AppSettings::fromMap({{key, changed}}, kDefaultWorkDir);
        QVERIFY2(field(s, key) != def, qPrintable(key));
        // Checking the other 34 keys after each single change catches a field that is read from
        // the wrong row, which the check of the changed key alone could miss.
        for (const auto& [other, otherDefault] : kDefaults) {
            if (other != key) {
                QVERIFY2(field(s, other) == otherDefault, qPrintable(key + " changed " + other));
            }
        }
    }
}

void TestSettings::languageTables() {
    const auto& names = transcriptionLanguageNames();
    QCOMPARE(names.size(), 100);
    QStringList codes;
    for (const auto& [code, name] : names) {
        QVERIFY2(!name.isEmpty(), qPrintable(code));
        codes.append(code);
    }
    // removeDuplicates returns how many entries it removed, so zero proves the codes unique. It
    // also leaves the list untouched, which keeps the index lookups into names below aligned.
    QCOMPARE(codes.removeDuplicates(), 0);
    QVERIFY(codes.contains("haw") && codes.contains("jw") && !codes.contains("jv"));
    QCOMPARE(names.at(codes.indexOf("id")).second, QStringLiteral("Bahasa Indonesia"));
    QCOMPARE(names.at(codes.indexOf("jw")).second, QStringLiteral("Basa Jawa"));
    QStringList ui;
    for (const auto& [code, name] : uiLanguageChoices()) {
        ui.append(code);
    }
    // The comparison covers order as well as content, so moving a language in the choices fails
    // here too.
    QCOMPARE(ui, QStringList({"id", "en", "ms", "ar", "hi", "zh", "nl", "es", "fr", "pt"}));
    QCOMPARE(uiLanguageChoices().at(3).second, QStringLiteral("العربية"));
    QCOMPARE(normalizeUiLanguage(std::nullopt), QStringLiteral("id"));
    QCOMPARE(normalizeUiLanguage(QStringLiteral("zh")), QStringLiteral("zh"));
    // Interface codes are case-sensitive: "EN" is unknown and gives "id", just as a missing value
    // does.
    QCOMPARE(normalizeUiLanguage(QStringLiteral("EN")), QStringLiteral("id"));
}

void TestSettings::transcriptionLabelsOrder() {
    const auto labels = transcriptionLanguageLabels(*lookupAppLocalizations(QStringLiteral("id")));
    // The 100 transcription languages plus the leading "auto" entry make 101.
    QCOMPARE(labels.size(), 101);
    QCOMPARE(labels.first(), (QPair<QString, QString>("auto", "Deteksi otomatis")));
    // The first entry speaks the interface's language; the languages' own names stay as they are.
    const auto english = transcriptionLanguageLabels(*lookupAppLocalizations(QStringLiteral("en")));
    QCOMPARE(english.first(), (QPair<QString, QString>("auto", "Auto-detect")));
    // Dropping the first entry leaves the languages themselves, which must be identical whichever
    // interface language built the list.
    QCOMPARE(english.mid(1), labels.mid(1));
    QCOMPARE(transcriptionLanguageLabels(*lookupAppLocalizations(QStringLiteral("ar"))).first().second,
             QStringLiteral("اكتشاف تلقائي"));
    QStringList codes;
    for (const auto& [code, label] : labels) codes.append(code);
    // The ten interface languages lead in their own order, with "jw" and "su" placed after "ms".
    // They fill positions 1 to 12, so the sorted remainder starts at 13 with Afrikaans.
    QCOMPARE(codes.mid(1, 12), QStringList({"id", "en", "ms", "jw", "su", "ar", "hi", "zh", "nl", "es", "fr", "pt"}));
    QCOMPARE(codes.removeDuplicates(), 0);
    QCOMPARE(labels.at(1).second, QStringLiteral("Bahasa Indonesia · id"));
    QCOMPARE(labels.at(13).second, QStringLiteral("Afrikaans · af"));
    QCOMPARE(labels.last().second, QStringLiteral("한국어 · ko"));
    // Upper-case Latin names, then lower-case ones (chiShona), then accented and other scripts.
    const int shona = codes.indexOf("sn");
    // Yorùbá directly before chiShona shows that capitals sort ahead of lower-case letters. A
    // locale-aware sort would place chiShona among the other names in C.
    QCOMPARE(labels.at(shona - 1).second, QStringLiteral("Yorùbá · yo"));
    QVERIFY(codes.indexOf("is") > shona && codes.indexOf("haw") > codes.indexOf("is"));
    QCOMPARE(labels.at(codes.indexOf("yue")).second, QStringLiteral("粵語 · yue"));
    QCOMPARE(labels.at(codes.indexOf("kk")).second, QStringLiteral("Қазақ · kk"));
    // Every code the settings accept is offered, and nothing else.
    for (const auto& [code, label] : labels.mid(1)) QCOMPARE(normalizeWhisperLanguage(code), code);
}

void TestSettings::binaryOverridesWriterRoundTrips() {
    // The tools are listed in reverse on purpose of the check: the map orders them by Tool, so
    // ffmpeg is written first. The path with an equals sign tests that the writer's output
    // survives the reader's split at the first one.
    const std::map<Tool, QString> overrides{{Tool::ytDlp, "/opt/yt=dlp"}, {Tool::ffmpeg, "/opt/ffmpeg"}};
    const auto text = formatBinaryOverrides(overrides);
    QCOMPARE(text, std::optional<QString>("ffmpeg=/opt/ffmpeg\nytDlp=/opt/yt=dlp"));
    QCOMPARE(AppSettings::fromMap({{"binary_overrides", *text}}, kDefaultWorkDir).binaryOverrides, overrides);
    // With no overrides the writer gives no value rather than an empty text, and passing that to
    // put deletes the row.
    QCOMPARE(formatBinaryOverrides({}), std::nullopt);
}

void TestSettings::repositoryWritesAndDeletes() {
    TempDir dir;
    // The folder is declared before the database so that it is destroyed after it; the repository
    // holds a pointer to db and must not outlive it.
    AppDatabase db(dir.filePath("s.sqlite"));
    SettingsRepository repo(&db);
    QVERIFY(await(repo.loadAll()).isEmpty());
    await(repo.put("locale", QString("en")));
    await(repo.put("locale", QString("fr")));  // replaces, no duplicate key error
    // This key is not among the parsed settings, so the repository has to store and return keys
    // that AppSettings does not know.
    await(repo.put("render_options", QString("{\"a\":1}")));
    await(repo.put("missing", std::nullopt));  // deleting a missing row is no error
    QCOMPARE(await(repo.loadAll()), (QHash<QString, QString>{{"locale", "fr"}, {"render_options", "{\"a\":1}"}}));
    QCOMPARE(await(repo.getSettingValue("locale")), std::optional<QString>("fr"));
    await(repo.put("locale", std::nullopt));
    QCOMPARE(await(repo.getSettingValue("locale")), std::nullopt);
    // Values with quotes and SQL are stored as text, never run.
    const QString tricky = QStringLiteral("x'); DROP TABLE settings; --");
    // The same text serves as key and value, so both have to reach the statement as data. Reading
    // it back also shows that the table still exists.
    await(repo.put(tricky, tricky));
    QCOMPARE(await(repo.getSettingValue(tricky)), std::optional<QString>(tricky));
}

void TestSettings::controllerWritesThenPublishes() {
    TempDir dir;
    const QString path = dir.filePath("c.sqlite");
    {
        // The inner scope destroys the controller, repository and database before the same file is
        // opened again, so the final check reads from the file and not from objects still in
        // memory.
        AppDatabase db(path);
        auto repo = std::make_shared<SettingsRepository>(&db);
        // The row is written before the controller exists, and its value differs from the default
        // of true, so the first state check proves that the controller parsed the initial map.
        await(repo->put("close_to_tray", QString("false")));
        const auto initial = await(repo->loadAll());
        SettingsController controller(repo, initial, kDefaultWorkDir);
        QCOMPARE(controller.state().closeToTray, false);
        QSignalSpy spy(&controller, &SettingsController::changed);
        await(controller.set("locale", QString("fr")));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(controller.state().locale, QStringLiteral("fr"));
        QCOMPARE(controller.map().value("locale"), QStringLiteral("fr"));
        // The signal carries the new snapshot as its argument, so a receiver gets the updated
        // settings without asking the controller.
        QCOMPARE(spy.at(0).at(0).value<AppSettings>().locale, QStringLiteral("fr"));
        QCOMPARE(await(repo->getSettingValue("locale")), std::optional<QString>("fr"));
        // None deletes the row and restores the default.
        await(controller.set("close_to_tray", std::nullopt));
        QCOMPARE(controller.state().closeToTray, true);
        QVERIFY(!controller.map().contains("close_to_tray"));
        QCOMPARE(spy.count(), 2);
    }
    // A later start reads what was stored.
    AppDatabase db(path);
    SettingsRepository repo(&db);
    // Comparing the whole map shows that the close_to_tray row is gone from the file, not merely
    // from the controller's map.
    QCOMPARE(await(repo.loadAll()), (QHash<QString, QString>{{"locale", "fr"}}));
}

void TestSettings::controllerKeepsStateWhenTheWriteFails() {
    TempDir dir;
    // SQLite creates a missing database file but not missing folders, so this path cannot be
    // opened.
    AppDatabase db(dir.filePath("no/such/folder/c.sqlite"));  // every statement fails
    auto repo = std::make_shared<SettingsRepository>(&db);
    // The initial map is given by hand because it cannot be loaded from this database. It holds
    // "en", not the default "id", so falling back to defaults after the failure would also be
    // noticed.
    SettingsController controller(repo, {{"locale", "en"}}, kDefaultWorkDir);
    QSignalSpy spy(&controller, &SettingsController::changed);
    bool failed = false;
    try {
        // The failure of the write has to reach the caller as an exception through await; a set
        // that swallowed it would leave failed false.
        await(controller.set("locale", QString("fr")));
    } catch (const std::exception&) {
        failed = true;
    }
    QVERIFY(failed);
    settle();
    QCOMPARE(spy.count(), 0);
    QCOMPARE(controller.state().locale, QStringLiteral("en"));
    QCOMPARE(controller.map().value("locale"), QStringLiteral("en"));
}

// A Q_OBJECT class defined in a .cpp file needs moc's output included in that same file, after the
// class definition.
CUTLOOM_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
