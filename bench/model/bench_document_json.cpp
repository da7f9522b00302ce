// Encode and decode of a large reel document (500 clips, 2,000 keyframes) against the floor of
// nlohmann's own parse + dump of the same text, measured in the same run. The goal: encode and
// decode together at most 1.5 times the floor.

#include "app/model/json_io.h"
#include "app/model/reel_document.h"

#include <QElapsedTimer>

#include <cstdio>

using namespace cutloom;

namespace {
// Builds the synthetic document that the benchmark encodes and decodes. Each of 500 turns makes
// four transform keyframes and picks a clip kind by i % 5, so the kinds are mixed evenly. Turns 3
// and 4 of each five add a second clip to carry the keyframes, which gives 200 videos, 200 images
// and 100 each of texts, audio clips and effects. Nothing is random, so every run measures the
// same content.
ReelDocument bigDocument() {
    ReelDocument d;
    // The ids here are the ones the clips below name in trackId; rename them together.
    d.tracks = {TimelineTrack{QStringLiteral("video-1"), TrackKind::video, QStringLiteral("Video 1")},
                TimelineTrack{QStringLiteral("text-1"), TrackKind::text, QStringLiteral("Teks 1")},
                TimelineTrack{QStringLiteral("audio-music"), TrackKind::audio, QStringLiteral("Musik")},
                TimelineTrack{QStringLiteral("effect-1"), TrackKind::effect, QStringLiteral("Efek 1")}};
    int keyframes = 0;
    for (int i = 0; i < 500; ++i) {
        std::vector<Keyframe> kf;
        for (int k = 0; k < 4; ++k, ++keyframes) {
            // Times run 0, 250, 500, 750 ms, and k % 4 gives each of the four keyframes a
            // different easing preset. The term with i makes one value differ from clip to clip.
            kf.push_back(Keyframe{k * 250, 0.1 * k, 0.2 + 0.01 * i, 0.5, 1, double(k), Easing::forPreset(EasePreset(k % 4))});
        }
        const QString id = QStringLiteral("clip-%1").arg(i);
        switch (i % 5) {
        case 0: {
            VideoClip v;
            v.id = id;
            v.trackId = QStringLiteral("video-1");
            v.path = QStringLiteral("/media/clip-%1.mp4").arg(i);
            v.startMs = i * 1000;
            v.durationMs = 900;
            v.keyframes = kf;
            v.effects = {EffectEntry{EffectType::vhs, 0.5}};
            d.videos.push_back(v);
            break;
        }
        case 1: {
            ImageClip m;
            m.id = id;
            m.trackId = QStringLiteral("video-1");
            m.path = QStringLiteral("/stickers/%1.png").arg(i);
            m.startMs = i * 1000;
            m.endMs = i * 1000 + 800;
            m.keyframes = kf;
            d.images.push_back(m);
            break;
        }
        case 2: {
            TextClip t;
            t.id = id;
            t.trackId = QStringLiteral("text-1");
            t.text = QStringLiteral("Teks nomor %1").arg(i);
            t.startMs = i * 1000;
            t.endMs = i * 1000 + 700;
            t.keyframes = kf;
            d.texts.push_back(t);
            break;
        }
        case 3: {
            AudioClip a;
            a.id = id;
            a.trackId = QStringLiteral("audio-music");
            a.path = QStringLiteral("/audio/%1.mp3").arg(i);
            a.startMs = i * 1000;
            // Audio comes round every fifth turn, so 5000 ms clips lie end to end: i = 3 covers
            // 3000 to 8000 and i = 8 starts at 8000.
            a.durationMs = 5000;
            // These volume points are not in the keyframe count printed at the end, which covers
            // transform keyframes only.
            a.volumeKeyframes = {{0, 1}, {500, 0.5}, {1000, 0.8}, {2000, 1}};
            d.audio.push_back(a);
            // Audio clips carry no transform keyframes; give these to an image instead.
            ImageClip m;
            // The audio clip already has the plain id, so the suffix keeps the two apart; the
            // video beside each effect does the same with "-v".
            m.id = id + QStringLiteral("-img");
            m.trackId = QStringLiteral("video-1");
            m.path = QStringLiteral("/stickers/a%1.png").arg(i);
            m.startMs = i * 1000;
            m.endMs = i * 1000 + 300;
            m.keyframes = kf;
            d.images.push_back(m);
            break;
        }
        default: {
            EffectClip e{id, QStringLiteral("effect-1"), EffectType::glitch, i * 1000, 400, 1.2};
            d.effects.push_back(e);
            VideoClip v;
            v.id = id + QStringLiteral("-v");
            v.trackId = QStringLiteral("video-1");
            v.path = QStringLiteral("/media/e%1.mp4").arg(i);
            v.startMs = i * 1000;
            v.durationMs = 400;
            v.keyframes = kf;
            d.videos.push_back(v);
            break;
        }
        }
        SourceAdjustments adj;
        // Speeds cycle through 1, 1.25 and 1.5, and transitions through the enum values 0 to 19.
        adj.speed = 1 + (i % 3) * 0.25;
        adj.transition = TransitionType(i % 20);
        d.sourceAdjustments.emplace_back(QStringLiteral("seg-%1").arg(i), adj);
    }
    std::printf("document: %zu videos, %zu images, %zu texts, %zu audio, %zu effects, %d keyframes\n",
                d.videos.size(), d.images.size(), d.texts.size(), d.audio.size(), d.effects.size(), keyframes);
    return d;
}

// Returns the mean wall time of one call in milliseconds, after one untimed call. The loop ends
// only when 1500 ms have passed and at least five calls are done: a 400 ms body has used 1600 ms
// after four calls, still gets a fifth, and yields 2000 / 5 = 400. The minimum also keeps the
// divisor above zero.
template <typename F>
double msPerCall(F&& body) {
    // Warm up, then time enough calls for a stable figure.
    body();
    QElapsedTimer timer;
    timer.start();
    int calls = 0;
    while (timer.elapsed() < 1500 || calls < 5) {
        body();
        ++calls;
    }
    return double(timer.nsecsElapsed()) / 1e6 / calls;
}
}  // namespace

int main() {
    const ReelDocument document = bigDocument();
    // Encoded once outside the timing, so decode and floor both read exactly these bytes.
    const QByteArray text = ReelDocument::encodeUtf8(document);
    std::printf("text: %lld bytes\n", static_cast<long long>(text.size()));

    // Writes to a volatile must be kept, so each call's result counts as used and the measured
    // work is not optimised away.
    volatile qsizetype sink = 0;
    const double encodeMs = msPerCall([&] { sink = ReelDocument::encodeUtf8(document).size(); });
    const double decodeMs = msPerCall([&] { sink = qsizetype(ReelDocument::decodeUtf8(text).videos.size()); });
    const double floorMs = msPerCall([&] { sink = qsizetype(json::dump(json::parse(text)).size()); });
    (void)sink;

    std::printf("encode:             %8.3f ms/call\n", encodeMs);
    std::printf("decode:             %8.3f ms/call\n", decodeMs);
    std::printf("nlohmann parse+dump %8.3f ms/call (floor)\n", floorMs);
    std::printf("encode / floor:     %8.2f x\n", encodeMs / floorMs);
    std::printf("decode / floor:     %8.2f x\n", decodeMs / floorMs);
    // Both directions are summed before dividing: 3 ms and 4 ms over a 5 ms floor print 1.40. The
    // goal is only printed; the exit code is 0 whatever the ratio.
    std::printf("encode+decode / floor: %5.2f x (goal: at most 1.5)\n", (encodeMs + decodeMs) / floorMs);
    return 0;
}
