#pragma once
// The ASS (Advanced SubStation Alpha, v4.00+) document that FFmpeg's subtitles filter burns into a
// rendered reel: the caption lines in their highlight mode, the second-language line and the text
// clips, positioned in output pixels. Writing never fails; the result is text. Pure, any thread.

#include "app/captions/caption_lines.h"
#include "app/model/reel_document.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace cutloom {

// The fonts put in front of runs of CJK, Hangul and Devanagari text. The Linux build names the
// Noto families that stand in for the Windows script fonts.
struct ScriptFonts {
    QString chinese = QStringLiteral("Noto Sans CJK SC");  // Chinese, kana, CJK marks, full-width forms
    QString hangul = QStringLiteral("Noto Sans CJK KR");
    QString devanagari = QStringLiteral("Noto Sans Devanagari");
};
const ScriptFonts& scriptFonts();

QString formatAssTime(qint64 ms);
QString twoDigits(qint64 value);
// "&H" AA BB GG RR with AA = 255 - alpha.
QString assColorWithAlpha(quint32 argb);
// "&H" BB GG RR "&" (no alpha), for \c overrides.
QString assColorTag(quint32 argb);
// Backslash and braces to their full-width forms, line feeds to "\N", then the script fonts.
QString escapeAssText(const QString& text);
QString applyScriptFonts(const QString& text);

// Highlighted keywords, compared in lower case without punctuation ("Wow!" matches "wow").
QSet<QString> keywordSet(const QStringList& keywords);
bool isKeyword(const QSet<QString>& keywords, const QString& text);
// (in ms, out ms) of an entrance/exit animation.
std::pair<int, int> animationFadeTimes(TextAnimation animation);
qint64 textEntranceMs(TextAnimation animation, qint64 durationMs, int wordCount);
bool isPerWordAnimation(TextAnimation animation);
// The step between revealed words of a typewriter or wordPop text.
qint64 perWordRevealStep(qint64 durationMs, int wordCount);

// The text clips that appear in the picture: enabled, and not on a hidden track.
std::vector<TextClip> visibleTextClips(const ReelDocument& document);

class AssSubtitleWriter {
public:
    AssSubtitleWriter(int width, int height) : width_(width), height_(height) {}

    QString build(const CaptionTrack& captions, const std::vector<CaptionLine>& lines,
                  const std::optional<CaptionTrack>& secondTrack, const std::vector<CaptionLine>& secondLines,
                  const std::vector<TextClip>& textClips) const;
    // The document of a reel: its captions, the bilingual line and its visible text clips.
    QString buildForDocument(const ReelDocument& document, const CaptionLineSet& lines) const;

    QString styleLine(const QString& name, const CaptionStyle& style, bool karaoke) const;
    QStringList captionDialogues(const CaptionTrack& track, const std::vector<CaptionLine>& lines,
                                 const QString& styleName = QStringLiteral("Caption")) const;
    QStringList textClipEvents(const TextClip& clip) const;
    QString textDialogue(const TextClip& clip) const;

    QString positionTag(TextAnimation animation, double x, double y, bool first) const;
    QString posTag(double x, double y) const;
    QString fadeTags(TextAnimation animation, bool first, bool last) const;
    QString loopTags(const TextClip& clip, int wordCount) const;

private:
    QString dialogue(int layer, qint64 startMs, qint64 endMs, const QString& style, const QString& text) const;
    QStringList keyframedEvents(const TextClip& clip) const;

    int width_;
    int height_;
};

}  // namespace cutloom
