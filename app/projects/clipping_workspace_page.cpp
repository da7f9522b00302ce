/*
 * Builds the screen's widgets once, then redraws them from ClippingWorkspaceState each time the
 * state reports a change. User input goes to the state, whose changed signal leads to refresh(),
 * which picks one of four stacked views and fills its panes. Playback ticks take a shorter way and
 * redraw only the crop overlay. Assets, transcript, face plans, waveform and strip picture come
 * from watched providers, each held in a member so that it lives as long as the page needs it. The
 * state has to exist before build(), because the widgets take its player.
 */
#include "app/projects/clipping_workspace_page.h"

#include "app/analysis/analysis_providers.h"
#include "app/analysis/face_paths.h"
#include "app/core/timecode.h"
#include "app/data/data_providers.h"
#include "app/data/query_families.h"
#include "app/player/player_controller.h"
#include "app/player/player_view.h"
#include "app/l10n/enum_label.h"
#include "app/l10n/localizations.h"
#include "app/model/crop_geometry.h"
#include "app/projects/clip_list.h"
#include "app/projects/crop_frame_overlay.h"
#include "app/projects/in_out_mark_button.h"
#include "app/projects/reel_pane.h"
#include "app/projects/segment_list_row.h"
#include "app/projects/source_preview_panel.h"
#include "app/render/render_options_prompt.h"
#include "app/tools/media_files.h"
#include "app/tools/media_file_providers.h"
#include "app/ui/app_navigator.h"
#include "app/ui/async_content.h"
#include "app/ui/choice_dropdown.h"
#include "app/ui/cover_watch.h"
#include "app/ui/dialogs.h"
#include "app/ui/plain_text.h"
#include "app/ui/resizable_pane.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace cutloom {

namespace {

// The hook and clip colours tint the icons of the two add buttons, and the third marks the In
// button. The Out button uses theme::error instead.
const QColor kHookColour(0xFF, 0xB0, 0x20);
const QColor kClipColour(0x3D, 0xA5, 0xF4);
const QColor kInColour(0x34, 0xC7, 0x59);

// The one test for both face modes. watchFacePlans() uses it to decide whether plans are watched
// at all and refreshOverlay() to decide whether they are read, so the two stay in step when a mode
// is added here.
bool followsFaces(ReframeMode mode) { return mode == ReframeMode::autoFace || mode == ReframeMode::autoFaceMulti; }

// An overlay area that stacks the crop frame and the two-face view over the whole video.
class OverlayHost : public QWidget {
public:
    explicit OverlayHost(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    // Gives each child widget the full area, so both overlays share one coordinate space with the
    // host. children() may also hold objects that aren't widgets, hence the cast. A child added
    // later gets its size at the next resize.
    void resizeEvent(QResizeEvent*) override {
        for (QObject* child : children()) {
            if (auto* w = qobject_cast<QWidget*>(child)) w->setGeometry(rect());
        }
    }
};

// Prefers the translated enum label and falls back to the model's own label when there is no
// translation for this aspect.
QString aspectLabelOf(ReelAspect aspect) {
    const std::optional<QString> display = enumLabel(QStringLiteral("ReelAspect"), enumName(aspect));
    return display.value_or(label(aspect));
}

}  // namespace

ClippingWorkspacePage::ClippingWorkspacePage(ProviderContainer& container, const QString& projectId,
                                             const QString& reelId, const std::optional<QString>& assetId,
                                             QWidget* parent)
    : ClippingWorkspacePage(container, projectId, reelId, assetId, PlayerController::create(),
                            ClippingWorkspaceServices{}, parent) {}

// Sets the page up in a fixed order: merge services, create the state, build the widgets, connect
// the signals, then start loading. Connecting before the load means that no change made by the
// asset read or by reload() is missed.
ClippingWorkspacePage::ClippingWorkspacePage(ProviderContainer& container, const QString& projectId,
                                             const QString& reelId, const std::optional<QString>& assetId,
                                             std::unique_ptr<PlayerController> player,
                                             ClippingWorkspaceServices services, QWidget* parent)
    : QWidget(parent), container_(container), projectId_(projectId), reelId_(reelId) {
    setObjectName(QStringLiteral("ClippingWorkspacePage"));
    {
        // What the caller gives stands in for the application's own (tests); the rest is real.
        ClippingWorkspaceServices real = ClippingWorkspaceServices::fromContainer(container, this);
        // Moves a service over the real one only if the caller filled it; an empty one leaves the
        // real one in place. A new member of ClippingWorkspaceServices needs its own line below,
        // or a caller's replacement for it is silently dropped.
        auto take = [](auto& mine, auto& given) {
            if (given) mine = std::move(given);
        };
        take(real.loadDraft, services.loadDraft);
        take(real.saveDraft, services.saveDraft);
        take(real.countPendingAnalyses, services.countPendingAnalyses);
        take(real.enqueueFaceAnalysis, services.enqueueFaceAnalysis);
        take(real.askRenderOptions, services.askRenderOptions);
        take(real.enqueueRender, services.enqueueRender);
        take(real.aiAccess, services.aiAccess);
        take(real.grabFrame, services.grabFrame);
        take(real.projectRoot, services.projectRoot);
        take(real.locateSubject, services.locateSubject);
        take(real.notice, services.notice);
        take(real.go, services.go);
        take(real.runWithErrorNotice, services.runWithErrorNotice);
        take(real.scheduler, services.scheduler);
        take(real.texts, services.texts);
        take(real.openAiSuggestions, services.openAiSuggestions);
        services = std::move(real);
    }
    state_ = new ClippingWorkspaceState(projectId, reelId, assetId, std::move(player), std::move(services), this);
    build();
    connect(state_, &ClippingWorkspaceState::changed, this, &ClippingWorkspacePage::refresh);
    connect(state_, &ClippingWorkspaceState::draftChanged, this, &ClippingWorkspacePage::watchFacePlans);
    // While a face mode is on, the crop frame depends on the playing position, so each tick
    // recomputes the overlay. A full refresh() here would also rebuild the picker, strip and reel
    // pane at every tick.
    connect(state_->player(), &PlayerController::positionChanged, this, [this] { refreshOverlay(); });

    auto assets = projectAssetsProvider(container_, projectId_);
    assetsQuery_ = assets;
    // The lambda holds a raw pointer because it is stored in a connection of the query itself: a
    // shared_ptr in it would keep the query alive for good. assetsQuery_ is what owns it for the
    // page.
    auto readAssets = [this, raw = assets.get()] {
        if (raw->hasValue()) state_->setSources(*raw->value());
    };
    connect(assets.get(), &WatchedQueryBase::changed, this, readAssets);
    // The query may already hold a value, in which case no change signal need follow, so it is
    // read once by hand after connecting.
    readAssets();
    state_->reload().onFailed(this, [this] {
        // describeError() gets the exception being handled, so this call has to stay directly
        // inside the failure handler; deferred to a later event it would find none.
        showSnack(this, describeError(std::current_exception()), true);
    });
    refresh();
}

// The state is a child of the page, so QWidget's destructor would delete it too, but only after
// this class's own members are gone. Deleting it here keeps the order under control, and deleting
// a child takes it off the parent's list, so it isn't deleted twice.
ClippingWorkspacePage::~ClippingWorkspacePage() {
    // Nothing the state or its player says while going reaches this half-destroyed page.
    disconnect(state_, nullptr, this, nullptr);
    if (state_->player()) disconnect(state_->player(), nullptr, this, nullptr);
    // The state saves a pending change and disposes the player as it goes.
    delete state_;
    state_ = nullptr;
}

// Derives the answer from the widget on top of the stack instead of keeping a second flag that
// could drift from it. Whatever isn't one of the three named views counts as loading.
ClippingWorkspacePage::View ClippingWorkspacePage::view() const {
    const QWidget* current = stack_->currentWidget();
    if (current == notFoundView_) return View::notFound;
    if (current == noSourcesView_) return View::noSources;
    if (current == workspaceView_) return View::workspace;
    return View::loading;
}

QList<SegmentListRow*> ClippingWorkspacePage::segmentRows() const { return reelPane_->segmentRows(); }
QPlainTextEdit* ClippingWorkspacePage::clipListField() const { return reelPane_->clipListField(); }
QLabel* ClippingWorkspacePage::clipListErrors() const { return reelPane_->clipListErrors(); }

// --- building ----------------------------------------------------------------------------------

void ClippingWorkspacePage::build() {
    // Nothing plays on under a dialog (rename, export, AI suggestions ...) or a page opened over it.
    QPointer<ClippingWorkspaceState> state(state_);
    whenCovered(this, [state] {
        if (state) state->stopPlayerWhenCovered();
    });
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_);

    // The first widget added to a QStackedWidget becomes the current one, so the spinner shows
    // until refresh() chooses another view.
    loadingView_ = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loadingView_);
    loadingLayout->addStretch();
    loadingLayout->addWidget(new ProgressSpinner, 0, Qt::AlignCenter);
    loadingLayout->addStretch();
    stack_->addWidget(loadingView_);

    notFoundView_ = new EmptyStateView(shellIcon(QStringLiteral("content_cut")), QString());
    stack_->addWidget(notFoundView_);

    noSourcesView_ = new QWidget;
    auto* noSourcesLayout = new QVBoxLayout(noSourcesView_);
    auto* noSourcesBar = new QHBoxLayout;
    noSourcesBack_ = new QToolButton;
    noSourcesBack_->setIcon(shellIcon(QStringLiteral("arrow_back")));
    noSourcesBack_->setAutoRaise(true);
    // Nothing to save without a source: straight back to the project.
    connect(noSourcesBack_, &QToolButton::clicked, this, [this] {
        state_->navigate(projectPath(projectId_));
    });
    noSourcesTitle_ = plainLabel();
    noSourcesTitle_->setProperty("role", QStringLiteral("title"));
    noSourcesBar->addWidget(noSourcesBack_);
    noSourcesBar->addWidget(noSourcesTitle_, 1);
    noSourcesLayout->addLayout(noSourcesBar);
    noSourcesLayout->addWidget(new EmptyStateView(shellIcon(QStringLiteral("movie")), QString()), 1);
    stack_->addWidget(noSourcesView_);

    auto* workspace = new QWidget;
    auto* workspaceLayout = new QVBoxLayout(workspace);
    workspaceLayout->setContentsMargins(0, 0, 0, 0);
    workspaceLayout->addWidget(buildAppBar());
    auto* panes = new QHBoxLayout;
    panes->setContentsMargins(0, 0, 0, 0);
    panes->addWidget(buildLeftPane(), 1);
    panes->addWidget(new ResizablePane(clippingReelPane(), buildRightPane()));
    workspaceLayout->addLayout(panes, 1);
    // The player's keys and the marks work anywhere on the page but in a text field.
    const KeyBindings marks{
        {KeyCombination{Qt::Key_I}, [this] { state_->setInMark(); }},
        {KeyCombination{Qt::Key_O}, [this] { state_->setOutMark(); }},
        {KeyCombination{Qt::Key_H}, [this] { state_->addFromMarks(SegmentType::hook); }},
        {KeyCombination{Qt::Key_C}, [this] { state_->addFromMarks(SegmentType::clip); }},
    };
    // The shortcut wrapper, not the bare workspace widget, is the stack's page, so refresh() and
    // view() must compare against this pointer. The four mark keys call the same state methods as
    // the buttons under the player.
    workspaceView_ = new PlayerShortcuts(state_->player(), workspace, marks);
    stack_->addWidget(workspaceView_);
    // Runs last because it sets texts on widgets made by all the build steps above, many of them
    // created with empty strings.
    retranslate();
}

QWidget* ClippingWorkspacePage::buildAppBar() {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 12, 6);
    backButton_ = new QToolButton;
    backButton_->setIcon(shellIcon(QStringLiteral("arrow_back")));
    backButton_->setAutoRaise(true);
    connect(backButton_, &QToolButton::clicked, this, &ClippingWorkspacePage::goBack);
    titleButton_ = new QPushButton;
    titleButton_->setFlat(true);
    titleButton_->setProperty("role", QStringLiteral("title"));
    connect(titleButton_, &QPushButton::clicked, this, &ClippingWorkspacePage::renameReel);
    durationChip_ = plainLabel();
    durationChip_->setObjectName(QStringLiteral("durationChip"));
    previewButton_ = new QPushButton(shellIcon(QStringLiteral("play_arrow")), QString());
    connect(previewButton_, &QPushButton::clicked, this, [this] { state_->previewDraft(); });
    editorButton_ = new QPushButton(shellIcon(QStringLiteral("edit")), QString());
    connect(editorButton_, &QPushButton::clicked, this, &ClippingWorkspacePage::openEditor);
    exportButton_ = new QPushButton(shellIcon(QStringLiteral("ios_share")), QString());
    // Saves first, so the dialog gets the draft as it stands after the save. By then the page may
    // be destroyed, the draft gone or another page in front, and in each of these cases no dialog
    // opens.
    connect(exportButton_, &QPushButton::clicked, this, [this] {
        QPointer<ClippingWorkspacePage> self(this);
        state_->saveDraftNow().then(this, [self] {
            if (self && self->state_->draft() && self->isVisible()) showExportDialog(self, {*self->state_->draft()});
        });
    });
    // Has no click connection here: refreshAppBar() gives it an action or takes it away, depending
    // on whether the reel has segments.
    renderButton_ = new GradientActionButton(QString(), shellIcon(QStringLiteral("movie")));
    row->addWidget(backButton_);
    row->addWidget(titleButton_);
    row->addWidget(durationChip_);
    row->addStretch(1);
    row->addWidget(previewButton_);
    row->addWidget(editorButton_);
    row->addWidget(exportButton_);
    row->addWidget(renderButton_);
    return bar;
}

QWidget* ClippingWorkspacePage::buildLeftPane() {
    auto* pane = new QWidget;
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(12, 4, 12, 12);

    auto* pickerRow = new QHBoxLayout;
    sourceLabel_ = plainLabel();
    sourcePicker_ = new QComboBox;
    sourcePicker_->setObjectName(QStringLiteral("sourcePicker"));
    // activated fires only when the user picks an entry, not when the index is set from code, so
    // refreshSourcePicker() can't select a source by accident.
    connect(sourcePicker_, &QComboBox::activated, this, [this](int index) {
        const QString id = sourcePicker_->itemData(index).toString();
        if (!id.isEmpty()) state_->selectSource(id);
    });
    pickerRow->addWidget(sourceLabel_);
    pickerRow->addWidget(sourcePicker_, 1);
    column->addLayout(pickerRow);

    // Both overlays are children of the host, which sizes them. The two-face view starts hidden,
    // and refreshOverlay() swaps it with the crop frame when two faces share the picture.
    overlayHost_ = new OverlayHost;
    cropOverlay_ = new CropFrameOverlay(overlayHost_);
    faceOverlay_ = new FaceCropOverlay(overlayHost_);
    faceOverlay_->hide();

    // Both marks start unset; refreshStrip() copies the state's marks into the buttons on later
    // refreshes.
    inButton_ = new InOutMarkButton(QString(), QLatin1Char('I'), std::nullopt, kInColour, [this] { state_->setInMark(); });
    outButton_ = new InOutMarkButton(QString(), QLatin1Char('O'), std::nullopt, theme::error, [this] { state_->setOutMark(); });
    hookButton_ = new QPushButton(shellIcon(QStringLiteral("bolt"), kHookColour), QString());
    connect(hookButton_, &QPushButton::clicked, this, [this] { state_->addFromMarks(SegmentType::hook); });
    clipButton_ = new QPushButton(shellIcon(QStringLiteral("content_cut"), kClipColour), QString());
    connect(clipButton_, &QPushButton::clicked, this, [this] { state_->addFromMarks(SegmentType::clip); });
    playerView_ = new PlayerView(state_->player(), overlayHost_, {inButton_, outButton_, hookButton_, clipButton_});

    column->addWidget(playerView_, 1);

    // Its actions are set with its inputs (the snapping one comes and goes with the word index).
    sourcePanel_ = new SourcePreviewPanel(state_->player(), SourcePreviewActions{});
    column->addWidget(sourcePanel_);
    return pane;
}

QWidget* ClippingWorkspacePage::buildRightPane() {
    // Passes on only the two services the pane needs from the page. The notice goes through the
    // state, so a replacement given to the constructor is used here as well.
    ReelPaneServices services;
    services.openAiSuggestions = state_->services().openAiSuggestions;
    services.notice = [this](const QString& text) { state_->showNotice(text, false); };
    reelPane_ = new ReelPane(container_, state_, std::move(services));
    return reelPane_;
}

// --- showing the state -------------------------------------------------------------------------

void ClippingWorkspacePage::refresh() {
    // Picks the view by elimination, and the order matters. Until both the draft and the sources
    // have loaded, a missing reel or an empty source list means nothing yet, and testing for them
    // first would flash a wrong message. The pane updates below run only for the workspace view.
    if (!state_) return;
    if (!state_->loaded() || !state_->sourcesLoaded()) {
        stack_->setCurrentWidget(loadingView_);
        return;
    }
    if (state_->notFound()) {
        stack_->setCurrentWidget(notFoundView_);
        return;
    }
    if (state_->sources().isEmpty()) {
        noSourcesTitle_->setText(state_->draft() ? state_->draft()->title : QString());
        stack_->setCurrentWidget(noSourcesView_);
        return;
    }
    stack_->setCurrentWidget(workspaceView_);
    refreshAppBar();
    refreshSourcePicker();
    watchCurrentSource();
    reelPane_->refresh();
    refreshStrip();
    refreshOverlay();
}

void ClippingWorkspacePage::refreshAppBar() {
    const auto& draft = state_->draft();
    const bool hasSegments = draft && !draft->segments.empty();
    titleButton_->setText(draft ? draft->title : QString());
    durationChip_->setText(formatTimeLabel(state_->playedLengthMs(), false));
    previewButton_->setEnabled(hasSegments);
    editorButton_->setEnabled(hasSegments);
    exportButton_->setEnabled(hasSegments && exportDialogAvailable());
    // Without segments the button gets an empty function, so there is nothing for it to run. The
    // other buttons are disabled instead.
    renderButton_->setAction(hasSegments ? std::function<void()>([this] { state_->renderCurrentReel(); })
                                         : std::function<void()>());
}

void ClippingWorkspacePage::refreshSourcePicker() {
    const QList<MediaAsset>& sources = state_->sources();
    // With one source or none there is nothing to choose, so label and picker are hidden and the
    // old entries are left alone.
    const bool several = sources.size() >= 2;
    sourceLabel_->setVisible(several);
    sourcePicker_->setVisible(several);
    if (!several) return;
    // Clearing and refilling changes the current index several times. The blocker keeps these
    // steps from reaching listeners as if they were choices, and lifts when the method returns.
    QSignalBlocker block(sourcePicker_);
    sourcePicker_->clear();
    for (int i = 0; i < sources.size(); ++i) {
        sourcePicker_->addItem(numberedSourceTitle(i + 1, displayTitle(sources[i]), int(sources.size())), sources[i].id);
    }
    // findData() gives -1 for an id that isn't listed, and the picker then shows no entry as
    // current.
    if (state_->currentSourceId()) sourcePicker_->setCurrentIndex(sourcePicker_->findData(*state_->currentSourceId()));
}

// Gathers all that the source panel draws, then replaces its input and actions as a whole. It also
// runs when a waveform or strip picture reports a change, so it must stay cheap to repeat. With no
// current source the panel gets an empty input.
void ClippingWorkspacePage::refreshStrip() {
    const std::optional<MediaAsset> source = state_->currentSource();
    SourcePreviewInput input;
    if (source) {
        input.durationMs = source->durationMs;
        input.segments = state_->currentSourceSegments();
        // A selected segment may belong to another source. Its id is passed on only when it lies
        // on the strip being shown.
        if (const auto selected = state_->selectedSegment(); selected && selected->assetId == source->id) {
            input.selectedId = selected->id;
        }
        input.inMark = state_->inMarkMs();
        input.outMark = state_->outMarkMs();
        // The files are watched again only when the source id changes. Without this test each
        // refresh would drop the loaded data and start over. Both members are reset first, so a
        // source without a waveform or strip doesn't show those of the previous one.
        if (stripSourceId_ != source->id) {
            stripSourceId_ = source->id;
            waveform_.reset();
            stripImage_.reset();
            // Each file is read once and followed; the picture is freed when the source changes.
            if (source->waveformPath && !source->waveformPath->isEmpty()) {
                waveform_ = container_.read(waveformFileProvider)->watch(*source->waveformPath);
                connect(waveform_.get(), &MediaFileMemberBase::changed, this, [this] { refreshStrip(); });
            }
            if (source->stripPath && !source->stripPath->isEmpty()) {
                stripImage_ = container_.read(stripImageProvider)->watch(*source->stripPath);
                connect(stripImage_.get(), &MediaFileMemberBase::changed, this, [this] { refreshStrip(); });
            }
        }
        if (waveform_) input.peaks = waveform_->value();
        if (stripImage_ && stripImage_->value()) input.strip = *stripImage_->value();
    }
    sourcePanel_->setInput(std::move(input));
    SourcePreviewActions actions;
    actions.seek = [this](qint64 ms) { state_->player()->seekMs(ms); };
    actions.select = [this](const QString& id) { state_->selectSegment(id); };
    // Looks the segment up in the draft at the time of the drag, not at the time of the refresh,
    // so other edits to it are kept and only start and end change. An id no longer in the draft
    // does nothing. The return must follow the replacement at once, since that may change the list
    // being looped over.
    actions.trim = [this](const QString& id, qint64 start, qint64 end) {
        if (const auto& draft = state_->draft()) {
            for (const ReelSegment& s : draft->segments) {
                if (s.id == id) {
                    state_->replaceSegment(s.copyWith({.startMs = start, .endMs = end}));
                    return;
                }
            }
        }
    };
    // Snapping is offered only while it is switched on and a word index exists. Since the actions
    // are rebuilt on each refresh, leaving the member empty is enough to turn it off.
    if (state_->snapToWordsOn() && state_->hasWordIndex()) {
        actions.snap = [this](qint64 t, bool isStart) { return state_->snapToWords(t, isStart); };
    }
    sourcePanel_->setActions(std::move(actions));
    const auto l10n = AppLocalizations::of(this);
    inButton_->setMark(state_->inMarkMs());
    outButton_->setMark(state_->outMarkMs());
    Q_UNUSED(l10n);
}

// Works out the crop frame for the current moment. Without a selected segment on this source there
// is only an aspect and a mode. With one, the frame sits at the segment's own crop position,
// unless a face mode without multicam is on: then it follows the face path, or rests in the centre
// while no path is known.
void ClippingWorkspacePage::refreshOverlay() {
    if (!state_ || !cropOverlay_) return;
    const std::optional<MediaAsset> source = state_->currentSource();
    const auto& draft = state_->draft();
    CropFrameOverlay::Input input;
    if (!source || !draft) {
        cropOverlay_->setInput(input);
        faceOverlay_->hide();
        return;
    }
    const auto l10n = AppLocalizations::of(this);
    input.sourceWidth = int(source->width.value_or(0));
    input.sourceHeight = int(source->height.value_or(0));
    input.aspect = draft->aspect;
    input.mode = draft->reframe;
    const QString aspectLabel = aspectLabelOf(draft->aspect);
    std::optional<ReelSegment> segment = state_->selectedSegment();
    if (segment && segment->assetId != source->id) segment.reset();
    bool twoFaces = false;
    if (segment) {
        // The move handler is set only when a segment on this source is selected, because a drag
        // needs a segment to store its position in.
        input.onMove = [this](double x, double y) { state_->moveCrop(x, y); };
        input.cropX = segment->cropX;
        input.cropY = segment->cropY;
        if (followsFaces(draft->reframe)) {
            // Multicam segments take no position from the face paths even in a face mode: they
            // keep their stored crop and get the manual label.
            if (segment->multicam) {
                input.label = l10n->manualPosition(aspectLabel);
            } else {
                // The member is held by its base type to keep the header light, so this cast is
                // unchecked. It holds because watchFacePlans() stores only what
                // faceCropPathsProvider returns here. The dual plans below rely on the same rule.
                const auto* paths = facePaths_ ? static_cast<FacePlanMember<CropKeyframePaths>*>(facePaths_.get()) : nullptr;
                const std::vector<CropKeyframe>* keys = nullptr;
                if (paths && paths->value()) {
                    for (const auto& [id, k] : *paths->value()) {
                        if (id == segment->id) keys = &k;
                    }
                }
                // Covers a plan that hasn't arrived as well as one without an entry for this
                // segment.
                if (!keys) {
                    input.cropX = 0.5;
                    input.cropY = 0.5;
                    input.label = l10n->facesNotAnalyzedYet(aspectLabel);
                } else {
                    // Face keys count from the segment's start, not from the start of the video.
                    // At position 12500 in a segment starting at 10000, t is 2500; before the
                    // segment starts it is negative.
                    const qint64 t = state_->player()->position() - segment->startMs;
                    const auto* dual =
                        dualPaths_ ? static_cast<FacePlanMember<DualFaceCropPathMap>*>(dualPaths_.get()) : nullptr;
                    if (dual && dual->value() && input.sourceWidth > 0 && input.sourceHeight > 0) {
                        for (const auto& [id, plan] : *dual->value()) {
                            if (id != segment->id || !plan.isTwoShotAt(t)) continue;
                            const ReelAspectInfo& size = info(draft->aspect);
                            // Rounds the upper half down to an even number of pixels and leaves
                            // the rest to the lower one. A height of 1350 gives 675, then 674 for
                            // the upper and 676 for the lower part, so the two need slightly
                            // different aspects in the calls below.
                            const int upperHeight = (size.height / 2) / 2 * 2;
                            const double sourceAspect = double(input.sourceWidth) / input.sourceHeight;
                            // The left plan fills the upper tile and the right plan the lower one.
                            // The rectangles are fractions of the source picture, which is why the
                            // overlay is also given the source size. The size test above keeps a
                            // zero height from being divided by.
                            const FractionRect upper =
                                plan.left.cropRectAt(double(t), double(size.width) / upperHeight, sourceAspect);
                            const FractionRect lower = plan.right.cropRectAt(
                                double(t), double(size.width) / (size.height - upperHeight), sourceAspect);
                            faceOverlay_->setInput(input.sourceWidth, input.sourceHeight,
                                                   QRectF(QPointF(upper.left, upper.top), QPointF(upper.right, upper.bottom)),
                                                   QRectF(QPointF(lower.left, lower.top), QPointF(lower.right, lower.bottom)));
                            twoFaces = true;
                        }
                    }
                    // The single path is worked out even during a two-face moment, so the crop
                    // frame's input is current when it comes back. It moves sideways only: the
                    // vertical position stays at 0.5.
                    FaceCropPath path;
                    path.keys = *keys;
                    input.cropX = path.xAt(double(t));
                    input.cropY = 0.5;
                    input.label = l10n->followsFacesDragManual(aspectLabel);
                }
            }
        }
    }
    // Shows one of the two overlays, not both: the pair of tiles during a two-face moment, the
    // single frame otherwise.
    faceOverlay_->setVisible(twoFaces);
    cropOverlay_->setVisible(!twoFaces);
    cropOverlay_->setInput(std::move(input));
}

// Keeps one transcript query, for the source being shown. It is called from each refresh, so it
// returns at once while the id is the same.
void ClippingWorkspacePage::watchCurrentSource() {
    const std::optional<QString> id = state_->currentSourceId();
    if (id == transcriptAssetId_) return;
    // The new id is stored before the state is touched. Should setTranscript() report a change and
    // so call refresh() again, the nested call finds the id already equal and stops. The old
    // transcript is cleared first, so its words aren't matched against the new source while the
    // query loads.
    transcriptAssetId_ = id;
    transcriptQuery_.reset();
    state_->setTranscript(std::nullopt);
    if (!id) return;
    auto query = transcriptByAssetProvider(container_, *id);
    transcriptQuery_ = query;
    auto read = [this, raw = query.get()] {
        if (raw->hasValue()) state_->setTranscript(*raw->value());
    };
    connect(query.get(), &WatchedQueryBase::changed, this, read);
    read();
}

// Follows the face plans of the draft as it is now. Leaving the face modes drops the plans and
// clears the key, so that coming back with the same draft starts watching again.
void ClippingWorkspacePage::watchFacePlans() {
    const auto& draft = state_->draft();
    if (!draft || !followsFaces(draft->reframe)) {
        facePaths_.reset();
        dualPaths_.reset();
        facePlanKey_.clear();
        refreshFacePathIds();
        refreshOverlay();
        return;
    }
    const ReelDraftKey key(*draft);
    // Edits that leave the key unchanged keep the plans in hand, which avoids asking for the same
    // ones after each draft change.
    if (key.key == facePlanKey_) return;
    facePlanKey_ = key.key;
    try {
        // Both members are fetched before either is stored, so a failure in the second can't leave
        // new paths paired with old dual plans. The catch branch then drops both.
        auto paths = container_.read(faceCropPathsProvider)->member(key);
        auto dual = container_.read(dualFaceCropPathsProvider)->member(key);
        connect(paths.get(), &FacePlanMemberBase::changed, this, [this] {
            refreshFacePathIds();
            refreshOverlay();
        });
        // Dual plans affect only the overlay, since the ids given to the reel pane come from the
        // single paths.
        connect(dual.get(), &FacePlanMemberBase::changed, this, [this] { refreshOverlay(); });
        facePaths_ = paths;
        dualPaths_ = dual;
    } catch (...) {
        // Without the face service the frame stays at the "not analysed yet" centre.
        facePaths_.reset();
        dualPaths_.reset();
    }
    refreshFacePathIds();
    refreshOverlay();
}

// Tells the reel pane which segments have a face path. No value means that no plan is at hand,
// while an empty set means a plan exists but covers no segment, so the two must not be merged.
void ClippingWorkspacePage::refreshFacePathIds() {
    const auto* paths = facePaths_ ? static_cast<FacePlanMember<CropKeyframePaths>*>(facePaths_.get()) : nullptr;
    if (!paths || !paths->value()) {
        reelPane_->setFacePathIds(std::nullopt);
        return;
    }
    QSet<QString> ids;
    for (const auto& entry : *paths->value()) ids.insert(entry.first);
    reelPane_->setFacePathIds(std::move(ids));
}

// --- actions -----------------------------------------------------------------------------------

void ClippingWorkspacePage::goBack() {
    // The save finishes later and the page may be gone by then, so the continuation checks the
    // guarded pointer before using the state. Navigating first could leave the page while the save
    // is still under way.
    QPointer<ClippingWorkspacePage> self(this);
    const QString target = projectPath(projectId_);
    state_->saveDraftNow().then(this, [self, target] {
        if (self) self->state_->navigate(target);
    });
}

void ClippingWorkspacePage::openEditor() {
    QPointer<ClippingWorkspacePage> self(this);
    const QString target = reelEditorPath(projectId_, reelId_);
    // Uses the state's own preparation step instead of the plain save, and opens the editor only
    // once that has finished.
    state_->prepareForEditor().then(this, [self, target] {
        if (self) self->state_->navigate(target);
    });
}

void ClippingWorkspacePage::renameReel() {
    const auto& draft = state_->draft();
    if (!draft) return;
    const auto l10n = AppLocalizations::of(this);
    QPointer<ClippingWorkspacePage> self(this);
    // A cancelled prompt or a title of nothing but spaces changes nothing. Trimming serves only
    // this test: the title is passed on as typed.
    showTextPrompt(this, l10n->renameReel(), l10n->reelTitle(), draft->title).then(this, [self](const std::optional<QString>& title) {
        if (self && title && !title->trimmed().isEmpty()) self->state_->rename(*title);
    });
}

// Sets the texts that depend on the language alone; those that also depend on the draft are set in
// the refresh methods. Safe to repeat, as it only overwrites. The back arrows are set here too,
// because they follow the layout direction.
void ClippingWorkspacePage::retranslate() {
    const auto l10n = AppLocalizations::of(this);
    static_cast<EmptyStateView*>(notFoundView_)->setTitle(l10n->reelNotFound());
    if (auto* empty = noSourcesView_->findChild<EmptyStateView*>()) {
        empty->setTitle(l10n->noMediaReadyYet());
        empty->setMessage(l10n->importVideoProjectFirst());
    }
    backButton_->setToolTip(l10n->back());
    const QIcon back = backArrowIcon(layoutDirection());
    backButton_->setIcon(back);
    noSourcesBack_->setIcon(back);
    noSourcesBack_->setToolTip(l10n->back());
    previewButton_->setText(l10n->previewReel());
    editorButton_->setText(l10n->editor());
    exportButton_->setText(l10n->exportStep());
    renderButton_->setLabel(l10n->renderAction());
    sourceLabel_->setText(l10n->sourceLabel());
    inButton_->setLabel(l10n->inPoint());
    outButton_->setLabel(l10n->outPoint());
    hookButton_->setText(l10n->hookH());
    clipButton_->setText(l10n->clipC());
}

void ClippingWorkspacePage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
        retranslate();
        // Overlay labels are composed from translated text during a refresh, so changing the fixed
        // texts alone would leave them in the old language.
        refresh();
    }
    QWidget::changeEvent(event);
}

void ClippingWorkspacePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Built before it was placed in the window: the texts follow the window's language.
    retranslate();
    refresh();
    // The first showing isn't a return, so the state hears of one only after a real hide. It is
    // told this before it is marked as shown.
    if (hiddenOnce_) state_->pageShownAgain();
    state_->setShown(true);
}

void ClippingWorkspacePage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A minimised window is still the current page.
    if (!event->spontaneous() && state_) {
        hiddenOnce_ = true;
        state_->setShown(false);
    }
}

}  // namespace cutloom
