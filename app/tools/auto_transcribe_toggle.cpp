/*
 * Draws a switch and the settings row around it, which tells whether automatic transcription is on
 * and which model the row reports for it. The row keeps no copy of the setting: a click writes to
 * the settings store, whose changed signal leads to refresh(), and that reads the values again.
 * Job queue and language changes end in the same refresh().
 */
#include "app/tools/auto_transcribe_toggle.h"

#include "app/data/app_settings.h"
#include "app/l10n/localizations.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/ui/theme.h"
#include "app/tools/job_queue.h"
#include "app/ui/section_card.h"
#include "app/tools/tool_providers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace cutloom {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal r = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? theme::accent : QColor(255, 255, 255, 50));
    p.drawRoundedRect(track, r, r);
    // The knob keeps 3 pixels to the track's edge. In a 40 × 24 widget the track is 38 × 22 and
    // the knob 16 wide, with its left edge at 4 when off and at 39 - 3 - 16 = 20 when on.
    const qreal knob = track.height() - 6;
    const qreal x = isChecked() ? track.right() - 3 - knob : track.left() + 3;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
    if (hasFocus()) {
        theme::paintFocusRing(p, QRectF(rect()), r + 1);
    }
}

// The labels and the switch start without a parent; adding them to the row's layouts makes this
// frame their owner.
AutoTranscribeToggle::AutoTranscribeToggle(ProviderContainer& container, QWidget* parent)
    : QFrame(parent),
      settings_(container.read(shellSettingsProvider)),
      models_(container.read(whisperModelStoreProvider)),
      title_(new QLabel),
      model_(new QLabel),
      switch_(new ToggleSwitch) {
    setObjectName(QStringLiteral("autoTranscribeToggle"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(importGlyph(QStringLiteral("subtitles"), theme::blue).pixmap(22, 22));
    icon->setFixedSize(22, 22);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_->setStyleSheet(QStringLiteral("font-weight: 600;"));
    model_->setProperty("role", QStringLiteral("secondary"));
    model_->setWordWrap(true);
    model_->setObjectName(QStringLiteral("autoTranscribeModel"));
    texts->addWidget(title_);
    texts->addWidget(model_);
    row->addLayout(texts, 1);
    switch_->setObjectName(QStringLiteral("autoTranscribeSwitch"));
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    // The switch shows the stored value: a click asks for the change, the store's notice moves it.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool checked) {
        // The button has already toggled itself when clicked arrives, so this puts the old state
        // back. It must come before setOn(): a store that signals during the write would otherwise
        // have its new state overwritten.
        switch_->setChecked(!checked);
        setOn(checked);
    });
    connect(settings_.get(), &ShellSettings::changed, this, [this] { refresh(); });
    // The model line depends on the model store as well as on the settings, so queue changes read
    // it again too.
    connect(container.read(jobQueueProvider).get(), &JobQueue::changed, this, [this] { refresh(); });
    refresh();
}

// A map with just this key lets AppSettings::fromMap interpret the stored text.
bool AutoTranscribeToggle::isOn() const {
    return AppSettings::fromMap({{setting_keys::autoTranscribe, settings_->value(setting_keys::autoTranscribe)}}, QString())
        .autoTranscribe;
}

QString AutoTranscribeToggle::modelLine() const { return model_->text(); }

void AutoTranscribeToggle::setOn(bool on) {
    settings_->set(setting_keys::autoTranscribe, on ? QStringLiteral("true") : QStringLiteral("false"));
}

void AutoTranscribeToggle::refresh() {
    const auto l10n = AppLocalizations::of(this);
    title_->setText(l10n->autoTranscribeLabel());
    const WhisperModel chosen =
        AppSettings::fromMap({{setting_keys::whisperModel, settings_->value(setting_keys::whisperModel)}}, QString())
            .whisperModel;
    // The picked model may differ from the chosen one. The line names the picked model if it is
    // installed; otherwise it reports the chosen one as not installed.
    const WhisperModel picked = models_->pickInstalled(chosen);
    model_->setText(models_->stateOf(picked) == ModelState::installed ? l10n->textMadeOfflineModel(label(picked))
                                                                      : l10n->modelNotInstalled(label(chosen)));
    // setChecked does not emit clicked, so showing the stored value never writes it back.
    switch_->setChecked(isOn());
}

void AutoTranscribeToggle::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QFrame::changeEvent(event);
}

void AutoTranscribeToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 26), 1));
    p.setBrush(theme::surfaceHigh);
    // A 1 pixel pen is centred on its path, so the half pixel inset keeps the whole border inside
    // the widget and on full pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace cutloom
