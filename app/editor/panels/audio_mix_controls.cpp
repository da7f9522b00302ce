// The speech enhancement switch, its amount and the noise model button.

#include "app/editor/panels/audio_mix_controls.h"

#include "app/core/bidi_text.h"
#include "app/core/shared_functions.h"
#include "app/editor/panels/noise_model_import.h"
#include "app/editor/panels/panel_controls.h"
#include "app/l10n/localizations.h"
#include "app/ui/shared_controls.h"

#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace cutloom {

namespace {
// Switching the enhancement on starts here; the slider never goes below its first step.
constexpr double kSpeechDefault = 0.7;
// Refresh() reads any amount above zero as on, so a drag to the left end, which reports 0.05,
// leaves the enhancement on. Only the switch writes 0.
constexpr double kSpeechMinimum = 0.05;
}  // namespace

// Builds the child controls once; refresh() later changes their values and texts in place. The
// callbacks hold a QPointer, so a call that arrives after the widget is gone does nothing.
AudioMixControls::AudioMixControls(AudioMix mix, std::function<void(AudioMix)> onChange, Services services,
                                   QWidget* parent)
    : QWidget(parent), mix_(mix), onChange_(std::move(onChange)), services_(std::move(services)) {
    const auto l10n = AppLocalizations::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    QPointer<AudioMixControls> self(this);
    switch_ = new ToggleRow(l10n->enhanceSpeech(), l10n->oneClickDenoiseEQ(), shellIcon(QStringLiteral("record_voice_over_outlined")),
                            mix_.speechEnhance > 0, [self](bool on) {
                                // Only speechEnhance differs in the mix handed on. mix_ itself
                                // stays as it is until the host answers with setMix().
                                if (self && self->onChange_)
                                    self->onChange_(self->mix_.copyWith({.speechEnhance = on ? kSpeechDefault : 0.0}));
                            }, this);
    switch_->setObjectName(QStringLiteral("speechEnhance"));
    // A mix with the enhancement off holds 0, which lies outside the slider's range, so it starts
    // at 0.05 then; a stored 0.7 is taken as it is.
    amount_ = new LabeledSlider(l10n->strengthLabel(), std::max(mix_.speechEnhance, kSpeechMinimum), kSpeechMinimum, 1.0,
                                [self](double v) {
                                    if (self && self->onChange_) self->onChange_(self->mix_.copyWith({.speechEnhance = v}));
                                }, [](double v) { return formatPercent(v); }, 19, this);
    amount_->setObjectName(QStringLiteral("speechAmount"));
    hint_ = new PanelHint(QString(), this);
    import_ = new QPushButton(this);
    import_->setObjectName(QStringLiteral("importNoiseModel"));
    import_->setIcon(shellIcon(QStringLiteral("download")));
    import_->setFlat(true);
    connect(import_, &QPushButton::clicked, this, [self] {
        if (self) self->importModel();
    });
    column->addWidget(switch_);
    column->addWidget(amount_);
    column->addWidget(hint_);
    column->addWidget(import_, 0, Qt::AlignLeading);
    // The order matters: refresh() takes the hint and the button text from installed_, which
    // checkModel() sets.
    checkModel();
    refresh();
}

// The only place that looks at the disk. The answer is kept in installed_ so that refresh(), which
// runs for each new mix, needs no file access. An empty path or a folder at that path counts as
// not installed.
void AudioMixControls::checkModel() {
    installed_ = !services_.modelFile.isEmpty() && QFileInfo(services_.modelFile).isFile();
}

void AudioMixControls::setMix(const AudioMix& mix) {
    // The pane hands the mix over on every change of the reel and every playhead step.
    if (mix == mix_) return;
    // Stored before refresh(), which reads the new values from mix_.
    mix_ = mix;
    refresh();
}

void AudioMixControls::refresh() {
    const auto l10n = AppLocalizations::of(this);
    const bool on = mix_.speechEnhance > 0;
    switch_->setValue(on);
    amount_->setVisible(on);
    // While off, the hidden slider keeps its last position, as 0 is below its range. Going from
    // 0.4 to off and on again shows 0.7, the value the switch reports.
    if (on) amount_->setValue(mix_.speechEnhance);
    const bool installed = installed_;
    // The extension reads as written (".rnnn") inside the sentence of either direction.
    hint_->label()->setText(installed ? l10n->usesRnnoiseModelLocal()
                                      : l10n->withoutModelFFTDenoise(isolated(QStringLiteral(".rnnn"))));
    import_->setText(installed ? l10n->changeModel() : l10n->addModel());
}

// Chains the file prompt, the copy and the update of the controls; unwrap() flattens the nested
// future so that the caller waits for all three. Without a file prompt it ends at once.
QFuture<void> AudioMixControls::importModel() {
    if (!services_.pickFile) return QtFuture::makeReadyFuture();
    const auto l10n = AppLocalizations::of(this);
    QPointer<AudioMixControls> self(this);
    return services_.pickFile(l10n->rnnoiseModel(), {QStringLiteral("rnnn")})
        .then(this, [self](const std::optional<QString>& picked) -> QFuture<void> {
            // A cancelled prompt ends here with the model and the controls unchanged.
            if (!self || !picked) return QtFuture::makeReadyFuture();
            // Both paths are copied into the action, so the copy doesn't reach back into the
            // widget while it runs.
            const QString target = self->services_.modelFile;
            const QString source = *picked;
            const auto copy = [source, target] { return importNoiseModel(source, target); };
            // Both branches give a bool. Without the notice runner a failed copy stays an
            // exception in the returned future, and the step below is skipped.
            QFuture<bool> done = self->services_.runWithErrorNotice ? self->services_.runWithErrorNotice(copy)
                                                                    : copy().then([] { return true; });
            return done.then(self.data(), [self](bool ok) {
                if (!self) return;
                // Looks at the disk again whatever `ok` says, so the hint and the button follow
                // what is really there; only the notice depends on success.
                self->checkModel();
                self->refresh();
                if (ok && self->services_.notice) self->services_.notice(AppLocalizations::of(self.data())->rnnoiseModelInstalled());
            });
        })
        .unwrap();
}

void AudioMixControls::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The hint and the button text come from the localizations, so refresh() fetches them again in
    // the new language.
    if (event->type() == QEvent::LanguageChange) refresh();
}

}  // namespace cutloom
