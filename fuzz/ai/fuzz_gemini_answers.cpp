// Gemini's answers on arbitrary bytes: one client call (named by the first line: json, count, models,
// image, speech, video, download) runs against a script of HTTP answers
// (fuzz/support/canned_network.h), through the client's own sending, retries, JSON objects
// (objectAnswer), answer texts and media answers. A structured answer's text then goes through
// decodeGeminiJson (stripCodeFences) into parseReelSuggestions, pickReels, snapToWords and
// parsePostMetadata. Every call ends; no failure text shows the API key; the key header goes only
// to the client's own address; a "retry-after" header gives a wait of 0..60 s (retryWaitMs; the
// client is not made to sleep it: the header is taken off before the answer is served).

#include "app/ai/gemini.h"
#include "app/ai/post_material.h"
#include "app/ai/reel_picking.h"
#include "app/core/app_failure.h"
#include "fuzz/support/canned_network.h"
#include "fuzz/support/event_loop.h"
#include "fuzz/support/fuzz_checks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace cutloom;
using cutloom::fuzz::fault;
using namespace cutloom::fuzz;

namespace {

// Qt's event loop and deferred deletion need an application object, so one is made before the
// first input and kept for the whole process.
QCoreApplication* application = nullptr;
// The client is given this same constant, so a plain substring search of a failure text is enough
// to find a leak.
const QString kKey = QStringLiteral("AIzaFuzzKey42");

void requireMasked(const AppFailure& failure) {
    if (failure.message().contains(kKey)) fault("the API key in a failure message:", failure.message());
    if (failure.detail() && failure.detail()->contains(kKey)) fault("the API key in a failure detail:", *failure.detail());
}

// Waits for the call to finish, then reads it: result() rethrows what the future holds. An
// AppFailure is an acceptable ending, checked for the key and turned into nullopt. No other
// exception type is caught here, so one would escape the fuzz entry point and end the run as a
// finding.
template <typename T>
std::optional<T> outcome(const QFuture<T>& future, const char* what) {
    waitFor(future, what);
    try {
        return future.result();
    } catch (const AppFailure& failure) {
        requireMasked(failure);
        return std::nullopt;
    }
}

void structured(const GeminiTextResult& result) {
    if (result.usage.input < 0 || result.usage.output < 0) fault("negative token counts");
    GeminiJson value;
    try {
        // Only the decoding may refuse with GeminiFailure. The parsers below stand outside the
        // try, so whatever JSON gets through must not make them throw.
        value = decodeGeminiJson(result);
    } catch (const GeminiFailure&) {
        return;
    }
    const std::vector<ReelSuggestion> suggestions = parseReelSuggestions(value);
    for (const ReelSuggestion& s : suggestions) {
        if (s.viralScore < 0 || s.viralScore > 100) fault("a viral score outside 0..100");
    }
    // Both bounds matter: with two suggestions at most two may come back, with ten at most three.
    const std::vector<ReelSuggestion> picked = pickReels(suggestions, 3);
    if (picked.size() > 3 || picked.size() > suggestions.size()) fault("more reels picked than asked");
    // Two words with a 100 ms gap, covering 1000 to 4200 ms of a source taken as 60000 ms long, so
    // suggested times can fall before, inside, between or far after the words.
    const WordIndex words(std::vector<Word>{Word{.startMs = 1000, .endMs = 1500, .text = QStringLiteral("halo")},
                                            Word{.startMs = 1600, .endMs = 4200, .text = QStringLiteral("semua")}});
    for (const ReelSuggestion& s : suggestions) {
        // An empty result is a valid answer for a suggestion that cannot be snapped; the limits
        // below bind only what is returned.
        const std::optional<ReelSuggestion> snapped = s.snapToWords(60000, words);
        if (!snapped) continue;
        if (snapped->hook.startMs < 0 || snapped->hook.endMs > 60000 ||
            snapped->hook.lengthMs() < ReelSuggestion::kMinHookMs || snapped->clips.empty()) {
            fault("a snapped reel outside the source or too short");
        }
        for (const TimeSpan& clip : snapped->clips) {
            if (clip.startMs < 0 || clip.endMs > 60000 || clip.lengthMs() < ReelSuggestion::kMinClipMs) {
                fault("a snapped clip outside the source or too short");
            }
        }
        // The segment count must be one above the clip count: two clips give three segments.
        if (snapped->toSegments(QStringLiteral("a1")).size() != snapped->clips.size() + 1) fault("segments lost");
    }
    const PostMetadata post = parsePostMetadata(value);
    for (const QString& tag : post.hashtags) {
        if (!tag.startsWith(QLatin1Char('#'))) fault("a hashtag without #");
    }
}

// Runs on each canned answer while its headers are still whole. Every matching header is tried,
// for attempts 0 to 2, with a callback that returns 0 and so adds no variation of its own.
void checkRetryWaits(const CannedAnswer& answer) {
    for (const auto& [name, value] : answer.headers) {
        if (name.compare("retry-after", Qt::CaseInsensitive) != 0) continue;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int wait = Gemini::retryWaitMs(value, attempt, [](int) { return 0; });
            if (wait < 0 || wait > Gemini::kMaxRetryAfterSeconds * 1000) fault("a retry wait outside 0..60 s");
        }
    }
}

}  // namespace

// QCoreApplication keeps a reference to argc, so it is given the fuzzer driver's own variable
// rather than a local copy.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    application = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype lineEnd = input.indexOf('\n');
    // Without a newline the whole input is the call name and the answer script is empty. Trimming
    // also drops the carriage return of a CRLF line.
    const QByteArray call = input.left(lineEnd < 0 ? input.size() : lineEnd).trimmed();
    {
        // Declared before the client, which holds a pointer to it, so it is destroyed after the
        // client.
        CannedNetwork http(readCannedAnswers(lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1)));
        http.adjust = [](CannedAnswer& answer) {
            // The check must come before the removal on the next line, or it would find no header
            // to test.
            checkRetryWaits(answer);
            answer.headers.removeIf([](const auto& header) { return header.first.compare("retry-after", Qt::CaseInsensitive) == 0; });
        };
        GeminiOptions options;
        options.baseUrl = QUrl(QStringLiteral("https://gemini.test/v1beta"));
        // Zero backoff and poll interval keep retries and polling from slowing the runs; the 2000
        // ms limit bounds a video that is never reported as finished.
        options.backoff = [](int) { return 0; };
        options.videoPollIntervalMs = 0;
        options.videoMaxWaitMs = 2000;
        const Gemini gemini(kKey, AiModelSet{}, &http, options);

        // Only the first letter counts, so "json" and "jxyz" run the same call. An empty line or
        // an unlisted letter falls through to the JSON call, so no input is wasted.
        const char first = call.isEmpty() ? 'j' : call.at(0);
        if (first == 'c') {
            (void)outcome(gemini.countTokens(QStringLiteral("gemini-2.5-flash"), QStringLiteral("halo")), "countTokens");
        } else if (first == 'm') {
            (void)outcome(listGeminiModels(gemini), "listGeminiModels");
        } else if (first == 'i') {
            (void)outcome(gemini.generateImage(QStringLiteral("a cat"), QStringLiteral("9:16"), QByteArray("\x89PNG\r\n\x1a\n")),
                          "generateImage");
        } else if (first == 's') {
            (void)outcome(gemini.generateSpeech(QStringLiteral("halo"), QString(), QStringLiteral("Kore")), "generateSpeech");
        } else if (first == 'v') {
            // Each step runs only if the one before gave a value, and feeds on it: the name from
            // the first answer is polled, and the address that yields is downloaded.
            if (const auto name = outcome(gemini.startVideoGeneration(QStringLiteral("a cat"), QStringLiteral("9:16"), 8),
                                          "startVideoGeneration")) {
                // The name comes from the answer, so it is checked before it is used in the next
                // request.
                if (!isSafeOperationName(*name)) fault("an unsafe operation name accepted:", *name);
                if (const auto uri = outcome(gemini.waitForVideo(*name, makeCancelToken()), "waitForVideo")) {
                    (void)outcome(gemini.downloadFile(QUrl(*uri)), "downloadFile");
                }
            }
        } else if (first == 'd') {
            (void)outcome(gemini.downloadFile(QUrl(QStringLiteral("https://gemini.test/v1beta/files/v1:download?alt=media"))),
                          "downloadFile");
        } else {
            if (const auto result = outcome(gemini.generateJson(QStringLiteral("pick reels"), reelPickSchema()), "generateJson")) {
                structured(*result);
            }
        }
        // Checked after every kind of call, failed ones included. Requests without the key header
        // may go anywhere, as a download address taken from an answer can name another host.
        for (const SentRequest& sent : http.sent()) {
            if (sent.request.hasRawHeader("x-goog-api-key") && !gemini.isOwnAddress(sent.request.url())) {
                fault("the API key sent to another address:", sent.request.url().toString());
            }
        }
        // Pending events are handled while the network and the client still exist; the second
        // drain, after the scope, handles what their destruction posted, so nothing carries over
        // into the next input.
        drainEvents();
    }
    drainEvents();
    return 0;
}
