/*
 * Builds the column with the picture or its placeholder, the level strip, the mixer, the transport
 * bar and the render jobs. Its centre is refresh(), which reads the screen state and pushes the
 * result into the child widgets; the player, the mixer toggle and the face analyses all lead back
 * to it. The canvas and the mixer are tied to one controller and are made again when the state has
 * another. The face analyses run as futures held in shared members, and their results reach the
 * picture through a later refresh.
 */
#include "app/editor/timeline/preview_column.h"

#include "app/editor/panels/mixer_panel.h"
#include "app/editor/panels/reel_format_menu.h"
#include "app/player/mpv_player.h"
#include "app/editor/preview/asset_drag.h"
#include "app/editor/preview/preview_canvas.h"
#include "app/editor/preview/preview_compositor_view.h"
#include "app/editor/preview/preview_image_cache.h"
#include "app/editor/preview/preview_placeholders.h"
#include "app/editor/preview/transport_bar.h"
#include "app/editor/edits/editor_controller.h"
#include "app/editor/timeline/editor_screen_state.h"
#include "app/editor/preview/level_meter.h"
#include "app/l10n/localizations.h"
#include "app/model/crop_geometry.h"
#include "app/tools/job_queue.h"
#include "app/tools/job_views.h"
#include "app/ui/shared_controls.h"
#include "app/ui/theme.h"

#include <QDropEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

namespace cutloom {

namespace {
constexpr int kBadgeMargin = 12;

QString twoDigits(qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }
}  // namespace

// ---------------------------------------------------------------- texts

QString editorTimecode(qint64 ms) {
    // A negative time shows as zero.
    const qint64 t = std::max<qint64>(0, ms);
    const qint64 hours = t / 3600000;
    const qint64 minutes = (t / 60000) % 60;
    const qint64 seconds = (t / 1000) % 60;
    // Counts 30 frames to the second, rounded down: 999 ms gives 29, so the field never reaches
    // 30. As a whole, 3725500 ms reads 01:02:05:15.
    const qint64 frames = (t % 1000) * 30 / 1000;
    return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds) +
           QLatin1Char(':') + twoDigits(frames);
}

QString shuttleBadgeText(int rate) {
    if (rate == 0) return QString();
    // The arrows carry the direction and the number is absolute: -4 reads "◀◀ 4×".
    return (rate < 0 ? QStringLiteral("◀◀") : QStringLiteral("▶▶")) + QLatin1Char(' ') + QString::number(std::abs(rate)) +
           QStringLiteral("×");
}

int reelAnalysisJobsDone(const JobQueue* jobs, const QString& reelId) {
    return jobs != nullptr ? finishedFaceJobCount(*jobs, reelId) : 0;
}

// ---------------------------------------------------------------- beauty face ellipses

BeautyFacesMember::BeautyFacesMember(QPointer<JobQueue> jobs, BeautyFacesKey key,
                                     std::shared_ptr<const BeautyFaceTracker> tracker)
    : FacePlanMemberBase(std::move(jobs), key.draft.id), key_(std::move(key)), tracker_(std::move(tracker)) {
    watchJobs();
    compute();
}

void BeautyFacesMember::compute() {
    // Each run takes a new number. An answer that comes back with an older one is dropped below,
    // so a slow earlier run can't overwrite a newer result.
    const int generation = ++generation_;
    if (!tracker_) {
        // Without a tracker the run ends at once with empty plans instead of staying open.
        value_ = BeautyPlans{};
        finishRun(nullptr);
        return;
    }
    QPointer<BeautyFacesMember> self(this);
    tracker_->trackPieces(key_.draft, key_.document)
        .then(this,
              [self, generation](const BeautyPlans& plans) {
                  if (!self || generation != self->generation_) return;
                  self->value_ = plans;
                  self->finishRun(nullptr);
              })
        .onFailed(this, [self, generation] {
            // A failed run leaves value_ as it was and passes on only the exception.
            if (!self || generation != self->generation_) return;
            self->finishRun(std::current_exception());
        });
}

BeautyFacesFamily::BeautyFacesFamily(QPointer<JobQueue> jobs, std::shared_ptr<const BeautyFaceTracker> tracker)
    : jobs_(std::move(jobs)), tracker_(std::move(tracker)) {}

std::shared_ptr<BeautyFacesMember> BeautyFacesFamily::member(const BeautyFacesKey& key) {
    // The family holds its members weakly, so one lives only while somebody uses it, and users
    // with the same signature share one analysis. A missing or expired entry locks to null and is
    // replaced below.
    if (std::shared_ptr<BeautyFacesMember> alive = members_.value(key.signature).lock()) return alive;
    auto made = std::make_shared<BeautyFacesMember>(jobs_, key, tracker_);
    members_.insert(key.signature, made);
    return made;
}

const Provider<BeautyFacesFamily> beautyFacesProvider(QStringLiteral("beautyFacesProvider"), [](ProviderRef& ref) {
    return std::make_shared<BeautyFacesFamily>(ref.read(jobQueueProvider).get(), ref.watch(beautyFaceTrackerProvider));
});

// ---------------------------------------------------------------- the column

PreviewColumn::PreviewColumn(EditorScreenState& state, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), state_(&state), callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("editorPreviewColumn"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    images_ = new PreviewImageCache(this);

    // 1. The preview row: the picture (or the placeholder) and the level strip.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    previewStack_ = new QStackedWidget(this);
    previewStack_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    previewStack_->setMinimumSize(160, 90);

    previewArea_ = new QWidget(previewStack_);
    previewArea_->setObjectName(QStringLiteral("previewArea"));
    previewArea_->setAutoFillBackground(true);
    QPalette black = previewArea_->palette();
    black.setColor(QPalette::Window, Qt::black);
    previewArea_->setPalette(black);
    // Library tiles dropped on the picture are inserted at the frame shown (the view under it takes
    // no drops, so they come here).
    previewArea_->setAcceptDrops(true);
    // The area is a plain QWidget, so its resizes, drags and drops are handled in this column's
    // eventFilter().
    previewArea_->installEventFilter(this);
    view_ = new PreviewCompositorView(images_, previewArea_);
    view_->setObjectName(QStringLiteral("previewCompositor"));
    shuttleBadge_ = new PreviewBadge(QString(), previewArea_);
    shuttleBadge_->setObjectName(QStringLiteral("shuttle-rate"));
    // The badge lies over the picture; this lets a press on it reach what is underneath.
    shuttleBadge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    shuttleBadge_->hide();
    insertBadge_ = new PreviewBadge(QString(), previewArea_);
    insertBadge_->setObjectName(QStringLiteral("insert-preview"));
    insertBadge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    insertBadge_->hide();
    previewStack_->addWidget(previewArea_);

    // The callbacks below hold the state weakly and also test isDisposed(), since the object can
    // still exist after it was disposed.
    QPointer<EditorScreenState> s(state_);
    // An empty reel has no time or track to aim at, so the drop goes to the start of the main
    // track.
    placeholder_ = new EmptyPreviewPlaceholder(9.0 / 16.0, false, [s](const AssetDrop& payload) {
        if (s && !s->isDisposed()) s->insertLibraryItem(payload, 0, kMainTrackId);
    }, previewStack_);
    previewStack_->addWidget(placeholder_);
    row->addWidget(previewStack_, 1);

    levelStrip_ = new QWidget(this);
    levelStrip_->setObjectName(QStringLiteral("levelStrip"));
    levelStrip_->setFixedWidth(kLevelStripWidth);
    auto* strip = new QVBoxLayout(levelStrip_);
    strip->setContentsMargins(4, 6, 4, 6);
    strip->setSpacing(6);
    mixerToggle_ = new QToolButton(levelStrip_);
    mixerToggle_->setObjectName(QStringLiteral("mixer-toggle"));
    mixerToggle_->setIcon(shellIcon(QStringLiteral("tune")));
    mixerToggle_->setIconSize(QSize(20, 20));
    mixerToggle_->setAutoRaise(true);
    mixerToggle_->setCheckable(true);
    mixerToggle_->setFocusPolicy(Qt::StrongFocus);
    // A click flips the button's own check mark, but mixerOpen_ is what counts: refresh() writes
    // it back to the button.
    connect(mixerToggle_, &QToolButton::clicked, this, [this] { setMixerOpen(!mixerOpen_); });
    meter_ = new LevelMeter(true, LevelMeter::kDefaultHoldMs, levelStrip_);
    meter_->setObjectName(QStringLiteral("masterLevel"));
    strip->addWidget(mixerToggle_, 0, Qt::AlignHCenter);
    strip->addWidget(meter_, 1, Qt::AlignHCenter);
    levelStrip_->hide();
    row->addWidget(levelStrip_);
    column->addLayout(row, 1);

    // 2. The mixer is made when it first opens (it needs the controller).

    // 3. The transport bar with the format menu in its extra slot.
    TransportBar::Actions actions;
    actions.onToStart = [s] {
        if (s && !s->isDisposed()) s->seekTo(0);
    };
    actions.onPlayPause = [s] {
        if (s && !s->isDisposed()) s->togglePlayback();
    };
    actions.onToggleMaximised = [s] {
        if (s && !s->isDisposed()) s->setPreviewMaximised(!s->previewMaximised());
    };
    // The controller is looked up when the bar asks for the menu, not when the bar is made, and
    // without one the slot gets no widget.
    transport_ = new TransportBar(std::move(actions), [s](bool compact) -> QWidget* {
        if (!s || s->controller() == nullptr) return nullptr;
        return new ReelFormatMenu(s->controller(), compact);
    }, this);
    column->addWidget(transport_);

    // 4. The reel's render jobs.
    JobQueue* queue = nullptr;
    if (ProviderContainer* container = state.container()) {
        try {
            queue = container->read(jobQueueProvider).get();
        } catch (...) {
            // Without a job queue the strip stays empty.
        }
    }
    // They scroll inside at most a third of the column: five failed renders with their two-line
    // errors would otherwise take the picture's room, or be clipped where there is none left.
    jobsScroll_ = new QScrollArea(this);
    jobsScroll_->setObjectName(QStringLiteral("previewJobsScroll"));
    jobsScroll_->setFrameShape(QFrame::NoFrame);
    // Not a tab stop of its own: Tab goes to the rows' buttons, and the area brings a focused one
    // into view.
    jobsScroll_->setFocusPolicy(Qt::NoFocus);
    jobsScroll_->setWidgetResizable(true);
    jobsScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    jobsScroll_->viewport()->setAutoFillBackground(false);
    jobs_ = new ProjectJobsStrip(queue, state.reelId(), std::set<JobKind>{JobKind::render}, jobsScroll_);
    jobs_->setObjectName(QStringLiteral("previewJobs"));
    jobs_->setAutoFillBackground(false);
    jobsScroll_->setWidget(jobs_);
    // The strip grows, shrinks and hides by itself; its events tell fitJobs() to adapt the scroll
    // area around it.
    jobs_->installEventFilter(this);
    column->addWidget(jobsScroll_);
    fitJobs();

    if (PlayerController* player = state.player()) {
        auto* mpv = dynamic_cast<MpvPlayer*>(player->player());
        // The player's picture goes to a texture of the view. Asked for now, before the view first
        // draws, so that a file the player opens meanwhile waits for that texture's render context
        // instead of failing without one.
        if (mpv != nullptr) mpv->frameTexture();
        // Null when the player is of another kind.
        view_->setMainPlayer(mpv);
        connect(player, &PlayerController::playingChanged, this, &PreviewColumn::refresh);
    }
    if (PreviewOverlayPlayers* overlays = state.overlayPlayers()) {
        connect(overlays, &PreviewOverlayPlayers::changed, view_, [this] {
            // The inputs are the same; they are handed over again because the overlay players
            // behind them have changed.
            if (state_ && !state_->isDisposed()) view_->setInputs(view_->inputs());
        });
    }
    retranslate();
    refresh();
}

PreviewColumn::~PreviewColumn() {
    // The child widgets are deleted after this body has run, so the view lets go of the canvas
    // while both still exist.
    if (view_) view_->setCanvas(nullptr);
}

void PreviewColumn::setMixerOpen(bool open) {
    if (mixerOpen_ == open) return;
    mixerOpen_ = open;
    refresh();
}

void PreviewColumn::ensureMixer(EditorController* controller) {
    // A mixer belongs to the controller it was made with. Keeping it for another one would leave
    // it working on the old controller.
    if (mixer_ && mixerController_ == controller) return;
    delete mixer_;
    mixer_ = new MixerPanel(controller, {}, this);
    mixer_->setFixedHeight(kMixerHeight);
    mixerController_ = controller;
    // Under the preview row, above the transport bar.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, mixer_);
}

void PreviewColumn::followFaceProviders(EditorController* controller) {
    ProviderContainer* container = state_->container();
    if (container == nullptr) return;
    const ReelDraftKey draftKey(controller->draft());
    try {
        // The members are fetched again only for another draft key. Holding them here keeps their
        // analyses alive, as a replaced one is let go.
        if (!faceKey_ || !(*faceKey_ == draftKey)) {
            faceKey_ = draftKey;
            facePaths_ = container->read(faceCropPathsProvider)->member(draftKey);
            dualPaths_ = container->read(dualFaceCropPathsProvider)->member(draftKey);
            // refresh() can come here with a member that is connected already; a second connection
            // would run refresh() twice for each change.
            connect(facePaths_.get(), &FacePlanMemberBase::changed, this, &PreviewColumn::refresh, Qt::UniqueConnection);
            connect(dualPaths_.get(), &FacePlanMemberBase::changed, this, &PreviewColumn::refresh, Qt::UniqueConnection);
        }
        // The key is made again only for another draft or preview document (not per playhead step).
        const std::shared_ptr<const ReelDocument> shown = controller->sharedPreviewDocument();
        const std::shared_ptr<const ReelDraft> draft = controller->current().sharedDraft();
        // Comparing pointers is cheap enough for each refresh. The kept shared pointers also hold
        // the old values alive, so a new document can't turn up at the old address and pass for
        // the same one.
        if (!beautyFaces_ || shown != beautyDocument_ || draft != beautyDraft_) {
            beautyDocument_ = shown;
            beautyDraft_ = draft;
            const BeautyFacesKey beautyKey = BeautyFacesKey::fromDraft(*draft, *shown);
            // A new document can still give an equal key. The member then stays, along with a run
            // in progress or its result.
            if (!beautyFaces_ || !(beautyFaces_->key() == beautyKey)) {
                beautyFaces_ = container->read(beautyFacesProvider)->member(beautyKey);
                connect(beautyFaces_.get(), &FacePlanMemberBase::changed, this, &PreviewColumn::refresh,
                        Qt::UniqueConnection);
            }
        }
    } catch (...) {
        // Without the analysis services (a test container) the maps stay empty.
    }
}

void PreviewColumn::refresh() {
    // Setters called below can raise signals that lead back here; such a nested call is dropped.
    if (refreshing_ || !state_ || state_->isDisposed()) return;
    EditorController* controller = state_->controller();
    if (controller == nullptr) return;
    // Cleared only on the last line, so a return added in between would make every later refresh
    // stop at the test above.
    refreshing_ = true;
    const MainTrack& track = controller->mainTrack();
    const qint64 endMs = track.durationMs();
    const bool hasPlacements = !track.placements.empty();
    PlayerController* player = state_->player();
    const bool playing = player != nullptr && player->playing();

    // The canvas edits through the controller it was made with.
    if (canvasController_ != controller) {
        // The view must drop the old canvas before it is deleted, and gets the new one only when
        // it is complete.
        view_->setCanvas(nullptr);
        delete canvas_;
        QPointer<PreviewColumn> self(this);
        canvas_ = new PreviewCanvas(controller, [self](QPoint globalPos) {
            if (self && self->callbacks_.contextMenu) self->callbacks_.contextMenu(globalPos);
        }, this);
        canvasController_ = controller;
        view_->setCanvas(canvas_);
    }

    // The length of the main track chooses between picture and placeholder, and face analyses are
    // followed only when there is a picture to show.
    if (endMs > 0) {
        followFaceProviders(controller);
        CompositorInputs in;
        in.controller = controller;
        in.overlays = state_->overlayPlayers();
        in.assets = state_->assetsById();
        in.captionLines = state_->captionLinesFor();
        in.secondLines = state_->secondCaptionLines();
        // While the user skims, the picture shows the skimmed time; the transport bar further down
        // keeps showing the playhead.
        in.playheadMs = state_->skimMs().value_or(state_->playheadMs());
        // No value means that no result is there yet. The picture is drawn without the paths, and
        // the member's changed signal brings a refresh once they exist.
        if (facePaths_ && facePaths_->value()) {
            for (const auto& [segmentId, keys] : *facePaths_->value()) {
                FaceCropPath path;
                path.keys = keys;
                in.facePaths.emplace_back(segmentId, std::move(path));
            }
        }
        if (dualPaths_ && dualPaths_->value()) in.dualPaths = *dualPaths_->value();
        if (beautyFaces_ && beautyFaces_->value()) in.ellipsePlans = *beautyFaces_->value();
        in.dpr = devicePixelRatioF();
        view_->setInputs(std::move(in));
        view_->setPlaying(playing);
        previewStack_->setCurrentWidget(previewArea_);

        const int rate = state_->shuttleRate();
        const QString shuttle = shuttleBadgeText(rate);
        // The text is touched only when it differs, as this runs on each refresh during a shuttle.
        if (shuttleBadge_->text() != shuttle) shuttleBadge_->setText(shuttle);
        shuttleBadge_->setVisible(rate != 0);
        insertBadge_->setVisible(controller->insertPreview().has_value());
        // Comes after the texts are set, because the badges take their size from them.
        placeBadges();
    } else {
        placeholder_->setAspectRatio(aspectRatioOf(controller->draft().aspect));
        placeholder_->setVideo(controller->draft().kind == ReelKind::video);
        previewStack_->setCurrentWidget(placeholder_);
    }

    // Levels are measured only when the strip or the mixer will show them. An open mixer counts
    // even on a reel without placements, where the strip is hidden.
    const bool measure = hasPlacements || (mixerOpen_ && !state_->previewMaximised());
    const PreviewLevels levels = measure ? state_->measureLevels() : PreviewLevels{};
    levelStrip_->setVisible(hasPlacements);
    if (hasPlacements) meter_->setLevel(levels.master);
    mixerToggle_->setChecked(mixerOpen_);

    // Maximising only hides the mixer; mixerOpen_ stays set, so it returns with the normal layout.
    const bool mixerShown = mixerOpen_ && !state_->previewMaximised();
    if (mixerShown) {
        ensureMixer(controller);
        mixer_->setLevels(levels.master, levels.channels);
    }
    // Null until the mixer is first opened.
    if (mixer_) mixer_->setVisible(mixerShown);

    transport_->setTimes(editorTimecode(state_->playheadMs()), editorTimecode(endMs));
    transport_->setPlaying(playing);
    transport_->setMaximised(state_->previewMaximised());
    refreshing_ = false;
}

void PreviewColumn::placeBadges() {
    const QRect area = previewArea_->rect();
    view_->setGeometry(area);
    // The width is held to the area less a margin on each side; in an area narrower than 24 px the
    // bound is 0 rather than negative.
    shuttleBadge_->resize(shuttleBadge_->sizeHint().boundedTo(QSize(std::max(0, area.width() - 2 * kBadgeMargin),
                                                                     shuttleBadge_->sizeHint().height())));
    // QRect::right() is one less than left plus width, hence the + 1. In an area 640 wide a badge
    // of 60 lands at 639 + 1 - 12 - 60 = 568, which leaves 12 px on its right.
    shuttleBadge_->move(area.right() + 1 - kBadgeMargin - shuttleBadge_->width(), kBadgeMargin);
    insertBadge_->resize(insertBadge_->sizeHint().boundedTo(QSize(std::max(0, area.width() - 2 * kBadgeMargin),
                                                                   insertBadge_->sizeHint().height())));
    // Centred: a badge of 200 in an area 640 wide starts at 220.
    insertBadge_->move(area.left() + (area.width() - insertBadge_->width()) / 2, kBadgeMargin);
    // The view fills the same parent, so the badges have to be stacked above it.
    shuttleBadge_->raise();
    insertBadge_->raise();
}

bool PreviewColumn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == jobs_) {
        const QEvent::Type type = event->type();
        // These events can change the height the rows need or whether there are rows at all. The
        // strip still receives them afterwards.
        if (type == QEvent::LayoutRequest || type == QEvent::Show || type == QEvent::Hide) fitJobs();
        return QWidget::eventFilter(watched, event);
    }
    if (watched != previewArea_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        placeBadges();
        break;
    // One cast serves both cases, since QDragEnterEvent derives from QDragMoveEvent. The event is
    // consumed either way, so an ignored drag gets no further handling in the area.
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A library tile over the picture; what the desktop drops goes to the timeline or the panel.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        const bool takes = state_ && !state_->isDisposed() && state_->controller() != nullptr &&
                           assetDropOf(drag->mimeData()).has_value();
        if (takes) {
            drag->acceptProposedAction();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<AssetDrop> payload = assetDropOf(drop->mimeData());
        // Tested again here, as the state may have changed since the last drag move.
        if (!payload || !state_ || state_->isDisposed() || state_->controller() == nullptr) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        // The position is in the area's coordinates. placeBadges() makes the view fill the area
        // from its origin, so the canvas can be asked with the same point.
        dropOnPicture(*payload, drop->position());
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Uses the state and the controller without testing them; the caller has to do that first.
void PreviewColumn::dropOnPicture(const AssetDrop& payload, QPointF at) {
    EditorController* controller = state_->controller();
    // The time of the frame on the screen, and the track of what lies under the pointer there: a
    // look dropped on an overlay video goes to that clip, one dropped on the main picture to the
    // piece it shows.
    const qint64 timeMs = canvas_ ? canvas_->playheadMs() : state_->playheadMs();
    // Stays empty when nothing lies under the pointer or the item is not found; the insertion is
    // then told of no track.
    std::optional<QString> trackId;
    if (const std::optional<SelectionRef> hit = canvas_ ? canvas_->itemAt(at) : std::nullopt) {
        if (hit->kind == SelectionKind::segment) {
            trackId = kMainTrackId;
        } else if (hit->id) {
            if (const std::optional<DocumentItem> item = controller->findItem(*hit->id)) {
                // The visitor is instantiated for each kind of clip in DocumentItem, so a new kind
                // needs a trackId as well.
                trackId = std::visit([](const auto& clip) { return clip.trackId; }, *item);
            }
        }
    }
    state_->insertLibraryItem(payload, timeMs, trackId);
}

void PreviewColumn::retranslate() {
    const AppLocalizationsPtr l10n = AppLocalizations::of(this);
    mixerToggle_->setToolTip(l10n->mixer());
    mixerToggle_->setAccessibleName(l10n->mixer());
    insertBadge_->setText(l10n->previewClickAddEsc());
    // A translated text has another width, so the badges are sized and placed again.
    placeBadges();
}

void PreviewColumn::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void PreviewColumn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Made before it was placed in the window: the texts follow the window's language.
    retranslate();
}

void PreviewColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The limit for the jobs is a share of the column's height and moves with it.
    fitJobs();
}

void PreviewColumn::fitJobs() {
    if (jobs_ == nullptr || jobsScroll_ == nullptr) return;
    // Asks isHidden(), not isVisible(): the strip sits inside the scroll area, so once that is
    // hidden the strip never counts as visible, and the area would not come back when rows arrive.
    const bool rows = !jobs_->isHidden();
    jobsScroll_->setVisible(rows);
    if (!rows) return;
    const int wanted = jobs_->heightForWidth(jobsScroll_->viewport()->width());
    // heightForWidth() gives -1 when the widget's height doesn't depend on its width; the size
    // hint serves then.
    const int height = wanted > 0 ? wanted : jobs_->sizeHint().height();
    // A column 900 px high gives the jobs at most 300; fewer rows take only what they need.
    const int fitted = std::min(height, std::max(0, this->height() / 3));
    // A new fixed height starts another layout pass, whose events can lead back here, so it is set
    // only on a change. The minimum is compared too, because the layout may have given the right
    // height without its being fixed.
    if (jobsScroll_->height() != fitted || jobsScroll_->minimumHeight() != fitted) jobsScroll_->setFixedHeight(fitted);
}

PreviewColumn* buildPreviewColumn(EditorScreenState& state, PreviewColumn::Callbacks callbacks, QWidget* parent) {
    return new PreviewColumn(state, std::move(callbacks), parent);
}

}  // namespace cutloom
