/*
 * Shows one line about the H.264 encoder probe: an indicator, a title, a status text and, at the
 * end, a ready label or a retry button. The view holds the last result handed to it and derives
 * everything on screen from that in rebuild, which runs on construction, on a new result, on show
 * and on a language change. It starts no probe itself; the retry button calls the function given
 * by the owner, who then reports back through setResult.
 */
#include "app/tools/ffmpeg_capabilities_view.h"

#include "app/core/bidi_text.h"
#include "app/l10n/localizations.h"
#include "app/ui/async_content.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace cutloom {

// A known non-empty list wins even while a new run is in progress, so a repeated probe does not
// make the line flicker back to the spinner. An empty list counts as failed, running or not, and
// so does a result with neither a run nor a list.
EncoderLineState encoderLineState(const HardwareEncoderResult& result) {
    if (result.encoders.has_value() && !result.encoders->isEmpty()) {
        return EncoderLineState::found;
    }
    if (result.running && !result.encoders.has_value()) {
        return EncoderLineState::probing;
    }
    return EncoderLineState::failed;
}

FfmpegCapabilitiesView::FfmpegCapabilitiesView(const HardwareEncoderResult& result, std::function<void()> retry,
                                               QWidget* parent)
    : QWidget(parent), result_(result), onRetry_(std::move(retry)) {
    setObjectName(QStringLiteral("ffmpegCapabilitiesView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 0);
    row->setSpacing(12);
    // Spinner and icon share this fixed 20 by 20 box, so the texts do not shift when one replaces
    // the other.
    auto* indicator = new QWidget;
    indicator->setFixedSize(20, 20);
    auto* indicatorLayout = new QHBoxLayout(indicator);
    indicatorLayout->setContentsMargins(0, 0, 0, 0);
    spinner_ = new ProgressSpinner(20, 2, indicator);
    indicatorLayout->addWidget(spinner_);
    icon_ = plainLabel(indicator);
    icon_->setObjectName(QStringLiteral("encoderIndicator"));
    indicatorLayout->addWidget(icon_);
    row->addWidget(indicator, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = plainLabel();
    QFont semi = title_->font();
    semi.setWeight(QFont::DemiBold);
    title_->setFont(semi);
    texts->addWidget(title_);
    status_ = plainLabel();
    status_->setObjectName(QStringLiteral("encoderStatus"));
    status_->setWordWrap(true);
    QFont small = status_->font();
    small.setPixelSize(12);
    status_->setFont(small);
    texts->addWidget(status_);
    row->addLayout(texts, 1);
    ready_ = plainLabel();
    ready_->setObjectName(QStringLiteral("encoderReady"));
    theme::setTextColour(ready_, theme::green);
    row->addWidget(ready_, 0, Qt::AlignVCenter);
    retry_ = new QPushButton;
    retry_->setObjectName(QStringLiteral("encoderRetry"));
    connect(retry_, &QPushButton::clicked, this, [this] {
        // An empty function is allowed; the button then does nothing.
        if (onRetry_) {
            onRetry_();
        }
    });
    row->addWidget(retry_, 0, Qt::AlignVCenter);
    rebuild();
}

void FfmpegCapabilitiesView::setResult(const HardwareEncoderResult& result) {
    result_ = result;
    rebuild();
}

QString FfmpegCapabilitiesView::statusText() const { return status_->text(); }

QString FfmpegCapabilitiesView::trailing() const {
    // isVisibleTo asks whether the label would show if this view were shown, so the answer also
    // holds before the view is on screen.
    if (ready_->isVisibleTo(this)) {
        return QStringLiteral("ready");
    }
    if (retry_->isVisibleTo(this)) {
        return QStringLiteral("retry");
    }
    return QString();
}

// Sets each text, colour and visibility from result_ anew, so no trace of the previous state stays
// and calling it again is harmless.
void FfmpegCapabilitiesView::rebuild() {
    const auto l10n = AppLocalizations::of(this);
    const EncoderLineState state = encoderLineState(result_);
    title_->setText(l10n->videoEncoder());
    spinner_->setVisible(state == EncoderLineState::probing);
    icon_->setVisible(state != EncoderLineState::probing);
    switch (state) {
    case EncoderLineState::probing:
        status_->setText(l10n->checkingVideoEncoder());
        theme::setTextColour(status_, QColor(255, 255, 255, 0x8A));
        break;
    case EncoderLineState::found:
        icon_->setPixmap(shellIcon(QStringLiteral("check_circle"), theme::green, true).pixmap(20, 20));
        // The found state guarantees a non-empty list, which first() needs. It names the encoder
        // that comes first in probe order.
        status_->setText(l10n->renderingExportUse(isolated(label(result_.encoders->first()))));
        theme::setTextColour(status_, QColor(255, 255, 255, 0x8A));
        break;
    case EncoderLineState::failed:
        icon_->setPixmap(shellIcon(QStringLiteral("error_outline"), theme::orange).pixmap(20, 20));
        status_->setText(l10n->noWorkingH264());
        theme::setTextColour(status_, theme::orange);
        break;
    }
    ready_->setText(l10n->readyLabel());
    ready_->setVisible(state == EncoderLineState::found);
    retry_->setText(l10n->tryAgainLabel());
    retry_->setVisible(state == EncoderLineState::failed);
}

void FfmpegCapabilitiesView::showEvent(QShowEvent* event) {
    rebuild();  // the language of the scope the view was placed in
    QWidget::showEvent(event);
}

// The texts are stored in the labels, so a new language needs them set again.
void FfmpegCapabilitiesView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        rebuild();
    }
    QWidget::changeEvent(event);
}

}  // namespace cutloom
