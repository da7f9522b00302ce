/*
 * Asks Gemini for structured JSON about a reel or a frame and turns the answers into plain Qt
 * values, and also reads a reel's words and adds a hook text to it. Each request pairs a prompt
 * with a schema; the answer passes through answerObject, which insists on an object, and then
 * through lenient readers that replace missing or mistyped fields with defaults. Post material is
 * also looked up in and stored to the generations log, while keywords and subject position are
 * asked anew on each call. Continuations run on the application object's thread, and the
 * repositories passed in must outlive the returned futures.
 */
#include "app/ai/post_material.h"

#include "app/core/new_uuid.h"
#include "app/data/reel_repository.h"
#include "app/data/transcript_repository.h"
#include "app/l10n/catalogue_texts.h"
#include "app/l10n/localizations.h"
#include "app/model/clips.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <memory>

namespace cutloom {

namespace {

// The context object for the continuations here: they are queued to its thread, so the application
// object must exist before one of these tasks starts.
QObject* uiContext() { return QCoreApplication::instance(); }

// The doubled braces matter: a list of key and value pairs becomes a JSON object, whereas a single
// {"type", "STRING"} would become an array of two strings.
GeminiJson stringArray() { return GeminiJson{{"type", "ARRAY"}, {"items", {{"type", "STRING"}}}}; }

// The five names here are also spelled out in postMaterialPrompt and read by parsePostMetadata; a
// rename has to be made in all three, or the field silently reads as empty.
GeminiJson postMaterialSchema() {
    GeminiJson properties = GeminiJson::object();
    properties["titles"] = stringArray();
    properties["caption"] = {{"type", "STRING"}};
    properties["hashtags"] = stringArray();
    properties["hook_text"] = {{"type", "STRING"}};
    properties["voice_over_script"] = {{"type", "STRING"}};
    return GeminiJson{{"type", "OBJECT"},
                      {"properties", properties},
                      {"required", {"titles", "caption", "hashtags", "hook_text", "voice_over_script"}}};
}

// The type is tested first because get<std::string>() throws on another type; a number or null
// under the key therefore gives an empty string.
QString textAt(const GeminiJson& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Entries that are not strings are skipped and the others keep their order: ["a", 3, "b"] gives
// "a", "b".
QStringList textsAt(const GeminiJson& object, const char* key) {
    QStringList out;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return out;
    for (const auto& item : *it) {
        if (item.is_string()) out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

// Valid JSON is not enough: an array or a bare string is refused too, with the answer's text kept
// in the failure. Called inside a continuation, the throw fails the caller's future.
GeminiJson answerObject(const GeminiTextResult& result) {
    GeminiJson value = decodeGeminiJson(result);
    if (!value.is_object()) {
        throw failureIn<GeminiFailure>(catalogueText(&AppLocalizations::aisAnswerWasntValid),
                            QString::fromStdString(value.dump()));
    }
    return value;
}

// Out-of-range values are pulled to the nearest edge, 1.3 to 1.0 and -0.2 to 0.0, while a value
// that is missing or not a number gives the middle. The finite test comes first because clamping
// leaves a NaN as it is.
double fractionAt(const GeminiJson& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return 0.5;
    const double v = it->get<double>();
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.5;
}

}  // namespace

// Serves both fresh answers and cached rows. Rows hold the answer as Gemini gave it, so a change
// to these reading rules also takes effect for material stored earlier.
PostMetadata parsePostMetadata(const GeminiJson& object) {
    PostMetadata out;
    if (!object.is_object()) return out;
    out.titles = textsAt(object, "titles");
    out.caption = textAt(object, "caption");
    for (const QString& tag : textsAt(object, "hashtags")) {
        // "reel" becomes "#reel", while "#reel" stays as it is, so no tag ends up with a doubled
        // sign.
        out.hashtags << (tag.startsWith(QLatin1Char('#')) ? tag : QLatin1Char('#') + tag);
    }
    out.hookText = textAt(object, "hook_text");
    out.voiceOverScript = textAt(object, "voice_over_script");
    return out;
}

// The finished text is part of the cache key, so editing any wording here makes earlier rows miss.
// The parts are joined with +, so a "%1" in the reel's words is not taken for a placeholder.
QString postMaterialPrompt(const QString& platformName, const QString& reelText) {
    return QStringLiteral("Buat materi posting untuk ") + platformName +
           QStringLiteral(" dari isi reel berikut, dalam bahasa yang sama dengan transkrip/isi:\n"
                          "- titles: 3 opsi judul pendek yang memancing klik (tanpa clickbait menyesatkan)\n"
                          "- caption: caption posting 1\u20133 kalimat + CTA yang sesuai ") +
           platformName +
           QStringLiteral("\n- hashtags: 5\u201310 hashtag relevan\n"
                          "- hook_text: teks on-screen untuk 3 detik pertama (maks 8 kata)\n"
                          "- voice_over_script: naskah voice-over 20\u201340 detik yang merangkum isi\n\n"
                          "Isi reel:\n") +
           reelText;
}

QFuture<PostMetadata> generatePostMaterial(const AiService& service, const Gemini& gemini, PostPlatform platform,
                                           const std::optional<QString>& projectId, const QString& reelText,
                                           CancelTokenPtr cancel) {
    const QString prompt = postMaterialPrompt(label(platform), reelText);
    const QString model = gemini.models().text;
    // Platform and reel text have no element of their own, as both are already inside the prompt;
    // an edit to the reel's words thus leads to a new request.
    const QString cacheKey = generationCacheKey(GeminiJson::array({"copy", model.toStdString(), prompt.toStdString()}));
    const GenerationsRepository* generations = &service.generations();
    auto client = std::make_shared<Gemini>(gemini);
    return generations->findLatest(cacheKey)
        .then(uiContext(),
              [generations, client, prompt, model, cacheKey, projectId,
               cancel](const std::optional<GenerationRow>& cached) -> QFuture<PostMetadata> {
                  if (cached && cached->outputText) {
                      // A row that does not read (written by hand, cut short) is a miss: ask again.
                      try {
                          const GeminiJson value = GeminiJson::parse(cached->outputText->toStdString());
                          // Text that parses but is not an object falls through to the request
                          // below, just as text that fails to parse does.
                          if (value.is_object()) return QtFuture::makeReadyFuture(parsePostMetadata(value));
                      } catch (const nlohmann::json::exception&) {
                      }
                  }
                  GeminiGenerateOptions options;
                  options.model = model;
                  options.cancel = cancel;
                  return client->generateJson(prompt, postMaterialSchema(), options)
                      .then(uiContext(),
                            [generations, client, prompt, model, cacheKey, projectId](const GeminiTextResult& result) {
                                // Checked before the row is built, so an answer that is not an
                                // object fails the task and is never stored as a cached result.
                                const GeminiJson answer = answerObject(result);
                                GenerationsRepository::NewGeneration row;
                                row.kind = QStringLiteral("text");
                                row.model = model;
                                row.projectId = projectId;
                                row.prompt = prompt;
                                row.costUsd = estimateGeminiCost(model, result.usage);
                                row.outputText = QString::fromStdString(answer.dump());
                                row.inputTokens = result.usage.input;
                                row.outputTokens = result.usage.output;
                                row.cacheKey = cacheKey;
                                const PostMetadata metadata = parsePostMetadata(answer);
                                // The metadata is handed on once the insert has finished; if the
                                // insert fails, the caller gets that failure instead of the
                                // material.
                                return generations->insert(row).then(uiContext(),
                                                                     [metadata](const GenerationRow&) { return metadata; });
                            })
                      .unwrap();
              })
        .unwrap();
}

// The prompt states the limits, but the answer is filtered again, as the schema asks for strings
// and cannot promise single lower-case words or at most six of them.
QFuture<QStringList> suggestCaptionKeywords(const Gemini& gemini, const QString& text, CancelTokenPtr cancel) {
    const QString prompt = QStringLiteral(
                               "Dari teks berikut, pilih maksimal 6 kata kunci (satu kata, huruf kecil) yang paling "
                               "penting untuk di-highlight di caption video:\n\n") +
                           text;
    const GeminiJson schema = {{"type", "OBJECT"},
                               {"properties", {{"keywords", stringArray()}}},
                               {"required", {"keywords"}}};
    GeminiGenerateOptions options;
    options.temperature = 0.2;
    options.cancel = std::move(cancel);
    auto client = std::make_shared<Gemini>(gemini);
    return client->generateJson(prompt, schema, options).then(uiContext(), [client](const GeminiTextResult& result) {
        QStringList keywords;
        for (const QString& raw : textsAt(answerObject(result), "keywords")) {
            // Trimming comes before the space test, so "  Promo " is kept as "promo" while "promo
            // besar" is dropped.
            const QString word = raw.trimmed().toLower();
            if (word.isEmpty() || word.contains(QLatin1Char(' '))) continue;
            keywords << word;
            // Counts accepted words, so dropped entries do not use up one of the six places.
            if (keywords.size() == 6) break;
        }
        return keywords;
    });
}

// The bytes are sent labelled as image/jpeg without a check, so the caller must supply a JPEG. An
// answer that is not an object fails the future, but a single missing coordinate does not: {"x":
// 0.3} gives (0.3, 0.5).
QFuture<QPointF> locateSubject(const Gemini& gemini, const QByteArray& jpeg, CancelTokenPtr cancel) {
    GeminiGenerateOptions options;
    // The picture travels as Base64 inside the JSON request, which cannot carry raw bytes and
    // makes it about a third larger.
    options.parts = GeminiJson::array(
        {{{"inlineData", {{"mimeType", "image/jpeg"}, {"data", jpeg.toBase64().toStdString()}}}}});
    options.temperature = 0.0;
    options.cancel = std::move(cancel);
    const GeminiJson schema = {{"type", "OBJECT"},
                               {"properties", {{"x", {{"type", "NUMBER"}}}, {"y", {{"type", "NUMBER"}}}}},
                               {"required", {"x", "y"}}};
    const QString prompt = QStringLiteral(
        "Ini satu frame video. Di mana posisi subjek utama (wajah/orang yang bicara)? Jawab koordinat pusatnya "
        "sebagai pecahan 0..1 (x dari kiri, y dari atas).");
    auto client = std::make_shared<Gemini>(gemini);
    return client->generateJson(prompt, schema, options).then(uiContext(), [client](const GeminiTextResult& result) {
        const GeminiJson answer = answerObject(result);
        return QPointF(fractionAt(answer, "x"), fractionAt(answer, "y"));
    });
}

// For a segment from 1000 to 2000, a word at 1000 to 1400 is in and one at 1900 to 2050 is out.
// Where another segment starts at 2000, that second word belongs to neither.
bool wordInRange(const Word& word, const ReelSegment& segment) {
    return word.startMs >= segment.startMs && word.endMs <= segment.endMs;
}

// Builds a chain with one link per segment; each link loads a transcript and appends one line to a
// shared string. A failed load fails the whole result, and no partial text is returned.
QFuture<QString> collectReelText(const ReelRepository& reels, const TranscriptRepository& transcripts,
                                 const QString& reelId) {
    const TranscriptRepository* store = &transcripts;
    return reels.loadDraft(reelId)
        .then(uiContext(),
              [store](const std::optional<ReelDraft>& draft) -> QFuture<QString> {
                  if (!draft) return QtFuture::makeReadyFuture(QString());
                  auto text = std::make_shared<QString>();
                  // The segments are copied to shared storage because the links run after this
                  // callback has returned, when `draft` may be gone.
                  auto segments = std::make_shared<std::vector<ReelSegment>>(draft->orderedSegments());
                  // One transcript after the other, keeping the reel's order.
                  QFuture<void> chain = QtFuture::makeReadyFuture();
                  for (size_t i = 0; i < segments->size(); ++i) {
                      // Each pass only attaches a link. The unwrap makes the next link wait for
                      // this one's load and not merely for its start; without it lines could be
                      // appended in the order the loads finish.
                      chain = chain.then(uiContext(), [store, text, segments, i] {
                                       const ReelSegment& s = (*segments)[i];
                                       return store->load(s.assetId).then(
                                           uiContext(), [text, s](const std::optional<Transcript>& transcript) {
                                               // An asset without a transcript adds nothing, not
                                               // even a line break, while a transcript with no word
                                               // inside the segment still adds an empty line.
                                               if (!transcript) return;
                                               QStringList words;
                                               for (const TranscriptSegment& part : transcript->segments) {
                                                   for (const Word& w : part.words) {
                                                       if (wordInRange(w, s)) words << w.text;
                                                   }
                                               }
                                               *text += words.join(QLatin1Char(' ')) + QLatin1Char('\n');
                                           });
                                   }).unwrap();
                  }
                  // Reads the string after the last link. With no segments the chain is already
                  // finished and the result is empty.
                  return chain.then(uiContext(), [text] { return *text; });
              })
        .unwrap();
}

// Each look-defining value is set here, so the hook does not depend on the defaults for font, size
// or colours. The names given to copyWith are designated initializers, which C++ requires in the
// order the fields are declared.
TextClip hookTextClip(const QString& text, qint64 endMs) {
    TextClip clip;
    clip.id = newUuid();
    clip.text = text;
    clip.startMs = 0;
    clip.endMs = endMs;
    clip.x = 0.5;
    clip.y = 0.18;
    clip.rotation = 0;
    clip.animation = TextAnimation::pop;
    clip.loop = TextLoop::none;
    clip.style = CaptionStyle{}.copyWith({.fontFamily = QStringLiteral("Arial Black"),
                                          .size = 70,
                                          .bold = true,
                                          .italic = false,
                                          .color = 0xFFFFFFFFu,
                                          .highlightColor = 0xFFFFD60Au,
                                          .outlineColor = 0xFF000000u,
                                          .outlineWidth = 8,
                                          .shadowDistance = 2,
                                          .boxColor = std::optional<quint32>(),
                                          .upperCase = true});
    // The leading byte is the opacity: 0x80 of 0xFF makes the black shadow about half transparent,
    // unlike the solid outline above.
    clip.style.shadowColor = 0x80000000u;
    return clip;
}

// Loads the document, appends a clip and saves, all in one chain. Clips already there are kept, so
// calling it twice leaves two hook clips, both running from 0 to 3000 ms.
QFuture<ReelDocument> addHookTextToReel(const ReelRepository& reels, const QString& reelId, const QString& hookText) {
    const ReelRepository* store = &reels;
    return reels.loadReelDocument(reelId)
        .then(uiContext(),
              [store, reelId, hookText](const ReelDocument& document) {
                  const TextClip clip = hookTextClip(hookText, 3000);
                  // The loaded document is const, so the list is copied and extended, and then
                  // goes into a new document.
                  std::vector<TextClip> texts = document.texts;
                  texts.push_back(clip);
                  const ReelDocument updated = document.copyWith({.texts = texts});
                  // The document is returned after the save has succeeded, so a failed save
                  // reaches the caller as a failure and not as an updated reel.
                  return store->saveComposition(reelId, updated).then(uiContext(),
                                                                     [updated](qint64) { return updated; });
              })
        .unwrap();
}

}  // namespace cutloom
