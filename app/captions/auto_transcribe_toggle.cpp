/*
 * Shows and changes the stored setting for automatic transcription, either as a full card with
 * icon and status text or as a compact row that is one single control. The stored value is the
 * only truth: a click or key calls setOn, which writes the setting, and the store's change notice
 * leads to refresh, which reads it back and updates the switch, texts and colours. refresh also
 * runs when the job queue, language or parent changes and when the widget is shown.
 */
#include "app/captions/auto_transcribe_toggle.h"

#include "app/data/app_settings.h"
#include "app/l10n/localizations.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/ui/button_keys.h"
#include "app/ui/plain_text.h"
#include "app/ui/theme.h"
#include "app/tools/job_queue.h"
#include "app/ui/section_card.h"
#include "app/tools/tool_providers.h"
#include "app/captions/whisper_providers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace cutloom {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    // Space switches a focused switch, never the player behind it.
    setProperty(kTakesSpaceKey, true);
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
    // Leaves 3 pixels around the knob: a widget 24 high has a track of 22 and a knob of 16.
    const qreal knob = track.height() - 6;
    // The knob rests at the start while off and moves to the end when on, in either reading direction.
    const bool atEnd = isChecked() != isRightToLeft();
    const qreal x = atEnd ? track.right() - 3 - knob : track.left() + 3;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
    if (hasFocus()) {
        theme::paintFocusRing(p, QRectF(rect()), r + 1);
    }
}

AutoTranscribeToggle::AutoTranscribeToggle(ProviderContainer& container, QWidget* parent)
    : AutoTranscribeToggle(container, false, parent) {}

AutoTranscribeToggle::AutoTranscribeToggle(ProviderContainer& container, bool compact, QWidget* parent)
    : QFrame(parent),
      compact_(compact),
      settings_(container.read(shellSettingsProvider)),
      models_(container.read(whisperModelStoreProvider)),
      title_(plainLabel()),
      model_(plainLabel()),
      switch_(new ToggleSwitch) {
    // The layout has to be built before the first refresh, which in the full form writes to the
    // icon that buildFull creates.
    setObjectName(QStringLiteral("autoTranscribeToggle"));
    switch_->setObjectName(QStringLiteral("autoTranscribeSwitch"));
    model_->setObjectName(QStringLiteral("autoTranscribeModel"));
    if (compact_) {
        buildCompact();
    } else {
        buildFull();
    }
    connect(settings_.get(), &ShellSettings::changed, this, [this] { refresh(); });
    // Model downloads run as jobs: each finished job may have brought a model.
    connect(container.read(jobQueueProvider).get(), &JobQueue::changed, this, [this] { refresh(); });
    refresh();
}

void AutoTranscribeToggle::buildFull() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    icon_ = plainLabel();
    icon_->setObjectName(QStringLiteral("autoTranscribeIcon"));
    icon_->setFixedSize(20, 20);
    row->addWidget(icon_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_->setStyleSheet(QStringLiteral("font-weight: 600;"));
    model_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(model_);
    row->addLayout(texts, 1);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    // The switch shows the stored value: a click asks for the change, the store's notice moves it.
    connect(switch_, &QAbstractButton::clicked, this, [this](bool checked) {
        // Qt has already flipped the switch when clicked arrives, so that is undone first. Done
        // after setOn, it could overwrite the state that refresh has just set. setChecked doesn't
        // emit clicked, so this doesn't call itself.
        switch_->setChecked(!checked);
        setOn(checked);
    });
}

void AutoTranscribeToggle::buildCompact() {
    // The whole row is the control: the switch only shows the state.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Repaints the row when the pointer enters or leaves, which the hover fill in paintEvent
    // needs.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 12, 6);
    row->setSpacing(8);
    const QSize full = switch_->sizeHint();
    switch_->setFixedSize(qRound(full.width() * 0.8), qRound(full.height() * 0.8));
    // The switch takes neither focus nor mouse events, so they reach the row and its own handlers;
    // otherwise a click on the switch would flip it without changing the setting.
    switch_->setFocusPolicy(Qt::NoFocus);
    switch_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 500;"));
    // The model's state is the tool tip; its label stays, hidden, as the text's one holder.
    model_->setParent(this);
    model_->hide();
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    row->addWidget(title_, 0, Qt::AlignVCenter);
}

// Reads the one value through AppSettings, so parsing and the default for an unset value are the
// same as elsewhere in the settings.
bool AutoTranscribeToggle::isOn() const {
    return AppSettings::fromMap({{setting_keys::autoTranscribe, settings_->value(setting_keys::autoTranscribe)}}, QString())
        .autoTranscribe;
}

QString AutoTranscribeToggle::modelLine() const { return model_->text(); }

// Doesn't touch the switch itself; that follows through refresh once the settings report the
// change.
void AutoTranscribeToggle::setOn(bool on) {
    settings_->set(setting_keys::autoTranscribe, on ? QStringLiteral("true") : QStringLiteral("false"));
}

// Only reads the settings and the model store, so it may run at any time and as often as needed.
void AutoTranscribeToggle::refresh() {
    const auto l10n = AppLocalizations::of(this);
    title_->setText(l10n->autoTranscribeLabel());
    const WhisperModel chosen =
        AppSettings::fromMap({{setting_keys::whisperModel, settings_->value(setting_keys::whisperModel)}}, QString())
            .whisperModel;
    // The picked model may differ from the chosen one. If it is installed, the text names it,
    // since it is the one that would be used; if not, the text names the user's choice as missing.
    const WhisperModel picked = models_->pickInstalled(chosen);
    const bool installed = models_->stateOf(picked) == ModelState::installed;
    model_->setText(installed ? l10n->textMadeOfflineModel(label(picked)) : l10n->modelNotInstalled(label(chosen)));
    switch_->setChecked(isOn());
    if (!compact_) {
        const QColor iconColour = isOn() ? theme::accent : QColor(255, 255, 255, 97);
        // refresh runs often, for instance at each change of the job queue, so the icon is redrawn
        // and the text colour set only when the colour differs from the last one.
        if (iconColour != iconColour_) {
            iconColour_ = iconColour;
            icon_->setPixmap(importGlyph(QStringLiteral("subtitles"), iconColour_).pixmap(20, 20));
        }
        const QColor statusColour = installed ? theme::green : theme::orange;
        if (statusColour != statusColour_) {
            statusColour_ = statusColour;
            theme::setTextColour(model_, statusColour_);
        }
    }
    if (compact_) {
        setToolTip(plainToolTip(model_->text()));
        // In the compact form the row holds the focus, not the switch, so the name and description
        // for screen readers go on the row.
        setAccessibleName(title_->text());
        setAccessibleDescription(model_->text());
        update();
    }
}

void AutoTranscribeToggle::changeEvent(QEvent* event) {
    // Made before joining its page, it takes the page's language when it joins it.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) refresh();
    QFrame::changeEvent(event);
}

void AutoTranscribeToggle::showEvent(QShowEvent* event) {
    // Made inside a panel that joined its page later: shown, it is in the page and reads its language.
    refresh();
    QFrame::showEvent(event);
}

// The full card passes the press on, since there the switch handles its own clicks. The compact
// row keeps it, so the matching release comes back here.
void AutoTranscribeToggle::mousePressEvent(QMouseEvent* event) {
    if (compact_ && event->button() == Qt::LeftButton) {
        pressed_ = true;
        update();
        return;
    }
    QFrame::mousePressEvent(event);
}

void AutoTranscribeToggle::mouseReleaseEvent(QMouseEvent* event) {
    if (compact_ && event->button() == Qt::LeftButton) {
        // The setting changes only if the press began on the row and the release is still inside
        // it, so dragging off the row cancels the click.
        const bool inside = pressed_ && rect().contains(event->position().toPoint());
        pressed_ = false;
        update();
        if (inside) setOn(!isOn());
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void AutoTranscribeToggle::keyPressEvent(QKeyEvent* event) {
    // Keys with a modifier and all other keys go on to the base class, so shortcuts and focus
    // movement still work.
    if (compact_ && event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        setOn(!isOn());
        return;
    }
    QFrame::keyPressEvent(event);
}

void AutoTranscribeToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (compact_) {
        // An ink well: a faint fill while hovered, a stronger one while pressed.
        const QRectF shape = QRectF(rect()).adjusted(1, 1, -1, -1);
        // The pressed state wins over hovering; with neither, nothing is filled and the background
        // shows through.
        const int alpha = pressed_ ? 36 : (underMouse() ? 18 : 0);
        if (alpha > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, alpha));
            p.drawRoundedRect(shape, 8, 8);
        }
        if (hasFocus()) theme::paintFocusRing(p, shape, 8);
        return;
    }
    p.setPen(QPen(QColor(255, 255, 255, 26), 1));
    p.setBrush(theme::surfaceHigh);
    // The inset of half a pixel centres the 1 pixel border on whole pixels, which keeps its
    // straight edges sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

}  // namespace cutloom
