/*
 * Builds a fixed list of templates from small helpers that turn literal values into caption
 * layers, text clips, audio mixes and per-segment patterns. Clips refer to their track and their
 * anchor by id string, so the ids in the clips, tracks and anchor lists must agree. Texts and the
 * logo path hold placeholders in braces, which EditTemplate::applyTo later fills. Clip times are
 * relative to the template's reference length and are fitted to the real reel only on application.
 */
#include "app/editor/panels/templates/built_in_templates.h"

#include "app/l10n/localizations.h"
#include "app/model/enums.h"

namespace cutloom {

namespace {

// The six text styles of the built-ins, by letter.
CaptionStyle styleA() { return captionPresetStyle(CaptionPreset::korvel); }
CaptionStyle styleB() { return captionPresetStyle(CaptionPreset::yellowBox); }
CaptionStyle styleC() { return captionPresetStyle(CaptionPreset::impact); }
CaptionStyle styleD() { return captionPresetStyle(CaptionPreset::boxed); }
CaptionStyle styleE() { return captionPresetStyle(CaptionPreset::clean); }
CaptionStyle styleF() { return captionPresetStyle(CaptionPreset::minimal); }
// The style is taken by value, so the change of size affects only this copy.
CaptionStyle sized(CaptionStyle style, double size) {
    style.size = size;
    return style;
}

// Filled by position in the brace lists below, so the order of the fields matters; loop comes last
// because its default lets a list leave it out.
struct TextSpec {
    const char* id;
    const char* text;
    qint64 startMs, endMs;
    CaptionStyle style;
    double y;
    TextAnimation animation;
    TextLoop loop = TextLoop::none;
};

TextClip textClip(const TextSpec& wanted) {
    TextClip clip;
    clip.id = QString::fromLatin1(wanted.id);
    clip.text = QString::fromLatin1(wanted.text);
    // Must equal the id set in builtInTextTrack: applyTo adds a template track only when an added
    // clip names it.
    clip.trackId = QStringLiteral("tpl-text");
    clip.startMs = wanted.startMs;
    clip.endMs = wanted.endMs;
    clip.style = wanted.style;
    clip.x = 0.5;
    clip.y = wanted.y;
    clip.rotation = 0;
    clip.animation = wanted.animation;
    clip.loop = wanted.loop;
    return clip;
}

CaptionTrack captionLayer(CaptionStyle style, CaptionHighlight highlight, qint64 wordsPerLine, double y,
                          TextAnimation lineAnimation) {
    CaptionTrack layer;
    layer.enabled = true;
    layer.style = std::move(style);
    layer.highlight = highlight;
    layer.wordsPerLine = wordsPerLine;
    layer.y = y;
    layer.lineAnimation = lineAnimation;
    return layer;
}

// Only crossfade and speech enhancement differ between the built-ins. The sourceVolume and
// muteSources set here do not reach a reel, since applyTo keeps the document's own two values.
AudioMix mix(bool crossfade, double speechEnhance) {
    AudioMix m;
    m.crossfade = crossfade;
    m.speechEnhance = speechEnhance;
    m.sourceVolume = 1;
    m.muteSources = false;
    m.ducking = true;
    m.normalize = true;
    m.denoise = false;
    return m;
}

// The defaults mean no zoom (1 to 1), no filter and no effects, so an entry can give just a
// transition and its length in milliseconds.
SourceAdjustments patternEntry(TransitionType transition, qint64 ms, double zoomStart = 1, double zoomEnd = 1,
                               FilterPreset filter = FilterPreset::none, std::vector<EffectEntry> effects = {}) {
    SourceAdjustments a;
    a.transition = transition;
    a.transitionMs = ms;
    a.zoomStart = zoomStart;
    a.zoomEnd = zoomEnd;
    a.filter = filter;
    a.effects = std::move(effects);
    return a;
}

EditTemplate builtIn(const char* id, QString name, QString description, CaptionTrack captions,
                     std::vector<TextClip> texts, AudioMix audioMix, std::vector<SourceAdjustments> pattern,
                     std::vector<std::pair<QString, TemplateAnchor>> anchors, qint64 referenceMs,
                     const TimelineTrack& textTrack) {
    EditTemplate t;
    t.id = QString::fromLatin1(id);
    t.name = std::move(name);
    t.description = std::move(description);
    t.look.backgroundColor = 0xFF000000;
    t.look.captions = std::move(captions);
    t.look.texts = std::move(texts);
    // Starts with the text track alone; a template with clips on another track has to append that
    // track itself, as the podcast one does for its logo.
    t.look.tracks = {textTrack};
    t.look.mix = audioMix;
    t.clipPattern = std::move(pattern);
    // A clip without an entry here counts as anchored to the start, so only the end and whole
    // anchors are listed.
    t.anchors = std::move(anchors);
    t.referenceMs = referenceMs;
    t.builtIn = true;
    return t;
}

}  // namespace

TimelineTrack builtInTextTrack(const AppLocalizations& l10n) {
    TimelineTrack track;
    track.id = QStringLiteral("tpl-text");
    track.kind = TrackKind::text;
    track.name = l10n.templateText();
    return track;
}

std::vector<EditTemplate> builtInTemplates(const AppLocalizations& l10n) {
    const TimelineTrack text = builtInTextTrack(l10n);
    using A = TemplateAnchor;
    std::vector<EditTemplate> out;

    // The title runs from 0 to 3500 ms from the start of the reel. The reference length can stay 0
    // because it is used only for end anchors, and this template has none.
    EditTemplate podcast = builtIn(
        "podcast", l10n.podcastTalkingHead(), l10n.boldActiveWordCaptions(),
        captionLayer(styleA(), CaptionHighlight::activeWord, 4, 0.72, TextAnimation::none),
        {textClip({"tpl-judul", "{judul}", 0, 3500, sized(styleB(), 54), 0.14, TextAnimation::pop})}, mix(true, 0.5),
        {patternEntry(TransitionType::fade, 300)}, {{QStringLiteral("tpl-logo"), A::whole}}, 0, text);
    ImageClip logo;
    logo.id = QStringLiteral("tpl-logo");
    // The path is exactly one placeholder, so applyTo replaces it with the picked file; when the
    // slot is empty, the image is left out and its track with it.
    logo.path = QStringLiteral("{logo}");
    logo.startMs = 0;
    // The stored span is nominal: the whole anchor replaces it with 0 to the reel length. Without
    // that anchor, a 1 ms clip would be dropped as too short.
    logo.endMs = 1;
    logo.x = 0.86;
    logo.y = 0.07;
    logo.width = 0.16;
    logo.opacity = 0.9;
    logo.kenBurns = false;
    logo.rotation = 0;
    logo.scaleY = 1;
    logo.blend = OverlayBlend::normal;
    logo.trackId = QStringLiteral("tpl-logo");
    podcast.look.images = {logo};
    TimelineTrack logoTrack;
    logoTrack.id = QStringLiteral("tpl-logo");
    logoTrack.kind = TrackKind::sticker;
    logoTrack.name = QStringLiteral("Logo");
    // The track is appended before the template is moved into the list, since podcast must not be
    // relied on after the move.
    podcast.look.tracks.push_back(logoTrack);
    out.push_back(std::move(podcast));

    // The call to action is anchored to the end with a reference of 10000 ms. On a 30000 ms reel
    // it shifts by 20000 and shows from 27500 to 30000. The two pattern entries alternate over the
    // segments, so one zooms from 1 to 1.12 and the next back from 1.12 to 1.
    out.push_back(builtIn(
        "energik", l10n.fastEnergetic(), l10n.wordByWordPopAlternating(),
        captionLayer(styleC(), CaptionHighlight::popWord, 3, 0.72, TextAnimation::pop),
        {textClip({"tpl-judul", "{judul}", 0, 3000, sized(styleC(), 64), 0.16, TextAnimation::wordPop}),
         textClip({"tpl-ajakan", "{ajakan}", 7500, 10000, sized(styleB(), 56), 0.45, TextAnimation::pop, TextLoop::pulse})},
        mix(true, 0),
        {patternEntry(TransitionType::zoomIn, 250, 1, 1.12, FilterPreset::vivid),
         patternEntry(TransitionType::slideLeft, 250, 1.12, 1, FilterPreset::vivid)},
        {{QStringLiteral("tpl-ajakan"), A::end}}, 10000, text));

    // The title's 0 to 1 ms span is replaced by the whole reel through its anchor. The call to
    // action keeps its last two seconds: on a 6000 ms reel it moves from 8000-10000 to 4000-6000.
    out.push_back(builtIn(
        "edukasi", l10n.tipsEducation(), l10n.titlePinnedTopThroughout(),
        captionLayer(styleB(), CaptionHighlight::none, 4, 0.72, TextAnimation::fade),
        {textClip({"tpl-judul", "{judul}", 0, 1, sized(styleD(), 48), 0.1, TextAnimation::fade}),
         textClip({"tpl-ajakan", "{ajakan}", 8000, 10000, sized(styleE(), 52), 0.45, TextAnimation::slideUp})},
        mix(true, 0.3), {patternEntry(TransitionType::wipeLeft, 350)},
        {{QStringLiteral("tpl-judul"), A::whole}, {QStringLiteral("tpl-ajakan"), A::end}}, 10000, text));

    // With no anchors, the title keeps its times from the start and is only cut to the reel: on a
    // 2000 ms reel it shows from 0 to 2000 instead of 3000. The single pattern entry applies to
    // every segment.
    out.push_back(builtIn(
        "sinematik", l10n.cinematic(), l10n.cinematicColorVignetteFades(),
        captionLayer(styleF(), CaptionHighlight::none, 4, 0.8, TextAnimation::fade),
        {textClip({"tpl-judul", "{judul}", 0, 3000, sized(styleE(), 60), 0.5, TextAnimation::fade})}, mix(false, 0),
        {patternEntry(TransitionType::fadeBlack, 600, 1, 1.06, FilterPreset::cinematic,
                      {EffectEntry{EffectType::vignette, 0.6}})},
        {}, 0, text));

    // The name is shown throughout through its whole anchor; an empty name leaves the text out
    // when the template is applied.
    out.push_back(builtIn(
        "minimal", l10n.cleanMinimal(), l10n.cleanCaptionsWithoutHighlight(),
        captionLayer(styleE(), CaptionHighlight::none, 4, 0.72, TextAnimation::none),
        {textClip({"tpl-nama", "{nama}", 0, 1, sized(styleE(), 34), 0.93, TextAnimation::fade})}, mix(true, 0),
        {patternEntry(TransitionType::cut, 400)}, {{QStringLiteral("tpl-nama"), A::whole}}, 0, text));
    return out;
}

}  // namespace cutloom
