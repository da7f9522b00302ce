/*
 * Shows a row of four numbered steps with a button for the one the project needs next. Changes of
 * the reel, asset and transcript lists and of the job queue all lead to refresh(), which asks
 * decide() for a Shown value and compares it with the one on display. A difference rebuilds the
 * row, except that a mere change of percentage rewrites one label. A press is queued and ends in
 * runAction(), which acts on the state shown at that moment. lists_ must be filled by watch()
 * before the first refresh, because decide() reads it unchecked.
 */
#include "app/projects/project_next_step_card.h"

#include "app/core/provider_container.h"
#include "app/data/app_settings.h"
#include "app/data/data_providers.h"
#include "app/data/shell_settings.h"
#include "app/l10n/localizations.h"
#include "app/projects/asset_transcription_status.h"
#include "app/projects/reel_start_actions.h"
#include "app/tools/job_queue.h"
#include "app/sources/media_import.h"
#include "app/tools/tool_providers.h"
#include "app/sources/source_providers.h"
#include "app/ui/dialogs.h"
#include "app/ui/plain_text.h"
#include "app/ui/theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>

namespace cutloom {

namespace {

constexpr int kCircle = 24;
constexpr int kBadgeGap = 8;

QColor withAlpha(QColor colour, double alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

// The line between two steps: it takes the free width, 8 clear on both sides, lit up to the
// current step.
class StepConnector : public QWidget {
public:
    StepConnector(bool lit, QWidget* parent) : QWidget(parent), lit_(lit) {
        setObjectName(QStringLiteral("nextStepConnector"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setProperty("lit", lit);
    }
    QSize sizeHint() const override { return QSize(40, kCircle); }
    QSize minimumSizeHint() const override { return QSize(24, kCircle); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // A connector 100 wide and 24 high gets a line from x 8 to 92 and y 11 to 13. Below a
        // width of 16 the length is held at 0 instead of turning negative.
        p.fillRect(QRectF(8, height() / 2.0 - 1, std::max(0, width() - 16), 2),
                   lit_ ? withAlpha(theme::accent, 0.7) : withAlpha(Qt::white, 0.12));
    }

private:
    bool lit_;
};

// Steps count from 0 here, while the badges show them from 1; any other value falls to the export
// label.
QString labelOfStep(const AppLocalizations& l10n, int step) {
    switch (step) {
    case 0: return l10n.importStep();
    case 1: return l10n.transcribe();
    case 2: return l10n.makeClips();
    default: return l10n.exportStep();
    }
}

}  // namespace

// ---- StepBadge ----

StepBadge::StepBadge(int index, const QString& label, bool done, bool active, QWidget* parent)
    : QWidget(parent), index_(index), label_(label), done_(done), active_(active) {
    setObjectName(QStringLiteral("stepBadge"));
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Used for measuring and for painting alike. The active step is bolder and therefore wider, so a
// second font definition could clip the label.
QFont StepBadge::labelFont() const {
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(active_ ? QFont::ExtraBold : QFont::Medium);
    return f;
}

QSize StepBadge::sizeHint() const {
    const QFontMetrics metrics(labelFont());
    // A label 60 wide gives 24 + 8 + 60 + 1 = 93, the last pixel being slack against clipping.
    return QSize(kCircle + kBadgeGap + metrics.horizontalAdvance(label_) + 1, std::max(kCircle, metrics.height()));
}

void StepBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = isRightToLeft();
    // Reading right to left, the circle sits at the right edge and the label takes the space to
    // its left.
    const QRectF circle(rtl ? width() - kCircle : 0, (height() - kCircle) / 2.0, kCircle, kCircle);
    if (done_ || active_) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::accentGradient(circle));
        p.drawEllipse(circle);
    } else {
        p.setPen(QPen(withAlpha(Qt::white, 0.24), 1));
        p.setBrush(Qt::NoBrush);
        // Drawn half a pixel inside, so the one-pixel outline is not cut off at the widget's edge.
        p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (done_) {
        // A 14-pixel check mark in the circle's middle.
        const QPointF c = circle.center();
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({c + QPointF(-5, 0), c + QPointF(-1.5, 3.5), c + QPointF(5, -3.5)}));
    } else {
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::ExtraBold);
        p.setFont(f);
        p.setPen(active_ ? QColor(Qt::white) : withAlpha(Qt::white, 0.54));
        p.drawText(circle, Qt::AlignCenter, QString::number(index_));
    }
    p.setFont(labelFont());
    // Three strengths of white: full for the current step, 0.7 for a finished one and 0.38 for one
    // still to come.
    p.setPen(active_ ? QColor(Qt::white) : withAlpha(Qt::white, done_ ? 0.7 : 0.38));
    const QRectF text = rtl ? QRectF(0, 0, width() - kCircle - kBadgeGap, height())
                            : QRectF(kCircle + kBadgeGap, 0, width() - kCircle - kBadgeGap, height());
    p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), label_);
}

// ---- NextStepButton ----

NextStepButton::NextStepButton(const QIcon& icon, const QString& label, std::function<void()> onTap, QWidget* parent)
    : GradientActionButton(label, icon, std::move(onTap), parent) {
    setObjectName(QStringLiteral("nextStepButton"));
}

// ---- ProjectNextStepCard ----

struct ProjectNextStepCard::Lists {
    std::shared_ptr<QueryFamilies::ReelSummaries> reels;
    std::shared_ptr<QueryFamilies::Assets> assets;
    std::shared_ptr<QueryFamilies::AssetIds> transcribed;
    QList<QMetaObject::Connection> connections;
    // Replacing or dropping a Lists object ends its subscriptions. This body runs before the
    // members are destroyed, so the queries are still held while their connections are cut.
    ~Lists() {
        for (const auto& c : connections) QObject::disconnect(c);
    }
};

ProjectNextStepCard::ProjectNextStepCard(ProviderContainer& container, Project project, QWidget* parent)
    : QWidget(parent), container_(container), project_(std::move(project)), jobs_(container.read(jobQueueProvider)) {
    setObjectName(QStringLiteral("projectNextStepCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The default picker, a modal Qt dialog that blocks in its own event loop until the user
    // answers. Cancelling gives an empty list.
    picker_ = [](QWidget* parent) {
        QStringList patterns;
        for (const QString& extension : importableMediaExtensions()) {
            // Both cases: file names on Linux keep the case their camera gave them.
            patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
        }
        // Qt reads the patterns from the parentheses and expects spaces between them, as in "Label
        // (*.mp4 *.MP4 *.mov *.MOV)".
        const QString filter =
            AppLocalizations::of(parent)->mp4MovMkvWebmAudio() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
            QLatin1Char(')');
        return QFileDialog::getOpenFileNames(parent, QString(), QString(), filter);
    };
    // The queue reports changes of every project's jobs; refresh() drops those that leave this
    // card's state as it was.
    connect(jobs_.get(), &JobQueue::changed, this, [this] { refresh(); });
    watch();
    refresh(true);
}

// Defined here, where Lists is a complete type, as destroying the pointer to it requires.
ProjectNextStepCard::~ProjectNextStepCard() = default;

void ProjectNextStepCard::setProject(Project project) {
    const bool otherProject = project.id != project_.id;
    project_ = std::move(project);
    // The queries are bound to a project id, so a new row of the same project keeps them. They
    // must be replaced before the refresh, or it would judge the new project by the old lists.
    if (otherProject) watch();
    refresh(otherProject);
}

void ProjectNextStepCard::watch() {
    auto lists = std::make_unique<Lists>();
    lists->reels = projectReelSummariesProvider(container_, project_.id);
    lists->assets = projectAssetsProvider(container_, project_.id);
    lists->transcribed = transcribedAssetIdsProvider(container_, project_.id);
    for (WatchedQueryBase* query : {static_cast<WatchedQueryBase*>(lists->reels.get()),
                                    static_cast<WatchedQueryBase*>(lists->assets.get()),
                                    static_cast<WatchedQueryBase*>(lists->transcribed.get())}) {
        lists->connections << connect(query, &WatchedQueryBase::changed, this, [this] { refresh(); });
    }
    // The new set is complete before the old one goes; this assignment destroys the old Lists and
    // with it the old project's connections.
    lists_ = std::move(lists);
}

// Works out the state without touching widgets, so refresh() can call it on every change and
// compare. The step it yields is 0, 1 or 2.
ProjectNextStepCard::Shown ProjectNextStepCard::decide() const {
    Shown shown;
    // The card stays empty while the reels or assets are loading, which avoids a flash of the
    // import step, and as soon as the project has a reel.
    if (!lists_->reels->hasValue() || !lists_->assets->hasValue() || !lists_->reels->value()->isEmpty()) return shown;
    shown.empty = false;
    const QList<MediaAsset>& assets = *lists_->assets->value();
    // Unlike the two lists above, missing transcript ids do not hold the card back: they count as
    // none, and the query's change signal brings a new decision.
    const QSet<QString> transcribed = lists_->transcribed->value().value_or(QSet<QString>());
    QList<MediaAsset> usable;
    std::optional<MediaAsset> firstReady;
    for (const MediaAsset& a : assets) {
        // A source without a known length can neither be clipped nor offered for transcription. It
        // still counts as a source, so a project with just such sources stands at step 1 with no
        // action.
        if (a.durationMs <= 0) continue;
        usable << a;
        // A source without sound needs no transcript and is ready as it is. The first match in
        // list order wins.
        if (!firstReady && (transcribed.contains(a.id) || !a.hasAudio)) firstReady = a;
    }
    // No sources gives 0, a ready source gives 2, and sources that all still lack a transcript or
    // a length give 1.
    shown.step = assets.isEmpty() ? 0 : firstReady ? 2 : 1;
    if (shown.step == 2) {
        shown.action = Shown::Action::aiClipping;
        shown.asset = firstReady;
        return shown;
    }
    if (shown.step == 0) {
        shown.action = Shown::Action::import;
        return shown;
    }
    // The first active transcription in the order of the sources, the newest job of a source first.
    for (const MediaAsset& a : usable) {
        for (const JobSnapshot& s : jobs_->snapshotsFor(a.id)) {
            if (s.kind == JobKind::transcribe && isJobActive(s)) {
                shown.action = Shown::Action::progress;
                // A progress of 0.426 becomes 43. A job that has not reported yet counts as 0, and
                // values outside 0 to 1 are clamped.
                shown.percent = qRound64(std::clamp(s.progress.value_or(0.0), 0.0, 1.0) * 100);
                return shown;
            }
        }
    }
    // Reached when no source is ready and none is being transcribed, so each entry of usable has
    // sound and no known transcript; the first is offered.
    if (!usable.isEmpty()) {
        shown.action = Shown::Action::transcribe;
        shown.asset = usable.first();
    }
    return shown;
}

void ProjectNextStepCard::refresh(bool force) {
    Shown next = decide();
    // Most calls end here, which keeps the button and its keyboard focus in place while unrelated
    // jobs report. force is for changes that Shown does not carry, such as the language.
    if (!force && built_ && next == shown_) return;
    // Must be worked out before shown_ is overwritten, as it compares old with new. It holds when
    // a progress label is on display and stays the right one, so frequent job reports do not
    // rebuild the whole row.
    const bool onlyPercent = built_ && progress_ && next.action == Shown::Action::progress &&
                             shown_.action == Shown::Action::progress && next.step == shown_.step && !next.empty &&
                             !force;
    shown_ = std::move(next);
    built_ = true;
    if (onlyPercent) {
        progress_->setText(AppLocalizations::of(this)->transcribingPercent(shown_.percent));
        return;
    }
    rebuild();
}

void ProjectNextStepCard::rebuild() {
    if (body_) {
        // The press that led here may still be running inside the old button.
        body_->hide();
        layout()->removeWidget(body_);
        body_->deleteLater();
        body_ = nullptr;
    }
    // These point into the old body, which is about to be deleted, so they are cleared before
    // anything can use them, also on the empty path below.
    badges_.clear();
    button_ = nullptr;
    progress_ = nullptr;
    if (shown_.empty) {
        hide();
        return;
    }
    // Without a parent, show() would open the card as a window of its own.
    if (parentWidget()) show();
    const auto l10n = AppLocalizations::of(this);
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("nextStepBody"));
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(0);
    auto* heading = plainLabel(l10n->nextStep(), body_);
    heading->setObjectName(QStringLiteral("nextStepHeading"));
    heading->setStyleSheet(QStringLiteral("font-size: 12px; font-weight: 700; color: rgba(255,255,255,153);"));
    row->addWidget(heading);
    row->addSpacing(16);
    for (int w = 0; w < 4; ++w) {
        // At step 1 the connector before badge 2 is lit and the two after it are not; badge 1 is
        // done, badge 2 active, and 3 and 4 are still to come.
        if (w > 0) row->addWidget(new StepConnector(w <= shown_.step, body_), 1);
        auto* badge = new StepBadge(w + 1, labelOfStep(*l10n, w), w < shown_.step, w == shown_.step, body_);
        badges_ << badge;
        row->addWidget(badge);
    }
    QWidget* action = nullptr;
    QPointer<ProjectNextStepCard> self(this);
    // The action runs after the press has finished: the file dialog waits in an event loop of its
    // own, and the button may be rebuilt meanwhile.
    const auto later = [self] {
        // The call is queued on the card itself, so Qt drops it if the card is destroyed first.
        QMetaObject::invokeMethod(
            self.data(), [self] { if (self) self->runAction(); }, Qt::QueuedConnection);
    };
    switch (shown_.action) {
    case Shown::Action::aiClipping:
        action = button_ = new NextStepButton(shellIcon(QStringLiteral("content_cut")), l10n->makeReelsWithAI(), later, body_);
        break;
    case Shown::Action::import:
        action = button_ = new NextStepButton(shellIcon(QStringLiteral("upload_file")), l10n->importStep(), later, body_);
        break;
    case Shown::Action::transcribe:
        action = button_ = new NextStepButton(shellIcon(QStringLiteral("graphic_eq")), l10n->transcribe(), later, body_);
        break;
    case Shown::Action::progress:
        // A label takes the button's place, so nothing can be started from here while a
        // transcription runs.
        action = progress_ = plainLabel(l10n->transcribingPercent(shown_.percent), body_);
        progress_->setObjectName(QStringLiteral("nextStepProgress"));
        progress_->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(theme::accent.name()));
        break;
    case Shown::Action::none:
        break;
    }
    if (action) {
        row->addSpacing(16);
        row->addWidget(action);
    }
    // A button made now would come last in the focus chain; Tab reaches it where it stands, after
    // the last control before the card.
    if (button_ && action == button_) {
        QWidget* before = previousInFocusChain();
        // Walks back from the card past its own children and past widgets that Tab does not reach.
        // The focus chain is a ring, so coming back to the card means no other control takes Tab,
        // and then the order is left alone. The hop limit bounds the walk.
        for (int hops = 0; before && before != this && hops < 500; ++hops) {
            if (!isAncestorOf(before) && (before->focusPolicy() & Qt::TabFocus)) break;
            before = before->previousInFocusChain();
        }
        if (before && before != this) QWidget::setTabOrder(before, button_);
    }
    layout()->addWidget(body_);
    // Now, not once the layout gets round to it: the old row is already hidden.
    body_->show();
    update();
}

void ProjectNextStepCard::runAction() {
    // A copy, because the file dialog runs an event loop in which a refresh can replace shown_. It
    // is taken when the queued call runs, so a state that changed since the press decides what
    // happens.
    const Shown shown = shown_;
    switch (shown.action) {
    case Shown::Action::import:
        pickAndImportMedia(this);
        break;
    case Shown::Action::transcribe:
        if (shown.asset) transcribeAssetEnsuringModel(this, container_, *shown.asset);
        break;
    case Shown::Action::aiClipping:
        if (shown.asset) startAiClipping(this, container_, *shown.asset);
        break;
    case Shown::Action::progress:
    // Reachable although neither has a button: the state can move on between the press and this
    // queued call.
    case Shown::Action::none:
        break;
    }
}

void ProjectNextStepCard::paintEvent(QPaintEvent*) {
    if (shown_.empty) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in from each edge keeps the one-pixel border sharp and inside the card.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 16, 16);
    // Left to right in either reading direction, as the brand gradient runs.
    QLinearGradient fill(box.topLeft(), box.topRight());
    fill.setColorAt(0, withAlpha(theme::accent, 0.12));
    fill.setColorAt(1, withAlpha(theme::amber, 0.04));
    p.fillPath(shape, fill);
    p.setPen(QPen(withAlpha(theme::accent, 0.3), 1));
    p.drawPath(shape);
}

void ProjectNextStepCard::changeEvent(QEvent* event) {
    // Built before it joined its page, the card spoke the fallback language: joining a page counts
    // as a change of language too.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) {
        QPointer<ProjectNextStepCard> self(this);
        // Queued so that the rebuild happens after the event has been dealt with, not in the
        // middle of a reparenting. It is forced because Shown holds no texts and would compare as
        // equal.
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->refresh(true); }, Qt::QueuedConnection);
    }
    QWidget::changeEvent(event);
}

// Lower case without dots; the default picker adds the "*." and the upper-case twin.
QStringList importableMediaExtensions() {
    return {QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("mkv"), QStringLiteral("webm"),
            QStringLiteral("m4v"), QStringLiteral("avi"), QStringLiteral("m4a"), QStringLiteral("mp3"),
            QStringLiteral("wav"), QStringLiteral("aac"), QStringLiteral("flac"), QStringLiteral("ogg")};
}

QFuture<void> pickAndImportMedia(ProjectNextStepCard* card) {
    // The picker may block in an event loop of its own, during which the card can be destroyed;
    // from here on the card is reached through this guard.
    QPointer<ProjectNextStepCard> guard(card);
    // A copy: the card may go away while the dialog waits.
    const ProjectNextStepCard::MediaFilePicker picker = card->mediaFilePicker();
    const QStringList paths = picker ? picker(card) : QStringList();
    if (paths.isEmpty() || !guard) return QtFuture::makeReadyFuture();
    // Container and project are read after the dialog has closed, so the files go to the project
    // the card shows then. The copy of the project then stays fixed for the whole import.
    ProviderContainer& container = guard->container();
    const AppSettings typed =
        typedSettings(*container.read(shellSettingsProvider), {setting_keys::copyImports, setting_keys::autoTranscribe});
    const auto import = container.read(mediaImportProvider);
    const Project project = guard->project();
    // The continuation at the end learns just whether the import completed, so the count travels
    // beside it in shared storage that both lambdas keep alive.
    auto added = std::make_shared<qsizetype>(0);
    return runWithErrorNotice(guard.data(),
                              [import, project, paths, typed, added] {
                                  return import->importLocalMediaFiles(project, paths, typed.copyImports,
                                                                       typed.autoTranscribe)
                                      .then([added](const QList<MediaAsset>& assets) { *added = assets.size(); });
                              })
        .then(QCoreApplication::instance(), [guard, added, chosen = paths.size()](bool completed) {
            // Files of no media type are left out by the import; when that leaves nothing, the user
            // is told instead of seeing nothing happen.
            if (completed && *added == 0 && guard) {
                // Three chosen files of which none was imported give a notice with 0 added and 3
                // skipped. A failed import has completed false and does not get this second
                // notice.
                showSnack(guard, AppLocalizations::of(guard)->filesImportedSkipped(0, chosen), true);
            }
        });
}

}  // namespace cutloom
