/*
 * Collects a prompt, an aspect ratio and a length, and turns them into a queued video job. The
 * panel's controls write into VeoPanelState, whose changed() signal makes the panel redraw from
 * it; setters that ignore equal values keep this from looping. generate() goes from the access
 * check to the cost confirmation to the queue, checking after each wait that the panel is still
 * there and visible. The queued job carries its own copies and handles, so it no longer depends on
 * the panel: it generates the video, adds it as an asset of the project and then queues its
 * analysis.
 */
#include "app/ai/veo_panel.h"

#include "app/ai/ai_access_check.h"
#include "app/ai/media_generation.h"
#include "app/ai/prompt_field.h"
#include "app/core/app_failure.h"
#include "app/core/provider_container.h"
#include "app/data/data_providers.h"
#include "app/l10n/catalogue_texts.h"
#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "app/sources/media_import.h"
#include "app/tools/tool_providers.h"
#include "app/sources/source_providers.h"
#include "app/ui/plain_text.h"
#include "app/ui/scrolling_column.h"
#include "app/ui/dialogs.h"
#include "app/ui/segmented_choice.h"
#include "app/ui/shared_controls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace cutloom {

namespace {
// The context for the continuations here. It puts them on the application object's thread and,
// unlike the panel, does not cancel the chain when the panel is destroyed, so a running job can
// still add its video. In return, each step that touches the panel has to check for itself that it
// still exists.
QObject* ui() { return QCoreApplication::instance(); }
}  // namespace

// The screen is also the QObject parent, so this state is destroyed with it.
VeoPanelState::VeoPanelState(ProviderContainer& container, Project project, QWidget* screen)
    : QObject(screen), container_(container), project_(std::move(project)), screen_(screen) {}

// False as well when the screen exists but is hidden, for example with a hidden parent. generate()
// then stops before it opens a dialog or queues a job.
bool VeoPanelState::shown() const { return screen_ && screen_->isVisible(); }

void VeoPanelState::setPrompt(const QString& prompt) {
    // The early return keeps changed() for real changes, which ends the round trip between a
    // control and the panel's refresh().
    if (prompt == prompt_) return;
    prompt_ = prompt;
    emit changed();
}

void VeoPanelState::setAspect(const QString& aspect) {
    if (aspect == aspect_) return;
    aspect_ = aspect;
    emit changed();
}

void VeoPanelState::setLengthSeconds(int seconds) {
    // Clamping comes before the comparison: 12 becomes 8, and if the length is already 8 nothing
    // is emitted.
    seconds = qBound(kMinSeconds, seconds, kMaxSeconds);
    if (seconds == length_) return;
    length_ = seconds;
    emit changed();
}

// QString::number ignores the locale, so the decimal sign is a point in every language: 4 seconds
// give 0.60 and 8 give 1.20.
QString VeoPanelState::costText(int seconds) { return QString::number(seconds * kDollarsPerSecond, 'f', 2); }

// A prompt of exactly 40 characters stays whole; one of 41 keeps its first 40 and gains the
// ellipsis.
QString VeoPanelState::jobTitle(const QString& prompt) {
    return QStringLiteral("Veo: ") + (prompt.size() > 40 ? prompt.left(40) + QStringLiteral("…") : prompt);
}

QString VeoPanelState::assetTitle(const QString& prompt) { return QStringLiteral("[AI] ") + prompt.left(50); }

// Each wait, for access and for the answer, can outlast the panel, so both continuations hold a
// QPointer and test it before use. Stopping at any of these points completes the future normally,
// with nothing queued.
QFuture<void> VeoPanelState::generate() {
    if (!canGenerate()) return QtFuture::makeReadyFuture();
    QPointer<VeoPanelState> self(this);
    return checkMediaAiAccess(screen_, container_)
        .then(ui(),
              [self](const std::optional<AiAccess>& access) -> QFuture<void> {
                  // An empty access ends the request quietly here, before any cost is shown.
                  if (!access || !self || !self->shown()) return QtFuture::makeReadyFuture();
                  const auto l10n = AppLocalizations::of(self->screen_);
                  const QString cost = QStringLiteral("$") + costText(self->length_);
                  return showConfirmDialog(self->screen_, l10n->generateAction(),
                                           l10n->estimatedCostAndMinutes(cost), l10n->generateAction())
                      .then(ui(), [self, access](bool confirmed) {
                          if (!confirmed || !self || !self->shown()) return;
                          // What was confirmed is what the job makes, whatever changes afterwards.
                          const QString prompt = self->prompt_.trimmed();
                          // The prompt is read again after the dialog, so one emptied in the
                          // meantime queues nothing.
                          if (prompt.isEmpty()) return;
                          const QString aspect = self->aspect_;
                          const int seconds = self->length_;
                          // From here on the job works with locals, because it may run when this
                          // state no longer exists. The services are read from the container now,
                          // so the job does not capture the container either.
                          const Project project = self->project_;
                          ProviderContainer& container = self->container_;
                          const auto service = container.read(aiServiceProvider);
                          const auto projects = container.read(projectRepositoryProvider);
                          const auto import = container.read(mediaImportProvider);
                          // The job holds its own share of the client, as generateVideo() gets
                          // only a reference to it.
                          const std::shared_ptr<const Gemini> client = access->client;
                          // The kind has to be one that the panel's job strip lists, or the new
                          // job would not show up there. The title is passed verbatim because it
                          // contains the user's own prompt, not a catalogue text.
                          container.read(jobQueueProvider)
                              ->enqueue(JobKind::download, CatalogueText::verbatim(jobTitle(prompt)),
                                        project.id,
                                        [service, projects, import, client, aspect, seconds, project,
                                         prompt](JobContext job) -> QFuture<void> {
                                            const CancelTokenPtr cancel = job.cancelToken();
                                            // The job's cancel token goes into the generation
                                            // itself, and status texts are passed on to the job as
                                            // they arrive.
                                            return generateVideo(
                                                       *service, *client, aspect, cancel,
                                                       [job](const QString& status) {
                                                           job.report(CatalogueText::verbatim(status));
                                                       },
                                                       project.id, project.rootPath, prompt, seconds)
                                                .then(ui(),
                                                      [job, cancel, projects, import,
                                                       prompt](const GenerationRow& row) -> QFuture<void> {
                                                          // A job cancelled while the file came in adds nothing.
                                                          if (cancel && cancel->isCancelled()) {
                                                              // Throwing makes the job's future fail as cancelled;
                                                              // a plain return would let it end as a success. The
                                                              // default catalogue is used because the job has no
                                                              // widget to take a language from.
                                                              throw CancelledFailure(
                                                                  defaultLocalizations()->cancelledStatus());
                                                          }
                                                          const QString path = row.outputPath.value_or(QString());
                                                          // The reference joins the prefix "veo:" and the
                                                          // generation's id, which ties the asset back to the
                                                          // row it came from.
                                                          return projects
                                                              ->addAsset({.localPath = path,
                                                                          .projectId = row.projectId.value_or(QString()),
                                                                          .sourceRef = QStringLiteral("veo:") + row.id,
                                                                          .sourceType = QStringLiteral("ai"),
                                                                          .title = assetTitle(prompt)})
                                                              .then(ui(), [job, import, path](const MediaAsset& asset) {
                                                                  // Runs only once the asset has been added. If adding
                                                                  // it fails, this step is skipped, so the job gets no
                                                                  // result path and no analysis is queued.
                                                                  job.setResult(path);
                                                                  import->enqueueAnalyze(asset);
                                                              });
                                                      })
                                                .unwrap();
                                        });
                          // The job is already queued at this point; only the notice depends on a
                          // visible panel.
                          if (self->shown()) {
                              showSnack(self->screen_, AppLocalizations::of(self->screen_)->videoGenerationAddedQueue());
                          }
                      });
              })
        .unwrap();
}

VeoPanel::VeoPanel(ProviderContainer& container, Project project, QWidget* parent)
    : QWidget(parent), container_(container), project_(std::move(project)) {
    setObjectName(QStringLiteral("veoPanel"));
    // Created before the controls, since the aspect choice and the slider take their starting
    // values from it.
    state_ = new VeoPanelState(container_, project_, this);

    auto* column = makeScrollingColumn(this);
    // The controls are made children of the column's own widget, not of the panel, so that they
    // scroll with it.
    QWidget* body = column->parentWidget();
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);

    promptLabel_ = plainLabel(body);
    column->addWidget(promptLabel_);
    prompt_ = makePromptField(3, 6, body);
    promptLabel_->setBuddy(prompt_);
    column->addWidget(prompt_);

    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    aspect_ = new SegmentedChoice(body);
    aspect_->setObjectName(QStringLiteral("aspectChoice"));
    // The first string of each pair matches the form VeoPanelState keeps, so "9:16" is selected at
    // the start.
    aspect_->setSegments({{QStringLiteral("9:16"), QStringLiteral("9:16")}, {QStringLiteral("16:9"), QStringLiteral("16:9")}},
                         state_->aspect());
    row->addWidget(aspect_);
    lengthLabel_ = plainLabel(body);
    lengthLabel_->setObjectName(QStringLiteral("lengthLabel"));
    row->addWidget(lengthLabel_);
    slider_ = new QSlider(Qt::Horizontal, body);
    slider_->setObjectName(QStringLiteral("lengthSlider"));
    // Uses the same limits as the clamp in setLengthSeconds(), so every slider position is a
    // length the state accepts unchanged.
    slider_->setRange(VeoPanelState::kMinSeconds, VeoPanelState::kMaxSeconds);
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    slider_->setTickInterval(1);
    slider_->setTickPosition(QSlider::TicksBelow);
    slider_->setFixedWidth(160);
    slider_->setValue(state_->lengthSeconds());
    lengthLabel_->setBuddy(slider_);
    row->addWidget(slider_);
    row->addStretch(1);
    cost_ = plainLabel(body);
    cost_->setObjectName(QStringLiteral("costLabel"));
    row->addWidget(cost_);
    generate_ = new QPushButton(shellIcon(QStringLiteral("auto_awesome")), QString(), body);
    generate_->setObjectName(QStringLiteral("generateButton"));
    generate_->setProperty("role", QStringLiteral("filled"));
    generate_->setDefault(true);
    row->addWidget(generate_);
    column->addLayout(row);

    hint_ = plainLabel(body);
    hint_->setObjectName(QStringLiteral("veoHint"));
    hint_->setProperty("role", QStringLiteral("secondary"));
    hint_->setStyleSheet(QStringLiteral("font-size: 11px;"));
    hint_->setWordWrap(true);
    column->addWidget(hint_);

    // Limited to this project and to download jobs, the kind under which generate() queues its
    // work.
    jobs_ = new ProjectJobsStrip(container_.read(jobQueueProvider).get(), project_.id,
                                 std::set<JobKind>{JobKind::download}, body);
    column->addWidget(jobs_);
    column->addStretch(1);

    // The connections are made after the starting values are set, so building the panel sends
    // nothing back to the state. With state_ as the context they end when it is destroyed.
    connect(prompt_, &QPlainTextEdit::textChanged, state_, [this] { state_->setPrompt(prompt_->toPlainText()); });
    connect(aspect_, &SegmentedChoice::valueChanged, state_,
            [this](const QVariant& value) { state_->setAspect(value.toString()); });
    connect(slider_, &QSlider::valueChanged, state_, [this](int value) { state_->setLengthSeconds(value); });
    connect(generate_, &QPushButton::clicked, state_, [this] { state_->generate(); });
    connect(state_, &VeoPanelState::changed, this, &VeoPanel::refresh);
    // Nothing has emitted changed() yet, so the first texts and the button's state are filled in
    // directly.
    refresh();
}

// Redraws everything that depends on the state or the language. It runs after every accepted edit,
// so it must stay cheap and must not change the state.
void VeoPanel::refresh() {
    const auto l10n = AppLocalizations::of(this);
    promptLabel_->setText(l10n->bRollPrompt());
    prompt_->setPlaceholderText(l10n->eGCloseUp());
    lengthLabel_->setText(l10n->durationSeconds(state_->lengthSeconds()));
    // Covers a length set in code. Moving the slider calls setLengthSeconds() with the value it
    // already has, which returns without another changed().
    if (slider_->value() != state_->lengthSeconds()) slider_->setValue(state_->lengthSeconds());
    cost_->setText(QStringLiteral("≈ $") + VeoPanelState::costText(state_->lengthSeconds()));
    generate_->setText(l10n->generateAction());
    generate_->setEnabled(state_->canGenerate());
    hint_->setText(l10n->needsAccessVeoModel());
}

// Texts are taken again on showing, because the catalogue is looked up through the widget and may
// differ from the one found during construction.
void VeoPanel::showEvent(QShowEvent* event) {
    refresh();
    QWidget::showEvent(event);
}

void VeoPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

}  // namespace cutloom
