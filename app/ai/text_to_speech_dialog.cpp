/*
 * Runs a modal form that turns a typed script into a speech entry through two injected calls, one
 * for AI access and one for the synthesis. generate() copies the fields, chains both calls on the
 * dialog's thread, then either stores result_ and accepts or shows the error and stays open.
 * generating_ is the lock of that chain: generate() sets and clears it, and refresh() turns it
 * into the progress bar and the button's state. ask() wraps the whole life of one dialog in a
 * future that ends when the dialog finishes.
 */
#include "app/ai/text_to_speech_dialog.h"

#include "app/ai/voice_over.h"
#include "app/core/app_failure.h"
#include "app/core/future_observer.h"
#include "app/core/provider_container.h"
#include "app/l10n/localizations.h"
#include "app/tools/audio_library_service.h"
#include "app/tools/tool_providers.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>

namespace cutloom {

// The order matters twice. The first entry is what the drop-down shows at the start, so it has to
// match the initial voice_, and retranslate() pairs labels with existing items by position, so the
// order must not depend on the language. A label is the name, a dash and the tone, as in "Kore — "
// followed by the translated tone.
QList<TtsVoice> ttsVoices(const AppLocalizations& l10n) {
    const std::pair<const char*, QString> tones[] = {
        {"Kore", l10n.voiceToneFirm()},         {"Puck", l10n.voiceToneCheerful()},
        {"Charon", l10n.voiceToneInformative()}, {"Aoede", l10n.voiceToneLight()},
        {"Fenrir", l10n.voiceToneExcited()},     {"Leda", l10n.voiceToneYouthful()},
        {"Orus", l10n.voiceToneSteady()},        {"Zephyr", l10n.voiceToneBright()},
    };
    QList<TtsVoice> voices;
    for (const auto& [name, tone] : tones) {
        const QString value = QString::fromLatin1(name);
        voices.append({value, value + QStringLiteral(" — ") + tone});
    }
    return voices;
}

// The callbacks keep only a pointer to the container, so it has to outlive the returned Services
// and any dialog using them. The providers are read when a callback runs, not here.
TextToSpeechDialog::Services TextToSpeechDialog::applicationServices(ProviderContainer& container) {
    ProviderContainer* c = &container;
    Services s;
    s.access = [c] { return observeFuture(*c->read(aiAccessProvider)); };
    s.synthesize = [c](const Gemini& client, const QString& style, const QString& script, const QString& voice) {
        return generateVoiceOver(*c->read(audioLibraryServiceProvider), client, style, script, voice);
    };
    return s;
}

TextToSpeechDialog::TextToSpeechDialog(Services services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
    setObjectName(QStringLiteral("textToSpeechDialog"));
    // Qt does not pass a layout direction on to child widgets that are windows, so a right-to-left
    // parent has to be copied by hand.
    if (parent) setLayoutDirection(parent->layoutDirection());
    setModal(true);
    setMinimumWidth(460);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(6);
    scriptLabel_ = plainLabel(this);
    column->addWidget(scriptLabel_);
    script_ = new QPlainTextEdit(this);
    script_->setObjectName(QStringLiteral("ttsScript"));
    script_->setTabChangesFocus(true);
    // The field's height is given in text lines plus 12 pixels: with a line spacing of 16 it stays
    // between 76 and 172 pixels.
    const int line = QFontMetrics(script_->font()).lineSpacing();
    script_->setMinimumHeight(4 * line + 12);
    script_->setMaximumHeight(10 * line + 12);
    scriptLabel_->setBuddy(script_);
    connect(script_, &QPlainTextEdit::textChanged, this, &TextToSpeechDialog::refresh);
    column->addWidget(script_);

    voiceLabel_ = plainLabel(this);
    column->addWidget(voiceLabel_);
    voices_ = new QComboBox(this);
    voices_->setObjectName(QStringLiteral("ttsVoice"));
    // The plain voice name travels as item data, so the visible label can be translated without
    // touching what is sent.
    for (const TtsVoice& v : ttsVoices(*AppLocalizations::of(this))) voices_->addItem(v.label, v.value);
    voiceLabel_->setBuddy(voices_);
    // activated fires only for a choice made by the user. Changes made in code, as in setVoice(),
    // do not come through here and must set voice_ themselves.
    connect(voices_, &QComboBox::activated, this, [this](int index) {
        const QString value = voices_->itemData(index).toString();
        if (!value.isEmpty()) voice_ = value;
    });
    column->addWidget(voices_);

    styleLabel_ = plainLabel(this);
    column->addWidget(styleLabel_);
    style_ = new QLineEdit(this);
    style_->setObjectName(QStringLiteral("ttsStyle"));
    styleLabel_->setBuddy(style_);
    column->addWidget(style_);

    addAsText_ = new QCheckBox(this);
    addAsText_->setObjectName(QStringLiteral("ttsAddAsText"));
    addAsText_->setChecked(true);
    column->addWidget(addAsText_);

    progress_ = new QProgressBar(this);
    // An empty range makes the bar a busy indicator, as no share of the work is known.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setMaximumHeight(4);
    progress_->hide();
    column->addWidget(progress_);
    errorLabel_ = plainLabel(this);
    errorLabel_->setObjectName(QStringLiteral("ttsError"));
    errorLabel_->setWordWrap(true);
    errorLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::error.name()));
    errorLabel_->hide();
    column->addWidget(errorLabel_);
    hint_ = plainLabel(this);
    hint_->setWordWrap(true);
    QFont small = hint_->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    hint_->setFont(small);
    hint_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::secondaryText.name()));
    column->addWidget(hint_);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("ttsCancel"));
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    generate_ = new QPushButton(shellIcon(QStringLiteral("auto_awesome")), QString(), this);
    generate_->setObjectName(QStringLiteral("ttsGenerate"));
    generate_->setDefault(true);
    connect(generate_, &QPushButton::clicked, this, [this] { generate(); });
    actions->addWidget(cancel_);
    actions->addWidget(generate_);
    column->addLayout(actions);

    // These come last because they write to widgets created all through the constructor.
    retranslate();
    presetStyleText();
    refresh();
}

// The promise is shared because a slot's functor must be copyable and QPromise can only be moved.
// The dialog deletes itself on closing, so the caller gets the outcome from the future and never
// holds the dialog.
QFuture<std::optional<TtsResult>> TextToSpeechDialog::ask(QWidget* context, Services services) {
    auto* dialog = new TextToSpeechDialog(std::move(services), context);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto promise = std::make_shared<QPromise<std::optional<TtsResult>>>();
    promise->start();
    connect(dialog, &QDialog::finished, dialog, [dialog, promise](int) {
        // This result() is the dialog's own optional, which hides QDialog's integer code. It is
        // set only after a successful generation, so a cancelled dialog yields an empty value and
        // the code passed by finished can be ignored.
        promise->addResult(dialog->result());
        promise->finish();
    });
    dialog->open();
    return promise->future();
}

// A name that is not in the list is ignored, which keeps voice_ and the drop-down in step.
void TextToSpeechDialog::setVoice(const QString& voice) {
    const int index = voices_->findData(voice);
    if (index < 0) return;
    voice_ = voice;
    voices_->setCurrentIndex(index);
}

// Returns a finished future without doing anything while a request runs, when the script is only
// white space, or when a service is not set. Otherwise a refusal or failure anywhere in the chain
// ends in the last step, which shows it on the dialog.
QFuture<void> TextToSpeechDialog::generate() {
    const QString script = script_->toPlainText().trimmed();
    if (generating_ || script.isEmpty() || !services_.access || !services_.synthesize) {
        return QtFuture::makeReadyFuture();
    }
    // Held from the press on, so a second press while access is asked sends nothing more.
    generating_ = true;
    showError(std::nullopt);
    refresh();
    // The fields stay editable during the request, so copies are taken now and the result
    // describes what was sent.
    const QString style = style_->text().trimmed();
    const QString voice = voice_;
    const bool addAsText = addAsText_->isChecked();
    QPointer<TextToSpeechDialog> self(this);
    return services_.access()
        .then(this,
              [self, style, script, voice](const AiAccess& access) -> QFuture<AudioLibraryRow> {
                  // Throwing sends a refusal down the same path as a failed request, skipping the
                  // synthesis.
                  if (!access.allowed || !access.client) {
                      throw ValidationFailure(access.reason.value_or(QString()));
                  }
                  if (!self) throw CancelledFailure(QString());
                  return self->services_.synthesize(*access.client, style, script, voice);
              })
        .unwrap()
        .then(this, [self, script, addAsText](QFuture<AudioLibraryRow> done) {
            // Taking the future instead of its value lets this step run after a failure too;
            // otherwise generating_ would stay set and the button disabled.
            if (!self) return;
            self->generating_ = false;
            try {
                // result() rethrows whatever failed earlier in the chain, so result_ is assigned
                // only on success.
                self->result_ = TtsResult{done.result(), script, addAsText};
            } catch (...) {
                self->showError(describeCurrentError());
                self->refresh();
                return;
            }
            // accept() emits finished, whose handler in ask() reads result_, so the result has to
            // be stored before this call.
            self->accept();
        });
}

void TextToSpeechDialog::showError(const std::optional<QString>& text) {
    error_ = text;
    errorLabel_->setText(text.value_or(QString()));
    errorLabel_->setVisible(text.has_value());
}

// The constructor's call uses up the single fill, so the call on a language change returns at once
// and an instruction the user emptied stays empty.
void TextToSpeechDialog::presetStyleText() {
    if (styleTextPreset_) return;
    styleTextPreset_ = true;
    style_->setText(AppLocalizations::of(this)->ttsDefaultInstruction());
}

void TextToSpeechDialog::refresh() {
    progress_->setVisible(generating_);
    // Mirrors the checks on the lock and the script in generate(), so a script of spaces leaves
    // the button disabled.
    generate_->setEnabled(!generating_ && !script_->toPlainText().trimmed().isEmpty());
}

void TextToSpeechDialog::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->voiceOverAi());
    scriptLabel_->setText(l10n->script());
    voiceLabel_->setText(l10n->voice());
    const QList<TtsVoice> voices = ttsVoices(*l10n);
    // Only the item texts change; the data and the current index stay, so the chosen voice
    // survives a change of language.
    for (int i = 0; i < voices.size() && i < voices_->count(); ++i) voices_->setItemText(i, voices[i].label);
    styleLabel_->setText(l10n->styleTonePrompt());
    style_->setPlaceholderText(l10n->languageStyleSetInstruction());
    addAsText_->setText(l10n->makeCaptionsScript());
    hint_->setText(l10n->resultsSavedLibraryNo());
    cancel_->setText(l10n->cancel());
    generate_->setText(l10n->generateAction());
}

void TextToSpeechDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        presetStyleText();
    }
}

}  // namespace cutloom
