/*
 * Builds ReelDocument values in memory by plain assignment and returns each one by value, so the
 * builders share no state and may be called in any order. Two of them are bases: oddTexts and
 * repeatedKeys start from fullDocument, and extremeNumbers starts from plainClips. The derived
 * builders overwrite fields through fixed indexes and dereferenced optionals, so a list entry or
 * optional part taken out of a base makes them access something that is not there. storedDocuments
 * calls every builder and pairs each result with a name, so a changed value in a base also changes
 * the documents derived from it.
 */
#pragma once
// Reel documents for the JSON suites: one with every part and optional field set, and the table of
// documents whose written text is kept under tests/model/document_texts (texts that need escaping,
// extreme numbers, keys given twice).

#include "app/model/reel_document.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace cutloom::samples {

// Every part and every optional field set to something other than its default.
inline ReelDocument fullDocument() {
    ReelDocument d;
    // copyWith names three fields only; the id, kind and the rest of the main track stay as
    // defaultMain gives them.
    d.mainTrack = TimelineTrack::defaultMain().copyWith({.muted = true, .gain = 1.5, .pan = -0.25});
    // seg-b stands before seg-a on purpose for the order: a text that sorted its keys would differ
    // from one that follows the list.
    d.gaps = {{QStringLiteral("seg-b"), 250}, {QStringLiteral("seg-a"), 1}};
    // Filled by position, here and in the other braced values below. A member added in the middle
    // of such a struct shifts the later values, and neighbours of the same type would still
    // compile.
    ReelSegment inner{QStringLiteral("in-1"), QStringLiteral("asset-2"), SegmentType::hook, 100, 900,
                      QStringLiteral("inner"), 0.3, 0.7, true};
    SourceAdjustments innerAdj;
    innerAdj.speed = 2;
    // The inner adjustments are keyed by in-1, the id of the one segment inside this compound;
    // seg-c is the key of the compound itself.
    d.compounds = {{QStringLiteral("seg-c"), CompoundClip{{inner}, {{QStringLiteral("in-1"), innerAdj}}}}};
    // v1, a1 and t1 are the ids given to the video, audio and text clips below. The second group
    // has a single member.
    d.groups = {{QStringLiteral("v1"), QStringLiteral("a1")}, {QStringLiteral("t1")}};
    // One offset is negative and one positive, so the sign has to survive in the text.
    d.multicamSync = MulticamSync{QStringLiteral("cam-a"), {{QStringLiteral("cam-b"), -120}, {QStringLiteral("cam-c"), 40}}};
    // One set of statistics serves as both source and target of the match; the numbers differ
    // between and within its three parts, so mixed-up parts would show.
    ColorStats stats;
    stats.mean = {0.1, 0.2, 0.3};
    stats.spread = {0.05, 0.06, 0.07};
    stats.quantiles = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
    d.grade.match = GradeMatch{QStringLiteral("/ref/photo 1.jpg"), stats, stats, 0.6};
    d.grade.lift = {0.01, -0.02, 0.03};
    d.grade.gamma = {0.1, 0.0, 0.0};
    d.grade.gain = {0.0, 0.0, -0.1};
    // Red is listed before master, so list order is visible here too. The master curve maps 0 to
    // 0.1 and 1 to 0.9, which means its end points need not lie on the corners.
    d.grade.curves = {{CurveChannel::red, {{0, 0}, {0.5, 0.6}, {1, 1}}}, {CurveChannel::master, {{0, 0.1}, {1, 0.9}}}};
    d.grade.hsl = {{HueRange::orange, {5, 0.1, -0.05}}};
    d.beatMarkers = {100, 500, 900};
    CaptionTranslation tr;
    tr.language = QStringLiteral("en");
    tr.mode = CaptionTranslationMode::replace;
    // The two words fill the segment without a gap: 0 to 400 and 400 to 800 inside 0 to 800. The
    // first has a confidence of 0.9; the {} of the second leaves its optional confidence empty, so
    // both forms occur in one list.
    tr.segments = {{QStringLiteral("asset-1"),
                    {TranscriptSegment{0, 800, {Word{0, 400, QStringLiteral("hello"), 0.9}, Word{400, 800, QStringLiteral("there"), {}}}}}}};
    tr.glossary = {QStringLiteral("Clipvane")};
    tr.y = 0.9;
    tr.highlight = CaptionHighlight::popWord;
    d.captions.translation = tr;
    d.captions.enabled = true;
    d.captions.style.boxColor = 0xCC000000;
    d.captions.style.italic = true;
    d.captions.highlight = CaptionHighlight::activeWord;
    d.captions.wordsPerLine = 3;
    d.captions.y = 0.65;
    d.captions.keywords = {QStringLiteral("wow")};
    d.captions.lineAnimation = TextAnimation::wordPop;

    TextClip text;
    text.id = QStringLiteral("t1");
    // The quotes and the line end need escaping in JSON, so this document exercises escapes even
    // without oddText.
    text.text = QStringLiteral("Judul \"besar\"\n");
    text.trackId = QStringLiteral("text-1");
    text.startMs = 0;
    text.endMs = 2500;
    text.x = 0.4;
    text.y = 0.3;
    text.rotation = 5;
    text.animation = TextAnimation::typewriter;
    text.loop = TextLoop::wiggle;
    text.disabled = true;
    // The custom easing has 1.5 and -0.5 as its second and fourth numbers. They lie outside 0 to
    // 1, so code that limited them to that range would change the document.
    text.keyframes = {Keyframe{0, 0.5, 0.5, 0.5, 1, 0, Easing::forPreset(EasePreset::easeOut)},
                      Keyframe{900, 0.6, 0.4, 0.3, 0.5, 10, Easing::custom(0.1, 1.5, 1.0, -0.5)}};
    d.texts = {text};

    ImageClip image;
    image.id = QStringLiteral("i1");
    image.path = QStringLiteral("/stickers/star.png");
    image.trackId = QStringLiteral("sticker-1");
    image.startMs = 200;
    image.endMs = 1200;
    image.x = 0.1;
    image.y = 0.9;
    image.width = 0.2;
    image.opacity = 0.8;
    image.kenBurns = true;
    image.rotation = -15;
    image.animIn = OverlayAnimation::pop;
    image.animOut = OverlayAnimation::fade;
    image.keyframes = {Keyframe{0, 0.1, 0.9, 0.2, 1, 0, Easing::forPreset(EasePreset::easeInOut)}};
    image.scaleY = 1.2;
    image.blend = OverlayBlend::screen;
    image.disabled = true;
    image.chromaKey = ChromaKeySettings{0xFF0000FF, 0.2, 0.1, false};
    image.mask = ClipMask{MaskShape::ellipse, 0.5, 0.5, 0.4, 0.3, 12, 0.1, true};
    d.images = {image};

    // The ids match the trackId of the clips in this document, so change both together. The
    // sticker track sets every flag, while the others stop after the name and keep the defaults;
    // the video track has an empty name.
    d.tracks = {TimelineTrack{QStringLiteral("text-1"), TrackKind::text, QStringLiteral("Teks 1")},
                TimelineTrack{QStringLiteral("sticker-1"), TrackKind::sticker, QStringLiteral("S"), true, true, true, true, 0.5, 1},
                TimelineTrack{QStringLiteral("video-1"), TrackKind::video, QString()},
                TimelineTrack{QStringLiteral("audio-music"), TrackKind::audio, QStringLiteral("Musik")},
                TimelineTrack{QStringLiteral("effect-1"), TrackKind::effect, QStringLiteral("Efek 1")}};

    VideoClip video;
    video.voiceEffect = VoiceEffect{VoicePreset::chipmunk, 0.7};
    video.linkId = QStringLiteral("link-1");
    // Present but holding only default values, which is a different state from an absent mask. The
    // chroma key below is set the same way, while the image clip above has both with chosen
    // values.
    video.mask = ClipMask{};
    video.id = QStringLiteral("v1");
    video.trackId = QStringLiteral("video-1");
    video.path = QStringLiteral("/media/b-roll.mp4");
    video.subjectMask = SubjectMask{QStringLiteral("/cache/matte.mp4"), 1000, 4000};
    video.chromaKey = ChromaKeySettings{};
    video.speed = 1.5;
    video.filter = FilterPreset::tealOrange;
    video.animIn = OverlayAnimation::slide;
    video.animOut = OverlayAnimation::pop;
    video.disabled = true;
    video.scaleY = 0.9;
    video.blend = OverlayBlend::colorBurn;
    video.effects = {EffectEntry{EffectType::vhs, 0.5}, EffectEntry{EffectType::letterbox, 1}};
    // The {} at the end of each keyframe gives a value-initialized easing, next to the preset and
    // custom ones used by the text and image clips.
    video.keyframes = {Keyframe{0, 0.2, 0.2, 0.4, 1, 0, {}}, Keyframe{500, 0.8, 0.8, 0.4, 1, 90, {}}};
    video.startMs = 300;
    video.durationMs = 2000;
    video.inPointMs = 1500;
    video.x = 0.25;
    video.y = 0.75;
    video.width = 0.45;
    video.rotation = 3;
    video.opacity = 0.9;
    video.volume = 0.4;
    video.useAudio = false;
    video.assetId = QStringLiteral("asset-9");
    d.videos = {video};

    EffectClip effect{QStringLiteral("e1"), QStringLiteral("effect-1"), EffectType::glitch, 0, 700, 1.5};
    d.effects = {effect};

    SourceAdjustments adj;
    adj.volume = 0.8;
    adj.linkId = QStringLiteral("link-2");
    adj.voiceEffect = VoiceEffect{VoicePreset::robot, 0.5};
    adj.beauty = BeautySettings{40, 0, 10};
    adj.stabilization = StabilizationTrack{0.7, 1.1, {{0, 0.01, -0.02}, {40, 0.0, 0.0}}};
    adj.canvasBackground = CanvasBackground{CanvasFill::image, 30, QStringLiteral("/bg.png")};
    adj.speedCurve = SpeedCurve::hero;
    adj.holdMs = 500;
    adj.reversed = true;
    adj.reversedPath = QStringLiteral("/cache/rev.mp4");
    adj.denoise = 0.3;
    adj.sharpen = 0.2;
    adj.levels = {0.0, 1.0, 0.05, 0.95, 0.0, 0.9};
    adj.shadows = 0.1;
    adj.highlights = -0.1;
    adj.scale = 1.2;
    adj.scaleY = 1.1;
    adj.offsetX = 0.05;
    adj.offsetY = -0.05;
    adj.rotation = 2;
    adj.opacity = 0.95;
    adj.speed = 1.25;
    adj.zoomStart = 1.0;
    adj.zoomEnd = 1.3;
    adj.transition = TransitionType::circleOpen;
    adj.transitionMs = 600;
    adj.brightness = 0.05;
    adj.contrast = 1.1;
    adj.saturation = 0.9;
    adj.filter = FilterPreset::warm;
    adj.temperature = 0.2;
    adj.effects = {EffectEntry{EffectType::zoomPulse, 1}};
    // seg-a has its fields filled in and seg-b holds untouched adjustments, so an entry that
    // exists with nothing changed stands beside a full one.
    d.sourceAdjustments = {{QStringLiteral("seg-a"), adj}, {QStringLiteral("seg-b"), SourceAdjustments{}}};

    AudioClip music;
    music.voiceEffect = VoiceEffect{VoicePreset::megaphone, 0.2};
    // The same link id as the video clip above, so the two clips share one link.
    music.linkId = QStringLiteral("link-1");
    music.volumeKeyframes = {{0, 1.0}, {1500, 0.25}};
    music.disabled = true;
    music.remixRanges = {{1000, 5000}, {9000, 12000}};
    music.id = QStringLiteral("a1");
    // Of the apostrophe, comma and double quotes in this path, only the double quotes need a
    // backslash in JSON.
    music.path = QStringLiteral("/library/song's, \"best\".mp3");
    music.role = AudioRole::music;
    music.trackId = QStringLiteral("audio-music");
    music.startMs = 0;
    music.durationMs = 8000;
    music.sourceOffsetMs = 250;
    music.volume = 0.6;
    music.fadeInMs = 300;
    music.fadeOutMs = 900;
    music.label = QStringLiteral("Song");
    d.audio = {music};

    d.mix = AudioMix{true, 0.7, 0.8, true, false, false, true};
    d.lutPath = QStringLiteral("/luts/warm.cube");
    d.backgroundColor = 0xFF123456;
    // The picture path is empty for the blur fill; the source adjustments above cover the image
    // fill with a path.
    d.canvasBackground = CanvasBackground{CanvasFill::blur, 60, std::nullopt};
    return d;
}


// Every character class the writer treats apart: quotes and backslashes, the named escapes, other
// control characters, DEL, two- three- and four-byte UTF-8, and lone or misordered surrogates (which
// the UTF-8 conversion turns into '?'), after `tag`.
inline QString oddText(const QString& tag) {
    QString s = tag + QStringLiteral(" \"q\" \\ / \b\f\n\r\t ");
    // QString stores its length, so this NUL stays in the middle of the text. Code that passed the
    // text on as a NUL-terminated string would lose everything after it.
    s += QChar(0x00);
    s += QChar(0x01);
    s += QChar(0x1F);
    // JSON requires escapes for 0x00 to 0x1F but not for 0x7F, so 0x1F and 0x7F sit on either side
    // of that rule.
    s += QChar(0x7F);
    // The first two characters take two bytes in UTF-8, the next three take three, and the last
    // takes four. U+FFFF is a noncharacter, yet still a valid code point to encode.
    s += QStringLiteral(" \u00e9\u0645\u4e2d\u20ac\uffff \U0001F600 ");
    s += QChar(0xD800);  // a high surrogate alone
    // This letter keeps the surrogates apart: D800 followed directly by DC00 would be the valid
    // pair for U+10000.
    s += QLatin1Char('a');
    s += QChar(0xDC00);  // a low one before a high one: no pair
    s += QChar(0xD800);
    s += QLatin1Char('b');
    // The units here are D83D, D83D, DE00. Only the first is alone, so a converter has to replace
    // that one and still join the next two into U+1F600.
    s += QChar(0xD83D);  // a high surrogate before a whole pair
    s += QStringLiteral("\U0001F600");
    // Nothing follows this unit, so code looking for the second half has to check the length
    // before it reads on.
    s += QChar(0xDBFF);  // a high surrogate at the end
    return s;
}

// One clip of each kind with only what a new clip has, on tracks of their kinds.
inline ReelDocument plainClips() {
    ReelDocument d;
    d.tracks = {TimelineTrack{QStringLiteral("video-1"), TrackKind::video, QStringLiteral("Video 1")},
                TimelineTrack{QStringLiteral("text-1"), TrackKind::text, QStringLiteral("Text 1")},
                TimelineTrack{QStringLiteral("audio-sfx"), TrackKind::audio, QString()},
                TimelineTrack{QStringLiteral("effect-1"), TrackKind::effect, QStringLiteral("Effect 1")}};
    VideoClip v;
    v.id = QStringLiteral("v");
    v.trackId = QStringLiteral("video-1");
    v.path = QStringLiteral("/v.mp4");
    d.videos = {v};
    ImageClip i;
    i.id = QStringLiteral("i");
    i.path = QStringLiteral("/i.png");
    // There is no sticker track in this document, so the image clip sits on the video track.
    i.trackId = QStringLiteral("video-1");
    d.images = {i};
    TextClip t;
    t.id = QStringLiteral("t");
    t.text = QStringLiteral("Hi");
    t.trackId = QStringLiteral("text-1");
    d.texts = {t};
    AudioClip a;
    a.id = QStringLiteral("a");
    a.path = QStringLiteral("/a.wav");
    a.role = AudioRole::sfx;
    a.trackId = QStringLiteral("audio-sfx");
    d.audio = {a};
    // Start and end are both 0, which makes an effect of no length.
    d.effects = {EffectClip{QStringLiteral("e"), QStringLiteral("effect-1"), EffectType::blur, 0, 0, 1}};
    d.sourceAdjustments = {{QStringLiteral("seg"), SourceAdjustments{}}};
    // A grade with a match of strength 0 is written although the wheels are neutral.
    d.grade.match = GradeMatch{QStringLiteral("/ref.jpg"), {}, {}, 0};
    // Here and in the next two statements a part exists but holds nothing: a sync with a master
    // and no offsets, one group without members, and a compound without segments or adjustments.
    d.multicamSync = MulticamSync{QStringLiteral("cam"), {}};
    d.groups = {{}};
    d.compounds = {{QStringLiteral("c"), CompoundClip{}}};
    return d;
}

// Outside text in every text field, map key and list of texts.
inline ReelDocument oddTexts() {
    // The full document supplies every list entry and optional that is reached below by index or
    // by ->.
    ReelDocument d = fullDocument();
    const auto odd = [](const char* tag) { return oddText(QString::fromLatin1(tag)); };
    d.captions.style.fontFamily = odd("font");
    // The empty keyword after the odd one checks that an empty text keeps its place in the list.
    d.captions.keywords = {odd("kw"), QString()};
    d.captions.translation->language = odd("lang");
    d.captions.translation->glossary = {odd("gl")};
    d.captions.translation->segments = {
        {odd("asset"), {TranscriptSegment{0, 10, {Word{0, 10, odd("word"), 0.5}}}}}};
    // The ids are changed without regard to what refers to them, so this document is not
    // consistent in itself and suits checks of text only.
    d.videos[0].id = odd("vid");
    d.texts[0].text = odd("text");
    d.images[0].path = odd("ipath");
    d.videos[0].path = odd("vpath");
    d.videos[0].linkId = odd("link");
    d.videos[0].assetId = odd("asset");
    d.audio[0].label = odd("label");
    d.audio[0].path = odd("apath");
    d.tracks[1].name = odd("track");
    d.lutPath = odd("lut");
    d.grade.match->referencePath = odd("photo");
    d.groups = {{odd("g1"), odd("g2")}};
    d.gaps = {{odd("gap"), 5}};
    d.multicamSync->masterId = odd("master");
    d.multicamSync->offsetsMs = {{odd("cam"), 7}};
    d.compounds[0].first = odd("cmp");
    d.compounds[0].second.segments[0].label = odd("seglabel");
    d.sourceAdjustments[0].first = odd("fx");
    d.sourceAdjustments[0].second.reversedPath = odd("rev");
    d.sourceAdjustments[0].second.canvasBackground->imagePath = odd("bgimg");
    // Replaced whole, because the full document has a blur fill here whose picture path is empty.
    d.canvasBackground = CanvasBackground{CanvasFill::image, 45, odd("cbg")};
    return d;
}

// Reals and integers at the edges of their range and of the writer's number forms.
inline ReelDocument extremeNumbers() {
    ReelDocument d = plainClips();
    // About 4.9e-324, the smallest positive double; the literal 5e-324 used further down rounds to
    // the same value.
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double largest = std::numeric_limits<double>::max();
    // The magnitude of this value is one more than qint64 can hold, so a writer that negates it
    // before printing digits would overflow. The highest value is no exact double: routed through
    // one, it would become 9223372036854775808.
    const qint64 lowest = std::numeric_limits<qint64>::min();
    const qint64 highest = std::numeric_limits<qint64>::max();
    // -0.0 equals 0.0 in a comparison, so comparing values cannot tell whether the sign was kept;
    // the text can.
    d.captions.y = -0.0;
    // Sizes at which JavaScript, for one, begins to print an exponent: 1e21 on the large side and
    // 1e-7 on the small side.
    d.captions.style.size = 1e21;
    d.captions.style.outlineWidth = 1e-7;
    // Gives 0.30000000000000004, which needs all 17 significant digits to be read back as the same
    // double.
    d.captions.style.shadowDistance = 0.1 + 0.2;
    // Too large for a signed 32-bit integer, where the same bits would read as -1.
    d.captions.style.color = 0xFFFFFFFFu;
    d.captions.style.highlightColor = 0;
    d.captions.wordsPerLine = lowest;
    d.mix.sourceVolume = largest;
    d.mix.speechEnhance = tiny;
    d.backgroundColor = 0;
    // A reference into the vector, so the writes below reach the document itself. It stays valid
    // only while d.videos is not resized.
    VideoClip& v = d.videos[0];
    v.startMs = lowest;
    v.durationMs = highest;
    v.inPointMs = -1;
    v.x = 1.0 / 3.0;
    v.y = -1e-300;
    // 1e16 lies above 2^53 (about 9.007e15), where doubles no longer hold every whole number; the
    // 1e15 below is still under it.
    v.width = 1e16;
    v.opacity = 123456789.125;
    v.volume = 1e15;
    v.rotation = -2.5e-5;
    v.speed = 4;
    v.keyframes = {Keyframe{highest, 1e100, -1e-100, 2.0 / 3.0, 0.5, -360, Easing::custom(0, -0.5, 1, 1.5)}};
    // 1e-5 and 0.000123 lie on either side of 1e-4, the size below which printf's %g switches to
    // an exponent.
    d.audio[0].volumeKeyframes = {{lowest, 1e-5}, {0, 0.000123}};
    // The length of this range is 2^64 - 1 and does not fit qint64, so it can be stored but not
    // measured by a plain subtraction.
    d.audio[0].remixRanges = {{lowest, highest}};
    d.beatMarkers = {lowest, -1, 0, highest};
    d.gaps = {{QStringLiteral("g"), highest}};
    d.sourceAdjustments[0].second.levels = {tiny, largest, -largest, 1e-5, 1e22, 0.1};
    d.sourceAdjustments[0].second.stabilization = StabilizationTrack{1e-9, 1e9, {{lowest, -0.0, 5e-324}}};
    d.sourceAdjustments[0].second.holdMs = highest;
    d.sourceAdjustments[0].second.transitionMs = lowest;
    d.sourceAdjustments[0].second.beauty = BeautySettings{100, 1, 0};
    d.grade.lift = {1e-310, 0, 0};
    // 0.9999999999999999 is the largest double below 1, so rounding to fewer digits would turn it
    // into 1.
    d.grade.curves = {{CurveChannel::blue, {{0, 1e-17}, {1, 0.9999999999999999}}}};
    d.multicamSync->offsetsMs = {{QStringLiteral("b"), lowest}};
    return d;
}

// Keys given twice in the lists written as objects: the tree they were written through kept one
// member per key, at the first one's place, holding the last value. Keys that differ only in lone
// surrogates meet as '?' in UTF-8.
inline ReelDocument repeatedKeys() {
    ReelDocument d = fullDocument();
    SourceAdjustments fast;
    fast.speed = 2;
    SourceAdjustments slow;
    slow.speed = 0.5;
    // Two different strings in memory that both become "?" once converted to UTF-8, the same as
    // the literal "?" key below.
    const QString high(QChar(0xD800)), low(QChar(0xDC00));
    // With the last value kept at the first place, seven entries become three: a with speed 0.5, b
    // with default adjustments, and ? with default adjustments, because low comes after "?" and
    // high.
    d.sourceAdjustments = {{QStringLiteral("a"), fast}, {QStringLiteral("b"), fast}, {QStringLiteral("a"), slow},
                           {QStringLiteral("?"), fast}, {high, slow}, {low, SourceAdjustments{}},
                           {QStringLiteral("b"), SourceAdjustments{}}};
    // Leaves s1 with 30, then s2 with 20.
    d.gaps = {{QStringLiteral("s1"), 10}, {QStringLiteral("s2"), 20}, {QStringLiteral("s1"), 30}};
    // The copy is taken before the first entry gets new adjustments below, so the second seg-c
    // keeps the in-1 adjustments and loses only its segments. The two entries therefore share a
    // key but differ in content.
    d.compounds.push_back(d.compounds[0]);
    d.compounds.back().second.segments.clear();
    d.compounds[0].second.adjustments = {{QStringLiteral("x"), fast}, {QStringLiteral("x"), slow}};
    // Leaves cam-b with 3, then cam-c with 2.
    d.multicamSync->offsetsMs = {{QStringLiteral("cam-b"), 1}, {QStringLiteral("cam-c"), 2}, {QStringLiteral("cam-b"), 3}};
    // The list becomes asset-1, asset-2, asset-1. The last entry replaces the spoken words of the
    // first with one segment from 5 to 6 that has no words.
    d.captions.translation->segments.push_back({QStringLiteral("asset-2"), {}});
    d.captions.translation->segments.push_back({QStringLiteral("asset-1"), {TranscriptSegment{5, 6, {}}}});
    // Channels and hue ranges act as keys as well. Red keeps its place before master but takes the
    // points 0.2 and 0.8; orange takes -5, 0, 0.5 and is followed by blue.
    d.grade.curves.push_back({CurveChannel::red, {{0, 0.2}, {1, 0.8}}});
    d.grade.hsl.push_back({HueRange::orange, {-5, 0, 0.5}});
    d.grade.hsl.push_back({HueRange::blue, {1, 1, 1}});
    return d;
}

// Word confidences the transcript form leaves out (none, not a number, infinite) next to kept ones.
inline ReelDocument confidences() {
    ReelDocument d;
    CaptionTranslation tr;
    // The confidence 0.0 is a real value and must not be taken for a missing one. NaN is unequal
    // even to itself, so comparing numbers cannot confirm that word; its text names the case
    // instead.
    tr.segments = {{QStringLiteral("a"),
                    {TranscriptSegment{0, 40,
                                       {Word{0, 10, QStringLiteral("none"), std::nullopt},
                                        Word{10, 20, QStringLiteral("nan"), std::nan("")},
                                        Word{20, 30, QStringLiteral("inf"), -INFINITY},
                                        Word{30, 40, QStringLiteral("zero"), 0.0}}}}}};
    d.captions.translation = tr;
    return d;
}

// The documents above by the name of the file that keeps their text.
inline std::vector<std::pair<const char*, ReelDocument>> storedDocuments() {
    // Every call builds all the documents again, so a caller may change what it gets. The names
    // are string literals and outlive the vector.
    return {{"empty", ReelDocument{}},        {"full", fullDocument()},
            {"plain_clips", plainClips()},    {"odd_texts", oddTexts()},
            {"extreme_numbers", extremeNumbers()}, {"repeated_keys", repeatedKeys()},
            {"confidences", confidences()}};
}

}  // namespace cutloom::samples
