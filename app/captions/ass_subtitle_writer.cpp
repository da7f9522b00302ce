/*
 * Turns caption lines and text clips into the text of one ASS document. build writes the header,
 * then one style for each caption track in use and each text clip, then the events that name those
 * styles. Caption lines become one event, or one for each word when the spoken word is
 * highlighted; a text clip becomes one event, or one for each stretch between keyframes. Positions
 * arrive as fractions of the picture and leave as pixels. Text is escaped before override tags are
 * put around it, because escaping would destroy the tags.
 */
#include "app/captions/ass_subtitle_writer.h"

#include "app/captions/font_substitutes.h"
#include "app/core/checked_number.h"

#include "app/model/keyframe_motion.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace cutloom {

namespace {

qint64 nearest(double value) { return saturatingInteger(value, Rounding::nearest); }

// Clamping keeps the result at exactly two digits, which the colour strings rely on: 10 gives
// "0A", 300 gives "FF".
QString hex2(int value) { return QStringLiteral("%1").arg(std::clamp(value, 0, 255), 2, 16, QLatin1Char('0')).toUpper(); }

// A fixed number of decimals, never "-0.0".
QString fixed(double value, int decimals) {
    QString text = QString::number(value, 'f', decimals);
    // If nothing is left once the sign, zeros and point are gone, the value was rounded to zero:
    // -0.04 with one decimal gives "-0.0" and becomes "0.0", while "-0.5" leaves a 5 and keeps its
    // sign.
    if (text.startsWith(QLatin1Char('-')) && QString(text).remove(QLatin1Char('-')).remove(QLatin1Char('0')).remove(QLatin1Char('.')).isEmpty()) {
        text.remove(0, 1);
    }
    return text;
}

QString upperIf(const QString& text, bool upper) { return upper ? text.toUpper() : text; }

// U+2028 and U+2029 have Unicode categories of their own, so the control test alone would miss
// them. Tab, CR and LF are control characters.
bool isLineBreakOrControl(QChar c) {
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// One value of a "Style:" line or the style field of a "Dialogue:" line: a comma would start the
// next field and a line break the next line, so commas become "，" (U+FF0C) and control characters
// spaces.
QString assField(const QString& text) {
    QString field = text;
    for (QChar& c : field) {
        if (c == QLatin1Char(',')) {
            c = QChar(0xFF0C);
        } else if (isLineBreakOrControl(c)) {
            c = QLatin1Char(' ');
        }
    }
    return field;
}


// Caption events have no word-by-word reveal, so typewriter and wordPop count as no animation
// here; otherwise their 150 ms fade-out would still be applied.
TextAnimation captionAnimation(TextAnimation animation) {
    return isPerWordAnimation(animation) ? TextAnimation::none : animation;
}

// The value none means that the text stays in the font of its style.
enum class Script { none, chinese, hangul, devanagari };

Script scriptOf(char32_t cp) {
    // These are the full-width backslash and braces that escapeAssText puts in. They lie inside
    // the full-width range below, so they must be caught first to keep them in the style's font.
    if (cp == 0xFF3C || cp == 0xFF5B || cp == 0xFF5D) return Script::none;
    // The range from 0x20000 lies beyond 16 bits, so it is reached only because applyScriptFonts
    // joins surrogate pairs first.
    if ((cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x3000 && cp <= 0x30FF) ||
        (cp >= 0xFF01 && cp <= 0xFF60) || (cp >= 0x20000 && cp <= 0x2FA1F)) {
        return Script::chinese;
    }
    if ((cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0x1100 && cp <= 0x11FF) || (cp >= 0x3130 && cp <= 0x318F)) {
        return Script::hangul;
    }
    if (cp >= 0x0900 && cp <= 0x097F) return Script::devanagari;
    return Script::none;
}

// Returns a reference, so the empty string is static, as is the ScriptFonts object behind the
// other cases.
const QString& fontOf(Script script) {
    static const QString none;
    switch (script) {
    case Script::chinese: return scriptFonts().chinese;
    case Script::hangul: return scriptFonts().hangul;
    case Script::devanagari: return scriptFonts().devanagari;
    case Script::none: break;
    }
    return none;
}

// ASCII space and punctuation that may sit inside a run of any script without ending it. Digits
// and the backslash are left out, so a number or a "\N" break closes an open run.
bool isNeutral(char32_t cp) { return (cp >= 0x20 && cp <= 0x2F) || (cp >= 0x3A && cp <= 0x40); }

}  // namespace

QSet<QString> keywordSet(const QStringList& keywords) {
    QSet<QString> set;
    for (const QString& keyword : keywords) set.insert(keyword.toLower());
    return set;
}

// The whole word has to match, not a part of it: "wow" marks "Wow!" but not "wowed".
bool isKeyword(const QSet<QString>& keywords, const QString& text) {
    static const QRegularExpression notLetterOrNumber(QStringLiteral("[^\\p{L}\\p{N}]"),
                                                      QRegularExpression::UseUnicodePropertiesOption);
    if (keywords.isEmpty()) return false;
    QString bare = text.toLower();
    bare.remove(notLetterOrNumber);
    return keywords.contains(bare);
}

const ScriptFonts& scriptFonts() {
    static const ScriptFonts fonts;
    return fonts;
}

// Two is a minimum width: 5 becomes "05", and a longer number is not cut.
QString twoDigits(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

// Rounds to centiseconds before splitting, so a carry reaches every field: 59996 ms is 6000 cs and
// gives 0:01:00.00, not a seconds field of 60. In the same way 3725678 ms is 372568 cs and gives
// 1:02:05.68.
QString formatAssTime(qint64 ms) {
    const qint64 cs = nearest(double(ms) / 10.0);
    return QStringLiteral("%1:%2:%3.%4")
        .arg(cs / 360000)
        .arg(twoDigits((cs / 6000) % 60), twoDigits((cs / 100) % 60), twoDigits(cs % 100));
}

// ASS counts alpha as transparency, with 00 opaque, and stores blue first. Opaque orange
// 0xFFFF8000 becomes &H000080FF.
QString assColorWithAlpha(quint32 argb) {
    const int alpha = int((argb >> 24) & 0xFF);
    return QStringLiteral("&H") + hex2(255 - alpha) + hex2(int(argb & 0xFF)) + hex2(int((argb >> 8) & 0xFF)) +
           hex2(int((argb >> 16) & 0xFF));
}

// The same byte order without alpha: 0xFFFF8000 becomes &H0080FF&. The colour's own alpha is
// dropped, so the tag leaves the transparency in force as it is.
QString assColorTag(quint32 argb) {
    return QStringLiteral("&H") + hex2(int(argb & 0xFF)) + hex2(int((argb >> 8) & 0xFF)) +
           hex2(int((argb >> 16) & 0xFF)) + QLatin1Char('&');
}

// Walks the text by code point and writes a font tag only where the script changes. "Hi 你好, ok"
// becomes "Hi {\fnNoto Sans CJK SC}你好, {\fn}ok": the comma and space stay in the run and the "o"
// ends it. An empty \fn returns to the style's font. The input must already be escaped, since the
// braces added here have to survive.
QString applyScriptFonts(const QString& text) {
    QString out;
    out.reserve(text.size());
    Script open = Script::none;
    for (qsizetype i = 0; i < text.size();) {
        char32_t cp = text[i].unicode();
        qsizetype length = 1;
        // A surrogate without its partner is copied through as a single unit and counts as no
        // script.
        if (QChar::isHighSurrogate(cp) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            length = 2;
        }
        const Script script = scriptOf(cp);
        if (!(script == Script::none && isNeutral(cp)) && script != open) {
            if (open != Script::none) out += QStringLiteral("{\\fn}");
            if (script != Script::none) out += QStringLiteral("{\\fn") + fontOf(script) + QLatin1Char('}');
            open = script;
        }
        out += text.mid(i, length);
        i += length;
    }
    // Closes the last run, so that the text joined on after this piece, such as the next caption
    // word, starts in the style's font.
    if (open != Script::none) out += QStringLiteral("{\\fn}");
    return out;
}

QString escapeAssText(const QString& text) {
    QString escaped = text;
    // Has to come before the loop that inserts "\N", or the backslash of those breaks would be
    // replaced too. With backslash and braces gone, user text can't open an override block.
    escaped.replace(QLatin1Char('\\'), QChar(0xFF3C));
    escaped.replace(QLatin1Char('{'), QChar(0xFF5B));
    escaped.replace(QLatin1Char('}'), QChar(0xFF5D));
    // Every line break (CR LF, CR, LF, U+2028, U+2029) is a hard break; any other control character
    // would end the event's line in some readers and becomes a space.
    escaped.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString broken;
    broken.reserve(escaped.size());
    for (const QChar c : std::as_const(escaped)) {
        // Line breaks also pass the control test below, so they are picked out first; in the other
        // order they would turn into spaces.
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            broken += QStringLiteral("\\N");
        } else if (isLineBreakOrControl(c)) {
            broken += QLatin1Char(' ');
        } else {
            broken += c;
        }
    }
    return applyScriptFonts(broken);
}

// The times feed \fad. The per-word animations have no fade-in because their words appear through
// tags of their own in textDialogue.
std::pair<int, int> animationFadeTimes(TextAnimation animation) {
    switch (animation) {
    case TextAnimation::none: return {0, 0};
    case TextAnimation::fade: return {250, 250};
    case TextAnimation::pop: return {80, 150};
    case TextAnimation::slideUp: return {200, 200};
    case TextAnimation::typewriter:
    case TextAnimation::wordPop: return {0, 150};
    }
    return {0, 0};
}

bool isPerWordAnimation(TextAnimation animation) {
    return animation == TextAnimation::typewriter || animation == TextAnimation::wordPop;
}

// Spreads the word starts over about 60 percent of the clip, with at most 220 ms between two
// words. For 3000 ms, 10 words give 180 ms, while 5 words would give 360 and are held to 220.
// Fewer than two words need no step, which also keeps zero out of the division.
qint64 perWordRevealStep(qint64 durationMs, int wordCount) {
    if (wordCount < 2) return 0;
    return std::min<qint64>(220, qint64(std::floor(double(durationMs) * 0.6 / wordCount)));
}

// Tells loopTags when the entrance is over. The 180 for pop and the 300 for slideUp repeat the
// times written in fadeTags and positionTag, so they must change together. Per-word texts end 150
// ms after the last word starts: 10 words in 3000 ms give 180 * 9 + 150 = 1770.
qint64 textEntranceMs(TextAnimation animation, qint64 durationMs, int wordCount) {
    switch (animation) {
    case TextAnimation::none: return 0;
    case TextAnimation::fade: return 250;
    case TextAnimation::pop: return 180;
    case TextAnimation::slideUp: return 300;
    case TextAnimation::typewriter:
    case TextAnimation::wordPop: return perWordRevealStep(durationMs, wordCount) * (wordCount - 1) + 150;
    }
    return 0;
}

// Clips keep their document order. A clip whose track id matches no track counts as visible, since
// only the ids of hidden tracks are collected.
std::vector<TextClip> visibleTextClips(const ReelDocument& document) {
    QSet<QString> hidden;
    for (const TimelineTrack& track : document.tracks) {
        if (track.hidden) hidden.insert(track.id);
    }
    std::vector<TextClip> visible;
    for (const TextClip& clip : document.texts) {
        if (!clip.disabled && !hidden.contains(clip.trackId)) visible.push_back(clip);
    }
    return visible;
}

QString AssSubtitleWriter::dialogue(int layer, qint64 startMs, qint64 endMs, const QString& style,
                                    const QString& text) const {
    // The text is the last field, so its commas are harmless and it isn't passed through assField;
    // it must arrive escaped. All values go into one arg call, so a "%1" typed by the user is not
    // taken for a placeholder.
    return QStringLiteral("Dialogue: %1,%2,%3,%4,,0,0,0,,%5")
        .arg(QString::number(layer), formatAssTime(startMs), formatAssTime(endMs), assField(style), text);
}

// The fields must keep the number and order of the "Format:" line in build, since readers match
// them by position.
QString AssSubtitleWriter::styleLine(const QString& name, const CaptionStyle& style, bool karaoke) const {
    // In karaoke a word is drawn in the secondary colour until its \k time comes and in the
    // primary one from then on, so the highlight colour takes the primary place. With a box,
    // border style 3 fills it with the outline colour, which is why boxColor replaces outlineColor
    // there. A value of -1 means true.
    const QStringList fields{
        assField(drawnFontFamily(style.fontFamily)),
        QString::number(nearest(style.size)),
        assColorWithAlpha(karaoke ? style.highlightColor : style.color),
        assColorWithAlpha(karaoke ? style.color : style.highlightColor),
        assColorWithAlpha(style.boxColor ? *style.boxColor : style.outlineColor),
        assColorWithAlpha(style.shadowColor),
        style.bold ? QStringLiteral("-1") : QStringLiteral("0"),
        style.italic ? QStringLiteral("-1") : QStringLiteral("0"),
        QStringLiteral("0"), QStringLiteral("0"),
        QStringLiteral("100"), QStringLiteral("100"),
        QStringLiteral("0"), QStringLiteral("0"),
        style.boxColor ? QStringLiteral("3") : QStringLiteral("1"),
        fixed(style.outlineWidth, 1),
        fixed(style.shadowDistance, 1),
        QStringLiteral("5"),
        QStringLiteral("40"), QStringLiteral("40"), QStringLiteral("0"),
        QStringLiteral("1"),
    };
    // The name gets the same cleaning as the style field in dialogue, so a clip id with a comma
    // still finds its style.
    return QStringLiteral("Style: ") + assField(name) + QLatin1Char(',') + fields.join(QLatin1Char(','));
}

// x and y are fractions of the picture, so 0.5 at a width of 1080 is pixel 540. The callers set
// \an5, which makes this point the centre of the text.
QString AssSubtitleWriter::posTag(double x, double y) const {
    return QStringLiteral("\\pos(%1,%2)").arg(nearest(x * width_)).arg(nearest(y * height_));
}

// Only the first event of a line slides; the following ones stand still, or the text would slide
// again at each word. The slide starts 5 percent of the height lower: y 0.8 at 1920 moves from
// 1632 to 1536 within 300 ms.
QString AssSubtitleWriter::positionTag(TextAnimation animation, double x, double y, bool first) const {
    if (animation == TextAnimation::slideUp && first) {
        const qint64 px = nearest(x * width_);
        return QStringLiteral("\\move(%1,%2,%3,%4,0,300)")
            .arg(px)
            .arg(nearest((y + 0.05) * height_))
            .arg(px)
            .arg(nearest(y * height_));
    }
    return posTag(x, y);
}

// One caption line may be shown by several events in a row. The flags give the entrance to the
// first and the exit to the last, so the line doesn't fade between words.
QString AssSubtitleWriter::fadeTags(TextAnimation animation, bool first, bool last) const {
    QString tags;
    if (animation == TextAnimation::pop && first) {
        tags += QStringLiteral("\\fscx60\\fscy60\\t(0,180,\\fscx100\\fscy100)");
    }
    const auto [in, out] = animationFadeTimes(animation);
    const int fadeIn = first ? in : 0;
    const int fadeOut = last ? out : 0;
    if (fadeIn > 0 || fadeOut > 0) tags += QStringLiteral("\\fad(%1,%2)").arg(fadeIn).arg(fadeOut);
    return tags;
}

// Repeats a movement from the end of the entrance to the end of the clip as a chain of 400 ms
// transforms. A faded clip of 1000 ms gets two, at 250 and 650; the second would end at 1050,
// after the event is over.
QString AssSubtitleWriter::loopTags(const TextClip& clip, int wordCount) const {
    if (clip.loop == TextLoop::none) return {};
    // Each wordPop word sets its own scale, which would contend with the pulse; typewriter text
    // goes without a pulse as well.
    if (clip.loop == TextLoop::pulse && isPerWordAnimation(clip.animation)) return {};
    const qint64 duration = clip.endMs - clip.startMs;
    static constexpr int kWiggle[] = {4, 0, -4, 0};
    QString tags;
    qint64 t = textEntranceMs(clip.animation, duration, wordCount);
    for (int k = 0; t < duration; ++k, t += 400) {
        if (clip.loop == TextLoop::wiggle) {
            // The target of \frz is absolute, so the clip's own rotation is part of every step: a
            // rotation of 10 gives -14, -10, -6 and -10 in turn. The sign is flipped because \frz
            // turns anticlockwise.
            tags += QStringLiteral("\\t(%1,%2,\\frz%3)").arg(t).arg(t + 400).arg(fixed(-(clip.rotation + kWiggle[k % 4]), 2));
        } else {
            const QString s = k % 2 == 0 ? QStringLiteral("108.00") : QStringLiteral("100.00");
            tags += QStringLiteral("\\t(%1,%2,\\fscx%3\\fscy%3)").arg(t).arg(t + 400).arg(s);
        }
    }
    return tags;
}

QStringList AssSubtitleWriter::captionDialogues(const CaptionTrack& track, const std::vector<CaptionLine>& lines,
                                                const QString& styleName) const {
    const TextAnimation animation = captionAnimation(track.lineAnimation);
    const QSet<QString> keywords = keywordSet(track.keywords);
    const CaptionStyle& style = track.style;
    const QString highlightTag = assColorTag(style.highlightColor);
    const QString textTag = assColorTag(style.color);
    const auto prefix = [&](bool first, bool last) {
        return QStringLiteral("{\\an5") + positionTag(animation, 0.5, track.y, first) + fadeTags(animation, first, last) +
               QLatin1Char('}');
    };
    // The keyword test takes the raw word, because escaping may add font tags to it. The tags are
    // wrapped around the finished text, and the second one returns to the text colour for the
    // words that follow.
    const auto markup = [&](const CaptionWord& word) {
        const QString escaped = escapeAssText(upperIf(word.text, style.upperCase));
        if (!isKeyword(keywords, word.text)) return escaped;
        return QStringLiteral("{\\c") + highlightTag + QLatin1Char('}') + escaped + QStringLiteral("{\\c") + textTag +
               QLatin1Char('}');
    };

    QStringList events;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const CaptionLine& line = lines[index];
        const qint64 start = line.startMs();
        const qint64 end = captionLineEnd(lines, index);
        const std::vector<CaptionWord>& words = line.words;
        switch (track.highlight) {
        case CaptionHighlight::none: {
            QStringList parts;
            for (const CaptionWord& word : words) parts.append(markup(word));
            events.append(dialogue(0, start, end, styleName, prefix(true, true) + parts.join(QLatin1Char(' '))));
            break;
        }
        case CaptionHighlight::karaoke: {
            QStringList parts;
            for (std::size_t i = 0; i < words.size(); ++i) {
                // A word's span runs to the start of the next word, so a pause belongs to the word
                // before it and later words stay in time. The last word uses its own end.
                const qint64 span = i + 1 < words.size() ? words[i + 1].startMs - words[i].startMs
                                                         : words[i].endMs - words[i].startMs;
                // \k counts centiseconds. Words starting at 0, 430 and 1000 ms, the last ending at
                // 1400, give 43, 57 and 40. The minimum of 1 also covers words with equal or
                // reversed times.
                const qint64 d = std::max<qint64>(1, nearest(double(span) / 10.0));
                parts.append(QStringLiteral("{\\k%1}").arg(d) + markup(words[i]));
            }
            events.append(dialogue(0, start, end, styleName, prefix(true, true) + parts.join(QLatin1Char(' '))));
            break;
        }
        case CaptionHighlight::activeWord:
        // The full line is written once for each word, with a different word highlighted each
        // time, so the viewer sees one standing line in which the highlight moves on.
        case CaptionHighlight::popWord: {
            const bool pop = track.highlight == CaptionHighlight::popWord;
            const QString grow = pop ? QStringLiteral("\\fscx125\\fscy125\\t(0,150,\\fscx100\\fscy100)") : QString();
            // A scale tag holds for everything after it, so the size is set back behind the
            // highlighted word or the rest of the line would grow with it.
            const QString settle = pop ? QStringLiteral("\\fscx100\\fscy100") : QString();
            for (std::size_t current = 0; current < words.size(); ++current) {
                QStringList parts;
                for (std::size_t i = 0; i < words.size(); ++i) {
                    if (i == current) {
                        parts.append(QStringLiteral("{\\c") + highlightTag + grow + QLatin1Char('}') +
                                     escapeAssText(upperIf(words[i].text, style.upperCase)) + QStringLiteral("{\\c") +
                                     textTag + settle + QLatin1Char('}'));
                    } else {
                        parts.append(markup(words[i]));
                    }
                }
                // Each event lasts until the next word starts, so the line doesn't vanish in
                // pauses; the last one stays until the line's end.
                const qint64 wordEnd = current + 1 < words.size() ? words[current + 1].startMs : end;
                events.append(dialogue(0, words[current].startMs, wordEnd, styleName,
                                       prefix(current == 0, current + 1 == words.size()) + parts.join(QLatin1Char(' '))));
            }
            break;
        }
        }
    }
    return events;
}

// The whole clip is one event, so it carries both entrance and exit. The opening block holds what
// applies to all the text; the per-word animations add a block in front of each word.
QString AssSubtitleWriter::textDialogue(const TextClip& clip) const {
    const QString text = upperIf(clip.text, clip.style.upperCase);
    const QStringList words = splitWords(text);
    const int wordCount = int(words.size());
    QString override = QStringLiteral("{\\an5") + positionTag(clip.animation, clip.x, clip.y, true);
    if (clip.rotation != 0) override += QStringLiteral("\\frz") + fixed(-clip.rotation, 1);
    override += fadeTags(clip.animation, true, true) + loopTags(clip, wordCount) + QLatin1Char('}');

    QString body;
    if (isPerWordAnimation(clip.animation)) {
        const qint64 step = perWordRevealStep(clip.endMs - clip.startMs, wordCount);
        QStringList parts;
        for (int j = 0; j < wordCount; ++j) {
            // Transform times count from the start of the event. The first word has a delay of 0
            // and is visible at once; each later one starts hidden and is switched on at its delay
            // by a transform of 1 ms, which looks like a jump.
            const qint64 d = step * j;
            QString tags;
            if (clip.animation == TextAnimation::wordPop) {
                tags = QStringLiteral("{\\alpha&H") + (d == 0 ? QStringLiteral("00") : QStringLiteral("FF")) +
                       QStringLiteral("&\\fscx50\\fscy50");
                if (d > 0) tags += QStringLiteral("\\t(%1,%2,\\alpha&H00&)").arg(d).arg(d + 1);
                tags += QStringLiteral("\\t(%1,%2,\\fscx100\\fscy100)}").arg(d).arg(d + 150);
            } else if (d > 0) {
                tags = QStringLiteral("{\\alpha&HFF&\\t(%1,%2,\\alpha&H00&)}").arg(d).arg(d + 1);
            }
            parts.append(tags + escapeAssText(words[j]));
        }
        body = parts.join(QLatin1Char(' '));
    } else {
        body = escapeAssText(text);
    }
    // Layer 1 draws text clips above the captions, which use layer 0. The style name must match
    // the one build writes for the clip.
    return dialogue(1, clip.startMs, clip.endMs, QStringLiteral("T") + clip.id, override + body);
}

// An event can hold a single \move, which runs in a straight line, so the clip is cut at its key
// times and each piece becomes an event. Of the clip's animation only the fades are used here;
// slide, pop, word reveal and loop tags are not written.
QStringList AssSubtitleWriter::keyframedEvents(const TextClip& clip) const {
    QList<qint64> cuts{clip.startMs, clip.endMs};
    for (const Keyframe& key : densifyKeyframes(clip.keyframes)) {
        const qint64 at = clip.startMs + key.timeMs;
        // Key times are relative to the clip. One on or outside its ends adds no cut: a clip from
        // 1000 to 4000 with keys at 0, 1500 and 3000 is cut at 1000, 2500 and 4000, which makes
        // two events.
        if (at > clip.startMs && at < clip.endMs) cuts.append(at);
    }
    std::sort(cuts.begin(), cuts.end());
    // Equal cuts would give events of no length. A clip that starts and ends at the same time is
    // left with one cut and yields no event.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    const QString text = escapeAssText(upperIf(clip.text, clip.style.upperCase));
    const ClipTransform fallback{1, clip.rotation, 1, clip.x, clip.y};
    const auto [fadeIn, fadeOut] = animationFadeTimes(clip.animation);
    const auto scaleText = [](const ClipTransform& t) { return fixed(t.width * 100, 1); };
    const auto rotationText = [](const ClipTransform& t) { return fixed(-t.rotation, 1); };
    // Opacity turns into transparency: 0.75 leaves 0.25 * 255 = 63.75, rounded to 64, so "&H40&".
    const auto alphaText = [](const ClipTransform& t) {
        return QStringLiteral("&H") + hex2(int(nearest((1 - std::clamp(t.opacity, 0.0, 1.0)) * 255))) + QLatin1Char('&');
    };

    QStringList events;
    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        const qint64 u = cuts[i];
        const qint64 v = cuts[i + 1];
        // The end state of one piece is computed at the same time as the start state of the next,
        // so the motion joins without a jump.
        const ClipTransform a = interpolateKeyframes(clip.keyframes, double(u - clip.startMs), fallback);
        const ClipTransform b = interpolateKeyframes(clip.keyframes, double(v - clip.startMs), fallback);
        QString tags = QStringLiteral("{\\an5\\move(%1,%2,%3,%4)")
                           .arg(nearest(a.x * width_))
                           .arg(nearest(a.y * height_))
                           .arg(nearest(b.x * width_))
                           .arg(nearest(b.y * height_));
        // First the state at the start of the piece, then a transform over its whole length to the
        // state at its end. \move without times also spans the whole event, so position and the
        // other values run together.
        tags += QStringLiteral("\\fscx") + scaleText(a) + QStringLiteral("\\fscy") + scaleText(a) + QStringLiteral("\\frz") +
                rotationText(a) + QStringLiteral("\\alpha") + alphaText(a);
        tags += QStringLiteral("\\t(0,%1,").arg(v - u) + QStringLiteral("\\fscx") + scaleText(b) + QStringLiteral("\\fscy") +
                scaleText(b) + QStringLiteral("\\frz") + rotationText(b) + QStringLiteral("\\alpha") + alphaText(b) +
                QLatin1Char(')');
        // The fade-in belongs to the first piece and the fade-out to the last, or the clip would
        // blink at each key.
        const int in = i == 0 ? fadeIn : 0;
        const int out = i + 2 == cuts.size() ? fadeOut : 0;
        if (in > 0 || out > 0) tags += QStringLiteral("\\fad(%1,%2)").arg(in).arg(out);
        tags += QLatin1Char('}');
        events.append(dialogue(1, u, v, QStringLiteral("T") + clip.id, tags + text));
    }
    return events;
}

QStringList AssSubtitleWriter::textClipEvents(const TextClip& clip) const {
    if (clip.keyframes.empty()) return {textDialogue(clip)};
    return keyframedEvents(clip);
}

// Each list of lines must belong to the track passed before it. A disabled track leaves out both
// its style and its events, so no event names a missing style.
QString AssSubtitleWriter::build(const CaptionTrack& captions, const std::vector<CaptionLine>& lines,
                                 const std::optional<CaptionTrack>& secondTrack,
                                 const std::vector<CaptionLine>& secondLines,
                                 const std::vector<TextClip>& textClips) const {
    const bool second = secondTrack && secondTrack->enabled;
    // PlayResX and PlayResY equal the output size, which makes one unit in \pos and \move one
    // pixel. WrapStyle 2 turns automatic wrapping off, so text breaks only at "\N".
    QStringList out{
        QStringLiteral("[Script Info]"),
        QStringLiteral("ScriptType: v4.00+"),
        QStringLiteral("PlayResX: %1").arg(width_),
        QStringLiteral("PlayResY: %1").arg(height_),
        QStringLiteral("WrapStyle: 2"),
        QStringLiteral("ScaledBorderAndShadow: yes"),
        QStringLiteral("YCbCr Matrix: TV.709"),
        QString(),
        QStringLiteral("[V4+ Styles]"),
        QStringLiteral("Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
                       "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
                       "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding"),
    };
    if (captions.enabled) {
        out.append(styleLine(QStringLiteral("Caption"), captions.style, captions.highlight == CaptionHighlight::karaoke));
    }
    if (second) {
        out.append(styleLine(QStringLiteral("Caption2"), secondTrack->style,
                             secondTrack->highlight == CaptionHighlight::karaoke));
    }
    for (const TextClip& clip : textClips) out.append(styleLine(QStringLiteral("T") + clip.id, clip.style, false));
    out.append(QString());
    out.append(QStringLiteral("[Events]"));
    out.append(QStringLiteral("Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text"));
    if (captions.enabled) out.append(captionDialogues(captions, lines, QStringLiteral("Caption")));
    if (second) out.append(captionDialogues(*secondTrack, secondLines, QStringLiteral("Caption2")));
    for (const TextClip& clip : textClips) out.append(textClipEvents(clip));
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString AssSubtitleWriter::buildForDocument(const ReelDocument& document, const CaptionLineSet& lines) const {
    return build(document.captions, lines.lines, bilingualTrack(document.captions), lines.secondLines,
                 visibleTextClips(document));
}

}  // namespace cutloom
