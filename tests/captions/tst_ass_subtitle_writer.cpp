// The ASS document for burnt-in captions: exact text for the format's pieces (times, colours,
// escaping, script fonts, styles), the dialogue events of each highlight mode, text clips with
// their animations, loops and keyframes, and hidden or disabled texts left out.

#include "app/captions/ass_subtitle_writer.h"

#include <nlohmann/json.hpp>
#include "tests/captions/caption_fixtures.h"
#include "tests/support/test_environment.h"

#include <QRegularExpression>

using namespace cutloom;
using namespace cutloom::test;

// Qt Test runs each private slot as a test of its own, and the tests share no state: each builds
// its words, tracks and clips from the fixtures and the helpers below, passes them to a new writer
// and compares the resulting ASS text. Small methods such as styleLine, captionDialogues and
// textDialogue are checked alone, while build and buildForDocument are checked for how the pieces
// come together. Most expectations are exact strings, so a change to a default style, a rounding
// rule or the order of tags shows up in several tests at once.
class TestAssSubtitleWriter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a slot with its rows by name: formatsTimes runs once per row that
    // formatsTimes_data adds. Rename both together, or QFETCH finds no data.
    void formatsTimes_data();
    void formatsTimes();
    void writesColours();
    void escapesText_data();
    void escapesText();
    void writesStyleLine();
    void fieldsCannotSplitLines();
    void windowsFamiliesNameTheirBuiltInFaces_data();
    void windowsFamiliesNameTheirBuiltInFaces();
    void writesWholeDocument();
    void captionsOffWriteOnlyTextClips();
    void lineEndRule();
    void karaokeDurations();
    void popWordEvents();
    void activeWordEvents();
    void keywordsMatchLetters();
    void upperCaseIsWrittenIntoTheText();
    void textClipLineBreaks();
    void slideUpTextClip();
    void popAndRotationTags();
    void typewriterAndWordPopReveal();
    void loops_data();
    void loops();
    void keyframedTextClip();
    void secondLanguageLine();
    void hiddenAndDisabledTextsAreLeftOut();
};

namespace {
AssSubtitleWriter writer() { return AssSubtitleWriter(1080, 1920); }

// The clip sits at the centre, so its events carry \pos(540,960) unless an animation moves it. The
// id matters as well: the writer names the clip's style "T" plus the id, so id "s" appears as "Ts"
// in the expected lines.
TextClip textClip(const char* id, const char* text, qint64 start, qint64 end, TextAnimation animation = TextAnimation::none) {
    TextClip clip;
    clip.id = QString::fromUtf8(id);
    clip.text = QString::fromUtf8(text);
    clip.startMs = start;
    clip.endMs = end;
    clip.animation = animation;
    clip.x = 0.5;
    clip.y = 0.5;
    return clip;
}

// Style and position stay at the CaptionTrack defaults, which the expected strings depend on:
// \pos(540,1382) and the Arial 72 style come from there.
CaptionTrack captionTrack(CaptionHighlight highlight, TextAnimation animation = TextAnimation::none) {
    CaptionTrack track;
    track.enabled = true;
    track.highlight = highlight;
    track.lineAnimation = animation;
    return track;
}

// The text after the ",,0,0,0,," of a Dialogue line.
QString eventText(const QString& dialogue) { return dialogue.section(QStringLiteral(",,0,0,0,,"), 1); }
}  // namespace

void TestAssSubtitleWriter::formatsTimes_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0:00:00.00";
    // 3723456 ms is 1 h, 2 min, 3 s and 456 ms. ASS times hold hundredths, so 45.6 is rounded to
    // 46.
    QTest::newRow("all fields") << qint64(3723456) << "1:02:03.46";
    QTest::newRow("half a hundredth rounds up") << qint64(15) << "0:00:00.02";
    // The hour field is not padded and may grow beyond one digit.
    QTest::newRow("ten hours") << qint64(36000000) << "10:00:00.00";
}

void TestAssSubtitleWriter::formatsTimes() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(formatAssTime(ms), text);
}

// Input is 0xAARRGGBB, while ASS wants the bytes as alpha, blue, green, red, with alpha counting
// transparency. So 0x80112233 becomes 0xFF - 0x80 = 7F followed by 33 22 11. The form for override
// tags leaves the alpha out.
void TestAssSubtitleWriter::writesColours() {
    QCOMPARE(assColorWithAlpha(0xFFFFFFFF), QStringLiteral("&H00FFFFFF"));
    QCOMPARE(assColorWithAlpha(0xFF112233), QStringLiteral("&H00332211"));
    QCOMPARE(assColorWithAlpha(0x80112233), QStringLiteral("&H7F332211"));
    QCOMPARE(assColorTag(0x80112233), QStringLiteral("&H332211&"));
}

void TestAssSubtitleWriter::escapesText_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    // ASS reads braces as the limits of an override block, so they are swapped for full-width
    // look-alikes that are drawn as plain text.
    QTest::newRow("braces") << "a{b}" << "a\uFF5Bb\uFF5D";
    // The backslash is replaced too, since it introduces tags and escapes such as \N. The text is
    // then shown instead of changing the font size.
    QTest::newRow("override attempt") << "{\\fs200}big" << "\uFF5B\uFF3Cfs200\uFF5Dbig";
    QTest::newRow("line feed") << "one\ntwo" << "one\\Ntwo";
    QTest::newRow("carriage return and line feed") << "one\r\ntwo" << "one\\Ntwo";
    // The break must become \N within the same event; a raw one could let the rest of the text be
    // read as a line of the script.
    QTest::newRow("a lone carriage return") << "one\rDialogue: 0" << "one\\NDialogue: 0";
    QTest::newRow("line separator") << "one\u2028two" << "one\\Ntwo";
    // The literal is split before "c" because a hex escape takes in every hex digit that follows,
    // so "\x01c" would be one character. Both the tab and the control character become spaces.
    QTest::newRow("tab and other controls") << "a\tb\x01" "c" << "a b c";
    // The space belongs to the Chinese run because the run closes only at the first character that
    // needs another font. The empty \fn then returns to the font of the style.
    QTest::newRow("chinese then latin") << "你好 world" << "{\\fnNoto Sans CJK SC}你好 {\\fn}world";
    QTest::newRow("devanagari") << "नमस्ते!" << "{\\fnNoto Sans Devanagari}नमस्ते!{\\fn}";
    // Two scripts side by side each get their own run: the first is closed before the second
    // opens, even with no neutral character between them.
    QTest::newRow("hangul next to kana") << "안녕カ" << "{\\fnNoto Sans CJK KR}안녕{\\fn}{\\fnNoto Sans CJK SC}カ{\\fn}";
    QTest::newRow("neutral marks stay in the run") << "中, 文" << "{\\fnNoto Sans CJK SC}中, 文{\\fn}";
    QTest::newRow("digits close the run") << "中1" << "{\\fnNoto Sans CJK SC}中{\\fn}1";
    // U+20000 lies outside the basic plane and takes two UTF-16 units in a QString, so this row
    // fails if runs are found unit by unit instead of by code point.
    QTest::newRow("supplementary ideograph") << QString::fromUcs4(U"\U00020000x") << QString::fromUcs4(U"{\\fnNoto Sans CJK SC}\U00020000{\\fn}x");
    // The replacement for the brace ends the run and stays outside it, although it is a full-width
    // character.
    QTest::newRow("full-width escape marks take no font") << "中{" << "{\\fnNoto Sans CJK SC}中{\\fn}\uFF5B";
}

void TestAssSubtitleWriter::escapesText() {
    QFETCH(QString, input);
    QFETCH(QString, output);
    QCOMPARE(escapeAssText(input), output);
}

void TestAssSubtitleWriter::writesStyleLine() {
    const CaptionStyle style;  // Arial 72 bold, white, highlight #FFD60A, black outline 6, shadow 2
    QCOMPARE(writer().styleLine("Caption", style, false),
             QStringLiteral("Style: Caption,Arial,72,&H00FFFFFF,&H000AD6FF,&H00000000,&H7F000000,-1,0,0,0,100,100,0,0,1,6.0,2.0,5,40,40,0,1"));
    // With the last argument true, the primary and secondary colours change places. ASS karaoke
    // draws a word in the secondary colour until its \k time comes and in the primary one from
    // then on, so the highlight has to be primary.
    QCOMPARE(writer().styleLine("Caption", style, true),
             QStringLiteral("Style: Caption,Arial,72,&H000AD6FF,&H00FFFFFF,&H00000000,&H7F000000,-1,0,0,0,100,100,0,0,1,6.0,2.0,5,40,40,0,1"));
    // A box colour switches BorderStyle from 1 to 3 and takes the place of the outline colour:
    // 0xCC202020 becomes &H33202020, as 0xFF - 0xCC = 0x33. ASS writes true as -1, so bold off and
    // italic on give "0,-1", and size 45.5 is rounded to 46.
    CaptionStyle boxed = style;
    boxed.boxColor = 0xCC202020;
    boxed.bold = false;
    boxed.italic = true;
    boxed.size = 45.5;
    boxed.outlineWidth = -1;
    QCOMPARE(writer().styleLine("T1", boxed, false),
             QStringLiteral("Style: T1,Arial,46,&H00FFFFFF,&H000AD6FF,&H33202020,&H7F000000,0,-1,0,0,100,100,0,0,3,-1.0,2.0,5,40,40,0,1"));
}

// Impact and Arial Black have no face here: the Style names the built-in family drawn for them,
// the one the preview draws; other families are written as stored.
void TestAssSubtitleWriter::windowsFamiliesNameTheirBuiltInFaces_data() {
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("written");
    QTest::newRow("Impact") << "Impact" << "Anton";
    QTest::newRow("Arial Black") << "Arial Black" << "Archivo Black";
    // The family is looked up without regard to case.
    QTest::newRow("another case") << "IMPACT" << "Anton";
    QTest::newRow("Georgia") << "Georgia" << "Georgia";
}

void TestAssSubtitleWriter::windowsFamiliesNameTheirBuiltInFaces() {
    QFETCH(QString, family);
    QFETCH(QString, written);
    CaptionStyle style;
    style.fontFamily = family;
    QVERIFY(writer().styleLine("Caption", style, false).startsWith(QStringLiteral("Style: Caption,") + written + ",72,"));
    // The stored document keeps its name.
    QCOMPARE(style.toJson()["font"].get<std::string>(), family.toStdString());
}

// A font family or a style name with a comma or a line break (from a restored document or a font's
// name table) keeps its Style line at 23 fields and adds no line.
void TestAssSubtitleWriter::fieldsCannotSplitLines() {
    CaptionStyle style;
    // Written as it stands, this name would add fields to the Style line and then start a Dialogue
    // line of its own.
    style.fontFamily = QStringLiteral("Evil, Sans\nDialogue: 0,0:00:00.00,0:09:00.00,Caption,,0,0,0,,X");
    TextClip clip = textClip("a,b\rc", "Hi", 0, 1000);
    clip.style = style;
    CaptionTrack track = captionTrack(CaptionHighlight::none);
    track.style = style;
    const QString document =
        writer().build(track, {line({cw(0, 500, "x")})}, std::nullopt, {}, {clip});
    const QStringList lines = document.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One event comes from the caption line and one from the text clip; a third would mean that
    // the line break in the font name got through.
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^Dialogue: "))).size(), 2);
    QCOMPARE(document.count(QLatin1Char('\r')), 0);
    const QStringList styles = lines.filter(QRegularExpression(QStringLiteral("^Style: ")));
    QCOMPARE(styles.size(), 2);
    // 23 fields are separated by 22 commas. Commas inside a value are written as the full-width
    // U+FF0C, which the format does not treat as a separator, and line breaks become spaces.
    for (const QString& styleLine : styles) QCOMPARE(styleLine.count(QLatin1Char(',')), 22);
    QVERIFY(styles[0].startsWith(QStringLiteral("Style: Caption,Evil\uFF0C Sans Dialogue: 0\uFF0C0:00:00.00")));
    QVERIFY(styles[1].startsWith(QStringLiteral("Style: Ta\uFF0Cb c,Evil\uFF0C Sans")));
    // The text clip's event names the same style as its Style line.
    QVERIFY(document.contains(QStringLiteral("0:00:01.00,Ta\uFF0Cb c,,0,0,0,,")));
}

// Without highlighting, the whole line is one event, from the start of its first word to the end
// of its last. No Caption2 or text clip style is written, because neither is passed in.
void TestAssSubtitleWriter::writesWholeDocument() {
    const CaptionTrack track = captionTrack(CaptionHighlight::none);
    const std::vector<CaptionLine> lines{line({cw(0, 500, "Hi"), cw(500, 1000, "there")})};
    QCOMPARE(writer().build(track, lines, std::nullopt, {}, {}),
             QStringLiteral("[Script Info]\n"
                            "ScriptType: v4.00+\n"
                            "PlayResX: 1080\n"
                            "PlayResY: 1920\n"
                            "WrapStyle: 2\n"
                            "ScaledBorderAndShadow: yes\n"
                            "YCbCr Matrix: TV.709\n"
                            "\n"
                            "[V4+ Styles]\n"
                            "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, "
                            "Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, "
                            "Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
                            "Style: Caption,Arial,72,&H00FFFFFF,&H000AD6FF,&H00000000,&H7F000000,-1,0,0,0,100,100,0,0,1,6.0,2.0,5,40,40,0,1\n"
                            "\n"
                            "[Events]\n"
                            "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
                            "Dialogue: 0,0:00:00.00,0:00:01.00,Caption,,0,0,0,,{\\an5\\pos(540,1382)}Hi there\n"));
}

void TestAssSubtitleWriter::captionsOffWriteOnlyTextClips() {
    // The caption line is still passed to build, so its absence from the output is due to the
    // enabled flag alone.
    CaptionTrack track;
    track.enabled = false;
    const QString document = writer().build(track, {line({cw(0, 500, "x")})}, std::nullopt, {},
                                            {textClip("a", "One", 0, 1000), textClip("b", "Two", 500, 1500)});
    QVERIFY(!document.contains(QStringLiteral("Style: Caption")));
    QVERIFY(document.contains(QStringLiteral("\nStyle: Ta,")));
    QVERIFY(document.contains(QStringLiteral("\nStyle: Tb,")));
    const QStringList events = document.split(QLatin1Char('\n')).filter(QStringLiteral("Dialogue: "));
    QCOMPARE(events.size(), 2);
    // Text clips are on layer 1 and captions on layer 0, so a text is drawn over a caption where
    // the two overlap.
    for (const QString& event : events) QVERIFY(event.startsWith(QStringLiteral("Dialogue: 1,")));
}

// A gap of less than 300 ms to the next line is closed by holding the line until the next one
// starts, which avoids a short flicker. Here 1299 - 1000 = 299 ms, so the first line ends at 1299
// ms, written as 1.30. At exactly 300 ms the line keeps its own end.
void TestAssSubtitleWriter::lineEndRule() {
    const CaptionTrack track = captionTrack(CaptionHighlight::none);
    const QStringList close = writer().captionDialogues(track, {line({cw(0, 1000, "a")}), line({cw(1299, 1600, "b")})});
    QVERIFY(close[0].startsWith(QStringLiteral("Dialogue: 0,0:00:00.00,0:00:01.30,")));
    const QStringList apart = writer().captionDialogues(track, {line({cw(0, 1000, "a")}), line({cw(1300, 1600, "b")})});
    QVERIFY(apart[0].startsWith(QStringLiteral("Dialogue: 0,0:00:00.00,0:00:01.00,")));
    QVERIFY(apart[1].startsWith(QStringLiteral("Dialogue: 0,0:00:01.30,0:00:01.60,")));
}

// \k counts hundredths of a second and runs from one word's start to the next, so pauses belong to
// the word before: "a" ends at 4 ms but gets (200 - 0) / 10 = 20. The last word uses its own end;
// its 4 ms would round to 0, and it gets the minimum of 1.
void TestAssSubtitleWriter::karaokeDurations() {
    const CaptionTrack track = captionTrack(CaptionHighlight::karaoke);
    const QStringList events =
        writer().captionDialogues(track, {line({cw(0, 4, "a"), cw(200, 380, "b"), cw(400, 404, "c")})});
    QCOMPARE(events.size(), 1);
    QCOMPARE(eventText(events[0]), QStringLiteral("{\\an5\\pos(540,1382)}{\\k20}a {\\k20}b {\\k1}c"));
}

// Each word gets its own event showing the whole line, and it lasts until the next word starts, so
// the caption stays up during pauses: "one" ends at 300 ms but its event runs to 0.40. The fade is
// split, with the entrance on the first event and the exit on the last; on every event it would
// make the line blink at each word.
void TestAssSubtitleWriter::popWordEvents() {
    const CaptionTrack track = captionTrack(CaptionHighlight::popWord, TextAnimation::fade);
    const QStringList events =
        writer().captionDialogues(track, {line({cw(0, 300, "one"), cw(400, 700, "two"), cw(800, 1000, "three")})});
    QCOMPARE(events.size(), 3);
    QCOMPARE(events[0], QStringLiteral("Dialogue: 0,0:00:00.00,0:00:00.40,Caption,,0,0,0,,{\\an5\\pos(540,1382)\\fad(250,0)}"
                                       "{\\c&H0AD6FF&\\fscx125\\fscy125\\t(0,150,\\fscx100\\fscy100)}one{\\c&HFFFFFF&\\fscx100\\fscy100} two three"));
    QCOMPARE(events[1], QStringLiteral("Dialogue: 0,0:00:00.40,0:00:00.80,Caption,,0,0,0,,{\\an5\\pos(540,1382)}"
                                       "one {\\c&H0AD6FF&\\fscx125\\fscy125\\t(0,150,\\fscx100\\fscy100)}two{\\c&HFFFFFF&\\fscx100\\fscy100} three"));
    QCOMPARE(events[2], QStringLiteral("Dialogue: 0,0:00:00.80,0:00:01.00,Caption,,0,0,0,,{\\an5\\pos(540,1382)\\fad(0,250)}"
                                       "one two {\\c&H0AD6FF&\\fscx125\\fscy125\\t(0,150,\\fscx100\\fscy100)}three{\\c&HFFFFFF&\\fscx100\\fscy100}"));
}

// In the first event "two" is coloured as a keyword although "one" is the current word. In the
// second it is both, yet gets only one pair of colour tags. The slide starts 96 px lower, 5 % of
// the 1920 px height: 1382 + 96 = 1478.
void TestAssSubtitleWriter::activeWordEvents() {
    CaptionTrack track = captionTrack(CaptionHighlight::activeWord, TextAnimation::slideUp);
    track.keywords = {QStringLiteral("two")};
    const QStringList events = writer().captionDialogues(track, {line({cw(0, 300, "one"), cw(400, 700, "two")})});
    QCOMPARE(events.size(), 2);
    // The current word is highlighted without keyword colouring; the slide plays on the first event only.
    QCOMPARE(eventText(events[0]), QStringLiteral("{\\an5\\move(540,1478,540,1382,0,300)\\fad(200,0)}"
                                                  "{\\c&H0AD6FF&}one{\\c&HFFFFFF&} {\\c&H0AD6FF&}two{\\c&HFFFFFF&}"));
    QCOMPARE(eventText(events[1]), QStringLiteral("{\\an5\\pos(540,1382)\\fad(0,200)}one {\\c&H0AD6FF&}two{\\c&HFFFFFF&}"));
}

// Case and punctuation are ignored when a word is compared with the keywords, but the whole word
// has to match, so "sales" is not coloured.
void TestAssSubtitleWriter::keywordsMatchLetters() {
    CaptionTrack track = captionTrack(CaptionHighlight::none);
    track.keywords = {QStringLiteral("Sale")};
    const QStringList events =
        writer().captionDialogues(track, {line({cw(0, 100, "sale!"), cw(100, 200, "SALE"), cw(200, 300, "sales")})});
    QCOMPARE(eventText(events[0]), QStringLiteral("{\\an5\\pos(540,1382)}{\\c&H0AD6FF&}sale!{\\c&HFFFFFF&} "
                                                  "{\\c&H0AD6FF&}SALE{\\c&HFFFFFF&} sales"));
}

// Upper-casing can lengthen the text, as ß becomes SS. It must touch only the words, since the
// tags around them are case-sensitive.
void TestAssSubtitleWriter::upperCaseIsWrittenIntoTheText() {
    CaptionTrack track = captionTrack(CaptionHighlight::none);
    track.style.upperCase = true;
    const QStringList events = writer().captionDialogues(track, {line({cw(0, 100, "straße"), cw(100, 200, "a{b}")})});
    QCOMPARE(eventText(events[0]), QStringLiteral("{\\an5\\pos(540,1382)}STRASSE A\uFF5BB\uFF5D"));
}

void TestAssSubtitleWriter::textClipLineBreaks() {
    QCOMPARE(eventText(writer().textDialogue(textClip("a", "two\nlines", 0, 1000))),
             QStringLiteral("{\\an5\\pos(540,960)}two\\Nlines"));
    // The typewriter reveals word by word: the text is split at white space, the line break
    // included, and the words are joined with single spaces.
    QCOMPARE(eventText(writer().textDialogue(textClip("a", "two\nlines", 0, 1000, TextAnimation::typewriter))),
             QStringLiteral("{\\an5\\pos(540,960)\\fad(0,150)}two {\\alpha&HFF&\\t(220,221,\\alpha&H00&)}lines"));
}

void TestAssSubtitleWriter::slideUpTextClip() {
    QCOMPARE(writer().textDialogue(textClip("s", "Up", 1000, 3000, TextAnimation::slideUp)),
             QStringLiteral("Dialogue: 1,0:00:01.00,0:00:03.00,Ts,,0,0,0,,{\\an5\\move(540,1056,540,960,0,300)\\fad(200,200)}Up"));
}

// ASS turns counter-clockwise for positive angles, so the stored rotation is written with its sign
// reversed. An angle of 0 writes no tag.
void TestAssSubtitleWriter::popAndRotationTags() {
    TextClip clip = textClip("p", "Pop", 0, 1000, TextAnimation::pop);
    clip.rotation = 15;
    QCOMPARE(eventText(writer().textDialogue(clip)),
             QStringLiteral("{\\an5\\pos(540,960)\\frz-15.0\\fscx60\\fscy60\\t(0,180,\\fscx100\\fscy100)\\fad(80,150)}Pop"));
    clip.rotation = 0;
    QVERIFY(!writer().textDialogue(clip).contains(QStringLiteral("\\frz")));
}

// Each typewriter word starts fully transparent and turns opaque within 1 ms at 220 ms times its
// index, so the fifth appears at 4 * 220 = 880. Hidden words still take up their space, so the
// text does not shift as it fills in. Word pop uses steps of 150 ms and also grows each word from
// 50 %.
void TestAssSubtitleWriter::typewriterAndWordPopReveal() {
    QCOMPARE(eventText(writer().textDialogue(textClip("t", "a b c d e", 0, 2000, TextAnimation::typewriter))),
             QStringLiteral("{\\an5\\pos(540,960)\\fad(0,150)}a {\\alpha&HFF&\\t(220,221,\\alpha&H00&)}b "
                            "{\\alpha&HFF&\\t(440,441,\\alpha&H00&)}c {\\alpha&HFF&\\t(660,661,\\alpha&H00&)}d "
                            "{\\alpha&HFF&\\t(880,881,\\alpha&H00&)}e"));
    QCOMPARE(eventText(writer().textDialogue(textClip("w", "hi you", 0, 500, TextAnimation::wordPop))),
             QStringLiteral("{\\an5\\pos(540,960)\\fad(0,150)}{\\alpha&H00&\\fscx50\\fscy50\\t(0,150,\\fscx100\\fscy100)}hi "
                            "{\\alpha&HFF&\\fscx50\\fscy50\\t(150,151,\\alpha&H00&)\\t(150,300,\\fscx100\\fscy100)}you"));
    // The last of the five words appears at 880 ms and 150 ms are added: 880 + 150 = 1030. With a
    // single word only the 150 ms remain.
    QCOMPARE(textEntranceMs(TextAnimation::typewriter, 2000, 5), 1030);
    QCOMPARE(textEntranceMs(TextAnimation::wordPop, 2000, 1), 150);
}

// The enums travel as int columns and are cast back in loops().
void TestAssSubtitleWriter::loops_data() {
    QTest::addColumn<int>("loop");
    QTest::addColumn<int>("animation");
    QTest::addColumn<double>("rotation");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("tags");
    // The loop waits for the 250 ms entrance, then moves in steps of 400 ms. A step is written
    // while its start lies before the clip's end, so the second may run to 1050 in a clip of 1000
    // ms, and none starts at 1050.
    QTest::newRow("wiggle with fade") << int(TextLoop::wiggle) << int(TextAnimation::fade) << 0.0 << qint64(1000)
                                      << "\\t(250,650,\\frz-4.00)\\t(650,1050,\\frz0.00)";
    // With no entrance the loop starts at 0 and swings 4 degrees to either side of the clip's own
    // angle, -10 in ASS terms: -14, -10, -6, -10.
    QTest::newRow("wiggle around a rotation") << int(TextLoop::wiggle) << int(TextAnimation::none) << 10.0 << qint64(1300)
                                              << "\\t(0,400,\\frz-14.00)\\t(400,800,\\frz-10.00)\\t(800,1200,\\frz-6.00)"
                                                 "\\t(1200,1600,\\frz-10.00)";
    QTest::newRow("pulse after pop") << int(TextLoop::pulse) << int(TextAnimation::pop) << 0.0 << qint64(1000)
                                     << "\\t(180,580,\\fscx108.00\\fscy108.00)\\t(580,980,\\fscx100.00\\fscy100.00)"
                                        "\\t(980,1380,\\fscx108.00\\fscy108.00)";
    // A pulse is not combined with the typewriter, so no tags are written.
    QTest::newRow("pulse with typewriter") << int(TextLoop::pulse) << int(TextAnimation::typewriter) << 0.0
                                           << qint64(1000) << "";
    QTest::newRow("no loop") << int(TextLoop::none) << int(TextAnimation::fade) << 0.0 << qint64(1000) << "";
}

void TestAssSubtitleWriter::loops() {
    QFETCH(int, loop);
    QFETCH(int, animation);
    QFETCH(double, rotation);
    QFETCH(qint64, duration);
    QFETCH(QString, tags);
    TextClip clip = textClip("l", "Loop", 0, duration, TextAnimation(animation));
    clip.loop = TextLoop(loop);
    clip.rotation = rotation;
    QCOMPARE(writer().loopTags(clip, 1), tags);
}

// Key times count from the clip's start, so a key at 500 in a clip starting at 1000 cuts the
// events at 1.50. Width is a scale factor (2 gives 200 %), and opacity 0.5 becomes alpha 80.
void TestAssSubtitleWriter::keyframedTextClip() {
    TextClip clip = textClip("k", "Move", 1000, 2000, TextAnimation::fade);
    Keyframe key;
    key.timeMs = 0;
    key.x = 0.25;
    key.y = 0.5;
    key.width = 1;
    key.opacity = 1;
    clip.keyframes = {key};
    // One keyframe: one piece with the same transform at both ends.
    const QStringList single = writer().textClipEvents(clip);
    QCOMPARE(single.size(), 1);
    QCOMPARE(single[0], QStringLiteral("Dialogue: 1,0:00:01.00,0:00:02.00,Tk,,0,0,0,,{\\an5\\move(270,960,270,960)"
                                       "\\fscx100.0\\fscy100.0\\frz0.0\\alpha&H00&\\t(0,1000,\\fscx100.0\\fscy100.0\\frz0.0"
                                       "\\alpha&H00&)\\fad(250,250)}Move"));

    Keyframe later = key;
    later.timeMs = 500;
    later.x = 0.75;
    later.width = 2;
    later.opacity = 0.5;
    later.rotation = 30;
    clip.keyframes = {key, later};
    // The second piece holds the last key's values until the clip ends. Its \t times start again
    // at 0 because ASS counts them from the start of the event. As with captions, the fade in goes
    // on the first piece and the fade out on the last.
    const QStringList pieces = writer().textClipEvents(clip);
    QCOMPARE(pieces.size(), 2);
    QCOMPARE(pieces[0], QStringLiteral("Dialogue: 1,0:00:01.00,0:00:01.50,Tk,,0,0,0,,{\\an5\\move(270,960,810,960)"
                                       "\\fscx100.0\\fscy100.0\\frz0.0\\alpha&H00&\\t(0,500,\\fscx200.0\\fscy200.0\\frz-30.0"
                                       "\\alpha&H80&)\\fad(250,0)}Move"));
    QCOMPARE(pieces[1], QStringLiteral("Dialogue: 1,0:00:01.50,0:00:02.00,Tk,,0,0,0,,{\\an5\\move(810,960,810,960)"
                                       "\\fscx200.0\\fscy200.0\\frz-30.0\\alpha&H80&\\t(0,500,\\fscx200.0\\fscy200.0\\frz-30.0"
                                       "\\alpha&H80&)\\fad(0,250)}Move"));

    // An eased stretch is cut into densified pieces (500 ms: ceil(500/66) = 8 pieces).
    clip.keyframes[0].easing = Easing::forPreset(EasePreset::easeInOut);
    // The eased stretch gives 8 events, and the hold after the last key adds the ninth.
    QCOMPARE(writer().textClipEvents(clip).size(), 9);
}

// The second language has its own style, lines and height: 0.84 * 1920 = 1612.8, rounded to 1613.
// Its karaoke highlight also swaps the colours in Caption2, while the first track's style is not
// affected.
void TestAssSubtitleWriter::secondLanguageLine() {
    CaptionTrack track = captionTrack(CaptionHighlight::none);
    CaptionTrack second = captionTrack(CaptionHighlight::karaoke);
    second.y = 0.84;
    const QString document = writer().build(track, {line({cw(0, 500, "halo")})}, second, {line({cw(0, 500, "hello")})}, {});
    QVERIFY(document.contains(QStringLiteral("\nStyle: Caption2,Arial,72,&H000AD6FF,&H00FFFFFF,")));
    QVERIFY(document.contains(QStringLiteral("Dialogue: 0,0:00:00.00,0:00:00.50,Caption2,,0,0,0,,{\\an5\\pos(540,1613)}{\\k50}hello\n")));
    // As with the main track, the enabled flag decides: the second track's lines are still passed
    // in but leave neither a style nor an event.
    second.enabled = false;
    const QString without = writer().build(track, {line({cw(0, 500, "halo")})}, second, {line({cw(0, 500, "hello")})}, {});
    QVERIFY(!without.contains(QStringLiteral("Caption2")));
}

void TestAssSubtitleWriter::hiddenAndDisabledTextsAreLeftOut() {
    // A text is written only if its track is visible and the clip itself is not disabled. Each
    // clip's text doubles as the marker searched for below; the track ids are in lower case, so
    // the case-sensitive search cannot mistake them for it.
    ReelDocument document = ReelDocument::defaultDocument();
    TimelineTrack hidden;
    hidden.id = QStringLiteral("text-hidden");
    hidden.kind = TrackKind::text;
    hidden.hidden = true;
    TimelineTrack shown;
    shown.id = QStringLiteral("text-shown");
    shown.kind = TrackKind::text;
    document.tracks = {hidden, shown};
    TextClip a = textClip("a", "Shown", 0, 1000);
    a.trackId = shown.id;
    TextClip b = textClip("b", "Hidden", 0, 1000);
    b.trackId = hidden.id;
    TextClip c = textClip("c", "Disabled", 0, 1000);
    c.trackId = shown.id;
    c.disabled = true;
    document.texts = {a, b, c};
    const QString ass = writer().buildForDocument(document, {});
    QVERIFY(ass.contains(QStringLiteral("Shown")));
    QVERIFY(!ass.contains(QStringLiteral("Hidden")));
    QVERIFY(!ass.contains(QStringLiteral("Disabled")));
    // The style of a left-out clip must go as well, not just its event.
    QVERIFY(!ass.contains(QStringLiteral("Style: Tb,")));
}

// The moc include that follows is needed because a Q_OBJECT class is declared in this source file;
// without it the meta-object code is not linked in.
CUTLOOM_TEST_MAIN(TestAssSubtitleWriter)
#include "tst_ass_subtitle_writer.moc"
