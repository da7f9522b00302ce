// The reel document's JSON form: the writer's exact text, the readers' defaults and repairs, the
// failures that make a document unreadable, a full round trip and the track check.

#include "app/l10n/localizations.h"
#include "app/model/format_error.h"
#include "app/model/json_io.h"
#include "app/model/reel_document.h"
#include "tests/model/document_samples.h"
#include "tests/support/test_environment.h"

#include <QScopeGuard>
#include <cmath>

using namespace cutloom;
using json::Json;
using samples::fullDocument;

namespace {
// Takes a UTF-8 literal so that the raw strings below can be passed straight to the same decode
// call the application text goes through.
ReelDocument decodeText(const char* text) {
    return ReelDocument::decode(QString::fromUtf8(text));
}
}  // namespace

// A slot whose name ends in _data fills a table, and Qt Test runs the slot of the same name once
// for each row. The slots are found through the meta-object, so a new test must be declared here
// as well as defined.
class TestReelDocument : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultDocumentText();
    void emptyTextGivesDefault();
    void roundTripOfFullDocument();
    void neutralGradeReadsAsWritten_data();
    void neutralGradeReadsAsWritten();
    void writerOmitsDefaults_data();
    void writerOmitsDefaults();
    void readerRepairs_data();
    void readerRepairs();
    void unreadable_data();
    void unreadable();
    void encodeRefusesNonFinite();
    void ensureTracks();
    void newTracksAreNamedInTheInterfaceLanguage_data();
    void newTracksAreNamedInTheInterfaceLanguage();
};

// Pins the text character by character, so key order and number form count too: reals carry ".0"
// and colours are plain integers. White is 4294967295 (0xFFFFFFFF), which does not fit a signed
// 32-bit integer, so a colour has to be written as an unsigned or wider value.
void TestReelDocument::defaultDocumentText() {
    QCOMPARE(ReelDocument::encode(ReelDocument::defaultDocument()),
             QStringLiteral(
                 R"({"v":3,"captions":{"on":false,"style":{"font":"Arial","size":72.0,"bold":true,"italic":false,"color":4294967295,"hl":4294956554,"outline":4278190080,"outlineW":6.0,"shadow":2147483648,"shadowD":2.0,"upper":false},"hl":"karaoke","words":4,"y":0.72},"texts":[],"images":[],"fx":{},"audio":[],"mix":{"ov":1.0,"mute":false,"duck":true,"norm":true,"dn":false},"bg":4278190080,"tracks":[],"videos":[],"effects":[]})"));
}

// A missing text, a null string and an empty object all give the same document. The version number
// is not checked on reading: "v":99 is neither refused nor kept, since the result equals the
// default.
void TestReelDocument::emptyTextGivesDefault() {
    QCOMPARE(ReelDocument::decode(std::nullopt), ReelDocument::defaultDocument());
    QCOMPARE(ReelDocument::decode(QString()), ReelDocument::defaultDocument());
    const ReelDocument braces = decodeText("{}");
    QCOMPARE(braces, ReelDocument::defaultDocument());
    // Tracks are made for clips that need one, so a document without clips must have none. The
    // comparison above would still pass if both sides had gained a track.
    QVERIFY(braces.tracks.empty());
    QCOMPARE(decodeText(R"({"v":99})"), ReelDocument::defaultDocument());
}

// Goes from document to text, back to a document and to text once more. A field the sample leaves
// at its default could be lost on the way unnoticed, so a new field needs a non-default value in
// fullDocument() to be covered here.
void TestReelDocument::roundTripOfFullDocument() {
    const ReelDocument d = fullDocument();
    const QString text = ReelDocument::encode(d);
    const ReelDocument back = ReelDocument::decode(text);
    QCOMPARE(back, d);
    QCOMPARE(ReelDocument::encode(back), text);
    // Word equality leaves confidence out; the text comparison above covers it.
    QVERIFY(text.contains(QStringLiteral(R"("c":0.9)")));
    // The main track with settings is written, with its id and kind.
    QVERIFY(text.contains(QStringLiteral(R"("main":{"id":"__main__","kind":"video","mute":true,"gain":1.5,"pan":-0.25})")));
}

// A grade the writer leaves out reads as the neutral grade, so a document read, saved and read
// again is the same document; a grade that changes the picture is kept as it stands.
void TestReelDocument::neutralGradeReadsAsWritten_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("neutral");
    // The two end points alone describe the straight line from 0 to 1, which leaves values as they
    // are.
    QTest::newRow("identity curve") << R"({"grade":{"curves":{"master":[[0.0,0.0],[1.0,1.0]]}}})" << true;
    // A point inside the range is also neutral while its output equals its input, here 0.5 to 0.5,
    // so counting points is not enough to detect a neutral curve.
    QTest::newRow("diagonal point on green") << R"({"grade":{"curves":{"green":[[0.0,0.0],[0.5,0.5],[1.0,1.0]]}}})" << true;
    QTest::newRow("zero HSL") << R"({"grade":{"hsl":{"red":[0.0,0.0,0.0]}}})" << true;
    // Two separate parts are both present and both neutral, and the curve has a single point
    // without the usual ends. The grade as a whole must still equal the default.
    QTest::newRow("zero wheels and a diagonal") << R"({"grade":{"lift":[0.0,0.0,0.0],"curves":{"blue":[[0.25,0.25]]}}})" << true;
    // The middle point maps 0.5 to 0.6, so it leaves the diagonal and the curve has to survive the
    // read.
    QTest::newRow("a bent curve") << R"({"grade":{"curves":{"master":[[0.0,0.0],[0.5,0.6],[1.0,1.0]]}}})" << false;
    // One non-zero value of the three is enough to keep the entry.
    QTest::newRow("HSL with a change") << R"({"grade":{"hsl":{"red":[0.0,0.2,0.0]}}})" << false;
}

// The first comparison shows that a save loses nothing of what was read. It would also hold for a
// reader that threw each grade away, which is why the second one checks whether the grade equals a
// default ColorGrade.
void TestReelDocument::neutralGradeReadsAsWritten() {
    QFETCH(QString, text);
    QFETCH(bool, neutral);
    const ReelDocument read = ReelDocument::decode(text);
    const ReelDocument reread = ReelDocument::decode(ReelDocument::encode(read));
    QCOMPARE(reread, read);
    QCOMPARE(read.grade == ColorGrade(), neutral);
}

// The JSON is produced while the table is built, so the test itself has only two strings to
// compare. Each row writes one part by itself, without a whole document around it.
void TestReelDocument::writerOmitsDefaults_data() {
    QTest::addColumn<QString>("json");      // the part as written
    QTest::addColumn<QString>("expected");
    const auto adjText = [](const SourceAdjustments& a) { return QString::fromStdString(json::dump(a.toJson())); };
    // These eight keys are written even at their defaults. Others, such as "vol", "sc" or "hold",
    // are left out until they differ.
    QTest::newRow("default adjustments") << adjText(SourceAdjustments{})
                                         << R"({"speed":1.0,"z0":1.0,"z1":1.0,"tr":"cut","trMs":400,"br":0.0,"ct":1.0,"sat":1.0})";
    // Only the id and the path are set, so the remaining values in the expected text are the
    // defaults of the type.
    VideoClip v;
    v.id = QStringLiteral("v");
    v.path = QStringLiteral("p");
    // A video writes its track id even when it is empty, whereas the image below leaves an empty
    // one out. Speed is at its default and therefore has no "spd" key.
    QTest::newRow("video keeps empty tr") << QString::fromStdString(json::dump(v.toJson()))
                                          << R"({"id":"v","tr":"","path":"p","s":0,"d":0,"in":0,"x":0.5,"y":0.5,"w":0.5,"op":1.0,"vol":1.0,"audio":true})";
    ImageClip i;
    i.id = QStringLiteral("i");
    i.path = QStringLiteral("p");
    QTest::newRow("image writes kb, no tr") << QString::fromStdString(json::dump(i.toJson()))
                                            << R"({"id":"i","path":"p","s":0,"e":0,"x":0.5,"y":0.5,"w":0.3,"op":1.0,"kb":false})";
    TextClip t;
    t.id = QStringLiteral("t");
    // The style part is taken from CaptionStyle itself, so this row checks the keys around it and
    // does not need editing when a style default changes.
    QTest::newRow("text writes anim x y rot") << QString::fromStdString(json::dump(t.toJson()))
                                              << QStringLiteral(R"({"id":"t","text":"","s":0,"e":0,"style":)") +
                                                     QString::fromStdString(json::dump(CaptionStyle().toJson())) +
                                                     R"(,"x":0.5,"y":0.2,"rot":0.0,"anim":"pop"})";
    QTest::newRow("mix defaults") << QString::fromStdString(json::dump(AudioMix().toJson()))
                                  << R"({"ov":1.0,"mute":false,"duck":true,"norm":true,"dn":false})";
    // Despill is on by default and has no key in that state; the next row turns it off and gets
    // "ds":false. The default colour 4278255360 is the 0xFF00FF00 passed there.
    QTest::newRow("chroma despill on") << QString::fromStdString(json::dump(ChromaKeySettings().toJson()))
                                       << R"({"c":4278255360,"s":0.12,"b":0.08})";
    QTest::newRow("chroma despill off") << QString::fromStdString(json::dump(ChromaKeySettings{0xFF00FF00, 0.12, 0.08, false}.toJson()))
                                        << R"({"c":4278255360,"s":0.12,"b":0.08,"ds":false})";
    // The amount 0.8 is given but not written, because this preset does not use one. toJson()
    // gives a result that has to be dereferenced, so this table can hold only effects that do have
    // a JSON form.
    QTest::newRow("voice robot") << QString::fromStdString(json::dump(*VoiceEffect{VoicePreset::robot, 0.8}.toJson()))
                                 << R"({"p":"robot"})";
    // An amount of 0.5 is what the reader assumes when "k" is missing, so it is left out; 0.7 in
    // the next row differs and is written.
    QTest::newRow("voice cave 0.5") << QString::fromStdString(json::dump(*VoiceEffect{VoicePreset::cave, 0.5}.toJson()))
                                    << R"({"p":"cave"})";
    QTest::newRow("voice cave 0.7") << QString::fromStdString(json::dump(*VoiceEffect{VoicePreset::cave, 0.7}.toJson()))
                                    << R"({"p":"cave","k":0.7})";
    // An easing that matches a preset is stored under a short name instead of its four numbers. A
    // linear one, as in the next row, has no "e" key at all.
    QTest::newRow("keyframe easeOut") << QString::fromStdString(json::dump(Keyframe{0, 0.5, 0.5, 0.5, 1, 0, Easing::forPreset(EasePreset::easeOut)}.toJson()))
                                      << R"({"t":0,"x":0.5,"y":0.5,"w":0.5,"op":1.0,"rot":0.0,"e":"out"})";
    QTest::newRow("keyframe linear") << QString::fromStdString(json::dump(Keyframe{}.toJson()))
                                     << R"({"t":0,"x":0.5,"y":0.5,"w":0.5,"op":1.0,"rot":0.0})";
    // A match of strength 0 does not alter the picture, yet the chosen photo must not be lost on
    // saving. The grade therefore counts as set and is written, unlike the diagonal curve in the
    // last row.
    ColorGrade onlyMatchZero;
    onlyMatchZero.match = GradeMatch{QStringLiteral("p"), {}, {}, 0};
    ReelDocument withMatch;
    withMatch.grade = onlyMatchZero;
    QTest::newRow("grade match of strength 0 written")
        << QString::fromStdString(json::dump(withMatch.toJson().at("grade").at("match").at("k"))) << "0.0";
    ReelDocument diagonal;
    diagonal.grade.curves = {{CurveChannel::green, {{0, 0}, {0.5, 0.5}, {1, 1}}}};
    // The column holds text, so the boolean answer is turned into "0" or "1"; "0" says that the
    // document has no "grade" key.
    QTest::newRow("diagonal curves not written") << QString::number(diagonal.toJson().contains("grade")) << "0";
}

void TestReelDocument::writerOmitsDefaults() {
    QFETCH(QString, json);
    QFETCH(QString, expected);
    QCOMPARE(json, expected);
}

// Each row: a document text, and a path into the re-encoded document whose compact JSON must be
// the expected text (the path's parts are object keys or array indices).
void TestReelDocument::readerRepairs_data() {
    // The expected text is compact JSON, or the bare word absent when the path leads nowhere. The
    // two cannot be confused, since a JSON string would be dumped with its quotation marks.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("expected");
    const auto row = [](const char* name, const char* text, QStringList path, const char* expected) {
        QTest::newRow(name) << QString::fromUtf8(text) << path << QString::fromUtf8(expected);
    };
    // The placeholder follows the duration directly, so an extra piece must bring its own leading
    // comma, and an empty one still leaves valid JSON.
    const char* vid = R"({"videos":[{"id":"v","path":"p","s":0,"d":1000%1}]})";
    const auto video = [&](const char* extra) { return QString::fromLatin1(vid).arg(QLatin1String(extra)).toUtf8(); };
    // The byte arrays are named so that the pointers from constData() stay valid for the rows
    // below, two of which share nospd.
    const QByteArray spd10 = video(R"(,"spd":10)"), spd01 = video(R"(,"spd":0.1)"), nospd = video("");
    // The speed of an overlay video is held between 0.25 and 4, so 10 becomes 4.0 and 0.1 becomes
    // 0.25. A missing speed gives the default, which is not written back.
    row("speed clamped high", spd10.constData(), {"videos", "0", "spd"}, "4.0");
    row("speed clamped low", spd01.constData(), {"videos", "0", "spd"}, "0.25");
    row("speed missing not written", nospd.constData(), {"videos", "0", "spd"}, "absent");
    row("video w default", nospd.constData(), {"videos", "0", "w"}, "0.5");
    // Images start at a width of 0.3 and videos at 0.5, so the two readers cannot share one
    // default.
    row("image w default", R"({"images":[{"id":"i","path":"p","s":0,"e":1}]})", {"images", "0", "w"}, "0.3");
    row("text y default", R"({"texts":[{"id":"t","text":"x","s":0,"e":1}]})", {"texts", "0", "y"}, "0.2");
    row("text anim default pop", R"({"texts":[{"id":"t","text":"x","s":0,"e":1,"loop":"spin"}]})", {"texts", "0", "anim"}, "\"pop\"");
    // An unknown loop name is dropped without failing the document. The row above reads the same
    // text to show that the entry animation still gets its own default.
    row("text unknown loop", R"({"texts":[{"id":"t","text":"x","s":0,"e":1,"loop":"spin"}]})", {"texts", "0", "loop"}, "absent");
    row("remix ranges", R"({"audio":[{"id":"a","path":"p","role":"music","s":0,"d":1,"rmx":[[1000,5000],[9000,12000]]}]})",
        {"audio", "0", "rmx"}, "[[1000,5000],[9000,12000]]");
    // Key times are cut to whole milliseconds, 1500.7 to 1500, while the volume stays real and the
    // integer 1 is written as 1.0.
    row("volume keys", R"({"audio":[{"id":"a","path":"p","role":"sfx","s":0,"d":1,"vk":[[0,1],[1500.7,0.25]]}]})",
        {"audio", "0", "vk"}, "[[0,1.0],[1500,0.25]]");
    // The main track has a fixed id and kind, so whatever the text says for them is replaced,
    // while its mute setting is kept.
    row("main forced", R"({"main":{"id":"x","kind":"text","mute":true}})", {"main"}, R"({"id":"__main__","kind":"video","mute":true})");
    row("main not an object", R"({"main":true})", {"main"}, "absent");
    // Only gaps longer than zero survive: 0 and -5 disappear, and 250.7 is cut to 250.
    row("gaps", R"({"gaps":{"a":0,"b":250.7,"c":-5}})", {"gaps"}, R"({"b":250})");
    row("markers sorted", R"({"mk":[900,100,500.9]})", {"mk"}, "[100,500,900]");
    // The gain is limited to at most 2 and the pan to no less than -1. The missing name is not
    // written.
    row("track gain and pan clamped", R"({"tracks":[{"id":"t","kind":"audio","gain":5,"pan":-3}]})", {"tracks", "0"},
        R"({"id":"t","kind":"audio","gain":2.0,"pan":-1.0})");
    // Source adjustments do not share the limit of 4 that overlay videos have. Their speed has a
    // wider range, whose ends are 0.01 and 100 in the extreme rows further down.
    row("adjustments speed not clamped", R"({"fx":{"s":{"speed":9,"trMs":250.9}}})", {"fx", "s", "speed"}, "9.0");
    row("adjustments trMs truncated", R"({"fx":{"s":{"trMs":250.9}}})", {"fx", "s", "trMs"}, "250");
    row("empty adjustments", R"({"fx":{"s":{}}})", {"fx", "s"}, R"({"speed":1.0,"z0":1.0,"z1":1.0,"tr":"cut","trMs":400,"br":0.0,"ct":1.0,"sat":1.0})");
    // Beauty values are rounded, so 40.5 becomes 41, whereas times are truncated. The upper end is
    // 100.
    row("beauty rounded and clamped", R"({"fx":{"s":{"bty":{"s":40.5,"b":120}}}})", {"fx", "s", "bty"}, R"({"s":41,"b":100})");
    row("beauty not an object", R"({"fx":{"s":{"bty":true}}})", {"fx", "s", "bty"}, "absent");
    row("five levels kept", R"({"fx":{"s":{"lvl":[0,1,0,1,0]}}})", {"fx", "s", "lvl"}, "[0.0,1.0,0.0,1.0,0.0]");
    // The fill kind is kept even though no picture has been chosen, and the value 150 is held at
    // 100.
    row("image fill without path", R"({"cbg":{"f":"image","b":150}})", {"cbg"}, R"({"f":"image","b":100.0})");
    row("cbg not an object", R"({"cbg":"blur"})", {"cbg"}, "absent");
    // Offsets mean something only relative to a master, so without one the whole entry goes. The
    // reverse case in the next row is kept and written with an empty offsets object.
    row("multicam without master", R"({"mc":{"offsets":{"a":120}}})", {"mc"}, "absent");
    row("multicam master only", R"({"mc":{"master":"x"}})", {"mc"}, R"({"master":"x","offsets":{}})");
    // Only a JSON true switches the flag on; other values count as off. This is more lenient than
    // the mix, where a number in place of a boolean makes the document unreadable.
    row("segment mc not true", R"({"cmp":{"k":{"c":[{"id":"s","asset":"a","type":"clip","s":0,"e":1,"mc":"yes"}]}}})",
        {"cmp", "k", "c", "0"}, R"({"id":"s","asset":"a","type":"clip","s":0,"e":1,"cx":0.5,"cy":0.5})");
    row("empty captions", R"({"captions":{}})", {"captions"},
        R"({"on":false,"style":{"font":"Arial","size":72.0,"bold":true,"italic":false,"color":4294967295,"hl":4294956554,"outline":4278190080,"outlineW":6.0,"shadow":2147483648,"shadowD":2.0,"upper":false},"hl":"karaoke","words":4,"y":0.72})");
    row("y integer is real", R"({"captions":{"y":1}})", {"captions", "y"}, "1.0");
    // An unknown mode falls back to "bilingual". With no style given, the translation uses its own
    // smaller defaults, size 46 and outline 4.
    row("translation default style", R"({"captions":{"tr":{"mode":"dub"}}})", {"captions", "tr"},
        R"({"lang":"","mode":"bilingual","seg":{},"style":{"font":"Arial","size":46.0,"bold":true,"italic":false,"color":4294967295,"hl":4294956554,"outline":4278190080,"outlineW":4.0,"shadow":2147483648,"shadowD":1.0,"upper":false},"y":0.84,"hl":"none"})");
    // A style object that is present but empty is filled from the ordinary caption defaults, so
    // the size is 72 here and not 46. Merging the two cases would change how stored documents
    // look.
    row("translation empty style", R"({"captions":{"tr":{"style":{}}}})", {"captions", "tr", "style", "size"}, "72.0");
    // A wheel needs three numbers. With two it is ignored, which leaves a neutral grade that is
    // not written.
    row("short wheel", R"({"grade":{"lift":[0.1,0.0]}})", {"grade"}, "absent");
    // The unknown channel is skipped before its value is looked at, so the 5 does no harm. A point
    // uses its first two numbers and ignores the extra 9.
    row("curves skip unknown", R"({"grade":{"curves":{"alpha":5,"red":[[0,0],[0.5,0.6,9],[1,1]]}}})", {"grade", "curves"},
        R"({"red":[[0.0,0.0],[0.5,0.6],[1.0,1.0]]})");
    // An unknown colour name and an entry with fewer than three numbers are both skipped without
    // affecting the valid entry beside them.
    row("hsl skip unknown and short", R"({"grade":{"hsl":{"pink":[1,2,3],"red":[1,2],"blue":[0.5,0,0]}}})", {"grade", "hsl"},
        R"({"blue":[0.5,0.0,0.0]})");
    // The statistics are complete here, with nine quantiles on each side, because a match that
    // lacks some is dropped and its strength could not be seen.
    row("match strength clamped",
        R"({"grade":{"match":{"photo":"p","k":2,"src":{"m":[0,0,0],"s":[0,0,0],"q":[0,0,0,0,0,0,0,0,0]},"dst":{"m":[0,0,0],"s":[0,0,0],"q":[0,0,0,0,0,0,0,0,0]}}}})",
        {"grade", "match", "k"}, "1.0");
    // One quantile too few on one side is enough to drop the match. Nothing else is set, so the
    // grade goes with it.
    row("match with eight quantiles dropped",
        R"({"grade":{"match":{"photo":"p","src":{"m":[0,0,0],"s":[0,0,0],"q":[0,0,0,0,0,0,0,0]},"dst":{"m":[0,0,0],"s":[0,0,0],"q":[0,0,0,0,0,0,0,0,0]}}}})",
        {"grade"}, "absent");
    row("speech enhance clamped", R"({"mix":{"sp":1.5}})", {"mix", "sp"}, "1.0");
    // Times are truncated and the keys put in time order: 500, 0, 250.5 becomes 0, 250, 500.
    // Missing opacity and rotation are filled with 1 and 0.
    row("keyframes sorted", R"({"images":[{"id":"i","path":"p","s":0,"e":1,"kf":[{"t":500,"x":0,"y":0,"w":1},{"t":0,"x":0,"y":0,"w":1},{"t":250.5,"x":0,"y":0,"w":1}]}]})",
        {"images", "0", "kf"}, R"([{"t":0,"x":0.0,"y":0.0,"w":1.0,"op":1.0,"rot":0.0},{"t":250,"x":0.0,"y":0.0,"w":1.0,"op":1.0,"rot":0.0},{"t":500,"x":0.0,"y":0.0,"w":1.0,"op":1.0,"rot":0.0}])");
    // The four numbers are two control points as x, y, x, y. The third is cut from 1.5 to 1.0,
    // while the second and fourth may overshoot and are held between -0.5 and 1.5.
    row("easing clamped custom", R"({"images":[{"id":"i","path":"p","s":0,"e":1,"kf":[{"t":0,"x":0,"y":0,"w":1,"e":[0.1,2.0,1.5,-1.0]}]}]})",
        {"images", "0", "kf", "0", "e"}, "[0.1,1.5,1.0,-0.5]");
    // Four numbers are needed for a custom curve. With three, or with the name in the next row,
    // the easing becomes linear and loses its key.
    row("easing three numbers linear", R"({"images":[{"id":"i","path":"p","s":0,"e":1,"kf":[{"t":0,"x":0,"y":0,"w":1,"e":[0.25,0.1,0.25]}]}]})",
        {"images", "0", "kf", "0", "e"}, "absent");
    row("easing cb linear", R"({"images":[{"id":"i","path":"p","s":0,"e":1,"kf":[{"t":0,"x":0,"y":0,"w":1,"e":"cb"}]}]})",
        {"images", "0", "kf", "0", "e"}, "absent");
    row("voice amount clamped", R"({"fx":{"s":{"vfx":{"p":"deep","k":3}}}})", {"fx", "s", "vfx"}, R"({"p":"deep","k":1.0})");
    // What is read is what a save writes back: the rows below read values the writer has no form
    // for, and the round trip at the end of each row holds only when the reader settles them.
    row("negative hold reads as none", R"({"fx":{"s":{"hold":-500}}})", {"fx", "s", "hold"}, "absent");
    row("positive hold kept", R"({"fx":{"s":{"hold":750.9}}})", {"fx", "s", "hold"}, "750");
    row("unknown voice preset with an amount reads as neutral", R"({"fx":{"s":{"vfx":{"p":"alien","k":0.8}}}})",
        {"fx", "s", "vfx"}, "absent");
    // The writer never stores an amount for this preset, so the reader must not keep 0.8 either;
    // otherwise the second read would differ from the first.
    row("voice preset without an amount ignores k", R"({"fx":{"s":{"vfx":{"p":"robot","k":0.8}}}})",
        {"fx", "s", "vfx"}, R"({"p":"robot"})");
    row("unknown voice preset of an overlay video", R"({"videos":[{"id":"v","path":"p","s":0,"d":1,"vfx":{"p":"x","k":0.1}}]})",
        {"videos", "0", "vfx"}, "absent");
    // A preset of the wrong type, here a number, is treated like an unknown name and does not make
    // the document unreadable.
    row("unknown voice preset of an audio clip", R"({"audio":[{"id":"a","path":"p","role":"sfx","s":0,"d":1,"vfx":{"p":7,"k":1}}]})",
        {"audio", "0", "vfx"}, "absent");
    row("unknown mask shape", R"({"images":[{"id":"i","path":"p","s":0,"e":1,"msk":{"s":"star"}}]})",
        {"images", "0", "msk", "s"}, "\"rect\"");
    // The carriage return and the line feed are replaced one for one, which is why two spaces
    // stand between the words.
    row("font line breaks become spaces", R"({"captions":{"style":{"font":"Arial\r\nBlack"}}})",
        {"captions", "style", "font"}, R"("Arial  Black")");
    row("mask not an object", R"({"images":[{"id":"i","path":"p","s":0,"e":1,"msk":"x"}]})", {"images", "0", "msk"}, "absent");
    // Extreme numbers are held within the spans the editor works in; tiny ones stand.
    const char* hugeVideo = R"({"videos":[{"id":"v","path":"p","s":1e300,"d":-1e300,"in":1e300,"x":1e300,"y":-1e300,"w":1e300,"sy":-1e300,"rot":1e300,"op":1e300,"vol":1e300}]})";
    // Each out-of-range value ends at the limit of its own field. For the times the limiting has
    // to come before the conversion to an integer, because converting a double as large as 1e300
    // is undefined in C++.
    row("huge video position", hugeVideo, {"videos", "0", "x"}, "10.0");
    row("huge negative video position", hugeVideo, {"videos", "0", "y"}, "-10.0");
    row("huge video width", hugeVideo, {"videos", "0", "w"}, "10.0");
    // Vertical scale stops at zero, so a negative value cannot turn the picture over.
    row("huge negative vertical scale", hugeVideo, {"videos", "0", "sy"}, "0.0");
    row("huge rotation", hugeVideo, {"videos", "0", "rot"}, "3600.0");
    row("huge opacity", hugeVideo, {"videos", "0", "op"}, "1.0");
    row("huge volume", hugeVideo, {"videos", "0", "vol"}, "2.0");
    // The longest time is 3456000000 ms, which is 40 days. It exceeds a signed 32-bit integer, so
    // times need 64 bits throughout.
    row("huge start", hugeVideo, {"videos", "0", "s"}, "3456000000");
    row("huge negative duration", hugeVideo, {"videos", "0", "d"}, "0");
    row("huge in point", hugeVideo, {"videos", "0", "in"}, "3456000000");
    // The same tiny number behaves differently by type: as a time it truncates to 0, as a position
    // or volume it is a valid real and is kept.
    const char* tinyVideo = R"({"videos":[{"id":"v","path":"p","s":1e-300,"d":1000,"x":1e-300,"vol":1e-300,"op":-1e300}]})";
    row("tiny start", tinyVideo, {"videos", "0", "s"}, "0");
    row("tiny position", tinyVideo, {"videos", "0", "x"}, "1e-300");
    row("tiny volume", tinyVideo, {"videos", "0", "vol"}, "1e-300");
    row("huge negative opacity", tinyVideo, {"videos", "0", "op"}, "0.0");
    // The value is close to the largest double but still finite, so it is limited to 2.0. A number
    // too large for a double is refused instead, as "real beyond double" shows below.
    row("largest audio volume", R"({"audio":[{"id":"a","path":"p","role":"sfx","s":0,"d":1,"vol":1.7e308}]})",
        {"audio", "0", "vol"}, "2.0");
    row("huge fade", R"({"audio":[{"id":"a","path":"p","role":"sfx","s":0,"d":1,"fi":1e300}]})", {"audio", "0", "fi"},
        "3456000000");
    // Times of volume keys may be negative, down to the same span below zero, unlike the start of
    // a clip. The keys also stay in the order given, whereas keyframes are sorted.
    row("huge volume keys", R"({"audio":[{"id":"a","path":"p","role":"sfx","s":0,"d":1,"vk":[[1e300,1e300],[-1e300,-1e300]]}]})",
        {"audio", "0", "vk"}, "[[3456000000,2.0],[-3456000000,0.0]]");
    row("huge keyframe", R"({"images":[{"id":"i","path":"p","s":0,"e":1,"kf":[{"t":1e300,"x":1e300,"y":-1e300,"w":1e300,"op":1e300,"rot":-1e300}]}]})",
        {"images", "0", "kf"}, R"([{"t":3456000000,"x":10.0,"y":-10.0,"w":10.0,"op":1.0,"rot":-3600.0}])");
    const char* hugeText = R"({"texts":[{"id":"t","text":"x","s":-1e300,"e":1e300,"x":1e300,"y":1e-300}]})";
    row("huge negative text start", hugeText, {"texts", "0", "s"}, "0");
    row("huge text end", hugeText, {"texts", "0", "e"}, "3456000000");
    row("huge text position", hugeText, {"texts", "0", "x"}, "10.0");
    row("tiny text position", hugeText, {"texts", "0", "y"}, "1e-300");
    // The limits differ within one object: speed ends at 100, zoom, scale and offset at 10 either
    // way, opacity at 0 and volume at 2. The untouched "z1" keeps its default.
    row("huge adjustments", R"({"fx":{"s":{"vol":1e300,"sc":1e300,"ox":-1e300,"speed":1e300,"z0":1e300,"trMs":1e300,"op":-1e300}}})",
        {"fx", "s"},
        R"({"speed":100.0,"z0":10.0,"z1":1.0,"tr":"cut","trMs":3456000000,"br":0.0,"ct":1.0,"sat":1.0,"sc":10.0,"ox":-10.0,"op":0.0,"vol":2.0})");
    row("lowest adjustments speed", R"({"fx":{"s":{"speed":-1.7e308}}})", {"fx", "s", "speed"}, "0.01");
    row("huge caption position", R"({"captions":{"y":1e300}})", {"captions", "y"}, "10.0");
    row("huge source volume", R"({"mix":{"ov":1e300}})", {"mix", "ov"}, "2.0");
    // The values are limited before they are written in ascending order, so the negative one comes
    // first.
    row("huge markers", R"({"mk":[1e300,-1e300]})", {"mk"}, "[-3456000000,3456000000]");
    row("huge gap", R"({"gaps":{"a":1e300}})", {"gaps"}, R"({"a":3456000000})");
    // A clip's times are never negative: no clip starts before the reel or its source.
    row("image starting 1 ms early", R"({"images":[{"id":"i","path":"p","s":-1,"e":-1}]})", {"images", "0", "s"}, "0");
    // The end is raised to zero as well as the start, which leaves an image of no length and not a
    // negative one.
    row("image ending before the reel", R"({"images":[{"id":"i","path":"p","s":-1,"e":-1}]})", {"images", "0", "e"}, "0");
    row("text from -2^53", R"({"texts":[{"id":"t","text":"x","s":-9007199254740992,"e":-9007199254740991}]})",
        {"texts", "0", "s"}, "0");
    row("negative video in point", R"({"videos":[{"id":"v","path":"p","s":0,"d":1,"in":-5000}]})", {"videos", "0", "in"}, "0");
    // The whole clip is compared, so the row also shows that a clip without a track is given
    // "audio-sfx", the track for its role.
    row("audio at -2^53 with a negative offset and fades",
        R"({"audio":[{"id":"a","path":"p","role":"sfx","s":-9007199254740992,"d":-1,"off":-1,"fi":-1.5,"fo":-1e300}]})",
        {"audio", "0"}, R"({"id":"a","path":"p","role":"sfx","s":0,"d":0,"off":0,"vol":1.0,"fi":0,"fo":0,"tr":"audio-sfx"})");
    // Start and duration are limited independently: the duration is not shortened by the 2500 ms
    // cut from the start.
    row("effect starting before the reel", R"({"effects":[{"id":"e","type":"blur","s":-2500,"d":-1}]})", {"effects", "0"},
        R"({"id":"e","tr":"effect-1","type":"blur","s":0,"d":0})");
}

// Decodes the text, turns the result back into JSON and follows the path one part at a time.
// Looking at the written form tests the reader and the writer together, and shows whether a
// default is left out.
void TestReelDocument::readerRepairs() {
    QFETCH(QString, text);
    QFETCH(QStringList, path);
    QFETCH(QString, expected);
    const ReelDocument d = ReelDocument::decode(text);
    const Json root = d.toJson();
    // A pointer is moved down the tree so that nothing is copied; root must therefore outlive the
    // walk.
    const Json* at = &root;
    for (const QString& part : path) {
        bool isIndex = false;
        const int index = part.toInt(&isIndex);
        // A part made of digits is an index only where the current value is an array. Inside an
        // object it is still looked up as a key.
        if (isIndex && at->is_array()) {
            // Fails the row with a message where indexing past the end would be undefined.
            QVERIFY(std::size_t(index) < at->size());
            at = &(*at)[std::size_t(index)];
        } else {
            const auto it = at->find(part.toStdString());
            if (it == at->end()) {
                // A null pointer records that the path ended early, and the comparison below turns
                // it into the word absent.
                at = nullptr;
                break;
            }
            at = &*it;
        }
    }
    QCOMPARE(at ? QString::fromStdString(json::dump(*at)) : QStringLiteral("absent"), expected);
    // Reading the written text again changes nothing.
    QCOMPARE(ReelDocument::decode(ReelDocument::encode(d)), d);
}

// These rows mark the border of what is repaired. In general a range problem is corrected, whereas
// a wrong type or a missing required value stops the read.
void TestReelDocument::unreadable_data() {
    QTest::addColumn<QString>("text");
    const auto row = [](const char* name, const char* text) { QTest::newRow(name) << QString::fromUtf8(text); };
    row("not json", R"({"texts":[)");
    row("top level array", R"([1])");
    row("top level text", R"("x")");
    // The value equals the default background, but its real notation is enough to refuse it:
    // colours have to be JSON integers.
    row("bg real", R"({"bg":4278190080.0})");
    row("bg text", R"({"bg":"black"})");
    // This is 2 to the power of 32, one more than the largest colour. Colours are refused when out
    // of range, not limited, since limiting would give an unrelated colour.
    row("bg too large", R"({"bg":4294967296})");
    row("unknown track kind", R"({"tracks":[{"id":"t","kind":"overlay"}]})");
    row("track without id", R"({"tracks":[{"kind":"video"}]})");
    row("unknown effect type", R"({"effects":[{"id":"e","type":"sparkle","s":0,"d":1}]})");
    row("unknown effect entry type", R"({"fx":{"s":{"efx":[{"type":"sparkle"}]}}})");
    row("unknown role", R"({"audio":[{"id":"a","path":"p","role":"podcast","s":0,"d":1}]})");
    // The role has no default, because it also decides which track a clip without one is given.
    row("missing role", R"({"audio":[{"id":"a","path":"p","s":0,"d":1}]})");
    row("volume key null", R"({"audio":[{"id":"a","path":"p","role":"music","s":0,"d":1,"vk":[[0,null]]}]})");
    row("remix range null", R"({"audio":[{"id":"a","path":"p","role":"music","s":0,"d":1,"rmx":[null]]}]})");
    row("null text clip", R"({"texts":[null]})");
    row("text clip without text", R"({"texts":[{"id":"t","s":0,"e":1}]})");
    row("start is text", R"({"texts":[{"id":"t","text":"x","s":"0","e":1}]})");
    row("words real", R"({"captions":{"words":4.0}})");
    row("colour real", R"({"captions":{"style":{"color":4294967295.0}}})");
    row("box real", R"({"captions":{"style":{"box":1.5}}})");
    row("chroma key colour real", R"({"videos":[{"id":"v","path":"p","s":0,"d":1,"ck":{"c":1.0}}]})");
    // A wheel of the wrong type is an error, whereas an array that is merely too short is ignored,
    // as the "short wheel" row above shows.
    row("lift not an array", R"({"grade":{"lift":"x"}})");
    row("stats element not a number", R"({"grade":{"match":{"photo":"p","src":{"m":[0,"a",0]}}}})");
    row("unknown segment type", R"({"cmp":{"k":{"c":[{"id":"s","asset":"a","type":"intro","s":0,"e":1}]}}})");
    row("fx value null", R"({"fx":{"s":null}})");
    row("fx value not object", R"({"fx":{"s":[]}})");
    row("multicam master number", R"({"mc":{"master":5}})");
    row("gap text", R"({"gaps":{"a":"5"}})");
    row("marker null", R"({"mk":[1,null]})");
    row("group of numbers", R"({"grp":[[1]]})");
    // Here a value that is not an object is refused, although a mask, a beauty entry or a
    // background fill of the wrong type is dropped.
    row("translation not an object", R"({"captions":{"tr":"en"}})");
    row("translation segments object", R"({"captions":{"tr":{"seg":{"a":{}}}}})");
    row("bool as number", R"({"mix":{"duck":1}})");
    row("subject mask without path", R"({"videos":[{"id":"v","path":"p","s":0,"d":1,"bgm":{"s":0,"d":1}}]})");
    row("real beyond double", R"({"captions":{"y":1e400}})");
    // Ids with a comma or a line break are refused and not changed, unlike line breaks in a font
    // name. Other parts of the document may refer to an id, so altering it would break the link.
    row("text clip id with a comma", R"({"texts":[{"id":"a,b","text":"x","s":0,"e":1}]})");
    row("text clip id with a line break", R"({"texts":[{"id":"a\nDialogue: 0","text":"x","s":0,"e":1}]})");
}

// Only FormatError passes. Any other exception type fails the row, so lower-level parsing errors
// have to be converted before they leave decode().
void TestReelDocument::unreadable() {
    QFETCH(QString, text);
    QVERIFY_THROWS_EXCEPTION(FormatError, ReelDocument::decode(text));
}

// JSON has no notation for NaN or infinity, so writing such a value would produce a text that
// cannot be read back. The values are set directly in the structure, once in the captions and once
// in the mix.
void TestReelDocument::encodeRefusesNonFinite() {
    ReelDocument d;
    d.captions.y = std::nan("");
    QVERIFY_THROWS_EXCEPTION(FormatError, ReelDocument::encode(d));
    ReelDocument inf;
    inf.mix.sourceVolume = INFINITY;
    QVERIFY_THROWS_EXCEPTION(FormatError, ReelDocument::encode(inf));
}

// Decoding assigns tracks by itself, so most cases here only read a text and look at the clips and
// tracks that result.
void TestReelDocument::ensureTracks() {
    // A text clip without a track gets "text-1"; a second read changes nothing.
    const ReelDocument once = decodeText(R"({"texts":[{"id":"t","text":"x","s":0,"e":1}]})");
    QCOMPARE(once.tracks.size(), std::size_t(1));
    // The expected name is Indonesian, so this test relies on that language being the current one
    // when it runs.
    QCOMPARE(once.tracks[0], (TimelineTrack{QStringLiteral("text-1"), TrackKind::text, QStringLiteral("Teks 1")}));
    QCOMPARE(once.texts[0].trackId, QStringLiteral("text-1"));
    QCOMPARE(ReelDocument::decode(ReelDocument::encode(once)), once);

    // An image on a text track moves to video-1, even when video-1 is itself a text track.
    const ReelDocument image = decodeText(
        R"({"tracks":[{"id":"t","kind":"text"}],"images":[{"id":"i","path":"p","s":0,"e":1,"tr":"t"}]})");
    QCOMPARE(image.images[0].trackId, QStringLiteral("video-1"));
    QCOMPARE(image.tracks.back().kind, TrackKind::video);
    const ReelDocument stubborn = decodeText(
        R"({"tracks":[{"id":"video-1","kind":"text"}],"images":[{"id":"i","path":"p","s":0,"e":1}]})");
    QCOMPARE(stubborn.images[0].trackId, QStringLiteral("video-1"));
    // No second track is added because the id is already taken, even though the kind of the
    // existing track does not suit an image.
    QCOMPARE(stubborn.tracks.size(), std::size_t(1));

    // Two audio clips create their tracks in the order needed, named by the roles' labels.
    const ReelDocument audio = decodeText(
        R"({"audio":[{"id":"a","path":"p","role":"voiceOver","s":0,"d":1},{"id":"b","path":"q","role":"music","s":0,"d":1}]})");
    QCOMPARE(audio.tracks.size(), std::size_t(2));
    // Track ids are short forms that differ from the role's name, "audio-vo" for voiceOver. The
    // order follows the clips, so the voice-over comes first.
    QCOMPARE(audio.tracks[0].id, QStringLiteral("audio-vo"));
    QCOMPARE(audio.tracks[0].name, QStringLiteral("Voice-over"));
    QCOMPARE(audio.tracks[1].id, QStringLiteral("audio-music"));
    QCOMPARE(audio.tracks[1].name, QStringLiteral("Musik"));

    // A document whose clips all fit keeps its tracks and ids; a later duplicate id's kind counts.
    const ReelDocument fits = fullDocument();
    // Calls the step directly on a document that needs nothing, so the result must equal the
    // input.
    QCOMPARE(fits.ensureTracks(), fits);
    const ReelDocument dup = decodeText(
        R"({"tracks":[{"id":"x","kind":"text"},{"id":"x","kind":"effect"}],"effects":[{"id":"e","tr":"x","type":"blur","s":0,"d":1}]})");
    // Both tracks have the id "x", first as text and then as effect. The later kind decides, so
    // the effect clip already fits and stays; the duplicate is not merged away.
    QCOMPARE(dup.effects[0].trackId, QStringLiteral("x"));
    QCOMPARE(dup.tracks.size(), std::size_t(2));
}

CUTLOOM_TEST_MAIN(TestReelDocument)
void TestReelDocument::newTracksAreNamedInTheInterfaceLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("names");  // the video (for the image), text and effect tracks made
    QTest::newRow("Indonesian") << "id" << QStringList{"Video 1", "Teks 1", "Efek 1"};
    QTest::newRow("English") << "en" << QStringList{"Video 1", "Text 1", "Effect 1"};
    QTest::newRow("French") << "fr" << QStringList{"Vidéo 1", "Texte 1", "Effet 1"};
}

void TestReelDocument::newTracksAreNamedInTheInterfaceLanguage() {
    QFETCH(QString, locale);
    QFETCH(QStringList, names);
    // The language has to be set before decoding, because the names are made during the read and
    // then stored in the document.
    setDefaultLocalizations(lookupAppLocalizations(locale));
    // A failed QCOMPARE returns from the function at once, so the reset is tied to leaving the
    // scope. It goes back to Indonesian, which ensureTracks() expects.
    const auto restore = qScopeGuard([] { setDefaultLocalizations(lookupAppLocalizations(QStringLiteral("id"))); });
    // The two adjacent literals are joined by the compiler into one JSON text, so the comma at the
    // end of the first is needed.
    const ReelDocument made = decodeText(
        R"({"texts":[{"id":"t","text":"x","s":0,"e":1}],"effects":[{"id":"e","type":"blur","s":0,"d":1}],)"
        R"("images":[{"id":"i","path":"p","s":0,"e":1}]})");
    QStringList shown;
    // The text lists texts, effects and images in that order, yet the tracks are expected as
    // video, text, effect. The order comes from the reader and not from the order of the keys.
    for (const TimelineTrack& t : made.tracks) shown << t.name;
    QCOMPARE(shown, names);
    // A stored track keeps the name it has, whatever the language now.
    const ReelDocument stored = decodeText(
        R"({"tracks":[{"id":"text-1","kind":"text","name":"Teks 1"}],"texts":[{"id":"t","text":"x","s":0,"e":1}]})");
    // The stored track is found by its id and reused, although in the English and French rows its
    // name differs from the one a new track would get.
    QCOMPARE(stored.tracks.size(), std::size_t(1));
    QCOMPARE(stored.tracks[0].name, QStringLiteral("Teks 1"));
}

#include "tst_reel_document.moc"
