// The captions inspector in the properties pane over a fixture controller: the switch and its
// subtitle in place, a preset that turns captions on, keywords submitted by Enter, a stored line
// animation that is not offered, the sliders under their keys, the second style block of a
// bilingual translation; and the keyword action against the Gemini stand-in on 127.0.0.1 (words of
// the reel's ranges only, the answer normalised, a refused verdict, no transcript words, a failed
// request and a second press, edits made while it runs kept, a rebuilt inspector).

#include "app/ai/gemini.h"
#include "app/captions/auto_transcribe_toggle.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/panels/captions/caption_preset_picker.h"
#include "app/editor/panels/captions/caption_translation_controls.h"
#include "app/editor/panels/captions/captions_inspector.h"
#include "app/editor/panels/captions/text_clip_inspector.h"
#include "app/editor/panels/captions/text_style_controls.h"
#include "app/editor/panels/inspector_frame.h"
#include "app/editor/panels/inspector_pane.h"
#include "app/editor/panels/inspector_section.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "app/ui/button_keys.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/shared_controls.h"
#include "tests/ai/ai_fixture.h"
#include "tests/editor/edits/editor_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QSlider>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The model name in this path has to match models.text as Pane sets it. With a different name the
// request would go to a path for which no test here registers an answer.
const QString kGenerate = QStringLiteral("/v1beta/models/text-model:generateContent");

// Builds a reply that holds JSON inside JSON: the object with the keywords is dumped to a string,
// and that string becomes the text of the first candidate's first part. A reader must unwrap the
// reply and then parse the text to reach the list. A delayMs above zero holds the reply back, so
// that a test can act while the request is still running.
HttpResponse keywordAnswer(const GeminiJson& keywords, int delayMs = 0) {
    const GeminiJson text = {{"keywords", keywords}};
    // The additional brace level around the content and text objects makes candidates and parts
    // arrays of one element. With one level less they would be plain objects.
    const GeminiJson body = {{"candidates", {{{"content", {{"parts", {{{"text", text.dump()}}}}}}}}},
                             {"usageMetadata", {{"promptTokenCount", 10}, {"candidatesTokenCount", 5}}}};
    HttpResponse r = HttpResponse::json(QByteArray::fromStdString(body.dump()));
    r.delayMs = delayMs;
    return r;
}

Word word(qint64 s, qint64 e, const QString& t) { return Word{s, e, t, std::nullopt}; }

// Asset a1's words; the reel uses 0–2 s (hook) and 5–6 s of it.
Transcript transcriptOfA() {
    // Against the reel's ranges of 0–2000 and 5000–6000 ms, three words lie wholly inside: sambal,
    // pedas and gratis. The word "cut" runs from 1500 to 2500 and crosses the hook's end, while
    // "later" starts at 6200, after the second range is over, although its segment goes on to
    // 7000. The text expected in keywordsFromTheReelsWords depends on these numbers.
    Transcript t;
    t.segments = {TranscriptSegment{0, 2000, {word(0, 900, "sambal"), word(1000, 2000, "pedas"), word(1500, 2500, "cut")}},
                  TranscriptSegment{5000, 7000, {word(5000, 5600, "gratis"), word(6200, 6800, "later")}}};
    return t;
}

// Puts a real InspectorPane over a fixture controller with the captions selected, and records what
// the pane reports back. The callbacks capture this, so a Pane must stay at one address while they
// can run. They read verdict and transcript at the moment of the call, so a test can change either
// after construction, provided it does so before it presses the keyword button. The fixture is
// declared first and is therefore destroyed last, after the host.
struct Pane {
    EditorFixture fixture;
    ViewHost host;
    FakeHttpServer server;
    QNetworkAccessManager http;
    AiAccess verdict;
    std::optional<Transcript> transcript = transcriptOfA();
    // Notices in the order they arrived, each with its text and a flag that is true for an error.
    QList<std::pair<QString, bool>> notices;
    int translationPanels = 0;
    InspectorPane* pane = nullptr;

    explicit Pane(ReelDocument document = ReelDocument(), const QString& locale = QStringLiteral("en"))
        : host(locale, 380) {
        // A server that fails to listen gives a warning and does not stop the test. The tests that
        // wait for a request would then run into their timeouts.
        if (!server.listen()) qWarning("the Gemini stand-in did not listen");
        AiModelSet models;
        models.text = "text-model";
        verdict.allowed = true;
        verdict.client = std::make_shared<Gemini>(geminiOn(server, &http, models));
        // The pieces are 2000 ms and 1000 ms long and leave a gap in the asset between 2000 and
        // 5000 ms, so a test can tell the words of the reel from the words of the whole asset.
        EditorController& c = fixture.open(
            draftOf({piece("h1", 0, 2000, SegmentType::hook), piece("s1", 5000, 6000)}), std::move(document));
        InspectorPane::Services s;
        s.playheadMs = [] { return qint64(0); };
        s.buildInspector = buildCaptionPanelInspector;
        s.captions.aiAccess = [this] { return QtFuture::makeReadyFuture(verdict); };
        s.captions.loadTranscript = [this](const QString& assetId) {
            // An asset other than a1 gets an empty optional, which is also what a1 gets once a
            // test has reset transcript.
            return QtFuture::makeReadyFuture(assetId == "a1" ? transcript : std::nullopt);
        };
        s.captions.notice = [this](const QString& text, bool error) { notices.append({text, error}); };
        s.captions.openTranslationPanel = [this](QWidget*, EditorController*) { ++translationPanels; };
        pane = host.add(new InspectorPane(c, std::move(s)));
        pane->setMinimumHeight(900);
        host.show();
        // Selecting the captions is what makes the pane build their inspector. It does so on a
        // later turn of the event loop, so without the settle that follows a test's first
        // inspector() call could return null.
        controller().select(SelectionRef::captions());
        settle();
    }
    EditorController& controller() { return fixture.controller(); }
    const CaptionTrack& stored() { return controller().document().captions; }
    // Runs several passes because handling one event can post another, as when a commit leads to a
    // refresh of the pane. The passes handle what is pending and do not wait for time to go by, so
    // server answers are awaited with QTRY_COMPARE instead.
    static void settle() {
        for (int i = 0; i < 4; ++i) QCoreApplication::processEvents();
    }
    // Returns null while the pane shows an inspector of another type. The pane is asked at each
    // call, so after a rebuild this gives the new inspector, whereas a pointer kept from before
    // may dangle.
    CaptionsInspector* inspector() { return qobject_cast<CaptionsInspector*>(pane->routedInspector()); }
    // The text of the one request the stand-in got.
    QString askedText() {
        // Gives an empty string when no request has come in, so a comparison fails with a readable
        // message and last() is not called on an empty list. The text is taken from the last part
        // of the first content entry.
        if (server.requests().isEmpty()) return QString();
        const GeminiJson request = GeminiJson::parse(server.requests().last().body.toStdString());
        return QString::fromStdString(request["contents"][0]["parts"].back()["text"].get<std::string>());
    }
};

// Keeps a picture of the pane under CUTLOOM_KEEP_SCREENSHOTS when that is set.
void keep(QWidget* widget, const QString& name) {
    // Without the variable nothing is grabbed or written, so an ordinary run leaves no files
    // behind.
    const QString folder = qEnvironmentVariable("CUTLOOM_KEEP_SCREENSHOTS");
    if (!folder.isEmpty()) widget->grab().save(QDir(folder).filePath(name));
}

// Picks the entry with this text as a user does (the row reports activations only).
bool choose(ChoiceRow* row, const QString& text) {
    QComboBox* box = row->comboBox();
    // findText gives -1 for a text that is not in the box. The caller's QVERIFY then fails at the
    // choice itself and not at some later comparison.
    const int index = box->findText(text);
    if (index < 0) return false;
    // QComboBox does not emit activated when code sets the index, so the signal is emitted by
    // hand. The index is set first, so that a slot reading the box already finds the new entry.
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
    return true;
}

// Captions are switched off and the other fields keep their defaults, so whatever a test finds
// changed afterwards comes from its own action.
ReelDocument captionsOff() {
    ReelDocument d;
    d.captions.enabled = false;
    return d;
}

// Captions are on and a1 has one translated word, so the translation is not empty. The mode
// decides whether the inspector starts with the second style block: bilingual shows it, replace
// does not.
ReelDocument withTranslation(CaptionTranslationMode mode) {
    ReelDocument d;
    d.captions.enabled = true;
    CaptionTranslation t;
    t.language = QStringLiteral("English");
    t.mode = mode;
    t.style = CaptionStyle::translationDefault();
    t.segments = {{QStringLiteral("a1"), {TranscriptSegment{0, 900, {word(0, 900, "chili")}}}}};
    d.captions.translation = t;
    return d;
}

}  // namespace

class TestCaptionsInspector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { installReturnKeyActivation(); }

    // Compares the inspector pointer before and after the switch and again after undo. Equal
    // pointers show that the header and the switch were updated in place, with no new inspector
    // built for the change.
    void switchCommitsAndTheHeaderFollowsInPlace() {
        Pane p(captionsOff());
        CaptionsInspector* inspector = p.inspector();
        QVERIFY(inspector);
        QCOMPARE(p.pane->route().kind, InspectorKind::captions);
        QCOMPARE(inspector->header()->titleLabel()->text(), QStringLiteral("Auto captions"));
        QCOMPARE(inspector->header()->subtitleLabel()->fullText(), QStringLiteral("Off, not shown on the video"));
        QVERIFY(!inspector->onSwitch()->isChecked());
        inspector->onSwitch()->click();
        Pane::settle();
        QVERIFY(p.stored().enabled);
        QCOMPARE(p.inspector(), inspector);
        QCOMPARE(inspector->header()->subtitleLabel()->fullText(), QStringLiteral("Shown on the video"));
        // A single undo step is expected, so the one undo below has to bring back both the switch
        // and the subtitle.
        QCOMPARE(int(p.controller().undoList().size()), 1);
        p.controller().undo();
        Pane::settle();
        QCOMPARE(p.inspector(), inspector);
        QVERIFY(!inspector->onSwitch()->isChecked());
        QCOMPARE(inspector->header()->subtitleLabel()->fullText(), QStringLiteral("Off, not shown on the video"));
    }

    // Choosing a preset while captions are off has to change two things, the enabled flag and the
    // style, in a single commit. Two commits would leave two undo steps, and the one undo at the
    // end would not switch the captions off again.
    void presetTurnsCaptionsOnInOneStep() {
        Pane p(captionsOff());
        CaptionPresetPicker* picker = p.inspector()->presetPicker();
        QCOMPARE(int(picker->tiles().size()), 10);
        QVERIFY(p.inspector()->presetSection()->isExpanded());
        // Tiles are addressed by position, so this test depends on their order. Index 5 has to be
        // impact, which the style comparison below confirms.
        CaptionPresetTile* impact = picker->tiles().at(5);
        impact->setFocus();
        QTest::keyClick(impact, Qt::Key_Space);
        Pane::settle();
        QVERIFY(p.stored().enabled);
        QVERIFY(sameCaptionStyle(p.stored().style, captionPresetStyle(CaptionPreset::impact)));
        QCOMPARE(picker->selectedPreset(), std::optional(CaptionPreset::impact));
        QVERIFY(p.inspector()->onSwitch()->isChecked());
        QCOMPARE(int(p.controller().undoList().size()), 1);
        // The style controls below show the preset's font.
        QCOMPARE(p.inspector()->styleControls()->style().fontFamily, captionPresetStyle(CaptionPreset::impact).fontFamily);
        p.controller().undo();
        Pane::settle();
        QVERIFY(!p.stored().enabled);
        QVERIFY(!p.inspector()->onSwitch()->isChecked());
    }

    void keywordsAreStoredOnEnter_data() {
        // The first row is split at its commas into four parts. Each is trimmed and put in lower
        // case, and the blank second part is dropped, which leaves hello, world and foo bar. The
        // space inside foo bar stays, because only commas separate keywords.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<QString>("shown");
        QTest::newRow("blanks, an empty part and capitals") << "Hello, , World ,foo bar"
                                                            << QStringList{"hello", "world", "foo bar"}
                                                            << "hello, world, foo bar";
        // No part is left after trimming, so the stored list becomes empty. This is how a user
        // removes the keywords, and it still counts as one undo step.
        QTest::newRow("only commas clear") << " , ," << QStringList{} << "";
    }
    void keywordsAreStoredOnEnter() {
        QFETCH(QString, typed);
        QFETCH(QStringList, keywords);
        QFETCH(QString, shown);
        // The document starts with a keyword of its own, so the check before Enter can tell an
        // uncommitted edit from a list that was empty anyway.
        ReelDocument d;
        d.captions.enabled = true;
        d.captions.keywords = {QStringLiteral("old")};
        Pane p(d);
        QLineEdit* field = p.inspector()->keywordsField();
        QCOMPARE(field->text(), QStringLiteral("old"));
        QCOMPARE(field->font().pixelSize(), 13);
        field->setFocus();
        // With the old text selected, the first typed letter replaces it. Otherwise "old" would
        // stay in the field and become part of the result.
        field->selectAll();
        QTest::keyClicks(field, typed);
        Pane::settle();
        // Typing alone commits nothing.
        QCOMPARE(p.stored().keywords, QStringList{QStringLiteral("old")});
        QVERIFY(p.controller().undoList().empty());
        QTest::keyClick(field, Qt::Key_Return);
        Pane::settle();
        QCOMPARE(p.stored().keywords, keywords);
        // The field shows the stored list joined with a comma and a space, not the text as it was
        // typed.
        QCOMPARE(p.inspector()->keywordsField()->text(), shown);
        QCOMPARE(int(p.controller().undoList().size()), 1);
    }

    // Both values are valid in a document but are missing from the four entries of the row.
    void lineAnimationNotOfferedShowsNoChoice_data() {
        QTest::addColumn<TextAnimation>("stored");
        QTest::newRow("typewriter") << TextAnimation::typewriter;
        QTest::newRow("wordPop") << TextAnimation::wordPop;
    }
    void lineAnimationNotOfferedShowsNoChoice() {
        QFETCH(TextAnimation, stored);
        ReelDocument d;
        d.captions.enabled = true;
        d.captions.lineAnimation = stored;
        Pane p(d);
        QComboBox* box = p.inspector()->animationChoice()->comboBox();
        QCOMPARE(box->count(), 4);
        // An index of -1 leaves the box blank, so the inspector does not show some other animation
        // as the current one. The checks below make sure that merely showing the captions does not
        // write to the document or add an undo step.
        QCOMPARE(box->currentIndex(), -1);
        Pane::settle();
        QCOMPARE(p.stored().lineAnimation, stored);
        QVERIFY(p.controller().undoList().empty());
        // Entry 1 is fade. Picking it replaces the stored value, so a document with an animation
        // that is not offered can still be edited.
        box->setCurrentIndex(1);
        Q_EMIT box->activated(1);
        Pane::settle();
        QCOMPARE(p.stored().lineAnimation, TextAnimation::fade);
        QCOMPARE(int(p.controller().undoList().size()), 1);
    }

    void slidersCommitUnderTheirKeys() {
        Pane p;
        CaptionsInspector* inspector = p.inspector();
        QSlider* words = inspector->wordsSlider()->inspectorSlider()->slider();
        // The slider counts steps from zero, so a maximum of 7 gives eight positions for the
        // values 1 to 8.
        QCOMPARE(words->maximum(), 7);
        words->setValue(5);  // 1 + 5 of 7 steps between 1 and 8
        Pane::settle();
        QCOMPARE(p.stored().wordsPerLine, qint64(6));
        QCOMPARE(inspector->wordsSlider()->valueText(), QStringLiteral("6"));
        // Two steps of the position coalesce into one undo step (key "cap-y").
        QSlider* y = inspector->positionSlider()->inspectorSlider()->slider();
        // Going to one end and then to the other makes two commits whose values differ. Along with
        // the earlier change of the words this would be three undo steps if the two moves did not
        // join.
        y->setValue(y->maximum());
        Pane::settle();
        y->setValue(y->minimum());
        Pane::settle();
        QCOMPARE(p.stored().y, 0.05);
        QCOMPARE(inspector->positionSlider()->valueText(), QStringLiteral("5%"));
        QCOMPARE(int(p.controller().undoList().size()), 2);
        QCOMPARE(p.inspector(), inspector);
        // One undo passes over the stop at the slider's upper end and goes straight back to 0.72,
        // the value from before the first move. The words per line stay at 6 because they belong
        // to a step of their own.
        p.controller().undo();
        Pane::settle();
        QCOMPARE(p.stored().y, 0.72);
        QCOMPARE(p.stored().wordsPerLine, qint64(6));
    }

    void bilingualAddsTheSecondStyleBlock() {
        Pane p(withTranslation(CaptionTranslationMode::replace));
        // QApplication::focusWidget() gives a widget only while one of the application's windows
        // is active, so the focus checks below need this wait.
        p.host.root.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.host.root));
        CaptionsInspector* inspector = p.inspector();
        // In replace mode there is neither a second style block nor a second preset grid, so
        // finding them later shows that the change of mode brought them in.
        QVERIFY(!inspector->translationStyleControls());
        QVERIFY(!inspector->translationControls()->presetPicker());
        ChoiceRow* mode = inspector->translationControls()->modeRow();
        QVERIFY(mode);
        // Chosen by the keyboard: the block comes in place and the focus stays on the mode.
        mode->comboBox()->setFocus();
        QVERIFY(choose(mode, lookupAppLocalizations(QStringLiteral("en"))->secondCaptionBilingual()));
        // The block appears on a later turn of the event loop, so the check is repeated until it
        // holds or times out.
        QTRY_VERIFY(inspector->translationStyleControls());
        QCOMPARE(p.inspector(), inspector);
        QCOMPARE(p.stored().translation->mode, CaptionTranslationMode::bilingual);
        // The mode row is asked for again instead of using the pointer from before, so the check
        // does not depend on the row surviving the change. What matters is that the focus is on
        // the row now shown.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(inspector->translationControls()->modeRow()->comboBox()));
        keep(&p.host.root, QStringLiteral("captions-inspector-bilingual.png"));
        // The second block stands at the end, after the captions' own style.
        auto* column = qobject_cast<QBoxLayout*>(inspector->layout());
        QCOMPARE(column->itemAt(column->count() - 1)->widget(), inspector->translationStyleControls());
        // The second line's preset grid changes only the translation's style.
        const CaptionStyle own = p.stored().style;
        CaptionPresetPicker* second = inspector->translationControls()->presetPicker();
        QVERIFY(second);
        // Index 3 has to be the boxed tile. The captions' own style was copied beforehand, so the
        // second comparison below would notice if the key press had changed that one as well.
        QTest::keyClick(second->tiles().at(3), Qt::Key_Space);
        Pane::settle();
        QVERIFY(sameCaptionStyle(p.stored().translation->style, captionPresetStyle(CaptionPreset::boxed)));
        QVERIFY(sameCaptionStyle(p.stored().style, own));
        // Back to replace: the block goes, the inspector and the focus stay.
        mode = inspector->translationControls()->modeRow();
        mode->comboBox()->setFocus();
        QVERIFY(choose(mode, lookupAppLocalizations(QStringLiteral("en"))->replaceCaptions()));
        QTRY_VERIFY(!inspector->translationStyleControls());
        QCOMPARE(p.inspector(), inspector);
        QCOMPARE(p.stored().translation->mode, CaptionTranslationMode::replace);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(inspector->translationControls()->modeRow()->comboBox()));
    }

    void translateButtonOpensThePanel() {
        Pane p;
        // The button is found by its object name, so renaming the object breaks this test even if
        // the button still works.
        QPushButton* translate = p.inspector()->translationControls()->findChild<QPushButton*>(QStringLiteral("openCaptionTranslation"));
        QVERIFY(translate);
        translate->click();
        // The count is read straight after the click, without a settle, so the callback has to run
        // within the click itself.
        QCOMPARE(p.translationPanels, 1);
    }

    // Nine keywords come back and six are stored. "  Sambal " is trimmed and put in lower case,
    // "dua kata" is dropped as it is two words, and the empty one is dropped too. That leaves
    // seven, and the limit of six cuts off "e".
    void keywordsFromTheReelsWords() {
        Pane p;
        p.server.on("POST", kGenerate, keywordAnswer({"  Sambal ", "dua kata", "", "OK", "a", "b", "c", "d", "e"}));
        p.inspector()->suggestButton()->click();
        // The notice marks the end of the action. The stored keywords are compared right after it
        // without more waiting, so they have to be committed by the time it is given.
        QTRY_COMPARE(p.notices.size(), 1);
        QCOMPARE(p.stored().keywords, (QStringList{"sambal", "ok", "a", "b", "c", "d"}));
        QCOMPARE(p.notices.first(), (std::pair<QString, bool>(QStringLiteral("Keywords: sambal, ok, a, b, c, d"), false)));
        // The hook's words (0–2 s), then the clip's (5–6 s); a word crossing a range's end is left out.
        QVERIFY2(p.askedText().endsWith(QStringLiteral("sambal pedas gratis ")), qPrintable(p.askedText()));
        QCOMPARE(int(p.controller().undoList().size()), 1);
        QCOMPARE(p.inspector()->keywordsField()->text(), QStringLiteral("sambal, ok, a, b, c, d"));
    }

    // Each row takes away one precondition and leaves the other in place, so the expected notice
    // can come from just one cause.
    void keywordActionFailures_data() {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("withTranscript");
        QTest::addColumn<QString>("notice");
        QTest::newRow("AI refused") << false << true << "AI is switched off";
        QTest::newRow("no transcript") << true << false << "The videos in this reel have no transcript yet";
    }
    // In both cases the action has to stop before it contacts the server: one error notice, no
    // request and no undo step.
    void keywordActionFailures() {
        QFETCH(bool, allowed);
        QFETCH(bool, withTranscript);
        QFETCH(QString, notice);
        Pane p;
        // The refusal has a null client, so the action must look at allowed before it uses the
        // client. The reason given here is expected word for word as the notice.
        if (!allowed) p.verdict = AiAccess{false, QStringLiteral("AI is switched off"), nullptr};
        if (!withTranscript) p.transcript.reset();
        // An answer is registered although none should be fetched, so a request sent by mistake
        // would succeed and show up in the checks below.
        p.server.on("POST", kGenerate, keywordAnswer({"x"}));
        p.inspector()->suggestButton()->click();
        QTRY_COMPARE(p.notices.size(), 1);
        QVERIFY(p.notices.first().second);
        QCOMPARE(p.notices.first().first, notice);
        QCOMPARE(p.server.requests().size(), 0);
        QVERIFY(p.controller().undoList().empty());
    }

    // The asset does have a transcript, but its one word at 8000–8500 ms lies outside both ranges
    // of the reel. The user gets the same notice as with no transcript, and no request goes out
    // with an empty word list.
    void rangesWithoutWordsAreLikeNoTranscript() {
        Transcript late;
        late.segments = {TranscriptSegment{8000, 9000, {word(8000, 8500, "afterwards")}}};
        Pane p;
        p.transcript = late;
        p.inspector()->suggestButton()->click();
        QTRY_COMPARE(p.notices.size(), 1);
        QCOMPARE(p.notices.first().first, QStringLiteral("The videos in this reel have no transcript yet"));
        QCOMPARE(p.server.requests().size(), 0);
    }

    // The failure must leave the keywords and the undo list as they were and must also leave the
    // button usable. The second press shows this: it fails if the action still counts as running.
    void failedRequestThenASecondPressWorks() {
        ReelDocument d;
        d.captions.keywords = {QStringLiteral("kept")};
        Pane p(d);
        p.server.on("POST", kGenerate, HttpResponse::json(R"({"error":{"code":500,"message":"backend down"}})", 500));
        p.inspector()->suggestButton()->click();
        QTRY_COMPARE(p.notices.size(), 1);
        QVERIFY(p.notices.first().second);
        // The wording of the failure is left open; the test asks just for an error notice that is
        // not empty.
        QVERIFY(!p.notices.first().first.isEmpty());
        QCOMPARE(p.stored().keywords, QStringList{QStringLiteral("kept")});
        QVERIFY(p.controller().undoList().empty());
        // Registering the same method and path again has to take the place of the error answer for
        // the next request.
        p.server.on("POST", kGenerate, keywordAnswer({"pedas"}));
        p.inspector()->suggestButton()->click();
        QTRY_COMPARE(p.notices.size(), 2);
        QVERIFY(!p.notices.last().second);
        QCOMPARE(p.stored().keywords, QStringList{QStringLiteral("pedas")});
    }

    void editsWhileItRunsAreKeptAcrossARebuild() {
        Pane p;
        // The answer comes only once the position has been changed.
        bool moved = false;
        HttpResponse answer = keywordAnswer({"gratis"});
        // The flag is captured by reference, so setting moved to true further down is what
        // releases the answer. This fixes the order of events without relying on delays.
        answer.heldUntil = [&moved] { return moved; };
        p.server.on("POST", kGenerate, answer);
        p.inspector()->suggestButton()->click();
        // The request must have reached the server before the selection changes. Otherwise the
        // edits below might come before the action has read the reel, and the test would not cover
        // the case it is meant for.
        QTRY_COMPARE(p.server.requests().size(), 1);
        // While the request runs: another selection rebuilds the pane, then the captions come back
        // and the position is changed.
        p.controller().select(SelectionRef::segment(QStringLiteral("s1")));
        Pane::settle();
        // The inspector whose button was pressed is no longer shown here, so the running request
        // cannot depend on it to finish.
        QVERIFY(!p.inspector());
        p.controller().select(SelectionRef::captions());
        Pane::settle();
        QSlider* y = p.inspector()->positionSlider()->inspectorSlider()->slider();
        y->setValue(y->maximum());
        Pane::settle();
        moved = true;
        QTRY_COMPARE(p.notices.size(), 1);
        // Both changes are present, so the answer has to be applied to the document as it is now.
        // Writing back a copy taken at the press would have reset the position.
        QCOMPARE(p.stored().keywords, QStringList{QStringLiteral("gratis")});
        QCOMPARE(p.stored().y, 0.95);
        // The pane shows a change on its next turn of the event loop.
        Pane::settle();
        QCOMPARE(p.inspector()->keywordsField()->text(), QStringLiteral("gratis"));
        // The answer is a step of its own: undo takes back the keywords, not the position.
        p.controller().undo();
        Pane::settle();
        QVERIFY(p.stored().keywords.isEmpty());
        QCOMPARE(p.stored().y, 0.95);
    }

    // Removing the pane during a request must not lose the answer: the keywords are still stored
    // through the controller, but no notice is given because there is no pane left to give it for.
    void noNoticeOnceThePaneIsGone() {
        auto p = std::make_unique<Pane>();
        // The delay of 200 ms leaves time to delete the pane after the request has arrived and
        // before the answer is sent.
        p->server.on("POST", kGenerate, keywordAnswer({"gratis"}, 200));
        p->inspector()->suggestButton()->click();
        QTRY_COMPARE(p->server.requests().size(), 1);
        delete p->pane;
        p->pane = nullptr;
        // The absence of a notice cannot be polled for, so the test waits a fixed 400 ms, twice
        // the server's delay, and then looks.
        QTest::qWait(400);
        QCOMPARE(p->stored().keywords, QStringList{QStringLiteral("gratis")});
        QVERIFY(p->notices.isEmpty());
    }

    void arabicMirrors() {
        Pane p(withTranslation(CaptionTranslationMode::bilingual), QStringLiteral("ar"));
        QVERIFY(p.inspector());
        QCOMPARE(p.inspector()->layoutDirection(), Qt::RightToLeft);
        // A document that is already bilingual shows the second block from the start, without a
        // change of mode.
        QVERIFY(p.inspector()->translationStyleControls());
        keep(&p.host.root, QStringLiteral("captions-inspector-ar.png"));
        // The switch stands at the header's left end in a mirrored pane.
        const QPoint switchAt = p.inspector()->onSwitch()->mapTo(p.inspector(), QPoint(0, 0));
        QVERIFY(switchAt.x() < p.inspector()->width() / 2);
    }
};

CUTLOOM_TEST_MAIN(TestCaptionsInspector)
#include "tst_captions_inspector.moc"
