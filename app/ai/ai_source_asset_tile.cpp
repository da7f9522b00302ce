/*
 * Shows a media source as a row with a check box, title and transcript status, and below it either
 * the progress of a running transcription or a notice offering to get a transcript. The tile
 * redraws from its input and the job queue whenever either changes, and passes the asset and any
 * job failure down to the notice. The notice chooses between importing the source's subtitle file
 * and queueing a transcription, remembers that choice when it draws, and carries it out on a
 * press. The owner decides the selection: a click only asks, and the box then follows the input.
 */
#include "app/ai/ai_source_asset_tile.h"

#include "app/captions/whisper_model_store.h"
#include "app/captions/whisper_service.h"
#include "app/core/provider_container.h"
#include "app/core/timecode.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/tools/media_files.h"
#include "app/tools/tool_providers.h"
#include "app/captions/whisper_providers.h"
#include "app/ui/dialogs.h"
#include "app/ui/line_clamp_label.h"
#include "app/ui/plain_text.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QCheckBox>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace cutloom {

namespace {
constexpr int kIconSize = 18;
// Used both as the gap after the check box and in the indent of the details, so that the two stay
// in line.
constexpr int kCheckGap = 10;

// Small text: the page's style sheet sets sizes, so the size goes into the widget's own sheet.
void makeSmall(QWidget* widget) { widget->setStyleSheet(QStringLiteral("font-size: 12px;")); }
}  // namespace

// Joins word, percentage and message with spaces, leaving out what is absent. For example, the
// word "Working" with progress 0.426 and message "part 2" gives "Working 43% • part 2". Progress
// outside 0 to 1 is clamped, so 1.3 shows as 100%.
QString transcriptionProgressLine(const QString& transcribingWord, std::optional<double> progress,
                                  const std::optional<QString>& message) {
    QStringList parts{transcribingWord};
    if (progress) {
        parts << QString::number(qRound64(std::clamp(*progress, 0.0, 1.0) * 100)) + QLatin1Char('%');
    }
    if (message && !message->isEmpty()) {
        parts << QStringLiteral("• ") + *message;
    }
    return parts.join(QLatin1Char(' '));
}

// ---- AiTranscriptionNotice ----

AiTranscriptionNotice::AiTranscriptionNotice(ProviderContainer& container, MediaAsset asset,
                                             std::optional<QString> error, QWidget* parent)
    : QWidget(parent),
      container_(container),
      asset_(std::move(asset)),
      error_(std::move(error)),
      settings_(container.read(shellSettingsProvider)) {
    setObjectName(QStringLiteral("aiTranscriptionNotice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    icon_ = plainLabel(this);
    icon_->setObjectName(QStringLiteral("aiTranscriptionNoticeIcon"));
    icon_->setFixedSize(kIconSize, kIconSize);
    row->addWidget(icon_, 0, Qt::AlignTop);
    text_ = plainLabel(this);
    text_->setObjectName(QStringLiteral("aiTranscriptionNoticeText"));
    text_->setWordWrap(true);
    // Error text is shown as it stands, so characters that look like markup are not interpreted.
    text_->setTextFormat(Qt::PlainText);
    makeSmall(text_);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("aiTranscriptionNoticeButton"));
    button_->setCursor(Qt::PointingHandCursor);
    row->addWidget(button_, 0, Qt::AlignVCenter);
    connect(button_, &QPushButton::clicked, this, &AiTranscriptionNotice::run);
    // Of the settings, these two keys alone redraw the notice; the model decides the name shown
    // and whether the button can be used.
    connect(settings_.get(), &ShellSettings::changed, this, [this](const QString& key) {
        if (key == QLatin1String(setting_keys::whisperModel) || key == QLatin1String(setting_keys::whisperLanguage)) refresh();
    });
    refresh();
}

void AiTranscriptionNotice::setAsset(MediaAsset asset) {
    asset_ = std::move(asset);
    refresh();
}

void AiTranscriptionNotice::setError(std::optional<QString> error) {
    // The tile passes the error on at each of its redraws without a running job, so an unchanged
    // one stops here and saves a refresh. An empty string is still an error and differs from none.
    if (error == error_) return;
    error_ = std::move(error);
    refresh();
}

// Looks at the disk on each call, because the stored path can outlast the file. A folder at that
// path does not count.
bool AiTranscriptionNotice::hasSubtitleFile() const {
    return asset_.subtitlePath && !asset_.subtitlePath->isEmpty() && QFileInfo(*asset_.subtitlePath).isFile();
}

// The text, the installed check and the queued job all get their model here, so they follow the
// same rule for turning the setting into a model.
WhisperModel AiTranscriptionNotice::model() const {
    const AppSettings typed = typedSettings(*settings_, {setting_keys::whisperModel});
    return container_.read(whisperModelStoreProvider)->pickInstalled(typed.whisperModel);
}

// Asked separately because model() returns a model in any case, which does not prove that it is
// installed.
bool AiTranscriptionNotice::modelInstalled() const {
    return container_.read(whisperModelStoreProvider)->stateOf(model()) == ModelState::installed;
}

// One colour for the icon and the painted background, so the two cannot disagree on whether this
// is an error.
QColor AiTranscriptionNotice::caseColour() const { return error_ ? theme::error : theme::orange; }

void AiTranscriptionNotice::refresh() {
    const auto l10n = AppLocalizations::of(this);
    const bool subtitle = hasSubtitleFile();
    const WhisperModel chosen = model();
    const bool installed = modelInstalled();
    const QString modelName = label(chosen);
    // The error decides the text and button label before the other cases, but not the action: a
    // retry still imports the subtitle file if there is one, and otherwise transcribes.
    if (error_) {
        text_->setText(l10n->transcriptionFailedWithError(*error_));
        button_->setText(l10n->retryAction());
    } else {
        if (subtitle) {
            text_->setText(l10n->sourceNoTranscriptOwnSubtitles());
        } else if (installed) {
            text_->setText(l10n->sourceNoTranscriptTranscribeOffline(modelName));
        } else {
            text_->setText(l10n->sourceNoTranscriptModelMissing(modelName));
        }
        // The message says when the source's own subtitles will be used; the button transcribes.
        button_->setText(l10n->transcribeNow());
    }
    const QColor colour = caseColour();
    icon_->setPixmap(shellIcon(error_ ? QStringLiteral("error_outline") : QStringLiteral("info_outline"), colour)
                         .pixmap(kIconSize, kIconSize));
    // A subtitle file goes before the model, so the button works without an installed model when
    // there is a file. With neither, the case is none and the button is off. run() acts on this
    // stored case.
    shownCase_ = subtitle ? Case::subtitle : installed ? Case::transcribe : Case::none;
    // The running flag is part of the test because a settings change can refresh the notice in the
    // middle of an action and must not enable the button again.
    button_->setEnabled(shownCase_ != Case::none && !running_);
    // The background is painted by this widget itself, so a change of colour needs a repaint of
    // its own.
    update();
}

void AiTranscriptionNotice::run() {
    // The press does what the button said when it was shown; a subtitle file that went away since
    // then fails the import and is told, it does not start a transcription instead.
    if (running_ || shownCase_ == Case::none) return;
    const bool subtitle = shownCase_ == Case::subtitle;
    auto service = container_.read(whisperServiceProvider);
    // The action gets copies, so a later setAsset() does not change which source it works on.
    const MediaAsset asset = asset_;
    std::function<QFuture<void>()> action;
    if (subtitle) {
        // The empty continuation drops the transcript, so that both actions have the same type, a
        // future without a value.
        action = [service, asset] { return service->importSourceSubtitle(asset).then([](const Transcript&) {}); };
    } else {
        // Language and model are read at the press, so the job uses the settings as they are now.
        const QString language = typedSettings(*settings_, {setting_keys::whisperLanguage}).whisperLanguage;
        const WhisperModel chosen = model();
        action = [service, asset, language, chosen] {
            // The job's own outcome shows on the tile; only a refused queueing is a failure here.
            QFuture<void> job = service->enqueueTranscription(asset, language, chosen);
            // A job future that is already finished is passed on with its failure, if it has one.
            // Otherwise a finished future stands in for it, so the button waits for the queueing
            // and not for the whole transcription.
            return job.isFinished() ? job : QtFuture::makeReadyFuture();
        };
    }
    // Set before the action starts, so that a refresh caused by the action already finds the
    // button locked.
    running_ = true;
    button_->setEnabled(false);
    QPointer<AiTranscriptionNotice> self(this);
    // The outcome is ignored here, since success and failure both unlock the button. The refresh
    // then works out the case anew, for instance after the subtitle file has gone.
    runWithErrorNotice(this, action).then(this, [self](bool) {
        if (!self) return;
        self->running_ = false;
        self->refresh();
    });
}

void AiTranscriptionNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The case colour at 12 percent opacity lets the page show through and keeps the text readable
    // on it.
    QColor fill = caseColour();
    fill.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void AiTranscriptionNotice::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

void AiTranscriptionNotice::showEvent(QShowEvent* event) {
    // The subtitle file and the models may have changed while the notice was hidden.
    refresh();
    QWidget::showEvent(event);
}

// ---- AiSourceAssetTile ----

AiSourceAssetTile::AiSourceAssetTile(ProviderContainer& container, AiSourceAssetTileInput input,
                                     std::function<void(bool)> onToggle, QWidget* parent)
    : QWidget(parent),
      container_(container),
      input_(std::move(input)),
      onToggle_(std::move(onToggle)),
      jobs_(container.read(jobQueueProvider)) {
    setObjectName(QStringLiteral("aiSourceAssetTile"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(8);

    auto* row = new QHBoxLayout();
    row->setSpacing(kCheckGap);
    check_ = new QCheckBox(this);
    check_->setObjectName(QStringLiteral("aiSourceCheck"));
    row->addWidget(check_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    title_ = new LineClampLabel(QString(), 2, this);
    title_->setObjectName(QStringLiteral("aiSourceTitle"));
    QFont titleFont = title_->font();
    titleFont.setWeight(QFont::DemiBold);
    title_->setFont(titleFont);
    texts->addWidget(title_);
    subtitle_ = plainLabel(this);
    subtitle_->setObjectName(QStringLiteral("aiSourceSubtitle"));
    subtitle_->setProperty("role", QStringLiteral("secondary"));
    makeSmall(subtitle_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    column->addLayout(row);

    // Holds the progress widgets and the notice, so the whole lower part can be hidden at once and
    // takes no room in the column then.
    details_ = new QWidget(this);
    details_->setObjectName(QStringLiteral("aiSourceDetails"));
    auto* below = new QVBoxLayout(details_);
    below->setSpacing(6);
    bar_ = new QProgressBar(details_);
    bar_->setObjectName(QStringLiteral("aiSourceProgress"));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(4);
    below->addWidget(bar_);
    progressLine_ = plainLabel(details_);
    progressLine_->setObjectName(QStringLiteral("aiSourceProgressLine"));
    progressLine_->setProperty("role", QStringLiteral("secondary"));
    makeSmall(progressLine_);
    progressLine_->setTextFormat(Qt::PlainText);
    below->addWidget(progressLine_);
    // Starts without an error; the rebuild at the end of this constructor passes on a failed job
    // if there is one.
    notice_ = new AiTranscriptionNotice(container_, input_.asset, std::nullopt, details_);
    below->addWidget(notice_);
    column->addWidget(details_);

    // Has to come after the check box and the details layout exist, as it measures the one and
    // sets the margins of the other.
    indentDetails();
    // The click has already changed the box when the owner is asked. If the owner leaves the input
    // unselected, a box just ticked goes back to unticked; if it calls setInput() with the new
    // selection, the tick stays.
    connect(check_, &QCheckBox::toggled, this, [this](bool checked) {
        QPointer<AiSourceAssetTile> self(this);
        if (onToggle_) onToggle_(checked);
        // The box shows what the owner decided (it may also have replaced this tile).
        if (!self) return;
        // Without the blocker, putting the box back would emit toggled again and ask the owner a
        // second time.
        const QSignalBlocker block(check_);
        check_->setChecked(input_.selected);
    });
    // The queue signals for any job; the rebuild then picks out the ones for this tile's asset.
    connect(jobs_.get(), &JobQueue::changed, this, &AiSourceAssetTile::rebuild);
    rebuild();
}

void AiSourceAssetTile::setInput(AiSourceAssetTileInput input) {
    input_ = std::move(input);
    // The notice gets the new asset before the rebuild, which may show it or give it an error, so
    // it does not draw those for the old source.
    notice_->setAsset(input_.asset);
    rebuild();
}

const AiSourceAssetTileInput& AiSourceAssetTile::input() const { return input_; }

std::optional<JobSnapshot> AiSourceAssetTile::transcriptionJob() const {
    // Newest first: the first one is the source's current transcription.
    for (const JobSnapshot& s : jobs_->snapshotsFor(input_.asset.id)) {
        // The job may be finished or failed as well as running; rebuild() tells these apart. An
        // older failure is hidden once a newer transcription exists.
        if (s.kind == JobKind::transcribe) return s;
    }
    return std::nullopt;
}

void AiSourceAssetTile::rebuild() {
    const auto l10n = AppLocalizations::of(this);
    const std::optional<JobSnapshot> job = transcriptionJob();
    const bool active = job && isJobActive(*job);
    {
        // Setting the box from the input must not look like a click, or the owner would be called
        // for its own change.
        const QSignalBlocker block(check_);
        check_->setChecked(input_.selected);
    }
    const QString name = displayTitle(input_.asset);
    // A numbered source gets its number in front: 3 and "Interview" give "[3] Interview". The
    // accessible name takes the same text, since the check box has no label of its own.
    title_->setFullText(input_.number ? QStringLiteral("[%1] ").arg(*input_.number) + name : name);
    check_->setAccessibleName(title_->fullText());
    const QString duration = formatTimeLabel(input_.asset.durationMs, false);
    // An existing transcript goes before a running job in the status text, just as it hides the
    // details below.
    if (input_.transcribed) {
        subtitle_->setText(l10n->sourceStatusTranscriptReady(duration));
    } else if (active) {
        subtitle_->setText(l10n->sourceStatusTranscribing(duration));
    } else {
        subtitle_->setText(l10n->sourceStatusNoTranscript(duration));
    }

    // The lower part is for a selected source that still lacks a transcript. Inside it, an active
    // job shows the bar and its line, and otherwise the notice takes their place.
    const bool below = input_.selected && !input_.transcribed;
    details_->setVisible(below);
    bar_->setVisible(below && active);
    progressLine_->setVisible(below && active);
    notice_->setVisible(below && !active);
    if (active) {
        if (job->progress) {
            bar_->setRange(0, 1000);
            // A scale of 1000 gives the bar finer steps than whole percents: 0.4257 becomes 426.
            // Clamping keeps the value inside the range.
            bar_->setValue(int(std::lround(std::clamp(*job->progress, 0.0, 1.0) * 1000)));
        } else {
            bar_->setRange(0, 0);  // moving without a value
        }
        progressLine_->setText(transcriptionProgressLine(l10n->transcribing(), job->progress, job->message));
    } else {
        const bool failed = job && job->status == JobStatus::failed;
        // A failed job without a message becomes an empty error, not a missing one, so the notice
        // still shows the failure and offers a retry. Any other state clears an earlier error.
        notice_->setError(failed ? std::optional<QString>(job->error.value_or(QString())) : std::nullopt);
    }
}

// Puts the rebuild off to the next turn of the event loop and merges requests made until then into
// one.
void AiSourceAssetTile::scheduleRebuild() {
    if (rebuildQueued_) return;
    rebuildQueued_ = true;
    QPointer<AiSourceAssetTile> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            // Cleared before the rebuild, so that a request made during it is queued and not lost.
            self->rebuildQueued_ = false;
            self->rebuild();
        },
        Qt::QueuedConnection);
}

void AiSourceAssetTile::indentDetails() {
    // Under the title, past the check box: on the left, or on the right in a right-to-left page.
    const int indent = check_->sizeHint().width() + kCheckGap;
    details_->layout()->setContentsMargins(isRightToLeft() ? 0 : indent, 0, isRightToLeft() ? indent : 0, 0);
}

void AiSourceAssetTile::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) scheduleRebuild();
    // The indent has to change sides when the reading direction does, because the margins are set
    // as fixed left and right values.
    if (event->type() == QEvent::LayoutDirectionChange) indentDetails();
    QWidget::changeEvent(event);
}

void AiSourceAssetTile::showEvent(QShowEvent* event) {
    rebuild();
    QWidget::showEvent(event);
}

}  // namespace cutloom
