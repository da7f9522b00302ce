/*
 * Lets the user pick resolution, frame rate, quality and codec for one reel, and shows what the
 * picks lead to. The choices live in state_: a changed control writes its field there and calls
 * refresh(), which derives the summary, the codec note and the warning from it. retranslate() sets
 * the fixed texts and ends in refresh(), so a language change goes through the same path. The size
 * and bitrate arithmetic sits in ExportSettingsDialogState, which needs no widgets. Confirming
 * copies state_ into result_, which stays empty otherwise.
 */
#include "app/render/render_options_dialog.h"

#include "app/core/bidi_text.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/render/reel_command.h"
#include "app/tools/ffmpeg_service.h"
#include "app/ui/dialog_buttons.h"
#include "app/ui/plain_text.h"
#include "app/ui/section_card.h"
#include "app/ui/segmented_choice.h"
#include "app/ui/theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace cutloom {

namespace {
constexpr int kColumnWidth = 460;
constexpr std::array<int, 5> kFrameRates{24, 25, 30, 50, 60};

QLabel* choiceLabel(QWidget* parent) {
    auto* l = plainLabel(parent);
    l->setProperty("role", QStringLiteral("secondary"));
    return l;
}
}  // namespace

// Filled by position, so the order must follow the struct's fields. Output folder and file name
// are not carried over.
ExportSettingsDialogState ExportSettingsDialogState::fromOptions(const RenderOptions& options) {
    return {options.resolution, options.fps, options.quality, options.hevc};
}

RenderOptions ExportSettingsDialogState::options() const {
    RenderOptions o;
    o.resolution = resolution;
    o.fps = fps;
    o.quality = quality;
    o.hevc = hevc;
    return o;
}

// The number of decimals is chosen before rounding: 9960 kbps is 9.96 and shows as "10.0", while
// 10000 shows as "10". QString::number ignores the locale, so the separator is a point everywhere.
QString formatMbps(int kbps) {
    const double mbps = kbps / 1000.0;
    return mbps < 10 ? QString::number(mbps, 'f', 1) : QString::number(mbps, 'f', 0);
}

QString ExportSettingsDialogState::Summary::line() const {
    return QString::number(width) + QStringLiteral("×") + QString::number(height) + QStringLiteral(" • ") +
           aspectLabel + QStringLiteral(" • ±") + mbps + QStringLiteral(" Mbps");
}

QString ExportSettingsDialogState::Summary::shownLine() const {
    return leftToRightIsolate(QString::number(width) + QStringLiteral("×") + QString::number(height)) +
           QStringLiteral(" • ") + leftToRightIsolate(aspectLabel) + QStringLiteral(" • ") +
           leftToRightIsolate(QStringLiteral("±") + mbps + QStringLiteral(" Mbps"));
}

ExportSettingsDialogState::Summary ExportSettingsDialogState::summary(ReelAspect aspect) const {
    Summary s;
    const auto [w, h] = evenScaledSize(resolution, aspect);
    s.width = w;
    s.height = h;
    s.aspectLabel = label(aspect);
    // The size is the scaled one for this aspect, not the nominal resolution. One factor is
    // widened first so that the pixel count is multiplied in 64 bits.
    s.bitrateKbps = videoBitrateKbps(quality, fps, hevc, qint64(w) * h);
    s.mbps = formatMbps(s.bitrateKbps);
    return s;
}

bool ExportSettingsDialogState::warnsUpscale() const { return info(resolution).height > 1080; }

// A label without a space comes back whole.
QString resolutionSegmentLabel(OutputResolution resolution) {
    return outputResolutionLabel(resolution).section(QLatin1Char(' '), 0, 0);
}

RenderOptionsDialog::RenderOptionsDialog(ReelDraft draft, const RenderOptions& initial, QWidget* parent)
    : QDialog(parent), draft_(std::move(draft)), state_(ExportSettingsDialogState::fromOptions(initial)) {
    setObjectName(QStringLiteral("renderOptionsDialog"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 22, 24, 18);
    outer->setSpacing(14);
    title_ = plainLabel(this);
    title_->setObjectName(QStringLiteral("dialogTitle"));
    title_->setProperty("role", QStringLiteral("subtitle"));
    outer->addWidget(title_);

    // The choices: a column that scrolls when the window is too low for it.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("renderOptionsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* columnWidget = new QWidget(scroll);
    columnWidget->setFixedWidth(kColumnWidth);
    auto* column = new QVBoxLayout(columnWidget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    // Takes the member pointers by reference and fills them in, so the calls below both create the
    // widgets and fix their order in the column. Left alignment keeps a choice from being
    // stretched to the column's width.
    const auto addChoice = [&](QLabel*& label, SegmentedChoice*& choice, const QString& name) {
        label = choiceLabel(columnWidget);
        choice = new SegmentedChoice(columnWidget);
        choice->setObjectName(name);
        column->addWidget(label);
        column->addWidget(choice, 0, Qt::AlignLeft);
        column->addSpacing(8);
    };
    addChoice(resolutionLabel_, resolution_, QStringLiteral("resolutionChoice"));
    addChoice(fpsLabel_, fps_, QStringLiteral("fpsChoice"));
    addChoice(qualityLabel_, quality_, QStringLiteral("qualityChoice"));
    addChoice(codecLabel_, codec_, QStringLiteral("codecChoice"));

    QList<SegmentedChoice::Segment> resolutions;
    // The segment's value is the enum's number. The valueChanged handler casts it back, and
    // showEvent uses the same number to find the button to focus.
    for (OutputResolution r : enumValues<OutputResolution>()) resolutions.append({int(r), resolutionSegmentLabel(r)});
    resolution_->setSegments(resolutions, int(state_.resolution));
    QList<SegmentedChoice::Segment> rates;
    // "30 fps" reads so on a right-to-left page too.
    for (int f : kFrameRates) rates.append({f, leftToRightIsolate(QString::number(f) + QStringLiteral(" fps"))});
    fps_->setSegments(rates, state_.fps);
    QList<SegmentedChoice::Segment> qualities;
    // The labels stay empty until retranslate() sets them by position, so its draft, standard,
    // high must follow the order of enumValues<RenderQuality>().
    for (RenderQuality q : enumValues<RenderQuality>()) qualities.append({int(q), QString()});
    quality_->setSegments(qualities, int(state_.quality));
    codec_->setSegments({{false, QStringLiteral("H.264")}, {true, QStringLiteral("HEVC (H.265)")}}, state_.hevc);

    // The handlers are connected after the initial values are set, at a point where summary_,
    // codecNote_ and warning_ are still null. refresh() writes to those three, so no choice may
    // change its value until they have been created further down.
    connect(resolution_, &SegmentedChoice::valueChanged, this, [this](const QVariant& v) {
        state_.resolution = OutputResolution(v.toInt());
        refresh();
    });
    connect(fps_, &SegmentedChoice::valueChanged, this, [this](const QVariant& v) {
        state_.fps = v.toInt();
        refresh();
    });
    connect(quality_, &SegmentedChoice::valueChanged, this, [this](const QVariant& v) {
        state_.quality = RenderQuality(v.toInt());
        refresh();
    });
    connect(codec_, &SegmentedChoice::valueChanged, this, [this](const QVariant& v) {
        state_.hevc = v.toBool();
        refresh();
    });

    // The last addChoice has already added 8 of the 12 pixels wanted here.
    column->addSpacing(12 - 8);
    summary_ = plainLabel(columnWidget);
    summary_->setObjectName(QStringLiteral("renderSummary"));
    QFont small = summary_->font();
    small.setPixelSize(12);
    summary_->setFont(small);
    column->addWidget(summary_);
    codecNote_ = plainLabel(columnWidget);
    codecNote_->setObjectName(QStringLiteral("codecNote"));
    codecNote_->setWordWrap(true);
    codecNote_->setFont(small);
    codecNote_->setProperty("role", QStringLiteral("secondary"));
    column->addWidget(codecNote_);
    warning_ = plainLabel(columnWidget);
    warning_->setObjectName(QStringLiteral("upscaleWarning"));
    warning_->setWordWrap(true);
    warning_->setFont(small);
    theme::setTextColour(warning_, theme::amber);
    column->addWidget(warning_);
    column->addStretch(1);
    columnWidget->setObjectName(QStringLiteral("renderOptionsColumn"));
    // The selector names this one widget, so the transparent background does not spread to the
    // controls inside it. It has to match the object name set just above.
    columnWidget->setStyleSheet(QStringLiteral("QWidget#renderOptionsColumn { background: transparent; }"));
    scroll->setWidget(columnWidget);
    scroll->viewport()->setAutoFillBackground(false);
    // The horizontal bar is switched off, so an area narrower than the fixed column would cut it
    // with no way to scroll there. The extra 12 pixels leave room beside the column for a vertical
    // bar.
    scroll->setMinimumWidth(kColumnWidth + 12);
    outer->addWidget(scroll, 1);

    const DialogButtons buttons = addDialogButtons(this, outer, "confirmButton");
    cancel_ = buttons.cancel;
    confirm_ = buttons.confirm;
    confirm_->setIcon(importGlyph(QStringLiteral("smart_display"), Qt::white));
    confirm_->setDefault(true);
    // result_ has to be set before accept(), because accept() emits finished and askRenderOptions
    // reads chosenOptions() in its handler for that signal.
    connect(confirm_, &QPushButton::clicked, this, [this] {
        result_ = state_.options();
        accept();
    });
    // The texts must be in place before the height is measured below, since the wrapped labels
    // take their height from them.
    retranslate();
    refresh();
    // Every row at once (the warning included) when the screen is tall enough; a low one scrolls.
    warning_->setVisible(true);
    // A hidden label takes no space in a layout, which is why the warning is shown for the
    // measurement and then set back to what the state asks for. heightForWidth gives -1 when
    // nothing in the layout depends on the width, and the size hint steps in. A column of 430 gets
    // 430, one of 600 gets 520 and scrolls.
    const int wanted = columnWidget->layout()->heightForWidth(kColumnWidth);
    warning_->setVisible(state_.warnsUpscale());
    scroll->setMinimumHeight(std::min(wanted > 0 ? wanted : columnWidget->sizeHint().height(), 520));
}

void RenderOptionsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The dialog opens on its first choice, so Tab walks the choices in order.
    if (QAbstractButton* chosen = resolution_->buttons().value(int(state_.resolution), nullptr)) chosen->setFocus();
}

void RenderOptionsDialog::changeEvent(QEvent* event) {
    // The texts are replaced in place, so the choices made so far survive a language switch.
    if (event->type() == QEvent::LanguageChange) retranslate();
    QDialog::changeEvent(event);
}

void RenderOptionsDialog::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    setWindowTitle(l10n->renderAction());
    title_->setText(l10n->renderAction());
    resolutionLabel_->setText(l10n->resolutionLabel());
    fpsLabel_->setText(l10n->frameRate());
    qualityLabel_->setText(l10n->qualityLabel());
    codecLabel_->setText(l10n->codec());
    quality_->setLabels({l10n->draft(), l10n->standard(), l10n->high()});
    cancel_->setText(l10n->cancel());
    confirm_->setText(l10n->renderAction());
    // The codec note and the warning are translated too, but depend on the state, so they are set
    // there and not here.
    refresh();
}

void RenderOptionsDialog::refresh() {
    const auto l10n = AppLocalizations::of(this);
    summary_->setText(state_.summary(draft_.aspect).shownLine());
    codecNote_->setText(state_.hevc ? l10n->hevcSmallerFiles() : l10n->h264MostCompatible());
    warning_->setVisible(state_.warnsUpscale());
    // Set even while the warning is hidden, so the text is current whenever the row appears.
    warning_->setText(l10n->sourcesSmallerUpscaled(outputResolutionLabel(state_.resolution)));
}

}  // namespace cutloom
