/*
 * Turns the text rows of the settings table into a typed AppSettings value, and holds the language
 * tables and the binary-override text form that go with it. AppSettings::fromMap looks up every
 * key through small helpers that keep a missing row apart from a stored text, then hands the
 * harder values to the normalizers and parsers further down. The language tables serve both the
 * pickers and the normalizers, so a row added to one is offered and accepted at once. They are
 * function-local statics, built on the first call and then shared by reference.
 */
#include "app/data/app_settings.h"

#include "app/l10n/localizations.h"
#include "app/model/enum_traits.h"

namespace cutloom {

namespace {

// A missing row gives nullopt, while a row holding "" gives an optional with an empty string.
// Callers that use value_or therefore keep a stored empty text and fall back only when the row is
// absent.
std::optional<QString> stored(const QHash<QString, QString>& map, const char* key) {
    const auto it = map.constFind(QLatin1String(key));
    return it == map.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

// A boolean whose default is true is false only for exactly "false".
bool trueUnlessFalse(const QHash<QString, QString>& map, const char* key) {
    // The match is exact and case-sensitive: a missing row, "", "0" and "FALSE" all read as true.
    const auto v = stored(map, key);
    return !(v && *v == QLatin1String("false"));
}

// A boolean whose default is false is true only for exactly "true".
bool falseUnlessTrue(const QHash<QString, QString>& map, const char* key) {
    // The mirror case: a missing row, "", "1" and "TRUE" all read as false.
    const auto v = stored(map, key);
    return v && *v == QLatin1String("true");
}

// The fallback serves two cases: here for a missing row, and inside enumFromName for a text that
// names no enumerator.
template <class E>
E named(const QHash<QString, QString>& map, const char* key, E fallback) {
    const auto v = stored(map, key);
    return v ? enumFromName<E>(*v, fallback) : fallback;
}

}  // namespace

// Several defaults stand both here and in the member initializers of AppSettings, such as the
// export name pattern and the render quality. Change both together, or a default-constructed
// AppSettings will differ from one read from an empty map.
AppSettings AppSettings::fromMap(const QHash<QString, QString>& map, const QString& defaultWorkDir) {
    namespace k = setting_keys;
    AppSettings s;
    s.workDir = stored(map, k::workDir).value_or(defaultWorkDir);
    // Without a row the optional stays empty, so "no encoder chosen" remains distinct from any
    // named encoder.
    if (const auto encoder = stored(map, k::videoEncoder)) {
        s.videoEncoder = videoEncoderFromFfmpegName(*encoder);
    }
    s.renderQuality = named(map, k::renderQuality, RenderQuality::standard);
    // The row holds a model's file stem, not its enumerator name, so named() cannot read it. The
    // stem is compared with each model in turn; when none matches, the member initializer
    // WhisperModel::base stands.
    if (const auto model = stored(map, k::whisperModel)) {
        for (WhisperModel m : enumValues<WhisperModel>()) {
            if (*model == QLatin1String(info(m).fileStem)) {
                s.whisperModel = m;
                break;
            }
        }
    }
    s.whisperLanguage = normalizeWhisperLanguage(stored(map, k::whisperLanguage));
    if (const auto overrides = stored(map, k::binaryOverrides)) {
        s.binaryOverrides = parseBinaryOverrides(*overrides);
    }
    s.copyImports = trueUnlessFalse(map, k::copyImports);
    s.autoTranscribe = trueUnlessFalse(map, k::autoTranscribe);
    s.autoProxy = trueUnlessFalse(map, k::autoProxy);
    s.segmentEngine = named(map, k::segmentEngine, SegmentEngine::auto_);
    s.ytdlpCookiesBrowser = stored(map, k::ytdlpCookiesBrowser);
    s.aiEnabled = trueUnlessFalse(map, k::aiEnabled);
    // A default-constructed set supplies the five fallbacks, so the model identifiers are spelled
    // out only in AiModelSet.
    const AiModelSet defaults;
    s.aiModels.text = stored(map, k::geminiModelText).value_or(defaults.text);
    s.aiModels.pro = stored(map, k::geminiModelPro).value_or(defaults.pro);
    s.aiModels.speech = stored(map, k::geminiModelTts).value_or(defaults.speech);
    s.aiModels.image = stored(map, k::geminiModelImage).value_or(defaults.image);
    s.aiModels.video = stored(map, k::geminiModelVideo).value_or(defaults.video);
    s.geminiUsePro = falseUnlessTrue(map, k::geminiUsePro);
    s.exportNamePattern = stored(map, k::exportNamePattern).value_or(QStringLiteral("{reel}_{date}"));
    s.exportDir = stored(map, k::exportDir);
    // An empty stored directory counts as unset, so a reader needs to test only the optional and
    // not the string as well.
    if (s.exportDir && s.exportDir->isEmpty()) {
        s.exportDir.reset();
    }
    s.launchAtLogin = falseUnlessTrue(map, k::launchAtLogin);
    s.closeToTray = trueUnlessFalse(map, k::closeToTray);
    s.onboardingDone = falseUnlessTrue(map, k::onboardingDone);
    s.languageChosen = falseUnlessTrue(map, k::languageChosen);
    s.setupDone = falseUnlessTrue(map, k::setupDone);
    s.locale = normalizeUiLanguage(stored(map, k::locale));
    s.crashReports = falseUnlessTrue(map, k::crashReports);
    s.exportPresets = stored(map, k::exportPresets);
    s.editorMainMagnet = trueUnlessFalse(map, k::editorMainMagnet);
    s.editorSnapping = trueUnlessFalse(map, k::editorSnapping);
    s.editorLinkage = trueUnlessFalse(map, k::editorLinkage);
    s.editorSkimming = falseUnlessTrue(map, k::editorSkimming);
    // Only the exact text "normal" selects normal priority; a missing row or any other text gives
    // low. The whole && expression is the condition of the ?:, so the optional is tested before it
    // is dereferenced.
    const auto priority = stored(map, k::renderPriority);
    s.renderPriority = priority && *priority == QLatin1String("normal") ? ProcessPriority::normal : ProcessPriority::low;
    s.renderEco = falseUnlessTrue(map, k::renderEco);
    s.renderPauseOnBattery = falseUnlessTrue(map, k::renderPauseOnBattery);
    return s;
}

const QList<QPair<QString, QString>>& uiLanguageChoices() {
    static const QList<QPair<QString, QString>> choices = {
        {"id", "Bahasa Indonesia"}, {"en", "English"}, {"ms", "Bahasa Melayu"}, {"ar", "العربية"},
        {"hi", "हिन्दी"},           {"zh", "简体中文"},  {"nl", "Nederlands"},    {"es", "Español"},
        {"fr", "Français"},         {"pt", "Português"},
    };
    return choices;
}

// Codes match exactly: "en" gives "en", but "EN" and "en_US" give "id", as does a missing row. The
// parameter hides the file's stored() helper inside this function.
QString normalizeUiLanguage(const std::optional<QString>& stored) {
    if (stored) {
        for (const auto& [code, name] : uiLanguageChoices()) {
            if (code == *stored) {
                return code;
            }
        }
    }
    return QStringLiteral("id");
}

// A code must be listed here to survive normalizeWhisperLanguage. "auto" is deliberately no row of
// the table: the label list adds it separately, and the normalizer reaches it through its final
// return.
const QList<QPair<QString, QString>>& transcriptionLanguageNames() {
    static const QList<QPair<QString, QString>> names = {
        {"af", "Afrikaans"},        {"am", "አማርኛ"},            {"ar", "العربية"},          {"as", "অসমীয়া"},
        {"az", "Azərbaycan"},       {"ba", "Башҡорт"},       {"be", "Беларуская"},       {"bg", "Български"},
        {"bn", "বাংলা"},             {"bo", "བོད་སྐད"},          {"br", "Brezhoneg"},        {"bs", "Bosanski"},
        {"ca", "Català"},           {"cs", "Čeština"},         {"cy", "Cymraeg"},          {"da", "Dansk"},
        {"de", "Deutsch"},          {"el", "Ελληνικά"},        {"en", "English"},          {"es", "Español"},
        {"et", "Eesti"},            {"eu", "Euskara"},         {"fa", "فارسی"},            {"fi", "Suomi"},
        {"fo", "Føroyskt"},         {"fr", "Français"},        {"gl", "Galego"},           {"gu", "ગુજરાતી"},
        {"ha", "Hausa"},            {"haw", "ʻŌlelo Hawaiʻi"}, {"he", "עברית"},            {"hi", "हिन्दी"},
        {"hr", "Hrvatski"},         {"ht", "Kreyòl ayisyen"},  {"hu", "Magyar"},           {"hy", "Հայերեն"},
        {"id", "Bahasa Indonesia"}, {"is", "Íslenska"},        {"it", "Italiano"},         {"ja", "日本語"},
        {"jw", "Basa Jawa"},        {"ka", "ქართული"},         {"kk", "Қазақ"},       {"km", "ខ្មែរ"},
        {"kn", "ಕನ್ನಡ"},             {"ko", "한국어"},           {"la", "Latina"},           {"lb", "Lëtzebuergesch"},
        {"ln", "Lingála"},          {"lo", "ລາວ"},             {"lt", "Lietuvių"},         {"lv", "Latviešu"},
        {"mg", "Malagasy"},         {"mi", "Māori"},           {"mk", "Македонски"},       {"ml", "മലയാളം"},
        {"mn", "Монгол"},           {"mr", "मराठी"},            {"ms", "Bahasa Melayu"},    {"mt", "Malti"},
        {"my", "မြန်မာ"},            {"ne", "नेपाली"},           {"nl", "Nederlands"},       {"nn", "Nynorsk"},
        {"no", "Norsk"},            {"oc", "Occitan"},         {"pa", "ਪੰਜਾਬੀ"},            {"pl", "Polski"},
        {"ps", "پښتو"},             {"pt", "Português"},       {"ro", "Română"},           {"ru", "Русский"},
        {"sa", "संस्कृतम्"},          {"sd", "سنڌي"},             {"si", "සිංහල"},            {"sk", "Slovenčina"},
        {"sl", "Slovenščina"},      {"sn", "chiShona"},        {"so", "Soomaali"},         {"sq", "Shqip"},
        {"sr", "Српски"},           {"su", "Basa Sunda"},      {"sv", "Svenska"},          {"sw", "Kiswahili"},
        {"ta", "தமிழ்"},             {"te", "తెలుగు"},           {"tg", "Тоҷикӣ"},           {"th", "ไทย"},
        {"tk", "Türkmen"},        {"tl", "Tagalog"},         {"tr", "Türkçe"},           {"tt", "Татар"},
        {"uk", "Українська"},       {"ur", "اردو"},            {"uz", "Oʻzbek"},        {"vi", "Tiếng Việt"},
        {"yi", "ייִדיש"},            {"yo", "Yorùbá"},          {"yue", "粵語"},           {"zh", "中文"},
    };
    return names;
}

QList<QPair<QString, QString>> transcriptionLanguageLabels(const AppLocalizations& l10n) {
    // The order and the native names are made once; only the first label follows the language.
    static const QList<QPair<QString, QString>> fixed = [] {
        // Each code here must also be in transcriptionLanguageNames(); otherwise names.value()
        // yields an empty string and the label is only the separator and the code.
        static const char* const preferred[] = {"id", "en", "ms", "jw", "su", "ar", "hi", "zh", "nl", "es", "fr", "pt"};
        QHash<QString, QString> names;
        for (const auto& [code, name] : transcriptionLanguageNames()) names.insert(code, name);
        const auto label = [&](const QString& code) { return names.value(code) + QStringLiteral(" \u00B7 ") + code; };
        // The "auto" entry gets an empty label as a placeholder. It must stay first, because each
        // call overwrites the label of the first entry.
        QList<QPair<QString, QString>> out{{QStringLiteral("auto"), QString()}};
        // Remembers the preferred codes so that they are not listed again below. With 100 table
        // rows and 12 preferred codes, 88 remain, and the list has 1 + 12 + 88 = 101 entries.
        QSet<QString> taken;
        for (const char* code : preferred) {
            const QString c = QString::fromLatin1(code);
            out.append({c, label(c)});
            taken.insert(c);
        }
        // Holds bare native names so that the sort compares names alone; the code is added to the
        // label afterwards. Code-unit order puts capitals before small letters, so "chiShona"
        // comes after "Yorùbá".
        QList<QPair<QString, QString>> rest;
        for (const auto& [code, name] : transcriptionLanguageNames()) {
            if (!taken.contains(code)) rest.append({code, name});
        }
        // Plain UTF-16 code-unit order of the native names.
        std::stable_sort(rest.begin(), rest.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        for (const auto& [code, name] : rest) out.append({code, label(code)});
        return out;
    }();
    // Works on a copy: the non-const first() detaches it from the shared static list, which keeps
    // its empty placeholder for the next call.
    QList<QPair<QString, QString>> labels = fixed;
    labels.first().second = l10n.autoDetectSpokenLanguage();
    return labels;
}

QString normalizeWhisperLanguage(const std::optional<QString>& stored) {
    if (!stored) {
        return QStringLiteral("auto");
    }
    // The table knows Javanese as "jw", so "jv" must be replaced before the lookup or it would end
    // as "auto".
    const QString code = *stored == QLatin1String("jv") ? QStringLiteral("jw") : *stored;
    for (const auto& [known, name] : transcriptionLanguageNames()) {
        if (known == code) {
            return code;
        }
    }
    return QStringLiteral("auto");
}

std::map<Tool, QString> parseBinaryOverrides(const QString& value) {
    std::map<Tool, QString> out;
    for (const QString& line : value.split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // indexOf gives -1 when there is no '=' and 0 when the name is empty; both lines are
        // skipped. An empty setting splits into one empty line and so yields an empty map.
        if (eq < 1) {
            continue;
        }
        if (auto tool = enumFromName<Tool>(line.left(eq))) {
            // The cut is at the first '=', so a path may contain more of them: in "name=/a=b", eq
            // is 4 and the path is "/a=b". A line ending in its first '=' stores an empty path.
            out[*tool] = line.mid(eq + 1);
        }
    }
    return out;
}

std::optional<QString> formatBinaryOverrides(const std::map<Tool, QString>& overrides) {
    if (overrides.empty()) {
        return std::nullopt;
    }
    // Lines follow the key order of the std::map, so equal maps give identical text. A path must
    // not contain a line feed, since parseBinaryOverrides would split it there.
    QStringList lines;
    for (const auto& [tool, path] : overrides) {
        lines.append(enumName(tool) + QLatin1Char('=') + path);
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace cutloom
