/*
 * Finds the display text of an enumeration value from its type name and value name, in the
 * language of the process-wide catalogue. A constant table pairs keys of the form "Type.value"
 * with catalogue methods; enumLabel searches it and calls the method it finds on the catalogue
 * that is the default at that moment. While the library loads, a static initialiser registers the
 * lookup through setEnumLabelFunction, which is how the model's display names reach this table. A
 * value without an entry gives no text, and the caller then uses the value's own label, as
 * outputResolutionLabel does. The remaining functions let a caller walk through the keys.
 */
#include "app/l10n/enum_label.h"

#include "app/l10n/localizations.h"
#include "app/model/enum_display.h"

#include <iterator>

namespace cutloom {

namespace {

// One row of the table. The key carries the type name because value names repeat:
// "EffectType.zoomIn" leads to slowZoom, "TransitionType.zoomIn" to transitionZoom.
struct Entry {
    const char16_t* key;
    // A pointer to the catalogue method, not its text, so the table is the same for all languages
    // and the text is made at each lookup. Only messages without parameters fit this type.
    QString (AppLocalizations::*message)() const;
};

// Sorted by enumeration name, then value name; values without an entry show their own label.
const Entry kTable[] = {
    {u"AudioRole.music", &AppLocalizations::audioRoleMusic},
    {u"AudioRole.sfx", &AppLocalizations::audioRoleSfx},
    {u"AudioRole.voiceOver", &AppLocalizations::voiceOver},
    {u"CaptionHighlight.activeWord", &AppLocalizations::activeWordOnly},
    {u"CaptionHighlight.karaoke", &AppLocalizations::karaokeGradualFill},
    {u"CaptionHighlight.none", &AppLocalizations::noHighlight},
    {u"CaptionHighlight.popWord", &AppLocalizations::activeWordPop},
    {u"CaptionPreset.boxed", &AppLocalizations::blackBox},
    {u"CaptionPreset.clean", &AppLocalizations::captionPresetClean},
    {u"CaptionPreset.greenPop", &AppLocalizations::captionPresetGreenPop},
    {u"CaptionPreset.impact", &AppLocalizations::captionPresetImpact},
    {u"CaptionPreset.korvel", &AppLocalizations::boldYellow},
    {u"CaptionPreset.minimal", &AppLocalizations::smallMinimal},
    {u"CaptionPreset.neon", &AppLocalizations::captionPresetNeon},
    {u"CaptionPreset.pastel", &AppLocalizations::captionPresetPastel},
    {u"CaptionPreset.purple", &AppLocalizations::boldPurple},
    {u"CaptionPreset.yellowBox", &AppLocalizations::yellowBox},
    {u"ClipStyle.cerita", &AppLocalizations::storytelling},
    {u"ClipStyle.edukasi", &AppLocalizations::educationalTips},
    {u"ClipStyle.kontroversial", &AppLocalizations::boldOpinions},
    {u"ClipStyle.lucu", &AppLocalizations::funnyEntertaining},
    {u"ClipStyle.motivasi", &AppLocalizations::motivational},
    {u"DownloadQuality.audioOnly", &AppLocalizations::audioOnly},
    {u"DownloadQuality.best", &AppLocalizations::best},
    {u"EffectType.blackWhite", &AppLocalizations::effectBlackWhite},
    {u"EffectType.blur", &AppLocalizations::effectBlur},
    {u"EffectType.filmGrain", &AppLocalizations::filmGrain},
    {u"EffectType.fisheye", &AppLocalizations::fisheye},
    {u"EffectType.flash", &AppLocalizations::effectFlash},
    {u"EffectType.glitch", &AppLocalizations::effectGlitch},
    {u"EffectType.invert", &AppLocalizations::invert},
    {u"EffectType.letterbox", &AppLocalizations::cinemaBars},
    {u"EffectType.mirror", &AppLocalizations::mirror},
    {u"EffectType.pixelate", &AppLocalizations::pixelateEffect},
    {u"EffectType.posterize", &AppLocalizations::posterize},
    {u"EffectType.rgbSplit", &AppLocalizations::effectRgbSplit},
    {u"EffectType.sepia", &AppLocalizations::sepia},
    {u"EffectType.shake", &AppLocalizations::shake},
    {u"EffectType.sketch", &AppLocalizations::sketch},
    {u"EffectType.strobe", &AppLocalizations::strobe},
    {u"EffectType.vhs", &AppLocalizations::effectVhs},
    {u"EffectType.vignette", &AppLocalizations::vignette},
    {u"EffectType.zoomIn", &AppLocalizations::slowZoom},
    {u"EffectType.zoomPulse", &AppLocalizations::zoomPulse},
    {u"FilterPreset.cinematic", &AppLocalizations::filterCinematic},
    {u"FilterPreset.cool", &AppLocalizations::cool},
    {u"FilterPreset.dramatic", &AppLocalizations::dramatic},
    {u"FilterPreset.faded", &AppLocalizations::faded},
    {u"FilterPreset.mono", &AppLocalizations::blackWhite},
    {u"FilterPreset.none", &AppLocalizations::filterOriginal},
    {u"FilterPreset.tealOrange", &AppLocalizations::tealOrange},
    {u"FilterPreset.vintage", &AppLocalizations::filterVintage},
    {u"FilterPreset.vivid", &AppLocalizations::vivid},
    {u"FilterPreset.warm", &AppLocalizations::warm},
    {u"HueRange.blue", &AppLocalizations::blue},
    {u"HueRange.cyan", &AppLocalizations::cyan},
    {u"HueRange.green", &AppLocalizations::green},
    {u"HueRange.magenta", &AppLocalizations::magenta},
    {u"HueRange.orange", &AppLocalizations::orange},
    {u"HueRange.purple", &AppLocalizations::purple},
    {u"HueRange.red", &AppLocalizations::red},
    {u"HueRange.yellow", &AppLocalizations::yellow},
    {u"JobKind.analyze", &AppLocalizations::mediaAnalysis},
    {u"JobKind.download", &AppLocalizations::download},
    {u"JobKind.render", &AppLocalizations::render},
    {u"JobKind.transcribe", &AppLocalizations::transcribeText},
    {u"MaskShape.ellipse", &AppLocalizations::circle},
    {u"MaskShape.line", &AppLocalizations::lineHalf},
    {u"MaskShape.rect", &AppLocalizations::rectangle},
    {u"OutputResolution.r1440", &AppLocalizations::resolution2k},
    {u"OverlayAnimation.none", &AppLocalizations::overlayAnimationNone},
    {u"OverlayBlend.add", &AppLocalizations::add},
    {u"OverlayBlend.colorBurn", &AppLocalizations::colorBurn},
    {u"OverlayBlend.colorDodge", &AppLocalizations::colorDodge},
    {u"OverlayBlend.darken", &AppLocalizations::darken},
    {u"OverlayBlend.difference", &AppLocalizations::difference},
    {u"OverlayBlend.hardLight", &AppLocalizations::hardLight},
    {u"OverlayBlend.lighten", &AppLocalizations::lighten},
    {u"OverlayBlend.multiply", &AppLocalizations::multiply},
    {u"OverlayBlend.screen", &AppLocalizations::screen},
    {u"OverlayBlend.softLight", &AppLocalizations::softLight},
    {u"PlatformLimit.classic60", &AppLocalizations::sixtySeconds},
    {u"PlatformLimit.classic90", &AppLocalizations::ninetySeconds},
    {u"PlatformLimit.unlimited", &AppLocalizations::noLimit},
    {u"ReframeMode.autoFace", &AppLocalizations::autoCropFace},
    {u"ReframeMode.autoFaceMulti", &AppLocalizations::autoCropMultipleFaces},
    {u"ReframeMode.center", &AppLocalizations::centerCrop},
    {u"ReframeMode.fitBlack", &AppLocalizations::fitBlack},
    {u"ReframeMode.fitBlur", &AppLocalizations::fitBlur},
    {u"ReframeMode.manual", &AppLocalizations::manualCrop},
    {u"SchedulePlatform.other", &AppLocalizations::other},
    {u"SegmentEngine.auto", &AppLocalizations::automatic},
    {u"SegmentEngine.vision", &AppLocalizations::appleVisionBuiltMacos},
    {u"SpeedCurve.montage", &AppLocalizations::montage},
    {u"SpeedCurve.none", &AppLocalizations::constant},
    {u"TextAnimation.none", &AppLocalizations::textAnimationNone},
    {u"TextAnimation.slideUp", &AppLocalizations::rise},
    {u"TextAnimation.typewriter", &AppLocalizations::typeWordByWord},
    {u"TextAnimation.wordPop", &AppLocalizations::popWordByWord},
    {u"TextLoop.none", &AppLocalizations::textLoopNone},
    {u"TextLoop.pulse", &AppLocalizations::pulse},
    {u"TextLoop.wiggle", &AppLocalizations::wiggle},
    {u"TrackKind.audio", &AppLocalizations::audio},
    {u"TrackKind.effect", &AppLocalizations::effect},
    {u"TrackKind.sticker", &AppLocalizations::sticker},
    {u"TrackKind.text", &AppLocalizations::text},
    {u"TrackKind.video", &AppLocalizations::video},
    {u"TransitionType.circleClose", &AppLocalizations::circleClose},
    {u"TransitionType.circleOpen", &AppLocalizations::circleOpen},
    {u"TransitionType.cut", &AppLocalizations::transitionCut},
    {u"TransitionType.dissolve", &AppLocalizations::transitionDissolve},
    {u"TransitionType.fade", &AppLocalizations::transitionFade},
    {u"TransitionType.fadeBlack", &AppLocalizations::fadeBlack},
    {u"TransitionType.fadeWhite", &AppLocalizations::fadeWhite},
    {u"TransitionType.hBlur", &AppLocalizations::transitionBlur},
    {u"TransitionType.pixelize", &AppLocalizations::pixelate},
    {u"TransitionType.radial", &AppLocalizations::transitionRadial},
    {u"TransitionType.slideDown", &AppLocalizations::slideDown},
    {u"TransitionType.slideLeft", &AppLocalizations::slideLeft},
    {u"TransitionType.slideRight", &AppLocalizations::slideRight},
    {u"TransitionType.slideUp", &AppLocalizations::slideUp},
    {u"TransitionType.smoothLeft", &AppLocalizations::smoothLeft},
    {u"TransitionType.smoothUp", &AppLocalizations::smoothUp},
    {u"TransitionType.squeeze", &AppLocalizations::squeeze},
    {u"TransitionType.wipeLeft", &AppLocalizations::transitionWipe},
    {u"TransitionType.wipeUp", &AppLocalizations::wipeUp},
    {u"TransitionType.zoomIn", &AppLocalizations::transitionZoom},
    {u"TrimTool.select", &AppLocalizations::select},
};
// Adding or removing a row stops the build until this number is changed too. It checks the count
// alone: a misspelt key or a row out of order still compiles.
static_assert(std::size(kTable) == 128);

// Adapts the lookup to the form in which it is registered below, with QString parameters in place
// of views. It passes on an empty result unchanged, so a missing entry stays visible to the
// caller.
std::optional<QString> lookupForDisplay(const QString& typeName, const QString& valueName) {
    return enumLabel(QStringView(typeName), QStringView(valueName));
}

// The model's display names come from the catalogue from the moment the library is loaded.
[[maybe_unused]] const bool kDisplayNamesRegistered = (setEnumLabelFunction(&lookupForDisplay), true);

}  // namespace

// Goes through the rows from the top and returns the text of the first match, so the sort order
// helps the reader and not the search. The returned string is in the language of the default
// catalogue at this call; after a change of language it has to be asked for again.
std::optional<QString> enumLabel(QStringView typeName, QStringView valueName) {
    // The 1 stands for the dot: "TrimTool" and "select" give 8 + 1 + 6 = 15, the length of
    // "TrimTool.select".
    const qsizetype size = typeName.size() + 1 + valueName.size();
    for (const Entry& entry : kTable) {
        // The view measures the literal up to its terminating zero and copies nothing, so trying a
        // row allocates no memory.
        const QStringView key(entry.key);
        // The length is compared first, which also guarantees that the index of the dot lies
        // inside the key. With equal lengths, the type name in front, the dot and the value name
        // at the end cover the whole key, so the match is exact and no joined string has to be
        // built. Looking for "EffectType.zoomIn", the row "EffectType.glitch" has the same 17
        // characters and the same start, and fails only at the last test. Upper and lower case
        // count as different.
        if (key.size() == size && key.startsWith(typeName) && key[typeName.size()] == u'.' &&
            key.endsWith(valueName))
            return ((*defaultLocalizations()).*entry.message)();
    }
    // No entry is an ordinary result and not an error, since many values are shown by their own
    // label.
    return std::nullopt;
}

// The number of keys, which is also the upper bound for enumLabelKey(): with 128 rows the valid
// indexes run from 0 to 127.
int enumLabelKeyCount() {
    return int(std::size(kTable));
}

// The index must be from 0 to enumLabelKeyCount() - 1; it is not checked here. Index 0 gives
// "AudioRole.music" and the last one "TrimTool.select".
QString enumLabelKey(int index) {
    // Copies the literal up to its terminating zero, so the caller gets a string of its own.
    return QString::fromUtf16(kTable[index].key);
}

// Among the output resolutions, the table has a row for r1440 alone, so this is the one with a
// text from the catalogue here; a resolution for which the lookup finds nothing shows its own
// label.
QString outputResolutionLabel(OutputResolution resolution) {
    // The argument of value_or is evaluated in either case, so label() runs even when the
    // catalogue has a text.
    return enumLabel(resolution).value_or(label(resolution));
}

}  // namespace cutloom
