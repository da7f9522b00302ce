// The text-to-speech dialog over the real generateVoiceOver, database and ffprobe, against the
// stand-in Gemini service on 127.0.0.1: a script of spaces cannot be sent, two presses send one
// request, the result carries the entry, the trimmed script and the add-as-text choice; a refused
// access and a failing service are shown as plain text with everything typed kept, and a retry
// then succeeds.

#include "app/ai/text_to_speech_dialog.h"
#include "app/ai/voice_over.h"
#include "app/data/app_database.h"
#include "app/tools/audio_library_service.h"
#include "app/tools/tool_locator.h"
#include "tests/ai/ai_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/future_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_environment.h"
#include "tests/support/view_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtEndian>

using namespace cutloom;
using namespace cutloom::test;

namespace {

// The model name is part of this path and must match models.speech in Rig, or requests miss the
// registered answer and the counts stay at zero.
const QString kSpeak = QStringLiteral("/v1beta/models/tts-model:generateContent");

// Half a second of a quiet tone as the service's raw PCM answer.
HttpResponse speechAnswer() {
    // 24000 bytes hold 12000 samples of two bytes each. At the 24000 Hz named in the MIME type
    // that is half a second, the 500 ms checked on the stored entry.
    QByteArray pcm(24000, Qt::Uninitialized);
    for (int i = 0; i < 12000; ++i) {
        // Each sample is written low byte first whatever the machine's own byte order, at offset 2
        // * i because a sample takes two bytes.
        qToLittleEndian<qint16>(qint16(3000 * std::sin(2 * M_PI * 440 * i / 24000.0)), pcm.data() + 2 * i);
    }
    // The audio travels as base64 text, since JSON cannot hold raw bytes, and the sample rate is
    // given only in the MIME type.
    const GeminiJson body = {
        {"candidates",
         {{{"content",
            {{"parts",
              {{{"inlineData", {{"mimeType", "audio/L16;codec=pcm;rate=24000"}, {"data", pcm.toBase64().toStdString()}}}}}}}}}}}};
    return HttpResponse::json(QByteArray::fromStdString(body.dump()));
}

// Member order matters. The database and library take paths from dir and so come after it, and
// host is declared after the services so that it, with the dialog inside it, is destroyed before
// them.
struct Rig {
    TempDir dir;
    AppDatabase db{dir.filePath("app.sqlite")};
    std::shared_ptr<AudioLibraryRepository> repo = std::make_shared<AudioLibraryRepository>(&db);
    std::shared_ptr<FfmpegService> ffmpeg =
        std::make_shared<FfmpegService>(std::make_shared<ToolLocator>(ToolLocator::forApplication({}, {})));
    AudioLibraryService library{repo, ffmpeg, dir.filePath("audio")};
    FakeHttpServer server;
    QNetworkAccessManager http;
    AiAccess access;
    // Counts how often the dialog asks for access, so a test can tell "stopped before asking" from
    // "asked and refused".
    int accessAsked = 0;
    ViewHost host;
    // Becomes null by itself when the dialog is deleted, which the reopening test waits for.
    QPointer<TextToSpeechDialog> dialog;
    // Two layers with different meanings: the outer one is empty until the dialog has closed, the
    // inner one is empty when it closed without a result. Reading a result therefore takes two
    // dereferences.
    std::optional<std::optional<TtsResult>> answer;

    explicit Rig(const QString& locale = QStringLiteral("en")) : host(locale) {
        QVERIFY(server.listen());
        AiModelSet models;
        models.speech = "tts-model";
        access.allowed = true;
        access.client = std::make_shared<Gemini>(geminiOn(server, &http, models));
    }
    void open() {
        TextToSpeechDialog::Services s;
        // Reads the access member at the moment of the call, so a test may replace it any time
        // before generating.
        s.access = [this] {
            ++accessAsked;
            return QtFuture::makeReadyFuture(access);
        };
        // Runs the real generateVoiceOver on the rig's library. Only the network end is replaced,
        // because the client handed in was built to talk to the fake server.
        s.synthesize = [this](const Gemini& client, const QString& style, const QString& script, const QString& voice) {
            return generateVoiceOver(library, client, style, script, voice);
        };
        host.show();
        TextToSpeechDialog::ask(&host.root, std::move(s)).then([this](const std::optional<TtsResult>& r) { answer = r; });
        // ask() has already created the dialog when it returns, so it can be looked up at once.
        // The lookup takes any dialog of this type under the root, so an earlier one must be gone
        // first.
        dialog = host.root.findChild<TextToSpeechDialog*>();
        QVERIFY(dialog);
    }
    // Leaving out the style does not keep the preset instruction: the empty default overwrites it.
    // Tests that need the preset must fill the script field directly.
    void type(const QString& script, const QString& style = QString()) {
        dialog->scriptField()->setPlainText(script);
        dialog->styleField()->setText(style);
    }
};

}  // namespace

class TestTextToSpeechDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void voices_data();
    void voices();
    void blankScriptCannotBeSent_data();
    void blankScriptCannotBeSent();
    void twoPressesSendOneRequest();
    void refusedAccessIsShownAndNothingSent();
    void failingServiceKeepsTheInputAndRetryWorks();
    void arabicMirrored();
    void styleTextPresetOncePerDialog_data();
    void styleTextPresetOncePerDialog();
    void reopenedDialogPresetsAgainAndSendsIt();
};

namespace {
// The dialog's picture, kept under CUTLOOM_KEEP_SCREENSHOTS when that is set.
void keepPicture(QWidget* widget, const QString& name) {
    // Does nothing unless the variable is set, so ordinary runs write no pictures.
    const QString keep = qEnvironmentVariable("CUTLOOM_KEEP_SCREENSHOTS");
    if (!keep.isEmpty()) widget->grab().save(QDir(keep).filePath(name + QStringLiteral(".png")));
}
}  // namespace

void TestTextToSpeechDialog::voices_data() {
    // The voices' tones read in the page's language; the names stay.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::newRow("en") << "en" << QStringLiteral("Kore — firm") << QStringLiteral("Zephyr — bright");
    QTest::newRow("ar") << "ar" << QStringLiteral("Kore — حازم") << QStringLiteral("Zephyr — مشرق");
    QTest::newRow("id") << "id" << QStringLiteral("Kore — tegas") << QStringLiteral("Zephyr — cerah");
}

void TestTextToSpeechDialog::voices() {
    QFETCH(QString, locale);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QStringList values;
    // The stored values are read through the Indonesian table on purpose: only the tone after the
    // dash is translated, while the value sent to the service is the same in each language tried
    // here.
    for (const TtsVoice& v : ttsVoices(*lookupAppLocalizations(QStringLiteral("id")))) values << v.value;
    QCOMPARE(values, QStringList({"Kore", "Puck", "Charon", "Aoede", "Fenrir", "Leda", "Orus", "Zephyr"}));
    Rig rig(locale);
    rig.open();
    QCOMPARE(rig.dialog->voice(), QStringLiteral("Kore"));
    QCOMPARE(rig.dialog->voiceBox()->count(), 8);
    QCOMPARE(rig.dialog->voiceBox()->currentText(), first);
    QCOMPARE(rig.dialog->voiceBox()->itemText(7), last);
    QVERIFY(rig.dialog->addAsTextBox()->isChecked());
}

void TestTextToSpeechDialog::blankScriptCannotBeSent_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("empty") << "" << false;
    QTest::newRow("spaces and lines") << "   \n\t  " << false;
    // Spaces around real words do not count as blank, so the button must be enabled for this row.
    QTest::newRow("words") << "  Halo semua " << true;
}

void TestTextToSpeechDialog::blankScriptCannotBeSent() {
    QFETCH(QString, script);
    QFETCH(bool, enabled);
    Rig rig;
    rig.server.on("POST", kSpeak, speechAnswer());
    rig.open();
    rig.type(script);
    // The button follows the script as it is typed, with no other step between.
    QCOMPARE(rig.dialog->generateButton()->isEnabled(), enabled);
    if (!enabled) {
        // Not even a direct call sends a blank script.
        await(rig.dialog->generate());
        QCOMPARE(rig.server.requestCount(kSpeak), 0);
        // Access is not asked for either, so the blank check has to come before the first step of
        // generating.
        QCOMPARE(rig.accessAsked, 0);
    }
}

void TestTextToSpeechDialog::twoPressesSendOneRequest() {
    Rig rig;
    rig.server.on("POST", kSpeak, speechAnswer());
    rig.open();
    rig.type("  Halo semua, selamat datang  ", "  Bicara dengan ceria ");
    rig.dialog->voiceBox()->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a choice made by the
    // user, so the signal is sent by hand to act like a real pick.
    emit rig.dialog->voiceBox()->activated(1);
    QCOMPARE(rig.dialog->voice(), QStringLiteral("Puck"));
    rig.dialog->addAsTextBox()->setChecked(false);
    QTest::mouseClick(rig.dialog->generateButton(), Qt::LeftButton);
    // The click must disable the button before control returns here, not when the request is
    // answered; otherwise a quick second press could get through.
    QVERIFY(!rig.dialog->generateButton()->isEnabled());
    QVERIFY(rig.dialog->isGenerating());
    // A disabled button would swallow a second click, so the method is called directly to show
    // that generate() itself turns away a second run.
    rig.dialog->generate();
    QVERIFY(waitUntil([&] { return rig.answer.has_value(); }, 20000));
    QCOMPARE(rig.server.requestCount(kSpeak), 1);
    QVERIFY(rig.answer->has_value());
    const TtsResult& result = **rig.answer;
    QCOMPARE(result.script, QStringLiteral("Halo semua, selamat datang"));
    QVERIFY(!result.addAsText);
    QCOMPARE(result.entry.kind, QStringLiteral("voiceOver"));
    // The key is computed from the trimmed style and script, although both were typed with spaces
    // around them, so stray spaces do not produce a separate entry.
    QCOMPARE(result.entry.cacheKey,
             std::optional<QString>(ttsCacheKey("tts-model", "Puck", "Bicara dengan ceria", "Halo semua, selamat datang")));
    QVERIFY(QFileInfo::exists(result.entry.path));
    // 12000 samples at 24000 per second are 500 ms. The measured length may differ by up to 50 ms,
    // so 450 to 550 passes.
    QVERIFY2(qAbs(result.entry.durationMs - 500) <= 50, qPrintable(QString::number(result.entry.durationMs)));
    const GeminiJson request = GeminiJson::parse(rig.server.requests().last().body.toStdString());
    // The style comes first, followed by a colon and a line break, then the script, all in one
    // text part.
    QCOMPARE(request["contents"][0]["parts"][0]["text"].get<std::string>(),
             std::string("Bicara dengan ceria:\nHalo semua, selamat datang"));
    QCOMPARE(request["generationConfig"]["speechConfig"]["voiceConfig"]["prebuiltVoiceConfig"]["voiceName"]
                 .get<std::string>(),
             std::string("Puck"));
}

void TestTextToSpeechDialog::refusedAccessIsShownAndNothingSent() {
    Rig rig;
    rig.server.on("POST", kSpeak, speechAnswer());
    // The message contains markup so that the checks below can show it appears letter for letter.
    // The client is null, so it must not be used when access is refused.
    rig.access = AiAccess{false, QStringLiteral("Isi API key Gemini di Settings. <b>now</b>"), nullptr};
    rig.open();
    rig.type("Halo semua");
    await(rig.dialog->generate());
    // A good answer is registered for this path, so a zero count comes from the refusal and not
    // from a missing route.
    QCOMPARE(rig.server.requestCount(kSpeak), 0);
    QVERIFY(rig.dialog->isVisible());
    QVERIFY(!rig.answer.has_value());
    QCOMPARE(rig.dialog->errorLabel()->text(), QStringLiteral("Isi API key Gemini di Settings. <b>now</b>"));
    QCOMPARE(rig.dialog->errorLabel()->textFormat(), Qt::PlainText);
    // The button has to come back after a refusal so that the user can try again without reopening
    // the dialog.
    QVERIFY(rig.dialog->generateButton()->isEnabled());
}

void TestTextToSpeechDialog::failingServiceKeepsTheInputAndRetryWorks() {
    Rig rig;
    rig.server.on("POST", kSpeak, HttpResponse::json(R"({"error":{"code":500,"message":"backend <i>down</i>"}})", 500));
    rig.open();
    rig.type("Halo semua", "tenang");
    rig.dialog->setVoice("Leda");
    await(rig.dialog->generate());
    // The count is deliberately not fixed at one, which leaves room for repeated attempts before
    // the failure is shown.
    QVERIFY(rig.server.requestCount(kSpeak) >= 1);
    QVERIFY(!rig.answer.has_value());
    QVERIFY(rig.dialog->errorText().has_value());
    QVERIFY(!rig.dialog->errorText()->isEmpty());
    QVERIFY(rig.dialog->errorLabel()->isVisible());
    QCOMPARE(rig.dialog->errorLabel()->textFormat(), Qt::PlainText);
    // Everything typed is kept, and the button is back.
    QCOMPARE(rig.dialog->scriptField()->toPlainText(), QStringLiteral("Halo semua"));
    QCOMPARE(rig.dialog->styleField()->text(), QStringLiteral("tenang"));
    QCOMPARE(rig.dialog->voice(), QStringLiteral("Leda"));
    QVERIFY(rig.dialog->generateButton()->isEnabled());
    QVERIFY(!rig.dialog->isGenerating());
    keepPicture(rig.dialog, QStringLiteral("tts-failed-en"));
    // The service is back: the retry closes the dialog with the speech.
    rig.server.on("POST", kSpeak, speechAnswer());
    // Nothing is typed again before this press, so the script in the result proves that the kept
    // input is what gets sent.
    QTest::mouseClick(rig.dialog->generateButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return rig.answer.has_value(); }, 20000));
    QVERIFY(rig.answer->has_value());
    QCOMPARE((*rig.answer)->script, QStringLiteral("Halo semua"));
    // The box was never touched in this test, so the result carries its ticked starting state.
    QVERIFY((*rig.answer)->addAsText);
}

void TestTextToSpeechDialog::arabicMirrored() {
    Rig rig(QStringLiteral("ar"));
    rig.open();
    QCOMPARE(rig.dialog->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(rig.dialog->generateButton()->text(), AppLocalizations::of(rig.dialog)->generateAction());
    // The comparison above would also pass if the Arabic table merely repeated the English word;
    // this line rules that out.
    QVERIFY(rig.dialog->generateButton()->text() != QStringLiteral("Generate"));
    rig.type(QStringLiteral("مرحبا بكم"));
    keepPicture(rig.dialog, QStringLiteral("tts-ar"));
}

void TestTextToSpeechDialog::styleTextPresetOncePerDialog_data() {
    QTest::addColumn<QString>("locale");
    // Three cases are needed: no value leaves the preset untouched, an empty string clears the
    // field, and other text replaces it. A plain QString could not keep the first two apart.
    QTest::addColumn<std::optional<QString>>("typed");
    QTest::addColumn<QString>("switchTo");
    QTest::addColumn<QString>("expected");
    const auto en = lookupAppLocalizations(QStringLiteral("en"))->ttsDefaultInstruction();
    const auto ar = lookupAppLocalizations(QStringLiteral("ar"))->ttsDefaultInstruction();
    const std::optional<QString> untouched;
    QTest::newRow("en") << "en" << untouched << "" << en;
    QTest::newRow("ar") << "ar" << untouched << "" << ar;
    // The expected text stays English although the page is Arabic by then: the preset is filled
    // once and is not translated again.
    QTest::newRow("en, then the page turns Arabic") << "en" << untouched << "ar" << en;
    QTest::newRow("edited, then the page turns Arabic")
        << "en" << std::optional<QString>(QStringLiteral("Whisper softly")) << "ar" << "Whisper softly";
    QTest::newRow("cleared, then the page turns Indonesian") << "ar" << std::optional<QString>(QString()) << "id" << "";
}

void TestTextToSpeechDialog::styleTextPresetOncePerDialog() {
    QFETCH(QString, locale);
    QFETCH(std::optional<QString>, typed);
    QFETCH(QString, switchTo);
    QFETCH(QString, expected);
    Rig rig(locale);
    rig.open();
    QVERIFY(rig.dialog->styleTextPreset());
    QCOMPARE(rig.dialog->styleField()->text(), AppLocalizations::of(rig.dialog)->ttsDefaultInstruction());
    // Tested for presence, not for emptiness, so the row with an empty string really does clear
    // the field.
    if (typed) rig.dialog->styleField()->setText(*typed);
    if (!switchTo.isEmpty()) {
        auto* scope = rig.host.root.findChild<LocalizationScope*>();
        QVERIFY(scope);
        scope->setLocale(AppLocale{switchTo, QString(), QString()});
        // The dialog did follow the language: its button reads in the new one.
        QCOMPARE(rig.dialog->generateButton()->text(), lookupAppLocalizations(switchTo)->generateAction());
    }
    // A later run (as every language change makes) leaves the field alone.
    rig.dialog->presetStyleText();
    // Covers both the language switch and the extra presetStyleText() call. A cleared field must
    // stay empty, so emptiness alone is no reason to fill in the preset again.
    QCOMPARE(rig.dialog->styleField()->text(), expected);
}

void TestTextToSpeechDialog::reopenedDialogPresetsAgainAndSendsIt() {
    Rig rig;
    rig.server.on("POST", kSpeak, speechAnswer());
    rig.open();
    rig.dialog->styleField()->setText(QStringLiteral("Whisper softly"));
    rig.dialog->reject();
    QVERIFY(waitUntil([&] { return rig.answer.has_value(); }));
    // Rejecting still delivers an answer, but with the inner layer empty.
    QVERIFY(!rig.answer->has_value());
    // Waits for the old dialog to be deleted, since open() searches by type and could otherwise
    // find the one just closed.
    QTRY_VERIFY(!rig.dialog);
    // A new dialog is a new state: the default instruction is back, and it goes with the script.
    rig.answer.reset();
    rig.open();
    const QString preset = lookupAppLocalizations(QStringLiteral("en"))->ttsDefaultInstruction();
    QCOMPARE(rig.dialog->styleField()->text(), preset);
    // Filled directly and not through type(), which would wipe the preset this test wants to see
    // sent.
    rig.dialog->scriptField()->setPlainText(QStringLiteral("Hello everyone"));
    QTest::mouseClick(rig.dialog->generateButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return rig.answer.has_value(); }, 20000));
    QVERIFY(rig.answer->has_value());
    const GeminiJson request = GeminiJson::parse(rig.server.requests().last().body.toStdString());
    QCOMPARE(QString::fromStdString(request["contents"][0]["parts"][0]["text"].get<std::string>()),
             preset + QStringLiteral(":\nHello everyone"));
    // No voice was chosen in the new dialog, so the key holds the default "Kore", and the preset
    // counts as the style just as typed text would.
    QCOMPARE((*rig.answer)->entry.cacheKey, std::optional<QString>(ttsCacheKey("tts-model", "Kore", preset, "Hello everyone")));
}

CUTLOOM_TEST_MAIN(TestTextToSpeechDialog)
#include "tst_text_to_speech_dialog.moc"
